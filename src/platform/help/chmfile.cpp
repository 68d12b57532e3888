#include "platform/help/chmfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chm_lib.h>

namespace tessary {

namespace {

// Objects far larger than any help page are refused rather than read into memory.
constexpr LONGUINT64 kLargestObject = 64 * 1024 * 1024;

// #SYSTEM record codes.
constexpr quint16 kSystemContents = 0, kSystemIndex = 1, kSystemDefaultTopic = 2, kSystemTitle = 3;

QByteArray objectName(const QString& page) {
    return QFile::encodeName(page.startsWith(u'/') ? page : u'/' + page);
}

QByteArray readObject(chmFile* file, const QString& name) {
    chmUnitInfo unit{};
    if (file == nullptr ||
        chm_resolve_object(file, objectName(name).constData(), &unit) != CHM_RESOLVE_SUCCESS ||
        unit.length > kLargestObject)
        return {};
    QByteArray bytes(static_cast<qsizetype>(unit.length), Qt::Uninitialized);
    const LONGINT64 got =
        chm_retrieve_object(file, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                            static_cast<LONGINT64>(unit.length));
    bytes.truncate(got > 0 ? static_cast<qsizetype>(got) : 0);
    return bytes;
}

// Little-endian words at `at`; the caller has checked that they lie inside `bytes`.
quint16 word16(const QByteArray& bytes, qsizetype at) {
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}
quint32 word32(const QByteArray& bytes, qsizetype at) {
    return quint32(word16(bytes, at)) | quint32(word16(bytes, at + 2)) << 16;
}

QString zeroTerminated(const QByteArray& bytes, qsizetype from) {
    if (from < 0 || from >= bytes.size())
        return {};
    const qsizetype end = bytes.indexOf('\0', from);
    return QString::fromLocal8Bit(bytes.mid(from, (end < 0 ? bytes.size() : end) - from));
}

bool isPage(const QString& name) {
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

int collectPage(chmFile*, chmUnitInfo* unit, void* context) {
    const QString name = QString::fromLocal8Bit(unit->path);
    if (isPage(name))
        static_cast<QStringList*>(context)->append(name.mid(1));
    return CHM_ENUMERATOR_CONTINUE;
}

QString attribute(const QString& tag, const QString& name) {
    const QRegularExpression re(name + QStringLiteral(R"(\s*=\s*"([^"]*)\")"),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(tag).captured(1);
}

QString decodeEntities(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QString pageTitle(const QString& html) {
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    return decodeEntities(title.match(html).captured(1).simplified());
}

} // namespace

QList<TChmEntry> parseSitemap(const QByteArray& html) {
    static const QRegularExpression token(
        QStringLiteral(R"(<\s*(/?)\s*(ul|object|param)\b([^>]*)>)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLocal8Bit(html);
    QList<TChmEntry> entries;
    int level = -1;
    TChmEntry entry;
    bool inObject = false;
    for (const QRegularExpressionMatch& m : token.globalMatch(text)) {
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        if (tag == u"ul") {
            level += closing ? -1 : 1;
        } else if (tag == u"object") {
            if (!closing) {
                inObject = true;
                entry = TChmEntry{{}, {}, std::max(level, 0)};
            } else if (inObject) {
                inObject = false;
                if (!entry.name.isEmpty())
                    entries << entry;
            }
        } else if (inObject) {
            const QString name = attribute(m.captured(3), QStringLiteral("name")).toLower();
            const QString value = decodeEntities(attribute(m.captured(3), QStringLiteral("value")));
            // An index keyword names its entry first; a "See Also" name is not a page name.
            if (name == u"name" && entry.name.isEmpty())
                entry.name = value;
            else if (name == u"local" && entry.page.isEmpty())
                entry.page = QString(value).replace(u'\\', u'/');
        }
    }
    return entries;
}

std::optional<TChmTopic> chmTopic(const QString& topic) {
    QString page = topic.section(u'>', 0, 0).trimmed();
    page.replace(u'\\', u'/');
    TChmTopic result;
    result.anchor = page.section(u'#', 1);
    page = page.section(u'#', 0, 0);
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (page.startsWith(u'/') || drive.match(page).hasMatch() ||
        page.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    result.page = page;
    return result;
}

TChmFile::~TChmFile() {
    if (FFile)
        chm_close(FFile);
}

bool TChmFile::Open(const QString& path, QString* error) {
    if (FFile)
        chm_close(FFile);
    FFile = nullptr;
    FPath = path;
    FContexts.clear();
    FPages.clear();
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (path.endsWith(QLatin1String(".hlp"), Qt::CaseInsensitive))
        return fail(QStringLiteral("The help file ") + path +
                    QStringLiteral(" is in the old Windows Help (.hlp) format, which this program "
                                   "cannot show. Ask for the compiled HTML help (.chm) of the "
                                   "rig."));
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The help file ") + path + QStringLiteral(" cannot be found."));
    FFile = chm_open(QFile::encodeName(path).constData());
    if (FFile)
        chm_enumerate(FFile, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectPage, &FPages);
    if (!FFile || FPages.isEmpty()) {
        if (FFile)
            chm_close(FFile);
        FFile = nullptr;
        return fail(QStringLiteral("The help file ") + path +
                    QStringLiteral(" cannot be read: it is damaged or not a compiled help file."));
    }
    readSystem();
    readContextMap();
    return true;
}

void TChmFile::readSystem() {
    FTitle.clear();
    FDefaultTopic.clear();
    FContentsFile.clear();
    FIndexFile.clear();
    const QByteArray system = readObject(FFile, QStringLiteral("#SYSTEM"));
    // A version word, then records of a code, a length and that many bytes.
    for (qsizetype at = 4; at + 4 <= system.size();) {
        const quint16 code = word16(system, at);
        const quint16 length = word16(system, at + 2);
        const QString text = zeroTerminated(system.left(at + 4 + length), at + 4);
        if (code == kSystemContents)
            FContentsFile = text;
        else if (code == kSystemIndex)
            FIndexFile = text;
        else if (code == kSystemDefaultTopic)
            FDefaultTopic = QString(text).replace(u'\\', u'/');
        else if (code == kSystemTitle)
            FTitle = text;
        at += 4 + length;
    }
}

void TChmFile::readContextMap() {
    // #IVB: a byte count, then (context number, offset into #STRINGS) pairs.
    const QByteArray map = readObject(FFile, QStringLiteral("#IVB"));
    const QByteArray strings = readObject(FFile, QStringLiteral("#STRINGS"));
    if (map.size() < 4)
        return;
    const qsizetype end = std::min<qsizetype>(map.size(), 4 + qsizetype(word32(map, 0)));
    for (qsizetype at = 4; at + 8 <= end; at += 8) {
        const quint32 context = word32(map, at);
        const quint32 offset = word32(map, at + 4);
        // Some compilers store the page with the path of the folder it was compiled in: the
        // longest tail of that path the archive holds is the page.
        QStringList parts = zeroTerminated(strings, offset).replace(u'\\', u'/').split(u'/');
        parts.removeAll(QString());
        while (!parts.isEmpty() && !Contains(parts.join(u'/')))
            parts.removeFirst();
        if (!parts.isEmpty())
            FContexts.append({context, parts.join(u'/')});
    }
}

QString TChmFile::DefaultPage() const {
    if (!FDefaultTopic.isEmpty() && Contains(FDefaultTopic))
        return FDefaultTopic;
    const QList<TChmEntry> contents = Contents();
    for (const TChmEntry& entry : contents)
        if (!entry.page.isEmpty())
            return entry.page;
    return FPages.value(0);
}

QString TChmFile::ContextPage(quint32 context) const {
    for (const auto& [number, page] : FContexts)
        if (number == context)
            return page;
    return {};
}

bool TChmFile::Contains(const QString& page) const {
    chmUnitInfo unit{};
    return FFile && !page.isEmpty() &&
           chm_resolve_object(FFile, objectName(page).constData(), &unit) == CHM_RESOLVE_SUCCESS;
}

QString TChmFile::FindPage(const QString& page) const {
    for (const QString& candidate : {page, QString(page + QStringLiteral(".htm"))})
        for (const QString& name : FPages)
            if (name.compare(candidate, Qt::CaseInsensitive) == 0)
                return name;
    if (page.contains(u'/'))
        return {};
    for (const QString& name : FPages) {
        const QString base = name.section(u'/', -1);
        if (base.compare(page, Qt::CaseInsensitive) == 0 ||
            base.section(u'.', 0, 0).compare(page, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

QByteArray TChmFile::Read(const QString& page) const {
    return readObject(FFile, page);
}

QList<TChmEntry> TChmFile::Contents() const {
    return FContentsFile.isEmpty() ? QList<TChmEntry>() : parseSitemap(Read(FContentsFile));
}

QList<TChmEntry> TChmFile::Index() const {
    return FIndexFile.isEmpty() ? QList<TChmEntry>() : parseSitemap(Read(FIndexFile));
}

QStringList TChmFile::Pages() const {
    return FPages;
}

QList<TChmEntry> TChmFile::Search(const QString& words) const {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    const QStringList wanted = words.toLower().split(u' ', Qt::SkipEmptyParts);
    QList<TChmEntry> found;
    if (wanted.isEmpty())
        return found;
    for (const QString& page : FPages) {
        const QString html = QString::fromUtf8(Read(page));
        const QString text = decodeEntities(QString(html).remove(tags)).toLower();
        if (std::all_of(wanted.begin(), wanted.end(),
                        [&text](const QString& w) { return text.contains(w); })) {
            const QString title = pageTitle(html);
            found << TChmEntry{title.isEmpty() ? page : title, page, 0};
        }
    }
    return found;
}

} // namespace tessary
