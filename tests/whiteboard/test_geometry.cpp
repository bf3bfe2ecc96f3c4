// The geometry numbers of each item class: outline and bounding rectangles, handle squares,
// polygon rescaling anchors, regular polygons, arrow heads, mirroring and snapping.

#include "wbfakes.h"

#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <QPainterPath>

#include <cmath>
#include <memory>

using namespace ZB;

namespace {

::testing::AssertionResult near(const QPointF &a, const QPointF &b, double tolerance = 0.01)
{
    // Each axis is compared on its own, so the tolerance is a box and not a radius. A NaN
    // coordinate fails both comparisons and is reported as a mismatch.
    if (std::fabs(a.x() - b.x()) <= tolerance && std::fabs(a.y() - b.y()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ") vs (" << b.x()
                                         << ", " << b.y() << ")";
}

bool contains(const QPolygonF &points, const QPointF &p)
{
    // Looks for the point at any index, so callers don't depend on where a polygon starts or which
    // way it runs.
    for (const QPointF &q : points)
        if (near(q, p))
            return true;
    return false;
}

bool allFinite(const QPolygonF &points)
{
    // An empty polygon passes, so callers that need points must check for them separately.
    for (const QPointF &p : points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

} // namespace

// The outline grows the geometry by half the pen width on each side and the bounds by the whole
// width. For the 100 by 50 ellipse with pen 3 that gives 103 by 53 from -1.5, and 106 by 56 from
// -3.
TEST(WhiteboardGeometry, RectanglesOfEachClass)
{
    Ellipse ellipse(1, Item::StyleOutline, nullptr, QRectF(0, 0, 100, 50));
    ellipse.setPen(QPen(Qt::black, 3));
    Line line(2, Item::StyleLine, nullptr, QLineF(0, 0, 100, 0));
    line.setPen(QPen(Qt::black, 4));
    // The same segment as the one below, drawn from its other end. Its outline must come out the
    // same, with no negative width or height.
    Line backwards(3, Item::StyleLine, nullptr, QLineF(100, 50, 0, 0));
    backwards.setPen(QPen(Qt::black, 4));
    Line forwards(4, Item::StyleLine, nullptr, QLineF(0, 0, 100, 50));
    forwards.setPen(QPen(Qt::black, 4));
    Brush empty(5, Item::StyleOutline, nullptr, QPainterPath());
    empty.setPen(QPen(Qt::black, 3));

    // Handles are squares of 7.5. A line's are centred on its ends: 100 - 3.75 = 96.25. Resize
    // handles touch the outline from outside: handle 0 starts at -1.5 - 7.5 = -9, handle 4 at the
    // outline's far corner (101.5, 51.5), and handle 7 is centred on the left edge at 25 - 3.75 =
    // 21.25. The rotate handle starts 20 above the outline: -1.5 - 20 = -21.5.
    struct Row
    {
        const char *what;
        QRectF actual;
        QRectF expected;
    } rows[] = {
        {"ellipse outline", ellipse.outlineRect(), QRectF(-1.5, -1.5, 103, 53)},
        {"ellipse bounds", ellipse.boundingRect(), QRectF(-3, -3, 106, 56)},
        {"line outline", line.outlineRect(), QRectF(-2, -2, 104, 4)},
        {"line bounds", line.boundingRect(), QRectF(-4, -4, 108, 8)},
        {"line rect", line.rect(), QRectF(-4, -4, 108, 8)},
        {"line start handle", line.pointHandleRects().value(0), QRectF(-3.75, -3.75, 7.5, 7.5)},
        {"line end handle", line.pointHandleRects().value(1), QRectF(96.25, -3.75, 7.5, 7.5)},
        {"right-to-left line", backwards.outlineRect(), forwards.outlineRect()},
        {"empty stroke rect", empty.rect(), QRectF()},
        {"empty stroke bounds", empty.boundingRect(), QRectF(-3, -3, 6, 6)},
        {"rotate handle", ellipse.rotateHandleRect(), QRectF(46.25, -21.5, 7.5, 7.5)},
        {"resize handle 0", ellipse.resizeHandleRects().value(0), QRectF(-9, -9, 7.5, 7.5)},
        {"resize handle 4", ellipse.resizeHandleRects().value(4), QRectF(101.5, 51.5, 7.5, 7.5)},
        {"resize handle 7", ellipse.resizeHandleRects().value(7), QRectF(-9, 21.25, 7.5, 7.5)},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
    // The outline is normalised, but the map must keep the end points in the order they were
    // drawn.
    EXPECT_EQ(backwards.toMap().value("l").toLineF(), QLineF(100, 50, 0, 0));
    EXPECT_TRUE(line.resizeHandleRects().isEmpty());
    EXPECT_TRUE(empty.shape().isEmpty());
}

// The scale is the target size over the old size, applied about the corner both rectangles share.
// In the second row the height ratio is 60 / 50 = 1.2 about y = 60, so the top vertices go from 10
// to 60 - 50 * 1.2 = 0. Ratios of 0.1 (10 / 100) and -1 (-100 / 100) leave the polygon as it was.
TEST(WhiteboardGeometry, PolygonRescaleKeepsTheSharedCorner)
{
    const QPolygonF square({{10, 10}, {110, 10}, {110, 60}, {10, 60}});
    struct Row
    {
        const char *what;
        QRectF target;
        QPolygonF expected;
    } rows[] = {
        {"top-left stays", QRectF(10, 10, 200, 100), QPolygonF(QList<QPointF>{{10, 10}, {210, 10}, {210, 110}, {10, 110}})},
        {"bottom-right stays", QRectF(10, 0, 100, 60), QPolygonF(QList<QPointF>{{10, 0}, {110, 0}, {110, 60}, {10, 60}})},
        {"a tenth is refused", QRectF(10, 10, 10, 50), square},
        {"negative width is refused", QRectF(110, 10, -100, 50), square},
    };
    for (const Row &row : rows) {
        // A new polygon for each row, because setRect() changes the vertices that the next ratio
        // would be taken from.
        Polygon polygon(1, Item::StyleOutline, nullptr, square);
        polygon.setClosed(true);
        polygon.setRect(row.target);
        EXPECT_EQ(polygon.polygon(), row.expected) << row.what;
    }
}

TEST(WhiteboardGeometry, ZeroExtentScalesByOneInThatDirection)
{
    // Two vertices on one horizontal line: zero height. Resizing must stay finite.
    Polygon flat(1, Item::StyleOutline, nullptr, QPolygonF(QList<QPointF>{{0, 20}, {50, 20}}));
    // The width ratio is 100 / 50 = 2. The height ratio would be 30 / 0, so 1 is used instead and
    // y stays at 20.
    flat.setRect(QRectF(0, 20, 100, 30));
    EXPECT_TRUE(allFinite(flat.polygon()));
    EXPECT_EQ(flat.polygon(), QPolygonF(QList<QPointF>{{0, 20}, {100, 20}}));
    EXPECT_TRUE(ItemUtil::isFiniteMap(flat.toMap()));

    // The same case turned round: x has no extent and stays at 5, while y doubles from 40 to 80.
    Polygon upright(2, Item::StyleOutline, nullptr, QPolygonF(QList<QPointF>{{5, 0}, {5, 40}}));
    upright.setRect(QRectF(5, 0, 10, 80));
    EXPECT_TRUE(allFinite(upright.polygon()));
    EXPECT_EQ(upright.polygon(), QPolygonF(QList<QPointF>{{5, 0}, {5, 80}}));

    // A highlighter with a zero-width pen along a horizontal line has a zero-height rect.
    QPainterPath path(QPointF(0, 10));
    path.lineTo(40, 10);
    HighLighter marker(3, Item::StyleHighlighterPen, nullptr, path);
    marker.setPen(QPen(Qt::yellow, 0));
    marker.setRect(QRectF(0, 10, 80, 5));
    // The path is flattened to points here, so one infinite or NaN coordinate in any element would
    // show.
    EXPECT_TRUE(allFinite(marker.path().toFillPolygon()));
    EXPECT_TRUE(ItemUtil::isFiniteMap(marker.toMap()));
}

TEST(WhiteboardGeometry, RegularPolygons)
{
    const QPolygonF square = Polygon::regularPolygon(QRectF(0, 0, 100, 100), 4);
    ASSERT_EQ(square.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // The modulo joins the last vertex to the first. Each side must be horizontal or vertical,
        // so the square rests on a side and not on a corner.
        const QLineF side(square.at(i), square.at((i + 1) % 4));
        EXPECT_TRUE(std::fabs(side.dx()) < 1e-6 || std::fabs(side.dy()) < 1e-6) << i;
    }
    const QPolygonF triangle = Polygon::regularPolygon(QRectF(0, 0, 100, 100), 3);
    ASSERT_EQ(triangle.size(), 3);
    // The vertices lie on a circle of radius 50 about (50, 50), the first one at the top. The
    // other two are at x = 50 ± 50 * cos 30°, which is 93.30 and 6.70, and y = 50 + 25 = 75.
    EXPECT_TRUE(contains(triangle, QPointF(50, 0)));
    EXPECT_TRUE(contains(triangle, QPointF(93.30, 75)));
    EXPECT_TRUE(contains(triangle, QPointF(6.70, 75)));

    const QPolygonF hexagon = Polygon::regularPolygon(QRectF(0, 0, 100, 100), 6);
    EXPECT_TRUE(contains(hexagon, QPointF(100, 50)));
    EXPECT_TRUE(contains(hexagon, QPointF(0, 50)));

    // The radius comes from the width alone, so a low box does not flatten the shape. About the
    // centre y = 20 the hexagon reaches 50 * sin 60° = 43.30 up and down, from -23.30 to 63.30,
    // well outside the box.
    const QPolygonF flatHexagon = Polygon::regularPolygon(QRectF(0, 0, 100, 40), 6);
    EXPECT_TRUE(contains(flatHexagon, QPointF(100, 20)));
    EXPECT_TRUE(contains(flatHexagon, QPointF(0, 20)));
    EXPECT_NEAR(flatHexagon.boundingRect().top(), -23.30, 0.01);
    EXPECT_NEAR(flatHexagon.boundingRect().bottom(), 63.30, 0.01);

    // A vertex count of zero or below gives an empty polygon.
    EXPECT_TRUE(Polygon::regularPolygon(QRectF(0, 0, 100, 100), 0).isEmpty());
    EXPECT_TRUE(Polygon::regularPolygon(QRectF(0, 0, 100, 100), -3).isEmpty());
}

TEST(WhiteboardGeometry, ArrowHeads)
{
    // The expected heads have a half width of 10 plus half the pen and a length of that times √3.
    // Pen 2 gives 11 and 19.05, so the base is at 100 - 19.05 = 80.95; pen 6 gives 13 and 22.52,
    // so it is at 77.48. Left and right are as seen along the line, which is why a downward arrow
    // has its left wing at positive x.
    struct Row
    {
        const char *what;
        QLineF line;
        int width;
        QPointF left, right, base;
    } rows[] = {
        {"right", QLineF(0, 0, 100, 0), 2, {80.95, -11}, {80.95, 11}, {80.95, 0}},
        {"down", QLineF(0, 0, 0, 100), 2, {11, 80.95}, {-11, 80.95}, {0, 80.95}},
        {"wide pen", QLineF(0, 0, 100, 0), 6, {77.48, -13}, {77.48, 13}, {77.48, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ArrowLine arrow(1, Item::StyleArrow, nullptr);
        arrow.setPen(QPen(Qt::black, row.width));
        arrow.setLine(row.line);
        const QPolygonF outline = arrow.toPolygon();
        // Point 0 is the start of the line, 1 the base of the head and 3 the tip. The wings are
        // looked up with contains(), so this test does not fix their places.
        ASSERT_EQ(outline.size(), 7);
        EXPECT_TRUE(near(outline.at(0), row.line.p1()));
        EXPECT_TRUE(near(outline.at(1), row.base));
        EXPECT_TRUE(contains(outline, row.left));
        EXPECT_TRUE(contains(outline, row.right));
        EXPECT_TRUE(near(outline.at(3), row.line.p2()));
    }

    // The head follows a later pen change at once, and a received map rebuilds the same head.
    ArrowLine arrow(1, Item::StyleArrow, nullptr);
    arrow.setPen(QPen(Qt::black, 2));
    arrow.setLine(QLineF(0, 0, 100, 0));
    arrow.setPen(QPen(Qt::black, 6));
    EXPECT_TRUE(contains(arrow.toPolygon(), QPointF(77.48, -13)));
    // Built with style -1 and no line or pen of its own, so equal outlines show that the map
    // carries everything the head is computed from.
    ArrowLine received(1, -1, nullptr);
    received.fromMap(arrow.toMap());
    EXPECT_EQ(received.toPolygon(), arrow.toPolygon());

    ArrowLine point(2, Item::StyleArrow, nullptr);
    // A line of no length has no direction to point a head in. Its outline and shape are empty,
    // and its rect is zero at the origin and not at (5, 5).
    point.setLine(QLineF(5, 5, 5, 5));
    EXPECT_TRUE(point.outline().isEmpty());
    EXPECT_TRUE(point.shape().isEmpty());
    EXPECT_EQ(point.rect(), QRectF(0, 0, 0, 0));
}

TEST(WhiteboardGeometry, TextWidthHandleAndResize)
{
    Text text(1, QStringLiteral("<p>some words to wrap across lines</p>"), nullptr);
    text.setRect(QRectF(0, 0, 100, 10));
    EXPECT_EQ(text.textWidth(), 100);
    // Read back and not assumed, because the height of wrapped text depends on the fonts of the
    // machine.
    const QRectF r = text.rect();
    const QList<QRectF> handles = text.resizeHandleRects();
    // A text is resized in width only, so it has a single grip, centred on its right edge.
    ASSERT_EQ(handles.size(), 1);
    EXPECT_EQ(handles.first(), QRectF(r.right() - 3.75, r.height() / 2 - 3.75, 7.5, 7.5));
    // Literal numbers are compared only where the fonts happen to give a height of 40: 100 - 3.75
    // = 96.25 and 20 - 3.75 = 16.25.
    if (r.height() == 40)
        EXPECT_EQ(handles.first(), QRectF(96.25, 16.25, 7.5, 7.5));
    EXPECT_EQ(text.type(), 4);
}

TEST(WhiteboardGeometry, MirroringTable)
{
    // Classes that keep the base behaviour or move vertices all turn r into 360 - r and back.
    Polygon polygon(1, Item::StyleOutline, nullptr, QPolygonF(QList<QPointF>{{0, 0}, {10, 0}, {0, 20}}));
    polygon.setRotation(30);
    // Each x becomes 10 - x within the polygon's own span of 0 to 10, and the vertices keep their
    // order. The rotation goes from 30 to 360 - 30 = 330, and a second mirroring undoes both.
    polygon.mirrorHorizontally();
    EXPECT_EQ(polygon.rotation(), 330);
    EXPECT_EQ(polygon.polygon(), QPolygonF(QList<QPointF>{{10, 0}, {0, 0}, {10, 20}}));
    polygon.mirrorHorizontally();
    EXPECT_EQ(polygon.rotation(), 30);

    // A line departs from that rule: its end points swap x, 0 with 100, while the rotation stays
    // at 30.
    Line line(2, Item::StyleLine, nullptr, QLineF(0, 0, 100, 10));
    line.setRotation(30);
    line.mirrorHorizontally();
    EXPECT_EQ(line.rotation(), 30);
    EXPECT_EQ(line.line(), QLineF(100, 0, 0, 10));

    QPainterPath path(QPointF(10, 20));
    path.lineTo(40, 60);
    Brush stroke(3, Item::StyleOutline, nullptr, path);
    stroke.setRotation(30);
    stroke.mirrorHorizontally();
    EXPECT_EQ(stroke.rotation(), 330);
    // The stroke spans x from 10 to 40, so its first point moves from 10 to 10 + 40 - 10 = 40 and
    // keeps y = 20.
    EXPECT_TRUE(near(stroke.path().elementAt(0), QPointF(40, 20)));

    // Four different colours, so that a pixel ending in the wrong place can be told from the
    // others.
    QImage pixels(2, 2, QImage::Format_ARGB32);
    pixels.setPixel(0, 0, qRgb(255, 0, 0));
    pixels.setPixel(1, 0, qRgb(0, 255, 0));
    pixels.setPixel(0, 1, qRgb(0, 0, 255));
    pixels.setPixel(1, 1, qRgb(255, 255, 255));
    Image image(4, QPixmap::fromImage(pixels), 1, nullptr);
    image.setRotation(40);
    image.mirrorHorizontally();
    // Mirroring both ways amounts to a half turn of the pixels: white from (1, 1) ends at (0, 0)
    // and red goes the other way. After the two calls the rotation is 40 again.
    image.mirrorVertically();
    EXPECT_EQ(image.rotation(), 40);
    EXPECT_EQ(image.pixmap().toImage().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixmap().toImage().pixel(1, 1), qRgb(255, 0, 0));
}

TEST(WhiteboardGeometry, HitAreas)
{
    Ellipse outline(1, Item::StyleOutline, nullptr, QRectF(0, 0, 100, 50));
    EXPECT_TRUE(outline.shape().contains(QPointF(50, 25))); // inside counts, filled or not
    outline.setPen(QPen(Qt::black, 3));
    // Half of the band is 4, so 3.5 outside the edge still hits and 5 does not, although the pen
    // itself reaches only 1.5.
    EXPECT_TRUE(outline.shape().contains(QPointF(-3.5, 25))); // band of width 8 around the line
    EXPECT_FALSE(outline.shape().contains(QPointF(-5, 25)));

    // Cached shapes follow geometry and pen changes.
    outline.setRect(QRectF(200, 0, 100, 50));
    // The calls above have already made the shape be computed once, so a cache that was not
    // dropped would still contain the old centre.
    EXPECT_FALSE(outline.shape().contains(QPointF(50, 25)));
    EXPECT_TRUE(outline.shape().contains(QPointF(250, 25)));
    outline.setPen(QPen(Qt::black, 20));
    // This point lies 12 outside the left edge at 200, beyond the 10 that half the pen covers, so
    // the band must stay wider than the stroke.
    EXPECT_TRUE(outline.shape().contains(QPointF(188, 25)));
}

TEST(WhiteboardGeometry, HighlighterHandlesAndPenRules)
{
    QPainterPath rectangle;
    // The first point is repeated at the end, which makes the closed five-point path that gets
    // eight resize handles.
    rectangle.addPolygon(QPolygonF(QList<QPointF>{{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}}));
    HighLighter marked(1, Item::StyleHighlighterRectangle, nullptr, rectangle);
    EXPECT_EQ(marked.resizeHandleRects().size(), 8);

    QPainterPath freehand(QPointF(0, 0));
    // A zigzag of six points does not have the five-point form, so it gets no resize handles.
    for (int i = 1; i < 6; ++i)
        freehand.lineTo(i * 10, (i % 2) * 10);
    HighLighter stroke(2, Item::StyleHighlighterPen, nullptr, freehand);
    EXPECT_TRUE(stroke.resizeHandleRects().isEmpty());

    // Flat caps and miter joins are asked for on purpose: the highlighter must replace both with
    // round ones.
    marked.setPen(QPen(QBrush(Qt::yellow), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    EXPECT_EQ(marked.pen().capStyle(), Qt::RoundCap);
    EXPECT_EQ(marked.pen().joinStyle(), Qt::RoundJoin);
    // Only the pattern is taken from the new brush. The colour stays the pen's yellow, not the red
    // passed in.
    marked.setBrush(QBrush(Qt::red, Qt::Dense2Pattern));
    EXPECT_EQ(marked.brush().color(), QColor(Qt::yellow));
    EXPECT_EQ(marked.brush().style(), Qt::Dense2Pattern);

    // Dragging the bottom-right handle keeps the top-left corner of the path.
    const QRectF r = marked.rect();
    marked.setRect(QRectF(r.x(), r.y(), r.width() * 2, r.height()));
    EXPECT_TRUE(near(marked.path().boundingRect().topLeft(), QPointF(0, 0)));
}

TEST(WhiteboardGeometry, HighlighterHandlePlacesAndDragRescaling)
{
    // A marked rectangle (10, 20)-(50, 40) with a pen of 4: rect grows the path by 4 on each
    // side, (6, 16, 48, 28); the outline by 2, (8, 18, 44, 24), and the handles sit around it.
    const auto marked = [] {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>{{10, 20}, {50, 20}, {50, 40}, {10, 40}, {10, 20}}));
        auto item = std::make_unique<HighLighter>(1, Item::StyleHighlighterRectangle, nullptr, path);
        item->setPen(QPen(Qt::yellow, 4));
        return item;
    };
    {
        const auto item = marked();
        EXPECT_EQ(item->rect(), QRectF(6, 16, 48, 28));
        // Clockwise from the top-left. The outline's left edge gives 8 - 7.5 = 0.5 and its right
        // edge 8 + 44 = 52; the middle ones are centred on 30, at 30 - 3.75 = 26.25.
        const QList<QRectF> expected{{0.5, 10.5, 7.5, 7.5},   {26.25, 10.5, 7.5, 7.5}, {52, 10.5, 7.5, 7.5},
                                     {52, 26.25, 7.5, 7.5},   {52, 42, 7.5, 7.5},      {26.25, 42, 7.5, 7.5},
                                     {0.5, 42, 7.5, 7.5},     {0.5, 26.25, 7.5, 7.5}};
        EXPECT_EQ(item->resizeHandleRects(), expected);
    }

    // The new rectangle a drag hands over, and where the path's corners end up: the corner that
    // the new rectangle shares with the old one stays; with none shared the path scales about
    // the item's origin; a ratio of 0.1 or less, or none at all, changes nothing.
    struct Drag
    {
        // The target is the item's rect including the pen margin, while the expected result is the
        // bounds of the bare path, so the two differ even in position.
        const char *handle;
        QRectF to;
        QRectF path;
    };
    // The ratios come from the rect: 96 / 48 and 56 / 28 are both 2, so the 40 by 20 path becomes
    // 80 by 40. What stays is the path's own corner, not the rect's: with the bottom-right at (50,
    // 40) fixed, the top-left lands at (50 - 80, 40 - 40) = (-30, 0). With no shared corner, (10,
    // 20) doubles to (20, 40). The last row has ratios of 1, so handing over a distant rect of the
    // same size does not move the path.
    const Drag drags[] = {
        {"bottom-right", {6, 16, 96, 56}, {10, 20, 80, 40}},
        {"top-left", {-42, -12, 96, 56}, {-30, 0, 80, 40}},
        {"top-right", {6, -12, 96, 56}, {10, 0, 80, 40}},
        {"bottom-left", {-42, 16, 96, 56}, {-30, 20, 80, 40}},
        {"right edge", {6, 16, 96, 28}, {10, 20, 80, 20}},
        {"bottom edge", {6, 16, 48, 42}, {10, 20, 40, 30}},
        {"left edge", {-42, 16, 96, 28}, {-30, 20, 80, 20}},
        {"top edge", {6, -26, 48, 70}, {10, -10, 40, 50}},
        {"no shared corner", {0, 0, 96, 56}, {20, 40, 80, 40}},
        {"width ratio 0.1", {6, 16, 4.8, 28}, {10, 20, 40, 20}},
        {"height ratio 0.05", {6, 16, 48, 1.4}, {10, 20, 40, 20}},
        {"same size elsewhere", {100, 100, 48, 28}, {10, 20, 40, 20}},
    };
    for (const Drag &drag : drags) {
        SCOPED_TRACE(drag.handle);
        // Built anew for each drag, since every expected value starts from the unscaled rectangle.
        const auto item = marked();
        item->setRect(drag.to);
        const QRectF got = item->path().boundingRect();
        EXPECT_TRUE(near(got.topLeft(), drag.path.topLeft()));
        EXPECT_TRUE(near(got.bottomRight(), drag.path.bottomRight()));
        // Still a closed five-point path, so the handles stay.
        EXPECT_EQ(item->path().toFillPolygon().size(), 5);
        EXPECT_EQ(item->resizeHandleRects().size(), 8);
    }

    // A freehand mark of the press and one move has five fill points (the drawing tool writes
    // the press point, a point 0.1 off it and the press point again) and the same eight
    // handles; a second move takes them away. Rescaling closes the open stroke.
    const QPointF press(30, 30);
    // Four points are stored here. toFillPolygon() closes an open path by adding its first point
    // again, which makes the five that the handles depend on; one more lineTo() makes six.
    QPainterPath twoPoint(press);
    twoPoint.lineTo(press + QPointF(0.1, 0.1));
    twoPoint.lineTo(press);
    twoPoint.lineTo(70, 50);
    HighLighter swipe(2, Item::StyleHighlighterPen, nullptr, twoPoint);
    swipe.setPen(QPen(Qt::green, 2));
    EXPECT_EQ(swipe.resizeHandleRects().size(), 8);
    QPainterPath threePoint = twoPoint;
    threePoint.lineTo(90, 30);
    HighLighter longer(3, Item::StyleHighlighterPen, nullptr, threePoint);
    EXPECT_TRUE(longer.resizeHandleRects().isEmpty());

    // Handing over its own rect gives ratios of 1, so no point moves, but the path is rebuilt with
    // its closing point stored. It still counts five, because a closed path gets no extra point.
    swipe.setRect(swipe.rect());
    const QPolygonF closed = swipe.path().toFillPolygon();
    ASSERT_EQ(closed.size(), 5);
    EXPECT_EQ(closed.first(), closed.last());
    EXPECT_TRUE(near(swipe.path().boundingRect().bottomRight(), QPointF(70, 50)));
}

TEST(WhiteboardGeometry, SnapValues)
{
    // The values match adding half a step and then dividing with truncation towards zero. 15 gives
    // 20 / 10 = 2, so 20, and 14 gives 19 / 10 = 1, so 10. Below zero this does not pick the
    // nearest step: -7 gives -2 / 10 = 0, and -17 gives -12 / 10 = -1, so -10.
    const int cases[][2] = {{14, 10}, {15, 20}, {0, 0}, {5, 10}, {-7, 0}, {-17, -10}, {99, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(GraphicsScene::snapValue(c[0], 10), c[1]) << c[0];
}

TEST(WhiteboardGeometry, LinePenIsNormalised)
{
    Line line(1, Item::StyleLine, nullptr, QLineF(0, 0, 10, 10));
    // Every property here differs from what a line keeps: the width 2.6 is rounded to 3, the
    // dashes become solid and the flat cap becomes round.
    line.setPen(QPen(QBrush(Qt::red), 2.6, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
    EXPECT_EQ(line.pen().widthF(), 3.0);
    EXPECT_EQ(line.pen().style(), Qt::SolidLine);
    EXPECT_EQ(line.pen().capStyle(), Qt::RoundCap);
    EXPECT_EQ(line.brush().style(), Qt::NoBrush);
    // A line ignores both calls: its geometry is its two end points, and it has nothing to fill.
    line.setRect(QRectF(0, 0, 500, 500));
    line.setBrush(QBrush(Qt::blue));
    EXPECT_EQ(line.line(), QLineF(0, 0, 10, 10));
    EXPECT_EQ(line.brush().style(), Qt::NoBrush);
}

TEST(WhiteboardGeometry, NewShapeDefaults)
{
    // Checked before any setter runs, so these are the constructor's own values.
    Ellipse ellipse(-1, Item::StyleOutline, nullptr, QRectF(0, 0, 10, 10));
    EXPECT_EQ(ellipse.id, -1);
    EXPECT_EQ(ellipse.pos(), QPointF(0, 0));
    EXPECT_EQ(ellipse.savedPos().toPointF(), QPointF(0, 0));
    EXPECT_EQ(ellipse.pen(), QPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    EXPECT_EQ(ellipse.brush(), QBrush(Qt::white, Qt::SolidPattern));
    EXPECT_TRUE(ellipse.flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(ellipse.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_TRUE(ellipse.flags() & QGraphicsItem::ItemSendsGeometryChanges);

    // Dragging moves the item without touching the saved position; setPos records it.
    ellipse.QGraphicsItem::setPos(QPointF(5, 5));
    // The qualified call above goes straight to the base class, as a drag by the scene does. The
    // unqualified one below picks the item's own setPos(), which also records the position.
    EXPECT_EQ(ellipse.savedPos().toPointF(), QPointF(0, 0));
    ellipse.setPos(QPointF(6, 6));
    EXPECT_EQ(ellipse.savedPos().toPointF(), QPointF(6, 6));

    // Rotation turns about the centre of the geometry rectangle.
    Ellipse turned(1, Item::StyleOutline, nullptr, QRectF(10, 20, 100, 40));
    turned.setRotation(90);
    // The centre of the rectangle is (10 + 100 / 2, 20 + 40 / 2) = (60, 40). Qt's default origin
    // is (0, 0), which would swing the ellipse away from its place.
    EXPECT_EQ(turned.transformOriginPoint(), QPointF(60, 40));
}
