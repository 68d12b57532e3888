#include "logging/journal.h"

#include "platform/files/safefile.h"
#include "platform/workbook/cellref.h"
#include "platform/workbook/fileio.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <unistd.h>

namespace tessary {

namespace {

// Format 1 had no head; it is still read, so that samples a crash left behind in it are
// offered back.
const QByteArray kMagic = QByteArrayLiteral("tessary-journal 2\n");
const QByteArray kMagicFirst = QByteArrayLiteral("tessary-journal 1\n");
constexpr int kMaxRunNo = 1'000'000;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Tabs, newlines and backslashes in text are escaped, so that a line is one record.
void appendText(std::string& out, const QString& text) {
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

QByteArray encodeText(const QString& text) {
    std::string out;
    appendText(out, text);
    return QByteArray::fromStdString(out);
}

template <class Number> void appendNumber(std::string& out, Number n) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

QString decodeText(QByteArrayView body) {
    QByteArray text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        char c = body.at(i);
        if (c == '\\' && i + 1 < body.size()) {
            const char e = body.at(++i);
            c = e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        }
        text += c;
    }
    return QString::fromUtf8(text);
}

// Cells are written as a type letter and the value; numbers in shortest round-trip form
// so they read back bit for bit. Appended in place: a capture writes hundreds of thousands.
void appendCell(std::string& out, const wb::Value& v) {
    switch (v.type()) {
    case wb::Value::Type::Empty:
        return;
    case wb::Value::Type::Number:
        out += 'n';
        appendNumber(out, v.numberValue());
        return;
    case wb::Value::Type::Boolean:
        out += v.booleanValue() ? "b1" : "b0";
        return;
    case wb::Value::Type::Error:
        out += 'e';
        appendNumber(out, static_cast<int>(v.errorValue()));
        return;
    case wb::Value::Type::Text:
        out += 't';
        appendText(out, v.textValue());
        return;
    }
}

std::optional<wb::Value> decodeCell(const QByteArray& f) {
    if (f.isEmpty())
        return wb::Value();
    const QByteArray body = f.mid(1);
    switch (f.at(0)) {
    case 'n': {
        double d = 0;
        const auto res = std::from_chars(body.constData(), body.constData() + body.size(), d);
        if (res.ec != std::errc() || res.ptr != body.constData() + body.size())
            return std::nullopt;
        return wb::Value::number(d);
    }
    case 'b':
        return wb::Value::boolean(body == "1");
    case 'e': {
        bool ok = false;
        const int code = body.toInt(&ok);
        if (!ok || code < 1 || code > static_cast<int>(wb::ErrorCode::NA))
            return std::nullopt;
        return wb::Value::error(static_cast<wb::ErrorCode>(code));
    }
    case 't':
        return wb::Value::text(decodeText(body));
    default:
        return std::nullopt;
    }
}

void appendEntry(std::string& out, const JournalEntry& entry) {
    out += "S\t";
    appendNumber(out, entry.sheet);
    out += '\t';
    appendNumber(out, entry.row);
    for (const wb::Value& v : entry.cells) {
        out += '\t';
        appendCell(out, v);
    }
    out += '\n';
}

QByteArray sheetLine(int position, const JournalSheet& sheet) {
    return "H\t" + QByteArray::number(position) + '\t' + QByteArray::number(sheet.fileSheet) +
           '\t' + encodeText(sheet.name) + '\n';
}

QByteArray runLine(int runNo) {
    return "R\t" + QByteArray::number(runNo) + '\n';
}

// A whole number within [low, high], or nothing.
std::optional<qint64> field(const QByteArray& text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// Reads one line into `out`; the reason when it cannot be used.
QString decodeLine(const QByteArray& line, JournalContents& out) {
    const QList<QByteArray> f = line.split('\t');
    const QByteArray& kind = f.at(0);
    if (kind == "S") {
        if (f.size() < 3)
            return QStringLiteral("a sample without its place");
        // Without a head (the first format) the table grows to the sheets the samples need.
        const int sheets =
            out.head.sheets.empty() ? TJournal::kMaxSheets : int(out.head.sheets.size());
        const auto sheet = field(f.at(1), 1, sheets);
        if (!sheet)
            return QStringLiteral("sheet %1 is not one of the table's %2")
                .arg(QString::fromUtf8(f.at(1)))
                .arg(sheets);
        const auto row = field(f.at(2), 2, wb::kMaxRows);
        if (!row)
            return QStringLiteral("row %1 is outside 2 to %2")
                .arg(QString::fromUtf8(f.at(2)))
                .arg(wb::kMaxRows);
        if (f.size() - 3 > wb::kMaxCols)
            return QStringLiteral("%1 cells are more than a row holds").arg(f.size() - 3);
        JournalEntry e{int(*sheet), int(*row), {}};
        for (qsizetype i = 3; i < f.size(); ++i) {
            auto v = decodeCell(f.at(i));
            if (!v)
                return QStringLiteral("cell %1 cannot be read").arg(i - 2);
            e.cells.push_back(std::move(*v));
        }
        out.entries.push_back(std::move(e));
        return {};
    }
    if (kind == "H" && f.size() == 4) {
        const auto position = field(f.at(1), 1, qint64(out.head.sheets.size()) + 1);
        const auto fileSheet = field(f.at(2), 0, TJournal::kMaxSheets);
        if (!position || !fileSheet || *position > TJournal::kMaxSheets)
            return QStringLiteral("a sheet that does not fit the table");
        const JournalSheet sheet{int(*fileSheet), decodeText(f.at(3))};
        if (*position > qint64(out.head.sheets.size()))
            out.head.sheets.push_back(sheet);
        else
            out.head.sheets[std::size_t(*position - 1)] = sheet;
        return {};
    }
    if (kind == "R" && f.size() == 2) {
        const auto runNo = field(f.at(1), 0, kMaxRunNo);
        if (!runNo)
            return QStringLiteral("run number %1 is out of range").arg(QString::fromUtf8(f.at(1)));
        out.head.runNo = int(*runNo);
        return {};
    }
    if (kind == "B" && f.size() == 5) {
        const auto type = field(f.at(1), int(wb::FileType::Vts2), int(wb::FileType::Ods));
        const auto size = field(f.at(2), -1, std::numeric_limits<qint64>::max());
        const auto modified = field(f.at(3), -1, std::numeric_limits<qint64>::max());
        if (!type || !size || !modified || f.at(4).isEmpty())
            return QStringLiteral("the saved file's record cannot be read");
        out.head.base = JournalBase{decodeText(f.at(4)), int(*type), *size, *modified};
        return {};
    }
    return QStringLiteral("not a journal record");
}

// Sheets of the saved file come first, in the file's order, then the sheets added since:
// any other order cannot have been on screen.
bool sheetsFitTheirFile(const std::vector<JournalSheet>& sheets) {
    int last = 0;
    for (const JournalSheet& s : sheets) {
        if (s.fileSheet == 0)
            last = TJournal::kMaxSheets + 1;
        else if (s.fileSheet <= last)
            return false;
        else
            last = s.fileSheet;
    }
    return true;
}

} // namespace

void JournalLines::reserve(int rows, int cells) {
    // A number takes about 20 characters, an empty cell only its tab: a guess, not a limit.
    m_bytes.reserve(m_bytes.size() + std::size_t(std::max(rows, 0)) * std::size_t(cells * 4 + 16));
}

void JournalLines::add(const JournalEntry& entry) {
    appendEntry(m_bytes, entry);
}

TJournal::TJournal(QString path) : m_path(std::move(path)) {}

TJournal::TJournal(QString path, std::unique_ptr<QLockFile> lock)
    : m_path(std::move(path)), m_lock(std::move(lock)) {}

TJournal::~TJournal() {
    close();
}

QString TJournal::folderFor(const QString& rigName) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString name = rigName.isEmpty() ? QStringLiteral("results") : rigName;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return base + u"/journal/" + name;
}

std::unique_ptr<TJournal> TJournal::create(const QString& folder, QString* error) {
    const auto fail = [&](const QString& why) -> std::unique_ptr<TJournal> {
        if (error)
            *error = folder + u": " + why;
        return nullptr;
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("the folder cannot be created"));
    const QString stem =
        folder + u'/' +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'-' +
        QString::number(QCoreApplication::applicationPid());
    for (int k = 0; k < 100; ++k) {
        const QString path = stem + (k == 0 ? QString() : u'-' + QString::number(k)) + u".journal";
        if (QFileInfo::exists(path))
            continue;
        auto lock = std::make_unique<QLockFile>(path + u".lock");
        lock->setStaleLockTime(0); // a live instance's lock never goes stale with age
        if (lock->tryLock(0)) {
            if (!QFileInfo::exists(path))
                return std::unique_ptr<TJournal>(new TJournal(path, std::move(lock)));
            continue;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return fail(QStringLiteral("cannot write a file there"));
    }
    return fail(QStringLiteral("no free journal name"));
}

std::vector<std::unique_ptr<TJournal>> TJournal::orphans(const QString& folder) {
    const QDir dir(folder);
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.journal")}, QDir::Files, QDir::Time);
    // The first format kept one journal per rig beside the folder.
    if (const QFileInfo first(folder + u".journal"); first.isFile())
        files.append(first);
    std::vector<std::unique_ptr<TJournal>> out;
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        auto lock = std::make_unique<QLockFile>(path + u".lock");
        lock->setStaleLockTime(0);
        if (lock->tryLock(0))
            out.push_back(std::unique_ptr<TJournal>(new TJournal(path, std::move(lock))));
    }
    // Instances that ended with nothing unsaved leave their lock only if they crashed.
    for (const QFileInfo& file :
         dir.entryInfoList({QStringLiteral("*.journal.lock")}, QDir::Files)) {
        const QString path = file.absoluteFilePath();
        if (QFileInfo::exists(path.chopped(5)))
            continue;
        QLockFile stale(path);
        stale.setStaleLockTime(0);
        if (stale.tryLock(0))
            stale.unlock();
    }
    return out;
}

QString TJournal::folder() const {
    return QFileInfo(m_path).absolutePath();
}

bool TJournal::exists() const {
    return QFileInfo::exists(m_path);
}

bool TJournal::open(QString* error) {
    if (m_fd >= 0)
        return true;
    QDir().mkpath(folder());
    const QByteArray native = QFile::encodeName(m_path);
    m_fd = fileCalls().open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        if (error)
            *error = m_path + u": " + systemError();
        return false;
    }
    // A new file, or one whose magic line a crash cut short, starts with the magic line.
    if (::lseek(m_fd, 0, SEEK_END) < kMagic.size()) {
        if (::ftruncate(m_fd, 0) != 0 || !writeAll(m_fd, kMagic)) {
            if (error)
                *error = m_path + u": " + systemError();
            close();
            return false;
        }
    }
    return true;
}

void TJournal::close() {
    if (m_fd >= 0)
        fileCalls().close(m_fd);
    m_fd = -1;
    m_headWritten = false;
}

bool TJournal::appendLine(QByteArrayView line, QString* error) {
    if (!open(error))
        return false;
    const off_t good = ::lseek(m_fd, 0, SEEK_END);
    if (writeAll(m_fd, line) && fileCalls().fdatasync(m_fd) == 0)
        return true;
    if (error)
        *error = m_path + u": " + systemError();
    // A part of the line would spoil the next one: it goes, and the head is written anew
    // with the next sample.
    if (good >= 0 && ::ftruncate(m_fd, good) != 0)
        close();
    m_headWritten = false;
    return false;
}

bool TJournal::start(const JournalHead& head, const JournalLines& samples, QString* error) {
    QByteArray content = kMagic;
    if (!head.base.path.isEmpty())
        content += "B\t" + QByteArray::number(head.base.fileType) + '\t' +
                   QByteArray::number(head.base.size) + '\t' +
                   QByteArray::number(head.base.modifiedMs) + '\t' + encodeText(head.base.path) +
                   '\n';
    content += runLine(head.runNo);
    for (std::size_t i = 0; i < head.sheets.size(); ++i)
        content += sheetLine(int(i) + 1, head.sheets[i]);
    content.append(samples.bytes());
    close();
    QDir().mkpath(folder());
    QString reason;
    if (!writeFileSafely(m_path, content, &reason)) {
        if (error)
            *error = m_path + u": " + reason;
        return false;
    }
    if (!open(error))
        return false;
    m_headWritten = true;
    return true;
}

bool TJournal::append(const JournalEntry& entry, QString* error) {
    JournalLines line;
    line.add(entry);
    return append(line, error);
}

bool TJournal::append(const JournalLines& samples, QString* error) {
    return appendLine(samples.bytes(), error);
}

bool TJournal::appendSheet(int position, const JournalSheet& sheet, int runNo, QString* error) {
    return appendLine(QByteArray(sheetLine(position, sheet) + runLine(runNo)), error);
}

void TJournal::discard() {
    close();
    QFile::remove(m_path);
}

QString TJournal::keepAsDamaged() {
    close();
    QString kept = m_path + u".damaged";
    for (int k = 2; QFileInfo::exists(kept); ++k)
        kept = m_path + u'.' + QString::number(k) + u".damaged";
    if (!QFile::rename(m_path, kept))
        return m_path;
    return kept;
}

JournalContents TJournal::read(const QString& path) {
    JournalContents out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = f.readAll();
    if (!all.startsWith(kMagic) && !all.startsWith(kMagicFirst)) {
        if (!all.isEmpty())
            out.damaged << QStringLiteral("line 1: not a journal");
        return out;
    }
    qsizetype pos = kMagic.size();
    for (int number = 2;; ++number) {
        const qsizetype nl = all.indexOf('\n', pos);
        if (nl < 0)
            break; // a torn last line: the sample was never completely written
        const QString problem = decodeLine(all.mid(pos, nl - pos), out);
        if (!problem.isEmpty())
            out.damaged << QStringLiteral("line %1: %2").arg(number).arg(problem);
        pos = nl + 1;
    }
    if (!sheetsFitTheirFile(out.head.sheets)) {
        out.damaged << QStringLiteral("the sheets do not fit the saved file %1")
                           .arg(QFileInfo(out.head.base.path).fileName());
        out.head.base = {};
        for (JournalSheet& s : out.head.sheets)
            s.fileSheet = 0;
    }
    return out;
}

} // namespace tessary
