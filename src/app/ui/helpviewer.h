#pragma once
// The help window. A help file "help\name.chm" is read from the folder of its pages,
// "help\name\", which the rig installs beside it; context numbers show the contents page,
// since a folder carries no context map.

#include <QWidget>
#include <optional>

class QTextBrowser;

namespace tessary {

class TRigConfig;

// The page a help request leads to, or an empty string when there is none.
// `helpFile`: the full path of the .chm (or .hlp); `topic`: "" for the contents, a whole
// number for a context, otherwise a page path relative to the help folder, such as
// "Teaching\Nomenclature.htm".
QString helpPage(const QString& helpFile, const QString& topic);

// A compact help hint "file>window.topic" (a results column's help, a quiz question's):
// the help file HelpFileRoot + "file.chm" and the topic after the first "."; the window
// part only names a Windows help window. Not a hint (no ">" and no "."): nothing.
struct HelpHint {
    QString helpFile;
    QString topic;
};
std::optional<HelpHint> helpHint(const QString& helpFileRoot, const QString& hint);

class THelpViewer final : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);
    // Shows the page of a request; a missing help file or page is reported.
    void ShowHelp(const QString& helpFile, const QString& topic);
    // The request of a help command: the rig's help (by display name, target or number)
    // or the program's.
    void ShowRequest(const TRigConfig& config, bool rigHelp, const QString& topic);
    // A help hint; its topic is looked up among the rig's help topics first.
    void ShowHint(const TRigConfig& config, const QString& hint);
    QString currentPage() const;

private:
    QTextBrowser* FBrowser;
};

} // namespace tessary
