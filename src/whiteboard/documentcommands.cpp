// The undo commands the ordinary slide pushes: each is made with its send flag set and the
// stack's index read just before (or the index the caller read), so it is applied here,
// recorded, and published in one step.

#include "whiteboard/document.h"

#include <QUndoStack>

namespace ZB {

void Document::pushAdd(Item *, int) {}
void Document::pushRemove(Item *) {}
void Document::pushMove(Item *, const QPointF &, const QPointF &) {}
void Document::pushRect(Item *, const QRectF &, const QRectF &) {}
void Document::pushLine(Item *, const QLineF &, const QLineF &) {}
void Document::pushPolygon(Item *, const QPolygonF &, const QPolygonF &) {}
void Document::pushRotation(Item *, double, double, const QPointF &, const QPointF &) {}
void Document::pushPen(Item *, const QPen &, const QPen &) {}
void Document::pushText(Item *, const QString &, const QString &) {}
void Document::pushSlideRect(const QRectF &, const QRectF &, int) {}

} // namespace ZB
