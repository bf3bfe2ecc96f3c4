// A user's work through the real whiteboard window: a workbook with a background picture, a
// picture and a process diagram saved, closed and opened again (the file checked by the
// independent Python codec); Undo after switching slides; a second window watching the
// presenter's diagram and a workbook the presenter opens.

#include "wbfakes.h"
#include "wbrecording.h"
#include "wbwindowenv.h"

#include "whiteboard/diagram/bpmnscene.h"
#include "whiteboard/model/bpmnshapes.h"
#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/connectorshape.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "whiteboard/tools/toolbarbutton.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbimagecache.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QUndoGroup>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace ZB;

namespace {

constexpr int kShared = 0x10000000;

SharedWhiteBoard::FilePrompt answer(const QString &path)
{
    return [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
}

// Two windows' main-window side joined into one session: what one sends the other receives;
// asking for the presenter right is granted at once.
class PairKn4 : public QObject
{
    Q_OBJECT

public:
    PairKn4 *peer = nullptr;

Q_SIGNALS:
    void SignalWhiteboardCallState(bool bIsConnected, bool bAmIModerator, bool bHasAPresenter,
                                   bool bIsPresenter);
    void SignalWhiteboardRequestPresenterResponse(bool bGranted);
    void SignalWhiteboardPacketReceived(QByteArray buf);

public Q_SLOTS:
    void SlotWhiteboardRequestPresenter(bool requested)
    {
        Q_EMIT SignalWhiteboardRequestPresenterResponse(requested);
        Q_EMIT SignalWhiteboardCallState(true, true, requested, requested);
        if (peer)
            Q_EMIT peer->SignalWhiteboardCallState(true, false, requested, false);
    }
    void SlotWhiteboardPacketSend(const QByteArray &buf, bool)
    {
        if (peer && !buf.isEmpty())
            Q_EMIT peer->SignalWhiteboardPacketReceived(buf);
    }
};

struct Seat
{
    explicit Seat(const QString &client)
        : window(std::make_unique<SharedWhiteBoard>(nullptr, false, client))
    {
        window->connectToSession(&kn4);
    }
    PairKn4 kn4;
    std::unique_ptr<SharedWhiteBoard> window;
};

// The presenter's window and a viewer's, the presenter sharing.
struct Session
{
    Session() : presenter("KN1 on Linux"), viewer("KN2 on Linux")
    {
        presenter.kn4.peer = &viewer.kn4;
        viewer.kn4.peer = &presenter.kn4;
        Q_EMIT presenter.kn4.SignalWhiteboardCallState(true, true, false, false);
        Q_EMIT viewer.kn4.SignalWhiteboardCallState(true, false, false, false);
        QMetaObject::invokeMethod(presenter.window.get(), "pausePresentation");
    }
    Seat presenter;
    Seat viewer;
};

template <class T> QList<T *> itemsOf(QGraphicsScene *scene)
{
    QList<T *> out;
    for (QGraphicsItem *g : scene->items(Qt::AscendingOrder))
        if (auto *t = dynamic_cast<T *>(g))
            out << t;
    return out;
}

QImage rendering(GraphicsScene *scene)
{
    scene->clearSelection();
    return scene->renderToPixmap().toImage();
}

int pixelsOf(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

void drag(QGraphicsView *view, const QPointF &from, const QPointF &to)
{
    QWidget *port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, view->mapFromScene(from));
    QTest::mouseMove(port, view->mapFromScene((from + to) / 2));
    QTest::mouseMove(port, view->mapFromScene(to));
    QTest::mouseRelease(port, Qt::LeftButton, {}, view->mapFromScene(to));
}

// A process-diagram slide drawn through the window's own diagram tool bar: two activities, an
// event joined to the first, a connector between the activities, and the first activity's
// label typed in. Answers the scene.
BpmnScene *drawDiagram(SharedWhiteBoard &window)
{
    window.form()->actionNew_Bpmn_Slide->trigger();
    auto *scene = qobject_cast<BpmnScene *>(window.currentScene());
    if (!scene || !scene->firstView())
        return nullptr;
    QGraphicsView *view = scene->firstView();
    BpmnToolBar *bar = window.bpmnToolBar();
    // The label takes typed keys only in the active window.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 30000))
        return nullptr;
    auto pick = [bar](Item::EItem tool) { QTest::mouseClick(bar->button(tool), Qt::LeftButton); };
    pick(Item::ItemActivityRect);
    drag(view, QPointF(50, 50), QPointF(170, 110));
    drag(view, QPointF(300, 250), QPointF(420, 310));
    pick(Item::ItemEventCircle);
    drag(view, QPointF(60, 300), QPointF(100, 340));
    pick(Item::ItemConnectorShape);
    drag(view, QPointF(110, 80), QPointF(360, 280));
    drag(view, QPointF(80, 320), QPointF(110, 80));
    pick(Item::ItemSelect);
    ActivityRect *first = itemsOf<ActivityRect>(scene).value(0);
    if (!first)
        return scene;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->mapFromScene(first->label()->sceneBoundingRect().center()));
    QTest::keyClick(view->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view->viewport(), QStringLiteral("Check order"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(600, 450)));
    return scene;
}

// What a diagram holds, in a form two slides can be compared by.
QStringList describeDiagram(GraphicsScene *scene)
{
    QStringList out;
    QSet<Item *> seen;
    for (QGraphicsItem *graphics : scene->items()) {
        Item *item = scene->toItem(graphics);
        if (!item || seen.contains(item))
            continue;
        seen.insert(item);
        QString line = QStringLiteral("%1 #%2 %3,%4 %5x%6")
                           .arg(item->itemName())
                           .arg(item->id)
                           .arg(item->rect().x())
                           .arg(item->rect().y())
                           .arg(item->rect().width())
                           .arg(item->rect().height());
        if (auto *activity = dynamic_cast<ActivityRect *>(item))
            line += QStringLiteral(" \"%1\"").arg(activity->labelText());
        if (auto *connector = dynamic_cast<ConnectorShape *>(item))
            line += QStringLiteral(" %1->%2")
                        .arg(connector->startItem() ? connector->startItem()->id : -1)
                        .arg(connector->endItem() ? connector->endItem()->id : -1);
        out << line;
    }
    out.sort();
    return out;
}

// Empty when two renderings agree, else how many pixels differ and where. With `near`, a pixel
// also agrees when a pixel of the other rendering within one pixel of it has nearly its colour:
// a symbol's outline travels as points, so a rebuilt rounded corner is drawn as a polygon a
// fraction of a pixel off the original curve.
std::string differences(const QImage &a, const QImage &b, bool near = false)
{
    if (a.size() != b.size())
        return "sizes differ";
    auto close = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 128 && std::abs(qGreen(p) - qGreen(q)) <= 128
               && std::abs(qBlue(p) - qBlue(q)) <= 128;
    };
    auto agrees = [&](const QImage &x, const QImage &y, int px, int py) {
        const QRgb p = x.pixel(px, py);
        if (p == y.pixel(px, py))
            return true;
        if (!near)
            return false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (y.valid(px + dx, py + dy) && close(p, y.pixel(px + dx, py + dy)))
                    return true;
        return false;
    };
    QRect where;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!agrees(a, b, x, y) || !agrees(b, a, x, y)) {
                ++n;
                where |= QRect(x, y, 1, 1);
            }
    if (n == 0)
        return {};
    return QStringLiteral("%1 pixels differ within (%2, %3, %4 x %5)")
        .arg(n).arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height())
        .toStdString();
}

QImage thumbnailOf(const QJsonObject &message)
{
    const QString hex = message.value("map").toObject().value("thumbnail").toArray().at(1).toString();
    return QImage::fromData(QByteArray::fromHex(hex.toLatin1()), "PNG");
}

QJsonObject withoutDateAndName(QJsonObject message)
{
    QJsonObject map = message.value("map").toObject();
    for (const char *key : {"dateCreated", "fileName", "clientInfo"})
        map.remove(key);
    if (message.contains("map"))
        message.insert("map", map);
    return message;
}

} // namespace

// Background from the clipboard, a picture and a process diagram: saved, closed with the
// window's Close, opened again; every slide renders the same, the diagram is whole, and a second
// save writes the same messages, the background's picture among them.
TEST(WbWindowWorkbooks, BackgroundPicturesAndADiagramSaveCloseAndReopenIdentical)
{
    wbtest::WindowEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    Document *first = window.currentDocument();
    ASSERT_TRUE(first);
    QGuiApplication::clipboard()->setImage(QImage::fromData(wbtest::pngBytes(200, 150, Qt::cyan)));
    window.form()->actionBackgroundFromClipboard->trigger();
    ASSERT_GE(first->backgroundImageKey(), 0);
    QPixmap green;
    green.loadFromData(wbtest::pngBytes(30, 20, Qt::darkGreen));
    const int key = window.cacheImage(first->workbookId(), first->slideId(), green);
    auto *picture = new Image(first->nextItemId(), green, key, first);
    first->undoStack()->push(new AddShapeCommand(first, picture, true, first->undoStack()->index()));
    first->undoStack()->push(new MoveShapeCommand(first, picture, picture->pos(), QPointF(400, 300),
                                                  true, first->undoStack()->index()));
    BpmnScene *diagram = drawDiagram(window);
    ASSERT_TRUE(diagram);
    const QStringList drawn = describeDiagram(diagram);
    ASSERT_EQ(itemsOf<ActivityRect>(diagram).size(), 2);
    ASSERT_EQ(itemsOf<ConnectorShape>(diagram).size(), 2);
    ASSERT_EQ(itemsOf<ActivityRect>(diagram)[0]->labelText(), "Check order");

    const int workbookId = window.workbookBar()->currentWorkbook()->workbookId();
    const int diagramId = diagram->slideId();
    const QImage slide0 = rendering(first), slide1 = rendering(diagram);
    const int cyan = pixelsOf(slide0, Qt::cyan);
    ASSERT_GT(cyan, 1000);
    const QString plan = env.path("plan.zbd");
    SharedWhiteBoard::setSaveFilePrompt(answer(plan));
    ASSERT_TRUE(window.saveDocument(false));

    // The file by the independent codec: the diagram slide says what it is, both pictures are in.
    const QList<QJsonObject> saved = wbtest::pythonDump(plan, 7);
    ASSERT_FALSE(saved.isEmpty());
    // The diagram, current when saved, is the file's current slide by its id.
    ASSERT_EQ(window.currentScene(), diagram);
    int images = 0;
    QList<int> current;
    for (const QJsonObject &m : saved) {
        if (m.value("type").toInt() == 6 && m.value("slide").toInt() == diagramId)
            EXPECT_EQ(m.value("map").toObject().value("type").toArray(), (QJsonArray{"int", "1"}));
        images += m.value("type").toInt() == 5;
        if (m.value("type").toInt() == 3)
            current << m.value("slide").toInt();
    }
    EXPECT_EQ(images, 2);
    EXPECT_EQ(current, QList<int>({diagramId}));

    // Closed with the window's own Close (Ctrl+W): the slides above are gone with it.
    window.form()->actionClose->trigger();
    ASSERT_FALSE(window.findWorkbook(workbookId));
    SharedWhiteBoard::setOpenFilePrompt(answer(plan));
    window.openDocument();
    Workbook *opened = window.workbookBar()->currentWorkbook();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->fileName(), plan);
    ASSERT_EQ(opened->count(), 2);
    auto *reopened = qobject_cast<BpmnScene *>(opened->findScene(diagramId));
    ASSERT_TRUE(reopened) << "the diagram slide came back as a drawing slide";
    EXPECT_EQ(window.currentScene(), reopened);
    EXPECT_EQ(describeDiagram(reopened), drawn);
    GraphicsScene *firstAgain = opened->findScene(0);
    ASSERT_TRUE(firstAgain);
    EXPECT_GE(firstAgain->backgroundImageKey(), 0);
    const QImage again0 = rendering(firstAgain);
    EXPECT_EQ(pixelsOf(again0, Qt::cyan), cyan);
    EXPECT_EQ(differences(again0, slide0), "") << "the drawing slide opens differently";
    EXPECT_EQ(differences(rendering(reopened), slide1, true), "") << "the diagram opens differently";

    // Saved again under another name: the same messages but for the date and the name.
    const QString copy = env.path("copy.zbd");
    SharedWhiteBoard::setSaveFilePrompt(answer(copy));
    ASSERT_TRUE(window.saveDocument(true));
    const QList<QJsonObject> resaved = wbtest::pythonDump(copy, 7);
    ASSERT_EQ(resaved.size(), saved.size());
    for (int i = 0; i < saved.size(); ++i) {
        QJsonObject before = withoutDateAndName(saved[i]), after = withoutDateAndName(resaved[i]);
        if (before.value("type").toInt() == 6 && before.value("slide").toInt() == diagramId) {
            // The diagram's thumbnail is drawn from the rebuilt outlines now.
            EXPECT_EQ(differences(thumbnailOf(before), thumbnailOf(after), true), "");
            for (QJsonObject *m : {&before, &after}) {
                QJsonObject map = m->value("map").toObject();
                map.remove("thumbnail");
                m->insert("map", map);
            }
        }
        EXPECT_EQ(before, after) << "message " << i;
    }
}

// Undo and Redo act on the slide that is shown, whichever kind it is and however it became
// current.
TEST(WbWindowWorkbooks, UndoAfterSwitchingSlidesChangesOnlyTheCurrentSlide)
{
    wbtest::WindowEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    Document *drawing = window.currentDocument();
    for (const QRectF &r : {QRectF(10, 10, 80, 50), QRectF(200, 100, 60, 60)})
        drawing->undoStack()->push(new AddShapeCommand(
            drawing, new Ellipse(drawing->nextItemId(), Item::StyleFilled, drawing, r), true,
            drawing->undoStack()->index()));
    window.form()->actionNew_Bpmn_Slide->trigger();
    auto *diagram = qobject_cast<BpmnScene *>(window.currentScene());
    ASSERT_TRUE(diagram);
    QTest::mouseClick(window.bpmnToolBar()->button(Item::ItemActivityRect), Qt::LeftButton);
    drag(diagram->firstView(), QPointF(50, 50), QPointF(170, 110));
    ASSERT_EQ(diagram->undoStack()->count(), 1);

    Workbook *workbook = window.workbookBar()->currentWorkbook();
    const int drawingTab = workbook->indexOf(drawing->firstView());
    const int diagramTab = workbook->indexOf(diagram->firstView());
    struct Step
    {
        const char *how;
        std::function<void()> show;
    };
    const Step steps[] = {
        {"the diagram's tab clicked after the drawing's",
         [&] {
             workbook->setCurrentIndex(drawingTab);
             workbook->setCurrentIndex(diagramTab);
         }},
        {"the diagram's workbook shown again after another one",
         [&] {
             window.newWorkbook(false);
             window.workbookBar()->setCurrentIndex(window.workbookBar()->indexOf(workbook));
         }},
    };
    for (const Step &step : steps) {
        diagram->undoStack()->setIndex(1);
        step.show();
        ASSERT_EQ(window.currentScene(), diagram) << step.how;
        EXPECT_EQ(window.undoGroup()->activeStack(), diagram->undoStack()) << step.how;
        window.form()->actionUndo->trigger();
        EXPECT_EQ(diagram->undoStack()->index(), 0) << step.how;
        EXPECT_EQ(drawing->undoStack()->index(), 2) << step.how;
        EXPECT_EQ(itemsOf<Ellipse>(drawing).size(), 2) << step.how;
    }
    // And back on the drawing, Undo is the drawing's.
    workbook->setCurrentIndex(drawingTab);
    window.form()->actionUndo->trigger();
    EXPECT_EQ(drawing->undoStack()->index(), 1);
    EXPECT_EQ(diagram->undoStack()->index(), 0);
}

// A viewer watches the presenter draw a process diagram, undo and redo on it, and switch to it
// from another slide: its copy holds the same symbols and renders the same.
TEST(WbWindowWorkbooks, AViewerSeesThePresentersDiagram)
{
    wbtest::WindowEnvironment env;
    Session session;
    SharedWhiteBoard *p = session.presenter.window.get();
    SharedWhiteBoard *v = session.viewer.window.get();
    ASSERT_TRUE(p->isPresenting());
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p, 30000));
    BpmnScene *diagram = drawDiagram(*p);
    ASSERT_TRUE(diagram);
    auto theirs = [&] {
        return v->findScene(diagram->workbookId() ^ kShared, diagram->slideId());
    };
    ASSERT_TRUE(qobject_cast<BpmnScene *>(theirs())) << "the viewer has no diagram slide";
    EXPECT_EQ(describeDiagram(theirs()), describeDiagram(diagram));
    // The presenter's live slide has a red frame along its edges; the content lies inside it.
    const QRect inside = rendering(diagram).rect().adjusted(6, 6, -6, -6);
    EXPECT_EQ(differences(rendering(theirs()).copy(inside), rendering(diagram).copy(inside), true),
              "");

    const QStringList whole = describeDiagram(diagram);
    p->form()->actionUndo->trigger();  // the label
    p->form()->actionUndo->trigger();  // the second connector
    EXPECT_EQ(theirs()->undoStack()->index(), diagram->undoStack()->index());
    EXPECT_EQ(describeDiagram(theirs()), describeDiagram(diagram));
    EXPECT_NE(describeDiagram(theirs()), whole);
    p->form()->actionRedo->trigger();
    p->form()->actionRedo->trigger();
    EXPECT_EQ(describeDiagram(theirs()), whole);

    // To the drawing slide and back: the viewer is shown the diagram again.
    Workbook *workbook = p->workbookBar()->currentWorkbook();
    workbook->setCurrentIndex(workbook->indexOf(p->findScene(workbook->workbookId(), 0)->firstView()));
    EXPECT_NE(v->currentScene(), theirs());
    workbook->setCurrentIndex(workbook->indexOf(diagram->firstView()));
    EXPECT_EQ(v->currentScene(), theirs());
}

// A workbook the presenter opens while sharing reaches the viewer with its pictures: the
// workbook's information goes out before them.
TEST(WbWindowWorkbooks, AWorkbookOpenedWhilePresentingReachesTheViewerWithItsPictures)
{
    wbtest::WindowEnvironment env;
    const QString example = env.path("example.zbd");
    ASSERT_EQ(telarix::test::runPython("whiteboard/wbcodec.py",
                                       {"example", example, env.path("picture.png")}),
              0);
    Session session;
    SharedWhiteBoard *p = session.presenter.window.get();
    SharedWhiteBoard *v = session.viewer.window.get();
    SharedWhiteBoard::setOpenFilePrompt(answer(example));
    p->openDocument();
    Workbook *opened = p->workbookBar()->currentWorkbook();
    ASSERT_TRUE(opened);
    GraphicsScene *photo = p->currentScene();
    ASSERT_TRUE(photo);
    GraphicsScene *copy = v->findScene(opened->workbookId() ^ kShared, photo->slideId());
    ASSERT_TRUE(copy) << "the viewer did not get the opened workbook's slide";
    Workbook *viewersWorkbook = v->findWorkbook(opened->workbookId() ^ kShared);
    ASSERT_TRUE(viewersWorkbook);
    EXPECT_FALSE(viewersWorkbook->imageCache().ids().isEmpty());
    const QImage mine = rendering(photo), seen = rendering(copy);
    const QColor green(0, 128, 0);
    EXPECT_GT(pixelsOf(mine, green), 0);
    EXPECT_EQ(pixelsOf(seen, green), pixelsOf(mine, green));
}

#include "test_window_workbooks.moc"
