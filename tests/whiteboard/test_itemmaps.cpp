// Property maps: every item class survives toMap -> message bytes -> fromMap unchanged, a missing
// key applies the zero value of its type, and a map carrying a non-finite number is refused.

#include "wbfakes.h"

#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <QDataStream>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace ZB;

namespace {

// Peers speak the Qt 4.8 stream with double precision.
QVariantMap throughStream(const QVariantMap &map)
{
    QByteArray bytes;
    {
        // The writing stream lives in its own block, so it is gone before the same bytes are
        // opened for reading. Both streams need the same version and precision, because the bytes
        // carry neither and a mismatch would decode into wrong values.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_8);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        out << map;
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_8);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    QVariantMap back;
    in >> back;
    // A truncated or unreadable stream shows here as a status other than Ok. The check is not
    // fatal, so the caller still gets whatever map was read.
    EXPECT_EQ(in.status(), QDataStream::Ok);
    return back;
}

// Gives an item values that differ from the defaults, so a property lost on the way shows up as a
// difference. The pen width is whole because the map carries it as an integer.
void styleCommon(Item *item)
{
    item->setPen(QPen(QColor(10, 20, 30), 5));
    item->setBrush(QBrush(QColor(200, 100, 50), Qt::Dense3Pattern));
    item->setOpacity(0.75);
    item->setPos(QPointF(12.5, -7.25));
    item->setRotation(33.5);
    item->setZValue(4.2);
}

// Builds a single connected subpath of three points. The map keeps one point list per stroke, so a
// second subpath would not survive as such.
QPainterPath strokePath()
{
    QPainterPath path(QPointF(1, 2));
    path.lineTo(30.5, 40);
    path.lineTo(55, 12.25);
    return path;
}

// One row per item class. Both functions return a new item that the caller owns, and the tests put
// each one into a unique_ptr.
struct MapCase
{
    const char *name;
    std::function<Item *()> make;        // a fully set item
    std::function<Item *(int id)> blank; // what a receiver constructs before fromMap
    // Must be in alphabetical order: QVariantMap returns its keys sorted and the comparison with
    // this list depends on order.
    QStringList keys;                    // the keys the class writes
};

// The blanks get style -1 where the class takes one, and empty content, so what matches after
// fromMap cannot come from the constructor. A row added here runs through every test that loops
// over this table.
QList<MapCase> mapCases()
{
    return {
        {"Ellipse",
         [] {
             auto *e = new Ellipse(4, Item::StyleFilled, nullptr, QRectF(1, 2, 30, 40));
             styleCommon(e);
             return e;
         },
         [](int id) { return new Ellipse(id, -1, nullptr, QRectF()); },
         {"bc", "bs", "c", "o", "p", "r", "ro", "st", "type", "w", "z"}},
        {"Image",
         [] {
             QPixmap picture(8, 6);
             picture.fill(Qt::red);
             auto *i = new Image(5, picture, 17, nullptr);
             styleCommon(i);
             // The rectangle is ten times the 8 by 6 picture, so a receiver that took its size
             // from the pixels would be noticed.
             i->setRect(QRectF(0, 0, 80, 60));
             return i;
         },
         [](int id) { return new Image(id, QPixmap(), -1, nullptr); },
         {"ck", "o", "p", "r", "ro", "type", "z"}},
        {"Text",
         [] {
             auto *t = new Text(6, QStringLiteral("<p>Hello <b>board</b></p>"), nullptr);
             t->setOpacity(0.5);
             t->setPos(QPointF(3, 4));
             t->setRotation(10);
             t->setZValue(2);
             return t;
         },
         [](int id) { return new Text(id, QString(), nullptr); },
         {"h", "o", "p", "r", "ro", "ti", "tw", "type", "z"}},
        {"Line",
         [] {
             // The line runs from (100, 50) back to (0, 0). Storing it as a normalised rectangle
             // would lose that direction.
             auto *l = new Line(7, Item::StyleLine, nullptr, QLineF(100, 50, 0, 0));
             styleCommon(l);
             return l;
         },
         [](int id) { return new Line(id, -1, nullptr, QLineF()); },
         {"c", "l", "o", "p", "ro", "type", "w", "z"}},
        {"ArrowLine",
         [] {
             auto *a = new ArrowLine(8, Item::StyleArrow, nullptr);
             styleCommon(a);
             a->setLine(QLineF(0, 0, 100, 20));
             return a;
         },
         [](int id) { return new ArrowLine(id, -1, nullptr); },
         {"c", "l", "o", "p", "ro", "type", "w", "z"}},
        {"Brush",
         [] {
             auto *b = new Brush(9, Item::StyleSolid, nullptr, strokePath());
             styleCommon(b);
             return b;
         },
         [](int id) { return new Brush(id, -1, nullptr, QPainterPath()); },
         {"bc", "bs", "c", "o", "p", "ph", "ro", "st", "type", "w", "z"}},
        {"Polygon",
         [] {
             auto *p = new Polygon(10, Item::StyleOutline, nullptr,
                                   QPolygonF(QList<QPointF>{{0, 0}, {10, 0}, {5, 8.5}}));
             styleCommon(p);
             // The three points do not repeat the first one, so closedness rests on this flag
             // alone, which travels as "cl".
             p->setClosed(true);
             return p;
         },
         [](int id) { return new Polygon(id, -1, nullptr, QPolygonF()); },
         {"bc", "bs", "c", "cl", "o", "p", "ph", "ro", "st", "type", "w", "z"}},
        {"HighLighter",
         [] {
             auto *h = new HighLighter(11, Item::StyleHighlighterPen, nullptr, strokePath());
             styleCommon(h);
             return h;
         },
         [](int id) { return new HighLighter(id, -1, nullptr, QPainterPath()); },
         {"bc", "bs", "c", "o", "p", "ph", "ro", "st", "type", "w", "z"}},
    };
}

} // namespace

TEST(WhiteboardMaps, EveryClassRoundTripsThroughMessageBytes)
{
    for (const MapCase &c : mapCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Item> original(c.make());
        const QVariantMap sent = original->toMap();
        // Compares the whole key list, so an extra key fails just as a missing one does.
        EXPECT_EQ(QStringList(sent.keys()), c.keys);
        EXPECT_EQ(sent.value("type").toInt(), original->itemType());

        const QVariantMap received = throughStream(sent);
        // The id is not among the map's keys, so it has to be handed to the constructor
        // separately.
        std::unique_ptr<Item> rebuilt(c.blank(original->id));
        rebuilt->fromMap(received);
        const QVariantMap again = rebuilt->toMap();
        // The rebuilt item's map is held against what arrived, key by key, so a failure names the
        // key. For a text, "ti" is not read back, so equality there means the rebuilt text draws
        // the same picture again.
        for (const QString &key : c.keys)
            EXPECT_EQ(again.value(key), received.value(key)) << qPrintable(key);
        EXPECT_EQ(rebuilt->id, original->id);
    }
}

TEST(WhiteboardMaps, CloneKeepsIdAndMap)
{
    for (const MapCase &c : mapCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Item> original(c.make());
        std::unique_ptr<Item> copy(original->clone());
        // Fatal, because the next lines dereference the copy.
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->id, original->id);
        EXPECT_EQ(copy->toMap(), original->toMap());
        // The saved position is no map key, so comparing the maps would not notice a clone that
        // left it out.
        EXPECT_EQ(copy->savedPos().toPointF(), original->pos());
    }
}

TEST(WhiteboardMaps, MissingKeysApplyZeroValues)
{
    for (const MapCase &c : mapCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Item> item(c.make());
        // Starting from a fully set item shows that absent keys overwrite: opacity must go from
        // 0.75, or 0.5 for the text, to 0.0, neither staying as it was nor returning to Qt's
        // default of 1.0.
        item->fromMap(QVariantMap{});
        EXPECT_EQ(item->opacity(), 0.0);
        EXPECT_EQ(item->zValue(), 0.0);
        EXPECT_EQ(item->rotation(), 0.0);
        EXPECT_EQ(item->pos(), QPointF(0, 0));
        const int type = item->itemType();
        // Images and texts write no pen keys, so their pens are left out of this check.
        if (type != Item::ItemImage && type != Item::ItemText) {
            // A fresh default pen of width 0, not the previous width; no colour.
            EXPECT_EQ(item->pen().widthF(), 0.0);
            EXPECT_FALSE(item->pen().color().isValid());
        }
        if (type == Item::ItemText)
            EXPECT_EQ(static_cast<Text *>(item.get())->textWidth(), 0.0);
        // These are the four classes that write "st"; lines, arrows, images and texts have no
        // style key to miss.
        if (type == Item::ItemEllipse || type == Item::ItemPolygon || type == Item::ItemBrush
            || type == Item::ItemHighLighter)
            EXPECT_EQ(item->itemStyle(), 0);
        if (type == Item::ItemPolygon) {
            EXPECT_TRUE(static_cast<Polygon *>(item.get())->polygon().isEmpty());
            EXPECT_FALSE(static_cast<Polygon *>(item.get())->isClosed());
        }
        if (type == Item::ItemLine)
            EXPECT_EQ(static_cast<Line *>(item.get())->line(), QLineF());
    }
}

// A width of 2.6 is sent as 3, where cutting off the fraction would give 2. Dash, cap and join
// have no keys, so the receiver ends up with QPen's defaults: solid line, square cap, bevel join.
TEST(WhiteboardMaps, PenWidthTravelsAsWholeNumberWithSquareCaps)
{
    Ellipse e(1, Item::StyleOutline, nullptr, QRectF(0, 0, 10, 10));
    e.setPen(QPen(QBrush(Qt::red), 2.6, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    const QVariantMap map = e.toMap();
    EXPECT_EQ(map.value("w").toInt(), 3);
    Ellipse back(1, -1, nullptr, QRectF());
    back.fromMap(map);
    EXPECT_EQ(back.pen().widthF(), 3.0);
    EXPECT_EQ(back.pen().capStyle(), Qt::SquareCap);
    EXPECT_EQ(back.pen().joinStyle(), Qt::BevelJoin);
    EXPECT_EQ(back.pen().style(), Qt::SolidLine);
}

TEST(WhiteboardMaps, NonFiniteNumbersDropTheWholeMap)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Covers each kind of value that can hide a bad number: a plain double, a point, a rectangle,
    // a line and a list, where only the second point is bad.
    const QList<QPair<const char *, QVariant>> poison = {
        {"o", nan},
        {"p", QPointF(inf, 0)},
        {"ro", -inf},
        {"r", QRectF(0, 0, nan, 1)},
        {"l", QLineF(0, 0, inf, 1)},
        {"ph", QVariantList{QPointF(1, 1), QPointF(nan, 2)}},
    };
    for (const MapCase &c : mapCases()) {
        for (const auto &[key, value] : poison) {
            SCOPED_TRACE(std::string(c.name) + " " + key);
            std::unique_ptr<Item> item(c.make());
            const QVariantMap before = item->toMap();
            QVariantMap map = before;
            // Replaces the good value if the class writes this key and otherwise adds a foreign
            // entry, such as "l" on an ellipse. Either way the item must read exactly as before.
            map.insert(key, value);
            item->fromMap(map);
            EXPECT_EQ(item->toMap(), before);
        }
    }
}

TEST(WhiteboardMaps, TextImageAndRectAreWrittenButNotRead)
{
    Text source(1, QStringLiteral("<p>abc</p>"), nullptr);
    QVariantMap map = source.toMap();
    // The hex escape ends after 89 because P is not a hex digit, so the literal is the start of
    // the PNG signature.
    EXPECT_TRUE(map.value("ti").toByteArray().startsWith("\x89PNG"));
    map.insert("ti", QByteArray("garbage"));
    map.insert("r", QRectF(0, 0, 999, 999));
    Text target(1, QString(), nullptr);
    target.fromMap(map);
    // The target draws its picture from the received HTML, so the replaced bytes never show. Its
    // rectangle likewise comes from laying out "abc", far narrower than the 999 in the map.
    EXPECT_TRUE(target.textImageData().startsWith("\x89PNG"));
    EXPECT_LT(target.rect().width(), 999);

    // A text without content has nothing to draw: the picture is null and its bytes are empty, not
    // an encoded blank image.
    Text empty(2, QString(), nullptr);
    EXPECT_TRUE(empty.textImage().isNull());
    EXPECT_TRUE(empty.toMap().value("ti").toByteArray().isEmpty());
}

TEST(WhiteboardMaps, ImageMapCarriesOnlyTheCacheKey)
{
    QPixmap picture(4, 4);
    picture.fill(Qt::blue);
    Image image(1, picture, 42, nullptr);
    const QVariantMap map = image.toMap();
    EXPECT_EQ(map.value("ck").toInt(), 42);
    // None of the pen, brush, style or text picture keys may appear; the receiver has only the key
    // 42 to find the picture by.
    for (const char *key : {"w", "c", "bc", "bs", "st", "ti"})
        EXPECT_FALSE(map.contains(key)) << key;
    EXPECT_EQ(image.pen().style(), Qt::NoPen);
    EXPECT_EQ(image.brush().style(), Qt::NoBrush);
}

// The path has two separate segments, (0, 0) to (10, 0) and (20, 20) to (30, 20). The map flattens
// them to four points, so the receiver also joins (10, 0) to (20, 20).
TEST(WhiteboardMaps, StrokeSubpathsComeBackAsOnePolyline)
{
    QPainterPath path(QPointF(0, 0));
    path.lineTo(10, 0);
    path.moveTo(20, 20);
    path.lineTo(30, 20);
    Brush stroke(1, Item::StyleOutline, nullptr, path);
    Brush back(1, -1, nullptr, QPainterPath());
    back.fromMap(stroke.toMap());
    const QList<QPolygonF> subpaths = back.path().toSubpathPolygons();
    // Fatal, since first() must not be called on an empty list.
    ASSERT_EQ(subpaths.size(), 1);
    EXPECT_EQ(subpaths.first(), QPolygonF(QList<QPointF>{{0, 0}, {10, 0}, {20, 20}, {30, 20}}));
}
