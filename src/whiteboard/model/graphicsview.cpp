/*
 * Shows a scene in a scrollable widget and decides for mouse and key events whether they go on to
 * QGraphicsView, scroll the view or are dropped. Mouse presses and releases go on while input is
 * enabled or the board is in pointer mode; moves go on unless a pan drag is running. Pressing
 * space saves the drag mode and turns input off, mouse drags then move the scroll bars, and
 * releasing space restores both.
 */
#include "whiteboard/model/graphicsview.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/graphicsscene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace ZB {

GraphicsView::GraphicsView(IWhiteboardWindow *board, IWorkbook *workbook, QGraphicsScene *scene,
                           const QString &name)
    : QGraphicsView(scene, nullptr), m_board(board), m_workbook(workbook), m_name(name)
{
    setupView();
}

void GraphicsView::setupView()
{
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                   | QPainter::SmoothPixmapTransform);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setDragMode(RubberBandDrag);
    setMouseTracking(true);
    QPalette pal = palette();
    // A disabled widget is drawn from the palette's Disabled group, so the Active base colour is
    // copied there.
    pal.setBrush(QPalette::Disabled, QPalette::Base,
                 QBrush(pal.color(QPalette::Active, QPalette::Base), Qt::SolidPattern));
    setPalette(pal);
}

GraphicsScene *GraphicsView::graphicsScene() const
{
    // Null when the view has no scene or the scene is of another class.
    return qobject_cast<GraphicsScene *>(scene());
}

bool GraphicsView::pointerModeOn() const
{
    return m_board && m_board->isPointerModeOn();
}

void GraphicsView::resizeEvent(QResizeEvent *)
{
    // The base handler is not called; setSceneRect recomputes the scroll bar ranges for the new
    // viewport size.
    if (scene())
        setSceneRect(scene()->sceneRect());
}

void GraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (m_spacePanning) {
        // Panning with the space bar held: the drag scrolls the view and never reaches the slide.
        m_panDragging = true;
        m_panLast = event->position().toPoint();
        event->accept();
        return;
    }
    if (m_inputEnabled || pointerModeOn())
        QGraphicsView::mousePressEvent(event);
}

void GraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_panDragging) {
        m_panDragging = false;
        event->accept();
        return;
    }
    if (m_inputEnabled || pointerModeOn())
        QGraphicsView::mouseReleaseEvent(event);
}

void GraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_inputEnabled && !m_spacePanning)
        QGraphicsView::mouseDoubleClickEvent(event);
}

void GraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_panDragging) {
        const QPoint at = event->position().toPoint();
        // The step since the last move, not since the press. From x 100 to 130 it is 30, so a
        // scroll bar at 200 goes to 170 and the slide follows the mouse.
        const QPoint delta = at - m_panLast;
        m_panLast = at;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void GraphicsView::keyPressEvent(QKeyEvent *event)
{
    // Also drops the auto-repeated presses of a held space bar, which would otherwise save
    // ScrollHandDrag as the mode to restore.
    if (!m_inputEnabled || m_spacePanning)
        return;
    if (event->key() == Qt::Key_Space) {
        m_dragBeforePanning = dragMode();
        setDragMode(ScrollHandDrag);
        m_inputEnabled = false;
        m_spacePanning = true;
    }
    QGraphicsView::keyPressEvent(event);
}

void GraphicsView::keyReleaseEvent(QKeyEvent *event)
{
    if (m_spacePanning) {
        // Only the space bar's own release ends panning; input was enabled before it began,
        // since a read-only slide drops the press.
        if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
            m_spacePanning = false;
            m_panDragging = false;
            m_inputEnabled = true;
            setDragMode(m_dragBeforePanning);
        }
        // Releases of other keys are swallowed while panning, as their presses are.
        return;
    }
    if (!m_inputEnabled)
        return;
    if (!event->isAutoRepeat()) {
        m_inputEnabled = true;
        m_spacePanning = false;
    }
    QGraphicsView::keyReleaseEvent(event);
}

DocumentView::DocumentView(IWhiteboardWindow *board, IWorkbook *workbook, GraphicsScene *document,
                           const QString &name)
    : GraphicsView(board, workbook, document, name), m_document(document)
{
    // Must follow the base constructor, whose setupView chooses RubberBandDrag.
    setDragMode(NoDrag);
    viewport()->setMouseTracking(true);
}

} // namespace ZB
