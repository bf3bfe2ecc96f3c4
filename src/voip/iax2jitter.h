#pragma once

// The jitter buffer of one call's received voice: frames are held by their sender timestamps
// and handed out at a steady pace, a fixed delay behind the earliest arrivals. Frames that
// arrive out of order are put back in order; a frame that never came is reported as lost
// (the decoder conceals it); a frame that comes after its turn was played is dropped, and so
// is the oldest frame when more than the size bound is held.
//
// Times are milliseconds on the caller's clock, which may be injected. Threads: one at a
// time (the library's processing thread, or a caller holding the library lock).

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace telarix::voip {

// Link figures of one direction, in the order of the network-statistics event.
struct JitterStats
{
    int jitter = 0;      // ms between the usual and the earliest transit delay
    int lossPercent = 0; // lost of (lost + played)
    int lossCount = 0;
    int packets = 1;     // frames received, at least 1
    int delay = 0;       // current transit delay minus the earliest, ms
    int dropped = 0;     // late, duplicate or pushed out by the size bound
    int outOfOrder = 0;
};

struct JitterFrame
{
    std::string data;
    // The sender's 32-bit millisecond clock as it arrives (put); it wraps, and a hostile
    // sender may jump it anywhere. Frames handed out carry it unwrapped onto 64 bits.
    int64_t timestamp = 0;
    int durationMs = 20;
    int format = 0;
};

class JitterBuffer
{
public:
    struct Config
    {
        // Added to the measured jitter when playing starts.
        int extraDelayMs = 60;
        // Most audio held, by sender time from the oldest frame to the end of the newest.
        int maxBufferMs = 1000;
        // Transit delays remembered for the jitter and minimum.
        int history = 250;
    };

    enum class Result {
        Frame, // `out` is the next frame
        Lost,  // the next frame never came: conceal `out.durationMs` of audio
        Wait,  // the next frame's turn has not come yet
        Empty, // nothing to play
    };

    explicit JitterBuffer(Config config);
    JitterBuffer() : JitterBuffer(Config{}) {}

    void put(JitterFrame frame, int64_t nowMs);
    Result get(int64_t nowMs, JitterFrame& out);
    JitterStats stats() const;
    // Frames held now.
    int size() const { return int(m_frames.size()); }

private:
    // How far a frame's timestamp may sit from its turn and still be that turn's frame.
    int64_t slack() const;
    int64_t minimumDelay() const;
    int64_t usualDelay() const;

    Config m_config;
    std::map<int64_t, JitterFrame> m_frames;
    std::deque<int64_t> m_delays;
    std::optional<uint32_t> m_lastStamp; // the last sender stamp, as sent
    int64_t m_unwrapped = 0;             // ... and unwrapped
    std::optional<int64_t> m_next;     // timestamp whose turn is next
    int64_t m_offset = 0;              // playout time = timestamp + offset
    std::optional<int64_t> m_highest;  // highest timestamp received
    int m_lastDuration = 20;
    int64_t m_lastDelay = 0;
    int m_received = 0;
    int m_played = 0;
    int m_lost = 0;
    int m_dropped = 0;
    int m_outOfOrder = 0;
};

} // namespace telarix::voip
