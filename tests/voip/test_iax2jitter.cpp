// The jitter buffer on a clock the test gives: each case is a run of arrivals and playout
// requests, with what each request must give and the link figures at the end.

#include "voip/iax2jitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telarix::voip;
using R = JitterBuffer::Result;

namespace {

struct Step
{
    char op;        // 'p' a frame with timestamp `ts` arrives at `at`; 'g' a request at `at`
    int64_t ts;     // for 'g': the timestamp handed out (Frame or Lost)
    int64_t at;
    R result = R::Frame;
};

Step put(int64_t ts, int64_t at) { return {'p', ts, at}; }
Step get(int64_t at, R result, int64_t ts = -1) { return {'g', ts, at, result}; }

struct Case
{
    const char* name;
    JitterBuffer::Config config;
    std::vector<Step> steps;
    JitterStats expected;
};

JitterBuffer::Config small(int maxMs)
{
    JitterBuffer::Config c;
    c.maxBufferMs = maxMs;
    return c;
}

} // namespace

TEST(Iax2Jitter, PlayoutAndLinkFigures)
{
    // Transit 30 ms unless said otherwise; 20 ms frames; the playout point is the usual
    // transit plus 60 ms, fixed when playing starts.
    const std::vector<Case> cases = {
        {"steady", {},
         {put(0, 30), get(30, R::Wait), put(20, 50), get(89, R::Wait), get(90, R::Frame, 0), put(40, 70), get(100, R::Wait),
          get(110, R::Frame, 20), put(60, 90), get(130, R::Frame, 40), get(150, R::Frame, 60), get(170, R::Empty)},
         {0, 0, 0, 4, 0, 0, 0}},
        {"reordered", {},
         {put(0, 30), put(40, 70), put(20, 75), get(75, R::Wait), get(115, R::Frame, 0), get(135, R::Frame, 20),
          get(155, R::Frame, 40)},
         {25, 0, 0, 3, 25, 0, 1}},
        {"lost", {},
         {put(0, 30), get(30, R::Wait), put(40, 70), put(60, 90), get(90, R::Frame, 0), get(110, R::Lost, 20),
          get(130, R::Frame, 40), get(150, R::Frame, 60), get(170, R::Empty)},
         {0, 25, 1, 3, 0, 0, 0}},
        {"late after its turn", {},
         {put(0, 30), get(30, R::Wait), put(40, 70), get(90, R::Frame, 0), get(110, R::Lost, 20), put(20, 115),
          get(130, R::Frame, 40)},
         // Delays 30, 30 and 95: the late one sets the usual transit.
         {65, 33, 1, 3, 65, 1, 1}},
        {"duplicate", {},
         {put(0, 30), put(0, 35), get(90, R::Wait), get(95, R::Frame, 0), get(115, R::Empty)},
         {5, 0, 0, 2, 5, 1, 0}},
        {"size bound before playing", small(100),
         {put(0, 30), put(20, 50), put(40, 70), put(60, 90), put(80, 110), put(100, 130), put(120, 150), put(140, 170),
          put(160, 190), put(180, 210), put(200, 230), get(230, R::Frame, 120), get(230, R::Frame, 140),
          get(230, R::Wait), get(250, R::Frame, 160)},
         {0, 0, 0, 11, 0, 6, 0}},
        {"size bound after a stall plays on at once", small(100),
         {put(0, 30), get(30, R::Wait), get(90, R::Frame, 0), put(20, 270), put(40, 270), put(60, 270), put(80, 270),
          put(100, 270), put(120, 270), put(140, 270), put(160, 270), put(180, 270), put(200, 270), put(220, 270),
          put(240, 270), get(270, R::Frame, 160), get(270, R::Frame, 180), get(270, R::Wait), get(290, R::Frame, 200)},
         // Delays 30 and 250 down to 30: the 95th percentile of 13 is the 13th, 250.
         {220, 0, 0, 13, 0, 7, 0}},
        {"sender running ahead is caught up with", small(100),
         {put(0, 30), get(30, R::Wait), get(90, R::Frame, 0), put(20, 100), put(40, 100), put(60, 100), put(80, 100),
          put(100, 100), put(120, 100), put(140, 100), put(160, 100), put(180, 100), put(200, 100),
          get(100, R::Frame, 120), get(100, R::Wait), get(120, R::Frame, 140)},
         {180, 0, 0, 11, 0, 5, 0}},
        // A sender that stamps voice with its clock when it sends: a frame a millisecond
        // late is still the one for its turn, and the turns follow it.
        {"sender timestamps off the 20 ms grid", {},
         {put(0, 30), get(30, R::Wait), put(20, 50), put(41, 71), get(90, R::Frame, 0), put(61, 91), get(110, R::Frame, 20),
          put(80, 110), get(130, R::Frame, 41), get(150, R::Wait), get(151, R::Frame, 61), get(171, R::Frame, 80),
          get(190, R::Empty)},
         {0, 0, 0, 5, 0, 0, 0}},
        {"pause in the talk is no loss", {},
         {put(0, 30), get(30, R::Wait), get(90, R::Frame, 0), get(110, R::Empty), get(500, R::Empty), put(3000, 3030),
          get(3030, R::Wait), get(3090, R::Frame, 3000), get(3110, R::Empty)},
         {0, 0, 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JitterBuffer buffer(c.config);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            if (s.op == 'p') {
                buffer.put(JitterFrame{"frame" + std::to_string(s.ts), s.ts, 20, 4}, s.at);
                continue;
            }
            JitterFrame out;
            const R result = buffer.get(s.at, out);
            EXPECT_EQ(int(result), int(s.result));
            if (result == R::Frame) {
                EXPECT_EQ(out.timestamp, s.ts);
                EXPECT_EQ(out.data, "frame" + std::to_string(s.ts));
                EXPECT_EQ(out.format, 4);
            } else if (result == R::Lost) {
                EXPECT_EQ(out.timestamp, s.ts);
                EXPECT_EQ(out.durationMs, 20);
                EXPECT_TRUE(out.data.empty());
            }
        }
        const JitterStats got = buffer.stats();
        EXPECT_EQ(got.jitter, c.expected.jitter);
        EXPECT_EQ(got.lossPercent, c.expected.lossPercent);
        EXPECT_EQ(got.lossCount, c.expected.lossCount);
        EXPECT_EQ(got.packets, c.expected.packets);
        EXPECT_EQ(got.delay, c.expected.delay);
        EXPECT_EQ(got.dropped, c.expected.dropped);
        EXPECT_EQ(got.outOfOrder, c.expected.outOfOrder);
    }
}

TEST(Iax2Jitter, EmptyBufferReportsOnePacketAndHoldsNothingPastItsBound)
{
    JitterBuffer buffer(small(200));
    EXPECT_EQ(buffer.stats().packets, 1) << "never 0";
    JitterFrame out;
    EXPECT_EQ(buffer.get(0, out), R::Empty);
    // A flood of frames far ahead of each other never holds more than the bound.
    for (int i = 0; i < 1000; ++i)
        buffer.put(JitterFrame{"x", int64_t(i) * 20, 20, 4}, 30 + int64_t(i) * 20);
    EXPECT_LE(buffer.size(), 10);
    EXPECT_EQ(buffer.stats().dropped, 1000 - buffer.size());
}

// Sender stamps are 32 bits: a stream that wraps plays on in order, and a stamp that jumps
// by half the range (a hostile or restarted sender) yields figures that still make sense.
TEST(Iax2Jitter, StampsCompareInWrapAroundArithmetic)
{
    {
        JitterBuffer buffer;
        const std::vector<uint32_t> stamps = {0xFFFFFFD8u, 0xFFFFFFECu, 0, 20};
        for (size_t i = 0; i < stamps.size(); ++i)
            buffer.put(JitterFrame{std::to_string(i), int64_t(stamps[i]), 20, 4}, 30 + int64_t(i) * 20);
        JitterFrame out;
        EXPECT_EQ(buffer.get(89, out), R::Wait);
        for (size_t i = 0; i < stamps.size(); ++i) {
            ASSERT_EQ(buffer.get(90 + int64_t(i) * 20, out), R::Frame) << i;
            EXPECT_EQ(out.data, std::to_string(i));
        }
        const JitterStats s = buffer.stats();
        EXPECT_EQ(s.jitter, 0);
        EXPECT_EQ(s.delay, 0);
        EXPECT_EQ(s.outOfOrder, 0);
        EXPECT_EQ(s.lossCount, 0);
    }
    for (const uint32_t jump : {0x80000000u + 5000u, 0x7FFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(jump);
        JitterBuffer buffer;
        buffer.put(JitterFrame{"a", 0, 20, 4}, 30);
        JitterFrame out;
        EXPECT_EQ(buffer.get(90, out), R::Frame);
        buffer.put(JitterFrame{"b", int64_t(jump), 20, 4}, 50);
        buffer.put(JitterFrame{"c", int64_t(jump + 20), 20, 4}, 70);
        // Playout goes on: "b" is taken as the frame after "a", due at its turn.
        EXPECT_EQ(buffer.get(109, out), R::Wait);
        EXPECT_EQ(buffer.get(110, out), R::Frame);
        EXPECT_EQ(out.data, "b");
        EXPECT_EQ(buffer.get(130, out), R::Frame);
        EXPECT_EQ(out.data, "c");
        const JitterStats s = buffer.stats();
        EXPECT_EQ(s.jitter, 0);
        EXPECT_EQ(s.delay, 0);
        EXPECT_EQ(s.packets, 3);
        EXPECT_EQ(s.dropped, 0);
        EXPECT_EQ(s.lossCount, 0);
    }
    {
        // The sender's clock set anew while frames are held (as a library's injected clock
        // moves in tests): the held frames and those after the jump all play, in order.
        JitterBuffer buffer;
        const std::vector<uint32_t> stamps = {0, 20, 40, 20'000'060u, 20'000'080u};
        for (size_t i = 0; i < stamps.size(); ++i)
            buffer.put(JitterFrame{std::to_string(i), int64_t(stamps[i]), 20, 4}, 30 + int64_t(i) * 20);
        JitterFrame out;
        for (size_t i = 0; i < stamps.size(); ++i) {
            ASSERT_EQ(buffer.get(90 + int64_t(i) * 20, out), R::Frame) << i;
            EXPECT_EQ(out.data, std::to_string(i));
        }
        EXPECT_EQ(buffer.stats().dropped, 0);
        EXPECT_EQ(buffer.stats().jitter, 0);
    }
}
