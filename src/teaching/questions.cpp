/*
 * Turns a quiz sheet into questions and judges the answers given to them. Reader walks the sheet
 * in fixed steps of six rows and hands each numbered block to readBlock(), which picks one of
 * three readers by the format code. A reader that finds a fault records a problem and returns
 * false, and the question is then kept as one that cannot be answered. The checks at the end hold
 * no state and work on a loaded question alone.
 */
#include "teaching/questions.h"

#include "platform/services/rounding.h"
#include "platform/workbook/workbook.h"

#include <cmath>

namespace tessary {

namespace {

// Has to agree with TQuestion::MaxItems: readPhrase() walks column E by that constant, and a
// larger value there would run into the next block.
constexpr int kBlockRows = 6;
enum Column {
    ColNumber = 1,
    ColFormat = 2,
    ColText = 3,
    ColAnswer = 4,
    ColCorrect = 5,
    ColHint = 6
};

// Cuts long texts to MaxText characters. Code that needs a cell uncut, as for the messages, calls
// s.text() itself.
QString cellText(const wb::Sheet& s, int row, int col) {
    return s.text(row, col).left(TQuestion::MaxText);
}

// A cell as a number: a number, or text that reads as one; false for anything else.
bool cellNumber(const wb::Sheet& s, int row, int col, double* value) {
    const wb::Value v = s.value(row, col);
    if (v.isNumber()) {
        *value = v.toNumber();
        return true;
    }
    bool ok = false;
    *value = s.text(row, col).trimmed().toDouble(&ok);
    return ok;
}

// Texts of a column from the block's first row down to the first empty cell.
QStringList leadingTexts(const wb::Sheet& s, int row, int col) {
    // Stopping at the first empty cell keeps list index and row offset equal, which the indexes in
    // column E rely on. With "red", an empty cell and "blue", only "red" is read and index 1 does
    // not exist.
    QStringList texts;
    for (int i = 0; i < kBlockRows; ++i) {
        const QString text = cellText(s, row + i, col);
        if (text.isEmpty())
            break;
        texts << text;
    }
    return texts;
}

// Column A is left out of the test, so a stray 0 or text there alone raises no problem.
bool blockIsBlank(const wb::Sheet& s, int row) {
    for (int i = 0; i < kBlockRows; ++i)
        for (int col = ColFormat; col <= ColHint; ++col)
            if (!s.text(row + i, col).isEmpty())
                return false;
    return true;
}

// Holds the sheet by reference, so the sheet must outlive the reader. Questions and problems
// gather in `result`.
class Reader {
public:
    Reader(const wb::Sheet& sheet, const QString& name) : s(sheet), sheetName(name) {}

    void problem(int row, const QString& text) {
        result.problems << QStringLiteral("%1, row %2: %3").arg(sheetName).arg(row).arg(text);
    }

    void read() {
        const int last = s.lastRow();
        // Blocks start at rows 1, 7, 13 and so on, whatever the cells hold. A number typed in row
        // 8 starts no question.
        for (int row = 1; row <= last; row += kBlockRows) {
            double number = 0.0;
            const bool hasNumber = cellNumber(s, row, ColNumber, &number);
            if (!hasNumber || roundHalfEven(number) == 0) {
                // Cells here belong to no question: often a seventh answer or hint of the
                // block above, which holds six.
                if (!blockIsBlank(s, row))
                    problem(row, QStringLiteral("cells outside any question are ignored (a "
                                                "question has at most six answers and hints, "
                                                "and its block starts with its number in "
                                                "column A)"));
                continue;
            }
            result.questions.push_back(readBlock(row, roundHalfEven(number)));
        }
    }

    TQuestion readBlock(int row, int number) {
        TQuestion q;
        q.FNumber = number;
        q.Row = row;
        // Empty hint cells are skipped rather than ending the list, since nothing refers to a hint
        // by its row.
        for (int i = 0; i < kBlockRows; ++i)
            if (const QString hint = cellText(s, row + i, ColHint); !hint.isEmpty())
                q.QHints << hint;
        const QString name = QStringLiteral("question %1").arg(number);
        double code = 0.0;
        // The result needs no check: an unreadable code leaves 0, which falls to the default case
        // and is reported there.
        cellNumber(s, row, ColFormat, &code);
        const int format = roundHalfEven(code);
        bool ok = false;
        switch (format) {
        case QF_MultipleChoice:
            ok = readChoice(q, name);
            break;
        case QF_Phrase:
            ok = readPhrase(q, name);
            break;
        case QF_Calculation:
            ok = readCalculation(q, name);
            break;
        default:
            problem(row, name + QStringLiteral(" has the format code \"%1\"; it must be 1 "
                                               "(multiple choice), 2 (complete the phrase) or 3 "
                                               "(calculation)")
                                    .arg(s.text(row, ColFormat)));
        }
        // The format is set last and only on success. A faulty question may still carry the texts
        // read so far, but no dialog is chosen for QF_None.
        q.QFormat = ok ? format : QF_None;
        return q;
    }

    bool readChoice(TQuestion& q, const QString& name) {
        q.QText = QStringList{cellText(s, q.Row, ColText)};
        q.QAnswers = leadingTexts(s, q.Row, ColAnswer);
        double correct = 0.0;
        if (q.QAnswers.isEmpty()) {
            problem(q.Row, name + QStringLiteral(" has no answers in column D"));
            return false;
        }
        // With four answers the valid indexes are 0 to 3. Answers below an empty cell in column D
        // are not in the list and cannot be named.
        if (!cellNumber(s, q.Row, ColCorrect, &correct) || roundHalfEven(correct) < 0 ||
            roundHalfEven(correct) >= q.QAnswers.size()) {
            problem(q.Row, name + QStringLiteral(" names the correct answer \"%1\" in column E; "
                                                 "it must be an answer's index from 0 to %2")
                                      .arg(s.text(q.Row, ColCorrect))
                                      .arg(q.QAnswers.size() - 1));
            return false;
        }
        q.QCorrectAnswer[0] = roundHalfEven(correct);
        return true;
    }

    bool readPhrase(TQuestion& q, const QString& name) {
        q.QText = leadingTexts(s, q.Row, ColText);
        q.QAnswers = leadingTexts(s, q.Row, ColAnswer);
        if (q.QText.size() < 2) {
            problem(q.Row, name + QStringLiteral(" needs a phrase of at least two parts in "
                                                 "column C (a gap lies between two parts)"));
            return false;
        }
        if (q.QAnswers.isEmpty()) {
            problem(q.Row, name + QStringLiteral(" has no choices in column D"));
            return false;
        }
        // Faults in column E do not end the loop, so that all of them are reported in one reading;
        // `ok` remembers that there was one.
        bool ok = true;
        int checked = 0;
        for (int i = 0; i < TQuestion::MaxItems; ++i) {
            const int row = q.Row + i;
            double value = -1.0;
            if (!s.text(row, ColCorrect).isEmpty() && !cellNumber(s, row, ColCorrect, &value)) {
                problem(row, name + QStringLiteral(": \"%1\" in column E is not a choice's index")
                                        .arg(s.text(row, ColCorrect)));
                ok = false;
                continue;
            }
            // An empty cell and a typed -1 both mean that the gap expects nothing.
            const int choice = s.text(row, ColCorrect).isEmpty() ? -1 : roundHalfEven(value);
            if (choice == -1)
                continue;
            // Three phrase parts make two gaps, so a choice in the block's third row (i = 2) is
            // reported as naming gap 3.
            if (i >= q.GapCount()) {
                problem(row, name + QStringLiteral(": column E names a choice for gap %1, but "
                                                   "the phrase has %2 gaps")
                                        .arg(i + 1)
                                        .arg(q.GapCount()));
                ok = false;
            } else if (choice < 0 || choice >= q.QAnswers.size()) {
                problem(row, name + QStringLiteral(": gap %1 expects choice %2, which does not "
                                                   "exist (choices 0 to %3)")
                                        .arg(i + 1)
                                        .arg(choice)
                                        .arg(q.QAnswers.size() - 1));
                ok = false;
            } else {
                q.QCorrectAnswer[static_cast<std::size_t>(i)] = choice;
                ++checked;
            }
        }
        // phraseAccepted() skips gaps without an expected choice, so a phrase with none at all
        // would accept whatever is dropped.
        if (ok && checked == 0) {
            problem(q.Row, name + QStringLiteral(" expects no choice in any gap (column E)"));
            ok = false;
        }
        return ok;
    }

    bool readCalculation(TQuestion& q, const QString& name) {
        q.QText = QStringList{cellText(s, q.Row, ColText)};
        double correct = 0.0;
        if (!cellNumber(s, q.Row, ColCorrect, &correct) || !std::isfinite(correct)) {
            problem(q.Row, name + QStringLiteral(": the answer \"%1\" in column E is not a number")
                                      .arg(s.text(q.Row, ColCorrect)));
            return false;
        }
        q.QNumericAnswer = static_cast<float>(correct);
        return true;
    }

    const wb::Sheet& s;
    QString sheetName;
    TQuestionSheet result;
};

} // namespace

TQuestionSheet readQuestionSheet(const wb::Sheet& sheet, const QString& sheetName) {
    Reader reader(sheet, sheetName);
    reader.read();
    return std::move(reader.result);
}

// The test for a negative `chosen` matters because an unset QCorrectAnswer is -1 too: without it,
// selecting nothing would match.
bool choiceAccepted(const TQuestion& question, int chosen) {
    return question.QFormat == QF_MultipleChoice && chosen >= 0 &&
           chosen == question.QCorrectAnswer[0];
}

bool phraseAccepted(const TQuestion& question, const QStringList& gaps) {
    if (question.QFormat != QF_Phrase)
        return false;
    // Texts are compared, not indexes, so two choices with the same text are interchangeable.
    // value() gives an empty string past the end, so a short `gaps` list counts as unfilled gaps.
    for (int i = 0; i < TQuestion::MaxItems; ++i) {
        const int choice = question.QCorrectAnswer[static_cast<std::size_t>(i)];
        if (choice != -1 && gaps.value(i) != question.QAnswers.value(choice))
            return false;
    }
    return true;
}

bool calculationAccepted(float answer, float correct) {
    // Single-precision values, compared in double so that the band's edges hold.
    const double a = answer;
    const double c = correct;
    // For a negative answer the products change order: -10 gives -9.8 and -10.2, hence min and
    // max. The band lies around the typed answer: with 100 correct, 102 passes (99.96 to 104.04)
    // but 98 fails (96.04 to 99.96).
    const double low = std::min(0.98 * a, 1.02 * a);
    const double high = std::max(0.98 * a, 1.02 * a);
    return low <= c && c <= high;
}

bool parseNumericAnswer(const QString& text, float* value) {
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // On failure *value stays as it was. Empty text fails as well.
    if (!ok || !std::isfinite(number))
        return false;
    *value = static_cast<float>(number);
    return true;
}

// With three hints, levels 0, 1 and 2 show hints 0, 1 and 2; level 3 shows hint 2 again and stays
// at 3, so repeats are not counted. Without hints `shown` would be -1, which is no valid index.
THintStep nextHint(int hintlevel, int hintCount) {
    const int shown = std::min(hintlevel, hintCount - 1);
    return {shown, shown + 1};
}

} // namespace tessary
