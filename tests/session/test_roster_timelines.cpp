// Scripted session timelines replayed against the roster, each compared with a dump of the
// list model (rows with icons, colours, fonts, role columns and the records' flags) and with
// the enter and leave announcements the chat dock would have seen.

#include "roster_fakes.h"

#include <functional>

using namespace rostertest;

namespace {

using Step = std::function<void(RosterFixture&)>;

// A whole timeline is built before its first step runs, so the step factories here copy their
// arguments into the closure; a reference to a temporary such as Guid(1) would be dead by then.
// The roster is reached through f at run time, because the replay loop makes a new one for each
// timeline.
Step Voice(const CVoiceParticipant& record)
{
    return [record](RosterFixture& f) { f.roster->AddVoiceParticipant(false, record); };
}
Step Enter(const QString& call, const QString& client, const QString& alias)
{
    return [=](RosterFixture& f) { f.roster->SlotParticipantEnter(call, client, eTerminalClient, alias); };
}
Step Own(const QString& call, const QString& client, const QString& name)
{
    return [=](RosterFixture& f) { f.roster->AddLocalParticipant(call, client, name); };
}
Step Status(const QString& call, const QString& status)
{
    return [=](RosterFixture& f) { f.roster->ApplyStatusString(call, status); };
}
Step Leave(const QString& call)
{
    return [=](RosterFixture& f) { f.roster->SlotParticipantLeave(call); };
}
// The placeholder's client id is a fixed constant, so the call id is what links it to the sender's
// later Enter. In the second timeline both steps use Guid(2) as the call, and one row named Bob
// remains.
Step EarlyChat(const QString& call)
{
    return [=](RosterFixture& f) {
        CParticipantInfo info;
        info.name = QStringLiteral("Early Chat");
        info.terminalType = eTerminalPseudo;
        info.clientGuid = QUuid::fromString(kEarlyChatClientGuid);
        info.callGuid = QUuid::fromString(call);
        f.roster->AddDataParticipant(false, info);
    };
}
Step Player(const QString& call)
{
    return [=](RosterFixture& f) { f.roster->AddPlayerParticipant(call); };
}
Step Recorder(const QString& call)
{
    return [=](RosterFixture& f) { f.roster->AddRecorderParticipant(call); };
}
// Changes the fake session client and not the roster, so it has to stand before the steps whose
// outcome depends on it.
Step Moderator(bool on)
{
    return [=](RosterFixture& f) { f.session.moderator = on; };
}

// The expected lines are the rows in model order, then the title, then the enter and leave totals.
// They are compared as one text, so an extra row or a changed order fails just like a wrong flag.
struct Timeline
{
    const char* name;
    std::vector<Step> steps;
    QStringList expected;
};

} // namespace

TEST_F(RosterFixture, ScriptedTimelinesGiveTheExpectedList)
{
    const QString bridgeLeg = QStringLiteral("IAX2/bridge-0001");
    // In the third timeline the names go out as Ann, Ann (1) and Ann (2). When the first leaves,
    // the others keep their suffixes, and the fourth takes the freed plain name and stands last.
    // In the fourth timeline the status text for Cy sets positions 11 and 12, counted from 0, and
    // the dump shows both cleared. The fifth expects one enter and one leave for a single
    // remaining row, because the voice entry gives way to the own one.
    const std::vector<Timeline> timelines = {
        {"voice leg first, then the same client enters the data session",
         {Voice(VoiceRecord(QStringLiteral("$:"), QString(), bridgeLeg, Guid(1, 0xC))),
          Enter(Guid(1), Guid(1, 0xC), QStringLiteral("Ann")), Status(Guid(1), QStringLiteral("1100000000000000"))},
         {QStringLiteral("Ann|microphone2|blue|-|''|5|1100000000000000"), QStringLiteral("Participant List 1/1/1"),
          QStringLiteral("enter:1 leave:0")}},
        {"a chat line before its sender, then the sender enters",
         {EarlyChat(Guid(2)), Enter(Guid(2), Guid(2, 0xC), QStringLiteral("Bob")),
          Status(Guid(2), QStringLiteral("0100000000000000"))},
         {QStringLiteral("Bob|blank|black|-|''|5|0100000000000000"), QStringLiteral("Participant List 1/1/0"),
          QStringLiteral("enter:1 leave:0")}},
        {"three participants with one name, the first leaves, a fourth comes",
         {Enter(Guid(3), Guid(3, 0xC), QStringLiteral("Ann")), Enter(Guid(4), Guid(4, 0xC), QStringLiteral("Ann")),
          Enter(Guid(5), Guid(5, 0xC), QStringLiteral("Ann")), Leave(Guid(3)),
          Enter(Guid(6), Guid(6, 0xC), QStringLiteral("Ann"))},
         {QStringLiteral("Ann (1)|blank|-|-|''|5|0010000000000000"),
          QStringLiteral("Ann (2)|blank|-|-|''|5|0010000000000000"),
          QStringLiteral("Ann|blank|-|-|''|5|0010000000000000"), QStringLiteral("Participant List 3/0/0"),
          QStringLiteral("enter:4 leave:1")}},
        {"playback and recording terminals beside people; a peer claims to be the recorder",
         {Moderator(true), Own(Guid(7), Guid(7, 0xC), QStringLiteral("Me")), Player(Guid(8)), Player(Guid(8)),
          Recorder(Guid(9)), Enter(Guid(10), Guid(10, 0xC), QStringLiteral("Cy")),
          Status(Guid(10), QStringLiteral("0100000000011000"))},
         {QStringLiteral("Me|blank|-|Lucida Grande 11 italic|' '|4|0110100000000110 local"),
          QStringLiteral("Cy|blank|black|-|''|5|0100000000000000"), QStringLiteral("Participant List 2/2/0"),
          QStringLiteral("enter:1 leave:0")}},
        {"the own voice leg is reported before the data session connects",
         {Voice(VoiceRecord(QStringLiteral("$:"), QString(), bridgeLeg, Guid(11, 0xC), true)),
          Own(Guid(11), Guid(11, 0xC), QStringLiteral("Me"))},
         {QStringLiteral("Me|microphone2_off|blue|-|''|5|1110000000000110 local"),
          QStringLiteral("Participant List 1/1/1"), QStringLiteral("enter:1 leave:1")}},
        {"members of the service itself never become participants",
         {Enter(Guid(12), Guid(12, 0xC), QStringLiteral("BrimletRelay")),
          Enter(Guid(13), Guid(13, 0xC), QStringLiteral("serverLink-7")),
          Voice(VoiceRecord(QStringLiteral("KN4"), QStringLiteral("5551234"), QStringLiteral("SIP/x-1"))),
          Voice(VoiceRecord(QStringLiteral("Zed"), QStringLiteral("none"), QStringLiteral("SIP/x-2"))),
          Voice(VoiceRecord(QStringLiteral("Zed"), QStringLiteral("serverlink"), QStringLiteral("SIP/x-3")))},
         {QStringLiteral("Participant List"), QStringLiteral("enter:0 leave:0")}},
    };

    for (const Timeline& timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        // A fresh roster and session client for each timeline.
        TearDown();
        // Resetting the fakes between TearDown and SetUp keeps state such as Moderator(true) out
        // of the next timeline. GoogleTest itself calls SetUp before the body and TearDown after
        // it, so this order also keeps the two balanced.
        session = FakeSessionClient();
        window = FakeMainWindow();
        SetUp();
        // The spies are bound to the roster SetUp has just made, and must be in place before the
        // first step or early announcements would go uncounted.
        QSignalSpy enters(roster.get(), &ParticipantListDockWidget::SignalParticipantEnter);
        QSignalSpy leaves(roster.get(), &ParticipantListDockWidget::SignalParticipantLeave);
        for (const Step& step : timeline.steps)
            step(*this);
        QStringList dump = Dump();
        dump << QStringLiteral("enter:%1 leave:%2").arg(enters.count()).arg(leaves.count());
        // EXPECT rather than ASSERT lets the remaining timelines run after a mismatch.
        EXPECT_EQ(dump.join(QLatin1Char('\n')).toStdString(), timeline.expected.join(QLatin1Char('\n')).toStdString());
    }
}
