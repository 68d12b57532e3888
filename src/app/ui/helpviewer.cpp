#include "app/ui/helpviewer.h"

#include "platform/services/messages.h"
#include "platform/services/pathresolve.h"
#include "rig/rigcfg.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tessary {

namespace {

bool isWholeNumber(const QString& text) {
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

QString contentsPage(const QString& folder) {
    for (const QString& name : {QStringLiteral("Contents.htm"), QStringLiteral("index.htm")}) {
        const QString page = resolveInFolder(folder, name);
        if (QFileInfo(page).isFile())
            return page;
    }
    const QStringList pages =
        QDir(folder).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files,
                               QDir::Name | QDir::IgnoreCase);
    return pages.isEmpty() ? QString() : folder + pages.constFirst();
}

} // namespace

QString helpPage(const QString& helpFile, const QString& topic) {
    const QFileInfo file(helpFile);
    const QString folder =
        folderWithSeparator(resolvePath(file.absolutePath() + u'/' + file.completeBaseName()));
    if (!QFileInfo(folder).isDir())
        return {};
    if (topic.isEmpty() || isWholeNumber(topic))
        return contentsPage(folder);
    // A page inside the help folder only: ".." in a sheet's topic must not leave it.
    const QString page = QDir::cleanPath(resolveInFolder(folder, topic));
    if (!page.startsWith(folder) || !QFileInfo(page).isFile())
        return {};
    return page;
}

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), FBrowser(new QTextBrowser(this)) {
    setWindowTitle(QStringLiteral("Help"));
    resize(640, 520);
    FBrowser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
}

QString THelpViewer::currentPage() const {
    return FBrowser->source().toLocalFile();
}

std::optional<HelpHint> helpHint(const QString& helpFileRoot, const QString& hint) {
    if (!hint.contains(u'>') && !hint.contains(u'.'))
        return std::nullopt;
    const qsizetype dot = hint.indexOf(u'.');
    const QString file = hint.left(dot < 0 ? hint.size() : dot).section(u'>', 0, 0);
    return HelpHint{helpFileRoot + file + QStringLiteral(".chm"),
                    dot < 0 ? QString() : hint.mid(dot + 1)};
}

void THelpViewer::ShowHelp(const QString& helpFile, const QString& topic) {
    // "page.htm#T1": the page, scrolled to its anchor.
    const QString fragment = topic.section(u'#', 1);
    const QString page = helpPage(helpFile, topic.section(u'#', 0, 0));
    if (page.isEmpty()) {
        showError(QStringLiteral("No help page for \"") + topic + QStringLiteral("\" in ") +
                  helpFile);
        return;
    }
    QUrl url = QUrl::fromLocalFile(page);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    FBrowser->setSource(url);
    show();
    raise();
    activateWindow();
}

void THelpViewer::ShowRequest(const TRigConfig& config, bool rigHelp, const QString& topic) {
    if (!rigHelp) {
        ShowHelp(config.ShellHelpFile, topic);
        return;
    }
    if (!config.DefinedRigHelpFile)
        return;
    QString target = topic;
    if (target == u"Contents" || target == u"&Contents")
        target.clear();
    else if (!isWholeNumber(target))
        target = config.RigHelpTargetFor(QString(target).remove(u'&'));
    ShowHelp(config.RigHelpFile, target);
}

void THelpViewer::ShowHint(const TRigConfig& config, const QString& hint) {
    const std::optional<HelpHint> target = helpHint(config.HelpFileRoot, hint);
    if (!target)
        return;
    QString topic = target->topic;
    if (!topic.isEmpty() && !isWholeNumber(topic))
        topic = config.RigHelpTargetFor(topic.remove(u'&'));
    ShowHelp(target->helpFile, topic);
}

} // namespace tessary
