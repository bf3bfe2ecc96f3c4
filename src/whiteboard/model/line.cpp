/*
 * Turns two end points into a plain stroke or a filled arrow, and either one into a map and back.
 * Line keeps just its end points and derives bounds, hit area and drawing from them when asked.
 * ArrowLine also caches a contour computed from the end points and the pen width, so a change to
 * either has to pass through setLine, which rebuilds it. Its bounds, hit area and painting then
 * read that contour.
 */
#include "whiteboard/model/line.h"

#include <QPainter>

#include <cmath>

namespace ZB {

namespace {

QPen normalisedPen(const QPen &pen)
{
    return QPen(QBrush(pen.color()), ItemUtil::wholeWidth(pen), Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
}

// Reflects both ends about the line's own centre, so centre and length stay as they were. Mirrored
// horizontally, (0,0)-(10,4) has centre (5,2) and becomes (10,0)-(0,4). p1 remains the start,
// which keeps an arrow's head on the same end point.
QLineF mirroredLine(const QLineF &line, bool horizontal)
{
    const QPointF c = line.center();
    auto flip = [&](const QPointF &p) {
        return horizontal ? QPointF(2 * c.x() - p.x(), p.y()) : QPointF(p.x(), 2 * c.y() - p.y());
    };
    return QLineF(flip(line.p1()), flip(line.p2()));
}

// Shared by both classes so that their maps differ only in the type number. Of the pen, just the
// colour and the whole width are written.
QVariantMap lineMap(int type, const QLineF &line, double opacity, const QPen &pen,
                    const QPointF &pos, double rotation, double z)
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), type);
    map.insert(QStringLiteral("l"), line);
    map.insert(QStringLiteral("o"), opacity);
    map.insert(QStringLiteral("w"), ItemUtil::wholeWidth(pen));
    map.insert(QStringLiteral("c"), pen.color());
    map.insert(QStringLiteral("p"), pos);
    map.insert(QStringLiteral("ro"), rotation);
    map.insert(QStringLiteral("z"), z);
    return map;
}

// p1 comes first and p2 second, so a grip's index tells which end it belongs to.
QList<QRectF> endSquares(const QLineF &line)
{
    return {ItemUtil::squareAround(line.p1()), ItemUtil::squareAround(line.p2())};
}

} // namespace

Line::Line(int id, int style, GraphicsScene *scene, const QLineF &line)
    : DocumentItem(id, style, scene)
{
    setLine(line);
}

void Line::setLine(const QLineF &line)
{
    // Has to precede the assignment: Qt needs word of a bounds change while boundingRect still
    // yields the old area.
    geometryChanging();
    m_line = line;
}

// The copy carries the same id as the original and is created without a scene. The caller receives
// the raw pointer.
Item *Line::clone() const
{
    auto *copy = new Line(id, StyleLine, nullptr, m_line);
    copy->setShapePen(pen());
    copy->setPos(pos());
    copy->setOpacity(opacity());
    copy->setRotation(rotation());
    copy->setZValue(zValue());
    return copy;
}

void Line::setPen(const QPen &pen)
{
    setShapePen(normalisedPen(pen));
}

void Line::mirrorHorizontally() { setLine(mirroredLine(m_line, true)); }
void Line::mirrorVertically() { setLine(mirroredLine(m_line, false)); }

QVariantMap Line::toMap() const
{
    return lineMap(ItemLine, m_line, opacity(), pen(), pos(), rotation(), zValue());
}

void Line::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, "Line"))
        return;
    const QPen pen = ItemUtil::penFromMap(map);
    setLine(map.value(QStringLiteral("l")).toLineF());
    setShapePen(pen);
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    // The qualified call reaches Qt's own setPos, whatever a class in between may declare under
    // that name.
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
}

QRectF Line::outlineRect() const
{
    const double half = pen().widthF() / 2;
    // A QRectF built from two points has a negative size when the line runs left or up, hence
    // normalized(). For (10,20)-(0,0) and width 4 the result spans (-2,-2) to (12,22).
    return QRectF(m_line.p1(), m_line.p2()).normalized().adjusted(-half, -half, half, half);
}

QRectF Line::boundingRect() const
{
    const double w = pen().widthF();
    // Widened by the full pen width, twice what outlineRect adds, which leaves room around the
    // stroke for round caps and antialiasing.
    return QRectF(m_line.p1(), m_line.p2()).normalized().adjusted(-w, -w, w, w);
}

QList<QRectF> Line::pointHandleRects() const { return endSquares(m_line); }

QPainterPath Line::buildShape() const
{
    QPainterPath path(m_line.p1());
    path.lineTo(m_line.p2());
    return ItemUtil::strokedShape(path, pen());
}

void Line::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Normalised here too, because fromMap stores the map's pen with setShapePen and so bypasses
    // setPen.
    painter->setPen(normalisedPen(pen()));
    painter->setBrush(Qt::NoBrush);
    painter->setOpacity(opacity());
    painter->drawLine(m_line);
    paintSelection(painter);
}

ArrowLine::ArrowLine(int id, int style, GraphicsScene *scene)
    : DocumentItem(id, style, scene)
{
}

void ArrowLine::setLine(const QLineF &line)
{
    geometryChanging();
    // Cleared first, so that a zero-length line ends up with no contour instead of the previous
    // one.
    m_outline = QPainterPath();
    m_line = line;
    // buildOutline divides by the length, so coinciding end points must not reach it.
    if (line.p1() != line.p2())
        buildOutline();
}

void ArrowLine::buildOutline()
{
    // Constants to ten decimal places (pi/3, pi, 2 pi) as peers compute them, so a received
    // arrow's head matches the sender's.
    const QPointF p1 = m_line.p1(), p2 = m_line.p2();
    const double length = m_line.length();
    // acos covers only half a turn, so the sign of dy picks the other half. A line pointing
    // straight down the screen gives acos(0), a quarter turn, which becomes three quarters.
    double theta = std::acos((p2.x() - p1.x()) / length);
    if (p2.y() - p1.y() >= 0)
        theta = 6.2831853072 - theta;
    // Length of the head's two slanted edges. For (0,0)-(100,0) and width 4 it is 24, which puts a
    // near (79.2,-12) and b near (79.2,12), with the tip at p2.
    const double side = ItemUtil::wholeWidth(pen()) + 20;
    const QPointF a = p2 - QPointF(std::sin(theta + 1.0471975512), std::cos(theta + 1.0471975512)) * side;
    const QPointF b = p2
                      - QPointF(std::sin(theta + 3.1415926536 - 1.0471975512),
                                std::cos(theta + 3.1415926536 - 1.0471975512))
                            * side;
    QPointF m;
    // m is where the shaft meets the head's base, here (79.2,0). An intersection beyond the
    // segment's ends still counts, so on a line shorter than the head m lies behind p1. The
    // midpoint serves when no intersection can be computed.
    if (QLineF(a, b).intersects(m_line, &m) == QLineF::NoIntersection)
        m = (a + b) / 2;
    QPainterPath path(p1);
    path.lineTo(m);
    path.lineTo(a);
    path.lineTo(p2);
    path.lineTo(b);
    path.lineTo(m);
    QPainterPath outline;
    // toFillPolygon closes the run back to p1. The shaft is therefore traced out and back and
    // encloses no area: the pen makes it visible, while the fill covers the head.
    outline.addPolygon(path.toFillPolygon());
    m_outline = outline;
}

Item *ArrowLine::clone() const
{
    auto *copy = new ArrowLine(id, StyleArrow, nullptr);
    // The pen goes in before the line, since setLine sizes the head from the pen width.
    copy->setShapePen(pen());
    copy->setLine(m_line);
    copy->setPos(pos());
    copy->setOpacity(opacity());
    copy->setRotation(rotation());
    copy->setZValue(zValue());
    return copy;
}

void ArrowLine::setPen(const QPen &pen)
{
    setShapePen(pen);
    // Setting the same line again rebuilds the head for the new pen width.
    setLine(m_line);
}

void ArrowLine::mirrorHorizontally() { setLine(mirroredLine(m_line, true)); }
void ArrowLine::mirrorVertically() { setLine(mirroredLine(m_line, false)); }

QVariantMap ArrowLine::toMap() const
{
    return lineMap(ItemArrowLine, m_line, opacity(), pen(), pos(), rotation(), zValue());
}

void ArrowLine::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, "ArrowLine"))
        return;
    // Must come before setLine, or the head would be sized by the pen the item had before loading.
    setShapePen(ItemUtil::penFromMap(map));
    setLine(map.value(QStringLiteral("l")).toLineF());
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
}

QPolygonF ArrowLine::toPolygon() const
{
    return m_outline.isEmpty() ? QPolygonF() : m_outline.toFillPolygon();
}

QList<QRectF> ArrowLine::pointHandleRects() const { return endSquares(m_line); }

QPainterPath ArrowLine::buildShape() const
{
    // The result also decides the bounds, because rect, outlineRect and boundingRect are taken
    // from shape(). It must cover the pen's stroke as well as the contour.
    return ItemUtil::strokedShape(m_outline, pen());
}

void ArrowLine::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setOpacity(opacity());
    painter->setPen(QPen(QBrush(pen().color()), pen().widthF(), Qt::SolidLine, Qt::RoundCap,
                         Qt::RoundJoin));
    // The fill is the pen's colour, since brush() reports no brush for an arrow.
    painter->setBrush(QBrush(pen().color(), Qt::SolidPattern));
    painter->drawPath(m_outline);
    paintSelection(painter);
}

} // namespace ZB
