// The voice client library over real UDP on 127.0.0.1: against the scripted Python peer, and
// two libraries calling each other. Time-outs and refreshes run on a clock the test moves;
// every wait is for an event, with a limit a loaded sanitizer build meets.

#include "voip/audiodriver.h"
#include "voip/iax2frame.h"
#include "voip/iaxclient.h"
#include "test_iax2support.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QUdpSocket>

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_logLines;

void keepLog(const char* line)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_logLines.emplace_back(line);
}

void clearLog()
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_logLines.clear();
}

// One library on a clock the test moves, with its events recorded.
struct Library
{
    std::atomic<int64_t> nowUs {1'000'000};
    Recorder recorder;
    ToneDriver* tone = nullptr;
    IaxClient client;

    explicit Library(bool toneDriver = false, int maxCalls = 2)
        : client([this] { return nowUs.load(); },
                 [this, toneDriver](int) -> std::unique_ptr<AudioDriver> {
                     if (!toneDriver)
                         return std::make_unique<FileAudioDriver>();
                     auto driver = std::make_unique<ToneDriver>();
                     tone = driver.get();
                     return driver;
                 })
    {
        client.setEventCallback([this](const iaxc_event& e) { return recorder(e); });
        client.setLogCallbacks(keepLog, keepLog, keepLog);
        client.setPreferredSourceUdpPort(0);
        EXPECT_EQ(client.initialize(IAXC_AUDIO_FILE, maxCalls), 0);
        EXPECT_GT(client.boundPort(), 0);
        EXPECT_EQ(client.startProcessingThread(), 0);
    }
    ~Library()
    {
        client.stopProcessingThread();
        client.shutdown();
    }
    // The library's thread sleeps until its next work is due: it is told that the clock jumped.
    void advance(int64_t ms)
    {
        nowUs += ms * 1000;
        client.wakeProcessing();
    }
};

std::string dialTo(int port, const std::string& rest)
{
    return "127.0.0.1:" + std::to_string(port) + rest;
}

} // namespace

TEST(Iax2Client, NothingBeforeInitialisation)
{
    static std::atomic<int> events {0};
    iaxc_set_event_callback([](iaxc_event) {
        ++events;
        return 1;
    });
    iaxc_call("127.0.0.1/100");
    EXPECT_EQ(iaxc_register("u", "p", "127.0.0.1"), -1);
    EXPECT_EQ(iaxc_unregister(1), 0);
    EXPECT_EQ(events.load(), 0);
    iaxc_set_event_callback(nullptr);
}

// A start that fails (no audio driver here) leaves the library as if never started: later
// calls and registrations are refused instead of reaching an engine that was never made.
TEST(Iax2Client, FailedStartRefusesLaterCalls)
{
    IaxClient client({}, [](int) { return std::unique_ptr<AudioDriver>(); });
    client.setPreferredSourceUdpPort(0);
    EXPECT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), -1);
    EXPECT_EQ(client.registerUser("u", "p", "127.0.0.1"), -1);
    client.call("127.0.0.1/100");
    client.shutdown();
}

TEST(Iax2Client, ShutdownAtCountTwoOnlyLowersIt)
{
    Library lib;
    EXPECT_EQ(lib.client.initialize(IAXC_AUDIO_FILE, 2), 0);
    const int port = lib.client.boundPort();
    lib.client.shutdown();
    EXPECT_EQ(lib.client.boundPort(), port) << "still initialised once";
}

TEST(Iax2Client, RegistrationWithChallengeAndMessageCount)
{
    clearLog();
    Peer registrar({"--mode", "registrar", "--password", "Secr3tPw"});
    Library lib;
    const std::string host = "127.0.0.1:" + std::to_string(registrar.port);

    const int good = lib.client.registerUser("alice", "Secr3tPw", host.c_str());
    EXPECT_EQ(good, 1);
    const int at = lib.recorder.waitFor([good](const iaxc_event& e) { return e.type == IAXC_EVENT_REGISTRATION && e.ev.reg.id == good; });
    ASSERT_GE(at, 0);
    EXPECT_EQ(lib.recorder.events()[size_t(at)].ev.reg.reply, IAXC_REGISTRATION_REPLY_ACK);
    EXPECT_EQ(lib.recorder.events()[size_t(at)].ev.reg.msgcount, 0x0203);
    EXPECT_EQ(registrar.waitLine("REGISTERED"), "REGISTERED alice refresh=300");

    // A minute later on the library's clock the registration is refreshed for 60 seconds.
    const size_t mark = lib.recorder.size();
    lib.advance(61'000);
    EXPECT_EQ(registrar.waitLine("REGISTERED"), "REGISTERED alice refresh=60");
    EXPECT_GE(lib.recorder.waitFor([](const iaxc_event& e) { return e.type == IAXC_EVENT_REGISTRATION; }, mark), 0);

    // A wrong password is refused with the count, and the registration is gone.
    const int bad = lib.client.registerUser("mallory", "wr0ngPw", host.c_str());
    const int refused = lib.recorder.waitFor([bad](const iaxc_event& e) { return e.type == IAXC_EVENT_REGISTRATION && e.ev.reg.id == bad; });
    ASSERT_GE(refused, 0);
    EXPECT_EQ(lib.recorder.events()[size_t(refused)].ev.reg.reply, IAXC_REGISTRATION_REPLY_REJ);
    EXPECT_EQ(lib.recorder.events()[size_t(refused)].ev.reg.msgcount, 0x0203);
    EXPECT_EQ(registrar.waitLine("REFUSED"), "REFUSED mallory");
    EXPECT_EQ(lib.client.unregisterUser(bad), 0);
    EXPECT_EQ(lib.client.unregisterUser(good), 1);
    EXPECT_EQ(lib.client.unregisterUser(good), 0);
    // The release goes out once, on a session of its own (refresh element 19, value 0).
    EXPECT_FALSE(registrar.waitLine("RX REGREQ", " 19=0000").isEmpty());

    std::lock_guard<std::mutex> guard(g_logMutex);
    EXPECT_FALSE(g_logLines.empty());
    for (const std::string& line : g_logLines) {
        EXPECT_EQ(line.find("Secr3tPw"), std::string::npos) << line;
        EXPECT_EQ(line.find("wr0ngPw"), std::string::npos) << line;
    }
}

TEST(Iax2Client, RejectedCallIsCleared)
{
    clearLog();
    Peer peer({"--mode", "reject"});
    Library lib;
    lib.client.call(dialTo(peer.port, "/100").c_str());
    EXPECT_EQ(lib.client.selectedCall(), 0);

    EXPECT_GE(lib.recorder.waitFor(state(0, [](int s) { return s == (IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_OUTGOING | IAXC_CALL_STATE_SELECTED); })), 0);
    EXPECT_GE(lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Call rejected by remote")), 0);
    EXPECT_GE(lib.recorder.waitFor(state(0, [](int s) { return s == 0; })), 0);
    const std::vector<iaxc_event> events = lib.recorder.events();
    const iaxc_event& first = events[size_t(lib.recorder.waitFor(state(0, [](int) { return true; })))];
    EXPECT_STREQ(first.ev.call.remote, "100");
    EXPECT_EQ(std::string(first.ev.call.remote_name), dialTo(peer.port, "/100"));

    // The selected appearance is free again, so the next call takes it; a dial string with
    // credentials, even a secret holding '/' or '@', is not written to the log, and the call
    // goes to the host after the secret with the number as its remote.
    for (const std::string secret : {"Dial5ecret", "Dial/5ecret", "Di@l/5ecret"}) {
        SCOPED_TRACE(secret);
        const size_t mark = lib.recorder.size();
        lib.client.call(("bob:" + secret + "@" + dialTo(peer.port, "/101")).c_str());
        const int placed = lib.recorder.waitFor(state(0, [](int s) { return s != 0; }), mark);
        ASSERT_GE(placed, 0);
        EXPECT_STREQ(lib.recorder.events()[size_t(placed)].ev.call.remote, "101");
        EXPECT_FALSE(peer.waitLine("RX NEW", " 1=313031 ").isEmpty()) << "number 101";
        EXPECT_GE(lib.recorder.waitFor(state(0, [](int s) { return s == 0; }), mark), 0);
    }
    std::lock_guard<std::mutex> guard(g_logMutex);
    EXPECT_FALSE(g_logLines.empty());
    for (const std::string& line : g_logLines)
        EXPECT_EQ(line.find("5ecret"), std::string::npos) << line;
}

TEST(Iax2Client, UnansweredCallTimesOutAsNoResponse)
{
    Peer peer({"--mode", "silent"});
    Library lib;
    lib.client.call(dialTo(peer.port, "/100").c_str());
    // Move the clock on until the engine gives up repeating the NEW.
    const int at = lib.recorder.waitFor(state(0, [](int s) { return s & (IAXC_CALL_STATE_TIMEOUT | IAXC_CALL_STATE_NORESPONSE); }),
                                        0, [&lib] { lib.advance(2000); });
    ASSERT_GE(at, 0);
    const std::vector<iaxc_event> events = lib.recorder.events();
    EXPECT_TRUE(events[size_t(at)].ev.call.state & IAXC_CALL_STATE_NORESPONSE);
    EXPECT_FALSE(events[size_t(at)].ev.call.state & IAXC_CALL_STATE_TIMEOUT);
    EXPECT_GE(lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Call 0 timed out"), size_t(at)), 0);
    EXPECT_GE(lib.recorder.waitFor(state(0, [](int s) { return s == 0; }), size_t(at)), 0);
}

TEST(Iax2Client, IncomingCallWithoutCommonCodecRejected)
{
    Library lib;
    Peer peer({"--mode", "call", "--target", QString("127.0.0.1:%1").arg(lib.client.boundPort()), "--format", "1",
               "--capability", "1"});
    EXPECT_EQ(peer.waitLine("RX CAUSE"), "RX CAUSE Could not negotiate common codec");
    for (const iaxc_event& e : lib.recorder.events())
        EXPECT_NE(e.type, IAXC_EVENT_STATE) << "no appearance touched";
}

TEST(Iax2Client, TextUrlAndBurstsFromPeer)
{
    for (const char* mode : {"answer", "lossy", "reorder"}) {
        SCOPED_TRACE(mode);
        Peer peer({"--mode", mode});
        Library lib;
        lib.client.call(dialTo(peer.port, "/100").c_str());
        ASSERT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);

        lib.client.sendText("send-burst");
        int from = 0;
        for (const char* word : {"one", "two", "three"}) {
            from = lib.recorder.waitFor([word](const iaxc_event& e) {
                return e.type == IAXC_EVENT_TEXT && e.ev.text.type == IAXC_TEXT_TYPE_IAX && std::string(e.ev.text.message) == word;
            }, size_t(from));
            ASSERT_GE(from, 0) << word;
        }
        std::vector<std::string> burst;
        for (const iaxc_event& e : lib.recorder.events()) {
            if (e.type == IAXC_EVENT_TEXT && e.ev.text.type == IAXC_TEXT_TYPE_IAX)
                burst.emplace_back(e.ev.text.message);
        }
        EXPECT_EQ(burst, (std::vector<std::string>{"one", "two", "three"})) << "once each, in order";
        if (std::string(mode) != "answer")
            EXPECT_FALSE(peer.waitLine("RX VNAK").isEmpty());

        if (std::string(mode) != "answer")
            continue;
        lib.client.sendText("send-text");
        const int t = lib.recorder.waitFor([](const iaxc_event& e) {
            return e.type == IAXC_EVENT_TEXT && e.ev.text.type == IAXC_TEXT_TYPE_IAX && std::string(e.ev.text.message).rfind("ttt", 0) == 0;
        });
        ASSERT_GE(t, 0);
        const iaxc_event te = lib.recorder.events()[size_t(t)];
        EXPECT_EQ(te.ev.text.callNo, 0);
        EXPECT_EQ(std::string(te.ev.text.message), std::string(255, 't'));
        lib.client.sendText("send-url");
        const int u = lib.recorder.waitFor([](const iaxc_event& e) { return e.type == IAXC_EVENT_URL; });
        ASSERT_GE(u, 0);
        const iaxc_event ue = lib.recorder.events()[size_t(u)];
        EXPECT_EQ(ue.ev.url.type, IAXC_URL_URL);
        EXPECT_STREQ(ue.ev.url.url, "") << "too long for the event";
        lib.client.sendUrl(std::string(300, 'x').c_str(), 0);
        EXPECT_EQ(peer.waitLine("RX URL"), "RX URL 1 len=256 " + QString(255, 'x'));
        lib.client.dumpCall();
        EXPECT_EQ(peer.waitLine("RX CAUSE"), "RX CAUSE Dumped Call");
    }
}

TEST(Iax2Client, TwoLibrariesCallEachOther)
{
    Library caller(true);
    Library callee(true);
    caller.client.setCallerId("Alice", "5551234");
    caller.client.setFormats(IAXC_FORMAT_GSM, IAXC_FORMAT_GSM | IAXC_FORMAT_ULAW);
    caller.client.call(dialTo(callee.client.boundPort(), "/200").c_str());

    const int ring = callee.recorder.waitFor(state(0, [](int s) { return s == (IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_RINGING); }));
    ASSERT_GE(ring, 0);
    const iaxc_event in = callee.recorder.events()[size_t(ring)];
    EXPECT_STREQ(in.ev.call.remote, "5551234");
    EXPECT_STREQ(in.ev.call.remote_name, "Alice");
    EXPECT_STREQ(in.ev.call.local, "200");
    EXPECT_EQ(in.ev.call.format, IAXC_FORMAT_GSM);
    ASSERT_GE(caller.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_RINGING; })), 0);

    // Selecting the ringing incoming call answers it.
    EXPECT_EQ(callee.client.selectCall(0), 0);
    ASSERT_GE(caller.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);

    caller.client.sendText("hello callee");
    caller.client.sendUrl("http://example.invalid/page", 0);
    caller.client.sendDtmf('9');
    EXPECT_GE(callee.recorder.waitFor(text(IAXC_TEXT_TYPE_IAX, "hello callee")), 0);
    const int u = callee.recorder.waitFor([](const iaxc_event& e) { return e.type == IAXC_EVENT_URL; });
    ASSERT_GE(u, 0);
    EXPECT_STREQ(callee.recorder.events()[size_t(u)].ev.url.url, "http://example.invalid/page");
    EXPECT_GE(callee.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Unknown event")), 0) << "the digit reaches the call";

    // Voice both ways: each side's tone comes out of the other side's speaker.
    ASSERT_TRUE(caller.tone && callee.tone);
    EXPECT_TRUE(callee.tone->waitPlayed(8000));
    EXPECT_TRUE(caller.tone->waitPlayed(8000));

    iaxc_session_stats stats {};
    stats.size = 16;
    caller.advance(2500);
    ASSERT_EQ(caller.client.getNetstats(0, &stats), 0);
    EXPECT_EQ(stats.size, 16);
    EXPECT_GT(stats.framesSent, 0);
    EXPECT_GT(stats.framesReceived, 0);
    EXPECT_GE(stats.msSincePlaced, 2500);

    caller.client.dumpCall();
    EXPECT_GE(callee.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Call disconnected by remote")), 0);
    EXPECT_GE(callee.recorder.waitFor(state(0, [](int s) { return s == 0; })), 0);
}

TEST(Iax2Client, IncomingCallWithNoFreeAppearanceGetsBusy)
{
    Peer answering({"--mode", "answer"});
    Library lib(false, 1);
    lib.client.call(dialTo(answering.port, "/100").c_str());
    ASSERT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);
    const size_t mark = lib.recorder.size();
    Peer caller({"--mode", "call", "--target", QString("127.0.0.1:%1").arg(lib.client.boundPort()), "--format", "4",
                 "--capability", "4"});
    EXPECT_EQ(caller.waitLine("RX CONTROL"), "RX CONTROL 5");
    EXPECT_GE(lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Incoming Call, but no appearances"), mark), 0);
    const std::vector<iaxc_event> events = lib.recorder.events();
    for (size_t i = mark; i < events.size(); ++i) {
        if (events[i].type == IAXC_EVENT_STATE)
            EXPECT_EQ(events[i].ev.call.state & IAXC_CALL_STATE_COMPLETE, IAXC_CALL_STATE_COMPLETE) << "the call in progress is untouched";
    }
}

TEST(Iax2Client, TimeoutAfterFramesIsTimeoutNotNoResponse)
{
    Library caller;
    std::optional<Library> callee(std::in_place);
    caller.client.call(dialTo(callee->client.boundPort(), "/200").c_str());
    ASSERT_GE(callee->recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_RINGING; })), 0);
    callee->client.answerCall(0);
    ASSERT_GE(caller.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);
    // The callee stops listening without a word; the caller's next frame is never acknowledged.
    callee->client.stopProcessingThread();
    caller.client.sendText("still there?");
    const int at = caller.recorder.waitFor(state(0, [](int s) { return s & (IAXC_CALL_STATE_TIMEOUT | IAXC_CALL_STATE_NORESPONSE); }),
                                           0, [&caller] { caller.advance(2000); });
    ASSERT_GE(at, 0);
    const iaxc_event e = caller.recorder.events()[size_t(at)];
    EXPECT_TRUE(e.ev.call.state & IAXC_CALL_STATE_TIMEOUT);
    EXPECT_FALSE(e.ev.call.state & IAXC_CALL_STATE_NORESPONSE);
    EXPECT_GE(caller.recorder.waitFor(state(0, [](int s) { return s == 0; }), size_t(at)), 0);
}

namespace {

// A translation table with one entry, as an installed translation would give it.
class StatusTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == "TranslatableStrings" && QByteArray(source) == "Call %d ringing, state 0x%08X")
            return "Appel %d sonne, état 0x%08X";
        return {};
    }
};

} // namespace

TEST(Iax2Client, UserMessagesTranslatedWhereTheTableHasThem)
{
    StatusTranslator translator;
    QCoreApplication::installTranslator(&translator);
    Peer peer({"--mode", "answer"});
    Library lib;
    lib.client.call(dialTo(peer.port, "/100").c_str());
    EXPECT_GE(lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Appel 0 sonne, ")), 0);
    EXPECT_GE(lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Call 0 answered, state 0x")), 0) << "absent: English";
    QCoreApplication::removeTranslator(&translator);
}

TEST(Iax2Client, MutedMicrophoneMarksTheChangeWithOneComfortNoiseFrame)
{
    struct Case
    {
        int filters;
        int comfortNoiseFrames;
    };
    for (const Case& c : {Case{27, 1}, Case{1 | 2 | 8, 0}}) {
        SCOPED_TRACE(c.filters);
        Peer peer({"--mode", "answer"});
        Library lib(true);
        lib.client.setFilters(c.filters);
        lib.client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
        lib.client.call(dialTo(peer.port, "/100").c_str());
        ASSERT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);
        ASSERT_FALSE(peer.waitLine("RX MINI").isEmpty()) << "voice flows";

        // Every frame captured after the threshold is set is muted; the text frames bracket
        // a second of them on the wire.
        lib.client.setSilenceThreshold(0.0);
        lib.client.sendText("muted");
        ASSERT_TRUE(lib.tone->waitCaptured(lib.tone->captured() + 8000));
        lib.client.sendText("still-muted");
        ASSERT_FALSE(peer.waitLine("RX TEXT still-muted").isEmpty());

        const QStringList lines = peer.lines();
        const int from = int(lines.indexOf("RX TEXT muted"));
        const int to = int(lines.indexOf("RX TEXT still-muted"));
        ASSERT_GE(from, 0);
        ASSERT_GT(to, from);
        int comfortNoise = 0;
        for (int i = 0; i < to; ++i) {
            if (lines[i].startsWith("RX CNG")) {
                ++comfortNoise;
                EXPECT_EQ(lines[i], "RX CNG level=10 len=0");
            }
            if (i > from) {
                EXPECT_FALSE(lines[i].startsWith("RX MINI") || lines[i].startsWith("RX VOICE")) << lines[i].toStdString();
            }
        }
        EXPECT_EQ(comfortNoise, c.comfortNoiseFrames);

        // Any other threshold sends every frame again.
        lib.client.setSilenceThreshold(-99);
        EXPECT_FALSE(peer.waitLine("RX MINI").isEmpty());
        lib.client.dumpCall();
    }
}

TEST(Iax2Client, AudioOutputModeDecodesWithoutPlaying)
{
    Peer peer({"--mode", "answer"});
    Library lib(true);
    lib.client.setAudioOutput(1);
    lib.client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
    lib.client.call(dialTo(peer.port, "/100").c_str());
    ASSERT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);

    // The echoed voice arrives and is decoded, and none of it reaches the speaker.
    iaxc_session_stats stats {};
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    do {
        stats.size = 16;
        ASSERT_EQ(lib.client.getNetstats(0, &stats), 0);
        if (stats.framesReceived >= 60)
            break;
        peer.waitLine("RX MINI");
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_GE(stats.framesReceived, 60);
    EXPECT_EQ(lib.tone->played(), 0);

    lib.client.setAudioOutput(0);
    EXPECT_TRUE(lib.tone->waitPlayed(1600));
    lib.client.dumpCall();
}

TEST(Iax2Client, PingBringsLinkFiguresOfBothDirections)
{
    Library caller(true);
    Library callee(true);
    caller.client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
    callee.client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
    int rtt = -1;
    iaxc_netstat local {}, remote {};
    EXPECT_EQ(caller.client.getLinkStats(0, &rtt, &local, &remote), -1) << "no call yet";

    caller.client.call(dialTo(callee.client.boundPort(), "/200").c_str());
    ASSERT_GE(callee.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_RINGING; })), 0);
    EXPECT_EQ(callee.client.selectCall(0), 0);
    ASSERT_GE(caller.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);

    // A second of voice each way went through the jitter buffers to the speakers.
    ASSERT_TRUE(callee.tone->waitPlayed(8000));
    ASSERT_TRUE(caller.tone->waitPlayed(8000));
    ASSERT_EQ(callee.client.getLinkStats(0, &rtt, &local, &remote), 0);
    EXPECT_GE(local.packets, 50);
    EXPECT_EQ(local.dropped, 0);
    EXPECT_EQ(local.ooo, 0) << "loopback keeps the order";
    EXPECT_EQ(remote.packets, 1) << "nothing reported yet";

    // The caller's clock reaches the ping interval: the answer carries the callee's figures.
    const size_t mark = caller.recorder.size();
    caller.advance(20'000);
    const int n = caller.recorder.waitFor([](const iaxc_event& e) { return e.type == IAXC_EVENT_NETSTAT; }, mark);
    ASSERT_GE(n, 0);
    const iaxc_event e = caller.recorder.events()[size_t(n)];
    EXPECT_EQ(e.ev.netstats.callNo, 0);
    EXPECT_GE(e.ev.netstats.local.packets, 50) << "the caller's own receive figures";
    EXPECT_GE(e.ev.netstats.remote.packets, 50) << "the callee's receive figures";
    EXPECT_EQ(e.ev.netstats.remote.dropped, 0);
    EXPECT_GE(e.ev.netstats.remote.losspct, 0);
    EXPECT_LE(e.ev.netstats.remote.losspct, 100);

    ASSERT_EQ(caller.client.getLinkStats(0, &rtt, &local, &remote), 0);
    EXPECT_EQ(rtt, e.ev.netstats.rtt);
    EXPECT_GE(remote.packets, e.ev.netstats.remote.packets);
    EXPECT_GE(local.packets, e.ev.netstats.local.packets);
    caller.client.dumpCall();
    EXPECT_GE(callee.recorder.waitFor(state(0, [](int s) { return s == 0; })), 0);
    EXPECT_EQ(callee.client.getLinkStats(0, &rtt, &local, &remote), -1) << "the call is gone";
}

TEST(Iax2Client, WiresharkReadsWhatTheSocketSent)
{
    Library caller(true);
    Library callee(true);
    const int port = callee.client.boundPort();

    // tshark on the loopback interface, one line per datagram to or from the callee, flushed
    // as it goes so the test can wait for the hang-up.
    QProcess tshark;
    tshark.start("tshark", {"-n", "-l", "-i", "lo", "-f", QString("udp port %1").arg(port), "-d",
                            QString("udp.port==%1,iax2").arg(port), "-T", "fields", "-E", "separator=;", "-E",
                            "occurrence=a", "-E", "aggregator=,", "-e", "udp.srcport", "-e", "iax2.packet_type", "-e",
                            "iax2.oseqno", "-e", "iax2.iseqno", "-e", "iax2.iax.subclass", "-e",
                            "iax2.control.subclass", "-e", "iax2.retransmission", "-e", "iax2.ie_id", "-e",
                            "_ws.malformed", "-e", "_ws.expert.severity"});
    ASSERT_TRUE(tshark.waitForStarted(30000));
    QByteArray errors;
    // Each phase has its own limit: a loaded machine may take most of one to start tshark.
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!errors.contains("Capturing on") && tshark.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline) {
        tshark.waitForReadyRead(200);
        errors += tshark.readAllStandardError();
    }
    if (!errors.contains("Capturing on")) {
        tshark.kill();
        tshark.waitForFinished(30000);
        GTEST_SKIP() << "no capture on lo here: " << errors.toStdString();
    }

    // The filter may take hold a little after tshark says it captures: a probe from a port of
    // our own, repeated until tshark shows it, marks the start. The library ignores it.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const QString probePort = QString::number(probe.localPort());
    bool probed = false;
    deadline = std::chrono::steady_clock::now() + kWait;
    while (!probed && std::chrono::steady_clock::now() < deadline) {
        probe.writeDatagram(QByteArray(4, '\0'), QHostAddress::LocalHost, quint16(port));
        tshark.waitForReadyRead(200);
        while (tshark.canReadLine()) {
            if (QString::fromUtf8(tshark.readLine()).startsWith(probePort + ";"))
                probed = true;
        }
    }
    ASSERT_TRUE(probed);

    caller.client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
    caller.client.call(dialTo(port, "/200").c_str());
    ASSERT_GE(callee.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_RINGING; })), 0);
    EXPECT_EQ(callee.client.selectCall(0), 0);
    ASSERT_GE(caller.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);
    caller.client.sendText("over the wire");
    if (!callee.tone->waitPlayed(1600)) {
        int rtt = 0;
        iaxc_netstat l {}, r {};
        callee.client.getLinkStats(0, &rtt, &l, &r);
        iaxc_session_stats st {};
        st.size = 16;
        callee.client.getNetstats(0, &st);
        FAIL() << "played " << callee.tone->played() << " packets " << l.packets << " lost " << l.losscnt << " dropped "
               << l.dropped << " jitter " << l.jitter << " delay " << l.delay << " rx " << st.framesReceived << " sel "
               << callee.client.selectedCall();
    }
    const size_t mark = caller.recorder.size();
    caller.advance(20'000);
    ASSERT_GE(caller.recorder.waitFor([](const iaxc_event& e) { return e.type == IAXC_EVENT_NETSTAT; }, mark), 0);
    caller.client.dumpCall();
    ASSERT_GE(callee.recorder.waitFor(state(0, [](int s) { return s == 0; })), 0);

    // Lines until the hang-up (IAX subclass 5) and its acknowledgement have been dissected.
    QStringList lines;
    bool hangup = false, ackAfterHangup = false;
    deadline = std::chrono::steady_clock::now() + kWait;
    while (!ackAfterHangup && std::chrono::steady_clock::now() < deadline) {
        if (!tshark.canReadLine() && !tshark.waitForReadyRead(200))
            continue;
        while (tshark.canReadLine()) {
            const QString line = QString::fromUtf8(tshark.readLine()).trimmed();
            lines << line;
            const QStringList f = line.split(';');
            if (f.size() >= 5 && f[4] == "5")
                hangup = true;
            else if (hangup && f.size() >= 5 && f[4] == "4")
                ackAfterHangup = true;
        }
    }
    tshark.terminate();
    tshark.waitForFinished(30000);
    ASSERT_TRUE(ackAfterHangup) << lines.join('\n').toStdString();

    std::map<QString, int> expectedOseq;
    bool sawNew = false, sawReport = false;
    int voice = 0;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QStringList f = line.split(';');
        ASSERT_GE(f.size(), 10);
        if (f[0] == probePort)
            continue;
        EXPECT_TRUE(f[8].isEmpty()) << "malformed";
        if (f[2].isEmpty()) {
            ++voice; // a mini frame
            continue;
        }
        if (!f[6].isEmpty() && f[6] != "0")
            continue; // a repeat carries the sequence number it had
        const QString& from = f[0];
        const int oseq = f[2].toInt();
        if (expectedOseq.count(from)) {
            EXPECT_EQ(oseq, expectedOseq[from]) << "from port " << from.toStdString();
        }
        // Every full frame but an acknowledgement takes the next number.
        expectedOseq[from] = f[4] == "4" ? oseq : (oseq + 1) & 0xff;
        if (f[4] == "1") {
            sawNew = true;
            EXPECT_EQ(f[7].toStdString(), "11,1,2,4,9,8") << "elements of the NEW";
        }
        if (f[4] == "3" && !f[7].isEmpty()) {
            sawReport = true;
            EXPECT_EQ(f[7].toStdString(), "46,47,48,49,50,51") << "receiver report on the PONG";
        }
    }
    EXPECT_TRUE(sawNew) << lines.mid(0, 8).join('\n').toStdString();
    EXPECT_TRUE(sawReport);
    EXPECT_GT(voice, 10);
}

namespace {

// A NEW for the library's port with a forged identity, as a flood sends it: valid ones, ones
// with a later sequence number, with another protocol version, or with garbled elements.
QByteArray floodNew(int n)
{
    const uint16_t call = uint16_t(n % 32767 + 1);
    QByteArray f;
    f.append(char(0x80 | (call >> 8)));
    f.append(char(call & 0xff));
    f.append(2, '\0');                  // destination call 0
    f.append(4, '\0');                  // timestamp
    f.append(char(n % 4 == 2 ? 1 + n % 200 : 0)); // oseqno
    f.append('\0');                     // iseqno
    f.append(char(0x06));               // IAX
    f.append(char(0x01));               // NEW
    const char version = n % 8 == 3 ? 3 : 2;
    f.append(QByteArray("\x0b\x02\x00", 3) + version);
    f.append(QByteArray("\x01\x03" "100", 5));
    f.append(QByteArray("\x09\x04\x00\x00\x00\x04", 6));
    f.append(QByteArray("\x08\x04\x00\x00\x00\x04", 6));
    if (n % 8 == 7)
        f.append('\x01');
    return f;
}

} // namespace

// 32,767 forged NEWs over loopback from 40 source addresses, then the library still places
// a call and registers: the flood cannot take the call numbers.
TEST(Iax2Client, NewFloodLeavesCallsAndRegistrationsWorking)
{
    Peer answering({"--mode", "answer"});
    Peer registrar({"--mode", "registrar", "--password", "pw"});
    Library lib;
    {
        std::vector<int> sockets;
        for (int k = 0; k < 40; ++k) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(0x7f000002 + uint32_t(k));
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << k;
            sockets.push_back(fd);
        }
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(lib.client.boundPort()));
        for (int n = 0; n < 32767; ++n) {
            const QByteArray datagram = floodNew(n);
            (void)::sendto(sockets[size_t(n % 40)], datagram.constData(), size_t(datagram.size()), 0,
                           reinterpret_cast<sockaddr*>(&to), sizeof to);
            // Bursts the size of a socket buffer, so that most of the flood reaches the library.
            if (n % 128 == 127)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int fd : sockets)
            ::close(fd);
    }
    // Forged calls that took the appearances ring until they time out on the library's clock.
    std::map<int, int> lastState;
    const auto allFree = [&lastState](const iaxc_event& e) {
        if (e.type != IAXC_EVENT_STATE)
            return false;
        lastState[e.ev.call.callNo] = e.ev.call.state;
        return std::all_of(lastState.begin(), lastState.end(), [](const auto& s) { return s.second == 0; });
    };
    if (lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Incoming call on line")) >= 0)
        ASSERT_GE(lib.recorder.waitFor(allFree, 0, [&lib] { lib.advance(1000); }), 0);

    const size_t mark = lib.recorder.size();
    lib.client.call(dialTo(answering.port, "/100").c_str());
    EXPECT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; }), mark), 0);
    const int id = lib.client.registerUser("alice", "pw", ("127.0.0.1:" + std::to_string(registrar.port)).c_str());
    ASSERT_GT(id, 0);
    const int at = lib.recorder.waitFor([id](const iaxc_event& e) { return e.type == IAXC_EVENT_REGISTRATION && e.ev.reg.id == id; }, mark);
    ASSERT_GE(at, 0);
    EXPECT_EQ(lib.recorder.events()[size_t(at)].ev.reg.reply, IAXC_REGISTRATION_REPLY_ACK);
    for (const iaxc_event& e : lib.recorder.events()) {
        if (e.type == IAXC_EVENT_TEXT)
            EXPECT_NE(std::string(e.ev.text.message), "Can't make new session");
    }
}

// What the layers under the library have to say reaches the user as the library's own
// messages and events, and their log lines go to the library's log callbacks.
TEST(Iax2Client, LowerLayersReachTheUserAndTheLog)
{
    clearLog();
    Peer peer({"--mode", "answer"});
    Library lib;
    lib.client.call(dialTo(peer.port, "/100").c_str());
    ASSERT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);
    // Events the library does not handle are named by their event numbers (DTMF is 5).
    lib.client.sendText("send-dtmf");
    EXPECT_GE(lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Unknown event: 5 for call 0, state")), 0);
    // A voice frame no codec here decodes: a status message, and the codec's and the
    // decoding step's lines in the log.
    lib.client.sendText("send-odd-voice");
    EXPECT_GE(lib.recorder.waitFor(text(IAXC_TEXT_TYPE_STATUS, "Bad or incomplete voice packet.  Unable to decode. dropping")), 0);
    {
        std::lock_guard<std::mutex> guard(g_logMutex);
        const auto logged = [](const std::string& source, const std::string& message) {
            return std::any_of(g_logLines.begin(), g_logLines.end(), [&](const std::string& line) {
                return line.rfind(source + "(", 0) == 0 && line.find(message) != std::string::npos;
            });
        };
        EXPECT_TRUE(logged("codec.cpp", "(): ERROR: Codec not supported: 16"));
        EXPECT_TRUE(logged("audioencode.cpp", "(): ERROR: Codec could not be created: 16"));
        EXPECT_TRUE(logged("audioencode.cpp", "(): Bad or incomplete voice packet.  Unable to decode. dropping"));
    }

    // A registrar that answers with a plain REJECT: the registration event carries that
    // event's own number (3), not the time-out's.
    Peer rejecting({"--mode", "reject"});
    const int id = lib.client.registerUser("alice", "pw", ("127.0.0.1:" + std::to_string(rejecting.port)).c_str());
    const int at = lib.recorder.waitFor([id](const iaxc_event& e) { return e.type == IAXC_EVENT_REGISTRATION && e.ev.reg.id == id; });
    ASSERT_GE(at, 0);
    EXPECT_EQ(lib.recorder.events()[size_t(at)].ev.reg.reply, 3);
}

namespace {

// A driver that only keeps the fatal-message handler the library gives it.
class FatalDriver : public FileAudioDriver
{
public:
    void setFatalMessage(std::function<void(const char*)> fatal) override { handler = std::move(fatal); }
    std::function<void(const char*)> handler;
};

} // namespace

TEST(Iax2Client, AudioDriversFatalMessageIsPosted)
{
    FatalDriver* driver = nullptr;
    Recorder recorder;
    IaxClient client({}, [&driver](int) {
        auto made = std::make_unique<FatalDriver>();
        driver = made.get();
        return made;
    });
    client.setEventCallback([&recorder](const iaxc_event& e) { return recorder(e); });
    client.setPreferredSourceUdpPort(0);
    ASSERT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0);
    ASSERT_TRUE(driver && driver->handler);
    driver->handler("iaxclient audio: Can't open Audio Device.  Perhaps you do not have an input or output device?");
    EXPECT_GE(recorder.waitFor(text(IAXC_TEXT_TYPE_FATALERROR,
                                    "iaxclient audio: Can't open Audio Device.  Perhaps you do not have an input or output device?")),
              0);
    client.shutdown();
}

// A host lookup that takes its time holds up neither calls nor the processing thread: the
// registration's lookup runs while a call is placed and answered, and the refresh's while
// text frames come and go.
TEST(Iax2Client, SlowHostLookupsLeaveTheLibraryWorking)
{
    Peer answering({"--mode", "answer"});
    Peer registrar({"--mode", "registrar", "--password", "pw"});
    // Before the library: its resolving thread may still be in the lookup below when the test
    // ends, until the library is destroyed.
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int lookups = 0;
    bool lookupOver = false;
    Library lib;
    lib.client.setHostResolver([&](const std::string& host) -> std::optional<iax2::Address> {
        if (host != "slow.registrar.test")
            return iax2::resolveHost(host);
        std::unique_lock<std::mutex> lock(mutex);
        ++lookups;
        lookupOver = false;
        changed.notify_all();
        changed.wait_for(lock, kWait, [&] { return release; });
        lookupOver = true;
        return iax2::Address{0x7f000001, uint16_t(registrar.port)};
    });
    const auto waitLookups = [&](int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kWait, [&] { return lookups >= n; });
    };
    const auto setRelease = [&](bool value) {
        std::lock_guard<std::mutex> lock(mutex);
        release = value;
        changed.notify_all();
    };

    int id = 0;
    std::thread registering([&] { id = lib.client.registerUser("alice", "pw", "slow.registrar.test"); });
    ASSERT_TRUE(waitLookups(1));
    lib.client.call(dialTo(answering.port, "/100").c_str());
    EXPECT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_FALSE(lookupOver) << "the call waited for the lookup";
    }
    setRelease(true);
    registering.join();
    ASSERT_GT(id, 0);
    EXPECT_EQ(registrar.waitLine("REGISTERED"), "REGISTERED alice refresh=300");

    // The refresh goes to the address known, and the lookup for the next one runs aside.
    setRelease(false);
    const size_t mark = lib.recorder.size();
    lib.advance(61'000);
    EXPECT_EQ(registrar.waitLine("REGISTERED"), "REGISTERED alice refresh=60");
    ASSERT_TRUE(waitLookups(2));
    lib.client.sendText("send-text");
    EXPECT_GE(lib.recorder.waitFor([](const iaxc_event& e) { return e.type == IAXC_EVENT_TEXT && e.ev.text.type == IAXC_TEXT_TYPE_IAX; },
                                   mark),
              0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_FALSE(lookupOver);
    }
    setRelease(true);
}

// The source port: a positive one is the user's, 0 the standard IAX2 port, a negative one any
// free port the kernel picks ("Random" in the preferences).
TEST(Iax2Client, SourcePortChoices)
{
    const auto bindWith = [](int preferred, const std::function<void(IaxClient&)>& check) {
        IaxClient client({}, [](int) -> std::unique_ptr<AudioDriver> { return std::make_unique<FileAudioDriver>(); });
        client.setPreferredSourceUdpPort(preferred);
        ASSERT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0) << "preferred " << preferred;
        check(client);
        client.shutdown();
    };
    // Two random choices at once: each gets a port of its own, and neither the standard one
    // (which may well be free here).
    bindWith(-1, [&](IaxClient& first) {
        EXPECT_GT(first.boundPort(), 0);
        EXPECT_NE(first.boundPort(), int(iax2::kDefaultPort));
        bindWith(-1, [&](IaxClient& second) {
            EXPECT_GT(second.boundPort(), 0);
            EXPECT_NE(second.boundPort(), int(iax2::kDefaultPort));
            EXPECT_NE(second.boundPort(), first.boundPort());
        });
    });
    // A port the user chose, found free a moment ago.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
    const int chosen = probe.localPort();
    probe.close();
    bindWith(chosen, [&](IaxClient& client) { EXPECT_EQ(client.boundPort(), chosen); });
    // The standard port, or any other when another test's library holds it.
    bindWith(0, [&](IaxClient& client) { EXPECT_GT(client.boundPort(), 0); });
}
