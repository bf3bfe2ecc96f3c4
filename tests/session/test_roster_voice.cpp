// The voice-bridge road: callers, merging with data-session records, leaving, the own mute
// state and the caller directory.

#include "roster_fakes.h"

using namespace rostertest;

// The cases share one roster, so their order matters: the third caller becomes Phone (1) because
// the second already holds Phone.
TEST_F(RosterFixture, TelephoneCallersAreNamedAndLookedUp)
{
    struct Case
    {
        const char* name;
        CVoiceParticipant record;
        QString displayName;
        // True when the caller id should be sent to the caller directory; the cases without an id
        // expect no request.
        bool lookup;
    };
    const Case cases[] = {
        {"a caller id on a SIP line", VoiceRecord(QString(), QStringLiteral(" 5550100 "), QStringLiteral("Sip/line-1")),
         QStringLiteral("5550100"), true},
        {"no caller id on a SIP line", VoiceRecord(QString(), QString(), QStringLiteral("sip/line-2")),
         QStringLiteral("Phone"), false},
        {"a second one", VoiceRecord(QString(), QString(), QStringLiteral("SIP/line-3")), QStringLiteral("Phone (1)"),
         false},
        {"no caller id elsewhere", VoiceRecord(QString(), QString(), QStringLiteral("IAX2/x-4")),
         QStringLiteral("KN4 Voice"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture collects lookups across cases, so the list is emptied to show just what this
        // caller caused.
        lookups.clear();
        CParticipant* p = nullptr;
        // ASSERT, because p is dereferenced right after and would still be null if the call
        // failed.
        ASSERT_EQ(roster->AddVoiceParticipant(false, c.record, &p), S_OK);
        EXPECT_EQ(p->displayName, c.displayName);
        EXPECT_TRUE(p->onVoice);
        EXPECT_EQ(p->clientKind, eClientKindPhone);
        CParticipant* byChannel = nullptr;
        // Channels match without regard to letter case: the caller stored with Sip/line-1 is found
        // by sip/line-1.
        EXPECT_EQ(roster->FindByChannel(c.record.channel.toLower(), &byChannel), S_OK);
        EXPECT_EQ(byChannel, p);
        // The request carries the caller id as the record holds it, while the display name is
        // trimmed. The channel goes out in upper case, SIP/LINE-1 for the first case.
        if (c.lookup)
            EXPECT_EQ(lookups, (QList<std::pair<QString, QString>>{{c.record.callerId, c.record.channel.toUpper()}}));
        else
            EXPECT_TRUE(lookups.isEmpty());
    }
    EXPECT_EQ(roster->VoiceCount(), 4);
    // A caller id that merely begins with serverlink is refused too, here with a digit after it.
    EXPECT_EQ(roster->AddVoiceParticipant(false, VoiceRecord(QString(), QStringLiteral("serverlink9"),
                                                             QStringLiteral("SIP/z"))),
              E_UNEXPECTED);
}

// The display name is put together from the reply: first and last name or the caller name, then
// the number in brackets, "at" the company or "in" the country. The tool tip lists the filled
// fields, one to a line. Without a name in the reply, after a failed lookup or for someone in the
// data session, the row keeps 5550100.
TEST_F(RosterFixture, CallerDirectoryRepliesNameTheCaller)
{
    struct Case
    {
        const char* name;
        CFour11 entry;
        bool success;
        // Marks the caller as a data-session member before the reply arrives; the tool tip is then
        // still filled but the name stays.
        bool inData;
        QString displayName;
        QString toolTip;
    };
    auto entry = [](QString cnam, QString fname, QString lname, QString number, QString company, QString country,
                    QString city = QString()) {
        CFour11 e;
        e.cnam = cnam;
        e.fname = fname;
        e.lname = lname;
        e.number = number;
        e.company = company;
        e.country = country;
        e.city = city;
        return e;
    };
    const QString n = QStringLiteral("5550100");
    const Case cases[] = {
        {"first and last name with the number",
         entry({}, QStringLiteral("Ann"), QStringLiteral("Lee"), n, {}, {}), true, false,
         QStringLiteral("Ann Lee (5550100)"),
         QStringLiteral("number:'5550100'\nfirst name:'Ann'\nlast name:'Lee'")},
        {"caller name and company", entry(QStringLiteral("ACME DESK"), {}, {}, {}, QStringLiteral("Acme"), {}), true,
         false, QStringLiteral("ACME DESK at Acme"), QStringLiteral("caller-name:'ACME DESK'\ncompany:'Acme'")},
        {"last name and country, city bare", entry({}, {}, QStringLiteral("Lee"), {}, {}, QStringLiteral("PL"),
                                                   QStringLiteral("Gdansk")),
         true, false, QStringLiteral("Lee in PL"), QStringLiteral("last name:'Lee'\ncity:Gdansk\ncountry:PL")},
        {"no name at all", entry({}, {}, {}, n, {}, {}), true, false, n, QStringLiteral("number:'5550100'")},
        {"a failed lookup", entry(QStringLiteral("X"), {}, {}, {}, {}, {}), false, false, n, QString()},
        {"a caller already in the data session keeps the name", entry(QStringLiteral("X"), {}, {}, {}, {}, {}), true,
         true, n, QStringLiteral("caller-name:'X'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same channel and number. Reporting the call as disconnected first lets
        // each start with a caller named 5550100 instead of one renamed by the case before.
        roster->SlotConnectedCall(false);
        CParticipant* p = nullptr;
        ASSERT_EQ(roster->AddVoiceParticipant(false, VoiceRecord(QString(), n, QStringLiteral("SIP/line-1")), &p), S_OK);
        if (c.inData)
            roster->SetParticipantFlag(p, eFlagInData, true);
        // The reply finds its caller by channel, given in upper case as the lookup sent it,
        // although the record was added as SIP/line-1.
        roster->SlotOrvFour11(c.success, QStringLiteral("SIP/LINE-1"), c.entry);
        EXPECT_EQ(p->displayName, c.displayName);
        QModelIndex cell;
        // Column 1 carries both the name and the tool tip, so the view is checked as well as the
        // record.
        ASSERT_TRUE(roster->FindParticipantCell(p, &cell, 1));
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), c.displayName);
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), c.toolTip);
    }
    // A reply for a caller who left meanwhile finds nothing.
    EXPECT_EQ(roster->SlotOrvFour11(true, QStringLiteral("SIP/GONE"), CFour11()), E_FAIL);
}

TEST_F(RosterFixture, VoiceLegOfAConferenceClientMergesWithItsDataRecord)
{
    roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("Ann"));
    CParticipant* ann = ByName(QStringLiteral("Ann"));
    roster->SetParticipantFlag(ann, eFlagInData, true);
    // Attached after Ann has entered, so the zero below means that the voice leg announced nobody
    // new.
    QSignalSpy enters(roster.get(), &ParticipantListDockWidget::SignalParticipantEnter);

    // The leg shares Ann's client id, Guid(1, 0xC), which ties it to her record; its own name "$:"
    // does not replace hers.
    const CVoiceParticipant leg = VoiceRecord(QStringLiteral("$:"), QString(), QStringLiteral("IAX2/ann-1"), Guid(1, 0xC));
    EXPECT_EQ(roster->AddVoiceParticipant(false, leg), S_OK);
    EXPECT_EQ(enters.count(), 0);
    EXPECT_EQ(roster->Model()->rowCount(), 1);
    EXPECT_EQ(ann->displayName, QStringLiteral("Ann"));
    EXPECT_TRUE(ann->onVoice);
    EXPECT_FALSE(ann->muted);

    // A state record whose channel differs only in letter case changes nothing.
    CVoiceParticipant sameChannel = leg;
    sameChannel.channel = sameChannel.channel.toLower();
    // S_FALSE reports that nothing changed, and the stored channel keeps its first spelling.
    EXPECT_EQ(roster->ApplyVoiceRecord(sameChannel, ann), S_FALSE);
    EXPECT_EQ(ann->channel, leg.channel);

    // Muted by the bridge.
    CVoiceParticipant muted = leg;
    muted.muted = true;
    roster->UpdateVoiceParticipant(muted);
    EXPECT_TRUE(ann->muted);

    // Leaving the bridge while still in the data session keeps the record and its row.
    QSignalSpy leaves(roster.get(), &ParticipantListDockWidget::SignalParticipantLeave);
    // Just the voice flag is cleared. The mute state and the channel stay as the bridge last gave
    // them, so neither tells whether someone is on the line.
    EXPECT_EQ(roster->RemoveVoiceParticipant(leg), S_OK);
    EXPECT_FALSE(ann->onVoice);
    EXPECT_TRUE(ann->muted);
    EXPECT_EQ(ann->channel, leg.channel);
    EXPECT_EQ(leaves.count(), 0);
    EXPECT_EQ(roster->Model()->rowCount(), 1);

    // A voice-only caller who leaves goes altogether; an unknown one changes nothing.
    const CVoiceParticipant phone = VoiceRecord(QString(), QStringLiteral("5550100"), QStringLiteral("SIP/p-1"));
    // This record has no client id to tie it to a data participant, so voice is all that holds it
    // in the list.
    roster->AddVoiceParticipant(false, phone);
    EXPECT_EQ(roster->RemoveVoiceParticipant(phone), S_OK);
    EXPECT_EQ(leaves.count(), 1);
    EXPECT_EQ(roster->Model()->rowCount(), 1);
    EXPECT_EQ(roster->RemoveVoiceParticipant(phone), E_FAIL);
    // Ann still has a channel but is not counted, since she has left the bridge.
    EXPECT_EQ(roster->VoiceCount(), 0);
}

TEST_F(RosterFixture, TheBridgeDecidesTheOwnMuteState)
{
    roster->AddLocalParticipant(Guid(1), Guid(1, 0xC), QStringLiteral("Me"));
    // The window is already unmuted, so the SetMic call expected after the leg arrives cannot come
    // from a difference with the window; the roster compares the record with its own entry.
    window.micMuted = false;
    const CVoiceParticipant leg = VoiceRecord(QStringLiteral("$:"), QString(), QStringLiteral("IAX2/me-1"), Guid(1, 0xC),
                                              false);
    roster->AddVoiceParticipant(false, leg);
    CParticipant* me = roster->OwnParticipant();
    EXPECT_TRUE(me->onVoice);
    // The record said unmuted while the entry was still muted: the microphone is set to it.
    EXPECT_EQ(window.setMicCalls, QList<bool>({false}));
    CVoiceParticipant muted = leg;
    muted.muted = true;
    roster->UpdateVoiceParticipant(muted);
    // The list keeps earlier calls, so this also shows that the update caused exactly one more.
    EXPECT_EQ(window.setMicCalls, QList<bool>({false, true}));
    EXPECT_TRUE(window.micMuted);
    EXPECT_TRUE(me->muted);
}
