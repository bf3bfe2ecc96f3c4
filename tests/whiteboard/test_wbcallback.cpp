// Applying received whiteboard messages: id mapping, removals, undo index, images, information,
// commands from every source, remote pointers, hostile sizes, and the history a late joiner
// receives after commands came in (compared by the independent Python codec).

#include "wbboardfake.h"
#include "wbrecording.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbtransports.h"
#include "whiteboard/stream/whiteboardnetworkcallback.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace ZB;
using wbtest::FakeBoard;

namespace {

// This bit is XORed into the presenter's workbook id to get the id a viewer uses: 5 becomes
// 0x10000005, so it cannot meet the viewer's own workbook 5. Applying it a second time gives 5
// back.
constexpr int kShared = 0x10000000;

// A presenter's workbook as a viewer holds it: workbook `wb` of the presenter, with slides.
Workbook *viewerWorkbook(FakeBoard &board, int wb, int slides)
{
    board.bar->newWorkbook("Shared Whiteboard", wb ^ kShared, false);
    Workbook *workbook = board.bar->findWorkbook(wb ^ kShared);
    for (int i = 0; i < slides; ++i)
        workbook->createSlide(i, 0);
    return workbook;
}

// Counts only what toItem() recognises, because items() lists every graphics item of the scene.
int itemCount(GraphicsScene *scene)
{
    int n = 0;
    for (QGraphicsItem *item : scene->items())
        if (scene->toItem(item))
            ++n;
    return n;
}

// The map of an add command as it arrives from outside: "commandId" 1 adds a shape, "type" 1 is an
// ellipse, and "p" places it at (x, 5). Different x values keep several ellipses apart.
QVariantMap ellipseMap(int x)
{
    return {{"commandId", 1}, {"type", 1}, {"r", QRectF(0, 0, 20, 10)}, {"p", QPointF(x, 5)},
            {"c", QColor(Qt::black)}, {"bc", QColor(Qt::red)}, {"bs", 1}, {"w", 2}, {"o", 1.0},
            {"z", 1.0}, {"st", 0}, {"ro", 0.0}};
}

} // namespace

TEST(WbCallback, SessionCommandsGoToTheMappedWorkbookAndAreNotSentBack)
{
    FakeBoard board;
    // Together with the loop this makes seven local workbooks with ids 0 to 6, so the presenter's
    // number 5 also exists locally and a missing mapping would be noticed.
    board.bar->newWorkbook("workbook", -1, true);
    for (int i = 0; i < 6; ++i)
        board.bar->newWorkbook("workbook", -1, true);
    board.bar->createSlide(5, 2, 0);  // a local workbook 5 with slide 2 must not be touched
    Workbook *shared = viewerWorkbook(board, 5, 3);
    WhiteboardNetworkCallback session(&board, true);

    // The arguments are workbook, slide, item and index. The index 77 leaves no gap in the
    // history: this command takes place 0, and the move that follows is found at place 1.
    session.OnCommand(5, 2, 4, 77, ellipseMap(10));
    GraphicsScene *slide = shared->findScene(2);
    EXPECT_EQ(itemCount(slide), 1);
    EXPECT_EQ(itemCount(board.bar->findScene(5, 2)), 0);
    // A received command must not be published again, or presenter and viewer would send it back
    // and forth.
    EXPECT_TRUE(board.sent.isEmpty());

    session.OnCommand(5, 2, 4, 0, {{"commandId", 12}, {"oldPos", QPointF(10, 5)}, {"newPos", QPointF(40, 10)}});
    EXPECT_EQ(slide->itemById(4)->pos(), QPointF(40, 10));
    const auto *move = dynamic_cast<const AbstractCommand *>(slide->undoStack()->command(1));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->commandId(), 12);

    // A missing item and an unknown command keep their place as placeholders.
    session.OnCommand(5, 2, 7, 0, {{"commandId", 12}});
    session.OnCommand(5, 2, 4, 0, {{"commandId", 25}});
    // The four are the add, the move, the move of the missing item 7 and the unknown command 25.
    // Dropping either of the last two would shift later positions, and an undo index from the
    // presenter would then point at the wrong command.
    EXPECT_EQ(slide->undoStack()->count(), 4);
    EXPECT_EQ(slide->undoStack()->command(3)->text(), "Unkown Command");
}

TEST(WbCallback, RemovalsCurrentSlideAndGuestPermission)
{
    FakeBoard board;
    board.bar->newWorkbook("workbook", -1, true);
    board.bar->createSlide(0, -1, 0);
    Workbook *shared = viewerWorkbook(board, 2, 3);
    WhiteboardNetworkCallback session(&board, true);

    // The received 2 is mapped before the slide is shown, so the log names 2 ^ kShared. Showing it
    // also puts the slide's pointer mode at 2 and logs the history call.
    session.OnCurrentSlide(2, 1, true);
    EXPECT_EQ(board.logged("show"), QStringList{QStringLiteral("show %1 1").arg(2 ^ kShared)});
    EXPECT_EQ(shared->findDocument(1)->pointerMode(), 2);
    EXPECT_EQ(board.logged("history"), QStringList{"history 0"});
    session.OnCurrentSlide(9, 1, true);  // not found: shown under the id as received
    EXPECT_EQ(board.log.last(), "show 9 1");
    // The pair -2, -2 names no slide. It carries the guests' pointer permission in its last
    // argument, here switched off.
    session.OnCurrentSlide(-2, -2, false);
    EXPECT_EQ(board.log.last(), "guestPointers 0");

    session.OnRemove(2, 2);
    EXPECT_FALSE(shared->findScene(2));
    session.OnRemove(-1, 3);  // nothing
    EXPECT_TRUE(board.bar->findWorkbook(2 ^ kShared));
    // The pair -1, -1 removes the presenter's workbook as a whole, while the viewer's own workbook
    // 0 stays.
    session.OnRemove(-1, -1);
    EXPECT_FALSE(board.bar->findWorkbook(2 ^ kShared));
    EXPECT_TRUE(board.bar->findWorkbook(0));
}

TEST(WbCallback, UndoIndexAndClearSlide)
{
    FakeBoard board;
    Workbook *shared = viewerWorkbook(board, 1, 1);
    WhiteboardNetworkCallback session(&board, true);
    for (int i = 0; i < 5; ++i)
        session.OnCommand(1, 0, i, i, ellipseMap(i * 10));
    Document *slide = shared->findDocument(0);
    // The picture is put in the cache first, so the background key 3 set on the next line refers
    // to something that exists.
    shared->imageCache().addImage(3, wbtest::pngBytes(4, 4), "png");
    slide->setBackgroundImage(3);
    EXPECT_EQ(slide->backgroundImageKey(), 3);

    // Five commands were applied, so index 4 takes back just the last ellipse and leaves four
    // items.
    session.OnUndoIndex(1, 0, 4, true);  // any index but 0: only moves the history
    EXPECT_EQ(slide->undoStack()->index(), 4);
    EXPECT_EQ(itemCount(slide), 4);
    // The calls come in a pair around the change of index. Without the closing "suppress 0" the
    // board would stay in that state after the message.
    EXPECT_EQ(board.logged("suppress"), (QStringList{"suppress 1", "suppress 0"}));

    // The presenter cleared the slide: history, background and items go.
    session.OnUndoIndex(1, 0, 0, true);
    // Index 0 does more than undo everything: the commands themselves go, so nothing can be
    // redone, and the background key returns to -1 for none.
    EXPECT_EQ(slide->undoStack()->count(), 0);
    EXPECT_EQ(slide->backgroundImageKey(), -1);
    EXPECT_EQ(itemCount(slide), 0);
}

// A file, a paste or a slide copy carries its own ids, which the session's mapping would turn
// into the presenter's workbook: their undo-index, current-slide and removal messages must not
// move, show or remove what a viewer watches.
TEST(WbCallback, AFileOrACopyLeavesThePresentersWorkbookAlone)
{
    FakeBoard board;
    board.bar->newWorkbook("workbook", -1, true);
    // Number 0 now exists twice, as the local workbook 0 and as the shared one under kShared. A
    // wrongly mapped message would therefore find a target.
    Workbook *shared = viewerWorkbook(board, 0, 1);
    WhiteboardNetworkCallback session(&board, true);
    for (int i = 0; i < 3; ++i)
        session.OnCommand(0, 0, i, i, ellipseMap(i * 10));
    GraphicsScene *watched = shared->findScene(0);
    ASSERT_EQ(watched->undoStack()->index(), 3);
    // Emptied here so that the final check for "show" sees only what the two sources below cause.
    board.log.clear();

    // The constructor arguments make the difference: false marks a source other than the session,
    // and the second callback also names workbook 0 and slide 0 as the place where its commands
    // go.
    WhiteboardNetworkCallback file(&board, false);
    WhiteboardNetworkCallback copy(&board, false, 0, 0);
    for (WhiteboardNetworkCallback *source : {&file, &copy}) {
        // Mapped by mistake, each message would leave a trace: index 1 would take back two of the
        // three ellipses, index 0 would clear the slide, and the removals would delete the slide
        // and then the workbook.
        source->OnUndoIndex(0, 0, 1, false);
        source->OnUndoIndex(0, 0, 0, true);
        source->OnCurrentSlide(0, 0, false);
        source->OnRemove(0, 0);
        source->OnRemove(-1, -1);
    }
    // Asserted before the rest because shared and watched point into this workbook. Had it been
    // removed, the checks below would read freed objects.
    ASSERT_TRUE(board.bar->findWorkbook(kShared));
    EXPECT_EQ(shared->findScene(0), watched);
    EXPECT_EQ(watched->undoStack()->count(), 3);
    EXPECT_EQ(watched->undoStack()->index(), 3);
    EXPECT_EQ(itemCount(watched), 3);
    EXPECT_TRUE(board.logged("show").isEmpty());
}

TEST(WbCallback, ImagesAndReferences)
{
    FakeBoard board;
    board.bar->newWorkbook("workbook", -1, true);
    // With the workbook above these take the ids 0 to 3, so local workbook 3 has the same number
    // as the presenter's.
    for (int i = 0; i < 3; ++i)
        board.bar->newWorkbook("workbook", -1, true);
    Workbook *local3 = board.bar->findWorkbook(3);
    Workbook *shared = viewerWorkbook(board, 3, 1);
    WhiteboardNetworkCallback session(&board, true);

    // Neither call may store anything under key 5: the first brings no data, and the second names
    // workbook 9, which this viewer does not hold.
    session.OnImage(3, 5, "png", QByteArray());
    session.OnImage(9, 5, "png", wbtest::pngBytes(2, 2));
    EXPECT_FALSE(shared->imageCache().contains(5));

    // A picture item waiting for its picture shows it once the picture arrives.
    QVariantMap picture{{"commandId", 1}, {"type", 3}, {"ck", 5}, {"r", QRectF(0, 0, 8, 8)}, {"p", QPointF(1, 1)}};
    // The item is made although key 5 is not in the cache yet. It keeps the key and stays without
    // pixels until the picture comes.
    session.OnCommand(3, 0, 1, 0, picture);
    auto *image = dynamic_cast<Image *>(shared->findScene(0)->itemById(1));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pixmap().isNull());
    // No further command is needed: the pointer taken above still refers to the same item, and
    // that item now has its picture.
    session.OnImage(3, 5, "png", wbtest::pngBytes(8, 8));
    EXPECT_FALSE(image->pixmap().isNull());

    // A reference is kept per slide and per workbook, so key 5 in the local workbook 3 stays
    // unused. Taking back the only reference leaves the key unused in the shared one too.
    session.OnImageReference(3, 0, 5, true);
    EXPECT_TRUE(shared->imageCache().isUsedBySlide(5, 0));
    EXPECT_FALSE(local3->imageCache().isUsedBySlide(5, 0));
    session.OnImageReference(3, 0, 5, false);
    EXPECT_FALSE(shared->imageCache().isUsed(5));
    EXPECT_TRUE(board.logged("sendImageReference").isEmpty());
}

TEST(WbCallback, InformationFromTheSessionAndFromAFile)
{
    FakeBoard board;
    WhiteboardNetworkCallback session(&board, true);
    session.OnInfo(0, 0, {{"type", 0}});  // no workbook shown: nothing
    EXPECT_FALSE(board.bar->findWorkbook(kShared));
    session.OnInfo(0, -1, {{"slideIndex", 1}, {"videoCommand", 1}});
    EXPECT_FALSE(board.bar->findWorkbook(kShared));
    // Only workbook information makes the shared workbook: slide information for an absent
    // workbook did nothing above, and neither did a message with a video command.
    session.OnInfo(0, -1, {{"slideIndex", 1}});
    Workbook *shared = board.bar->findWorkbook(kShared);
    ASSERT_TRUE(shared);
    session.OnInfo(0, 0, {{"slideRect", QRectF(0, 0, 1024, 768)}});
    ASSERT_TRUE(shared->findScene(0));
    EXPECT_EQ(shared->findScene(0)->sceneRect(), QRectF(0, 0, 1024, 768));
    EXPECT_FALSE(board.logged("sendPointerSettings").isEmpty());

    // Sizes no slide can have are ignored.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // These are a size that is not a number, an infinite one, a huge one, a normal size at an
    // absurd position, and a negative width.
    for (const QRectF &bad : {QRectF(0, 0, nan, 10), QRectF(0, 0, inf, 10), QRectF(0, 0, 1e9, 1e9),
                              QRectF(-1e300, 0, 10, 10), QRectF(0, 0, -50, 20)}) {
        session.OnInfo(0, 1, {{"slideRect", bad}});
        // The slide is still made and has the 800 by 600 default, so a bad size costs only the
        // size and not the slide.
        ASSERT_TRUE(shared->findScene(1));
        EXPECT_EQ(shared->findScene(1)->sceneRect().size(), QSizeF(800, 600));
        // The same rectangles inside a background command drop the command altogether. Unlike an
        // unknown command it leaves no placeholder, so the history stays empty.
        session.OnCommand(0, 1, -1, 0, {{"commandId", 18}, {"oldRect", QRectF(0, 0, 800, 600)}, {"newRect", bad}});
        EXPECT_EQ(shared->findScene(1)->undoStack()->count(), 0);
    }

    // From a file: the workbook information makes a new local workbook, the slide information
    // for slide 0 reuses its first slide and is kept for after the read.
    board.loading = true;
    // Made without a target. The first workbook information sets targetWorkbookId(), and until
    // then there is nowhere to put a slide.
    WhiteboardNetworkCallback file(&board, false);
    file.OnInfo(0, 3, {{"name", "lost"}});  // before the workbook information: dropped
    file.OnInfo(0, -1, {{"slideIndex", 1}});
    ASSERT_GE(file.targetWorkbookId(), 0);
    Workbook *opened = board.bar->findWorkbook(file.targetWorkbookId());
    // The name in the data plays no part here: the new workbook is named after its own id plus
    // one, so id 0 gives "workbook1".
    EXPECT_EQ(opened->name(), QStringLiteral("workbook%1").arg(file.targetWorkbookId() + 1));
    GraphicsScene *first = opened->findScene(0);
    // The infinite width is ignored but the name and position of the same message are kept, as the
    // tab text "Intro" and the 800 by 600 size show below.
    file.OnInfo(0, 0, {{"name", "Intro"}, {"position", 0}, {"slideRect", QRectF(0, 0, inf, 5)}});
    file.OnInfo(0, 1, {{"name", "Second"}, {"position", 1}, {"slideRect", QRectF(0, 0, 300, 200)}});
    EXPECT_EQ(opened->findScene(0), first);
    file.OnImage(0, 2, "png", wbtest::pngBytes(3, 3));  // pictures go to the target workbook
    EXPECT_TRUE(opened->imageCache().contains(2));
    file.OnImageReference(0, 1, 2, true);
    EXPECT_TRUE(opened->imageCache().isUsedBySlide(2, 1));
    // Sent for slide 1 before slide 0 to show that the slide number decides where a command goes,
    // not the order of arrival.
    file.OnCommand(0, 1, 0, 0, ellipseMap(3));
    file.OnCommand(0, 0, 0, 0, ellipseMap(4));
    EXPECT_EQ(opened->findScene(1)->undoStack()->count(), 1);
    EXPECT_EQ(opened->findScene(0)->undoStack()->count(), 1);
    board.loading = false;
    // Names, positions and sizes kept during the read take effect here, so this has to come after
    // the slides exist and loading is over.
    opened->applyLoadedInfo("plan");
    EXPECT_EQ(opened->tabText(0), "Intro");
    EXPECT_EQ(opened->tabText(1), "Second");
    EXPECT_EQ(opened->findScene(1)->sceneRect(), QRectF(0, 0, 300, 200));
    EXPECT_EQ(opened->findScene(0)->sceneRect().size(), QSizeF(800, 600));
    // A command that was read from the file counts as saved, so opening a file does not look like
    // a change to it.
    EXPECT_EQ(opened->findScene(0)->savedCommandCount(), 1);
    // Commands read from a file are published like local edits.
    EXPECT_EQ(board.sent.size(), 2);
}

TEST(WbCallback, PastedItemsAndSlideCopies)
{
    FakeBoard board;
    const int wb = board.bar->newWorkbook("workbook", -1, true);
    board.bar->createSlide(wb, -1, 0);
    board.bar->createSlide(wb, -1, 0);
    for (int paste = 1; paste <= 2; ++paste) {
        // The board's paste offset is added to the position in the data: (100, 50) becomes (110,
        // 60) the first time and (120, 70) the second, so copies do not cover each other.
        board.paste = QPointF(10 * paste, 10 * paste);
        WhiteboardNetworkCallback pasting(&board, false, wb, 1);
        QVariantMap item = ellipseMap(0);
        item.insert("p", QPointF(100, 50));
        // All ids are -1 because pasted data belongs to no slide. The target given to the
        // constructor decides where it goes, and each item gets a new id of its own.
        pasting.OnCommand(-1, -1, -1, -1, item);
    }
    GraphicsScene *slide = board.bar->findScene(wb, 1);
    ASSERT_EQ(slide->undoStack()->count(), 2);
    QList<QPointF> positions;
    QList<int> ids;
    for (QGraphicsItem *g : slide->items())
        if (Item *item = slide->toItem(g)) {
            positions << g->pos();
            ids << item->id;
        }
    EXPECT_TRUE(positions.contains(QPointF(110, 60)));
    EXPECT_TRUE(positions.contains(QPointF(120, 70)));
    EXPECT_NE(ids.value(0), ids.value(1));

    // A slide copy pours every command into its new slide, whatever slide the data names.
    WhiteboardNetworkCallback copy(&board, false, wb, 0);
    copy.OnCommand(wb, 3, 0, 0, ellipseMap(1));
    copy.OnCommand(wb, 4, 1, 1, ellipseMap(2));
    EXPECT_EQ(board.bar->findScene(wb, 0)->undoStack()->count(), 2);
}

TEST(WbCallback, RemotePointers)
{
    FakeBoard board;
    board.bar->newWorkbook("workbook", -1, true);
    board.bar->newWorkbook("workbook", -1, true);
    board.bar->newWorkbook("workbook", -1, true);
    board.bar->createSlide(2, 0, 0);  // the presenter's own workbook 2
    Workbook *shared = viewerWorkbook(board, 1, 1);
    WhiteboardNetworkCallback session(&board, true);

    // The pair -1, -1 with shown false marks a settings message. "cp" takes precedence here: the
    // pointers are cleared and "lp" in the same map is not looked at.
    session.OnPointer(-1, -1, 0, false, {{"cp", true}, {"lp", true}});
    EXPECT_EQ(board.callsStarting("clearPointers"), QStringList{"clearPointers 1"});
    EXPECT_TRUE(board.logged("locked").isEmpty());
    session.OnPointer(-1, -1, 0, false, {{"lp", true}});
    EXPECT_EQ(board.log.last(), "locked 1");
    session.OnPointer(-1, -1, 0, true, {{"lp", false}});  // shown: a position message, no slide
    EXPECT_EQ(board.log.last(), "locked 1");

    // "gpp" is answered with the current settings (only the presenter's sends go out).
    board.guestPointers = true;
    board.pointerOn = true;
    session.OnPointer(-1, -1, 0, false, {{"gpp", true}});
    // Compares the last three calls together, so their order counts as well as their content.
    EXPECT_EQ(board.log.mid(board.log.size() - 3),
              (QStringList{"sendCurrentSlide -2 -2 1 0", "sendNames 0", "sendLocked 0"}));

    // The pointer of another participant goes to the board, with its negative id passed on
    // unchanged. The last number logged is 1 for the shared workbook and 0 for the presenter's own
    // one at the end of the test.
    session.OnPointer(1, 0, -56, true, {{"p", QPointF(3, 4)}, {"name", "Bo"}, {"pr", true}});
    EXPECT_EQ(board.log.last(), "remotePointer 1 0 -56 (3,4) Bo 1 1");
    Document *slide = shared->findDocument(0);
    // Id 0 is the presenter's own pointer and goes to the slide itself instead of the board. The
    // position is rounded to whole numbers, so (10.6, 20.4) becomes (11, 20).
    session.OnPointer(1, 0, 0, true, {{"p", QPointF(10.6, 20.4)}});
    EXPECT_EQ(slide->pointerMode(), 0);
    EXPECT_EQ(slide->myPointerPosition(), QPointF(11, 20));
    // Hiding the pointer changes only the mode. The position sent with it is ignored, so the last
    // place shown stays known.
    session.OnPointer(1, 0, 0, false, {{"p", QPointF(99, 99)}});
    EXPECT_EQ(slide->pointerMode(), 2);
    EXPECT_EQ(slide->myPointerPosition(), QPointF(11, 20));

    // A participant pointing at the presenter's own workbook 2.
    session.OnPointer(2, 0, 9, true, {{"p", QPointF(1, 2)}, {"pr", true}});
    EXPECT_EQ(board.log.last(), "remotePointer 2 0 9 (1,2)  1 0");
}

TEST(WbCallback, PointerByteZeroIsNeverSent)
{
    // Only the low byte of an id is sent, and 0x300 would leave 0, which a receiver takes for the
    // presenter's pointer. It goes out as -1 instead.
    WbSave2Array out(nullptr);
    out.SendPointer(0, 1, 0x300, true, {});   // an id whose low byte is 0
    out.SendPointer(-1, -1, 0, false, {{"cp", true}});  // settings: the id is not read
    wbtest::RecordingCallback cb;
    // The callback has to be connected before Replay(), which hands the stored messages to it.
    out.ConnectToServer(&cb);
    out.Replay();
    ASSERT_EQ(cb.lines.size(), 2);
    EXPECT_TRUE(cb.lines[0].startsWith("pointer 0 1 -1 1")) << cb.lines[0].toStdString();
    EXPECT_TRUE(cb.lines[1].startsWith("pointer -1 -1 0 0"));
}

// The presenter draws; a viewer receives the commands over a session transport; a late joiner
// is then served by the viewer's copy (its history, rewritten from received maps) and by the
// presenter's own. Both histories decode in Python to the same keys, values and value types.
TEST(WbCallback, ALateJoinersHistoryMatchesTheSendersAfterReceivedCommands)
{
    FakeBoard presenter;
    const int wb = presenter.bar->newWorkbook("workbook", -1, true);
    GraphicsScene *drawn = presenter.bar->createSlide(wb, -1, 0);
    auto *ellipse = new Ellipse(drawn->nextItemId(), Item::StyleFilled, drawn, QRectF(0, 0, 40, 30));
    // Pushing onto the undo stack also executes the command, so every line changes the slide. The
    // old position, pen and rectangle are read just before their push and are therefore the values
    // an undo needs.
    drawn->undoStack()->push(new AddShapeCommand(drawn, ellipse, true, 0));
    drawn->undoStack()->push(new MoveShapeCommand(drawn, ellipse, ellipse->pos(), QPointF(30, 40), true, 1));
    drawn->undoStack()->push(new SetShapePenCommand(drawn, ellipse, ellipse->pen(), QPen(QColor(1, 2, 3), 4), true, 2));
    drawn->undoStack()->push(new SetShapeOpacityCommand(drawn, ellipse, 1.0, 0.25, true, 3));
    drawn->undoStack()->push(new SetBackgroundRectCommand(drawn, drawn->sceneRect(), QRectF(0, 0, 900, 700), true, 4));
    // A command that this program does not know must pass through with its map intact. The whole
    // number and the fraction in it check that value types survive as well.
    drawn->undoStack()->push(new UnknownCommand(drawn, 77, true, 5, {{"commandId", 31}, {"future", 5}, {"f", 0.5}}));

    WbSave2Array senderHistory(nullptr);
    ASSERT_TRUE(drawn->writeCommands(&senderHistory, wb));

    FakeBoard viewer;
    WhiteboardNetworkCallback callback(&viewer, true);
    WbNetworking session(&viewer, &callback);
    WbSave2Array info(nullptr);
    // Sent before the history, because the viewer makes the shared workbook and its slide 0 from
    // this information and the commands need a slide to go to.
    info.SendInfo(wb, -1, {});
    info.SendInfo(wb, 0, {{"type", 0}});
    session.PacketReceived(info.Data());
    session.PacketReceived(senderHistory.Data());
    GraphicsScene *copy = viewer.findScene(wb ^ kShared, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->undoStack()->count(), 6);
    EXPECT_EQ(copy->itemById(ellipse->id)->pos(), QPointF(30, 40));

    // Written under the presenter's id and not the mapped one, so the copy describes the same
    // workbook as the original.
    WbSave2Array joinerHistory(nullptr);
    ASSERT_TRUE(copy->writeCommands(&joinerHistory, wb));

    QTemporaryDir dir;
    // Writes the bytes to a file for the Python reader. The file is closed first so that
    // everything is on disk, and the checks are EXPECTs because ASSERT cannot be used in a
    // function that returns a value.
    auto dump = [&](const QByteArray &bytes, const QString &name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QString error;
        const QList<QJsonObject> messages = wbtest::pythonDump(f.fileName(), 0, &error);
        EXPECT_FALSE(messages.isEmpty()) << error.toStdString();
        return messages;
    };
    const QList<QJsonObject> sender = dump(senderHistory.Data(), "sender.bin");
    const QList<QJsonObject> joiner = dump(joinerHistory.Data(), "joiner.bin");
    // Asserted because the loop uses one index for both lists.
    ASSERT_EQ(sender.size(), joiner.size());
    int commands = 0;
    for (int i = 0; i < sender.size(); ++i) {
        EXPECT_EQ(sender[i].value("type"), joiner[i].value("type")) << i;
        // Type 1 messages carry the commands. For the others the equal type is enough.
        if (sender[i].value("type").toInt() != 1)
            continue;
        ++commands;
        EXPECT_EQ(sender[i].value("map").toObject(), joiner[i].value("map").toObject())
            << i << "\n" << QJsonDocument(sender[i]).toJson().toStdString() << "\n"
            << QJsonDocument(joiner[i]).toJson().toStdString();
    }
    // Makes sure that six maps were compared. Without it the test would also pass if no command
    // message had been found.
    EXPECT_EQ(commands, 6);
}

// A presenter publishes a slide over a connected session transport whose packets are relayed to
// a viewer's session transport: workbook and slide information, the slide's picture, then its
// history. The viewer's copy renders exactly like the presenter's slide.
TEST(WbCallback, APublishedSlideRendersTheSameForTheViewer)
{
    FakeBoard presenter;
    const int wb = presenter.bar->newWorkbook("workbook", -1, true);
    Workbook *workbook = presenter.bar->findWorkbook(wb);
    GraphicsScene *slide = workbook->createSlide(-1, 0);
    const QByteArray pictureBytes = wbtest::pngBytes(30, 20, Qt::darkGreen);
    // The cache chooses the key because -1 is passed. The item and the SendImage call below must
    // both use the returned key, or the viewer could not match picture and item.
    const int key = workbook->imageCache().addImage(-1, pictureBytes, "png");
    QPixmap picture;
    picture.loadFromData(pictureBytes);
    auto *ellipse = new Ellipse(slide->nextItemId(), Item::StyleFilled, slide, QRectF(0, 0, 60, 40));
    ellipse->setBrush(QBrush(Qt::blue));
    slide->undoStack()->push(new AddShapeCommand(slide, ellipse, true, 0));
    slide->undoStack()->push(new MoveShapeCommand(slide, ellipse, ellipse->pos(), QPointF(100, 80), true, 1));
    auto *image = new Image(slide->nextItemId(), picture, key, slide);
    slide->undoStack()->push(new AddShapeCommand(slide, image, true, 2));
    slide->undoStack()->push(new MoveShapeCommand(slide, image, image->pos(), QPointF(300, 200), true, 3));
    slide->undoStack()->push(new SetBackgroundRectCommand(slide, slide->sceneRect(), QRectF(0, 0, 500, 400), true, 4));
    workbook->imageCache().setReference(nullptr, key, slide->slideId(), true);

    FakeBoard viewer;
    WhiteboardNetworkCallback callback(&viewer, true);
    WbNetworking received(&viewer, &callback);
    WbNetworking session(&presenter, nullptr);
    session.setCallState(true, false, true, true);
    int packets = 0;
    // The lambda runs directly inside the sender's signal, so the viewer has applied a packet by
    // the time the send returns. No event loop is needed before the checks.
    QObject::connect(&session, &WbNetworking::SignalWhiteboardPacketSend,
                     [&](const QByteArray &packet, bool) {
                         ++packets;
                         received.PacketReceived(packet, true);
                     });

    // Opens the batch that the last SendBatch closes. The information comes first to make the
    // workbook and slide, then the picture, so that it is in the viewer's cache when the history
    // adds its item.
    session.SendBatch(wb, slide->slideId(), true);
    workbook->sendWorkbookInfo(&session, "plan.zbd", "KN1 on Linux", true);
    workbook->sendSlideInfo(&session, slide, true);
    session.SendImage(wb, key, "png", pictureBytes);
    ASSERT_TRUE(slide->writeCommands(&session, wb));
    session.SendBatch(wb, slide->slideId(), false);
    EXPECT_GE(packets, 2);

    GraphicsScene *copy = viewer.findScene(wb ^ kShared, slide->slideId());
    ASSERT_TRUE(copy);
    EXPECT_EQ(viewer.workbookInfo.value("fileName").toString(), "plan.zbd");
    EXPECT_EQ(copy->sceneRect(), slide->sceneRect());
    EXPECT_EQ(copy->undoStack()->count(), slide->undoStack()->count());
    EXPECT_EQ(copy->undoStack()->index(), slide->undoStack()->index());
    const QImage mine = slide->renderToPixmap().toImage();
    const QImage theirs = copy->renderToPixmap().toImage();
    // Equal sizes are asserted first, so a difference in size is reported as such and not as a
    // difference in pixels.
    ASSERT_EQ(mine.size(), theirs.size());
    EXPECT_TRUE(mine == theirs) << "the viewer's slide renders differently";
    // The picture came through: its pixels where the presenter moved it.
    EXPECT_EQ(QColor(theirs.pixel(315, 210)), QColor(Qt::darkGreen));
    // The ellipse is 60 by 40 and was moved to (100, 80), so its centre is (130, 100). The point
    // above is likewise the centre of the 30 by 20 picture at (300, 200). These checks rule out
    // two equal but empty images.
    EXPECT_EQ(QColor(theirs.pixel(130, 100)), QColor(Qt::blue));
    EXPECT_TRUE(viewer.sent.isEmpty());  // nothing received is sent back
}
