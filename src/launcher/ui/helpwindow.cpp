/*
 * Shows pages of a compiled help file in a text browser, under URLs with a "chm" scheme. ShowHelp
 * opens the archive and checks the page before setSource, which calls back into loadResource; that
 * takes the page and what it embeds from FArchive. Clicked links come to LinkClicked.
 */
#include "launcher/ui/helpwindow.h"

#include "launcher/core/platform.h"

#include <QShortcut>

namespace corvane {

namespace {

const QString kScheme = QStringLiteral("chm");

// "Preliminaries\Contents.htm" becomes chm:/Preliminaries/Contents.htm, against which relative
// links can be resolved.
QUrl PageUrl(const QString& page) {
    QString path = page;
    path.replace(u'\\', u'/');
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(path.startsWith(u'/') ? path : u'/' + path);
    return url;
}

} // namespace

THelpWindow::THelpWindow(TLauncherPlatform& platform, QWidget* parent)
    : QTextBrowser(parent), FPlatform(platform) {
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Help"));
    resize(640, 520);
    // The browser must not follow links itself: LinkClicked tells help pages from other addresses.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClicked);
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &QWidget::close);
}

bool THelpWindow::ShowHelp(const QString& helpFile, const QString& topic) {
    if (helpFile != FFileName || !FArchive.IsOpen()) {
        // Forgotten first, since Open closes the previous archive even when it then fails.
        FFileName.clear();
        if (!FArchive.Open(helpFile)) {
            FPlatform.ShowError(u"The help file " + helpFile + u" cannot be read.");
            return false;
        }
        FFileName = helpFile;
    }
    const QUrl page = PageUrl(topic);
    if (!FArchive.Contains(page.path())) {
        FPlatform.ShowError(u"The help file " + helpFile + u" has no page " + topic + u'.');
        return false;
    }
    setSource(page);
    // Centred only when it opens, so a window already showing stays where the user moved it.
    if (!isVisible() && parentWidget()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(parentWidget()->geometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
    return true;
}

QVariant THelpWindow::loadResource(int type, const QUrl& name) {
    if (name.scheme() != kScheme)
        return QTextBrowser::loadResource(type, name);
    const QByteArray bytes = FArchive.Read(name.path());
    if (bytes.isEmpty())
        return {};
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

void THelpWindow::LinkClicked(const QUrl& link) {
    // On chm:/Preliminaries/Contents.htm the link "Setup.htm" becomes
    // chm:/Preliminaries/Setup.htm.
    const QUrl target = source().resolved(link);
    if (target.scheme() == kScheme) {
        // A link to a page the archive lacks is ignored and the current page stays.
        if (FArchive.Contains(target.path()))
            setSource(target);
        return;
    }
    FPlatform.OpenUrl(target); // web addresses go to the desktop's browser
}

} // namespace corvane
