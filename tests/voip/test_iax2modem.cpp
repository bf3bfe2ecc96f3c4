// The voice client library against iaxmodem, the soft modem Debian packages with an IAX2
// stack of its own (tests/fixtures/iaxmodem_peer.py runs it on 127.0.0.1 with a private
// folder): calls both ways carry u-law voice and end with a clean hang-up. The modem's owner
// answers, dials and hangs up with AT commands on the modem's pty, as a fax server would.

#include "voip/iaxclient.h"
#include "test_iax2support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

// One library on the real clock (the modem keeps real time), one call appearance, u-law
// only, with a sound card that hears a tone.
struct ModemLibrary
{
    Recorder recorder;
    ToneDriver* tone = nullptr;
    IaxClient client {{}, [this](int) -> std::unique_ptr<AudioDriver> {
                          auto driver = std::make_unique<ToneDriver>();
                          tone = driver.get();
                          return driver;
                      }};

    ModemLibrary()
    {
        client.setEventCallback([this](const iaxc_event& e) { return recorder(e); });
        client.setPreferredSourceUdpPort(0);
        EXPECT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0);
        client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
        EXPECT_EQ(client.startProcessingThread(), 0);
    }
    ~ModemLibrary()
    {
        client.stopProcessingThread();
        client.shutdown();
    }
};

QStringList modemArgs(const ModemLibrary& lib)
{
    return {"--server-port", QString::number(lib.client.boundPort()), "--codec", "ulaw"};
}

// The call in both directions ends the same way: this side hangs up, the modem acknowledges
// the HANGUP frame and drops its carrier, and the appearance is freed.
void hangUpCleanly(ModemLibrary& lib, Peer& modem, size_t from)
{
    const int mark = modem.taken();
    lib.client.dumpCall();
    EXPECT_GE(lib.recorder.waitFor(state(0, [](int s) { return s == IAXC_CALL_STATE_FREE; }), from), 0);
    EXPECT_FALSE(modem.waitLine("LOG Rx-Frame", "Subclass: HANGUP").isEmpty());
    EXPECT_FALSE(modem.waitLine("LOG Tx-Frame", "Subclass: ACK").isEmpty()) << "the HANGUP is acknowledged";
    // The pty and the log are two streams: the carrier may drop before the frame is logged.
    modem.rewind(mark);
    EXPECT_FALSE(modem.waitLine("PTY NO CARRIER").isEmpty());
}

} // namespace

TEST(Iax2Modem, OurCallIsAnsweredCarriesUlawAndHangsUp)
{
    ModemLibrary lib;
    ASSERT_GT(lib.client.boundPort(), 0);
    Peer modem(modemArgs(lib), "iaxmodem_peer.py");
    ASSERT_GT(modem.port, 0);

    lib.client.call(("127.0.0.1:" + std::to_string(modem.port) + "/100").c_str());
    const QString newFrame = modem.waitLine("LOG Rx-Frame", "Subclass: NEW");
    ASSERT_FALSE(newFrame.isEmpty());
    ASSERT_FALSE(modem.waitLine("PTY RING").isEmpty());
    ASSERT_GE(lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_RINGING; })), 0);

    modem.send("ATA");
    const int answered = lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; }));
    ASSERT_GE(answered, 0);
    EXPECT_EQ(lib.recorder.events()[size_t(answered)].ev.call.format, IAXC_FORMAT_ULAW);

    // A second of the modem's answer tone reaches our speaker, and our voice reaches the modem
    // as u-law frames.
    EXPECT_TRUE(lib.tone->waitPlayed(8000));
    EXPECT_FALSE(modem.waitLine("LOG Rx-Frame", "Type: VOICE   Subclass: 4").isEmpty());
    iaxc_session_stats stats {};
    stats.size = sizeof stats;
    EXPECT_EQ(lib.client.getNetstats(0, &stats), 0);
    EXPECT_GT(stats.framesSent, 0);

    hangUpCleanly(lib, modem, size_t(answered));
}

TEST(Iax2Modem, ModemDialsUsAndWeAnswer)
{
    ModemLibrary lib;
    ASSERT_GT(lib.client.boundPort(), 0);
    Peer modem(modemArgs(lib), "iaxmodem_peer.py");
    ASSERT_GT(modem.port, 0);

    modem.send("ATDT2915");
    const int ringing = lib.recorder.waitFor(
        state(0, [](int s) { return s == (IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_RINGING); }));
    ASSERT_GE(ringing, 0);
    const iaxc_ev_call_state call = lib.recorder.events()[size_t(ringing)].ev.call;
    EXPECT_STREQ(call.local, "2915");
    EXPECT_STREQ(call.remote, "5550100");
    EXPECT_STREQ(call.remote_name, "Modem");
    EXPECT_EQ(call.format, IAXC_FORMAT_ULAW);
    EXPECT_FALSE(modem.waitLine("LOG Rx-Frame", "Subclass: RINGING").isEmpty());

    // Selecting an unanswered incoming call answers it and gives it the sound card.
    EXPECT_EQ(lib.client.selectCall(0), 0);
    const int answered = lib.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; }), size_t(ringing));
    ASSERT_GE(answered, 0);
    EXPECT_FALSE(modem.waitLine("LOG Rx-Frame", "Subclass: ANSWER").isEmpty());

    EXPECT_TRUE(lib.tone->waitPlayed(8000));
    EXPECT_FALSE(modem.waitLine("LOG Rx-Frame", "Type: VOICE   Subclass: 4").isEmpty());

    hangUpCleanly(lib, modem, size_t(answered));
}
