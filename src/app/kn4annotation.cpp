// The main window's side of the screen annotation tool: creating the tool window with the
// window's CAnnotationEngine behind it, the screen grab of the capture handshake and the
// annotate actions.

#include "app/kn4.h"

#include "annotation/annotationhost.h"
#include "annotation/annotationtoolbar.h"
#include "foundation/utils.h"
#include "platform/displayserver.h"
#include "platform/portalscreenshot.h"
#include "platform/screengeometry.h"
#include "session/telarixclient.h"
#include "whiteboard/window/sharedwhiteboard.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {

// The first grab waits for the main window to be off the screen.
constexpr int kFirstCaptureDelayMs = 1000;
// Later grabs wait only for the X server to unmap the tool window that hid itself for it.
constexpr int kCaptureSettleMs = 100;

// The annotation tool sees the main window only through this narrow interface, so the
// annotation library does not depend on the application's.
class EngineHost : public IAnnotationHost
{
public:
    explicit EngineHost(CAnnotationEngine* engine) : m_engine(engine) {}
    bool ShareWindow(WId window, bool share) override { return m_engine->ShareWindow(window, share); }
    QSettings* GetSettings() override { return m_engine->GetSettings(); }

private:
    CAnnotationEngine* m_engine;
};

} // namespace

void kn4::CreateAnnotationTools()
{
    if (m_annotationToolbar)
        return;
    m_annotationHost = new EngineHost(this);
    m_annotationToolbar = new AnnotationToolbar(m_annotationHost, this);
    connect(m_annotationToolbar, &AnnotationToolbar::SignalCaptureRequest, this, &kn4::SlotCaptureRequest,
            Qt::QueuedConnection);
    connect(this, &kn4::SignalCaptureConfirm, m_annotationToolbar, &AnnotationToolbar::SlotCaptureConfirm,
            Qt::QueuedConnection);
    connect(this, &kn4::SignalCaptureFailed, m_annotationToolbar, &AnnotationToolbar::SlotCaptureFailed,
            Qt::QueuedConnection);
    connect(m_annotationToolbar, &AnnotationToolbar::SignalAnnotationVisible, this, &kn4::SlotAnnotationVisible,
            Qt::QueuedConnection);
}

void kn4::DestroyAnnotationTools()
{
    // Before the window's own parts go: the tool window writes its settings through the host.
    delete m_annotationToolbar;
    m_annotationToolbar = nullptr;
    delete m_annotationHost;
    m_annotationHost = nullptr;
}

void kn4::SlotCaptureRequest()
{
    m_capturePending = true;
    if (m_shiftHeld) {
        // Shift asks for the window to go to the tray for the capture, whatever came before.
        m_shiftHeld = false;
        m_annotationCaptured = true;
        MinimizeToTray(true);
        QTimer::singleShot(kFirstCaptureDelayMs, this, &kn4::SlotCaptureRequestInternal);
        return;
    }
    if (!m_annotationCaptured && isVisible()) {
        m_annotationCaptured = true;
        hide();
        QTimer::singleShot(kFirstCaptureDelayMs, this, &kn4::SlotCaptureRequestInternal);
        return;
    }
    m_annotationCaptured = true;
    QTimer::singleShot(kCaptureSettleMs, this, &kn4::SlotCaptureRequestInternal);
}

void kn4::SlotCaptureRequestInternal()
{
    if (!m_capturePending)
        return;
    m_capturePending = false;
    if (IsPresenter() && IsPresenting()) {
        // While presenting, the library's own picture of what is shared answers the capture
        // (SlotLocalBitmap); one refresh asked for is enough.
        bool ask = false;
        {
            QMutexLocker lock(&m_snapshotLock);
            ask = !m_captureAwaitsBitmap;
            m_captureAwaitsBitmap = true;
        }
        if (ask)
            m_session->RequestRefresh();
        return;
    }
    if (platform::IsWaylandSession()) {
        // The X server (XWayland) holds no picture of the desktop: the desktop's portal gives one.
        RequestPortalScreenshot();
        return;
    }
    QPixmap screen;
    if (GrabMainDisplay(screen))
        Q_EMIT SignalCaptureConfirm(screen);
}

void kn4::RequestPortalScreenshot()
{
    if (!m_portalScreenshot) {
        m_portalScreenshot = new platform::PortalScreenshot(this);
        connect(m_portalScreenshot, &platform::PortalScreenshot::SignalFailed, this,
                [this](const QString &reason, bool refused) { Q_EMIT SignalCaptureFailed(reason, refused); });
        connect(m_portalScreenshot, &platform::PortalScreenshot::SignalPicture, this, [this](const QImage &picture) {
            // The portal's picture is of the whole desktop: the primary monitor's part of it where
            // it has the size of all the monitors together, as the X11 grab takes that monitor.
            QImage shown = picture;
            QRect desktop;
            for (QScreen *screen : QGuiApplication::screens())
                desktop |= platform::DeviceGeometry(screen);
            const QRect primary = platform::PrimaryMonitor().device;
            if (QGuiApplication::screens().size() > 1 && picture.size() == desktop.size() && desktop.contains(primary))
                shown = picture.copy(primary.translated(-desktop.topLeft()));
            Q_EMIT SignalCaptureConfirm(QPixmap::fromImage(shown));
        });
    }
    if (!m_portalScreenshot->IsBusy())
        m_portalScreenshot->Request();
}

void kn4::SlotShowAnnotationToolBar()
{
    if (!m_annotationToolbar)
        return;
    m_annotationToolbar->ShowToolbar(true);
    m_annotationToolbar->activateWindow();
}

void kn4::SlotAnnotationVisible(bool visible)
{
    m_annotationVisible = visible;
    SlotRestoreWindow();
    // The tool window was shown while this window was off the screen, so the window manager
    // took it for the transient of no window; without a restack this window covers it.
    if (visible && m_annotationToolbar)
        m_annotationToolbar->RaiseAboveBoard();
}

void kn4::SlotActionAnnotate(bool alt)
{
    if (!m_annotationToolbar || !m_whiteboard)
        return;
    if (alt) {
        // The whiteboard is for validated accounts of an edition with it, or staff.
        if (m_account.validated && (EditionFlag(9) || m_account.st))
            m_whiteboard->setWindowVisible(!m_whiteboard->isVisible());
        return;
    }
    bool visible = false;
    m_annotationToolbar->GetVisible(visible);
    m_annotationToolbar->SetAnnotationVisible(!visible, false);
}

void kn4::SlotAnnotateMenu(QToolButton*, QPoint pos)
{
    if (!m_annotationToolbar)
        return;
    // popup, not exec: the GUI thread runs no nested event loop.
    auto* menu = new QMenu(tr("Annotate Menu"), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* desktop = menu->addAction(tr("Desktop Annotations"));
    desktop->setCheckable(true);
    bool visible = false;
    desktop->setChecked(m_annotationToolbar->GetVisible(visible));
    connect(desktop, &QAction::triggered, this,
            [this](bool checked) { m_annotationToolbar->SetAnnotationVisible(checked, false); });
    menu->popup(pos);
}
