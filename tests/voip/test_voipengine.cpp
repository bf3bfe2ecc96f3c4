// The VoIP engine's own rules: device choice by name and by index, the account overrides,
// local sounds, the library reports it turns into signals and log lines, the voice formats of
// a speed class, registration at the scripted registrar with the password kept out of the log,
// and the phone controller's bookkeeping.

#include "phonetestsupport.h"
#include "test_iax2support.h"

#include "foundation/log.h"
#include "foundation/logcapture.h"

#include <QSignalSpy>

#include <cstring>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

// An engine whose device table is given by the test instead of the sound hardware.
class TableEngine : public CIax
{
public:
    // Stands in for the hardware scan: hands the current rows to the engine, so a test changes the
    // device table by setting rows before the next rescan. The change signal goes out before any
    // reselection.
    int RescanDevices(bool reselect) override
    {
        // Counted so that a test can prove a lookup caused exactly one rescan.
        ++rescans;
        ReplaceDeviceTable(rows, -1, -1, -1);
        Q_EMIT SignalVoipDeviceListsChanged();
        // Reselection needs a non-empty table. The final true allows approximate names, which is
        // how a preferred "speakers" ends up on "Speakers (USB)".
        if (reselect && !rows.empty())
            SelectDevices(m_mic.preferredName, m_speaker.preferredName, m_ringer.preferredName, true);
        return 0;
    }
    // Writes the fallback indices straight into the three roles; a role takes its fallback when a
    // negative index is requested for it.
    void setRoleDefaults(int mic, int speaker, int ringer)
    {
        m_mic.defaultIndex = mic;
        m_speaker.defaultIndex = speaker;
        m_ringer.defaultIndex = ringer;
    }
    // Stores the name only. Nothing is selected until a rescan with reselect set looks the name up
    // in the table.
    void setPreferredSpeaker(const QString& name) { m_speaker.preferredName = name; }

    std::vector<AudioDeviceEntry> rows;
    int rescans = 0;
};

// Builds one table entry, with the same text in both name fields. In capabilities, bit 1 puts the
// device in the microphone list and bit 2 in the speaker list, so 3 puts it in both.
AudioDeviceEntry row(const char* name, int capabilities)
{
    return AudioDeviceEntry{QString::fromUtf8(name), QString::fromUtf8(name), capabilities, 0};
}

// Gives each test its own settings and a library set to file audio. m_home is constructed before
// SetUp runs and destroyed after TearDown, so it exists for as long as the settings are open.
class VoipEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on settings
        // that did not open.
        ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
        // Set before any test body creates an engine, because the choice is static and Initialize
        // follows it.
        CIax::SetLibraryAudioType(IAXC_AUDIO_FILE);
    }
    void TearDown() override { SettingsClose(); }
    telarix::test::TempConfigHome m_home;
};

// The shared log capture, read the way these tests read it: a text anywhere in the lines so far.
class LogCapture : public telarix::test::LogCapture
{
public:
    LogCapture() : telarix::test::LogCapture(LogAll, true) {}
    // Searches everything captured since construction, so a hit says nothing about order. A line
    // may arrive late: positive checks on it are wrapped in QTRY_VERIFY, while a negative check
    // speaks only for the lines captured so far.
    bool contains(const QString& text) { return Lines().join('\n').contains(text); }
};

// Builds a library text report of the given kind for one call, ready for deliver.
iaxc_event textEvent(int kind, int call, const char* message)
{
    iaxc_event e {};
    e.type = IAXC_EVENT_TEXT;
    e.ev.text.type = kind;
    e.ev.text.callNo = call;
    // Copies at most one byte less than the buffer. The event was zeroed above, so even a message
    // that is cut off stays terminated.
    strncpy(e.ev.text.message, message, sizeof e.ev.text.message - 1);
    return e;
}

// Feeds a library event to the engine as if the library had reported it. sendEvent runs the
// handler before it returns, so the event can live on the stack and callers can check direct
// signals at once.
void deliver(CIax& engine, const iaxc_event& e)
{
    CIaxEvent event(CIaxEvent::LibraryEvent, e);
    QCoreApplication::sendEvent(&engine, &event);
}

} // namespace

// Walks one engine through successive choices, each step relying on the selection left by the one
// before. kSOk means the choice changed, kSFalse that it was already in force, and kEFail that no
// device matched.
TEST_F(VoipEngine, DevicesAreChosenByExactOrApproximateName)
{
    TableEngine engine;
    engine.rows = {row("Built-in Microphone", 1), row("USB Headset Analog Stereo", 3), row("HDMI Output", 2)};
    ASSERT_GE(engine.Initialize(), 0);
    QSignalSpy changed(&engine, &voip::SignalVoipDevicesChanged);

    EXPECT_EQ(engine.SelectSpeakerByName(QStringLiteral("usb headset"), false), voip::kEFail);
    EXPECT_EQ(engine.GetSpeakerIndex(), -1) << "without approximation the previous choice stays";
    EXPECT_EQ(engine.SelectSpeakerByName(QStringLiteral("usb headset"), true), voip::kSOk);
    EXPECT_EQ(engine.GetSpeakerIndex(), 1);
    EXPECT_EQ(engine.GetSpeakerName(), "USB Headset Analog Stereo");
    EXPECT_EQ(engine.SelectSpeakerByName(QStringLiteral("USB Headset Analog Stereo"), false), voip::kSFalse);
    EXPECT_EQ(changed.size(), 1) << "choosing the chosen device again says nothing";

    // Fails only if the call returns true and the ringer index has also left -1; an unmatched
    // ringer name must not produce both.
    EXPECT_FALSE(engine.SelectDevices(QStringLiteral("Built-in Microphone"), QStringLiteral("USB Headset Analog Stereo"),
                                      QStringLiteral("nothing like it"), false)
                 && engine.GetRingerIndex() != -1);
    // Empty names leave the microphone and speaker as they are, so the true result comes from the
    // ringer alone.
    EXPECT_TRUE(engine.SelectDevices(QString(), QString(), QStringLiteral("HDMI Output"), false))
        << "only the ringer changed";
    // The rows have capabilities 1, 3 and 2, so the headset appears in both lists and each of the
    // others in one. The lists keep table order.
    EXPECT_EQ(engine.GetMicDeviceNames(), QStringList({"Built-in Microphone", "USB Headset Analog Stereo"}));
    EXPECT_EQ(engine.GetSpeakerDeviceNames(), QStringList({"USB Headset Analog Stereo", "HDMI Output"}));

    // The wizard's lists: a position past the end takes the first entry.
    EXPECT_EQ(engine.SelectSpeakerByListIndex(7), voip::kSFalse);
    // Position 7 fell back to entry 0, the headset, which was already selected; hence kSFalse
    // above rather than kSOk.
    EXPECT_EQ(engine.GetSpeakerListIndex(), 0);
    // List positions are not table indices: the speaker list holds table rows 1 and 2, so position
    // 1 selects table index 2.
    EXPECT_EQ(engine.SelectSpeakerByListIndex(1), voip::kSOk);
    EXPECT_EQ(engine.GetSpeakerIndex(), 2);
}

TEST_F(VoipEngine, FirstLookupOnAnEmptyTableRescansAndPreferredNamesApply)
{
    TableEngine engine;
    ASSERT_GE(engine.Initialize(), 0);
    // Filled after Initialize, so the engine's own table is still empty when the lookup below
    // runs.
    engine.rows = {row("Mic", 1), row("Speakers (USB)", 2)};
    engine.setPreferredSpeaker(QStringLiteral("speakers"));
    // Taken as a baseline, so the check does not depend on how many rescans Initialize made.
    const int before = engine.rescans;
    QString found;
    // The empty table forces a rescan before the search, and the exact name is then found at index
    // 1.
    EXPECT_EQ(engine.FindDevice(2, QStringLiteral("Speakers (USB)"), false, found), 1);
    EXPECT_EQ(engine.rescans, before + 1);
    EXPECT_EQ(engine.GetSpeakerName(), "Speakers (USB)") << "the rescan picked the preferred speaker approximately";
    QString mic, speaker, ringer;
    EXPECT_EQ(engine.GetPreferredDeviceNames(mic, speaker, ringer), voip::kSOk);
    // The preference keeps the text it was given; matching a device does not replace it with that
    // device's full name.
    EXPECT_EQ(speaker, "speakers");
}

// Guards the boundary between 0 and -1. With fallbacks 2, 2 and 1, the request (0, 2, -1) must
// give microphone 0, speaker 2 and ringer 1; treating 0 as unset would give microphone 2. The
// three roles change under a single signal.
TEST_F(VoipEngine, DeviceIndexZeroIsARealDeviceAndNegativeMeansDefault)
{
    TableEngine engine;
    engine.rows = {row("A", 3), row("B", 3), row("C", 3)};
    ASSERT_GE(engine.Initialize(), 0);
    engine.setRoleDefaults(2, 2, 1);
    QSignalSpy changed(&engine, &voip::SignalVoipDevicesChanged);
    engine.SlotVoipSetDevices(0, 2, -1);
    EXPECT_EQ(engine.GetMicIndex(), 0);
    EXPECT_EQ(engine.GetSpeakerIndex(), 2);
    EXPECT_EQ(engine.GetRingerIndex(), 1);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(VoipEngine, AccountOverridesAndRepeatedAccounts)
{
    // The override replaces the user name before accounts are compared. "alice" and "bob" both
    // become "override", so the second store finds nothing new.
    SettingsSetValue(QStringLiteral("custom_voipUser"), QStringLiteral("override"));
    CIax engine;
    ASSERT_GE(engine.Initialize(), 0);
    EXPECT_EQ(engine.StoreAccount(false, "alice", "secret", "Alice", "555", "10.0.0.1", "voip.example"), voip::kSOk);
    EXPECT_EQ(engine.AccountUser(), "override");
    EXPECT_EQ(engine.StoreAccount(false, "bob", "secret", "Alice", "555", "10.0.0.1", "VOIP.example"), voip::kSFalse)
        << "the same values again (the override wins, addresses ignore case)";
}

TEST_F(VoipEngine, LibraryReportsBecomeSignalsAndLogLines)
{
    LogCapture log;
    CIax engine;
    ASSERT_GE(engine.Initialize(), 0);
    QSignalSpy texts(&engine, &voip::SignalVoipRecvText);
    QSignalSpy urls(&engine, &voip::SignalVoipRecvUrl);
    QSignalSpy mail(&engine, &voip::SignalVoipMail);
    QSignalSpy micLevels(&engine, &voip::SignalVoipMicLevelChanged);

    // Each kind maps to the prefix of its log line. Kinds 0 and 9 have no name of their own and
    // share "Unknown: ". All eight are logged, but only one raises the text signal.
    const struct
    {
        int kind;
        const char* prefix;
    } textKinds[] = {{1, "Status: "}, {2, "Status: "}, {3, "Error: "}, {4, "Fatal-Error: "},
                     {5, "Iax: "},    {6, "Hangup-Cause: "}, {0, "Unknown: "}, {9, "Unknown: "}};
    for (const auto& k : textKinds)
        deliver(engine, textEvent(k.kind, 0, "hello"));
    // Only the text frame is the other side's; the library's own reports stay in the log.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0][1].toString(), "hello") << "the message alone, without its prefix";

    iaxc_event url {};
    url.type = IAXC_EVENT_URL;
    url.ev.url.type = 3;
    strcpy(url.ev.url.url, "https://www.telarix.example/join?p=1");
    deliver(engine, url);
    // The same address again under a type without a name: it still raises the URL signal, and only
    // the log prefix differs.
    url.ev.url.type = 6;
    deliver(engine, url);
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0][1].toString(), "https://www.telarix.example/join?p=1");

    iaxc_event reg {};
    reg.type = IAXC_EVENT_REGISTRATION;
    reg.ev.reg.reply = IAXC_REGISTRATION_REPLY_ACK;
    // Two counts packed into one number: the high byte 2 is the old messages and the low byte 3
    // the new ones, signalled as (2, 3).
    reg.ev.reg.msgcount = 0x0203;
    deliver(engine, reg);
    // The repeated reply signals the mail counts again, though its acceptance is logged just once.
    deliver(engine, reg);
    ASSERT_EQ(mail.size(), 2);
    EXPECT_EQ(mail[0][0].toInt(), 2) << "old messages first";
    EXPECT_EQ(mail[0][1].toInt(), 3);
    // A negative count is not split into bytes: it raises no mail signal and leaves a log line
    // instead.
    reg.ev.reg.msgcount = -1;
    deliver(engine, reg);
    EXPECT_EQ(mail.size(), 2);

    iaxc_event levels {};
    levels.type = IAXC_EVENT_LEVELS;
    // Held constant, so that only the microphone level varies between the three events.
    levels.ev.levels.output = -99;
    for (float db : {-20.7f, -20.7f, -28.2f})
        deliver(engine, [&] {
            // Changes the shared event and returns a copy for delivery. The second -20.7 repeats
            // the first, so three events give two signals, 19 and 26.
            levels.ev.levels.input = db;
            return levels;
        }());
    ASSERT_EQ(micLevels.size(), 2) << "an unchanged level says nothing";
    EXPECT_EQ(micLevels[0][0].toInt(), 19);
    EXPECT_EQ(micLevels[1][0].toInt(), 26);

    iaxc_event unknown {};
    unknown.type = 6;
    deliver(engine, unknown);

    // Waits for the line of the last event delivered; the checks after it read the log without
    // waiting.
    QTRY_VERIFY(log.contains("VoIP: Unknown Message: 6"));
    for (const auto& k : textKinds)
        EXPECT_TRUE(log.contains(QStringLiteral("*** %1hello").arg(QLatin1String(k.prefix)))) << k.prefix;
    EXPECT_TRUE(log.contains("*** Unknown: hello"));
    EXPECT_TRUE(log.contains("*** URL-Link-Request: https://www.telarix.example/join?p=1"));
    EXPECT_TRUE(log.contains("*** URL-Unknown: https://www.telarix.example/join?p=1"));
    EXPECT_TRUE(log.contains("VoIP: Invalid VoiceMail Count"));
    EXPECT_EQ(log.Lines().filter("VoIP: Registration Accepted").size(), 1) << "a repeated reply logs nothing";
}

TEST_F(VoipEngine, CallStateEventsForAnotherCallNumberAreRefused)
{
    LogCapture log;
    CIax engine;
    ASSERT_GE(engine.Initialize(), 0);
    iaxc_event e {};
    e.type = IAXC_EVENT_STATE;
    // No call with this number exists in the engine, so the report is logged and must not create
    // or connect one.
    e.ev.call.callNo = 3;
    e.ev.call.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_RINGING;
    deliver(engine, e);
    QTRY_VERIFY(log.contains("VoIP: Can NOT find call: 3"));
    EXPECT_FALSE(engine.IsCallConnected(-1));
    EXPECT_EQ(engine.SlotVoipHangUp(5), voip::kSFalse) << "nothing to hang up";
}

// A connected call this side hangs up ends as a local hang-up, whichever side placed it; one
// the other side hangs up is not logged as this side's.
TEST_F(VoipEngine, ACallHungUpHereIsALocalHangUp)
{
    // Each row names the line that must appear and the one a wrong classification would give. An
    // outgoing call ended here, for instance, must not be logged as a failed one.
    const struct
    {
        const char* name;
        bool outgoing;
        bool hungUpHere;
        const char* logged; // the state's line
        const char* notLogged;
    } rows[] = {
        {"incoming, hung up here", false, true, "VoIP: Call Local Hangup", "VoIP: Call In Remote Hangup"},
        {"outgoing, hung up here", true, true, "VoIP: Call Local Hangup", "VoIP: Call Out Failed"},
        {"incoming, hung up there", false, false, "VoIP: Call In Remote Hangup", "VoIP: Call Local Hangup"},
        {"outgoing, hung up there", true, false, "VoIP: Call Out Remote Hangup", "VoIP: Call Local Hangup"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        CIax engine;
        ASSERT_GE(engine.Initialize(), 0);
        QSignalSpy disconnected(&engine, &voip::SignalVoipDisconnected);
        // Incoming has no flag of its own: it is the absence of the outgoing bit. The bit
        // therefore goes into every report of the call, the final one included.
        const int direction = row.outgoing ? IAXC_CALL_STATE_OUTGOING : 0;
        iaxc_event e {};
        e.type = IAXC_EVENT_STATE;
        e.ev.call.callNo = 0;
        e.ev.call.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_RINGING | direction;
        deliver(engine, e);
        // The complete bit marks the call as answered; the engine counts it as connected from this
        // report on.
        e.ev.call.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_COMPLETE | direction;
        deliver(engine, e);
        ASSERT_TRUE(engine.IsCallConnected(0));
        // Connected a while ago: an end now is no failure to connect.
        CIaxCall* record = nullptr;
        // Yields a pointer to the engine's own record, so moving the connect time back below
        // changes what the engine sees when the call ends.
        ASSERT_GE(engine.FindCall(0, &record), 0);
        record->connected -= 10;
        if (row.hungUpHere)
            engine.SlotVoipHangUp(0);
        // The library's report of the ended call (in the second of connecting).
        e.ev.call.state = direction;
        // Without the active bit the report means that the call is over. Whether it counts as a
        // local or a remote hang-up depends on the request made just before.
        deliver(engine, e);
        EXPECT_TRUE(log.contains(QString::fromLatin1(row.logged))) << qPrintable(log.Lines().join('\n'));
        EXPECT_FALSE(log.contains(QString::fromLatin1(row.notLogged)));
        QTRY_COMPARE(disconnected.size(), 1);
        // Lets anything still queued arrive, so that a second disconnect signal would show up in
        // the count below.
        QCoreApplication::processEvents();
        EXPECT_EQ(disconnected.size(), 1) << "the ended call is told once";
    }
}

// The speed class logs the codec this side prefers; the connected call logs the one the other
// side chose, which is the one in use.
TEST_F(VoipEngine, AConnectedCallNamesTheCodecInUse)
{
    LogCapture log;
    CIax engine;
    ASSERT_GE(engine.Initialize(), 0);
    engine.SlotVoipSetNetSpeed(0, eSpeedHigh, 1, true);
    iaxc_event e {};
    e.type = IAXC_EVENT_STATE;
    e.ev.call.callNo = 0;
    e.ev.call.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_OUTGOING;
    deliver(engine, e);
    e.ev.call.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_OUTGOING | IAXC_CALL_STATE_COMPLETE;
    // Format 4 is uLaw, while the high speed class prefers 8, aLaw. The two differ on purpose, so
    // the preference and the codec in use cannot be mistaken for each other in the log.
    e.ev.call.format = 4;
    deliver(engine, e);
    QTRY_VERIFY(log.contains("VoIP: OutGoing Call Connected"));
    QTRY_VERIFY(log.contains("VoIP: Audio Codec in Use: uLaw"));
    EXPECT_TRUE(log.contains("VoIP: Using Audio Codec: aLaw")) << "the preference is still logged";
    EXPECT_FALSE(log.contains("VoIP: Audio Codec in Use: aLaw"));
}

TEST_F(VoipEngine, SpeedClassesChooseFormats)
{
    CIax engine;
    ASSERT_GE(engine.Initialize(), 0);
    EXPECT_EQ(engine.PreferredFormats(), CIax::kAllFormats);
    // Formats are bit masks. Medium allows 514, which is 512 + 2, and high allows 526, which is
    // 512 + 8 + 4 + 2; the preferred format is one bit of the allowed set.
    const struct
    {
        ESpeed speed;
        int preferred, allowed;
    } rows[] = {{eSpeedLow, 512, 512}, {eSpeedMedium, 2, 514}, {eSpeedHigh, 8, 526}};
    for (const auto& r : rows) {
        EXPECT_EQ(engine.SlotVoipSetNetSpeed(0, r.speed, 1, true), 0);
        EXPECT_EQ(engine.PreferredFormats(), r.preferred);
        EXPECT_EQ(engine.AllowedFormats(), r.allowed);
    }
    // The 1 passed with each speed class comes back as 17, because bit 16 is added to it.
    EXPECT_EQ(engine.FilterBits(), 17) << "comfort noise is always added";
    engine.SlotVoipSetNetSpeed(0, ESpeed(3), -1, true);
    // The 8 is left over from the high class set last in the loop; the unknown class is still
    // recorded as the current speed.
    EXPECT_EQ(engine.PreferredFormats(), 8) << "an unknown class changes no format";
    EXPECT_EQ(engine.CurrentSpeed(), 3);
    // Names follow ascending bits: 2, 4, 8, 512. A bit without a name, such as 4096, adds no text.
    EXPECT_EQ(CIax::FormatNames(526), "GSM | uLaw | aLaw | Speex");
    EXPECT_EQ(CIax::FormatNames(0), "");
    EXPECT_EQ(CIax::FormatNames(4096), "");
}

// Initialize does its work once and then answers kSFalse until a restart is requested. The request
// only marks the restart, so asking twice changes nothing, and the next Initialize carries it out.
TEST_F(VoipEngine, RestartOnlyWhenRequested)
{
    CIax engine;
    ASSERT_EQ(engine.Initialize(), 0);
    EXPECT_EQ(engine.Initialize(), voip::kSFalse);
    const int port = IaxClient::process().boundPort();
    EXPECT_GT(port, 0);
    EXPECT_EQ(engine.RequestRestart(), voip::kSOk);
    EXPECT_EQ(engine.RequestRestart(), voip::kSFalse);
    EXPECT_EQ(engine.Initialize(), voip::kSOk) << "a requested restart starts the library again";
    EXPECT_TRUE(engine.IsReady());
    EXPECT_EQ(engine.SlotVoipSetMicMute(true), voip::kSFalse);
}

TEST_F(VoipEngine, RegistrationAtTheRegistrarKeepsThePasswordOutOfTheLog)
{
    LogCapture log;
    // Started before the settings are written, because its port becomes part of the server
    // address.
    Peer registrar({"--mode", "registrar", "--password", "s3cr3t-Pa55"});
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    QSignalSpy mail(h.phone.get(), &knphone::SignalVoipMail);
    // Debug is on from here, so the search for the password at the end also covers what debugging
    // adds to the log.
    h.phone->SetVoipDebug(true);
    SettingsSetValue(QStringLiteral("pref_voipServerAddress"), QStringLiteral("127.0.0.1:%1").arg(registrar.port));
    CAccountInfo account;
    account.voipUser = QStringLiteral("alice");
    account.voipPassword = QStringLiteral("s3cr3t-Pa55");
    account.voipEnabled = true;
    h.phone->SlotOrvAccountInfo(account);
    h.phone->SetOutgoingOnly(true);
    EXPECT_EQ(h.phone->SetRegister(true, false), voip::kSFalse) << "an outgoing-only phone does not register";
    h.phone->SetOutgoingOnly(false);
    h.phone->SlotOrvAccountInfo(account);
    EXPECT_GE(h.phone->SetRegister(true, false), 0);
    QTRY_VERIFY_WITH_TIMEOUT(mail.size() >= 1, 60000);
    EXPECT_EQ(mail[0][0].toInt(), 2);
    EXPECT_EQ(mail[0][1].toInt(), 3);
    QTRY_VERIFY(log.contains("VoIP: Registration Accepted"));
    EXPECT_TRUE(log.contains("VoIP: Registering for incoming calls as 'alice'"));

    // A dial with the account's credentials.
    h.phone->Dial(QString(), QStringLiteral("100"), QStringLiteral("127.0.0.1:%1").arg(registrar.port), eSpeedHigh, false);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("VoIP: Dialing 'alice@127.0.0.1"), 10000);
    // Gives late lines time to arrive, since a password logged after the check would go unnoticed.
    QTest::qWait(200);
    // Ignores case, so a password logged in upper or lower case is caught as well.
    EXPECT_TRUE(log.Lines().filter("s3cr3t-Pa55", Qt::CaseInsensitive).isEmpty()) << log.Lines().join("\n").toStdString();
}

// A dial from an account without a VoIP user goes out with the shared account of the settings:
// the built-in pair until a deployment stores its own. The password stays out of the log.
TEST_F(VoipEngine, DialWithoutAVoipUserUsesTheSharedAccountOfTheSettings)
{
    struct Case
    {
        QString storedUser; // custom_voipUser ("" = not stored)
        QString storedPassword;
        QString expectedUser;
        QString unloggedPassword;
    };
    // The order matters: the settings stay open across both passes, so the case that stores
    // nothing must run before the one that does.
    const Case cases[] = {
        {QString(), QString(), QString::fromLatin1(CIax::kSharedDialUser), QString::fromLatin1(CIax::kSharedDialPassword)},
        {QStringLiteral("deployuser42"), QStringLiteral("Dep10yPassw0rd"), QStringLiteral("deployuser42"),
         QStringLiteral("Dep10yPassw0rd")},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Peer peer({"--mode", "reject"});
        PhoneHarness h;
        ASSERT_GE(h.started, 0);
        // Stored after the phone has started, so the test also shows that the shared account is
        // read when dialling and not kept from startup.
        if (!c.storedUser.isEmpty()) {
            SettingsSetText(QStringLiteral("custom_voipUser"), c.storedUser);
            SettingsSetText(QStringLiteral("custom_voipPassword"), c.storedPassword);
        }
        h.phone->Dial(QString(), QStringLiteral("100"), QStringLiteral("127.0.0.1:%1").arg(peer.port), eSpeedHigh, false);
        // The dial goes out from the engine's timer: the event loop runs until it is logged.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("VoIP: Dialing '%1@127.0.0.1").arg(c.expectedUser)), 60000);
        // The peer prints field values in hex, so "deployuser42" is looked for as 6465706c6f79 and
        // so on. This checks the name actually sent, not only the one logged.
        const QString hexUser = QString::fromLatin1(c.expectedUser.toUtf8().toHex());
        EXPECT_FALSE(peer.waitLine(QStringLiteral("RX NEW"), QStringLiteral(" 6=") + hexUser).isEmpty())
            << qPrintable(c.expectedUser);
        EXPECT_TRUE(log.Lines().filter(c.unloggedPassword).isEmpty()) << log.Lines().join("\n").toStdString();
    }
}

// Other characters are dropped before counting digits. Ten digits are formatted, and eleven lose a
// leading 1 first: "+1 (555) 123-4567" gives 15551234567 and then (555) 123-4567. Twelve digits,
// or eleven starting with 2, come back ungrouped, and no digits give an empty string.
TEST(VoipKnphone, FormatsPhoneNumbers)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"5551234567", "(555) 123-4567"}, {"+1 (555) 123-4567", "(555) 123-4567"},
                 {"555.123.4567", "(555) 123-4567"}, {"155512345678", "155512345678"},
                 {"25551234567", "25551234567"},   {"no digits", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(knphone::FormatPhoneNumber(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_F(VoipEngine, ControllerRequestsTravelQueuedInOrder)
{
    knphone phone;
    // Both handlers append to one list, which records the order between the two signals; separate
    // spies would only count them.
    QStringList order;
    QObject::connect(&phone, &knphone::SignalVoipReject, [&](int c) { order << QStringLiteral("reject %1").arg(c); });
    QObject::connect(&phone, &knphone::SignalVoipHangUp, [&](int c) { order << QStringLiteral("hangup %1").arg(c); });
    QSignalSpy dial(&phone, &knphone::SignalVoipDial);
    QSignalSpy mute(&phone, &knphone::SignalVoipSetMicMute);
    QSignalSpy speed(&phone, &knphone::SignalVoipSetNetSpeed);

    // Here -1 means that no preference is set. A request of 5, outside the known classes, goes out
    // as the preferred 1; 2 without a preference stays 2; and 0 stays 0 although 2 is preferred.
    const struct
    {
        int speed, preferred, asked;
    } speeds[] = {{5, 1, 1}, {2, -1, 2}, {0, 2, 0}};
    for (const auto& s : speeds) {
        // A new controller for each row, so that no preference carries over from the row before.
        knphone fresh;
        QSignalSpy freshDial(&fresh, &knphone::SignalVoipDial);
        if (s.preferred >= 0)
            fresh.SetPreferredSpeed(ESpeed(s.preferred));
        fresh.Dial(QString(), QStringLiteral("100"), QString(), ESpeed(s.speed), true);
        ASSERT_EQ(freshDial.size(), 1);
        EXPECT_EQ(freshDial[0][4].value<ESpeed>(), ESpeed(s.asked)) << s.speed << " " << s.preferred;
    }
    phone.Dial(QString(), QStringLiteral("100"), QString(), eSpeedHigh, false);
    EXPECT_EQ(dial.size(), 1);
    EXPECT_EQ(mute.size(), 1) << "the dial's mute choice follows it";
    EXPECT_EQ(phone.SetMicMute(false), voip::kSFalse);
    EXPECT_EQ(mute.size(), 1) << "the same choice again asks nothing";
    phone.SetPreferredSpeed(ESpeed(2));
    // Counted after the first call, which may itself send a request; only the repeated call has to
    // stay silent.
    const qsizetype speedRequests = speed.size();
    phone.SetPreferredSpeed(ESpeed(2));
    EXPECT_EQ(speed.size(), speedRequests) << "the same preferred speed asks nothing";

    phone.Reject(0);
    // The rejection must go out before the hang-up, both for the same call.
    EXPECT_EQ(order, QStringList({"reject 0", "hangup 0"}));
    EXPECT_TRUE(phone.GetRemoteNumber().isEmpty());
    EXPECT_FALSE(phone.Accept(0, QString())) << "no incoming call";
    EXPECT_EQ(phone.StopSound(0), voip::kEFail) << "no engine";
    EXPECT_EQ(phone.PlaySound(QString(), true, true, 100, nullptr), voip::kEFail);
}

TEST_F(VoipEngine, DialWithoutAServerAddressIsRefusedAndReported)
{
    LogCapture log;
    // The dial below names no server either, so neither source offers an address to fall back on.
    SettingsSetValue(QStringLiteral("pref_voipServerAddress"), QString());
    FakeChannelState state;
    knphone phone(&state);
    QSignalSpy dial(&phone, &knphone::SignalVoipDial);
    QSignalSpy refused(&phone, &knphone::SignalVoipDialRefused);
    phone.Dial(QString(), QStringLiteral("100"), QString(), eSpeedHigh, false);
    EXPECT_EQ(dial.size(), 0);
    EXPECT_EQ(refused.size(), 1);
    // The refusal comes early: the channel state has recorded nothing.
    EXPECT_TRUE(state.log.isEmpty());
    // The dial asked for an open microphone, but a refused dial must not apply that choice, so the
    // microphone stays muted.
    EXPECT_TRUE(phone.IsMicMuted());
    QTRY_VERIFY(log.contains("VoIP: Invalid Server Address"));
}
