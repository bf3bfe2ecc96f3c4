// The roster's records, indexes, flags, status strings, data-session road and reset.

#include "roster_fakes.h"

#include <QThread>

#include <memory>
#include <vector>

using namespace rostertest;


// Each case enters a new record, puts its sixteen flags into a start state, applies one status
// string and compares the whole set. A character's position, counted from 0, is the flag's index.
// Order matters because setting one flag can change another: with sixteen ones, position 7 (hand
// raised) is set and then cleared again when position 8 (hand accepted) follows.
TEST_F(RosterFixture, StatusStringsSetFlagsInTheirOrderButNeverWhichTerminalARecordIs)
{
    // `start` and `expected` are complete sets of sixteen characters, while `status` may be
    // shorter, empty, or hold characters other than 0 and 1.
    struct Case
    {
        const char* name;
        QString start;
        QString status;
        QString expected;
    };
    // Positions 11 and 12 are the recorder and player marks, so they stay 0 in the first two cases
    // although both strings carry a 1 there. In "x0y1z" the start has 2, 3 and 4 set: y clears 2,
    // the 1 keeps 3 and z clears 4, which leaves 3 alone.
    const Case cases[] = {
        {"all ones: every flag but the terminal marks; an accepted hand is no longer raised",
         QStringLiteral("0010000000000000"), QStringLiteral("1111111111111111"), QStringLiteral("1111111011100111")},
        {"a peer claiming to be the recorder or the player", QStringLiteral("0010000000000000"),
         QStringLiteral("0010000000011000"), QStringLiteral("0010000000000000")},
        {"two characters: only the first two flags", QStringLiteral("1010000000000110"), QStringLiteral("01"),
         QStringLiteral("0110000000000110")},
        {"presenting right withdrawn and given back in one string", QStringLiteral("0011000001000000"),
         QStringLiteral("0011000000000000"), QStringLiteral("0011000000000000")},
        {"any character but 1 clears", QStringLiteral("0011100000000000"), QStringLiteral("x0y1z"),
         QStringLiteral("0001000000000000")},
        {"an empty string changes nothing", QStringLiteral("0111000000000000"), QString(),
         QStringLiteral("0111000000000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset drops the previous case's record, so the same GUIDs and name can enter again
        // without merging into it or getting a " (1)" suffix.
        roster->SlotConnectedCall(false);
        roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("Ann"));
        CParticipant* p = ByName(QStringLiteral("Ann"));
        ASSERT_NE(p, nullptr);
        SetRaw(p, c.start);
        EXPECT_EQ(roster->ApplyStatusString(Guid(1), c.status), S_OK);
        EXPECT_EQ(FlagString(p), c.expected);
    }
    // No record with this call was entered, so there is nothing to apply the string to and the
    // result is a failure, unlike an empty string for a known call, which succeeds.
    EXPECT_EQ(roster->ApplyStatusString(Guid(99), QStringLiteral("1")), E_FAIL);
}

// Who presents and who controls is what the session's grants said: a peer's own status string
// claiming both marks cannot take them from the participants who hold them.
TEST_F(RosterFixture, AStatusStringNeverTakesThePresenterOrControllerMarkFromItsHolder)
{
    // Ann must hold both marks before Mal's string arrives: a mark that nobody holds is taken from
    // the string, as the last part of the test shows.
    roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("Ann"));
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Mal"));
    CParticipant* ann = ByName(QStringLiteral("Ann"));
    CParticipant* mal = ByName(QStringLiteral("Mal"));
    ASSERT_TRUE(ann && mal);
    ASSERT_EQ(roster->SetParticipantFlagByCall(Guid(1), eFlagPresenter, true), S_OK);
    ASSERT_EQ(roster->SetParticipantFlagByCall(Guid(1), eFlagController, true), S_OK);

    // Sixteen ones claim every flag at once. The result is still S_OK: the two held marks are
    // passed over and the rest of the string applies, so the return value does not tell a caller
    // that a claim was ignored.
    EXPECT_EQ(roster->ApplyStatusString(Guid(2), QString(16, QLatin1Char('1'))), S_OK);
    EXPECT_TRUE(ann->Flag(eFlagPresenter));
    EXPECT_TRUE(ann->Flag(eFlagController));
    EXPECT_FALSE(mal->Flag(eFlagPresenter));
    EXPECT_FALSE(mal->Flag(eFlagController));
    EXPECT_TRUE(mal->Flag(eFlagModerator)) << "the other marks still show what the peer says of itself";

    // Once nobody holds the marks, a participant's own string shows them again.
    ASSERT_EQ(roster->SetParticipantFlagByCall(Guid(1), eFlagPresenter, false), S_OK);
    ASSERT_EQ(roster->SetParticipantFlagByCall(Guid(1), eFlagController, false), S_OK);
    // Six characters cover positions 0 to 5, with the presenter at 3 and the controller at 5. The
    // positions after them keep what the earlier string of sixteen ones left there.
    EXPECT_EQ(roster->ApplyStatusString(Guid(2), QStringLiteral("000101")), S_OK);
    EXPECT_TRUE(mal->Flag(eFlagPresenter));
    EXPECT_TRUE(mal->Flag(eFlagController));
}

// Look-ups compare GUIDs by value, not by text, so letter case, braces and surrounding blanks must
// not matter. The test goes through the call index, the client index, the remembered presenter and
// the playback terminal, since each of them has to follow the same rule.
TEST_F(RosterFixture, GuidTextsAreFoundInAnyFormInWhichTheyArrive)
{
    const QString upper = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    const QString client = QStringLiteral("{11112222-3333-4444-5555-666677778888}");
    // The record enters with lower-case text, as a QUuid prints it.
    roster->SlotParticipantEnter(upper.toLower(), client.toLower(), eTerminalClient, QStringLiteral("Ann"));
    CParticipant* ann = ByName(QStringLiteral("Ann"));
    ASSERT_NE(ann, nullptr);

    // The braced text has 38 characters, so mid(1, 36) cuts off just the two braces. The last form
    // adds a blank on either side of the braced text.
    const QStringList forms = {upper, upper.toLower(), upper.mid(1, 36), upper.mid(1, 36).toLower(),
                               QStringLiteral(" ") + upper + QStringLiteral(" ")};
    for (const QString& form : forms) {
        SCOPED_TRACE(form.toStdString());
        EXPECT_EQ(ByCall(form), ann);
        const QString clientForm = form == upper ? client : client.toLower();
        CParticipant* byClient = nullptr;
        EXPECT_EQ(roster->FindByClient(clientForm, &byClient), S_OK);
        EXPECT_EQ(byClient, ann);
    }
    for (const QString& bad : {QString(), QStringLiteral("not a guid"), upper.left(20)}) {
        // The out pointer starts as a non-null dummy, so finding nullptr afterwards proves that a
        // failed look-up writes it. Callers may therefore test the pointer as well as the result.
        // The dummy must never be dereferenced.
        CParticipant* none = reinterpret_cast<CParticipant*>(1);
        EXPECT_EQ(roster->FindByCall(bad, &none), E_FAIL);
        EXPECT_EQ(none, nullptr);
    }
    // The two failures differ: an empty call text gives E_UNEXPECTED, while text that names no
    // record gives E_FAIL.
    EXPECT_EQ(roster->SetParticipantFlagByCall(QString(), eFlagPresenter, true), E_UNEXPECTED);
    EXPECT_EQ(roster->SetParticipantFlagByCall(QStringLiteral("nobody"), eFlagPresenter, true), E_FAIL);

    // The presenter is remembered in one form, so a grant given in another form still takes
    // the right from the previous holder.
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Bob"));
    // Ann is granted the right by bare lower-case text and Bob by braced lower-case text. If the
    // roster kept the holder as the text it was given, it could miss Ann when Bob takes over and
    // leave two presenters.
    EXPECT_EQ(roster->SetParticipantFlagByCall(upper.mid(1, 36).toLower(), eFlagPresenter, true), S_OK);
    EXPECT_EQ(roster->SetParticipantFlagByCall(Guid(2).toLower(), eFlagPresenter, true), S_OK);
    EXPECT_FALSE(ann->presenter);
    EXPECT_TRUE(ByName(QStringLiteral("Bob"))->presenter);

    // The playback terminal is in no index, yet found in any letter case, with S_FALSE.
    ASSERT_EQ(roster->AddPlayerParticipant(Guid(3)), S_OK);
    CParticipant* terminal = nullptr;
    // S_FALSE is a success code, so SUCCEEDED() accepts it. A caller that must tell the terminal
    // from an ordinary participant has to compare with S_OK or ask IsPlayerCall.
    EXPECT_EQ(roster->FindByCall(Guid(3).toLower(), &terminal), S_FALSE);
    EXPECT_EQ(terminal, roster->PlayerParticipant());
    EXPECT_EQ(roster->IsPlayerCall(Guid(3).toLower()), S_OK);
}

// Runs the same handover for both exclusive flags: A gets the flag, then B gets it, and the setter
// itself must clear it on A. The caller never clears the old holder.
TEST_F(RosterFixture, OnlyOneRecordHoldsPresenterAndOneHoldsControl)
{
    for (int index : {int(eFlagPresenter), int(eFlagController)}) {
        SCOPED_TRACE(index);
        roster->SlotConnectedCall(false);
        roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("A"));
        roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("B"));
        CParticipant* a = ByName(QStringLiteral("A"));
        CParticipant* b = ByName(QStringLiteral("B"));
        ASSERT_EQ(roster->SetParticipantFlag(a, index, true), S_OK);
        // Written straight to the field, so no signal or flag rule runs. The spies are created
        // after it and after A's grant, so they count the handover to B alone.
        a->remoteSupport = true;
        QSignalSpy updates(roster.get(), &ParticipantListDockWidget::SignalParticipantUpdate);
        QSignalSpy actions(roster.get(), &ParticipantListDockWidget::SignalUpdateActionsWidget);
        ASSERT_EQ(roster->SetParticipantFlag(b, index, true), S_OK);
        EXPECT_FALSE(a->Flag(index));
        EXPECT_TRUE(b->Flag(index));
        // Losing the presenter right also loses remote support; losing control does not.
        EXPECT_EQ(a->remoteSupport, index != eFlagPresenter);
        // Two changes are announced for one call, one for the record that loses the flag and one
        // for the record that gains it. Views that redraw by signal depend on the first one to
        // remove the old holder's mark.
        EXPECT_EQ(updates.count(), 2);
        EXPECT_EQ(actions.count(), 2);
        EXPECT_EQ(actions.at(0).at(0).toBool(), false);
        // Setting it again changes nothing and announces nothing.
        EXPECT_EQ(roster->SetParticipantFlag(b, index, true), S_FALSE);
        EXPECT_EQ(updates.count(), 2);
    }
}

// Uses a record that belongs to no roster, so what is checked here is done by
// CParticipant::SetFlag alone, without signals, broadcasts or the handover between records.
TEST_F(RosterFixture, FlagRulesOfTheRecord)
{
    CParticipant p(false, QStringLiteral("Ann"));
    // Indexes run from 0 to 15. The values just outside on both sides are refused with E_FAIL.
    EXPECT_EQ(p.SetFlag(16, true), E_FAIL);
    EXPECT_EQ(p.SetFlag(-1, true), E_FAIL);

    // Leaving the voice bridge mutes, also when the flag itself does not change.
    p.SetFlag(eFlagOnVoice, true);
    p.SetFlag(eFlagMuted, false);
    EXPECT_EQ(p.SetFlag(eFlagOnVoice, false), S_OK);
    EXPECT_TRUE(p.muted);
    // Unmuting through the field recreates a record that is off the bridge but not muted. The next
    // call returns S_FALSE because the flag was already off, yet it mutes, so the side effect must
    // come before any early return for an unchanged flag.
    p.muted = false;
    EXPECT_EQ(p.SetFlag(eFlagOnVoice, false), S_FALSE);
    EXPECT_TRUE(p.muted);

    // Rights that go take what depends on them.
    SetRaw(&p, QStringLiteral("0001110001000110"));
    p.SetFlag(eFlagCanModerate, false);
    p.SetFlag(eFlagCanControl, false);
    EXPECT_EQ(p.SetFlag(eFlagCanPresent, false), S_FALSE);
    EXPECT_EQ(FlagString(&p), QStringLiteral("0000000000000000"));

    // An accepted hand is no longer raised.
    p.SetFlag(eFlagHandRaised, true);
    p.SetFlag(eFlagHandAccepted, true);
    EXPECT_FALSE(p.handRaised);

    // The client kind follows the data and voice presence.
    EXPECT_EQ(p.clientKind, eClientKindKestrane);
    // The channel is filled before the flag because the kind is expected to be right as soon as
    // SetFlag returns. On voice without data gives a phone. The client info fields below are
    // likewise set before the data flag, which turns the same record into a Java developer client.
    p.channel = QStringLiteral("SIP/1");
    p.SetFlag(eFlagOnVoice, true);
    EXPECT_EQ(p.clientKind, eClientKindPhone);
    p.clientInfo3 = QStringLiteral("1.6");
    p.clientInfo4 = QStringLiteral("JavaDEVELOPER");
    p.SetFlag(eFlagInData, true);
    EXPECT_EQ(p.clientKind, eClientKindJavaDeveloper);
}

// The own status goes out through the window, whose fake records the receiver of each sending. An
// empty receiver stands for a broadcast.
TEST_F(RosterFixture, OnlyChangesOfTheOwnEntrySendTheOwnStatus)
{
    // Set before the own entry is added, because AddLocalParticipant takes the moderator mark from
    // the session. Set later, it would not be among the three changes counted below.
    session.moderator = true;
    ASSERT_EQ(roster->AddLocalParticipant(Guid(1), Guid(1, 0xC), QStringLiteral("Me")), S_OK);
    // moderator, canModerate and canControl changed: one broadcast each.
    EXPECT_EQ(window.statusSentTo, QStringList({QString(), QString(), QString()}));
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Bob"));
    // Forgets the three sendings from the own entry, so that the next check sees only what Bob's
    // change causes.
    window.statusSentTo.clear();
    roster->SetParticipantFlag(ByName(QStringLiteral("Bob")), eFlagHandRaised, true);
    EXPECT_TRUE(window.statusSentTo.isEmpty());
    roster->SetParticipantFlag(roster->OwnParticipant(), eFlagHandRaised, true);
    EXPECT_EQ(window.statusSentTo, QStringList({QString()}));
    // A second own entry in the same call is refused; the first stays.
    EXPECT_EQ(roster->AddLocalParticipant(Guid(3), Guid(3, 0xC), QStringLiteral("Me again")), E_FAIL);
    EXPECT_EQ(roster->OwnParticipant(), ByName(QStringLiteral("Me")));
}

// A record has two names: `name` is the trimmed name asked for, `displayName` is the one shown and
// looked up, made unique when another record has it.
TEST_F(RosterFixture, UniqueNamesAndRenames)
{
    QString name;
    // The reserved names are refused in any letter case and also with something after them, as
    // "BRIMLET 2" and "ServerLink-eu" show. On refusal the out text stays empty.
    for (const QString& refused : {QString(), QStringLiteral("brimlet"), QStringLiteral("BRIMLET 2"),
                                   QStringLiteral("ServerLink-eu")}) {
        EXPECT_EQ(roster->MakeUniqueName(refused, &name), E_FAIL);
        EXPECT_TRUE(name.isEmpty());
    }
    roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("Ann"));
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Cy"));
    CParticipant* ann = ByName(QStringLiteral("Ann"));

    struct Case
    {
        QString newName;
        HRESULT result;
        QString name;
        QString displayName;
    };
    // The cases run in this order on one record, each starting from the names the previous one
    // left. "ANN" differs from "Ann" in letter case only and changes nothing. "Cy" is already
    // taken, so the shown name becomes "Cy (1)". The reserved "serverlink" is stored in `name`,
    // but the shown name stays as it was.
    const Case cases[] = {
        {QStringLiteral("ANN"), S_FALSE, QStringLiteral("Ann"), QStringLiteral("Ann")},
        {QStringLiteral("  Bob "), S_OK, QStringLiteral("Bob"), QStringLiteral("  Bob ")},
        {QStringLiteral("Cy"), S_OK, QStringLiteral("Cy"), QStringLiteral("Cy (1)")},
        {QStringLiteral("serverlink"), S_OK, QStringLiteral("serverlink"), QStringLiteral("Cy (1)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName.toStdString());
        EXPECT_EQ(roster->RenameParticipant(ann, c.newName), c.result);
        EXPECT_EQ(ann->name, c.name);
        EXPECT_EQ(ann->displayName, c.displayName);
        EXPECT_EQ(ByName(c.displayName), ann);
        QModelIndex cell;
        // Column 1 holds the shown name. The name look-up and the model must both follow a rename,
        // or a row would show a name that can no longer be found.
        ASSERT_TRUE(roster->FindParticipantCell(ann, &cell, 1));
        EXPECT_EQ(cell.data().toString(), c.displayName);
    }
    EXPECT_EQ(roster->RenameParticipant(nullptr, QStringLiteral("x")), E_FAIL);
}

// Checks that repeated entries for one call reuse the first record, and that announcements, rows
// and the separate recorder and player terminals follow from that.
TEST_F(RosterFixture, DataSessionEntriesMergeInsteadOfDoubling)
{
    QSignalSpy enters(roster.get(), &ParticipantListDockWidget::SignalParticipantEnter);
    QSignalSpy inits(roster.get(), &ParticipantListDockWidget::SignalInit);
    ASSERT_EQ(roster->AddLocalParticipant(Guid(1), Guid(1, 0xC), QStringLiteral("Me")), S_OK);
    // The own entry is announced by SignalInit and not by SignalParticipantEnter, so receivers
    // that want every participant need both signals.
    EXPECT_EQ(inits.count(), 1);
    EXPECT_EQ(enters.count(), 0);

    // The same participant twice; the chat dock's groups twice; a participant without client.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Bob")), S_OK);
        roster->SlotParticipantEnter(kPublicChatGuid, kPublicChatGuid, eTerminalPseudo, QStringLiteral("Public Chat"));
        roster->SlotParticipantEnter(kAllModeratorsGuid.toLower(), kAllModeratorsGuid, eTerminalPseudo,
                                     QStringLiteral("All Moderators"));
    }
    roster->SlotParticipantEnter(Guid(3), QString(), eTerminalClient, QStringLiteral("Cy"));
    // Bob, the two chat groups and Cy make four. The second round adds none, even though one
    // group's call arrives in lower case.
    EXPECT_EQ(enters.count(), 4);
    EXPECT_EQ(roster->Model()->rowCount(), 3); // Me, Bob, Cy: the groups have no row
    EXPECT_NE(ByCall(kPublicChatGuid), nullptr);
    EXPECT_EQ(ByName(QStringLiteral("Public Chat (1)")), nullptr);
    EXPECT_EQ(ByCall(Guid(3)), ByName(QStringLiteral("Cy")));

    // Terminals: entering twice keeps the first, another call replaces it; never a row.
    ASSERT_EQ(roster->AddPlayerParticipant(Guid(8)), S_OK);
    CParticipant* player = roster->PlayerParticipant();
    EXPECT_EQ(roster->AddPlayerParticipant(Guid(8).toLower()), S_FALSE);
    EXPECT_EQ(roster->PlayerParticipant(), player);
    EXPECT_EQ(roster->AddPlayerParticipant(Guid(9)), S_OK);
    EXPECT_EQ(roster->PlayerParticipant()->callGuid, QUuid::fromString(Guid(9)));
    EXPECT_TRUE(roster->PlayerParticipant()->player);
    ASSERT_EQ(roster->AddRecorderParticipant(Guid(10)), S_OK);
    EXPECT_TRUE(roster->RecorderParticipant()->recorder);
    EXPECT_EQ(roster->Model()->rowCount(), 3);
    // The recorder has call 10, so a removal that names call 8 is refused and leaves it in place.
    // Only the matching call clears the pointer.
    EXPECT_EQ(roster->RemoveRecorderParticipant(Guid(8)), E_FAIL);
    EXPECT_EQ(roster->RemoveRecorderParticipant(Guid(10)), S_OK);
    EXPECT_EQ(roster->RecorderParticipant(), nullptr);

    // Leaving: an unknown call changes nothing; a known one is announced, then gone.
    QSignalSpy leaves(roster.get(), &ParticipantListDockWidget::SignalParticipantLeave);
    EXPECT_EQ(roster->SlotParticipantLeave(Guid(42)), E_FAIL);
    EXPECT_EQ(roster->SlotParticipantLeave(Guid(2).toLower()), S_OK);
    EXPECT_EQ(leaves.count(), 1);
    EXPECT_EQ(ByName(QStringLiteral("Bob")), nullptr);
    EXPECT_EQ(roster->Model()->rowCount(), 2);
}

// The own entry must be left out of both chats, whichever way its record came into being, so each
// case makes it differently and then expects the same messages.
TEST_F(RosterFixture, ChatToEachAndToModeratorsNeverAddressesTheOwnEntry)
{
    struct Case
    {
        const char* name;
        bool ownVoiceFirst;
    };
    for (const Case& c : {Case{"own entry made by the data session", false},
                          Case{"own entry merged into its earlier voice leg", true}}) {
        SCOPED_TRACE(c.name);
        // Repeats the fixture's tear-down and set-up inside the loop, with new fakes in between,
        // so that no record, chat or session state passes from one case to the next.
        TearDown();
        window = FakeMainWindow();
        session = FakeSessionClient();
        session.moderator = true;
        SetUp();
        // The voice record carries the client GUID that AddLocalParticipant uses next, and this is
        // what lets the two merge. The checks on `me` then make sure the merged record got the
        // local, data and moderator marks that a voice leg alone lacks.
        if (c.ownVoiceFirst)
            roster->AddVoiceParticipant(false, VoiceRecord(QStringLiteral("$:"), QString(), QStringLiteral("IAX2/me"),
                                                           Guid(1, 0xC)));
        ASSERT_EQ(roster->AddLocalParticipant(Guid(1), Guid(1, 0xC), QStringLiteral("Me")), S_OK);
        CParticipant* me = roster->OwnParticipant();
        ASSERT_NE(me, nullptr);
        EXPECT_TRUE(me->local);
        EXPECT_TRUE(me->inData);
        EXPECT_TRUE(me->moderator);
        roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Mod"));
        roster->SetParticipantFlag(ByName(QStringLiteral("Mod")), eFlagModerator, true);
        roster->SlotParticipantEnter(Guid(3), Guid(3, 0xC), eTerminalClient, QStringLiteral("Guest"));
        // A telephone caller has no call to chat with.
        roster->AddVoiceParticipant(false, VoiceRecord(QString(), QStringLiteral("5550100"), QStringLiteral("SIP/p-1")));

        window.chats.clear();
        EXPECT_EQ(roster->SendChatToEach(QStringLiteral("hi")), S_OK);
        using Chat = std::pair<QString, QString>;
        // Messages go out in the order of entry. The own entry is a moderator too, so its absence
        // from the second list shows that it is skipped for being local and not for lacking the
        // mark.
        EXPECT_EQ(window.chats, (QList<Chat>{{Guid(2), QStringLiteral("hi")}, {Guid(3), QStringLiteral("hi")}}));
        window.chats.clear();
        EXPECT_EQ(roster->SendChatToModerators(QStringLiteral("mods")), S_OK);
        EXPECT_EQ(window.chats, (QList<Chat>{{Guid(2), QStringLiteral("mods")}}));
    }
}

// Fills every kind of place a record can be kept in: own entry, data participant, voice leg,
// player and recorder. One reset must then empty them all.
TEST_F(RosterFixture, EndOfCallResetEmptiesEverythingSilently)
{
    roster->SetLogDetails(true);
    roster->AddLocalParticipant(Guid(1), Guid(1, 0xC), QStringLiteral("Me"));
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Bob"));
    roster->AddVoiceParticipant(false, VoiceRecord(QString(), QStringLiteral("5550100"), QStringLiteral("SIP/p-1")));
    roster->AddPlayerParticipant(Guid(3));
    roster->AddRecorderParticipant(Guid(4));
    QSignalSpy leaves(roster.get(), &ParticipantListDockWidget::SignalParticipantLeave);
    roster->SlotConnectedCall(false);
    EXPECT_EQ(leaves.count(), 0);
    EXPECT_EQ(roster->Model()->rowCount(), 0);
    // Only the rows go; the five columns stay, so the view keeps its layout for the next call.
    EXPECT_EQ(roster->Model()->columnCount(), 5);
    EXPECT_EQ(roster->TotalCount() + roster->DataCount() + roster->VoiceCount(), 0);
    EXPECT_EQ(roster->OwnParticipant(), nullptr);
    EXPECT_EQ(roster->PlayerParticipant(), nullptr);
    EXPECT_EQ(roster->RecorderParticipant(), nullptr);
    for (const QString& call : {Guid(1), Guid(2), Guid(3), Guid(4)})
        EXPECT_EQ(ByCall(call), nullptr);
    EXPECT_EQ(ByName(QStringLiteral("5550100")), nullptr);
    CParticipant* none = nullptr;
    // The voice leg entered without any GUID, so the call look-ups above cannot show whether it is
    // gone. Its name and its channel have to be checked separately.
    EXPECT_EQ(roster->FindByChannel(QStringLiteral("sip/p-1"), &none), E_FAIL);
    // A new own entry is accepted in the next call.
    EXPECT_EQ(roster->AddLocalParticipant(Guid(5), Guid(5, 0xC), QStringLiteral("Me")), S_OK);
}

// Receivers of the roster's signals and of its model's changes may look records up: the
// roster's lock must not be held while they run. The probe looks up from another thread, so a
// lock still held shows as a look-up that cannot finish, not as a hang of the test.
TEST_F(RosterFixture, LookupsFromReceiversAreNotBlockedByTheRostersLock)
{
    int blocked = 0;
    int probes = 0;
    // Workers that could not finish are joined after the roster has let go of its lock.
    std::vector<std::unique_ptr<QThread>> stuck;
    auto probe = [&] {
        ++probes;
        // The null out pointer asks only whether the name exists. What counts is that the look-up
        // returns at all, since it needs the lock that the emitting thread might still hold.
        std::unique_ptr<QThread> worker(QThread::create([&] { roster->FindByName(QStringLiteral("Ann"), nullptr); }));
        worker->start();
        if (!worker->wait(30000)) {
            ++blocked;
            // Destroying a QThread that is still running ends the process, so a blocked worker is
            // kept alive here instead of being dropped at the end of the probe.
            stuck.push_back(std::move(worker));
        }
    };
    // The three records enter before any receiver is connected, so none of these entries is probed
    // and the later announcement has exactly three records to report.
    roster->AddLocalParticipant(Guid(1), Guid(1, 0xC), QStringLiteral("Me"));
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Ann"));
    roster->SlotParticipantEnter(Guid(3), Guid(3, 0xC), eTerminalClient, QStringLiteral("Bob"));

    // The chat dock's own slot also looks up on the GUI thread, as its slots do.
    int foundDuringAnnouncement = 0;
    QObject::connect(roster.get(), &ParticipantListDockWidget::SignalParticipantEnter, roster.get(), [&](CParticipant* p) {
        probe();
        if (blocked)
            return; // a look-up here would never return
        CParticipant* again = nullptr;
        // Each announced record must already be found under its own call, and as the same object.
        // A record announced before it was indexed would fail here.
        if (SUCCEEDED(roster->FindByCall(GuidText(p->callGuid), &again)) && again == p)
            ++foundDuringAnnouncement;
    });
    QObject::connect(roster.get(), &ParticipantListDockWidget::SignalParticipantLeave, roster.get(), [&] { probe(); });
    QObject::connect(roster->Model(), &QAbstractItemModel::rowsAboutToBeRemoved, roster.get(), [&] { probe(); });

    roster->ReannounceParticipants();
    EXPECT_EQ(foundDuringAnnouncement, 3);
    roster->SlotParticipantLeave(Guid(3));
    roster->SlotConnectedCall(false);
    for (const auto& worker : stuck)
        worker->wait();
    // A lower bound and not an exact count. It proves that the receivers did run, since `blocked`
    // would also be 0 if no signal had reached them.
    EXPECT_GE(probes, 3 + 3 + 2);
    EXPECT_EQ(blocked, 0);
}

TEST_F(RosterFixture, ViewAndParticipantListInterface)
{
    EXPECT_EQ(view->participantList, roster.get());
    EXPECT_EQ(roster->Model()->columnCount(), 5);
    EXPECT_EQ(roster->Model()->rowCount(), 0);
    EXPECT_EQ(view->iconSize(), QSize(12, 12));
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(roster->Model()->flags(QModelIndex()), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("Ann"));
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("Bob"));
    // The cast to QObject first makes qobject_cast look the interface up through the meta-object,
    // as a caller holding only a QObject does. Without the interface being declared to Qt, the
    // result would be null.
    IParticipantList* list = qobject_cast<IParticipantList*>(static_cast<QObject*>(roster.get()));
    ASSERT_EQ(list, roster.get());
    int count = -1;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    CParticipant* p = nullptr;
    // Positions count from 0 in order of entry, so 1 is Bob. A position past the end fails and
    // also overwrites the pointer, which still held Bob, with nullptr.
    EXPECT_EQ(list->GetParticipant(1, &p), S_OK);
    EXPECT_EQ(p, ByName(QStringLiteral("Bob")));
    EXPECT_EQ(list->GetParticipant(7, &p), E_FAIL);
    EXPECT_EQ(p, nullptr);

    // The dock's floating state reaches the view (queued from the dock's own signal).
    Q_EMIT roster->topLevelChanged(true);
    // The call is queued, so the view hears of it only when the event loop runs. The macro keeps
    // processing events until the list matches or 30 seconds have passed.
    QTRY_COMPARE_WITH_TIMEOUT(view->floatingCalls, QList<bool>({true}), 30000);
    EXPECT_EQ(ParticipantListDockWidget::Instance(), roster.get());
    // The web-service client delivers caller-directory replies to the slot of this name.
    EXPECT_GE(roster->metaObject()->indexOfMethod("SlotOrvFour11(bool,QString,CFour11)"), 0);
}
