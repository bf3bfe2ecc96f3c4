// Sizing the remote-screen window's frame to the picture and the screen, keeping the aspect in
// the scaled view, and panning over a picture larger than the window in the normal view.

#include "viewer/remotescreenwindow.h"
#include "viewer/titlebar.h"
#include "viewer/viewerframe.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ZB {

namespace {

// Pan flags: one direction per axis, plus step size.
constexpr int kPanUp = 1;
// Each direction is a bit of its own, so a diagonal is a sum: up and right give 1 | 2 = 3.
constexpr int kPanRight = 2;
constexpr int kPanDown = 4;
constexpr int kPanLeft = 8;
// The two step flags only qualify a direction. kPanToEnd wins over kPanBig, because PanStep then
// jumps to the limit without using a step.
constexpr int kPanBig = 0x40;
constexpr int kPanToEnd = 0x80;

} // namespace

// Either pointer may be null. Both results are emptied first, so they are null rectangles when
// there is no screen. With allScreens the result is the bounding rectangle: 1920x1080 with
// 1280x720 to its right gives 3200x1080, including a corner that no monitor shows.
HRESULT ZbViewer::GetDesktopGeometry(QRect *screen, QRect *available, bool allScreens)
{
    if (screen)
        *screen = QRect();
    if (available)
        *available = QRect();
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return E_FAIL;
    QRect s = primary->geometry();
    QRect a = primary->availableGeometry();
    if (allScreens) {
        for (QScreen *other : QGuiApplication::screens()) {
            if (other == primary)
                continue;
            s = s.united(other->geometry());
            a = a.united(other->availableGeometry());
        }
    }
    if (screen)
        *screen = s;
    if (available)
        *available = a;
    return S_OK;
}

// m_selfResize makes SlotParentResized ignore the resize signal raised here. Without it, each
// fitting by the code would count as a resize by the user and start another fitting.
void ZbViewer::ResizeFrameGuarded(const QSize &size)
{
    m_selfResize = true;
    m_frame->resize(size);
    m_selfResize = false;
}

QSize ZbViewer::FrameChrome() const
{
    // Read from the frame's layout, not from its present geometry: the empty frame (40 pixels
    // high) is lower than its own title bar, so there the content is squeezed and the difference
    // between frame and content is smaller than the chrome the frame has once it holds a picture.
    QLayout *layout = m_frame->layout();
    if (!layout)
        return m_frame->size() - m_frame->Content()->size();
    const QMargins border = m_frame->contentsMargins();
    const QMargins margins = layout->contentsMargins();
    // With layout margins of 5, no spacing and a title bar 38 high, this comes to 10 wide and 48
    // high, plus the panel border on each side.
    int w = border.left() + border.right() + margins.left() + margins.right();
    int h = border.top() + border.bottom() + margins.top() + margins.bottom();
    // The items above and below the content: the title bar.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item && item->widget() != m_frame->Content())
            h += item->sizeHint().height();
    }
    // QLayout::spacing can be -1 when no single value applies, hence the lower bound of 0.
    if (layout->count() > 1)
        h += std::max(0, layout->spacing()) * (layout->count() - 1);
    return QSize(w, h);
}

// Sets the frame's size limits and size from the picture, the screen's room and the scaler. The
// order matters: Qt clips a resize to the minimum and maximum size, so the new limits have to be
// in place before the resizes.
void ZbViewer::SlotRemoteResize()
{
    const QSize chrome = FrameChrome();
    const int chromeW = chrome.width();
    const int chromeH = chrome.height();
    GetDesktopGeometry(&m_screenGeometry, &m_availableGeometry, false);
    // The room is that of the monitor the window stands on once it is shown.
    QRect a = m_availableGeometry;
    if (m_frame->isVisible()) {
        if (const QScreen *own = m_frame->screen())
            a = own->availableGeometry();
    }
    const int largestW = a.width() - chromeW;
    const int largestH = a.height() - chromeH + 1;
    // The picture at full size in the window's logical pixels: one shared pixel to one device
    // pixel of the screen.
    const QSize source = SourceSize();
    const qreal ratio = PixelRatio();
    m_fittedRatio = ratio;
    // Rounded up, so that no part of a last pixel is lost: 1366 pixels at a ratio of 1.25 are
    // 1092.8 and become 1093.
    const QSize s(static_cast<int>(std::ceil(source.width() / ratio)), static_cast<int>(std::ceil(source.height() / ratio)));

    // The user can enlarge the window up to the full picture or the room on the screen, whichever
    // is smaller, and shrink it to an eighth of the picture. The chrome is added unscaled in both
    // cases.
    QSize maximum(chromeW + std::min(largestW, s.width()), chromeH + std::min(largestH, s.height()));
    QSize minimum(s.width() / 8 + chromeW, s.height() / 8 + chromeH);
    QSize target = maximum;
    if (m_scaler.IsValid()) {
        // The scaled picture, within the screen, and the frame around it unscaled: scaling the
        // whole frame by the factor shrank the window and, with the factor taken from the smaller
        // room, the picture again at every fitting.
        const double factor = m_scaler.Factor();
        target = QSize(chromeW + std::min(largestW, static_cast<int>(std::ceil(s.width() * factor))),
                       chromeH + std::min(largestH, static_cast<int>(std::ceil(s.height() * factor))));
    }
    // With no picture the frame is only a strip: its height is fixed at 40 by equal limits, and
    // its width can vary from 600 to 1024.
    if (m_displayRect.isEmpty()) {
        minimum = QSize(600, 40);
        maximum = QSize(1024, 40);
        target = QSize(600, 40);
    }
    // Changing the limits can itself resize the frame, so the guard covers these calls as well as
    // the first resize.
    m_selfResize = true;
    m_frame->setMinimumSize(minimum);
    m_frame->setMaximumSize(maximum);
    m_frame->resize(target - QSize(1, 1));
    m_selfResize = false;
    // The second resize always changes the size, so the frame reports it once, unguarded.
    m_frame->resize(target);
    ApplyVisibility();
}

// Removes the empty strip beside a scaled picture by changing the frame. A 1600x1200 picture at
// ratio 1 in a 1000x600 window has the factor 0.5 and fills 800x600. If the window was growing,
// the height follows the width: 1000 / 1600 * 1200 = 750. Otherwise the width shrinks to 800.
void ZbViewer::SlotLocalResize(bool bGrow)
{
    // Goes first, because the factor used below comes from m_scaler, which this call brings up to
    // date with the present window size.
    SlotCanvasResize();
    if (!m_scaled)
        return;
    const QSize s = SourceSize();
    if (s.width() <= 0 || s.height() <= 0)
        return;
    // From the picture's pixels to the window's logical ones.
    const double factor = (m_scaler.IsValid() ? m_scaler.Factor() : 1.0) / PixelRatio();
    const QSize w = size();
    const QSize f = m_frame->size();
    if (bGrow) {
        if (s.width() * factor < w.width()) {
            const int h = static_cast<int>(static_cast<double>(w.width()) / s.width() * s.height());
            // The difference between frame and window height is the part around the picture. It is
            // added back as it is, since only the picture follows the aspect.
            ResizeFrameGuarded(QSize(f.width(), h + (f.height() - w.height())));
        } else if (s.height() * factor < w.height()) {
            const int wd = static_cast<int>(static_cast<double>(w.height()) / s.height() * s.width());
            ResizeFrameGuarded(QSize(wd + (f.width() - w.width()), f.height()));
        }
    } else {
        if (s.width() * factor < w.width())
            ResizeFrameGuarded(QSize(static_cast<int>(s.width() * factor) + (f.width() - w.width()), f.height()));
        else if (s.height() * factor < w.height())
            ResizeFrameGuarded(QSize(f.width(), static_cast<int>(s.height() * factor) + (f.height() - w.height())));
    }
}

void ZbViewer::SlotParentResized(QSize sizeOld, QSize sizeNew)
{
    if (m_selfResize)
        return;
    // One larger side is enough to count as growing, even if the other side got smaller in the
    // same resize.
    Q_EMIT SignalLocalResize(sizeNew.width() > sizeOld.width() || sizeNew.height() > sizeOld.height());
}

void ZbViewer::ScreenChanged()
{
    // A monitor of another scale shows the same picture in another number of the window's
    // pixels: the window is fitted to it again. Between monitors of one scale the size the user
    // gave the window stays.
    if (PixelRatio() != m_fittedRatio)
        Q_EMIT SignalRemoteResize();
}

void ZbViewer::SlotDesktopResize(int)
{
    Q_EMIT SignalLocalResize(false);
}

HRESULT ZbViewer::SetPanEnabled(bool on, bool force)
{
    if (on == m_panEnabled && !force)
        return S_FALSE;
    m_panEnabled = on;
    // Starts the waiting time of EdgePan afresh, so that a pointer already resting at an edge does
    // not pan at once.
    m_lastEdgeFlags = 0;
    m_btnPanEnabled->setText(on ? tr("View Unlocked") : tr("View Locked"));
    return S_OK;
}

void ZbViewer::SlotBtnPanEnabled()
{
    SetPanEnabled(!m_panEnabled, false);
}

// Returns false if panning is off or the offset is unchanged. Several callers already hold
// m_panLock when they come here, so the same thread must be able to take it again. m_imageLock is
// taken inside it; keep that order, or two threads could wait for each other.
bool ZbViewer::SetPanPosition(const QPoint &offset)
{
    QMutexLocker panLock(&m_panLock);
    if (m_scaled || !m_panEnabled)
        return false;
    if (offset == QPoint(m_panX, m_panY))
        return false;
    m_panX = offset.x();
    m_panY = offset.y();
    {
        QMutexLocker imageLock(&m_imageLock);
        // Without a canvas the offset is stored unclipped. SlotCanvasResize limits it when it next
        // draws the unscaled picture.
        if (!m_canvas.isNull()) {
            const QSize s = SourceSize();
            m_panX = std::clamp(m_panX, std::min(0, DevicePixels(width()) - s.width()), 0);
            m_panY = std::clamp(m_panY, std::min(0, DevicePixels(height()) - s.height()), 0);
            QPainter painter(&m_canvas);
            painter.drawImage(QPoint(m_panX, m_panY), m_desktop);
        }
    }
    update(m_remoteArea);
    return true;
}

// Moves the offset by one step or to the limit. Offsets are 0 or negative, so up and left add and
// down and right subtract. At x = -1100 with a limit of -1120, a step of 50 to the right gives
// max(-1150, -1120) = -1120. A further step leaves x unchanged, and SetPanPosition then returns
// false, which tells the caller that the end is reached.
bool ZbViewer::PanStep(int flags)
{
    QMutexLocker panLock(&m_panLock);
    if (m_scaled || !m_panEnabled)
        return false;
    const int step = (flags & kPanBig) ? m_bigStep : m_smallStep;
    const bool toEnd = flags & kPanToEnd;
    const QSize s = SourceSize();
    const int lowX = std::min(0, DevicePixels(width()) - s.width());
    const int lowY = std::min(0, DevicePixels(height()) - s.height());
    int x = m_panX;
    int y = m_panY;
    if (flags & kPanUp)
        y = toEnd ? 0 : std::min(y + step, 0);
    else if (flags & kPanDown)
        y = toEnd ? lowY : std::max(y - step, lowY);
    if (flags & kPanLeft)
        x = toEnd ? 0 : std::min(x + step, 0);
    else if (flags & kPanRight)
        x = toEnd ? lowX : std::max(x - step, lowX);
    return SetPanPosition(QPoint(x, y));
}

// Shift replaces the big step of the paging keys by a jump: Page Down gives 0x44, with Shift 0x84.
// Home and End work sideways, to the left and right. Other keys give 0, which PanStep treats as no
// movement.
int ZbViewer::KeyToPanFlags(int key, int modifiers) const
{
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Up:
        return kPanUp;
    case Qt::Key_Right:
        return kPanRight;
    case Qt::Key_Down:
        return kPanDown;
    case Qt::Key_Left:
        return kPanLeft;
    case Qt::Key_PageUp:
        return (shift ? kPanToEnd : kPanBig) | kPanUp;
    case Qt::Key_PageDown:
        return (shift ? kPanToEnd : kPanBig) | kPanDown;
    case Qt::Key_Home:
        return (shift ? kPanToEnd : kPanBig) | kPanLeft;
    case Qt::Key_End:
        return (shift ? kPanToEnd : kPanBig) | kPanRight;
    default:
        return 0;
    }
}

bool ZbViewer::PanByKey(int key, int modifiers)
{
    if (m_scaled || !m_panEnabled)
        return false;
    return PanStep(KeyToPanFlags(key, modifiers));
}

// The outer zone decides the direction, the inner zone the step size. If the zones were 20 and 5,
// a pointer at (3, 15) would give up, left and big, 0x49: being close to one edge makes the step
// big on both axes.
int ZbViewer::EdgePanFlags(const QPoint &pos) const
{
    int flags = 0;
    bool big = false;
    // The last row and column are at size minus 1, so the distance is 0 on the outermost pixel on
    // each side.
    const int bottomDist = std::abs(pos.y() - (height() - 1));
    const int rightDist = std::abs(pos.x() - (width() - 1));
    if (std::abs(pos.y()) <= m_outerZone) {
        flags |= kPanUp;
        big = big || std::abs(pos.y()) <= m_innerZone;
    } else if (bottomDist <= m_outerZone) {
        flags |= kPanDown;
        big = big || bottomDist <= m_innerZone;
    }
    if (rightDist <= m_outerZone) {
        flags |= kPanRight;
        big = big || rightDist <= m_innerZone;
    } else if (std::abs(pos.x()) <= m_outerZone) {
        flags |= kPanLeft;
        big = big || std::abs(pos.x()) <= m_innerZone;
    }
    if (big)
        flags |= kPanBig;
    return flags;
}

void ZbViewer::SetPanCursor(int flags)
{
    struct Direction
    {
        int flags;
        const char *image;
        int hotX, hotY;
    };
    // The hot spots belong to the 48x48 size used below: 0 and 47 are the outermost pixels and 24
    // is the middle, so the active point lies on the side the arrow points to. Change both
    // together.
    static const Direction directions[] = {
        {kPanUp, "nav_up_green", 24, 0},
        {kPanUp | kPanRight, "nav_up_right_green", 47, 0},
        {kPanRight, "nav_right_green", 47, 24},
        {kPanDown | kPanRight, "nav_down_right_green", 47, 47},
        {kPanDown, "nav_down_green", 24, 47},
        {kPanDown | kPanLeft, "nav_down_left_green", 0, 47},
        {kPanLeft, "nav_left_green", 0, 24},
        {kPanUp | kPanLeft, "nav_up_left_green", 0, 0},
    };
    // The step flags are masked out, as the table lists directions only. A combination not in the
    // table, including 0, gets the plain arrow.
    const int direction = flags & (kPanUp | kPanRight | kPanDown | kPanLeft);
    for (const Direction &d : directions) {
        if (d.flags != direction)
            continue;
        const QPixmap pixmap = QPixmap(QStringLiteral(":/Images/Resources/%1.png").arg(QLatin1String(d.image)))
                                   .scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        setCursor(QCursor(pixmap, d.hotX, d.hotY));
        return;
    }
    setCursor(Qt::ArrowCursor);
}

// Pans only after the pointer has stayed in the edge zone for more than 1000 units of m_clock.
// Entering the zone notes the time; sliding from one edge to the next keeps it, because only a
// position with no flags resets m_lastEdgeFlags. When a limit is reached PanStep returns false,
// and the arrow cursor comes back.
bool ZbViewer::EdgePan(const QPoint &pos)
{
    if (m_scaled || !m_panEnabled)
        return false;
    const int flags = EdgePanFlags(pos);
    bool panned = false;
    if (flags != 0) {
        if (m_lastEdgeFlags == 0) {
            m_hoverStart = m_clock();
        } else if (m_clock() - m_hoverStart > 1000) {
            panned = PanStep(flags);
            if (panned) {
                SetPanCursor(flags);
                // The picture moved under a resting pointer, so a different remote point is now
                // below it. Its position is sent again, as no mouse event reports this.
                if (m_controlActive)
                    InputSendMouse(1, WindowToRemoteX(pos.x()), WindowToRemoteY(pos.y()), 0);
            }
        }
    }
    m_lastEdgeFlags = flags;
    if (!panned)
        setCursor(Qt::ArrowCursor);
    return panned;
}

// Does nothing in the scaled view, where SetScaled has removed the timer.
void ZbViewer::WakePanTimer()
{
    if (m_panTimer && !m_panTimer->isActive())
        m_panTimer->start();
}

// Runs every 50 ms while there is work. Held keys go first, and edge panning is skipped as long as
// one is down.
void ZbViewer::SlotPanTimeOut()
{
    if (m_scaled)
        return;
    QMutexLocker panLock(&m_panLock);
    if (m_heldKeys.isEmpty() && !(m_hovering && !m_dragging)) {
        // Nothing held and the pointer gone: the timer sleeps until a key or the pointer comes.
        if (m_panTimer)
            m_panTimer->stop();
        return;
    }
    if (!m_heldKeys.isEmpty()) {
        // Works on a copy, so that a change of m_heldKeys during the steps cannot disturb the
        // loop. With Right and Down both held, each takes its own step and the view moves
        // diagonally.
        const QMap<int, int> held = m_heldKeys;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            PanByKey(it.key(), it.value());
        return;
    }
    if (m_hovering && !m_dragging)
        EdgePan(m_lastMousePos);
}

// Handles input for panning, dragging and changing the view. True means that the event is used up
// here; false leaves it to the caller. m_controlActive keeps left presses, double clicks and keys
// from steering the view, while mouse moves still feed the edge panning.
bool ZbViewer::HandleLocalEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        QMutexLocker panLock(&m_panLock);
        if (event->type() == QEvent::MouseButtonPress) {
            if (mouse->button() == Qt::LeftButton && !m_controlActive) {
                m_dragging = true;
                m_hovering = false;
                // Taken relative to the frame, so that the global position minus this offset gives
                // the frame's new corner when the drag moves the window.
                m_pressOffset = mapTo(m_frame, pos);
                m_lastDragPos = pos;
                setCursor(Qt::ClosedHandCursor);
            }
        } else if (event->type() == QEvent::MouseMove) {
            if (!m_dragging) {
                m_hovering = true;
                WakePanTimer();
            } else if (m_scaled || !m_panEnabled) {
                QPoint corner = mouse->globalPosition().toPoint() - m_pressOffset;
                // Only the height is limited: the frame's top stays within the available area, at
                // least 20 pixels above its end. The max() keeps the upper bound from falling
                // below the lower one, as with an empty rectangle, where bottom is -1.
                corner.setY(std::clamp(corner.y(), m_availableGeometry.top(),
                                       std::max(m_availableGeometry.top(), m_availableGeometry.bottom() - 20)));
                m_frame->move(corner);
            } else {
                // Counted from the last event, not from the press, so each stretch is added once.
                // It is converted to the pixels in which the pan offset counts.
                const QPoint moved = pos - m_lastDragPos;
                const QPoint offset = QPoint(m_panX, m_panY) + QPoint(DevicePixels(moved.x()), DevicePixels(moved.y()));
                m_lastDragPos = pos;
                SetPanPosition(offset);
            }
            m_lastMousePos = pos;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (mouse->button() == Qt::LeftButton && !m_controlActive) {
                m_dragging = false;
                setCursor(Qt::ArrowCursor);
            }
        } else if (!m_controlActive) {
            // Only the double click is left for this branch. It switches between the scaled and
            // the normal view.
            SetScaled(!m_scaled, false);
        }
        return true;
    }
    case QEvent::Leave: {
        // Ends dragging and hovering. The timer is not stopped here; it stops itself at its next
        // timeout if no key is held.
        QMutexLocker panLock(&m_panLock);
        m_dragging = false;
        m_hovering = false;
        return false;
    }
    case QEvent::Wheel:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (m_controlActive)
            return true;
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
            QMutexLocker panLock(&m_panLock);
            if (event->type() == QEvent::KeyPress) {
                // Only records the key with its modifiers; the steps follow in SlotPanTimeOut. A
                // repeated press overwrites the entry, so one key never counts twice.
                m_heldKeys.insert(key->key(), static_cast<int>(key->modifiers()));
                WakePanTimer();
            } else
                m_heldKeys.remove(key->key());
            break;
        }
        default:
            break;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace ZB
