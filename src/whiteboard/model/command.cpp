/*
 * Holds what a slide's undo commands share: building the history map, publishing, the undo text,
 * and carrying an item's state across redo and undo. The base undo and redo do nothing, so a
 * derived command overrides both. One that needs more than its old value calls keepItemState in
 * redo before the change, and restoreItemState in undo after the old value is set. UnknownCommand
 * changes no item and only carries its map along.
 */
#include "whiteboard/model/command.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/undostack.h"

#include <QCoreApplication>

namespace ZB {

AbstractCommand::AbstractCommand(GraphicsScene *scene, int itemId, int commandId,
                                 QUndoCommand *parent, const QVariantMap &parameterMap)
    : QUndoCommand(parent),
      m_scene(scene),
      m_itemId(itemId),
      m_commandId(commandId),
      m_parameterMap(parameterMap)
{
    setText(QStringLiteral("Abstract Command"));
}

AbstractCommand::~AbstractCommand() = default;

void AbstractCommand::undo() {}

void AbstractCommand::redo() {}

int AbstractCommand::id() const
{
    // QUndoStack calls mergeWith only when two neighbouring commands share an id other than -1;
    // since mergeWith returns false, both stay.
    return m_commandId;
}

bool AbstractCommand::mergeWith(const QUndoCommand *)
{
    return false;
}

QVariantMap AbstractCommand::historyMap() const
{
    // The received map first, so keys this version does not know survive being passed on.
    QVariantMap map = m_parameterMap;
    map.insert(QStringLiteral("commandId"), m_commandId);
    // insert() replaces an existing key, so the class's values win: with a parameter map of
    // newOpacity 0.5 and x 1, an opacity command writes its own newOpacity and leaves x at 1.
    const QVariantMap own = historyValues();
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void AbstractCommand::publish(const QVariantMap &map, int undoIndex) const
{
    if (!m_scene || !m_scene->board())
        return;
    m_scene->board()->sendCommand(m_scene->workbookId(), m_scene->slideId(), m_itemId, undoIndex,
                                  map);
}

void AbstractCommand::keepItemState(const Item *item, bool showsOldValue)
{
    // With the flag false the state already held is left alone, whether it came from
    // setItemStateBefore or from an earlier redo.
    if (item && showsOldValue)
        m_itemState = item->undoState();
}

void AbstractCommand::restoreItemState(Item *item)
{
    // An invalid variant means no state was ever kept; the old value that undo has just applied
    // then stands alone.
    if (!item || !m_itemState.isValid())
        return;
    item->restoreUndoState(m_itemState);
    if (m_scene)
        m_scene->setItemHandles();
}

// The item names (Item::itemName()) as the undo history shows them.
[[maybe_unused]] const char *const kItemNames[] = {
    QT_TRANSLATE_NOOP("QObject", "BpmnItem"),       QT_TRANSLATE_NOOP("QObject", "EventCircle"),
    QT_TRANSLATE_NOOP("QObject", "ActivityRect"),   QT_TRANSLATE_NOOP("QObject", "GatewayDiamond"),
    QT_TRANSLATE_NOOP("QObject", "Artefact"),       QT_TRANSLATE_NOOP("QObject", "Line"),
    QT_TRANSLATE_NOOP("QObject", "ArrowLine"),      QT_TRANSLATE_NOOP("QObject", "Ellipse"),
    QT_TRANSLATE_NOOP("QObject", "DocumentItem"),   QT_TRANSLATE_NOOP("QObject", "Image"),
    QT_TRANSLATE_NOOP("QObject", "ConnectorShape"), QT_TRANSLATE_NOOP("QObject", "Brush"),
    QT_TRANSLATE_NOOP("QObject", "HighLighter"),    QT_TRANSLATE_NOOP("QObject", "Polygon"),
    QT_TRANSLATE_NOOP("QObject", "Text"),
};

QString AbstractCommand::undoText(const char *text, const Item *item)
{
    // The name is translated before it replaces "%1"; untranslated, "Set %1's pen" on an Ellipse
    // reads "Set Ellipse's pen".
    const QString name = item ? QCoreApplication::translate("QObject", item->itemName().toLatin1().constData()) : QString();
    return QCoreApplication::translate("QObject", text).arg(name);
}

int AbstractCommand::idOf(const Item *item)
{
    return item ? item->id : -1;
}

int AbstractCommand::stackIndex() const
{
    // With three commands pushed this is 3, and after one undo 2, which is the place the next push
    // takes.
    return m_scene && m_scene->undoStack() ? m_scene->undoStack()->index() : 0;
}

namespace {

int commandIdOfMap(const QVariantMap &map)
{
    bool ok = false;
    const int id = map.value(QStringLiteral("commandId")).toInt(&ok);
    return ok ? id : 0;
}

} // namespace

UnknownCommand::UnknownCommand(GraphicsScene *scene, int itemId, bool send, int undoIndex,
                               const QVariantMap &map, QUndoCommand *parent)
    : AbstractCommand(scene, itemId, -1, parent, map)
{
    // The -1 handed to the base lasts only until here; the id comes from the map, so it may well
    // be a known one whose item is absent.
    setCommandId(commandIdOfMap(map));
    setText(QCoreApplication::translate("QObject", "Unkown Command"));
    if (send)
        publish(map, undoIndex);
}

UnknownCommand::~UnknownCommand() = default;

void UnknownCommand::undo() {}

void UnknownCommand::redo() {}

int UnknownCommand::id() const
{
    return commandId();
}

QVariantMap UnknownCommand::historyMap() const
{
    // Written as received; only "commandId" is made sure of.
    QVariantMap map = parameterMap();
    map.insert(QStringLiteral("commandId"), commandId());
    return map;
}

} // namespace ZB
