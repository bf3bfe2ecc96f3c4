#pragma once

// Commands that change how an item looks without moving it: opacity, stacking order, item
// style, pen, brush, and the HTML of a text item. Each keeps an old and a new value, applies
// the new one on redo and the old one on undo through one shape operation of the scene. None
// owns its item.
//
// Threads: the GUI thread only.

#include "whiteboard/model/command.h"

#include <QBrush>
#include <QPen>
#include <QString>

namespace ZB {

class SetShapeOpacityCommand : public AbstractCommand
{
public:
    SetShapeOpacityCommand(GraphicsScene *scene, Item *item, double oldOpacity, double newOpacity,
                           bool send, int undoIndex, QUndoCommand *parent = nullptr);
    ~SetShapeOpacityCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    double oldOpacity() const { return m_oldOpacity; }
    double newOpacity() const { return m_newOpacity; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    double m_oldOpacity;
    double m_newOpacity;
};

class SetShapeZOrderCommand : public AbstractCommand
{
public:
    SetShapeZOrderCommand(GraphicsScene *scene, Item *item, double oldZValue, double newZValue,
                          bool send, int undoIndex, QUndoCommand *parent = nullptr);
    ~SetShapeZOrderCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    double oldZValue() const { return m_oldZValue; }
    double newZValue() const { return m_newZValue; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    double m_oldZValue;
    double m_newZValue;
};

// Item styles (Item::EItemStyle values).
class SetShapeStyleCommand : public AbstractCommand
{
public:
    SetShapeStyleCommand(GraphicsScene *scene, Item *item, int oldStyle, int newStyle, bool send,
                         int undoIndex, QUndoCommand *parent = nullptr);
    ~SetShapeStyleCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    int oldStyle() const { return m_oldStyle; }
    int newStyle() const { return m_newStyle; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    int m_oldStyle;
    int m_newStyle;
};

// Keeps whole pens for undo and redo; messages carry only the width (rounded) and colour.
class SetShapePenCommand : public AbstractCommand
{
public:
    SetShapePenCommand(GraphicsScene *scene, Item *item, const QPen &oldPen, const QPen &newPen,
                       bool send, int undoIndex, QUndoCommand *parent = nullptr);
    ~SetShapePenCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    QPen oldPen() const { return m_oldPen; }
    QPen newPen() const { return m_newPen; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    QPen m_oldPen;
    QPen m_newPen;
};

// Keeps whole brushes for undo and redo; messages carry only the Qt brush style and colour.
class SetShapeBrushCommand : public AbstractCommand
{
public:
    SetShapeBrushCommand(GraphicsScene *scene, Item *item, const QBrush &oldBrush,
                         const QBrush &newBrush, bool send, int undoIndex,
                         QUndoCommand *parent = nullptr);
    ~SetShapeBrushCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    QBrush oldBrush() const { return m_oldBrush; }
    QBrush newBrush() const { return m_newBrush; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    QBrush m_oldBrush;
    QBrush m_newBrush;
};

// The HTML of a text item. Creators pass the item's current HTML as the old one. With send
// set the message also carries pictures of the text before and after; the item is left as
// it was (the change happens on the push's redo).
class SetShapeTextCommand : public AbstractCommand
{
public:
    SetShapeTextCommand(GraphicsScene *scene, Item *textItem, const QString &oldHtml,
                        const QString &newHtml, bool send, int undoIndex,
                        QUndoCommand *parent = nullptr);
    ~SetShapeTextCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    QString oldHtml() const { return m_oldHtml; }
    QString newHtml() const { return m_newHtml; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    QString m_oldHtml;
    QString m_newHtml;
};

} // namespace ZB
