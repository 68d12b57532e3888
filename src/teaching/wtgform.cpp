#include "teaching/wtgform.h"

#include "platform/services/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

namespace tessary {

namespace {
const QString kShowPresentation = QStringLiteral("Show Presentation");
constexpr int kCharWidth = 9; // index width per character of the longest title
} // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    Q_EMIT pressed();
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT pressed();
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

TSlideView::TSlideView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 150);
}

void TSlideView::setSlide(const QPixmap& picture, const QString& missing) {
    FPicture = picture;
    FMissing = missing;
    update();
}

void TSlideView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FPicture.isNull()) {
        painter.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
                         FMissing);
        return;
    }
    QSize size = FPicture.size();
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, FPicture);
}

TWalkThroughGroupForm::TWalkThroughGroupForm(TWalkThroughGroup model, RigRegistry* registry,
                                             QWidget* parent)
    : QWidget(parent), MoreInfo(new TLinkLabel(QStringLiteral("More"), this)),
      Prev(new TLinkLabel(QStringLiteral("Previous"), this)),
      Next(new TLinkLabel(QStringLiteral("Next"), this)),
      CheckBox1(new QCheckBox(QStringLiteral("Show at startup"), this)),
      Image1(new TSlideView(this)), wtgroup(std::move(model)), FRegistry(registry),
      Panel1(new QFrame(this)),
      FEmpty(new QLabel(QStringLiteral("This exercise has no presentation."), this)) {
    setWindowTitle(QStringLiteral("Presentation"));
    resize(400, 300);
    setAutoFillBackground(true);
    Panel1->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(Panel1);
    for (int k = 1; k <= IndexLinks; ++k) {
        auto* link = new TLinkLabel(QString(), Panel1);
        link->setWordWrap(true);
        panel->addWidget(link);
        FIndex << link;
        connect(link, &TLinkLabel::clicked, this, [this, k] { GotoChapter(k); });
    }
    panel->addStretch();
    FEmpty->setWordWrap(true);
    panel->addWidget(FEmpty);
    for (TLinkLabel* link : {MoreInfo, Prev, Next}) {
        link->setParent(Panel1);
        panel->addWidget(link);
        // A pressed link shows in the link colour until its click is handled.
        connect(link, &TLinkLabel::pressed, this, [this, link] {
            FPressed = link;
            paintLinks();
        });
    }
    CheckBox1->setParent(Panel1);
    panel->addWidget(CheckBox1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    layout->addWidget(Image1, 1);

    connect(Next, &TLinkLabel::clicked, this, &TWalkThroughGroupForm::NextButtonClick);
    connect(Prev, &TLinkLabel::clicked, this, &TWalkThroughGroupForm::PrevButtonClick);
    connect(MoreInfo, &TLinkLabel::clicked, this, &TWalkThroughGroupForm::MoreInfoButtonClick);

    if (FRegistry) {
        if (FRegistry->valueExists(kShowPresentation)) {
            CheckBox1->setChecked(FRegistry->readBool(kShowPresentation, true));
        } else {
            CheckBox1->setChecked(true);
            FRegistry->writeBool(kShowPresentation, true);
        }
    } else {
        CheckBox1->setChecked(true);
    }
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool checked) {
        if (FRegistry)
            FRegistry->writeBool(kShowPresentation, checked);
    });
    AddButtons();
    DisplayCurrent();
}

bool TWalkThroughGroupForm::ShowAtStartup() const {
    return CheckBox1->isChecked();
}

void TWalkThroughGroupForm::AddButtons() {
    const TWalkThroughStyle& style = wtgroup.Style();
    QFont font = this->font();
    if (!style.WTG_FontName.isEmpty())
        font.setFamily(style.WTG_FontName);
    font.setUnderline(true);
    if (style.WTG_FontStyle == u"BOLD") {
        font.setBold(true);
        font.setItalic(false);
    } else if (style.WTG_FontStyle == u"ITALIC") {
        font.setBold(false);
        font.setItalic(true);
    } else if (style.WTG_FontStyle == u"BOLDITALIC") {
        font.setBold(true);
        font.setItalic(true);
    } else {
        font.setBold(true);
    }
    if (const int size = style.WTG_FontSize.toInt(); size > 0)
        font.setPointSize(size);
    Panel1->setFont(font);
    QFont plain = font;
    plain.setUnderline(false);
    CheckBox1->setFont(plain);
    FEmpty->setFont(plain);
    FTextColour = textColour(style.WTG_FontColor);
    FLinkColour = linkColour(style.WTG_FontColor);
    QPalette p = palette();
    const QColor back = style.BackColorSet ? backColour(style.WTG_BackColor) : QColor(Qt::white);
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, FTextColour);
    p.setColor(QPalette::Base, back);
    setPalette(p);
    Panel1->setPalette(p);
    CheckBox1->setPalette(p);
    qsizetype longest = 0;
    for (int c = 0; c < wtgroup.ChapterCount(); ++c)
        longest = std::max(longest, wtgroup.Chapter(c).FwtsTitle.size());
    const int w =
        std::max<int>(kCharWidth * int(longest),
                      QFontMetrics(font).horizontalAdvance(QStringLiteral("Show at startup")));
    Panel1->setFixedWidth(w + 40);
    for (int k = 1; k <= IndexLinks; ++k) {
        TLinkLabel* link = FIndex[k - 1];
        const bool used = k <= wtgroup.ChapterCount();
        link->setVisible(used);
        link->setText(used ? wtgroup.Chapter(k - 1).FwtsTitle : QString());
        link->setAccessibleName(used ? QStringLiteral("Chapter: ") + link->text() : QString());
    }
    FEmpty->setVisible(wtgroup.ChapterCount() == 0);
    MoreInfo->setVisible(wtgroup.ChapterCount() > 0);
    paintLinks();
}

void TWalkThroughGroupForm::paintLinks() {
    const auto paint = [](QWidget* w, const QColor& colour) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, colour);
        w->setPalette(p);
    };
    for (int k = 0; k < IndexLinks; ++k)
        paint(FIndex[k], k == FChapterNo ? FLinkColour : FTextColour);
    for (TLinkLabel* link : {MoreInfo, Prev, Next})
        paint(link, link == FPressed ? FLinkColour : FTextColour);
}

QString TWalkThroughGroupForm::ChapterTitle() const {
    return wtgroup.ChapterCount() > 0 ? wtgroup.Chapter(FChapterNo).FwtsTitle : QString();
}

int TWalkThroughGroupForm::SlideNumber() const {
    return wtgroup.ChapterCount() > 0 ? wtgroup.Chapter(FChapterNo).wtpStepInUse + 1 : 0;
}

int TWalkThroughGroupForm::NumberOfSlides() const {
    return wtgroup.ChapterCount() > 0 ? static_cast<int>(wtgroup.Chapter(FChapterNo).wtsStep.size())
                                      : 0;
}

void TWalkThroughGroupForm::DisplayCurrent() {
    if (const TWalkThroughStep* step = wtgroup.CurrentStep(FChapterNo)) {
        QPixmap picture(step->wtstTextFile);
        Image1->setSlide(picture, QStringLiteral("The slide ") + step->wtstTextFile +
                                      QStringLiteral(" cannot be shown."));
    } else {
        Image1->setSlide({}, QString());
    }
    UpdateMoves();
    Q_EMIT slideChanged();
}

void TWalkThroughGroupForm::UpdateMoves() {
    Next->setVisible(!wtgroup.AtLast(FChapterNo));
    Prev->setVisible(!wtgroup.AtFirst(FChapterNo));
    const TWalkThroughStep* step = wtgroup.CurrentStep(FChapterNo);
    const bool waiting = step && !step->wtstQuestionDone && !wtgroup.AtLast(FChapterNo);
    Next->setToolTip(waiting ? QStringLiteral("Answer this slide's question to go on")
                             : QStringLiteral("Next slide"));
    MoreInfo->setEnabled(step && step->wtstTopic != u"0");
    FPressed = nullptr;
    paintLinks();
}

void TWalkThroughGroupForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    DisplayCurrent();
}

void TWalkThroughGroupForm::NextButtonClick() {
    if (wtgroup.StepForward(FChapterNo, askQuestion))
        DisplayCurrent();
    else
        UpdateMoves();
}

void TWalkThroughGroupForm::PrevButtonClick() {
    if (wtgroup.StepBackward(FChapterNo))
        DisplayCurrent();
    else
        UpdateMoves();
}

void TWalkThroughGroupForm::MoreInfoButtonClick() {
    const TWalkThroughStep* step = wtgroup.CurrentStep(FChapterNo);
    if (step && step->wtstTopic != u"0" && executeMore)
        executeMore(step->wtstHelpFile, step->wtstTopic);
    UpdateMoves();
}

void TWalkThroughGroupForm::GotoChapter(int k) {
    if (k < 1 || k > wtgroup.ChapterCount())
        return;
    FChapterNo = k - 1;
    wtgroup.PutAtFirstIfAtLast(FChapterNo);
    DisplayCurrent();
    raise();
}

bool TWalkThroughGroupForm::AskNextQuestion() {
    const int chapter = wtgroup.AskNextQuestion();
    if (chapter < 0)
        return false;
    FChapterNo = chapter;
    DisplayCurrent();
    return true;
}

void TWalkThroughGroupForm::Copy() {
    QApplication::clipboard()->setPixmap(grab());
}

void TWalkThroughGroupForm::PrintForm() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    const QPixmap picture = grab();
    QSize size = picture.size();
    size.scale(painter.viewport().size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, 0), size), picture);
}

} // namespace tessary
