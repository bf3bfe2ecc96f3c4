#pragma once

// The undo history of one slide. Every change of a slide's contents is a command pushed here;
// the push applies it. The whiteboard window adds the stacks of its open slides to its undo
// group, which drives undo and redo.
//
// Threads: the GUI thread only.

#include <QUndoStack>

namespace ZB {

class UndoStack : public QUndoStack
{
    Q_OBJECT

public:
    explicit UndoStack(QObject *parent = nullptr);
    ~UndoStack() override;

Q_SIGNALS:
    // For listeners that must act before a redo; the stack itself never emits it.
    void beforeRedo();
};

} // namespace ZB
