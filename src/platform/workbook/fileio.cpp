#include "platform/workbook/fileio.h"

#include "platform/files/safefile.h"
#include "platform/workbook/fileio_p.h"
#include "platform/workbook/xmlparse.h"
#include "platform/workbook/zipfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <charconv>

namespace wb {

namespace fileio {

void appendNumber(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

QString numberText(double v) {
    std::string s;
    appendNumber(s, v);
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

void addSheets(Workbook& book, const std::vector<QString>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i == 0)
            book.renameSheet(1, names[0]);
        else
            book.insertSheet(book.sheetCount() + 1, names[i]);
    }
}

namespace {

class NameHandler : public XmlHandler {
public:
    NameHandler(std::string_view element, std::string_view attr, std::vector<QString>& names)
        : m_element(element), m_attr(attr), m_names(names) {}
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == m_element)
            m_names.push_back(a.text(m_attr));
    }
    void end(std::string_view) override {}
    bool wantText() const override { return false; }
    void text(std::string_view) override {}

private:
    std::string_view m_element, m_attr;
    std::vector<QString>& m_names;
};

} // namespace

bool sheetNames(const char* data, qsizetype size, std::string_view element, std::string_view attr,
                std::vector<QString>& names, QString* error) {
    NameHandler h(element, attr, names);
    return XmlParser::parse(h, QStringLiteral("the workbook"), data, size, error);
}

bool putFormula(Sheet& sheet, int row, int col, const QString& formula, const Value& cached,
                QString& failure) {
    QString reason;
    if (sheet.setFormulaCached(row, col, formula, cached, &reason))
        return true;
    failure = QStringLiteral("cannot read the formula in %1!%2 (%3)")
                  .arg(sheet.name(), cellName(row, col), reason);
    return false;
}

namespace {

bool isZip(const QByteArray& data) {
    return data.startsWith("PK\x03\x04") || data.startsWith("PK\x05\x06");
}

FileType sniffZip(const QByteArray& data) {
    ZipReader zip(data);
    if (!zip.isOpen())
        return FileType::Unknown;
    if (zip.contains("xl/workbook.xml"))
        return FileType::Xlsx;
    QByteArray mime;
    if (zip.read("mimetype", mime, 256) &&
        mime.trimmed() == "application/vnd.oasis.opendocument.spreadsheet")
        return FileType::Ods;
    return FileType::Unknown;
}

} // namespace

FileType sniffFormat(const QByteArray& data) {
    if (isZip(data))
        return sniffZip(data);
    const QByteArray head = data.left(64 * 1024);
    // UTF-16 text, told by its byte-order mark, holds a NUL byte in every ASCII character.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                         : QStringConverter::Utf16BE);
        const QString text = utf16(head.mid(2));
        return text.contains(QChar(0)) ? FileType::Unknown : FileType::TabText;
    }
    if (head.contains('\0'))
        return FileType::Unknown;
    const QByteArray start = head.left(512).trimmed();
    const bool xml = start.startsWith('<') || start.startsWith("\xEF\xBB\xBF<");
    if (xml && head.contains("urn:schemas-microsoft-com:office:spreadsheet"))
        return FileType::Excel5;
    if (xml && head.contains("application/vnd.oasis.opendocument.spreadsheet"))
        return FileType::Ods; // flat OpenDocument (.fods): the same body as content.xml
    return FileType::TabText;
}

} // namespace fileio

ReadResult readWorkbook(const QString& path, Workbook& book) {
    ReadResult result;
    const QString name = QFileInfo(path).fileName();
    const auto fail = [&](const QString& reason) {
        result.ok = false;
        result.error = name + QStringLiteral(": ") + reason;
        return result;
    };
    // Devices and pipes never end or may never answer.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the file (%1)").arg(file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read the file (%1)").arg(file.errorString()));
    if (data.isEmpty())
        return fail(QStringLiteral("the file is empty"));

    result.type = fileio::sniffFormat(data);
    Workbook fresh;
    fresh.setAutoRecalc(false); // cached results stand until the caller recalculates
    QString reason;
    bool ok = false;
    switch (result.type) {
    case FileType::Xlsx:
        ok = fileio::readXlsx(data, fresh, &reason);
        if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            result.type = FileType::Vts2;
        break;
    case FileType::Ods:
        ok = fileio::readOds(data, fresh, &reason);
        break;
    case FileType::Excel5:
        ok = fileio::readXml2003(data, fresh, &reason);
        break;
    case FileType::TabText:
        ok = fileio::readTabText(data, fresh, &reason);
        break;
    default:
        if (data.startsWith("PK")) {
            fileio::ZipReader zip(data);
            reason = zip.isOpen() ? QStringLiteral("not a spreadsheet file")
                                  : QStringLiteral("damaged zip archive (%1)").arg(zip.error());
        } else {
            reason = QStringLiteral("not a spreadsheet file");
        }
    }
    if (!ok) {
        result.type = FileType::Unknown;
        return fail(reason);
    }
    fresh.setAutoRecalc(book.autoRecalc());
    fresh.setCurrentSheet(1);
    book = std::move(fresh);
    result.ok = true;
    return result;
}

bool writeWorkbook(const Workbook& book, const QString& path, FileType type, QString* error) {
    const QString name = QFileInfo(path).fileName();
    QString reason;
    std::function<bool(const tessary::FileSink&)> produce;
    switch (type) {
    case FileType::Vts2:
    case FileType::Vts3:
    case FileType::Xlsx:
        produce = [&](const tessary::FileSink& sink) {
            return fileio::writeXlsx(book, sink, &reason);
        };
        break;
    case FileType::Excel4:
    case FileType::Excel5:
        produce = [&](const tessary::FileSink& sink) { return sink(fileio::writeXml2003(book)); };
        break;
    case FileType::TabText:
        produce = [&](const tessary::FileSink& sink) { return fileio::writeTabText(book, sink); };
        break;
    default:
        reason = QStringLiteral("this file type cannot be written");
    }
    if (produce) {
        QString written;
        if (tessary::writeFileSafely(path, produce, &written))
            return true;
        if (!written.isEmpty())
            reason = written; // the disk's reason comes first
    }
    if (error)
        *error = name + QStringLiteral(": ") + reason;
    return false;
}

void recalculateAll(Workbook& book) {
    for (int i = 1; i <= book.sheetCount(); ++i) {
        Sheet& sheet = book.sheet(i);
        std::vector<std::pair<int, int>> cells;
        sheet.forEachCell([&cells](const Sheet::CellInfo& cell) {
            if (cell.formula)
                cells.emplace_back(cell.row, cell.col);
        });
        for (const auto& [row, col] : cells)
            sheet.setFormula(row, col, sheet.formula(row, col));
    }
    book.recalc();
}

FileType fileTypeForPath(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("vts"))
        return FileType::Vts3;
    if (ext == QLatin1String("xlsx"))
        return FileType::Xlsx;
    if (ext == QLatin1String("txt"))
        return FileType::TabText;
    if (ext == QLatin1String("xls"))
        return FileType::Excel5;
    return FileType::Unknown;
}

} // namespace wb
