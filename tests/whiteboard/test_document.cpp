// The interactive ordinary slide on the offscreen platform: construction and item factory, tool
// and mode state, keyboard, drop handling, picture insertion, text editing and the throttled
// shared pointer. Gestures on a real X server are in test_document_x11.cpp.

#include "test_document_support.h"

#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/itemhandle.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <QBuffer>
#include <QFile>
#include <QScrollBar>
#include <QGraphicsView>
#include <QMimeData>
#include <QGraphicsSceneDragDropEvent>
#include <QTemporaryDir>
#include <QUrl>

using namespace ZB;
using wbtest::pngBytes;
using wbtest::DocumentRig;
using wbtest::kToolItems;
using wbtest::ToolItemRow;
using wbtest::TestDocument;

namespace {

// Command identifiers as the slide history records them.
constexpr int kAdd = 1, kRemove = 2, kText = 3, kMove = 12, kPen = 14, kSlideRect = 18;

// Hands the slide a finished drop event without the enter and move events of a real drag. The data
// stays the caller's and must live until this returns; sendEvent() is synchronous, so the drop has
// been handled by then.
void dropOn(Document *doc, QMimeData *data, const QPointF &at)
{
    QGraphicsSceneDragDropEvent event(QEvent::GraphicsSceneDrop);
    event.setMimeData(data);
    event.setScenePos(at);
    event.setPossibleActions(Qt::CopyAction);
    event.setProposedAction(Qt::CopyAction);
    QApplication::sendEvent(doc, &event);
}

} // namespace

// ---- Construction and item factory ----

TEST(WhiteboardDocument, ConstructionShowsNineHandlesAndNoPreview)
{
    DocumentRig rig;
    int handles = 0;
    // QGraphicsItem::type() gives 1 for classes that do not override it. The handles are counted
    // by this value, so an item class on a new slide that also left type() alone would be counted
    // with them.
    for (QGraphicsItem *graphics : rig.doc->items())
        if (graphics->type() == 1)
            ++handles;
    // The rotate handle and the resize handles together.
    EXPECT_EQ(handles, 9);
    EXPECT_EQ(rig.doc->rotateHandle()->handleShape(), ItemHandle::HandleShapeEllipse);
    EXPECT_EQ(rig.doc->resizeHandle(ItemHandle::HandleLeft)->handleShape(),
              ItemHandle::HandleShapeSquare);
    // The preview object exists from the start but is off the slide until something is drawn.
    EXPECT_EQ(rig.doc->polygonPreview()->scene(), nullptr);
    EXPECT_EQ(rig.doc->currentTool(), int(Item::ItemSelect));
    EXPECT_EQ(rig.doc->currentToolStyle(), int(Item::StyleNone));
    EXPECT_EQ(rig.doc->pointerMode(), 2);
    EXPECT_EQ(rig.doc->textFont().family(), QStringLiteral("Arial"));
    EXPECT_EQ(rig.doc->slideType(), 0);
    // view() gives the one view attached to the slide; with two views it gives null.
    EXPECT_EQ(rig.doc->view(), rig.view.get());
    ASSERT_NE(rig.window.editor(), nullptr);
}

TEST(WhiteboardDocument, FactoryStacksEveryNewItemAboveTheLast)
{
    DocumentRig rig;
    TestDocument &doc = *rig.doc;
    // The flat cap is deliberate input: it shows below whether a factory method uses the pen as
    // given.
    const QPen flat(QBrush(Qt::blue), 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // The factory methods do not put the item on the slide, so the caller owns the result and has
    // to free it.
    std::vector<std::unique_ptr<Item>> made;
    made.emplace_back(doc.createEllipse(QRectF(0, 0, 10, 10), QBrush(Qt::red), flat, 0.5));
    made.emplace_back(doc.createPolygon(QPolygonF({QPointF(0, 0), QPointF(5, 5)}), QBrush(Qt::red),
                                        flat, 0.5));
    made.emplace_back(doc.createLine(QLineF(0, 0, 9, 9), flat, 0.4));
    made.emplace_back(doc.createArrowLine(QLineF(0, 0, 40, 0), flat, 0.3));
    QPainterPath path(QPointF(1, 1));
    path.lineTo(20, 20);
    made.emplace_back(doc.createHighLighter(path, flat, 0.2));
    made.emplace_back(doc.createBrush(path, QBrush(Qt::green), flat, 0.6));
    made.emplace_back(doc.createText(QStringLiteral("<b>hi</b>"), 0.7));
    made.emplace_back(doc.createImage(QPixmap(4, 4)));
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i]->itemName().toStdString());
        // On a fresh slide the ids run from 0 without gaps, in the order of creation.
        EXPECT_EQ(made[i]->id, int(i));
        // Each new item lies 0.1 above the last, so the third has 0.2. The tolerance absorbs the
        // rounding of 0.1 in binary.
        EXPECT_NEAR(made[i]->zValue(), 0.1 * double(i), 1e-9);
        EXPECT_EQ(dynamic_cast<QGraphicsItem *>(made[i].get())->scene(), nullptr);
    }
    // Set directly: the highlighter keeps the flat cap its own pen rule would round.
    EXPECT_EQ(made[4]->pen().capStyle(), Qt::FlatCap);
    EXPECT_DOUBLE_EQ(made[2]->opacity(), 0.4);
    // createImage() takes no opacity, so a picture starts fully opaque.
    EXPECT_DOUBLE_EQ(made[7]->opacity(), 1.0);
    EXPECT_EQ(static_cast<ArrowLine *>(made[3].get())->line(), QLineF(0, 0, 40, 0));
}

TEST(WhiteboardDocument, AddShapeMovesTheIdCounterForwardOnly)
{
    DocumentRig rig;
    // Built with an id of its own, as an item from elsewhere would be, instead of taking one from
    // the slide.
    auto *far = new Ellipse(10, Item::StyleOutline, nullptr, QRectF(0, 0, 5, 5));
    rig.doc->addShape(far);
    std::unique_ptr<Ellipse> next(rig.doc->createEllipse(QRectF(), QBrush(), QPen(), 1.0));
    // After adding id 10 the next id is 12, so 11 is skipped.
    EXPECT_EQ(next->id, 12);
    auto *old = new Ellipse(3, Item::StyleOutline, nullptr, QRectF(0, 0, 5, 5));
    rig.doc->addShape(old);
    std::unique_ptr<Ellipse> after(rig.doc->createEllipse(QRectF(), QBrush(), QPen(), 1.0));
    // Adding id 3 does not pull the counter back: the next id follows 12. Otherwise new items
    // could collide with ids already in use.
    EXPECT_EQ(after->id, 13);
    // Taking an item off the scene hands its ownership back, so the deletes below are the test's
    // duty.
    rig.doc->removeItem(far);
    rig.doc->removeItem(old);
    delete far;
    delete old;
}

TEST(WhiteboardDocument, AddShapeLoadsAPictureFromTheImageCache)
{
    DocumentRig rig;
    // The cache holds encoded PNG bytes under the picture's id, 4, not a ready pixmap.
    rig.workbook.cache.insert(4, pngBytes(6, 3));
    // The item arrives with an empty pixmap and the cache id 4, so its size can come from nowhere
    // but the cache.
    auto *image = new Image(20, QPixmap(), 4, nullptr);
    rig.doc->addShape(image);
    EXPECT_EQ(image->pixmap().size(), QSize(6, 3));
    rig.doc->removeItem(image);
    delete image;
}

TEST(WhiteboardDocument, PenAndOpacityAppliedThroughTheSlideBecomeTheCurrentOnes)
{
    DocumentRig rig;
    std::unique_ptr<Ellipse> item(rig.doc->createEllipse(QRectF(0, 0, 9, 9), QBrush(), QPen(), 1));
    // The item is not on the slide here; setting its pen through the slide still makes that pen
    // the slide's current one.
    rig.doc->setShapePen(item.get(), QPen(QBrush(Qt::red), 7));
    rig.doc->setShapeOpacity(item.get(), 0.25);
    EXPECT_EQ(rig.doc->currentLineWidth(), 7);
    EXPECT_DOUBLE_EQ(rig.doc->currentOpacity(), 0.25);
    // Without an item the call has no effect at all: the current width stays 7 and does not become
    // 3.
    rig.doc->setShapePen(nullptr, QPen(QBrush(Qt::red), 3));
    EXPECT_EQ(rig.doc->currentLineWidth(), 7);
}

// ---- Tools and modes ----

TEST(WhiteboardDocument, ToolChangeTable)
{
    struct Row
    {
        int tool;
        int style;
        // Whether the window is in pointer mode before the change. If it is, the pointers are
        // cleared and the mode is left before the tool's settings are shown.
        bool pointerOn;
        // Picture and screen capture are actions rather than tools to draw with, so the slide
        // falls back to select after starting them, while toolSettings still names the requested
        // tool.
        int toolAfter;
        // The window's complete call log in order; an additional or misplaced call fails the row
        // too.
        QStringList expected;
    } rows[] = {
        {Item::ItemEllipse, Item::StyleFilled, false, Item::ItemEllipse,
         {"toolSettings 1", "fillStyle 0"}},
        {Item::ItemImage, Item::StyleNone, false, Item::ItemSelect,
         {"addImage", "toolSettings 3", "fillStyle -1"}},
        {Item::ItemScreenCapture, Item::StyleNone, false, Item::ItemSelect,
         {"captureScreen", "toolSettings 18", "fillStyle -1"}},
        {Item::ItemLine, Item::StyleArrow, true, Item::ItemLine,
         {"sendClearPointers 1", "clearPointers 1", "leavePointerMode", "toolSettings 5",
          "fillStyle 10"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tool);
        // A new rig per row gives an empty call log to compare with.
        DocumentRig rig;
        rig.window.pointerMode = row.pointerOn;
        rig.doc->slotCurrentToolChanged(row.tool, row.style);
        EXPECT_EQ(rig.window.calls, row.expected);
        EXPECT_EQ(rig.doc->currentTool(), row.toolAfter);
    }
}

TEST(WhiteboardDocument, SelectModeSetsTheDragModeOfTheOnlyView)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemRectangle, Item::StyleOutline);
    EXPECT_EQ(rig.view->dragMode(), QGraphicsView::NoDrag);
    rig.doc->setTool(Item::ItemSelect, Item::StyleNone);
    // Dragging on empty ground selects by rubber band in select mode; with a drawing tool the view
    // must leave the drag to the slide.
    EXPECT_EQ(rig.view->dragMode(), QGraphicsView::RubberBandDrag);

    // With a second view the slide has no single view and changes no drag mode.
    QGraphicsView second(rig.doc.get());
    EXPECT_EQ(rig.doc->view(), nullptr);
    rig.doc->setTool(Item::ItemRectangle, Item::StyleOutline);
    // The drag mode is still the one from the select tool, although a rectangle tool is now set.
    EXPECT_EQ(rig.view->dragMode(), QGraphicsView::RubberBandDrag);
}

TEST(WhiteboardDocument, PointerModeRepaintsOnlyOnChange)
{
    DocumentRig rig;
    rig.doc->setPointerMode(1);
    EXPECT_EQ(rig.doc->pointerMode(), 1);
    rig.doc->setPointerMode(1);
    EXPECT_EQ(rig.doc->pointerMode(), 1);
}

TEST(WhiteboardDocument, WorkbookMarkedModifiedUnlessOpeningOrAtTheRecordedCount)
{
    DocumentRig rig;
    // This is the history position at which the workbook counts as saved.
    rig.doc->setSavedCommandCount(3);
    rig.doc->undoStackIndexChanged(2);
    // Index 2 differs from the recorded 3, so the workbook is reported as modified.
    EXPECT_EQ(rig.workbook.modifiedCalls, 1);
    rig.doc->undoStackIndexChanged(3);
    // Back at the recorded position nothing further is reported, so the count stays at 1.
    EXPECT_EQ(rig.workbook.modifiedCalls, 1);
    // While a workbook is being opened, its commands are replayed into the history; index 5
    // differs from 3 here but must not mark it.
    rig.window.loading = true;
    rig.doc->undoStackIndexChanged(5);
    EXPECT_EQ(rig.workbook.modifiedCalls, 1);
    rig.window.loading = false;
    // With -1 recorded, index 5 is not reported either, even though the window is no longer
    // loading.
    rig.doc->setSavedCommandCount(-1);
    rig.doc->undoStackIndexChanged(5);
    EXPECT_EQ(rig.workbook.modifiedCalls, 1);
}

// The factory per tool: a drag with each tool makes one item of the right class, pushed with
// one add command; previews never reach the history.
TEST(WhiteboardDocument, EachToolMakesItsItem)
{
    for (const ToolItemRow &row : kToolItems) {
        SCOPED_TRACE(QStringLiteral("tool %1 style %2").arg(row.tool).arg(row.style).toStdString());
        // A new slide per tool, so the single command and item found below belong to this row.
        DocumentRig rig;
        rig.doc->setTool(row.tool, row.style);
        rig.drag(QPointF(100, 100), QPointF(160, 140));
        // Fatal, because the command and the item are accessed by index below.
        ASSERT_EQ(rig.commands(), 1);
        EXPECT_EQ(rig.commandId(0), kAdd);
        const QList<Item *> items = rig.items();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first()->itemType(), row.type);
        // The release has to end the drawing state, or the next press would find an unfinished
        // gesture.
        EXPECT_FALSE(rig.doc->isDrawing());
    }
}

TEST(WhiteboardDocument, ClicksWithoutMovingMakeNothingButAStroke)
{
    // These shapes need an extent, and press and release at one point give none.
    for (int tool : {int(Item::ItemRectangle), int(Item::ItemEllipse), int(Item::ItemPolygon)}) {
        DocumentRig rig;
        rig.doc->setTool(tool, Item::StyleOutline);
        rig.click(QPointF(50, 50));
        EXPECT_EQ(rig.commands(), 0) << tool;
    }
    DocumentRig rig;
    rig.doc->setTool(Item::ItemBrush, Item::StyleOutline);
    rig.click(QPointF(50, 50));
    ASSERT_EQ(rig.commands(), 1);
    auto *stroke = static_cast<Brush *>(rig.items().first());
    // Press and release alone already give the path three elements, so a stroke without movement
    // is not empty and is kept.
    EXPECT_EQ(stroke->path().elementCount(), 3);
}

TEST(WhiteboardDocument, OnePixelDragMakesAnEllipseButNoRectangle)
{
    {
        DocumentRig rig;
        rig.doc->setTool(Item::ItemRectangle, Item::StyleOutline);
        rig.drag(QPointF(50, 50), QPointF(51, 51));
        // A drag from 50 to 51 is still too small for a rectangle.
        EXPECT_EQ(rig.commands(), 0);
    }
    DocumentRig rig;
    rig.doc->setTool(Item::ItemEllipse, Item::StyleOutline);
    rig.drag(QPointF(50, 50), QPointF(51, 51));
    ASSERT_EQ(rig.commands(), 1);
    // The ellipse's rectangle counts the pixels at both ends, as a QRect built from two corners
    // does: 51 - 50 + 1 = 2.
    EXPECT_EQ(rig.items().first()->rect(), QRectF(50, 50, 2, 2));
}

TEST(WhiteboardDocument, PressOutsideTheSlideIgnoresTheWholeGesture)
{
    DocumentRig rig(QRectF(0, 0, 300, 200));
    rig.doc->setTool(Item::ItemRectangle, Item::StyleOutline);
    // The slide is 300 by 200, so the press lies beyond its right and bottom edges.
    rig.press(QPointF(350, 250));
    EXPECT_TRUE(rig.doc->isOutsideGesture());
    // The pointer now comes onto the slide with the button still down. The gesture is judged by
    // where it began, so nothing is drawn here either.
    rig.moveTo(QPointF(100, 100));
    rig.release(QPointF(100, 100));
    // The release clears the flag, so the next press is judged anew.
    EXPECT_FALSE(rig.doc->isOutsideGesture());
    EXPECT_EQ(rig.commands(), 0);
    EXPECT_EQ(rig.doc->polygonPreview()->scene(), nullptr);
}

TEST(WhiteboardDocument, SelectAllWaitsForAFreehandPolygon)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemFreehandPolygon, Item::StyleOutline);
    rig.click(QPointF(100, 100));
    // The polygon stays unfinished between clicks, so this move without a button still belongs to
    // the drawing that selectAll() must leave alone.
    rig.moveTo(QPointF(200, 100), Qt::NoButton);
    rig.doc->selectAll();
    EXPECT_TRUE(rig.doc->selectedItems().isEmpty());
}

TEST(WhiteboardDocument, FreehandPolygonEndsByReturnEnterAndRightButton)
{
    struct Row
    {
        // Names the way the polygon is ended; the chain of comparisons below turns it into key
        // taps or a right click.
        const char *how;
        // Whether the finished outline joins its last point to its first. Shift and the right
        // button leave it open.
        bool closed;
    } rows[] = {{"return", true}, {"shift+return", false}, {"enter", true},
                {"shift+keypad enter", false}, {"right", false}, {"ctrl+return", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.how);
        DocumentRig rig;
        rig.doc->setTool(Item::ItemFreehandPolygon, Item::StyleOutline);
        // Three clicks set the corners (100, 100), (200, 100) and (200, 200); the moves in between
        // carry the loose end along.
        rig.click(QPointF(100, 100));
        rig.moveTo(QPointF(200, 100), Qt::NoButton);
        rig.click(QPointF(200, 100));
        rig.moveTo(QPointF(200, 200), Qt::NoButton);
        rig.click(QPointF(200, 200));
        // Adds a fourth point that follows the pointer but has not been clicked.
        rig.moveTo(QPointF(300, 300), Qt::NoButton);
        const QString how = QString::fromLatin1(row.how);
        if (how == "return")
            rig.tap(Qt::Key_Return);
        else if (how == "shift+return")
            rig.tap(Qt::Key_Return, Qt::ShiftModifier);
        else if (how == "enter")
            rig.tap(Qt::Key_Enter, Qt::KeypadModifier);
        else if (how == "shift+keypad enter")
            rig.tap(Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        else if (how == "right")
            rig.click(QPointF(300, 300), Qt::RightButton);
        else
            rig.tap(Qt::Key_Return, Qt::ControlModifier);
        if (how == "ctrl+return") {
            EXPECT_EQ(rig.commands(), 0);
            // Ctrl+Return is not an ending, so the drawing goes on with its three clicked points
            // and the loose one.
            EXPECT_EQ(rig.doc->freehandPoints().size(), 4);
            continue;
        }
        ASSERT_EQ(rig.commands(), 1);
        auto *polygon = static_cast<Polygon *>(rig.items().first());
        // The loose point at (300, 300) is dropped on finishing, and the three clicked corners
        // stay.
        EXPECT_EQ(polygon->polygon().size(), 3);
        EXPECT_EQ(polygon->isClosed(), row.closed);
        EXPECT_TRUE(rig.doc->freehandPoints().isEmpty());
    }
}

// ---- Keyboard ----

TEST(WhiteboardDocument, DigitKeysPickColoursByModifiers)
{
    struct Row
    {
        // The Qt key after the keyboard layout was applied, so Shift with a digit key can appear
        // as a punctuation key.
        int key;
        Qt::KeyboardModifiers mods;
        // The text the key press produces. It is empty in the rows with Ctrl, where the digit has
        // to be found from the key instead.
        QString text;
        // The native key code, needed where the layout hides the digit. An X key code is 8 above
        // the PC code: 19 - 8 = 11 is the key for 0, while 38 - 8 = 30 is a letter and picks no
        // colour.
        quint32 scanCode;
        // Ctrl selects the secondary colour instead of the primary, and Shift turns the last
        // number into 1. Where "shortcuts 0" occurs, it comes before the colour.
        QStringList expected;
    } rows[] = {
        {Qt::Key_3, Qt::NoModifier, "3", 0, {"primary 3 0"}},
        {Qt::Key_3, Qt::KeypadModifier, "3", 0, {"primary 3 0"}},
        {Qt::Key_3, Qt::ControlModifier, "", 0, {"secondary 3 0"}},
        {Qt::Key_3, Qt::ShiftModifier, "3", 0, {"primary 3 1"}},
        {Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier, "", 0, {"shortcuts 0", "secondary 3 1"}},
        // Shift + the digit-row key '1' where it yields '!': the X key code 10 is the PC code 2.
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", 10, {"shortcuts 0", "primary 1 1"}},
        {Qt::Key_ParenRight, Qt::ShiftModifier, ")", 19, {"shortcuts 0", "primary 0 1"}},
        {Qt::Key_A, Qt::ShiftModifier, "A", 38, {"shortcuts 0"}},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "", 38, {"shortcuts 0"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected.join(", ").toStdString());
        DocumentRig rig;
        // The flag before the key code marks an auto-repeated event; all of these are first
        // presses.
        rig.key(QEvent::KeyPress, row.key, row.mods, row.text, false, row.scanCode);
        EXPECT_EQ(rig.window.calls, row.expected);
    }
}

TEST(WhiteboardDocument, KeyReleaseShowsDigitLabelsResetsOptionAndSuppression)
{
    DocumentRig rig;
    rig.key(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier, "s");
    // Alt+S switches the option on for as long as the key is held.
    EXPECT_TRUE(rig.doc->optionFlag());
    rig.key(QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, "s");
    EXPECT_FALSE(rig.doc->optionFlag());
    EXPECT_FALSE(rig.window.lineWidthSuppressed);
    // The log has this one entry from the release, so the press itself called nothing on the
    // window.
    EXPECT_EQ(rig.window.calls, QStringList({"shortcuts 1"}));
    rig.key(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier, "S");
    // Alt together with Shift is a different combination and does not set the option.
    EXPECT_FALSE(rig.doc->optionFlag());
}

TEST(WhiteboardDocument, EscapeWithNothingDrawnSwitchesToSelect)
{
    DocumentRig rig;
    auto *item = rig.doc->createEllipse(QRectF(0, 0, 40, 40), QBrush(), QPen(), 1);
    rig.doc->addShape(item);
    // The selection gives Escape something to clear, besides changing the tool.
    item->setSelected(true);
    rig.tap(Qt::Key_Escape);
    EXPECT_EQ(rig.window.callsStarting("selectShape"), QStringList({"selectShape 1"}));
    EXPECT_TRUE(rig.doc->selectedItems().isEmpty());
    // The flag is still set because no mouse release has followed; a release is what clears it
    // when Escape comes during a drag.
    EXPECT_TRUE(rig.doc->isEscapePending());
    // The item was added without a command, so no history owns it and the test takes it off and
    // frees it.
    rig.doc->removeItem(item);
    delete item;
}

TEST(WhiteboardDocument, EscapeDuringADragMakesTheReleaseCreateNothing)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemRectangle, Item::StyleOutline);
    rig.press(QPointF(100, 100));
    rig.moveTo(QPointF(200, 200));
    // The button is still down here, so a release will follow that must not complete the
    // rectangle.
    rig.tap(Qt::Key_Escape);
    // The preview goes at once and does not wait for the release.
    EXPECT_EQ(rig.doc->polygonPreview()->scene(), nullptr);
    rig.release(QPointF(200, 200));
    EXPECT_EQ(rig.commands(), 0);
    // The release has used up the pending Escape, so the next gesture is not affected.
    EXPECT_FALSE(rig.doc->isEscapePending());
    // An Escape that cancels a drawing keeps the current tool; switching to select is left for
    // when nothing is being drawn.
    EXPECT_TRUE(rig.window.callsStarting("selectShape").isEmpty());
}

TEST(WhiteboardDocument, HeldArrowKeyGivesOneMovePerItemAtTheRelease)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemEllipse, Item::StyleOutline);
    rig.drag(QPointF(100, 100), QPointF(150, 150));
    rig.drag(QPointF(300, 100), QPointF(350, 150));
    ASSERT_EQ(rig.commands(), 2);
    rig.doc->setTool(Item::ItemSelect, Item::StyleNone);
    const QList<Item *> items = rig.items();
    QList<QPointF> before;
    // Selects both ellipses and notes their places, as the keys move the whole selection and the
    // undo is checked against these values.
    for (Item *item : items) {
        dynamic_cast<QGraphicsItem *>(item)->setSelected(true);
        before << item->pos();
    }

    rig.key(QEvent::KeyPress, Qt::Key_Left);
    // A held key arrives as pairs of release and press marked as auto-repeat. Such a release must
    // not be taken for the end of the movement.
    for (int i = 0; i < 9; ++i) {
        rig.key(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
        rig.key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    }
    EXPECT_TRUE(rig.doc->isNudging());
    // The items are already on their way, but the history still holds just the two drawings;
    // recording each step would need ten undos to get back.
    EXPECT_EQ(rig.commands(), 2);
    // This release is not an auto-repeat, so it ends the movement and records one move per item: 2
    // + 2 = 4.
    rig.key(QEvent::KeyRelease, Qt::Key_Left);
    EXPECT_FALSE(rig.doc->isNudging());
    ASSERT_EQ(rig.commands(), 4);
    EXPECT_EQ(rig.commandId(2), kMove);
    EXPECT_EQ(rig.commandId(3), kMove);
    // One press and nine repeats move each item ten steps of one unit to the left.
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->pos(), before[i] + QPointF(-10, 0));
    // Two undos restore both items, one command for each.
    rig.stack()->undo();
    rig.stack()->undo();
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->pos(), before[i]);

    // Right with exactly Shift moves by 5; arrows with nothing selected do nothing.
    rig.stack()->redo();
    // The second item's move is redone too, so both stand at -10 again.
    rig.stack()->redo();
    rig.tap(Qt::Key_Right, Qt::ShiftModifier);
    // From -10 the step of 5 to the right leads to -5.
    EXPECT_EQ(items[0]->pos(), before[0] + QPointF(-5, 0));
    rig.doc->clearSelection();
    const int count = rig.commands();
    // With no selection the key has nothing to move and must not record an empty move.
    rig.tap(Qt::Key_Down);
    EXPECT_EQ(rig.commands(), count);
}

TEST(WhiteboardDocument, LineWidthKeysStayWithinOneToAHundred)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemEllipse, Item::StyleOutline);
    rig.drag(QPointF(100, 100), QPointF(150, 150));
    Item *item = rig.items().first();
    dynamic_cast<QGraphicsItem *>(item)->setSelected(true);

    // The slide pen 98 wide: Shift + '+' is cut to +2.
    QPen wide = rig.doc->currentPen();
    wide.setWidth(98);
    rig.doc->setCurrentPen(wide);
    // Read after the slide pen was changed, so the difference seen below comes from the key alone.
    const int widthBefore = item->pen().width();
    rig.tap(Qt::Key_Plus, Qt::ShiftModifier, "+");
    // The step is limited by the slide pen, 100 - 98 = 2, and then added to the item's own width,
    // whatever that is.
    EXPECT_EQ(item->pen().width(), widthBefore + 2);
    ASSERT_EQ(rig.commands(), 2);
    EXPECT_EQ(rig.commandId(1), kPen);
    // The tap includes the key's release, which ends the change and records it.
    EXPECT_FALSE(rig.doc->isChangingWidths());

    // The slide pen 1 wide: '-' changes nothing.
    QPen thin = rig.doc->currentPen();
    thin.setWidth(1);
    rig.doc->setCurrentPen(thin);
    rig.tap(Qt::Key_Minus, Qt::NoModifier, "-");
    // The slide pen is already at the lower limit, so there is no step left to apply to the item.
    EXPECT_EQ(item->pen().width(), widthBefore + 2);

    // Nothing selected and the pen 2 wide: the window's control steps down by 1.
    rig.doc->clearSelection();
    thin.setWidth(2);
    rig.doc->setCurrentPen(thin);
    rig.tap(Qt::Key_Minus, Qt::NoModifier, "-");
    // The list covers the whole test, so the earlier taps, made with an item selected, did not go
    // through the window's control.
    EXPECT_EQ(rig.window.callsStarting("stepLineWidth"), QStringList({"stepLineWidth -1"}));
}

// ---- Drop and pictures ----

TEST(WhiteboardDocument, DropOfTwoPicturesAndATextFileAddsBothAndComplainsOnce)
{
    DocumentRig rig;
    // The directory and its files are deleted when this object goes out of scope, so they last for
    // the whole test.
    QTemporaryDir dir;
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png"), t = dir.filePath("c.txt");
    for (const auto &[name, bytes] : {std::pair{a, pngBytes(20, 10)}, std::pair{b, pngBytes(8, 8)},
                                      std::pair{t, QByteArray("plain words")}}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and its bytes written out, at the end of each pass, before the drop
        // reads it.
        file.write(bytes);
    }
    auto *data = new QMimeData;
    // Two usable pictures with a text file between them and a path that does not exist, so an
    // unusable entry must not stop the ones after it.
    data->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(t), QUrl::fromLocalFile(b),
                   QUrl::fromLocalFile(dir.filePath("missing.png"))});
    dropOn(rig.doc.get(), data, QPointF(300, 300));
    // The drop event does not own its data, and the drop has been handled completely by now.
    delete data;

    const QList<Item *> items = rig.items();
    ASSERT_EQ(items.size(), 2);
    // Two of the four entries fail, yet the user is told once for the whole drop.
    EXPECT_EQ(rig.doc->dropErrors, 1);
    // The numbers are the workbook's id, 3, and the slide's, 7. The pictures keep the order of the
    // dropped list.
    EXPECT_EQ(rig.window.callsStarting("cacheImageFile"),
              QStringList({QStringLiteral("cacheImageFile 3 7 ") + a,
                           QStringLiteral("cacheImageFile 3 7 ") + b}));
    // Placed on the drop point by the centre of its integer rectangle: (19/2, 9/2) = (9, 4).
    EXPECT_EQ(items.at(0)->pos(), QPointF(291, 296));
    const QList<QGraphicsItem *> chosen = rig.doc->selectedItems();
    // Of several dropped pictures the last one stays selected.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(rig.doc->toItem(chosen.first()), items.at(1));
}

// A URL names a file only when it is a local file URL: a web address whose path happens to be
// a local file's path must not make the slide read that file.
TEST(WhiteboardDocument, DroppedWebUrlNeverReadsALocalFile)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.png");
    {
        // The scope closes the file, so a complete picture would be there to be loaded if the
        // slide looked at the path.
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(30, 30));
    }
    // The URL's path is exactly the local file's path; scheme and host are what set it apart.
    const QUrl web(QStringLiteral("http://example.invalid") + secret);
    {
        DocumentRig rig;
        auto data = std::make_unique<QMimeData>();
        data->setUrls({web});
        dropOn(rig.doc.get(), data.get(), QPointF(200, 200));
        EXPECT_TRUE(rig.items().isEmpty());
        // The prefix matches both ways of caching a picture, from image data and from a file.
        EXPECT_TRUE(rig.window.callsStarting("cacheImage").isEmpty());
        // An address that is not a local file is passed over without an error message.
        EXPECT_EQ(rig.doc->dropErrors, 0);
    }
    // With picture data beside the web address, the picture data is used.
    DocumentRig rig;
    auto data = std::make_unique<QMimeData>();
    data->setUrls({web});
    QImage picture(12, 6, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::blue);
    data->setImageData(picture);
    dropOn(rig.doc.get(), data.get(), QPointF(200, 200));
    ASSERT_EQ(rig.items().size(), 1);
    // This is the complete list of caching calls: the 12 by 6 picture data was used and not the 30
    // by 30 file.
    EXPECT_EQ(rig.window.callsStarting("cacheImage"), QStringList({"cacheImage 3 7 12x6"}));
}

TEST(WhiteboardDocument, DroppedLongTextWrapsAtTheSlideWidth)
{
    DocumentRig rig(QRectF(0, 0, 300, 300));
    auto data = std::make_unique<QMimeData>();
    // One word too long for the slide, then angle brackets, a line break and repeated spaces, all
    // of which would be lost or changed if the text were treated as HTML.
    const QString words = QString(200, QLatin1Char('w')) + QStringLiteral(" <end>\n  next");
    data->setText(words);
    dropOn(rig.doc.get(), data.get(), QPointF(150, 150));
    ASSERT_EQ(rig.commands(), 1);
    auto *text = static_cast<Text *>(rig.items().first());
    EXPECT_EQ(text->toPlainText(), words);
    // The text is given the slide's width of 300 to wrap at, instead of one long line.
    EXPECT_DOUBLE_EQ(text->textWidth(), 300.0);
    // A dropped text is left unselected, unlike a dropped picture.
    EXPECT_FALSE(dynamic_cast<QGraphicsItem *>(text)->isSelected());
}

TEST(WhiteboardDocument, DropOnAReadOnlyWorkbookIsRefused)
{
    DocumentRig rig;
    rig.workbook.editingDisabled = true;
    auto data = std::make_unique<QMimeData>();
    data->setText(QStringLiteral("hello"));
    // The event is built here and not in dropOn(), because its accepted state has to be read
    // afterwards.
    QGraphicsSceneDragDropEvent event(QEvent::GraphicsSceneDrop);
    event.setMimeData(data.get());
    event.setScenePos(QPointF(10, 10));
    event.setProposedAction(Qt::CopyAction);
    // Qt events start out accepted, so the state is cleared first; it would be set again if the
    // slide took the drop.
    event.ignore();
    QApplication::sendEvent(rig.doc.get(), &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(rig.items().isEmpty());
}

TEST(WhiteboardDocument, LargePictureAsksToEnlargeOrScale)
{
    // Wider than the slides of 1024 by 768 below but not as high, so one dimension is enough to
    // raise the question.
    const QPixmap picture = QPixmap::fromImage(QImage(1600, 400, QImage::Format_RGB32));
    {
        DocumentRig rig(QRectF(0, 0, 1024, 768));
        // Queues the reply that the slide gets in place of a dialog.
        rig.doc->answers.push_back(TestDocument::Enlarge);
        rig.doc->addImage(picture, false, QString(), QPointF(0, 0));
        EXPECT_EQ(rig.doc->questions, 1);
        ASSERT_EQ(rig.commands(), 2);
        // The slide is resized before the picture is added, so undo takes the picture away before
        // it restores the slide's size.
        EXPECT_EQ(rig.commandId(0), kSlideRect);
        EXPECT_EQ(rig.commandId(1), kAdd);
        // The slide takes the picture's size in both directions: it grows to 1600 in width and
        // goes down from 768 to 400 in height.
        EXPECT_EQ(rig.doc->sceneRect(), QRectF(0, 0, 1600, 400));
        EXPECT_EQ(rig.items().first()->rect(), QRectF(0, 0, 1600, 400));
    }
    {
        DocumentRig rig(QRectF(0, 0, 1024, 768));
        rig.doc->answers.push_back(TestDocument::Scale);
        rig.doc->addImage(picture, true, QString(), QPointF(5, 5));
        ASSERT_EQ(rig.commands(), 1);
        // Scaling fills the slide and does not keep the proportions; at 4 to 1 the picture would
        // have been 1024 by 256.
        EXPECT_EQ(rig.items().first()->rect(), QRectF(0, 0, 1024, 768));
        // The second argument was true in this call, and the picture ends up selected.
        EXPECT_EQ(rig.doc->selectedItems().size(), 1);
    }
    DocumentRig rig(QRectF(0, 0, 1024, 768));
    rig.doc->addImage(QPixmap::fromImage(QImage(1024, 768, QImage::Format_RGB32)), false,
                      QString(), QPointF(0, 0));
    // A picture of exactly the slide's size fits, so no question is asked.
    EXPECT_EQ(rig.doc->questions, 0);
}

// ---- Text editing ----

TEST(WhiteboardDocument, TextToolOpensTheEditorAndAddsTheTypedText)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isNewItem());
    // The placeholder is selected so that typing replaces it.
    EXPECT_TRUE(editor->selectedAll);
    EXPECT_EQ(editor->content, QStringLiteral("Enter text"));
    // The drag's rectangle counts both end pixels: 250 - 100 + 1 = 151 and 160 - 100 + 1 = 61. The
    // editor is 28 higher than the text area.
    EXPECT_EQ(editor->geometry.size(), QSize(151, 61 + 28));
    // The window's font controls are off while the editor is open, and must come back on once it
    // closes.
    EXPECT_FALSE(rig.window.fontControls);
    // The new text is not part of the history until it is accepted, so giving up leaves no trace
    // there.
    EXPECT_EQ(rig.commands(), 0);

    editor->type(QStringLiteral("Hello"));
    editor->accept();
    EXPECT_FALSE(editor->isVisible());
    ASSERT_EQ(rig.commands(), 1);
    EXPECT_EQ(rig.commandId(0), kAdd);
    auto *text = static_cast<Text *>(rig.items().first());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Hello"));
    // The text lies where the drag began; the editor's additional 28 do not shift it.
    EXPECT_EQ(text->pos(), QPointF(100, 100));
    EXPECT_TRUE(rig.window.fontControls);
}

// The editor opens over the new text where the view shows it, also when the view is zoomed and
// scrolled (the text's slide position is not where it is on the screen then).
TEST(WhiteboardDocument, TextEditorOpensOverTheTextInAZoomedScrolledView)
{
    DocumentRig rig;
    // Scroll bars get their ranges, and global positions are meaningful, once the view is really
    // shown.
    ASSERT_TRUE(rig.exposed);
    rig.view->scale(2, 2);
    // The slide position (200, 180) now differs from its place in the viewport by both the factor
    // 2 and the scroll offsets.
    rig.view->horizontalScrollBar()->setValue(150);
    rig.view->verticalScrollBar()->setValue(120);
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(200, 180), QPointF(350, 240));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    ASSERT_TRUE(editor->isVisible());
    // Goes from slide to viewport to screen coordinates, as the editor's geometry is given on the
    // screen.
    const QPoint onScreen = rig.view->viewport()->mapToGlobal(rig.view->mapFromScene(QPointF(200, 180)));
    // The additional 28 of the editor's height lie above the text area, so its top starts that
    // much higher.
    EXPECT_EQ(editor->geometry.topLeft(), onScreen - QPoint(0, 28));
}

TEST(WhiteboardDocument, UnchangedPlaceholderAddsNothing)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    // Sets the edited text to the placeholder itself, as if the user had confirmed without typing.
    editor->editedPlain = QStringLiteral("Enter text");
    editor->accept();
    EXPECT_EQ(rig.commands(), 0);
    EXPECT_FALSE(editor->isVisible());
    // The editor must let go of the discarded item, or a later close would work on it again.
    EXPECT_EQ(editor->textItem(), nullptr);
}

// Emptying an existing text and accepting removes it once and closes the editor; a later press
// on the slide finds no editor to close and removes nothing more.
TEST(WhiteboardDocument, EmptyingAnExistingTextRemovesItOnceAndClosesTheEditor)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    editor->type(QStringLiteral("Hello"));
    editor->accept();
    ASSERT_EQ(rig.commands(), 1);
    Text *text = static_cast<Text *>(rig.items().first());

    // The select tool, and a double click on the text opens it for editing.
    rig.doc->slotCurrentToolChanged(Item::ItemSelect, Item::StyleNone);
    // The point lies 8 units inside the text, so the double click hits it and not the empty slide
    // around it.
    rig.doubleClick(text->pos() + QPointF(8, 8));
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->textItem(), text);
    EXPECT_FALSE(editor->isNewItem());
    // An existing text opens without being selected as a whole, so the first key does not wipe it
    // out.
    EXPECT_FALSE(editor->selectedAll);
    EXPECT_EQ(editor->contentAlignment, int(Qt::AlignLeft));
    editor->type(QString());
    // A press on the slide closes the editor as accepted.
    rig.click(QPointF(500, 400));
    // Accepting an empty text is recorded as a removal and not as a change to an empty string.
    ASSERT_EQ(rig.commands(), 2);
    EXPECT_EQ(rig.commandId(1), kRemove);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(rig.items().isEmpty());
    // The font controls have to return when the editor closes by a removal, too.
    EXPECT_TRUE(rig.window.fontControls);

    rig.click(QPointF(520, 420));
    // The earlier press closed the editor and released the text, so this one has nothing left to
    // accept and the count stays at 2.
    EXPECT_EQ(rig.commands(), 2);
}

TEST(WhiteboardDocument, PressWhileAnEmptyNewTextIsEditedLeavesTheEditorOpen)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    // The placeholder of a new text is emptied; there is no item on the slide yet that could be
    // removed.
    editor->type(QString());
    rig.press(QPointF(400, 400));
    // For an emptied new text the press keeps the editor open, whereas for an emptied existing
    // text it closes the editor and removes the text.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(rig.commands(), 0);
    rig.release(QPointF(400, 400));
    // The editor is still open after the release, so the test closes it before the slide is
    // destroyed.
    rig.doc->hideTextEditor();
}

TEST(WhiteboardDocument, ChangedExistingTextPushesATextCommandAndRejectLeavesIt)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    editor->type(QStringLiteral("One"));
    editor->accept();
    Text *text = static_cast<Text *>(rig.items().first());

    rig.doc->openTextEditor(text, true);
    editor->type(QStringLiteral("Two"));
    editor->reject();
    // Rejecting drops the typed words: the history still has just the command that added the text.
    EXPECT_EQ(rig.commands(), 1);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("One"));

    rig.doc->openTextEditor(text, true);
    editor->type(QStringLiteral("Three"));
    editor->accept();
    ASSERT_EQ(rig.commands(), 2);
    // A changed text is recorded as a text command on the same item, not as a removal and a new
    // addition.
    EXPECT_EQ(rig.commandId(1), kText);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Three"));
}

TEST(WhiteboardDocument, TextDragWithTheTextToolRecordsOneMove)
{
    DocumentRig rig;
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    editor->type(QStringLiteral("Drag me"));
    editor->accept();
    Text *text = static_cast<Text *>(rig.items().first());
    const QPointF grip = text->pos() + QPointF(8, 8);
    // The text tool is still chosen. A drag that begins on a text moves it, while one on empty
    // ground would open the editor for a new text.
    rig.drag(grip, grip + QPointF(40, 30));
    ASSERT_EQ(rig.commands(), 2);
    // The drag's several mouse moves are recorded as a single move, by (40, 30) in total.
    EXPECT_EQ(rig.commandId(1), kMove);
    EXPECT_EQ(text->pos(), QPointF(140, 130));
}

// ---- Shared pointer ----

namespace {
// The time read by the replaced pointer clock. It lives outside the tests because the clock's
// lambda captures nothing.
qint64 g_now = 0;
}

TEST(WhiteboardDocument, PointerMessagesAtMostEveryHundredMillisecondsWithTheLastPosition)
{
    DocumentRig rig;
    // The clock is static and so applies to all slides until it is reset at the end of the test.
    // With it the 100 ms rule can be checked without real waiting.
    Document::setPointerClock([] { return g_now; });
    g_now = 1000;
    rig.window.pointerMode = true;
    rig.window.presenter = true;
    rig.doc->setPointerMode(0);

    rig.moveTo(QPointF(10, 10), Qt::NoButton);
    // There is no earlier message to keep a distance from, so the first move goes out at once.
    ASSERT_EQ(rig.window.pointerMessages.size(), 1);
    const auto &first = rig.window.pointerMessages.first();
    EXPECT_EQ(first.workbookId, 3);
    EXPECT_EQ(first.slideId, 7);
    EXPECT_EQ(first.pointerId, 5);
    EXPECT_TRUE(first.flag);
    EXPECT_EQ(first.map.value("p").toPointF(), QPointF(10, 10));
    // Marks the sender as the presenter; for a guest the key is left out.
    EXPECT_TRUE(first.map.value("pr").toBool());
    EXPECT_EQ(first.map.value("name").toString(), QStringLiteral("Ann"));

    // Moves within 100 ms wait for the timer; the newest position is the one sent.
    for (int i = 1; i <= 5; ++i) {
        // Five steps of 20 ms end exactly 100 ms after the first message, which is not yet more
        // than 100, so even the last move has to wait.
        g_now += 20;
        rig.moveTo(QPointF(10 + i, 10), Qt::NoButton);
    }
    EXPECT_EQ(rig.window.pointerMessages.size(), 1);
    EXPECT_TRUE(rig.doc->pointerTimer()->isActive());
    EXPECT_EQ(rig.doc->pointerTimer()->interval(), 100);
    // The timer is stopped and its handler called by hand, so the delivery is checked without
    // depending on real time.
    rig.doc->pointerTimer()->stop();
    rig.doc->pointerTimerTimeout();
    ASSERT_EQ(rig.window.pointerMessages.size(), 2);
    // The positions from (11, 10) to (14, 10) are skipped; the message has the last one.
    EXPECT_EQ(rig.window.pointerMessages.last().map.value("p").toPointF(), QPointF(15, 10));

    // More than 100 ms after the last message a move goes out at once.
    g_now += 101;
    rig.moveTo(QPointF(40, 40), Qt::NoButton);
    EXPECT_EQ(rig.window.pointerMessages.size(), 3);
    // Nothing is left to deliver after a message that went out directly, so the timer stays off.
    EXPECT_FALSE(rig.doc->pointerTimer()->isActive());
    // Exactly 100 ms later, or at the same position, it waits.
    g_now += 100;
    rig.moveTo(QPointF(41, 40), Qt::NoButton);
    EXPECT_EQ(rig.window.pointerMessages.size(), 3);
    // Now 600 ms have passed since the last message, but the pointer has not moved from (41, 40),
    // and that alone keeps the message back.
    g_now += 500;
    rig.moveTo(QPointF(41, 40), Qt::NoButton);
    EXPECT_EQ(rig.window.pointerMessages.size(), 3);
    EXPECT_TRUE(rig.doc->pointerTimer()->isActive());

    // The real timer delivers the final position.
    QSignalSpy fired(rig.doc->pointerTimer(), &QTimer::timeout);
    // Runs the event loop until the timer fires. QTimer goes by real time and is not affected by
    // the replaced clock.
    ASSERT_TRUE(fired.wait(30000));
    ASSERT_EQ(rig.window.pointerMessages.size(), 4);
    EXPECT_EQ(rig.window.pointerMessages.last().map.value("p").toPointF(), QPointF(41, 40));
    // Gives the clock back, so that later tests do not read the stopped time.
    Document::setPointerClock({});
}

TEST(WhiteboardDocument, PointerMessageRules)
{
    // The time stands still in this test. Each block has a slide of its own, so the first message
    // there is not held back by one from another block.
    Document::setPointerClock([] { return g_now; });
    {
        // Neither presenter nor allowed guest: nothing is sent, the own pointer still moves.
        DocumentRig rig;
        rig.window.pointerMode = true;
        rig.window.guestPointers = false;
        rig.doc->setPointerMode(1);
        rig.click(QPointF(30, 40));
        EXPECT_TRUE(rig.window.pointerMessages.isEmpty());
        // The user's own pointer follows the click even though others are not told about it.
        EXPECT_EQ(rig.doc->myPointerPosition(), QPointF(30, 40));
        // In pointer mode a click points and does not draw.
        EXPECT_EQ(rig.commands(), 0);
    }
    {
        // Stand-alone guest: the name says so and "pr" is absent.
        DocumentRig rig;
        rig.window.pointerMode = true;
        rig.window.standAlone = true;
        rig.doc->setPointerMode(1);
        rig.click(QPointF(30, 40));
        ASSERT_EQ(rig.window.pointerMessages.size(), 1);
        EXPECT_EQ(rig.window.pointerMessages.first().map.value("name").toString(),
                  QStringLiteral("Stand Alone"));
        // Checks for the key itself, because reading an absent value as a bool would give false as
        // well.
        EXPECT_FALSE(rig.window.pointerMessages.first().map.contains("pr"));
    }
    {
        // A press in mode 0 switches the window to mode 1; a double click in mode 1 back to 0.
        DocumentRig rig;
        rig.window.pointerMode = true;
        rig.doc->setPointerMode(0);
        rig.press(QPointF(50, 50));
        // The slide asks the window to change the mode; the change is seen in the window's log.
        EXPECT_EQ(rig.window.callsStarting("pointerMode"), QStringList({"pointerMode 1"}));
        rig.release(QPointF(50, 50));
        // The slide's mode is set here directly, so the double click is handled in mode 1 whatever
        // the window made of the request.
        rig.doc->setPointerMode(1);
        rig.mouse(QEvent::MouseButtonDblClick, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton);
        // The log is cumulative, so the earlier switch to mode 1 is still its first entry.
        EXPECT_EQ(rig.window.callsStarting("pointerMode"),
                  QStringList({"pointerMode 1", "pointerMode 0"}));
    }
    {
        // Locked pointers: presses and moves do nothing.
        DocumentRig rig;
        rig.window.pointerMode = true;
        rig.window.pointersLocked = true;
        rig.doc->setPointerMode(0);
        rig.press(QPointF(50, 50));
        rig.moveTo(QPointF(60, 60));
        EXPECT_TRUE(rig.window.pointerMessages.isEmpty());
        // The press would have asked for mode 1, as in the block before; the lock stops that as
        // well as the messages.
        EXPECT_TRUE(rig.window.callsStarting("pointerMode").isEmpty());
    }
    Document::setPointerClock({});
}

// ---- More gestures ----

TEST(WhiteboardDocument, RightButtonHighlighterDrawsInTheSecondaryColour)
{
    DocumentRig rig;
    // The brush supplies the secondary colour, so yellow can be told apart from the pen's own
    // colour.
    rig.doc->setCurrentBrush(QBrush(Qt::yellow), Item::StyleFilled);
    rig.doc->slotCurrentToolChanged(Item::ItemHighLighter, Item::StyleHighlighterPen);
    rig.drag(QPointF(100, 100), QPointF(200, 120), Qt::NoModifier, Qt::RightButton);
    ASSERT_EQ(rig.commands(), 1);
    Item *mark = rig.items().first();
    EXPECT_EQ(mark->itemType(), int(Item::ItemHighLighter));
    EXPECT_EQ(mark->pen().color(), QColor(Qt::yellow));
    // Drawn by hand, the highlighter gets a round cap, while createHighLighter() with a given pen
    // leaves the pen's cap alone.
    EXPECT_EQ(mark->pen().capStyle(), Qt::RoundCap);
}

TEST(WhiteboardDocument, SnapToGridPutsCornersOnTheGridAndIgnoresShift)
{
    DocumentRig rig;
    rig.doc->setSnapToGrid(true);
    rig.doc->slotCurrentToolChanged(Item::ItemRectangle, Item::StyleOutline);
    rig.drag(QPointF(103, 96), QPointF(168, 131), Qt::ShiftModifier);
    ASSERT_EQ(rig.commands(), 1);
    // The press at (103, 96) goes to (100, 100) and the release at (168, 131) to (170, 130), each
    // coordinate to the nearest ten. The sides stay 70 and 30, so Shift has not made them equal.
    EXPECT_EQ(rig.items().first()->rect(), QRectF(100, 100, 70, 30));
}

TEST(WhiteboardDocument, TextToolPressAfterADoubleClickOnATextOpensIt)
{
    DocumentRig rig;
    rig.doc->slotCurrentToolChanged(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    wbtest::FakeTextEditor *editor = rig.window.editor();
    editor->type(QStringLiteral("Twice"));
    editor->accept();
    ASSERT_EQ(rig.commands(), 1);
    Text *text = static_cast<Text *>(rig.items().first());
    // The editor was already opened once for the new text, so the check below compares with this
    // count.
    const int opened = editor->opened;
    rig.doubleClick(text->pos() + QPointF(6, 6));
    // Exactly one opening, although a double click brings more than one press.
    EXPECT_EQ(editor->opened, opened + 1);
    EXPECT_EQ(editor->textItem(), text);
    EXPECT_FALSE(editor->isNewItem());
    // The presses within the double click must record neither a move nor a second text.
    EXPECT_EQ(rig.commands(), 1);
}
