// Offscreen rendering against small golden pictures in tests/fixtures/whiteboard: the
// highlighter's multiply composition, the picture placeholder, the grid. Set
// TELARIX_UPDATE_GOLDEN=1 to write the pictures again after a deliberate change.

#include "wbfakes.h"

#include "support/testsupport.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <cstdlib>

using namespace ZB;
using wbtest::FakeWindow;
using wbtest::Slide;

namespace {

// Renders the slide's rectangle 1:1 over a backdrop.
QImage renderSlide(GraphicsScene &slide, const QImage &backdrop)
{
    // The backdrop is copied into a format with alpha for painting, so the caller's image stays as
    // it was.
    QImage image = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The scale is 1:1 only while the backdrop has the slide's size; any other size would be
    // stretched to fit.
    slide.render(&painter, QRectF(image.rect()), slide.sceneRect(), Qt::IgnoreAspectRatio);
    painter.end();
    // RGB32 pixels read back with full alpha, so they can be compared directly with qRgb values.
    return image.convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult matchesGolden(const QImage &actual, const QString &name)
{
    const QString path = telarix::test::fixturePath(QStringLiteral("whiteboard/") + name);
    // Only the presence of the variable counts, so even a value of 0 rewrites the pictures. The
    // code then goes on to compare with the file on disk, which after a successful save is the
    // picture just written.
    if (qEnvironmentVariableIsSet("TELARIX_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).path());
        actual.save(path, "PNG");
    }
    QImage golden(path);
    if (golden.isNull())
        return ::testing::AssertionFailure() << "no golden picture " << qPrintable(path);
    golden = golden.convertToFormat(QImage::Format_RGB32);
    // Sizes must agree first, because the loop below reads both pictures at the same coordinates.
    if (golden.size() != actual.size())
        return ::testing::AssertionFailure() << "size differs from " << qPrintable(name);
    int differing = 0;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x) {
            const QRgb a = actual.pixel(x, y), g = golden.pixel(x, y);
            // Each channel may be off by up to 8: 200 against 208 passes, 200 against 209 counts.
            // One such pixel is enough to fail the picture.
            if (std::abs(qRed(a) - qRed(g)) > 8 || std::abs(qGreen(a) - qGreen(g)) > 8
                || std::abs(qBlue(a) - qBlue(g)) > 8)
                ++differing;
        }
    if (differing > 0)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << qPrintable(name);
    return ::testing::AssertionSuccess();
}

QImage halfWhiteHalfBlack(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The black part takes the remainder of an odd width: for w = 41 it starts at x = 20 and is 21
    // wide.
    painter.fillRect(QRect(w / 2, 0, w - w / 2, h), Qt::black);
    return image;
}

} // namespace

TEST(WhiteboardRender, HighlighterMultipliesOverWhiteAndBlack)
{
    Slide slide(nullptr, nullptr, QRectF(0, 0, 40, 20));
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>{{4, 4}, {36, 4}, {36, 16}, {4, 16}, {4, 4}}));
    HighLighter marker(1, Item::StyleHighlighterRectangle, nullptr, path);
    marker.setPen(QPen(QColor(255, 220, 0), 3));
    // Full opacity keeps the sums exact: multiplying by white (255) leaves 255, 220, 0 and
    // multiplying by black gives 0.
    marker.setOpacity(1.0);
    slide.addShape(&marker);

    const QImage image = renderSlide(slide, halfWhiteHalfBlack(40, 20));
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 220, 0)); // over white: the marker's colour
    EXPECT_EQ(image.pixel(30, 10), qRgb(0, 0, 0));     // over black: still black
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255)); // outside the mark
    EXPECT_TRUE(matchesGolden(image, "highlighter_multiply.png"));
    // The shape is a local declared after the slide and so dies first; taking it out keeps the
    // slide from holding it past that point.
    slide.removeShape(&marker);
}

TEST(WhiteboardRender, MissingPictureShowsHatchedPlaceholder)
{
    Slide slide(nullptr, nullptr, QRectF(0, 0, 24, 16));
    Image image(1, QPixmap(), 5, nullptr);
    // The rectangle covers x 2 to 21 and y 2 to 13, exactly the 20 * 12 = 240 pixels counted
    // below, while the null pixmap leaves no picture to draw.
    image.fromMap({{"r", QRectF(2, 2, 20, 12)}, {"o", 1.0}, {"ck", 5}});
    slide.addShape(&image);
    QImage white(24, 16, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const QImage rendered = renderSlide(slide, white);
    int grey = 0;
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 22; ++x)
            grey += rendered.pixel(x, y) == QColor(Qt::lightGray).rgb();
    EXPECT_GT(grey, 0);
    EXPECT_LT(grey, 20 * 12); // a pattern, not a solid fill
    EXPECT_EQ(rendered.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_TRUE(matchesGolden(rendered, "image_placeholder.png"));
    slide.removeShape(&image);
}

TEST(WhiteboardRender, PictureIsDrawnOnWholePixels)
{
    Slide slide(nullptr, nullptr, QRectF(0, 0, 120, 20));
    QPixmap red(4, 4);
    red.fill(Qt::red);
    Image image(1, red, 1, nullptr);
    // The rectangle runs from 10.4 to 110.0. Snapped to whole pixels it fills columns 10 to 109;
    // without snapping, column 10 would be a blend of red and white and fail the exact comparison.
    image.setRect(QRectF(10.4, 0, 99.6, 20));
    slide.addShape(&image);
    QImage white(120, 20, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const QImage rendered = renderSlide(slide, white);
    EXPECT_EQ(rendered.pixel(9, 10), qRgb(255, 255, 255));
    EXPECT_EQ(rendered.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(rendered.pixel(109, 10), qRgb(255, 0, 0));
    EXPECT_EQ(rendered.pixel(110, 10), qRgb(255, 255, 255));
    slide.removeShape(&image);
}

TEST(WhiteboardRender, GridLines)
{
    Slide small(nullptr, nullptr, QRectF(0, 0, 60, 40));
    small.setShowGrid(true);
    // The picture is 4 pixels larger each way than the slide, so it also records what is drawn
    // just beyond the right and bottom edges.
    QImage white(64, 44, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    QImage picture = white.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // renderSlide would squeeze the 60 by 40 slide rectangle into this picture, so equal
        // source and target rectangles are passed here instead. The block ends the painter before
        // the picture is read.
        QPainter painter(&picture);
        small.render(&painter, QRectF(0, 0, 64, 44), QRectF(0, 0, 64, 44), Qt::IgnoreAspectRatio);
    }
    EXPECT_TRUE(matchesGolden(picture.convertToFormat(QImage::Format_RGB32), "grid_60x40.png"));

    // 800 by 600: 80 vertical lines (x = 0 ... 790) ending at y = 593, 60 horizontal lines
    // (y = 0 ... 590) ending at x = 794.
    Slide slide(nullptr, nullptr, QRectF(0, 0, 800, 600));
    slide.setShowGrid(true);
    QImage big(800, 600, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::white);
    const QImage rendered = renderSlide(slide, big);
    auto marked = [&](int x, int y) { return rendered.pixel(x, y) != qRgb(255, 255, 255); };
    int columns = 0, rows = 0;
    for (int x = 0; x < 798; ++x) { // the drop shadow runs along x = 800
        bool any = false;
        // The lines are dotted, so a single row could fall into a gap; one marked pixel among the
        // eight rows is enough to count the column.
        for (int y = 1; y < 9 && !any; ++y) // between the first two horizontal lines
            any = marked(x, y);
        columns += any;
    }
    for (int y = 0; y < 598; ++y) {
        bool any = false;
        for (int x = 1; x < 9 && !any; ++x)
            any = marked(x, y);
        rows += any;
    }
    // Lines every 10 from 0 to 790 make 79 + 1 = 80. A line smeared over two pixel columns would
    // be counted twice and break this.
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 60);
    bool belowEnd = false;
    // Looks along the last vertical line, x = 790, just past its end at y = 593.
    for (int y = 594; y < 598; ++y)
        belowEnd = belowEnd || marked(790, y);
    EXPECT_FALSE(belowEnd);
    bool pastEnd = false;
    for (int x = 795; x < 798; ++x)
        pastEnd = pastEnd || marked(x, 590);
    EXPECT_FALSE(pastEnd);
    // The loops run upwards, so the last marked position wins; if nothing is marked, -1 fails the
    // lower bounds below.
    int lastY = -1, lastX = -1;
    for (int y = 580; y < 598; ++y)
        if (marked(790, y))
            lastY = y;
    for (int x = 780; x < 798; ++x)
        if (marked(x, 590))
            lastX = x;
    // Dotted: the last dot lies within two pixels of the end point.
    EXPECT_GE(lastY, 591);
    EXPECT_LE(lastY, 593);
    EXPECT_GE(lastX, 792);
    EXPECT_LE(lastX, 794);
}

TEST(WhiteboardRender, SharedPointersOnlyForPresenterOrReadOnly)
{
    // The first two rows turn on one condition each, showing that either is enough by itself; the
    // third has neither.
    struct Row
    {
        bool presenter;
        bool readOnly;
        bool drawn;
    } rows[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const Row &row : rows) {
        FakeWindow window;
        window.presenter = row.presenter;
        window.pointerList = {{QPointF(10, 10), QStringLiteral("Ann")}, {QPointF(0, 0), QStringLiteral("none")}};
        Slide slide(&window, nullptr, QRectF(0, 0, 60, 60));
        slide.setReadOnly(row.readOnly);
        QImage white(60, 60, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        const QImage rendered = renderSlide(slide, white);
        int inked = 0;
        // Searches the 24 by 24 square to the lower right of the pointer at (10, 10). Only the
        // presence of ink is compared, not its shape.
        for (int y = 10; y < 34; ++y)
            for (int x = 10; x < 34; ++x)
                inked += rendered.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(inked > 0, row.drawn) << row.presenter << row.readOnly;
        // Nothing for a pointer still at the origin.
        EXPECT_EQ(rendered.pixel(3, 3), qRgb(255, 255, 255));
    }
}

TEST(WhiteboardRender, FillFollowsTheStyle)
{
    // Centre pixel of each shape: style 0 uses the brush, 1 the pen colour, others nothing.
    const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    // The -1 row checks that an unknown style leaves the area unfilled, like the outline style.
    struct Row
    {
        int style;
        QRgb centre;
    } rows[] = {{Item::StyleFilled, blue}, {Item::StyleSolid, red}, {Item::StyleOutline, white}, {-1, white}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.style);
        Slide slide(nullptr, nullptr, QRectF(0, 0, 100, 40));
        Ellipse ellipse(1, row.style, nullptr, QRectF(2, 2, 36, 36));
        // The missing side would run from (98, 38) back to (52, 2). At x = 75 it passes y = 2 + 23
        // * 36 / 46 = 20, so the pixel at (75, 20) would turn red if that side were drawn. The
        // pixel at (88, 12) lies well inside the triangle.
        Polygon open(2, row.style, nullptr, QPolygonF(QList<QPointF>{{52, 2}, {98, 2}, {98, 38}}));
        for (Item *item : {static_cast<Item *>(&ellipse), static_cast<Item *>(&open)}) {
            // Pen and brush differ in colour, so the centre pixel tells which of the two did the
            // filling.
            item->setPen(QPen(QBrush(Qt::red), 2));
            item->setBrush(QBrush(Qt::blue));
            slide.addShape(item);
        }
        QImage backdrop(100, 40, QImage::Format_ARGB32_Premultiplied);
        backdrop.fill(Qt::white);
        const QImage rendered = renderSlide(slide, backdrop);
        EXPECT_EQ(rendered.pixel(20, 20), row.centre);
        // The open polygon's area is filled as if closed, but no edge runs back to the start.
        EXPECT_EQ(rendered.pixel(88, 12), row.centre);
        EXPECT_EQ(rendered.pixel(75, 20), white);
        slide.removeShape(&ellipse);
        slide.removeShape(&open);
    }
}

TEST(WhiteboardRender, SelfCrossingPolygonLeavesItsOverlapEmpty)
{
    Slide slide(nullptr, nullptr, QRectF(0, 0, 60, 60));
    // Two overlapping squares traced as one closed outline.
    Polygon polygon(1, Item::StyleFilled, nullptr,
                    QPolygonF(QList<QPointF>{{5, 5}, {35, 5}, {35, 35}, {5, 35}, {5, 5}, {25, 25}, {55, 25}, {55, 55}, {25, 55}, {25, 25}}));
    // The outline walks from (5, 5) to (25, 25), and closing it runs back along the same line, so
    // the link between the squares encloses no area.
    polygon.setClosed(true);
    // Without a pen, the pixels tested below can only be coloured by the fill.
    polygon.setPen(QPen(Qt::NoPen));
    polygon.setBrush(QBrush(Qt::blue));
    slide.addShape(&polygon);
    QImage backdrop(60, 60, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(Qt::white);
    const QImage rendered = renderSlide(slide, backdrop);
    EXPECT_EQ(rendered.pixel(10, 25), qRgb(0, 0, 255));
    EXPECT_EQ(rendered.pixel(50, 40), qRgb(0, 0, 255));
    // The point lies in both squares, so a line drawn from it to the right crosses the outline
    // twice, at x = 35 and x = 55. An even count means outside under the odd-even rule; the
    // winding rule would fill it, as both squares are traced in the same direction.
    EXPECT_EQ(rendered.pixel(30, 30), qRgb(255, 255, 255));
    slide.removeShape(&polygon);
}
