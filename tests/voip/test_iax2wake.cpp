// Captured audio wakes the voice library's processing thread: a buffer the sound card hands
// over is sent at once, not when the thread's idle wait runs out.

#include "voip/audiodriver.h"
#include "voip/iaxclient.h"
#include "test_iax2support.h"
#include "voiptestsupport.h"

#include <gtest/gtest.h>

#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace telarix::voip;
using namespace telarix::voip::test;

TEST(Iax2Wake, FileDriverGivesWholeBuffersOfWhatWasFed)
{
    FileAudioDriver driver;
    std::vector<size_t> notified;
    driver.setInputNotify([&](size_t readable) { notified.push_back(readable); });
    int16_t buffer[400] = {};
    int count = 160;
    EXPECT_EQ(driver.input(buffer, count), 0);
    EXPECT_EQ(count, 0) << "nothing fed, nothing captured";

    const std::vector<int16_t> fed = voiceLike(300);
    driver.feedInput(fed.data(), 100);
    count = 160;
    driver.input(buffer, count);
    EXPECT_EQ(count, 0) << "fewer samples than asked give none";
    driver.feedInput(fed.data() + 100, 200);
    EXPECT_EQ(notified, (std::vector<size_t>{200, 600})) << "each buffer announces the bytes waiting";

    struct Read { int asked; int got; int firstSample; };
    for (const Read& r : {Read{160, 160, 0}, Read{160, 0, -1}, Read{140, 140, 160}, Read{1, 0, -1}}) {
        count = r.asked;
        driver.input(buffer, count);
        EXPECT_EQ(count, r.got) << "asked " << r.asked;
        if (r.got > 0)
            EXPECT_TRUE(std::equal(buffer, buffer + r.got, fed.begin() + r.firstSample)) << "asked " << r.asked;
    }
}

TEST(Iax2Wake, CapturedBufferIsSentWithoutWaitingForTheIdleWait)
{
    // The library's clock stands still, so none of its own timers (pings, refreshes) ever
    // comes due, and its idle wait is longer than the test: only the peer's frames and the
    // captured audio can wake its thread. The scripted peer answers and then stays quiet.
    Peer peer({"--mode", "answer"});
    ASSERT_GT(peer.port, 0);
    Recorder recorder;
    FileAudioDriver* card = nullptr;
    IaxClient client([] { return int64_t(1'000'000); }, [&card](int) -> std::unique_ptr<AudioDriver> {
        auto driver = std::make_unique<FileAudioDriver>();
        card = driver.get();
        return driver;
    });
    client.setEventCallback([&](const iaxc_event& e) { return recorder(e); });
    client.setPreferredSourceUdpPort(0);
    client.setIdleWaitMs(10 * 60 * 1000);
    ASSERT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0);
    client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
    ASSERT_EQ(client.startProcessingThread(), 0);

    client.call(("127.0.0.1:" + std::to_string(peer.port) + "/100").c_str());
    const int answered = recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; }));
    ASSERT_GE(answered, 0);

    // One 20 ms buffer: the thread wakes, encodes it and sends the first voice frame.
    const std::vector<int16_t> buffer = voiceLike(160);
    card->feedInput(buffer.data(), int(buffer.size()));
    EXPECT_EQ(peer.waitLine("RX VOICE"), "RX VOICE format=4 len=160");

    client.stopProcessingThread();
    client.shutdown();
}

// The processing thread sleeps until the engine, a registration or a call has work due (at most
// a minute): with no call, and with a call being placed or under way while nothing arrives (its
// captured audio and the peer's frames wake the thread themselves). The library's clock stands
// still.
TEST(Iax2Wake, TheThreadSleepsUntilItsWorkIsDue)
{
    Peer peer({"--mode", "answer"});
    ASSERT_GT(peer.port, 0);
    Recorder recorder;
    std::atomic<int64_t> now{5'000'000'000};
    IaxClient client([&now] { return now.load(); },
                     [](int) -> std::unique_ptr<AudioDriver> { return std::make_unique<FileAudioDriver>(); });
    client.setEventCallback([&](const iaxc_event& e) { return recorder(e); });
    client.setPreferredSourceUdpPort(0);
    ASSERT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0);
    client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
    EXPECT_EQ(client.nextWaitMs(), 60'000) << "nothing due";

    client.call(("127.0.0.1:" + std::to_string(peer.port) + "/100").c_str());
    const int placing = client.nextWaitMs();
    EXPECT_GT(placing, 5) << "a call being placed polls at a short pace";
    EXPECT_LE(placing, 60'000);
    ASSERT_EQ(client.startProcessingThread(), 0);
    ASSERT_GE(recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; })), 0);
    // Until its next ping (20 s), unless the engine has a frame to send again sooner.
    EXPECT_TRUE(QTest::qWaitFor([&] { const int wait = client.nextWaitMs(); return wait > 5 && wait <= 20'000; }, 60000))
        << "a call under way waits " << client.nextWaitMs() << " ms";
    const size_t before = recorder.size();
    client.dumpCall();
    ASSERT_GE(recorder.waitFor(state(0, [](int s) { return s == 0; }), before), 0);
    EXPECT_FALSE(peer.waitLine("RX HANGUP").isEmpty());
    // Whatever the engine still has due after the call bounds the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.nextWaitMs() > 5; }, 60000)) << "a short pace after the call's end";
    EXPECT_LE(client.nextWaitMs(), 60'000);

    client.stopProcessingThread();
    client.shutdown();
}
