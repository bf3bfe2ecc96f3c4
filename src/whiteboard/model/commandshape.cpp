#include "whiteboard/model/commandshape.h"

#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/item.h"

namespace ZB {

AddShapeCommand::AddShapeCommand(GraphicsScene *scene, Item *item, bool send, int undoIndex,
                                 QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdAddShape, parent), m_item(item),
      m_addedMap(item ? item->toMap() : QVariantMap())
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Add %1"), item));
    if (send && item) {
        QVariantMap map = m_addedMap;
        map.insert(QStringLiteral("commandId"), int(CmdAddShape));
        publish(map, undoIndex);
    }
}

AddShapeCommand::AddShapeCommand(GraphicsScene *scene, Item *item, const QVariantMap &receivedMap,
                                 QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdAddShape, parent), m_item(item),
      m_addedMap(receivedMap)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Add %1"), item));
}

AddShapeCommand::~AddShapeCommand()
{
    // The guard is null when the item went some other way; never delete it twice. Deleting a
    // graphics item takes it out of its scene.
    delete m_item.data();
}

void AddShapeCommand::redo()
{
    if (scene() && m_item)
        scene()->addShape(m_item);
}

void AddShapeCommand::undo()
{
    if (scene() && m_item)
        scene()->removeShape(m_item);
}

int AddShapeCommand::id() const
{
    return CmdAddShape;
}

Item *AddShapeCommand::item() const
{
    return m_item;
}

QVariantMap AddShapeCommand::historyMap() const
{
    if (!m_item) {
        QVariantMap map = parameterMap();
        map.insert(QStringLiteral("commandId"), int(CmdAddShape));
        return map;
    }
    QVariantMap map = m_addedMap;
    map.insert(QStringLiteral("commandId"), int(CmdAddShape));
    // No command changes a picture's key, but the workbook may give the picture another one
    // (a copy into another workbook); the reference written before this map names that key.
    if (const auto *image = dynamic_cast<const Image *>(m_item.data()))
        map.insert(QStringLiteral("ck"), image->cacheKey());
    return map;
}

int AddShapeCommand::historyItemId() const
{
    return m_item ? m_item->id : itemId();
}

RemoveShapeCommand::RemoveShapeCommand(GraphicsScene *scene, Item *item, bool send, int undoIndex,
                                       QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdRemoveShape, parent), m_item(item)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Remove %1"), item));
    if (send)
        publish({{QStringLiteral("commandId"), int(CmdRemoveShape)}}, undoIndex);
}

RemoveShapeCommand::~RemoveShapeCommand() = default;

void RemoveShapeCommand::redo()
{
    if (scene() && m_item)
        scene()->removeShape(m_item);
}

void RemoveShapeCommand::undo()
{
    if (scene() && m_item)
        scene()->addShape(m_item);
}

int RemoveShapeCommand::id() const
{
    return CmdRemoveShape;
}

Item *RemoveShapeCommand::item() const
{
    return m_item;
}

} // namespace ZB
