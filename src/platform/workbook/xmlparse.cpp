/*
 * Feeds XML to an XmlHandler as start, end and text events and gives the helpers that read
 * attributes and escape text for writing. Each document goes first to the XmlScanner; if that
 * answers NotPlain, an expat parser is created, gets the bytes kept so far and takes all later
 * input. The switch happens before the first start event, so a handler sees one unbroken series of
 * events either way. Errors, whether from a parser or from the handler's failure text, end in
 * m_error and stop further feeding.
 */
#include "platform/workbook/xmlparse.h"

#include <charconv>
#include <cstring>
#include <expat.h>

namespace wb::fileio {

// One pass over the name: called for each attribute of each cell of a sheet.
std::string_view localName(const char* name) {
    const char* local = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == ':')
            local = p + 1;
    // p now stands on the terminating zero, so no strlen is needed: for "ss:Index" the length is 8
    // - 3 = 5.
    return {local, std::size_t(p - local)};
}

// from_chars takes neither leading blanks nor a plus sign, hence the trimming. The whole rest must
// be a number: "12x" returns false although out may already hold 12, so use out only on true.
bool parseDouble(std::string_view s, double& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '+'))
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty())
        return false;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Stricter than parseDouble: blanks are not trimmed, and "5.0" or a value too large for int is
// refused.
bool parseInt(std::string_view s, int& out) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// The first attribute with this local part wins, whatever its prefix. The array is name, value,
// name, value and a closing null. The pointer is good only during the start() call, as the next
// tag reuses the storage.
const char* XmlAttrs::get(std::string_view local) const {
    for (const char** a = m_a; *a; a += 2)
        if (localName(a[0]) == local)
            return a[1];
    return nullptr;
}

const char* XmlAttrs::exact(std::string_view qname) const {
    for (const char** a = m_a; *a; a += 2)
        if (qname == a[0])
            return a[1];
    return nullptr;
}

// A missing attribute gives an empty view, which does not parse, so missing and malformed values
// both end in the fallback.
int XmlAttrs::toInt(std::string_view local, int fallback) const {
    int v = 0;
    return parseInt(view(local), v) ? v : fallback;
}

double XmlAttrs::toDouble(std::string_view local, double fallback) const {
    double v = 0;
    return parseDouble(view(local), v) ? v : fallback;
}

bool XmlAttrs::toBool(std::string_view local, bool fallback) const {
    const char* v = get(local);
    if (!v)
        return fallback;
    const std::string_view s(v);
    // The fallback is for a missing attribute only; any other value present counts as false.
    return s == "1" || s == "true" || s == "on";
}

void XmlHandler::appendText(std::string& into, std::string_view chunk, qsizetype limit) {
    if (!failure.isEmpty())
        return;
    // Must be worked out before the append, after which the buffer no longer looks empty and a new
    // text would pass for the old one.
    const bool counting = !into.empty() && &into == m_textOf;
    into.append(chunk);
    // A UTF-16 unit takes at least one byte: only a text longer in bytes can be too long,
    // and only then are its units counted (the whole text once, then each new chunk).
    if (qsizetype(into.size()) <= limit) {
        m_textOf = nullptr;
        return;
    }
    if (!counting) {
        m_textOf = &into;
        m_textUnits = 0;
        chunk = into;
    }
    // Counts lead bytes and skips continuation bytes, so a character split between two chunks is
    // counted once. A four-byte character is a surrogate pair in UTF-16 and counts 2.
    for (const char c : chunk) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            m_textUnits += b >= 0xF0 ? 2 : 1;
    }
    if (m_textUnits > limit)
        failTooLong();
}

namespace {

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attrs) {
    static_cast<XmlHandler*>(user)->start(localName(name), XmlAttrs(attrs));
}

void XMLCALL onEnd(void* user, const XML_Char* name) {
    static_cast<XmlHandler*>(user)->end(localName(name));
}

void XMLCALL onText(void* user, const XML_Char* s, int len) {
    auto* h = static_cast<XmlHandler*>(user);
    if (h->wantText())
        h->text(std::string_view(s, std::size_t(len)));
}

} // namespace

XmlParser::XmlParser(XmlHandler& handler, QString partName)
    : m_scanner(handler, partName), m_handler(handler), m_part(std::move(partName)) {}

XmlParser::~XmlParser() {
    if (m_expat)
        XML_ParserFree(m_expat);
}

bool XmlParser::feed(const char* data, qsizetype size, bool last) {
    if (!m_error.isEmpty())
        return false;
    if (m_expat)
        return feedExpat(data, size, last);
    switch (m_scanner.feed(data, size, last)) {
    case XmlScanner::Status::Ok:
        return true;
    case XmlScanner::Status::Failed:
        m_error = m_scanner.error();
        return false;
    case XmlScanner::Status::NotPlain:
        break;
    }
    // Reached once, on the first NotPlain; from then on m_expat sends each feed straight to expat.
    m_expat = XML_ParserCreate(nullptr); // the document names its own encoding
    XML_SetUserData(m_expat, &m_handler);
    XML_SetElementHandler(m_expat, onStart, onEnd);
    XML_SetCharacterDataHandler(m_expat, onText);
    const std::string& prolog = m_scanner.prolog();
    // Replays the kept prolog instead of data, because the scanner has already appended this chunk
    // to it.
    return feedExpat(prolog.data(), qsizetype(prolog.size()), last);
}

bool XmlParser::feedExpat(const char* data, qsizetype size, bool last) {
    // expat takes int lengths; feed huge buffers in slices.
    constexpr qsizetype kSlice = 1 << 28;
    // Runs at least once, so that finish(), with no bytes, still tells expat the document is over.
    // 600 MiB go in as 256, 256 and 88, with only the last slice marked final.
    do {
        const qsizetype n = std::min(size, kSlice);
        size -= n;
        const bool final = last && size == 0;
        const XML_Status st = XML_Parse(m_expat, data, int(n), final ? 1 : 0);
        data += n;
        const qulonglong line = XML_GetCurrentLineNumber(m_expat);
        // Tested ahead of expat's status, so the handler's own reason is the one reported.
        if (!m_handler.failure.isEmpty()) {
            m_error =
                QStringLiteral("%1 at line %2 of %3").arg(m_handler.failure).arg(line).arg(m_part);
            return false;
        }
        if (st != XML_STATUS_OK) {
            m_error =
                QStringLiteral("XML error at line %1 of %2: %3")
                    .arg(line)
                    .arg(m_part, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_expat))));
            return false;
        }
    } while (size > 0);
    return true;
}

// error must not be null: it is written on failure, and left alone on success.
bool XmlParser::parse(XmlHandler& handler, const QString& partName, const char* data,
                      qsizetype size, QString* error) {
    XmlParser p(handler, partName);
    if (p.feed(data, size, true))
        return true;
    *error = p.error();
    return false;
}

namespace {

// XML 1.0 allows tab, LF and CR among the controls; the three are written as character
// references so that attribute-value normalisation and CR/LF folding keep them.
template <typename Emit> void escapeChar(std::string& out, char c, Emit emit) {
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '\t':
        out += "&#9;";
        break;
    case '\n':
        out += "&#10;";
        break;
    case '\r':
        out += "&#13;";
        break;
    default:
        // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
        // signed, and would be dropped as controls.
        if (static_cast<unsigned char>(c) >= 0x20)
            emit(c);
    }
}

} // namespace

void appendEscaped(std::string& out, std::string_view s) {
    std::size_t special = 0;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '&' || c == '<' || c == '>' || c == '"')
            ++special;
    if (special == 0) {
        out.append(s);
        return;
    }
    for (char c : s)
        escapeChar(out, c, [&out](char ch) { out += ch; });
}

void appendEscaped(std::string& out, const QString& s) {
    // U+FFFE and U+FFFF are not XML characters either.
    QString clean = s;
    // Removed before the conversion, since the byte version below looks at single bytes and could
    // not recognise them.
    clean.remove(QChar(0xFFFE)).remove(QChar(0xFFFF));
    const QByteArray utf8 = clean.toUtf8();
    appendEscaped(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace wb::fileio
