/*
 * Lets the user place a translucent frame over the desktop and reads the pixels under it once the
 * frame has gone. Mouse events on the frame move it, while the handles report their drags by
 * signal to resizeHandleMoved(), which computes the new geometry and lays the children out again.
 * Accepting fixes the area in device pixels, hides the frame and starts the timer; its timeout
 * stores the pixmap and emits closing(). Cancelling stops the timer, clears the pixmap and emits
 * the same signal, so a listener tells the outcomes apart by the pixmap.
 */
#include "whiteboard/tools/screencapturewidget.h"

#include "foundation/accessibility.h"
#include "foundation/log.h"
#include "platform/screengeometry.h"
#include "platform/x11screen.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace ZB {

namespace {

// Side of a handle in logical pixels. resizeHandleMoved() writes the half (4) and the whole (8) as
// plain numbers, so a new side has to be carried over there.
constexpr int kHandleSide = 8;
constexpr int kMinimumSide = 30;

// Field order of the handles: their position codes.
enum HandleIndex { TopLeft = 0, TopMiddle = 1, TopRight = 2, LeftMiddle = 3, BottomRight = 4, BottomMiddle = 5,
                   BottomLeft = 6, RightMiddle = 7 };

// Opposite corners share a cursor because they resize along the same diagonal; the edge handles
// get the cursor of the one axis they move on.
Qt::CursorShape handleCursor(int code)
{
    switch (code) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopMiddle:
    case BottomMiddle:
        return Qt::SizeVerCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case LeftMiddle:
    case RightMiddle:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

ResizeHandle::ResizeHandle(int positionCode, QWidget *parent)
    : QWidget(parent)
    , m_positionCode(positionCode)
{
    resize(kHandleSide, kHandleSide);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // With any other code the handle sets no cursor and shows the one of its parent.
    if (positionCode >= 0 && positionCode <= 7)
        setCursor(handleCursor(positionCode));
}

// The press is not passed on to the base class, so it stays accepted and does not reach the frame
// underneath, where it would start a move.
void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressOffset = event->position().toPoint();
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    m_pressOffset = QPoint();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // Global coordinates are needed because the handle travels with the frame during the drag,
    // which shifts its local ones. The offset stays that of the press.
    if (m_pressed)
        Q_EMIT handleMoved(event->globalPosition().toPoint(), m_pressOffset);
}

void ResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel beyond the given size, so the rectangle is made one
    // smaller to keep its right and bottom lines inside the widget.
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

ScreenCaptureWidget::ScreenCaptureWidget(QWidget *parent, const QPoint &pos)
    : QDialog(parent)
{
    setGeometry(QRect(pos, QSize(450, 450)));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);

    auto makeButton = [this](const QString &icon, const QKeySequence &key) {
        auto *button = new QPushButton(this);
        button->setFlat(true);
        button->setFixedSize(22, 22);
        button->setIconSize(QSize(20, 20));
        ToolIcons::set(button, icon);
        button->setShortcut(key);
        button->setCursor(Qt::ArrowCursor);
        // QDialog turns its push buttons into auto-default ones, which Return presses when they
        // have the focus. Here Return and Escape work through the shortcuts set above.
        button->setAutoDefault(false);
        return button;
    };
    m_acceptButton = makeButton(QStringLiteral("filesave.png"), QKeySequence(Qt::Key_Return));
    m_cancelButton = makeButton(QStringLiteral("exit-wb.png"), QKeySequence(Qt::Key_Escape));
    retranslate();
    connect(m_acceptButton, &QPushButton::clicked, this, &ScreenCaptureWidget::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &ScreenCaptureWidget::reject);
    layoutButtons();

    for (int code = 0; code < 8; ++code) {
        // The code is also the index in m_handles, which layoutHandles() and resizeHandleMoved()
        // rely on.
        m_handles[code] = new ResizeHandle(code, this);
        connect(m_handles[code], &ResizeHandle::handleMoved, this, &ScreenCaptureWidget::resizeHandleMoved);
    }
    layoutHandles();

    m_grabTimer = new QTimer(this);
    m_grabTimer->setSingleShot(true);
    // One second: time for the X server (and a compositor) to take the frame off the screen.
    m_grabTimer->setInterval(1000);
    connect(m_grabTimer, &QTimer::timeout, this, &ScreenCaptureWidget::grabCoveredArea);
}

ScreenCaptureWidget::~ScreenCaptureWidget() = default;

void ScreenCaptureWidget::retranslate()
{
    SetToolTipAndName(m_acceptButton, tr("Accept (Return)"));
    SetToolTipAndName(m_cancelButton, tr("Cancel (Escape)"));
}

void ScreenCaptureWidget::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ScreenCaptureWidget::setGrabDelay(int ms)
{
    // Negative delays become 0. Even then the grab runs from the event loop and not inside
    // accept().
    m_grabTimer->setInterval(std::max(0, ms));
}

ResizeHandle *ScreenCaptureWidget::handle(int positionCode) const
{
    return positionCode >= 0 && positionCode < 8 ? m_handles[positionCode] : nullptr;
}

// In a frame 450 wide the accept button starts at 414 and the cancel button at 389. Both are 22
// wide, which leaves 3 pixels between them and 14 at the right, clear of the corner handle.
void ScreenCaptureWidget::layoutButtons()
{
    const int w = width();
    m_acceptButton->move(w - 36, 0);
    m_cancelButton->move(w - 61, 0);
}

void ScreenCaptureWidget::layoutHandles()
{
    const int w = width(), h = height();
    const int hw = kHandleSide, hh = kHandleSide;
    // The order must be that of the position codes. For a frame of 450 by 450 the top-middle
    // handle lands at (220, 0), the left-middle one at (0, 221) and the bottom-right one at (442,
    // 442).
    const QPoint places[8] = {
        {0, 0},                          // top-left
        {(w - 1) / 2 - hw / 2, 0},       // top-middle
        {w - hw, 0},                     // top-right
        {0, h / 2 - hh / 2},             // left-middle
        {w - hw, h - hh},                // bottom-right
        {(w - 1) / 2 - hw / 2, h - hh},  // bottom-middle
        {0, h - hh},                     // bottom-left
        {w - hw, h / 2 - hh / 2},        // right-middle
    };
    for (int code = 0; code < 8; ++code) {
        if (m_handles[code])
            m_handles[code]->move(places[code]);
    }
}

void ScreenCaptureWidget::setControlsVisible(bool visible)
{
    m_acceptButton->setVisible(visible);
    m_cancelButton->setVisible(visible);
    for (ResizeHandle *handle : m_handles)
        handle->setVisible(visible);
}

void ScreenCaptureWidget::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button during a drag ends the drag.
    m_dragging = event->button() == Qt::LeftButton;
    if (m_dragging) {
        m_pressPosition = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void ScreenCaptureWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    m_pressPosition = QPoint();
    setCursor(Qt::OpenHandCursor);
    update();
}

void ScreenCaptureWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    accept();
}

void ScreenCaptureWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        setGeometry(QRect(event->globalPosition().toPoint() - m_pressPosition, size()));
}

void ScreenCaptureWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setBrush(QBrush(Qt::blue, Qt::SolidPattern));
    painter.setOpacity(0.25);
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

// Only repaints. Handles and buttons are placed by the constructor and resizeHandleMoved(), so
// code that resizes the frame in another way has to call both layout methods.
void ScreenCaptureWidget::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    update();
}

void ScreenCaptureWidget::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a window is restored, and
    // leave the controls as they are.
    if (!event->spontaneous())
        setControlsVisible(true);
}

void ScreenCaptureWidget::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        setControlsVisible(false);
}

void ScreenCaptureWidget::resizeHandleMoved(QPoint pos, QPoint offset)
{
    QRect frame = geometry();
    int left = frame.left(), top = frame.top(), right = frame.right(), bottom = frame.bottom();
    const int gx = offset.x() >= 4 ? offset.x() - 4 : offset.x() + 4;
    const int gy = offset.y() >= 4 ? offset.y() - 4 : offset.y() + 4;
    // The handles share this slot, and the sender tells which edges move. Called directly, without
    // a signal, it finds no sender and changes nothing.
    const QObject *from = sender();
    if (from == m_handles[TopLeft]) {
        // The mouse minus the press offset is the handle's own top-left corner, which for this
        // handle is also the frame's.
        left = pos.x() - offset.x();
        top = pos.y() - offset.y();
    } else if (from == m_handles[TopMiddle]) {
        top = pos.y() - offset.y();
    } else if (from == m_handles[TopRight]) {
        top = pos.y() - offset.y();
        right = pos.x() + gx;
    } else if (from == m_handles[LeftMiddle]) {
        left = pos.x() - offset.x();
    } else if (from == m_handles[RightMiddle]) {
        right = pos.x() + gx;
    } else if (from == m_handles[BottomLeft]) {
        left = pos.x() - offset.x();
        bottom = pos.y() + gy;
    } else if (from == m_handles[BottomMiddle]) {
        bottom = pos.y() + gy;
    } else if (from == m_handles[BottomRight]) {
        right = pos.x() - offset.x() + 8;
        bottom = pos.y() - offset.y() + 8;
    } else {
        return;
    }
    // The right and bottom edges give way whichever handle moved.
    if (right - left + 1 < kMinimumSide)
        right = left + kMinimumSide - 1;
    // QRect's edges are inclusive, so 30 pixels span a difference of 29: a top of 100 with a
    // bottom of 110 gives a bottom of 129.
    if (bottom - top + 1 < kMinimumSide)
        bottom = top + kMinimumSide - 1;
    frame.setCoords(left, top, right, bottom);
    setGeometry(frame);
    layoutHandles();
    layoutButtons();
    update();
}

// Does not call QDialog::accept(), so accepted() and finished() are not emitted; closing() is the
// signal to wait for, and it comes only after the delay.
void ScreenCaptureWidget::accept()
{
    // The frame covers logical pixels of its screen; the root window is read in device ones.
    const QScreen *on = screen();
    m_captureRect = on ? platform::LogicalToDevice(geometry(), on->geometry(), on->devicePixelRatio()) : geometry();
    setVisible(false);
    setControlsVisible(false);
    // Starting a timer that already runs restarts it, so accepting twice during the wait still
    // gives one grab.
    m_grabTimer->start();
}

void ScreenCaptureWidget::grabCoveredArea()
{
    // Stored before the signal, so that a listener can fetch the pixmap from within its slot.
    m_lastCapture = grabScreen(m_captureRect);
    Q_EMIT closing();
}

void ScreenCaptureWidget::reject()
{
    // A cancel while a grab waits ends that grab: only one closing() answers the user.
    m_grabTimer->stop();
    setVisible(false);
    m_lastCapture = QPixmap();
    Q_EMIT closing();
}

// Tries the X server first when Qt runs on xcb, and falls through to Qt's own grab if the mode
// query, the grab or the conversion of a row fails.
QPixmap ScreenCaptureWidget::grabScreen(const QRect &area)
{
    if (area.isEmpty())
        return {};
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        platform::X11ScreenGrabber grabber(platform::X11ScreenGrabber::Method::GetImage);
        platform::X11ScreenMode mode;
        if (grabber.queryMode(&mode)) {
            // The image has the full size of the area and starts out black, so whatever lies
            // outside the root window needs no further work.
            QImage image(area.size(), QImage::Format_RGB32);
            image.fill(Qt::black);
            const QRect inside = area.intersected(mode.root);
            platform::X11Pixels pixels;
            if (inside.isEmpty())
                return QPixmap::fromImage(image);
            if (grabber.grab(inside, &pixels)) {
                // Where the visible part begins in the image. For an area 400 wide starting at x =
                // -100 on a root starting at 0, the part is at most 300 wide and begins at column
                // 100, which is byte 400 of each line at four bytes a pixel.
                const QPoint at = inside.topLeft() - area.topLeft();
                bool converted = true;
                for (int y = 0; y < inside.height() && converted; ++y)
                    converted = platform::ConvertRowToBgrx32(pixels, y, image.scanLine(at.y() + y) + at.x() * 4);
                if (converted)
                    return QPixmap::fromImage(image);
            }
            LogMessage(QStringLiteral("Whiteboard: screen capture through X11 failed: %1").arg(grabber.lastError()),
                       LogMost);
        }
    }
    // Qt's grab counts logical pixels of the screen that holds the area.
    QScreen *screen = nullptr;
    // The screen holding the area's top-left corner is taken, the first in the list if several do.
    // An area whose corner lies on no screen falls to the primary one.
    for (QScreen *candidate : QGuiApplication::screens()) {
        if (!screen && platform::DeviceGeometry(candidate).contains(area.topLeft()))
            screen = candidate;
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect logical = platform::DeviceToLogical(area, screen->geometry(), screen->devicePixelRatio());
    return screen->grabWindow(0, logical.x(), logical.y(), logical.width(), logical.height());
}

} // namespace ZB
