// The whiteboard window: two windows in one session through a fake main-window relay, the
// presenter's gates, workbook files (written, read back by the independent Python codec,
// opened, failures), copying slides and printing.

#include "wbfakes.h"
#include "wbrecording.h"
#include "wbwindowenv.h"

#include "foundation/dialogs.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/line.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/tools/wbicons.h"
#include "whiteboard/stream/wbmessagestream.h"
#include "whiteboard/stream/wbtransports.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolBar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>

using namespace ZB;

namespace {

constexpr int kShared = 0x10000000;

// A file dialog that answers with this path.
SharedWhiteBoard::FilePrompt answer(const QString &path)
{
    return [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
}

using wbtest::WindowEnvironment;

// The main window's side of the whiteboard as the window sees it: three signals and two slots.
// Two of them joined form a session: what one sends, the other receives, and a request for the
// presenter right is granted at once to the one that asks.
class FakeKn4 : public QObject
{
    Q_OBJECT

public:
    FakeKn4 *peer = nullptr;
    bool moderator = true;
    QList<QByteArray> sent;

Q_SIGNALS:
    void SignalWhiteboardCallState(bool bIsConnected, bool bAmIModerator, bool bHasAPresenter,
                                   bool bIsPresenter);
    void SignalWhiteboardRequestPresenterResponse(bool bGranted);
    void SignalWhiteboardPacketReceived(QByteArray buf);

public Q_SLOTS:
    void SlotWhiteboardRequestPresenter(bool requested)
    {
        Q_EMIT SignalWhiteboardRequestPresenterResponse(requested);
        Q_EMIT SignalWhiteboardCallState(true, moderator, requested, requested);
        if (peer)
            Q_EMIT peer->SignalWhiteboardCallState(true, peer->moderator, requested, false);
    }
    void SlotWhiteboardPacketSend(const QByteArray &buf, bool hello)
    {
        Q_UNUSED(hello);
        if (buf.isEmpty())
            return;
        sent << buf;
        if (peer)
            Q_EMIT peer->SignalWhiteboardPacketReceived(buf);
    }
};

struct Participant
{
    explicit Participant(const QString &client)
        : window(std::make_unique<SharedWhiteBoard>(nullptr, false, client))
    {
        window->connectToSession(&kn4);
    }
    FakeKn4 kn4;
    std::unique_ptr<SharedWhiteBoard> window;
};

void connectPair(Participant &a, Participant &b)
{
    a.kn4.peer = &b.kn4;
    b.kn4.peer = &a.kn4;
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, true, false, false);
    Q_EMIT b.kn4.SignalWhiteboardCallState(true, false, false, false);
}

Ellipse *drawEllipse(Document *slide, const QRectF &rect, const QColor &colour)
{
    auto *ellipse = new Ellipse(slide->nextItemId(), Item::StyleFilled, slide, rect);
    ellipse->setBrush(QBrush(colour));
    slide->undoStack()->push(
        new AddShapeCommand(slide, ellipse, true, slide->undoStack()->index()));
    return ellipse;
}

Image *addPicture(SharedWhiteBoard *window, Document *slide, const QColor &colour,
                  const QPointF &at)
{
    QPixmap picture;
    picture.loadFromData(wbtest::pngBytes(30, 20, colour));
    const int key = window->cacheImage(slide->workbookId(), slide->slideId(), picture);
    auto *image = new Image(slide->nextItemId(), picture, key, slide);
    slide->undoStack()->push(new AddShapeCommand(slide, image, true, slide->undoStack()->index()));
    slide->undoStack()->push(new MoveShapeCommand(slide, image, image->pos(), at, true,
                                                  slide->undoStack()->index()));
    return image;
}

QImage rendering(GraphicsScene *scene)
{
    scene->clearSelection();
    return scene->renderToPixmap().toImage();
}

// The viewer's copy of the presenter's slide renders pixel for pixel like the original.
void expectSameRendering(Document *mine, SharedWhiteBoard *viewer)
{
    GraphicsScene *theirs = viewer->findScene(mine->workbookId() ^ kShared, mine->slideId());
    ASSERT_TRUE(theirs) << "the viewer has no copy of slide " << mine->slideId();
    EXPECT_EQ(theirs->undoStack()->index(), mine->undoStack()->index());
    // The presenter's own copy carries the red frame of a live slide along its edges; the
    // slide's content lies inside it.
    const QImage fullA = rendering(mine), fullB = rendering(theirs);
    ASSERT_EQ(fullA.size(), fullB.size());
    const QRect inside = fullA.rect().adjusted(6, 6, -6, -6);
    const QImage a = fullA.copy(inside), b = fullB.copy(inside);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the viewer's slide " << mine->slideId() << " renders differently";
    if (a != b && qEnvironmentVariableIsSet("WB_DUMP")) {
        a.save("/tmp/wb37/mine.png");
        b.save("/tmp/wb37/theirs.png");
    }
}

} // namespace

TEST(WbWindow, ConstructionLeavesOneWorkbookAndTheDebugMenuHidden)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    EXPECT_EQ(window.workbookBar()->count(), 1);
    EXPECT_EQ(window.workbookBar()->tabText(0), "workbook1");
    ASSERT_TRUE(window.currentDocument());
    EXPECT_EQ(window.currentDocument()->sceneRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(window.scaleCombo()->currentText(), "100%");
    EXPECT_EQ(window.scaleCombo()->count(), 10);
    EXPECT_EQ(window.scaleCombo()->itemText(9), "Window");
    const QList<QAction *> menus = window.form()->menuBar->actions();
    EXPECT_FALSE(menus.contains(window.form()->menuConnect->menuAction()));
    EXPECT_EQ(window.form()->actionResume_Session->text(), "&Start Sharing Whiteboard");
    EXPECT_FALSE(window.form()->actionResume_Session->isEnabled());
    // Close keeps Ctrl+W; the hidden menu has a key of its own.
    EXPECT_EQ(window.form()->actionClose->shortcut(), QKeySequence(QKeySequence::Close));
    QMetaObject::invokeMethod(&window, "showHideConnectMenu");
    EXPECT_TRUE(
        window.form()->menuBar->actions().contains(window.form()->menuConnect->menuAction()));
    EXPECT_TRUE(window.form()->actionLose_connection->isVisible());
    QMetaObject::invokeMethod(&window, "showHideConnectMenu");
    EXPECT_FALSE(window.form()->actionLose_connection->isVisible());
    // A second slide goes into the current workbook.
    window.newDocument();
    EXPECT_EQ(window.workbookBar()->currentWorkbook()->count(), 2);
}

TEST(WbWindow, CallStatesDriveTheSharingActionAndTheHello)
{
    WindowEnvironment env;
    Participant a("KN1 on Linux");
    QAction *sharing = a.window->form()->actionResume_Session;
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, false, false, false);
    ASSERT_EQ(a.kn4.sent.size(), 1);  // the hello
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, false, false, false);
    EXPECT_EQ(a.kn4.sent.size(), 1);  // no second hello
    EXPECT_EQ(sharing->text(), "&Start Sharing Whiteboard");
    EXPECT_FALSE(sharing->isEnabled());  // only moderators start sharing
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, true, true, false);
    EXPECT_EQ(sharing->text(), "Take Pre&sentation");
    EXPECT_TRUE(sharing->isEnabled());
    EXPECT_FALSE(a.window->form()->actionStop_Presenting->isEnabled());
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, true, true, true);
    EXPECT_GT(a.kn4.sent.size(), 1);  // becoming presenter publishes the current slide
    EXPECT_EQ(sharing->text(), "Pau&se Sharing Whiteboard");
    EXPECT_TRUE(a.window->form()->actionStop_Presenting->isEnabled());
    Q_EMIT a.kn4.SignalWhiteboardCallState(false, false, false, false);
    EXPECT_EQ(sharing->text(), "Not Connected");
    const int before = a.kn4.sent.size();
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, false, false, false);
    ASSERT_EQ(a.kn4.sent.size(), before + 1);  // reconnecting greets again
    EXPECT_EQ(a.kn4.sent.last().at(8), char(WbMsgHello));
}

// A scripted session between two windows through the fake relay: the presenter draws, undoes,
// switches slides, adds a picture, pauses with edits and resumes; the viewer's slides render
// exactly like the presenter's.
TEST(WbWindow, AScriptedSessionRendersTheSameForTheViewer)
{
    WindowEnvironment env;
    Participant presenter("KN1 on Linux"), viewer("KN2 on Linux");
    connectPair(presenter, viewer);
    SharedWhiteBoard *p = presenter.window.get();
    SharedWhiteBoard *v = viewer.window.get();

    QMetaObject::invokeMethod(p, "pausePresentation");  // a moderator starts sharing
    ASSERT_TRUE(p->isPresenting());
    ASSERT_FALSE(v->isPresenting());
    ASSERT_TRUE(v->hasPresenter());
    Document *first = p->currentDocument();
    ASSERT_TRUE(first);
    ASSERT_TRUE(v->findScene(first->workbookId() ^ kShared, first->slideId()));

    drawEllipse(first, QRectF(10, 10, 80, 50), Qt::blue);
    drawEllipse(first, QRectF(200, 100, 60, 60), Qt::red);
    expectSameRendering(first, v);
    first->undoStack()->undo();
    expectSameRendering(first, v);
    drawEllipse(first, QRectF(300, 300, 40, 90), Qt::darkYellow);  // replaces the undone one
    expectSameRendering(first, v);

    p->newDocument();  // a second slide, now current
    Document *second = p->currentDocument();
    ASSERT_NE(second, first);
    addPicture(p, second, Qt::darkGreen, QPointF(100, 120));
    drawEllipse(second, QRectF(5, 5, 20, 20), Qt::magenta);
    expectSameRendering(second, v);
    GraphicsScene *copy = v->findScene(second->workbookId() ^ kShared, second->slideId());
    ASSERT_TRUE(copy);
    EXPECT_EQ(QColor(rendering(copy).pixel(115, 130)), QColor(Qt::darkGreen));

    // Back to the first slide, then paused edits: the viewer sees nothing until the resume.
    p->setCurrentDocument(first->workbookId(), first->slideId());
    QMetaObject::invokeMethod(p, "pausePresentation");
    ASSERT_TRUE(p->isPresentationPaused());
    const QImage before = rendering(v->findScene(first->workbookId() ^ kShared, first->slideId()));
    drawEllipse(first, QRectF(400, 20, 100, 40), Qt::cyan);
    first->undoStack()->undo();
    first->undoStack()->redo();
    EXPECT_TRUE(before == rendering(v->findScene(first->workbookId() ^ kShared, first->slideId())));
    EXPECT_FALSE(p->pauseBuffer(first)->IsEmpty());
    QMetaObject::invokeMethod(p, "pausePresentation");
    EXPECT_FALSE(p->isPresentationPaused());
    EXPECT_TRUE(p->pauseBuffer(first)->IsEmpty());
    expectSameRendering(first, v);
    expectSameRendering(second, v);

    // Stopping removes the viewer's copy.
    QMetaObject::invokeMethod(p, "stopPresentation");
    EXPECT_FALSE(v->findWorkbook(first->workbookId() ^ kShared));
    // The viewer sent its hello and its pointer, nothing of the slides it watched.
    ASSERT_FALSE(viewer.kn4.sent.isEmpty());
    for (const QByteArray &packet : viewer.kn4.sent)
        EXPECT_TRUE(packet.at(8) == char(WbMsgHello) || packet.at(8) == char(WbMsgPointer))
            << int(packet.at(8));
}

// What a viewer does to its own workbook is sent (commands only); nothing of a received one.
TEST(WbWindow, AViewerSendsOnlyItsOwnCommands)
{
    WindowEnvironment env;
    Participant presenter("KN1 on Linux"), viewer("KN2 on Linux");
    connectPair(presenter, viewer);
    QMetaObject::invokeMethod(presenter.window.get(), "pausePresentation");
    SharedWhiteBoard *v = viewer.window.get();
    const int before = viewer.kn4.sent.size();
    Document *shared = v->findDocument(presenter.window->currentDocument()->workbookId() ^ kShared,
                                       presenter.window->currentDocument()->slideId());
    ASSERT_TRUE(shared);
    drawEllipse(shared, QRectF(0, 0, 10, 10), Qt::black);
    EXPECT_EQ(viewer.kn4.sent.size(), before);
    Document *own = v->findDocument(0, 0);
    ASSERT_TRUE(own);
    drawEllipse(own, QRectF(0, 0, 10, 10), Qt::black);
    EXPECT_EQ(viewer.kn4.sent.size(), before + 1);
    // The presenter's copy of the viewer's workbook does not exist: nothing applied there.
    EXPECT_FALSE(presenter.window->findWorkbook(kShared));
}

#include "test_window.moc"

namespace {

// The messages of a workbook file as the independent Python codec decodes them, one JSON object
// a line; the magic is checked here.
QStringList dumpWorkbookFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(7), QByteArray("ZBWBV1:"));
    QByteArray out;
    EXPECT_EQ(telarix::test::runPython("whiteboard/wbcodec.py", {"dump", path, "7"}, &out), 0);
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

QJsonObject message(const QString &line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

QList<int> messageTypes(const QStringList &lines)
{
    QList<int> types;
    for (const QString &line : lines)
        types << message(line).value("type").toInt();
    return types;
}

// Two slides: three shapes on slide 0, a picture on slide 1, which is current.
void buildExampleWorkbook(SharedWhiteBoard *window)
{
    Document *first = window->currentDocument();
    drawEllipse(first, QRectF(10, 10, 80, 50), Qt::blue);
    drawEllipse(first, QRectF(100, 100, 80, 50), Qt::red);
    drawEllipse(first, QRectF(200, 200, 80, 50), Qt::green);
    window->newDocument();
    addPicture(window, window->currentDocument(), Qt::darkGreen, QPointF(50, 60));
}

} // namespace

TEST(WbWindowFiles, ASavedWorkbookHoldsItsLayoutAndOpensAgain)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    buildExampleWorkbook(&window);
    Workbook *workbook = window.workbookBar()->currentWorkbook();
    EXPECT_TRUE(workbook->isModified());
    const QString plan = env.path("plan");
    SharedWhiteBoard::setSaveFilePrompt(answer(plan));
    ASSERT_TRUE(window.saveDocument(false));
    EXPECT_FALSE(workbook->isModified());
    EXPECT_EQ(workbook->fileName(), plan + ".zbd");
    EXPECT_EQ(window.workbookBar()->tabText(window.workbookBar()->currentIndex()), "plan");

    const QStringList lines = dumpWorkbookFile(plan + ".zbd");
    // info(workbook), info(slide 0), info(slide 1), map, slide 0: 3 commands + undo index,
    // slide 1: image reference, 2 commands, undo index, map, current slide, image.
    EXPECT_EQ(messageTypes(lines),
              (QList<int>{6, 6, 6, 7, 1, 1, 1, 4, 8, 1, 1, 4, 7, 3, 5}));
    const QJsonObject info = message(lines.value(0)).value("map").toObject();
    EXPECT_EQ(message(lines.value(0)).value("slide").toInt(), -1);
    EXPECT_EQ(info.value("slideIndex").toArray().at(1).toString(), "1");
    EXPECT_EQ(info.value("fileName").toArray().at(1).toString(), plan + ".zbd");
    EXPECT_EQ(message(lines.value(13)).value("slide").toInt(), 1);
    for (const QString &line : lines)
        EXPECT_EQ(message(line).value("wb").toInt(0), 0) << line.toStdString();

    // Opened in another window: a workbook labelled plan, both slides, slide 1 current.
    SharedWhiteBoard other(nullptr, false, "KN2 on Linux");
    SharedWhiteBoard::setOpenFilePrompt(answer(plan + ".zbd"));
    other.openDocument();
    ASSERT_EQ(other.workbookBar()->count(), 2);
    Workbook *opened = other.workbookBar()->currentWorkbook();
    EXPECT_EQ(other.workbookBar()->tabText(other.workbookBar()->currentIndex()), "plan");
    EXPECT_EQ(opened->count(), 2);
    ASSERT_TRUE(other.currentDocument());
    EXPECT_EQ(other.currentDocument()->slideId(), 1);
    EXPECT_FALSE(opened->isModified());
    EXPECT_FALSE(other.isLoadingDocument());
    for (int slide : {0, 1}) {
        const QImage a = rendering(window.findScene(workbook->workbookId(), slide));
        const QImage b = rendering(other.findScene(opened->workbookId(), slide));
        EXPECT_TRUE(a == b) << "slide " << slide << " opens differently";
    }
    // Opening it again only brings it to the front.
    other.openDocument();
    EXPECT_EQ(other.workbookBar()->count(), 2);

    // A re-save under another name holds the same messages but for the date and the file name.
    const QString again = env.path("again.zbd");
    SharedWhiteBoard::setSaveFilePrompt(answer(again));
    ASSERT_TRUE(other.saveDocument(true));
    QStringList resaved = dumpWorkbookFile(again);
    ASSERT_EQ(resaved.size(), lines.size());
    auto withoutDateAndName = [](const QString &line) {
        QJsonObject m = message(line);
        QJsonObject map = m.value("map").toObject();
        map.remove("dateCreated");
        map.remove("fileName");
        map.remove("clientInfo");
        if (!map.isEmpty() || m.contains("map"))
            m.insert("map", map);
        return m;
    };
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(withoutDateAndName(lines[i]), withoutDateAndName(resaved[i])) << "message " << i;
}

// A file of another program holds the same picture under two ids, each shown by an image item:
// both show it, and a copy saved holds both, so the copy opens the same.
TEST(WbWindowFiles, TwoIdsOfTheSamePictureBothShowAndAreSaved)
{
    WindowEnvironment env;
    const QString twins = env.path("twins.zbd");
    ASSERT_EQ(telarix::test::runPython("whiteboard/wbcodec.py", {"twins", twins}), 0);
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    SharedWhiteBoard::setOpenFilePrompt(answer(twins));
    window.openDocument();
    Workbook *workbook = window.workbookBar()->currentWorkbook();
    ASSERT_TRUE(workbook);
    ASSERT_EQ(workbook->fileName(), twins);
    GraphicsScene *slide = window.findScene(workbook->workbookId(), 0);
    ASSERT_TRUE(slide);
    const QColor green(0, 128, 0);
    QImage shown = rendering(slide);
    EXPECT_EQ(QColor(shown.pixel(15, 10)), green);
    EXPECT_EQ(QColor(shown.pixel(115, 10)), green) << "the second id shows a placeholder";

    const QString copy = env.path("copy.zbd");
    SharedWhiteBoard::setSaveFilePrompt(answer(copy));
    ASSERT_TRUE(window.saveDocument(true));
    QList<int> pictures;
    for (const QJsonObject &m : wbtest::pythonDump(copy, 7))
        if (m.value("type").toInt() == 5)
            pictures << m.value("image").toInt();
    EXPECT_EQ(pictures, QList<int>({0, 1}));

    window.form()->actionClose->trigger();
    SharedWhiteBoard::setOpenFilePrompt(answer(copy));
    window.openDocument();
    Workbook *reopened = window.workbookBar()->currentWorkbook();
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->fileName(), copy);
    GraphicsScene *again = window.findScene(reopened->workbookId(), 0);
    ASSERT_TRUE(again);
    shown = rendering(again);
    EXPECT_EQ(QColor(shown.pixel(15, 10)), green);
    EXPECT_EQ(QColor(shown.pixel(115, 10)), green);
}

// The example workbook file built by the independent Python codec: two slides, three ellipses on
// slide 0, a picture on slide 1, which was current when it was saved.
TEST(WbWindowFiles, TheExampleFileOpensAndResavesTheSameMessages)
{
    WindowEnvironment env;
    const QString example = env.path("example.zbd");
    ASSERT_EQ(telarix::test::runPython("whiteboard/wbcodec.py",
                                       {"example", example, env.path("picture.png")}),
              0);
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    SharedWhiteBoard::setOpenFilePrompt(answer(example));
    window.openDocument();
    ASSERT_EQ(window.workbookBar()->count(), 2);
    Workbook *workbook = window.workbookBar()->currentWorkbook();
    EXPECT_EQ(window.workbookBar()->tabText(window.workbookBar()->currentIndex()), "example");
    EXPECT_EQ(workbook->fileName(), example);
    EXPECT_FALSE(workbook->isModified());
    ASSERT_EQ(workbook->count(), 2);
    EXPECT_EQ(workbook->tabText(0), "plan");
    EXPECT_EQ(workbook->tabText(1), "photo");
    ASSERT_TRUE(window.currentDocument());
    EXPECT_EQ(window.currentDocument()->slideId(), 1);
    GraphicsScene *plan = window.findScene(workbook->workbookId(), 0);
    GraphicsScene *photo = window.findScene(workbook->workbookId(), 1);
    ASSERT_TRUE(plan && photo);
    EXPECT_EQ(plan->undoStack()->count(), 3);
    const QImage planImage = rendering(plan), photoImage = rendering(photo);
    EXPECT_EQ(QColor(planImage.pixel(50, 35)), QColor(Qt::blue));
    EXPECT_EQ(QColor(planImage.pixel(250, 235)), QColor(Qt::green));
    EXPECT_EQ(QColor(photoImage.pixel(65, 70)), QColor(0, 128, 0));

    // Saved again (the name is known now, so no dialog): the same messages but for the date,
    // the file name and the thumbnails the window renders from the slides, and each slide's
    // information now says its kind (a file without it was read as drawing slides).
    const QString copy = env.path("copy.zbd");
    QFile::copy(example, copy);
    workbook->setFileName(copy);
    PushDialogTestAnswer(QMessageBox::Save);  // replace the existing file
    ASSERT_TRUE(window.saveDocument(false));
    EXPECT_TRUE(QFile::exists(env.path("copy.bak")));
    QFile backup(env.path("copy.bak")), original(example);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), original.readAll());
    const QStringList before = dumpWorkbookFile(example), after = dumpWorkbookFile(copy);
    ASSERT_EQ(before.size(), after.size());
    auto stripped = [](const QString &line) {
        QJsonObject m = message(line);
        if (m.contains("map")) {
            QJsonObject map = m.value("map").toObject();
            for (const char *key : {"dateCreated", "fileName", "thumbnail"})
                map.remove(key);
            m.insert("map", map);
        }
        return m;
    };
    for (int i = 0; i < before.size(); ++i) {
        QJsonObject resaved = stripped(after[i]);
        if (resaved.value("type").toInt() == 6 && resaved.value("slide").toInt() >= 0) {
            QJsonObject map = resaved.value("map").toObject();
            EXPECT_EQ(map.take("type").toArray(), (QJsonArray{"int", "0"})) << "message " << i;
            resaved.insert("map", map);
        }
        EXPECT_EQ(stripped(before[i]), resaved) << "message " << i;
    }
}

namespace {

// Writes beyond a size fail as on a full disk (EFBIG instead of ENOSPC) while it lives; works
// for root too, for whom a read-only folder is no obstacle.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

TEST(WbWindowFiles, AFailedSaveKeepsTheOldFileAndTheModifiedMark)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    buildExampleWorkbook(&window);
    Workbook *workbook = window.workbookBar()->currentWorkbook();
    const QString plan = env.path("plan.zbd");
    SharedWhiteBoard::setSaveFilePrompt(answer(plan));
    ASSERT_TRUE(window.saveDocument(false));
    QFile file(plan);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    ASSERT_GT(saved.size(), 600);

    drawEllipse(window.findDocument(workbook->workbookId(), 0), QRectF(0, 0, 9, 9), Qt::black);
    ASSERT_TRUE(workbook->isModified());
    {
        FileSizeLimit full(300);
        PushDialogTestAnswer(QMessageBox::Save);  // replace it
        PushDialogTestAnswer(QMessageBox::Save);  // go on without the backup that cannot be written
        EXPECT_FALSE(window.saveDocument(false));
    }
    EXPECT_TRUE(workbook->isModified());
    EXPECT_EQ(workbook->fileName(), plan);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    file.close();

    // A folder that cannot hold files: the error, nothing written, still modified.
    const QString nowhere = "/proc/telarix-no-such-place/plan.zbd";
    SharedWhiteBoard::setSaveFilePrompt(answer(nowhere));
    EXPECT_FALSE(window.saveDocument(true));
    EXPECT_TRUE(workbook->isModified());
    EXPECT_FALSE(QFile::exists(nowhere));
    // And a later save where there is room succeeds.
    SharedWhiteBoard::setSaveFilePrompt(answer(plan));
    PushDialogTestAnswer(QMessageBox::Save);
    EXPECT_TRUE(window.saveDocument(false));
    EXPECT_FALSE(workbook->isModified());
}

// The backup holds the workbook's previous content: whoever may not read the workbook may not
// read the backup either, also where an older backup was more open and the umask is not.
TEST(WbWindowFiles, TheBackupKeepsTheWorkbooksPermissions)
{
    WindowEnvironment env;
    struct Umask
    {
        mode_t old = ::umask(022);
        ~Umask() { ::umask(old); }
    } umask022;
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    drawEllipse(window.currentDocument(), QRectF(0, 0, 9, 9), Qt::black);
    const QString path = env.path("private.zbd"), backup = env.path("private.bak");
    SharedWhiteBoard::setSaveFilePrompt(answer(path));
    ASSERT_TRUE(window.saveDocument(false));
    // Saved twice over a 0600 workbook: the first save makes the backup, the second replaces it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    for (int save = 0; save < 2; ++save) {
        PushDialogTestAnswer(QMessageBox::Save);
        ASSERT_TRUE(window.saveDocument(false));
        EXPECT_EQ(mode(backup), 0600) << "save " << save;
        EXPECT_EQ(mode(path), 0600) << "save " << save;
    }
    // A backup left more open than the workbook is narrowed when it is replaced.
    ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    PushDialogTestAnswer(QMessageBox::Save);
    ASSERT_TRUE(window.saveDocument(false));
    EXPECT_EQ(mode(backup), 0640);
    EXPECT_EQ(QDir(env.path("")).entryList({"private*"}, QDir::Files).size(), 2); // no temporary left
}

TEST(WbWindowFiles, TheBackupNameTakesOffOnlyATrailingExtension)
{
    WindowEnvironment env;
    QDir(env.path("")).mkpath("old.zbd.d");
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    drawEllipse(window.currentDocument(), QRectF(0, 0, 9, 9), Qt::black);
    const QString path = env.path("old.zbd.d/my.zbd.plan.zbd");
    SharedWhiteBoard::setSaveFilePrompt(answer(path));
    ASSERT_TRUE(window.saveDocument(false));
    PushDialogTestAnswer(QMessageBox::Save);
    ASSERT_TRUE(window.saveDocument(true));
    EXPECT_TRUE(QFile::exists(env.path("old.zbd.d/my.zbd.plan.bak")));
    EXPECT_EQ(QDir(env.path("old.zbd.d")).entryList(QDir::Files).size(), 2);  // no temporary left
}

TEST(WbWindowFiles, ACopiedSlideTakesTheHistoryThroughMemory)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    Document *source = window.currentDocument();
    drawEllipse(source, QRectF(10, 10, 80, 50), Qt::blue);
    drawEllipse(source, QRectF(100, 100, 80, 50), Qt::red);
    source->undoStack()->undo();
    const QString temp = QDir::tempPath() + "/zbwbtemp";
    QFile::remove(temp);
    window.duplicateCurrentSlide();
    window.setCurrentDocument(source->workbookId(), source->slideId());
    window.duplicateCurrentSlide();
    EXPECT_FALSE(QFile::exists(temp));
    Workbook *workbook = window.workbookBar()->currentWorkbook();
    ASSERT_EQ(workbook->count(), 3);
    EXPECT_EQ(workbook->tabText(1), "slide1(2)");
    EXPECT_EQ(workbook->tabText(2), "slide1(3)");
    GraphicsScene *copy = window.findScene(workbook->workbookId(), 1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->undoStack()->count(), 2);
    EXPECT_EQ(copy->undoStack()->index(), 1);
    EXPECT_TRUE(rendering(copy) == rendering(source));
    copy->undoStack()->redo();  // the undone command came along
    EXPECT_EQ(QColor(rendering(copy).pixel(140, 125)), QColor(Qt::red));
}

TEST(WbWindowFiles, PrintingThreeSlidesGivesThreePages)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    drawEllipse(window.currentDocument(), QRectF(10, 10, 80, 50), Qt::blue);
    window.newDocument();
    window.newDocument();
    const QString pdf = env.path("slides.pdf");
    int offered = 0;
    SharedWhiteBoard::setPrintPrompt([&](QWidget *, QPrinter *printer, int slides) {
        offered = slides;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPrintRange(QPrinter::AllPages);
        return true;
    });
    window.slotPrintCurrentSlide();
    EXPECT_EQ(offered, 3);
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression("Pages:\\s+3\\n")));

    // A range of one slide prints one page; a viewer's workbook is not printed at all.
    SharedWhiteBoard::setPrintPrompt([&](QWidget *, QPrinter *printer, int) {
        printer->setOutputFileName(pdf);
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(2, 2);
        return true;
    });
    window.slotPrintCurrentSlide();
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression("Pages:\\s+1\\n")));
    window.newWorkbook(false, 5, "Shared Whiteboard", false);
    QFile::remove(pdf);
    window.slotPrintCurrentSlide();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(WbWindow, TheFormsPicturesComeFromTheIconTable)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    EXPECT_FALSE(window.form()->actionSave->icon().isNull());
    EXPECT_FALSE(window.form()->actionUndo->icon().isNull());
    EXPECT_FALSE(window.form()->actionStop_Presenting->icon().isNull());
    EXPECT_EQ(wbThemeIconName(":/wb/Resources/pause.png"), "media-playback-pause");
}

TEST(WbWindow, SettingsAreReadAtConstructionAndWrittenOnClose)
{
    WindowEnvironment env;
    {
        SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
        EXPECT_EQ(window.pos(), QPoint(22, 22));  // first start
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Zorbeth", "Telarix");
        EXPECT_EQ(settings.value("wb_DefaultCanvasSize").toSize(), QSize(640, 480));
        settings.setValue("wb_WindowPos", QPoint(300, 10));
        settings.setValue("wb_DefaultCanvasSize", QSize(0, 500));
    }
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    EXPECT_EQ(window.pos(), QPoint(300, 22));
    EXPECT_EQ(window.defaultCanvasSize(), QSize(0, 500));
    window.setDefaultCanvasSize(QSize(800, 600));
    window.show();
    EXPECT_FALSE(window.close());  // not stand-alone: only hidden
    EXPECT_FALSE(window.isVisible());
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Zorbeth", "Telarix");
    EXPECT_EQ(settings.value("wb_DefaultCanvasSize").toSize(), QSize(800, 600));
    EXPECT_TRUE(settings.contains("wb_WindowState"));

    // Unsaved changes and Cancel: the window stays shown.
    window.show();
    drawEllipse(window.currentDocument(), QRectF(0, 0, 9, 9), Qt::black);
    PushDialogTestAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
}

TEST(WbWindow, ZoomStepsThroughTheScaleEntries)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    QComboBox *combo = window.scaleCombo();
    window.form()->actionZoomIn->trigger();
    EXPECT_EQ(combo->currentText(), "150%");
    EXPECT_DOUBLE_EQ(window.currentScene()->zoomFactor(), 1.5);
    window.form()->actionZoomOut->trigger();
    window.form()->actionZoomOut->trigger();
    EXPECT_EQ(combo->currentText(), "75%");
    window.form()->actionScaleOneToOne->trigger();
    EXPECT_EQ(combo->currentText(), "100%");
    EXPECT_EQ(combo->itemText(combo->count() - 3), "Width");
    EXPECT_EQ(combo->itemText(combo->count() - 1), "Window");
    combo->setEditText("15");
    EXPECT_DOUBLE_EQ(window.currentScene()->zoomFactor(), 0.15);
    window.form()->actionFitToWidth->trigger();
    EXPECT_EQ(combo->currentText(), "Width");
    EXPECT_EQ(window.currentScene()->zoomText(), "Width");
    // Grid flags belong to the slide.
    window.form()->actionShow_Grid->trigger();
    EXPECT_TRUE(window.currentScene()->showGrid());
    window.newDocument();
    EXPECT_FALSE(window.currentScene()->showGrid());
}

namespace {

// The messages of one packet, each as the first word of its recorded line ("info -1", ...).
QStringList packetMessages(const QByteArray &packet)
{
    wbtest::RecordingCallback recording;
    WbSave2Array replay(nullptr, packet);
    replay.ConnectToServer(&recording);
    replay.Replay();
    QStringList kinds;
    for (const QString &line : recording.lines) {
        const QStringList words = line.split(' ');
        kinds << (words.value(0) == "info" ? "info " + words.value(2) : words.value(0));
    }
    return kinds;
}

} // namespace

// Becoming presenter publishes the current slide: the workbook information alone, then one
// packet with the slide's information and whole history, then each picture; a later switch
// back to the slide sends only the batch frame and the current slide.
TEST(WbWindow, BecomingPresenterPublishesTheCurrentSlideInItsPackets)
{
    WindowEnvironment env;
    Participant a("KN1 on Linux");
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, true, false, false);
    SharedWhiteBoard *w = a.window.get();
    Document *slide = w->currentDocument();
    addPicture(w, slide, Qt::darkGreen, QPointF(10, 10));
    drawEllipse(slide, QRectF(0, 0, 10, 10), Qt::blue);
    w->newDocument();
    a.kn4.sent.clear();
    w->setCurrentDocument(slide->workbookId(), slide->slideId());
    EXPECT_TRUE(a.kn4.sent.isEmpty());  // nobody presents: nothing leaves

    Q_EMIT a.kn4.SignalWhiteboardCallState(true, true, true, true);
    ASSERT_EQ(a.kn4.sent.size(), 3);
    EXPECT_EQ(packetMessages(a.kn4.sent[0]), QStringList({"info -1"}));
    EXPECT_EQ(packetMessages(a.kn4.sent[1]),
              QStringList({"batch", "info 0", "ref", "command", "command", "command", "undo",
                           "current", "batch"}));
    EXPECT_EQ(packetMessages(a.kn4.sent[2]), QStringList({"image"}));
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, true, true, true);
    EXPECT_EQ(a.kn4.sent.size(), 3);  // the same report again publishes nothing

    // The other slide is published when it becomes current; coming back to a published slide
    // announces it only.
    w->setCurrentDocument(slide->workbookId(), 1);
    a.kn4.sent.clear();
    w->setCurrentDocument(slide->workbookId(), slide->slideId());
    ASSERT_EQ(a.kn4.sent.size(), 1);
    EXPECT_EQ(packetMessages(a.kn4.sent[0]), QStringList({"current"}));

    // Paused: commands on two slides are buffered per slide; resuming on one sends its own.
    QMetaObject::invokeMethod(w, "pausePresentation");
    a.kn4.sent.clear();
    drawEllipse(slide, QRectF(20, 0, 10, 10), Qt::red);
    Document *other = w->findDocument(slide->workbookId(), 1);
    drawEllipse(other, QRectF(20, 0, 10, 10), Qt::red);
    w->setCurrentDocument(slide->workbookId(), slide->slideId());
    EXPECT_TRUE(a.kn4.sent.isEmpty());
    QMetaObject::invokeMethod(w, "pausePresentation");
    ASSERT_EQ(a.kn4.sent.size(), 2);
    EXPECT_EQ(packetMessages(a.kn4.sent[0]), QStringList({"command"}));
    EXPECT_EQ(packetMessages(a.kn4.sent[1]), QStringList({"current"}));
    EXPECT_FALSE(w->pauseBuffer(other)->IsEmpty());
}

TEST(WbWindow, TheHelloReplyWarnsOnlyAboutWhatItRefuses)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    const int before = OpenDialogCount();
    window.checkHelloReply({});
    window.checkHelloReply({{"rcv", true}, {"rcp", "true"}});
    EXPECT_EQ(OpenDialogCount(), before);
    window.checkHelloReply({{"rcv", false}, {"rcp", "false"}});
    window.checkHelloReply({{"rcp", "false"}});
}

// The presenter decides how many hellos arrive: each refusal they carry shows one box at a time,
// which runs no loop of its own (with one per hello, 300 of them nested 300 event loops and the
// stack ran out), and once it is answered the next refusal shows again.
TEST(WbWindow, AFloodOfRefusingHellosShowsOneBoxAtATime)
{
    WindowEnvironment env;
    qputenv("TELARIX_DIALOG_TEST", "hold");
    Participant viewer("KN2 on Linux");
    Q_EMIT viewer.kn4.SignalWhiteboardCallState(true, false, true, false);
    const auto hello = [](const QVariantMap &map) {
        WbMessageStream stream;
        stream.WriteUInt8(WbMsgHello).WriteVariantMap(map);
        return stream.Framed();
    };
    const int before = OpenDialogCount();
    const auto openBoxes = [] {
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                boxes << box;
        return boxes;
    };
    for (int i = 0; i < 300; ++i) {
        viewer.window->SlotWhiteboardPacketReceivedFrom(hello({{"rcv", false}}), true);
        viewer.window->SlotWhiteboardPacketReceivedFrom(hello({{"rcp", false}}), true);
    }
    // One box for each refusal, both left open for the user and neither waiting in a loop.
    QList<QMessageBox *> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(OpenDialogCount(), before + 2);
    QStringList titles;
    for (QMessageBox *box : boxes) {
        titles << box->windowTitle();
        EXPECT_EQ(box->text(), "Please upgrade your client and reconnect");
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    }
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Cannot be presenter", "Client Not Compatible"}));

    // Answered, the refusal shows again when the presenter repeats it.
    for (QMessageBox *box : boxes)
        box->button(QMessageBox::Ok)->click();
    QTRY_COMPARE(int(openBoxes().size()), 0);
    EXPECT_EQ(OpenDialogCount(), before);
    viewer.window->SlotWhiteboardPacketReceivedFrom(hello({{"rcv", false}}), true);
    boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->windowTitle(), "Client Not Compatible");
    boxes.front()->button(QMessageBox::Ok)->click();
    QTRY_COMPARE(int(openBoxes().size()), 0);
}

TEST(WbWindow, AModeratorWatchingAnotherPresenterMayTakeOver)
{
    WindowEnvironment env;
    Participant a("KN1 on Linux");
    SharedWhiteBoard *w = a.window.get();
    QSignalSpy requests(w, &SharedWhiteBoard::SignalWhiteboardRequestPresenter);
    Q_EMIT a.kn4.SignalWhiteboardCallState(true, true, true, false);
    PushDialogTestAnswer(QMessageBox::No);
    QMetaObject::invokeMethod(w, "pausePresentation");
    EXPECT_EQ(requests.count(), 0);
    EXPECT_EQ(w->form()->actionResume_Session->text(), "Take Pre&sentation");
    PushDialogTestAnswer(QMessageBox::Yes);
    QMetaObject::invokeMethod(w, "pausePresentation");  // the fake main window grants at once
    ASSERT_EQ(requests.count(), 1);
    EXPECT_TRUE(requests.at(0).at(0).toBool());
    EXPECT_TRUE(w->isPresenting());
    EXPECT_EQ(w->form()->actionResume_Session->text(), "Pau&se Sharing Whiteboard");

    // A participant granted the right without being moderator presents but cannot pause.
    Participant b("KN2 on Linux");
    Q_EMIT b.kn4.SignalWhiteboardCallState(true, false, true, true);
    EXPECT_TRUE(b.window->isPresenting());
    EXPECT_FALSE(b.window->form()->actionResume_Session->isEnabled());
    EXPECT_TRUE(b.window->form()->actionStop_Presenting->isEnabled());
}

TEST(WbWindow, WorkbookNamesAndViewerWorkbooks)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    window.show();
    WorkbookBar *bar = window.workbookBar();
    bar->setWorkbookTabText(0, "plan");
    drawEllipse(window.currentDocument(), QRectF(0, 0, 9, 9), Qt::black);
    EXPECT_EQ(bar->tabText(0), "plan*");
    window.setWorkbookName();
    EXPECT_EQ(bar->tabText(0), "plan*");  // never a second mark
    bar->currentWorkbook()->setModified(false);
    EXPECT_EQ(bar->tabText(0), "plan");

    // A viewer workbook announces nothing, is read-only and its slides are "Shared Slide"s.
    const int id = window.newWorkbook(false, 5 ^ kShared, "Shared Whiteboard", false);
    EXPECT_EQ(id, 5 ^ kShared);
    Workbook *shared = window.findWorkbook(id);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->viewerWorkbook());
    EXPECT_EQ(shared->tabText(0), "Shared Slide");
    EXPECT_FALSE(window.form()->actionSave->isEnabled());
    EXPECT_FALSE(window.form()->editToolbar->isEnabled());
    window.setCurrentDocument(0, 0);
    EXPECT_TRUE(window.form()->actionSave->isEnabled());
    window.removeSharedWorkbooks();
    EXPECT_FALSE(window.findWorkbook(id));
    EXPECT_TRUE(window.findWorkbook(0));
}

TEST(WbWindow, ThePropertyControlsExistHiddenOnAToolbarRowOfTheirOwn)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    window.show();
    QToolBar *properties = window.propertiesToolbar();
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->objectName(), "m_propertiesToolbar");
    EXPECT_EQ(window.colorsToolbar()->windowTitle(), "Colors");
    EXPECT_TRUE(window.toolBarBreak(window.colorsToolbar()));
    for (QWidget *control : properties->findChildren<QWidget *>())
        if (qobject_cast<QSpinBox *>(control) || qobject_cast<QComboBox *>(control))
            EXPECT_FALSE(control->isVisible()) << control->toolTip().toStdString();
    EXPECT_FALSE(window.form()->actionRestoreImageToOriginalSize->isVisible());
}

TEST(WbWindow, RelocatingToolbarsAndRestoringTabs)
{
    WindowEnvironment env;
    SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    window.show();
    window.addToolBar(Qt::BottomToolBarArea, window.form()->viewToolBar);
    ASSERT_EQ(window.toolBarArea(window.form()->viewToolBar), Qt::BottomToolBarArea);
    window.form()->actionLocateToolbars->trigger();
    EXPECT_EQ(window.toolBarArea(window.form()->viewToolBar), Qt::TopToolBarArea);

    // Ctrl+Home gives taken-away tabs back.
    window.newWorkbook(false, 3 ^ kShared, "Shared Whiteboard", false);
    window.newWorkbook(false, 4 ^ kShared, "Shared Whiteboard", false);  // hides the first one's tab
    const int tabs = window.workbookBar()->count();
    QTest::keyClick(&window, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window.workbookBar()->count(), tabs + 1);

    // A stand-alone window really closes.
    SharedWhiteBoard alone(nullptr, true, "KN1 on Linux");
    alone.show();
    EXPECT_TRUE(alone.close());
}
