#pragma once
// The disc's start menu: a borderless window with up to five configured buttons (slide
// presentations, programs, help), the installer, the web site and the way out.

#include "launcher/core/params.h"
#include "launcher/core/slideshow.h"

#include <QImage>
#include <QSet>
#include <QWidget>
#include <array>

class QLabel;

namespace corvane {

class TLauncherPlatform;
class TLogoAnimation;
class THelpWindow;
class TPictureButton;
class TShadowText;

class TPellamy final : public QWidget {
    Q_OBJECT
public:
    // `programFolder`: where param.ini and the disc's files are, ending in "/".
    TPellamy(const QString& programFolder, TLauncherPlatform& platform, const QString& webSite,
             QWidget* parent = nullptr);

    // Places the window by the width of `screen` and shows it.
    void ShowOn(const QRect& screen);

    const TSlideShow& SlideShow() const { return FSlideShow; }
    // The picture file shown behind the controls; empty when it could not be read.
    QString ShownPicture() const { return FShownPicture; }
    TLogoAnimation* Logo() const { return Animate1; }

    void DoButton(int n);
    void NextButtonClick();
    void PrevButtonClick();
    void HomeButtonClick();
    void InstallButtonClick();
    void WebButtonClick();
    void ExitButtonClick();
    void ShowHelp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TButtonControls {
        TPictureButton* Button = nullptr;
        QLabel* Title = nullptr;
    };

    TButtonControls MakeButton(const QString& name, const QString& caption);
    void HideButtons();
    void ShowSlide();
    void ShowPicture(const QString& relative);
    void SetMainPageVisible(bool visible);
    QString HelpFileName() const;
    void LayOut();

    TLauncherPlatform& FPlatform;
    QString PathName;
    QString FWebSite;
    TLauncherParams FParams;
    TSlideShow FSlideShow;

    QImage Image1;
    QString FShownPicture;
    QString FMissingPicture;
    QSet<QString> FReportedPictures; // each missing picture is reported once
    TShadowText* TitleText;
    TLogoAnimation* Animate1;
    std::array<TButtonControls, fnumOfButtons> fbtnArray;
    TButtonControls FInstall, FWeb, FExit, FHome, FNext, FPrev;
    THelpWindow* FHelpWindow = nullptr;
};

} // namespace corvane
