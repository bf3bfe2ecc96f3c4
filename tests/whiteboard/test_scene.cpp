// The slide scene: item ids, shape operations, slide info, slide rectangle and background,
// zoom, thumbnails and the contents rectangle.

#include "wbfakes.h"

#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/itemhandle.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/text.h"

#include <QBuffer>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QUndoStack>

#include <cmath>
#include <limits>
#include <memory>

using namespace ZB;
using wbtest::pngBytes;
using wbtest::FakeWindow;
using wbtest::FakeWorkbook;
using wbtest::Slide;

namespace {

// Calls the slide scene directly and reads the result from its items, a view, a drawn picture or
// the calls a fake window wrote down. Each test builds its own slide, and items that a test owns
// are taken out with removeShape() before it ends. CountingSlide swaps the refresh of the
// selection handles for a counter, sendWheel() delivers a wheel event without a view, and drawn()
// renders part of a slide so that single pixels can be compared.
class CountingSlide : public Slide
{
public:
    using Slide::Slide;
    // Counts the request and builds no handles, so a test can tell whether an operation asked for
    // a refresh even when the shape itself did not change.
    void setItemHandles() override { ++handleRefreshes; }
    int handleRefreshes = 0;
};

void sendWheel(GraphicsScene &scene, int delta, Qt::KeyboardModifiers modifiers)
{
    // The event goes straight to the scene and is handled before sendEvent() returns, so the
    // caller can check the outcome at once.
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setDelta(delta);
    event.setModifiers(modifiers);
    event.setScenePos(QPointF(10, 10));
    QCoreApplication::sendEvent(&scene, &event);
}

} // namespace

TEST(WhiteboardScene, IdsAreHandedOutInOrderAndNeverGoBack)
{
    Slide slide;
    // Built with a scene, an item of id -1 takes its id in the constructor; built without one, as
    // the second is, it waits until addShape().
    auto first = std::make_unique<Ellipse>(-1, Item::StyleOutline, &slide, QRectF(0, 0, 5, 5));
    auto second = std::make_unique<Ellipse>(-1, Item::StyleOutline, nullptr, QRectF(0, 0, 5, 5));
    EXPECT_EQ(first->id, 0);
    slide.addShape(first.get());
    slide.addShape(second.get());
    // Adding the first item used up no further id, so the second gets 1.
    EXPECT_EQ(second->id, 1);

    // An item that arrives with a high id moves the counter past it; a later low id does not
    // move it back, so a new item never takes a live item's id.
    auto received = std::make_unique<Ellipse>(10, Item::StyleOutline, nullptr, QRectF());
    slide.addShape(received.get());
    auto older = std::make_unique<Ellipse>(3, Item::StyleOutline, nullptr, QRectF());
    slide.addShape(older.get());
    // One past the highest id seen: 10 + 1, although the last item added has id 3.
    EXPECT_EQ(slide.nextItemId(), 11);

    // A scene owns the items added to it; taking them out leaves the unique_ptrs as their sole
    // owners.
    for (Item *item : {static_cast<Item *>(first.get()), static_cast<Item *>(second.get()),
                       static_cast<Item *>(received.get()), static_cast<Item *>(older.get())})
        slide.removeShape(item);
}

TEST(WhiteboardScene, ShapesStayOutOfDiagramSlides)
{
    wbtest::DiagramSlide diagram;
    Ellipse ellipse(-1, Item::StyleOutline, nullptr, QRectF(0, 0, 5, 5));
    // The diagram slide turns the shape away before an id is handed out, so it keeps -1 and
    // belongs to no scene.
    diagram.addShape(&ellipse);
    EXPECT_EQ(ellipse.scene(), nullptr);
    EXPECT_EQ(ellipse.id, -1);
}

TEST(WhiteboardScene, ItemByIdSkipsHandles)
{
    Slide slide;
    Ellipse ellipse(5, Item::StyleOutline, nullptr, QRectF(0, 0, 50, 50));
    slide.addShape(&ellipse);
    // The handle enters the scene through its constructor, so the lookups below run with a
    // graphics item present that is not an Item.
    auto *handle = new ItemHandle(&slide, ItemHandle::HandleTopLeft, ItemHandle::HandleShapeSquare);
    handle->setHandleRect(QRectF(0, 0, 7.5, 7.5), 0);
    EXPECT_EQ(slide.itemById(5), &ellipse);
    EXPECT_EQ(slide.itemById(6), nullptr);
    // -1 marks an item that has no id yet, so a lookup of it must find nothing.
    EXPECT_EQ(slide.itemById(-1), nullptr);
    EXPECT_EQ(slide.toItem(handle), nullptr);
    slide.removeShape(&ellipse);
    // Deleted while the slide still exists; a graphics item takes itself out of its scene when it
    // is destroyed.
    delete handle;
}

TEST(WhiteboardScene, ShapeOperationsApplyOnlyToTheirKinds)
{
    CountingSlide slide;
    Line line(1, Item::StyleLine, nullptr, QLineF(0, 0, 10, 10));
    Polygon polygon(2, Item::StyleOutline, nullptr, QPolygonF(QList<QPointF>{{0, 0}, {5, 5}}));
    slide.addShape(&line);
    slide.addShape(&polygon);

    // A polygon meant for a line is dropped early, without a handle refresh.
    slide.setShapePolygon(&line, QPolygonF(QList<QPointF>{{1, 1}}));
    EXPECT_EQ(slide.handleRefreshes, 0);
    // setShapeLine() differs: on the wrong kind, and on null below, it changes no shape but still
    // refreshes the handles.
    slide.setShapeLine(&polygon, QLineF(0, 0, 1, 1));
    EXPECT_EQ(slide.handleRefreshes, 1);
    EXPECT_EQ(polygon.polygon(), QPolygonF(QList<QPointF>{{0, 0}, {5, 5}}));
    slide.setShapeLine(nullptr, QLineF());
    EXPECT_EQ(slide.handleRefreshes, 2);
    slide.setShapeLine(&line, QLineF(1, 2, 3, 4));
    EXPECT_EQ(line.line(), QLineF(1, 2, 3, 4));
    slide.setShapeClosed(&polygon, true);
    EXPECT_TRUE(polygon.isClosed());
    // The point passed with the angle becomes the saved position, so both change in one call.
    slide.setShapeRotation(&polygon, 45, QPointF(7, 8));
    EXPECT_EQ(polygon.rotation(), 45);
    EXPECT_EQ(polygon.savedPos().toPointF(), QPointF(7, 8));

    // Both shapes live on the stack, so the scene must give them up before the test ends.
    slide.removeShape(&line);
    slide.removeShape(&polygon);
}

TEST(WhiteboardScene, SlideInfoIsApplied)
{
    FakeWindow window;
    Slide slide(&window);
    // The empty rectangle is there to be ignored: the slide keeps its 800 by 600.
    slide.setSlideInfo({{"position", 2}, {"name", "Plan"}, {"slideRect", QRectF(0, 0, 0, 0)}});
    slide.applySlideInfo(3);
    EXPECT_EQ(slide.sceneRect(), QRectF(0, 0, 800, 600));
    // The 3 passed to applySlideInfo() leads both calls; the move to position 2 comes before the
    // rename.
    EXPECT_EQ(window.calls, QStringList({"move 3 7 2", "rename 3 7 Plan"}));

    slide.setSlideInfo({{"slideRect", QRectF(0, 0, 300, 200)}});
    slide.applySlideInfo(3);
    EXPECT_EQ(slide.sceneRect(), QRectF(0, 0, 300, 200));
    // Applying slide info must not make the slide look modified, so the saved count has to match
    // the stack.
    EXPECT_EQ(slide.savedCommandCount(), slide.undoStack()->count());
}

TEST(WhiteboardScene, SlideRectangleIsCappedAndFinite)
{
    Slide slide;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One side that is not a number rejects the whole rectangle, the good height of 100 included.
    slide.setSlideRect(QRectF(0, 0, nan, 100));
    EXPECT_EQ(slide.sceneRect(), QRectF(0, 0, 800, 600));
    // Each side is capped by itself: the width comes down to the limit and the height stays 50.
    slide.setSlideRect(QRectF(0, 0, 100000, 50));
    EXPECT_EQ(slide.sceneRect(), QRectF(0, 0, kMaxPictureSide, 50));
    const QPixmap picture = slide.renderToPixmap();
    EXPECT_LE(picture.width(), kMaxPictureSide);

    // The constructor applies the same cap, so a slide cannot start out larger than setSlideRect()
    // allows.
    Slide huge(nullptr, nullptr, QRectF(0, 0, 1e9, 1e9));
    EXPECT_EQ(huge.sceneRect().size(), QSizeF(kMaxPictureSide, kMaxPictureSide));
}

namespace {

// The part `source` of the slide drawn into a picture of `size`, as a view or a thumbnail draws it.
QImage drawn(GraphicsScene &slide, const QRectF &source, const QSize &size)
{
    // An alpha channel and a transparent fill let a test tell, by an alpha of 0, where the slide
    // drew nothing.
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Ignoring the aspect ratio maps `source` exactly onto the picture, so pixel positions can be
    // worked out by hand.
    slide.render(&painter, QRectF(picture.rect()), source, Qt::IgnoreAspectRatio);
    // The painter has to finish with the picture before it is returned.
    painter.end();
    return picture;
}

// A picture of two by two pixels: red, green on top; blue, yellow below.
QByteArray quadrants()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::green);
    image.setPixelColor(0, 1, Qt::blue);
    image.setPixelColor(1, 1, Qt::yellow);
    QByteArray bytes;
    // The buffer writes straight into `bytes`. PNG is lossless, so the four colours come back
    // exactly.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(WhiteboardScene, BackgroundFollowsTheSlideRectangle)
{
    FakeWorkbook workbook;
    workbook.cache.insert(4, pngBytes(100, 50, Qt::red));
    workbook.cache.insert(5, QByteArray("not a picture"));
    Slide slide(nullptr, &workbook);
    // The style is set before the picture here; further down it changes with the picture in place
    // and still takes effect.
    slide.setBackgroundStyle(GraphicsScene::BackgroundStretched);
    slide.setBackgroundImage(4);
    QImage shown = drawn(slide, QRectF(0, 0, 800, 600), QSize(800, 600));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(790, 590), QColor(Qt::red));

    // The picture is not set again after the resize: the background has to follow the new
    // rectangle by itself.
    slide.setSlideRect(QRectF(0, 0, 400, 300));
    EXPECT_EQ(slide.backgroundImageKey(), 4);
    shown = drawn(slide, QRectF(0, 0, 400, 300), QSize(400, 300));
    EXPECT_EQ(shown.pixelColor(390, 290), QColor(Qt::red));

    // Fitted: 400 by 200, in the middle of the slide's height.
    slide.setBackgroundStyle(GraphicsScene::BackgroundScaled);
    shown = drawn(slide, QRectF(0, 0, 400, 300), QSize(400, 300));
    // The 100 by 50 picture grows by the smaller of 400 / 100 = 4 and 300 / 50 = 6, to 400 by 200.
    // That leaves 50 empty rows above and below, so rows 40 and 260 are transparent while 60 and
    // 240 are red.
    EXPECT_EQ(shown.pixelColor(200, 40).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(200, 60), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(390, 240), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(200, 260).alpha(), 0);

    // A picture that is not there (yet) or does not decode shows nothing but keeps its id: the
    // slide still uses it, and a file read in order names it before it arrives.
    for (int key : {5, 99}) {
        slide.setBackgroundImage(key);
        EXPECT_EQ(slide.backgroundImageKey(), key);
        EXPECT_TRUE(slide.backgroundPixmap().isNull());
    }
    workbook.cache.insert(99, pngBytes(100, 50, Qt::blue));
    // Setting the id the slide already has must look in the cache again; skipping an equal id
    // would leave the slide blank.
    slide.setBackgroundImage(slide.backgroundImageKey());  // as the workbook does on arrival
    shown = drawn(slide, QRectF(0, 0, 400, 300), QSize(400, 300));
    EXPECT_EQ(shown.pixelColor(200, 150), QColor(Qt::blue));
    slide.setBackgroundImage(-1);
    EXPECT_EQ(slide.backgroundImageKey(), -1);
    EXPECT_TRUE(slide.backgroundPixmap().isNull());
}

// A few bytes name a background for the largest slide: the picture is kept as it came, whatever
// its style, and each part of the slide shows the part of the picture that lands there.
TEST(WhiteboardScene, ABackgroundOfTheLargestSlideKeepsItsPictureSize)
{
    FakeWorkbook workbook;
    workbook.cache.insert(4, quadrants());
    const int side = kMaxPictureSide, half = kMaxPictureSide / 2;
    Slide slide(nullptr, &workbook, QRectF(0, 0, side, side));
    // Stretched, each picture pixel covers a quarter of the slide; scaled gives the same here, as
    // slide and picture are both square. Tiles repeat every two pixels from the origin, so an odd
    // column and an even row show green. Centred, the picture spans one pixel either side of the
    // middle, and the point left of and below it is blue. Not scaled, it sits at the origin.
    struct Row
    {
        int style;
        QPointF at;  // a point of the slide
        QColor colour;
    } rows[] = {
        {GraphicsScene::BackgroundStretched, QPointF(10, 10), Qt::red},
        {GraphicsScene::BackgroundStretched, QPointF(half + 10, 10), Qt::green},
        {GraphicsScene::BackgroundStretched, QPointF(10, side - 10), Qt::blue},
        {GraphicsScene::BackgroundStretched, QPointF(side - 10, side - 10), Qt::yellow},
        {GraphicsScene::BackgroundScaled, QPointF(10, side - 10), Qt::blue},
        {GraphicsScene::BackgroundScaled, QPointF(side - 10, 10), Qt::green},
        {GraphicsScene::BackgroundTiled, QPointF(0.5, 0.5), Qt::red},
        {GraphicsScene::BackgroundTiled, QPointF(half + 1.5, half + 0.5), Qt::green},
        {GraphicsScene::BackgroundTiled, QPointF(side - 4.5, side - 4.5), Qt::yellow},
        {GraphicsScene::BackgroundCentered, QPointF(half - 0.5, half + 0.5), Qt::blue},
        {GraphicsScene::BackgroundNotScaled, QPointF(1.5, 0.5), Qt::green},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "style " << row.style << " at " << row.at.x() << ","
                                        << row.at.y());
        slide.setBackgroundStyle(row.style);
        slide.setBackgroundImage(4);
        // Still two by two: scaling happens while drawing, so no picture as large as the slide is
        // held.
        EXPECT_EQ(slide.backgroundPixmap().size(), QSize(2, 2));
        // A view's part of the slide, one picture pixel per slide pixel.
        const QPointF corner(std::floor(row.at.x()), std::floor(row.at.y()));
        // Draws a single slide pixel, which keeps the check small at any slide size.
        const QImage shown = drawn(slide, QRectF(corner, QSizeF(1, 1)), QSize(1, 1));
        EXPECT_EQ(shown.pixelColor(0, 0), row.colour);
    }
}

TEST(WhiteboardScene, ThumbnailIsSmallPng)
{
    // The longer side becomes 64 and the other follows in proportion: 600 * 64 / 800 = 48, and 300
    // * 64 / 900 = 21.3, cut to 21.
    struct Row
    {
        QRectF slide;
        QSize expected;
    } rows[] = {
        {QRectF(0, 0, 800, 600), QSize(64, 48)},
        {QRectF(0, 0, 300, 900), QSize(21, 64)},
        {QRectF(0, 0, 16384, 16384), QSize(64, 64)},
    };
    for (const Row &row : rows) {
        Slide slide(nullptr, nullptr, row.slide);
        const QByteArray png = slide.thumbnailPng();
        // The first four bytes of the PNG signature.
        ASSERT_TRUE(png.startsWith("\x89PNG"));
        QImage image;
        ASSERT_TRUE(image.loadFromData(png, "PNG"));
        EXPECT_EQ(image.size(), row.expected);
    }
}

TEST(WhiteboardScene, ZoomFactorLimits)
{
    Slide slide;
    GraphicsView view(nullptr, nullptr, &slide, "s");
    // Pairs of the factor asked for and the factor expected. The limits 0.15 and 400 are
    // themselves allowed; outside them, or for a value that is no number, the zoom goes to 1 and
    // not to the nearer limit.
    const double cases[][2] = {{0.1, 1.0}, {400.5, 1.0}, {0.15, 0.15}, {400, 400},
                               {std::numeric_limits<double>::quiet_NaN(), 1.0}, {2.0, 2.0}};
    for (const auto &c : cases) {
        slide.setZoomFactor(c[0]);
        EXPECT_EQ(slide.zoomFactor(), c[1]) << c[0];
        // The view has to follow the scene: m11 is its horizontal scale.
        EXPECT_DOUBLE_EQ(view.transform().m11(), c[1]) << c[0];
    }
}

TEST(WhiteboardScene, ControlWheelStepsThroughPresets)
{
    // `current` and `expected` are positions in the zoom list built below: 0 to 4 are percentages
    // and 5 to 7 the fit entries. Stepping up from 4 stays there and does not run on into "Width",
    // and Control together with Shift does not zoom.
    struct Row
    {
        int current;
        int delta;
        int expected;
        Qt::KeyboardModifiers modifiers;
    } rows[] = {
        {2, 120, 3, Qt::ControlModifier},
        {2, -120, 1, Qt::ControlModifier},
        {0, -120, 0, Qt::ControlModifier},
        {4, 120, 4, Qt::ControlModifier},
        {2, 0, 2, Qt::ControlModifier},
        {2, 120, 2, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const Row &row : rows) {
        FakeWindow window;
        for (int percent : {25, 50, 100, 150, 200})
            window.zoomEntries.append({QStringLiteral("%1%").arg(percent), percent});
        for (const char *fit : {"Width", "Height", "Window"})
            window.zoomEntries.append({QString::fromLatin1(fit), QVariant()});
        window.zoomCurrent = row.current;
        Slide slide(&window);
        sendWheel(slide, row.delta, row.modifiers);
        EXPECT_EQ(window.zoomCurrent, row.expected) << row.current << " " << row.delta;
        // Stepping changes the choice and leaves the list itself as it was.
        ASSERT_EQ(window.zoomEntries.size(), 8);
        EXPECT_EQ(window.zoomEntries.last().first, QStringLiteral("Window"));
    }
}

TEST(WhiteboardScene, ContentsRectangle)
{
    Slide slide;
    // An empty slide reports 24 by 16, the least contents size.
    EXPECT_EQ(slide.contentsRect(), QRectF(0, 0, 24, 16));
    Ellipse ellipse(1, Item::StyleOutline, nullptr, QRectF(100, 100, 50, 50));
    slide.addShape(&ellipse);
    slide.moveShape(&ellipse, QPointF(200, 0));
    // The right edge is 200 + 100 + 50 = 350. The rectangle starts at the slide's origin, not at
    // the shape's left edge of 300.
    EXPECT_EQ(slide.contentsRect(), QRectF(0, 0, 350, 150));
    slide.removeShape(&ellipse);
}

TEST(WhiteboardScene, ChoosingAToolOtherThanSelectClearsTheSelection)
{
    Slide slide;
    DocumentView view(nullptr, nullptr, &slide, "s");
    Ellipse ellipse(1, Item::StyleOutline, nullptr, QRectF(0, 0, 50, 50));
    slide.addShape(&ellipse);
    ellipse.setSelected(true);
    // The select tool keeps the selection and lets a drag on the view draw a rubber band; the
    // ellipse tool below ends both.
    slide.slotCurrentToolChanged(Item::ItemSelect, Item::StyleOutline);
    EXPECT_TRUE(ellipse.isSelected());
    EXPECT_EQ(view.dragMode(), QGraphicsView::RubberBandDrag);
    slide.slotCurrentToolChanged(Item::ItemEllipse, Item::StyleOutline);
    EXPECT_FALSE(ellipse.isSelected());
    EXPECT_EQ(view.dragMode(), QGraphicsView::NoDrag);
    slide.removeShape(&ellipse);
}

// A selected text marches its outline like the shapes do: the timer runs on the text item's
// own object, the one that receives its timer events.
TEST(WhiteboardScene, SelectedTextOutlineMarches)
{
    Slide slide;
    Text text(1, QStringLiteral("<p>note</p>"), &slide);
    slide.addShape(&text);
    text.setSelected(true);
    const int offset = text.dashOffset();
    // The offset moves on timer events, so the check has to keep the event loop running; it goes
    // on as soon as the offset differs.
    QTRY_VERIFY_WITH_TIMEOUT(text.dashOffset() != offset, 30000);
    text.setSelected(false);
    slide.removeShape(&text);
}

TEST(WhiteboardScene, LargeSelectionsStopAnimating)
{
    Slide slide;
    std::vector<std::unique_ptr<Ellipse>> items;
    // Nine items: selected together they are too many to animate, while one alone does, as the
    // first checks show.
    for (int i = 0; i < 9; ++i) {
        items.push_back(std::make_unique<Ellipse>(i, Item::StyleOutline, nullptr, QRectF(i * 10, 0, 5, 5)));
        slide.addShape(items.back().get());
    }
    items.front()->setSelected(true);
    EXPECT_TRUE(items.front()->isAnimating());
    const int offset = items.front()->dashOffset();
    QTRY_VERIFY_WITH_TIMEOUT(items.front()->dashOffset() != offset, 30000);

    slide.selectAll();
    // Polled item by item, since the animations need not have stopped when selectAll() returns.
    for (auto &item : items)
        QTRY_VERIFY_WITH_TIMEOUT(!item->isAnimating(), 30000);
    // Reselecting one item restarts its animation.
    items.front()->setSelected(false);
    // setSelected(true) does nothing on an item already selected, hence the deselection before it.
    // The other eight are still selected, yet this one animates again.
    items.front()->setSelected(true);
    EXPECT_TRUE(items.front()->isAnimating());
    for (auto &item : items)
        slide.removeShape(item.get());
}
