#pragma once

// Freehand marks: the stroke of the brush tool (item type 7) and its twin, the highlighter
// (item type 10), which paints with multiply composition and can be a marked rectangle.
// Both are one painter path, replaced whole through setPath.

#include "whiteboard/model/documentitem.h"

namespace ZB {

class Brush : public DocumentItem
{
public:
    Brush(int id, int style, GraphicsScene *scene, const QPainterPath &path);

    void setPath(const QPainterPath &path);
    QPainterPath path() const { return m_path; }

    Item *clone() const override;
    int itemType() const override { return ItemBrush; }
    QString itemName() const override { return QStringLiteral("Brush"); }
    QRectF rect() const override { return m_path.boundingRect(); }
    QList<QRectF> resizeHandleRects() const override { return {}; }
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override;
    QPolygonF toPolygon() const override { return m_path.toFillPolygon(); }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The path and the brush, as they are.
    QVariant undoState() const override;
    void restoreUndoState(const QVariant &state) override;

protected:
    QPainterPath buildShape() const override;
    void mirror(bool horizontal);
    QVariantMap strokeMap(int type) const;
    void readStrokeMap(const QVariantMap &map);

    QPainterPath m_path;
};

class HighLighter : public Brush
{
public:
    HighLighter(int id, int style, GraphicsScene *scene, const QPainterPath &path);

    Item *clone() const override;
    int itemType() const override { return ItemHighLighter; }
    QString itemName() const override { return QStringLiteral("HighLighter"); }
    // Round cap and join are imposed on every pen.
    void setPen(const QPen &pen) override;
    // Keeps only the style; the colour is the pen's.
    void setBrush(const QBrush &brush) override;
    QRectF rect() const override { return boundingRect(); }
    // Rescales the path to the rectangle, keeping the corner it shares with the current one.
    void setRect(const QRectF &rect) override;
    // The eight handles only for a five-point (rectangle-like) path.
    QList<QRectF> resizeHandleRects() const override;
    QVariantMap toMap() const override { return strokeMap(ItemHighLighter); }
    void fromMap(const QVariantMap &map) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

} // namespace ZB
