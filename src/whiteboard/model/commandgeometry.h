#pragma once

// Commands that change where an item is or what outline it has. Each keeps an old and a new
// value, applies the new one on redo and the old one on undo through one shape operation of
// the scene. None owns its item.
//
// Threads: the GUI thread only.

#include "whiteboard/model/command.h"

#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace ZB {

class MoveShapeCommand : public AbstractCommand
{
public:
    MoveShapeCommand(GraphicsScene *scene, Item *item, const QPointF &oldPos, const QPointF &newPos,
                     bool send, int undoIndex, QUndoCommand *parent = nullptr);
    ~MoveShapeCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    QPointF oldPos() const { return m_oldPos; }
    QPointF newPos() const { return m_newPos; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    QPointF m_oldPos;
    QPointF m_newPos;
};

// For a text item the published message also carries pictures of the text before and after.
class SetShapeRectCommand : public AbstractCommand
{
public:
    SetShapeRectCommand(GraphicsScene *scene, Item *item, const QRectF &oldRect, const QRectF &newRect,
                        bool send, int undoIndex, QUndoCommand *parent = nullptr);
    ~SetShapeRectCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    QRectF oldRect() const { return m_oldRect; }
    QRectF newRect() const { return m_newRect; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    QRectF m_oldRect;
    QRectF m_newRect;
};

class SetShapeLineCommand : public AbstractCommand
{
public:
    SetShapeLineCommand(GraphicsScene *scene, Item *item, const QLineF &oldLine, const QLineF &newLine,
                        bool send, int undoIndex, QUndoCommand *parent = nullptr);
    ~SetShapeLineCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    QLineF oldLine() const { return m_oldLine; }
    QLineF newLine() const { return m_newLine; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    QLineF m_oldLine;
    QLineF m_newLine;
};

class SetShapePolygonCommand : public AbstractCommand
{
public:
    SetShapePolygonCommand(GraphicsScene *scene, Item *item, const QPolygonF &oldPolygon,
                           const QPolygonF &newPolygon, bool send, int undoIndex,
                           QUndoCommand *parent = nullptr);
    ~SetShapePolygonCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    QPolygonF oldPolygon() const { return m_oldPolygon; }
    QPolygonF newPolygon() const { return m_newPolygon; }
    // The message form: one QPointF per vertex, in order.
    QVariantList oldPolygonList() const;
    QVariantList newPolygonList() const;

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    QPolygonF m_oldPolygon;
    QPolygonF m_newPolygon;
};

// A rotation about the centre of the item's rectangle moves where the item must stand, so a
// position travels with each angle.
class SetShapeRotateAngleCommand : public AbstractCommand
{
public:
    SetShapeRotateAngleCommand(GraphicsScene *scene, Item *item, double oldAngle, double newAngle,
                               const QPointF &oldPos, const QPointF &newPos, bool send,
                               int undoIndex, QUndoCommand *parent = nullptr);
    ~SetShapeRotateAngleCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    double oldAngle() const { return m_oldAngle; }
    double newAngle() const { return m_newAngle; }
    QPointF oldPos() const { return m_oldPos; }
    QPointF newPos() const { return m_newPos; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    double m_oldAngle;
    double m_newAngle;
    QPointF m_oldPos;
    QPointF m_newPos;
};

// Given only the new state; the old one is its negation (creators toggle).
class SetShapeClosedCommand : public AbstractCommand
{
public:
    SetShapeClosedCommand(GraphicsScene *scene, Item *item, bool newClosed, bool send, int undoIndex,
                          QUndoCommand *parent = nullptr);
    ~SetShapeClosedCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;
    bool oldClosed() const { return m_oldClosed; }
    bool newClosed() const { return m_newClosed; }

protected:
    QVariantMap historyValues() const override;

private:
    QPointer<Item> m_item;
    bool m_oldClosed;
    bool m_newClosed;
};

// Mirroring is its own inverse: undo and redo make the same call.
class MirrorShapeHorizontalCommand : public AbstractCommand
{
public:
    MirrorShapeHorizontalCommand(GraphicsScene *scene, Item *item, bool send, int undoIndex,
                                 QUndoCommand *parent = nullptr);
    ~MirrorShapeHorizontalCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;

private:
    QPointer<Item> m_item;
};

class MirrorShapeVerticalCommand : public AbstractCommand
{
public:
    MirrorShapeVerticalCommand(GraphicsScene *scene, Item *item, bool send, int undoIndex,
                               QUndoCommand *parent = nullptr);
    ~MirrorShapeVerticalCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    Item *item() const override;

private:
    QPointer<Item> m_item;
};

} // namespace ZB
