#pragma once
// A streaming XML scanner for the plain documents spreadsheet packages hold: UTF-8, no
// document type declaration. It hands the same events to an XmlHandler as expat does, some
// ten times faster, which is what opening a day of logging waits on. XmlParser decides from
// the prolog whether a document is plain; anything else goes to expat.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace wb::fileio {

class XmlHandler;

class XmlScanner {
public:
    enum class Status { Ok, Failed, NotPlain };

    XmlScanner(XmlHandler& handler, QString partName);

    // NotPlain: the prolog asks for what only expat does (another encoding, a DTD); nothing
    // has reached the handler yet and prolog() holds every byte fed so far.
    Status feed(const char* data, qsizetype size, bool last);
    const std::string& prolog() const { return m_buf; }
    const QString& error() const { return m_error; }

private:
    enum class Step { Done, More, Fail, NotPlain };

    Step scan(const char* begin, const char* end, bool last, const char*& pos);
    Step prologMarkup(const char*& p, const char* end);
    Step startTag(const char*& p, const char* end);
    Step endTag(const char*& p, const char* end);
    Step text(const char*& p, const char* end, bool last);
    Step skipUntil(const char*& p, const char* end, std::size_t from, std::string_view close);
    Step cdata(const char*& p, const char* end);
    bool decode(std::string_view raw, std::string& out, bool attribute);
    void emitText(std::string_view raw);
    void countLines(const char* from, const char* to);
    Step fail(const char* at, const char* reason);

    XmlHandler& m_handler;
    QString m_part;
    QString m_error;
    std::string m_buf;                 // bytes of an unfinished token carried to the next feed
    std::size_t m_from = 0;            // where scanning resumes in m_buf before the root element
    const char* m_spanStart = nullptr; // first byte of this feed's scan, for line numbers
    std::string m_names;               // open elements' qualified names, back to back
    std::vector<std::size_t> m_nameStarts;
    std::string m_attrText;                 // attribute names and values, NUL-terminated
    std::vector<std::size_t> m_attrOffsets; // into m_attrText
    std::vector<const char*> m_attrs;       // expat's form: name, value, ..., nullptr
    std::string m_decoded;
    qulonglong m_line = 1;
    bool m_rootSeen = false;
    bool m_rootClosed = false;
};

} // namespace wb::fileio
