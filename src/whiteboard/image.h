#pragma once

// A picture on a slide (item type 3). The picture's bytes live once per workbook in its image
// cache; the item keeps a copy for painting and the cache key ("ck") for everything that leaves
// the slide. The picture is stretched into the geometry rectangle; until it arrives a grey
// hatched placeholder is shown.

#include "whiteboard/documentitem.h"

#include <QPixmap>

namespace ZB {

class Image : public DocumentItem
{
public:
    // The geometry rectangle starts as the picture's own rectangle (zero for a null picture).
    Image(int id, const QPixmap &picture, int cacheKey, GraphicsScene *scene);

    // Replaces the picture; the geometry rectangle stays, so the picture is stretched into it.
    void setPixmap(const QPixmap &picture);
    QPixmap pixmap() const { return m_picture; }
    int cacheKey() const { return m_cacheKey; }
    void setCacheKey(int key) { m_cacheKey = key; }

    Item *clone() const override;
    int itemType() const override { return ItemImage; }
    QString itemName() const override { return QStringLiteral("Image"); }
    QPen pen() const override { return QPen(Qt::NoPen); }
    void setPen(const QPen &) override {}
    QBrush brush() const override { return QBrush(Qt::NoBrush); }
    void setBrush(const QBrush &) override {}
    QRectF rect() const override { return m_rect; }
    void setRect(const QRectF &rect) override;
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override { return m_rect; }
    QPolygonF toPolygon() const override;
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QPainterPath buildShape() const override;

private:
    void mirror(bool horizontal);

    QRectF m_rect;
    QPixmap m_picture;
    int m_cacheKey;
};

} // namespace ZB
