#pragma once

// The flow line between two process-diagram symbols: an orthogonal route that leaves the start
// symbol's outline and enters the end symbol's, with the line pattern, arrow head and start mark
// of its style (18 sequence, 19 message, 20 association, 21 annotation flow). It follows its
// symbols: they call updatePosition whenever they move or change size.
//
// A connector's map names its ends by id ("si", "ei"), so a peer or a file can join the same
// two symbols; the slide builds received connectors from it.
//
// Threads: the GUI thread only.

#include "whiteboard/model/bpmnitem.h"

#include <QPainterPath>

namespace ZB {

class ConnectorShape : public BpmnItem
{
public:
    // Does not register with the ends; the creator calls addConnector on both.
    ConnectorShape(int id, int style, Item *start, Item *end, GraphicsScene *scene);
    // Takes itself off the lists of both ends.
    ~ConnectorShape() override;

    // A copy between the same ends, registered with both.
    Item *clone() const override;
    int itemType() const override { return ItemConnectorShape; }
    QString itemName() const override { return QStringLiteral("ConnectorShape"); }
    QBrush brush() const override { return QBrush(Qt::NoBrush); }
    void setBrush(const QBrush &) override {}
    QRectF rect() const override { return boundingRect(); }
    QList<QRectF> resizeHandleRects() const override { return {}; }
    // "type", "st", "si", "ei" (the ids of the ends), pen and opacity, "z".
    QVariantMap toMap() const override;
    // Pen, opacity, z and style; the ends are the slide's business.
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override { return boundingRect(); }

    Item *startItem() const { return m_start; }
    Item *endItem() const { return m_end; }
    // Recomputes the route from the present geometry of both ends; nothing without both.
    void updatePosition();
    // The routing step; only the line's length is used (0.1 or less keeps the route as it is).
    void setLine(const QLineF &centreLine);

    QPainterPath path() const { return m_path; }
    QPolygonF arrowHead() const { return m_arrowHead; }
    // The route's points, first to last (the path's first sub-path).
    QPolygonF route() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The point where a line from inside an outline leaves it; the centre of the item's
    // rectangle when no edge is crossed (a degenerate outline), never the slide's origin.
    static QPointF outlinePoint(const Item *item, const QLineF &centreLine);
    // The centre of an item's rectangle, in slide coordinates.
    static QPointF centreOf(const Item *item);

private:
    friend class BpmnItem;
    // Called by a dying end: forgets it without touching it.
    void forgetEnd(Item *item);

    Item *m_start;
    Item *m_end;
    QPolygonF m_arrowHead;
    QPainterPath m_path;
};

} // namespace ZB
