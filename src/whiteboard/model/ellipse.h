#pragma once

// The ellipse shape (item type 1), inscribed in its rectangle. Style 0 fills with the brush,
// style 1 with the pen colour, anything else draws the outline only.

#include "whiteboard/model/documentitem.h"

namespace ZB {

class Ellipse : public DocumentItem
{
public:
    Ellipse(int id, int style, GraphicsScene *scene, const QRectF &rect);

    Item *clone() const override;
    int itemType() const override { return ItemEllipse; }
    QString itemName() const override { return QStringLiteral("Ellipse"); }
    QRectF rect() const override { return m_rect; }
    // Stored unchanged, never normalised.
    void setRect(const QRectF &rect) override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    // The rectangle grown by half the pen width / by the full pen width.
    QRectF outlineRect() const override;
    QRectF boundingRect() const override;
    QPolygonF toPolygon() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QPainterPath buildShape() const override;

private:
    QRectF m_rect;
};

} // namespace ZB
