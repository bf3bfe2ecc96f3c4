#pragma once

// Where hidden windows stood a moment ago, kept out of the shared picture until the desktop has
// certainly painted something else there.
//
// A screen grab reads what the desktop has painted, not the X server's window geometry: without
// a compositor, an area a window left holds its last pixels until whatever lies under it repaints
// after its Expose; a compositor paints a moved window where it was up to a frame or more ago
// (longer on a busy machine), and fades an unmapped one out over a few hundred milliseconds
// (picom's defaults: 0.03 of opacity every 10 ms, a third of a second; xfwm4 and mutter a little
// less). So an area a hidden window left stays hidden for the next grabs after the window keeps
// still, and no shorter than a settle time on a monotonic clock; the area of a window that was
// unmapped or destroyed stays hidden for the fade time as well.
//
// Pure bookkeeping on regions; the owner tells each grab's news. Threads: the owner's; no locks.

#include <QRegion>

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace platform {

class HiddenTrail
{
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    // What a window (by any key the owner chooses) left since the last grab: the area it showed
    // before it moved, was restacked, reshaped, unmapped or destroyed, and whether it is gone
    // (unmapped or destroyed) now.
    struct Left {
        QRegion area;
        bool gone = false;
    };

    // Grabs after the one that saw a change for which its area stays hidden whatever the time:
    // the grab right after it may still hold a picture the desktop painted before it caught up.
    static constexpr int kQuietGrabs = 2;
    static constexpr qint64 kSettleMs = 400;
    static constexpr qint64 kFadeMs = 1000;
    // A window dragged far leaves a long trail: past this many rectangles its trail is kept as
    // its bounding rectangle, which hides more, never less.
    static constexpr int kMaxRects = 64;

    HiddenTrail();

    // The clock the settle and fade times are measured on (tests); the default is the system's
    // monotonic clock.
    void SetClock(Clock clock);

    // One grab's news (left, by window) is added, trails that have settled are dropped, and the
    // union of what remains is returned: the areas to keep hidden at this grab beside where the
    // windows show now.
    QRegion Advance(const std::unordered_map<unsigned long, Left> &left);

    // Milliseconds from now until the next grab should be taken for a trail to be released
    // whether or not the screen changes meanwhile, 0 when at once; -1 when no trail is kept. The
    // quiet grabs are spread over the settle (or fade) time, so a still screen costs a trail
    // kQuietGrabs grabs and no more.
    qint64 NextGrabIn() const;

    // Forgets every trail (nothing is hidden any more).
    void Clear() { m_trails.clear(); }
    // Forgets one window's trail (what it showed is no longer private).
    void Forget(unsigned long window) { m_trails.erase(window); }
    bool IsEmpty() const { return m_trails.empty(); }

    // Adds area to region, collapsing it to its bounding rectangle past kMaxRects rectangles.
    static void AddBounded(QRegion &region, const QRegion &area);

private:
    struct Trail {
        QRegion area;
        bool gone = false;
        qint64 changedAt = 0;
        int quietGrabs = 0;
    };

    Clock m_clock;
    std::unordered_map<unsigned long, Trail> m_trails;
};

} // namespace platform
