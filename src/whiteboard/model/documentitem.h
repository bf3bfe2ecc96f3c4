#pragma once

// Base of the items of ordinary slides drawn with a pen and a brush (ellipses, polygons, lines,
// arrows, strokes, highlighter marks, pictures). Gives every item operation a default and owns
// the selection animation: a selected item's dashed outline flips its dash offset every 250 ms,
// and stops after its next tick while more than 8 items of the slide are selected.
//
// Threads: the GUI thread only.

#include "whiteboard/model/item.h"
#include "whiteboard/model/selectionblink.h"

#include <QAbstractGraphicsShapeItem>
#include <QPainterPath>

namespace ZB {

class DocumentItem : public Item, public QAbstractGraphicsShapeItem
{
public:
    // Black 2-pixel round pen, white solid brush, position (0, 0) (also the saved position). With
    // id -1 and a slide, the slide's next item id.
    DocumentItem(int id, int style, GraphicsScene *scene);
    ~DocumentItem() override;

    Item *clone() const override { return nullptr; }
    int itemType() const override { return -1; }
    QString itemName() const override { return QStringLiteral("DocumentItem"); }
    double zValue() const override { return QGraphicsItem::zValue(); }
    QPointF pos() const override { return QGraphicsItem::pos(); }
    void setPos(const QPointF &pos) override;
    void addToScene(GraphicsScene *scene) override;
    void removeFromScene(QGraphicsScene *scene) override;
    QPen pen() const override { return QAbstractGraphicsShapeItem::pen(); }
    void setPen(const QPen &pen) override { QAbstractGraphicsShapeItem::setPen(pen); }
    QBrush brush() const override { return QAbstractGraphicsShapeItem::brush(); }
    void setBrush(const QBrush &brush) override { QAbstractGraphicsShapeItem::setBrush(brush); }
    double opacity() const override { return QGraphicsItem::opacity(); }
    void setOpacity(double opacity) override { QGraphicsItem::setOpacity(opacity); }
    QRectF rect() const override { return QRectF(0, 0, 0, 0); }
    void setRect(const QRectF &) override {}
    QList<QRectF> resizeHandleRects() const override;
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override { return {}; }
    void fromMap(const QVariantMap &) override {}
    void setZValue(double z) override { QGraphicsItem::setZValue(z); }
    void setRotation(double degrees) override;
    double rotation() const override { return QGraphicsItem::rotation(); }
    QRectF outlineRect() const override { return QRectF(0, 0, 0, 0); }
    QVariant savedPos() const override { return m_savedPos; }
    void setSavedPos(const QVariant &pos) override { m_savedPos = pos; }
    void setItemStyle(int style) override;
    int itemStyle() const override { return m_style; }
    QPolygonF toPolygon() const override { return {}; }

    QRectF boundingRect() const override { return QRectF(0, 0, 0, 0); }
    // Hit area, built once per geometry or pen change: hover and clicks on a busy slide ask for
    // it far more often than the geometry changes.
    QPainterPath shape() const override;

    // Test access to the animation state.
    int dashOffset() const { return m_blink.dashOffset(); }
    bool isAnimating() const { return m_blink.isRunning(); }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void timerEvent(QTimerEvent *event) override;

    // Announces a geometry change and drops the cached hit area; every class calls it before
    // changing its geometry.
    void geometryChanging();
    // The uncached hit area; classes override this instead of shape().
    virtual QPainterPath buildShape() const { return QAbstractGraphicsShapeItem::shape(); }
    // The selection outline, last step of every class's paint.
    void paintSelection(QPainter *painter);

    // Pen and brush set directly on the shape item, without a class's own rules.
    void setShapePen(const QPen &pen);
    void setShapeBrush(const QBrush &brush) { QAbstractGraphicsShapeItem::setBrush(brush); }
    // Gives a clone this item's position, rotation, opacity, stacking and style; the clone's
    // pen, brush and geometry are the class's to copy.
    void copyPlacementTo(DocumentItem *copy) const;

private:
    QVariant m_savedPos;
    SelectionBlink m_blink;
    int m_style;
    mutable QPainterPath m_shapeCache;
    mutable bool m_shapeValid = false;
    mutable QPen m_shapePen;
};

} // namespace ZB
