/*
 * Scans plain UTF-8 XML as it arrives in chunks and calls the handler for tags and text. feed
 * picks the bytes to read, scan sends each token to the function for its kind, and what is left of
 * an unfinished token waits in m_buf for the next feed. A token function answers More before it
 * has called the handler, so scanning that token again repeats no event. Until the root element
 * all input is kept, because NotPlain hands the document over to another parser from its first
 * byte. An error is kept in m_error and makes each later feed fail.
 */
#include "platform/workbook/xmlscan.h"

#include "platform/workbook/xmlparse.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace wb::fileio {

namespace {

// A token (tag, comment) longer than this is refused rather than carried from feed to feed.
constexpr std::size_t kMaxToken = std::size_t{64} << 20;

// kAttrSpecial: what an attribute value cannot hold as it stands ('<', references, white
// space other than a blank); kTextSpecial: what character data cannot.
enum CharClass : unsigned char {
    // Separate bits, as a byte can be in several classes: a letter has kNameStart and kName, while
    // '\r' has kSpace, kAttrSpecial and kTextSpecial.
    kOther = 0,
    kNameStart = 1,
    kName = 2,
    kSpace = 4,
    kAttrSpecial = 8,
    kTextSpecial = 16
};

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        // All bytes from 0x80 up count as name characters, so names in any script pass without
        // being decoded.
        const bool start =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
        const bool name = start || (c >= '0' && c <= '9') || c == '.' || c == '-';
        t[std::size_t(c)] = (start ? kNameStart : 0) | (name ? kName : 0);
    }
    // This assigns where the loops below add bits, so it has to come first or it would wipe out
    // their marks on tab, LF and CR.
    for (const char c : {' ', '\t', '\n', '\r'})
        t[std::size_t(static_cast<unsigned char>(c))] = kSpace;
    for (const char c : {'<', '&', '\t', '\n', '\r'})
        t[std::size_t(static_cast<unsigned char>(c))] |= kAttrSpecial;
    for (const char c : {'&', '\r'})
        t[std::size_t(static_cast<unsigned char>(c))] |= kTextSpecial;
    return t;
}();

bool is(char c, CharClass k) {
    return kClasses[static_cast<unsigned char>(c)] & k;
}

const char* skipSpace(const char* p, const char* end) {
    while (p < end && is(*p, kSpace))
        ++p;
    return p;
}

// A table lookup a byte: cheaper than find_first_of on the short values of a sheet.
bool holds(std::string_view s, CharClass k) {
    for (const char c : s)
        if (is(c, k))
            return true;
    return false;
}

const char* skipName(const char* p, const char* end) {
    while (p < end && is(*p, kName))
        ++p;
    return p;
}

std::string_view localPart(std::string_view qname) {
    const auto colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Checks the result of a numeric reference: "&#0;" or half of a surrogate pair is refused.
bool isXmlChar(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a code that isXmlChar has accepted. 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3
// A9.
void appendUtf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The reference between '&' and ';' as a character; false when it is not one XML defines.
bool reference(std::string_view name, std::string& out) {
    // Only the five names XML itself defines are known. Others need a DTD, and a DOCTYPE ahead of
    // the root sends the document to the other parser.
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // Eight hex digits fill 32 bits at most, so c cannot overflow below.
        if (digits.empty() || digits.size() > 8)
            return false;
        unsigned long c = 0;
        for (const char d : digits) {
            int v = -1;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            if (v < 0)
                return false;
            // For "#x41" this gives 4 and then 4 * 16 + 1 = 65, the letter A.
            c = c * (hex ? 16 : 10) + unsigned(v);
        }
        if (!isXmlChar(c))
            return false;
        appendUtf8(out, c);
    } else {
        return false;
    }
    return true;
}

// The encoding the XML declaration names, or empty.
std::string_view declaredEncoding(std::string_view decl) {
    const auto at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    // Takes the first quote of either kind after the word and then looks for the same one again,
    // so a value may stand in single or double quotes.
    auto q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos)
        return {};
    const auto close = decl.find(decl[q], q + 1);
    return close == std::string_view::npos ? std::string_view() : decl.substr(q + 1, close - q - 1);
}

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Setting bit 0x20 maps capitals to small letters and leaves digits and '-' as they
               // are, so "utf-8" matches "UTF-8".
               return (x | 0x20) == (y | 0x20);
           });
}

} // namespace

XmlScanner::XmlScanner(XmlHandler& handler, QString partName)
    : m_handler(handler), m_part(std::move(partName)) {}

XmlScanner::Status XmlScanner::feed(const char* data, qsizetype size, bool last) {
    if (!m_error.isEmpty())
        return Status::Failed;
    // Until the root element every byte is kept: expat may have to start from the first.
    const bool buffered = !m_buf.empty() || !m_rootSeen;
    // The pointer may be null when size is 0, as in a closing feed without data.
    if (buffered && size > 0)
        m_buf.append(data, std::size_t(size));
    // Taken after the append, which may move the buffer. m_from skips the part of the prolog that
    // was scanned before but is still kept.
    const char* begin = buffered ? m_buf.data() + m_from : data;
    const char* end = buffered ? m_buf.data() + m_buf.size() : data + size;
    m_spanStart = begin;
    const char* pos = begin;
    const Step step = scan(begin, end, last, pos);
    if (step == Step::NotPlain)
        return Status::NotPlain;
    if (step == Step::Fail)
        return Status::Failed;
    // Counts only what was consumed; the rest is counted when it is scanned again.
    countLines(begin, pos);
    if (buffered) {
        m_from = std::size_t(pos - m_buf.data());
        // Once the root has been seen nobody needs the prolog any more, and the consumed bytes can
        // go.
        if (m_rootSeen) {
            m_buf.erase(0, m_from);
            m_from = 0;
        }
    } else {
        // Scanned straight from the caller's memory, so only the unfinished tail is copied.
        m_buf.assign(pos, end);
    }
    if (m_buf.size() - m_from > kMaxToken) {
        // No position is passed, as the lines of this span were counted above and must not be
        // counted twice.
        fail(nullptr, "markup too long");
        return Status::Failed;
    }
    return Status::Ok;
}

XmlScanner::Step XmlScanner::scan(const char* begin, const char* end, bool last, const char*& pos) {
    // UTF-16 shows in its first two bytes: a byte order mark or a zero byte.
    if (!m_rootSeen && begin == m_buf.data()) {
        // One byte is not enough to tell the encoding, so wait for the second unless the input
        // ends here.
        if (end - begin < 2 && !last) {
            pos = begin;
            return Step::More;
        }
        if (end - begin >= 2 &&
            (begin[0] == '\xFE' || begin[0] == '\xFF' || begin[0] == '\0' || begin[1] == '\0'))
            return Step::NotPlain;
    }
    const char* p = begin;
    while (p < end) {
        Step s;
        const char* const token = p;
        if (*p != '<') {
            s = text(p, end, last);
        } else if (end - p < 2) {
            s = Step::More;
        } else if (p[1] == '/') {
            s = endTag(p, end);
        } else if (p[1] == '?' || p[1] == '!') {
            s = prologMarkup(p, end);
        } else {
            s = startTag(p, end);
        }
        if (s == Step::More) {
            // pos goes back to the start of the token, so the next feed sees it whole.
            pos = token;
            return last ? fail(token, "unclosed token") : Step::More;
        }
        if (s != Step::Done)
            return s;
        pos = p;
    }
    pos = p;
    // At the end of the input a root must have been seen and every element closed. m_nameStarts
    // has one entry for each element still open.
    if (last && (!m_rootSeen || !m_nameStarts.empty()))
        return fail(p, m_rootSeen ? "unclosed token" : "no element found");
    return Step::Done;
}

// Processing instructions, comments, CDATA sections and what only a DTD would bring.
XmlScanner::Step XmlScanner::prologMarkup(const char*& p, const char* end) {
    const std::string_view rest(p, std::size_t(end - p));
    if (p[1] == '?') {
        const char* const start = p;
        const Step s = skipUntil(p, end, 2, "?>");
        // The blank after "<?xml" keeps other instructions such as "<?xml-stylesheet" from being
        // read as the declaration.
        if (s == Step::Done && !m_rootSeen && rest.starts_with("<?xml") && is(rest[5], kSpace)) {
            const std::string_view enc =
                declaredEncoding(std::string_view(start, std::size_t(p - start)));
            // US-ASCII is a subset of UTF-8 and can be scanned as it is; other encodings go to the
            // other parser.
            if (!enc.empty() && !sameLetters(enc, "UTF-8") && !sameLetters(enc, "US-ASCII"))
                return Step::NotPlain;
        }
        return s;
    }
    // With only "<!" or "<!D" at hand the kind of markup is still open, so ask for more instead of
    // failing.
    for (const std::string_view open : {"<!--", "<![CDATA[", "<!DOCTYPE"})
        if (rest.size() < open.size() && open.starts_with(rest))
            return Step::More;
    if (rest.starts_with("<!--"))
        return skipUntil(p, end, 4, "-->");
    if (rest.starts_with("<![CDATA[")) {
        if (m_nameStarts.empty())
            return fail(p, "CDATA outside the document element");
        return cdata(p, end);
    }
    // A DOCTYPE may define entities this scanner does not handle. After the root has started it is
    // an error instead, as the handler has already had events.
    if (rest.starts_with("<!DOCTYPE") && !m_rootSeen)
        return Step::NotPlain;
    return fail(p, "not well-formed (invalid token)");
}

// from is the length of the opening mark, so the two marks cannot share characters: "<!-->" does
// not count as a closed comment. p moves only when the end is found.
XmlScanner::Step XmlScanner::skipUntil(const char*& p, const char* end, std::size_t from,
                                       std::string_view close) {
    const std::string_view rest(p, std::size_t(end - p));
    const auto at = rest.find(close, from);
    if (at == std::string_view::npos)
        return Step::More;
    p += at + close.size();
    return Step::Done;
}

XmlScanner::Step XmlScanner::cdata(const char*& p, const char* end) {
    constexpr std::string_view open = "<![CDATA[";
    const std::string_view rest(p + open.size(), std::size_t(end - p) - open.size());
    const auto at = rest.find("]]>");
    if (at == std::string_view::npos)
        return Step::More;
    if (m_handler.wantText()) {
        // Only line ends are changed inside CDATA.
        m_decoded.clear();
        const std::string_view body = rest.substr(0, at);
        // CR LF and a lone CR both become one LF: "a\r\nb\rc" turns into "a\nb\nc". A CR before LF
        // is dropped, since the LF follows by itself.
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] != '\r')
                m_decoded += body[i];
            else if (i + 1 >= body.size() || body[i + 1] != '\n')
                m_decoded += '\n';
        }
        m_handler.text(m_decoded);
    }
    p += open.size() + at + 3;
    return m_handler.failure.isEmpty() ? Step::Done : fail(p, nullptr);
}

XmlScanner::Step XmlScanner::startTag(const char*& p, const char* end) {
    const char* q = p + 1;
    if (!is(*q, kNameStart))
        return fail(q, "not well-formed (invalid token)");
    const char* nameEnd = skipName(q, end);
    // The name may go on in the next chunk, so a name that touches the end is not yet complete.
    if (nameEnd == end)
        return Step::More;
    const std::string_view qname(q, std::size_t(nameEnd - q));
    if (m_rootClosed)
        return fail(p, "junk after document element");
    // Names and values are laid one after the other in m_attrText, each closed by a zero, and
    // noted by offset. Pointers would go stale whenever the string grows.
    m_attrText.clear();
    m_attrOffsets.clear();
    q = nameEnd;
    bool empty = false;
    for (;;) {
        const char* const afterName = q;
        q = skipSpace(q, end);
        if (q == end)
            return Step::More;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end)
                return Step::More;
            if (q[1] != '>')
                return fail(q, "not well-formed (invalid token)");
            q += 2;
            empty = true;
            break;
        }
        // q equal to afterName means no white space came before this attribute, so a="1"b="2" is
        // refused.
        if (q == afterName || !is(*q, kNameStart))
            return fail(q, "not well-formed (invalid token)");
        const char* const attrName = q;
        q = skipName(q, end);
        const std::string_view name(attrName, std::size_t(q - attrName));
        q = skipSpace(q, end);
        if (q == end)
            return Step::More;
        if (*q != '=')
            return fail(q, "not well-formed (invalid token)");
        q = skipSpace(q + 1, end);
        if (q == end)
            return Step::More;
        if (*q != '"' && *q != '\'')
            return fail(q, "not well-formed (invalid token)");
        // Looks for the quote that opened the value, so a '>' or the other kind of quote inside it
        // does not end anything.
        const char* const close =
            static_cast<const char*>(std::memchr(q + 1, *q, std::size_t(end - q - 1)));
        if (!close)
            return Step::More;
        const std::string_view raw(q + 1, std::size_t(close - q - 1));
        const bool plain = !holds(raw, kAttrSpecial);
        if (!plain && raw.find('<') != std::string_view::npos)
            return fail(q, "not well-formed (invalid token)");
        // The step of 2 visits names only. They are compared with their prefix, so "x:id" and
        // "y:id" may stand in the same tag.
        for (std::size_t i = 0; i < m_attrOffsets.size(); i += 2)
            if (name == m_attrText.data() + m_attrOffsets[i])
                return fail(attrName, "duplicate attribute");
        m_attrOffsets.push_back(m_attrText.size());
        m_attrText.append(name);
        m_attrText += '\0';
        m_attrOffsets.push_back(m_attrText.size());
        if (plain)
            m_attrText.append(raw);
        else if (!decode(raw, m_attrText, true))
            return fail(q, "undefined entity");
        m_attrText += '\0';
        q = close + 1;
    }
    // The text no longer grows, so offsets can become pointers. The closing null is what XmlAttrs
    // stops at.
    m_attrs.clear();
    for (const std::size_t offset : m_attrOffsets)
        m_attrs.push_back(m_attrText.data() + offset);
    m_attrs.push_back(nullptr);
    // Set before the first event: from here on NotPlain is not returned, as the handler could not
    // take the start of the document a second time.
    m_rootSeen = true;
    const std::string_view local = localPart(qname);
    m_handler.start(local, XmlAttrs(m_attrs.data()));
    p = q;
    if (!m_handler.failure.isEmpty())
        return fail(p, nullptr);
    // An empty element gets its end event at once and is not put on the stack. If the stack is
    // empty it was the root itself.
    if (empty) {
        m_handler.end(local);
        m_rootClosed = m_nameStarts.empty();
    } else {
        // Open names share one string: after <a><bc> m_names is "abc" with starts 0 and 1, and the
        // innermost name is the part from the last start.
        m_nameStarts.push_back(m_names.size());
        m_names.append(qname);
    }
    return m_handler.failure.isEmpty() ? Step::Done : fail(p, nullptr);
}

XmlScanner::Step XmlScanner::endTag(const char*& p, const char* end) {
    const char* q = p + 2;
    const char* nameEnd = skipName(q, end);
    const char* close = skipSpace(nameEnd, end);
    // Without a byte after the name and its blanks, it is unknown whether the name or the tag is
    // complete.
    if (close == end)
        return Step::More;
    if (*close != '>' || nameEnd == q)
        return fail(nameEnd, "not well-formed (invalid token)");
    const std::string_view qname(q, std::size_t(nameEnd - q));
    // Compares with the innermost open element, prefix included, so <ss:Row> cannot be closed by
    // </Row>.
    if (m_nameStarts.empty() || std::string_view(m_names).substr(m_nameStarts.back()) != qname)
        return fail(p, "mismatched tag");
    m_names.resize(m_nameStarts.back());
    m_nameStarts.pop_back();
    m_rootClosed = m_nameStarts.empty();
    m_handler.end(localPart(qname));
    p = close + 1;
    return m_handler.failure.isEmpty() ? Step::Done : fail(p, nullptr);
}

XmlScanner::Step XmlScanner::text(const char*& p, const char* end, bool last) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
    const char* stop = lt ? lt : end;
    if (m_nameStarts.empty()) {
        // Outside the document element only white space, and a byte order mark first.
        if (!m_rootSeen && p == m_buf.data()) {
            constexpr std::string_view bom = "\xEF\xBB\xBF";
            const std::string_view head(p, std::size_t(stop - p));
            // Part of a byte order mark may be all there is so far; it would otherwise fail below
            // as text outside the root.
            if (!lt && !last && head.size() < bom.size() && bom.starts_with(head))
                return Step::More;
            if (head.starts_with(bom))
                p += bom.size();
        }
        const char* q = skipSpace(p, stop);
        if (q != stop)
            return fail(q, m_rootClosed ? "junk after document element"
                                        : "not well-formed (invalid token)");
        p = stop;
        return Step::Done;
    }
    if (!lt && !last) {
        // Keep a reference or a CR that the next bytes may finish.
        const std::string_view rest(p, std::size_t(end - p));
        // "a &am" sends "a " now and keeps "&am". A CR at the end is held back as well, since a
        // following LF belongs to the same line break.
        const auto amp = rest.rfind('&');
        if (amp != std::string_view::npos && rest.find(';', amp) == std::string_view::npos)
            stop = p + amp;
        else if (stop > p && stop[-1] == '\r')
            --stop;
        // All of it is held back, so nothing can be sent yet. When something was sent, scan comes
        // back for the rest and ends up here.
        if (stop == p)
            return Step::More;
    }
    emitText(std::string_view(p, std::size_t(stop - p)));
    // emitText returns nothing, so its failure shows only in m_error.
    if (!m_error.isEmpty())
        return Step::Fail;
    p = stop;
    return m_handler.failure.isEmpty() ? Step::Done : fail(p, nullptr);
}

void XmlScanner::emitText(std::string_view raw) {
    if (!m_handler.wantText())
        return;
    // Most text has no reference or CR and goes out without a copy. The view points into the
    // input, so the handler must copy what it wants to keep.
    if (!holds(raw, kTextSpecial)) {
        m_handler.text(raw);
        return;
    }
    m_decoded.clear();
    if (!decode(raw, m_decoded, false)) {
        fail(raw.data(), "undefined entity");
        return;
    }
    m_handler.text(m_decoded);
}

// Replaces references and folds line ends; in attributes white space becomes a space.
bool XmlScanner::decode(std::string_view raw, std::string& out, bool attribute) {
    // In an attribute "a\r\nb&#10;c" becomes "a b\nc": a literal line break turns into one blank,
    // while a character written as a reference goes straight to out and stays.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&') {
            const auto semi = raw.find(';', i + 1);
            if (semi == std::string_view::npos || !reference(raw.substr(i + 1, semi - i - 1), out))
                return false;
            i = semi;
        } else if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            out += attribute ? ' ' : '\n';
        } else if (attribute && (c == '\n' || c == '\t')) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

void XmlScanner::countLines(const char* from, const char* to) {
    // Sheet XML has few line breaks: hop between them.
    // An empty range may come as two null pointers, which memchr must not see.
    while (from < to) {
        const void* nl = std::memchr(from, '\n', std::size_t(to - from));
        if (nl == nullptr)
            break;
        ++m_line;
        from = static_cast<const char*>(nl) + 1;
    }
}

// Records the error for the parser to report. A null reason means the handler stopped the parse,
// and its failure text is used instead.
XmlScanner::Step XmlScanner::fail(const char* at, const char* reason) {
    // Adds the lines between the start of this span and the error, which feed has not counted yet.
    // Clearing m_spanStart afterwards keeps them from being added again.
    if (at && m_spanStart && at >= m_spanStart)
        countLines(m_spanStart, at);
    m_spanStart = nullptr;
    m_error =
        reason
            ? QStringLiteral("XML error at line %1 of %2: %3")
                  .arg(m_line)
                  .arg(m_part, QString::fromLatin1(reason))
            : QStringLiteral("%1 at line %2 of %3").arg(m_handler.failure).arg(m_line).arg(m_part);
    return Step::Fail;
}

} // namespace wb::fileio
