// Workbooks, the workbook bar, the image cache, and what a workbook writes about itself (decoded
// by the independent Python codec).

#include "wbboardfake.h"
#include "wbrecording.h"

#include "foundation/dialogs.h"
#include "support/testsupport.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbimagecache.h"
#include "whiteboard/stream/wbtransports.h"

#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>

using namespace ZB;
using wbtest::FakeBoard;
using wbtest::pngBytes;

namespace {

// Dialogs answer without showing; the answers a test queues come first.
struct DialogTestMode : telarix::test::ScopedEnv
{
    // The variable is set by the base class, so a test that may reach a dialog creates this as its
    // first local, before the board, and keeps it for the whole test.
    DialogTestMode() : ScopedEnv("TELARIX_DIALOG_TEST", "1") {}
};

// The shape goes in as an undo command, not straight into the scene, so every call adds one entry
// to the slide's history. Tests rely on that count, and on the 30 x 20 size when they shrink
// slides.
void addEllipse(GraphicsScene *scene)
{
    auto *e = new Ellipse(scene->nextItemId(), Item::StyleFilled, scene, QRectF(0, 0, 30, 20));
    scene->undoStack()->push(new AddShapeCommand(scene, e, false, scene->undoStack()->count()));
}

// Stands in for a workbook, so the cache can be tested alone. Its id 4 is the first number in the
// logged reference messages.
class ImageOwner : public IWbImageOwner
{
public:
    int id() const override { return 4; }
    QMultiMap<int, int> imageUses() const override { return uses; }
    // Maps a picture id to the slide that uses it: insert(0, 3) means slide 3 uses picture 0. A
    // test fills it by hand, independently of the references it sets in the cache.
    QMultiMap<int, int> uses;
};

} // namespace

TEST(WbImageCache, IdsAndDuplicates)
{
    ImageOwner owner;
    WbImageCache cache(&owner);
    const QByteArray a = pngBytes(2, 2, Qt::red), b = pngBytes(2, 2, Qt::blue);
    // An id of -1 asks the cache to draw one. The second call brings the same bytes and format, so
    // it gets 0 back and no new id is used up.
    EXPECT_EQ(cache.addImage(-1, a, "png"), 0);
    EXPECT_EQ(cache.addImage(-1, a, "png"), 0);
    EXPECT_EQ(cache.addImage(-1, a, "PNG"), 1);  // format texts compare case-sensitively
    // A given id is kept as it is and moves the counter past itself, so the next drawn id is 11
    // rather than 2. Slide ids behave differently: there a given id leaves the counter alone.
    EXPECT_EQ(cache.addImage(10, b, "png"), 10);
    EXPECT_EQ(cache.addImage(-1, pngBytes(3, 3), "png"), 11);
    // The same picture named by another id (a file or a sender that does not share equal
    // pictures) is held under that id too, for the commands that name it.
    EXPECT_EQ(cache.addImage(20, b, "png"), 20);
    EXPECT_EQ(cache.entry(20).bytes, b);
    EXPECT_EQ(cache.entry(10).bytes, b);
    EXPECT_EQ(cache.addImage(10, b, "png"), 10);
    EXPECT_EQ(cache.addImage(-1, b, "png"), 10);  // a new picture of ours shares the first
    // Empty bytes and a null pixmap are refused with -1. Neither uses up an id, as the 21 drawn
    // below shows.
    EXPECT_EQ(cache.addImage(-1, QByteArray(), "png"), -1);
    EXPECT_EQ(cache.addPixmap(-1, QPixmap()), -1);
    cache.clearImages();
    EXPECT_FALSE(cache.contains(0));
    // Clearing drops the pictures but keeps the counter. The highest id so far was 20, so the same
    // bytes that were once picture 0 now become 21, and an old id is not given to another picture.
    EXPECT_EQ(cache.addImage(-1, a, "png"), 21);
}

// Every picture the slides use is written, also one that no reference names; a picture the
// slides use and the cache lacks is reported, so no file is written without it.
TEST(WbImageCache, WritesEveryUsedPictureAndNamesTheMissing)
{
    FakeBoard board;
    ImageOwner owner;
    WbImageCache cache(&owner);
    const QByteArray a = pngBytes(2, 2, Qt::red);
    ASSERT_EQ(cache.addImage(0, a, "png"), 0);
    ASSERT_EQ(cache.addImage(1, a, "png"), 1);
    // With a null board the reference is only recorded, as there is nothing to send it through.
    cache.setReference(nullptr, 0, 3, true);
    owner.uses.insert(0, 3);
    owner.uses.insert(1, 3);  // used by a command, never referenced
    EXPECT_TRUE(cache.missingImages().isEmpty());
    WbSave2Array file(nullptr);
    cache.writeImages(&board, &file);
    // The array transport holds what was written until Replay passes it to the connected callback,
    // which turns each message into one text line that can be compared.
    wbtest::RecordingCallback cb;
    file.ConnectToServer(&cb);
    file.Replay();
    // The placeholder takes the picture id and the last number is the byte count. The owner's id 4
    // does not appear: the line starts with 0 instead.
    const QString line = QStringLiteral("image 0 %1 png ") + QString::number(a.size());
    EXPECT_EQ(cb.lines, QStringList({line.arg(0), line.arg(1)}));

    // Picture 7 is in use but was never added, so it is the only id reported. Pictures 0 and 1 are
    // used and held.
    owner.uses.insert(7, 3);
    EXPECT_EQ(cache.missingImages(), QList<int>({7}));
}

TEST(WbImageCache, ReferencesAndSending)
{
    FakeBoard board;
    ImageOwner owner;
    WbImageCache cache(&owner);
    const int id = cache.addImage(-1, pngBytes(2, 2), "png");
    cache.setReference(&board, id, 3, true);
    cache.setReference(&board, id, 3, true);
    // Only a change is sent. Setting the same reference twice gives one message, and clearing one
    // that slide 5 never had gives none. The logged line reads owner 4, slide 3, picture 0, set.
    cache.setReference(&board, id, 5, false);
    EXPECT_EQ(board.logged("sendImageReference"), QStringList{"sendImageReference 4 3 0 1"});

    board.imagesTaken = false;  // refused: stays unsent
    cache.sendSlideImages(&board, 3);
    board.imagesTaken = true;
    cache.sendSlideImages(&board, 3);
    cache.sendSlideImages(&board, 3);
    // The refused attempt is logged too, so the two entries are the refusal and the send that
    // worked; the third call finds the picture marked as sent and skips it. The space after the
    // name keeps sendImageReference lines out of the count.
    EXPECT_EQ(board.logged("sendImage ").size(), 2);
    cache.resetSentMarks();
    cache.sendSlideImages(&board, 3);
    EXPECT_EQ(board.logged("sendImage ").size(), 3);

    // Writing drops the references no slide has; an unused picture is not written.
    const int unused = cache.addImage(-1, pngBytes(4, 4), "png");
    // The cache now believes slide 7 uses this picture, while the owner's map does not list it.
    // The owner's map decides, so writeImages drops the reference and leaves the picture out.
    cache.setReference(nullptr, unused, 7, true);
    owner.uses.insert(id, 3);
    WbSave2Array file(nullptr);
    cache.writeImages(&board, &file);
    EXPECT_FALSE(cache.isUsed(unused));
    wbtest::RecordingCallback cb;
    file.ConnectToServer(&cb);
    file.Replay();
    EXPECT_EQ(cb.lines, QStringList{QStringLiteral("image 0 0 png %1").arg(pngBytes(2, 2).size())});
}

TEST(WbWorkbook, SlidesIdsTabsAndModifiedMark)
{
    FakeBoard board;
    // An id of -1 lets the bar draw the workbook id, just as it does for slides and pictures.
    const int wb = board.bar->newWorkbook("workbook", -1, true);
    Workbook *workbook = board.bar->findWorkbook(wb);
    ASSERT_TRUE(workbook->createSlide(-1, 0));
    EXPECT_EQ(workbook->tabText(0), "slide1");
    // The first slide belongs to a fresh workbook and does not count as a change; the second one
    // does. The default tab text is the slide id plus one, so slide 0 shows as slide1.
    EXPECT_FALSE(workbook->isModified());
    GraphicsScene *second = workbook->createSlide(-1, 0);
    EXPECT_EQ(second->slideId(), 1);
    EXPECT_EQ(workbook->tabText(1), "slide2");
    EXPECT_TRUE(workbook->isModified());
    EXPECT_EQ(workbook->currentScene(), second);
    EXPECT_FALSE(board.logged("tabChanged").isEmpty());

    // A given id leaves the counter alone; a drawn id skips ids in use.
    workbook->createSlide(5, 0);
    // Ids 0 and 1 were drawn before, so the counter still stands at 2 although slide 5 exists.
    EXPECT_EQ(workbook->createSlide(-1, 0)->slideId(), 2);
    EXPECT_EQ(workbook->createSlide(-1, 7), nullptr);  // no such kind: the counter advanced
    // The failed call above used up id 3, which is why 4 comes next and 3 is absent from the list
    // of ids below.
    EXPECT_EQ(workbook->createSlide(-1, 0)->slideId(), 4);
    Workbook::setDiagramSlideFactory({}); // no process-diagram module here (a window sets one)
    EXPECT_EQ(workbook->createSlide(-1, 1), nullptr);
    // The ids come back in ascending order, not in the order of creation, which was 0, 1, 5, 2, 4.
    EXPECT_EQ(workbook->slideIds(), (QList<int>{0, 1, 2, 4, 5}));

    // With a document loading nothing marks the workbook.
    workbook->setModified(false);
    board.loading = true;
    workbook->setModified(true);
    EXPECT_FALSE(workbook->isModified());
    board.loading = false;

    // Dragging a tab onto its own place changes nothing; elsewhere marks the workbook.
    workbook->tabPositionChanged(1, 1);
    EXPECT_FALSE(workbook->isModified());
    // Moving the tab through the tab bar, as a drag does, tests the signal connection as well as
    // the handler called directly above.
    workbook->tabBar()->moveTab(0, 2);
    EXPECT_TRUE(workbook->isModified());
}

TEST(WbWorkbook, TabMenuDeleteRenameAndEmptySlides)
{
    DialogTestMode dialogs;
    FakeBoard board;
    const int wb = board.bar->newWorkbook("plan", -1, true);
    Workbook *workbook = board.bar->findWorkbook(wb);
    GraphicsScene *s0 = workbook->createSlide(-1, 0);
    GraphicsScene *s1 = workbook->createSlide(-1, 0);
    workbook->createSlide(-1, 0);
    // Only slide 1 gets shapes, so it is the one that removeEmptySlides must keep further down.
    addEllipse(s1);
    addEllipse(s1);
    addEllipse(s1);
    Q_UNUSED(s0);

    // The request stores the tab under the given point as the context tab, and the rename and
    // remove actions work on that tab. It has to come first, or the actions below would have no
    // chosen slide.
    workbook->slidesTabBarContextMenuRequested(workbook->tabBar()->tabRect(0).center());
    workbook->slideMenu()->hide();
    EXPECT_EQ(workbook->contextTabIndex(), 0);
    Workbook::setTextPrompt([](QWidget *, const QString &, const QString &, const QString &) {
        // An empty answer from the prompt counts as a cancelled rename, so the old name stays.
        return QString();
    });
    workbook->renameSlideAction();
    EXPECT_EQ(workbook->tabText(0), "slide1");
    Workbook::setTextPrompt([](QWidget *, const QString &, const QString &, const QString &) {
        return QStringLiteral("Intro");
    });
    // Clearing the mark here makes the later check prove that the rename itself sets it again.
    workbook->setModified(false);
    workbook->renameSlideAction();
    EXPECT_EQ(workbook->tabText(0), "Intro");
    EXPECT_EQ(workbook->findView(0)->name(), "Intro");
    EXPECT_TRUE(workbook->isModified());
    // The prompt is a static hook shared by all workbooks, so it is cleared again for the tests
    // that follow.
    Workbook::setTextPrompt({});

    // "Cannot undo": Cancel is the default answer and keeps the slide; OK deletes it.
    workbook->removeSlideAction();
    EXPECT_TRUE(workbook->findScene(0));
    PushDialogTestAnswer(QMessageBox::Ok);
    workbook->removeSlideAction();
    EXPECT_FALSE(workbook->findScene(0));
    // One message for two attempts: the cancelled removal sent nothing to the board.
    EXPECT_EQ(board.logged("sendRemove"), QStringList{QStringLiteral("sendRemove %1 0").arg(wb)});

    // This slide draws id 3 and stays empty. With slide 2 also empty, two slides are removed and
    // only slide 1 is left.
    workbook->createSlide(-1, 0);
    workbook->setModified(false);
    workbook->removeEmptySlides();
    EXPECT_EQ(workbook->slideIds(), QList<int>{1});
    EXPECT_EQ(workbook->count(), 1);
    EXPECT_TRUE(workbook->isModified());

    // Deleting the last slide leaves an open workbook without a current slide.
    workbook->deleteSlide(workbook->findView(1));
    EXPECT_EQ(workbook->currentScene(), nullptr);
    EXPECT_EQ(workbook->count(), 0);
}

TEST(WbWorkbook, ViewerWorkbookIsReadOnlyWithOneSharedSlideTab)
{
    FakeBoard board;
    // The bit set in the id marks a shared workbook. Such an id can carry the same low number as
    // one of our own workbooks without clashing with it.
    const int id = 3 | WorkbookBar::kSharedWorkbookBit;
    board.bar->newWorkbook("Shared Whiteboard", id, false);
    Workbook *viewer = board.bar->findWorkbook(id);
    for (int i = 0; i < 3; ++i)
        viewer->createSlide(i, 0);
    EXPECT_TRUE(viewer->slideMenu()->actions().isEmpty());
    EXPECT_FALSE(viewer->findView(0)->isInputEnabled());
    // Adding three slides would mark an ordinary workbook as modified, but a viewer workbook stays
    // unmarked.
    EXPECT_FALSE(viewer->isModified());
    viewer->showSlide(id, 1);
    EXPECT_EQ(viewer->count(), 1);
    EXPECT_EQ(viewer->tabText(0), "Shared Slide");
    EXPECT_EQ(viewer->currentScene()->slideId(), 1);
    // showSlide took away only the tabs. The three slides were still held, so rebuilding brings a
    // tab back for each.
    viewer->rebuildTabs();
    EXPECT_EQ(viewer->count(), 3);
}

TEST(WbBar, IdsTabsAndSharedWorkbooks)
{
    DialogTestMode dialogs;
    FakeBoard board;
    WorkbookBar &bar = *board.bar;
    EXPECT_EQ(bar.newWorkbook("workbook", -1, true), 0);
    EXPECT_EQ(bar.newWorkbook("workbook", -1, true), 1);
    EXPECT_EQ(bar.tabText(0), "workbook1");
    // The name "workbook" gets the id plus one as a suffix. The comparison is case-sensitive, so
    // "Workbook" below keeps its text unchanged.
    EXPECT_EQ(bar.tabText(1), "workbook2");
    EXPECT_TRUE(bar.removeWorkbook(0));
    // The id of the removed workbook is not used again: the counter goes on to 2.
    EXPECT_EQ(bar.newWorkbook("Workbook", -1, true), 2);
    EXPECT_EQ(bar.tabText(bar.count() - 1), "Workbook");

    const int s1 = 1 | WorkbookBar::kSharedWorkbookBit, s2 = 2 | WorkbookBar::kSharedWorkbookBit;
    bar.newWorkbook("Shared Whiteboard", s1, false);
    bar.newWorkbook("Shared Whiteboard", s2, false);
    EXPECT_EQ(bar.indexOf(bar.findWorkbook(s1)), -1);  // one viewer tab at a time
    EXPECT_GE(bar.indexOf(bar.findWorkbook(2)), 0);
    EXPECT_EQ(bar.nextWorkbookId(), 3);                 // shared ids left the counter alone
    // Making s1 current swaps the single viewer tab: s1 gets it and s2 loses it. The s2 workbook
    // stays in the bar and can still be found by id.
    bar.setCurrentDocument(s1, 0);
    EXPECT_GE(bar.indexOf(bar.findWorkbook(s1)), 0);
    EXPECT_EQ(bar.indexOf(bar.findWorkbook(s2)), -1);
    EXPECT_TRUE(bar.findWorkbook(s2));

    // The close button of a shared tab does nothing; the window's close forces it.
    const int sharedTab = bar.indexOf(bar.findWorkbook(s1));
    // The argument is a tab index, not a workbook id, which is why the index is looked up first.
    EXPECT_FALSE(bar.removeWorkbook(sharedTab));
    bar.setCurrentIndex(sharedTab);
    EXPECT_TRUE(bar.closeCurrentWorkbook());
    bar.removeSharedWorkbooks();
    EXPECT_EQ(bar.workbookIds(), (QList<int>{1, 2}));
}

TEST(WbBar, ClosingAModifiedWorkbook)
{
    DialogTestMode dialogs;
    FakeBoard board;
    WorkbookBar &bar = *board.bar;
    for (int i = 0; i < 3; ++i) {
        bar.newWorkbook("workbook", -1, true);
        bar.createSlide(i, -1, 0);
    }
    // Only this workbook is marked, so only its closing asks a question and uses up the queued
    // answers below.
    bar.findWorkbook(0)->setModified(true);
    EXPECT_TRUE(bar.hasModifiedWorkbook());

    PushDialogTestAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(bar.removeWorkbook(0));
    PushDialogTestAnswer(QMessageBox::Save);  // the save fails
    EXPECT_FALSE(bar.removeWorkbook(0));
    EXPECT_TRUE(bar.findWorkbook(0));
    EXPECT_EQ(board.logged("save"), QStringList{"save 0"});
    PushDialogTestAnswer(QMessageBox::Discard);
    EXPECT_TRUE(bar.removeWorkbook(0));
    EXPECT_FALSE(bar.findWorkbook(0));
    // The slide id -1 stands for the whole workbook. The cancelled close and the failed save sent
    // no removal.
    EXPECT_EQ(board.logged("sendRemove"), QStringList{"sendRemove 0 -1"});

    // Deleting a workbook announces the slide that is current now (or publishes it).
    board.presenting = true;
    bar.deleteWorkbook(bar.findWorkbook(1));
    // With workbook 1 gone, slide 0 of workbook 2 is current, and while presenting it is
    // published.
    EXPECT_EQ(board.logged("publish"), QStringList{"publish 2 0"});
    board.log.clear();
    // Tab 0 now holds workbook 2, the last one. After it no slide is left to publish, so the board
    // is only told to update its actions.
    bar.removeWorkbook(0);
    EXPECT_EQ(board.logged("actions"), QStringList{"actions 0"});
    EXPECT_TRUE(board.logged("publish").isEmpty());
}

// ---- Information and files ----

TEST(WbWorkbookInfo, PropertiesAndOwner)
{
    FakeBoard board;
    const int wb = board.bar->newWorkbook("workbook", -1, true);
    Workbook *workbook = board.bar->findWorkbook(wb);
    for (int i = 0; i < 3; ++i)
        workbook->createSlide(-1, 0);
    workbook->deleteSlide(workbook->findView(0));
    // The tabs now hold slides 1 and 2, so tab index 1 shows slide 2. The slideIndex property
    // checked below is therefore the slide id, not the tab position.
    workbook->setCurrentIndex(1);

    const QByteArray oldUser = qgetenv("USER"), oldUserName = qgetenv("USERNAME");
    // USERNAME is removed so that the owner can only come from USER. Both values were read first
    // so they can be put back afterwards.
    qunsetenv("USERNAME");
    qputenv("USER", "ann");
    QVariantMap props = workbook->workbookProperties("a.zbd", "KN1 on Linux");
    EXPECT_EQ(props.value("owner").toString(), "ann");
    EXPECT_EQ(props.value("slideIndex").toInt(), 2);
    EXPECT_EQ(props.value("clientInfo").toString(), "KN1 on Linux");
    EXPECT_TRUE(QDateTime::fromString(props.value("dateCreated").toString(), "yyyy-MM-dd hh:mm:ss").isValid());
    qunsetenv("USER");
    props = workbook->workbookProperties("a.zbd", "x");
    // With neither variable set the owner is left out of the map altogether.
    EXPECT_EQ(props.size(), 7);
    qputenv("USER", oldUser);
    if (!oldUserName.isEmpty())
        qputenv("USERNAME", oldUserName);

    wbtest::RecordingCallback cb;
    WbSave2Array out(nullptr);
    workbook->sendWorkbookInfo(&out, "a.zbd", "x", false);
    out.ConnectToServer(&cb);
    out.Replay();
    // With the last argument false the map goes out empty, although a file name and client text
    // were passed. The -1 again means the workbook itself rather than a slide.
    EXPECT_EQ(cb.lines, QStringList{QStringLiteral("info %1 -1 {}").arg(wb)});
}

TEST(WbWorkbookInfo, AWholeWorkbookWrittenForAFileDecodesInPython)
{
    FakeBoard board;
    // This workbook takes id 0, so the one under test gets id 1. Otherwise a 0 in the file would
    // prove nothing.
    board.bar->newWorkbook("workbook", -1, true);
    const int wb = board.bar->newWorkbook("workbook", -1, true);  // id 1: files still say 0
    Workbook *workbook = board.bar->findWorkbook(wb);
    for (int i = 0; i < 3; ++i)
        workbook->createSlide(-1, 0);
    // Slides 0 and 2 get one command each and slide 1 none, which decides the order of the history
    // messages checked at the end.
    addEllipse(workbook->findScene(0));
    addEllipse(workbook->findScene(2));
    workbook->tabBar()->moveTab(0, 2);  // slide 0 is now the third tab
    EXPECT_TRUE(workbook->isModified());

    QTemporaryDir dir;
    QFile file(dir.filePath("plan.zbd"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The header is seven bytes long, the same 7 that pythonDump gets below to skip it.
    file.write("ZBWBV1:");
    WbSave2File transport(nullptr, &file);
    board.bar->writeWorkbook(workbook, &transport, 0, file.fileName(), "KN1 on Linux", true);
    board.bar->sendEmptyMap(&transport);
    // writeSlides takes no workbook argument, so the workbook to write is made current first.
    board.bar->setCurrentWorkbook(wb);
    EXPECT_TRUE(board.bar->writeSlides(&transport, false));
    board.bar->sendEmptyMap(&transport);
    file.close();
    EXPECT_FALSE(workbook->isModified());
    EXPECT_TRUE(workbook->hasSavedSlides());
    EXPECT_EQ(workbook->fileName(), file.fileName());

    QString error;
    const QList<QJsonObject> messages = wbtest::pythonDump(file.fileName(), 7, &error);
    ASSERT_FALSE(messages.isEmpty()) << error.toStdString();
    for (const QJsonObject &m : messages)
        if (m.contains("wb"))
            EXPECT_EQ(m.value("wb").toInt(), 0);

    // Workbook information, then one slide information per slide in slide order.
    const QJsonObject info = messages[0];
    EXPECT_EQ(info.value("type").toInt(), 6);
    EXPECT_EQ(info.value("slide").toInt(), -1);
    const QJsonObject props = info.value("map").toObject();
    for (const char *key : {"fileName", "dateCreated", "slideIndex", "canSave", "canPrint", "canEdit", "clientInfo"})
        EXPECT_TRUE(props.contains(key)) << key;
    // Each map value is decoded as a pair of type name and value.
    EXPECT_EQ(props.value("canSave").toArray(), (QJsonArray{"bool", true}));
    EXPECT_EQ(props.value("clientInfo").toArray(), (QJsonArray{"string", "KN1 on Linux"}));
    for (int slide = 0; slide < 3; ++slide) {
        const QJsonObject m = messages[1 + slide];
        EXPECT_EQ(m.value("type").toInt(), 6);
        EXPECT_EQ(m.value("slide").toInt(), slide);
        const QJsonObject map = m.value("map").toObject();
        EXPECT_EQ(map.value("undoIndex").toArray().at(0).toString(), "int");
        EXPECT_EQ(map.value("slideRect").toArray().at(0).toString(), "rect");
        // The thumbnail is a PNG of 64 x 64: signature, then the IHDR width and height.
        const QByteArray png = QByteArray::fromHex(map.value("thumbnail").toArray().at(1).toString().toLatin1());
        // The signature takes 8 bytes, and the length and type of the IHDR chunk 4 each, so the
        // width starts at byte 16 and the height ends at byte 24. Shorter data could not be
        // checked.
        ASSERT_GE(png.size(), 24) << slide;
        EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n"));
        EXPECT_EQ(png.mid(16, 8), QByteArray::fromHex("0000004000000040")) << slide;
    }
    // The tab move put slide 0 in third place, so its position is 2, counted from zero. Messages
    // are ordered by slide id, so it still comes first.
    EXPECT_EQ(messages[1].value("map").toObject().value("position").toArray(), (QJsonArray{"int", "2"}));
    EXPECT_EQ(messages[1].value("map").toObject().value("name").toArray(), (QJsonArray{"string", "slide1"}));
    EXPECT_EQ(messages[4].value("type").toInt(), 7);  // the separator

    // Then the histories: slide 0's command and undo index, slide 1's undo index, slide 2's.
    QStringList kinds;
    // The histories start at index 5, after one workbook message, three slide messages and the
    // separator.
    for (int i = 5; i < messages.size(); ++i)
        kinds << QStringLiteral("%1/%2").arg(messages[i].value("type").toInt()).arg(messages[i].value("slide").toInt());
    // Each entry reads type/slide: 1 is the command that adds the ellipse, 4 the undo index and 7
    // a separator. Slide 1 has an undo index but no command.
    EXPECT_EQ(kinds, (QStringList{"1/0", "4/0", "4/1", "1/2", "4/2", "7/0"}));
}

namespace {

// A process-diagram slide as the diagram module would make it.
class DiagramScene : public GraphicsScene
{
public:
    DiagramScene(int slideId, const QRectF &rect) : GraphicsScene(nullptr, nullptr, slideId, rect) {}
    int slideType() const override { return ProcessDiagramSlide; }
};

// The factory is a static hook, so it is installed only for the life of this object and removed by
// the destructor. It must exist before a slide of kind 1 is created, or createSlide returns null.
struct DiagramFactory
{
    DiagramFactory()
    {
        Workbook::setDiagramSlideFactory([](IWbBoard *, Workbook *wb, int id, const QRectF &rect) {
            auto *scene = new DiagramScene(id, rect);
            // The view's name is the base of the tab text: with slide id 5 it becomes "BPMN
            // Slide6", the id plus one as for ordinary slides.
            return std::pair<GraphicsScene *, GraphicsView *>(
                scene, new GraphicsView(nullptr, wb, scene, QStringLiteral("BPMN Slide")));
        });
    }
    ~DiagramFactory() { Workbook::setDiagramSlideFactory({}); }
};

} // namespace

TEST(WbWorkbook, ProcessDiagramSlides)
{
    DiagramFactory diagrams;
    FakeBoard board;
    // New slides take their size from the board's canvas, which the sceneRect check below relies
    // on.
    board.canvas = QSize(640, 480);
    const int wb = board.bar->newWorkbook("workbook", -1, true);
    Workbook *workbook = board.bar->findWorkbook(wb);
    workbook->createSlide(-1, 0);
    GraphicsScene *diagram = workbook->createSlide(5, 1);
    ASSERT_TRUE(diagram);
    EXPECT_EQ(workbook->tabText(1), "BPMN Slide6");
    EXPECT_EQ(diagram->sceneRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(workbook->findScene(5), diagram);
    // A diagram is found as a scene but not as a document. In the same way the bar reports slide
    // id -1 while currentScene still returns the diagram.
    EXPECT_EQ(workbook->findDocument(5), nullptr);
    EXPECT_EQ(board.bar->currentSlideId(), -1);  // a diagram is current
    EXPECT_EQ(board.bar->currentScene(), diagram);
    workbook->setSlideName(5, "renamed", true);
    // Renaming has no effect on a diagram slide.
    EXPECT_EQ(workbook->tabText(1), "BPMN Slide6");
    EXPECT_EQ(workbook->createSlide(-1, 0)->slideId(), 1);
}

TEST(WbWorkbook, ResizingAllSlides)
{
    DialogTestMode dialogs;
    FakeBoard board;
    const int wb = board.bar->newWorkbook("workbook", -1, true);
    Workbook *workbook = board.bar->findWorkbook(wb);
    for (int i = 0; i < 2; ++i)
        addEllipse(workbook->createSlide(-1, 0));
    const QRectF old(0, 0, 800, 600);

    // Everything still fits: no question, one command per slide.
    workbook->resizeAllSlides(old, QRectF(0, 0, 400, 300));
    for (int id : {0, 1}) {
        // The two commands are the added ellipse and the resize.
        EXPECT_EQ(workbook->findScene(id)->undoStack()->count(), 2);
        EXPECT_EQ(workbook->findScene(id)->sceneRect(), QRectF(0, 0, 400, 300));
    }
    EXPECT_EQ(board.sent.size(), 2);  // published like any edit

    // Shapes would be cut: No (the default) puts the current slide back and pushes nothing.
    workbook->currentScene()->setSlideRect(QRectF(0, 0, 10, 10));
    workbook->resizeAllSlides(old, QRectF(0, 0, 10, 10));
    EXPECT_EQ(workbook->currentScene()->sceneRect(), old);
    EXPECT_EQ(workbook->findScene(0)->undoStack()->count(), 2);
}

TEST(WbBar, RebuildingTabsAndLoading)
{
    FakeBoard board;
    WorkbookBar &bar = *board.bar;
    bar.newWorkbook("workbook", -1, true);
    bar.createSlide(0, -1, 0);
    const int s1 = 1 | WorkbookBar::kSharedWorkbookBit, s2 = 2 | WorkbookBar::kSharedWorkbookBit;
    bar.newWorkbook("Shared Whiteboard", s1, false);
    bar.newWorkbook("Shared Whiteboard", s2, false);
    // The tabs are the workbook and one shared workbook; s2 is held without a tab until
    // rebuildTabs gives every workbook one.
    EXPECT_EQ(bar.count(), 2);
    bar.rebuildTabs();
    EXPECT_EQ(bar.count(), 3);

    board.log.clear();
    board.loading = true;
    bar.setCurrentIndex(0);
    EXPECT_TRUE(board.logged("tabChanged").isEmpty());
    board.loading = false;
    // Tab 0 is current already, and choosing it again would give no signal, so the test goes to
    // the other tab and back. That one has no slides, and the only line logged is the return to
    // slide 0 of workbook 0.
    bar.setCurrentIndex(1);
    bar.setCurrentIndex(0);
    EXPECT_EQ(board.logged("tabChanged"), QStringList{"tabChanged 0 0"});
    EXPECT_EQ(bar.findWorkbookByFileName(""), 0);
    bar.findWorkbook(0)->setFileName("/x/a.zbd");
    // File names are compared case-sensitively, and -1 means that no workbook has the name.
    EXPECT_EQ(bar.findWorkbookByFileName("/x/A.zbd"), -1);
    EXPECT_EQ(bar.findWorkbookByFileName("/x/a.zbd"), 0);
}

TEST(WbBar, ResettingThePublishedMarks)
{
    FakeBoard board;
    WorkbookBar &bar = *board.bar;
    const int wb = bar.newWorkbook("workbook", -1, true);
    Workbook *workbook = bar.findWorkbook(wb);
    workbook->createSlide(-1, 0);
    workbook->createSlide(-1, 0);
    const int picture = workbook->imageCache().addImage(-1, pngBytes(2, 2), "png");
    // The picture must be referenced by slide 1, as sendSlideImages sends the pictures of the
    // slide it is given and marks them as sent.
    workbook->imageCache().setReference(nullptr, picture, 1, true);
    workbook->setPublished(true);
    workbook->setSlidePublished(0, true);
    workbook->setSlidePublished(1, true);
    workbook->imageCache().sendSlideImages(&board, 1);
    EXPECT_TRUE(workbook->imageCache().entry(picture).sent);

    // Marks are kept at three levels: workbook, slide and picture. All must be cleared together,
    // as a picture still marked as sent would be skipped the next time its slide is sent.
    bar.resetPublishedState();
    EXPECT_FALSE(workbook->published());
    EXPECT_FALSE(workbook->isSlidePublished(0));
    EXPECT_FALSE(workbook->isSlidePublished(1));
    EXPECT_FALSE(workbook->imageCache().entry(picture).sent);

    // A deleted slide takes its mark with it; a new slide under its id starts unpublished.
    workbook->setSlidePublished(1, true);
    workbook->deleteSlide(workbook->findView(1));
    // The slide is created under the old id on purpose: marks are looked up by slide id, so one
    // left behind would make the new slide look published.
    workbook->createSlide(1, 0);
    EXPECT_FALSE(workbook->isSlidePublished(1));
}
