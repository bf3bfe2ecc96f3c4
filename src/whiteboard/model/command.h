#pragma once

// The base of every undo command of a slide, the command identifiers, and the placeholder for
// received commands a slide cannot apply.
//
// A command carries one change of a slide both ways (redo applies it, undo reverts it, each
// through one shape operation of the scene) and, when its creator asks, publishes the change
// as a message map through the whiteboard window. The history of a slide's undo stack is also
// what late joiners receive, what workbook files hold and what a duplicated slide copies, so
// the identifiers and message keys are a stored and spoken format: never renumber or rename.
//
// Every constructor ends with the send flag, the undo index (the stack position the command
// takes once pushed; it only travels with the message) and the parent command. The constructor
// never applies the change: the push's first redo does.
//
// Items: a command keeps a direct pointer to its item. The item belongs to the add-shape
// command that added it, which sits lower in the same stack, so it outlives every command
// above. The pointer is guarded all the same: a command whose item is missing (null, or gone)
// does nothing on undo and redo and never touches it.
//
// Threads: the GUI thread only.

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVariantMap>

namespace ZB {

class GraphicsScene;
class Item;

// The key of a message map's command id.
inline QString commandIdKey()
{
    return QStringLiteral("commandId");
}

// Command identifiers, carried as "commandId" in every message map.
enum CommandId : int {
    CmdAddShape = 1,
    CmdRemoveShape = 2,
    CmdSetShapeText = 3,
    CmdSetShapeLine = 4,
    CmdSetShapeRect = 5,
    CmdSetShapeOpacity = 6,
    CmdSetShapePolygon = 7,
    CmdSetBackgroundImage = 8,
    CmdSetBackgroundImageStyle = 9,
    CmdSetShapeRotateAngle = 10,
    CmdSetShapeZOrder = 11,
    CmdMoveShape = 12,
    CmdSetShapeClosed = 13,
    CmdSetShapePen = 14,
    CmdSetShapeBrush = 15,
    CmdMirrorShapeHorizontal = 16,
    CmdMirrorShapeVertical = 17,
    CmdSetBackgroundRect = 18,
    CmdSetShapeStyle = 19,
};
constexpr int kFirstCommandId = CmdAddShape;
constexpr int kLastCommandId = CmdSetShapeStyle;

// Whether a command of this id acts on the slide itself (item id -1) rather than on an item.
constexpr bool isSlideLevelCommand(int commandId)
{
    return commandId == CmdSetBackgroundImage || commandId == CmdSetBackgroundImageStyle
           || commandId == CmdSetBackgroundRect;
}

class AbstractCommand : public QUndoCommand
{
public:
    // The scene is not owned (it owns the stack that owns the command). The text is "Abstract
    // Command" until the derived constructor sets its own.
    AbstractCommand(GraphicsScene *scene, int itemId, int commandId, QUndoCommand *parent,
                    const QVariantMap &parameterMap = QVariantMap());
    ~AbstractCommand() override;

    void undo() override;
    void redo() override;
    int id() const override;
    // Never merges: every push is one undo step.
    bool mergeWith(const QUndoCommand *other) override;

    GraphicsScene *scene() const { return m_scene; }
    // The id of the item at construction; -1 for slide-level commands and missing items.
    int itemId() const { return m_itemId; }
    int commandId() const { return m_commandId; }
    // Empty for a command made locally; a command rebuilt from a message holds that message's
    // map, so keys this version does not know are passed on when the history is written.
    const QVariantMap &parameterMap() const { return m_parameterMap; }
    void setParameterMap(const QVariantMap &map) { m_parameterMap = map; }

    // The item the command acts on; null for slide-level and unknown commands, and when the
    // item is missing.
    virtual Item *item() const { return nullptr; }
    // The map the slide-history writer writes for this command: the parameter map with
    // "commandId" and the class's own values set over it.
    virtual QVariantMap historyMap() const;
    // The item id the slide-history writer writes.
    virtual int historyItemId() const { return m_itemId; }

    // For a creator that changed the item itself before pushing (a resize dragged with a
    // handle): the item's undo state from before that change, which undo gives back.
    void setItemStateBefore(const QVariant &state) { m_itemState = state; }

protected:
    // The class's own values as the history writer sets them over the parameter map.
    virtual QVariantMap historyValues() const { return QVariantMap(); }
    // Hands a message map to the whiteboard window (nothing without one), under the scene's
    // workbook and slide ids and this command's item id.
    void publish(const QVariantMap &map, int undoIndex) const;
    // The translated undo text (context "QObject") with "%1" set to the item's display name;
    // an empty name without an item.
    static QString undoText(const char *text, const Item *item);
    static int idOf(const Item *item);
    // index() of the scene's undo stack now (0 without a scene).
    int stackIndex() const;
    void setCommandId(int commandId) { m_commandId = commandId; }
    // Called by redo() just before it applies the change: keeps the item's undo state
    // (Item::undoState) when the item still shows the command's old value. A creator that
    // already changed the item (a resize dragged with a handle) pushes a command whose redo
    // finds the new value; then the state handed to setItemStateBefore stays, or undo applies
    // the old value alone.
    void keepItemState(const Item *item, bool showsOldValue);
    // Called by undo() after the old value is applied: gives the kept state back, so the item
    // is exactly as it was before redo, and lets the slide place its handles again.
    void restoreItemState(Item *item);

private:
    GraphicsScene *m_scene;
    int m_itemId;
    int m_commandId;
    QVariantMap m_parameterMap;
    QVariant m_itemState;
};

// A received or loaded command this slide cannot apply (unknown id, or an item the slide does
// not have). It changes nothing but keeps its place, so stack positions stay the sender's, and
// its map is written out again unchanged.
class UnknownCommand : public AbstractCommand
{
public:
    // The command id is the integer under "commandId" in the map (0 when absent or not a
    // number). With send set the map is published unchanged.
    UnknownCommand(GraphicsScene *scene, int itemId, bool send, int undoIndex,
                   const QVariantMap &map, QUndoCommand *parent = nullptr);
    ~UnknownCommand() override;

    void undo() override;
    void redo() override;
    int id() const override;
    QVariantMap historyMap() const override;
};

} // namespace ZB
