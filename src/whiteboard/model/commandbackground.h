#pragma once

// Commands that act on the slide itself (item id -1): its background picture, the layout of
// that picture, and its rectangle. The two background commands take their old value from the
// slide when they are made, so a received one undoes to what the receiving slide had.
//
// Threads: the GUI thread only.

#include "whiteboard/model/command.h"

#include <QRectF>

namespace ZB {

class SetBackgroundImageCommand : public AbstractCommand
{
public:
    // Image ids are keys of the workbook's image cache; -1 is no picture.
    SetBackgroundImageCommand(GraphicsScene *scene, int imageId, bool send, int undoIndex,
                              QUndoCommand *parent = nullptr);
    ~SetBackgroundImageCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    int oldImageId() const { return m_oldImageId; }
    int newImageId() const { return m_newImageId; }

protected:
    QVariantMap historyValues() const override;

private:
    int m_oldImageId;
    int m_newImageId;
};

class SetBackgroundImageStyleCommand : public AbstractCommand
{
public:
    // Styles are GraphicsScene::BackgroundStyle values.
    SetBackgroundImageStyleCommand(GraphicsScene *scene, int style, bool send, int undoIndex,
                                   QUndoCommand *parent = nullptr);
    ~SetBackgroundImageStyleCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    int oldStyle() const { return m_oldStyle; }
    int newStyle() const { return m_newStyle; }

protected:
    QVariantMap historyValues() const override;

private:
    int m_oldStyle;
    int m_newStyle;
};

class SetBackgroundRectCommand : public AbstractCommand
{
public:
    // Creators pass the slide's current rectangle as the old one.
    SetBackgroundRectCommand(GraphicsScene *scene, const QRectF &oldRect, const QRectF &newRect,
                             bool send, int undoIndex, QUndoCommand *parent = nullptr);
    ~SetBackgroundRectCommand() override;
    void undo() override;
    void redo() override;
    int id() const override;
    QRectF oldRect() const { return m_oldRect; }
    QRectF newRect() const { return m_newRect; }

protected:
    QVariantMap historyValues() const override;

private:
    QRectF m_oldRect;
    QRectF m_newRect;
};

} // namespace ZB
