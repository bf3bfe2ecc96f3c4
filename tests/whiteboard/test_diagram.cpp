// Process-diagram slides: symbols drawn, joined and dragged with the mouse through a real view,
// what the slide sends (and what a receiving slide rebuilds from it), the connectors' routes,
// and the lifetime of connectors and their ends through undo and discarded history.

#include "wbfakes.h"

#include "whiteboard/diagram/bpmnscene.h"
#include "whiteboard/model/bpmnshapes.h"
#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/stream/commandfactory.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/connectorshape.h"
#include "whiteboard/model/itemhandle.h"
#include "whiteboard/model/text.h"
#include "whiteboard/stream/workbook.h"

#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// A diagram slide in a shown view, driven by QTest mouse gestures in slide coordinates.
class DiagramRig
{
public:
    // Builds the slide and its view on the fakes below, shows the view and waits up to 30 seconds
    // for it to appear. GoogleTest's fatal assertions cannot be used in a constructor, so the
    // outcome is kept in exposed and a test asserts it before its first gesture.
    DiagramRig()
    {
        scene = std::make_unique<BpmnScene>(&window, &workbook, 9, QRectF(0, 0, 800, 600), &bar);
        view = std::make_unique<BpmnView>(&window, &workbook, scene.get());
        view->resize(900, 700);
        view->show();
        exposed = QTest::qWaitForWindowExposed(view.get(), 30000);
    }
    ~DiagramRig()
    {
        // The view goes before the scene it shows, and both go before the window, workbook and bar
        // whose addresses they were given.
        view.reset();
        scene.reset();
    }

    // mapFromScene() gives a whole viewport pixel, so a fractional slide position is rounded;
    // tests with such positions need a tolerance.
    QPoint at(const QPointF &p) const { return view->mapFromScene(p); }
    // Chooses a tool by emitting the toolbar's own signal, so the path from the bar to the slide
    // is exercised too.
    void tool(Item::EItem t, Item::EItemStyle s) { Q_EMIT bar.signalCurrentToolChanged(t, s); }
    // Plays a whole left-button gesture: press, a move to the midpoint, a move to the end,
    // release. With equal points it amounts to a click. The events are delivered synchronously, so
    // the result can be checked as soon as this returns.
    void drag(const QPointF &from, const QPointF &to)
    {
        // A graphics view takes its mouse input on the viewport widget, not on the view itself.
        QWidget *port = view->viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(port, at((from + to) / 2));
        QTest::mouseMove(port, at(to));
        QTest::mouseRelease(port, Qt::LeftButton, {}, at(to));
    }
    QUndoStack *stack() const { return scene->undoStack(); }
    // Collects the slide's items of class T, bottom to top. The pointers are borrowed: they stay
    // usable while the slide or an undo command keeps the item alive.
    template <class T> QList<T *> itemsOf() const
    {
        QList<T *> out;
        // Ascending order puts the lowest item first, so index 0 is the symbol drawn first; the
        // default order of items() starts with the topmost one.
        for (QGraphicsItem *g : scene->items(Qt::AscendingOrder)) {
            if (auto *t = dynamic_cast<T *>(g))
                out << t;
        }
        return out;
    }

    // The window, workbook and bar are declared before scene and view because members are built in
    // this order, and the scene's constructor already receives their addresses.
    wbtest::FakeWindow window;
    wbtest::FakeWorkbook workbook;
    BpmnToolBar bar;
    std::unique_ptr<BpmnScene> scene;
    std::unique_ptr<BpmnView> view;
    bool exposed = false;
};

// True when p lies on the outline of the item's rectangle (rounded corners included): inside
// the rectangle, but not well inside it.
::testing::AssertionResult onOutline(const Item *item, const QPointF &p)
{
    // A dragged symbol keeps its rect() and changes pos(), so both are combined. A rect at (300,
    // 250) with pos (60, 40) is tested at (360, 290). Rotation is not taken into account.
    const QRectF r = item->rect().translated(item->pos());
    // The accepted band runs from half a unit outside the rectangle to just under three units
    // inside. For a left edge at x = 50 and a y at mid-height, 49.5 and 52.9 pass while 53 fails,
    // because contains() counts the border as inside.
    if (r.adjusted(-0.5, -0.5, 0.5, 0.5).contains(p) && !r.adjusted(3, 3, -3, -3).contains(p))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << p.x() << ", " << p.y() << ") is not on the outline of ("
                                         << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

// Follows two activities and a connector through drawing, moving and undoing. After each change
// the connector's ends must lie on the outlines again, although no command for the connector
// itself is recorded.
TEST(Diagram, DrawConnectAndDragWithTheMouse)
{
    DiagramRig rig;
    ASSERT_TRUE(rig.exposed);
    rig.tool(Item::ItemActivityRect, Item::StyleTaskActivity);
    rig.drag(QPointF(50, 50), QPointF(170, 110));
    rig.drag(QPointF(300, 250), QPointF(420, 310));
    const QList<ActivityRect *> activities = rig.itemsOf<ActivityRect>();
    ASSERT_EQ(activities.size(), 2);
    // Press and release become opposite corners: 170 - 50 gives the width 120 and 110 - 50 the
    // height 60.
    EXPECT_EQ(activities[0]->rect(), QRectF(50, 50, 120, 60));
    EXPECT_EQ(activities[1]->rect(), QRectF(300, 250, 120, 60));
    // The label starts 4 units in from the activity's top left corner, in both directions.
    EXPECT_EQ(activities[0]->label()->pos(), QPointF(54, 54));
    EXPECT_EQ(rig.stack()->count(), 2);

    rig.tool(Item::ItemConnectorShape, Item::StyleSequenceFlow);
    // The gesture runs from the centre of the first activity to the centre of the second. The ends
    // are found from the symbols under these points, and the route is then cut back to the
    // outlines.
    rig.drag(QPointF(110, 80), QPointF(360, 280));
    const QList<ConnectorShape *> connectors = rig.itemsOf<ConnectorShape>();
    ASSERT_EQ(connectors.size(), 1);
    ConnectorShape *connector = connectors.first();
    EXPECT_EQ(connector->startItem(), activities[0]);
    EXPECT_EQ(connector->endItem(), activities[1]);
    EXPECT_TRUE(onOutline(activities[0], connector->route().first()));
    EXPECT_TRUE(onOutline(activities[1], connector->route().last()));
    EXPECT_EQ(connector->arrowHead().size(), 4);
    EXPECT_EQ(rig.stack()->count(), 3);

    // The select tool drags the second activity; the connector follows to its new outline.
    rig.tool(Item::ItemSelect, Item::StyleNone);
    rig.drag(QPointF(330, 300), QPointF(390, 340));
    // The move is the drag's offset, 390 - 330 and 340 - 300. It goes into pos(); the rect stays
    // as drawn.
    EXPECT_EQ(activities[1]->pos(), QPointF(60, 40));
    // Several mouse moves still end as one command. This has to be fatal, because command(3) gives
    // null for an index out of range and the next line dereferences it.
    ASSERT_EQ(rig.stack()->count(), 4);
    EXPECT_EQ(rig.stack()->command(3)->id(), int(CmdMoveShape));
    EXPECT_TRUE(onOutline(activities[1], connector->route().last()));
    EXPECT_TRUE(onOutline(activities[0], connector->route().first()));
    rig.stack()->undo();
    EXPECT_EQ(activities[1]->pos(), QPointF(0, 0));
    // Undoing the move reroutes the connector as well, although the undone command names the
    // activity alone.
    EXPECT_TRUE(onOutline(activities[1], connector->route().last()));
}

TEST(Diagram, ClicksGiveDefaultSymbolsAndConnectorsNeedTwoSymbols)
{
    DiagramRig rig;
    ASSERT_TRUE(rig.exposed);
    rig.tool(Item::ItemEventCircle, Item::StyleEndEvent);
    rig.drag(QPointF(100, 100), QPointF(100, 100));
    const QList<EventCircle *> events = rig.itemsOf<EventCircle>();
    ASSERT_EQ(events.size(), 1);
    // A click gives a square of 75 centred on the click: 100 - 37.5 = 62.5 for both coordinates.
    EXPECT_EQ(events[0]->rect(), QRectF(62.5, 62.5, 75, 75));
    rig.tool(Item::ItemGatewayDiamond, Item::StyleNone);
    rig.drag(QPointF(400, 100), QPointF(350, 200)); // a square extending upward from the press
    const QList<GatewayDiamond *> gateways = rig.itemsOf<GatewayDiamond>();
    ASSERT_EQ(gateways.size(), 1);
    // The x range 350 to 400 gives the side 50. The bottom edge lies on the press at y = 100, so
    // the top is at 50, even though the pointer went down to 200.
    EXPECT_EQ(gateways[0]->rect(), QRectF(350, 50, 50, 50));
    // The refused gestures below are compared with this count, so they must leave the history as
    // it is here.
    const int before = rig.stack()->count();

    rig.tool(Item::ItemConnectorShape, Item::StyleMessageFlow);
    // All gestures here start inside the event, which covers 62.5 to 137.5 in both directions. The
    // next one also ends inside it, at (110, 110).
    rig.drag(QPointF(100, 100), QPointF(600, 500)); // onto nothing
    rig.drag(QPointF(100, 100), QPointF(110, 110)); // onto itself
    EXPECT_EQ(rig.stack()->count(), before);
    // The point (375, 75) is the centre of the gateway, so this drag has two different symbols as
    // ends.
    rig.drag(QPointF(100, 100), QPointF(375, 75));
    ASSERT_EQ(rig.itemsOf<ConnectorShape>().size(), 1);
    // A connector is never an end.
    const QPolygonF route = rig.itemsOf<ConnectorShape>().first()->route();
    // Takes the middle of an inner segment as the press point, since the first and last points of
    // the route lie on the symbols' outlines and could hit a symbol instead.
    const QPointF onConnector = (route.at(1) + route.at(2)) / 2;
    rig.drag(onConnector, QPointF(100, 100));
    EXPECT_EQ(rig.itemsOf<ConnectorShape>().size(), 1);
    // The preview line never stays.
    EXPECT_TRUE(rig.itemsOf<QGraphicsLineItem>().isEmpty());
}

// What the slide sends, replayed into a second slide the way a peer receives it.
TEST(Diagram, SentCommandsRebuildTheDiagramOnAReceiver)
{
    DiagramRig rig;
    ASSERT_TRUE(rig.exposed);
    rig.tool(Item::ItemActivityRect, Item::StyleSubProcessActivity);
    rig.drag(QPointF(50, 50), QPointF(170, 110));
    rig.tool(Item::ItemArtefact, Item::StyleDataObject);
    rig.drag(QPointF(300, 250), QPointF(360, 330));
    rig.tool(Item::ItemConnectorShape, Item::StyleAssociationFlow);
    rig.drag(QPointF(110, 80), QPointF(330, 290));
    ActivityRect *activity = rig.itemsOf<ActivityRect>().first();
    // The user clicks into the label, types and clicks elsewhere.
    rig.view->activateWindow();
    // The label can hold the keyboard focus, and receive keys, only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.view.get(), 30000));
    // With a drawing tool still chosen, the click on the label would start a new shape instead of
    // placing the text cursor.
    rig.tool(Item::ItemSelect, Item::StyleNone);
    QTest::mouseClick(rig.view->viewport(), Qt::LeftButton, {},
                      rig.at(activity->label()->sceneBoundingRect().center()));
    ASSERT_TRUE(activity->label()->hasFocus());
    // Selects the placeholder first, so the typed characters replace it instead of being inserted
    // into it.
    QTest::keyClick(rig.view->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(rig.view->viewport(), QStringLiteral("Check order"));
    EXPECT_EQ(activity->label()->toPlainText(), QStringLiteral("Check order"));
    QTest::mouseClick(rig.view->viewport(), Qt::LeftButton, {}, rig.at(QPointF(700, 500)));
    // Two symbols, one connector and one text edit. The eleven typed characters are gathered into
    // a single command once the click elsewhere takes the focus from the label.
    ASSERT_EQ(rig.stack()->count(), 4);
    EXPECT_EQ(rig.stack()->command(3)->id(), int(CmdSetShapeText));

    // One message per command, in the order of the history: activity, artefact, connector, label
    // text.
    ASSERT_EQ(rig.window.sent.size(), 4);
    const QVariantMap added = rig.window.sent[0].map;
    EXPECT_EQ(ItemUtil::pointsFromList(added.value("ph")).boundingRect(), QRectF(50, 50, 120, 60));
    // This message was sent when the activity was added, so it holds the placeholder and not the
    // text typed later.
    EXPECT_EQ(added.value("lt").toString(), QStringLiteral("Enter text"));
    const QVariantMap joined = rig.window.sent[2].map;
    // The ends travel as item ids, since pointers mean nothing to a receiver. Both symbols
    // therefore have to be sent before the connector.
    EXPECT_EQ(joined.value("si").toInt(), activity->id);
    EXPECT_EQ(joined.value("ei").toInt(), rig.itemsOf<Artefact>().first()->id);

    // The receiving slide has no window, workbook or toolbar; it gets its contents from the
    // replayed messages alone.
    BpmnScene peer(nullptr, nullptr, 9, QRectF(0, 0, 800, 600), nullptr);
    // push() runs the command at once, so when the connector's message is turned into a command,
    // its two symbols are already on the receiving slide and can be looked up by id.
    for (const auto &sent : rig.window.sent)
        peer.undoStack()->push(commandFromMessage(&peer, sent.itemId, sent.map, false, peer.undoStack()->count()));
    // Both slides use the same ids. The cast gives null for a missing item as well as for one of
    // another class, so the assertion below covers both cases.
    auto *peerActivity = dynamic_cast<ActivityRect *>(peer.itemById(activity->id));
    ASSERT_NE(peerActivity, nullptr);
    EXPECT_EQ(peerActivity->rect(), activity->rect());
    EXPECT_EQ(peerActivity->labelText(), QStringLiteral("Check order"));
    auto *peerArtefact = dynamic_cast<Artefact *>(peer.itemById(rig.itemsOf<Artefact>().first()->id));
    ASSERT_NE(peerArtefact, nullptr);
    EXPECT_EQ(peerArtefact->path().toSubpathPolygons().size(), 1); // one polygon through all points
    auto *peerConnector = dynamic_cast<ConnectorShape *>(peer.itemById(rig.itemsOf<ConnectorShape>().first()->id));
    ASSERT_NE(peerConnector, nullptr);
    // The end must be the receiver's own activity, not the object on the sending slide.
    EXPECT_EQ(peerConnector->startItem(), peerActivity);
    EXPECT_EQ(peerConnector->itemStyle(), int(Item::StyleAssociationFlow));
    EXPECT_TRUE(onOutline(peerActivity, peerConnector->route().first()));
    // Undoing the label edit on the receiver gives the first text back.
    peer.undoStack()->undo();
    // The label edit was the last command pushed, so one undo touches it alone; the text that
    // returns came with the activity's "lt" value.
    EXPECT_EQ(peerActivity->labelText(), QStringLiteral("Enter text"));
}

// Run under ASan: neither side of a connector may be left pointing at a freed object.
TEST(Diagram, UndoneConnectorsAndSymbolsLeaveNothingDangling)
{
    DiagramRig rig;
    ASSERT_TRUE(rig.exposed);
    rig.tool(Item::ItemActivityRect, Item::StyleTaskActivity);
    rig.drag(QPointF(50, 50), QPointF(170, 110));
    rig.drag(QPointF(300, 250), QPointF(420, 310));
    rig.tool(Item::ItemConnectorShape, Item::StyleSequenceFlow);
    rig.drag(QPointF(110, 80), QPointF(360, 280));
    // The first activity's command stays in the history until clear() below, so this pointer may
    // be used across the undos in between.
    ActivityRect *first = rig.itemsOf<ActivityRect>().first();
    // A finished connector is registered with the symbols it joins; this link is what has to
    // disappear later.
    ASSERT_EQ(first->connectors().size(), 1);

    rig.stack()->undo(); // the connector
    rig.stack()->undo(); // the second activity
    rig.tool(Item::ItemEventCircle, Item::StyleStartEvent);
    rig.drag(QPointF(500, 100), QPointF(540, 140)); // discards both undone commands
    // The first activity's command is kept, the two undone ones are deleted by the push, and the
    // event's is added: 3 - 2 + 1 = 2.
    EXPECT_EQ(rig.stack()->count(), 2);
    EXPECT_TRUE(first->connectors().isEmpty());
    rig.tool(Item::ItemSelect, Item::StyleNone);
    // Moving a symbol reroutes the connectors it knows, so a link left over from the discarded
    // connector would be followed here.
    rig.drag(QPointF(100, 80), QPointF(130, 120));
    EXPECT_EQ(first->pos(), QPointF(30, 40));

    // The other order: symbols go before their connector (the whole history cleared).
    rig.tool(Item::ItemActivityRect, Item::StyleTaskActivity);
    rig.drag(QPointF(300, 400), QPointF(400, 450));
    rig.tool(Item::ItemConnectorShape, Item::StyleMessageFlow);
    // Runs from the event's centre to the centre of the new activity at (300, 400), which is 100
    // by 50.
    rig.drag(QPointF(520, 120), QPointF(350, 425));
    ASSERT_EQ(rig.itemsOf<ConnectorShape>().size(), 1);
    // clear() deletes the commands from the oldest on and does not undo them first, so a symbol's
    // command is gone before the command of the connector attached to it.
    rig.stack()->clear();
    EXPECT_TRUE(rig.scene->items().size() == 8); // only the handles stay
}

TEST(Diagram, RemovingASymbolRemovesItsConnectorsUndoably)
{
    DiagramRig rig;
    ASSERT_TRUE(rig.exposed);
    rig.tool(Item::ItemActivityRect, Item::StyleTaskActivity);
    rig.drag(QPointF(50, 50), QPointF(170, 110));
    rig.drag(QPointF(300, 250), QPointF(420, 310));
    rig.drag(QPointF(50, 400), QPointF(170, 460));
    rig.tool(Item::ItemConnectorShape, Item::StyleSequenceFlow);
    rig.drag(QPointF(110, 80), QPointF(360, 280));
    rig.drag(QPointF(110, 430), QPointF(360, 280));
    // Ascending stacking matches the order of drawing, so activities[1] is the symbol in which
    // both connectors end.
    const QList<ActivityRect *> activities = rig.itemsOf<ActivityRect>();
    const QList<ConnectorShape *> connectors = rig.itemsOf<ConnectorShape>();
    ASSERT_EQ(connectors.size(), 2);
    const int before = rig.stack()->count();
    // Drops the messages from drawing, so that what is counted below comes from the removal.
    rig.window.sent.clear();

    rig.scene->removeShapes({activities[1]});
    // Two connectors and the symbol itself are removed, each by a command of its own.
    EXPECT_EQ(rig.stack()->count(), before + 3);
    // The removed items are off the slide but still exist, since undo needs them; that is why
    // these pointers can still be read.
    EXPECT_EQ(connectors[0]->scene(), nullptr);
    EXPECT_EQ(connectors[1]->scene(), nullptr);
    EXPECT_EQ(activities[1]->scene(), nullptr);
    ASSERT_EQ(rig.window.sent.size(), 3);
    // With the connectors sent first, a receiver has no moment at which a connector's symbol is
    // missing. Undo runs the other way round and brings the symbol back before its connectors.
    EXPECT_EQ(rig.window.sent.last().itemId, activities[1]->id); // connectors first
    for (int i = 0; i < 3; ++i)
        rig.stack()->undo();
    EXPECT_EQ(connectors[0]->scene(), rig.scene.get());
    EXPECT_EQ(activities[1]->scene(), rig.scene.get());
}

TEST(Diagram, HandlesResizeTheSingleSelectedSymbol)
{
    DiagramRig rig;
    ASSERT_TRUE(rig.exposed);
    rig.tool(Item::ItemActivityRect, Item::StyleTaskActivity);
    rig.drag(QPointF(100, 100), QPointF(200, 150));
    ActivityRect *activity = rig.itemsOf<ActivityRect>().first();
    rig.tool(Item::ItemSelect, Item::StyleNone);
    activity->setSelected(true);
    ItemHandle *right = rig.scene->handle(ItemHandle::HandleRight);
    // A handle has an empty rectangle while no symbol is selected, so this also shows that the
    // selection took effect.
    ASSERT_FALSE(right->boundingRect().isEmpty());
    const QPointF grip = right->sceneBoundingRect().center();
    rig.drag(grip, grip + QPointF(40, 0));
    // The right edge goes from 200 to 240. The grip's centre is rounded to a whole pixel on the
    // way to the view, hence the tolerance.
    EXPECT_NEAR(activity->rect().right(), 240, 1.5);
    ASSERT_EQ(rig.stack()->command(rig.stack()->count() - 1)->id(), int(CmdSetShapeRect));
    // Past the opposite edge the move is refused.
    const QPointF grip2 = right->sceneBoundingRect().center();
    rig.drag(grip2, QPointF(60, grip2.y()));
    // The target x = 60 lies beyond the left edge at 100. The right edge may stop anywhere before
    // crossing it, so a lower bound with a little slack is checked.
    EXPECT_GT(activity->rect().right(), 97);
    // A connector shows no handles.
    activity->setSelected(false);
    // The handle stays on the slide after the selection is gone, but with an empty rectangle.
    EXPECT_TRUE(right->rect().isEmpty());
}

TEST(DiagramShapes, GeometryAndMaps)
{
    wbtest::DiagramSlide unused;
    GatewayDiamond gateway(-1, Item::StyleNone, nullptr, QRectF(0, 0, 80, 80));
    // The corners are the middles of the rectangle's sides, 80 / 2 = 40, clockwise from the top,
    // with the first one repeated to close the outline.
    EXPECT_EQ(ItemUtil::pointsFromList(gateway.toMap().value("ph")),
              QPolygonF({{40, 0}, {80, 40}, {40, 80}, {0, 40}, {40, 0}}));
    Artefact page(-1, Item::StyleDataObject, nullptr, QRectF(0, 0, 60, 80));
    // A single run of points draws both the folded corner and the sheet. The fold takes 20 units,
    // so it starts at 60 - 20 = 40; the doubled (40, 0) is where the fold ends and the sheet
    // begins.
    EXPECT_EQ(ItemUtil::pointsFromList(page.toMap().value("ph")),
              QPolygonF({{40, 0}, {40, 20}, {60, 20}, {40, 0}, {40, 0}, {0, 0}, {0, 80}, {60, 80}, {60, 20}}));
    // The label of a data object sits below the sheet, at y equal to its height.
    EXPECT_EQ(page.label()->pos(), QPointF(0, 80));
    Artefact group(-1, Item::StyleGroup, nullptr, QRectF(0, 0, 60, 80));
    EXPECT_EQ(group.label(), nullptr);

    ActivityRect activity(-1, Item::StyleTaskActivity, nullptr, QRectF(0, 0, 10, 50));
    // A width of 10 is too small for a label even at a height of 50; below, 11 by 11 is enough.
    EXPECT_EQ(activity.label(), nullptr);
    activity.setRect(QRectF(0, 0, 11, 11));
    ASSERT_NE(activity.label(), nullptr);
    activity.setRect(QRectF(20, 20, 5, 5));
    // Once made, the label survives shrinking. It keeps the place from the 11 by 11 rectangle, (4,
    // 4), and is not moved to (24, 24) for a rectangle this small.
    EXPECT_EQ(activity.label()->pos(), QPointF(4, 4));

    EventCircle event(-1, Item::StyleStartEvent, nullptr, QRectF(0, 0, 100, 50));
    const QList<QRectF> squares = event.resizeHandleRects();
    ASSERT_EQ(squares.size(), 8);
    // The outline is the rectangle grown by half the pen's width.
    const QList<QPointF> corners = {{-8.5, -8.5}, {46.25, -8.5}, {101, -8.5}, {101, 21.25},
                                    {101, 51},    {46.25, 51},   {-8.5, 51},  {-8.5, 21.25}};
    for (int i = 0; i < 8; ++i) {
        // The grown outline runs from (-1, -1) to (101, 51), and the squares of 7.5 sit outside
        // its corners: -1 - 7.5 = -8.5. The middle ones are centred: 50 - 3.75 = 46.25 and 25 -
        // 3.75 = 21.25. normalized() makes topLeft() meaningful should a square have a negative
        // size.
        EXPECT_EQ(squares[i].normalized().topLeft(), corners[i]) << i; // outline = rect grown by 1
        EXPECT_EQ(squares[i].normalized().size(), QSizeF(7.5, 7.5));
    }
    event.setRotation(30);
    event.mirrorHorizontally();
    // Mirroring turns the angle round: 360 - 30 = 330.
    EXPECT_DOUBLE_EQ(event.rotation(), 330);
}

TEST(DiagramShapes, ConnectorRoutes)
{
    BpmnScene slide(nullptr, nullptr, 9, QRectF(0, 0, 800, 600), nullptr);
    auto *top = new ActivityRect(-1, Item::StyleTaskActivity, &slide, QRectF(100, 100, 100, 50));
    auto *below = new ActivityRect(-1, Item::StyleTaskActivity, &slide, QRectF(100, 300, 100, 50));
    slide.addShape(top);
    slide.addShape(below);
    top->setSelected(true);
    EXPECT_TRUE(top->isAnimating());
    top->setSelected(false);
    EXPECT_FALSE(top->isAnimating());
    ConnectorShape straight(-1, Item::StyleSequenceFlow, top, below, &slide);
    // Tells both symbols about the connector, so that they can reach it when they are moved or
    // deleted.
    top->addConnector(&straight);
    below->addConnector(&straight);
    straight.updatePosition();
    // Straight below: leaves the bottom edge without a stub and enters from above.
    EXPECT_EQ(straight.route(), QPolygonF({{150, 150}, {150, 150}, {150, 280}, {150, 280}, {150, 300}}));
    // The wings of a head entering downward lie 17 behind the tip, 30 degrees off the line.
    const QPolygonF head = straight.arrowHead();
    ASSERT_EQ(head.size(), 4);
    EXPECT_NEAR(QLineF(head[0], head[1]).length(), 17, 1e-6);
    // The tip is at y = 300 and 17 * cos(30°) is about 14.72, so this wing lies at about 285.28.
    EXPECT_NEAR(head[0].y(), 300 - 17 * std::cos(M_PI / 6), 1e-6);

    // An end without outline falls back to its centre, not to the slide's origin.
    auto *point = new EventCircle(-1, Item::StyleStartEvent, &slide, QRectF(400, 400, 0, 0));
    slide.addShape(point);
    ConnectorShape toPoint(-1, Item::StyleAnnotationFlow, top, point, &slide);
    top->addConnector(&toPoint);
    point->addConnector(&toPoint);
    toPoint.updatePosition();
    EXPECT_EQ(toPoint.route().last(), QPointF(400, 400));
    EXPECT_TRUE(toPoint.arrowHead().isEmpty());
    std::unique_ptr<Item> copy(straight.clone());
    // The three are straight, toPoint and the clone, which the symbol knows without a call to
    // addConnector() here.
    EXPECT_EQ(top->connectors().size(), 3);
    delete top; // the connectors forget it; routing them again does nothing
    straight.updatePosition();
    EXPECT_EQ(straight.startItem(), nullptr);
    // The clone's link is cleared together with the original's.
    EXPECT_EQ(static_cast<ConnectorShape *>(copy.get())->startItem(), nullptr);
    copy.reset();
    // The clone has left the symbol's list on its destruction, and straight remains.
    EXPECT_EQ(below->connectors().size(), 1);
    // These two go while straight and toPoint still exist, so the connectors' destructors later
    // run without any symbol to turn to.
    delete below;
    delete point;
}

} // namespace

namespace {

TEST(DiagramShapes, TextsOnADiagramSlideAreFoundById)
{
    BpmnScene slide(nullptr, nullptr, 9, QRectF(0, 0, 800, 600), nullptr);
    auto *text = new Text(-1, QStringLiteral("<p>x</p>"), nullptr);
    // Pushing runs the command, which puts the text on the slide; its id is read from the text
    // afterwards.
    slide.undoStack()->push(new AddShapeCommand(&slide, text, false, 0));
    EXPECT_EQ(slide.toItem(text), text);
    EXPECT_EQ(slide.itemById(text->id), text);
    // The index counts in the order of items(), which starts with the topmost item.
    EXPECT_EQ(slide.itemIndex(text->id), slide.items().indexOf(text));
}

} // namespace

#include "wbboardfake.h"

namespace {

// A workbook makes its process-diagram slides through the diagram module, as the window sets
// it up, and a received symbol lands on such a slide.
TEST(DiagramSlides, WorkbooksMakeDiagramSlides)
{
    // The factory is static and therefore shared by all workbooks in the process. It is set before
    // the board makes a slide and reset at the end, so other tests do not inherit it.
    Workbook::setDiagramSlideFactory(&BpmnScene::makeSlide);
    {
        // The inner scope destroys the board with its workbook and slides before the factory is
        // taken away.
        wbtest::FakeBoard board;
        Workbook *workbook = board.bar->findWorkbook(board.bar->newWorkbook("plan", -1, true));
        ASSERT_NE(workbook, nullptr);
        auto *slide = dynamic_cast<BpmnScene *>(workbook->createSlide(-1, 1));
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->slideType(), int(GraphicsScene::ProcessDiagramSlide));
        // Creating the slide also gives the workbook a matching view, found under the slide's id.
        EXPECT_NE(dynamic_cast<BpmnView *>(workbook->findView(slide->slideId())), nullptr);
        QVariantMap map{{"commandId", int(CmdAddShape)}, {"type", int(Item::ItemGatewayDiamond)},
                        {"ph", ItemUtil::pointsToList(QPolygonF({{40, 0}, {80, 40}, {40, 80}, {0, 40}, {40, 0}}))},
                        {"w", 2}, {"o", 1.0}};
        // The item's id, 4, is passed beside the map and not inside it, and is the one the symbol
        // is found by afterwards.
        slide->undoStack()->push(commandFromMessage(slide, 4, map, false, 0));
        auto *gateway = dynamic_cast<GatewayDiamond *>(slide->itemById(4));
        ASSERT_NE(gateway, nullptr);
        // The message has no rectangle; it is recovered from the extent of the five points.
        EXPECT_EQ(gateway->rect(), QRectF(0, 0, 80, 80));
    }
    Workbook::setDiagramSlideFactory({});
}

} // namespace
