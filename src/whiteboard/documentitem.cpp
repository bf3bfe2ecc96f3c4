/*
 * Shared behaviour of the items on an ordinary slide: identity, position, rotation, a cached
 * outline shape and the animated selection frame. Subclasses supply buildShape and must call
 * geometryChanging before they alter their geometry, which both informs the scene and drops the
 * cache. Selecting an item starts its own timer, whose ticks shift the dash offset that
 * paintSelection draws with.
 */
#include "whiteboard/documentitem.h"

#include "whiteboard/graphicsscene.h"

#include <QPainter>
#include <QTimerEvent>

namespace ZB {

namespace {
// Interval of the marching-ants outline.
constexpr int kAnimationMs = 250;
// Above this many selected items the outlines stop after one more tick, so a large selection
// does not keep the whole slide repainting.
constexpr int kAnimatedSelectionLimit = 8;
} // namespace

DocumentItem::DocumentItem(int id, int style, GraphicsScene *scene)
    : Item(id), m_style(style)
{
    // Without ItemSendsGeometryChanges, Qt would not report position changes to itemChange.
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable
             | QGraphicsItem::ItemSendsGeometryChanges);
    QAbstractGraphicsShapeItem::setPen(QPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::RoundCap,
                                            Qt::RoundJoin));
    QAbstractGraphicsShapeItem::setBrush(QBrush(Qt::white, Qt::SolidPattern));
    DocumentItem::setPos(QPointF(0, 0));
    // An id of -1 asks for a new one. Without a scene it stays -1 until addToScene assigns it.
    if (this->id == -1 && scene)
        this->id = scene->nextItemId();
}

DocumentItem::~DocumentItem()
{
    if (m_timer != -1)
        killTimer(m_timer);
    // The empty value stands for no scene. It is reported here because the base destructor can no
    // longer reach this class's itemChange.
    GraphicsScene::trackSceneChange(this, this, ItemSceneChange, QVariant());
}

void DocumentItem::setPos(const QPointF &pos)
{
    // Dragging by Qt calls the non-virtual QGraphicsItem::setPos and so bypasses this line; the
    // saved position remains the one from before the drag.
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
    // Qt hands a removed item back to the caller, so the scene no longer deletes it.
    if (scene)
        scene->removeItem(this);
}

QList<QRectF> DocumentItem::resizeHandleRects() const
{
    return ItemUtil::resizeSquares(outlineRect());
}

void DocumentItem::mirrorHorizontally()
{
    // Mirroring reverses the direction of the turn: 30 degrees becomes 330.
    setRotation(360 - rotation());
}

void DocumentItem::mirrorVertically()
{
    setRotation(360 - rotation());
}

void DocumentItem::setRotation(double degrees)
{
    // The origin is set each time, since the centre moves whenever the rectangle changes.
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
    // The pen is compared as well, so a pen set directly on the base class still leads to a
    // rebuilt shape.
    if (!m_shapeValid || !(current == m_shapePen)) {
        m_shapeCache = buildShape();
        m_shapePen = current;
        m_shapeValid = true;
    }
    return m_shapeCache;
}

void DocumentItem::geometryChanging()
{
    // Qt requires this call before the bounds change, otherwise its index of the scene goes stale.
    prepareGeometryChange();
    m_shapeValid = false;
}

void DocumentItem::setShapePen(const QPen &pen)
{
    geometryChanging();
    QAbstractGraphicsShapeItem::setPen(pen);
}

void DocumentItem::paintSelection(QPainter *painter)
{
    if (isSelected())
        ItemUtil::drawSelectionOutline(painter, outlineRect(), m_dashOffset);
}

QVariant DocumentItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    GraphicsScene::trackSceneChange(this, this, change, value);
    if (change == ItemSelectedHasChanged && scene()) {
        if (value.toBool()) {
            // A timer still running is stopped first, so that an item never has two.
            if (m_timer != -1)
                killTimer(m_timer);
            m_timer = startTimer(kAnimationMs);
        } else if (m_timer != -1) {
            killTimer(m_timer);
            m_timer = -1;
        }
    }
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}

void DocumentItem::timerEvent(QTimerEvent *event)
{
    // With nine items selected, each one stops its own timer at its next tick; the code below
    // still runs once more for that tick.
    if (scene() && scene()->selectedItems().size() > kAnimatedSelectionLimit && isSelected()
        && m_timer != -1) {
        killTimer(event->timerId());
        m_timer = -1;
    }
    // The offset alternates between 0 and 4, which makes the dashes appear to move.
    if (m_phase == 0) {
        m_phase = 1;
        m_dashOffset = 0;
    } else {
        m_phase = 0;
        m_dashOffset = 4;
    }
    update(outlineRect());
}

} // namespace ZB
