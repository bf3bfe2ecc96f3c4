// Item handles and slide views: grips report the mouse above every item, views filter input
// on read-only slides, the space bar pans and then hands editing back.

#include "wbfakes.h"

#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/itemhandle.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace ZB;
using wbtest::FakeWindow;
using wbtest::Slide;

namespace {

// Counts what reaches the slide.
class RecordingSlide : public Slide
{
public:
    using Slide::Slide;
    // These count what gets through the view's filter to the scene. An event the view holds back
    // leaves its counter unchanged.
    int presses = 0, moves = 0, doubleClicks = 0, keys = 0;

protected:
    // Counts first and then forwards, so the slide behaves as it would without the counting. The
    // three handlers below do the same.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        Slide::mousePressEvent(event);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++moves;
        Slide::mouseMoveEvent(event);
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++doubleClicks;
        Slide::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        Slide::keyPressEvent(event);
    }
};

} // namespace

TEST(WhiteboardHandles, KindsShapesAndCursors)
{
    struct Row
    {
        // Kept as an int because the constructor takes the kind as a number, which also allows the
        // plain 1 used further down.
        int kind;
        Qt::CursorShape cursor;
    } rows[] = {
        {ItemHandle::HandleTopLeft, Qt::SizeFDiagCursor},  {ItemHandle::HandleBottomRight, Qt::SizeFDiagCursor},
        {ItemHandle::HandleTopRight, Qt::SizeBDiagCursor}, {ItemHandle::HandleBottomLeft, Qt::SizeBDiagCursor},
        {ItemHandle::HandleTop, Qt::SizeVerCursor},        {ItemHandle::HandleBottom, Qt::SizeVerCursor},
        {ItemHandle::HandleRight, Qt::SizeHorCursor},      {ItemHandle::HandleLeft, Qt::SizeHorCursor},
        {ItemHandle::HandlePoint, Qt::PointingHandCursor},
    };
    for (const Row &row : rows) {
        ItemHandle handle(nullptr, row.kind, ItemHandle::HandleShapeSquare);
        // An item without a cursor of its own still answers cursor() with a default one, so the
        // shape means something only once hasCursor() holds.
        ASSERT_TRUE(handle.hasCursor()) << row.kind;
        EXPECT_EQ(handle.cursor().shape(), row.cursor) << row.kind;
    }
    ItemHandle unused(nullptr, 1, ItemHandle::HandleShapeEllipse);
    EXPECT_FALSE(unused.hasCursor());
    // The rotate handle uses a picture as its cursor, so Qt reports BitmapCursor rather than one
    // of the standard shapes.
    ItemHandle rotate(nullptr, ItemHandle::HandleRotate, ItemHandle::HandleShapeEllipse);
    ASSERT_TRUE(rotate.hasCursor());
    EXPECT_EQ(rotate.cursor().shape(), Qt::BitmapCursor);

    EXPECT_EQ(rotate.type(), 1);
    // The high z value puts the handle above items with lower values, so the mouse finds it first.
    // It is neither selectable nor movable for Qt, because it reports the mouse through its
    // signals instead of being dragged by the scene.
    EXPECT_EQ(rotate.zValue(), 10000.0);
    EXPECT_FALSE(rotate.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(rotate.flags() & QGraphicsItem::ItemIsMovable);

    // The handle keeps a 7 by 7 square around the centre of the given rectangle. The centre here
    // is (13.75, 23.75), and taking off 3.5 gives (10.25, 20.25).
    rotate.setHandleRect(QRectF(10, 20, 7.5, 7.5), 30);
    EXPECT_EQ(rotate.rect(), QRectF(10.25, 20.25, 7, 7));
    EXPECT_EQ(rotate.rotation(), 30);
    // An empty rectangle works as a point: 40 - 3.5 = 36.5 on both axes, with the size still 7 by
    // 7.
    rotate.setHandleRect(QRectF(40, 40, 0, 0), 0);
    EXPECT_EQ(rotate.rect(), QRectF(36.5, 36.5, 7, 7));
}

TEST(WhiteboardHandles, RotateLineOnlyWithAnAnchor)
{
    // Paints a new slide holding just one rotate handle. Source and target rectangles are equal,
    // so scene coordinates are pixel coordinates in the returned image.
    auto paintHandle = [](const QPointF &anchor) {
        Slide slide(nullptr, nullptr, QRectF(0, 0, 60, 60));
        auto *handle = new ItemHandle(&slide, ItemHandle::HandleRotate, ItemHandle::HandleShapeEllipse);
        handle->setHandleRect(QRectF(5, 5, 7.5, 7.5), 0);
        handle->setAnchorPoint(anchor);
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        slide.render(&painter, QRectF(0, 0, 60, 60), QRectF(0, 0, 60, 60));
        painter.end();
        // The handle is deleted while its slide still exists. It leaves the scene on the way, so
        // the slide does not delete it a second time.
        delete handle;
        return image;
    };
    const QImage without = paintHandle(QPointF(0, 0));
    // The handle's centre is (8.75, 8.75), so a line to the anchor at (40, 40) runs along the
    // diagonal and crosses (30, 30), well outside the handle's own square.
    const QImage with = paintHandle(QPointF(40, 40));
    EXPECT_EQ(without.pixel(30, 30), qRgb(255, 255, 255));
    EXPECT_NE(with.pixel(30, 30), qRgb(255, 255, 255));
}

TEST(WhiteboardHandles, ClickOnAnItemUnderAHandleReachesTheHandle)
{
    Slide slide(nullptr, nullptr, QRectF(0, 0, 200, 200));
    GraphicsView view(nullptr, nullptr, &slide, "s");
    view.resize(300, 300);
    view.show();
    Ellipse ellipse(1, Item::StyleFilled, nullptr, QRectF(0, 0, 100, 100));
    slide.addShape(&ellipse);
    auto *handle = new ItemHandle(&slide, ItemHandle::HandleBottomRight, ItemHandle::HandleShapeSquare);
    // The centre is 46.25 + 3.75 = 50 on both axes, the middle of the ellipse, so the press at
    // (50, 50) has both items under it.
    handle->setHandleRect(QRectF(46.25, 46.25, 7.5, 7.5), 0);
    QSignalSpy clicked(handle, &ItemHandle::handleClicked);
    QSignalSpy moved(handle, &ItemHandle::handleMoved);
    QSignalSpy released(handle, &ItemHandle::handleReleased);

    const QPoint at = view.mapFromScene(QPointF(50, 50));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    // Built by hand so that the event says the left button is held: a move changes no button,
    // hence NoButton, but the held buttons are LeftButton. sendEvent delivers it at once, so the
    // spies can be read straight afterwards.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(5, 5)), view.viewport()->mapToGlobal(QPointF(at + QPoint(5, 5))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at + QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(released.count(), 1);
    // The ellipse would have been selected had the press gone on to it. The handle keeps the press
    // for itself.
    EXPECT_FALSE(ellipse.isSelected());
    // The ellipse lives on the stack, so it is taken out of the slide before either of them is
    // destroyed.
    slide.removeShape(&ellipse);
    delete handle;
}

// Each row sends the same input. With input enabled everything arrives, with input off only moves
// do, and pointer mode lets the press through as well while double clicks and keys stay blocked.
TEST(WhiteboardViews, ReadOnlySlidesTakeOnlyPointerInput)
{
    struct Row
    {
        bool inputEnabled;
        bool pointerMode;
        int presses, doubleClicks, keys;
    } rows[] = {
        {true, false, 1, 1, 1},
        {false, false, 0, 0, 0},
        {false, true, 1, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.inputEnabled << row.pointerMode);
        FakeWindow window;
        window.pointerMode = row.pointerMode;
        RecordingSlide slide(&window, nullptr, QRectF(0, 0, 200, 200));
        DocumentView view(&window, nullptr, &slide, "s");
        view.setInputEnabled(row.inputEnabled);
        view.resize(300, 300);
        view.show();
        // Two different positions make sure that the mouse really moves. Only "more than none" is
        // checked later, because the exact number of moves is not the point.
        QTest::mouseMove(view.viewport(), QPoint(20, 20));
        QTest::mouseMove(view.viewport(), QPoint(30, 30));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        // Keys go to the view itself while mouse events go to its viewport, which is how a Qt
        // scroll area receives them.
        QTest::keyClick(&view, Qt::Key_A);
        EXPECT_GT(slide.moves, 0);
        EXPECT_EQ(slide.presses, row.presses);
        EXPECT_EQ(slide.doubleClicks, row.doubleClicks);
        EXPECT_EQ(slide.keys, row.keys);
    }
}

TEST(WhiteboardViews, SpaceBarPansAndHandsEditingBack)
{
    // The slide is much larger than the 300 pixel view, so the scroll bars have room to move. On a
    // slide that fits, the drag below could not scroll.
    RecordingSlide slide(nullptr, nullptr, QRectF(0, 0, 2000, 2000));
    DocumentView view(nullptr, nullptr, &slide, "s");
    view.resize(300, 300);
    view.show();
    view.setSceneRect(slide.sceneRect());

    // Only the press is sent, so the bar counts as held until keyRelease. Meanwhile input is
    // switched off, which keeps the drag away from the slide.
    QTest::keyPress(&view, Qt::Key_Space);
    EXPECT_TRUE(view.isSpacePanning());
    EXPECT_FALSE(view.isInputEnabled());
    EXPECT_EQ(view.dragMode(), QGraphicsView::ScrollHandDrag);

    // A drag while the space bar is held scrolls and never reaches the slide.
    const int before = view.horizontalScrollBar()->value();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(200, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 200), view.viewport()->mapToGlobal(QPointF(150, 200)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(150, 200));
    // Dragging from x = 200 to x = 150 pulls the content 50 pixels to the left, which moves the
    // scroll bar forward by the same 50.
    EXPECT_EQ(view.horizontalScrollBar()->value(), before + 50);
    EXPECT_EQ(slide.presses, 0);

    QTest::keyRelease(&view, Qt::Key_Space);
    EXPECT_FALSE(view.isSpacePanning());
    EXPECT_TRUE(view.isInputEnabled());
    EXPECT_EQ(view.dragMode(), QGraphicsView::NoDrag);
    // The count was still 0 after the drag, so this click alone makes it 1 and proves that editing
    // works again, not just that the flags are back.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(slide.presses, 1);
}

TEST(WhiteboardViews, SetupAndDisabledBackground)
{
    Slide slide;
    GraphicsView plain(nullptr, nullptr, &slide, "one");
    EXPECT_EQ(plain.dragMode(), QGraphicsView::RubberBandDrag);
    EXPECT_EQ(plain.alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_TRUE(plain.renderHints() & QPainter::SmoothPixmapTransform);
    // A view that is disabled keeps the background of an active one, so a slide does not turn
    // grey.
    EXPECT_EQ(plain.palette().color(QPalette::Disabled, QPalette::Base),
              plain.palette().color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(plain.graphicsScene(), &slide);

    DocumentView document(nullptr, nullptr, &slide, "two");
    // Both views share one slide but differ in set-up: this one has no rubber band, and its mouse
    // tracking delivers moves while no button is held. The first view stays the one attached
    // first.
    EXPECT_EQ(document.dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(document.viewport()->hasMouseTracking());
    EXPECT_EQ(slide.firstView(), &plain);
}
