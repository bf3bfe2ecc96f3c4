#pragma once

// Commands that put an item on a slide and take it off.
//
// Every item that stays on a slide enters it through an AddShapeCommand, which owns it from
// its construction on: the item is deleted with the command, whether it is in the slide then
// or not. So discarding an undone add (a push after undo), clearing the stack or deleting the
// slide deletes the items added. A removed item stays alive outside the slide until its add
// command goes; undoing the removal puts the same object back. Nothing else deletes an item
// an add command holds.
//
// Threads: the GUI thread only.

#include "whiteboard/model/command.h"

namespace ZB {

class AddShapeCommand : public AbstractCommand
{
public:
    // Takes ownership of the item (null is tolerated and does nothing). The item should carry
    // its final id; with send set its whole property map is published with "commandId" 1.
    // The item's map as it is now is kept: it is the state the item enters the history with.
    AddShapeCommand(GraphicsScene *scene, Item *item, bool send, int undoIndex,
                    QUndoCommand *parent = nullptr);
    // A command rebuilt from a message that is not sent on: it keeps the received map as the
    // item's history map and never asks the item for its own (a text would render its picture
    // for nothing).
    AddShapeCommand(GraphicsScene *scene, Item *item, const QVariantMap &receivedMap,
                    QUndoCommand *parent = nullptr);
    ~AddShapeCommand() override;

    void undo() override;
    void redo() override;
    int id() const override;

    Item *item() const override;
    // A command rebuilt from a message keeps the received map instead, so the history is
    // written on as it came.
    void setAddedMap(const QVariantMap &map) { m_addedMap = map; }
    // The item's map as it entered the history, "commandId" 1 included, with the picture key
    // an image uses now. Not the item's current map: the commands above this one are written
    // too, and a reader replays them on the map written here, so a current map would get
    // every later change a second time (mirrors flip it back, a stroke's resize scales it
    // again, and values the item takes from the moment of a change would differ).
    QVariantMap historyMap() const override;
    // The item's id now (an item added with id -1 takes the slide's next id on its first redo).
    int historyItemId() const override;

private:
    QPointer<Item> m_item;
    QVariantMap m_addedMap;
};

class RemoveShapeCommand : public AbstractCommand
{
public:
    // The item is not owned (its add command, lower in the same stack, owns it).
    RemoveShapeCommand(GraphicsScene *scene, Item *item, bool send, int undoIndex,
                       QUndoCommand *parent = nullptr);
    ~RemoveShapeCommand() override;

    void undo() override;
    void redo() override;
    int id() const override;

    Item *item() const override;

private:
    QPointer<Item> m_item;
};

} // namespace ZB
