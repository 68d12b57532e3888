// corvane: the installation disc's start menu. It reads "param.ini" beside itself.

#include "launcher/ui/desktopplatform.h"
#include "launcher/ui/mainscreen.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // TDesktopPlatform titles its message boxes with this name, so it is set before any can
    // appear.
    QApplication::setApplicationName(QStringLiteral("Pellamy CD-ROM"));
    corvane::TDesktopPlatform platform;
    // The slash is added because ResolveOnDisc joins names straight onto its folder.
    auto* menu = new corvane::TPellamy(QApplication::applicationDirPath() + u'/', platform,
                                       QStringLiteral(CORVANE_WEBSITE));
    menu->ShowOn(QApplication::primaryScreen()->geometry());
    return QApplication::exec();
}
