#pragma once
// TQuestionList: the exercise's questions and the three dialogs that ask them. A question
// answered correctly adds its hints to the results book's count; answering the question
// whose number is the count of questions writes the score into the results.

#include "teaching/qadialogs.h"
#include "teaching/questions.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace tessary {

class TResultsBook;

class TQuestionList final : public QObject {
    Q_OBJECT
public:
    // `results`: where the counters and the score go (may be null: nothing is counted).
    explicit TQuestionList(TResultsBook* results, QWidget* dialogParent = nullptr);
    ~TQuestionList() override;

    // Reads the quiz sheet `path`: "Not found QA sheet" when it cannot be read; each fault
    // of the sheet is reported once, naming sheet and row.
    void Set_List(const QString& path);
    // The questions read from a sheet already loaded.
    void Set_List(std::vector<TQuestion> questions);

    // Asks question `number`; true when it was answered correctly.
    bool AskQuestion(int number);
    // A question of that number exists and can be answered.
    bool CanAsk(int number) const;
    const std::vector<TQuestion>& QList() const { return FQuestions; }

    // Opens a hint text of a question (TRigConfig::ExecuteHint through the help window).
    void setHintHandler(std::function<void(const QString&)> handler);

    TQA_RadioBut* RadioBut() const { return FRadio; }
    TQA_DragDrop* DragDrop() const { return FDragDrop; }
    TQA_Calculate* Calculate() const { return FCalculate; }

private:
    TQADialog* dialogFor(int format) const;
    std::vector<TQADialog*> dialogs() const; // those still there

    TResultsBook* FResults;
    std::vector<TQuestion> FQuestions;
    // Owned by the parent window when there is one, which may go first.
    QPointer<TQA_RadioBut> FRadio;
    QPointer<TQA_DragDrop> FDragDrop;
    QPointer<TQA_Calculate> FCalculate;
};

} // namespace tessary
