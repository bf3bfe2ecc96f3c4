#pragma once

// Tells when the X server's monitors change: a monitor set, deleted or made primary (RandR 1.5
// `xrandr --setmonitor`), an output or CRTC changed, the root window resized. Qt reports only
// some of these as QScreen changes (a RandR 1.5 monitor set on a running server reaches no Qt
// signal), while the screen grab, which reads the monitors itself, follows every one of them.
//
// A connection of its own to the capture display (platform/x11screen.h), read on the GUI thread
// through a socket notifier; inert off the xcb platform or without a server. GUI thread only.

#include <QObject>

class QSocketNotifier;

namespace platform {

class X11LayoutWatcher : public QObject
{
    Q_OBJECT

public:
    explicit X11LayoutWatcher(QObject *parent = nullptr);
    ~X11LayoutWatcher() override;

    bool IsWatching() const { return m_display != nullptr; }

Q_SIGNALS:
    // Once for each batch of layout events read together.
    void SignalLayoutChanged();

private:
    void ReadEvents();

    void *m_display = nullptr; // Display*, kept out of this header for Xlib's macros
    unsigned long m_root = 0;
    int m_randrEventBase = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
