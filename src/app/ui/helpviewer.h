#pragma once
// The help window: pages of a compiled help file (.chm) with its contents, its index and a
// search over its pages. What a help command shows is worked out by TRigConfig's help
// operations (THelpRequest); a file or page that cannot be shown is reported by name.

#include "platform/help/chmfile.h"
#include "rig/helprequest.h"

#include <QTextBrowser>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;

namespace tessary {

class TRigConfig;

// Shows the pages of one help file; images and linked pages come from the same file.
class THelpBrowser final : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget* parent = nullptr);
    void setArchive(const TChmFile* archive) { FArchive = archive; }
    QVariant loadResource(int type, const QUrl& name) override;
    // The archive path of a page as a URL of this browser, and back.
    static QUrl pageUrl(const QString& page, const QString& anchor = {});
    static QString pageOf(const QUrl& url);

private:
    const TChmFile* FArchive = nullptr;
};

class THelpViewer final : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);
    // Shows what a request names; false (and a message) when it cannot be shown.
    bool Show(const THelpRequest& request);
    // The request of a help command: the rig's help (by display name, target or number)
    // or the program's.
    void ShowRequest(const TRigConfig& config, bool rigHelp, const QString& topic);
    // A help hint "file>window.topic".
    void ShowHint(TRigConfig& config, const QString& hint);

    QString currentFile() const { return FArchive.Path(); }
    // The archive path of the page shown, with "#anchor" when it was opened at one.
    QString currentPage() const;

private:
    bool openFile(const QString& path);
    void showPage(const QString& page, const QString& anchor = {});
    void fillTabs();
    void search();

    TChmFile FArchive;
    THelpBrowser* FBrowser;
    QTabWidget* FTabs;
    QTreeWidget* FContents;
    QLineEdit* FIndexFilter;
    QListWidget* FIndex;
    QLineEdit* FSearchWords;
    QListWidget* FResults;
};

} // namespace tessary
