#include "app/ui/helpviewer.h"

#include "platform/services/messages.h"
#include "rig/rigcfg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessary {

namespace {

constexpr int kPageRole = Qt::UserRole;
const QString kScheme = QStringLiteral("chm");

QListWidgetItem* pageItem(const TChmEntry& entry, QListWidget* list) {
    auto* item = new QListWidgetItem(entry.name, list);
    item->setData(kPageRole, entry.page);
    return item;
}

} // namespace

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(false);
    setOpenLinks(true);
}

QUrl THelpBrowser::pageUrl(const QString& page, const QString& anchor) {
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(u'/' + page);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

QString THelpBrowser::pageOf(const QUrl& url) {
    return url.scheme() == kScheme ? url.path().mid(1) : QString();
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    // Only pages of the archive: links out of it (another file, the web) show nothing.
    const QString page = pageOf(name);
    if (FArchive == nullptr || page.isEmpty() || !chmTopic(page))
        return {};
    const QByteArray bytes = FArchive->Read(page);
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), FBrowser(new THelpBrowser(this)), FTabs(new QTabWidget(this)),
      FContents(new QTreeWidget(this)), FIndexFilter(new QLineEdit(this)),
      FIndex(new QListWidget(this)), FSearchWords(new QLineEdit(this)),
      FResults(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Help"));
    resize(860, 600);
    FBrowser->setArchive(&FArchive);

    FContents->setHeaderHidden(true);
    FTabs->addTab(FContents, QStringLiteral("Contents"));

    auto* index = new QWidget(this);
    auto* indexLayout = new QVBoxLayout(index);
    FIndexFilter->setPlaceholderText(QStringLiteral("Type the keyword to find"));
    indexLayout->addWidget(FIndexFilter);
    indexLayout->addWidget(FIndex);
    FTabs->addTab(index, QStringLiteral("Index"));

    auto* find = new QWidget(this);
    auto* findLayout = new QVBoxLayout(find);
    auto* row = new QHBoxLayout;
    FSearchWords->setPlaceholderText(QStringLiteral("Words to search for"));
    auto* go = new QPushButton(QStringLiteral("Search"), find);
    row->addWidget(FSearchWords);
    row->addWidget(go);
    findLayout->addLayout(row);
    findLayout->addWidget(FResults);
    FTabs->addTab(find, QStringLiteral("Search"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(FTabs);
    splitter->addWidget(FBrowser);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({240, 620});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(FContents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString page = item->data(0, kPageRole).toString();
        if (!page.isEmpty())
            FBrowser->setSource(
                QUrl(THelpBrowser::pageUrl(page.section(u'#', 0, 0), page.section(u'#', 1))));
    });
    const auto openItem = [this](QListWidgetItem* item) {
        const QString page = item->data(kPageRole).toString();
        if (!page.isEmpty())
            FBrowser->setSource(
                THelpBrowser::pageUrl(page.section(u'#', 0, 0), page.section(u'#', 1)));
    };
    connect(FIndex, &QListWidget::itemActivated, this, openItem);
    connect(FIndex, &QListWidget::itemClicked, this, openItem);
    connect(FResults, &QListWidget::itemActivated, this, openItem);
    connect(FResults, &QListWidget::itemClicked, this, openItem);
    connect(FIndexFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (int i = 0; i < FIndex->count(); ++i)
            FIndex->item(i)->setHidden(
                !FIndex->item(i)->text().contains(text, Qt::CaseInsensitive));
    });
    connect(FSearchWords, &QLineEdit::returnPressed, this, &THelpViewer::search);
    connect(go, &QPushButton::clicked, this, &THelpViewer::search);
}

QString THelpViewer::currentPage() const {
    const QUrl url = FBrowser->source();
    const QString page = THelpBrowser::pageOf(url);
    return url.hasFragment() ? page + u'#' + url.fragment() : page;
}

bool THelpViewer::openFile(const QString& path) {
    if (FArchive.IsOpen() && FArchive.Path() == path)
        return true;
    QString error;
    if (!FArchive.Open(path, &error)) {
        showError(error);
        return false;
    }
    // The old file's pages are no longer there to show.
    FBrowser->clearHistory();
    FBrowser->clear();
    setWindowTitle(FArchive.Title().isEmpty() ? QStringLiteral("Help")
                                              : QStringLiteral("Help - ") + FArchive.Title());
    fillTabs();
    return true;
}

void THelpViewer::fillTabs() {
    FContents->clear();
    QList<QTreeWidgetItem*> parents;
    for (const TChmEntry& entry : FArchive.Contents()) {
        const int level = std::min<int>(entry.level, static_cast<int>(parents.size()));
        parents.resize(level);
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(FContents)
                                       : new QTreeWidgetItem(parents.constLast());
        item->setText(0, entry.name);
        item->setData(0, kPageRole, entry.page);
        parents << item;
    }
    FContents->expandAll();
    FIndex->clear();
    FIndexFilter->clear();
    for (const TChmEntry& entry : FArchive.Index())
        pageItem(entry, FIndex);
    FResults->clear();
}

void THelpViewer::search() {
    FResults->clear();
    for (const TChmEntry& entry : FArchive.Search(FSearchWords->text()))
        pageItem(entry, FResults);
    if (FResults->count() == 0)
        new QListWidgetItem(QStringLiteral("No page holds these words."), FResults);
}

void THelpViewer::showPage(const QString& page, const QString& anchor) {
    FBrowser->setSource(THelpBrowser::pageUrl(page, anchor));
    show();
    raise();
    activateWindow();
}

bool THelpViewer::Show(const THelpRequest& request) {
    switch (request.kind) {
    case THelpRequest::None:
        return false;
    case THelpRequest::Refused:
        showError(QStringLiteral("The help hint \"") + request.target +
                  QStringLiteral("\" names a file outside the help folder; it is not shown."));
        return false;
    default:
        break;
    }
    if (!openFile(request.file))
        return false;
    if (request.kind == THelpRequest::Contents) {
        showPage(FArchive.DefaultPage());
        return true;
    }
    if (request.kind == THelpRequest::Context) {
        QString page = FArchive.ContextPage(quint32(request.context));
        // Context 1 is the contents by convention, mapped or not.
        if (page.isEmpty() && request.context == 1)
            page = FArchive.DefaultPage();
        if (page.isEmpty()) {
            showError(QStringLiteral("The help file %1 has no topic with the context number %2.")
                          .arg(request.file)
                          .arg(request.context));
            return false;
        }
        showPage(page);
        return true;
    }
    const std::optional<TChmTopic> topic = chmTopic(request.target);
    if (!topic) {
        showError(QStringLiteral("The help topic \"") + request.target +
                  QStringLiteral("\" lies outside the help file ") + request.file +
                  QStringLiteral("; it is not shown."));
        return false;
    }
    const QString page = FArchive.FindPage(topic->page);
    if (page.isEmpty()) {
        showError(QStringLiteral("The help file ") + request.file +
                  QStringLiteral(" has no page \"") + topic->page + QStringLiteral("\"."));
        return false;
    }
    showPage(page, topic->anchor);
    return true;
}

void THelpViewer::ShowRequest(const TRigConfig& config, bool rigHelp, const QString& topic) {
    Show(rigHelp ? config.RigStringHelp(topic) : config.ShellStringHelp(topic));
}

void THelpViewer::ShowHint(TRigConfig& config, const QString& hint) {
    Show(config.ExecuteHint(hint));
}

} // namespace tessary
