/*
 * Shows a picture stretched into a rectangle and converts the item to and from its property map.
 * The map carries the cache key but no pixels, so an item without a picture that is filled by
 * fromMap() shows the placeholder until loadPicture() is given the bytes. setPixmap() and
 * setRect() call geometryChanging() before they write their member; keep that order in new
 * setters.
 */
#include "whiteboard/model/image.h"

#include <QPainter>

#include <cmath>

namespace ZB {

Image::Image(int id, const QPixmap &picture, int cacheKey, GraphicsScene *scene)
    : DocumentItem(id, StyleNone, scene), m_picture(picture), m_cacheKey(cacheKey)
{
    m_rect = picture.isNull() ? QRectF(0, 0, 0, 0) : QRectF(0, 0, picture.width(), picture.height());
}

void Image::setPixmap(const QPixmap &picture)
{
    geometryChanging();
    m_picture = picture;
}

bool Image::needsPicture() const
{
    // A refusal counts for one key only: with key 5 refused this answers false, and true again
    // once the key becomes 6.
    return m_picture.isNull() && m_refusedKey != m_cacheKey;
}

void Image::loadPicture(const QByteArray &bytes)
{
    if (!needsPicture() || bytes.isEmpty())
        return;
    QPixmap picture;
    if (picture.loadFromData(bytes))
        setPixmap(picture);
    else
        m_refusedKey = m_cacheKey;
}

Item *Image::clone() const
{
    // The copy takes the decoded picture along with the key, so it needs no second decoding. A
    // refused key is not carried over.
    auto *copy = new Image(id, m_picture, m_cacheKey, nullptr);
    copy->setPos(pos());
    copy->setOpacity(opacity());
    copy->setRect(m_rect);
    // After the rectangle: the rotation turns about its centre.
    copy->setRotation(rotation());
    copy->setZValue(zValue());
    return copy;
}

void Image::setRect(const QRectF &rect)
{
    geometryChanging();
    m_rect = rect;
}

void Image::mirror(bool horizontal)
{
    if (!m_picture.isNull())
        setPixmap(QPixmap::fromImage(m_picture.toImage().mirrored(horizontal, !horizontal)));
    // Mirroring reverses the sense of a turn, picture or not: 30 degrees becomes 330.
    setRotation(360 - rotation());
}

void Image::mirrorHorizontally() { mirror(true); }
void Image::mirrorVertically() { mirror(false); }

QVariantMap Image::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), ItemImage);
    map.insert(QStringLiteral("o"), opacity());
    map.insert(QStringLiteral("r"), m_rect);
    map.insert(QStringLiteral("p"), pos());
    map.insert(QStringLiteral("ck"), m_cacheKey);
    map.insert(QStringLiteral("ro"), rotation());
    map.insert(QStringLiteral("z"), zValue());
    return map;
}

void Image::fromMap(const QVariantMap &map)
{
    // Checked before the first setter, so a refused map changes nothing.
    if (!ItemUtil::acceptMap(map, "Image"))
        return;
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    // The qualified call moves the item without recording a saved position, which setPos() would
    // do.
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
    m_cacheKey = map.value(QStringLiteral("ck")).toInt();
    setRect(map.value(QStringLiteral("r")).toRectF());
    // After the rectangle: the rotation turns about its centre, as it did on the sender's side.
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
}

QPolygonF Image::toPolygon() const
{
    // The first corner is repeated to close the outline.
    return QPolygonF({m_rect.topLeft(), m_rect.topRight(), m_rect.bottomRight(),
                      m_rect.bottomLeft(), m_rect.topLeft()});
}

QPainterPath Image::buildShape() const
{
    QPainterPath path;
    path.addRect(m_rect);
    return path;
}

void Image::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_picture.isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(Qt::lightGray, Qt::Dense6Pattern));
        painter->drawRect(m_rect);
    } else {
        // Only the drawing is rounded; m_rect keeps its fractions.
        const QRectF target(std::round(m_rect.x()), std::round(m_rect.y()),
                            std::round(m_rect.width()), std::round(m_rect.height()));
        painter->setOpacity(opacity());
        painter->drawPixmap(target, m_picture, QRectF(m_picture.rect()));
    }
    paintSelection(painter);
}

} // namespace ZB
