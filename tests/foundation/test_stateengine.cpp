/*
 * Drives a ZbStateEngine through its setters and compares both what it then reports and what it
 * announces. The engine is a thread with a ZbEvent object living in it; Start creates that object,
 * and StateRecorder connects to its signals, so the engine must be started before a recorder is
 * built. Announcements reach the recorder through queued connections and arrive only while the
 * test thread processes events, which Take does until its end mark comes in. State is recorded
 * even before Start, and media reports can be sent again later for a listener that connects late.
 */
#include "foundation/zbstateengine.h"
#include "foundation/logcapture.h"
#include "foundation/utils.h"
#include "test_stateengine_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QThread>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using telarix::test::LogCapture;
using telarix::test::StateRecorder;

namespace {

const QString kNA = QStringLiteral("N/A");

class StateEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<ZbStateEngine>();
        engine->Start();
        ASSERT_NE(engine->Event(), nullptr);
        recorder = std::make_unique<StateRecorder>(*engine);
    }

    // The recorder keeps a reference to the engine, so it goes first.
    void TearDown() override
    {
        recorder.reset();
        engine.reset();
    }

    std::unique_ptr<ZbStateEngine> engine;
    std::unique_ptr<StateRecorder> recorder;
};

TEST_F(StateEngineTest, StartReturnsWithTheEventObjectLivingInTheEngineThread)
{
    EXPECT_TRUE(engine->isRunning());
    // A QThread object stands for the thread it runs, so comparing the event object's thread with
    // the engine shows that the object was moved or created there.
    EXPECT_EQ(engine->Event()->thread(), engine.get());
    EXPECT_EQ(engine->objectName(), QStringLiteral("ZB KN4 State Engine"));
    EXPECT_EQ(ZbStateEngine::Instance(), engine.get());

    // A second start changes nothing: same object, same thread.
    ZbEvent* first = engine->Event();
    engine->Start();
    EXPECT_EQ(engine->Event(), first);
}

TEST_F(StateEngineTest, InitializeLaterAnnouncesAdministratorThenTls)
{
    bool ssl = false;
    // The expected TLS text depends on the machine, so it is worked out here with the same
    // function instead of being fixed.
    IsSslAvailable(ssl);
    engine->Event()->InitializeLater();
    // Polls while processing events, without which queued signals would not be delivered.
    // Delivered is used instead of Take so that no end mark is mixed into the two expected events.
    QTRY_COMPARE_WITH_TIMEOUT(recorder->Delivered().size(), 2, 60000);
    EXPECT_EQ(recorder->Delivered(),
              (QStringList{"RunningAsAdmin(1)", ssl ? "SslAvailable(1)" : "SslAvailable(0)"}));
}

TEST(StateEngineLifetime, InstanceIsTheFirstEngineUntilItIsDeleted)
{
    // Both engines exist at once. The later one does not take over Instance, and deleting it does
    // not clear the pointer; only deleting the first does.
    auto first = std::make_unique<ZbStateEngine>();
    auto second = std::make_unique<ZbStateEngine>();
    EXPECT_EQ(ZbStateEngine::Instance(), first.get());
    second.reset();
    EXPECT_EQ(ZbStateEngine::Instance(), first.get());
    first.reset();
    EXPECT_EQ(ZbStateEngine::Instance(), nullptr);
}

// The arguments of one SetConnection call, without the call and client identifiers. Channel 0 is
// voice and 1 is data.
struct Leg
{
    int channel;
    bool connected;
    bool outgoing;
    bool encrypted;
};

// One run: the legs are applied in order to a new engine, then the announcements and the final
// state are compared. encryptedEither is the reading for the two channels together.
struct ConnectionCase
{
    const char* name;
    std::vector<Leg> legs;
    QStringList expected;
    // State afterwards.
    bool voice;
    bool data;
    bool encryptedEither;
    QString accessCode;
};

TEST_F(StateEngineTest, SetConnectionAnnouncesOnlyWhatChanged)
{
    // Sent after the leg's own signal when no leg is left connected. The texts are cleared before
    // the call is reported as ended.
    const QStringList lastLegGone{"SessionAccessCode(N/A)", "SessionTitle(N/A)", "SessionDialInNumbers(N/A,N/A)",
                                  "ConnectedCall(0)"};
    // Take the case where data leaves while voice stays. Voice connecting gives ConnectedVoip and,
    // as the first leg, ConnectedCall(1). Data connecting gives only ConnectedData(1,1,0), because
    // the call is already up. Data leaving gives ConnectedData(0,1,0) and no ConnectedCall(0),
    // since voice still holds the call. The access code then reads N/A although no
    // SessionAccessCode signal was sent.
    const ConnectionCase cases[] = {
        {"data connects from nothing",
         {{1, true, true, false}},
         {"ConnectedData(1,1,0)", "ConnectedCall(1)"},
         false, true, false, "428 119 300"},
        {"a second identical call announces nothing",
         {{1, true, false, true}, {1, true, false, true}},
         {"ConnectedData(1,0,1)", "ConnectedCall(1)"},
         false, true, true, "428 119 300"},
        {"voice connects from nothing",
         {{0, true, false, true}},
         {"ConnectedVoip(1,0,1)", "ConnectedCall(1)"},
         true, false, true, "428 119 300"},
        {"data leaves while voice stays: no call change, access code cleared silently",
         {{0, true, false, false}, {1, true, true, false}, {1, false, true, false}},
         {"ConnectedVoip(1,0,0)", "ConnectedCall(1)", "ConnectedData(1,1,0)", "ConnectedData(0,1,0)"},
         true, false, false, "N/A"},
        {"the last leg leaving clears the session texts, then the call",
         {{1, true, true, true}, {1, false, false, true}},
         QStringList{"ConnectedData(1,1,1)", "ConnectedCall(1)", "ConnectedData(0,0,1)"} + lastLegGone,
         false, false, true, "N/A"},
        {"voice leaving last clears the texts too",
         {{1, true, true, false}, {0, true, false, false}, {1, false, false, false}, {0, false, true, false}},
         QStringList{"ConnectedData(1,1,0)", "ConnectedCall(1)", "ConnectedVoip(1,0,0)", "ConnectedData(0,0,0)",
                     "ConnectedVoip(0,1,0)"} + lastLegGone,
         false, false, false, "N/A"},
        {"a change of encryption alone is stored, not announced",
         {{1, true, false, false}, {1, true, false, true}},
         {"ConnectedData(1,0,0)", "ConnectedCall(1)"},
         false, true, true, "428 119 300"},
        {"disconnecting a leg that never connected announces nothing",
         {{0, false, false, false}},
         {},
         false, false, false, "428 119 300"},
        {"a data disconnect without a call clears the code silently",
         {{1, false, false, false}},
         {},
         false, false, false, "N/A"},
        {"other channels are ignored",
         {{2, true, true, true}, {-1, true, true, true}, {7, false, false, false}},
         {},
         false, false, false, "428 119 300"},
    };

    for (const ConnectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, so no leg carries over. The old recorder still refers to the
        // previous engine until it is replaced below, so it must not be used in between.
        engine = std::make_unique<ZbStateEngine>();
        engine->Start();
        recorder = std::make_unique<StateRecorder>(*engine);
        // Known texts are set first so that a later N/A proves the engine cleared them; a code
        // still reading 428 119 300 proves it did not.
        engine->SetSessionAccessCode(QStringLiteral("428 119 300"));
        engine->SetSessionTitle(QStringLiteral("Weekly review"));
        engine->SetSessionDialInNumbers(QStringLiteral("+1 555 0100"), QStringLiteral("+1 555 0199"));
        // Discards the three announcements made by the setters above, which are not part of the
        // expected lists.
        recorder->Take();

        for (const Leg& leg : c.legs)
            engine->SetConnection(QStringLiteral("{CALL}"), QStringLiteral("{CLIENT}"), leg.channel, leg.connected,
                                  leg.outgoing, leg.encrypted);
        EXPECT_EQ(recorder->Take(), c.expected);
        EXPECT_EQ(engine->IsConnected(ZbStateEngine::ChannelVoice), c.voice);
        EXPECT_EQ(engine->IsConnected(ZbStateEngine::ChannelData), c.data);
        // Encryption is stored from the last report on a channel whether or not that report
        // connects it. In the case where the last leg leaves, data goes down with the encrypted
        // flag set, and this still reads true.
        EXPECT_EQ(engine->IsEncrypted(ZbStateEngine::ChannelEither), c.encryptedEither);
        EXPECT_EQ(engine->GetSessionAccessCode(), c.accessCode);
        EXPECT_FALSE(engine->IsConnecting(ZbStateEngine::ChannelEither));
    }
}

TEST_F(StateEngineTest, ChannelReadsAndBusy)
{
    EXPECT_FALSE(engine->IsBusy());
    engine->SetConnecting(ZbStateEngine::ChannelVoice, true);
    EXPECT_TRUE(engine->IsBusy());
    EXPECT_TRUE(engine->IsConnecting(0));
    EXPECT_FALSE(engine->IsConnecting(1));
    EXPECT_TRUE(engine->IsConnecting(2));
    engine->SetConnecting(5, true); // ignored
    EXPECT_FALSE(engine->IsConnecting(1));

    // A report of "not connected" also ends the connecting state. Voice was never connected here,
    // so nothing is announced, as the final check confirms.
    engine->SetConnection(QString(), QString(), ZbStateEngine::ChannelVoice, false, true, false);
    EXPECT_FALSE(engine->IsBusy());
    EXPECT_FALSE(engine->IsConnecting(0));

    // Only the voice leg connected: every value but 1 reads "either".
    engine->SetConnection(QString(), QString(), ZbStateEngine::ChannelVoice, true, true, true);
    // Channel 1 is the one value that reads data alone. 0 reads voice, and 2, -3 and 99 read true
    // because one connected leg is enough for "either".
    const struct
    {
        int channel;
        bool connected;
        bool encrypted;
    } reads[] = {{0, true, true}, {1, false, false}, {2, true, true}, {-3, true, true}, {99, true, true}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.channel);
        EXPECT_EQ(engine->IsConnected(r.channel), r.connected);
        EXPECT_EQ(engine->IsDisconnected(r.channel), !r.connected);
        EXPECT_EQ(engine->IsEncrypted(r.channel), r.encrypted);
    }
    EXPECT_TRUE(engine->IsBusy());
    // Nothing above but the connection itself was announced.
    EXPECT_EQ(recorder->Take(), (QStringList{"ConnectedVoip(1,1,1)", "ConnectedCall(1)"}));
}

TEST_F(StateEngineTest, SessionTextsShowNotAvailableWhenEmptyAndAnnounceEverySet)
{
    // set changes the engine, get reads the texts back, and read and announced are the expected
    // results of the two. Both are compared because an empty text must turn into N/A in the getter
    // and in the signal alike.
    struct TextCase
    {
        const char* name;
        std::function<void(ZbStateEngine&)> set;
        std::function<QStringList(ZbStateEngine&)> get;
        QStringList read;
        QStringList announced;
    };
    auto code = [](ZbStateEngine& e) { return QStringList{e.GetSessionAccessCode()}; };
    auto title = [](ZbStateEngine& e) { return QStringList{e.GetSessionTitle()}; };
    auto dialIn = [](ZbStateEngine& e) { return QStringList{e.GetDialInNumber1(), e.GetDialInNumber2()}; };
    // With one dial-in number missing, only that one becomes N/A: an empty first and "+44 20 7946"
    // second are announced together as SessionDialInNumbers(N/A,+44 20 7946). A new engine reads
    // N/A without having announced anything.
    const TextCase cases[] = {
        {"nothing set", [](ZbStateEngine&) {}, code, {kNA}, {}},
        {"nothing set", [](ZbStateEngine&) {}, title, {kNA}, {}},
        {"nothing set", [](ZbStateEngine&) {}, dialIn, {kNA, kNA}, {}},
        {"access code", [](ZbStateEngine& e) { e.SetSessionAccessCode("555 123"); }, code, {"555 123"},
         {"SessionAccessCode(555 123)"}},
        {"access code cleared",
         [](ZbStateEngine& e) {
             e.SetSessionAccessCode("555 123");
             e.ClearSessionAccessCode();
         },
         code, {kNA}, {"SessionAccessCode(555 123)", "SessionAccessCode(N/A)"}},
        {"empty access code", [](ZbStateEngine& e) { e.SetSessionAccessCode(QString()); }, code, {kNA},
         {"SessionAccessCode(N/A)"}},
        {"the same title twice",
         [](ZbStateEngine& e) {
             // Session texts are announced on every set, even when unchanged, unlike connections,
             // where an identical second report is silent.
             e.SetSessionTitle("Board");
             e.SetSessionTitle("Board");
         },
         title, {"Board"}, {"SessionTitle(Board)", "SessionTitle(Board)"}},
        {"one dial-in number", [](ZbStateEngine& e) { e.SetSessionDialInNumbers(QString(), "+44 20 7946"); }, dialIn,
         {kNA, "+44 20 7946"}, {"SessionDialInNumbers(N/A,+44 20 7946)"}},
        {"two dial-in numbers", [](ZbStateEngine& e) { e.SetSessionDialInNumbers("1", "2"); }, dialIn, {"1", "2"},
         {"SessionDialInNumbers(1,2)"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<ZbStateEngine>();
        engine->Start();
        recorder = std::make_unique<StateRecorder>(*engine);
        c.set(*engine);
        EXPECT_EQ(c.get(*engine), c.read);
        EXPECT_EQ(recorder->Take(), c.announced);
    }
}

TEST_F(StateEngineTest, MediaReportsAreAnnouncedAndReEmittedInOrder)
{
    // Reported in an order other than the re-emission order.
    engine->SetUsingDriver(true);
    engine->SetDriverNotFound(QStringLiteral("no driver"));
    engine->SetCorruptMedia(QStringLiteral("bad frame"));
    engine->SetUnrecognizedMedia();
    engine->SetDriverDisabled(QStringLiteral("disabled"));
    engine->SetReBootRequired(QStringLiteral("restart"));
    // A second report of the same kind is announced again and replaces the stored text, so the
    // re-emission below carries "bad frame 2" once and not both texts.
    engine->SetCorruptMedia(QStringLiteral("bad frame 2"));
    EXPECT_EQ(recorder->Take(),
              (QStringList{"UsingDriver(1)", "DriverNotFound(no driver)", "CorruptMedia(bad frame)", "UnrecognizedMedia()",
                           "DriverDisabled(disabled)", "ReBootRequired(restart)", "CorruptMedia(bad frame 2)"}));
    EXPECT_TRUE(engine->HasDriverProblem());

    // Called twice to show that sending the reports again does not use them up; only
    // ClearMediaErrors removes them.
    engine->ReEmitMediaErrors();
    engine->ReEmitMediaErrors();
    // The order of re-emission is fixed and does not follow the order of reporting: the driver use
    // reported first above comes last here.
    const QStringList once{"UnrecognizedMedia()",     "CorruptMedia(bad frame 2)", "ReBootRequired(restart)",
                           "DriverDisabled(disabled)", "DriverNotFound(no driver)", "UsingDriver(1)"};
    EXPECT_EQ(recorder->Take(), once + once);

    engine->ClearMediaErrors();
    EXPECT_FALSE(engine->HasDriverProblem());
    engine->ReEmitMediaErrors();
    EXPECT_EQ(recorder->Take(), QStringList());
}

TEST_F(StateEngineTest, ReEmissionCarriesOnlyWhatWasReported)
{
    struct ReportCase
    {
        const char* name;
        std::function<void(ZbStateEngine&)> report;
        QStringList reEmitted;
        bool driverProblem;
    };
    // Whether something was reported is kept apart from its value: corrupt media with an empty
    // text is still sent again, and so is UsingDriver(0), while an engine without reports sends
    // nothing. Only the reboot, disabled and not found reports count as a driver problem; corrupt
    // or unrecognized media and not using the driver do not.
    const ReportCase cases[] = {
        {"nothing", [](ZbStateEngine&) {}, {}, false},
        {"corrupt media only", [](ZbStateEngine& e) { e.SetCorruptMedia("crc"); }, {"CorruptMedia(crc)"}, false},
        {"corrupt media with an empty text", [](ZbStateEngine& e) { e.SetCorruptMedia(QString()); }, {"CorruptMedia()"},
         false},
        {"unrecognized media", [](ZbStateEngine& e) { e.SetUnrecognizedMedia(); }, {"UnrecognizedMedia()"}, false},
        {"not using the driver", [](ZbStateEngine& e) { e.SetUsingDriver(false); }, {"UsingDriver(0)"}, false},
        {"reboot", [](ZbStateEngine& e) { e.SetReBootRequired("r"); }, {"ReBootRequired(r)"}, true},
        {"driver disabled", [](ZbStateEngine& e) { e.SetDriverDisabled("d"); }, {"DriverDisabled(d)"}, true},
        {"driver not found", [](ZbStateEngine& e) { e.SetDriverNotFound("n"); }, {"DriverNotFound(n)"}, true},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<ZbStateEngine>();
        engine->Start();
        c.report(*engine);
        // Connected only after the report was made, like a window that opens late, so what it
        // receives comes from ReEmitMediaErrors.
        recorder = std::make_unique<StateRecorder>(*engine);
        engine->ReEmitMediaErrors();
        EXPECT_EQ(recorder->Take(), c.reEmitted);
        EXPECT_EQ(engine->HasDriverProblem(), c.driverProblem);
    }
}

TEST_F(StateEngineTest, PassThroughNotices)
{
    // Width and height differ, so swapping them would show in the recorded 7x3.
    QImage image(7, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    engine->EmitLocalBitmap(image);
    engine->EmitTryCloseWindow();
    engine->EmitChatReset();
    EXPECT_EQ(recorder->Take(), (QStringList{"LocalBitmap(7x3)", "TryCloseWindow()", "ChatReset()"}));
}

TEST(StateEngineNotStarted, RecordsStateAndSaysSoFromAnyThread)
{
    LogCapture log(LogMinimum);
    ZbStateEngine engine;
    EXPECT_EQ(engine.Event(), nullptr);

    // The setters are called from a plain thread with no event object in place. They must neither
    // need one nor lose the state they are given.
    std::thread worker([&engine] {
        engine.SetConnecting(ZbStateEngine::ChannelData, false);
        engine.SetSessionTitle(QStringLiteral("early"));
        engine.SetCorruptMedia(QStringLiteral("early report"));
        engine.EmitChatReset();
    });
    worker.join();
    engine.SetConnection(QString(), QString(), ZbStateEngine::ChannelVoice, true, false, false);

    // The second argument of SetConnecting does not switch the state off: the worker passed false,
    // and the channel is still expected to read as connecting. It is SetConnection that ends it.
    EXPECT_TRUE(engine.IsConnecting(ZbStateEngine::ChannelData));
    EXPECT_TRUE(engine.IsConnected(ZbStateEngine::ChannelVoice));
    EXPECT_EQ(engine.GetSessionTitle(), QStringLiteral("early"));

    const QString line = QStringLiteral("Gui: Error Dialog: ZbStateEngine not initialized properly");
    QTRY_VERIFY_WITH_TIMEOUT(log.Messages().contains(line), 60000);

    // What was recorded before the start is there to be re-emitted once the window listens.
    engine.Start();
    // Can only be built after Start, because its constructor connects to the object returned by
    // Event, which was null until then.
    StateRecorder recorder(engine);
    engine.ReEmitMediaErrors();
    // The title and the voice connection were recorded early too, but ReEmitMediaErrors sends only
    // media reports, so they do not appear.
    EXPECT_EQ(recorder.Take(), QStringList{"CorruptMedia(early report)"});
}

} // namespace
