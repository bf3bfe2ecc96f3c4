/*
 * Implements the commands that change how one item looks or reads: opacity, z-order, style, pen,
 * brush and text. Each holds the item with its old and new value; the constructor may publish the
 * change, the push's redo applies the new value through the scene, and undo applies the old one.
 * Opacity, z-order and style are reversed by value alone. Pen, brush and text also keep the item's
 * undo state before redo changes it, and undo puts that state back last, because setting the old
 * value can alter more than the value itself.
 */
#include "whiteboard/model/commandappearance.h"

#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/text.h"

namespace ZB {

// --- opacity ---

SetShapeOpacityCommand::SetShapeOpacityCommand(GraphicsScene *scene, Item *item, double oldOpacity,
                                               double newOpacity, bool send, int undoIndex,
                                               QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeOpacity, parent),
      m_item(item),
      m_oldOpacity(oldOpacity),
      m_newOpacity(newOpacity)
{
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools and passes it on
    // unchanged; undoText does the actual lookup, so the context "QObject" has to match in both.
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's opacity"), item));
    if (send) {
        // A virtual call inside a constructor resolves to this class's own version, and the
        // members it reads are already set by the initialiser list. The live message therefore
        // carries the same old and new values as the written history.
        QVariantMap map = historyValues();
        map.insert(commandIdKey(), int(CmdSetShapeOpacity));
        publish(map, undoIndex);
    }
}

SetShapeOpacityCommand::~SetShapeOpacityCommand() = default;

void SetShapeOpacityCommand::redo()
{
    if (scene() && m_item)
        scene()->setShapeOpacity(m_item, m_newOpacity);
}

void SetShapeOpacityCommand::undo()
{
    // Undo sets the stored value instead of reversing a step, so going back and forth gathers no
    // rounding drift.
    if (scene() && m_item)
        scene()->setShapeOpacity(m_item, m_oldOpacity);
}

int SetShapeOpacityCommand::id() const
{
    return CmdSetShapeOpacity;
}

Item *SetShapeOpacityCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeOpacityCommand::historyValues() const
{
    // A change from 1.0 to 0.4 is written as oldOpacity 1.0 and newOpacity 0.4; the base class
    // adds "commandId" when the history is written.
    return {{QStringLiteral("oldOpacity"), m_oldOpacity},
            {QStringLiteral("newOpacity"), m_newOpacity}};
}

// --- z order ---

SetShapeZOrderCommand::SetShapeZOrderCommand(GraphicsScene *scene, Item *item, double oldZValue,
                                             double newZValue, bool send, int undoIndex,
                                             QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeZOrder, parent),
      m_item(item),
      m_oldZValue(oldZValue),
      m_newZValue(newZValue)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's z-order"), item));
    if (send) {
        QVariantMap map = historyValues();
        map.insert(commandIdKey(), int(CmdSetShapeZOrder));
        publish(map, undoIndex);
    }
}

SetShapeZOrderCommand::~SetShapeZOrderCommand() = default;

void SetShapeZOrderCommand::redo()
{
    // The value is an absolute z position, not a step up or down, so redo gives the same result
    // wherever the item stood before.
    if (scene() && m_item)
        scene()->setShapeZValue(m_item, m_newZValue);
}

void SetShapeZOrderCommand::undo()
{
    if (scene() && m_item)
        scene()->setShapeZValue(m_item, m_oldZValue);
}

int SetShapeZOrderCommand::id() const
{
    return CmdSetShapeZOrder;
}

Item *SetShapeZOrderCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeZOrderCommand::historyValues() const
{
    return {{QStringLiteral("oldZValue"), m_oldZValue}, {QStringLiteral("newZValue"), m_newZValue}};
}

// --- item style ---

SetShapeStyleCommand::SetShapeStyleCommand(GraphicsScene *scene, Item *item, int oldStyle,
                                           int newStyle, bool send, int undoIndex,
                                           QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeStyle, parent),
      m_item(item),
      m_oldStyle(oldStyle),
      m_newStyle(newStyle)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's style"), item));
    if (send) {
        QVariantMap map = historyValues();
        map.insert(commandIdKey(), int(CmdSetShapeStyle));
        publish(map, undoIndex);
    }
}

SetShapeStyleCommand::~SetShapeStyleCommand() = default;

void SetShapeStyleCommand::redo()
{
    // The style is the item's style number: turning a start event into an intermediate one stores
    // 13 as old and 14 as new.
    if (scene() && m_item)
        scene()->setShapeStyle(m_item, m_newStyle);
}

void SetShapeStyleCommand::undo()
{
    if (scene() && m_item)
        scene()->setShapeStyle(m_item, m_oldStyle);
}

int SetShapeStyleCommand::id() const
{
    return CmdSetShapeStyle;
}

Item *SetShapeStyleCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeStyleCommand::historyValues() const
{
    return {{QStringLiteral("oldStyle"), m_oldStyle}, {QStringLiteral("newStyle"), m_newStyle}};
}

// --- pen ---

SetShapePenCommand::SetShapePenCommand(GraphicsScene *scene, Item *item, const QPen &oldPen,
                                       const QPen &newPen, bool send, int undoIndex,
                                       QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapePen, parent),
      m_item(item),
      m_oldPen(oldPen),
      m_newPen(newPen)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's pen"), item));
    if (send) {
        // Only width (rounded, as an int) and colour travel; peers rebuild a default pen.
        publish({{commandIdKey(), int(CmdSetShapePen)},
                 {QStringLiteral("oldWidth"), ItemUtil::wholeWidth(oldPen)},
                 {QStringLiteral("newWidth"), ItemUtil::wholeWidth(newPen)},
                 {QStringLiteral("oldColor"), oldPen.color()},
                 {QStringLiteral("newColor"), newPen.color()}},
                undoIndex);
    }
}

SetShapePenCommand::~SetShapePenCommand() = default;

void SetShapePenCommand::redo()
{
    if (!scene() || !m_item)
        return;
    // A text's old colour would be written into its HTML explicitly, and its picture rendered
    // anew: undo gives back the kept state.
    const QPen current = m_item->pen();
    // Widths are compared as whole numbers because that is how they travel: if the item's pen is
    // 2.4 wide and the old pen arrived as 2, both count as 2 and the state is still kept. Other
    // pen properties, such as the dash pattern, play no part in the test.
    keepItemState(m_item, current.color() == m_oldPen.color()
                              && ItemUtil::wholeWidth(current) == ItemUtil::wholeWidth(m_oldPen));
    // The state has to be taken before this call; afterwards the item already shows the new pen.
    scene()->setShapePen(m_item, m_newPen);
}

void SetShapePenCommand::undo()
{
    if (!scene() || !m_item)
        return;
    // The old pen goes first and the kept state last. In the other order, setting the pen would
    // change the item again after its state had been given back.
    scene()->setShapePen(m_item, m_oldPen);
    restoreItemState(m_item);
}

int SetShapePenCommand::id() const
{
    return CmdSetShapePen;
}

Item *SetShapePenCommand::item() const
{
    return m_item;
}

QVariantMap SetShapePenCommand::historyValues() const
{
    // The written history carries the whole-number widths as doubles (the live message: ints).
    return {{QStringLiteral("oldWidth"), double(ItemUtil::wholeWidth(m_oldPen))},
            {QStringLiteral("newWidth"), double(ItemUtil::wholeWidth(m_newPen))},
            {QStringLiteral("oldColor"), m_oldPen.color()},
            {QStringLiteral("newColor"), m_newPen.color()}};
}

// --- brush ---

SetShapeBrushCommand::SetShapeBrushCommand(GraphicsScene *scene, Item *item, const QBrush &oldBrush,
                                           const QBrush &newBrush, bool send, int undoIndex,
                                           QUndoCommand *parent)
    : AbstractCommand(scene, idOf(item), CmdSetShapeBrush, parent),
      m_item(item),
      m_oldBrush(oldBrush),
      m_newBrush(newBrush)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's brush"), item));
    if (send) {
        // Unlike the pen, the live message and the written history use the same value types here,
        // so one map serves both.
        QVariantMap map = historyValues();
        map.insert(commandIdKey(), int(CmdSetShapeBrush));
        publish(map, undoIndex);
    }
}

SetShapeBrushCommand::~SetShapeBrushCommand() = default;

void SetShapeBrushCommand::redo()
{
    if (!scene() || !m_item)
        return;
    // A highlighter's fill takes the pen colour of the moment, and a text's old colour would be
    // written into its HTML explicitly: undo gives back the kept state.
    const QBrush current = m_item->brush();
    // Colour and style alone decide whether the item still shows the old brush; a gradient or
    // texture is not compared.
    keepItemState(m_item, current.color() == m_oldBrush.color()
                              && current.style() == m_oldBrush.style());
    scene()->setShapeBrush(m_item, m_newBrush);
}

void SetShapeBrushCommand::undo()
{
    if (!scene() || !m_item)
        return;
    // Same order as for the pen: the old brush first, then the kept state over whatever setting it
    // changed.
    scene()->setShapeBrush(m_item, m_oldBrush);
    restoreItemState(m_item);
}

int SetShapeBrushCommand::id() const
{
    return CmdSetShapeBrush;
}

Item *SetShapeBrushCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeBrushCommand::historyValues() const
{
    // The pattern is stored as the integer of Qt::BrushStyle, so Qt::NoBrush is written as 0 and
    // Qt::SolidPattern as 1. Gradient stops and texture images are not part of the map.
    return {{QStringLiteral("oldStyle"), int(m_oldBrush.style())},
            {QStringLiteral("newStyle"), int(m_newBrush.style())},
            {QStringLiteral("oldColor"), m_oldBrush.color()},
            {QStringLiteral("newColor"), m_newBrush.color()}};
}

// --- text ---

SetShapeTextCommand::SetShapeTextCommand(GraphicsScene *scene, Item *textItem,
                                         const QString &oldHtml, const QString &newHtml, bool send,
                                         int undoIndex, QUndoCommand *parent)
    : AbstractCommand(scene, idOf(textItem), CmdSetShapeText, parent),
      m_item(textItem),
      m_oldHtml(oldHtml),
      m_newHtml(newHtml)
{
    setText(undoText(QT_TRANSLATE_NOOP("QObject", "Set %1's text"), textItem));
    if (!send)
        return;
    QVariantMap map{{commandIdKey(), int(CmdSetShapeText)},
                    {QStringLiteral("oldHtml"), oldHtml},
                    {QStringLiteral("newHtml"), newHtml}};
    // The cast yields null for a missing item and for one that is not a Text; the message then
    // goes out below with the HTML alone.
    if (auto *text = dynamic_cast<Text *>(textItem)) {
        // Peers get pictures of the text before and after; the item ends as it began (its
        // picture too, which setting the HTML again would render anew), the change itself is
        // the push's redo.
        const QVariant kept = text->undoState();
        // The old picture must be read before setHtml below, which renders a new one.
        map.insert(QStringLiteral("oldTextImage"), text->textImageData());
        // Set on the item directly, not through the scene, since this is only a passing state used
        // to obtain the new picture.
        text->setHtml(newHtml);
        map.insert(QStringLiteral("newTextImage"), text->textImageData());
        publish(map, undoIndex);
        // This also matters to the push's redo, which compares the item's HTML with the old one:
        // left at the new HTML, the item would fail that test and no state would be kept for undo.
        text->restoreUndoState(kept);
        return;
    }
    publish(map, undoIndex);
}

SetShapeTextCommand::~SetShapeTextCommand() = default;

void SetShapeTextCommand::redo()
{
    if (!scene() || !m_item)
        return;
    // The old HTML set again renders the picture at the rotation of the moment, not the one it
    // was rendered at: undo gives back the kept picture.
    const auto *text = dynamic_cast<const Text *>(m_item.data());
    // The HTML must match the old string exactly. For an item that is not a Text the flag is
    // false, so undo relies on setShapeText alone unless a state was handed in beforehand.
    keepItemState(m_item, text && text->toHtml() == m_oldHtml);
    scene()->setShapeText(m_item, m_newHtml);
}

void SetShapeTextCommand::undo()
{
    if (!scene() || !m_item)
        return;
    // The old HTML is set first, which may render a fresh picture; restoring the kept state then
    // brings back the earlier one.
    scene()->setShapeText(m_item, m_oldHtml);
    restoreItemState(m_item);
}

int SetShapeTextCommand::id() const
{
    return CmdSetShapeText;
}

Item *SetShapeTextCommand::item() const
{
    return m_item;
}

QVariantMap SetShapeTextCommand::historyValues() const
{
    // The pictures of the live message are not among these values. If the parameter map holds them
    // they still reach the history, because the base class sets only these two keys and
    // "commandId" over it.
    return {{QStringLiteral("oldHtml"), m_oldHtml}, {QStringLiteral("newHtml"), m_newHtml}};
}

} // namespace ZB
