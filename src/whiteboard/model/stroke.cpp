/*
 * Keeps a freehand mark as one painter path and derives its bounds, hit area, drawing and map from
 * that path. Mirroring, rescaling, undo and loading go through setPath, which announces the change
 * before it swaps the path. HighLighter reuses the path handling and the map format. It differs in
 * tying its fill colour to the pen, in blending with what lies beneath it and in accepting a
 * resize.
 */
#include "whiteboard/model/stroke.h"

#include <QPainter>
#include <QTransform>

namespace ZB {

namespace {

QPen roundPen(const QColor &color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath pathOf(const QPolygonF &points)
{
    QPainterPath path;
    path.addPolygon(points);
    return path;
}

} // namespace

Brush::Brush(int id, int style, GraphicsScene *scene, const QPainterPath &path)
    : DocumentItem(id, style, scene)
{
    setPath(path);
}

void Brush::setPath(const QPainterPath &path)
{
    // Announced while boundingRect still describes the old path.
    geometryChanging();
    m_path = path;
}

Item *Brush::clone() const
{
    auto *copy = new Brush(id, itemStyle(), nullptr, QPainterPath());
    copy->setShapeBrush(brush());
    copy->setShapePen(pen());
    copy->setPath(m_path);
    copyPlacementTo(copy);
    return copy;
}

void Brush::mirror(bool horizontal)
{
    const QPointF c = m_path.boundingRect().center();
    QTransform t;
    // Read from the bottom up for a point: the centre goes to the origin, one axis changes sign,
    // and the centre goes back. With the centre at x = 50, a point at 20 lands at 80.
    t.translate(c.x(), c.y());
    t.scale(horizontal ? -1 : 1, horizontal ? 1 : -1);
    t.translate(-c.x(), -c.y());
    setPath(t.map(m_path));
    // The lean reverses along with the shape: 30 degrees becomes 330.
    setRotation(360 - rotation());
}

void Brush::mirrorHorizontally() { mirror(true); }
void Brush::mirrorVertically() { mirror(false); }

QVariant Brush::undoState() const
{
    return QVariantMap{{QStringLiteral("path"), QVariant::fromValue(m_path)},
                       {QStringLiteral("brush"), brush()}};
}

void Brush::restoreUndoState(const QVariant &state)
{
    const QVariantMap map = state.toMap();
    // A state that holds no map converts to an empty one and leaves the item unchanged.
    if (map.isEmpty())
        return;
    // Both are set as they were kept: a rescale rebuilds the path closed, and the highlighter's
    // setBrush would colour the fill with the pen of this moment.
    setPath(map.value(QStringLiteral("path")).value<QPainterPath>());
    setShapeBrush(map.value(QStringLiteral("brush")).value<QBrush>());
}

QVariantMap Brush::strokeMap(int type) const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), type);
    map.insert(QStringLiteral("o"), opacity());
    ItemUtil::writePenBrush(map, pen(), brush());
    map.insert(QStringLiteral("p"), pos());
    map.insert(QStringLiteral("ro"), rotation());
    map.insert(QStringLiteral("z"), zValue());
    map.insert(QStringLiteral("st"), itemStyle());
    // Every subpath's points in one flat list: peers read "ph" as one polyline.
    QPolygonF points;
    // Curves are flattened to points here, so a stroke read back from the map consists of straight
    // segments.
    for (const QPolygonF &sub : m_path.toSubpathPolygons())
        points += sub;
    map.insert(QStringLiteral("ph"), ItemUtil::pointsToList(points));
    return map;
}

QVariantMap Brush::toMap() const
{
    return strokeMap(ItemBrush);
}

void Brush::readStrokeMap(const QVariantMap &map)
{
    setShapePen(ItemUtil::penFromMap(map));
    setShapeBrush(ItemUtil::brushFromMap(map));
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
    const QPolygonF points = ItemUtil::pointsFromList(map.value(QStringLiteral("ph")));
    QPainterPath path;
    // An empty list yields an empty path; first() may not be called on it.
    if (!points.isEmpty()) {
        path.moveTo(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points.at(i));
    }
    setPath(path);
    // After the path: the rotation turns about the centre of its bounds, as it did on the
    // sender's side; before it, about the empty path's (0, 0).
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
    setItemStyle(map.value(QStringLiteral("st")).toInt());
}

void Brush::fromMap(const QVariantMap &map)
{
    if (ItemUtil::acceptMap(map, "Brush"))
        readStrokeMap(map);
}

QRectF Brush::outlineRect() const
{
    const double half = pen().widthF() / 2;
    return m_path.boundingRect().adjusted(-half, -half, half, half);
}

// Adds the full pen width on each side where outlineRect adds half. A path spanning 0 to 10 with
// width 4 gives -4 to 14 here and -2 to 12 there.
QRectF Brush::boundingRect() const
{
    const double w = pen().widthF();
    return m_path.boundingRect().adjusted(-w, -w, w, w);
}

QPainterPath Brush::buildShape() const
{
    return ItemUtil::strokedShape(m_path, pen());
}

void Brush::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The stored pen may carry another cap, join or fractional width; the stroke is drawn round
    // and in whole width regardless.
    painter->setPen(roundPen(pen().color(), ItemUtil::wholeWidth(pen())));
    // A filled stroke uses its own brush and a solid one the pen's colour. Other styles must clear
    // the brush, or the painter's current one would fill the path.
    if (itemStyle() == StyleFilled)
        painter->setBrush(brush());
    else if (itemStyle() == StyleSolid)
        painter->setBrush(QBrush(pen().color(), Qt::SolidPattern));
    else
        painter->setBrush(Qt::NoBrush);
    painter->setOpacity(opacity());
    painter->drawPath(m_path);
    paintSelection(painter);
}

HighLighter::HighLighter(int id, int style, GraphicsScene *scene, const QPainterPath &path)
    : Brush(id, style, scene, path)
{
}

Item *HighLighter::clone() const
{
    auto *copy = new HighLighter(id, itemStyle(), nullptr, QPainterPath());
    // The copy gets a rounded pen of whole width and a fill in the pen's colour, so it may hold a
    // tidier pen and brush than the original.
    copy->setShapePen(roundPen(pen().color(), ItemUtil::wholeWidth(pen())));
    copy->setShapeBrush(QBrush(pen().color(), brush().style()));
    copy->setPath(m_path);
    copyPlacementTo(copy);
    return copy;
}

// Width, colour and dash style are stored as given; paint then rounds the width and draws solid.
void HighLighter::setPen(const QPen &pen)
{
    QPen copy = pen;
    copy.setCapStyle(Qt::RoundCap);
    copy.setJoinStyle(Qt::RoundJoin);
    setShapePen(copy);
}

void HighLighter::setBrush(const QBrush &brush)
{
    // Takes the pen's colour at this moment. A later setPen does not recolour the stored brush,
    // but paint fills from the pen and so does not depend on it.
    setShapeBrush(QBrush(pen().color(), brush.style()));
}

void HighLighter::setRect(const QRectF &rect)
{
    // toFillPolygon flattens the path and closes it, so the rescaled path is one closed run of
    // points. The parameter hides the method of the same name, hence this->rect(), which includes
    // the pen margin.
    setPath(pathOf(ItemUtil::rescalePoints(m_path.toFillPolygon(), this->rect(), rect)));
}

QList<QRectF> HighLighter::resizeHandleRects() const
{
    // A rectangle counts five points because its first corner is repeated at the end. An open path
    // of four points gets the same closing point and also counts five.
    if (m_path.toFillPolygon().size() == 5)
        return ItemUtil::resizeSquares(outlineRect());
    return {};
}

// Overridden so that the map is checked under this class's name; the reading itself is Brush's.
void HighLighter::fromMap(const QVariantMap &map)
{
    if (ItemUtil::acceptMap(map, "HighLighter"))
        readStrokeMap(map);
}

void HighLighter::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Multiply darkens what lies beneath: white shows the marker's colour, black stays black.
    painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    // A marked rectangle is a filled area with a thin edge, so its pen width does not show. Any
    // other style is stroked in full width without a fill.
    if (itemStyle() == StyleHighlighterRectangle) {
        painter->setPen(roundPen(pen().color(), 1));
        painter->setBrush(QBrush(pen().color(), Qt::SolidPattern));
    } else {
        painter->setPen(roundPen(pen().color(), ItemUtil::wholeWidth(pen())));
        painter->setBrush(Qt::NoBrush);
    }
    painter->setOpacity(opacity());
    painter->drawPath(m_path);
    paintSelection(painter);
}

} // namespace ZB
