#pragma once

// A picture on a slide (item type 3). The picture's bytes live once per workbook in its image
// cache; the item keeps a copy for painting and the cache key ("ck") for everything that leaves
// the slide. The picture is stretched into the geometry rectangle; until it arrives a grey
// hatched placeholder is shown.

#include "whiteboard/model/documentitem.h"

#include <QPixmap>

#include <optional>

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
    // True while the item has no picture and its key's bytes were never refused: only then is
    // there something to load. A picture once shown is kept, with what was done to it (a
    // mirror), when the item leaves the slide and comes back.
    bool needsPicture() const;
    // Decodes the picture from the image cache's bytes of the item's key when it needs one.
    // Empty bytes (the picture has not arrived) leave it waiting; bytes the image reader
    // refuses are remembered for the key, so they are not decoded again.
    void loadPicture(const QByteArray &bytes);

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
    std::optional<int> m_refusedKey;
};

} // namespace ZB
