/*
 * Draws a small square or round handle and passes the mouse events it receives on as signals. The
 * constructor takes the kind, which selects the cursor, and the shape; setHandleRect() then places
 * the handle, and setAnchorPoint() gives a rotate handle the far end of its line. The mouse
 * methods move nothing themselves, so the effect of a drag is up to the receivers of the signals.
 */
#include "whiteboard/model/itemhandle.h"

#include "whiteboard/model/resources.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace ZB {

ItemHandle::ItemHandle(QGraphicsScene *scene, int kind, int shape)
    : QObject(nullptr), m_kind(kind), m_shape(shape)
{
    // Qt needs the pointer type registered wherever it copies signal arguments, as for a queued
    // connection.
    qRegisterMetaType<QGraphicsSceneMouseEvent *>();
    setFlags(QGraphicsItem::ItemIgnoresParentOpacity);
    setBrush(QBrush(Qt::white, Qt::SolidPattern));
    // Width 0 is a cosmetic pen: the border stays one pixel wide at any zoom.
    setPen(QPen(Qt::black, 0));
    setZValue(10000.0);
    if (scene)
        scene->addItem(this);
    updateCursor();
}

void ItemHandle::updateCursor()
{
    switch (m_kind) {
    case HandleRotate: {
        initWhiteboardResources();
        const QPixmap picture(QStringLiteral(":/wb/Resources/rotate-cursor.png"));
        // If the picture cannot be read, the cursor stays as it was. The hot spot is the picture's
        // middle.
        if (!picture.isNull())
            setCursor(QCursor(picture, picture.width() / 2, picture.height() / 2));
        break;
    }
    case HandleTopLeft:
    case HandleBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case HandleTopRight:
    case HandleBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case HandleTop:
    case HandleBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case HandleRight:
    case HandleLeft:
        setCursor(Qt::SizeHorCursor);
        break;
    case HandlePoint:
        setCursor(Qt::PointingHandCursor);
        break;
    default:
        break;
    }
}

void ItemHandle::setHandleRect(const QRectF &r, double angle)
{
    // Only the centre of the given rectangle counts: a 7.5 square at (10, 10) has its centre at
    // 13.75, so the handle becomes a 7 square at 10.25. Turning about that centre keeps it in
    // place.
    const QPointF centre(r.x() + r.width() / 2, r.y() + r.height() / 2);
    setRect(QRectF(centre.x() - 3.5, centre.y() - 3.5, 7.0, 7.0));
    setTransformOriginPoint(centre);
    setRotation(angle);
}

namespace {
bool hasAnchor(const QPointF &anchor)
{
    // (0, 0) stands for no anchor, so no line is drawn to it.
    return std::fabs(anchor.x()) > 1e-12 || std::fabs(anchor.y()) > 1e-12;
}
} // namespace

void ItemHandle::setAnchorPoint(const QPointF &point)
{
    // The bounds depend on the anchor, so the scene must be told before it changes.
    prepareGeometryChange();
    m_anchor = point;
}

QRectF ItemHandle::boundingRect() const
{
    QRectF bounds = QGraphicsEllipseItem::boundingRect();
    // The anchor may lie left of or above the centre, which gives a negative size until
    // normalized. The margin of 1 leaves room for the line's width.
    if (m_kind == HandleRotate && hasAnchor(m_anchor))
        bounds |= QRectF(rect().center(), m_anchor).normalized().adjusted(-1, -1, 1, 1);
    return bounds;
}

void ItemHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(pen());
    painter->setBrush(brush());
    if (m_kind == HandleRotate && hasAnchor(m_anchor))
        painter->drawLine(rect().center(), m_anchor);
    if (m_shape == HandleShapeSquare)
        painter->drawRect(rect());
    else if (m_shape == HandleShapeEllipse)
        painter->drawEllipse(rect());
}

void ItemHandle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepting the press makes this item the mouse grabber; otherwise the moves and the release
    // would not arrive here.
    event->accept();
    Q_EMIT handleClicked(event);
}

void ItemHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    Q_EMIT handleMoved(event);
}

void ItemHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    Q_EMIT handleReleased(event);
}

} // namespace ZB
