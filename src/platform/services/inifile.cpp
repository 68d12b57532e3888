#include "platform/services/inifile.h"

#include "platform/files/safefile.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <SimpleIni.h>

#include <string>

namespace tessary {
namespace {

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
constexpr const char* LegacyCodec = "windows-1252";

// SimpleIni itself is lenient (it skips what it does not understand); a feature file that
// is not INI text at all should be reported rather than read as empty, so each line is
// checked first: blank, comment, [section] or name=value.
int firstInvalidLine(const QByteArray& data) {
    if (data.contains('\0'))
        return 1 + static_cast<int>(data.left(data.indexOf('\0')).count('\n'));
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') ? line.indexOf(']') > 1 : line.indexOf('=') > 0)
            continue;
        return static_cast<int>(i) + 1;
    }
    return 0;
}

} // namespace

struct IniFile::Data {
    Data() { ini.SetSpaces(false); } // "key=value", as Windows writes INI files
    CSimpleIniA ini{false, false, false};
    bool utf8 = false; // the file began with a UTF-8 byte order mark: kept that way

    std::string encode(const QString& s) const {
        if (utf8)
            return s.toStdString();
        QStringEncoder encoder(LegacyCodec);
        const QByteArray bytes = encoder(s);
        return bytes.toStdString();
    }
    QString decode(const char* s) const {
        if (utf8)
            return QString::fromUtf8(s);
        QStringDecoder decoder(LegacyCodec);
        return decoder(QByteArrayView(s));
    }
    const char* value(const QString& section, const QString& key) const {
        return ini.GetValue(encode(section).c_str(), encode(key).c_str(), nullptr);
    }
};

IniFile::IniFile(QString path) : m_path(std::move(path)), d(std::make_unique<Data>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::fileExists() const {
    return QFile::exists(m_path);
}

bool IniFile::load(QString* error) {
    d = std::make_unique<Data>();
    if (!fileExists())
        return true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString());
        return false;
    }
    QByteArray data = file.readAll();
    if (data.startsWith(Utf8Bom)) {
        d->utf8 = true;
        data.remove(0, Utf8Bom.size());
    }
    if (const int line = firstInvalidLine(data); line > 0) {
        if (error)
            *error = QStringLiteral("%1 is not a valid INI file (line %2).").arg(m_path).arg(line);
        d = std::make_unique<Data>();
        return false;
    }
    if (d->ini.LoadData(data.constData(), static_cast<size_t>(data.size())) < 0) {
        if (error)
            *error = QStringLiteral("%1 is not a valid INI file.").arg(m_path);
        d = std::make_unique<Data>();
        return false;
    }
    return true;
}

bool IniFile::sectionExists(const QString& section) const {
    return d->ini.GetSection(d->encode(section).c_str()) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    return d->value(section, key) != nullptr;
}

QStringList IniFile::sections() const {
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto& entry : names)
        result << d->decode(entry.pItem);
    return result;
}

QStringList IniFile::keys(const QString& section) const {
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllKeys(d->encode(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto& entry : names)
        result << d->decode(entry.pItem);
    return result;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const char* v = d->value(section, key);
    return v ? d->decode(v) : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

double IniFile::readFloat(const QString& section, const QString& key, double defaultValue) const {
    bool ok = false;
    const double v = readString(section, key).trimmed().toDouble(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    d->ini.SetValue(d->encode(section).c_str(), d->encode(key).c_str(), d->encode(value).c_str());
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value) {
    writeString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeInteger(section, key, value ? 1 : 0);
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    d->ini.Delete(d->encode(section).c_str(), d->encode(key).c_str(), true);
}

void IniFile::eraseSection(const QString& section) {
    d->ini.Delete(d->encode(section).c_str(), nullptr);
}

bool IniFile::save(QString* error) {
    std::string text;
    if (d->ini.Save(text, false) < 0) {
        if (error)
            *error = QStringLiteral("Cannot write %1.").arg(m_path);
        return false;
    }
    QByteArray bytes = d->utf8 ? Utf8Bom : QByteArray();
    bytes.append(text.data(), static_cast<qsizetype>(text.size()));
    QString reason;
    if (writeFileSafely(m_path, bytes, &reason))
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(m_path, reason);
    return false;
}

} // namespace tessary
