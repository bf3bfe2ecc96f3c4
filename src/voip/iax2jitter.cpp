#include "voip/iax2jitter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace telarix::voip {

namespace {
// A transit delay that changes by more than this between two frames means the sender's clock
// jumped (a restart, a clock set anew, or a peer that stamps at random).
constexpr int64_t kClockJumpMs = 10'000;

int saturated(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

JitterBuffer::JitterBuffer(Config config) : m_config(config)
{
    m_config.history = std::max(m_config.history, 1);
    m_config.maxBufferMs = std::max(m_config.maxBufferMs, 20);
}

void JitterBuffer::put(JitterFrame frame, int64_t nowMs)
{
    ++m_received;
    frame.durationMs = std::max(frame.durationMs, 1);
    // Stamps are compared in wrap-around arithmetic: the step from the last one is the
    // signed 32-bit difference, whatever the two values are.
    const uint32_t stamp = uint32_t(frame.timestamp);
    m_unwrapped = m_lastStamp ? m_unwrapped + int32_t(stamp - *m_lastStamp) : int64_t(stamp);
    m_lastStamp = stamp;
    frame.timestamp = m_unwrapped;
    int64_t delay = nowMs - frame.timestamp;
    if (!m_delays.empty() && std::abs(delay - m_lastDelay) > kClockJumpMs) {
        // The sender's clock jumped: its stamps go on from where the last frame's transit
        // delay puts this one, so what is held still plays and the figures stay true.
        m_unwrapped = nowMs - m_lastDelay;
        frame.timestamp = m_unwrapped;
        delay = m_lastDelay;
    }
    if (m_highest && frame.timestamp < *m_highest)
        ++m_outOfOrder;
    m_highest = m_highest ? std::max(*m_highest, frame.timestamp) : frame.timestamp;
    m_lastDelay = delay;
    m_delays.push_back(m_lastDelay);
    while (int(m_delays.size()) > m_config.history)
        m_delays.pop_front();

    // Its turn is over, or it is here already.
    if ((m_next && frame.timestamp < *m_next - slack()) || m_frames.count(frame.timestamp)) {
        ++m_dropped;
        return;
    }
    const int64_t timestamp = frame.timestamp;
    m_frames.emplace(timestamp, std::move(frame));
    while (m_frames.size() > 1) {
        const auto newest = std::prev(m_frames.end());
        if (newest->first + newest->second.durationMs - m_frames.begin()->first <= m_config.maxBufferMs)
            break;
        m_frames.erase(m_frames.begin());
        ++m_dropped;
        // The pushed-out frame's turn is gone and not a loss: play on from the oldest held,
        // at once, which brings the delay back within the bound.
        if (m_next && *m_next < m_frames.begin()->first)
            m_next = m_frames.begin()->first;
        // Frames come faster than they are due (the sender's clock runs ahead, or a backlog
        // is flushed): the oldest held is due now, or the buffer would stay full for ever.
        if (m_next)
            m_offset = std::min(m_offset, nowMs - m_frames.begin()->first);
    }
}

JitterBuffer::Result JitterBuffer::get(int64_t nowMs, JitterFrame& out)
{
    if (m_frames.empty())
        return Result::Empty;
    if (!m_next) {
        m_next = m_frames.begin()->first;
        m_offset = usualDelay() + m_config.extraDelayMs;
    }
    // A long gap (the sender paused): carry on from the next frame held, nothing lost.
    if (m_frames.begin()->first > *m_next + m_config.maxBufferMs) {
        m_next = m_frames.begin()->first;
    }
    if (nowMs < *m_next + m_offset)
        return Result::Wait;
    // Senders stamp voice with their own clock as they send it, so a frame may sit a little
    // off the turn its predecessor's length predicts: the oldest frame held within half a
    // frame of the turn is this turn's, and the turns go on from its timestamp.
    while (!m_frames.empty() && m_frames.begin()->first < *m_next - slack()) {
        m_frames.erase(m_frames.begin());
        ++m_dropped;
    }
    if (m_frames.empty())
        return Result::Empty;
    if (const auto it = m_frames.begin(); it->first < *m_next + slack()) {
        out = std::move(it->second);
        m_frames.erase(it);
        m_lastDuration = out.durationMs;
        m_next = out.timestamp + out.durationMs;
        ++m_played;
        return Result::Frame;
    }
    // Frames behind this one are held, so this one is lost (a late arrival is dropped).
    out = JitterFrame{};
    out.timestamp = *m_next;
    out.durationMs = m_lastDuration;
    out.format = m_frames.begin()->second.format;
    *m_next += m_lastDuration;
    ++m_lost;
    return Result::Lost;
}

int64_t JitterBuffer::slack() const
{
    return std::max(m_lastDuration / 2, 1);
}

int64_t JitterBuffer::minimumDelay() const
{
    return m_delays.empty() ? 0 : *std::min_element(m_delays.begin(), m_delays.end());
}

// The 95th percentile of the remembered delays: a rare spike does not set the pace.
int64_t JitterBuffer::usualDelay() const
{
    if (m_delays.empty())
        return 0;
    std::vector<int64_t> sorted(m_delays.begin(), m_delays.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
}

JitterStats JitterBuffer::stats() const
{
    JitterStats s;
    s.jitter = saturated(usualDelay() - minimumDelay());
    s.lossCount = m_lost;
    s.lossPercent = m_lost + m_played > 0 ? m_lost * 100 / (m_lost + m_played) : 0;
    s.packets = std::max(m_received, 1);
    s.delay = m_delays.empty() ? 0 : saturated(m_lastDelay - minimumDelay());
    s.dropped = m_dropped;
    s.outOfOrder = m_outOfOrder;
    return s;
}

} // namespace telarix::voip
