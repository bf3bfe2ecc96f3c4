// Undo commands: what each command class publishes, that redo and undo restore the items
// exactly, the slide's history as written for late joiners, files and copies (read back by a
// decoder written here from the message rules, and pinned by golden bytes), the rebuilding of
// received commands, item ownership, and the background change.

#include "wbfakes.h"

#include "foundation/dialogs.h"

#include "whiteboard/stream/commandfactory.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"
#include "whiteboard/model/undostack.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <memory>
#include <random>

using namespace ZB;
using wbtest::pngBytes;
using wbtest::FakeWindow;
using wbtest::FakeWorkbook;
using wbtest::Slide;

namespace {

// Builds slides with fake windows and workbooks, pushes undo commands on them, and checks what
// reaches the window, the undo stack and a recorded history. In the central path an editor makes
// random changes, a writer records the slide's history, and two readers rebuild it on fresh slides
// whose state must match. Tables of cases cover the message of each command id and the effect of
// undo and redo. Other tests cover item ownership, messages that cannot be applied, and the
// background picture. Given the send flag, a command sends when constructed, not when pushed.
bool isPng(const QVariant &value)
{
    const QByteArray bytes = value.toByteArray();
    // The signature alone would accept a header with no usable picture behind it, so the bytes
    // must also decode.
    return bytes.startsWith("\x89PNG") && !QImage::fromData(bytes, "PNG").isNull();
}

// One message as a writer receives it.
struct Message
{
    // These numbers are written into the golden fixture as one byte per message, so changing one
    // changes the expected bytes.
    enum Type { Command = 1, UndoIndex = 4, ImageReference = 8 };
    int type = 0;
    int workbookId = 0;
    int slideId = 0;
    int itemId = 0;   // command
    int index = 0;    // command: undo index; undo-index message: the index; reference: image key
    bool flag = false;
    QVariantMap map;
};

// Keeps the accepted calls in order as Message records and can be told to fail from a chosen call
// on. A refused call is counted in calls but leaves no message, which lets a test see whether the
// slide kept writing after a failure.
class RecordingWriter : public IWbMessageWriter
{
public:
    bool SendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                     const QVariantMap &map) override
    {
        return record({Message::Command, workbookId, slideId, itemId, undoIndex, false, map});
    }
    bool SendUndoIndex(int workbookId, int slideId, int index, bool flag) override
    {
        return record({Message::UndoIndex, workbookId, slideId, 0, index, flag, {}});
    }
    bool SendImageReference(int workbookId, int slideId, int imageKey, bool add) override
    {
        return record({Message::ImageReference, workbookId, slideId, 0, imageKey, add, {}});
    }

    QList<Message> messages;
    int calls = 0;
    int failAt = -1; // the call (0-based) that fails; every later call fails too

private:
    bool record(const Message &message)
    {
        // With failAt at 2, calls 0 and 1 are recorded and succeed, while call 2 and those after
        // it return false. A negative failAt turns failing off.
        const bool ok = failAt < 0 || calls < failAt;
        ++calls;
        if (ok)
            messages.append(message);
        return ok;
    }
};

// Items a message may add, built as a receiver builds them: the sender's id, style -1.
Item *receivedItem(int type, int id, GraphicsScene *scene)
{
    switch (type) {
    case 1: return new Ellipse(id, -1, scene, QRectF());
    case 3: return new Image(id, QPixmap(), -1, scene);
    case 4: return new Text(id, QString(), scene);
    case 5: return new Line(id, -1, scene, QLineF());
    case 6: return new ArrowLine(id, -1, scene);
    case 7: return new Brush(id, -1, scene, QPainterPath());
    case 8: return new Polygon(id, -1, scene, QPolygonF());
    case 10: return new HighLighter(id, -1, scene, QPainterPath());
    // Numbers without a case, 2 and 9 among them, give null, and decodeInto then keeps the message
    // as an UnknownCommand instead of dropping it.
    default: return nullptr;
    }
}

// Turns the list form in which polygons travel back into points, in the same order. A missing key
// yields an empty list and so an empty polygon.
QPolygonF pointList(const QVariant &v)
{
    QPolygonF out;
    for (const QVariant &p : v.toList())
        out << p.toPointF();
    return out;
}

// A minimal reader of a written history, kept apart from the production decoder so the two
// cannot share one misunderstanding: command messages become commands pushed with the send
// flag off and the stack's count as undo index, the undo-index message moves the index.
void decodeInto(Slide &slide, const QList<Message> &messages)
{
    UndoStack *stack = slide.undoStack();
    for (const Message &m : messages) {
        if (m.type == Message::UndoIndex) {
            // The index has to come after the commands: were it moved back earlier, the next push
            // would discard the commands above it. Setting it last leaves the undone ones on the
            // stack, ready for redo.
            stack->setIndex(m.index);
            continue;
        }
        // Image references need no action here, because the bytes of a picture are looked up in
        // the workbook's cache when its item is built.
        if (m.type != Message::Command)
            continue;
        const QVariantMap &map = m.map;
        const int id = map.value("commandId").toInt();
        // Each push goes on top of the stack, so the number of commands already there is the
        // position the new one will take.
        const int undoIndex = stack->count();
        auto get = [&map](const char *key) { return map.value(QLatin1String(key)); };
        if (id == 1) {
            Item *item = receivedItem(get("type").toInt(), m.itemId, &slide);
            if (!item) {
                stack->push(new UnknownCommand(&slide, m.itemId, false, undoIndex, map));
                continue;
            }
            // The item was built empty, and its geometry and look come from the map. For a picture
            // the map names only a cache key, so the pixmap is loaded separately from the reading
            // slide's own workbook, which must hold the same keys as the writer's.
            item->fromMap(map);
            if (auto *image = dynamic_cast<Image *>(item)) {
                QPixmap picture;
                picture.loadFromData(slide.workbook()->imageBytes(image->cacheKey()));
                image->setPixmap(picture);
            }
            stack->push(new AddShapeCommand(&slide, item, false, undoIndex));
            continue;
        }
        Item *item = slide.itemById(m.itemId);
        // Ids 8, 9 and 18 change the slide itself and arrive with item id -1, so a failed item
        // lookup is normal for them. For the other ids a missing item makes the command unknown.
        const bool slideLevel = id == 8 || id == 9 || id == 18;
        if (id < 1 || id > 19 || (!item && !slideLevel)) {
            // Even a message that cannot be applied must take up a position. Skipping it would
            // shift the later commands down by one, and the final undo index would then point at
            // the wrong place.
            stack->push(new UnknownCommand(&slide, m.itemId, false, undoIndex, map));
            continue;
        }
        // Only width and colour travel, so the rebuilt pen has the default line style, cap and
        // join. The item maps carry no pen style either, which is why the states still compare
        // equal.
        auto pen = [&](const char *w, const char *c) {
            QPen p;
            p.setWidthF(get(w).toDouble());
            p.setColor(get(c).value<QColor>());
            return p;
        };
        auto brush = [&](const char *s, const char *c) {
            return QBrush(get(c).value<QColor>(), Qt::BrushStyle(get(s).toInt()));
        };
        AbstractCommand *c = nullptr;
        // The commands that change a value take both the old and the new one, except 8, 9 and 13,
        // whose constructors receive just the new value.
        switch (id) {
        case 2: c = new RemoveShapeCommand(&slide, item, false, undoIndex); break;
        case 3: c = new SetShapeTextCommand(&slide, item, get("oldHtml").toString(), get("newHtml").toString(), false, undoIndex); break;
        case 4: c = new SetShapeLineCommand(&slide, item, get("oldLine").toLineF(), get("newLine").toLineF(), false, undoIndex); break;
        case 5: c = new SetShapeRectCommand(&slide, item, get("oldRect").toRectF(), get("newRect").toRectF(), false, undoIndex); break;
        case 6: c = new SetShapeOpacityCommand(&slide, item, get("oldOpacity").toDouble(), get("newOpacity").toDouble(), false, undoIndex); break;
        case 7: c = new SetShapePolygonCommand(&slide, item, pointList(get("oldPoly")), pointList(get("newPoly")), false, undoIndex); break;
        case 8: c = new SetBackgroundImageCommand(&slide, get("ck").toInt(), false, undoIndex); break;
        case 9: c = new SetBackgroundImageStyleCommand(&slide, get("newStyle").toInt(), false, undoIndex); break;
        case 10: c = new SetShapeRotateAngleCommand(&slide, item, get("oldAngle").toDouble(), get("newAngle").toDouble(), get("oldPos").toPointF(), get("newPos").toPointF(), false, undoIndex); break;
        case 11: c = new SetShapeZOrderCommand(&slide, item, get("oldZValue").toDouble(), get("newZValue").toDouble(), false, undoIndex); break;
        case 12: c = new MoveShapeCommand(&slide, item, get("oldPos").toPointF(), get("newPos").toPointF(), false, undoIndex); break;
        case 13: c = new SetShapeClosedCommand(&slide, item, get("newClosed").toBool(), false, undoIndex); break;
        case 14: c = new SetShapePenCommand(&slide, item, pen("oldWidth", "oldColor"), pen("newWidth", "newColor"), false, undoIndex); break;
        case 15: c = new SetShapeBrushCommand(&slide, item, brush("oldStyle", "oldColor"), brush("newStyle", "newColor"), false, undoIndex); break;
        case 16: c = new MirrorShapeHorizontalCommand(&slide, item, false, undoIndex); break;
        case 17: c = new MirrorShapeVerticalCommand(&slide, item, false, undoIndex); break;
        case 18: c = new SetBackgroundRectCommand(&slide, get("oldRect").toRectF(), get("newRect").toRectF(), false, undoIndex); break;
        case 19: c = new SetShapeStyleCommand(&slide, item, get("oldStyle").toInt(), get("newStyle").toInt(), false, undoIndex); break;
        }
        // Removal and the two mirror commands are left without a parameter map. The rest keep the
        // received map, so that writing the joiner's history again can give the same messages.
        if (id != 2 && id != 16 && id != 17)
            c->setParameterMap(map);
        stack->push(c);
    }
}

// The same, through the production decoder.
void decodeWithFactory(Slide &slide, const QList<Message> &messages)
{
    // Image references are passed over here too, and the send flag is false so that reading a
    // history publishes nothing. The count serves as position for the same reason as in
    // decodeInto.
    for (const Message &m : messages) {
        if (m.type == Message::UndoIndex)
            slide.undoStack()->setIndex(m.index);
        else if (m.type == Message::Command)
            slide.undoStack()->push(
                commandFromMessage(&slide, m.itemId, m.map, false, slide.undoStack()->count()));
    }
}

// Everything a participant sees of a slide.
struct SlideState
{
    QMap<int, QVariantMap> shown;   // items in the slide, by id
    QMap<int, QVariantMap> history; // every item an add command holds, in or out of the slide
    int index = 0;
    int count = 0;
    int backgroundKey = 0;
    int backgroundStyle = 0;
    QRectF rect;
};

SlideState stateOf(Slide &slide)
{
    SlideState s;
    // The scene may also hold graphics items that are not slide items. For those toItem gives
    // null, and they stay out of the comparison.
    for (QGraphicsItem *g : slide.items()) {
        if (Item *item = slide.toItem(g))
            s.shown.insert(item->id, item->toMap());
    }
    UndoStack *stack = slide.undoStack();
    for (int i = 0; i < stack->count(); ++i) {
        // Walking the whole stack, not just the part below the index, also finds items that were
        // removed or whose add is undone. An add whose item is gone is skipped.
        const auto *add = dynamic_cast<const AddShapeCommand *>(stack->command(i));
        if (add && add->item())
            s.history.insert(add->item()->id, add->item()->toMap());
    }
    s.index = stack->index();
    s.count = stack->count();
    s.backgroundKey = slide.backgroundImageKey();
    s.backgroundStyle = slide.backgroundStyle();
    s.rect = slide.sceneRect();
    return s;
}

void expectSameState(const SlideState &a, const SlideState &b, const QString &context)
{
    SCOPED_TRACE(context.toStdString());
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.backgroundKey, b.backgroundKey);
    EXPECT_EQ(a.backgroundStyle, b.backgroundStyle);
    EXPECT_EQ(a.rect, b.rect);
    // For shown items only the ids are compared here. Their contents are compared through the
    // history maps below, which works because the items in these tests enter the slide through add
    // commands.
    EXPECT_EQ(a.shown.keys(), b.shown.keys());
    EXPECT_EQ(a.history.keys(), b.history.keys());
    for (auto it = a.history.cbegin(); it != a.history.cend(); ++it) {
        // An id missing on the other side gives an empty map, so its keys are reported one by one
        // instead of ending the comparison.
        const QVariantMap other = b.history.value(it.key());
        for (auto k = it.value().cbegin(); k != it.value().cend(); ++k)
            EXPECT_EQ(k.value(), other.value(k.key()))
                << "item " << it.key() << " key " << k.key().toStdString();
        // The loop above walks the keys of the first map only. Comparing the key lists catches a
        // key that exists just in the second.
        EXPECT_EQ(it.value().keys(), other.keys()) << "item " << it.key();
    }
}

// A slide with a window and a workbook whose image cache holds two pictures.
struct Board
{
    // Two boards hold the same pictures under keys 1 and 2, so an image item written on one can be
    // rebuilt on the other. Declare a Board before the Slide that uses it: locals are destroyed in
    // reverse order, and the slide must go while its window and workbook still exist.
    Board()
    {
        workbook.cache.insert(1, pngBytes(40, 30, Qt::red));
        workbook.cache.insert(2, pngBytes(20, 50, Qt::blue));
    }
    FakeWindow window;
    FakeWorkbook workbook;
};

// --- Generated edit sequences --------------------------------------------------------------

// Drives a slide the way the tools and the window do: every change a command read from the
// item's current value, pushed with the send flag and the stack's index; undo and redo between.
class Editor
{
public:
    // The seed fixes the whole run. Adding, removing or reordering a call of pick changes the
    // later choices for a seed, and with them the situations that the seeds listed in the late
    // joiner test are there to reach.
    Editor(Slide &slide, unsigned seed) : m_slide(slide), m_rng(seed) {}

    void step()
    {
        QList<Item *> shown;
        for (QGraphicsItem *g : m_slide.items())
            if (Item *item = m_slide.toItem(g))
                shown << item;
        // The scene lists its items by stacking, which the commands change. Sorting by id makes
        // the choice of an item depend on the random number and the ids alone.
        std::sort(shown.begin(), shown.end(), [](Item *a, Item *b) { return a->id < b->id; });
        UndoStack *stack = m_slide.undoStack();
        // An empty slide allows only 0 and 1, both of which add an item, because the item commands
        // need something to work on. Otherwise 24 choices are open. 22 and 23 also add, as does 3
        // when there is nothing to redo, through the default branch of the switch.
        const int op = pick(shown.isEmpty() ? 2 : 24);
        if (op == 0 || op == 1) {
            add();
            return;
        }
        if (op == 2 && stack->canUndo()) {
            // Undoes one to three commands and stops early at the bottom of the stack. The next
            // push then discards whatever was undone, which is the situation the history must
            // survive.
            const int n = 1 + pick(3);
            for (int i = 0; i < n && stack->canUndo(); ++i)
                stack->undo();
            return;
        }
        if (op == 3 && stack->canRedo()) {
            stack->redo();
            return;
        }
        if (op == 4) {
            // The keys run from -1 to 2. The value -1 is the key of a slide without a background
            // picture, so a run can also take the background away.
            push(new SetBackgroundImageCommand(&m_slide, pick(4) - 1, true, stack->index()));
            return;
        }
        if (op == 5) {
            push(new SetBackgroundImageStyleCommand(&m_slide, pick(5), true, stack->index()));
            return;
        }
        if (op == 6) {
            push(new SetBackgroundRectCommand(&m_slide, m_slide.sceneRect(),
                                              QRectF(0, 0, 300 + pick(900), 200 + pick(700)), true,
                                              stack->index()));
            return;
        }
        if (shown.isEmpty())
            return;
        Item *item = shown.at(pick(int(shown.size())));
        // Read before the command is built, since this is the position the command will take when
        // pushed and the one it publishes.
        const int index = stack->index();
        switch (op) {
        case 7: push(new RemoveShapeCommand(&m_slide, item, true, index)); break;
        case 8: push(new MoveShapeCommand(&m_slide, item, item->pos(), point(), true, index)); break;
        case 9: push(new SetShapeRectCommand(&m_slide, item, item->rect(), rect(), true, index)); break;
        // The choices run from 0.1 to 1.0, so an item is never made fully transparent.
        case 10: push(new SetShapeOpacityCommand(&m_slide, item, item->opacity(), (1 + pick(10)) / 10.0, true, index)); break;
        // Quarter steps from 0 to 12.25 are exact in binary floating point, so the values compare
        // equal after a round trip.
        case 11: push(new SetShapeZOrderCommand(&m_slide, item, item->zValue(), pick(50) / 4.0, true, index)); break;
        case 12: push(new SetShapeRotateAngleCommand(&m_slide, item, item->rotation(), pick(360), item->pos(), point(), true, index)); break;
        case 13: push(new SetShapePenCommand(&m_slide, item, item->pen(), QPen(colour(), 1 + pick(9)), true, index)); break;
        // Brush styles 0 to 14 cover no brush, solid and the patterns. Gradient and texture styles
        // have higher numbers and would need more than a style and a colour to describe them.
        case 14: push(new SetShapeBrushCommand(&m_slide, item, item->brush(), QBrush(colour(), Qt::BrushStyle(pick(15))), true, index)); break;
        case 15: push(new SetShapeStyleCommand(&m_slide, item, item->itemStyle(), pick(3), true, index)); break;
        // The type-bound operations check the item first. When it does not fit, the step pushes
        // nothing, so 40 steps can give fewer than 40 changes.
        case 16:
            if (auto *line = dynamic_cast<Line *>(item))
                push(new SetShapeLineCommand(&m_slide, item, line->line(), QLineF(point(), point()), true, index));
            else if (auto *arrow = dynamic_cast<ArrowLine *>(item))
                push(new SetShapeLineCommand(&m_slide, item, arrow->line(), QLineF(point(), point()), true, index));
            break;
        case 17:
        case 18:
            if (auto *polygon = dynamic_cast<Polygon *>(item)) {
                if (op == 17)
                    push(new SetShapePolygonCommand(&m_slide, item, polygon->polygon(), polygonPoints(), true, index));
                else
                    push(new SetShapeClosedCommand(&m_slide, item, !polygon->isClosed(), true, index));
            }
            break;
        case 19:
            if (auto *text = dynamic_cast<Text *>(item))
                push(new SetShapeTextCommand(&m_slide, item, text->toHtml(),
                                             QStringLiteral("<p>edit %1</p>").arg(pick(1000)), true, index));
            break;
        case 20: push(new MirrorShapeHorizontalCommand(&m_slide, item, true, index)); break;
        case 21: push(new MirrorShapeVerticalCommand(&m_slide, item, true, index)); break;
        default:
            add();
        }
    }

private:
    // Gives a number from 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    QPointF point() { return QPointF(pick(700), pick(500)); }
    // Rectangles start at the origin and are at least 10 by 10, which keeps them from being empty.
    // Placement on the slide is left to the item's position.
    QRectF rect() { return QRectF(0, 0, 10 + pick(200), 10 + pick(150)); }
    QColor colour() { return QColor(pick(256), pick(256), pick(256)); }
    QPolygonF polygonPoints()
    {
        QPolygonF points;
        // Three to six points, so a polygon never has fewer corners than a triangle.
        const int n = 3 + pick(4);
        for (int i = 0; i < n; ++i)
            points << QPointF(pick(200), pick(200));
        return points;
    }
    void push(AbstractCommand *command) { m_slide.undoStack()->push(command); }

    void add()
    {
        const int id = m_slide.nextItemId();
        Item *item = nullptr;
        switch (pick(8)) {
        case 0: item = new Ellipse(id, pick(3), &m_slide, rect()); break;
        case 1: item = new Polygon(id, pick(3), &m_slide, polygonPoints()); break;
        case 2: item = new Line(id, Item::StyleLine, &m_slide, QLineF(point(), point())); break;
        case 3: {
            auto *arrow = new ArrowLine(id, Item::StyleArrow, &m_slide);
            arrow->setLine(QLineF(point(), point()));
            item = arrow;
            break;
        }
        case 4: {
            QPainterPath path(point());
            path.lineTo(point());
            path.lineTo(point());
            item = new Brush(id, Item::StyleSolid, &m_slide, path);
            break;
        }
        case 5: {
            QPainterPath path(point());
            path.lineTo(point());
            item = new HighLighter(id, Item::StyleHighlighterPen, &m_slide, path);
            break;
        }
        case 6: item = new Text(id, QStringLiteral("<p>text %1</p>").arg(id), &m_slide); break;
        default: {
            // Picks one of the two cached pictures and gives the item the picture's natural size,
            // 40 by 30 for key 1 or 20 by 50 for key 2.
            const int key = 1 + pick(2);
            QPixmap picture;
            picture.loadFromData(m_slide.workbook()->imageBytes(key));
            item = new Image(id, picture, key, &m_slide);
            item->setRect(QRectF(0, 0, picture.width(), picture.height()));
        }
        }
        // Position and pen are set before the push, because an add is written with the map the
        // item had on entering the history. Set afterwards, without a command, they would be lost
        // to a reader.
        item->setPos(point());
        item->setPen(QPen(colour(), 1 + pick(5)));
        push(new AddShapeCommand(&m_slide, item, true, m_slide.undoStack()->index()));
    }

    Slide &m_slide;
    std::mt19937 m_rng;
};

TEST(CommandHistory, LateJoinerSeesWhatTheWriterSees)
{
    // The first seeds, and later ones whose sequences undo a change and then discard it with a
    // new push for each item operation that derives or reduces state: a text resize (28, 109),
    // a text colour written into its HTML (43, 65), a text picture rendered at a rotation (47,
    // 65), a highlighter rescale that closes its path (41, 251), a highlighter fill coloured
    // by its pen (57, 65).
    QList<unsigned> seeds;
    for (unsigned seed = 1; seed <= 24; ++seed)
        seeds << seed;
    // The numbers named in the comment above are picked for the operation sequences they produce,
    // so the list belongs together with Editor::step and its helpers.
    seeds << 28 << 41 << 43 << 47 << 57 << 65 << 109 << 251;
    for (unsigned seed : seeds) {
        Board source;
        Slide slide(&source.window, &source.workbook);
        Editor editor(slide, seed);
        for (int i = 0; i < 40; ++i)
            editor.step();
        // Undo followed by a new push: the undone commands leave the history.
        if (slide.undoStack()->canUndo()) {
            // Leaves up to two commands undone at the end, so that the last step can push over
            // them or the written index can differ from the number of commands.
            slide.undoStack()->undo();
            slide.undoStack()->undo();
            editor.step();
        }

        RecordingWriter writer;
        ASSERT_TRUE(slide.writeCommands(&writer, source.workbook.workbookId));
        // The reference is the live slide, not the messages. A change that an undone and discarded
        // command left behind on it would appear here but not on a joiner.
        const SlideState expected = stateOf(slide);

        Board joinerBoard;
        Slide joiner(&joinerBoard.window, &joinerBoard.workbook);
        // The same messages go through both readers. If only one of them disagrees with the slide,
        // the fault is in that reader, and if both do, it is likely in what was written.
        decodeInto(joiner, writer.messages);
        expectSameState(expected, stateOf(joiner), QStringLiteral("seed %1").arg(seed));
        EXPECT_TRUE(joinerBoard.window.sent.isEmpty()) << "a joiner republished";

        Board factoryBoard;
        Slide viaFactory(&factoryBoard.window, &factoryBoard.workbook);
        decodeWithFactory(viaFactory, writer.messages);
        expectSameState(expected, stateOf(viaFactory), QStringLiteral("factory, seed %1").arg(seed));

        // Written again by the joiner, the history is the same messages.
        RecordingWriter again;
        // The joiner's slide writes under the source's workbook id, so its messages can be
        // compared field by field. This catches a key or value that a rebuilt command failed to
        // keep.
        ASSERT_TRUE(joiner.writeCommands(&again, source.workbook.workbookId));
        ASSERT_EQ(again.messages.size(), writer.messages.size());
        for (int i = 0; i < writer.messages.size(); ++i) {
            EXPECT_EQ(again.messages[i].type, writer.messages[i].type) << i;
            EXPECT_EQ(again.messages[i].itemId, writer.messages[i].itemId) << i;
            EXPECT_EQ(again.messages[i].index, writer.messages[i].index) << i;
            EXPECT_EQ(again.messages[i].map, writer.messages[i].map)
                << "message " << i;
        }
    }
}

TEST(CommandHistory, WriteOrderAndSlideLevelIds)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    UndoStack *stack = slide.undoStack();

    RecordingWriter empty;
    EXPECT_TRUE(slide.writeCommands(&empty, 3));
    // An empty history is still written as one undo-index message with index 0, so a reader gets
    // an index in any case.
    ASSERT_EQ(empty.messages.size(), 1);
    EXPECT_EQ(empty.messages[0].type, Message::UndoIndex);
    EXPECT_EQ(empty.messages[0].index, 0);
    EXPECT_FALSE(empty.messages[0].flag);

    QPixmap picture;
    picture.loadFromData(board.workbook.cache.value(2));
    auto *image = new Image(slide.nextItemId(), picture, 2, &slide);
    stack->push(new AddShapeCommand(&slide, image, false, stack->index()));
    stack->push(new SetBackgroundImageStyleCommand(&slide, 1, false, stack->index()));
    stack->push(new MoveShapeCommand(&slide, image, QPointF(), QPointF(5, 6), false, stack->index()));
    // Three commands stay on the stack with the index at 2. That gives five messages: the image
    // reference, the add, the style change, the undone move and the index.
    stack->undo();

    RecordingWriter writer;
    EXPECT_TRUE(slide.writeCommands(&writer, 9));
    ASSERT_EQ(writer.messages.size(), 5);
    EXPECT_EQ(writer.messages[0].type, Message::ImageReference);
    // In a reference the index field holds the image key, here the picture stored under 2. In the
    // command at position 3 the same field holds the undo index.
    EXPECT_EQ(writer.messages[0].index, 2);
    EXPECT_TRUE(writer.messages[0].flag);
    EXPECT_EQ(writer.messages[1].type, Message::Command);
    EXPECT_EQ(writer.messages[1].itemId, image->id);
    EXPECT_EQ(writer.messages[2].itemId, -1);
    // The written map also names the style the slide had before, 4. The message published when
    // such a command is made carries the new style alone.
    EXPECT_EQ(writer.messages[2].map,
              (QVariantMap{{"commandId", 9}, {"oldStyle", 4}, {"newStyle", 1}}));
    EXPECT_EQ(writer.messages[3].index, 2);
    EXPECT_EQ(writer.messages[4].type, Message::UndoIndex);
    EXPECT_EQ(writer.messages[4].index, 2);
    for (const Message &m : writer.messages) {
        EXPECT_EQ(m.workbookId, 9);
        EXPECT_EQ(m.slideId, slide.slideId());
    }
}

// An add is written with the map its item entered the history with, whatever the commands
// above did to the item since: a reader replays those commands on it. A rebuilt add writes
// the map it was built from (keys this version does not know included); a picture names the
// key it uses now, as its reference does.
TEST(CommandHistory, AddIsWrittenWithTheMapItCameWith)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    UndoStack *stack = slide.undoStack();

    QPainterPath path(QPointF(10, 10));
    path.lineTo(QPointF(60, 30));
    path.lineTo(QPointF(20, 70));
    auto *stroke = new HighLighter(slide.nextItemId(), Item::StyleHighlighterPen, &slide, path);
    stroke->setPen(QPen(Qt::red, 4));
    // Taken before the push, this is the map that must come back out of the history after four
    // further commands have changed the stroke.
    const QVariantMap added = stroke->toMap();
    stack->push(new AddShapeCommand(&slide, stroke, true, stack->index()));
    stack->push(new MirrorShapeHorizontalCommand(&slide, stroke, true, stack->index()));
    stack->push(new SetShapeRectCommand(&slide, stroke, stroke->rect(), QRectF(0, 0, 200, 100), true, stack->index()));
    stack->push(new SetShapePenCommand(&slide, stroke, stroke->pen(), QPen(Qt::blue, 9), true, stack->index()));
    stack->push(new SetShapeBrushCommand(&slide, stroke, stroke->brush(), QBrush(Qt::green), true, stack->index()));
    ASSERT_NE(stroke->toMap(), added);

    // The key "future" belongs to no item property used here. It must pass through the rebuilt add
    // and reappear in the written message.
    QVariantMap received{{"commandId", 1}, {"type", int(Item::ItemImage)}, {"o", 0.5},
                         {"r", QRectF(0, 0, 40, 30)}, {"p", QPointF(3, 4)}, {"ck", 1},
                         {"ro", 0.0}, {"z", 2.0}, {"future", "kept"}};
    stack->push(commandFromMessage(&slide, 40, received, false, stack->count()));
    auto *image = dynamic_cast<Image *>(slide.itemById(40));
    ASSERT_NE(image, nullptr);
    stack->push(new MoveShapeCommand(&slide, image, image->pos(), QPointF(90, 90), false, stack->index()));
    // The key is changed directly on the item, without a command. The written add and its
    // reference must both follow it to 2, while the other values stay as received.
    image->setCacheKey(2);

    RecordingWriter writer;
    ASSERT_TRUE(slide.writeCommands(&writer, 3));
    // Five commands for the stroke take messages 0 to 4, the picture's reference is 5, its add 6,
    // the move 7 and the undo index 8.
    ASSERT_EQ(writer.messages.size(), 9);
    QVariantMap strokeAdd = added;
    strokeAdd.insert("commandId", 1);
    EXPECT_EQ(writer.messages[0].map, strokeAdd);
    EXPECT_EQ(writer.messages[0].map, board.window.sent.first().map) << "as it was published";
    EXPECT_EQ(writer.messages[5].type, Message::ImageReference);
    EXPECT_EQ(writer.messages[5].index, 2);
    QVariantMap imageAdd = received;
    imageAdd.insert("ck", 2);
    EXPECT_EQ(writer.messages[6].map, imageAdd);
    EXPECT_EQ(writer.messages[6].itemId, 40);

    // Read back, the history rebuilds the slide as it is.
    Board joinerBoard;
    // The cache is copied so that the joiner finds the picture under the key now written.
    joinerBoard.workbook.cache = board.workbook.cache;
    Slide joiner(&joinerBoard.window, &joinerBoard.workbook);
    decodeInto(joiner, writer.messages);
    expectSameState(stateOf(slide), stateOf(joiner), QStringLiteral("read back"));
}

TEST(CommandHistory, FailedWriteIsReportedAndEndsTheWriting)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    for (int i = 0; i < 3; ++i) {
        auto *e = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
        slide.undoStack()->push(new AddShapeCommand(&slide, e, false, slide.undoStack()->index()));
    }
    // Three commands and the undo index: a failure at any of the four is the result.
    for (int failAt = 0; failAt < 4; ++failAt) {
        RecordingWriter writer;
        writer.failAt = failAt;
        // The streamed message includes failAt because the checks repeat for four values and would
        // otherwise look alike in the log.
        EXPECT_FALSE(slide.writeCommands(&writer, 3)) << failAt;
        // With failAt at 2 the slide makes calls 0, 1 and 2 and must then stop, which gives three
        // calls in total.
        EXPECT_EQ(writer.calls, failAt + 1) << "written on after a failure";
    }
    RecordingWriter fine;
    EXPECT_TRUE(slide.writeCommands(&fine, 3));
    EXPECT_EQ(fine.calls, 4);
    // A missing writer is reported as a failed write and not treated as an empty success.
    EXPECT_FALSE(slide.writeCommands(nullptr, 3));
}

// The written history of a small fixed edit sequence, as a record of every writer call (not
// the stream's framing, which belongs to the message layer): type, ids, index, flag, and the
// map in the peers' stream version. To regenerate after an intended change, run this test with
// TELARIX_REGENERATE_GOLDEN=1 and review the diff of the fixture.
TEST(CommandHistory, GoldenBytesOfAFixedSequence)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    UndoStack *stack = slide.undoStack();
    auto push = [stack](AbstractCommand *c) { stack->push(c); };

    // Pen, brush and geometry are set to fixed values before the push, since they become part of
    // the written add and so of the expected bytes.
    auto *ellipse = new Ellipse(slide.nextItemId(), Item::StyleFilled, &slide, QRectF(0, 0, 40, 30));
    ellipse->setPen(QPen(QColor(10, 20, 30), 3));
    ellipse->setBrush(QBrush(QColor(200, 0, 0)));
    push(new AddShapeCommand(&slide, ellipse, true, stack->index()));
    auto *polygon = new Polygon(slide.nextItemId(), Item::StyleOutline, &slide,
                                QPolygonF({QPointF(0, 0), QPointF(50, 0), QPointF(25, 40)}));
    push(new AddShapeCommand(&slide, polygon, true, stack->index()));
    QPixmap picture;
    picture.loadFromData(board.workbook.cache.value(1));
    auto *image = new Image(slide.nextItemId(), picture, 1, &slide);
    push(new AddShapeCommand(&slide, image, true, stack->index()));
    push(new MoveShapeCommand(&slide, ellipse, ellipse->pos(), QPointF(100, 50), true, stack->index()));
    push(new SetShapeRectCommand(&slide, ellipse, ellipse->rect(), QRectF(0, 0, 60, 45), true, stack->index()));
    push(new SetShapePolygonCommand(&slide, polygon, polygon->polygon(),
                                    QPolygonF({QPointF(0, 0), QPointF(60, 10), QPointF(30, 50), QPointF(5, 30)}),
                                    true, stack->index()));
    push(new SetShapeClosedCommand(&slide, polygon, !polygon->isClosed(), true, stack->index()));
    // Old and new values of the commands are plain constants or are read from items built just
    // above, so the sequence gives the same maps in each run.
    push(new SetShapeOpacityCommand(&slide, ellipse, 1.0, 0.5, true, stack->index()));
    push(new SetShapePenCommand(&slide, polygon, polygon->pen(), QPen(QColor(0, 128, 0), 2.6), true, stack->index()));
    push(new SetShapeBrushCommand(&slide, ellipse, ellipse->brush(), QBrush(Qt::yellow, Qt::Dense4Pattern), true, stack->index()));
    push(new SetShapeRotateAngleCommand(&slide, image, 0, 90, image->pos(), QPointF(7, 8), true, stack->index()));
    push(new SetShapeZOrderCommand(&slide, polygon, polygon->zValue(), 3.5, true, stack->index()));
    push(new SetShapeStyleCommand(&slide, ellipse, ellipse->itemStyle(), Item::StyleOutline, true, stack->index()));
    push(new SetBackgroundImageCommand(&slide, 2, true, stack->index()));
    push(new SetBackgroundImageStyleCommand(&slide, GraphicsScene::BackgroundTiled, true, stack->index()));
    push(new SetBackgroundRectCommand(&slide, slide.sceneRect(), QRectF(0, 0, 1024, 768), true, stack->index()));
    push(new UnknownCommand(&slide, 77, true, stack->index(), {{"commandId", 25}, {"future", "kept"}}));
    push(new RemoveShapeCommand(&slide, image, true, stack->index()));
    // The two undos take back the removal and the unknown command, and the mirror pushed next
    // discards both. The history thus ends with 17 commands, and the last undo leaves the index at
    // 16.
    stack->undo();
    stack->undo();
    push(new MirrorShapeVerticalCommand(&slide, polygon, true, stack->index()));
    stack->undo();

    RecordingWriter writer;
    ASSERT_TRUE(slide.writeCommands(&writer, 3));

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // A fixed stream version and precision keep the bytes independent of the defaults of the
        // Qt release in use. Both must stay as they are for the fixture to match.
        out.setVersion(QDataStream::Qt_4_8);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        for (const Message &m : writer.messages) {
            // The integers are cast to fixed widths, so the layout does not depend on the
            // platform. The order of the fields is part of the fixture.
            out << qint8(m.type) << qint32(m.workbookId) << qint32(m.slideId) << qint32(m.itemId)
                << qint32(m.index) << m.flag;
            if (m.type == Message::Command)
                out << m.map;
        }
    }
    const QString path = QStringLiteral(TELARIX_SOURCE_DIR "/tests/fixtures/whiteboard/history_golden.bin");
    // The file object is closed at the end of this block, so the new bytes are on disk before the
    // fixture is read again below. In that mode the comparison merely confirms the write.
    if (qEnvironmentVariableIsSet("TELARIX_REGENERATE_GOLDEN")) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray golden = file.readAll();
    // The sizes are compared first because the second check prints no bytes, and a difference in
    // length is a first hint at what changed.
    EXPECT_EQ(bytes.size(), golden.size());
    EXPECT_TRUE(bytes == golden) << "the written history changed; see the note above the test";
}

// --- One message per command id ------------------------------------------------------------

struct MessageCase
{
    int id;
    const char *text;              // undo text with the item's name in
    bool slideLevel;
    // Receives a polygon already on the slide and returns a new command on it. Cases that need a
    // text or a line ignore that polygon and put their own item on the slide first.
    std::function<AbstractCommand *(Slide &, Item *item, bool send)> make;
    QMap<QString, int> keys;       // message keys besides "commandId" and their value types
};

// Types are compared by exact meta type, so a whole number sent as a double fails even though its
// value would convert.
const int kInt = QMetaType::Int;
const int kDouble = QMetaType::Double;
const int kBool = QMetaType::Bool;
const int kString = QMetaType::QString;
const int kBytes = QMetaType::QByteArray;
const int kPoint = QMetaType::QPointF;
const int kLine = QMetaType::QLineF;
const int kRect = QMetaType::QRectF;
const int kList = QMetaType::QVariantList;
const int kColor = QMetaType::QColor;

QList<MessageCase> messageCases()
{
    using S = Slide;
    // Has to stay a const int with a constant initialiser. The lambdas below capture nothing and
    // can use it only because its value is known at compile time.
    const int at = 0;
    return {
        {1, "Add Polygon", false, [](S &s, Item *, bool send) {
             auto *p = new Polygon(s.nextItemId(), 2, &s, QPolygonF({QPointF(1, 1), QPointF(9, 9), QPointF(1, 9)}));
             return new AddShapeCommand(&s, p, send, at); },
         {{"type", kInt}, {"o", kDouble}, {"w", kInt}, {"c", kColor}, {"bc", kColor}, {"bs", kInt},
          {"p", kPoint}, {"ro", kDouble}, {"cl", kBool}, {"z", kDouble}, {"st", kInt}, {"ph", kList}}},
        {2, "Remove Polygon", false, [](S &s, Item *i, bool send) { return new RemoveShapeCommand(&s, i, send, at); }, {}},
        {3, "Set Text's text", false, [](S &s, Item *, bool send) {
             auto *t = new Text(s.nextItemId(), QStringLiteral("<p>old</p>"), &s);
             // The helper add is pushed with the send flag off. Otherwise its message would be
             // counted along with that of the command under test.
             s.undoStack()->push(new AddShapeCommand(&s, t, false, at));
             return new SetShapeTextCommand(&s, t, t->toHtml(), QStringLiteral("<p>new <b>text</b></p>"), send, at); },
         {{"oldHtml", kString}, {"newHtml", kString}, {"oldTextImage", kBytes}, {"newTextImage", kBytes}}},
        {4, "Set Line's line", false, [](S &s, Item *, bool send) {
             auto *l = new Line(s.nextItemId(), Item::StyleLine, &s, QLineF(0, 0, 5, 5));
             s.undoStack()->push(new AddShapeCommand(&s, l, false, at));
             return new SetShapeLineCommand(&s, l, l->line(), QLineF(1, 2, 30, 40), send, at); },
         {{"oldLine", kLine}, {"newLine", kLine}}},
        {5, "Set Polygon's rect", false, [](S &s, Item *i, bool send) { return new SetShapeRectCommand(&s, i, i->rect(), QRectF(0, 0, 80, 60), send, at); },
         {{"oldRect", kRect}, {"newRect", kRect}}},
        {5, "Set Text's rect", false, [](S &s, Item *, bool send) {
             auto *t = new Text(s.nextItemId(), QStringLiteral("<p>a longer text that wraps</p>"), &s);
             s.undoStack()->push(new AddShapeCommand(&s, t, false, at));
             // For a text the rectangle command also carries the rendered picture before and
             // after, since a new width can wrap the words differently. Hence the second case for
             // id 5 with two more keys.
             return new SetShapeRectCommand(&s, t, t->rect(), QRectF(0, 0, 40, 80), send, at); },
         {{"oldRect", kRect}, {"newRect", kRect}, {"oldTextImage", kBytes}, {"newTextImage", kBytes}}},
        {6, "Set Polygon's opacity", false, [](S &s, Item *i, bool send) { return new SetShapeOpacityCommand(&s, i, 1.0, 0.5, send, at); },
         {{"oldOpacity", kDouble}, {"newOpacity", kDouble}}},
        {7, "Set Polygon's polygon", false, [](S &s, Item *i, bool send) {
             // The new value has just two points. The command carries what it is given and does
             // not insist on a closed shape.
             return new SetShapePolygonCommand(&s, i, i->toPolygon(), QPolygonF({QPointF(0, 0), QPointF(4, 4)}), send, at); },
         {{"oldPoly", kList}, {"newPoly", kList}}},
        {8, "Set slide's background", true, [](S &s, Item *, bool send) { return new SetBackgroundImageCommand(&s, 1, send, at); },
         {{"ck", kInt}}},
        {9, "Set slide's backgroundStyle", true, [](S &s, Item *, bool send) { return new SetBackgroundImageStyleCommand(&s, 2, send, at); },
         {{"newStyle", kInt}}},
        {10, "Set Polygon's rotation", false, [](S &s, Item *i, bool send) {
             return new SetShapeRotateAngleCommand(&s, i, 0, 45, i->pos(), QPointF(3, 4), send, at); },
         {{"oldAngle", kDouble}, {"newAngle", kDouble}, {"oldPos", kPoint}, {"newPos", kPoint}}},
        {11, "Set Polygon's z-order", false, [](S &s, Item *i, bool send) { return new SetShapeZOrderCommand(&s, i, 0, 2.5, send, at); },
         {{"oldZValue", kDouble}, {"newZValue", kDouble}}},
        {12, "Move Polygon", false, [](S &s, Item *i, bool send) { return new MoveShapeCommand(&s, i, i->pos(), QPointF(30, 40), send, at); },
         {{"oldPos", kPoint}, {"newPos", kPoint}}},
        {13, "Set Polygon's closed state", false, [](S &s, Item *i, bool send) { return new SetShapeClosedCommand(&s, i, true, send, at); },
         {{"newClosed", kBool}}},
        {14, "Set Polygon's pen", false, [](S &s, Item *i, bool send) {
             return new SetShapePenCommand(&s, i, QPen(Qt::black, 3, Qt::DashLine), QPen(Qt::red, 2.6), send, at); },
         {{"oldWidth", kInt}, {"newWidth", kInt}, {"oldColor", kColor}, {"newColor", kColor}}},
        {15, "Set Polygon's brush", false, [](S &s, Item *i, bool send) {
             return new SetShapeBrushCommand(&s, i, QBrush(Qt::NoBrush), QBrush(Qt::green, Qt::SolidPattern), send, at); },
         {{"oldStyle", kInt}, {"newStyle", kInt}, {"oldColor", kColor}, {"newColor", kColor}}},
        {16, "Mirror Polygon horizontally", false, [](S &s, Item *i, bool send) { return new MirrorShapeHorizontalCommand(&s, i, send, at); },
         {{"undoIndex", kInt}}},
        {17, "Mirror Polygon vertically", false, [](S &s, Item *i, bool send) { return new MirrorShapeVerticalCommand(&s, i, send, at); },
         {{"undoIndex", kInt}}},
        {18, "Set document's rect", true, [](S &s, Item *, bool send) {
             return new SetBackgroundRectCommand(&s, s.sceneRect(), QRectF(0, 0, 640, 480), send, at); },
         {{"oldRect", kRect}, {"newRect", kRect}}},
        {19, "Set Polygon's style", false, [](S &s, Item *i, bool send) { return new SetShapeStyleCommand(&s, i, 2, 0, send, at); },
         {{"oldStyle", kInt}, {"newStyle", kInt}}},
    };
}

TEST(CommandMessages, EachIdSendsItsKeysAndTypes)
{
    for (const MessageCase &c : messageCases()) {
        SCOPED_TRACE(c.text);
        Board board;
        Slide slide(&board.window, &board.workbook);
        auto *polygon = new Polygon(slide.nextItemId(), 2, &slide,
                                    QPolygonF({QPointF(0, 0), QPointF(20, 0), QPointF(10, 15)}));
        slide.undoStack()->push(new AddShapeCommand(&slide, polygon, false, 0));

        // The first command is made without the flag to show that construction alone sends
        // nothing. It also leaves no parameter map, which marks the difference from a received
        // command.
        std::unique_ptr<AbstractCommand> silent(c.make(slide, polygon, false));
        EXPECT_TRUE(board.window.sent.isEmpty()) << "sent without the send flag";
        EXPECT_EQ(silent->id(), c.id);
        EXPECT_TRUE(silent->parameterMap().isEmpty());

        board.window.sent.clear();
        // The message is expected right after construction although the command is not pushed. Its
        // undo text and id are available at that moment too.
        std::unique_ptr<AbstractCommand> command(c.make(slide, polygon, true));
        EXPECT_EQ(command->id(), c.id);
        EXPECT_EQ(command->text(), QString::fromLatin1(c.text));
        ASSERT_EQ(board.window.sent.size(), 1);
        const FakeWindow::SentCommand &sent = board.window.sent.first();
        EXPECT_EQ(sent.workbookId, board.workbook.workbookId);
        EXPECT_EQ(sent.slideId, slide.slideId());
        EXPECT_EQ(sent.itemId, c.slideLevel ? -1 : command->itemId());
        if (!c.slideLevel)
            EXPECT_GE(sent.itemId, 0);
        // The position is the number the creator passed, not one looked up. The polygon's add
        // already fills position 0 here, yet the message says 0.
        EXPECT_EQ(sent.undoIndex, 0);
        QMap<QString, int> types;
        for (auto it = sent.map.cbegin(); it != sent.map.cend(); ++it)
            types.insert(it.key(), it.value().metaType().id());
        // Comparing whole maps from key to type catches a missing key, an extra key and a wrong
        // type in one check.
        QMap<QString, int> expected = c.keys;
        expected.insert("commandId", kInt);
        EXPECT_EQ(types, expected);
        EXPECT_EQ(sent.map.value("commandId").toInt(), c.id);
        for (const char *key : {"oldTextImage", "newTextImage"}) {
            if (sent.map.contains(key))
                EXPECT_TRUE(isPng(sent.map.value(key))) << key;
        }
    }
}

TEST(CommandMessages, ValuesCarried)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    auto *ellipse = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    slide.undoStack()->push(new AddShapeCommand(&slide, ellipse, false, 0));

    // A pen travels as its rounded width and its colour.
    SetShapePenCommand pen(&slide, ellipse, QPen(Qt::blue, 3, Qt::DashLine), QPen(Qt::red, 2.6), true, 1);
    QVariantMap m = board.window.sent.last().map;
    EXPECT_EQ(m.value("oldWidth"), QVariant(3));
    EXPECT_EQ(m.value("newWidth"), QVariant(3));
    EXPECT_EQ(m.value("newColor").value<QColor>(), QColor(Qt::red));
    // A brush as its numeric style and colour.
    SetShapeBrushCommand brush(&slide, ellipse, QBrush(Qt::NoBrush), QBrush(Qt::green), true, 1);
    m = board.window.sent.last().map;
    // The numbers are those of Qt's enumeration: 0 for no brush and 1 for a solid one, which is
    // the style QBrush takes when given just a colour.
    EXPECT_EQ(m.value("oldStyle"), QVariant(0));
    EXPECT_EQ(m.value("newStyle"), QVariant(1));
    // A polygon with no vertices gives two empty lists; vertices keep their order.
    SetShapePolygonCommand poly(&slide, ellipse, QPolygonF(), QPolygonF({QPointF(3, 1), QPointF(1, 3)}), true, 1);
    m = board.window.sent.last().map;
    EXPECT_EQ(m.value("oldPoly").toList(), QVariantList());
    EXPECT_EQ(m.value("newPoly").toList(), (QVariantList{QPointF(3, 1), QPointF(1, 3)}));
    // A mirror command names the position it lands at.
    slide.undoStack()->push(new MoveShapeCommand(&slide, ellipse, QPointF(), QPointF(1, 1), false, 1));
    // The add and the move fill positions 0 and 1, so the mirror must announce 2. Pushing it then
    // proves that it really lands there.
    auto *mirror = new MirrorShapeHorizontalCommand(&slide, ellipse, true, slide.undoStack()->index());
    EXPECT_EQ(board.window.sent.last().map.value("undoIndex"), QVariant(2));
    slide.undoStack()->push(mirror);
    EXPECT_EQ(slide.undoStack()->command(2), mirror);
    // The size command's old rectangle is the slide's own when it is made.
    SetBackgroundRectCommand size(&slide, QRectF(0, 0, 1, 1), QRectF(0, 0, 500, 400), true, 3);
    // The deliberately different old rectangle of 1 by 1 passed above must not appear in the
    // message.
    EXPECT_EQ(board.window.sent.last().map.value("oldRect").toRectF(), slide.sceneRect());
    // An add sends the item's own map.
    auto *other = new Ellipse(slide.nextItemId(), 1, &slide, QRectF(2, 3, 4, 5));
    AddShapeCommand add(&slide, other, true, 3);
    // The expected map is the item's own plus the command id, so a new item property reaches the
    // message without a change here.
    QVariantMap expected = other->toMap();
    expected.insert("commandId", 1);
    EXPECT_EQ(board.window.sent.last().map, expected);
    EXPECT_EQ(board.window.sent.last().itemId, other->id);
}

TEST(CommandMessages, TextCommandsLeaveTheTextAsItWas)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    auto *text = new Text(slide.nextItemId(), QStringLiteral("<p>before</p>"), &slide);
    slide.undoStack()->push(new AddShapeCommand(&slide, text, false, 0));
    const QVariantMap before = text->toMap();
    const QByteArray image = text->textImageData();

    // To send a picture of the new text the constructor has to render it, which must not alter the
    // text itself. The item is therefore compared key by key before anything is pushed.
    auto *set = new SetShapeTextCommand(&slide, text, text->toHtml(), QStringLiteral("<p>after, longer</p>"), true, 1);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(text->toMap().value(it.key()), it.value()) << it.key().toStdString();
    QVariantMap m = board.window.sent.last().map;
    EXPECT_EQ(m.value("oldTextImage").toByteArray(), image);
    // The two pictures must differ. Equal ones would mean that the new text was not the one
    // rendered.
    EXPECT_NE(m.value("newTextImage").toByteArray(), image);

    SetShapeRectCommand rect(&slide, text, text->rect(), QRectF(0, 0, 30, 200), true, 1);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(text->toMap().value(it.key()), it.value()) << it.key().toStdString();
    // The map is compared above, and here the rendered picture as well, since the trial resize may
    // have forced a new rendering.
    EXPECT_EQ(text->textImageData(), image);

    // The edit takes effect only now. Undo must then lead back to the map recorded before the
    // command existed.
    slide.undoStack()->push(set);
    EXPECT_TRUE(text->toHtml().contains("after, longer"));
    slide.undoStack()->undo();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(text->toMap().value(it.key()), it.value()) << it.key().toStdString();

    // An unchanged text still adds a step and sends two equal texts and pictures.
    board.window.sent.clear();
    slide.undoStack()->push(new SetShapeTextCommand(&slide, text, text->toHtml(), text->toHtml(), true, 1));
    m = board.window.sent.last().map;
    EXPECT_EQ(m.value("oldHtml"), m.value("newHtml"));
    EXPECT_EQ(m.value("oldTextImage"), m.value("newTextImage"));
    // The undone edit is discarded by this push, so the add and the new step remain.
    EXPECT_EQ(slide.undoStack()->count(), 2);
}

TEST(CommandMessages, UnknownCommandKeepsItsMap)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    const QVariantMap map{{"commandId", 25}, {"whatever", QPointF(1, 2)}};
    auto *unknown = new UnknownCommand(&slide, 4, true, 0, map);
    // The id is taken from the map, which lets the command be written again under the number it
    // came with.
    EXPECT_EQ(unknown->id(), 25);
    EXPECT_EQ(unknown->text(), QStringLiteral("Unkown Command"));
    ASSERT_EQ(board.window.sent.size(), 1);
    EXPECT_EQ(board.window.sent[0].map, map);
    EXPECT_EQ(board.window.sent[0].itemId, 4);
    slide.undoStack()->push(unknown);
    // Undo and redo have nothing to do to the slide, but they must move the index across the
    // command and leave it on the stack.
    slide.undoStack()->undo();
    slide.undoStack()->redo();
    EXPECT_EQ(slide.undoStack()->count(), 1);

    UnknownCommand noId(&slide, -1, false, 0, {{"x", 1}});
    // Without a "commandId" key the id is 0, and the written map gains that key while keeping the
    // rest.
    EXPECT_EQ(noId.id(), 0);
    EXPECT_EQ(noId.historyMap(), (QVariantMap{{"x", 1}, {"commandId", 0}}));
}

// --- Redo and undo restore the item maps ----------------------------------------------------

struct RoundCase
{
    const char *name;
    // Two steps, because the test pushes the item's add and records the state between them.
    // Commands are built with position 1, as the add takes position 0.
    std::function<Item *(Slide &)> make;
    std::function<AbstractCommand *(Slide &, Item *)> command;
};

QList<RoundCase> roundCases()
{
    auto polygon = [](Slide &s) -> Item * {
        auto *p = new Polygon(s.nextItemId(), 2, &s, QPolygonF({QPointF(0, 0), QPointF(30, 5), QPointF(12, 25)}));
        // A position away from the origin makes a mistake in restoring the place visible, which a
        // polygon at (0, 0) could hide.
        p->setPos(QPointF(10, 20));
        p->setPen(QPen(Qt::darkBlue, 4, Qt::DashLine));
        return p;
    };
    auto line = [](Slide &s) -> Item * { return new Line(s.nextItemId(), Item::StyleLine, &s, QLineF(1, 2, 40, 50)); };
    auto text = [](Slide &s) -> Item * { return new Text(s.nextItemId(), QStringLiteral("<p>hello</p>"), &s); };
    return {
        {"add", polygon, [](Slide &s, Item *) {
             // This case ignores the item it gets and adds a second one, so its undo must take
             // that one out of the slide and leave the first alone.
             return new AddShapeCommand(&s, new Ellipse(s.nextItemId(), 0, &s, QRectF(0, 0, 9, 9)), false, 1); }},
        {"remove", polygon, [](Slide &s, Item *i) { return new RemoveShapeCommand(&s, i, false, 1); }},
        {"text", text, [](Slide &s, Item *i) {
             return new SetShapeTextCommand(&s, i, static_cast<Text *>(i)->toHtml(), QStringLiteral("<p>other words</p>"), false, 1); }},
        {"line", line, [](Slide &s, Item *i) { return new SetShapeLineCommand(&s, i, static_cast<Line *>(i)->line(), QLineF(5, 5, 6, 90), false, 1); }},
        {"rect", polygon, [](Slide &s, Item *i) { return new SetShapeRectCommand(&s, i, i->rect(), QRectF(0, 0, 90, 70), false, 1); }},
        {"opacity", polygon, [](Slide &s, Item *i) { return new SetShapeOpacityCommand(&s, i, i->opacity(), 0.5, false, 1); }},
        {"polygon", polygon, [](Slide &s, Item *i) {
             return new SetShapePolygonCommand(&s, i, i->toPolygon(), QPolygonF({QPointF(1, 1), QPointF(8, 3), QPointF(2, 9), QPointF(0, 4)}), false, 1); }},
        {"background", polygon, [](Slide &s, Item *) { return new SetBackgroundImageCommand(&s, 1, false, 1); }},
        {"background style", polygon, [](Slide &s, Item *) { return new SetBackgroundImageStyleCommand(&s, 0, false, 1); }},
        {"rotate", polygon, [](Slide &s, Item *i) { return new SetShapeRotateAngleCommand(&s, i, i->rotation(), 30, i->pos(), QPointF(-4, 9), false, 1); }},
        {"z order", polygon, [](Slide &s, Item *i) { return new SetShapeZOrderCommand(&s, i, i->zValue(), 7.25, false, 1); }},
        {"move", polygon, [](Slide &s, Item *i) { return new MoveShapeCommand(&s, i, i->pos(), QPointF(300, 200), false, 1); }},
        {"closed", polygon, [](Slide &s, Item *i) { return new SetShapeClosedCommand(&s, i, !static_cast<Polygon *>(i)->isClosed(), false, 1); }},
        {"pen", polygon, [](Slide &s, Item *i) { return new SetShapePenCommand(&s, i, i->pen(), QPen(Qt::red, 5), false, 1); }},
        {"brush", polygon, [](Slide &s, Item *i) { return new SetShapeBrushCommand(&s, i, i->brush(), QBrush(Qt::cyan, Qt::CrossPattern), false, 1); }},
        {"mirror horizontally", polygon, [](Slide &s, Item *i) { return new MirrorShapeHorizontalCommand(&s, i, false, 1); }},
        {"mirror vertically", line, [](Slide &s, Item *i) { return new MirrorShapeVerticalCommand(&s, i, false, 1); }},
        {"slide size", polygon, [](Slide &s, Item *) { return new SetBackgroundRectCommand(&s, s.sceneRect(), QRectF(0, 0, 320, 240), false, 1); }},
        {"style", polygon, [](Slide &s, Item *i) { return new SetShapeStyleCommand(&s, i, i->itemStyle(), Item::StyleFilled, false, 1); }},
    };
}

TEST(CommandRoundTrip, RedoAndUndoRestoreTheMapsExactly)
{
    for (const RoundCase &c : roundCases()) {
        SCOPED_TRACE(c.name);
        Board board;
        Slide slide(&board.window, &board.workbook);
        Item *item = c.make(slide);
        slide.undoStack()->push(new AddShapeCommand(&slide, item, false, 0));
        const SlideState before = stateOf(slide);
        // Kept apart from the slide's state because a removed item is not among the shown ones,
        // and its map must still be the same after undo.
        const QVariantMap itemBefore = item->toMap();

        slide.undoStack()->push(c.command(slide, item));
        const SlideState after = stateOf(slide);
        // Guards the table itself: a case whose new value equals the old would pass the undo check
        // without testing anything. The stack's count and index are left out, as a push changes
        // them in any case.
        EXPECT_FALSE(after.shown == before.shown && after.backgroundKey == before.backgroundKey
                     && after.backgroundStyle == before.backgroundStyle && after.rect == before.rect)
            << "the command changed nothing";

        slide.undoStack()->undo();
        EXPECT_EQ(item->toMap(), itemBefore);
        SlideState undone = stateOf(slide);
        // The count is set back on the copy only, so that the rest of the state can be compared
        // whole. The true count of 2 is checked separately below.
        undone.count = before.count; // the undone command stays on the stack
        // An undone add keeps its item alive outside the slide.
        for (int id : undone.history.keys())
            if (!before.history.contains(id) && !undone.shown.contains(id))
                undone.history.remove(id);
        expectSameState(before, undone, QStringLiteral("undo"));
        EXPECT_EQ(slide.undoStack()->count(), 2);

        slide.undoStack()->redo();
        // Redo has to reach the same full state as the first push, including the count and the
        // index, so nothing is adjusted here.
        SlideState again = stateOf(slide);
        expectSameState(after, again, QStringLiteral("redo"));
    }
}

// Undo must give the item back exactly, also where an item operation derives or reduces what it
// is given: otherwise a command undone and then discarded by a new push leaves a trace on the
// presenter that no written command carries to a late joiner. Each case pushes its commands
// (with the send flag, as local creators do) and then undoes them one by one, comparing the
// item's map with the one it had before the matching push.
TEST(CommandRoundTrip, UndoLeavesNoTrace)
{
    using Push = std::function<AbstractCommand *(Slide &, Item *)>;
    struct Case
    {
        const char *name;
        std::function<Item *(Slide &)> make;
        // The commands run in list order and build on one another: in "rotated text edit" the edit
        // is constructed when the rotation has already been applied.
        QList<Push> pushes;
    };
    const auto text = [](Slide &s) -> Item * {
        return new Text(s.nextItemId(), QStringLiteral("<p>several words that could wrap</p>"), &s);
    };
    const auto highlighter = [](Slide &s) -> Item * {
        QPainterPath path(QPointF(10, 10));
        path.lineTo(QPointF(60, 30));
        auto *item = new HighLighter(s.nextItemId(), Item::StyleHighlighterPen, &s, path);
        item->setPen(QPen(Qt::yellow, 6));
        // The highlighter starts without a brush, so that the green brush step is a real change
        // and its undo must lead back to no fill.
        item->setBrush(QBrush(Qt::NoBrush));
        return item;
    };
    const Push rotate = [](Slide &s, Item *i) {
        // Angle, position and stack index are read when the lambda runs, just before its push, so
        // the same step fits at any place in a list.
        return new SetShapeRotateAngleCommand(&s, i, i->rotation(), 30, i->pos(), QPointF(20, 40), true, s.undoStack()->index());
    };
    const Push narrow = [](Slide &s, Item *i) {
        // The width of 45 is meant to be tight for the text's several words, so the resize forces
        // new line breaks and a rebuilt rectangle.
        return new SetShapeRectCommand(&s, i, i->rect(), QRectF(0, 0, 45, 20), true, s.undoStack()->index());
    };
    const Push redPen = [](Slide &s, Item *i) {
        return new SetShapePenCommand(&s, i, i->pen(), QPen(Qt::red, 3), true, s.undoStack()->index());
    };
    const Push greenBrush = [](Slide &s, Item *i) {
        return new SetShapeBrushCommand(&s, i, i->brush(), QBrush(Qt::green, Qt::Dense4Pattern), true, s.undoStack()->index());
    };
    const Push edit = [](Slide &s, Item *i) {
        return new SetShapeTextCommand(&s, i, static_cast<Text *>(i)->toHtml(), QStringLiteral("<p>other words</p>"), true, s.undoStack()->index());
    };
    const QList<Case> cases = {
        // The text width was -1 (no wrapping); the old rectangle alone gives a fixed width.
        {"text resize", text, {narrow}},
        // The old colours would be written into the HTML explicitly.
        {"text pen", text, {redPen}},
        {"text brush", text, {greenBrush}},
        // Pictures rendered while the text is rotated, in constructors and in undo.
        {"rotated text edit", text, {rotate, edit}},
        {"rotated text pen", text, {rotate, redPen}},
        {"rotated text resize", text, {rotate, narrow}},
        // The rescale rebuilds the path closed by its first point.
        {"highlighter resize", highlighter, {narrow}},
        // The fill takes the pen colour of the moment the brush is set.
        {"highlighter pen and brush", highlighter, {redPen, greenBrush}},
        {"highlighter brush and pen", highlighter, {greenBrush, redPen}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        Slide slide(&board.window, &board.workbook);
        Item *item = c.make(slide);
        item->setPos(QPointF(15, 25));
        slide.undoStack()->push(new AddShapeCommand(&slide, item, true, 0));
        QList<QVariantMap> before;
        for (const Push &push : c.pushes) {
            // The map is stored before each push, so entry i is the state to which undoing command
            // i must return.
            before << item->toMap();
            slide.undoStack()->push(push(slide, item));
            ASSERT_NE(item->toMap(), before.last()) << "the command changed nothing";
        }
        // The index is signed so that the loop can end at -1. Undo runs from the last command to
        // the first, and each step is compared with the entry of the command just undone.
        for (qsizetype i = before.size() - 1; i >= 0; --i) {
            slide.undoStack()->undo();
            const QVariantMap now = item->toMap();
            for (auto k = before[i].cbegin(); k != before[i].cend(); ++k)
                EXPECT_EQ(now.value(k.key()), k.value()) << "after undo " << i << ", key " << k.key().toStdString();
        }
        if (auto *t = dynamic_cast<Text *>(item)) {
            // A later edit wraps as it would have without the undone commands.
            slide.undoStack()->push(edit(slide, item));
            // The comparison text is never on a slide and never had the undone commands. Only
            // width and size are compared, because the text on the slide was moved and this one
            // was not.
            Text fresh(item->id, QStringLiteral("<p>several words that could wrap</p>"), nullptr);
            fresh.setHtml(QStringLiteral("<p>other words</p>"));
            EXPECT_EQ(t->textWidth(), fresh.textWidth());
            EXPECT_EQ(t->rect().size(), fresh.rect().size());
        }
    }
}

TEST(CommandRoundTrip, PenAndBrushKeepWholeValues)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    auto *ellipse = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    slide.undoStack()->push(new AddShapeCommand(&slide, ellipse, false, 0));
    const QPen dashed(QBrush(Qt::black), 3, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    // The dashed pen is set after the add and without a command. An item map holds no dash style,
    // so the pen itself is examined here.
    ellipse->setPen(dashed);
    slide.undoStack()->push(new SetShapePenCommand(&slide, ellipse, dashed, QPen(Qt::red, 5), false, 1));
    EXPECT_EQ(ellipse->pen().style(), Qt::SolidLine);
    slide.undoStack()->undo();
    // The dashes can only come back if the command keeps the whole old pen it was given and not
    // the width and colour it sends.
    EXPECT_EQ(ellipse->pen().style(), Qt::DashLine);
    EXPECT_EQ(ellipse->pen().widthF(), 3.0);
}

TEST(CommandRoundTrip, StackBehaviour)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    UndoStack *stack = slide.undoStack();
    auto *ellipse = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    stack->push(new AddShapeCommand(&slide, ellipse, false, 0));
    // Equal values still make a step; two moves never merge.
    stack->push(new MoveShapeCommand(&slide, ellipse, ellipse->pos(), ellipse->pos(), false, 1));
    stack->push(new MoveShapeCommand(&slide, ellipse, ellipse->pos(), QPointF(5, 5), false, 2));
    stack->push(new MoveShapeCommand(&slide, ellipse, QPointF(5, 5), QPointF(9, 9), false, 3));
    // One add and three moves. The first move goes nowhere, and the last two follow each other on
    // the same item, yet each remains a step of its own.
    EXPECT_EQ(stack->count(), 4);
    stack->undo();
    EXPECT_EQ(ellipse->pos(), QPointF(5, 5));
    // A push after two undos discards them.
    stack->undo();
    stack->push(new SetShapeOpacityCommand(&slide, ellipse, 1, 0.25, false, 2));
    // The two undos went back to index 2, so the new command replaces both later moves and takes
    // position 2.
    EXPECT_EQ(stack->count(), 3);
    EXPECT_EQ(stack->command(2)->id(), CmdSetShapeOpacity);
    EXPECT_EQ(ellipse->opacity(), 0.25);
    // A background picture made on a slide without one undoes to none.
    stack->push(new SetBackgroundImageCommand(&slide, 1, false, 3));
    EXPECT_EQ(slide.backgroundImageKey(), 1);
    stack->undo();
    // The value -1 stands for no picture. The command was given no old key, so it must have noted
    // the slide's own state.
    EXPECT_EQ(slide.backgroundImageKey(), -1);
}

// --- Items and their add commands ----------------------------------------------------------

TEST(CommandItems, AddCommandOwnsItsItem)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    UndoStack *stack = slide.undoStack();
    auto *first = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    // A QPointer becomes null when its object is deleted, which lets the test ask whether the item
    // still exists without touching freed memory.
    QPointer<Item> firstGuard(first);
    stack->push(new AddShapeCommand(&slide, first, false, 0));
    // Removal takes the item off the slide but must not delete it, since the add command beneath
    // it on the stack still owns it.
    stack->push(new RemoveShapeCommand(&slide, first, false, 1));
    EXPECT_EQ(slide.itemById(first->id), nullptr);
    stack->undo();
    EXPECT_EQ(slide.itemById(first->id), first) << "the very same object comes back";

    // Undo of an add, then a new push: the add and its item go, nothing refers to it.
    auto *second = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    QPointer<Item> secondGuard(second);
    // This push also discards the removal undone above. That must not delete the first ellipse,
    // because a removal does not own its item.
    stack->push(new AddShapeCommand(&slide, second, false, stack->index()));
    stack->push(new MoveShapeCommand(&slide, second, QPointF(), QPointF(4, 4), false, stack->index()));
    stack->undo();
    stack->undo();
    // With the add and the move of the second ellipse undone, this push discards both. The add
    // deletes its item, and the move must cope with that whichever of them goes first.
    stack->push(new SetShapeOpacityCommand(&slide, first, 1, 0.5, false, stack->index()));
    EXPECT_TRUE(secondGuard.isNull());
    EXPECT_FALSE(firstGuard.isNull());

    // An item that went some other way is not deleted again, and its commands do nothing.
    auto *third = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    stack->push(new AddShapeCommand(&slide, third, false, stack->index()));
    stack->push(new MoveShapeCommand(&slide, third, QPointF(), QPointF(4, 4), false, stack->index()));
    // The item is deleted behind the back of its add and its move. The undos and the redo that
    // follow must notice that it is gone and leave it alone.
    delete third;
    stack->undo();
    stack->undo();
    stack->redo();

    // Clearing the stack empties the slide of its items.
    stack->clear();
    EXPECT_TRUE(firstGuard.isNull());
    // Only slide items are counted, since the scene may hold graphics items of other kinds that
    // clearing the stack does not remove.
    int items = 0;
    for (QGraphicsItem *g : slide.items())
        items += slide.toItem(g) ? 1 : 0;
    EXPECT_EQ(items, 0);
}

// A stand-in for a process-diagram connector and the symbols it joins: the symbols keep the
// connector operations as items must (detach, never delete: the add command owns the connector).
class FakeConnector : public Ellipse
{
public:
    FakeConnector(Item *start, Item *end, GraphicsScene *scene)
        : Ellipse(-1, 0, scene, QRectF(0, 0, 4, 4)), start(start), end(end)
    {
    }
    Item *start;
    Item *end;
};

class FakeSymbol : public Ellipse
{
public:
    explicit FakeSymbol(GraphicsScene *scene) : Ellipse(-1, 0, scene, QRectF(0, 0, 20, 20)) {}
    void addConnector(Item *connector) override { connectors.append(connector); }
    void removeConnector(Item *connector) override { connectors.removeOne(connector); }
    void removeAllConnectors() override
    {
        // Works on a copy, because removeConnector takes entries out of the member list while the
        // loop is running.
        const QList<Item *> all = connectors;
        for (Item *item : all) {
            // The cast is unchecked, so nothing but a FakeConnector may be added to a FakeSymbol.
            auto *connector = static_cast<FakeConnector *>(item);
            // Both ends let go of the connector, and one of them is this symbol. Otherwise the
            // symbol at the other end would keep a connector that is no longer on the slide.
            connector->start->removeConnector(connector);
            connector->end->removeConnector(connector);
            // A symbol that is outside a slide has no scene. The connector is then still detached
            // from both ends, but there is no slide to take it from.
            if (auto *slide = qobject_cast<GraphicsScene *>(scene()))
                connector->removeFromScene(slide);
        }
    }
    QList<Item *> connectors;
};

TEST(CommandItems, ConnectorsAreDetachedNotDeleted)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    UndoStack *stack = slide.undoStack();
    auto *a = new FakeSymbol(&slide);
    auto *b = new FakeSymbol(&slide);
    auto *plain = new Ellipse(-1, 0, &slide, QRectF(0, 0, 9, 9));
    stack->push(new AddShapeCommand(&slide, a, false, stack->index()));
    stack->push(new AddShapeCommand(&slide, b, false, stack->index()));
    stack->push(new AddShapeCommand(&slide, plain, false, stack->index()));
    auto *joined = new FakeConnector(a, b, &slide);
    // The test joins the symbols by hand, since a connector knows its two ends but does not
    // register with them in its constructor.
    a->addConnector(joined);
    b->addConnector(joined);
    stack->push(new AddShapeCommand(&slide, joined, false, stack->index()));
    QPointer<Item> guard(joined);

    // An item that keeps no connectors leaves them alone.
    plain->removeAllConnectors();
    EXPECT_EQ(slide.itemById(joined->id), joined);

    // Called on one symbol, this must empty the lists of both and take the connector off the
    // slide, while the guard shows that the object still lives.
    a->removeAllConnectors();
    ASSERT_FALSE(guard.isNull()) << "the connector belongs to its add command";
    EXPECT_TRUE(a->connectors.isEmpty());
    EXPECT_TRUE(b->connectors.isEmpty());
    EXPECT_EQ(slide.itemById(joined->id), nullptr);
    // Its add command still holds it: put back as a redo would, it is the very same object.
    joined->addToScene(&slide);
    EXPECT_EQ(slide.itemById(joined->id), joined);
    // Discarded with its command, it is deleted once, by that command.
    stack->undo();
    stack->push(new SetShapeOpacityCommand(&slide, plain, 1, 0.5, false, stack->index()));
    EXPECT_TRUE(guard.isNull());
}

TEST(CommandItems, CommandsWithoutAnItemDoNothing)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    auto *ellipse = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    slide.undoStack()->push(new AddShapeCommand(&slide, ellipse, false, 0));
    const SlideState before = stateOf(slide);
    // A typed null pointer is used in place of a bare nullptr so that the constructor arguments
    // have the type Item *.
    Item *none = nullptr;
    // The commands are built inside lambdas so that each is constructed after the list of sent
    // messages has been cleared. Those that act on the slide itself are not listed, as they need
    // no item.
    const QList<std::function<AbstractCommand *()>> makers{
        [&] { return new AddShapeCommand(&slide, none, true, 1); },
        [&] { return new RemoveShapeCommand(&slide, none, true, 1); },
        [&] { return new SetShapeTextCommand(&slide, none, "a", "b", true, 1); },
        [&] { return new SetShapeLineCommand(&slide, none, QLineF(), QLineF(0, 0, 1, 1), true, 1); },
        [&] { return new SetShapeRectCommand(&slide, none, QRectF(), QRectF(0, 0, 5, 5), true, 1); },
        [&] { return new SetShapeOpacityCommand(&slide, none, 1, 0.5, true, 1); },
        [&] { return new SetShapePolygonCommand(&slide, none, QPolygonF(), QPolygonF({QPointF(1, 1)}), true, 1); },
        [&] { return new SetShapeRotateAngleCommand(&slide, none, 0, 9, QPointF(), QPointF(1, 1), true, 1); },
        [&] { return new SetShapeZOrderCommand(&slide, none, 0, 3, true, 1); },
        [&] { return new MoveShapeCommand(&slide, none, QPointF(), QPointF(3, 3), true, 1); },
        [&] { return new SetShapeClosedCommand(&slide, none, true, true, 1); },
        [&] { return new SetShapePenCommand(&slide, none, QPen(), QPen(Qt::red), true, 1); },
        [&] { return new SetShapeBrushCommand(&slide, none, QBrush(), QBrush(Qt::red), true, 1); },
        [&] { return new MirrorShapeHorizontalCommand(&slide, none, true, 1); },
        [&] { return new MirrorShapeVerticalCommand(&slide, none, true, 1); },
        [&] { return new SetShapeStyleCommand(&slide, none, 0, 2, true, 1); },
    };
    for (const auto &make : makers) {
        board.window.sent.clear();
        AbstractCommand *command = make();
        SCOPED_TRACE(command->id());
        EXPECT_EQ(command->itemId(), -1);
        EXPECT_EQ(command->item(), nullptr);
        // An add without an item has no map to describe and sends nothing. The others still send
        // one message, with item id -1.
        EXPECT_EQ(board.window.sent.size(), command->id() == CmdAddShape ? 0 : 1);
        slide.undoStack()->push(command);
        // The sequence crosses the command in both directions and ends undone, so the next command
        // pushed replaces it and the stack does not grow.
        slide.undoStack()->undo();
        slide.undoStack()->redo();
        slide.undoStack()->undo();
    }
    EXPECT_EQ(stateOf(slide).shown, before.shown);
}

// --- Received commands ---------------------------------------------------------------------

TEST(CommandFactory, WhatASlideCannotApplyKeepsItsPlace)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    auto *ellipse = new Ellipse(slide.nextItemId(), 0, &slide, QRectF(0, 0, 10, 10));
    slide.undoStack()->push(new AddShapeCommand(&slide, ellipse, false, 0));
    const QVariantMap itemBefore = ellipse->toMap();

    struct Case
    {
        const char *name;
        int itemId;
        QVariantMap map;
        // Tells whether the factory must fall back to an UnknownCommand, which it also does for an
        // infinite coordinate and not only for unknown ids.
        bool unknown;
    };
    const QList<Case> cases{
        {"move of item -1", -1, {{"commandId", 12}, {"newPos", QPointF(5, 5)}}, true},
        {"move of a missing item", 55, {{"commandId", 12}, {"newPos", QPointF(5, 5)}}, true},
        {"text of item -1", -1, {{"commandId", 3}, {"newHtml", "x"}}, true},
        {"rect of item -1", -1, {{"commandId", 5}, {"newRect", QRectF(0, 0, 5, 5)}}, true},
        {"remove of item -1", -1, {{"commandId", 2}}, true},
        {"mirror of item -1", -1, {{"commandId", 16}}, true},
        {"id 0", ellipse->id, {{"commandId", 0}}, true},
        {"id 20", ellipse->id, {{"commandId", 20}}, true},
        {"negative id", ellipse->id, {{"commandId", -3}}, true},
        {"no id", ellipse->id, {{"x", 1}}, true},
        {"add of an unknown class", 9, {{"commandId", 1}, {"type", 99}}, true},
        {"non-finite move", ellipse->id, {{"commandId", 12}, {"newPos", QPointF(qInf(), 0)}}, true},
        {"background", -1, {{"commandId", 8}, {"ck", 1}}, false},
        {"background style", -1, {{"commandId", 9}, {"newStyle", 2}}, false},
        {"slide size", -1, {{"commandId", 18}, {"newRect", QRectF(0, 0, 500, 300)}}, false},
        {"move", ellipse->id, {{"commandId", 12}, {"newPos", QPointF(5, 5)}, {"later", 1}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The send flag must be passed on in both kinds of result: one message with it and none
        // without it, even for a command that cannot be applied.
        for (bool send : {false, true}) {
            board.window.sent.clear();
            AbstractCommand *command = commandFromMessage(&slide, c.itemId, c.map, send, slide.undoStack()->count());
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(dynamic_cast<UnknownCommand *>(command) != nullptr, c.unknown);
            EXPECT_EQ(board.window.sent.size(), send ? 1 : 0);
            // Read before the push. Each round ends with an undo, so every command is pushed at
            // the same position, directly above the ellipse's add.
            const int index = slide.undoStack()->index();
            slide.undoStack()->push(command);
            EXPECT_EQ(slide.undoStack()->command(index), command) << "one command per message";
            if (c.unknown) {
                // A missing key converts to 0, the same id that an unknown command writes when it
                // came without one, so the check also holds for the case without an id.
                EXPECT_EQ(command->historyMap().value("commandId").toInt(), c.map.value("commandId").toInt());
                for (auto it = c.map.cbegin(); it != c.map.cend(); ++it) {
                    EXPECT_TRUE(command->historyMap().contains(it.key()));
                    if (ItemUtil::isFiniteMap(c.map)) // infinities never compare equal
                        EXPECT_EQ(command->historyMap().value(it.key()), it.value());
                }
                // Checked while the command is pushed and not yet undone, so it shows that
                // applying the unknown command left the ellipse unchanged.
                EXPECT_EQ(ellipse->toMap(), itemBefore);
            } else {
                // Keys this version does not know travel on.
                for (auto it = c.map.cbegin(); it != c.map.cend(); ++it)
                    if (!it.key().startsWith("new"))
                        EXPECT_EQ(command->historyMap().value(it.key()), it.value());
            }
            slide.undoStack()->undo();
        }
    }
}

TEST(CommandFactory, AddBuildsTheItemWithItsPicture)
{
    Board board;
    Slide slide(&board.window, &board.workbook);
    QPixmap picture;
    picture.loadFromData(board.workbook.cache.value(2));
    // Models the item on the sender's side, without a slide. The rectangle set next has the
    // natural size of the picture under key 2.
    Image sender(12, picture, 2, nullptr);
    sender.setRect(QRectF(0, 0, 20, 50));
    QVariantMap map = sender.toMap();
    map.insert("commandId", 1);
    std::unique_ptr<AbstractCommand> command(commandFromMessage(&slide, 12, map, false, 0));
    auto *add = dynamic_cast<AddShapeCommand *>(command.get());
    ASSERT_NE(add, nullptr);
    auto *image = dynamic_cast<Image *>(add->item());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->id, 12);
    EXPECT_EQ(image->toMap(), sender.toMap());
    // The map carries only the cache key, so a pixmap of this size shows that the factory fetched
    // the picture from the workbook.
    EXPECT_EQ(image->pixmap().size(), QSize(20, 50));
    // The stack takes over the command here, so the smart pointer has to give it up or it would be
    // deleted twice.
    slide.undoStack()->push(command.release());
    EXPECT_EQ(slide.itemById(12), image);
    EXPECT_GT(slide.nextItemId(), 12) << "later local ids stay above a received one";
}

// --- Background change ---------------------------------------------------------------------

class AskingSlide : public Slide
{
public:
    using Slide::Slide;
    // Takes the place of the size question: the override returns the answer set by the test and
    // counts how often it was asked.
    SlideSizeAnswer answer = NoAnswer;
    int asked = 0;

protected:
    SlideSizeAnswer askSlideNotLargeEnough() override
    {
        ++asked;
        return answer;
    }
};

TEST(CommandBackground, ChangeBackgroundImage)
{
    struct Case
    {
        const char *name;
        QSize picture;
        // In this table 0 leads to a larger slide and 1 to a scaled picture, while 2 is used where
        // no answer is needed or none is given. The test casts it to the slide's answer type.
        int answer;
        QString file;
        QList<int> ids; // commands pushed
        QRectF rect;
        int style;
    };
    // The slide measures 800 by 600. A picture of 300 by 200 fits, one of 1024 by 300 is too wide
    // and one of 300 by 900 too tall. Enlarging takes over the picture's size as a whole, so the
    // height drops from 600 to 300. Without an answer the background is still set, with size and
    // style unchanged.
    const QList<Case> cases{
        {"fits", QSize(300, 200), 2, QString(), {8}, QRectF(0, 0, 800, 600), 4},
        {"enlarge", QSize(1024, 300), 0, QString(), {18, 8}, QRectF(0, 0, 1024, 300), 4},
        {"scale", QSize(1024, 300), 1, QStringLiteral("/pictures/wide.png"), {9, 8}, QRectF(0, 0, 800, 600), 3},
        {"no answer", QSize(300, 900), 2, QString(), {8}, QRectF(0, 0, 800, 600), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.window.nextImageKey = 2;
        AskingSlide slide(&board.window, &board.workbook);
        slide.answer = static_cast<GraphicsScene::SlideSizeAnswer>(c.answer);
        QPixmap picture(c.picture);
        picture.fill(Qt::green);
        slide.changeBackgroundImage(picture, c.file);

        // The question is expected once when two commands result or when it was left unanswered,
        // and not at all for a picture that fits.
        EXPECT_EQ(slide.asked, c.ids.size() > 1 || QByteArray(c.name) == "no answer" ? 1 : 0);
        QList<int> ids;
        for (int i = 0; i < slide.undoStack()->count(); ++i)
            ids << slide.undoStack()->command(i)->id();
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(slide.sceneRect(), c.rect);
        EXPECT_EQ(slide.backgroundStyle(), c.style);
        EXPECT_EQ(slide.backgroundImageKey(), 2);
        ASSERT_EQ(board.window.calls.size(), 1);
        // With a file name the window is asked to cache the file, otherwise the picture itself.
        // Either way there is exactly one caching call, and its result, key 2, ends up in the
        // background command.
        EXPECT_TRUE(board.window.calls[0].startsWith(c.file.isEmpty() ? "cacheImage 3 7" : "cacheImageFile 3 7 /pictures/wide.png"))
            << board.window.calls[0].toStdString();
        // Every command is sent with the position it takes, and slide-level ones with item -1.
        ASSERT_EQ(board.window.sent.size(), c.ids.size());
        for (int i = 0; i < board.window.sent.size(); ++i) {
            EXPECT_EQ(board.window.sent[i].undoIndex, i);
            EXPECT_EQ(board.window.sent[i].itemId, -1);
        }
        // The background command comes last, after any change of size or style, and publishes just
        // the new key.
        EXPECT_EQ(board.window.sent.last().map, (QVariantMap{{"commandId", 8}, {"ck", 2}}));
    }
}

TEST(CommandBackground, UnattendedQuestionEnlarges)
{
    // Test mode answers the box with its default button, "Enlarge Slide".
    ASSERT_TRUE(IsDialogTestMode());
    Board board;
    Slide slide(&board.window, &board.workbook);
    QPixmap picture(900, 700);
    picture.fill(Qt::white);
    slide.changeBackgroundImage(picture, QString());
    // At 900 by 700 the picture exceeds the slide both ways, so the slide grows to that size with
    // one command, and a second sets the background.
    EXPECT_EQ(slide.sceneRect(), QRectF(0, 0, 900, 700));
    EXPECT_EQ(slide.undoStack()->count(), 2);
}

} // namespace
