/*
 * Stores a shape as a bare vertex list plus a closed flag, and derives bounds, grips, hit area and
 * painting from them. Resizing, mirroring and loading compute a new list and hand it to
 * setPolygon, which announces the change before swapping it in. The closed flag adds the last edge
 * when the shape is drawn or hit-tested; the closing vertex is never stored in the list.
 */
#include "whiteboard/model/polygon.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace ZB {

Polygon::Polygon(int id, int style, GraphicsScene *scene, const QPolygonF &points)
    : DocumentItem(id, style, scene)
{
    setPolygon(points);
}

QPolygonF Polygon::regularPolygon(const QRectF &q, int n)
{
    QPolygonF points;
    if (n <= 0)
        return points;
    // A full turn to ten decimal places, as peers compute it, so vertices agree bit for bit.
    const double a = 6.2831853072 / n;
    const QPointF c(q.x() + q.width() / 2, q.y() + q.height() / 2);
    // Only the width sets the radius; the height just moves the centre. The circle passes through
    // the vertices, so a square made from a 100 by 100 rectangle has sides of about 70.7.
    const double radius = q.width() / 2;
    for (int i = 1; i <= n; ++i)
        points.append(QPointF(c.x() + radius * std::cos(i * a), c.y() + radius * std::sin(i * a)));
    double turn = 0;
    // The turn levels the bottom edge. Vertices start at multiples of 360/n degrees: a square
    // turns by -45 and an octagon by -22.5, half a step each. An odd count turns by -90, which
    // brings the last vertex from the right to the top. A hexagon has vertices at 60 and 120
    // degrees, so its bottom edge is already level.
    if (n % 4 == 0)
        turn = -45.0 / (n / 4);
    else if (n % 2 == 1)
        turn = -90;
    if (turn != 0) {
        QTransform t;
        // QTransform applies the last call first: the centre moves to the origin, the points turn,
        // then they move back.
        t.translate(c.x(), c.y());
        t.rotate(turn);
        t.translate(-c.x(), -c.y());
        points = t.map(points);
    }
    return points;
}

void Polygon::setPolygon(const QPolygonF &points)
{
    geometryChanging();
    m_points = points;
}

Item *Polygon::clone() const
{
    auto *copy = new Polygon(id, itemStyle(), nullptr, QPolygonF());
    copy->setShapeBrush(brush());
    copy->setShapePen(pen());
    copy->setPolygon(m_points);
    // Copied by hand, because the constructor leaves a new polygon open.
    copy->m_closed = m_closed;
    copyPlacementTo(copy);
    return copy;
}

void Polygon::setRect(const QRectF &rect)
{
    // The old rectangle is that of the bare vertices, as in rect(), so the pen width does not
    // enter the scale.
    setPolygon(ItemUtil::rescalePoints(m_points, m_points.boundingRect(), rect));
}

// Reflects the vertices about the centre of their bounds: x values 0, 10 and 40 become 40, 30 and
// 0.
void Polygon::mirror(bool horizontal)
{
    const QPointF c = m_points.boundingRect().center();
    QPolygonF mirrored;
    mirrored.reserve(m_points.size());
    for (const QPointF &p : std::as_const(m_points))
        mirrored.append(horizontal ? QPointF(2 * c.x() - p.x(), p.y())
                                   : QPointF(p.x(), 2 * c.y() - p.y()));
    setPolygon(mirrored);
    // A mirrored shape leans the other way, so a rotation of 30 becomes 330. An unrotated item
    // gets 360, which looks the same as 0.
    setRotation(360 - rotation());
}

void Polygon::mirrorHorizontally() { mirror(true); }
void Polygon::mirrorVertically() { mirror(false); }

QVariantMap Polygon::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), ItemPolygon);
    map.insert(QStringLiteral("o"), opacity());
    ItemUtil::writePenBrush(map, pen(), brush());
    map.insert(QStringLiteral("p"), pos());
    map.insert(QStringLiteral("ro"), rotation());
    map.insert(QStringLiteral("cl"), m_closed);
    map.insert(QStringLiteral("z"), zValue());
    map.insert(QStringLiteral("st"), itemStyle());
    map.insert(QStringLiteral("ph"), ItemUtil::pointsToList(m_points));
    return map;
}

void Polygon::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, "Polygon"))
        return;
    setShapePen(ItemUtil::penFromMap(map));
    setShapeBrush(ItemUtil::brushFromMap(map));
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    // Set before the rotation, which turns about the centre of the vertices' bounds, as in
    // Brush::readStrokeMap.
    setPolygon(ItemUtil::pointsFromList(map.value(QStringLiteral("ph"))));
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
    m_closed = map.value(QStringLiteral("cl")).toBool();
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
    setItemStyle(map.value(QStringLiteral("st")).toInt());
}

QRectF Polygon::outlineRect() const
{
    const double half = pen().widthF() / 2;
    return m_points.boundingRect().adjusted(-half, -half, half, half);
}

QList<QRectF> Polygon::pointHandleRects() const
{
    QList<QRectF> rects;
    for (const QPointF &p : m_points)
        rects.append(ItemUtil::squareAround(p));
    return rects;
}

QPainterPath Polygon::buildShape() const
{
    QPolygonF copy = m_points;
    // addPolygon leaves the path open, so the first vertex is repeated to make the closing edge
    // part of the hit area. The emptiness test guards first().
    if (m_closed && !copy.isEmpty())
        copy.append(copy.first());
    QPainterPath path;
    path.addPolygon(copy);
    return ItemUtil::strokedShape(path, pen());
}

void Polygon::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPen p = pen();
    if (p.style() != Qt::NoPen) {
        // Round joins reach no further than half the pen width, which is all that boundingRect
        // allows for. A mitred sharp corner would stick out past it.
        p.setJoinStyle(Qt::RoundJoin);
        p.setCapStyle(Qt::RoundCap);
        p.setStyle(Qt::SolidLine);
        painter->setPen(p);
    }
    painter->setOpacity(opacity());
    QBrush fill(Qt::NoBrush);
    if (itemStyle() == StyleFilled)
        fill = brush();
    else if (itemStyle() == StyleSolid)
        fill = QBrush(pen().color(), Qt::SolidPattern);
    painter->setBrush(fill);
    if (m_closed) {
        painter->drawPolygon(m_points, Qt::OddEvenFill);
    } else if (fill.style() == Qt::NoBrush) {
        painter->drawPolyline(m_points);
    } else {
        // An open shape with a fill goes through a path: its area is filled as if closed, but the
        // missing edge is not stroked.
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(m_points);
        painter->drawPath(path);
    }
    paintSelection(painter);
}

} // namespace ZB
