#pragma once

// The stream a screen share through the desktop portal holds, and its remote-desktop session
// where its user granted keyboard and pointer (PortalShare): published by the grabber on the
// capture thread when the share starts and withdrawn when it ends, read by the GUI thread that
// posts a controller's input (portalinput.h, the one path input takes to the portal), reads the
// presenter's pointer for the viewers, and decides whether control may be given at all. The
// library makes one PortalShare and hands it to the grabbers (through the capture's
// configuration), to the input path it makes, and to the application that asks for it.
//
// Three spaces meet here. The controller aims at the stream's pixels (the picture viewers see).
// The portal takes pointer positions in the stream's own coordinates: the size it gave for the
// stream, which is the monitor's logical size and smaller than the pixels where the desktop
// scales (1280x720 for a stream of 1920x1080 pixels at 150 %). The X server this program runs on
// (XWayland) places the monitor at the position the portal gave, in that logical size.
//
// The input goes out as RemoteDesktop notifications: asynchronous D-Bus calls, so the GUI thread
// never waits on the portal; their answers are still read, and the first refusal on a session
// is logged (a position the desktop does not take is otherwise lost without a trace).
//
// Threads: any; the published state is guarded by a mutex, and QDBusConnection sends from any
// thread. An answer is read on the thread that sent the notification, which must run an event
// loop (the GUI thread).

#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ZB {

// A remote-desktop session of its own, asked for when control is given on a desktop that would
// have granted control unasked with the share (DesktopGrantsControlUnasked): its stream node and
// the stream's size and place, which pointer positions are aimed at.
struct PortalControlSession
{
    QString handle;
    quint32 node = 0;
    QSize size;
    QPoint position;
    bool hasPosition = false;
};

struct PortalControlTarget
{
    QDBusConnection bus{QString()};
    QString session; // the portal's session handle
    quint32 node = 0;
    QSize size;                 // the stream's size as the portal gave it (its coordinates)
    QSize pixels;               // the frames' size; empty until the first frame
    QPoint position;            // the monitor's place among the desktop's, where the portal said
    bool hasPosition = false;
    uint cursorMode = 0;             // the portal's cursor mode: 2 drawn into the stream, 4 metadata
    std::optional<QPoint> pointer;   // from the stream's metadata, in its pixels; none while off it
    std::optional<PortalControlSession> control; // where input goes when not the share's own session

    // The session and stream node input is posted on.
    QString InputSession() const { return control ? control->handle : session; }
    quint32 InputNode() const { return control ? control->node : node; }

    // The stream's pixels: what the controller aims at (the portal's size until a frame came).
    QSize Pixels() const { return pixels.isEmpty() ? size : pixels; }
    // A position of the stream's pixels in the portal's coordinates of the input's stream, inside it.
    QPointF ToPortal(const QPoint &pixel) const;
    // The shared monitor in the X server's root coordinates: where the portal placed it, else the
    // X server's primary monitor (xPrimary) as the one a single-monitor desktop shares.
    QRect MonitorInX(const QRect &xPrimary) const;
};

// The published stream of the library's share, and where its control goes.
class PortalShare : public QObject
{
    Q_OBJECT

public:
    PortalShare() = default;

    // Publishes the stream of a share whose session was granted keyboard and pointer, or of one
    // without control (replacing any other); withdraws it (only when it is still the one
    // published); updates the frames' size and the pointer the stream's metadata gives.
    void PublishControl(const PortalControlTarget &target);
    void PublishStream(const PortalControlTarget &target);
    void Withdraw(const QString &session);
    void SetPixels(const QString &session, const QSize &pixels);
    void SetPointer(const QString &session, const std::optional<QPoint> &pointer);
    // The published stream where control was granted, or whichever.
    std::optional<PortalControlTarget> Control() const;
    std::optional<PortalControlTarget> Stream() const;
    // Gives the published stream of streamSession remote control through a session of its own
    // (false when that stream is no longer published), or takes it away again.
    bool Attach(const QString &streamSession, const PortalControlSession &control);
    void Detach(const QString &streamSession, const QString &controlSession);
    // What the desktop first refused on session (empty while it refused nothing).
    QString Refusal(const QString &session) const;

    // One RemoteDesktop notification on the published session; false when none has control.
    // pixel: a position of the stream's pixels, mapped into the portal's coordinates here.
    // onRefused: called on the sending thread each time the desktop refuses this position.
    bool NotifyPointerMotionAbsolute(const QPoint &pixel, std::function<void()> onRefused = {});
    bool NotifyPointerButton(int evdevButton, bool pressed);
    // axis: 0 vertical, 1 horizontal; steps: positive down (or right).
    bool NotifyPointerAxisDiscrete(int axis, int steps);
    bool NotifyKeyboardKeysym(int keysym, bool pressed);

Q_SIGNALS:
    // A stream was published or withdrawn, from the thread that did it: a receiver on another
    // thread gets it queued on its own loop, and reads Stream() then.
    void Changed();

private:
    bool Notify(const PortalControlTarget &target, const QString &method, const QList<QVariant> &arguments,
                const QString &what, std::function<void()> onRefused = {});
    void NoteRefusal(const QString &session, const QString &what, const QString &error);

    mutable std::mutex m_mutex; // guards every member below
    std::optional<PortalControlTarget> m_target;
    bool m_control = false;  // m_target's session was granted keyboard and pointer
    QString m_refusalSession; // the session whose first refused notification was logged
    QString m_refusal;        // what it was
};

// The desktop grants keyboard and pointer with the screen without asking its user (KDE Plasma):
// the share then asks for the screen alone, and control is asked for when it is given.
bool DesktopGrantsControlUnasked();
// The presenter's line naming the monitor the desktop shares: the name of the screen (of
// screens, by name and geometry in the desktop's logical coordinates) that stands where the
// portal placed the stream, its size and its position; what the portal did not say is left out.
QString SharedMonitorText(const PortalControlTarget &target, const std::vector<std::pair<QString, QRect>> &screens);

// The ScreenCast portal's cursor modes (its AvailableCursorModes bits).
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kCursorMetadata = 4;

// The linux/input-event-codes.h values the portal takes for the three buttons.
constexpr int kEvdevButtonLeft = 0x110;
constexpr int kEvdevButtonRight = 0x111;
constexpr int kEvdevButtonMiddle = 0x112;

} // namespace ZB
