/*
 * Keeps, per window, the area it left, and merges what is still pending into one region. The owner
 * calls Advance once per grab, since each call counts as a grab, and can time the next one by
 * NextGrabIn.
 */
#include "platform/hiddentrail.h"

#include <QElapsedTimer>

#include <algorithm>

namespace platform {

HiddenTrail::HiddenTrail()
{
    SetClock(nullptr);
}

void HiddenTrail::SetClock(Clock clock)
{
    if (clock) {
        m_clock = std::move(clock);
        return;
    }
    m_clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer.msecsSinceReference();
    };
}

void HiddenTrail::AddBounded(QRegion &region, const QRegion &area)
{
    region += area;
    if (region.rectCount() > kMaxRects)
        region = QRegion(region.boundingRect());
}

QRegion HiddenTrail::Advance(const std::unordered_map<unsigned long, Left> &left)
{
    const qint64 now = m_clock();
    for (auto &[window, trail] : m_trails) {
        if (!left.count(window))
            ++trail.quietGrabs;
    }
    for (const auto &[window, news] : left) {
        // Empty news starts no trail, but it restarts the wait of an existing one.
        if (news.area.isEmpty() && !m_trails.count(window))
            continue;
        Trail &trail = m_trails[window];
        AddBounded(trail.area, news.area);
        trail.gone = news.gone;
        trail.changedAt = now;
        trail.quietGrabs = 0;
    }
    QRegion area;
    for (auto it = m_trails.begin(); it != m_trails.end();) {
        const Trail &trail = it->second;
        const qint64 wait = trail.gone ? kFadeMs : kSettleMs;
        // Both limits must pass: grabs 100 and 200 ms after a move keep the trail, one at 400 ms
        // drops it and no longer returns its area.
        if (trail.quietGrabs >= kQuietGrabs && now - trail.changedAt >= wait) {
            it = m_trails.erase(it);
            continue;
        }
        area += trail.area;
        ++it;
    }
    return area;
}

qint64 HiddenTrail::NextGrabIn() const
{
    if (m_trails.empty())
        return -1;
    const qint64 now = m_clock();
    qint64 next = -1;
    for (const auto &[window, trail] : m_trails) {
        const qint64 wait = trail.gone ? kFadeMs : kSettleMs;
        // A moved window is due at 200 ms, then 400; a gone one at 500, then 1000. The cap keeps
        // further grabs at the full wait.
        const int grab = std::min(trail.quietGrabs + 1, kQuietGrabs);
        const qint64 due = trail.changedAt + wait * grab / kQuietGrabs;
        if (next < 0 || due < next)
            next = due;
    }
    return std::max<qint64>(0, next - now);
}

} // namespace platform
