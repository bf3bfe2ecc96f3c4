/*
 * Gives shape items their default placement, selection outline and cached hit area. shape()
 * rebuilds its path after geometryChanging() has dropped it or when the pen differs from the one
 * it was built with, so a subclass must call geometryChanging() before altering its geometry.
 * itemChange() reports each change to the scene's tracking and passes selection changes to the
 * blink, whose ticks arrive in timerEvent() and repaint the outline drawn by paintSelection().
 */
#include "whiteboard/model/documentitem.h"

#include "whiteboard/model/graphicsscene.h"

#include <QPainter>
#include <QTimerEvent>

namespace ZB {

DocumentItem::DocumentItem(int id, int style, GraphicsScene *scene)
    : Item(id), m_style(style)
{
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable
             | QGraphicsItem::ItemSendsGeometryChanges);
    QAbstractGraphicsShapeItem::setPen(QPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::RoundCap,
                                            Qt::RoundJoin));
    QAbstractGraphicsShapeItem::setBrush(QBrush(Qt::white, Qt::SolidPattern));
    DocumentItem::setPos(QPointF(0, 0));
    // The parameter hides the member, hence this->. Without a scene the id stays -1 until
    // addToScene().
    if (this->id == -1 && scene)
        this->id = scene->nextItemId();
}

DocumentItem::~DocumentItem()
{
    m_blink.stop(this);
    // Reported by hand with an empty value for no scene, since base destructors can no longer
    // reach this class's itemChange().
    GraphicsScene::trackSceneChange(this, this, ItemSceneChange, QVariant());
}

void DocumentItem::setPos(const QPointF &pos)
{
    m_savedPos = QVariant(pos);
    QGraphicsItem::setPos(pos);
}

void DocumentItem::addToScene(GraphicsScene *scene)
{
    if (!scene || scene->slideType() != GraphicsScene::OrdinarySlide)
        return;
    // The id first, so the slide files the item under the id it keeps.
    if (id == -1)
        id = scene->nextItemId();
    scene->addItem(this);
}

void DocumentItem::removeFromScene(QGraphicsScene *scene)
{
    if (scene)
        scene->removeItem(this);
}

QList<QRectF> DocumentItem::resizeHandleRects() const
{
    return ItemUtil::resizeSquares(outlineRect());
}

void DocumentItem::mirrorHorizontally()
{
    // Negates the angle: 30 becomes 330, and 0 becomes 360, which looks the same.
    setRotation(360 - rotation());
}

void DocumentItem::mirrorVertically()
{
    setRotation(360 - rotation());
}

void DocumentItem::setRotation(double degrees)
{
    // The pivot is refreshed each time because the rectangle may have changed since the last
    // rotation.
    setTransformOriginPoint(rect().center());
    QGraphicsItem::setRotation(degrees);
}

void DocumentItem::setItemStyle(int style)
{
    m_style = style;
    update();
}

QPainterPath DocumentItem::shape() const
{
    const QPen current = pen();
    // Comparing pens catches setPen(), which does not call geometryChanging().
    if (!m_shapeValid || !(current == m_shapePen)) {
        m_shapeCache = buildShape();
        m_shapePen = current;
        m_shapeValid = true;
    }
    return m_shapeCache;
}

void DocumentItem::geometryChanging()
{
    prepareGeometryChange();
    m_shapeValid = false;
}

void DocumentItem::setShapePen(const QPen &pen)
{
    geometryChanging();
    QAbstractGraphicsShapeItem::setPen(pen);
}

void DocumentItem::copyPlacementTo(DocumentItem *copy) const
{
    copy->setPos(pos());
    // The pivot comes from the copy's own rectangle at this moment, so geometry set later does not
    // move it.
    copy->setRotation(rotation());
    copy->setOpacity(opacity());
    copy->setZValue(zValue());
    copy->setItemStyle(itemStyle());
}

void DocumentItem::paintSelection(QPainter *painter)
{
    if (isSelected())
        ItemUtil::drawSelectionOutline(painter, outlineRect(), m_blink.dashOffset());
}

QVariant DocumentItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    GraphicsScene::trackSceneChange(this, this, change, value);
    if (change == ItemSelectedHasChanged && scene()) {
        m_blink.selectionChanged(this, value.toBool());
    }
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}

void DocumentItem::timerEvent(QTimerEvent *event)
{
    m_blink.tick(this, event->timerId(), this);
    update(outlineRect());
}

} // namespace ZB
