#pragma once

// Straight lines: the plain line (item type 5) and the line with an arrow head at its end point
// (item type 6). Both are reshaped only through their end points and have no fill.

#include "whiteboard/model/documentitem.h"

#include <QLineF>

namespace ZB {

class Line : public DocumentItem
{
public:
    Line(int id, int style, GraphicsScene *scene, const QLineF &line);

    void setLine(const QLineF &line);
    QLineF line() const { return m_line; }

    Item *clone() const override;
    int itemType() const override { return ItemLine; }
    QString itemName() const override { return QStringLiteral("Line"); }
    // Keeps only colour and whole width: solid, round caps and joins.
    void setPen(const QPen &pen) override;
    QBrush brush() const override { return QBrush(Qt::NoBrush); }
    void setBrush(const QBrush &) override {}
    QRectF rect() const override { return boundingRect(); }
    QList<QRectF> resizeHandleRects() const override { return {}; }
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override;
    QPolygonF toPolygon() const override { return QPolygonF({m_line.p1(), m_line.p2()}); }
    QList<QRectF> pointHandleRects() const override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QPainterPath buildShape() const override;

private:
    QLineF m_line;
};

class ArrowLine : public DocumentItem
{
public:
    // The line is the zero line until setLine.
    ArrowLine(int id, int style, GraphicsScene *scene);

    // Stores the line and rebuilds the arrow outline (empty for a zero-length line).
    void setLine(const QLineF &line);
    QLineF line() const { return m_line; }
    QPainterPath outline() const { return m_outline; }

    Item *clone() const override;
    int itemType() const override { return ItemArrowLine; }
    QString itemName() const override { return QStringLiteral("ArrowLine"); }
    // Stored unchanged; the head follows the pen width.
    void setPen(const QPen &pen) override;
    QBrush brush() const override { return QBrush(Qt::NoBrush); }
    void setBrush(const QBrush &) override {}
    // All three are the bounding rectangle of the hit area.
    QRectF rect() const override { return shape().boundingRect(); }
    QList<QRectF> resizeHandleRects() const override { return {}; }
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override { return rect(); }
    QPolygonF toPolygon() const override;
    QList<QRectF> pointHandleRects() const override;
    QRectF boundingRect() const override { return rect(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QPainterPath buildShape() const override;

private:
    void buildOutline();

    QPainterPath m_outline;
    QLineF m_line;
};

} // namespace ZB
