/*
 * Undo commands for an item's position, rectangle, line, polygon, rotation, closed state and
 * mirroring. A constructor stores the values, sets the undo text and, with send set, publishes a
 * message; the lasting change to the item is left to redo, which QUndoStack runs on push. Redo and
 * undo go through the scene and do nothing once the scene or the item is gone. The rectangle
 * command does more than the others: it tries the new size on a text item to picture it, and it
 * keeps item state in redo for undo to restore.
 */
#include "whiteboard/model/commandgeometry.h"

#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/text.h"

namespace ZB {

namespace {

// The key of the command id in each message of this file; the history maps leave it out.
const QString kCommandId = QStringLiteral("commandId");

// Turns each vertex into a QVariant holding a QPointF. Order and repeated points are kept, so a
// closing point equal to the first one stays in the list; an empty polygon gives an empty list.
QVariantList polygonToList(const QPolygonF &polygon)
{
    QVariantList list;
    list.reserve(polygon.size());
    for (const QPointF &p : polygon)
        list.append(p);
    return list;
}

} // namespace

// --- move ---

MoveShapeCommand::MoveShapeCommand(GraphicsScene *scene, Item *item, const QPointF &oldPos,
                                   const QPointF &newPos, bool send, int undoIndex,
                                   QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdMoveShape, parent),
      m_item(item),
      m_oldPos(oldPos),
      m_newPos(newPos)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Move %1"), item));
    // The message is handed over during construction, before the push runs redo, so the item still
    // stands where it was.
    if (send) {
        publish({{kCommandId, int(CmdMoveShape)},
                 {QStringLiteral("oldPos"), oldPos},
                 {QStringLiteral("newPos"), newPos}},
                undoIndex);
    }
}

MoveShapeCommand::~MoveShapeCommand() = default;

void MoveShapeCommand::redo()
{
    // m_item is a QPointer and turns null when the item is deleted, so a command left on the stack
    // after its item does nothing instead of using a dangling pointer.
    if (scene() && m_item)
        scene()->moveShape(m_item, m_newPos);
}

void MoveShapeCommand::undo()
{
    if (scene() && m_item)
        scene()->moveShape(m_item, m_oldPos);
}

int MoveShapeCommand::id() const
{
    // QUndoStack compares this id with that of the command before it and tries mergeWith when they
    // are equal, so each class needs an id of its own.
    return CmdMoveShape;
}

Item *MoveShapeCommand::item() const
{
    // Null once the item has been deleted, even though the command still exists.
    return m_item;
}

QVariantMap MoveShapeCommand::historyValues() const
{
    return {{QStringLiteral("oldPos"), m_oldPos}, {QStringLiteral("newPos"), m_newPos}};
}

// --- rectangle ---

SetShapeRectCommand::SetShapeRectCommand(GraphicsScene *scene, Item *item, const QRectF &oldRect,
                                         const QRectF &newRect, bool send, int undoIndex,
                                         QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeRect, parent),
      m_item(item),
      m_oldRect(oldRect),
      m_newRect(newRect)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's rect"), item));
    // Leaving here also skips the trial resize below, so a command that is not sent never touches
    // the item in its constructor.
    if (!send)
        return;
    QVariantMap map{{kCommandId, int(CmdSetShapeRect)},
                    {QStringLiteral("oldRect"), oldRect},
                    {QStringLiteral("newRect"), newRect}};
    // A null item or one of another type skips this block, and the message then carries the two
    // rectangles alone.
    if (item && item->itemType() == Item::ItemText) {
        if (auto *text = dynamic_cast<Text *>(item)) {
            // Peers get pictures of the text before and after; the item ends as it began, the
            // resize itself is the push's redo.
            // The item's own state is put back rather than the old rectangle and HTML: a text
            // without wrapping (width -1) would come back wrapped at its own width, and its
            // picture rendered again at the rotation of this moment.
            map.insert(QStringLiteral("oldTextImage"), text->textImageData());
            // The order matters: the old picture is taken first, then the state is kept, and only
            // then is the text resized. The new picture has to be taken before restoreUndoState,
            // or it would show the old layout again.
            const QVariant kept = text->undoState();
            text->setRect(newRect);
            text->setHtml(text->toHtml());
            map.insert(QStringLiteral("newTextImage"), text->textImageData());
            text->restoreUndoState(kept);
        }
    }
    // Called after the text has its own state back, so publish never sees the item at its trial
    // size.
    publish(map, undoIndex);
}

SetShapeRectCommand::~SetShapeRectCommand() = default;

void SetShapeRectCommand::redo()
{
    if (!scene() || !m_item)
        return;
    // A text given its old rectangle back would wrap at that width even when it had none, and
    // a rescaled highlighter keeps its path closed: undo gives back the kept state.
    keepItemState(m_item, m_item->rect() == m_oldRect);
    // Has to follow keepItemState: after this call the item no longer has the state that undo
    // needs, and comparing its rectangle with m_oldRect would give another answer.
    scene()->setShapeRect(m_item, m_newRect);
}

void SetShapeRectCommand::undo()
{
    if (!scene() || !m_item)
        return;
    // The rectangle goes first and the kept state last. The other way round, setting the rectangle
    // would change the state just restored, for instance by wrapping a text that had no wrapping.
    scene()->setShapeRect(m_item, m_oldRect);
    restoreItemState(m_item);
}

int SetShapeRectCommand::id() const
{
    return CmdSetShapeRect;
}

Item *SetShapeRectCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeRectCommand::historyValues() const
{
    return {{QStringLiteral("oldRect"), m_oldRect}, {QStringLiteral("newRect"), m_newRect}};
}

// --- line ---

SetShapeLineCommand::SetShapeLineCommand(GraphicsScene *scene, Item *item, const QLineF &oldLine,
                                         const QLineF &newLine, bool send, int undoIndex,
                                         QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeLine, parent),
      m_item(item),
      m_oldLine(oldLine),
      m_newLine(newLine)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's line"), item));
    if (send) {
        publish({{kCommandId, int(CmdSetShapeLine)},
                 {QStringLiteral("oldLine"), oldLine},
                 {QStringLiteral("newLine"), newLine}},
                undoIndex);
    }
}

SetShapeLineCommand::~SetShapeLineCommand() = default;

void SetShapeLineCommand::redo()
{
    if (scene() && m_item)
        scene()->setShapeLine(m_item, m_newLine);
}

void SetShapeLineCommand::undo()
{
    if (scene() && m_item)
        scene()->setShapeLine(m_item, m_oldLine);
}

int SetShapeLineCommand::id() const
{
    return CmdSetShapeLine;
}

Item *SetShapeLineCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeLineCommand::historyValues() const
{
    return {{QStringLiteral("oldLine"), m_oldLine}, {QStringLiteral("newLine"), m_newLine}};
}

// --- polygon ---

SetShapePolygonCommand::SetShapePolygonCommand(GraphicsScene *scene, Item *item,
                                               const QPolygonF &oldPolygon,
                                               const QPolygonF &newPolygon, bool send,
                                               int undoIndex, QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapePolygon, parent),
      m_item(item),
      m_oldPolygon(oldPolygon),
      m_newPolygon(newPolygon)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's polygon"), item));
    // The lists are built from the members, which the initializer list has already filled;
    // historyValues uses the same two methods, so message and history have the same form.
    if (send) {
        publish({{kCommandId, int(CmdSetShapePolygon)},
                 {QStringLiteral("oldPoly"), oldPolygonList()},
                 {QStringLiteral("newPoly"), newPolygonList()}},
                undoIndex);
    }
}

SetShapePolygonCommand::~SetShapePolygonCommand() = default;

void SetShapePolygonCommand::redo()
{
    if (scene() && m_item)
        scene()->setShapePolygon(m_item, m_newPolygon);
}

void SetShapePolygonCommand::undo()
{
    if (scene() && m_item)
        scene()->setShapePolygon(m_item, m_oldPolygon);
}

int SetShapePolygonCommand::id() const
{
    return CmdSetShapePolygon;
}

Item *SetShapePolygonCommand::item() const
{
    return m_item;
}

QVariantList SetShapePolygonCommand::oldPolygonList() const
{
    return polygonToList(m_oldPolygon);
}

QVariantList SetShapePolygonCommand::newPolygonList() const
{
    return polygonToList(m_newPolygon);
}

QVariantMap SetShapePolygonCommand::historyValues() const
{
    return {{QStringLiteral("oldPoly"), oldPolygonList()},
            {QStringLiteral("newPoly"), newPolygonList()}};
}

// --- rotation ---

SetShapeRotateAngleCommand::SetShapeRotateAngleCommand(GraphicsScene *scene, Item *item,
                                                       double oldAngle, double newAngle,
                                                       const QPointF &oldPos,
                                                       const QPointF &newPos, bool send,
                                                       int undoIndex, QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeRotateAngle, parent),
      m_item(item),
      m_oldAngle(oldAngle),
      m_newAngle(newAngle),
      m_oldPos(oldPos),
      m_newPos(newPos)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's rotation"), item));
    if (send) {
        // The message is the history map plus the command id, so a key added to historyValues is
        // sent to peers as well. The virtual call runs this class's own version, as a constructor
        // never reaches an override in a derived class, and it relies on all four members being
        // set by now.
        QVariantMap map = historyValues();
        map.insert(kCommandId, int(CmdSetShapeRotateAngle));
        publish(map, undoIndex);
    }
}

SetShapeRotateAngleCommand::~SetShapeRotateAngleCommand() = default;

void SetShapeRotateAngleCommand::redo()
{
    // Angle and position go in one call because they belong together: the new angle with the old
    // position would leave the item in the wrong place.
    if (scene() && m_item)
        scene()->setShapeRotation(m_item, m_newAngle, m_newPos);
}

void SetShapeRotateAngleCommand::undo()
{
    if (scene() && m_item)
        scene()->setShapeRotation(m_item, m_oldAngle, m_oldPos);
}

int SetShapeRotateAngleCommand::id() const
{
    return CmdSetShapeRotateAngle;
}

Item *SetShapeRotateAngleCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeRotateAngleCommand::historyValues() const
{
    return {{QStringLiteral("oldAngle"), m_oldAngle},
            {QStringLiteral("newAngle"), m_newAngle},
            {QStringLiteral("oldPos"), m_oldPos},
            {QStringLiteral("newPos"), m_newPos}};
}

// --- closed state ---

SetShapeClosedCommand::SetShapeClosedCommand(GraphicsScene *scene, Item *item, bool newClosed,
                                             bool send, int undoIndex, QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeClosed, parent),
      m_item(item),
      m_oldClosed(!newClosed),
      m_newClosed(newClosed)
{
    // The old state is derived, not read from the item, so the command must be a real toggle. With
    // newClosed true the old state is false and undo opens the item, which is right only if it was
    // open before.
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's closed state"), item));
    if (send) {
        publish({{kCommandId, int(CmdSetShapeClosed)}, {QStringLiteral("newClosed"), newClosed}},
                undoIndex);
    }
}

SetShapeClosedCommand::~SetShapeClosedCommand() = default;

void SetShapeClosedCommand::redo()
{
    if (scene() && m_item)
        scene()->setShapeClosed(m_item, m_newClosed);
}

void SetShapeClosedCommand::undo()
{
    if (scene() && m_item)
        scene()->setShapeClosed(m_item, m_oldClosed);
}

int SetShapeClosedCommand::id() const
{
    return CmdSetShapeClosed;
}

Item *SetShapeClosedCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeClosedCommand::historyValues() const
{
    // The new state is enough here, since the old one is always its negation.
    return {{QStringLiteral("newClosed"), m_newClosed}};
}

// --- mirroring ---

MirrorShapeHorizontalCommand::MirrorShapeHorizontalCommand(GraphicsScene *scene, Item *item,
                                                           bool send, int undoIndex,
                                                           QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdMirrorShapeHorizontal, parent), m_item(item)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Mirror %1 horizontally"), item));
    if (send) {
        // A mirroring has no old or new value to send. The map takes its index from stackIndex(),
        // while the undoIndex argument goes to publish separately.
        publish({{kCommandId, int(CmdMirrorShapeHorizontal)},
                 {QStringLiteral("undoIndex"), stackIndex()}},
                undoIndex);
    }
}

MirrorShapeHorizontalCommand::~MirrorShapeHorizontalCommand() = default;

void MirrorShapeHorizontalCommand::redo()
{
    if (scene() && m_item)
        scene()->mirrorShapeHorizontally(m_item);
}

void MirrorShapeHorizontalCommand::undo()
{
    // A second mirroring brings the item back: a point at x = 30 mirrored about x = 50 goes to 70,
    // and from there to 30 again. This holds only while redo and undo alternate, as they do on an
    // undo stack; two calls in a row to redo would cancel out.
    redo();
}

int MirrorShapeHorizontalCommand::id() const
{
    return CmdMirrorShapeHorizontal;
}

Item *MirrorShapeHorizontalCommand::item() const
{
    return m_item;
}

MirrorShapeVerticalCommand::MirrorShapeVerticalCommand(GraphicsScene *scene, Item *item,
                                                       bool send, int undoIndex,
                                                       QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdMirrorShapeVertical, parent), m_item(item)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Mirror %1 vertically"), item));
    if (send) {
        publish({{kCommandId, int(CmdMirrorShapeVertical)},
                 {QStringLiteral("undoIndex"), stackIndex()}},
                undoIndex);
    }
}

MirrorShapeVerticalCommand::~MirrorShapeVerticalCommand() = default;

void MirrorShapeVerticalCommand::redo()
{
    if (scene() && m_item)
        scene()->mirrorShapeVertically(m_item);
}

void MirrorShapeVerticalCommand::undo()
{
    // Works as in the horizontal command, along the other axis, with the guards in redo covering
    // undo too.
    redo();
}

int MirrorShapeVerticalCommand::id() const
{
    return CmdMirrorShapeVertical;
}

Item *MirrorShapeVerticalCommand::item() const
{
    // Null after the item's deletion, as in the other commands here.
    return m_item;
}

} // namespace ZB
