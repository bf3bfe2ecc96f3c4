/*
 * Draws an ellipse on the slide from one stored rectangle and turns it to and from a map. The
 * painting, shape, polygon and the two grown rectangles derive from m_rect, most of them with the
 * current pen as well. toMap and fromMap have to agree on their keys, and a property added to one
 * must go into the other and into clone.
 */
#include "whiteboard/model/ellipse.h"

#include <QPainter>

namespace ZB {

Ellipse::Ellipse(int id, int style, GraphicsScene *scene, const QRectF &rect)
    : DocumentItem(id, style, scene)
{
    Ellipse::setRect(rect);
}

Item *Ellipse::clone() const
{
    // The copy has the same id but no scene, and an empty rectangle until setRect below.
    auto *copy = new Ellipse(id, itemStyle(), nullptr, QRectF());
    copy->setShapeBrush(brush());
    copy->setShapePen(pen());
    copy->setRect(m_rect);
    copyPlacementTo(copy);
    return copy;
}

void Ellipse::setRect(const QRectF &rect)
{
    // Must come before the assignment: Qt has to hear of a geometry change while boundingRect()
    // still gives the old value.
    geometryChanging();
    m_rect = rect;
}

QVariantMap Ellipse::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), ItemEllipse);
    map.insert(QStringLiteral("r"), m_rect);
    map.insert(QStringLiteral("o"), opacity());
    ItemUtil::writePenBrush(map, pen(), brush());
    map.insert(QStringLiteral("p"), pos());
    map.insert(QStringLiteral("ro"), rotation());
    map.insert(QStringLiteral("z"), zValue());
    map.insert(QStringLiteral("st"), itemStyle());
    return map;
}

void Ellipse::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, "Ellipse"))
        return;
    setShapePen(ItemUtil::penFromMap(map));
    setShapeBrush(ItemUtil::brushFromMap(map));
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
    setRect(map.value(QStringLiteral("r")).toRectF());
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
    setItemStyle(map.value(QStringLiteral("st")).toInt());
}

QRectF Ellipse::outlineRect() const
{
    // Half the pen falls outside the curve: a 10 by 10 rectangle at the origin with a pen of 4
    // gives (-2, -2, 14, 14) here and (-4, -4, 18, 18) from boundingRect.
    const double w = pen().widthF();
    return m_rect.adjusted(-w / 2, -w / 2, w / 2, w / 2);
}

QRectF Ellipse::boundingRect() const
{
    const double w = pen().widthF();
    return m_rect.adjusted(-w, -w, w, w);
}

QPolygonF Ellipse::toPolygon() const
{
    QPainterPath path;
    path.addEllipse(m_rect);
    return path.toFillPolygon();
}

QPainterPath Ellipse::buildShape() const
{
    QPainterPath path;
    path.addEllipse(m_rect);
    return ItemUtil::strokedShape(path, pen());
}

void Ellipse::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen());
    if (itemStyle() == StyleFilled)
        painter->setBrush(brush());
    else if (itemStyle() == StyleSolid)
        painter->setBrush(QBrush(pen().color(), Qt::SolidPattern));
    else
        painter->setBrush(Qt::NoBrush);
    painter->setOpacity(opacity());
    painter->drawEllipse(m_rect);
    paintSelection(painter);
}

} // namespace ZB
