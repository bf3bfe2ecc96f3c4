// The interactive ordinary slide driven by real X input: xdotool moves the pointer, presses the
// buttons and keys of the X server, and the slide sees what a person's hand would give it
// (button state, modifiers, key codes, motion between clicks).
//
// Every gesture ends with a marker key ('5' picks primary colour 5 of row 0); once the window
// has recorded the marker, every event before it has been handled.

#include "test_document_support.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/itemhandle.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/text.h"

#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolTip>

#include <cmath>

using namespace ZB;
using wbtest::DocumentRig;
using wbtest::kToolItems;
using wbtest::ToolItemRow;

namespace {

constexpr int kAdd = 1, kLine = 4, kRect = 5, kPolygon = 7, kRotate = 10, kMove = 12;

class X11Document : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform on an X server";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
    }

    void open(const QRectF &slide = QRectF(0, 0, 600, 400))
    {
        rig = std::make_unique<DocumentRig>(slide);
        ASSERT_TRUE(rig->exposed);
        rig->view->move(0, 0);
        rig->view->activateWindow();
        rig->view->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(rig->view->isActiveWindow(), 30000);
        // Park the pointer outside the slide's window first.
        xdo({"mousemove", "1400", "880"});
    }
    void TearDown() override
    {
        if (rig)
            xdo({"mousemove", "1400", "880"});
        rig.reset();
    }

    static bool xdo(const QStringList &args)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), args);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    // Global screen coordinates of a slide point, as xdotool arguments.
    QStringList screen(const QPointF &scenePoint) const
    {
        const QPoint global = rig->view->viewport()->mapToGlobal(rig->at(scenePoint));
        return {QString::number(global.x()), QString::number(global.y())};
    }

    // Runs one xdotool command line and waits until the slide has handled all of it.
    void perform(QStringList args)
    {
        const int marks = int(rig->window.callsStarting("primary 5 0").size());
        args << QStringList{"key", "5"};
        ASSERT_TRUE(xdo(args));
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->window.callsStarting("primary 5 0").size()), marks + 1,
                                  30000);
    }

    QStringList dragArgs(const QPointF &from, const QPointF &to, const QStringList &mods = {})
    {
        QStringList args;
        for (const QString &mod : mods)
            args << "keydown" << mod;
        args << "mousemove" << screen(from) << "mousedown" << "1";
        // Several steps, as a hand moves: the slide reshapes the preview at each.
        for (int i = 1; i <= 4; ++i)
            args << "mousemove" << screen(from + (to - from) * (i / 4.0));
        args << "mouseup" << "1";
        for (const QString &mod : mods)
            args << "keyup" << mod;
        return args;
    }

    void drag(const QPointF &from, const QPointF &to, const QStringList &mods = {})
    {
        perform(dragArgs(from, to, mods));
    }

    // Joins words and coordinate pairs into one xdotool command line.
    template <class... Parts> static QStringList line(const Parts &...parts)
    {
        QStringList all;
        (all << ... << parts);
        return all;
    }

    // The command ids sent to the other participants, in order.
    QList<int> sentIds() const
    {
        QList<int> ids;
        for (const auto &sent : rig->window.sent)
            ids << sent.map.value(QStringLiteral("commandId")).toInt();
        return ids;
    }

    Item *drawEllipse(const QRectF &box)
    {
        rig->doc->slotCurrentToolChanged(Item::ItemEllipse, Item::StyleOutline);
        drag(box.topLeft(), box.bottomRight());
        rig->doc->slotCurrentToolChanged(Item::ItemSelect, Item::StyleNone);
        return rig->items().isEmpty() ? nullptr : rig->items().last();
    }

    std::unique_ptr<DocumentRig> rig;
};

} // namespace

TEST_F(X11Document, EveryToolDrawsItsItemWithOneSentAddCommand)
{
    open();
    int expected = 0;
    for (const ToolItemRow &row : kToolItems) {
        SCOPED_TRACE(QStringLiteral("tool %1 style %2").arg(row.tool).arg(row.style).toStdString());
        rig->doc->slotCurrentToolChanged(row.tool, row.style);
        const QPointF origin(40 + 60 * expected, 60);
        drag(origin, origin + QPointF(50, 80));
        ++expected;
        ASSERT_EQ(rig->commands(), expected);
        EXPECT_EQ(rig->commandId(expected - 1), kAdd);
        ASSERT_EQ(rig->window.sent.size(), expected);
        EXPECT_EQ(rig->window.sent.last().undoIndex, expected - 1);
        EXPECT_EQ(rig->window.sent.last().map.value("type").toInt(), row.type);
        EXPECT_EQ(rig->items().last()->itemType(), row.type);
    }
    // A one-pixel rectangle makes nothing; the previews never reach the history.
    rig->doc->slotCurrentToolChanged(Item::ItemRectangle, Item::StyleOutline);
    drag(QPointF(300, 300), QPointF(301, 301));
    EXPECT_EQ(rig->commands(), expected);
}

TEST_F(X11Document, ShiftMakesSquaresAndFifteenDegreeLines)
{
    open();
    rig->doc->slotCurrentToolChanged(Item::ItemRectangle, Item::StyleOutline);
    drag(QPointF(50, 50), QPointF(150, 90), {"shift"});
    ASSERT_EQ(rig->commands(), 1);
    const QRectF square = rig->items().last()->rect();
    EXPECT_EQ(square.width(), square.height());
    EXPECT_EQ(square.width(), 100.0);

    rig->doc->slotCurrentToolChanged(Item::ItemEllipse, Item::StyleOutline);
    drag(QPointF(250, 50), QPointF(320, 200), {"shift"});
    ASSERT_EQ(rig->commands(), 2);
    const QRectF round = rig->items().last()->rect();
    EXPECT_EQ(round.width(), round.height());

    rig->doc->slotCurrentToolChanged(Item::ItemLine, Item::StyleLine);
    drag(QPointF(100, 300), QPointF(200, 263), {"shift"});
    ASSERT_EQ(rig->commands(), 3);
    auto *drawn = static_cast<Line *>(rig->items().last());
    const double angle = drawn->line().angle();
    EXPECT_NEAR(std::remainder(angle, 15.0), 0.0, 1e-6) << angle;
    EXPECT_NEAR(angle, 15.0, 1e-6);

    // Without Shift the same drag keeps its own angle.
    drag(QPointF(300, 300), QPointF(400, 263));
    ASSERT_EQ(rig->commands(), 4);
    EXPECT_GT(std::fabs(std::remainder(static_cast<Line *>(rig->items().last())->line().angle(), 15.0)),
              1.0);
}

TEST_F(X11Document, EscapeAbandonsTheGestureInProgress)
{
    open();
    rig->doc->slotCurrentToolChanged(Item::ItemRectangle, Item::StyleOutline);
    perform(line("mousemove", screen(QPointF(60, 60)), "mousedown", "1", "mousemove",
             screen(QPointF(120, 100)), "mousemove", screen(QPointF(200, 160)), "key", "Escape",
             "mouseup", "1"));
    EXPECT_EQ(rig->commands(), 0);
    EXPECT_FALSE(rig->doc->isEscapePending());
    EXPECT_EQ(rig->doc->polygonPreview()->scene(), nullptr);

    // A freehand polygon in progress is dropped whole.
    rig->doc->slotCurrentToolChanged(Item::ItemFreehandPolygon, Item::StyleOutline);
    perform(line("mousemove", screen(QPointF(60, 60)), "click", "1", "mousemove",
             screen(QPointF(160, 60)), "click", "1", "mousemove", screen(QPointF(160, 160)),
             "key", "Escape"));
    EXPECT_EQ(rig->commands(), 0);
    EXPECT_TRUE(rig->doc->freehandPoints().isEmpty());
    EXPECT_TRUE(rig->window.callsStarting("selectShape").isEmpty());

    // With nothing in progress, Escape returns the window to the select tool.
    perform({"key", "Escape"});
    EXPECT_EQ(rig->window.callsStarting("selectShape"), QStringList({"selectShape 1"}));
}

TEST_F(X11Document, FreehandPolygonClosedNearItsStartHasNoDuplicateVertex)
{
    open();
    rig->doc->slotCurrentToolChanged(Item::ItemFreehandPolygon, Item::StyleOutline);
    perform(line("mousemove", screen(QPointF(100, 100)), "click", "1", "mousemove",
             screen(QPointF(250, 100)), "click", "1", "mousemove", screen(QPointF(250, 250)),
             "click", "1", "mousemove", screen(QPointF(106, 104)), "click", "1"));
    ASSERT_EQ(rig->commands(), 1);
    auto *polygon = static_cast<Polygon *>(rig->items().last());
    EXPECT_TRUE(polygon->isClosed());
    EXPECT_EQ(polygon->polygon(),
              QPolygonF({QPointF(100, 100), QPointF(250, 100), QPointF(250, 250)}));
}

TEST_F(X11Document, SelectDragMovesWithOneCommandPerItem)
{
    open();
    Item *item = drawEllipse(QRectF(100, 100, 80, 60));
    ASSERT_NE(item, nullptr);
    const QPointF before = item->pos();
    drag(QPointF(140, 130), QPointF(200, 170));
    ASSERT_EQ(rig->commands(), 2);
    EXPECT_EQ(rig->commandId(1), kMove);
    EXPECT_EQ(item->pos(), before + QPointF(60, 40));
    // A click that moves nothing pushes nothing.
    perform(line("mousemove", screen(QPointF(200, 170)), "click", "1"));
    EXPECT_EQ(rig->commands(), 2);
}

TEST_F(X11Document, HandleDragsGiveExactlyOneCommandAtRelease)
{
    open();
    Item *item = drawEllipse(QRectF(100, 100, 120, 80));
    ASSERT_NE(item, nullptr);
    perform(line("mousemove", screen(QPointF(160, 140)), "click", "1"));
    ASSERT_EQ(rig->doc->selectedItems().size(), 1);
    ASSERT_EQ(rig->commands(), 1);

    // Resize with the bottom-right grip, on the grid.
    rig->doc->setSnapToGrid(true);
    const QRectF startRect = item->rect();
    ItemHandle *corner = rig->doc->resizeHandle(ItemHandle::HandleBottomRight);
    const QPointF grip = corner->mapToScene(corner->rect().center());
    QStringList args = line("mousemove", screen(grip), "mousedown", "1");
    for (int i = 1; i <= 5; ++i)
        args << "mousemove" << screen(grip + QPointF(12 * i, 9 * i));
    args << "mouseup" << "1";
    perform(args);
    rig->doc->setSnapToGrid(false);
    ASSERT_EQ(rig->commands(), 2);
    EXPECT_EQ(rig->commandId(1), kRect);
    auto *resize = static_cast<const SetShapeRectCommand *>(rig->stack()->command(1));
    EXPECT_EQ(resize->oldRect(), startRect);
    EXPECT_EQ(resize->newRect(), item->rect());
    EXPECT_GT(item->rect().width(), startRect.width() + 40);
    EXPECT_EQ(std::fmod(item->rect().right(), 10.0), 0.0);

    // Rotate with Shift: steps of 15 degrees, one command at the release.
    ItemHandle *rotate = rig->doc->rotateHandle();
    const QPointF top = rotate->mapToScene(rotate->rect().center());
    const QPointF centre = dynamic_cast<QGraphicsItem *>(item)->mapToScene(item->rect().center());
    QStringList turn = line("keydown", "shift", "mousemove", screen(top), "mousedown", "1");
    for (int i = 1; i <= 6; ++i) {
        const double a = (90.0 - 8.0 * i) * M_PI / 180.0;
        turn << "mousemove"
             << screen(centre + QPointF(std::cos(a) * 90, -std::sin(a) * 90));
    }
    turn << "mouseup" << "1" << "keyup" << "shift";
    perform(turn);
    ASSERT_EQ(rig->commands(), 3);
    EXPECT_EQ(rig->commandId(2), kRotate);
    const double rotation = item->rotation();
    EXPECT_NE(rotation, 0.0);
    EXPECT_NEAR(std::remainder(rotation, 15.0), 0.0, 1e-9) << rotation;
    EXPECT_FALSE(rig->doc->isRotating());

    // A click on the rotate grip without moving pushes nothing.
    const QPointF top2 = rotate->mapToScene(rotate->rect().center());
    perform(line("mousemove", screen(top2), "click", "1"));
    EXPECT_EQ(rig->commands(), 3);
    EXPECT_EQ(sentIds(), QList<int>({kAdd, kRect, kRotate}));
}

TEST_F(X11Document, UndoOfAHandleResizeGivesATextItsOwnWidthBack)
{
    open();
    // A text without wrapping (width -1), as a peer's or a file's arrives.
    auto *text = new Text(rig->doc->nextItemId(), QStringLiteral("<p>several words that could wrap</p>"), rig->doc.get());
    text->setPos(QPointF(120, 150));
    rig->stack()->push(new AddShapeCommand(rig->doc.get(), text, false, 0));
    ASSERT_EQ(text->textWidth(), -1.0);
    const QVariantMap before = text->toMap();
    text->setSelected(true);
    rig->doc->setItemHandles();

    // The width changes live while the grip is dragged; the command comes at the release.
    ItemHandle *side = rig->doc->resizeHandle(ItemHandle::HandleRight);
    ASSERT_TRUE(side->isVisible());
    const QPointF grip = side->mapToScene(side->rect().center());
    QStringList args = line("mousemove", screen(grip), "mousedown", "1");
    for (int i = 1; i <= 4; ++i)
        args << "mousemove" << screen(grip - QPointF(15 * i, 0));
    args << "mouseup" << "1";
    perform(args);
    ASSERT_EQ(rig->commands(), 2);
    ASSERT_EQ(rig->commandId(1), kRect);
    EXPECT_GT(text->textWidth(), 0.0);

    rig->stack()->undo();
    EXPECT_EQ(text->textWidth(), -1.0);
    const QVariantMap now = text->toMap();
    for (auto k = before.cbegin(); k != before.cend(); ++k)
        EXPECT_EQ(now.value(k.key()), k.value()) << "key " << k.key().toStdString();
    // Redo and undo again come back to the same two states.
    rig->stack()->redo();
    EXPECT_GT(text->textWidth(), 0.0);
    rig->stack()->undo();
    EXPECT_EQ(text->textWidth(), -1.0);
}

TEST_F(X11Document, PointHandlesReshapeLinesAndPolygons)
{
    open();
    rig->doc->slotCurrentToolChanged(Item::ItemLine, Item::StyleLine);
    drag(QPointF(100, 100), QPointF(250, 100));
    rig->doc->slotCurrentToolChanged(Item::ItemSelect, Item::StyleNone);
    auto *drawn = static_cast<Line *>(rig->items().last());
    perform(line("mousemove", screen(QPointF(175, 100)), "click", "1"));
    ASSERT_EQ(rig->doc->pointHandles().size(), 2u);
    ItemHandle *end = rig->doc->pointHandles().at(1).get();
    const QPointF grip = end->mapToScene(end->rect().center());
    drag(grip, QPointF(250, 200));
    ASSERT_EQ(rig->commands(), 2);
    EXPECT_EQ(rig->commandId(1), kLine);
    EXPECT_EQ(drawn->line().p1(), QPointF(100, 100));
    EXPECT_EQ(drawn->line().p2(), QPointF(250, 200));

    rig->doc->slotCurrentToolChanged(Item::ItemRectangle, Item::StyleOutline);
    drag(QPointF(300, 100), QPointF(400, 200));
    rig->doc->slotCurrentToolChanged(Item::ItemSelect, Item::StyleNone);
    auto *polygon = static_cast<Polygon *>(rig->items().last());
    perform(line("mousemove", screen(QPointF(350, 100)), "click", "1"));
    ASSERT_EQ(rig->doc->pointHandles().size(), 4u);
    ItemHandle *vertex = rig->doc->pointHandles().at(2).get();
    const QPointF corner = vertex->mapToScene(vertex->rect().center());
    drag(corner, corner + QPointF(30, 20));
    ASSERT_EQ(rig->commands(), 4);
    EXPECT_EQ(rig->commandId(3), kPolygon);
    EXPECT_EQ(polygon->polygon().at(2), QPointF(430, 220));
}

// Shift + the digit-row key '1' yields '!' on the X server's keyboard; the physical key picks
// primary colour 1 of row 1, through the key code.
TEST_F(X11Document, ShiftOneThroughTheScanCodePicksPrimaryColourOne)
{
    open();
    perform({"key", "shift+1"});
    EXPECT_EQ(rig->window.callsStarting("primary"),
              QStringList({"primary 1 1", "primary 5 0"}));
    perform({"key", "shift+0"});
    EXPECT_EQ(rig->window.callsStarting("primary").mid(2, 1), QStringList({"primary 0 1"}));
}

// Panning with the space bar takes the view's input away while the bar is held; its release
// gives it back even though input is off, so drawing works again afterwards.
TEST_F(X11Document, SpaceBarPanningEndsOnTheRelease)
{
    open(QRectF(0, 0, 1600, 1200));
    rig->view->resize(500, 400);
    rig->doc->slotCurrentToolChanged(Item::ItemRectangle, Item::StyleOutline);
    QTRY_VERIFY_WITH_TIMEOUT(rig->view->isActiveWindow(), 30000);
    // While panning the view takes no keys, so the marker key cannot follow; the pan's own
    // effects are awaited instead.
    ASSERT_TRUE(xdo({"keydown", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(rig->view->isSpacePanning(), 30000);
    EXPECT_FALSE(rig->view->isInputEnabled());
    QScrollBar *across = rig->view->horizontalScrollBar();
    QScrollBar *down = rig->view->verticalScrollBar();
    ASSERT_TRUE(xdo(dragArgs(QPointF(300, 300), QPointF(250, 260))));
    QTRY_COMPARE_WITH_TIMEOUT(across->value(), 50, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(down->value(), 40, 30000);
    EXPECT_EQ(rig->commands(), 0);
    ASSERT_TRUE(xdo({"keyup", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(!rig->view->isSpacePanning(), 30000);
    EXPECT_TRUE(rig->view->isInputEnabled());
    drag(rig->view->mapToScene(QPoint(60, 60)), rig->view->mapToScene(QPoint(160, 140)));
    EXPECT_EQ(rig->commands(), 1);
}
