#pragma once

// The process-diagram slide and its view. The slide turns mouse gestures into diagram symbols:
// a press with a shape tool starts an event, activity, gateway or artefact and the drag sizes
// it; a drag with the connector tool joins two symbols; with the select tool symbols are moved,
// and the single selected symbol is resized with eight square handles.
//
// Every lasting edit is one undo command pushed with the send flag, so it reaches the other
// participants and the slide's history. A drawn symbol's add command is pushed when the drag
// ends, so that it carries the symbol's final geometry to peers and files. Removing symbols
// removes their connectors first, through commands of their own.
//
// Threads: the GUI thread only.

#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/item.h"

#include <utility>

class QGraphicsLineItem;
class QGraphicsSceneMouseEvent;

namespace ZB {

class BpmnItem;
class ItemHandle;
class IWbBoard;
class Workbook;

class BpmnScene : public GraphicsScene
{
    Q_OBJECT

public:
    // toolBar: a BpmnToolBar whose choices drive the slide (not owned; may be null).
    BpmnScene(IWhiteboardWindow *board, IWorkbook *workbook, int slideId, const QRectF &rect, QObject *toolBar);
    ~BpmnScene() override;

    // A new diagram slide of a workbook: its scene, its own tool bar (a child of the workbook)
    // and its view. The workbooks' diagram slide factory.
    static std::pair<GraphicsScene *, GraphicsView *> makeSlide(IWbBoard *board, Workbook *workbook, int slideId,
                                                                const QRectF &rect);

    int slideType() const override { return ProcessDiagramSlide; }
    Item *toItem(QGraphicsItem *item) const override;
    void addHandlesToScene() override;
    void hideHandles() override;
    // A symbol's text is its label's plain text.
    void setShapeText(Item *item, const QString &text) override;

    int currentTool() const { return m_tool; }
    // The view when the slide has exactly one; null otherwise.
    QGraphicsView *singleView() const;
    // The handle of a kind (2 to 9); null for another kind.
    ItemHandle *handle(int kind) const;

    // Removes the items through undoable commands: first every connector attached to one of
    // them (once each), then the items themselves. Items not on the slide are skipped.
    void removeShapes(const QList<Item *> &items);
    // A label edited by the user: recorded as a set-text command of its symbol.
    void labelEdited(Item *symbol, const QString &oldText, const QString &newText) override;

public Q_SLOTS:
    void slotCurrentToolChanged(int tool, int style) override;
    void setItemHandles() override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private Q_SLOTS:
    void handleClicked(QGraphicsSceneMouseEvent *event);
    void handleMoved(QGraphicsSceneMouseEvent *event);
    void handleReleased(QGraphicsSceneMouseEvent *event);
    void slotSelectionChanged();

private:
    void createShape(int tool, int style, const QPointF &at);
    void createConnector(const QPointF &from, const QPointF &to);
    // The symbol under a point for a connector end: a label stands for its symbol; null over
    // nothing, a handle or a connector.
    Item *connectorEndAt(const QPointF &at) const;
    // The single selected item, or null (also when several or none are selected).
    Item *singleSelected() const;
    QPointF snapped(const QPointF &p) const;
    static QPointF anchorOf(int kind, const QRectF &r);

    int m_tool = Item::ItemSelect;
    int m_style = Item::StyleNone;
    Item *m_drawingItem = nullptr;
    QGraphicsLineItem *m_previewLine = nullptr;
    QSizeF m_defaultItemSize{75.0, 75.0};
    QRectF m_pressRect{0, 0, 0, 0};
    QPointF m_pressOffset;
    ItemHandle *m_handles[8] = {};
};

class BpmnView : public GraphicsView
{
    Q_OBJECT

public:
    BpmnView(IWhiteboardWindow *board, IWorkbook *workbook, BpmnScene *scene);

    BpmnScene *bpmnScene() const { return m_scene; }

private:
    BpmnScene *m_scene;
};

} // namespace ZB
