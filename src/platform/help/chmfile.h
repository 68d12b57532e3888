#pragma once
// A compiled help file (.chm) read with chmlib: its pages, the context-number map, the
// contents and index trees and a plain text search over its pages. No widgets.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct chmFile;

namespace tessary {

// One entry of a help file's contents or index: `page` is an archive path such as
// "Teaching/Nomenclature.htm#T1" (no leading "/"), empty for a heading without a page.
struct TChmEntry {
    QString name;
    QString page;
    int level = 0; // 0 at the top
};

// The entries of a sitemap (.hhc contents or .hhk index) in document order.
QList<TChmEntry> parseSitemap(const QByteArray& html);

// A topic path taken from a sheet or a hint, made an archive path: "\" becomes "/", the
// window part (">main") and the anchor are split off. Empty when the path would leave the
// archive: "..", a leading "/" or "\", or a drive letter.
struct TChmTopic {
    QString page;
    QString anchor;
};
std::optional<TChmTopic> chmTopic(const QString& topic);

class TChmFile {
public:
    TChmFile() = default;
    ~TChmFile();
    TChmFile(const TChmFile&) = delete;
    TChmFile& operator=(const TChmFile&) = delete;

    // Opens `path`; on failure false and a message naming the file: missing, a Windows
    // Help (.hlp) file, or not a readable compiled help file.
    bool Open(const QString& path, QString* error);
    bool IsOpen() const { return FFile != nullptr; }
    const QString& Path() const { return FPath; }

    QString Title() const { return FTitle; }
    // The page the file opens on (its default topic, else its first contents entry).
    QString DefaultPage() const;
    // The page of a context number, or "" when the file's map does not hold it.
    QString ContextPage(quint32 context) const;
    // The archive path of a page named as the caller knows it: the path itself (letter
    // case ignored), with ".htm" added, or a page of that base name anywhere in the file.
    QString FindPage(const QString& page) const;
    bool Contains(const QString& page) const;
    QByteArray Read(const QString& page) const;

    QList<TChmEntry> Contents() const;
    QList<TChmEntry> Index() const;
    QStringList Pages() const; // every HTML page, in archive order
    // Pages whose text holds every word of `words` (letter case ignored), with their titles.
    QList<TChmEntry> Search(const QString& words) const;

private:
    void readSystem();
    void readContextMap();

    chmFile* FFile = nullptr;
    QString FPath;
    QString FTitle, FDefaultTopic, FContentsFile, FIndexFile;
    QList<QPair<quint32, QString>> FContexts;
    QStringList FPages;
};

} // namespace tessary
