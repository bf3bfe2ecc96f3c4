#pragma once

// The shape made of vertices (item type 8): rectangles, regular polygons and freehand polygons
// all become plain vertex lists, closed or open.

#include "whiteboard/model/documentitem.h"

namespace ZB {

class Polygon : public DocumentItem
{
public:
    Polygon(int id, int style, GraphicsScene *scene, const QPolygonF &points);

    // Vertices of a regular n-gon of radius width/2 centred in the rectangle, bottom edge
    // horizontal, odd counts with a vertex straight above the centre. Empty for n <= 0.
    static QPolygonF regularPolygon(const QRectF &rect, int sides);

    void setPolygon(const QPolygonF &points);
    QPolygonF polygon() const { return m_points; }
    bool isClosed() const { return m_closed; }
    // Does not repaint; the caller does.
    void setClosed(bool closed) { m_closed = closed; }

    Item *clone() const override;
    int itemType() const override { return ItemPolygon; }
    QString itemName() const override { return QStringLiteral("Polygon"); }
    QRectF rect() const override { return m_points.boundingRect(); }
    // Scales the vertices to the rectangle, keeping the corner it shares with the current one.
    void setRect(const QRectF &rect) override;
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override;
    QPolygonF toPolygon() const override { return m_points; }
    QList<QRectF> pointHandleRects() const override;
    QRectF boundingRect() const override { return outlineRect(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QPainterPath buildShape() const override;

private:
    void mirror(bool horizontal);

    bool m_closed = false;
    QPolygonF m_points;
};

} // namespace ZB
