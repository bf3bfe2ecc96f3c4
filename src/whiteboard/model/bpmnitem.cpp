/*
 * Implements the behaviour that process-diagram symbols share. A move reaches itemChange through
 * Qt, which has the attached connectors route themselves again; a selection change there drives
 * the blink state, and timer events repaint the outline that paintSelection draws. The connector
 * list holds plain pointers without ownership, so loops that call out work on a copy, and a dying
 * symbol detaches itself first. Labels are child items that compare their text between gaining and
 * losing focus and report a difference to the slide.
 */
#include "whiteboard/model/bpmnitem.h"

#include "whiteboard/model/connectorshape.h"
#include "whiteboard/model/graphicsscene.h"

#include <QPainter>
#include <QTimerEvent>

namespace ZB {

BpmnItem::BpmnItem(int id, int style, GraphicsScene *scene)
    : Item(id), m_style(style)
{
    // Without ItemSendsGeometryChanges Qt would not report moves to itemChange, and the connectors
    // would stay behind.
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable
             | QGraphicsItem::ItemSendsGeometryChanges);
    QAbstractGraphicsShapeItem::setPen(QPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QAbstractGraphicsShapeItem::setBrush(QBrush(Qt::white, Qt::SolidPattern));
    if (this->id == -1 && scene)
        this->id = scene->nextItemId();
}

BpmnItem::~BpmnItem()
{
    m_blink.stop(this);
    // A connector that outlives this item (it belongs to another command) must not route
    // through it again.
    const QList<ConnectorShape *> attached = m_connectors;
    m_connectors.clear();
    for (ConnectorShape *connector : attached)
        connector->forgetEnd(this);
    // Reported by hand, because the base class destructors no longer reach this class's
    // itemChange; the empty value stands for leaving the scene.
    GraphicsScene::trackSceneChange(this, this, ItemSceneChange, QVariant());
}

BpmnItem *BpmnItem::fromGraphics(QGraphicsItem *item)
{
    return item ? dynamic_cast<BpmnItem *>(item) : nullptr;
}

void BpmnItem::setPos(const QPointF &pos)
{
    // Dragging by Qt uses the non-virtual QGraphicsItem::setPos, so it leaves the saved position
    // at the last place set through here.
    m_savedPos = QVariant(pos);
    QGraphicsItem::setPos(pos);
}

void BpmnItem::setPen(const QPen &pen)
{
    prepareGeometryChange();
    QAbstractGraphicsShapeItem::setPen(pen);
}

void BpmnItem::addToScene(GraphicsScene *scene)
{
    if (!scene || scene->slideType() != GraphicsScene::ProcessDiagramSlide)
        return;
    if (id == -1)
        id = scene->nextItemId();
    // A drawn symbol is on the slide before its add command first puts it there.
    if (QGraphicsItem::scene() != scene)
        scene->addItem(this);
}

void BpmnItem::removeFromScene(QGraphicsScene *scene)
{
    if (scene)
        scene->removeItem(this);
}

QList<QRectF> BpmnItem::resizeHandleRects() const
{
    const QRectF o = outlineRect();
    // The squares are 7.5 wide and lie outside the outline. For an outline from (0, 0) to (100,
    // 50) the top middle one spans x 46.25 to 53.75 and y -7.5 to 0.
    const double s = 7.5, h = 3.75;
    const double l = o.left(), t = o.top(), r = o.right(), b = o.bottom();
    const double cx = o.center().x(), cy = o.center().y();
    // Clockwise from the top-left; the top-right and bottom-left squares are built from their
    // outer corner back to the outline.
    return {
        QRectF(QPointF(l - s, t - s), QPointF(l, t)),
        QRectF(cx - h, t - s, s, s),
        QRectF(QPointF(r, t), QPointF(r + s, t - s)),
        QRectF(r, cy - h, s, s),
        QRectF(r, b, s, s),
        QRectF(cx - h, b, s, s),
        QRectF(QPointF(l, b), QPointF(l - s, b + s)),
        QRectF(l - s, cy - h, s, s),
    };
}

void BpmnItem::mirrorHorizontally()
{
    // 30 degrees becomes 330, and a second mirroring brings 30 back; an unrotated symbol gets 360,
    // which looks the same.
    setRotation(360 - rotation());
}

void BpmnItem::mirrorVertically()
{
    setRotation(360 - rotation());
}

void BpmnItem::setRotation(double degrees)
{
    setTransformOriginPoint(rect().center());
    QGraphicsItem::setRotation(degrees);
}

void BpmnItem::setItemStyle(int style)
{
    // Changes the painting only; an outline built for the former style stays until it is rebuilt
    // or loaded.
    m_style = style;
    update();
}

void BpmnItem::addConnector(Item *connector)
{
    if (auto *c = dynamic_cast<ConnectorShape *>(connector))
        m_connectors.append(c);
}

void BpmnItem::removeConnector(Item *connector)
{
    const auto at = std::find(m_connectors.begin(), m_connectors.end(), connector);
    if (at != m_connectors.end())
        m_connectors.erase(at);
}

void BpmnItem::forgetConnector(ConnectorShape *connector)
{
    // Takes out duplicates too, unlike removeConnector: one entry left over would point at a freed
    // connector.
    m_connectors.removeAll(connector);
}

void BpmnItem::removeAllConnectors()
{
    // This symbol is normally one of the two ends, so removeConnector shortens m_connectors during
    // the loop; the copy keeps the iteration valid.
    const QList<ConnectorShape *> attached = m_connectors;
    for (ConnectorShape *connector : attached) {
        if (Item *start = connector->startItem())
            start->removeConnector(connector);
        if (Item *end = connector->endItem())
            end->removeConnector(connector);
        // Uses this symbol's scene, so call it while the symbol is still on the slide; otherwise
        // the connectors are only detached.
        if (QGraphicsScene *s = scene())
            connector->removeFromScene(s);
    }
}

QRectF BpmnItem::rectGrownByPen(double factor) const
{
    const double d = pen().widthF() * factor;
    return rect().adjusted(-d, -d, d, d);
}

void BpmnItem::updateConnectors()
{
    const QList<ConnectorShape *> attached = m_connectors;
    for (ConnectorShape *connector : attached)
        connector->updatePosition();
}

void BpmnItem::paintSelection(QPainter *painter)
{
    if (isSelected())
        ItemUtil::drawSelectionOutline(painter, outlineRect(), m_blink.dashOffset());
}

QVariant BpmnItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    GraphicsScene::trackSceneChange(this, this, change, value);
    if (change == ItemSelectedHasChanged && scene()) {
        m_blink.selectionChanged(this, value.toBool());
    } else if (change == ItemPositionHasChanged) {
        updateConnectors();
    }
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}

void BpmnItem::timerEvent(QTimerEvent *event)
{
    m_blink.tick(this, event->timerId(), this);
    update(outlineRect());
}

DiagramTextItem::DiagramTextItem(const QString &text, QGraphicsItem *parent)
    : QGraphicsTextItem(text, parent)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
}

void DiagramTextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (textInteractionFlags() == Qt::NoTextInteraction)
        setTextInteractionFlags(Qt::TextEditorInteraction);
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}

void DiagramTextItem::focusInEvent(QFocusEvent *event)
{
    m_textAtFocus = toPlainText();
    QGraphicsTextItem::focusInEvent(event);
}

void DiagramTextItem::focusOutEvent(QFocusEvent *event)
{
    QGraphicsTextItem::focusOutEvent(event);
    const QString now = toPlainText();
    // An unchanged text ends here, so merely clicking into a label records no command.
    if (now == m_textAtFocus)
        return;
    auto *owner = BpmnItem::fromGraphics(parentItem());
    auto *slide = dynamic_cast<GraphicsScene *>(scene());
    if (owner && slide)
        slide->labelEdited(owner, m_textAtFocus, now);
    m_textAtFocus = now;
}

} // namespace ZB
