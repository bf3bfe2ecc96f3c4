/*
 * Shows the presenter's shared picture in a widget inside its own frame and maps points between
 * that widget and the remote desktop. Decoded tiles are painted into the desktop picture and, in
 * the scaled view, also into the scaled one; the last tile of a frame has one of the two copied to
 * the canvas, which paintEvent puts on screen. Display and region announcements set the size and
 * offset used for this. Local events pass through eventFilter, which reports visibility to the
 * sink and forwards input while control is active. m_imageLock guards the pictures, m_panLock the
 * pan offset and m_playLock the playback clock.
 */
#include "viewer/remotescreenwindow.h"

#include "capture/displaycontext.h"
#include "platform/x11input.h"
#include "viewer/itelarix.h"
#include "viewer/remoteinputinjector.h"
#include "viewer/telarixevents.h"
#include "viewer/titlebar.h"
#include "viewer/viewerframe.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

// The viewer's pictures live in a static library; their resource table must be registered once.
static void InitViewerResources()
{
    // This macro cannot be used inside a namespace, so the function has to stay outside ZB.
    Q_INIT_RESOURCE(viewerresources);
}

namespace ZB {

// The injector starts without an input object; SetDesktop or EnsureDesktop supplies one later, so
// building the window neither posts nor polls anything.
ZbViewer::ZbViewer(InputMgr *input, ITelarix *library)
    : QWidget(nullptr)
    , m_input(input)
    , m_library(library)
    , m_injector(std::make_unique<RemoteInputInjector>(nullptr))
{
    InitViewerResources();
    m_clipboard = QApplication::clipboard();
    // The lambda shares ownership of the timer, which keeps the clock valid after the constructor
    // returns. It yields milliseconds since the window was built.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started]() { return started->elapsed(); };

    m_frame = new customframe(m_frameSpare, m_buttonHeight);

    LoadCursorImages();

    GetDesktopGeometry(&m_screenGeometry, &m_availableGeometry, false);
    m_frame->SetBounds(m_availableGeometry);
    m_injector->SetScreenGeometry(m_screenGeometry);
    // Polled cursor positions go out through the input manager, like the rest of the window's input.
    m_injector->SetCursorSink([this](int shape, int x, int y) { return InputSendCursor(shape, x, y); });
    // Keys the controller holds are let go when the focus enters a window it cannot see.
    m_injector->SetHiddenWindowCheck([this](quint64 window) { return m_input && m_input->IsWindowHidden(window); });

    titlebar *bar = m_frame->TitleBar();
    // Direct, because the slot adds entries to the menu it is handed: they must be in place when
    // the emit returns, and a queued call might find the menu gone.
    connect(bar, &titlebar::SignalAddMenuAction, this, &ZbViewer::SlotAddMenuAction, Qt::DirectConnection);
    connect(bar, &titlebar::SignalExecuteMenuAction, this, &ZbViewer::SlotExecuteMenuAction, Qt::DirectConnection);

    m_frame->setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    m_frame->move(m_availableGeometry.topLeft());

    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    // The window filters its own events, so eventFilter sees them before QWidget's handlers do.
    installEventFilter(this);
    QFont f = font();
    f.setPointSize(10);
    setFont(f);

    // The position moves on with each insert, which keeps the spacings and buttons in the order
    // written here.
    int position = 0;
    QHBoxLayout *barLayout = bar->GetLayout(&position);
    barLayout->insertSpacing(position++, 2);
    m_btnScale = new QPushButton(bar);
    m_btnScale->setFont(font());
    // Queued, so the slot runs from the event loop once the button has finished handling its
    // click.
    connect(m_btnScale, &QPushButton::clicked, this, &ZbViewer::SlotBtnScale, Qt::QueuedConnection);
    barLayout->insertWidget(position++, m_btnScale);
    barLayout->insertSpacing(position++, 2);
    m_btnPanEnabled = new QPushButton(bar);
    m_btnPanEnabled->setFont(font());
    connect(m_btnPanEnabled, &QPushButton::clicked, this, &ZbViewer::SlotBtnPanEnabled, Qt::QueuedConnection);
    barLayout->insertWidget(position++, m_btnPanEnabled);
    barLayout->insertSpacing(position++, 2);
    BuildPlaybackControls(bar, barLayout, position);

    m_contentLayout = new QVBoxLayout(m_frame->Content());
    m_contentLayout->setSpacing(0);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    // This reparents the window into the frame's content; the destructor has to undo it before it
    // deletes the frame.
    m_contentLayout->addWidget(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    SetPlaybackMode(false, true);
    SetScaled(false, true);
    SetPanEnabled(true, true);
    // Without tracking, Qt sends move events only while a button is held, and the remote pointer
    // would not follow a plain move.
    setMouseTracking(true);

    connect(m_frame, &customframe::SignalResized, this, &ZbViewer::SlotParentResized, Qt::DirectConnection);
    connect(this, &ZbViewer::SignalLocalResize, this, &ZbViewer::SlotLocalResize, Qt::DirectConnection);
    connect(this, &ZbViewer::SignalRemoteResize, this, &ZbViewer::SlotRemoteResize, Qt::DirectConnection);
    connect(this, &ZbViewer::SignalCanvasResize, this, &ZbViewer::SlotCanvasResize, Qt::DirectConnection);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        auto desktopChanged = [this](const QRect &) { SlotDesktopResize(0); };
        // Passing this window as context ends the connection, and drops queued calls, when the
        // window is destroyed.
        connect(screen, &QScreen::geometryChanged, this, desktopChanged, Qt::QueuedConnection);
        connect(screen, &QScreen::availableGeometryChanged, this, desktopChanged, Qt::QueuedConnection);
    }

    // The connection above is direct, so SlotRemoteResize runs before the constructor returns.
    // Everything it uses must be set up by this point.
    Q_EMIT SignalRemoteResize();
}

ZbViewer::~ZbViewer()
{
    // The check captures this window. Clearing it first also removes the injector's event filter,
    // so no focus change caused by the teardown can call back into a half-destroyed object.
    m_injector->SetHiddenWindowCheck({});
    SetSessionActive(false);
    // Stops a poll that was started directly; SetPresenting(false) returns early when the window
    // is not presenting and would leave it running.
    SetCursorPollInterval(0);
    SetPresenting(false);
    for (QImage &image : m_cursorImages)
        image = QImage();
    if (m_contentLayout)
        m_contentLayout->removeWidget(this);
    // Must come before setParent, which hides a visible widget: the filter would report that Hide
    // to the sink as a minimized window.
    removeEventFilter(this);
    // The frame is a top-level window of its own; the window was its content's child and is going
    // away now, so the frame (with its title bar) goes too rather than being left empty on screen.
    setParent(nullptr);
    delete m_frame;
    m_frame = nullptr;
}

// Loads the pictures for shapes 0 to 16. One that fails to load stays null, which HasCursorImage
// reports and paintEvent skips.
void ZbViewer::LoadCursorImages()
{
    for (QImage &image : m_cursorImages)
        image = QImage();
    for (int n = 0; n < 17; ++n)
        m_cursorImages[n].load(QStringLiteral(":/cursors/Resources/c%1.png").arg(n));
}

bool ZbViewer::HasCursorImage(int shape) const
{
    return shape >= 0 && shape < 17 && !m_cursorImages[shape].isNull();
}

// The caller keeps ownership. The choice is final even when it is null: EnsureDesktop will not
// replace it with an object of its own.
void ZbViewer::SetDesktop(platform::IInputInjection *desktop)
{
    m_desktopChosen = true;
    m_injector->SetInput(desktop);
    // Destroyed only after the injector has been pointed elsewhere, so the injector never holds a
    // dangling pointer.
    m_ownDesktop.reset();
}

// Puts off creating the X input object until input is first injected or a poll starts. Later calls
// return at once.
void ZbViewer::EnsureDesktop()
{
    if (m_desktopChosen)
        return;
    m_desktopChosen = true;
    m_ownDesktop = std::make_unique<platform::X11Input>();
    m_injector->SetInput(m_ownDesktop.get());
}

void ZbViewer::SetAltWindowsExchange(bool on)
{
    m_injector->SetExchangeAltAndWindows(on);
}

void ZbViewer::SetClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

HRESULT ZbViewer::SetEventSink(ITelarixEvents *sink)
{
    m_sink = sink;
    return S_OK;
}

HRESULT ZbViewer::SetSessionName(const QString &name)
{
    m_sessionName = name;
    m_frame->SetTitle(name);
    return S_OK;
}

HRESULT ZbViewer::SetInfoText(const QString &text)
{
    m_infoText = text;
    m_frame->SetInfo(text);
    return S_OK;
}

// While this is on, eventFilter hands local mouse, wheel and key events to SendLocalInput.
HRESULT ZbViewer::SetControlActive(bool on)
{
    if (on == m_controlActive)
        return S_FALSE;
    m_controlActive = on;
    return S_OK;
}

HRESULT ZbViewer::SetConnected(bool on)
{
    if (on == m_connected)
        return S_FALSE;
    m_connected = on;
    return S_OK;
}

// A repeated call returns before it touches the poll, so a running poll keeps its rhythm.
HRESULT ZbViewer::SetPresenting(bool on)
{
    if (on == m_presenting)
        return S_FALSE;
    m_presenting = on;
    SetCursorPollInterval(on ? RemoteInputInjector::kCursorPollMs : 0);
    return S_OK;
}

HRESULT ZbViewer::ShowViewer(bool show)
{
    m_wantVisible = show;
    m_visibilityPending = true;
    return ApplyVisibility();
}

void ZbViewer::SlotSetViewerVisible()
{
    ShowViewer(true);
}

// Carries out a pending show or hide request once; S_FALSE means none was waiting. ShowViewer
// calls it directly, and ComposeFrame calls it with each completed frame.
HRESULT ZbViewer::ApplyVisibility()
{
    if (!m_visibilityPending)
        return S_FALSE;
    if (!m_wantVisible) {
        m_visibilityPending = false;
        // With a sink set, hiding a visible window makes eventFilter set m_minimized. A later
        // ShowViewer(true) therefore gets past the already-visible test below and restores the
        // frame with showNormal.
        hide();
        m_frame->hide();
        return S_OK;
    }
    if (m_visible && !m_minimized) {
        m_visibilityPending = false;
        return S_OK;
    }
    // Cleared before the show calls, which deliver events synchronously: a nested call finds
    // nothing pending and returns.
    m_visibilityPending = false;
    setUpdatesEnabled(true);
    show();
    if (m_minimized)
        m_frame->showNormal();
    else
        m_frame->show();
    // Changes just the minimized and active bits, so a maximized frame stays maximized.
    m_frame->setWindowState((m_frame->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_frame->setFocus(Qt::OtherFocusReason);
    QApplication::setActiveWindow(m_frame);
    return S_OK;
}

// Resets the state belonging to one session, on its start as well as its end. An unchanged value
// returns S_FALSE and resets nothing.
HRESULT ZbViewer::SetSessionActive(bool on)
{
    if (on == m_sessionActive)
        return S_FALSE;
    {
        // The playback lock guards only the playback clock; the other locks are taken after it.
        QMutexLocker playLock(&m_playLock);
        m_sessionActive = on;
        m_duration = 0;
        m_position = 0;
    }
    // Without this, OnDisplayChanged would refuse the new session's display as a repeat if it had
    // the same size as the last one.
    m_displayKnown = false;
    m_regionSet = false;
    {
        QMutexLocker panLock(&m_panLock);
        m_panX = 0;
        m_panY = 0;
    }
    // No button counts as held any more, and the next received mouse event is never a repeat.
    m_injector->ForceNextMouse();
    m_remoteSize = QSize(600, 400);
    m_remoteArea.setSize(m_remoteSize);
    if (!on)
        SetPlaybackMode(false, true);
    {
        QMutexLocker imageLock(&m_imageLock);
        for (QImage *image : {&m_canvas, &m_desktop, &m_scaledImage})
            if (!image->isNull())
                image->fill(0);
    }
    // The one-second timer is kept just for an active session in playback mode; any other change
    // that gets here deletes it.
    if (on && m_playbackMode) {
        if (!m_playClock) {
            m_playClock = new QTimer(this);
            m_playClock->setInterval(1000);
            connect(m_playClock, &QTimer::timeout, this, &ZbViewer::SlotPlayTimer);
        }
        m_playClock->start();
    } else if (m_playClock) {
        m_playClock->stop();
        m_playClock->disconnect();
        delete m_playClock;
        m_playClock = nullptr;
    }
    Q_EMIT SignalRemoteResize();
    return S_OK;
}

void ZbViewer::ReplaceImages(const QSize &size)
{
    QMutexLocker lock(&m_imageLock);
    // New pictures start black rather than with whatever memory held: until the first tiles
    // arrive, the window would otherwise show garbage.
    m_canvas = QImage(size, QImage::Format_RGB32);
    m_canvas.fill(0);
    m_desktop = QImage(size, QImage::Format_RGB32);
    m_desktop.fill(0);
    m_scaledImage = QImage(size, QImage::Format_RGB32);
    m_scaledImage.fill(0);
}

// Starts a new display: the region falls back to the whole of it and all three pictures are
// replaced. A null, empty or oversized size is refused before any state changes, as is a repeat of
// the current one. The area is multiplied in 64 bits because 65536 by 65536 would overflow an int
// and could slip under the limit.
HRESULT ZbViewer::OnDisplayChanged(const QSize *size, int bpp, int tilesAcross, int tilesDown, int tileWidth,
                                   int tileHeight, int lastColumnWidth, int lastRowHeight)
{
    if (!size)
        return E_POINTER;
    // The decoder refuses larger displays; the pictures are sized by nothing else.
    if (size->isEmpty() || quint64(size->width()) * quint64(size->height()) > DisplayContext::kMaxWireArea)
        return E_INVALIDARG;
    if (m_displayKnown && *size == m_remoteSize)
        return E_UNEXPECTED;
    m_remoteSize = *size;
    m_announcedSize = *size;
    m_remoteArea.setSize(*size);
    m_displayRect = m_remoteArea;
    m_region = m_remoteArea;
    m_regionSet = false;
    m_displayKnown = true;
    m_tileWidth = tileWidth;
    m_tileHeight = tileHeight;
    m_lastColumnWidth = lastColumnWidth;
    m_lastRowHeight = lastRowHeight;
    ReplaceImages(*size);
    Q_EMIT SignalRemoteResize();
    return S_OK;
}

HRESULT ZbViewer::OnRegionChanged(const QRect *region)
{
    if (!region)
        return E_POINTER;
    // m_regionSet lets the first region after a new display through even when it equals the full
    // display that m_region already holds.
    if (m_regionSet && *region == m_region)
        return S_FALSE;
    m_region = *region;
    m_regionSet = true;
    // The pictures never grow beyond the display the presenter announced: a region is the
    // peer's to choose, and three pictures of a 16384-edge region take gigabytes.
    const bool withinAnnounced = region->width() <= m_announcedSize.width()
        && region->height() <= m_announcedSize.height();
    if (m_displayKnown && withinAnnounced && !m_displayRect.contains(*region) && region->contains(m_displayRect)) {
        m_displayRect = *region;
        m_remoteArea = *region;
        m_remoteSize = region->size();
        ReplaceImages(m_remoteSize);
    }
    // A region 600 pixels wide hides both buttons and returns to the normal view; one of 601 keeps
    // them.
    const bool wide = region->width() > 600;
    m_btnScale->setVisible(wide);
    m_btnPanEnabled->setVisible(wide);
    if (!wide)
        SetScaled(false, false);
    Q_EMIT SignalRemoteResize();
    return S_OK;
}

// Forgets the display and region, so that the next presentation may announce the same size again.
// eraseRect uses the painter's background, by default white, whereas a session change fills the
// pictures with black.
HRESULT ZbViewer::OnEndOfPresentation()
{
    QMutexLocker lock(&m_imageLock);
    m_regionSet = false;
    m_displayKnown = false;
    for (QImage *image : {&m_canvas, &m_desktop, &m_scaledImage}) {
        if (image->isNull())
            continue;
        QPainter painter(image);
        painter.eraseRect(image->rect());
    }
    return S_FALSE;
}

// Paints one decoded tile at its place in the remote picture. S_FALSE means more tiles of the
// frame are to come; S_OK means the last one arrived and the frame was composed.
HRESULT ZbViewer::OnTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes)
{
    QMutexLocker lock(&m_imageLock);
    if (m_desktop.isNull())
        return E_UNEXPECTED;
    if (!rect || !image)
        return E_POINTER;
    {
        QPainter painter(&m_desktop);
        painter.drawImage(rect->topLeft(), *image);
    }
    if (m_scaled && m_scaler.IsValid() && !m_scaledImage.isNull()) {
        QPainter painter(&m_scaledImage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const double factor = m_scaler.DrawFactor();
        // Scaling the painter scales the tile's position along with its pixels: at factor 0.5 a
        // tile at (640, 256) lands at (320, 128).
        painter.scale(factor, factor);
        painter.drawImage(rect->topLeft(), *image);
    }
    if (!last)
        return S_FALSE;
    // m_imageLock is still held here and ComposeFrame takes it again, so it has to be a recursive
    // mutex. ComposeFrame also takes m_panLock, so code needing both locks must take m_imageLock
    // first.
    ComposeFrame();
    return S_OK;
}

HRESULT ZbViewer::DrawTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes)
{
    return OnTile(tileNumber, rect, last, image, encodedBytes);
}

void ZbViewer::ComposeFrame()
{
    ApplyVisibility();
    QPoint offset(0, 0);
    // Only the normal view is panned; the scaled picture is drawn from the corner.
    if (!m_scaled) {
        QMutexLocker panLock(&m_panLock);
        offset = QPoint(m_panX, m_panY);
    }
    {
        QMutexLocker lock(&m_imageLock);
        if (!m_canvas.isNull()) {
            QPainter painter(&m_canvas);
            if (m_scaler.IsValid() && !m_scaledImage.isNull())
                painter.drawImage(offset, m_scaledImage);
            else if (!m_desktop.isNull())
                painter.drawImage(offset, m_desktop);
        }
    }
    // update only schedules a repaint, so paintEvent does not run inside this call.
    update(m_remoteArea);
}

// Holds the image lock throughout, so no tile can alter the canvas halfway through a paint. The
// visible part starts at the region's corner, scaled if need be: a region at (200, 100) with
// factor 0.5 starts at canvas pixel (100, 50).
void ZbViewer::paintEvent(QPaintEvent *)
{
    QMutexLocker lock(&m_imageLock);
    QPainter painter(this);
    QPointF offset(m_region.left(), m_region.top());
    if (m_scaler.IsValid())
        offset *= m_scaler.Factor();
    const QPoint origin(static_cast<int>(offset.x()), static_cast<int>(offset.y()));
    if (!m_canvas.isNull()) {
        // The canvas holds the window's device pixels: one shared pixel to one pixel of the
        // screen in the normal view, whatever the desktop's scale.
        const qreal ratio = PixelRatio();
        const QRect source(origin, m_canvas.size());
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(source.size()) / ratio), m_canvas, source);
    }
    // A left edge of 32767 means no mark has been placed. The shape is checked here because
    // ShowRemoteCursor stores whatever it receives.
    if (m_cursorMark.left() != 32767 && m_cursorShape >= 0 && m_cursorShape < 17
        && !m_cursorImages[m_cursorShape].isNull()) {
        painter.setClipRect(m_cursorMark);
        painter.drawImage(m_cursorMark, m_cursorImages[m_cursorShape]);
    }
}

// Falls back to 1 for a ratio that is not positive, since the mapping methods divide by it.
qreal ZbViewer::PixelRatio() const
{
    const qreal ratio = devicePixelRatioF();
    return ratio > 0 ? ratio : 1.0;
}

int ZbViewer::DevicePixels(qreal logical) const
{
    return qRound(logical * PixelRatio());
}

// Remote pixel to logical window coordinate, truncated. With the region's left at 100 and a ratio
// of 2, remote 500 gives 400 * 0.5 / 2 = 100 when scaled by 0.5, and (400 - 50) / 2 = 175 in the
// normal view panned by -50.
int ZbViewer::RemoteToWindowX(int x) const
{
    const qreal ratio = PixelRatio();
    if (m_scaled)
        return m_scaler.IsValid() ? static_cast<int>((x - m_region.left()) * m_scaler.Factor() / ratio)
                                  : static_cast<int>((x - m_region.left()) / ratio);
    QMutexLocker lock(&m_panLock);
    return static_cast<int>((x - m_region.left() + m_panX) / ratio);
}

int ZbViewer::RemoteToWindowY(int y) const
{
    const qreal ratio = PixelRatio();
    if (m_scaled)
        return m_scaler.IsValid() ? static_cast<int>((y - m_region.top()) * m_scaler.Factor() / ratio)
                                  : static_cast<int>((y - m_region.top()) / ratio);
    QMutexLocker lock(&m_panLock);
    return static_cast<int>((y - m_region.top() + m_panY) / ratio);
}

// The inverse of RemoteToWindowX, rounding to device pixels first. With the same numbers, 100
// becomes 200 / 0.5 + 100 = 500 when scaled, and 175 becomes 350 + 100 + 50 = 500 when panned.
int ZbViewer::WindowToRemoteX(qreal x) const
{
    const int device = DevicePixels(x);
    if (m_scaled)
        return m_scaler.IsValid() ? static_cast<int>(device / m_scaler.Factor() + m_region.left()) : device + m_region.left();
    QMutexLocker lock(&m_panLock);
    return device + m_region.left() - m_panX;
}

int ZbViewer::WindowToRemoteY(qreal y) const
{
    const int device = DevicePixels(y);
    if (m_scaled)
        return m_scaler.IsValid() ? static_cast<int>(device / m_scaler.Factor() + m_region.top()) : device + m_region.top();
    QMutexLocker lock(&m_panLock);
    return device + m_region.top() - m_panY;
}

// Repaints both the old and the new place of the mark, or the previous cursor would stay on
// screen. In the normal view at ratio 2 the hot spot takes off 24 remote pixels, which map back to
// 12 logical ones.
HRESULT ZbViewer::ShowRemoteCursor(int shape, int x, int y)
{
    QMutexLocker lock(&m_imageLock);
    if (m_cursorMark.left() != 32767)
        update(m_cursorMark);
    m_cursorShape = shape;
    // The cursor picture is drawn at the desktop's scale; its hot spot is 12 of its pixels in.
    const int hotSpot = DevicePixels(12);
    m_cursorMark = QRect(RemoteToWindowX(x - hotSpot), RemoteToWindowY(y - hotSpot), 32, 32);
    update(m_cursorMark);
    return S_OK;
}

// Visibility events update m_visible and m_minimized and are reported to the sink; without a sink
// both flags stay as they were. These events return false, so Qt still handles them.
bool ZbViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this || !event)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        if (m_sink) {
            m_visible = true;
            m_minimized = false;
            m_sink->EventPresentationVisible(true, false);
        }
        return false;
    case QEvent::Hide:
        // A hidden window is reported as present but minimized.
        if (m_sink && m_visible) {
            m_minimized = true;
            m_sink->EventPresentationVisible(true, true);
        }
        return false;
    case QEvent::Close:
        if (m_sink) {
            // Cleared here so that a Hide following the close is not reported as a minimized
            // window.
            m_visible = false;
            m_minimized = false;
            m_sink->EventPresentationVisible(false, false);
        }
        return false;
    case QEvent::Resize:
        Q_EMIT SignalCanvasResize();
        return false;
    case QEvent::ScreenChangeInternal:
        // Qt has moved the window to its new screen when it tells; the frame is resized after
        // this event, not from within it.
        QMetaObject::invokeMethod(this, &ZbViewer::ScreenChanged, Qt::QueuedConnection);
        return false;
    default:
        break;
    }
    // Runs whether or not this user has control, and before anything is sent to the presenter.
    HandleLocalEvent(event);
    if (m_controlActive)
        SendLocalInput(event);
    // Mouse, wheel and key events belong to the window whatever the handlers made of them.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Returning true keeps the event from QWidget's own handling, so a Tab press, for one,
        // does not move the focus.
        return true;
    default:
        return false;
    }
}

void ZbViewer::SlotAddMenuAction(QMenu *pMenu)
{
    if (!pMenu)
        return;
    // The actions belong to the menu. The pointers kept here serve to recognise a chosen entry, so
    // they are renewed each time a menu is filled.
    m_actionSession = nullptr;
    m_actionInfo = nullptr;
    // Names from the service: an "&" is shown, not taken for a shortcut's mark.
    if (!m_sessionName.isEmpty())
        m_actionSession = pMenu->addAction(tr("Session: '%1'").arg(QString(m_sessionName).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    if (!m_infoText.isEmpty())
        m_actionInfo = pMenu->addAction(tr("'%1'").arg(QString(m_infoText).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    m_actionShow = pMenu->addAction(m_scaled ? tr("Show Normal") : tr("Show Scaled"));
    pMenu->addSeparator();
}

void ZbViewer::SlotExecuteMenuAction(const QAction *pAction)
{
    if (pAction && pAction == m_actionShow)
        SlotBtnScale();
}

void ZbViewer::SlotCmbScale(QString)
{
}

void ZbViewer::SlotBtnChat()
{
}

// A deep copy taken under the lock: tiles painted later do not show in it. The two getters below
// work the same way.
QImage ZbViewer::DesktopImage() const
{
    QMutexLocker lock(&m_imageLock);
    return m_desktop.copy();
}

QImage ZbViewer::CanvasImage() const
{
    QMutexLocker lock(&m_imageLock);
    return m_canvas.copy();
}

QImage ZbViewer::ScaledImage() const
{
    QMutexLocker lock(&m_imageLock);
    return m_scaledImage.copy();
}

ZbScaler ZbViewer::CurrentScaler() const
{
    QMutexLocker lock(&m_imageLock);
    return m_scaler;
}

QPoint ZbViewer::PanOffset() const
{
    QMutexLocker lock(&m_panLock);
    return QPoint(m_panX, m_panY);
}

// Reports the buttons held for the remote controller, not those of the local mouse: 0 is left, 1
// middle, 2 right, and any other number gives false.
bool ZbViewer::ButtonState(int button) const
{
    switch (button) {
    case 0:
        return m_injector->IsLeftDown();
    case 1:
        return m_injector->IsMiddleDown();
    case 2:
        return m_injector->IsRightDown();
    default:
        return false;
    }
}

} // namespace ZB
