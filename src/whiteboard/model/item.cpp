/*
 * Shared helpers for the item classes: they check maps for non-finite numbers, convert pens,
 * brushes and points to and from map values, and compute hit areas, handles and rescaled points.
 * The converters do not test for finite numbers themselves, so a fromMap() has to call acceptMap()
 * before it applies a value. The ItemUtil functions keep no state between calls.
 */
#include "whiteboard/model/item.h"

#include "foundation/log.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace ZB {

QRectF Item::rotateHandleRect() const
{
    const QRectF o = outlineRect();
    // 3.75 is half the handle's side: over an outline from x 0 to 100 the handle starts at 46.25,
    // which puts its centre at 50.
    return QRectF(o.x() + o.width() / 2 - 3.75, o.y() - 20, 7.5, 7.5);
}

namespace ItemUtil {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Calls itself for list elements and goes through isFiniteMap() for nested maps, so a NaN is found
// at any depth in them. Types without a case count as finite, which suits strings and whole
// numbers; a further type that holds doubles needs its own case here.
bool isFiniteValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return finite(value.toDouble());
    case QMetaType::Float:
        return finite(value.toFloat());
    case QMetaType::QPointF: {
        const QPointF p = value.toPointF();
        return finite(p.x()) && finite(p.y());
    }
    case QMetaType::QLineF: {
        const QLineF l = value.toLineF();
        return finite(l.x1()) && finite(l.y1()) && finite(l.x2()) && finite(l.y2());
    }
    case QMetaType::QRectF: {
        const QRectF r = value.toRectF();
        return finite(r.x()) && finite(r.y()) && finite(r.width()) && finite(r.height());
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (const QVariant &v : list)
            if (!isFiniteValue(v))
                return false;
        return true;
    }
    case QMetaType::QVariantMap:
        return isFiniteMap(value.toMap());
    default:
        return true;
    }
}

} // namespace

bool isFiniteMap(const QVariantMap &map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!isFiniteValue(it.value()))
            return false;
    return true;
}

bool acceptMap(const QVariantMap &map, const char *itemName)
{
    if (isFiniteMap(map))
        return true;
    LogMessage(QStringLiteral("Whiteboard: %1 map with a non-finite number dropped")
                   .arg(QLatin1String(itemName)),
               LogMinimum);
    return false;
}

QPen penFromMap(const QVariantMap &map)
{
    QPen pen;
    // A missing "w" gives width 0, which Qt draws as a cosmetic pen, one pixel wide at any zoom.
    pen.setWidth(map.value(QStringLiteral("w")).toInt());
    pen.setColor(map.value(QStringLiteral("c")).value<QColor>());
    return pen;
}

QBrush brushFromMap(const QVariantMap &map)
{
    QBrush brush;
    brush.setColor(map.value(QStringLiteral("bc")).value<QColor>());
    const int style = map.value(QStringLiteral("bs")).toInt();
    // Qt's brush styles run 0 (none) to 24 (texture); a texture has no pixels to carry.
    brush.setStyle(style >= Qt::NoBrush && style < Qt::TexturePattern ? Qt::BrushStyle(style)
                                                                     : Qt::NoBrush);
    return brush;
}

void writePenBrush(QVariantMap &map, const QPen &pen, const QBrush &brush)
{
    // Rounded on the way out, so a width of 2.6 comes back from the map as 3.
    map.insert(QStringLiteral("w"), wholeWidth(pen));
    map.insert(QStringLiteral("c"), pen.color());
    map.insert(QStringLiteral("bc"), brush.color());
    map.insert(QStringLiteral("bs"), int(brush.style()));
}

QPolygonF pointsFromList(const QVariant &value)
{
    QPolygonF points;
    const QVariantList list = value.toList();
    points.reserve(list.size());
    for (const QVariant &v : list)
        points.append(v.toPointF());
    return points;
}

QVariantList pointsToList(const QPolygonF &points)
{
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF &p : points)
        list.append(p);
    return list;
}

int wholeWidth(const QPen &pen)
{
    // Halves round away from zero: 2.5 gives 3, while 0.4 gives 0.
    return int(std::lround(pen.widthF()));
}

QPainterPath strokedShape(const QPainterPath &path, const QPen &pen)
{
    if (path.isEmpty())
        return path;
    QPainterPathStroker stroker;
    // A pen of width 3 gives a stroke of 8, so a click up to 4 from the line's middle still hits.
    // QPainterPathStroker treats width 0 as 1, so a zero pen gets a tiny positive width instead.
    stroker.setWidth(pen.widthF() > 0 ? wholeWidth(pen) + 5 : 0.00000001);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setDashPattern(Qt::SolidLine);
    stroker.setMiterLimit(pen.miterLimit());
    QPainterPath result = stroker.createStroke(path);
    result.addPath(path);
    return result;
}

void drawSelectionOutline(QPainter *painter, const QRectF &rect, int dashOffset)
{
    // Full opacity whatever the item's own, so the outline of a faint item stays visible. The
    // painter's settings are not restored, so anything drawn afterwards must set its own.
    painter->setOpacity(1.0);
    QPen pen(Qt::black, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({4.0, 4.0});
    // The pattern repeats every 8 units (4 drawn, 4 blank), so offsets 0 and 8 look the same.
    pen.setDashOffset(dashOffset);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
}

QPolygonF rescalePoints(const QPolygonF &points, const QRectF &o, const QRectF &r)
{
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width())
        || !std::isfinite(r.height()))
        return points;
    // A straight vertical or horizontal shape has no extent to scale from in that direction; it
    // keeps its size there rather than producing infinite coordinates.
    const double sx = o.width() != 0 ? r.width() / o.width() : 1.0;
    const double sy = o.height() != 0 ? r.height() / o.height() : 1.0;
    // Negative factors stop here too, so a rescale cannot flip the shape. Going from width 200 to
    // 20 is a factor of 0.1 and is already refused.
    if ((sx == 1.0 && sy == 1.0) || sx <= 0.1 || sy <= 0.1)
        return points;
    // A finite rectangle can still be too large for the factor (a huge side over a tiny one) or
    // for the scaled points; 0 times an infinite factor would make NaN points, which the item
    // would then publish and write for late joiners.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return points;

    enum Corner { None, BottomRight, TopRight, BottomLeft, TopLeft };
    auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-12; };
    const bool right = same(r.x() + r.width(), o.x() + o.width());
    const bool bottom = same(r.y() + r.height(), o.y() + o.height());
    const bool left = same(r.x(), o.x());
    const bool top = same(r.y(), o.y());
    // Dragging one side leaves two corners shared, and the order of the tests decides. From (0, 0,
    // 100, 50) to (0, 0, 200, 50) left, top and bottom all match, and BottomLeft wins over
    // TopLeft.
    Corner corner = None;
    if (right && bottom)
        corner = BottomRight;
    else if (right && top)
        corner = TopRight;
    else if (left && bottom)
        corner = BottomLeft;
    else if (left && top)
        corner = TopLeft;

    auto cornerOf = [corner](const QRectF &b) {
        switch (corner) {
        case BottomRight: return QPointF(b.x() + b.width(), b.y() + b.height());
        case TopRight: return QPointF(b.x() + b.width(), b.y());
        case BottomLeft: return QPointF(b.x(), b.y() + b.height());
        case TopLeft: return QPointF(b.x(), b.y());
        case None: break;
        }
        // Without a shared corner both anchors are (0, 0), so the shift below is zero and the
        // points stay scaled about the origin.
        return QPointF(0, 0);
    };

    // The anchor comes from the points' own bounds, not from the old rectangle. Multiplying scales
    // about the origin and so moves the shape as well; the shift undoes that. Points from x 10 to
    // 30 with a factor of 2 and a left anchor become 20 to 60, then move by -10 to 10 to 50.
    const QPointF oldAnchor = cornerOf(points.boundingRect());
    QPolygonF scaled;
    scaled.reserve(points.size());
    for (const QPointF &p : points)
        scaled.append(QPointF(p.x() * sx, p.y() * sy));
    scaled.translate(oldAnchor - cornerOf(scaled.boundingRect()));
    // Finite factors can still overflow a large coordinate. One bad point gives back the whole old
    // polygon, never a mix of old and new points.
    for (const QPointF &p : scaled)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return points;
    return scaled;
}

QList<QRectF> resizeSquares(const QRectF &o)
{
    // The squares lie outside the outline and touch it: those on the left and top step back by
    // their full side, those on the right and bottom start at the edge. For a 100 by 50 outline at
    // the origin the right-hand square starts at (100, 21.25).
    const double L = o.x(), T = o.y(), R = o.x() + o.width(), B = o.y() + o.height();
    const double midX = L + o.width() / 2 - 3.75, midY = T + o.height() / 2 - 3.75;
    return {QRectF(L - 7.5, T - 7.5, 7.5, 7.5), QRectF(midX, T - 7.5, 7.5, 7.5),
            QRectF(R, T - 7.5, 7.5, 7.5),       QRectF(R, midY, 7.5, 7.5),
            QRectF(R, B, 7.5, 7.5),             QRectF(midX, B, 7.5, 7.5),
            QRectF(L - 7.5, B, 7.5, 7.5),       QRectF(L - 7.5, midY, 7.5, 7.5)};
}

QRectF squareAround(const QPointF &c)
{
    return QRectF(c.x() - 3.75, c.y() - 3.75, 7.5, 7.5);
}

} // namespace ItemUtil

} // namespace ZB
