// The undo commands the ordinary slide pushes: each is made with its send flag set and the
// stack's index read just before it is made, so it is applied here, recorded, and published
// with the position it really takes in the history.

#include "whiteboard/model/document.h"

#include "whiteboard/model/commands.h"

namespace ZB {

void Document::pushAdd(Item *item)
{
    undoStack()->push(new AddShapeCommand(this, item, true, undoStack()->index()));
}

void Document::pushRemove(Item *item)
{
    undoStack()->push(new RemoveShapeCommand(this, item, true, undoStack()->index()));
}

void Document::pushMove(Item *item, const QPointF &from, const QPointF &to)
{
    undoStack()->push(new MoveShapeCommand(this, item, from, to, true, undoStack()->index()));
}

void Document::pushRect(Item *item, const QRectF &from, const QRectF &to, const QVariant &before)
{
    auto *command = new SetShapeRectCommand(this, item, from, to, true, undoStack()->index());
    if (before.isValid())
        command->setItemStateBefore(before);
    undoStack()->push(command);
}

void Document::pushLine(Item *item, const QLineF &from, const QLineF &to)
{
    undoStack()->push(new SetShapeLineCommand(this, item, from, to, true, undoStack()->index()));
}

void Document::pushPolygon(Item *item, const QPolygonF &from, const QPolygonF &to)
{
    undoStack()->push(
        new SetShapePolygonCommand(this, item, from, to, true, undoStack()->index()));
}

void Document::pushRotation(Item *item, double fromAngle, double toAngle, const QPointF &fromPos,
                            const QPointF &toPos)
{
    undoStack()->push(new SetShapeRotateAngleCommand(this, item, fromAngle, toAngle, fromPos,
                                                     toPos, true, undoStack()->index()));
}

void Document::pushPen(Item *item, const QPen &from, const QPen &to)
{
    undoStack()->push(new SetShapePenCommand(this, item, from, to, true, undoStack()->index()));
}

void Document::pushText(Item *item, const QString &fromHtml, const QString &toHtml)
{
    undoStack()->push(
        new SetShapeTextCommand(this, item, fromHtml, toHtml, true, undoStack()->index()));
}

void Document::pushSlideRect(const QRectF &from, const QRectF &to)
{
    undoStack()->push(new SetBackgroundRectCommand(this, from, to, true, undoStack()->index()));
}

} // namespace ZB
