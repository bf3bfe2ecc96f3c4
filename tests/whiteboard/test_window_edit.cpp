// The whiteboard window's editing side: the clipboard (through a real X server and xclip, and
// between two windows), saving a slide as a picture, the shape, colour and width actions with
// the commands they push, the selection refresh, and shared pointers between a presenter and
// two guests.

#include "wbfakes.h"
#include "wbrecording.h"
#include "wbwindowenv.h"

#include "foundation/dialogs.h"
#include "foundation/logcapture.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/document.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/line.h"
#include "whiteboard/stream/wbmessagestream.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/tools/screencapturewidget.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "whiteboard/model/text.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbtransports.h"
#include "whiteboard/stream/wbimagecache.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/whiteboardnetworkcallback.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTranslator>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

using namespace ZB;

namespace {

// Bit that the guests' copy of a workbook has flipped in its id. The pointer tests XOR it into the
// presenter's id to find that copy, so an id of 5 is looked up as 0x10000005, and a second XOR
// gives 5 back.
constexpr int kShared = 0x10000000;

using EditEnvironment = wbtest::WindowEnvironment;

// Puts an ellipse on the slide the way drawing does, through the undo stack, so each call adds one
// command. Tests therefore take their starting count after the shapes are built. The pen width is
// fixed at 2, which expectations such as "pen #0000ff 2" rely on.
Ellipse *addEllipse(Document *slide, const QRectF &rect, int style, const QColor &pen,
                    const QColor &fill = Qt::white)
{
    // The item takes the slide's next free id before it is pushed, and pen and brush are set while
    // no command exists yet, so neither leaves a step of its own in the history.
    auto *ellipse = new Ellipse(slide->nextItemId(), style, slide, rect);
    ellipse->setPen(QPen(pen, 2));
    ellipse->setBrush(QBrush(fill));
    // The arguments are evaluated before push() runs, so the command receives the index the stack
    // had without it: 0 for the first shape on an empty slide.
    slide->undoStack()->push(new AddShapeCommand(slide, ellipse, true, slide->undoStack()->index()));
    return ellipse;
}

// Puts a 30 by 20 picture on the slide. BackgroundStyleAndPictureSizes depends on that size when
// it restores pictures to their original rectangle.
Image *addPicture(SharedWhiteBoard *window, Document *slide, const QColor &colour)
{
    QPixmap picture;
    picture.loadFromData(wbtest::pngBytes(30, 20, colour));
    // The picture must be in the window's cache first, because the Image is built with the key the
    // cache hands out. The clipboard and sharing tests later look the picture's bytes up by this
    // key.
    const int key = window->cacheImage(slide->workbookId(), slide->slideId(), picture);
    auto *image = new Image(slide->nextItemId(), picture, key, slide);
    slide->undoStack()->push(new AddShapeCommand(slide, image, true, slide->undoStack()->index()));
    return image;
}

// Replaces the whole selection, so shapes selected earlier in a test do not leak into the next
// step. An empty list just deselects.
void select(Document *slide, const QList<Item *> &items)
{
    slide->clearSelection();
    // Item is not itself the graphics type, so the cast crosses over to the QGraphicsItem side of
    // the same object. Its result is used unchecked: each item passed in must be a graphics item.
    for (Item *item : items)
        dynamic_cast<QGraphicsItem *>(item)->setSelected(true);
}

// Collects the slide's items of one type. The order is that of slide->items(), not of creation, so
// callers with several results use counts or contains() and take first() only after asserting a
// size of 1.
QList<Item *> shapesOf(Document *slide, int type)
{
    QList<Item *> found;
    // The scene may hold graphics that are no whiteboard item. toItem() gives null for those, so
    // the null test has to come before the type is read.
    for (QGraphicsItem *graphics : slide->items()) {
        Item *item = slide->toItem(graphics);
        if (item && item->itemType() == type)
            found << item;
    }
    return found;
}

// A window that keeps the map of every command it publishes.
class PublishingWindow : public SharedWhiteBoard
{
public:
    PublishingWindow() : SharedWhiteBoard(nullptr, true, QStringLiteral("KN1 on Linux")) {}
    void sendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                     const QVariantMap &map) override
    {
        // The map is noted before the base class handles it, and the call is still forwarded, so
        // the window behaves as an ordinary one while being watched.
        published << map;
        SharedWhiteBoard::sendCommand(workbookId, slideId, itemId, undoIndex, map);
    }
    // Maps in the order they were published. Building a slide can add to it as well, so the test
    // empties it after the shapes are in place and before the action runs.
    QList<QVariantMap> published;
};

// A published command map as "kind old->new", with the values the test cares about.
QString describe(const QVariantMap &map)
{
    // Five decimals, because the z-order offset moves in steps of 0.00001. With fewer digits
    // 0.49000 and 0.49001 would read the same and a wrong offset would go unnoticed.
    auto num = [&map](const char *key) {
        return QString::number(map.value(QLatin1String(key)).toDouble(), 'f', 5);
    };
    // Uses the value's own shortest text, so an opacity of 1.0 reads "1" and 0.4 reads "0.4", and
    // an angle of 90.0 reads "90".
    auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    // Each kind prints just the values the rows compare. A kind without a case falls through to
    // "other" with its number, so an unexpected command shows in the failure message instead of
    // disappearing.
    switch (map.value(QStringLiteral("commandId")).toInt()) {
    // QColor::name() gives lower-case #rrggbb, so Qt::red reads "#ff0000" and Qt::darkRed
    // "#800000". Alpha is not part of the text.
    case CmdSetShapeBrush: return "brush " + map.value("newColor").value<QColor>().name();
    case CmdSetShapeStyle: return "style " + text("oldStyle") + "->" + text("newStyle");
    case CmdSetShapePen:
        return "pen " + map.value("newColor").value<QColor>().name() + " " + text("newWidth");
    case CmdSetShapeZOrder: return "z " + num("oldZValue") + "->" + num("newZValue");
    case CmdSetShapeRotateAngle: return "rotate " + text("oldAngle") + "->" + text("newAngle");
    case CmdRemoveShape: return "remove";
    case CmdMirrorShapeHorizontal: return "mirror h";
    case CmdMirrorShapeVertical: return "mirror v";
    case CmdSetShapeClosed: return "closed " + QString::number(map.value("newClosed").toBool());
    case CmdSetShapeOpacity: return "opacity " + text("oldOpacity") + "->" + text("newOpacity");
    // The points are left out. The test that reshapes a polygon checks the vertex count on the
    // item itself.
    case CmdSetShapePolygon: return "polygon";
    default: return "other " + text("commandId");
    }
}

// The maps of the commands pushed on the slide from index `from` on, as they were published.
QStringList pushedSince(Document *slide, int from)
{
    QStringList out;
    // Indexes run from the count taken before the action: with a count of 2 before and 4 after,
    // commands 2 and 3 are described. count() also includes undone commands, so the list is
    // meaningful only while nothing has been undone.
    for (int i = from; i < slide->undoStack()->count(); ++i) {
        // The stack can hold commands that are no AbstractCommand and have no history map. Those
        // become "?", which keeps the number of entries right and fails the comparison.
        auto *command = dynamic_cast<const AbstractCommand *>(slide->undoStack()->command(i));
        out << (command ? describe(command->historyMap()) : QStringLiteral("?"));
    }
    return out;
}

} // namespace

// ---- Selection + action -> pushed commands ----

TEST(WbWindowEdit, SelectionAndActionPushOneCommandPerShape)
{
    // Every row goes through the same steps: build shapes in a fresh window, select them, run one
    // action, then compare both the undo stack and the published maps with the expected list.
    EditEnvironment env;
    // The offset is static, shared by all windows and carried from row to row. The two send rows
    // lower it and the bring-to-front row raises it, a net change of -0.00001, measured at the end
    // against this starting value.
    const double offset0 = SharedWhiteBoard::zOrderOffset();
    struct Row
    {
        // Shown by SCOPED_TRACE, so a failed comparison names its row.
        const char *what;
        // Builds the slide and returns the shapes to select.
        std::function<QList<Item *>(SharedWhiteBoard *, Document *)> build;
        // Runs one user action on the window after the selection is made. It gets no slide, so it
        // must go through the window's controls as a user would.
        std::function<void(SharedWhiteBoard *)> act;
        // Expected commands; "%o" stands for the z-order offset before the action.
        QStringList expected;
    };
    // Three overlapping ellipses at these z values; the one at index `pick` is selected.
    auto stacked = [](double z0, double z1, double z2, int pick) {
        // Captured by copy, since the returned function runs long after stacked() has returned and
        // its parameters are gone.
        return [=](SharedWhiteBoard *, Document *s) -> QList<Item *> {
            QList<Item *> items;
            for (double z : {z0, z1, z2}) {
                // The size is read before the append, so the three ellipses start at 0, 10 and 20.
                // Each is a circle of radius 20, and even the first and last have centres only
                // about 28 apart, so all of them overlap and take part in the z-order search.
                const double at = items.size() * 10;
                Ellipse *e = addEllipse(s, {at, at, 40, 40}, Item::StyleFilled, Qt::black);
                // Set directly on the item, not by a command, so the starting z value appears
                // neither in the history nor among the published maps.
                e->setZValue(z);
                items << e;
            }
            // Only the chosen ellipse is returned for selection. The other two stay on the slide
            // as the neighbours that the z-order actions measure against.
            return {items[pick]};
        };
    };
    auto trigger = [](QAction *(*pick)(Ui_WhiteBoardWindow *)) {
        // The action is looked up when the row runs, because every row has its own window and
        // form. `pick` is a plain function pointer, which the rows' capture-free lambdas convert
        // to.
        return [pick](SharedWhiteBoard *w) { pick(w->form())->trigger(); };
    };
    // In the "style" texts 0 is filled, 1 solid and 2 outline. For z-order, a selected shape at
    // 2.0 goes just under its nearest lower neighbour with send backward (1.0 gives 0.99) and
    // under the lowest with send to back (0.5 gives 0.49). Bring to front goes over the highest
    // (3.0 gives 3.01). The offset is applied on top.
    const Row rows[] = {
        {"red fill on a filled ellipse",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             // Already filled, so the new colour needs the brush command alone.
             return {addEllipse(s, {0, 0, 40, 40}, Item::StyleFilled, Qt::black)};
         },
         [](SharedWhiteBoard *w) { w->colorPicker()->setSecondaryColor(Qt::red); },
         {"brush #ff0000"}},
        {"red fill on an outline ellipse with a black pen",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             // An outline has no visible fill, so the shape is turned into a filled one first and
             // then coloured. The order of the two commands is part of the expectation.
             return {addEllipse(s, {0, 0, 40, 40}, Item::StyleOutline, Qt::black)};
         },
         [](SharedWhiteBoard *w) { w->colorPicker()->setSecondaryColor(Qt::red); },
         {"style 2->0", "brush #ff0000"}},
        {"red fill on a solid ellipse with a red pen",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             // The pen already has the chosen colour, so the shape stays solid: one style command
             // that keeps the style is expected, and no brush command.
             return {addEllipse(s, {0, 0, 40, 40}, Item::StyleSolid, Qt::red)};
         },
         [](SharedWhiteBoard *w) { w->colorPicker()->setSecondaryColor(Qt::red); },
         {"style 1->1"}},
        {"a colour skips pictures",
         [](SharedWhiteBoard *w, Document *s) -> QList<Item *> {
             // Both are selected, but only the ellipse yields a command. Its width stays 2, as
             // addEllipse() set it.
             return {addPicture(w, s, Qt::green),
                     addEllipse(s, {0, 0, 40, 40}, Item::StyleFilled, Qt::black)};
         },
         [](SharedWhiteBoard *w) { w->colorPicker()->setPrimaryColor(Qt::blue); },
         {"pen #0000ff 2"}},
        {"width on two lines and a text",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             QList<Item *> items;
             // The lines start dark red and 2 wide. The expected commands carry the same colour
             // with the new width, which shows that a width change leaves the colour alone.
             for (int i = 0; i < 2; ++i) {
                 Line *line = s->createLine(QLineF(0, i * 10, 50, i * 10), QPen(Qt::darkRed, 2), 1.0);
                 s->undoStack()->push(new AddShapeCommand(s, line, true, s->undoStack()->index()));
                 items << line;
             }
             // The text is selected along with the lines but has no line width, so three selected
             // items give two commands.
             Text *text = s->createText("hello", 1.0);
             s->undoStack()->push(new AddShapeCommand(s, text, true, s->undoStack()->index()));
             return items << text;
         },
         [](SharedWhiteBoard *w) { w->lineWidthSpin()->setValue(7); },
         {"pen #800000 7", "pen #800000 7"}},
        {"send backward over items at 1.0 and 0.5",
         stacked(0.5, 1.0, 2.0, 2),
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionZOrderSendBackward; }),
         {"z 2.00000->0.99-%o"}},
        {"send to back over items at 1.0 and 0.5",
         stacked(0.5, 1.0, 2.0, 2),
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionZOrderSendToBack; }),
         {"z 2.00000->0.49-%o"}},
        {"bring to front over items at 2.0 and 3.0",
         stacked(1.0, 2.0, 3.0, 0),
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionZOrderBringToFront; }),
         {"z 1.00000->3.01+%o"}},
        {"z-order of an item that collides with nothing",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             // With no neighbour to pass, the target equals the present z value. A command is
             // still pushed, but the shared offset does not move.
             Ellipse *alone = addEllipse(s, {0, 0, 40, 40}, Item::StyleFilled, Qt::black);
             alone->setZValue(1.0);
             return {alone};
         },
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionZOrderBringForward; }),
         {"z 1.00000->1.00000"}},
        {"z-order with two shapes selected",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             // The shapes overlap, so only the number selected can explain the empty result:
             // z-order works on a single shape.
             return {addEllipse(s, {0, 0, 40, 40}, Item::StyleFilled, Qt::black),
                     addEllipse(s, {10, 0, 40, 40}, Item::StyleFilled, Qt::black)};
         },
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionZOrderBringToFront; }),
         {}},
        {"delete three shapes",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             // Spaced 20 apart and 10 wide, so they do not touch. Each selected shape gets its own
             // remove command.
             return {addEllipse(s, {0, 0, 10, 10}, Item::StyleFilled, Qt::black),
                     addEllipse(s, {20, 0, 10, 10}, Item::StyleFilled, Qt::black),
                     addEllipse(s, {40, 0, 10, 10}, Item::StyleFilled, Qt::black)};
         },
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionRemoveShape; }),
         {"remove", "remove", "remove"}},
        {"mirror two shapes",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             return {addEllipse(s, {0, 0, 10, 10}, Item::StyleFilled, Qt::black),
                     addEllipse(s, {20, 0, 10, 10}, Item::StyleFilled, Qt::black)};
         },
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionMirrorShapeVertically; }),
         {"mirror v", "mirror v"}},
        {"rotate 90",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             return {addEllipse(s, {10, 10, 80, 20}, Item::StyleFilled, Qt::black)};
         },
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionRotate90; }),
         {"rotate 0->90"}},
        {"close a polygon",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             Polygon *polygon = s->createPolygon(QPolygonF({{0, 0}, {40, 0}, {20, 30}}),
                                                 QBrush(Qt::white), QPen(Qt::black), 1.0);
             s->undoStack()->push(new AddShapeCommand(s, polygon, true, s->undoStack()->index()));
             return {polygon};
         },
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionSetPolygonClosed; }),
         {"closed 1"}},
        {"close with a line selected",
         [](SharedWhiteBoard *, Document *s) -> QList<Item *> {
             // A line cannot be closed, so the action must leave both the history and the session
             // untouched.
             Line *line = s->createLine(QLineF(0, 0, 50, 0), QPen(Qt::black, 2), 1.0);
             s->undoStack()->push(new AddShapeCommand(s, line, true, s->undoStack()->index()));
             return {line};
         },
         trigger([](Ui_WhiteBoardWindow *ui) { return ui->actionSetPolygonClosed; }),
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A new window for each row gives an empty slide and history. Only the static z-order
        // offset survives from the row before.
        PublishingWindow window;
        Document *slide = window.currentDocument();
        ASSERT_TRUE(slide);
        const QList<Item *> selection = row.build(&window, slide);
        select(slide, selection);
        // Taken after building and selecting, so the commands that added the shapes are not
        // compared.
        const int before = slide->undoStack()->count();
        window.published.clear();
        // Must be read right before the action: the action itself may move the offset, and the
        // expected z values are built from the value it started with.
        const double offset = SharedWhiteBoard::zOrderOffset();
        row.act(&window);
        QStringList expected;
        // Each line is copied, because the placeholder is replaced in it while the row table stays
        // const.
        for (QString line : row.expected) {
            if (line.contains("-%o") || line.contains("+%o")) {
                const bool minus = line.contains("-%o");
                const int at = line.indexOf(minus ? "-%o" : "+%o");
                // For "z 2.00000->0.99-%o" the placeholder starts at 15 and the last arrow before
                // it at 9, so the number starts at 11 and mid(11, 4) yields 0.99. Searching
                // backwards from the placeholder finds the arrow directly in front of the new
                // value.
                const int start = line.lastIndexOf("->", at) + 2;
                const double base = line.mid(start, at - start).toDouble();
                // Formatted with five decimals to match describe(). With an offset of -0.00001,
                // "0.49-%o" becomes 0.49001.
                line = line.left(start)
                       + QString::number(minus ? base - offset : base + offset, 'f', 5);
            }
            expected << line;
        }
        EXPECT_EQ(pushedSince(slide, before), expected);
        // What left for the session: one map per pushed command, the same values.
        QStringList published;
        // Comparing the published maps with the same list catches a command that is pushed but not
        // sent, sent twice, or sent with other values.
        for (const QVariantMap &map : window.published)
            published << describe(map);
        EXPECT_EQ(published, expected);
    }
    // Each step that moved an item moved the offset by 0.00001; the others left it.
    EXPECT_NEAR(SharedWhiteBoard::zOrderOffset() - offset0, -0.00001 * 2 + 0.00001, 1e-12);
}

// Four turns of 45 degrees must add up to 180 while the ellipse stays in place, and undoing them
// must bring back both angle and position.
TEST(WbWindowEdit, RotationKeepsTheCentreAndUndoRestoresIt)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    // Deliberately not square: if the turn were made around a corner, the centre of an 80 by 20
    // shape would move visibly.
    Ellipse *ellipse = addEllipse(slide, {100, 50, 80, 20}, Item::StyleFilled, Qt::black);
    auto *graphics = dynamic_cast<QGraphicsItem *>(ellipse);
    select(slide, {ellipse});
    // The centre is compared in scene coordinates. The item's own rectangle does not change with a
    // rotation, and its position may have to change to hold the centre still.
    const QPointF centre = graphics->mapToScene(ellipse->rect().center());
    const QPointF pos0 = ellipse->pos();
    // The newest command is checked after each step. Its angle has to be the running total, 45,
    // 90, 135, 180, rather than the step of 45.
    for (int i = 1; i <= 4; ++i) {
        window.form()->actionFlipShape45->trigger();
        auto *command = dynamic_cast<const SetShapeRotateAngleCommand *>(
            slide->undoStack()->command(slide->undoStack()->count() - 1));
        ASSERT_TRUE(command);
        EXPECT_DOUBLE_EQ(command->newAngle(), 45.0 * i);
        const QPointF now = graphics->mapToScene(ellipse->rect().center());
        // The centre passes through sines and cosines, so it is compared with a tolerance instead
        // of exactly.
        EXPECT_NEAR(now.x(), centre.x(), 1e-6);
        EXPECT_NEAR(now.y(), centre.y(), 1e-6);
    }
    // Takes back the four rotations only. The command that added the ellipse remains, so the
    // pointer is still good for the checks below.
    for (int i = 0; i < 4; ++i)
        slide->undoStack()->undo();
    EXPECT_DOUBLE_EQ(ellipse->rotation(), 0.0);
    EXPECT_EQ(ellipse->pos(), pos0);
}

// Controls that follow the selection send change signals of their own. The unchanged command count
// shows that this refresh is not mistaken for an edit by the user.
TEST(WbWindowEdit, TheSelectionRefreshShowsWithoutPushing)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    Ellipse *solid = addEllipse(slide, {0, 0, 40, 40}, Item::StyleSolid, Qt::black);
    // pen() is copied, changed and set again directly on the item, so the width of 5 is there
    // without a command in the history.
    QPen wide = solid->pen();
    wide.setWidth(5);
    solid->setPen(wide);
    Ellipse *thin = addEllipse(slide, {50, 0, 40, 40}, Item::StyleFilled, Qt::black);
    const int before = slide->undoStack()->count();

    select(slide, {solid});
    EXPECT_EQ(window.lineWidthSpin()->value(), 5);
    EXPECT_EQ(window.fillStyleCombo()->currentText(), "Solid");
    // A solid shape is drawn in one colour, so the fill colour is shown as transparent.
    EXPECT_TRUE(window.isSecondaryTransparent());
    // The slide's own pen follows the selection too, so a shape drawn next would take the width of
    // the selected one.
    EXPECT_EQ(slide->currentPen().widthF(), 5.0);
    EXPECT_TRUE(window.form()->actionRotateCustom->isEnabled());
    EXPECT_TRUE(window.form()->actionZOrderBringToFront->isEnabled());

    select(slide, {solid, thin});
    // The widths are 5 and 2. An empty text stands for "different", since showing either number
    // would be wrong for the other shape.
    EXPECT_EQ(window.lineWidthSpin()->text(), "");  // widths differ
    // Solid and filled differ, so the box gets an extra entry of a single space and shows it. That
    // entry exists only while the styles are mixed.
    EXPECT_EQ(window.fillStyleCombo()->currentText(), " ");
    EXPECT_FALSE(window.form()->actionRotateCustom->isEnabled());
    EXPECT_EQ(slide->undoStack()->count(), before);

    // Picking the blank entry gives both the first shape's style.
    window.fillStyleCombo()->setCurrentIndex(window.fillStyleCombo()->findText("Filled"));
    QStringList pushed = pushedSince(slide, before);
    // The order in which selected shapes are visited is not part of the test, so the list is
    // sorted before it is compared.
    pushed.sort();
    // The thin ellipse was filled already and still gets a command, "0->0", so both selected
    // shapes are in the history.
    EXPECT_EQ(pushed, QStringList({"style 0->0", "style 1->0"}));
    EXPECT_EQ(window.fillStyleCombo()->count(), 3);  // the blank entry is gone
    EXPECT_EQ(window.fillStyleCombo()->currentText(), "Filled");

    slide->clearSelection();
    EXPECT_FALSE(window.form()->actionRemoveShape->isEnabled());
    // The polygon action is taken away altogether when it does not apply, while the remove action
    // stays and is only disabled.
    EXPECT_FALSE(window.form()->actionSetPolygonClosed->isVisible());
}

// A drag gives many values, but only one undo step per shape is wanted. The moves change the
// shapes directly and the release pushes the commands.
TEST(WbWindowEdit, OpacityDragPreviewsAndPushesAtTheRelease)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    Ellipse *a = addEllipse(slide, {0, 0, 40, 40}, Item::StyleFilled, Qt::black);
    Ellipse *b = addEllipse(slide, {50, 0, 40, 40}, Item::StyleFilled, Qt::black);
    select(slide, {a, b});
    const int before = slide->undoStack()->count();
    // The order matters: press, then moves, then release. The release below expects an old opacity
    // of 1, so the value from before the drag has to survive the preview.
    window.opacitySliderPressed();
    window.opacitySliderMoved(40);
    // The slider runs in percent, so 40 becomes 0.4. The shape changes at once while the command
    // count stays as it was.
    EXPECT_DOUBLE_EQ(a->opacity(), 0.4);
    EXPECT_EQ(slide->undoStack()->count(), before);
    window.opacitySliderReleased();
    // The old value is 1, from before the press, not the previewed 0.4. Otherwise undo would bring
    // the shapes back to where the drag ended.
    EXPECT_EQ(pushedSince(slide, before), QStringList({"opacity 1->0.4", "opacity 1->0.4"}));
    EXPECT_DOUBLE_EQ(slide->currentOpacity(), 0.4);

    // A value set on the palette's slider arrives as press, move and release.
    const int now = slide->undoStack()->count();
    window.colorPicker()->setPrimarySliderValue(70);
    // The second drag starts from the result of the first, so the old value is now 0.4.
    EXPECT_EQ(pushedSince(slide, now), QStringList({"opacity 0.4->0.7", "opacity 0.4->0.7"}));
}

// Changing the font rewrites each selected text completely, whatever formatting its parts have,
// with one command per text.
TEST(WbWindowEdit, TextFormatAppliesToEveryTextWhole)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    QList<Item *> selection;
    for (const char *html : {"<b>bold</b> plain", "second"}) {
        Text *text = slide->createText(html, 1.0);
        slide->undoStack()->push(new AddShapeCommand(slide, text, true, slide->undoStack()->index()));
        selection << text;
    }
    // Selected together with the texts to show that a shape without text is skipped: three items
    // selected, two commands expected.
    selection << addEllipse(slide, {0, 0, 10, 10}, Item::StyleFilled, Qt::black);
    select(slide, selection);
    const int before = slide->undoStack()->count();
    window.fontFamilyCombo()->setCurrentText("Courier New");
    EXPECT_EQ(slide->undoStack()->count(), before + 2);
    // The choice also becomes the slide's font for texts created later.
    EXPECT_EQ(slide->textFont().family(), "Courier New");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(dynamic_cast<Text *>(selection[i])->toHtml().contains("Courier New"));

    // One text selected: the controls show its format without pushing.
    select(slide, {selection[0]});
    // Selecting a single text fills the font controls from it. An unchanged count shows that
    // filling them does not format the text again.
    EXPECT_EQ(slide->undoStack()->count(), before + 2);
    window.boldButton()->click();  // shown checked? the whole text becomes one weight
    EXPECT_EQ(slide->undoStack()->count(), before + 3);
    slide->undoStack()->undo();
    // Undo moves the stack's index and keeps the command for redo, so the count does not go down.
    EXPECT_EQ(slide->undoStack()->count(), before + 3);
}

// The highlighter has its own colour, width and opacity. Choosing it sets the normal values aside,
// and choosing another tool brings them back.
TEST(WbWindowEdit, TheHighlighterParksTheStandardColoursOnce)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    // The colours and width set here differ from the highlighter's, so the checks at the end can
    // tell restored values from leftover ones.
    window.colorPicker()->setPrimaryColor(Qt::darkBlue);
    window.colorPicker()->setSecondaryColor(Qt::green);
    window.lineWidthSpin()->setValue(4);
    // Choosing the highlighter a second time is the risky case: storing the current values again
    // would replace dark blue and 4 with the highlighter's yellow and 30, and the normal palette
    // would be lost.
    for (int i = 0; i < 2; ++i) {
        slide->slotCurrentToolChanged(Item::ItemHighLighter, Item::StyleHighlighterPen);
        EXPECT_TRUE(window.isHighlighterPalette());
        EXPECT_EQ(window.primaryColor(), QColor(Qt::yellow));
        EXPECT_EQ(window.lineWidthSpin()->value(), 30);
        EXPECT_DOUBLE_EQ(slide->currentOpacity(), 0.5);
    }
    slide->slotCurrentToolChanged(Item::ItemRectangle, Item::StyleFilled);
    EXPECT_FALSE(window.isHighlighterPalette());
    EXPECT_EQ(window.primaryColor(), QColor(Qt::darkBlue));
    EXPECT_EQ(window.secondaryColor(), QColor(Qt::green));
    EXPECT_EQ(window.lineWidthSpin()->value(), 4);
    // Restoring the controls is not enough. The slide's pen must change back as well, or the
    // rectangle would be drawn in yellow.
    EXPECT_EQ(slide->currentPen().color(), QColor(Qt::darkBlue));
    // The rectangle shows width and fill style, not the sides; the polygon all three.
    EXPECT_FALSE(window.lineWidthSpin()->parentWidget()->isHidden());
    // isHidden() is used because this window is never shown: isVisible() would be false for every
    // control, whereas isHidden() tells which ones were hidden on purpose.
    EXPECT_TRUE(window.sidesSpin()->parentWidget()->isHidden());
    slide->slotCurrentToolChanged(Item::ItemPolygon, Item::StyleTriangle);
    EXPECT_FALSE(window.sidesSpin()->parentWidget()->isHidden());
}

// The window's texts in another language: each comes back changed, as a translation changes it.
class MarkingTranslator : public QTranslator
{
public:
    // Only the window's own context is marked, so "Solid" becomes "<Solid>". For other contexts
    // the null string means "no translation", and Qt goes on to the source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return qstrcmp(context, "ZB::SharedWhiteBoard") == 0 ? QStringLiteral("<%1>").arg(QString::fromUtf8(sourceText))
                                                             : QString();
    }
    // No translation file is loaded, so the base class would call this translator empty.
    bool isEmpty() const override { return false; }
};

// The boxes show translated words, but styles and zoom modes must not depend on them. Code that
// compared a box's text with an English word would fail here.
TEST(WbWindowEdit, TheStyleAndZoomBoxesWorkInAnotherLanguage)
{
    EditEnvironment env;
    MarkingTranslator translator;
    // Installed before the window exists, because the window picks up its texts while it is being
    // built.
    QCoreApplication::installTranslator(&translator);
    {
        // The inner block destroys the window while the translator is still installed.
        SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
        Document *slide = window.currentDocument();
        Ellipse *solid = addEllipse(slide, {0, 0, 40, 40}, Item::StyleSolid, Qt::black);
        Ellipse *filled = addEllipse(slide, {50, 0, 40, 40}, Item::StyleFilled, Qt::black);
        select(slide, {solid});
        EXPECT_EQ(window.fillStyleCombo()->currentText(), "<Solid>");
        select(slide, {solid, filled});
        const int before = slide->undoStack()->count();
        window.fillStyleCombo()->setCurrentIndex(window.fillStyleCombo()->findText("<Outline>"));
        QStringList pushed = pushedSince(slide, before);
        pushed.sort();
        // Filled (0) and solid (1) both become outline (2), so the style was found correctly from
        // a translated entry.
        EXPECT_EQ(pushed, QStringList({"style 0->2", "style 1->2"}));
        EXPECT_EQ(window.fillStyleCombo()->currentText(), "<Outline>");

        // The slide keeps the mode, the box shows it translated.
        window.form()->actionFitToWidth->trigger();
        EXPECT_EQ(window.scaleCombo()->currentText(), "<Width>");
        // Staying untranslated lets the stored mode mean the same thing whatever language the
        // window runs in.
        EXPECT_EQ(window.currentScene()->zoomText(), "Width");
    }
    // The translator lives on the stack, so the application has to let go of it before the test
    // returns.
    QCoreApplication::removeTranslator(&translator);
}

// Follows changes from the controls to the slide: the tool, its style and the number of sides,
// first with nothing selected and then with a polygon selected.
TEST(WbWindowEdit, TheToolBarDrivesTheSlideAndTheControls)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    ASSERT_TRUE(window.documentToolBar());
    window.documentToolBar()->setCurrentTool(Item::ItemPolygon);
    EXPECT_EQ(slide->currentTool(), Item::ItemPolygon);
    EXPECT_FALSE(window.sidesSpin()->parentWidget()->isHidden());
    // The fill-style box announces its style through the tool bar.
    window.fillStyleCombo()->setCurrentIndex(window.fillStyleCombo()->findText("Solid"));
    // With no shape selected, the choice sets the style for the next shape to be drawn.
    EXPECT_EQ(slide->currentToolStyle(), Item::StyleSolid);
    // The sides box reshapes a selected polygon in its rectangle, as one command.
    Polygon *polygon = slide->createPolygon(QPolygonF({{0, 0}, {40, 0}, {20, 30}}),
                                            QBrush(Qt::white), QPen(Qt::black), 1.0);
    slide->undoStack()->push(new AddShapeCommand(slide, polygon, true, slide->undoStack()->index()));
    select(slide, {polygon});
    const int before = slide->undoStack()->count();
    // One change from the box's present value to 6 gives one command, since setValue() announces
    // the final value only once.
    window.sidesSpin()->setValue(6);
    EXPECT_EQ(pushedSince(slide, before), QStringList({"polygon"}));
    // The triangle had three points. Six sides give exactly six, so the first point is not
    // repeated at the end.
    EXPECT_EQ(polygon->polygon().size(), 6);
    EXPECT_EQ(slide->polygonSides(), 6);
}

TEST(WbWindowEdit, ACancelledScreenCaptureShowsTheWindowAgain)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    // The window must really be on screen, otherwise its being hidden during the capture could not
    // be observed.
    window.show();
    Document *slide = window.currentDocument();
    Workbook *workbook = window.findWorkbook(slide->workbookId());
    // The flag is cleared first, so that finding it set at the end can only come from the capture.
    workbook->setModified(false);
    window.captureScreen();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(window.screenCaptureWidget()->isVisible());
    window.screenCaptureWidget()->cancelButton()->click();
    // Waits with the event loop running, since the window need not be back at the moment the click
    // returns.
    QTRY_VERIFY(window.isVisible());
    EXPECT_TRUE(shapesOf(slide, Item::ItemImage).isEmpty());
    EXPECT_TRUE(workbook->isModified());  // also after a cancel
}

// Clearing asks first. No leaves everything in place; Yes removes shapes and history together, so
// it cannot be undone.
TEST(WbWindowEdit, ClearingASlideAsksAndEmptiesItsHistory)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    addEllipse(slide, {0, 0, 40, 40}, Item::StyleFilled, Qt::black);
    addPicture(&window, slide, Qt::green);
    // The answer is queued before the action that asks. The dialog is answered from the queue, so
    // the test does not wait for a user.
    PushDialogTestAnswer(QMessageBox::No);
    window.form()->actionRemoveAll->trigger();
    // Two commands, one for the ellipse and one for the picture, are both still there.
    EXPECT_EQ(slide->undoStack()->count(), 2);
    EXPECT_EQ(shapesOf(slide, Item::ItemEllipse).size(), 1);
    PushDialogTestAnswer(QMessageBox::Yes);
    window.form()->actionRemoveAll->trigger();
    // Commands kept here would refer to shapes that are gone, so the stack is emptied along with
    // the slide.
    EXPECT_EQ(slide->undoStack()->count(), 0);
    EXPECT_TRUE(shapesOf(slide, Item::ItemEllipse).isEmpty());
    EXPECT_TRUE(shapesOf(slide, Item::ItemImage).isEmpty());
    // A slide cleared once can be drawn on again.
    addEllipse(slide, {0, 0, 40, 40}, Item::StyleFilled, Qt::black);
    EXPECT_EQ(shapesOf(slide, Item::ItemEllipse).size(), 1);
}

// While a freehand polygon is being drawn, undo works on its points. Only once the drawing is gone
// does undo reach the commands in the history.
TEST(WbWindowEdit, UndoTakesBackFreehandVerticesBeforeCommands)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    addEllipse(slide, {0, 0, 40, 40}, Item::StyleFilled, Qt::black);
    slide->setTool(Item::ItemFreehandPolygon, Item::StyleNone);
    // Four vertices placed and the free end.
    slide->setFreehandPoints(QPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}));
    // Each undo drops the last placed vertex and keeps the free end, so the five points become 4,
    // 3 and then 2, which is left + 1 for left = 3, 2, 1.
    for (int left = 3; left >= 1; --left) {
        window.undo();
        EXPECT_EQ(slide->freehandPoints().size(), left + 1);
        // The free end follows the mouse, so it has to stay last while the vertices before it are
        // taken away.
        EXPECT_EQ(slide->freehandPoints().last(), QPoint(5, 5));
    }
    // One vertex and the free end remain. Taking that vertex back leaves nothing to draw from, so
    // the whole list is cleared.
    window.undo();
    EXPECT_TRUE(slide->freehandPoints().isEmpty());
    EXPECT_EQ(slide->undoStack()->index(), 1);  // the history did not move
    // No drawing is left, so this call undoes the command that added the ellipse and the index
    // falls from 1 to 0.
    window.undo();
    EXPECT_EQ(slide->undoStack()->index(), 0);
    window.redo();
    EXPECT_EQ(slide->undoStack()->index(), 1);

    // The debugging command adds a history row and changes nothing on the slide.
    window.form()->actionAdd_Unknown_Command->trigger();
    EXPECT_EQ(slide->undoStack()->count(), 2);
    // Row 1 is the new command, after the ellipse at row 0. The text is compared letter for letter
    // with the one the command sets.
    EXPECT_EQ(slide->undoStack()->text(1), "Unkown Command");
    EXPECT_EQ(shapesOf(slide, Item::ItemEllipse).size(), 1);
}

// ---- Clipboard ----

TEST(WbWindowEdit, APastedPictureBringsItsPictureIntoAnotherWorkbook)
{
    // Cache numbers mean something only within one workbook. A pasted picture therefore needs a
    // new number in the target, or it would take over or show a different picture.
    EditEnvironment env;
    SharedWhiteBoard source(nullptr, true, "KN1 on Linux");
    SharedWhiteBoard target(nullptr, true, "KN2 on Linux");
    Document *from = source.currentDocument();
    Document *to = target.currentDocument();
    Image *green = addPicture(&source, from, Qt::green);
    // The target keeps a different picture under the same number.
    Image *blue = addPicture(&target, to, Qt::blue);
    // Precondition of the whole test: both workbooks gave their picture the same number. Without
    // this clash the checks below would prove nothing.
    ASSERT_EQ(green->cacheKey(), blue->cacheKey());
    // The bytes are compared later, not just pixels, so the pasted picture has to arrive in its
    // stored form.
    const QByteArray greenBytes =
        source.findWorkbook(from->workbookId())->imageCache().entry(green->cacheKey()).bytes;

    select(from, {green});
    source.copy();
    // "WBCOPY" holds the item's command alone; its picture travels beside it.
    const QByteArray copied = QGuiApplication::clipboard()->mimeData()->data("WBCOPY");
    // Replaying the copied bytes into a recorder gives one line of text per message, which shows
    // exactly what a reader of the clipboard gets.
    wbtest::RecordingCallback recorder;
    WbSave2Array reader(nullptr, copied);
    reader.ConnectToServer(&recorder);
    reader.Replay();
    ASSERT_EQ(recorder.lines.size(), 1);
    // The four ids, for workbook, slide, item and undo position, are all -1: a copied item belongs
    // to no place until it is pasted.
    EXPECT_TRUE(recorder.lines[0].startsWith("command -1 -1 -1 -1 "));
    // A reader that applies "WBCOPY" as workbook messages, image messages included, leaves the
    // target's own picture of that number alone.
    {
        // Stands for a reader that knows only the message format and not the picture stored beside
        // it.
        WhiteboardNetworkCallback plain(&target, false, to->workbookId(), to->slideId());
        WbSave2Array replay(nullptr, copied);
        replay.ConnectToServer(&plain);
        replay.Replay();
        const WbImageCache &cache = target.findWorkbook(to->workbookId())->imageCache();
        EXPECT_NE(cache.entry(blue->cacheKey()).bytes, greenBytes);
        EXPECT_EQ(blue->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue));
        to->undoStack()->undo();  // the plain reader's item goes again
    }

    // Pasting twice separates two rules: the first paste has to store the picture under a new
    // number, and the second has to find it again instead of storing it once more.
    for (int round = 1; round <= 2; ++round) {
        target.paste();
        QList<Item *> pictures = shapesOf(to, Item::ItemImage);
        // The target's own blue picture plus one more for each round.
        ASSERT_EQ(pictures.size(), 1 + round);
        WbImageCache &cache = target.findWorkbook(to->workbookId())->imageCache();
        for (Item *item : pictures) {
            auto *image = dynamic_cast<Image *>(item);
            if (image == blue)
                continue;
            // A pasted picture must not use blue's number, although that is the number it had in
            // the source.
            EXPECT_NE(image->cacheKey(), blue->cacheKey());
            EXPECT_EQ(cache.entry(image->cacheKey()).bytes, greenBytes);
            EXPECT_EQ(image->pixmap().toImage().pixelColor(5, 5), QColor(Qt::green));
        }
        // Blue's entry and one for green, however often green is pasted.
        EXPECT_EQ(cache.ids().size(), 2);  // the second paste reuses the entry
    }
    // 10 and 20 units from the copied position.
    QList<QPointF> positions;
    for (Item *item : shapesOf(to, Item::ItemImage))
        if (item != blue)
            positions << item->pos() - green->pos();
    EXPECT_TRUE(positions.contains(QPointF(10, 10)));
    EXPECT_TRUE(positions.contains(QPointF(20, 20)));
}

// Covers formats written by other programs, namely HTML text and picture files, and a clipboard
// with nothing usable on it.
TEST(WbWindowEdit, TextAndPicturesFromOtherProgramsPaste)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    // An empty copy leaves empty "WBCOPY" bytes; other formats are used then.
    window.copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data("WBCOPY").isEmpty());
    // Allocated on the heap and never deleted here, because the clipboard takes ownership in
    // setMimeData().
    auto *data = new QMimeData;
    data->setHtml("<p><b>Hello</b> there</p>");
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(window.form()->actionPaste->isEnabled());
    window.paste();
    const QList<Item *> texts = shapesOf(slide, Item::ItemText);
    ASSERT_EQ(texts.size(), 1);
    // The plain text is compared, so the test does not depend on how the bold part is kept in the
    // text's HTML.
    EXPECT_EQ(dynamic_cast<Text *>(texts.first())->toPlainText(), "Hello there");

    // Two picture files: both pasted; no picture at all: nothing.
    QStringList files;
    for (const QColor &colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        // name() gives "#ff0000" and mid(1) drops the "#", so the files are called ff0000.png and
        // 0000ff.png.
        files << env.path(colour.name().mid(1) + ".png");
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes at the end of each pass, so the data is on disk before the paste opens
        // the file.
        file.write(wbtest::pngBytes(8, 8, colour));
    }
    // A new object is needed, since the previous one now belongs to the clipboard.
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
    QGuiApplication::clipboard()->setMimeData(data);
    window.paste();
    EXPECT_EQ(shapesOf(slide, Item::ItemImage).size(), 2);
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    EXPECT_FALSE(window.form()->actionPaste->isEnabled());
    const int before = slide->undoStack()->count();
    // paste() is called directly although the action is disabled. The queued Ok is for a message
    // box the call may open.
    PushDialogTestAnswer(QMessageBox::Ok);
    window.paste();
    EXPECT_EQ(slide->undoStack()->count(), before);
}

// Two separate parts share one slide: the background with its style, then putting stretched
// pictures back to their own size.
TEST(WbWindowEdit, BackgroundStyleAndPictureSizes)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    // A background from the clipboard's picture, then its style.
    QGuiApplication::clipboard()->setImage(QImage::fromData(wbtest::pngBytes(20, 20, Qt::cyan)));
    window.form()->actionBackgroundFromClipboard->trigger();
    // A key of 0 or more means that a background is set, a negative one that there is none, as the
    // check after clearing shows.
    EXPECT_GE(slide->backgroundImageKey(), 0);
    const int before = slide->undoStack()->count();
    window.form()->actionBackgroundTiled->trigger();
    EXPECT_EQ(slide->backgroundStyle(), 1);
    // Changing the style can be undone, so it is one command, whereas choosing the same style
    // again adds none.
    EXPECT_EQ(slide->undoStack()->count(), before + 1);
    const int afterTiled = slide->undoStack()->count();
    window.form()->actionBackgroundTiled->trigger();  // the style it has: no step
    EXPECT_EQ(slide->undoStack()->count(), afterTiled);
    // Clearing is this window's only: no command.
    ASSERT_TRUE(window.form()->actionBackgroundClear->isEnabled());
    window.form()->actionBackgroundClear->trigger();
    EXPECT_LT(slide->backgroundImageKey(), 0);
    EXPECT_FALSE(window.form()->actionBackgroundClear->isEnabled());
    EXPECT_EQ(slide->undoStack()->count(), afterTiled);

    // Two stretched pictures and a text: two steps back to the pictures' sizes.
    Image *a = addPicture(&window, slide, Qt::red);
    Image *b = addPicture(&window, slide, Qt::blue);
    // Both pictures are stretched to 90 by 70 by command, so that restoring them really changes
    // something.
    for (Image *image : {a, b})
        slide->undoStack()->push(new SetShapeRectCommand(slide, image, image->rect(),
                                                         QRectF(0, 0, 90, 70), true,
                                                         slide->undoStack()->index()));
    Text *text = slide->createText("t", 1.0);
    slide->undoStack()->push(new AddShapeCommand(slide, text, true, slide->undoStack()->index()));
    select(slide, {a});
    EXPECT_TRUE(window.form()->actionRestoreImageToOriginalSize->isEnabled());
    // The text is selected too, but has no original picture size, so three items give two
    // commands.
    select(slide, {a, b, text});
    const int count = slide->undoStack()->count();
    window.setImageOriginalSize();
    EXPECT_EQ(slide->undoStack()->count(), count + 2);
    // The 30 by 20 pixels that addPicture() created.
    EXPECT_EQ(a->rect(), QRectF(0, 0, 30, 20));
    EXPECT_EQ(b->rect(), QRectF(0, 0, 30, 20));
}

// The file name's extension decides the picture format. The first save has one; the second has
// none and must leave no file behind.
TEST(WbWindowEdit, SavingTheSlideAsJpegWritesAJpeg)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    addEllipse(window.currentDocument(), {10, 10, 50, 50}, Item::StyleFilled, Qt::black, Qt::red);
    const QString jpeg = env.path("slide.jpg");
    // The file dialog is replaced by a function that returns a fixed path. It is set on the class,
    // not on this window, so it is replaced again below for the second case.
    SharedWhiteBoard::setSaveFilePrompt(
        [jpeg](QWidget *, const QString &, const QString &, const QString &) { return jpeg; });
    window.form()->actionSave_Slide_as_Image->trigger();
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // JPEG data starts with the bytes ff d8 ff. Reading them shows that the content, and not just
    // the name, is a JPEG.
    EXPECT_TRUE(file.read(3) == QByteArray::fromHex("ffd8ff"));

    // No extension: no format, and the error box.
    const QString bare = env.path("slide");
    SharedWhiteBoard::setSaveFilePrompt(
        [bare](QWidget *, const QString &, const QString &, const QString &) { return bare; });
    // Queued before the save, because the error box would otherwise have no answer.
    PushDialogTestAnswer(QMessageBox::Ok);
    window.form()->actionSave_Slide_as_Image->trigger();
    EXPECT_FALSE(QFile::exists(bare));
}

// These tests need a second process as the other side of the clipboard, so they are skipped where
// the platform or xclip is missing, rather than failed.
class X11WbClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first, because xclip talks to an X server and is of no use on another platform.
        // A skip here keeps the test body from running.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform on an X server";
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            GTEST_SKIP() << "needs xclip";
    }
    // TearDown runs after a skipped SetUp as well, so it has to check the platform for itself.
    void TearDown() override
    {
        // Taking the clipboard back ends an xclip still serving it.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QGuiApplication::clipboard()->setText(QStringLiteral("done"));
    }
    // Runs xclip while this process keeps answering the X server.
    static int xclip(const QStringList &arguments, QByteArray *out = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral("xclip"), arguments);
        // The results -1 (did not start) and -2 (did not end in time) cannot be confused with
        // xclip's own 0 for success.
        if (!process.waitForStarted(10000))
            return -1;
        // Waiting through the signal keeps the event loop running. QProcess::waitForFinished()
        // would block it, and when xclip asks this process for the clipboard it would get no
        // answer.
        QSignalSpy finished(&process, &QProcess::finished);
        if (!finished.wait(30000))
            return -2;
        // Output is read once the process has ended, so it is complete. Callers that only hand
        // data to xclip leave `out` null.
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode();
    }
};

// Two other programs handle the copied data: xclip fetches it through the X server, and the Python
// codec decodes it. The format therefore cannot depend on this process.
TEST_F(X11WbClipboard, ACopyOffersCommandMessagesThePythonCodecReads)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    Ellipse *a = addEllipse(slide, {0, 0, 40, 40}, Item::StyleFilled, Qt::black);
    Ellipse *b = addEllipse(slide, {50, 0, 40, 30}, Item::StyleOutline, Qt::blue);
    select(slide, {a, b});
    window.copy();
    QByteArray bytes;
    ASSERT_EQ(xclip({"-selection", "clipboard", "-t", "WBCOPY", "-o"}, &bytes), 0);
    ASSERT_FALSE(bytes.isEmpty());
    QFile file(env.path("copy.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed explicitly, so that all bytes are written before the Python process opens the file by
    // name.
    file.close();
    QString error;
    const QList<QJsonObject> messages = wbtest::pythonDump(file.fileName(), 0, &error);
    // One message for each copied ellipse. If decoding failed, the codec's error text is printed
    // with the failure.
    ASSERT_EQ(messages.size(), 2) << error.toStdString();
    for (const QJsonObject &message : messages) {
        EXPECT_EQ(message["type"].toInt(), 1);
        // As in a copy between windows, no id is filled in, because the place is decided by the
        // paste.
        for (const char *key : {"wb", "slide", "item", "undo"})
            EXPECT_EQ(message[key].toInt(), -1) << key;
        // The codec writes a map value as an array, with the value itself as text in second place.
        EXPECT_EQ(message["map"].toObject()["commandId"].toArray().at(1).toString(), "1");
    }
}

// The opposite direction: another program owns the clipboard, and its PNG must become a picture
// item.
TEST_F(X11WbClipboard, APngFromAnotherProgramPastesAsAPicture)
{
    EditEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    Document *slide = window.currentDocument();
    QFile png(env.path("red.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(wbtest::pngBytes(24, 16, Qt::red));
    // The file must be complete before xclip reads it.
    png.close();
    // xclip stays in the background serving the selection; its first process ends at once.
    ASSERT_EQ(xclip({"-selection", "clipboard", "-t", "image/png", "-i", png.fileName()}), 0);
    // The change of clipboard owner arrives through the X server, so both the data and the paste
    // action are waited for before pasting.
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData()->hasImage(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(window.form()->actionPaste->isEnabled(), 30000);
    window.paste();
    const QList<Item *> pictures = shapesOf(slide, Item::ItemImage);
    ASSERT_EQ(pictures.size(), 1);
    auto *image = dynamic_cast<Image *>(pictures.first());
    // A size that is not square would show swapped width and height.
    EXPECT_EQ(image->pixmap().size(), QSize(24, 16));
    EXPECT_EQ(image->pixmap().toImage().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_GE(image->cacheKey(), 0);
}

// ---- Shared pointers: a presenter and two guests ----

namespace {

// Declared ahead because HubKn4 points to the hub while the hub's seats contain HubKn4 objects.
// The two slots that call the hub are therefore defined below the Hub class.
class Hub;

// One participant's main window as the whiteboard sees it; packets go through the hub, which
// names whether their sender holds the presenter right.
class HubKn4 : public QObject
{
    Q_OBJECT

public:
    // Both pointers are set by the Hub constructor and not owned. They have to be in place before
    // the window is connected, since a slot may use `hub` at once.
    Hub *hub = nullptr;
    SharedWhiteBoard *window = nullptr;

Q_SIGNALS:
    void SignalWhiteboardCallState(bool bIsConnected, bool bAmIModerator, bool bHasAPresenter,
                                   bool bIsPresenter);
    void SignalWhiteboardRequestPresenterResponse(bool bGranted);
    void SignalWhiteboardPacketReceived(QByteArray buf);

public Q_SLOTS:
    // Called by the window once it is connected. They stand in for the main window's side of a
    // call.
    void SlotWhiteboardRequestPresenter(bool requested);
    void SlotWhiteboardPacketSend(const QByteArray &buf, bool hello);
};

// Joins several windows in one process into a session. Delivery is a direct call in the same
// thread, with no network, so most tests can check the receiving windows right after a send.
class Hub
{
public:
    struct Seat
    {
        // Declared before the window so that it is destroyed after it: members go in reverse
        // order, and the window is connected to this object.
        HubKn4 kn4;
        std::unique_ptr<SharedWhiteBoard> window;
    };
    explicit Hub(int count)
    {
        // Names run from KN1, and seat 0 is the one that later becomes moderator.
        for (int i = 0; i < count; ++i) {
            auto seat = std::make_unique<Seat>();
            seat->window = std::make_unique<SharedWhiteBoard>(
                nullptr, false, QStringLiteral("KN%1 on Linux").arg(i + 1));
            seat->kn4.hub = this;
            seat->kn4.window = seat->window.get();
            seat->window->connectToSession(&seat->kn4);
            seats.push_back(std::move(seat));
        }
        // The call state is sent only when all seats exist, so whatever a window sends in answer
        // can reach every other one. Seat 0 is moderator, and nobody is presenter yet.
        for (auto &seat : seats)
            Q_EMIT seat->kn4.SignalWhiteboardCallState(true, seat.get() == seats[0].get(), false,
                                                       false);
    }
    void grant(HubKn4 *asking)
    {
        // Set before the signals go out: a window may send packets as soon as it learns of its
        // role, and deliver() must already count them as the presenter's.
        presenter = asking;
        for (auto &seat : seats)
            Q_EMIT seat->kn4.SignalWhiteboardCallState(true, &seat->kn4 == asking, true,
                                                       &seat->kn4 == asking);
    }
    void deliver(HubKn4 *from, const QByteArray &packet)
    {
        // The sender never gets its own packet back. Whether it came from the presenter is decided
        // here by comparing the seat, not by anything inside the packet, so a participant cannot
        // claim the role.
        for (auto &seat : seats)
            if (&seat->kn4 != from)
                seat->window->SlotWhiteboardPacketReceivedFrom(packet, from == presenter);
    }
    // A pointer message as a participant's program could write it, whatever its window allows.
    void forge(int seat, int wb, int slide, int id, bool shown, const QVariantMap &map)
    {
        // Writing the message directly goes round the sending window's own rules. The packet still
        // travels under that seat, so the receivers have to apply theirs.
        WbSave2Array array(nullptr);
        array.SendPointer(wb, slide, id, shown, map);
        deliver(&seats[seat]->kn4, array.Data());
    }
    void forgePermission(int seat, bool allowed)
    {
        WbSave2Array array(nullptr);
        // A permission travels as a current-slide message with -2 in place of both ids and the
        // flag as its last value.
        array.SendCurrentSlide(-2, -2, allowed);
        deliver(&seats[seat]->kn4, array.Data());
    }
    SharedWhiteBoard *window(int i) { return seats[i]->window.get(); }

    // Held by pointer, because a Seat contains a QObject, which cannot be moved, and the windows
    // keep its address while the vector grows.
    std::vector<std::unique_ptr<Seat>> seats;
    // Null until someone asks for the right. No sender matches null, so nobody counts as presenter
    // before that.
    HubKn4 *presenter = nullptr;
};

void HubKn4::SlotWhiteboardRequestPresenter(bool requested)
{
    // The asking window gets its answer first, and the new call state follows. A request with
    // false is answered with false and leaves the present presenter in place.
    Q_EMIT SignalWhiteboardRequestPresenterResponse(requested);
    if (requested)
        hub->grant(this);
}

void HubKn4::SlotWhiteboardPacketSend(const QByteArray &buf, bool)
{
    // Empty buffers are dropped here, so the other windows do not have to deal with a packet
    // without messages.
    if (!buf.isEmpty())
        hub->deliver(this, buf);
}

} // namespace

// Guests may show and hide pointers of their own, while locking, names, clearing and permission
// count only when they come from the presenter. Each setting is tried from a guest first and then
// from the presenter.
TEST(WbWindowPointers, PositionsFromAnyoneSettingsOnlyFromThePresenter)
{
    EditEnvironment env;
    Hub hub(3);
    SharedWhiteBoard *p = hub.window(0);
    SharedWhiteBoard *g1 = hub.window(1);
    SharedWhiteBoard *g2 = hub.window(2);
    p->setUserInfo("Pat", "7");
    g1->setUserInfo("", "300");
    g2->setUserInfo("Hal", "6");
    // An empty name is replaced, so others still see a label at the pointer.
    EXPECT_EQ(g1->pointerName(), "Guest");
    EXPECT_EQ(g1->localPointerId(), 300);
    // 300 is 0x12c, whose low byte is 0x2c, which is 44. Ids that are equal in the low byte would
    // share one place in the pointer tables.
    EXPECT_EQ(g1->pointerId(), 44);  // only the low byte travels

    QMetaObject::invokeMethod(p, "pausePresentation");  // the moderator starts sharing
    ASSERT_TRUE(p->isPresenting());
    Document *slide = p->currentDocument();
    ASSERT_TRUE(slide);
    // The guests keep the shared workbook under the presenter's id with the kShared bit flipped,
    // apart from any workbook of their own.
    ASSERT_TRUE(g1->findDocument(slide->workbookId() ^ kShared, slide->slideId()));
    ASSERT_TRUE(g2->findDocument(slide->workbookId() ^ kShared, slide->slideId()));

    // The presenter allows guest pointers; both guests learn it.
    p->setGuestPointersAllowed(true);
    EXPECT_TRUE(g1->areGuestPointersAllowed());
    EXPECT_TRUE(g2->areGuestPointersAllowed());
    EXPECT_TRUE(g1->form()->actionPointerButton->isEnabled());

    // A guest's pointer reaches the presenter and the other guest.
    const QVariantMap at = {{"p", QPointF(30, 40)}, {"name", "Guest"}};
    // Only the low 16 bits of the ids are sent. The kShared bit lies above them, so it does not
    // travel with the message.
    g1->sendPointer(quint16(slide->workbookId()), quint16(slide->slideId()), g1->pointerId(),
                    true, at);
    ASSERT_EQ(p->pointers().size(), 1);
    ASSERT_EQ(g2->pointers().size(), 1);
    EXPECT_EQ(g2->pointers().first().position, QPointF(30, 40));
    EXPECT_EQ(g2->pointers().first().name, "Guest");
    EXPECT_FALSE(g2->pointers().first().fromPresenter);

    // A guest cannot lock, rename, clear or forbid for everybody.
    hub.forge(1, -1, -1, -1, false, {{"lp", true}});
    hub.forge(1, -1, -1, -1, false, {{"pn", true}});
    hub.forge(1, -1, -1, -1, false, {{"cp", true}});
    hub.forgePermission(1, false);
    // The forging guest is left out, since the hub does not return its packets to it. The earlier
    // pointer is still there, so the forged clear had no effect either.
    for (SharedWhiteBoard *w : {p, g2}) {
        EXPECT_FALSE(w->pointersLocked());
        EXPECT_FALSE(w->pointerNamesShown());
        EXPECT_EQ(w->pointers().size(), 1);
    }
    EXPECT_TRUE(g2->areGuestPointersAllowed());

    // The presenter's settings are honoured.
    p->sendPointersLocked(true);
    EXPECT_TRUE(g1->pointersLocked());
    EXPECT_TRUE(g2->pointersLocked());
    // The lock shows in three places on a guest: the slide's pointer mode, the dialog's title and
    // the dialog's controls.
    EXPECT_EQ(g2->currentDocument()->pointerMode(), 1);
    EXPECT_EQ(g2->pointerDialog()->windowTitle(), "Pointers Locked");
    EXPECT_FALSE(g2->pointerDialog()->isEnabled());
    p->sendPointersLocked(false);
    EXPECT_EQ(g2->pointerDialog()->windowTitle(), "Pointers Unlocked");
    EXPECT_TRUE(g2->pointerDialog()->isEnabled());
    p->setPointerNamesShown(true);
    EXPECT_TRUE(g1->pointerNamesShown());
    EXPECT_TRUE(g2->pointerNamesShown());
    // Two calls are needed: the first tells the others, and the second empties the presenter's own
    // table, which its own packet never reaches.
    p->sendClearPointers(true);
    p->clearPointers(true);
    EXPECT_TRUE(g2->pointers().isEmpty());
    EXPECT_TRUE(p->pointers().isEmpty());

    // A pointer hidden by its owner leaves every table.
    g2->sendPointer(quint16(slide->workbookId()), quint16(slide->slideId()), g2->pointerId(),
                    true, {{"p", QPointF(5, 5)}, {"name", "Hal"}});
    ASSERT_EQ(g1->pointers().size(), 1);
    // A message with `shown` false removes the entry. It needs no position, so the map is empty.
    g2->sendPointer(quint16(slide->workbookId()), quint16(slide->slideId()), g2->pointerId(),
                    false, {});
    EXPECT_TRUE(g1->pointers().isEmpty());
    EXPECT_TRUE(p->pointers().isEmpty());

    // Forbidding guest pointers at the presenter reaches the guests and empties the tables.
    g1->sendPointer(quint16(slide->workbookId()), quint16(slide->slideId()), g1->pointerId(),
                    true, at);
    ASSERT_EQ(p->pointers().size(), 1);
    // Taking the permission back has to do three things together: clear the pointers already
    // shown, tell the guests, and disable their pointer button.
    p->setGuestPointersAllowed(false);
    EXPECT_TRUE(p->pointers().isEmpty());
    EXPECT_FALSE(g1->areGuestPointersAllowed());
    EXPECT_FALSE(g1->form()->actionPointerButton->isEnabled());
    EXPECT_TRUE(g1->pointers().isEmpty());
}

// "Please upgrade your client" comes only from a hello reply of the presenter; a participant's
// own hello saying "rcv" false shows nothing to the others.
TEST(WbWindowPointers, OnlyThePresentersHelloReplyCanRefuseAClient)
{
    EditEnvironment env;
    Hub hub(3);
    QMetaObject::invokeMethod(hub.window(0), "pausePresentation");
    ASSERT_TRUE(hub.window(0)->isPresenting());
    // Built by hand, because no window here would send this reply by itself. The same bytes are
    // used for both senders, so only the sender can make the difference.
    WbMessageStream refusal;
    refusal.WriteUInt8(WbMsgHello).WriteVariantMap({{"rcv", false}});
    // In tests a dialog is answered automatically and leaves a line in the log, so shown messages
    // can be counted by the start of that line.
    const QString shown = QStringLiteral("Gui: Test Dialog: Please upgrade your client and reconnect");
    auto refusals = [&](telarix::test::LogCapture &log) {
        int n = 0;
        // startsWith() gives a bool, which adds 1 for a match and 0 otherwise.
        for (const QString &line : log.Messages())
            n += line.startsWith(shown);
        return n;
    };
    // Created after sharing has started, so the hellos exchanged during the start are not counted.
    telarix::test::LogCapture log;
    // Seat 2 is a guest, so the hub passes the packet on as not coming from the presenter.
    hub.deliver(&hub.seats[2]->kn4, refusal.Framed());
    EXPECT_EQ(refusals(log), 0);
    hub.deliver(&hub.seats[0]->kn4, refusal.Framed());
    EXPECT_EQ(refusals(log), 2);  // both other participants
}

// Uses the tool button instead of sendPointer() for switching, and compares what a guest's button
// may do with what the presenter's does.
TEST(WbWindowPointers, ThePointerButtonShowsAndHidesTheLocalPointer)
{
    EditEnvironment env;
    Hub hub(3);
    SharedWhiteBoard *p = hub.window(0);
    SharedWhiteBoard *g1 = hub.window(1);
    SharedWhiteBoard *g2 = hub.window(2);
    g1->setUserInfo("Gina", "21");
    g2->setUserInfo("Hal", "22");
    QMetaObject::invokeMethod(p, "pausePresentation");
    Document *slide = p->currentDocument();
    p->setGuestPointersAllowed(true);
    ASSERT_TRUE(g1->form()->actionPointerButton->isEnabled());

    g1->form()->actionPointerButton->trigger();
    ASSERT_TRUE(g1->isPointerOn());
    Document *mine = g1->currentDocument();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->pointerMode(), g1->pointerState());
    // A position is sent directly in place of a mouse movement, so that both guests have an entry
    // to be removed later.
    g1->sendPointer(quint16(slide->workbookId()), quint16(slide->slideId()), g1->pointerId(), true,
                    {{"p", QPointF(12, 12)}, {"name", "Gina"}});
    g2->sendPointer(quint16(slide->workbookId()), quint16(slide->slideId()), g2->pointerId(), true,
                    {{"p", QPointF(14, 14)}, {"name", "Hal"}});
    ASSERT_EQ(p->pointers().size(), 2);

    // Off: the guest's pointer leaves everybody's table; the guest cannot withdraw the
    // permission of the others.
    g1->form()->actionPointerButton->trigger();
    EXPECT_FALSE(g1->isPointerOn());
    // With its pointer off, the guest's slide is in mode 2, another value than the 1 a locked
    // slide has.
    EXPECT_EQ(mine->pointerMode(), 2);
    // Only Gina's entry is gone. Hal's 22 stays, so switching off removes the guest's own pointer
    // and no other.
    EXPECT_EQ(p->pointerTable().keys(), QList<int>({22}));
    // Hal's window held only Gina's pointer: a window does not get its own pointer back, so its
    // table is now empty.
    EXPECT_TRUE(g2->pointers().isEmpty());
    EXPECT_TRUE(g2->areGuestPointersAllowed());

    // The presenter switching its pointer on clears every guest's pointers everywhere.
    p->form()->actionPointerButton->trigger();
    EXPECT_TRUE(p->isPointerOn());
    EXPECT_TRUE(p->pointers().isEmpty());
    EXPECT_TRUE(g1->pointers().isEmpty());
    EXPECT_TRUE(g2->pointers().isEmpty());
}

// The copy comes from a window outside the session, so the guest can get the picture only if the
// presenter sends it along with the pasted item.
TEST(WbWindowPointers, APastedPictureReachesTheGuestsWithItsPicture)
{
    EditEnvironment env;
    SharedWhiteBoard source(nullptr, true, "KN9 on Linux");
    Image *green = addPicture(&source, source.currentDocument(), Qt::green);
    select(source.currentDocument(), {green});
    source.copy();

    Hub hub(2);
    SharedWhiteBoard *p = hub.window(0);
    QMetaObject::invokeMethod(p, "pausePresentation");
    ASSERT_TRUE(p->isPresenting());
    Document *slide = p->currentDocument();
    p->paste();
    // Looked up on the guest with the kShared bit flipped, as in the other pointer tests.
    Document *theirs = hub.window(1)->findDocument(slide->workbookId() ^ kShared, slide->slideId());
    ASSERT_TRUE(theirs);
    const QList<Item *> pictures = shapesOf(theirs, Item::ItemImage);
    ASSERT_EQ(pictures.size(), 1);
    // The item can be there before its picture is, so the pixel is polled for a while instead of
    // being read once.
    QTRY_COMPARE(dynamic_cast<Image *>(pictures.first())->pixmap().toImage().pixelColor(5, 5),
                 QColor(Qt::green));
}

// A picture added while sharing is paused reaches the guests with its picture on resume, and
// stays there through later drawing.
TEST(WbWindowPointers, APictureAddedWhilePausedReachesTheGuestsOnResume)
{
    EditEnvironment env;
    Hub hub(2);
    SharedWhiteBoard *p = hub.window(0);
    QMetaObject::invokeMethod(p, "pausePresentation");
    ASSERT_TRUE(p->isPresenting());
    Document *slide = p->currentDocument();
    // The same slot does all three steps: the first call starts sharing, the second pauses it and
    // the third resumes it. The asserts in between make sure the test is in the state it assumes.
    QMetaObject::invokeMethod(p, "pausePresentation");
    ASSERT_TRUE(p->isPresentationPaused());
    // Nothing may go to the guests at this moment, so the picture has to be caught up on when
    // sharing resumes.
    addPicture(p, slide, Qt::green);
    QMetaObject::invokeMethod(p, "pausePresentation");
    ASSERT_FALSE(p->isPresentationPaused());
    // Drawn after the resume, as an ordinary live command that must not disturb the picture sent
    // before it.
    addEllipse(slide, {0, 0, 40, 40}, Item::StyleFilled, Qt::black);

    Document *theirs = hub.window(1)->findDocument(slide->workbookId() ^ kShared, slide->slideId());
    ASSERT_TRUE(theirs);
    const QList<Item *> pictures = shapesOf(theirs, Item::ItemImage);
    ASSERT_EQ(pictures.size(), 1);
    QTRY_COMPARE(dynamic_cast<Image *>(pictures.first())->pixmap().toImage().pixelColor(5, 5),
                 QColor(Qt::green));
}

// The presenter can pass guest pointers on to the others, but only when they move. Its table
// keeps, for each pointer, whether it was passed on and from which position.
TEST(WbWindowPointers, ThePresenterRelaysMovedGuestPointers)
{
    EditEnvironment env;
    Hub hub(3);
    SharedWhiteBoard *p = hub.window(0);
    SharedWhiteBoard *g1 = hub.window(1);
    SharedWhiteBoard *g2 = hub.window(2);
    QMetaObject::invokeMethod(p, "pausePresentation");
    Document *slide = p->currentDocument();
    // The box is found by part of its label, so a changed label would leave it unchecked. The
    // assert below then stops the test.
    for (QCheckBox *box : p->pointerDialog()->findChildren<QCheckBox *>())
        if (box->text().contains("Visible to others"))
            box->setChecked(true);
    ASSERT_TRUE(p->isRelayingPointers());
    // Relays of the presenter go to everybody, the moving guest included; watch the count of
    // messages the third participant sees through its table's presenter flag.
    auto send = [&](const QPointF &point) {
        // Id 9 is given explicitly instead of the guest's own pointerId(), so the table lookups
        // below do not depend on setUserInfo().
        g1->sendPointer(quint16(slide->workbookId()), quint16(slide->slideId()), 9, true,
                        {{"p", point}, {"name", "Gina"}});
    };
    send({1, 1});
    EXPECT_FALSE(p->pointerTable().value(9).sent);  // a new pointer is not passed on
    // A move from (1, 1) to (2, 2) is a real one, so the pointer is marked as sent and this
    // position is remembered.
    send({2, 2});
    EXPECT_TRUE(p->pointerTable().value(9).sent);
    EXPECT_EQ(p->pointerTable().value(9).lastSentPosition, QPointF(2, 2));
    // Rounding alone can shift a position this much. QPointF's own comparison has a relative
    // tolerance of about 1e-12, so the point counts as equal to (2, 2).
    send({2 + 1e-13, 2});
    EXPECT_EQ(p->pointerTable().value(9).lastSentPosition, QPointF(2, 2));
    // The third participant gets the guest's message straight from the hub, whether or not the
    // presenter passes it on.
    EXPECT_EQ(g2->pointerTable().value(9).position, QPointF(2 + 1e-13, 2));
}

#include "test_window_edit.moc"
