#pragma once

// The interactive ordinary slide: the scene on which the user draws with the tools, selects,
// resizes and rotates items through handles, nudges and recolours from the keyboard, drops
// pictures and text, types texts in an editor dialog and shows a shared pointer.
//
// Every change the user makes becomes an undo command pushed on the slide's stack with its send
// flag set, so the change is applied here, kept in the history and published in one step. A
// gesture (drag, handle drag, held arrow or line-width key) pushes one command per changed item
// when it ends, never one per mouse move.
//
// Previews and handles are items of the scene while shown, never part of the history. The
// document owns them: the slide is emptied by removing items (QGraphicsScene::removeItem, the
// remove commands), never with QGraphicsScene::clear, which would delete them too.
//
// Threads: the GUI thread only; the pointer timer fires there too.

#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/item.h"

#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QPolygon>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QGraphicsSceneMouseEvent;
class QGraphicsSceneDragDropEvent;
class QGraphicsTextItem;
class QKeyEvent;
class QMimeData;

namespace ZB {

class ArrowLine;
class Brush;
class Ellipse;
class HighLighter;
class ITextEditor;
class Image;
class ItemHandle;
class Line;
class Polygon;
class Text;

class Document : public GraphicsScene
{
    Q_OBJECT

public:
    // Made by the workbook for each ordinary slide; board and workbook are not owned.
    Document(IWhiteboardWindow *board, IWorkbook *workbook, int slideId);
    ~Document() override;

    // The item factory: a new item with the slide's next id, not in the slide, z from the slide's
    // z counter (which rises by 0.1). The caller pushes an add command for it or deletes it.
    Ellipse *createEllipse(const QRectF &rect, const QBrush &brush, const QPen &pen, double opacity);
    Text *createText(const QString &html, double opacity);
    Line *createLine(const QLineF &line, const QPen &pen, double opacity);
    ArrowLine *createArrowLine(const QLineF &line, const QPen &pen, double opacity);
    HighLighter *createHighLighter(const QPainterPath &path, const QPen &pen, double opacity);
    Polygon *createPolygon(const QPolygonF &points, const QBrush &brush, const QPen &pen,
                           double opacity);
    Brush *createBrush(const QPainterPath &path, const QBrush &brush, const QPen &pen,
                       double opacity);
    Image *createImage(const QPixmap &picture, double opacity = 1.0, int cacheKey = -1);

    // The slide's view when it has exactly one, else null.
    QGraphicsView *view() const;
    // 0: the shared pointer follows the mouse; 1: it stays where the user clicked; 2: off.
    int pointerMode() const { return m_pointerMode; }
    void setPointerMode(int mode);
    void setSelectMode(bool on);
    void setTool(int tool, int style);
    int currentTool() const { return m_tool; }
    int currentToolStyle() const { return m_toolStyle; }
    int currentLineWidth() const { return m_lineWidth; }
    void setCurrentLineWidth(int width) { m_lineWidth = width; }
    double currentOpacity() const { return m_opacity; }
    void setCurrentOpacity(double opacity) { m_opacity = opacity; }
    int polygonSides() const { return m_polygonSides; }
    void setPolygonSides(int sides) { m_polygonSides = sides; }
    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont &font) { m_textFont = font; }
    int textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int alignment) { m_textAlignment = alignment; }
    // Read and cleared by the window's screen capture: a key went down with exactly Alt.
    bool optionFlag() const { return m_optionFlag; }
    void clearOptionFlag() { m_optionFlag = false; }
    QPointF myPointerPosition() const { return m_myPointer; }
    // Where a received message puts the local pointer (pointer id 0 names the slide itself).
    void setMyPointerPosition(const QPointF &position) { m_myPointer = position; }
    QPolygon freehandPoints() const { return m_freehandPoints; }
    // The window's undo action while a freehand polygon is drawn: drops its last vertex.
    void setFreehandPoints(const QPolygon &points);
    void finishFreehandPolygon();
    // Hides the text editor without applying it.
    void hideTextEditor();
    // Opens the editor on a text; `existing` is true for a text already in the slide.
    void openTextEditor(Item *text, bool existing) override;
    // Inserts a picture as an image item, asking first whether to enlarge the slide or scale
    // the picture when it is larger than the slide; select makes it the only selected item.
    void addImage(const QPixmap &picture, bool select, const QString &fileName,
                  const QPointF &position);
    // Records the local pointer's position and sends it, at most once per 100 ms.
    void movePointer(const QPointF &position);

    // The clock of the pointer throttle in milliseconds (monotonic); a test gives its own.
    // The last-sent time is shared by every document of the process.
    static void setPointerClock(std::function<qint64()> clock);
    // Forgets the last-sent time, as before the first pointer message of the process.
    static void resetPointerThrottle();

    // State read by tests and by the window.
    bool isDrawing() const { return m_drawing; }
    bool isEscapePending() const { return m_escape; }
    bool isNudging() const { return m_nudging; }
    bool isChangingWidths() const { return m_widthKeys; }
    bool isRotating() const { return m_rotating; }
    bool isOutsideGesture() const { return m_outside; }
    QRectF textBox() const { return m_textBox; }
    ITextEditor *textEditor() const { return m_textEditor; }
    QTimer *pointerTimer() { return &m_pointerTimer; }
    Polygon *polygonPreview() const { return m_polygonPreview.get(); }
    Ellipse *ellipsePreview() const { return m_ellipsePreview.get(); }
    ArrowLine *arrowPreview() const { return m_arrowPreview.get(); }
    Brush *strokePreview() const { return m_strokePreview.get(); }
    HighLighter *highlighterPreview() const { return m_highlighterPreview.get(); }
    ItemHandle *rotateHandle() const { return m_rotateHandle.get(); }
    // The resize handle of a kind (ItemHandle::HandleTopLeft ...); null for other kinds.
    ItemHandle *resizeHandle(int kind) const;
    const std::vector<std::unique_ptr<ItemHandle>> &pointHandles() const { return m_pointHandles; }

    // GraphicsScene.
    int slideType() const override { return OrdinarySlide; }
    void addShape(Item *item) override;
    // An existing text leaving the slide while it is edited (a peer's removal, a received undo)
    // closes the editor without applying it: what was typed has nothing left to go to.
    void removeShape(Item *item) override;
    void setShapePen(Item *item, const QPen &pen) override;
    void setShapeOpacity(Item *item, double opacity) override;
    void addHandlesToScene() override;
    void setItemHandles() override;
    void purgeRemovedShapes() override;
    void setPointHandles() override;
    void hideHandles() override;
    void selectAll() override;

public Q_SLOTS:
    bool textEditClosed(int result);
    void handleClicked(QGraphicsSceneMouseEvent *event);
    void handleReleased(QGraphicsSceneMouseEvent *event);
    void handleMoved(QGraphicsSceneMouseEvent *event);
    void pointerTimerTimeout();
    void undoStackIndexChanged(int index);
    void slotBeforeRedo();
    void slotCurrentToolChanged(int tool, int style) override;

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &exposed) override;

    // The message shown when dropped files were not pictures: a modal box on the view.
    virtual void showDropError();

    void startShape(int tool, const QPoint &point);
    void finishShape();
    void addStrokePoint(const QPointF &point, Item *stroke);

private:
    // Push commands with the send flag set and the stack's index read just before as their
    // undo index.
    void pushAdd(Item *item);
    void pushRemove(Item *item);
    void pushMove(Item *item, const QPointF &from, const QPointF &to);
    // before: the item's undo state from before the user changed it live (none: unknown).
    void pushRect(Item *item, const QRectF &from, const QRectF &to, const QVariant &before = QVariant());
    void pushLine(Item *item, const QLineF &from, const QLineF &to);
    void pushPolygon(Item *item, const QPolygonF &from, const QPolygonF &to);
    void pushRotation(Item *item, double fromAngle, double toAngle, const QPointF &fromPos,
                      const QPointF &toPos);
    void pushPen(Item *item, const QPen &from, const QPen &to);
    void pushText(Item *item, const QString &fromHtml, const QString &toHtml);
    void pushSlideRect(const QRectF &from, const QRectF &to);

    bool pointerOn() const;
    // Pointer branches of the mouse handlers; true when they took the event.
    bool pointerPress(QGraphicsSceneMouseEvent *event);
    bool pointerMove(QGraphicsSceneMouseEvent *event);
    // The selected item when exactly one is selected and it is an item of the interface.
    Item *singleSelectedItem() const;
    void placeOnSquare(ItemHandle *handle, Item *item, const QRectF &square);
    void dropUrls(QGraphicsSceneDragDropEvent *event, const QMimeData *data);
    void acceptProposedIfUseful(QGraphicsSceneDragDropEvent *event);

    QPolygon m_freehandPoints;
    QPoint m_pressPoint;
    bool m_drawing = false;
    bool m_rightHighlight = false;
    bool m_rotating = false;
    bool m_doubleClick = false;
    bool m_escape = false;
    bool m_nudging = false;
    bool m_widthKeys = false;
    bool m_optionFlag = false;
    bool m_outside = false;
    int m_tool = Item::ItemSelect;
    int m_toolStyle = Item::StyleNone;
    int m_lineWidth = 2;
    double m_opacity = 1.0;
    std::unique_ptr<Polygon> m_polygonPreview;
    std::unique_ptr<Brush> m_strokePreview;
    QPainterPath m_strokePath;
    bool m_firstPoint = true;
    std::unique_ptr<Ellipse> m_ellipsePreview;
    std::unique_ptr<ArrowLine> m_arrowPreview;
    std::unique_ptr<HighLighter> m_highlighterPreview;
    QRectF m_handleStartRect;
    QVariant m_handleStartState; // the item's undo state when a resize handle was pressed
    double m_startRotation = 0.0;
    std::unique_ptr<ItemHandle> m_rotateHandle;
    // In creation order: bottom-right, bottom-left, top-left, top-right, top, right, bottom, left.
    std::vector<std::unique_ptr<ItemHandle>> m_resizeHandles;
    std::vector<std::unique_ptr<ItemHandle>> m_pointHandles;
    QLineF m_handleStartLine;
    QPolygonF m_handleStartPolygon;
    QPointF m_rotationPos;
    // Owned by the window, which outlives its slides.
    ITextEditor *m_textEditor = nullptr;
    // The text the editor was opened on; null once that text is destroyed, so the editor's
    // pointer is used only while this says the text lives.
    QPointer<QGraphicsTextItem> m_editedText;
    // The editor's text while it still exists; null otherwise.
    Text *editedText() const;
    int m_polygonSides = 3;
    QPointF m_grabOffset;
    QRectF m_textBox;
    QFont m_textFont;
    int m_textAlignment = 0;
    int m_pointerMode = 2;
    QPointF m_myPointer;
    QTimer m_pointerTimer;
    QImage m_pointerImage;
};

} // namespace ZB
