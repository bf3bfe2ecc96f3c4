#pragma once

// What the X server reports as drawn on the screen (the DAMAGE extension), so that the screen is
// read again only after something was drawn. Reports are coalesced by the server: one event
// arrives when the root window goes from untouched to touched, and everything drawn until the
// next takeDamage is gathered into one region.
//
// The watch owns an Xlib connection of its own to the capture display and is used by one thread
// at a time. Where the server has no DAMAGE extension (or the watch is refused), available() is
// false and the caller has to read the screen on a timer instead.

#include <QRect>
#include <QRegion>
#include <QString>

#include <memory>

namespace platform {

class X11DamageWatch
{
public:
    X11DamageWatch();
    ~X11DamageWatch();
    X11DamageWatch(const X11DamageWatch &) = delete;
    X11DamageWatch &operator=(const X11DamageWatch &) = delete;

    bool available() const;
    // The connection's descriptor: readable when reports may be waiting. -1 when not available.
    int descriptor() const;
    // Reads every waiting report and clears what the server gathered: true when anything was
    // drawn inside area (root coordinates) since the last call, or when a new report came while
    // clearing; *drawn (optional) receives the drawn part of area.
    bool takeDamage(const QRect &area, QRegion *drawn = nullptr);
    // Reads the waiting reports off the connection only; what was drawn stays gathered (and no
    // further report comes until takeDamage clears it).
    void skipReports();
    QString lastError() const { return m_lastError; }

    // Tests: watches made while set act as if the server had no DAMAGE extension.
    static void SetDisabledForTests(bool disabled);

private:
    struct State;
    std::unique_ptr<State> m_state;
    QString m_lastError;
};

} // namespace platform
