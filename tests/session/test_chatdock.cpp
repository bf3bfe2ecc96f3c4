// The chat dock against a real roster: who can be chosen, where sent and received lines are
// filed and shown, local commands, and the input line.

#include "chattestsupport.h"

#include <QRegularExpression>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>

using namespace telarix::test;

namespace {

const QString kPub = QStringLiteral("Public Chat");
const QString kMods = QStringLiteral("All Moderators");

} // namespace

TEST(ChatDock, TargetsFollowRolesPermissionsAndPresentation)
{
    ChatFixture f;
    f.Join(false);
    f.Enter(1, QStringLiteral("Guest"));
    CParticipant* boss = f.Enter(2, QStringLiteral("Boss"), true);
    ASSERT_NE(boss, nullptr);
    // Before the session's permissions arrive only the groups and moderators can be chosen,
    // and Public Chat cannot be written to.
    EXPECT_EQ(f.Targets(), (QStringList{kPub, kMods, "--", "Boss"}));
    QTRY_COMPARE_WITH_TIMEOUT(f.dock->CurrentTarget(), kPub, 20000);
    EXPECT_FALSE(f.input.isEnabled());
    EXPECT_EQ(f.label.text(), QStringLiteral("Chat Not Allowed"));

    // Presentation rights add a guest and take it away again, also from a moderator.
    f.dock->SetPresentationGranted(ChatFixture::Call(1), true);
    EXPECT_EQ(f.Targets(), (QStringList{kPub, kMods, "--", "Boss", "Guest"}));
    f.dock->SetPresentationGranted(ChatFixture::Call(2), false);
    f.dock->SetPresentationGranted(ChatFixture::Call(1), false);
    EXPECT_EQ(f.Targets(), (QStringList{kPub, kMods, "--"}));

    // Private chat to guests rebuilds the selector with the groups first and Public Chat current.
    ASSERT_TRUE(f.Choose(kMods));
    EXPECT_EQ(f.dock->SetChatPermissions(true, true), S_OK);
    const QStringList rebuilt = f.Targets();
    EXPECT_EQ(rebuilt.mid(0, 3), (QStringList{kPub, kMods, "--"}));
    EXPECT_EQ(QSet<QString>(rebuilt.begin() + 3, rebuilt.end()), (QSet<QString>{"Guest", "Boss"}));
    QTRY_COMPARE_WITH_TIMEOUT(f.dock->CurrentTarget(), kPub, 20000);
    EXPECT_TRUE(f.input.isEnabled());
    EXPECT_EQ(f.label.text(), QStringLiteral("Enter Chat Here"));
    EXPECT_EQ(f.dock->SetChatPermissions(true, true), E_FAIL);

    // A call that connects or ends empties the selector.
    f.dock->SlotConnectedCall(true);
    EXPECT_TRUE(f.Targets().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(f.label.text(), QStringLiteral("Chat Not Allowed"), 20000);
}

TEST(ChatDock, SentLinesAreAddressedAndFiled)
{
    struct Case {
        const char* name;
        QString target;
        bool privMix;
        QList<SentChat> sent;
        // Substrings each conversation must hold (empty: the conversation stays empty).
        QString inPublic, inTarget, inBoss;
    } cases[] = {
        {"public", kPub, true, {{"", "hello"}}, "<strong>Me</strong>: hello", "", ""},
        {"private with mix", "Guest", true, {{ChatFixture::Call(1), "hello"}},
         "<i><strong>Privately to Guest</strong></i>: hello", "<i><strong>Me</strong></i>: hello", ""},
        {"private without mix", "Guest", false, {{ChatFixture::Call(1), "hello"}}, "", "<i><strong>Me</strong></i>: hello",
         ""},
        {"all moderators reach every moderator but me", kMods, true,
         {{ChatFixture::Call(2), "hello"}, {ChatFixture::Call(3), "hello"}},
         "<strong>Privately to All Moderators</strong>", "<i><strong>Me</strong></i>: hello",
         "<i><strong>Me</strong></i>: hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatFixture f;
        ChatFixture::SetBool(QStringLiteral("pref_privChatMix"), c.privMix);
        f.Join(true);
        f.dock->SetChatPermissions(true, true);
        CParticipant* guest = f.Enter(1, QStringLiteral("Guest"));
        CParticipant* boss = f.Enter(2, QStringLiteral("Boss"), true);
        f.Enter(3, QStringLiteral("Chief"), true);
        ASSERT_TRUE(f.Choose(c.target));
        f.Type(QStringLiteral("  hello \n"));
        EXPECT_EQ(f.host.sent, c.sent);
        EXPECT_TRUE(f.input.toPlainText().isEmpty());
        const QString pub = f.Group(kPublicChatGuid)->chatHistory;
        if (c.inPublic.isEmpty())
            EXPECT_TRUE(pub.isEmpty()) << pub.toStdString();
        else
            EXPECT_TRUE(pub.contains(c.inPublic)) << pub.toStdString();
        CParticipant* target = c.target == kMods ? f.Group(kAllModeratorsGuid) : guest;
        if (!c.inTarget.isEmpty())
            EXPECT_TRUE(target->chatHistory.contains(c.inTarget)) << target->chatHistory.toStdString();
        EXPECT_EQ(boss->chatHistory.contains(QStringLiteral("hello")), !c.inBoss.isEmpty());
        EXPECT_TRUE(f.view.toPlainText().contains(QStringLiteral("hello")));
    }
}

TEST(ChatDock, ReceivedLinesAreFiledShownOrMarked)
{
    ChatFixture f;
    ChatFixture::SetBool(QStringLiteral("pref_privChatMix"), true);
    f.Join(false);
    f.dock->SetChatPermissions(true, true);
    CParticipant* ann = f.Enter(1, QStringLiteral("Ann"));
    CParticipant* boss = f.Enter(2, QStringLiteral("Boss"), true);
    CParticipant* pub = f.Group(kPublicChatGuid);
    CParticipant* mods = f.Group(kAllModeratorsGuid);

    // A public line from Ann while her conversation is shown: filed into Public Chat only,
    // which is marked, and the dock turns red; choosing Public Chat shows it and clears both.
    ASSERT_TRUE(f.Choose(QStringLiteral("Ann")));
    f.dock->ReceiveMessage(ChatFixture::Call(1), QStringLiteral(" hi all :) "), false, false);
    EXPECT_TRUE(pub->chatHistory.contains(QStringLiteral("<strong>Ann</strong>: hi all <img")));
    EXPECT_TRUE(ann->chatHistory.isEmpty());
    EXPECT_FALSE(f.view.toPlainText().contains(QStringLiteral("hi all")));
    EXPECT_TRUE(f.dock->IsAlert());
    EXPECT_EQ(f.dock->palette().color(QPalette::Active, QPalette::Window), QColor(255, 0, 0));
    const QIcon before = f.selector.itemIcon(0);
    ASSERT_TRUE(f.Choose(kPub));
    EXPECT_TRUE(f.view.toPlainText().contains(QStringLiteral("hi all")));
    EXPECT_FALSE(f.dock->IsAlert());
    EXPECT_NE(f.selector.itemIcon(0).cacheKey(), before.cacheKey());

    // A private line from a moderator with the mix on: in the sender's and the moderators'
    // conversations, and in italic red in Public Chat, which is shown.
    f.dock->ReceiveMessage(ChatFixture::Call(2), QStringLiteral("psst"), true, false);
    EXPECT_TRUE(boss->chatHistory.contains(QStringLiteral("<i><strong>Boss</strong></i>: psst")));
    EXPECT_TRUE(mods->chatHistory.contains(QStringLiteral("psst")));
    EXPECT_TRUE(pub->chatHistory.contains(QStringLiteral("<font color=\"#FF6666\"><i><strong>Boss</strong></i>: psst")));
    EXPECT_TRUE(f.view.toPlainText().contains(QStringLiteral("psst")));

    // A line from someone whose conversation is not shown, while another participant's is:
    // filed, neither shown nor marked.
    ASSERT_TRUE(f.Choose(QStringLiteral("Ann")));
    f.dock->ReceiveMessage(ChatFixture::Call(2), QStringLiteral("aside"), true, false);
    EXPECT_TRUE(boss->chatHistory.contains(QStringLiteral("aside")));
    EXPECT_FALSE(f.view.toPlainText().contains(QStringLiteral("aside")));
    EXPECT_FALSE(f.dock->IsAlert());

    // With the mix off a private line stays in the sender's conversation and marks its entry.
    ASSERT_TRUE(f.Choose(kPub));
    ChatFixture::SetBool(QStringLiteral("pref_privChatMix"), false);
    f.dock->ReceiveMessage(ChatFixture::Call(1), QStringLiteral("secret"), true, false);
    EXPECT_TRUE(ann->chatHistory.contains(QStringLiteral("secret")));
    EXPECT_FALSE(pub->chatHistory.contains(QStringLiteral("secret")));
    EXPECT_FALSE(f.view.toPlainText().contains(QStringLiteral("secret")));
    EXPECT_TRUE(f.dock->IsAlert());

    // A system notice from Public Chat itself is shown while Public Chat is.
    f.dock->SetEmoticons(false);
    EXPECT_TRUE(f.view.toPlainText().contains(QStringLiteral("[emoticons disabled]")));
}

// Lines from a recording terminal are shown without the sender's template, but a terminal is a
// peer like any other: what it sends is escaped, never taken as markup.
TEST(ChatDock, TerminalLinesAreUnformattedButEscaped)
{
    ChatFixture f;
    f.Join(false);
    f.dock->SetChatPermissions(true, true);
    const QString call = ChatFixture::Call(7);
    ASSERT_EQ(f.roster->AddRecorderParticipant(call), S_OK);
    CParticipant* pub = f.Group(kPublicChatGuid);
    ASSERT_TRUE(f.Choose(kPub));
    f.dock->ReceiveMessage(call, QStringLiteral("<a href=\"file:///etc/passwd\">look</a> :)"), false, false);
    EXPECT_TRUE(pub->chatHistory.contains(QStringLiteral("&lt;a href=&quot;file:///etc/passwd&quot;&gt;look&lt;/a&gt; :)")))
        << pub->chatHistory.toStdString();
    EXPECT_FALSE(pub->chatHistory.contains(QStringLiteral("<strong>")));
    EXPECT_TRUE(f.view.toPlainText().contains(QStringLiteral("<a href=\"file:///etc/passwd\">look</a> :)")));
    EXPECT_FALSE(f.view.toHtml().contains(QStringLiteral("href=\"file:")));
}

TEST(ChatDock, UnknownSenderGetsOneEarlyChatEntry)
{
    ChatFixture f;
    f.Join(false);
    const QString stranger = QStringLiteral("{EE000000-0000-0000-0000-000000000001}");
    f.dock->ReceiveMessage(stranger, QStringLiteral("first"), true, false);
    f.dock->ReceiveMessage(stranger.toLower(), QStringLiteral("second"), true, false);
    CParticipant* early = f.Group(stranger);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->displayName, QStringLiteral("Early Chat"));
    EXPECT_EQ(GuidText(early->clientGuid), kEarlyChatClientGuid);
    EXPECT_TRUE(early->chatHistory.contains(QStringLiteral("first")));
    EXPECT_TRUE(early->chatHistory.contains(QStringLiteral("second")));
    CParticipant* other = nullptr;
    EXPECT_EQ(f.roster->FindByName(QStringLiteral("Early Chat (1)"), &other), E_FAIL);
}

TEST(ChatDock, LocalCommandsNeedAModerator)
{
    struct Case {
        const char* name;
        bool moderator;
        QString target;
        QString text;
        QList<SentChat> sent;
        QStringList toAll;
        QStringList toModerators;
        QStringList commands;
        bool emoticons;
    } cases[] = {
        {"emoticons off by a guest is swallowed", false, kPub, ".EMOTICONS OFF", {}, {}, {}, {}, true},
        {"emoticons off by a moderator", true, kPub, ".Emoticons Off", {{"", ".Emoticons Off"}}, {}, {}, {}, false},
        {"debug line by a guest is swallowed", false, kMods, "##dbg version", {}, {}, {}, {}, true},
        {"debug line to everybody", true, kPub, "##dbg version", {{"", "##dbg version"}}, {}, {}, {}, true},
        {"debug line to the moderators", true, kMods, "##DBG x", {}, {}, {"##DBG x"}, {}, true},
        {"debug line to one participant", true, "Ann", "##dbg x", {{ChatFixture::Call(1), "##dbg x"}}, {}, {}, {}, true},
        {"version of everybody", true, kPub, "?VERSION", {}, {"##dbg version"}, {}, {"version"}, true},
        {"version of the moderators", true, kMods, "?version", {}, {}, {"##dbg version"}, {}, true},
        {"version by a guest is swallowed", false, kPub, "?version", {}, {}, {}, {}, true},
        {"anything else is chat", false, kPub, "?versions", {{"", "?versions"}}, {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatFixture f;
        f.Join(c.moderator);
        f.dock->SetChatPermissions(true, true);
        f.Enter(1, QStringLiteral("Ann"));
        ASSERT_TRUE(f.Choose(c.target));
        f.Type(c.text);
        EXPECT_EQ(f.host.sent, c.sent);
        EXPECT_EQ(f.host.toAll, c.toAll);
        EXPECT_EQ(f.host.toModerators, c.toModerators);
        EXPECT_EQ(f.host.commands, c.commands);
        EXPECT_EQ(f.dock->Emoticons(), c.emoticons);
        if (!c.commands.isEmpty())
            EXPECT_EQ(f.host.replies, (QList<SentChat>{{"", "KN1 on Linux"}}));
    }
}

TEST(ChatDock, TypedTextStaysUntilATargetIsFound)
{
    ChatFixture f;
    f.Join(false);
    f.dock->SetChatPermissions(true, true);
    f.Enter(1, QStringLiteral("Ann"));
    // Blank input sends nothing and keeps what is there.
    EXPECT_EQ(f.Type(QStringLiteral("  \n ")), E_FAIL);
    EXPECT_EQ(f.input.toPlainText(), QStringLiteral("  \n "));
    // The chosen participant left the roster: nothing to send to, the text is kept.
    ASSERT_TRUE(f.Choose(QStringLiteral("Ann")));
    CParticipant* ann = nullptr;
    f.roster->FindByName(QStringLiteral("Ann"), &ann);
    f.roster->DeleteParticipant(ann);
    EXPECT_EQ(f.Type(QStringLiteral("are you there?")), E_FAIL);
    EXPECT_EQ(f.input.toPlainText(), QStringLiteral("are you there?"));
    EXPECT_TRUE(f.host.sent.isEmpty());
}

TEST(ChatDock, InputHeightAndScrollMode)
{
    ChatFixture f;
    for (const auto& [height, input] : {std::pair{199, 30}, {200, 40}, {400, 80}}) {
        QResizeEvent event(QSize(200, height), QSize(200, 100));
        QCoreApplication::sendEvent(f.dock.get(), &event);
        EXPECT_EQ(f.input.maximumHeight(), input) << height;
    }
    EXPECT_TRUE(f.scroll.isChecked());
    EXPECT_TRUE(f.dock->AutoScroll());
    f.scroll.click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.dock->AutoScroll(), 20000);
    EXPECT_FALSE(SettingsGetBool(QStringLiteral("mem_chatScroll"), true, false));
}

// A line longer than one session packet holds reaches the others as several lines, each within
// the packet, never cut inside a character, and together the whole text.
TEST(ChatDock, ALineLongerThanAPacketGoesAsSeveralLines)
{
    struct Case
    {
        const char* name;
        QString text;
        int pieces;
    } cases[] = {
        {"short", QStringLiteral("hello"), 1},
        {"two-byte characters without a blank", QString(5000, QChar(0x00E9)), 3},
        {"words", QStringLiteral("lorem ipsum ").repeated(700).trimmed(), 3},
        {"characters outside the basic plane", QString::fromUcs4(U"\U0001F600").repeated(2500), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatFixture f;
        f.Join(false);
        f.dock->SetChatPermissions(true, true);
        ASSERT_TRUE(f.Choose(kPub));
        f.Type(c.text);
        ASSERT_EQ(f.host.sent.size(), c.pieces);
        QString joined;
        for (const SentChat& sent : f.host.sent) {
            EXPECT_LE(sent.text.toUtf8().size(), 4000);
            EXPECT_FALSE(sent.text.isEmpty());
            EXPECT_FALSE(sent.text.back().isHighSurrogate());
            joined += sent.text;
        }
        EXPECT_EQ(joined, c.text);
    }
}


// A conversation shown while long lines keep arriving: the view keeps about what the
// conversation's history keeps, not hundreds of long lines, so each new line is laid out
// against a bounded document; the newest line is always there.
TEST(ChatDock, TheViewKeepsNoMoreThanTheShownConversation)
{
    struct Case {
        const char* name;
        bool isPrivate;
        int cap;
    };
    const Case cases[] = {{"Public Chat", false, 256 * 1024}, {"a private conversation", true, 32 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatFixture f;
        f.Join(false);
        f.dock->SetChatPermissions(true, true);
        CParticipant* ann = f.Enter(1, QStringLiteral("Ann"));
        ASSERT_NE(ann, nullptr);
        ASSERT_TRUE(f.Choose(c.isPrivate ? QStringLiteral("Ann") : kPub));
        const QString words = QStringLiteral("word :) http://a.example/ ").repeated(150);
        for (int i = 0; i < 100; ++i)
            f.dock->ReceiveMessage(ChatFixture::Call(1), words + QStringLiteral("line%1").arg(i), c.isPrivate, false);
        const QTextDocument* document = f.view.document();
        EXPECT_LE(document->characterCount(), c.cap);
        EXPECT_GT(document->characterCount(), c.cap / 2);
        EXPECT_TRUE(document->lastBlock().text().endsWith(QStringLiteral("line99")));
        // The view starts with a whole line and still holds every line the history holds.
        const QString first = document->firstBlock().text();
        EXPECT_TRUE(first.startsWith(QStringLiteral("Ann"))) << first.left(40).toStdString();
        const int firstShown = first.mid(first.lastIndexOf(QStringLiteral("line")) + 4).toInt();
        CParticipant* conversation = c.isPrivate ? ann : f.Group(kPublicChatGuid);
        const QRegularExpressionMatch kept =
            QRegularExpression(QStringLiteral("line(\\d+)</font>")).match(conversation->chatHistory);
        ASSERT_TRUE(kept.hasMatch());
        EXPECT_LE(firstShown, kept.captured(1).toInt());
    }
}
