#pragma once
// The questions of an exercise, read from its quiz sheet (qa.vts), and the checks of the
// answers. No widgets.
//
// A question takes a block of six rows (block b starts at row 6b - 5): A number, B format
// (1 multiple choice, 2 complete the phrase, 3 calculation), C question text or phrase parts,
// D answers or choices, E the correct answer (index from 0; per gap for a phrase; a number
// for a calculation), F up to six hints.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace wb {
class Sheet;
}

namespace tessary {

enum TQuestionFormat { QF_None = 0, QF_MultipleChoice = 1, QF_Phrase = 2, QF_Calculation = 3 };

struct TQuestion {
    static constexpr int MaxItems = 6;
    static constexpr int MaxText = 200;

    int FNumber = 0;
    int QFormat = QF_None; // QF_None: the question cannot be answered (see the sheet problems)
    QStringList QText;     // the question text, or the phrase parts
    QStringList QAnswers;  // answers or choices
    std::array<int, MaxItems> QCorrectAnswer{-1, -1, -1, -1, -1, -1};
    float QNumericAnswer = 0.0f;
    QStringList QHints;
    int Row = 0; // first row of its block, for messages

    int GapCount() const { return std::max<int>(static_cast<int>(QText.size()) - 1, 0); }
};

struct TQuestionSheet {
    std::vector<TQuestion> questions; // in sheet order
    QStringList problems;             // one text per fault, naming sheet and row
};

// Reads every block up to the sheet's last used row. `sheetName` names the sheet in the
// problems ("qa.vts"). A faulty question is kept with format QF_None so that it is known.
TQuestionSheet readQuestionSheet(const wb::Sheet& sheet, const QString& sheetName);

// Multiple choice: the answer with index `chosen` (from 0; -1 none) is right.
bool choiceAccepted(const TQuestion& question, int chosen);
// Complete the phrase: `gaps[i]` is the text dropped into gap i ("" for none). Every gap with
// an expected choice must hold that choice's text.
bool phraseAccepted(const TQuestion& question, const QStringList& gaps);
// Calculation: `answer` within 2 % of `correct`, judged on the typed answer: the correct
// value lies between 0.98 and 1.02 times it. Negative answers are judged the same way by
// size, so a negative correct value can be reached; zero must be typed exactly.
bool calculationAccepted(float answer, float correct);
// The typed text as a number, or false when the whole text is not one.
bool parseNumericAnswer(const QString& text, float* value);

// Hints: pressing Hint shows hint `level` (the last one once all were shown) and returns the
// next level, which is also the count of hints shown in this asking.
struct THintStep {
    int shown;     // index of the hint to show
    int nextLevel; // hintlevel afterwards (= the dialog's hint counter)
};
THintStep nextHint(int hintlevel, int hintCount);

} // namespace tessary
