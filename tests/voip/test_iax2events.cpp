// The order of the voice library's events when two threads raise them: the caller placing
// a call and the processing thread handling the answer.

#include "voip/iaxclient.h"
#include "test_iax2support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace telarix::voip;
using namespace telarix::voip::test;

TEST(Iax2Events, CallStatesArriveInTheOrderTheyWereRaised)
{
    // The scripted peer accepts, rings and answers at once. The first event of the call (the
    // outgoing state, raised by call() on this thread) is held in the callback until the
    // peer's answer has been taken in by the processing thread: the states it raised must
    // still come after the one held.
    Peer peer({"--mode", "answer"});
    ASSERT_GT(peer.port, 0);
    Recorder recorder;
    IaxClient client;
    std::atomic<bool> holding {true};
    const std::thread::id testThread = std::this_thread::get_id();
    client.setEventCallback([&](const iaxc_event& e) {
        if (e.type == IAXC_EVENT_STATE && holding.load() && std::this_thread::get_id() == testThread) {
            holding = false;
            iaxc_session_stats stats {};
            stats.size = sizeof stats;
            const auto deadline = std::chrono::steady_clock::now() + kWait;
            // ACK, ACCEPT, RINGING and ANSWER taken in.
            while ((client.getNetstats(0, &stats) != 0 || stats.framesReceived < 4)
                   && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Room for a processing thread that delivers on its own to do so: two seconds,
            // since with the order kept the answer cannot arrive while this one is held.
            const auto room = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            const auto answered = [&] {
                for (const iaxc_event& r : recorder.events())
                    if (r.type == IAXC_EVENT_STATE && (r.ev.call.state & IAXC_CALL_STATE_COMPLETE))
                        return true;
                return false;
            };
            while (std::chrono::steady_clock::now() < room && !answered())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return recorder(e);
    });
    client.setPreferredSourceUdpPort(0);
    ASSERT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0);
    ASSERT_EQ(client.startProcessingThread(), 0);

    client.call(("127.0.0.1:" + std::to_string(peer.port) + "/100").c_str());
    ASSERT_GE(recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);

    std::vector<int> states;
    for (const iaxc_event& e : recorder.events())
        if (e.type == IAXC_EVENT_STATE && e.ev.call.callNo == 0)
            states.push_back(e.ev.call.state & ~IAXC_CALL_STATE_SELECTED);
    const int outgoing = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_OUTGOING;
    EXPECT_EQ(states, (std::vector<int> {outgoing, outgoing | IAXC_CALL_STATE_RINGING, outgoing | IAXC_CALL_STATE_COMPLETE}));

    client.stopProcessingThread();
    client.shutdown();
}
