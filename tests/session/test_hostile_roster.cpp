// What other participants can do to the roster and the chat dock through the data server,
// which relays whatever a participant announces: forged ids, floods of enters and lines,
// renames and markup in names. Each event costs bounded work and memory, and every record stays
// where it belongs.

#include "chattestsupport.h"
#include "eventwork.h"
#include "session/zblistmodel.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>

#include <vector>

using namespace telarix::test;

namespace {

const QString kPub = QStringLiteral("Public Chat");
const QString kMods = QStringLiteral("All Moderators");

QString Client(int n)
{
    return QStringLiteral("{c1000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

} // namespace

TEST(HostileSession, ChoosingATargetSettlesAndMarkingItReadDoesNotChooseAgain)
{
    ChatFixture f;
    f.Join(false);
    f.dock->SetChatPermissions(true, true);
    f.Enter(1, QStringLiteral("Ann"));
    f.dock->ReceiveMessage(ChatFixture::Call(1), QStringLiteral("psst"), true, false);
    ASSERT_TRUE(f.Choose(QStringLiteral("Ann")));
    // Reading the conversation changed the entry's icon; that is no new choice, so the view
    // is not rebuilt again and again.
    QSignalSpy rebuilt(f.view.document(), &QTextDocument::contentsChanged);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(0, rebuilt.size());
    // A selection in the view survives (the reply-target feature reads it).
    f.view.selectAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.view.textCursor().hasSelection());
    // An entry removed above the chosen one moves its row, not the choice.
    CParticipant* ann = nullptr;
    f.roster->FindByCall(ChatFixture::Call(1), &ann);
    f.Enter(2, QStringLiteral("Bea"));
    f.roster->SlotParticipantLeave(ChatFixture::Call(2));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(QStringLiteral("Ann"), f.dock->CurrentTarget());
    EXPECT_EQ(0, rebuilt.size());
}

TEST(HostileSession, EntersWithSomebodyElsesIdsTakeOverNoRecord)
{
    ChatFixture f;
    CParticipant* own = f.Join(false);
    f.dock->SetChatPermissions(true, true);
    CParticipant* boss = f.Enter(1, QStringLiteral("Boss"), true);
    CParticipant* pub = f.Group(kPublicChatGuid);
    CParticipant* mods = f.Group(kAllModeratorsGuid);
    ASSERT_TRUE(own && boss && pub && mods);

    struct Forged
    {
        const char* what;
        QString call;
        QString client;
    };
    const Forged cases[] = {
        {"Public Chat's ids", kPublicChatGuid, kPublicChatGuid},
        {"Public Chat's call", kPublicChatGuid, Client(50)},
        {"All Moderators' client", ChatFixture::Call(51), kAllModeratorsGuid},
        {"the own call", ChatFixture::kOwnCall, Client(52)},
        {"the own client", ChatFixture::Call(53), QStringLiteral("{0a000000-0000-0000-0000-0000000000aa}")},
        {"a moderator's client with a new call", ChatFixture::Call(54), Client(1)},
    };
    for (const Forged& c : cases) {
        f.roster->SlotParticipantEnter(c.call, c.client, eTerminalClient, QStringLiteral("Mallory"));
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kPub, pub->displayName);
        EXPECT_EQ(kPublicChatGuid, GuidText(pub->callGuid));
        EXPECT_EQ(kMods, mods->displayName);
        EXPECT_EQ(kAllModeratorsGuid, GuidText(mods->clientGuid));
        EXPECT_EQ(QStringLiteral("Me"), own->displayName);
        EXPECT_EQ(ChatFixture::kOwnCall, GuidText(own->callGuid));
        EXPECT_EQ(QStringLiteral("Boss"), boss->displayName);
        EXPECT_EQ(ChatFixture::Call(1), GuidText(boss->callGuid));
        EXPECT_TRUE(boss->moderator);
    }
    // The last one is a participant of its own, with no role taken from the record it named.
    CParticipant* mallory = nullptr;
    ASSERT_EQ(S_OK, f.roster->FindByCall(ChatFixture::Call(54), &mallory));
    EXPECT_NE(mallory, boss);
    EXPECT_FALSE(mallory->moderator);

    // Lines typed to the groups still reach everybody, and the moderators privately.
    ASSERT_TRUE(f.Choose(kPub));
    f.host.sent.clear();
    f.Type(QStringLiteral("to all"));
    EXPECT_EQ(f.host.sent, (QList<SentChat>{{QString(), QStringLiteral("to all")}}));
    ASSERT_TRUE(f.Choose(kMods));
    f.host.sent.clear();
    f.Type(QStringLiteral("to mods"));
    EXPECT_EQ(f.host.sent, (QList<SentChat>{{ChatFixture::Call(1), QStringLiteral("to mods")}}));

    // A second enter for a known call renames that call's record only.
    f.roster->SlotParticipantEnter(ChatFixture::Call(1), Client(99), eTerminalClient, QStringLiteral("Big Boss"));
    EXPECT_EQ(QStringLiteral("Big Boss"), boss->displayName);
    EXPECT_EQ(Client(1).toUpper(), GuidText(boss->clientGuid));

    // A voice leg (a record with no call yet) still becomes its owner's data record.
    CVoiceParticipant leg;
    leg.callerName = QStringLiteral("Vic");
    leg.channel = QStringLiteral("IAX2/vic-1");
    leg.clientGuid = QUuid::fromString(Client(7));
    CParticipant* vic = nullptr;
    ASSERT_TRUE(SUCCEEDED(f.roster->AddVoiceParticipant(false, leg, &vic)) && vic);
    f.roster->SlotParticipantEnter(ChatFixture::Call(7), Client(7), eTerminalClient, QStringLiteral("Vic"));
    CParticipant* vicData = nullptr;
    f.roster->FindByCall(ChatFixture::Call(7), &vicData);
    EXPECT_EQ(vic, vicData);
}

TEST(HostileSession, ARenamedTargetTakesTheChoiceAlong)
{
    ChatFixture f;
    f.Join(false);
    f.dock->SetChatPermissions(true, true);
    f.Enter(1, QStringLiteral("Bob"));
    ASSERT_TRUE(f.Choose(QStringLiteral("Bob")));
    f.Enter(1, QStringLiteral("Robert"));
    EXPECT_EQ(QStringLiteral("Robert"), f.dock->CurrentTarget());
    EXPECT_FALSE(f.Targets().contains(QStringLiteral("Bob")));
    // Somebody else now takes the old name: what the user types still goes to Robert.
    f.Enter(2, QStringLiteral("Bob"));
    f.host.sent.clear();
    f.Type(QStringLiteral("for robert"));
    EXPECT_EQ(f.host.sent, (QList<SentChat>{{ChatFixture::Call(1), QStringLiteral("for robert")}}));
}

TEST(HostileSession, NamesAreShownAsTextInHintsAndToolTips)
{
    ChatFixture f;
    f.Join(false);
    f.dock->SetChatPermissions(true, true);
    const QString name = QStringLiteral("<img src=x><b>Eve</b>");
    CParticipant* eve = f.Enter(1, name);
    ASSERT_TRUE(eve);
    ASSERT_TRUE(f.Choose(name));
    EXPECT_EQ(Qt::PlainText, f.label.textFormat());
    EXPECT_TRUE(f.label.text().contains(name));
    // A tool tip Qt reads as rich text shows the name's characters, not its markup.
    QTextDocument shown;
    shown.setHtml(f.input.toolTip());
    EXPECT_TRUE(shown.toPlainText().contains(name)) << qPrintable(f.input.toolTip());
    QModelIndex cell;
    ASSERT_TRUE(f.roster->FindParticipantCell(eve, &cell, 1));
    const QString rowTip = cell.data(Qt::ToolTipRole).toString();
    if (Qt::mightBeRichText(rowTip)) {
        shown.setHtml(rowTip);
        EXPECT_TRUE(shown.toPlainText().contains(name)) << qPrintable(rowTip);
    }
}

// A flood through the data server: thousands of enters with one name and long chat lines.
// Each event touches a bounded number of rows of the roster and of the selector and lays out
// only its own line (never the whole list or the whole view again), however many came before;
// the roster holds at most ParticipantListDockWidget::kMaxRosterRows entries besides the own
// one, and a conversation at most ChatDockWidget's history cap (256 Ki characters for the
// groups) and 500 lines in view. bench_chatflood measures the time per event.
TEST(HostileSession, FloodsOfEntersAndLinesCostBoundedWorkAndMemory)
{
    ChatFixture f;
    f.Join(false);
    f.dock->SetChatPermissions(true, true);
    ASSERT_TRUE(f.Choose(kPub));
    EventWork work;
    work.Watch(f.roster->Model());
    work.Watch(f.selector.model());
    work.Watch(f.view.document());
    const int enters = ParticipantListDockWidget::kMaxRosterRows + 300;
    for (int i = 1; i <= enters; ++i) {
        const EventWork::Scope scope(&work);
        f.roster->SlotParticipantEnter(ChatFixture::Call(i), Client(i), eTerminalClient, QStringLiteral("Spam"));
        QCoreApplication::processEvents();
    }
    // An enter adds at most its row to the list and the selector; the list's model reports a
    // layout change for each cell put into the new row (kRowLayoutChanges), never more.
    const Work entered = work.Worst();
    EXPECT_LE(entered.rowsInserted, 2) << entered;
    EXPECT_LE(entered.rowsRemoved, 2) << entered;
    EXPECT_LE(entered.rowsChanged, 8) << entered;
    EXPECT_LE(entered.resets, kRowLayoutChanges) << entered;
    EXPECT_LE(entered.charsAdded + entered.charsRemoved, 400) << entered;
    int rows = 0;
    f.roster->GetCount(&rows);
    EXPECT_LE(rows, ParticipantListDockWidget::kMaxRosterRows + 1); // and the own entry
    EXPECT_GT(rows, ParticipantListDockWidget::kMaxRosterRows - 10);
    EXPECT_LE(f.selector.count(), ParticipantListDockWidget::kMaxRosterRows + 3);
    // The names stay unique and the lowest free number is reused.
    CParticipant* spam7 = nullptr;
    ASSERT_EQ(S_OK, f.roster->FindByName(QStringLiteral("Spam (7)"), &spam7));
    f.roster->SlotParticipantLeave(GuidText(spam7->callGuid));
    f.roster->SlotParticipantLeave(ChatFixture::Call(enters - 400));
    f.roster->SlotParticipantEnter(ChatFixture::Call(enters + 1), Client(enters + 1), eTerminalClient,
                                   QStringLiteral("Spam"));
    CParticipant* again = nullptr;
    EXPECT_EQ(S_OK, f.roster->FindByName(QStringLiteral("Spam (7)"), &again));

    // Long lines full of emoticons from everybody, while Public Chat is shown: each adds its
    // own line to the view and, once the view holds its 500, lets the oldest go. (A line from a
    // call that left makes an entry for it, as an enter does.)
    const QString line = QString(QStringLiteral(":) <b>x</b> ")).repeated(40);
    work.Reset();
    for (int i = 1; i <= 600; ++i) {
        const EventWork::Scope scope(&work);
        f.dock->ReceiveMessage(ChatFixture::Call(1 + i % 50), line, false, false);
        QCoreApplication::processEvents();
    }
    const Work said = work.Worst();
    EXPECT_EQ(work.Events(), 600);
    EXPECT_GT(said.charsAdded, 0);
    EXPECT_LE(said.charsAdded, int(line.size()) + 200) << said;
    EXPECT_LE(said.charsRemoved, int(line.size()) + 200) << said;
    EXPECT_LE(said.rowsInserted, 2) << said;
    EXPECT_EQ(said.rowsRemoved, 0) << said;
    EXPECT_LE(said.resets, kRowLayoutChanges) << said;
    CParticipant* pub = f.Group(kPublicChatGuid);
    EXPECT_LE(pub->chatHistory.size(), 256 * 1024);
    EXPECT_LE(f.view.document()->blockCount(), 500);
    // Going to another conversation and back rebuilds the view from the kept history, and only
    // the lines the view keeps are laid out again.
    ASSERT_TRUE(f.Choose(QStringLiteral("Spam (1)")));
    ASSERT_TRUE(f.Choose(kPub));
    EXPECT_LE(f.view.document()->blockCount(), 500);
}
