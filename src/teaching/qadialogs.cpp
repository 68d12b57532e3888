/*
 * Asks tutorial questions in modal dialogs: a choice of radio buttons, a typed number, or a phrase
 * whose gaps are filled by dragging or by keys. The shared base holds the buttons and steps
 * through the hints. Load must come before the dialog is used, since it stores the question that
 * the OK handler checks and resets the input and the hints. A right answer accepts the dialog; a
 * wrong one shows a warning and leaves it open. In the phrase dialog a gap calls back into its
 * owner to lay out the labels again whenever its text changes.
 */
#include "teaching/qadialogs.h"

#include "platform/services/messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessary {

namespace {

const QString kWrong = QStringLiteral("Wrong, try a hint to help you");
// A format of its own lets a gap tell a dragged choice from ordinary text dragged in from
// elsewhere.
const QString kChoiceMime = QStringLiteral("application/x-tessary-choice");
constexpr int kMargin = 10;   // left edge of a row, and the space between items
constexpr int kFirstTop = 20; // top of the first row inside a group
constexpr int kChoiceStep = 30;
const QString kGapText = QStringLiteral("<   >");

// Places `items` left to right from (10, 20), `gap` pixels apart, starting a new row when
// one would pass the right edge; returns the bottom of the last row.
int flowItems(const QList<QWidget*>& items, int width, int gap) {
    int x = kMargin, y = kFirstTop, rowHeight = 0;
    for (QWidget* item : items) {
        // The size must be settled first, because the wrapping test and the next position both use
        // it.
        item->adjustSize();
        // In a group 200 wide with a gap of 30, an 80 wide item at x = 10 puts the next one at
        // 120; another 80 would reach 200, past the edge at 190, so it starts a new row. The first
        // item of a row never wraps, so one wider than the group does not leave an empty row
        // behind.
        if (x > kMargin && x + item->width() > width - kMargin) {
            x = kMargin;
            y += std::max(rowHeight, 20) + 4;
            rowHeight = 0;
        }
        item->move(x, y);
        x += item->width() + gap;
        rowHeight = std::max(rowHeight, item->height());
    }
    return y + rowHeight;
}

} // namespace

// ---- shared --------------------------------------------------------------------------

TQADialog::TQADialog(QWidget* parent)
    : QDialog(parent), OKButton(new QPushButton(QStringLiteral("OK"), this)),
      CancelButton(new QPushButton(QStringLiteral("Cancel"), this)),
      QAHint(new QPushButton(QStringLiteral("Hint"), this)) {
    setWindowTitle(QStringLiteral("Question"));
    setModal(true);
    OKButton->setDefault(true);
    QAHint->setToolTip(QStringLiteral("Show a help page that helps with this question"));
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(QAHint, &QPushButton::clicked, this, &TQADialog::QAHintClick);
}

void TQADialog::addButtons(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(OKButton);
    row->addWidget(CancelButton);
    row->addWidget(QAHint);
    layout->addLayout(row);
}

// Hands the read-only text box back through `memo`, so that the calling dialog can fill it in
// Load; the group owns the box.
QGroupBox* TQADialog::questionGroup(QPlainTextEdit*& memo) {
    auto* group = new QGroupBox(QStringLiteral(" Question "), this);
    auto* row = new QHBoxLayout(group);
    auto* icon = new QLabel(group);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    memo = new QPlainTextEdit(group);
    memo->setReadOnly(true);
    memo->setFixedHeight(80);
    row->addWidget(icon);
    row->addWidget(memo, 1);
    return group;
}

// Restarts at hint level 0 for the new question; without hints the button is disabled.
void TQADialog::SetHints(const QStringList& hints) {
    FQAHints = hints;
    hintlevel = 0;
    QAHint->setEnabled(!hints.isEmpty());
}

void TQADialog::QAHintClick() {
    if (FQAHints.isEmpty())
        return;
    // nextHint gives both the hint to show and the level the next click starts from. `shown` has
    // to be a valid index, as at() does not clamp it. The level moves on even when no executeHint
    // is set.
    const THintStep step = nextHint(hintlevel, static_cast<int>(FQAHints.size()));
    if (executeHint)
        executeHint(FQAHints.at(step.shown));
    hintlevel = step.nextLevel;
    FHintsUsed = hintlevel;
}

void TQADialog::wrong() {
    showWarning(kWrong);
}

// ---- multiple choice -------------------------------------------------------------------

TQA_RadioBut::TQA_RadioBut(QWidget* parent)
    : TQADialog(parent), QARadioGroup(new QGroupBox(QStringLiteral(" Select Answer "), this)),
      FButtons(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose one of the alternative answers."), this));
    layout->addWidget(questionGroup(QuestionText));
    QARadioGroup->setToolTip(QStringLiteral("Select the correct answer"));
    // The layout installs itself on the group through its parent argument; Load finds it again
    // with layout().
    new QVBoxLayout(QARadioGroup);
    layout->addWidget(QARadioGroup);
    addButtons(layout);
    resize(460, 360);
}

void TQA_RadioBut::Load(const TQuestion& question) {
    FQuestion = question;
    QuestionText->setPlainText(question.QText.value(0));
    // buttons() returns a copy of the list, so deleting inside the loop is fine; a deleted button
    // drops out of both the button group and the layout.
    for (QAbstractButton* b : FButtons->buttons())
        delete b;
    for (int i = 0; i < question.QAnswers.size(); ++i) {
        auto* radio = new QRadioButton(question.QAnswers[i], QARadioGroup);
        // The id is the answer's index, so Selected() returns the very number that choiceAccepted
        // is given.
        FButtons->addButton(radio, i);
        QARadioGroup->layout()->addWidget(radio);
    }
    SetHints(question.QHints);
}

int TQA_RadioBut::Selected() const {
    // Gives -1 while no answer is chosen, and the OK handler passes that on to choiceAccepted
    // unchanged.
    return FButtons->checkedId();
}

void TQA_RadioBut::Select(int index) {
    // An index without a button is ignored and the current choice stays.
    if (QAbstractButton* b = FButtons->button(index))
        b->setChecked(true);
}

void TQA_RadioBut::OKButtonClick() {
    if (choiceAccepted(FQuestion, Selected())) {
        QApplication::beep();
        accept();
        return;
    }
    // The warning comes first and the callback after it; the dialog remains open for another try.
    wrong();
    if (onWrongAnswer)
        onWrongAnswer();
}

// ---- calculation -----------------------------------------------------------------------

TQA_Calculate::TQA_Calculate(QWidget* parent)
    : TQADialog(parent), AnswerNumber(new QLineEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(questionGroup(QuestionText));
    auto* group =
        new QGroupBox(QStringLiteral(" Type in the correct numeric answer please "), this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(AnswerNumber);
    layout->addWidget(group);
    addButtons(layout);
    resize(460, 260);
}

void TQA_Calculate::Load(const TQuestion& question) {
    FQuestion = question;
    QuestionText->setPlainText(question.QText.value(0));
    AnswerNumber->clear();
    SetHints(question.QHints);
}

// Empties the field on showing, so an answer from an earlier showing is gone, and takes the focus
// so that the user can type at once.
void TQA_Calculate::showEvent(QShowEvent* event) {
    TQADialog::showEvent(event);
    AnswerNumber->clear();
    AnswerNumber->setFocus();
}

void TQA_Calculate::OKButtonClick() {
    float answer = 0.0f;
    // Text that is not a number gets its own message and is not called wrong. A number is accepted
    // only if the question is a calculation as well; any other format ends in the wrong-answer
    // warning.
    if (!parseNumericAnswer(AnswerNumber->text(), &answer)) {
        showWarning(QStringLiteral("Please input a numeric answer"));
    } else if (FQuestion.QFormat == QF_Calculation &&
               calculationAccepted(answer, FQuestion.QNumericAnswer)) {
        accept();
        return;
    } else {
        wrong();
    }
    AnswerNumber->setFocus();
}

// ---- complete the phrase -----------------------------------------------------------------

TChoiceLabel::TChoiceLabel(const QString& text, TQA_DragDrop* owner, QWidget* parent)
    : QLabel(text, parent), FOwner(owner) {
    setFrameShape(QFrame::Box);
    setMargin(2);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag this choice into a space of the phrase"));
}

// Builds the data of one drag: the choice as text, and the owning dialog's address in hex under
// the private format. The address is only compared, in TDropLabel::accepts, so that a choice from
// another dialog is refused. The caller takes ownership; in mousePressEvent that passes to the
// drag.
QMimeData* TChoiceLabel::mimeData() const {
    auto* data = new QMimeData;
    data->setText(text());
    data->setData(kChoiceMime, QByteArray::number(reinterpret_cast<quintptr>(FOwner), 16));
    return data;
}

void TChoiceLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData());
    drag->setPixmap(grab());
    // Runs until the drop or a cancel. The choice is copied, not moved, so its label stays and can
    // fill several gaps.
    drag->exec(Qt::CopyAction);
}

TDropLabel::TDropLabel(TQA_DragDrop* owner, QWidget* parent)
    : QLabel(kGapText, parent), FOwner(owner) {
    setAcceptDrops(true);
    // A label takes no keyboard focus by default; without this the arrow keys would never reach
    // the gap.
    setFocusPolicy(Qt::StrongFocus);
    // Needed for the window colour set in paintState to be painted at all.
    setAutoFillBackground(true);
    setMargin(2);
    setAccessibleName(QStringLiteral("Space in the phrase"));
    setToolTip(QStringLiteral("Drop a choice here, or pick one with the arrow keys"));
    paintState(false);
}

void TDropLabel::paintState(bool focused) {
    QPalette p = palette();
    p.setColor(QPalette::Window, focused ? QColor(0x00, 0x50, 0x50) : QColor(0x00, 0x80, 0x80));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
}

// An empty answer shows the placeholder but is stored as empty, so GapAnswers never reports the
// placeholder as an answer. The new text can be wider or narrower, hence the fresh layout of all
// labels.
void TDropLabel::setAnswer(const QString& text) {
    FAnswer = text;
    setText(text.isEmpty() ? kGapText : text);
    setAccessibleDescription(text);
    FOwner->Arrange();
}

bool TDropLabel::accepts(const QMimeData* data) const {
    return data != nullptr && data->hasFormat(kChoiceMime) &&
           data->data(kChoiceMime) == QByteArray::number(reinterpret_cast<quintptr>(FOwner), 16);
}

void TDropLabel::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only to a widget that accepted the drag on entry, so foreign data is
    // turned away here already.
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
}

void TDropLabel::dropEvent(QDropEvent* event) {
    if (!accepts(event->mimeData()))
        return;
    event->acceptProposedAction();
    setAnswer(event->mimeData()->text());
}

void TDropLabel::keyPressEvent(QKeyEvent* event) {
    const QStringList choices = FOwner->choices();
    if (choices.isEmpty())
        return QLabel::keyPressEvent(event);
    // An unfilled gap gives -1, which the steps below rely on: down goes to (-1 + 1) % n = 0, the
    // first choice, and up goes to the last. From the last of three, down gives 3 % 3 = 0 and
    // wraps round.
    const qsizetype current = choices.indexOf(FAnswer);
    const int key = event->key();
    if (key == Qt::Key_Down || key == Qt::Key_Right) {
        setAnswer(choices.at((current + 1) % choices.size()));
    } else if (key == Qt::Key_Up || key == Qt::Key_Left) {
        setAnswer(choices.at(current <= 0 ? choices.size() - 1 : current - 1));
    } else if (key >= Qt::Key_1 && key < Qt::Key_1 + choices.size()) {
        // The digit keys pick directly: with three choices, 1 to 3 work and 4 falls through to the
        // label's own handling.
        setAnswer(choices.at(key - Qt::Key_1));
    } else if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Taking Return here keeps it from pressing the dialog's default OK button. The menu opens
        // just below the gap; dismissing it returns null and leaves the answer alone.
        QMenu menu(this);
        for (const QString& choice : choices)
            menu.addAction(choice);
        if (QAction* picked = menu.exec(mapToGlobal(QPoint(0, height()))))
            setAnswer(picked->text());
    } else {
        QLabel::keyPressEvent(event);
    }
}

void TDropLabel::focusInEvent(QFocusEvent* event) {
    paintState(true);
    QLabel::focusInEvent(event);
}

void TDropLabel::focusOutEvent(QFocusEvent* event) {
    paintState(false);
    QLabel::focusOutEvent(event);
}

TQA_DragDrop::TQA_DragDrop(QWidget* parent)
    : TQADialog(parent),
      Complete_Phrase(new QGroupBox(
          QStringLiteral("Complete the phrase by dropping the choices into the spaces"), this)),
      AlternateAnswers(new QGroupBox(QStringLiteral("Choices"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Complete_Phrase, 2);
    layout->addWidget(AlternateAnswers, 1);
    addButtons(layout);
    resize(560, 320);
}

// The lists hold plain pointers, so they are emptied right after the deletion; Arrange and
// GapAnswers would otherwise use deleted labels.
void TQA_DragDrop::clearLabels() {
    qDeleteAll(FChoices);
    qDeleteAll(FParts);
    qDeleteAll(FGaps);
    FChoices.clear();
    FParts.clear();
    FGaps.clear();
}

void TQA_DragDrop::Load(const TQuestion& question) {
    FQuestion = question;
    clearLabels();
    for (const QString& choice : question.QAnswers) {
        auto* label = new TChoiceLabel(choice, this, AlternateAnswers);
        // Children added to a parent that is already visible stay hidden until shown, which
        // matters when Load is called on an open dialog.
        label->show();
        FChoices << label;
    }
    for (int i = 0; i < question.QText.size(); ++i) {
        auto* part = new QLabel(question.QText[i], Complete_Phrase);
        part->show();
        FParts << part;
        // A gap stands between two parts, none after the last: three parts give two gaps.
        if (i + 1 < question.QText.size()) {
            auto* gap = new TDropLabel(this, Complete_Phrase);
            gap->show();
            FGaps << gap;
        }
    }
    // Tab runs through the gaps in phrase order, then the buttons.
    QWidget* previous = nullptr;
    for (TDropLabel* gap : FGaps) {
        if (previous)
            setTabOrder(previous, gap);
        previous = gap;
    }
    if (previous)
        setTabOrder(previous, OKButton);
    SetHints(question.QHints);
    // Must follow the creation of all labels, since it positions them from the filled lists.
    Arrange();
    if (!FGaps.isEmpty())
        FGaps.first()->setFocus();
}

// Positions all labels by hand, with the phrase alternating part, gap, part. The groups' minimum
// heights then follow from the last row, so that wrapped rows are not cut off.
void TQA_DragDrop::Arrange() {
    QList<QWidget*> choices(FChoices.begin(), FChoices.end());
    const int choicesBottom = flowItems(choices, AlternateAnswers->width(), kChoiceStep);
    QList<QWidget*> phrase;
    for (int i = 0; i < FParts.size(); ++i) {
        phrase << FParts[i];
        if (i < FGaps.size())
            phrase << FGaps[i];
    }
    const int phraseBottom = flowItems(phrase, Complete_Phrase->width(), kMargin);
    AlternateAnswers->setMinimumHeight(choicesBottom + kMargin);
    Complete_Phrase->setMinimumHeight(phraseBottom + kMargin);
}

void TQA_DragDrop::resizeEvent(QResizeEvent* event) {
    TQADialog::resizeEvent(event);
    // The labels are in no layout, so a new width means working out the row breaks again.
    Arrange();
}

// Answers come in phrase order, with an empty string for each unfilled gap, so the list is always
// as long as the number of gaps.
QStringList TQA_DragDrop::GapAnswers() const {
    QStringList answers;
    for (const TDropLabel* gap : FGaps)
        answers << gap->answer();
    return answers;
}

void TQA_DragDrop::OKButtonClick() {
    if (phraseAccepted(FQuestion, GapAnswers())) {
        accept();
        return;
    }
    wrong();
}

} // namespace tessary
