#pragma once
// Streaming XML: plain UTF-8 documents through XmlScanner, the rest over expat. Element and
// attribute names are reduced to their local part (the prefix before ':' is dropped): the formats
// read here use fixed vocabularies, and writers differ in the prefixes they choose.

#include "platform/workbook/cellref.h"
#include "platform/workbook/xmlscan.h"

#include <QString>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace wb::fileio {

std::string_view localName(const char* name);

// Attributes of a start tag: name/value pairs as expat hands them over.
class XmlAttrs {
public:
    explicit XmlAttrs(const char** a) : m_a(a) {}
    // Value of the attribute with this local name, or nullptr.
    const char* get(std::string_view local) const;
    // Value of the attribute with exactly this qualified name ("calcext:value-type"), or nullptr;
    // for formats whose attributes differ only by prefix.
    const char* exact(std::string_view qname) const;
    std::string_view view(std::string_view local) const {
        const char* v = get(local);
        return v ? std::string_view(v) : std::string_view();
    }
    QString text(std::string_view local) const { return QString::fromUtf8(view(local)); }
    int toInt(std::string_view local, int fallback = 0) const;
    double toDouble(std::string_view local, double fallback = 0.0) const;
    bool toBool(std::string_view local, bool fallback = false) const; // "1", "true", "on"
    // f(local name, value) for each attribute in turn: one pass where a tag asks for several.
    template <class F> void forEach(F&& f) const {
        for (const char** a = m_a; *a; a += 2)
            f(localName(a[0]), a[1]);
    }

private:
    const char** m_a;
};

bool parseDouble(std::string_view s, double& out);
bool parseInt(std::string_view s, int& out);

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const XmlAttrs& attrs) = 0;
    virtual void end(std::string_view name) = 0;
    // Character data between tags, collected only while wantText() is true.
    virtual bool wantText() const = 0;
    virtual void text(std::string_view chunk) = 0;
    // A non-empty text stops parsing with this reason (e.g. a bad cell reference).
    QString failure;

protected:
    // Appends to a text being collected; more than `limit` characters stop parsing, so that
    // a packed run of text cannot fill the memory. Every append to a buffer goes through
    // here: its count starts again when the buffer is empty.
    void appendText(std::string& into, std::string_view chunk, qsizetype limit = kMaxCellText);
    void failTooLong() {
        failure = QStringLiteral("text longer than %1 characters").arg(kMaxCellText);
    }

private:
    const std::string* m_textOf = nullptr;
    qsizetype m_textUnits = 0;
};

class XmlParser {
public:
    XmlParser(XmlHandler& handler, QString partName);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    bool feed(const char* data, qsizetype size, bool last = false);
    bool finish() { return feed(nullptr, 0, true); }
    // "XML error at line N of <part>: <reason>"
    const QString& error() const { return m_error; }

    // Parses a whole document in one go.
    static bool parse(XmlHandler& handler, const QString& partName, const char* data,
                      qsizetype size, QString* error);

private:
    bool feedExpat(const char* data, qsizetype size, bool last);

    XmlScanner m_scanner;
    XML_ParserStruct* m_expat = nullptr; // once the scanner has passed the document on
    XmlHandler& m_handler;
    QString m_part;
    QString m_error;
};

// Appends s to out with &, <, > and " escaped; characters XML 1.0 cannot hold are dropped.
void appendEscaped(std::string& out, std::string_view s);
void appendEscaped(std::string& out, const QString& s);

} // namespace wb::fileio
