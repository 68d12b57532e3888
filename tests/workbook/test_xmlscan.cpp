// The XML scanner against expat: the same events for every document, however the bytes
// arrive, and a refusal wherever expat refuses.

#include "platform/workbook/xmlparse.h"

#include <cctype>
#include <expat.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wb::fileio;

namespace {

// Events as text, adjacent text chunks joined: "<name a=v>", "</name>", and the text itself.
class Recorder : public XmlHandler {
public:
    // Text gathered so far is flushed first, so it lands in the list before the tag that ended it.
    // Attributes come out in the order of the key list, not of the document, and one whose name is
    // not listed leaves no trace: a case that relies on a new attribute name needs it added there.
    void start(std::string_view name, const XmlAttrs& a) override {
        flush();
        std::string e = "<" + std::string(name);
        for (const char* key : {"r", "t", "s", "a", "b", "x:a", "space"})
            if (const char* v = a.exact(key))
                e += " " + std::string(key) + "=" + v;
        events.push_back(e + ">");
    }
    void end(std::string_view name) override {
        flush();
        events.push_back("</" + std::string(name) + ">");
    }
    bool wantText() const override { return true; }
    // The two parsers may split the same text at different places, so chunks are only gathered
    // here; the next tag or flush() turns them into one event.
    void text(std::string_view chunk) override { m_text += chunk; }
    // Makes no event when nothing is gathered. A caller that reads events after parsing calls it
    // once more, since a refused document can stop with text still pending.
    void flush() {
        if (!m_text.empty())
            events.push_back("text:" + m_text);
        m_text.clear();
    }
    std::vector<std::string> events;

private:
    std::string m_text;
};

// expat on the whole document: the reference.
bool expatEvents(const std::string& doc, std::vector<std::string>& out) {
    Recorder r;
    // A null encoding leaves the choice to the document's own byte order mark or declaration,
    // which the latin-1 and utf-16 cases need.
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &r);
    // Lambdas without captures convert to the C function pointers expat takes, so the recorder has
    // to travel as user data.
    XML_SetElementHandler(
        p,
        [](void* u, const XML_Char* n, const XML_Char** a) {
            static_cast<Recorder*>(u)->start(localName(n), XmlAttrs(a));
        },
        [](void* u, const XML_Char* n) { static_cast<Recorder*>(u)->end(localName(n)); });
    XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* s, int len) {
        // expat's text is not null-terminated, so the length must go along.
        static_cast<Recorder*>(u)->text(std::string_view(s, std::size_t(len)));
    });
    // The final 1 marks the end of input; without it an unclosed document would still count as
    // good so far.
    const bool ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    r.flush();
    out = r.events;
    return ok;
}

// XmlParser with the document cut at `cut` (and, for cut 0, fed a byte at a time).
bool parserEvents(const std::string& doc, std::size_t cut, std::vector<std::string>& out,
                  QString* error = nullptr) {
    Recorder r;
    XmlParser p(r, QStringLiteral("part.xml"));
    bool ok = true;
    // An empty document gets no feed at all here, so finish() alone has to refuse it.
    if (cut == 0) {
        for (std::size_t i = 0; i < doc.size() && ok; ++i)
            ok = p.feed(doc.data() + i, 1);
    } else {
        // The cut must not exceed the document size, or the subtraction wraps. A cut equal to the
        // size makes the second feed empty, and a refused first piece keeps the second from being
        // fed.
        ok = p.feed(doc.data(), qsizetype(cut)) &&
             p.feed(doc.data() + cut, qsizetype(doc.size() - cut));
    }
    ok = ok && p.finish();
    r.flush();
    out = r.events;
    if (error)
        *error = p.error();
    return ok;
}

// The text is a std::string because the utf-16 case holds zero bytes, which a plain C string would
// end at.
struct Doc {
    const char* name;
    std::string xml;
};

// googletest accepts only letters, digits and underscores in these names, so "line ends" becomes
// "line_ends". Names that differ only in punctuation would collide. The cast matters because
// isalnum is undefined for negative char values.
std::string docName(const ::testing::TestParamInfo<Doc>& param) {
    std::string n = param.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

class SameAsExpat : public ::testing::TestWithParam<Doc> {};

TEST_P(SameAsExpat, AtEveryCut) {
    const std::string& doc = GetParam().xml;
    std::vector<std::string> expected;
    ASSERT_TRUE(expatEvents(doc, expected)) << "the case must be well-formed";
    // Cut 0 is the byte-by-byte run; the others split the document into two non-empty pieces.
    for (std::size_t cut = 0; cut < doc.size(); ++cut) {
        std::vector<std::string> got;
        QString error;
        ASSERT_TRUE(parserEvents(doc, cut, got, &error))
            << "cut " << cut << ": " << error.toStdString();
        ASSERT_EQ(got, expected) << "cut " << cut;
    }
}

// In "cdata and comments" the comment and the instruction give no event, so the CDATA content and
// "tail" join into one text event, with \r\n read as \n. The utf-16 case passes its length, 18: a
// two-byte mark and eight two-byte units.
INSTANTIATE_TEST_SUITE_P(
    Documents, SameAsExpat,
    ::testing::Values(
        Doc{"cells", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<x:worksheet xmlns:x=\"urn:x\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" "
                     "s=\"2\"><x:v>1.5</x:v></x:c><x:c t='s'><x:v>0</x:v></x:c></x:row>"
                     "<x:row r=\"3\"/></x:sheetData></x:worksheet>"},
        Doc{"references", "<a a=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x20AC;&#128512;\">"
                          "x &lt; y &amp;&amp; &#x1F600; &#233;t&#xE9;</a>"},
        Doc{"line ends", "<a a=\"one\r\ntwo\tthree\rfour\nfive\">l1\r\nl2\rl3\n</a>"},
        Doc{"cdata and comments",
            "<!-- first --><a><![CDATA[<b>&amp;\r\n]]]]><!-- in --><?pi data?>tail</a>\n<!-- end "
            "-->\n"},
        Doc{"byte order mark", "\xEF\xBB\xBF<a b=\"\xC3\xA9\">caf\xC3\xA9 \xE2\x82\xAC</a>"},
        Doc{"white space in tags", "<a\n  b = 'x'\tt=\"y\" ><c\n/></a  >"},
        Doc{"latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"},
        Doc{"document type", "<!DOCTYPE a [<!ENTITY e \"expanded\">]><a b=\"&e;\">&e; text</a>"},
        Doc{"utf-16", std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18)}),
    docName);

class RefusedLikeExpat : public ::testing::TestWithParam<Doc> {};

TEST_P(RefusedLikeExpat, AtEveryCut) {
    const std::string& doc = GetParam().xml;
    std::vector<std::string> ignored;
    ASSERT_FALSE(expatEvents(doc, ignored)) << "the case must be broken";
    // The upper bound is inclusive so that the empty document still gets its one pass, at cut 0.
    for (std::size_t cut = 0; cut <= doc.size(); ++cut) {
        QString error;
        EXPECT_FALSE(parserEvents(doc, cut, ignored, &error)) << "cut " << cut;
        EXPECT_TRUE(error.startsWith(QStringLiteral("XML error at line "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral(" of part.xml: "))) << error.toStdString();
    }
}

// For "unclosed", "empty", "only space" and "cut tag" nothing is wrong until the input ends, so
// the refusal has to come from finish().
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedLikeExpat,
    ::testing::Values(Doc{"mismatched", "<a><b></a></b>"}, Doc{"unclosed", "<a><b></b>"},
                      Doc{"empty", ""}, Doc{"only space", "  \n "}, Doc{"text outside", "<a/>junk"},
                      Doc{"two roots", "<a/><b/>"}, Doc{"text before", "junk<a/>"},
                      Doc{"unknown entity", "<a>&nbsp;</a>"}, Doc{"bad reference", "<a>&#0;</a>"},
                      Doc{"unterminated reference", "<a>&amp</a>"},
                      Doc{"lt in attribute", "<a b=\"<\"/>"},
                      Doc{"duplicate attribute", "<a b=\"1\" b=\"2\"/>"},
                      Doc{"unquoted attribute", "<a b=1/>"},
                      Doc{"attributes run together", "<a b=\"1\"c=\"2\"/>"},
                      Doc{"bad name", "<1a/>"}, Doc{"cdata outside", "<![CDATA[x]]><a/>"},
                      Doc{"late doctype", "<a><!DOCTYPE a></a>"}, Doc{"cut tag", "<a><b c=\"1\""}),
    docName);

// Errors name the line where the fault is, counted across feeds.
TEST(XmlScanner, ErrorsNameTheirLine) {
    const std::string doc = "<a>\n<b>\n\n</c>\n</a>";
    std::vector<std::string> ignored;
    // Cut 2 falls inside <a>, cut 5 inside <b>, and cut 9 right before </c>, with all three line
    // breaks in the first piece; the line count must carry over to give 4.
    for (std::size_t cut : {0u, 2u, 5u, 9u}) {
        QString error;
        ASSERT_FALSE(parserEvents(doc, cut, ignored, &error));
        EXPECT_EQ(error, QStringLiteral("XML error at line 4 of part.xml: mismatched tag"))
            << "cut " << cut;
    }
}

// A handler's own failure stops the scan at once and names the line.
TEST(XmlScanner, HandlerFailureStopsAndNamesTheLine) {
    class Stopper : public Recorder {
    public:
        void start(std::string_view name, const XmlAttrs& a) override {
            // Recording comes before the failure is set, so "<bad>" is in the list when the scan
            // stops.
            Recorder::start(name, a);
            if (name == "bad")
                failure = QStringLiteral("bad cell");
        }
    } h;
    XmlParser p(h, QStringLiteral("sheet.xml"));
    const std::string doc = "<a>\n<ok/>\n<bad/><after/></a>";
    EXPECT_FALSE(p.feed(doc.data(), qsizetype(doc.size()), true));
    EXPECT_EQ(p.error(), QStringLiteral("bad cell at line 3 of sheet.xml"));
    // The tag is self-closing, so an end event for it, or a start for <after/>, would show that
    // the scan ran on.
    EXPECT_EQ(h.events.back(), "<bad>");
}

// Long text arrives in pieces but whole, however it is cut; a huge tag is refused.
TEST(XmlScanner, LongTextAndHugeMarkup) {
    const std::string body(3 << 20, 'x');
    const std::string doc = "<a>" + body + "&amp;</a>";
    std::vector<std::string> got;
    // The cut falls inside the run of x. The reference after it must join the same text event,
    // which leaves three events: start, text, end.
    ASSERT_TRUE(parserEvents(doc, 1 << 20, got));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "text:" + body + "&");

    Recorder r;
    XmlParser p(r, QStringLiteral("part.xml"));
    // These nine bytes open an attribute value that is never closed, so everything fed afterwards
    // belongs to one unfinished tag.
    ASSERT_TRUE(p.feed("<a><b c=\"", 9));
    const std::string chunk(1 << 20, 'y');
    bool ok = true;
    // Offers up to 80 MiB and stops at the first refusal, so the test holds for any limit below
    // that total.
    for (int i = 0; i < 80 && ok; ++i)
        ok = p.feed(chunk.data(), qsizetype(chunk.size()));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p.error().endsWith(QStringLiteral("markup too long"))) << p.error().toStdString();
}

} // namespace
