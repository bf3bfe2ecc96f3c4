/*
 * Keeps a right-angled line attached to two symbols and draws it. updatePosition measures the
 * centres of both ends; setLine finds where the line between them crosses each outline, lays the
 * route and stores it in m_path, with the head in m_arrowHead. Hit testing, bounds and painting
 * read those two members and compute no route themselves. The ends are plain pointers, so the
 * destructor and forgetEnd must keep the symbols and the connector from using each other once one
 * is gone.
 */
#include "whiteboard/model/connectorshape.h"

#include "whiteboard/model/graphicsscene.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace ZB {

namespace {
// Length of the route's first and last legs away from a symbol.
constexpr double kStub = 20;
constexpr double kPi = 3.1415926536;
constexpr double kThirdPi = 1.0471975512;
} // namespace

ConnectorShape::ConnectorShape(int id, int style, Item *start, Item *end, GraphicsScene *scene)
    : BpmnItem(id, style, scene), m_start(start), m_end(end)
{
}

ConnectorShape::~ConnectorShape()
{
    // An end that died first has been nulled by forgetEnd, so a symbol still set here is alive.
    // When both ends are one symbol it is told once.
    if (m_start)
        m_start->removeConnector(this);
    if (m_end && m_end != m_start)
        m_end->removeConnector(this);
}

void ConnectorShape::forgetEnd(Item *item)
{
    // Two separate tests, since one symbol can be both ends.
    if (m_start == item)
        m_start = nullptr;
    if (m_end == item)
        m_end = nullptr;
}

Item *ConnectorShape::clone() const
{
    // The copy keeps the id and belongs to no scene. Its route and head are not copied;
    // updatePosition has to build them.
    auto *copy = new ConnectorShape(id, itemStyle(), m_start, m_end, nullptr);
    copy->setPen(pen());
    copy->setPos(pos());
    copy->setOpacity(opacity());
    copy->setRotation(rotation());
    copy->setZValue(zValue());
    // Registered like every connector, so that neither side can outlive the other unseen.
    if (m_start)
        m_start->addConnector(copy);
    if (m_end)
        m_end->addConnector(copy);
    return copy;
}

QVariantMap ConnectorShape::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), ItemConnectorShape);
    map.insert(QStringLiteral("st"), itemStyle());
    // An end that is gone is written as -1. The route is left out, as it follows from the ends.
    map.insert(QStringLiteral("si"), m_start ? m_start->id : -1);
    map.insert(QStringLiteral("ei"), m_end ? m_end->id : -1);
    map.insert(QStringLiteral("o"), opacity());
    ItemUtil::writePenBrush(map, pen(), brush());
    map.insert(QStringLiteral("z"), zValue());
    return map;
}

void ConnectorShape::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, "ConnectorShape"))
        return;
    setPen(ItemUtil::penFromMap(map));
    // A key absent from the map reads as 0, opacity included.
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
    setItemStyle(map.value(QStringLiteral("st")).toInt());
}

QPointF ConnectorShape::centreOf(const Item *item)
{
    return item->pos() + item->rect().center();
}

QPointF ConnectorShape::outlinePoint(const Item *item, const QLineF &centreLine)
{
    // Edges are taken between neighbouring points, so the outline has to repeat its first point at
    // the end for its closing edge to be tested.
    const QPolygonF outline = item->toPolygon().translated(item->pos());
    for (int i = 1; i < outline.size(); ++i) {
        const QLineF edge(outline.at(i - 1), outline.at(i));
        QPointF crossing;
        const QLineF::IntersectionType kind = edge.intersects(centreLine, &crossing);
        if (kind == QLineF::NoIntersection)
            continue; // parallel
        if (kind == QLineF::BoundedIntersection)
            return crossing;
    }
    // An outline the centre line never leaves (empty, a point, or a line that starts outside
    // it): the symbol's centre rather than the slide's origin, which would send the line
    // across the slide.
    return centreOf(item);
}

void ConnectorShape::updatePosition()
{
    if (!m_start || !m_end)
        return;
    const QPointF sc = m_start->pos() + m_start->rect().center();
    const QPointF ec = m_end->pos() + m_end->rect().center();
    setLine(QLineF(sc, ec));
}

void ConnectorShape::setLine(const QLineF &centreLine)
{
    // Coinciding centres give no direction to route in, so the previous route stays; a connector
    // from a symbol to itself always ends here.
    if (!m_start || !m_end || centreLine.length() <= 0.1)
        return;
    const QPointF sc = centreOf(m_start);
    const QPointF ec = centreOf(m_end);
    const QLineF centres(sc, ec);
    const QPointF ep = outlinePoint(m_end, centres);
    const QPointF sp = outlinePoint(m_start, centres);

    const QRectF startRect = m_start->rect().translated(m_start->pos());
    const QRectF endRect = m_end->rect().translated(m_end->pos());
    // A line leaving through the bottom or top edge goes straight on vertically, without a
    // sideways stub. Whole parts are compared, so 50.3 still counts as an edge at 50.
    const double down = std::trunc(sp.y()) == std::trunc(startRect.bottom()) ? 0 : kStub;
    const double up = std::trunc(sp.y()) == std::trunc(startRect.top()) ? 0 : kStub;

    enum Entry { Horizontal, FromAbove, FromBelow, None } entry = None;
    double k = 0;
    // For rectangular outlines, a start of 100 x 50 at (0,0) and an end of the same size at
    // (300,200) give sp (87.5,50) and ep (312.5,200). Then down is 0, k is 87.5, and ep.x lies
    // beyond 302, so the entry is FromAbove: down to y 180, across to x 312.5, down to 200. Equal
    // centres on one axis fall into the first branch that fits.
    if (ec.x() >= sc.x() && ec.y() >= sc.y()) {
        k = sp.x() + down;
        entry = ep.x() <= endRect.left() + 2 ? Horizontal : FromAbove;
    } else if (ec.x() <= sc.x() && ec.y() >= sc.y()) {
        k = sp.x() - down;
        entry = ep.x() > endRect.right() - 2 ? Horizontal : FromAbove;
    } else if (ec.x() <= sc.x() && ec.y() <= sc.y()) {
        k = sp.x() - up;
        entry = ep.x() > endRect.right() - 2 ? Horizontal : FromBelow;
    } else if (ec.x() >= sc.x() && ec.y() <= sc.y()) {
        k = sp.x() + up;
        entry = ep.x() <= endRect.left() + 2 ? Horizontal : FromBelow;
    }
    QPolygonF route;
    switch (entry) {
    case Horizontal:
        route << sp << QPointF(k, sp.y()) << QPointF(k, ep.y()) << ep;
        break;
    case FromAbove:
        route << sp << QPointF(k, sp.y()) << QPointF(k, ep.y() - kStub) << QPointF(ep.x(), ep.y() - kStub) << ep;
        break;
    case FromBelow:
        route << sp << QPointF(k, sp.y()) << QPointF(k, ep.y() + kStub) << QPointF(ep.x(), ep.y() + kStub) << ep;
        break;
    case None:
        break;
    }
    const QLineF arrow = route.size() >= 2 ? QLineF(route.at(route.size() - 2), route.last()) : QLineF();

    // Must precede the change of m_path, because boundingRect is computed from it and the scene
    // has to drop the old area first.
    prepareGeometryChange();
    const int style = itemStyle();
    if (style != StyleAnnotationFlow) {
        // acos covers half a turn; the sign of dy picks the other half. A leg pointing straight
        // down gives 3/2 pi, and with size 17 the wings lie at about (8.5,-14.7) and (-8.5,-14.7)
        // from the tip.
        double a = arrow.length() > 0 ? std::acos(arrow.dx() / arrow.length()) : 0;
        if (arrow.dy() >= 0)
            a = 2 * kPi - a;
        const double size = ItemUtil::wholeWidth(pen()) + 15;
        const QPointF tip = ep;
        const QPointF wing1 = tip - QPointF(std::sin(a + kThirdPi), std::cos(a + kThirdPi)) * size;
        const QPointF wing2 = tip - QPointF(std::sin(a + kPi - kThirdPi), std::cos(a + kPi - kThirdPi)) * size;
        m_arrowHead.clear();
        if (style == StyleAssociationFlow)
            m_arrowHead << wing1 << tip << wing2;
        else if (style != StyleFilled)
            m_arrowHead << wing1 << tip << wing2 << wing1;
    }
    QPainterPath path;
    if (!route.isEmpty())
        path.addPolygon(route);
    // Added after the route, so that the route remains the first sub-path, which route() returns.
    if (style == StyleMessageFlow)
        path.addEllipse(QRectF(sp.x() - 5, sp.y() - 5, 10, 10));
    m_path = path;
    update();
}

QPolygonF ConnectorShape::route() const
{
    const QList<QPolygonF> parts = m_path.toSubpathPolygons();
    return parts.isEmpty() ? QPolygonF() : parts.first();
}

QPainterPath ConnectorShape::shape() const
{
    QPainterPathStroker stroker;
    // Widens the clickable band: a pen of 2 gives 7, or 3.5 on each side of the line.
    stroker.setWidth(pen().widthF() + 5);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(m_path);
}

QRectF ConnectorShape::boundingRect() const
{
    // m_arrowHead is not part of the shape, so the margin makes room for it; with a pen of 2 its
    // wings reach 17 from the tip.
    return shape().boundingRect().adjusted(-30, -30, 30, 30);
}

void ConnectorShape::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Replaces the item opacity that the view set on the painter, so a half-transparent connector
    // still draws its line opaque.
    painter->setOpacity(1);
    const int style = itemStyle();
    Qt::PenStyle line = Qt::SolidLine;
    if (style == StyleMessageFlow)
        line = Qt::DashLine;
    else if (style == StyleAssociationFlow || style == StyleAnnotationFlow)
        line = Qt::DotLine;
    const QPen itemPen = pen();
    painter->setPen(QPen(QBrush(itemPen.color()), ItemUtil::wholeWidth(itemPen), line, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_path);
    // The sequence style fills its head with the pen colour; the other heads keep the empty brush
    // set above.
    if (style == StyleSequenceFlow)
        painter->setBrush(QBrush(itemPen.color(), Qt::SolidPattern));
    if (!m_arrowHead.isEmpty())
        painter->drawPolygon(m_arrowHead, Qt::OddEvenFill);
    if (isSelected()) {
        painter->setOpacity(1);
        paintSelection(painter);
    }
}

} // namespace ZB
