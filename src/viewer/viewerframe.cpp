/*
 * Gives a window without system decoration its own edges. While no button is held, mouse moves
 * work out which edges lie under the pointer; a left press freezes that choice, and further moves
 * then shift those edges until release or leave. The new rectangle is clipped to the optional
 * bounds before it is applied. Each resize, by mouse or by code, is announced with SignalResized,
 * which the title bar uses to notice that the frame is no longer at its maximum.
 */
#include "viewer/viewerframe.h"

#include "viewer/titlebar.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdlib>

namespace ZB {

customframe::customframe(int spareValue, int buttonHeight)
    : QFrame(nullptr)
    , m_spareValue(spareValue)
    , m_buttonHeight(buttonHeight)
{
    m_titleBar = new titlebar(this, spareValue, buttonHeight);
    m_content = new QWidget(this);
    setFrameShape(QFrame::Panel);
    setWindowFlags(Qt::FramelessWindowHint);
    // Moves have to arrive without a pressed button, or the edge flags and cursor shapes would not
    // be set before the press. The layout margin leaves a strip of bare frame to receive them.
    setMouseTracking(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_border, m_border, m_border, m_border);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_content);
}

// Both need the bounds: the frame clips resizing with them, the title bar limits moving.
void customframe::SetBounds(const QRect &bounds)
{
    m_bounds = bounds;
    m_titleBar->SetBounds(bounds);
}

void customframe::SetTitle(const QString &text)
{
    m_titleBar->SetTitle(text);
    setWindowTitle(text);
}

void customframe::SetInfo(const QString &text)
{
    m_titleBar->SetInfo(text);
}

bool customframe::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        m_titleBar->SetActive(true);
    else if (event->type() == QEvent::WindowDeactivate)
        m_titleBar->SetActive(false);
    return QFrame::event(event);
}

void customframe::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = event->position().toPoint();
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    QFrame::mousePressEvent(event);
}

void customframe::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        setCursor(Qt::ArrowCursor);
    }
    QFrame::mouseReleaseEvent(event);
}

void customframe::leaveEvent(QEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        setCursor(Qt::ArrowCursor);
    }
    QFrame::leaveEvent(event);
}

void customframe::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_dragging) {
        // With a border of 5 the zone is 10 pixels: in a frame 800 wide, x from 0 to 10 is the
        // left edge and x from 789 on the right one. Two neighbouring edges make a corner.
        const int zone = 2 * m_border;
        m_top = std::abs(pos.y()) <= zone;
        m_bottom = std::abs(pos.y() - (height() - 1)) <= zone;
        m_left = std::abs(pos.x()) <= zone;
        m_right = std::abs(pos.x() - (width() - 1)) <= zone;
        Qt::CursorShape shape = Qt::ArrowCursor;
        if ((m_top && m_left) || (m_bottom && m_right))
            shape = Qt::SizeFDiagCursor;
        else if ((m_bottom && m_left) || (m_top && m_right))
            shape = Qt::SizeBDiagCursor;
        else if (m_left || m_right)
            shape = Qt::SizeHorCursor;
        else if (m_top || m_bottom)
            shape = Qt::SizeVerCursor;
        setCursor(shape);
        QFrame::mouseMoveEvent(event);
        return;
    }

    // Distances are in the frame's own coordinates. Dragging the left edge by -5 moves a left side
    // at 100 to 95 and keeps the right side in place, so the frame becomes 5 wider.
    const int dx = pos.x() - m_pressPoint.x();
    const int dy = pos.y() - m_pressPoint.y();
    const QRect current = geometry();
    QRect rect = current;
    if (dx != 0) {
        if (m_left)
            rect.setLeft(rect.left() + dx);
        else if (m_right)
            rect.setRight(rect.right() + dx);
    }
    if (dy != 0) {
        if (m_top)
            rect.setTop(rect.top() + dy);
        else if (m_bottom)
            rect.setBottom(rect.bottom() + dy);
    }
    if (m_bounds.left() <= m_bounds.right() && m_bounds.top() <= m_bounds.bottom()) {
        if (rect.left() <= m_bounds.left())
            rect.setLeft(m_bounds.left());
        else if (rect.right() >= m_bounds.right())
            rect.setRight(m_bounds.right());
        if (rect.top() <= m_bounds.top())
            rect.setTop(m_bounds.top());
        else if (rect.bottom() >= m_bounds.bottom())
            rect.setBottom(m_bounds.bottom());
    }
    // Also the way out for a press away from the edges, where no flag is set and nothing moves.
    if (rect == current)
        return;
    setGeometry(rect);
    // A moved left or top side carries the frame along under the mouse, so the press point stays
    // valid on that axis; a moved far side does not.
    if (!m_left)
        m_pressPoint.setX(pos.x());
    if (!m_top)
        m_pressPoint.setY(pos.y());
}

void customframe::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Q_EMIT SignalResized(event->oldSize(), event->size());
}

} // namespace ZB
