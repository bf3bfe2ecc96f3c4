// Session events on the GUI thread: connect, disconnect and failure bookkeeping, the server
// commands, moderator changes and who may claim them, the join link from the voice channel, the
// voice legs, and the library's settings, capture restart and proxy.

#include "api/api_testsupport.h"
#include "foundation/test_stateengine_support.h"
#include "foundation/zbstateengine.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "net/zbproxy.h"
#include "session/participant.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "core/moderation.h"
#include "test_session_fakes.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace sessiontest;

namespace {

// Drives a TelarixClient through whole session steps and checks what it tells the library, the
// roster, the phone and its listeners. All tests but the last build the client on a FakeTelarix,
// which logs library calls as text such as "GrantPresentation(id,1)". A test plays the web service
// by calling SlotOrvSessionGuid or SlotOrvModeratorStatus, then the data server through the Event
// and QEvent methods. Effects of EventConnected and of signals need the event loop, so they are
// awaited with QTRY macros; QEventConnected and QEventPresentationGranted are checked straight
// after the call.
constexpr int kWaitMs = 60000;
// The ids are in lower case while the client reports its own in upper case, so each text
// comparison has to say which form it expects, and lookups have to work across both.
const QString kOwnCall = QStringLiteral("{a1b2c3d4-0000-4000-8000-00000000abcd}");
// Must stay equal to the clientGuid that Session() hands out: the client learns its own id from
// that answer, and the roster's own record is added with this constant.
const QString kOwnClient = QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
const QString kOther = QStringLiteral("{aaaaaaaa-1111-4111-8111-111111111111}");
const QString kOtherClient = QStringLiteral("{cccccccc-1111-4111-8111-111111111111}");

// The successful lookup answer that tests copy and adjust. It sets neither host, v nor cid, so a
// test that needs an automatic share, a voice leg or a point-to-point call sets the field itself.
// The voippin and voipip values turn up again as the second and third fields of a dial in the
// voice test.
CActiveSession Session()
{
    CActiveSession s;
    s.pin = QStringLiteral("123456789");
    s.requestedPin = s.pin;
    s.voippin = QStringLiteral("4242");
    s.voipip = QStringLiteral("10.0.0.5");
    s.title = QStringLiteral("Plan");
    s.ipdns = QStringLiteral("127.0.0.1");
    s.port = 5000;
    s.guid = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    s.clientGuid = kOwnClient;
    s.alias = QStringLiteral("Ada");
    s.s = 2;
    return s;
}

TEST(SessionEvents, ServerCommandsLockUnlockAndZap)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    QSignalSpy lock(&client, &TelarixClient::SignalLockStatus);
    QSignalSpy server(&client, &TelarixClient::SignalServerCommandReceived);
    // Traced through: "lock" gives SignalLockStatus(true) and "unlock" gives false, while "Lock"
    // with a capital is not taken as the lock command and is passed on as a general one. "zap"
    // reaches neither signal. "muteall:1" is passed on whole, with its argument still attached.
    for (const char* command : {"lock", "Lock", "zap", "unlock", "muteall:1"})
        client.EventServerCommandReceived(QString::fromLatin1(command), false);
    // The last command sent is one of the two passed on, so its arrival means the earlier ones
    // were handled too. The extra pass of the event loop then gives a surplus lock signal the
    // chance to arrive before the exact count is taken.
    QTRY_COMPARE_WITH_TIMEOUT(server.size(), 2, kWaitMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(lock.size(), 2);
    EXPECT_EQ(lock.at(0).at(0).toBool(), true);
    EXPECT_EQ(lock.at(1).at(0).toBool(), false);
    EXPECT_EQ(server.at(0).at(0).toString(), QStringLiteral("Lock"));
    EXPECT_EQ(server.at(1).at(0).toString(), QStringLiteral("muteall:1"));
    EXPECT_FALSE(client.locked());
}

TEST(SessionEvents, ConnectAndDisconnectBookkeeping)
{
    apitest::ApiEnvironment env;
    ZbStateEngine engine;
    engine.Start();
    telarix::test::StateRecorder recorder(engine);
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, &engine, FactoryOf(&fake));
    // Without a delay the automatic share follows the connect as soon as the event loop runs. This
    // and the preference below have to be in place before EventConnected, because connecting is
    // what sets off the share.
    client.SetAutoShareDelay(0);
    Pref::SetValue(QStringLiteral("pref_autoShare"), true, true, -1, false);
    // The lambda builds the answer in place: the common session with host switched on, which the
    // automatic share further down depends on. The answer alone already starts the data
    // connection, as the next checks show.
    client.SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), [] {
        CActiveSession s = Session();
        s.host = true;
        return s;
    }());
    ASSERT_TRUE(client.dataConnecting());
    EXPECT_TRUE(engine.IsConnecting(ZbStateEngine::ChannelData));
    // Lists are compared in order, so the title has to be announced before the dial-in numbers,
    // and nothing else may have been announced up to here.
    EXPECT_EQ(recorder.Take(), (QStringList{QStringLiteral("SessionTitle(Plan)"),
                                            QStringLiteral("SessionDialInNumbers(N/A,N/A)")}));
    QSignalSpy connected(&client, &TelarixClient::SignalConnected);
    QSignalSpy disconnected(&client, &TelarixClient::SignalDisconnected);

    client.EventConnected(QUuid::fromString(kOwnCall), true);
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWaitMs);
    // The id went in as a QUuid made from lower-case text and comes out of the signal as
    // upper-case text with braces. Listeners that compare it as a string have to allow for that.
    EXPECT_EQ(connected.at(0).at(0).toString(), kOwnCall.toUpper());
    EXPECT_TRUE(client.connected());
    EXPECT_FALSE(client.dataConnecting());
    EXPECT_FALSE(client.CallTimer()->isActive());
    EXPECT_TRUE(engine.IsConnected(ZbStateEngine::ChannelData));
    EXPECT_TRUE(engine.IsEncrypted(ZbStateEngine::ChannelData));
    // A host's call that is not point-to-point shares automatically: nobody presents, so the
    // own call takes the presentation right.
    QTRY_COMPARE_WITH_TIMEOUT(fake.callsOf({QStringLiteral("GrantPresentation")}).size(), 1, kWaitMs);
    EXPECT_EQ(fake.callsOf({QStringLiteral("GrantPresentation")}).at(0),
              QStringLiteral("GrantPresentation(%1,1)").arg(kOwnCall.toUpper()));

    client.EventDisconnected();
    // The session data is checked without waiting, so it must already be cleared when
    // EventDisconnected returns. The connected flag, the own call id and the moderator role are
    // read only after the signal has arrived.
    EXPECT_TRUE(client.activeSession() == CActiveSession());
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, kWaitMs);
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(client.ownCallGuid().isEmpty());
    EXPECT_FALSE(client.isModerator());
    EXPECT_FALSE(engine.IsConnected(ZbStateEngine::ChannelEither));
    const QStringList announced = recorder.Take();
    // The recorder also holds other announcements from connecting and disconnecting, so these two
    // checks look for single entries. The first argument is what changes: 1 for the connect, 0 for
    // the disconnect.
    EXPECT_TRUE(announced.contains(QStringLiteral("ConnectedData(1,1,1)"))) << announced.join(' ').toStdString();
    EXPECT_TRUE(announced.contains(QStringLiteral("ConnectedData(0,1,1)"))) << announced.join(' ').toStdString();
    // A request is refused while a lookup is running, so a pending lookup here proves that the
    // disconnect left no old call state in the way.
    client.SlotCallNow(QStringLiteral("1234"), false);
    EXPECT_TRUE(client.lookupPending()) << "a new call is accepted";
}

TEST(SessionEvents, ModeratorAnswersAndClaims)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    FakeRoster roster;
    auto* own = roster.Add(kOwnCall, kOwnClient, QStringLiteral("me"), true);
    auto* other = roster.Add(kOther, kOtherClient, QStringLiteral("Bob"));
    auto* moderator = roster.Add(QStringLiteral("{dddddddd-1111-4111-8111-111111111111}"), QString(),
                                 QStringLiteral("Mo"));
    // Index 4 is the moderator flag of the fake record. It is set here by hand, not through
    // SlotOrvModeratorStatus, so Mo looks like a moderator without having been conferred the role;
    // the refusals further down rest on that difference.
    moderator->flags[4] = true;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetRoster(&roster);
    client.SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), Session());
    // Connecting has to follow the session answer, since the own client id checked next comes from
    // that answer. No wait is needed, as this call does its work before it returns.
    client.QEventConnected(kOwnCall, false);
    ASSERT_EQ(client.ownClientGuid(), kOwnClient.toUpper());

    // Another participant made moderator: its flag, and the client command to its call.
    fake.clear();
    // The web service names a client id, but the command has to go to a call id. The client finds
    // Bob's record by the first and sends to the second, so a record missing from the roster means
    // no command.
    EXPECT_EQ(client.SlotOrvModeratorStatus(true, kOtherClient.toLower(), true), S_OK);
    EXPECT_TRUE(other->flags[4]);
    // The call's moderation takes presentation and control grants from it from now on.
    EXPECT_TRUE(client.IsConferredModerator(kOther.toLower()));
    // This list is static and outlives any one client, so an entry left behind would carry over
    // into the next session. That is why taking the role back and resetting the call state both
    // have to remove Bob.
    EXPECT_TRUE(ZB::ConferredModerators::Contains(QUuid::fromString(kOther)));
    EXPECT_EQ(fake.callsOf({QStringLiteral("SendCommand")}),
              QStringList{QStringLiteral("SendCommand(%1,c:moderator:true)").arg(kOther.toUpper())});
    // The own client id in lower case is the own change.
    fake.clear();
    // For the own id only the local role and the own record change. No command is sent, because
    // there is no other client to inform.
    EXPECT_EQ(client.SlotOrvModeratorStatus(true, kOwnClient, true), S_OK);
    EXPECT_TRUE(client.isModerator());
    EXPECT_TRUE(own->flags[4]);
    EXPECT_TRUE(fake.callsOf({QStringLiteral("SendCommand")}).isEmpty());
    // Unknown client and a failed answer change nothing.
    EXPECT_LT(client.SlotOrvModeratorStatus(true, QStringLiteral("{eeeeeeee-1111-4111-8111-111111111111}"), false), 0);
    EXPECT_EQ(client.SlotOrvModeratorStatus(false, QString(), false), E_FAIL);
    EXPECT_TRUE(client.isModerator());

    // "c:moderator" counts only from a participant the web service made moderator: a record's
    // moderator or host mark comes from that participant's own status string and proves nothing.
    EXPECT_EQ(client.ApplyModeratorCommand(kOther.toLower(), false), S_OK) << "Bob is moderator now";
    EXPECT_FALSE(client.isModerator());
    // The local user has no role at this point, so a command accepted by mistake would show as
    // isModerator() turning true.
    EXPECT_EQ(client.ApplyModeratorCommand(QStringLiteral("{99999999-1111-4111-8111-111111111111}"), true), E_FAIL);
    moderator->flags[6] = true; // "s:0000101": moderator and host by its own word
    EXPECT_EQ(client.ApplyModeratorCommand(QStringLiteral("{DDDDDDDD-1111-4111-8111-111111111111}"), true), E_FAIL);
    EXPECT_FALSE(client.isModerator());
    // Once the web service took Bob's role back, his word counts no more.
    EXPECT_EQ(client.SlotOrvModeratorStatus(true, kOtherClient, false), S_OK);
    EXPECT_EQ(client.ApplyModeratorCommand(kOther, true), E_FAIL);
    EXPECT_FALSE(client.isModerator());
    EXPECT_FALSE(ZB::ConferredModerators::Contains(QUuid::fromString(kOther)));
    // A session that ends forgets who moderated it.
    EXPECT_EQ(client.SlotOrvModeratorStatus(true, kOtherClient, true), S_OK);
    client.ResetCallState();
    EXPECT_FALSE(ZB::ConferredModerators::Contains(QUuid::fromString(kOther)));
}

TEST(SessionEvents, JoinLinkFromTheVoiceChannel)
{
    // One link and the state of the call it arrives in. A result of 0 means the link was taken and
    // a new lookup started; 1 means it was ignored and no lookup is pending.
    struct Row
    {
        const char* name;
        const char* text;
        bool pointToPoint;
        bool callUp;
        int result;
    };
    // A link counts only if all conditions hold together, and each refused row breaks one of them.
    // The first row has the host in capitals and still passes, so hosts compare without regard to
    // case. The third row begins with the right host name but goes on, so the whole host has to
    // match and not just its start.
    const Row rows[] = {
        {"own service, voice call up", "https://WWW.telarix.test/join?p=777888", true, true, 0},
        {"another host", "https://evil.example/join?p=777888", true, true, 1},
        {"host only as a prefix", "https://www.telarix.test.evil.example/join?p=777888", true, true, 1},
        {"no voice call", "https://www.telarix.test/join?p=777888", true, false, 1},
        {"conference, not point-to-point", "https://www.telarix.test/join?p=777888", false, true, 1},
        {"no code", "https://www.telarix.test/join?p=", true, true, 1},
        {"not a join link", "https://www.telarix.test/other?p=777888", true, true, 1},
        {"no scheme", "www.telarix.test/join?p=777888", true, true, 1},
    };
    apitest::ApiEnvironment env;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh objects for each row: an accepted link leaves a lookup pending, and a client in
        // that state would refuse the next row's call for another reason than the one under test.
        FakeTelarix fake;
        FakePhone phone;
        FakeSetup setup;
        setup.url = QUrl(QStringLiteral("https://www.telarix.test"));
        phone.callConnected = row.callUp;
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        client.SetPhone(&phone);
        client.SetSetup(&setup);
        CActiveSession s = Session();
        // The cid field is what pointToPoint() reports, as the check after the answer confirms.
        s.cid = row.pointToPoint;
        s.v = true;
        client.SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), s);
        EXPECT_EQ(client.pointToPoint(), row.pointToPoint);
        EXPECT_EQ(client.SlotCheckForSessionInformation(QString::fromLatin1(row.text)), row.result);
        EXPECT_EQ(client.lookupPending(), row.result == 0);
        if (row.result == 0)
            EXPECT_EQ(client.accessCode(), QStringLiteral("777888"));
    }
}

TEST(SessionEvents, VoiceLegsAndAddingVoice)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    FakePhone phone;
    FakeRoster roster;
    auto* own = roster.Add(kOwnCall, kOwnClient, QStringLiteral("me"), true);
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetPhone(&phone);
    client.SetRoster(&roster);
    QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);

    // A conference with a voice leg dials it muted for a non-host when the session says so.
    CActiveSession s = Session();
    s.v = true;
    s.moj = true;
    client.SlotCallNow(QStringLiteral("123456789"), true);
    client.SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), s);
    // A dial is logged with bars between its fields: client id, number, server, a further value
    // and the mute flag, here 1. The id is in the lower case of the session answer, while the
    // later dial has it in upper case; the comparison is exact, so the two expectations differ.
    EXPECT_EQ(phone.dials, QStringList{QStringLiteral("%1|4242|10.0.0.5|2|1").arg(kOwnClient)});
    EXPECT_EQ(fake.callsOf({QStringLiteral("Connect")}).size(), 1);

    // Adding voice to a data-only call dials the bridge with the access code.
    phone.dials.clear();
    // The first session has to be forgotten before the next SlotCallNow, or its state would still
    // count. The dial log is emptied as well, so that the data-only call can be shown to dial
    // nothing.
    client.ResetCallState();
    client.SlotCallNow(QStringLiteral("55554444"), false);
    CActiveSession data = Session();
    data.mod = true;
    data.cvn = QStringLiteral("8001");
    client.SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), data);
    EXPECT_TRUE(phone.dials.isEmpty());
    // Gives the client the access code that the dial is built from: 55554444 becomes 88955554444,
    // with 889 put in front. The cvn value set above does not appear in the dialled number.
    client.SetPinAndVoice(QStringLiteral("55554444"), true);
    EXPECT_EQ(client.SlotAddVoiceToDataCall(), 0);
    EXPECT_EQ(phone.dials, QStringList{QStringLiteral("%1|88955554444|10.0.0.5|2|0").arg(kOwnClient.toUpper())});
    // Adding voice also marks the own roster record, through flag 0, so the list reflects the new
    // voice leg.
    EXPECT_TRUE(own->flags[0]);

    // Voice-only codes: short codes with a digit are refused, a grave accent dials as typed.
    struct Row
    {
        const char* code;
        int failure;
        const char* dialled;
    };
    // The limit lies between seven and eight digits: 1234567 fails with 701 and 12345678 is
    // dialled. The third code is shorter than both but gets through because of its leading accent,
    // which is dropped, so 12 is dialled.
    const Row rows[] = {{"1234567", 701, nullptr}, {"12345678", 0, "12345678"}, {"`12", 0, "12"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        phone.dials.clear();
        failed.clear();
        client.ResetCallState();
        client.SlotCallNow(QString::fromLatin1(row.code), true);
        CActiveSession none;
        none.pin = QString::fromLatin1(row.code);
        none.requestedPin = none.pin;
        // A reply other than 0, with nothing but the typed code in the session, leads the client
        // to treat the code as voice only. SlotCallNow has to come first, since it carries the
        // wish for voice.
        client.SlotOrvSessionGuid(Orv::EOrvRsp(100), QString(), none);
        if (row.failure) {
            // The failure arrives as a signal and has to be awaited, while a dial is already in
            // the log when the slot returns. The empty dial log is therefore checked after the
            // wait.
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
            EXPECT_EQ(failed.at(0).at(0).toInt(), row.failure);
            EXPECT_TRUE(phone.dials.isEmpty());
        } else {
            ASSERT_EQ(phone.dials.size(), 1);
            EXPECT_EQ(phone.dials.at(0).section(QLatin1Char('|'), 1, 1), QString::fromLatin1(row.dialled));
            EXPECT_TRUE(client.pointToPoint());
        }
    }
}

TEST(SessionSettings, PreferencesReachTheLibraryWhenReady)
{
    apitest::ApiEnvironment env;
    struct Row
    {
        bool low, medium, good, high;
        int mask;
    };
    // The mask adds 1 for low, 2 for medium, 4 for good and 8 for high. Low and good together give
    // 1 + 4 = 5, high alone gives 8, and no choice at all gives 0 and is still sent.
    const Row rows[] = {{true, true, true, true, 15}, {false, false, false, false, 0}, {false, false, false, true, 8},
                        {true, false, true, false, 5}};
    for (const Row& row : rows) {
        FakeTelarix fake;
        FakeSetup setup;
        setup.low = row.low;
        setup.medium = row.medium;
        setup.good = row.good;
        setup.high = row.high;
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        client.SetSetup(&setup);
        // The settings go out once the event loop runs, which is why a setup handed over after
        // construction is still in time. The mask is last in the expected list, so waiting for it
        // means the seven others should be in the log as well.
        QTRY_VERIFY_WITH_TIMEOUT(!fake.callsOf({QStringLiteral("SetQualityMask")}).isEmpty(), kWaitMs);
        EXPECT_EQ(fake.callsOf({QStringLiteral("SetShareClipboard"), QStringLiteral("SetAutoRecord"),
                                QStringLiteral("SetAllowRecord"), QStringLiteral("SetUseDriver"),
                                QStringLiteral("SetUseQep"), QStringLiteral("SetUseJp2k"),
                                QStringLiteral("SetColorTolerance"), QStringLiteral("SetQualityMask")}),
                  (QStringList{QStringLiteral("SetShareClipboard(1)"), QStringLiteral("SetAutoRecord(0)"),
                               QStringLiteral("SetAllowRecord(1)"), QStringLiteral("SetUseDriver(0)"),
                               QStringLiteral("SetUseQep(1)"), QStringLiteral("SetUseJp2k(0)"),
                               QStringLiteral("SetColorTolerance(0)"),
                               QStringLiteral("SetQualityMask(%1)").arg(row.mask)}));
    }
}

TEST(SessionSettings, CaptureRestartWaitsOnATimerAndKeepsTheOrder)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetCaptureRestartDelay(50);
    QStringList order;
    client.RestartCaptureAfterWait([&](bool restarted) { order << QStringLiteral("done %1").arg(restarted); });
    // Nothing has happened yet: the wait is a timer, not a sleep on this thread.
    order << QStringLiteral("returned");
    // The event loop has not run since the request, so a restart logged here would mean that the
    // client did not wait.
    EXPECT_TRUE(fake.callsOf({QStringLiteral("RestartCapture")}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, kWaitMs);
    EXPECT_EQ(order, (QStringList{QStringLiteral("returned"), QStringLiteral("done 1")}));
    EXPECT_EQ(fake.callsOf({QStringLiteral("RestartCapture")}).size(), 1);

    // Without the library: false at once.
    client.Disconnect();
    // Both variables start with the opposite of what is expected, so the checks pass only if the
    // callback really ran and really passed false. No event loop runs in between, so the callback
    // has to be called before the function returns.
    bool result = true;
    bool ran = false;
    client.RestartCaptureAfterWait([&](bool restarted) { ran = true, result = restarted; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(result);
}

TEST(SessionSettings, ProxyFollowsTheListAndIsReported)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    fake.proxyType = 2;
    fake.proxyHost = QStringLiteral("proxy.test");
    fake.proxyPort = 3128;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    // Joined to the list's change signal, which fires once at once.
    QTRY_COMPARE_WITH_TIMEOUT(fake.callsOf({QStringLiteral("SetProxy")}).size(), 1, kWaitMs);
    // A made-up pointer that is neither null nor valid: it shows that GetProxyInfo writes its
    // output itself. It may be used only after the result has been checked.
    ZbProxyInfo* info = reinterpret_cast<ZbProxyInfo*>(1);
    ASSERT_EQ(client.GetProxyInfo(&info), S_OK);
    ASSERT_NE(info, nullptr);
    int type = 0;
    QString address, user, password;
    quint16 port = 0;
    info->GetSettings(type, address, port, user, password);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(address, QStringLiteral("proxy.test"));
    EXPECT_EQ(port, 3128);
    // On success the caller owns the returned object and has to delete it.
    delete info;
    client.Disconnect();
    EXPECT_EQ(client.SlotNetworkProxyUpdated(), E_FAIL);
    // The same marker again for the failing case: the output has to be reset to null, so that a
    // caller who goes by the pointer alone does not use an old one.
    info = reinterpret_cast<ZbProxyInfo*>(1);
    EXPECT_EQ(client.GetProxyInfo(&info), E_FAIL);
    EXPECT_EQ(info, nullptr);
}

} // namespace

namespace {

// The client and the real roster: grants and moderator answers reach the right records whatever
// the letter case of the ids, and the roster learns the local user's roles from the client.
TEST(SessionEvents, RealRosterFollowsGrantsAndModeratorAnswers)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    ParticipantListDockWidget roster(nullptr, nullptr);
    SessionRosterAccess access(&roster);
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetRoster(&access);
    // The link runs both ways: the client reaches the records through the access object, and the
    // roster asks the client for the local user's roles. Both are set before the call starts, so
    // no event finds only half of it.
    roster.SetSessionClient(&client);
    roster.SlotConnectedCall(true);
    client.SlotOrvSessionGuid(Orv::EOrvRsp(0), QString(), Session());
    client.QEventConnected(kOwnCall, false);
    // The own ids exist only after the session answer and the connect, so the local participant
    // can be added no earlier than this.
    ASSERT_GE(roster.AddLocalParticipant(client.ownCallGuid(), client.ownClientGuid(), QStringLiteral("me")), 0);
    // Bob enters with upper-case ids, and everything after this names him in lower case. A lookup
    // by plain text comparison would miss him.
    roster.SlotParticipantEnter(kOther.toUpper(), kOtherClient.toUpper(), eTerminalClient, QStringLiteral("Bob"));

    CParticipant* own = roster.OwnParticipant();
    CParticipant* bob = nullptr;
    ASSERT_NE(own, nullptr);
    ASSERT_GE(roster.FindByCall(kOther, &bob), 0);

    client.QEventPresentationGranted(kOther.toLower(), true);
    EXPECT_TRUE(bob->Flag(eFlagPresenter));
    // There is one presenter at a time: the grant to the own call also has to clear the flag on
    // Bob's record, without a separate event for him.
    client.QEventPresentationGranted(kOwnCall.toLower(), true);
    EXPECT_TRUE(own->Flag(eFlagPresenter));
    EXPECT_FALSE(bob->Flag(eFlagPresenter));

    fake.clear();
    EXPECT_EQ(client.SlotOrvModeratorStatus(true, kOtherClient.toLower(), true), S_OK);
    EXPECT_TRUE(bob->Flag(eFlagModerator));
    EXPECT_EQ(fake.callsOf({QStringLiteral("SendCommand")}).filter(QStringLiteral("c:moderator:true")).size(), 1);
    // This works only because the web service's answer just above conferred the role on Bob; the
    // same command from anyone else is refused.
    EXPECT_EQ(client.ApplyModeratorCommand(kOther, true), S_OK);
    EXPECT_TRUE(own->Flag(eFlagModerator));
    EXPECT_TRUE(client.isModerator());
}

// A capture problem makes presenting wait for the capture restart: the GUI thread goes on, and
// the library is told to present only after the restart.
TEST(SessionSettings, PresentingAfterACaptureProblemWaitsForTheRestart)
{
    apitest::ApiEnvironment env;
    ZbStateEngine engine;
    engine.Start();
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, &engine, FactoryOf(&fake));
    client.SetCaptureRestartDelay(20);
    // Being connected and holding the presentation right come first, so that the driver problem is
    // the only thing standing between the request and the presentation.
    client.QEventConnected(kOwnCall, false);
    client.QEventPresentationGranted(kOwnCall, true);
    engine.SetDriverDisabled(QStringLiteral("driver off"));
    // Drops the calls made while connecting, so the order checked at the end covers the start of
    // the presentation alone.
    fake.clear();

    EXPECT_EQ(client.SlotStartPresentation(true), S_OK);
    EXPECT_FALSE(engine.HasDriverProblem()) << "the media errors are cleared first";
    EXPECT_TRUE(fake.callsOf({QStringLiteral("RestartCapture"), QStringLiteral("StartPresentation")}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(fake.callsOf({QStringLiteral("StartPresentation")}).size(), 1, kWaitMs);
    EXPECT_EQ(fake.callsOf({QStringLiteral("ShowPresentation"), QStringLiteral("GetCanPresent"),
                            QStringLiteral("RestartCapture"), QStringLiteral("StartPresentation")}),
              (QStringList{QStringLiteral("ShowPresentation(0)"), QStringLiteral("GetCanPresent()"),
                           QStringLiteral("RestartCapture()"), QStringLiteral("StartPresentation(1)")}));
}

} // namespace

namespace {

TEST(SessionJoinLink, LinkFromTheWebServiceAddress)
{
    apitest::ApiEnvironment env;
    struct Row
    {
        const char* base;
        bool member;
        bool support;
        const char* code;
        const char* link;
    };
    // Port 80 is the default for http and disappears from the link, while 8443 stays. Support adds
    // "&support", and a user who is no member gets "&guest" after it. The last row has no code of
    // its own, so the link takes 55554444 from the call.
    const Row rows[] = {
        {"http://www.telarix.test:80", true, false, "123", "http://www.telarix.test/join?p=123"},
        {"https://www.telarix.test:8443", true, true, "123", "https://www.telarix.test:8443/join?p=123&support"},
        {"https://www.telarix.test", false, true, "9", "https://www.telarix.test/join?p=9&support&guest"},
        {"http://www.telarix.test", false, false, "", "http://www.telarix.test/join?p=55554444&guest"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        FakeTelarix fake;
        FakeSetup setup;
        setup.url = QUrl(QString::fromLatin1(row.base));
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        client.SetSetup(&setup);
        // Has to run before SetPinAndVoice: afterwards the client has a code to fall back on and
        // the link would no longer be empty.
        EXPECT_TRUE(client.BuildJoinUrl(row.member, row.support, false, QString()).isEmpty()) << "no code, no call";
        client.SetPinAndVoice(QStringLiteral("55554444"), false);
        EXPECT_EQ(client.BuildJoinUrl(row.member, row.support, true, QString::fromLatin1(row.code)),
                  QString::fromLatin1(row.link));
    }
}

} // namespace

namespace {

TEST(SessionEvents, CallRequestsRefusedBeforeAnyLookup)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);

    // An empty code: refused without a word.
    EXPECT_EQ(client.SlotCallNow(QString(), true), E_FAIL);
    // A required update comes first: 901, nothing looked up.
    bool updateRequired = true;
    // The check captures the variable by reference, so setting it to false later changes the
    // client's answer without installing a new check.
    client.SetUpdateRequiredCheck([&] { return updateRequired; });
    EXPECT_EQ(client.SlotCallNow(QStringLiteral("1234"), true), E_FAIL);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    // The first entry being 901 also shows that the empty code before it raised no failure signal,
    // since that one would have come first.
    EXPECT_EQ(failed.at(0).at(0).toInt(), 901);
    EXPECT_FALSE(client.lookupPending());
    // A second request while the first lookup runs is refused and leaves the first alone.
    updateRequired = false;
    client.SlotCallNow(QStringLiteral("1234"), true);
    ASSERT_TRUE(client.lookupPending());
    EXPECT_EQ(client.SlotCallNow(QStringLiteral("5678"), true), E_FAIL);
    EXPECT_EQ(client.accessCode(), QStringLiteral("1234"));
    // Gives a signal from the refused second request time to arrive. The count staying at 1 shows
    // that a request made during a running lookup is turned down silently, through the return
    // value only.
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.size(), 1);
}

} // namespace

// The share chooser's Record box starts unchecked: recording is the user's choice.
TEST(SessionSetupDefaultsTest, AutomaticRecordingIsOffUntilChosen)
{
    // Settings left open by an earlier test have to be closed before the temporary home is set up,
    // so that SettingsInit opens the ones in the new place.
    SettingsClose();
    telarix::test::TempConfigHome home;
    ASSERT_EQ(0, SettingsInit());
    SessionSetupDefaults setup;
    EXPECT_FALSE(setup.IsAutoRecord());
    SettingsSetValue(QStringLiteral("pref_autoRecord"), true);
    // The same object answers differently after the change, so the preference is read on each call
    // and not kept from construction.
    EXPECT_TRUE(setup.IsAutoRecord());
    Pref::Clear();
    SettingsClose();
}
