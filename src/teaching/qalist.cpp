/*
 * Asks quiz questions by number and books the outcome in the results. The list comes from a sheet
 * or ready made; AskQuestion() then finds the question, picks the dialog by its format, loads it
 * and runs it modally. Hints are booked only once a dialog is accepted, while wrong
 * multiple-choice answers reach their counter at once through the callback set in the constructor.
 */
#include "teaching/qalist.h"

#include "logging/resultsbook.h"
#include "platform/services/messages.h"
#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"

#include <QFileInfo>

namespace tessary {

TQuestionList::TQuestionList(TResultsBook* results, QWidget* dialogParent)
    : FResults(results), FRadio(new TQA_RadioBut(dialogParent)),
      FDragDrop(new TQA_DragDrop(dialogParent)), FCalculate(new TQA_Calculate(dialogParent)) {
    FRadio->onWrongAnswer = [this] {
        if (FResults)
            ++FResults->WrongAnswers;
    };
}

TQuestionList::~TQuestionList() {
    // Without a parent window the dialogs are this list's.
    for (TQADialog* dialog : dialogs())
        if (dialog->parent() == nullptr)
            delete dialog;
}

void TQuestionList::setHintHandler(std::function<void(const QString&)> handler) {
    for (TQADialog* dialog : dialogs())
        dialog->executeHint = handler;
}

void TQuestionList::Set_List(const QString& path) {
    // Cleared before reading, so that after a failed read the list is empty and AskQuestion()
    // returns false for any number.
    FQuestions.clear();
    wb::Workbook book;
    const wb::ReadResult read = wb::readWorkbook(path, book);
    if (!read.ok || book.sheetCount() < 1) {
        showError(QStringLiteral("Not found QA sheet\r") + path);
        return;
    }
    TQuestionSheet sheet = readQuestionSheet(book.sheet(1), QFileInfo(path).fileName());
    if (!sheet.problems.isEmpty())
        showWarning(QStringLiteral("Some questions of the quiz sheet cannot be asked:\r") +
                    sheet.problems.join(u'\r'));
    Set_List(std::move(sheet.questions));
}

void TQuestionList::Set_List(std::vector<TQuestion> questions) {
    FQuestions = std::move(questions);
}

bool TQuestionList::CanAsk(int number) const {
    return std::any_of(FQuestions.begin(), FQuestions.end(), [number](const TQuestion& q) {
        return q.FNumber == number && q.QFormat != QF_None;
    });
}

// A dialog already destroyed with its parent window reads as null through its QPointer and is left
// out.
std::vector<TQADialog*> TQuestionList::dialogs() const {
    std::vector<TQADialog*> alive;
    for (TQADialog* dialog : {static_cast<TQADialog*>(FRadio), static_cast<TQADialog*>(FDragDrop),
                              static_cast<TQADialog*>(FCalculate)})
        if (dialog != nullptr)
            alive.push_back(dialog);
    return alive;
}

TQADialog* TQuestionList::dialogFor(int format) const {
    switch (format) {
    case QF_MultipleChoice:
        return FRadio;
    case QF_Phrase:
        return FDragDrop;
    case QF_Calculation:
        return FCalculate;
    default:
        return nullptr;
    }
}

bool TQuestionList::AskQuestion(int number) {
    if (number == 0)
        return false;
    // With a repeated number the first question in the list is taken.
    const auto q =
        std::find_if(FQuestions.begin(), FQuestions.end(),
                     [number](const TQuestion& question) { return question.FNumber == number; });
    if (q == FQuestions.end())
        return false;
    TQADialog* dialog = dialogFor(q->QFormat);
    if (dialog == nullptr)
        return false;
    dialog->hide();
    dialog->Load(*q);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // Hints are taken from all three dialogs, so those seen in a cancelled asking of another kind
    // are booked now: two there and one here add 3. The reset keeps them from being added twice.
    if (FResults) {
        for (TQADialog* d : dialogs()) {
            FResults->HintsUsed += d->HintsUsed();
            d->ResetHintsUsed();
        }
        // Faulty questions stay in the list and count towards its size. The hints are added before
        // WriteCell() runs.
        if (number == static_cast<int>(FQuestions.size())) {
            FResults->QuestionCount = number;
            FResults->WriteCell();
        }
    }
    return true;
}

} // namespace tessary
