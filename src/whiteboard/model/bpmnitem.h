#pragma once

// Base of every process-diagram item (events, activities, gateways, artefacts, connectors):
// the item interface on a Qt shape item, the blinking selection outline, the eight resize-handle
// squares and the list of connectors attached to the item.
//
// Connectors and their ends point at each other without owning each other (each belongs to
// its add command). So that neither side is ever left pointing at a freed object, a dying item
// clears itself from the connectors it lists, and a dying connector takes itself off the lists
// of its ends.
//
// Threads: the GUI thread only.

#include "whiteboard/model/item.h"
#include "whiteboard/model/selectionblink.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsTextItem>
#include <QList>

namespace ZB {

class ConnectorShape;

class BpmnItem : public Item, public QAbstractGraphicsShapeItem
{
public:
    // Black 2-pixel round pen, white solid brush, no position of its own (the saved position
    // stays invalid until setPos). With id -1 and a slide, the slide's next item id. The item
    // is not added to the slide.
    BpmnItem(int id, int style, GraphicsScene *scene);
    ~BpmnItem() override;

    Item *clone() const override { return nullptr; }
    int itemType() const override { return -1; }
    QString itemName() const override { return QStringLiteral("BpmnItem"); }
    double zValue() const override { return QGraphicsItem::zValue(); }
    QPointF pos() const override { return QGraphicsItem::pos(); }
    void setPos(const QPointF &pos) override;
    // Only a process-diagram slide takes the item.
    void addToScene(GraphicsScene *scene) override;
    void removeFromScene(QGraphicsScene *scene) override;
    QPen pen() const override { return QAbstractGraphicsShapeItem::pen(); }
    void setPen(const QPen &pen) override;
    QBrush brush() const override { return QAbstractGraphicsShapeItem::brush(); }
    void setBrush(const QBrush &brush) override { QAbstractGraphicsShapeItem::setBrush(brush); }
    double opacity() const override { return QGraphicsItem::opacity(); }
    void setOpacity(double opacity) override { QGraphicsItem::setOpacity(opacity); }
    QRectF rect() const override { return {}; }
    void setRect(const QRectF &) override {}
    QList<QRectF> resizeHandleRects() const override;
    // Both turn the rotation into 360 minus the rotation; no geometry is flipped.
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override { return {}; }
    void fromMap(const QVariantMap &) override {}
    void setZValue(double z) override { QGraphicsItem::setZValue(z); }
    void setRotation(double degrees) override;
    double rotation() const override { return QGraphicsItem::rotation(); }
    QRectF outlineRect() const override { return {}; }
    QVariant savedPos() const override { return m_savedPos; }
    void setSavedPos(const QVariant &pos) override { m_savedPos = pos; }
    void setItemStyle(int style) override;
    int itemStyle() const override { return m_style; }
    QPolygonF toPolygon() const override { return {}; }
    // Removes the first entry of the connector; nothing when it is not listed.
    void removeConnector(Item *connector) override;
    // Takes every attached connector off both of its ends and out of the slide. The
    // connectors are not deleted: each belongs to its add command.
    void removeAllConnectors() override;
    // Appends, duplicates included.
    void addConnector(Item *connector) override;

    QList<ConnectorShape *> connectors() const { return m_connectors; }

    // The label text of symbols that carry one; empty otherwise.
    virtual QString labelText() const { return {}; }
    virtual void setLabelText(const QString &) {}

    QRectF boundingRect() const override { return {}; }

    // Test access to the animation state.
    int dashOffset() const { return m_blink.dashOffset(); }
    bool isAnimating() const { return m_blink.isRunning(); }

    // The process-diagram item of a graphics item; null for labels, handles and other items.
    static BpmnItem *fromGraphics(QGraphicsItem *item);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void timerEvent(QTimerEvent *event) override;
    // rect() grown on every side by the pen's width times the factor (symbols' outlines and
    // bounds).
    QRectF rectGrownByPen(double factor) const;
    // Asks every attached connector, in attachment order, to route itself again.
    void updateConnectors();
    // The dashed selection outline, last step of every class's paint.
    void paintSelection(QPainter *painter);

private:
    friend class ConnectorShape;
    // Called by a dying connector or end: forgets the connector without touching it.
    void forgetConnector(ConnectorShape *connector);

    QVariant m_savedPos;
    SelectionBlink m_blink;
    int m_style;
    QList<ConnectorShape *> m_connectors;
};

// The editable label that activities and artefacts carry as a child item. When editing ends
// (the label loses the keyboard) with a changed text, the owning symbol's slide records the
// change as an undoable set-text command, which also sends it.
class DiagramTextItem : public QGraphicsTextItem
{
    Q_OBJECT

public:
    // A child of parent, in the parent's scene; movable, selectable and focusable until the
    // owner sets its own flags.
    DiagramTextItem(const QString &text, QGraphicsItem *parent);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_textAtFocus;
};

} // namespace ZB
