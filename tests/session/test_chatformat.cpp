// Chat text formatting: links, escaping, emoticons, display lines and line breaks.

#include "foundation/logcapture.h"
#include "session/chatformat.h"
#include "session/emoticons.h"

#include <QFile>
#include <QImage>
#include <QSet>

namespace {

// Builds the picture tag as the formatter must write it, attribute order included, since the tests
// compare whole strings. The three values go into one arg() call, which fills them in a single
// pass, so a percent sign in a code or title would not be taken for a marker.
QString Img(const QString& image, const QString& code, const QString& title)
{
    return QStringLiteral("<img src=\":/Images/Resources/%1.png\" alt=\"%2\" title=\"%3\" />").arg(image, code, title);
}

// The address stands unescaped both as target and as text: an ampersand in a query stays a plain
// "&", as the row with "?b=1&c=2" expects.
QString A(const QString& url)
{
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(url);
}

struct TextCase {
    const char* name;
    QString in;
    QString out;
    // On by default, so only the row that tests the switch has to give a fourth value.
    bool emoticons = true;
};

} // namespace

// Compares the complete output, so a change in escaping, link or picture markup shows up here.
// Only angle brackets are escaped; ampersands and quotes pass through. A link runs on to a blank,
// a "<" or a double quote, so a closing bracket and full stop after an address become part of it.
TEST(ChatFormat, FormatTextGoldenTable)
{
    QString elevenIn, elevenOut;
    // Eleven addresses take the numbering into two digits, where a replacement that took 1 for the
    // start of 11 would put the wrong link in. Both strings end in a blank, which the formatter
    // has to keep.
    for (int i = 1; i <= 11; ++i) {
        const QString url = QStringLiteral("http://h%1.example/p").arg(i);
        elevenIn += url + QLatin1Char(' ');
        elevenOut += A(url) + QLatin1Char(' ');
    }
    const TextCase cases[] = {
        {"smile", "Hi :)", "Hi " + Img("regular_smile", ":)", "Smile")},
        {"long form first", ":-) and :)",
         Img("regular_smile", ":-)", "Smile") + " and " + Img("regular_smile", ":)", "Smile")},
        {"angles escaped, nothing else", "a<b>c & \"q\" &amp;", "a&lt;b&gt;c & \"q\" &amp;"},
        {"codes are case-sensitive", ":D :-D :d",
         ":D " + Img("teeth_smile", ":-D", "Open-mouthed") + " " + Img("teeth_smile", ":d", "Open-mouthed")},
        {"no word boundaries", "abc(c)d", "abc" + Img("coffee", "(c)", "Coffee cup") + "d"},
        {"apostrophe title", ":-#", Img("47_47", ":-#", "Don't tell anyone")},
        {"multi-letter code", "(bah)(sn)", Img("70_70", "(bah)", "Black Sheep") + Img("53_53", "(sn)", "Snail")},
        {"party code stays escaped with the surprised face", "<:o)",
         "&lt;" + Img("omg_smile", ":o", "Surprised") + ")"},
        {"one address", "see http://example.com/a?b=1&c=2 now", "see " + A("http://example.com/a?b=1&c=2") + " now"},
        {"same address twice", "http://x.y http://x.y", A("http://x.y") + " " + A("http://x.y")},
        {"shorter address before a longer one", "http://x.y/a http://x.y/ab", A("http://x.y/a") + " " + A("http://x.y/ab")},
        {"longer address before a shorter one", "http://x.y/ab http://x.y/a", A("http://x.y/ab") + " " + A("http://x.y/a")},
        {"eleven addresses", elevenIn, elevenOut},
        {"trailing stop and bracket stay in the link", "(see http://x.y/z).", "(see " + A("http://x.y/z).")},
        {"address ends at <", "ftp://f.g<b>", A("ftp://f.g") + "&lt;b&gt;"},
        {"address ends at a quote", "https://s.t\"x", A("https://s.t") + "\"x"},
        {"capital scheme is no address", "HTTP://x.y", "HTTP://x.y"},
        {"other schemes are no address", "javascript:alert(1) file:///etc", "javascript:alert(1) file:///etc"},
        {"emoticon code inside an address stays in it", "http://x.y/:)(c)", A("http://x.y/:)(c)")},
        {"typed placeholder text is left alone", "q@x@e@l1 http://x.y", "q@x@e@l1 " + A("http://x.y")},
        {"switch off: codes stay, links and escaping still apply", ":) <i> http://x.y", ":) &lt;i&gt; " + A("http://x.y"),
         false},
    };
    for (const TextCase& c : cases) {
        // A new formatter for each row keeps the emoticon switch of one row from reaching the
        // next.
        ChatFormatter f;
        f.SetEmoticons(c.emoticons);
        EXPECT_EQ(f.FormatText(c.in), c.out) << c.name;
    }
}

TEST(ChatFormat, AddressesAreListedOnceAndLoggedOnce)
{
    telarix::test::LogCapture log;
    QList<ChatFormatter::UrlMatch> matches;
    // The returned list holds each distinct address once, in order of first appearance, while the
    // matches hold one entry per occurrence. Numbers start at 1 and a repeated address gets its
    // first number again, so the three matches are numbered 1, 2, 1.
    const QStringList urls = ChatFormatter::ExtractUrls(QStringLiteral("http://a.b x http://c.d http://a.b"), &matches);
    EXPECT_EQ(urls, (QStringList{"http://a.b", "http://c.d"}));
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0].number, 1);
    EXPECT_EQ(matches[1].number, 2);
    EXPECT_EQ(matches[2].number, 1);
    // The offset counts characters of the input: ten for the first address, three for " x ", ten
    // for the second and one blank make 24.
    EXPECT_EQ(matches[2].start, 24);
    // Filtering leaves out unrelated log lines; the exact comparison then shows that the repeated
    // address adds no third line.
    QStringList chatLines = log.Messages().filter(QStringLiteral("Chat URL"));
    EXPECT_EQ(chatLines, (QStringList{"Chat URL 1: http://a.b", "Chat URL 2: http://c.d"}));
}

TEST(ChatFormat, FormatLineGoldenTable)
{
    // The name holds an emoticon code to show that names are formatted like text. The colour is
    // given without "#", which the formatter adds; the two private kinds use a fixed colour
    // instead of the sender's.
    const ChatSender ann{QStringLiteral("Ann :)"), QStringLiteral("0A0B0C")};
    const QString name = "Ann " + Img("regular_smile", ":)", "Smile");
    struct Case {
        const char* name;
        ChatLineKind kind;
        QString text;
        bool raw;
        QString out;
    } cases[] = {
        {"public", ChatLineKind::Public, "hi <b>", false,
         "<font color=\"#0A0B0C\"><strong>" + name + "</strong>: hi &lt;b&gt;</font>"},
        {"private", ChatLineKind::Private, "psst", false,
         "<font color=\"#FF6666\"><i><strong>" + name + "</strong></i>: psst</font>"},
        {"private to", ChatLineKind::PrivateTo, "x", false,
         "<font color=\"#FF6666\"><i><strong>Privately to " + name + "</strong></i>: x</font>"},
        {"public copy", ChatLineKind::PublicCopy, "y", false,
         "<font color=\"#0A0B0C\"><strong>" + name + " (publicly)</strong>: y</font>"},
        {"raw text is kept", ChatLineKind::Public, "<font color=red>[Hand Raised]</font>", true,
         "<font color=\"#0A0B0C\"><strong>" + name + "</strong>: <font color=red>[Hand Raised]</font></font>"},
        {"placeholders in the text are not filled", ChatLineKind::Public, "%1 %2 %5", false,
         "<font color=\"#0A0B0C\"><strong>" + name + "</strong>: %1 %2 %5</font>"},
        {"line breaks normalised", ChatLineKind::Public, "a\nb\r\n\r\nc", false,
         "<font color=\"#0A0B0C\"><strong>" + name + "</strong>: a<br />\r\nb<br />\r\nc</font>"},
    };
    // One formatter serves all the rows, with its emoticon switch left as constructed; the picture
    // expected in the name relies on that being on.
    ChatFormatter f;
    for (const Case& c : cases) {
        QString out;
        EXPECT_EQ(f.FormatLine(out, &ann, c.text, c.kind, c.raw), 0) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
    // Starts with old content to show that a missing sender replaces the output, not appends to
    // it, and is reported by a return value of 1 where the rows above give 0.
    QString out = QStringLiteral("old");
    EXPECT_EQ(f.FormatLine(out, nullptr, QStringLiteral("x"), ChatLineKind::Public, false), 1);
    EXPECT_EQ(out, QStringLiteral("Chat from unknown removed"));
}

// Pins how runs of breaks shrink. The counts come out as if threes were folded into one first and
// pairs after that: five breaks give 1 + 2 = 3, then 2, while six give 2, then 1. A lone carriage
// return counts as a break, and an upper-case tag is left as it is.
TEST(ChatFormat, NormalizeLineBreaks)
{
    const QString br = QStringLiteral("<br />\r\n");
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"a\nb", "a" + br + "b"},
        {"a\n\nb", "a" + br + "b"},
        {"a\n\n\nb", "a" + br + "b"},
        {"a\n\n\n\nb", "a" + br + "b"},
        {"a\n\n\n\n\nb", "a" + br + br + "b"},
        {"a\n\n\n\n\n\nb", "a" + br + "b"},
        {"a\r\nb\rc", "a" + br + "b" + br + "c"},
        {"a<br/>b<br />c", "a" + br + "b" + br + "c"},
        {"a<BR>b", "a<BR>b"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatFormatter::NormalizeLineBreaks(c.in), c.out) << c.in.toStdString();
}

TEST(ChatFormat, EveryEmoticonHasADistinctCodeAndALoadablePicture)
{
    // Has to stay ahead of the picture checks: the formatter's image paths are Qt resource paths,
    // and such a path can be read only once its resource is registered.
    InitChatResources();
    const auto table = EmoticonTable();
    // Adding or removing an emoticon means changing this count too.
    ASSERT_EQ(table.size(), 68u);
    // Shared by the whole table, so a code used twice fails whether the two uses are in one row or
    // in different ones.
    QSet<QString> codes;
    for (const EmoticonRow& row : table) {
        const QString path = EmoticonFolder() + QLatin1String(row.image) + QStringLiteral(".png");
        QImage image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
        // A row keeps its codes in one string, parted by single blanks. The split keeps empty
        // parts, so stray blanks would count as empty codes and fail from the second one on.
        for (const QString& code : QString::fromLatin1(row.codes).split(QLatin1Char(' '))) {
            EXPECT_FALSE(codes.contains(code)) << code.toStdString();
            codes.insert(code);
        }
    }
    // These icons are looked up by name, apart from the emoticon table, but in the same folder. A
    // null image means the file is missing or cannot be decoded.
    for (const char* icon : {"message_add", "information", "error", "remotecontrol_not", "scroll_stop", "scroll_add",
                             "support_not", "moderate_not"})
        EXPECT_FALSE(QImage(EmoticonFolder() + QLatin1String(icon) + QStringLiteral(".png")).isNull()) << icon;
}
