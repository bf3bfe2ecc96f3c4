// The reply element readers and the percent-encoding of request parameters.

#include "api/orv.h"
#include "api/replyelements.h"

#include <gtest/gtest.h>

namespace {

// Element content is checked at several levels: decoded text, raw markup, integers and flags, and
// repeated elements taken off one by one. Rows of this type run the same body through the text
// reader and the raw reader, which differ in references, nested tags and inner blanks. Two further
// tests have no fixed results but hold a faster route against a plain one: the cursor against
// PopElement, and the content shortcut against the full conversion. Request parameters are covered
// at the end by the byte rules of UrlEncode.
struct TextCase
{
    const char* label;
    const char* body;
    const char* name;
    const char* text;  // GetElementText with fallback "dflt"
    const char* raw;   // GetElementRaw with fallback "dflt"
};

// Tags are found by exact text, so "<a x=\"1\">" and "<a/>" count as missing. A missing closing
// tag gives the fallback, but a closing tag that stands before the opening one gives empty text.
// In the \x escapes the next character must not be a hex digit, or it would be read as part of the
// escape.
const TextCase kTextCases[] = {
    {"plain", "<r><a>hello</a></r>", "a", "hello", "hello"},
    {"missing gives the fallback", "<r><b>x</b></r>", "a", "dflt", "dflt"},
    {"empty content is empty, not the fallback", "<r><a></a></r>", "a", "", ""},
    {"blank content is empty", "<r><a> \n\t </a></r>", "a", "", ""},
    {"surrounding blanks and line breaks trimmed", "<a>\n  two words \r\n</a>", "a", "two words", "two words"},
    {"ampersand reference decoded only by the text reader", "<a>Fish &amp; Chips</a>", "a", "Fish & Chips",
     "Fish &amp; Chips"},
    {"angle references", "<a>&lt;b&gt;</a>", "a", "<b>", "&lt;b&gt;"},
    {"numeric references", "<a>&#233;t&#xE9;</a>", "a", "\xC3\xA9t\xC3\xA9", "&#233;t&#xE9;"},
    {"quote and apostrophe references", "<a>&quot;x&quot; &apos;y&apos;</a>", "a", "\"x\" 'y'",
     "&quot;x&quot; &apos;y&apos;"},
    {"nested element: text of the inner, raw keeps tags", "<a><b>inner</b></a>", "a", "inner", "<b>inner</b>"},
    {"nested element found at depth", "<r><s><a>deep</a></s></r>", "a", "deep", "deep"},
    {"inner white space collapsed as HTML does", "<a>one  \n two</a>", "a", "one two", "one  \n two"},
    {"first occurrence wins", "<a>first</a><a>second</a>", "a", "first", "first"},
    {"name differs in case", "<A>upper</A>", "a", "dflt", "dflt"},
    {"tag with an attribute is not recognised", "<a x=\"1\">v</a>", "a", "dflt", "dflt"},
    {"tag with a blank is not recognised", "<a >v</a >", "a", "dflt", "dflt"},
    {"empty-element tag is not recognised", "<a/>", "a", "dflt", "dflt"},
    {"opening tag without closing tag", "<a>open", "a", "dflt", "dflt"},
    {"closing tag before the opening tag: empty", "</a>x<a>y", "a", "", ""},
    {"prefix of a longer name is not the element", "<ab>no</ab><a>yes</a>", "a", "yes", "yes"},
    {"non-ASCII text kept", "<a>F\xC3\xA4hre \xE2\x82\xAC 5</a>", "a", "F\xC3\xA4hre \xE2\x82\xAC 5",
     "F\xC3\xA4hre \xE2\x82\xAC 5"},
};

class ElementText : public testing::TestWithParam<TextCase>
{
};

TEST_P(ElementText, ReadsAsHtmlText)
{
    const TextCase& c = GetParam();
    const QString body = QString::fromUtf8(c.body);
    const QString name = QString::fromUtf8(c.name);
    // The fallback is passed with blanks around it while the table expects "dflt", so both readers
    // trim the fallback as well.
    EXPECT_EQ(Orv::GetElementText(name, body, QStringLiteral(" dflt ")), QString::fromUtf8(c.text));
    EXPECT_EQ(Orv::GetElementRaw(name, body, QStringLiteral(" dflt ")), QString::fromUtf8(c.raw));
}

INSTANTIATE_TEST_SUITE_P(Table, ElementText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique. Labels therefore have to differ
                             // even after every other character has become an underscore.
                             std::string name;
                             // The cast is needed because std::isalnum is undefined for negative
                             // values, which a plain char can hold.
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(ElementValues, IntegersAndFlags)
{
    struct Case
    {
        const char* content; // null: element missing
        // No row contains 77, so a 77 in the result can only be the fallback.
        int asInt;           // fallback 77
        bool asBoolDefaultTrue;
        bool asBoolDefaultFalse;
    };
    // The two readers treat odd content differently. For integers anything that isn't a whole
    // number in int range gives the fallback, so 2147483648 yields 77 and doesn't wrap. For flags
    // only missing or blank content uses the default: "1" and "true" in any case are true, and the
    // rest, even 42 or "yes", is false. "&#49;" shows that references are decoded before the value
    // is parsed. The smallest int is written as a subtraction because 2147483648 doesn't fit an
    // int literal.
    const Case cases[] = {
        {nullptr, 77, true, false},
        {"", 77, true, false},
        {"  ", 77, true, false},
        {"42", 42, false, false},
        {"-17", -17, false, false},
        {"+8", 8, false, false},
        {"1", 1, true, true},
        {"0", 0, false, false},
        {"TRUE", 1, true, true},
        {"tRuE", 1, true, true},
        {"False", 0, false, false},
        {"yes", 77, false, false},
        {"12abc", 77, false, false},
        {"1.5", 77, false, false},
        {"2147483647", 2147483647, false, false},
        {"-2147483648", -2147483647 - 1, false, false},
        {"2147483648", 77, false, false},
        {"- 5", 77, false, false},
        {"&#49;", 1, true, true},
    };
    for (const Case& c : cases) {
        const QString body = c.content ? QStringLiteral("<r><v>%1</v></r>").arg(QString::fromUtf8(c.content))
                                       : QStringLiteral("<r></r>");
        // Names the body in a failure message, since all rows share the same checks.
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(Orv::GetElementInt(QStringLiteral("v"), body, 77), c.asInt);
        EXPECT_EQ(Orv::GetElementBool(QStringLiteral("v"), body, true), c.asBoolDefaultTrue);
        EXPECT_EQ(Orv::GetElementBool(QStringLiteral("v"), body, false), c.asBoolDefaultFalse);
    }
}

TEST(ElementPop, TakesRepeatedElementsInOrder)
{
    // PopElement shortens the string it is given. It removes the element and whatever stood before
    // it, so "between" disappears with the second element. The result is trimmed but otherwise
    // raw, with inner tags and references kept.
    QString rest = QStringLiteral("<q> one </q>between<q><i>two</i></q><q>&amp;</q>tail");
    EXPECT_EQ(Orv::PopElement(QStringLiteral("q"), rest), QStringLiteral("one"));
    EXPECT_EQ(rest, QStringLiteral("between<q><i>two</i></q><q>&amp;</q>tail"));
    EXPECT_EQ(Orv::PopElement(QStringLiteral("q"), rest), QStringLiteral("<i>two</i>"));
    EXPECT_EQ(Orv::PopElement(QStringLiteral("q"), rest), QStringLiteral("&amp;"));
    EXPECT_EQ(rest, QStringLiteral("tail"));
    // With nothing left the result is empty and the string stays as it is. An empty element
    // compares equal to this result, so the two can't be told apart by the returned text alone.
    EXPECT_EQ(Orv::PopElement(QStringLiteral("q"), rest), QString());
    EXPECT_EQ(rest, QStringLiteral("tail"));

    // An element that is never closed is not taken, and its text stays in place.
    QString unclosed = QStringLiteral("<q>open but never closed");
    EXPECT_EQ(Orv::PopElement(QStringLiteral("q"), unclosed), QString());
    EXPECT_EQ(unclosed, QStringLiteral("<q>open but never closed"));
}

TEST(ElementPop, CursorAgreesWithPopElement)
{
    // Mixes the awkward cases: blanks to trim, a stray closing tag, text between elements, an
    // empty element and an unclosed one at the end.
    const QString text = QStringLiteral("<q>a</q><q> b </q></q><q>c</q>x<q></q><q>d</q><q>e");
    QString rest = text;
    // The cursor walks over the unchanged text, while PopElement cuts down its own copy.
    api::ElementCursor cursor(text);
    // Eight passes for six opening tags, so the two are still compared when fewer elements are
    // left than passes.
    for (int i = 0; i < 8; ++i) {
        const QString popped = Orv::PopElement(QStringLiteral("q"), rest);
        EXPECT_EQ(cursor.Pop(u"q").toString(), popped) << i;
        // Comparing the remainder at each step shows a difference in position at once, even if the
        // popped texts still agree.
        EXPECT_EQ(cursor.Rest().toString(), rest) << i;
    }
}

TEST(ElementDecode, PlainContentShortcutMatchesDocumentConversion)
{
    // A mix of plain content and content with references, tags, comments or special blanks, such
    // as the no-break and the ideographic space, where a shortcut could easily differ from real
    // conversion.
    const char* samples[] = {
        "plain text", "  padded  ", "two  blanks", "tab\there", "line\nbreak", "a&amp;b", "<b>bold</b>", "x > y",
        "\xC2\xA0nbsp\xC2\xA0", "\xE2\x80\xA8sep", "caf\xC3\xA9", "\xEF\xBF\xBC", "trailing >", "a;b&", "\x7f",
        "\xE3\x80\x80ideographic", "%20 + =", "<!-- c -->x", "&nbsp;", "quote \" and '",
    };
    for (const char* sample : samples) {
        const QString content = QString::fromUtf8(sample);
        // The slow conversion is the reference. The test demands agreement and doesn't fix what
        // the result is.
        EXPECT_EQ(api::DecodeElementContent(content), api::DecodeElementContentSlow(content)) << sample;
    }
}

TEST(UrlEncode, PercentEncodesEveryReservedByte)
{
    // A blank becomes %20, not the plus sign of form encoding.
    EXPECT_EQ(Orv::UrlEncode(QStringLiteral(" ")), QStringLiteral("%20"));
    EXPECT_EQ(Orv::UrlEncode(QStringLiteral("&")), QStringLiteral("%26"));
    EXPECT_EQ(Orv::UrlEncode(QStringLiteral("=")), QStringLiteral("%3D"));
    EXPECT_EQ(Orv::UrlEncode(QStringLiteral("/")), QStringLiteral("%2F"));
    // The encoding works on UTF-8 bytes, so one character can give several escapes.
    EXPECT_EQ(Orv::UrlEncode(QStringLiteral("\u00e9")), QStringLiteral("%C3%A9"));
    // The percent sign is escaped too, so text that is already encoded would be encoded a second
    // time. Encode each value exactly once.
    EXPECT_EQ(Orv::UrlEncode(QStringLiteral("+@?#%")), QStringLiteral("%2B%40%3F%23%25"));
    EXPECT_EQ(Orv::UrlEncode(QStringLiteral("AZaz09-._~")), QStringLiteral("AZaz09-._~"));
}

} // namespace
