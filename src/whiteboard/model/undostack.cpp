#include "whiteboard/model/undostack.h"

namespace ZB {

// No undo limit, no macros and no clean state: the history is also the slide's document, so
// nothing may fall off its bottom.
UndoStack::UndoStack(QObject *parent) : QUndoStack(parent) {}

UndoStack::~UndoStack() = default;

} // namespace ZB
