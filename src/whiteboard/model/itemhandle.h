#pragma once

// The grips a slide shows around a selected item: eight resize grips, one rotate grip above the
// item and point grips on line ends and polygon vertices. A handle does nothing by itself; it
// reports the mouse through three signals, which the slide turns into resizing, rotating or
// moving a point. It sits at z 10000, above every item, so a click on it never reaches the item.
//
// Threads: the GUI thread only.

#include <QGraphicsEllipseItem>
#include <QObject>

class QGraphicsSceneMouseEvent;

namespace ZB {

class ItemHandle : public QObject, public QGraphicsEllipseItem
{
    Q_OBJECT

public:
    enum HandleKind {
        HandleRotate = 0,
        HandleTopLeft = 2,
        HandleTopRight = 3,
        HandleBottomRight = 4,
        HandleBottomLeft = 5,
        HandleTop = 6,
        HandleRight = 7,
        HandleBottom = 8,
        HandleLeft = 9,
        HandlePoint = 10,
    };
    enum HandleShape { HandleShapeEllipse = 0, HandleShapeSquare = 1 };

    // Added to the scene when one is given.
    ItemHandle(QGraphicsScene *scene, int kind, int shape);

    int handleType() const { return m_kind; }
    int handleShape() const { return m_shape; }
    void setAnchorPoint(const QPointF &point);
    QPointF anchorPoint() const { return m_anchor; }
    // A 7 by 7 grip centred on r (also for an empty r), turned by angle degrees about its centre.
    void setHandleRect(const QRectF &r, double angle);

    // Graphics type 1: slides tell handles from items by it.
    int type() const override { return 1; }
    // The grip, and for the rotate handle also its line to the anchor point.
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

Q_SIGNALS:
    void handleClicked(QGraphicsSceneMouseEvent *event);
    void handleMoved(QGraphicsSceneMouseEvent *event);
    void handleReleased(QGraphicsSceneMouseEvent *event);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void updateCursor();

    int m_kind;
    int m_shape;
    QPointF m_anchor;
};

} // namespace ZB
