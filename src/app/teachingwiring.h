#pragma once
// The quiz and the presentation in the running program: the question list and its dialogs,
// the "Presentation" window, the main window's unhide and lecturer commands, and the score
// in the results.

#include <QPointer>
#include <memory>

namespace tessary {

class TMaster;
class TQuestionList;
class TResultsBook;
class TRigConfig;
class TWalkThroughGroupForm;

struct TeachingWindows {
    TeachingWindows();
    ~TeachingWindows();
    std::unique_ptr<TQuestionList> Questions;
    QPointer<TWalkThroughGroupForm> Presentation;
};

// The score ends the unhide and lecturer commands; the lecturer password writes the score.
void wireQuizResults(TMaster& master, TResultsBook& results);
// Creates the question list (from the quiz sheet) and the presentation window (from the
// presentation sheet), reporting each fault of the sheets once.
void createPresentation(TMaster& master, TRigConfig& config, TResultsBook& results,
                        TeachingWindows& windows);
// Brings the presentation in front when its "Show at startup" is ticked.
void showPresentationAtStart(TMaster& master, const TeachingWindows& windows);

} // namespace tessary
