/*
 * Builds the start menu's window and runs what its buttons do. The constructor loads the
 * parameters, makes the controls and opens the main page; DoButton then branches on a button's
 * kind to a program, the help or a presentation. FSlideShow holds the position in a presentation,
 * and ShowSlide turns that position into a picture for ShowPicture, which paintEvent draws behind
 * the controls. SetMainPageVisible swaps the main page's controls for the slide controls, while
 * LayOut places both sets from unscaled design rectangles whenever the size changes.
 */
#include "launcher/ui/mainscreen.h"

#include "launcher/core/discpath.h"
#include "launcher/core/layout.h"
#include "launcher/core/platform.h"
#include "launcher/ui/helpwindow.h"
#include "launcher/ui/logoanimation.h"
#include "launcher/ui/picturebutton.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QShortcut>

namespace corvane {

namespace {

// Topic handed to the help window by both the help button and F1; the doubled backslash is a
// single one in the text.
const QString kHelpTopic = QStringLiteral("Preliminaries\\Contents.htm");

QFont DescriptionFont(double scale) {
    QFont font(QStringLiteral("Verdana"));
    font.setStyleHint(QFont::SansSerif);
    font.setItalic(true);
    font.setPixelSize(std::max(6, int(14 * scale + 0.5)));
    return font;
}

} // namespace

TPellamy::TPellamy(const QString& programFolder, TLauncherPlatform& platform,
                   const QString& webSite, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FPlatform(platform),
      PathName(programFolder), FWebSite(webSite), TitleText(new TShadowText(this)),
      Animate1(new TLogoAnimation(this)) {
    setWindowTitle(QStringLiteral("Pellamy CD-ROM"));
    // Closing the window also deletes it, so it must be created with new and not be touched after
    // ExitButtonClick.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window is still hidden here, so Qt holds back the resize event until it is shown. LayOut
    // therefore does not run while the button pointers are still null.
    resize(kWindowSize);
    TitleText->setObjectName(QStringLiteral("TitleText"));
    Animate1->setObjectName(QStringLiteral("Animate1"));

    // An error here is reported but does not stop the menu: LoadParams still gets the answer's
    // IsWow64 flag, and the constructor goes on with whatever parameters come back.
    const TWow64Answer wow64 = FPlatform.IsWow64();
    if (!wow64.Error.isEmpty())
        FPlatform.ShowError(wow64.Error);
    QString error;
    FParams = LoadParams(PathName, wow64.IsWow64, &error);
    if (!error.isEmpty())
        FPlatform.ShowError(error);
    TitleText->setText(FParams.Title);

    // Buttons are numbered from 1, as in the parameters, and the array from 0: Button 1 sits in
    // fbtnArray[0].
    for (int n = 1; n <= fnumOfButtons; ++n) {
        const TButtonEntry& entry = FParams.Button(n);
        TButtonControls& controls = fbtnArray[static_cast<std::size_t>(n - 1)];
        controls = MakeButton(u"Button" + QString::number(n), entry.Text);
        controls.Title->setText(entry.Title);
        // Replaces the name MakeButton gave the label, so the first one is found as "Title1" and
        // not as "Button1Title".
        controls.Title->setObjectName(u"Title" + QString::number(n));
        // n is captured by value, since the loop variable is gone by the time a click arrives.
        connect(controls.Button, &QAbstractButton::clicked, this, [this, n] { DoButton(n); });
    }
    FInstall = MakeButton(QStringLiteral("InstallButton"), QStringLiteral("Install Software"));
    FInstall.Title->setText(FParams.InstallDescription);
    connect(FInstall.Button, &QAbstractButton::clicked, this, &TPellamy::InstallButtonClick);
    FWeb = MakeButton(QStringLiteral("WebButton"), QStringLiteral("Website"));
    FWeb.Title->setText(QStringLiteral("Visit the Corvane Website"));
    connect(FWeb.Button, &QAbstractButton::clicked, this, &TPellamy::WebButtonClick);
    FExit = MakeButton(QStringLiteral("ExitButton"), QStringLiteral("Exit the CD"));
    connect(FExit.Button, &QAbstractButton::clicked, this, &TPellamy::ExitButtonClick);
    // Home, Next and Previous get no description; SetMainPageVisible keeps their labels hidden in
    // both states.
    FHome = MakeButton(QStringLiteral("HomeButton"), QStringLiteral("Home"));
    connect(FHome.Button, &QAbstractButton::clicked, this, &TPellamy::HomeButtonClick);
    FNext = MakeButton(QStringLiteral("NextButton"), QStringLiteral("Next >>"));
    connect(FNext.Button, &QAbstractButton::clicked, this, &TPellamy::NextButtonClick);
    FPrev = MakeButton(QStringLiteral("PrevButton"), QStringLiteral("<< Previous"));
    connect(FPrev.Button, &QAbstractButton::clicked, this, &TPellamy::PrevButtonClick);

    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this,
            &TPellamy::ExitButtonClick);
    // With presentations on all five buttons F1 is the only way to the help.
    connect(new QShortcut(Qt::Key_F1, this), &QShortcut::activated, this, &TPellamy::ShowHelp);

    Animate1->Open(ResolveOnDisc(PathName, QStringLiteral("corlogo.avi")));
    // Going home sets the first picture and the first visibility of every control, so start-up and
    // a later return take the same path. It needs all the buttons to exist already.
    HomeButtonClick();
    LayOut();
}

// Both widgets become children of the window, which deletes them; the returned struct merely
// points at them. The label starts without text, and callers that have a description set it
// afterwards.
TPellamy::TButtonControls TPellamy::MakeButton(const QString& name, const QString& caption) {
    TButtonControls controls{.Button = new TPictureButton(caption, this),
                             .Title = new QLabel(this)};
    controls.Button->setObjectName(name);
    controls.Title->setObjectName(name + u"Title");
    controls.Title->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    controls.Title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return controls;
}

QString TPellamy::HelpFileName() const {
    return ResolveOnDisc(PathName, FParams.HelpFileName);
}

// The warning comes before the window is shown. The geometry is set even when the window is then
// maximised, and activation is asked for last because a hidden window cannot take it.
void TPellamy::ShowOn(const QRect& screen) {
    const TWindowPlacement placement = PlaceWindow(screen);
    if (placement.Warn)
        FPlatform.ShowWarning(QStringLiteral(
            "Setup has detected that your screen is not sized at 800 x 600. Problems may be "
            "experienced with your display."));
    setGeometry(placement.Geometry);
    if (placement.Maximise)
        showMaximized();
    else
        show();
    activateWindow();
}

void TPellamy::DoButton(int n) {
    const TButtonEntry& button = FParams.Button(n);
    switch (button.Kind) {
    case TButtonKind::Program: {
        const QString program = ResolveOnDisc(PathName, button.Execute);
        // An empty directory is passed on as empty instead of being resolved against the disc's
        // folder.
        const QString directory =
            button.Directory.isEmpty() ? QString() : ResolveOnDisc(PathName, button.Directory);
        // splitCommand honours double quotes, so the parameters -f "a b" arrive as two arguments,
        // -f and a b.
        if (!FPlatform.Open(program, QProcess::splitCommand(button.Params), directory))
            FPlatform.ShowError(u"Cannot open " + button.Execute + u" (" + program + u").");
        break;
    }
    case TButtonKind::Help:
        ShowHelp();
        break;
    case TButtonKind::Presentation:
        // Start must come before ShowSlide, which asks FSlideShow which presentation and slide to
        // show.
        FSlideShow.Start(n, int(button.Slides.size()));
        HideButtons();
        ShowSlide();
        break;
    case TButtonKind::Hidden:
        break;
    }
}

// A missing help file ends the call without a message. The help window is made at the first use
// and then kept for later calls, with this window as its parent.
void TPellamy::ShowHelp() {
    const QString file = HelpFileName();
    if (!QFileInfo(file).isFile())
        return;
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(FPlatform, this);
    FHelpWindow->ShowHelp(file, kHelpTopic);
}

void TPellamy::HideButtons() {
    SetMainPageVisible(false);
}

// The two sets of controls are never visible together, which lets Home occupy the same place as
// Exit. Buttons of kind Hidden stay hidden on the main page too.
void TPellamy::SetMainPageVisible(bool visible) {
    for (int n = 1; n <= fnumOfButtons; ++n) {
        const bool shown = visible && FParams.Button(n).Kind != TButtonKind::Hidden;
        fbtnArray[static_cast<std::size_t>(n - 1)].Button->setVisible(shown);
        fbtnArray[static_cast<std::size_t>(n - 1)].Title->setVisible(shown);
    }
    for (const TButtonControls* controls : {&FInstall, &FWeb, &FExit}) {
        controls->Button->setVisible(visible);
        controls->Title->setVisible(visible);
    }
    for (const TButtonControls* controls : {&FHome, &FNext, &FPrev}) {
        controls->Button->setVisible(!visible);
        controls->Title->hide();
    }
    TitleText->setVisible(visible);
}

void TPellamy::ShowSlide() {
    const TButtonEntry& button = FParams.Button(FSlideShow.CurrentPresentation());
    // Slides count from 1 and the list from 0, so slide 1 is Slides.at(0).
    ShowPicture(button.Slides.at(FSlideShow.CurrentSlide() - 1));
}

// When Next reports that there is no further slide, the menu returns to the main page;
// PrevButtonClick does the same at the other end.
void TPellamy::NextButtonClick() {
    if (FSlideShow.Next())
        ShowSlide();
    else
        HomeButtonClick();
}

void TPellamy::PrevButtonClick() {
    if (FSlideShow.Previous())
        ShowSlide();
    else
        HomeButtonClick();
}

void TPellamy::HomeButtonClick() {
    // Resets the slide show before the picture changes, because paintEvent uses
    // FSlideShow.Active() to tell a missing slide from a missing main picture.
    FSlideShow.Home();
    ShowPicture(QStringLiteral("Main.bmp"));
    SetMainPageVisible(true);
}

void TPellamy::InstallButtonClick() {
    if (!FPlatform.Open(ResolveOnDisc(PathName, FParams.InstallProgramLocation), {}, {}))
        FPlatform.ShowError(QStringLiteral("Setup folder cannot be found"));
}

void TPellamy::WebButtonClick() {
    FPlatform.OpenUrl(QUrl(FWebSite));
}

void TPellamy::ExitButtonClick() {
    close();
}

// Pictures are found beside the program, wherever the menu was started from.
void TPellamy::ShowPicture(const QString& relative) {
    const QString path = ResolveOnDisc(PathName, relative);
    QImageReader reader(path);
    // The file is read afresh at each call and Image1 is replaced even when reading fails, so the
    // previous picture does not linger. FShownPicture and FMissingPicture are set as a pair: on
    // success the second is empty, on failure the first.
    Image1 = reader.read();
    FShownPicture = Image1.isNull() ? QString() : path;
    FMissingPicture = Image1.isNull() ? relative : QString();
    update();
    // A picture that failed before is tried again on the next visit, but a second failure under
    // the same resolved path raises no new message.
    if (Image1.isNull() && !FReportedPictures.contains(path)) {
        FReportedPictures.insert(path);
        FPlatform.ShowError(u"Cannot show the picture " + relative + u" (" + path + u"): " +
                            reader.errorString());
    }
}

void TPellamy::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!Image1.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the picture over the whole window without keeping its proportions.
        painter.drawImage(rect(), Image1);
        return;
    }
    // Without a picture a vertical gradient takes its place, so the white descriptions remain
    // readable.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
    fill.setColorAt(1, QColor(0x06, 0x12, 0x24));
    painter.fillRect(rect(), fill);
    // A slide that cannot be shown says which one, rather than leaving the window blank.
    if (FSlideShow.Active()) {
        painter.setPen(Qt::white);
        painter.setFont(DescriptionFont(ScaleFor(size())));
        painter.drawText(rect(), Qt::AlignCenter,
                         u"The picture " + FMissingPicture + u" cannot be shown.");
    }
}

void TPellamy::resizeEvent(QResizeEvent*) {
    LayOut();
}

// Works from the design rectangles each time instead of from the current geometry, so rounding
// errors do not build up over repeated resizing. Hidden controls are placed too, and are thus
// ready when the page switches.
void TPellamy::LayOut() {
    const double scale = ScaleFor(size());
    const auto place = [scale](TButtonControls& controls, const QRect& design) {
        controls.Button->setGeometry(Scaled(design, scale));
        controls.Button->setScale(scale);
        controls.Title->setGeometry(Scaled(DescriptionRect(design), scale));
        controls.Title->setFont(DescriptionFont(scale));
    };
    for (int n = 1; n <= fnumOfButtons; ++n)
        place(fbtnArray[static_cast<std::size_t>(n - 1)], ButtonRect(n));
    place(FInstall, InstallButtonRect());
    place(FWeb, WebButtonRect());
    place(FExit, ExitButtonRect());
    // Home shares the Exit button's rectangle; SetMainPageVisible shows one or the other.
    place(FHome, ExitButtonRect());
    place(FNext, NextButtonRect());
    place(FPrev, PreviousButtonRect());
    TitleText->setGeometry(Scaled(TitleRect(), scale));
    TitleText->setScale(scale);
    Animate1->setGeometry(Scaled(LogoRect(), scale));
}

} // namespace corvane
