#pragma once
// The three "Question" dialogs: multiple choice (TQA_RadioBut), complete the phrase
// (TQA_DragDrop) and calculation (TQA_Calculate). Each is reused for every question of its
// kind: Load() replaces its content before each asking. The answer checks are those of
// questions.h; a wrong answer keeps the dialog open.

#include "teaching/questions.h"

#include <QDialog>
#include <QLabel>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tessary {

// What the dialogs share: the Hint button and its counter, OK and Cancel.
class TQADialog : public QDialog {
    Q_OBJECT
public:
    // Opens a hint text ("file>window.topic"); unset: hints show nothing.
    std::function<void(const QString& hint)> executeHint;
    // A wrong answer that counts against the student (multiple choice only).
    std::function<void()> onWrongAnswer;

    virtual void Load(const TQuestion& question) = 0;
    // The hint list; resets the hint level and enables Hint only when there are hints.
    void SetHints(const QStringList& hints);
    // Distinct hints shown in this asking (survives a cancelled asking until taken).
    int HintsUsed() const { return FHintsUsed; }
    void ResetHintsUsed() { FHintsUsed = 0; }

    void QAHintClick();
    virtual void OKButtonClick() = 0;

    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* QAHint;

protected:
    explicit TQADialog(QWidget* parent);
    // The buttons in a row at the bottom of `layout`.
    void addButtons(QVBoxLayout* layout);
    QGroupBox* questionGroup(QPlainTextEdit*& memo);
    void wrong();

    QStringList FQAHints;
    int hintlevel = 0;
    int FHintsUsed = 0;
};

class TQA_RadioBut final : public TQADialog {
    Q_OBJECT
public:
    explicit TQA_RadioBut(QWidget* parent = nullptr);
    void Load(const TQuestion& question) override;
    void OKButtonClick() override;
    int Selected() const; // -1: none
    void Select(int index);

private:
    QPlainTextEdit* QuestionText;
    QGroupBox* QARadioGroup;
    QButtonGroup* FButtons;
    TQuestion FQuestion;
};

class TQA_Calculate final : public TQADialog {
    Q_OBJECT
public:
    explicit TQA_Calculate(QWidget* parent = nullptr);
    void Load(const TQuestion& question) override;
    void OKButtonClick() override;

    QLineEdit* AnswerNumber;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* QuestionText;
    TQuestion FQuestion;
};

class TQA_DragDrop;

// A choice: dragged onto a gap.
class TChoiceLabel final : public QLabel {
    Q_OBJECT
public:
    TChoiceLabel(const QString& text, TQA_DragDrop* owner, QWidget* parent);
    // What a drag of this choice carries: its text and which dialog it belongs to.
    QMimeData* mimeData() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TQA_DragDrop* FOwner;
};

// A gap of the phrase: takes a dropped choice of its own dialog, or, from the keyboard,
// the next or previous choice (arrow keys) or choice n (digit keys 1 to 6); Space or Enter
// opens the list of choices.
class TDropLabel final : public QLabel {
    Q_OBJECT
public:
    TDropLabel(TQA_DragDrop* owner, QWidget* parent);
    QString answer() const { return FAnswer; }
    void setAnswer(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool accepts(const QMimeData* data) const;
    void paintState(bool focused);
    TQA_DragDrop* FOwner;
    QString FAnswer;
};

class TQA_DragDrop final : public TQADialog {
    Q_OBJECT
public:
    explicit TQA_DragDrop(QWidget* parent = nullptr);
    void Load(const TQuestion& question) override;
    void OKButtonClick() override;

    const QList<TChoiceLabel*>& qlabs() const { return FChoices; }
    const QList<TDropLabel*>& trylabs() const { return FGaps; }
    QStringList choices() const { return FQuestion.QAnswers; }
    QStringList GapAnswers() const;
    // Lays the choices and the phrase out again (after a drop, or a resize).
    void Arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clearLabels();
    QGroupBox* Complete_Phrase;
    QGroupBox* AlternateAnswers;
    QList<TChoiceLabel*> FChoices;
    QList<QLabel*> FParts; // alabs
    QList<TDropLabel*> FGaps;
    TQuestion FQuestion;
};

} // namespace tessary
