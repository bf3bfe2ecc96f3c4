#pragma once

// The screen grabber of a Wayland desktop: the monitor the user picks in the desktop's own
// sharing dialog, read from the PipeWire stream the screen-cast portal gives (portal exchange:
// portalscreencast.h; stream: pipewirestream.h). The frame has the stream's own size and pixels,
// at the configuration's transmit depth (24, 16 or 8 bits, as the X11 grabbers make them).
//
// Until the desktop answers, grabs fail and nothing is sent: the viewers see no picture rather
// than a black one. A refusal, a missing portal, a stream that gives no usable picture within a
// few seconds of its start, or a stream that ends (the user stopped it from the desktop's
// indicator, the monitor went away) is told once through the sink's OnDriverNotFound with a
// sentence for the user, and every later grab fails.
//
// The portal's restore token is kept in the settings (PortalRestoreToken), so that the next
// share of the same monitor does not ask again; a refusal forgets it, and so does Preferences.
//
// Where the desktop offers RemoteDesktop, the share is a remote-desktop session that asks for
// keyboard and pointer too; once they are granted, the session is published for remote control
// (the library's PortalShare, portalcontrol.h) until the share ends. A desktop that grants them without asking its user
// (DesktopGrantsControlUnasked) is asked for the screen alone. The program's own windows that the configuration keeps
// out are painted over in the stream's pixels at the places the X server (XWayland) gives them,
// on the monitor the user chose, where the portal says it lies.
//
// The stream wakes the capture when the desktop delivers a frame (ICaptureChanges, an eventfd
// the stream writes to): a still monitor costs no grabs. A buffer carrying only the pointer's
// place publishes the pointer without a grab.
//
// Threads: the capture thread, whose event loop carries the portal's answers.

#include "capture/grabbermac.h"
#include "capture/pipewirestream.h"
#include "capture/portalcontrol.h"
#include "platform/x11screen.h"

#include <QDBusConnection>

#include <QRegion>

#include <functional>
#include <memory>
#include <vector>

namespace ZB {

class PortalScreenCast;

class CapturePortal : public CaptureMac, public ICaptureChanges
{
public:
    // As CaptureCF::CreateInstance. bus: the session bus to find the portal on.
    static HRESULT CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, int *tilesAcross,
                                  int *tilesDown, const QDBusConnection &bus = QDBusConnection::sessionBus());
    CapturePortal(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown,
                  const QDBusConnection &bus);
    ~CapturePortal() override;

    // Base Open, then asks the desktop for the screen (answered later, on the event loop).
    HRESULT Open(int tilesAcross, int tilesDown, int width, int height) override;
    HRESULT Close() override;
    // The newest frame of the stream into the display context: E_FAIL while none came, or once
    // the share was refused or ended.
    HRESULT GrabFrame(QRect *dirty) override;

    // ICaptureChanges: the stream's deliveries, for as long as the grabber lives.
    int ChangeDescriptor() override { return m_changes; }
    bool TakeChanges() override;
    void SkipReports() override;

    // How long a started stream may take to give its first usable picture (tests shorten it).
    static void SetFirstPictureLimitMs(int milliseconds);
    // Whether the machine is too busy for the limit to be fair (tests decide; null reads the load).
    static void SetBusyProbe(std::function<bool()> probe);
    // The settings key of the restore token.
    static const char *RestoreTokenKey() { return "PortalRestoreToken"; }
    // For diagnostics and tests.
    bool IsStreaming() const { return m_frame.sequence != 0 && !m_bEnded; }
    bool HasEnded() const { return m_bEnded; }
    // Where area (X root coordinates) of monitor lies in a stream of streamSize showing that
    // monitor: offset by its corner, scaled where the sizes differ (outward to whole pixels).
    static std::vector<QRect> MapToStream(const QRegion &area, const QRect &monitor, const QSize &streamSize);

private:
    void OnStarted();
    void AwaitFirstPicture(int periodsLeft);
    void End(const QString &message);
    void WithdrawControl();
    // The windows kept out of the picture (HideMe and hidden windows) in the stream's pixels.
    std::vector<QRect> HiddenRects(const QSize &streamSize);
    // Empties the eventfd, and publishes the pointer where the stream moved it.
    void ReadDeliveries();
    void UpdatePointer();

    QDBusConnection m_bus;
    std::unique_ptr<PortalScreenCast> m_portal;
    std::unique_ptr<PipeWireStream> m_stream;
    PipeWireStream::Frame m_frame;
    bool m_bEnded = false;
    // Where the stream is published: the library's, from the configuration (one of its own
    // where none was set).
    std::shared_ptr<PortalShare> m_share;
    QString m_controlSession; // the session published, while it is
    PortalControlTarget m_shared; // the shared stream as the portal described it
    std::unique_ptr<platform::X11ScreenGrabber> m_windows; // reads where our X windows are
    int m_changes = -1; // the eventfd the stream writes to; outlives every stream
};

} // namespace ZB
