#pragma once
// The walkthrough presentation: chapters of steps read from the presentation sheet
// (wtg.vts), each step a slide, an optional help topic and an optional question, and the
// moves between them. No widgets.
//
// Sheet: A1 font name, A2 style, A3 text colour, A4 size, A5 background colour; a
// non-empty B starts a chapter (row 1 holds the first); each row of a chapter with a
// non-empty C is a step: C help topic ("0" none), D slide file in the walk folder, E help
// file in the help folder, F question number.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace wb {
class Sheet;
}

namespace tessary {

enum TColors { Red = 0, Black = 1, White = 2, Yellow = 3, Blue = 4, Purple = 5 };

QColor textColour(TColors colour);
QColor linkColour(TColors colour); // marks the current chapter and a pressed link
QColor backColour(TColors colour);

struct TWalkThroughStep {
    bool wtstQuestionDone = true; // true from the start without a question
    QString wtstTopic;
    QString wtstHelpFile;
    int wtstQuestionNumber = 0;
    QString wtstTextFile; // the slide picture
    int Row = 0;          // its sheet row, for messages
};

struct TWalkThrough {
    QString FwtsTitle;
    std::vector<TWalkThroughStep> wtsStep;
    int wtpStepInUse = 0;
};

struct TWalkThroughStyle {
    QString WTG_FontName;  // upper case, as the sheet's A1
    QString WTG_FontStyle; // "BOLD", "ITALIC", "BOLDITALIC" or anything else (the window's)
    TColors WTG_FontColor = Red;
    TColors WTG_BackColor = Red;
    bool BackColorSet = false; // A5 named a background colour
    QString WTG_FontSize;      // points as text; "" keeps the window's size
};

class TWalkThroughGroup {
public:
    // Reads the sheet. `walkRoot`, `helpRoot`: the exercise's "walk" and "help" folders,
    // ending in a separator. Faults (unknown style codes, missing slides, a chapter without
    // steps) are collected in Problems(), naming sheet and row.
    void Init(const wb::Sheet& sheet, const QString& sheetName, const QString& walkRoot,
              const QString& helpRoot);
    // A step whose question `canAsk` does not know could never be passed: it stops waiting
    // for it, with a problem naming the row.
    void CheckQuestions(const std::function<bool(int)>& canAsk, const QString& sheetName);

    const QString& Title() const { return FTitle; }
    const TWalkThroughStyle& Style() const { return FStyle; }
    const QStringList& Problems() const { return FProblems; }
    bool AnyQuestion() const;
    int ChapterCount() const { return static_cast<int>(wtgroup.size()); }
    const TWalkThrough& Chapter(int chapter) const { return wtgroup.at(std::size_t(chapter)); }
    const TWalkThroughStep* CurrentStep(int chapter) const;

    bool AtLast(int chapter) const;
    bool AtFirst(int chapter) const;
    // Next: not from a chapter's last step; a pending question is asked first (`ask`
    // answers whether it was answered correctly). True when the step changed.
    bool StepForward(int chapter, const std::function<bool(int question)>& ask);
    bool StepBackward(int chapter);
    // Choosing a chapter that stands on its last step starts it again.
    void PutAtFirstIfAtLast(int chapter);
    // The first chapter with a step whose question is not done, or -1.
    int AskNextQuestion() const;

private:
    void problem(int row, const QString& text);
    TWalkThrough* at(int chapter);
    const TWalkThrough* at(int chapter) const;

    QString FTitle;
    QString FSheetName;
    TWalkThroughStyle FStyle;
    std::vector<TWalkThrough> wtgroup;
    QStringList FProblems;
};

} // namespace tessary
