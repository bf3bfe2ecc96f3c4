// Construction, item factory, tool and mode changes, foreground painting of the ordinary slide.

#include "whiteboard/model/document.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/itemhandle.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/resources.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <QGraphicsView>
#include <QPainter>
#include <QPalette>
#include <QUndoStack>

#include <limits>

namespace ZB {

namespace {

// Previews lie just below the handles (10000), above every item.
constexpr double kPreviewZ = 9999.0;

// The pen and brush of a graphics item set directly, without an item class's own rules.
void setPenDirect(QAbstractGraphicsShapeItem *item, const QPen &pen)
{
    item->QAbstractGraphicsShapeItem::setPen(pen);
}
void setBrushDirect(QAbstractGraphicsShapeItem *item, const QBrush &brush)
{
    item->QAbstractGraphicsShapeItem::setBrush(brush);
}

} // namespace

// The comma expression registers the resources before the pointer picture is read from them; the
// other way round the image would be null. Previews get id -1 and no scene, so they take no slide
// id and stay hidden until a tool adds them.
Document::Document(IWhiteboardWindow *board, IWorkbook *workbook, int slideId)
    : GraphicsScene(board, workbook, slideId, QRectF()),
      m_textFont(QStringLiteral("Arial"), 10),
      m_pointerImage((initWhiteboardResources(),
                      QStringLiteral(":/wb/Resources/pointer-up-left.png")))
{
    m_strokePreview = std::make_unique<Brush>(-1, Item::StyleOutline, nullptr, QPainterPath());
    m_ellipsePreview = std::make_unique<Ellipse>(-1, Item::StyleOutline, nullptr, QRectF());

    m_rotateHandle = std::make_unique<ItemHandle>(this, ItemHandle::HandleRotate,
                                                  ItemHandle::HandleShapeEllipse);
    for (int kind : {ItemHandle::HandleBottomRight, ItemHandle::HandleBottomLeft,
                     ItemHandle::HandleTopLeft, ItemHandle::HandleTopRight, ItemHandle::HandleTop,
                     ItemHandle::HandleRight, ItemHandle::HandleBottom, ItemHandle::HandleLeft})
        m_resizeHandles.push_back(
            std::make_unique<ItemHandle>(this, kind, ItemHandle::HandleShapeSquare));

    // Without a board there is no editor, so m_textEditor has to be tested before each use.
    if (board)
        m_textEditor = board->createTextEditor();

    m_polygonPreview = std::make_unique<Polygon>(-1, Item::StyleOutline, nullptr, QPolygonF());
    m_highlighterPreview =
        std::make_unique<HighLighter>(-1, Item::StyleOutline, nullptr, QPainterPath());
    m_arrowPreview = std::make_unique<ArrowLine>(-1, Item::StyleArrow, nullptr);

    m_polygonPreview->setZValue(kPreviewZ);
    m_highlighterPreview->setZValue(kPreviewZ);
    m_strokePreview->setZValue(kPreviewZ);
    m_ellipsePreview->setZValue(kPreviewZ);
    // Set past the item classes' own setBrush, so that a preview shows just its outline.
    setBrushDirect(m_polygonPreview.get(), QBrush(Qt::NoBrush));
    setBrushDirect(m_strokePreview.get(), QBrush(Qt::NoBrush));
    setBrushDirect(m_ellipsePreview.get(), QBrush(Qt::NoBrush));
    m_polygonPreview->setItemStyle(Item::StyleOutline);

    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
    setPalette(pal);

    m_pointerTimer.setSingleShot(true);
    connect(undoStack(), &UndoStack::beforeRedo, this, &Document::slotBeforeRedo);
    connect(&m_pointerTimer, &QTimer::timeout, this, &Document::pointerTimerTimeout);
    // The handler captures this document while the editor belongs to the window and outlives it,
    // so the destructor has to take the handler out again.
    if (m_textEditor)
        m_textEditor->setFinishedHandler([this](int result) { textEditClosed(result); });
    auto connectHandle = [this](ItemHandle *handle) {
        connect(handle, &ItemHandle::handleMoved, this, &Document::handleMoved);
        connect(handle, &ItemHandle::handleReleased, this, &Document::handleReleased);
        connect(handle, &ItemHandle::handleClicked, this, &Document::handleClicked);
        handle->setPen(QPen(Qt::black));
    };
    connectHandle(m_rotateHandle.get());
    m_rotateHandle->setBrush(QBrush(Qt::green, Qt::SolidPattern));
    for (auto &handle : m_resizeHandles) {
        connectHandle(handle.get());
        handle->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    }
    connect(undoStack(), &QUndoStack::indexChanged, this, &Document::undoStackIndexChanged);
}

Document::~Document()
{
    // From here on the order matters: first the callbacks that could reach this object are cut,
    // then the editor lets go of its text, and then the commands delete their items.
    m_pointerTimer.stop();
    if (m_textEditor) {
        m_textEditor->setFinishedHandler({});
        // A new text that never reached the slide belongs to the editor's session only.
        if (m_textEditor->isNewItem() && editedText())
            delete editedText();
        // The text may be one that the undo stack deletes just below, so the editor must not keep
        // pointing at it.
        m_textEditor->setTextItem(nullptr);
        m_textEditor->hide();
    }
    // The commands own the items they added; clearing deletes them while the scene stands.
    undoStack()->clear();
    // The previews and the other handles are members, destroyed after this body but before the
    // base scene. A graphics item leaves its scene when it dies, so the scene does not delete them
    // a second time.
    m_pointHandles.clear();
}

// ---- Item factory ----

namespace {
// Gives the item the present counter value and moves the counter on, so each new item lies above
// the one made before: with the counter at 5.0 the item gets 5.0 and the next one 5.1. The step is
// taken even if the caller then discards the item.
template <class T> T *stack(T *item, GraphicsScene *scene)
{
    item->setZValue(scene->zCounter());
    scene->setZCounter(scene->zCounter() + 0.1);
    return item;
}
} // namespace

Ellipse *Document::createEllipse(const QRectF &rect, const QBrush &brush, const QPen &pen,
                                 double opacity)
{
    // The null scene keeps the item out of the slide until it is added through addShape. This
    // holds for every create method here.
    auto *item = new Ellipse(nextItemId(), m_toolStyle, nullptr, rect);
    item->setBrush(brush);
    item->setPen(pen);
    item->setOpacity(opacity);
    item->setItemStyle(m_toolStyle);
    return stack(item, this);
}

Text *Document::createText(const QString &html, double opacity)
{
    auto *item = new Text(nextItemId(), html, nullptr);
    item->setOpacity(opacity);
    return stack(item, this);
}

Line *Document::createLine(const QLineF &line, const QPen &pen, double opacity)
{
    // The style is fixed here, unlike in the shapes that take m_toolStyle, so the tool's present
    // style has no effect on a line.
    auto *item = new Line(nextItemId(), Item::StyleLine, nullptr, line);
    setPenDirect(item, pen);
    // The qualified call goes to Qt's own setter, as setPenDirect does for the pen, so no rule of
    // the item class can alter the value.
    item->QGraphicsItem::setOpacity(opacity);
    return stack(item, this);
}

ArrowLine *Document::createArrowLine(const QLineF &line, const QPen &pen, double opacity)
{
    auto *item = new ArrowLine(nextItemId(), Item::StyleArrow, nullptr);
    setPenDirect(item, pen);
    item->QGraphicsItem::setOpacity(opacity);
    stack(item, this);
    // The head is built from the pen width, so the line comes after the pen.
    item->setLine(line);
    return item;
}

HighLighter *Document::createHighLighter(const QPainterPath &path, const QPen &pen, double opacity)
{
    auto *item = new HighLighter(nextItemId(), m_toolStyle, nullptr, path);
    setPenDirect(item, pen);
    item->QGraphicsItem::setOpacity(opacity);
    return stack(item, this);
}

Polygon *Document::createPolygon(const QPolygonF &points, const QBrush &brush, const QPen &pen,
                                 double opacity)
{
    auto *item = new Polygon(nextItemId(), m_toolStyle, nullptr, points);
    setPenDirect(item, pen);
    setBrushDirect(item, brush);
    item->QGraphicsItem::setOpacity(opacity);
    item->setItemStyle(m_toolStyle);
    return stack(item, this);
}

Brush *Document::createBrush(const QPainterPath &path, const QBrush &brush, const QPen &pen,
                             double opacity)
{
    auto *item = new Brush(nextItemId(), m_toolStyle, nullptr, path);
    setBrushDirect(item, brush);
    setPenDirect(item, pen);
    item->QGraphicsItem::setOpacity(opacity);
    item->setItemStyle(m_toolStyle);
    return stack(item, this);
}

Image *Document::createImage(const QPixmap &picture, double opacity, int cacheKey)
{
    // The key is what addShape later hands to the workbook to fetch the picture's bytes, should
    // the image still need its picture then.
    auto *item = new Image(nextItemId(), picture, cacheKey, nullptr);
    item->QGraphicsItem::setOpacity(opacity);
    return stack(item, this);
}

// ---- Modes and tools ----

QGraphicsView *Document::view() const
{
    // With several views there is no single one whose drag mode could be meant, so callers get
    // null and have to cope with it.
    const QList<QGraphicsView *> all = views();
    return all.size() == 1 ? all.first() : nullptr;
}

void Document::setPointerMode(int mode)
{
    if (mode == m_pointerMode)
        return;
    m_pointerMode = mode;
    // drawForeground paints the pointer in mode 1, so a change of mode has to repaint the slide.
    update();
}

void Document::setSelectMode(bool on)
{
    // Comes before the test for a view, so a polygon in progress is finished even on a slide
    // without one. Without a sole view the drag mode and the selection are then left as they are.
    finishFreehandPolygon();
    update();
    QGraphicsView *v = view();
    if (!v)
        return;
    if (on) {
        v->setDragMode(QGraphicsView::RubberBandDrag);
    } else {
        v->setDragMode(QGraphicsView::NoDrag);
        // Drawing tools start with nothing selected.
        clearSelection();
    }
}

void Document::setTool(int tool, int style)
{
    // Both values are stored before setSelectMode runs. Choosing any tool finishes a freehand
    // polygon in progress, the freehand tool itself included, because setSelectMode does so
    // whatever its argument.
    m_tool = tool;
    m_toolStyle = style;
    setSelectMode(tool == Item::ItemSelect);
    if (tool != Item::ItemFreehandPolygon)
        finishFreehandPolygon();
}

void Document::slotCurrentToolChanged(int tool, int style)
{
    IWhiteboardWindow *window = board();
    if (!window)
        return;
    // Pointer mode ends before the new tool takes effect, and both clearing calls are made before
    // the window is told to leave the mode.
    if (window->isPointerModeOn()) {
        window->sendClearPointers(true);
        window->clearPointers(true);
        window->leavePointerMode();
    }
    clearSelection();
    // Screen capture and picture insertion are single actions, not drawing modes: setTool is not
    // called for them here, so this method leaves the stored tool and style alone. The window's
    // tool settings and fill style are applied in every case.
    if (tool == Item::ItemScreenCapture)
        window->captureScreen();
    else if (tool == Item::ItemImage)
        window->addImage();
    else
        setTool(tool, style);
    window->applyToolSettings(tool);
    window->applyFillStyle(style);
}

void Document::setFreehandPoints(const QPolygon &points)
{
    // The preview and the stored vertices must change together, or the polygon on screen would
    // differ from the one being built.
    m_polygonPreview->setPolygon(QPolygonF(points));
    m_freehandPoints = points;
}

void Document::undoStackIndexChanged(int index)
{
    IWhiteboardWindow *window = board();
    // Commands pushed while a document loads move the index too, but they are not changes by the
    // user.
    if (window && window->isLoadingDocument())
        return;
    // With 5 commands recorded, index 6 or 4 marks the workbook modified. Returning to 5 leaves
    // the flag as it is, since this slot does not clear it, and a count of -1 marks nothing.
    const int recorded = savedCommandCount();
    if (recorded == -1 || index == recorded)
        return;
    if (workbook())
        workbook()->setModified(true);
}

void Document::slotBeforeRedo() {}

// ---- Scene operations ----

void Document::addShape(Item *item)
{
    if (!item)
        return;
    hideHandles();
    // The reservation below skips negative ids and the largest int, for which adding 1 would
    // overflow. An item with id 7 reserves 8.
    item->addToScene(this);
    // The counter goes past the item's id, but never back: an id from a peer, a file or an
    // older command must not be handed out again while a live item has it.
    if (item->id >= 0 && item->id < std::numeric_limits<int>::max())
        reserveItemId(item->id + 1);
    if (item->itemType() == Item::ItemImage && workbook()) {
        // Only a picture not yet shown: one reloaded on every entry would lose its mirror.
        auto *image = static_cast<Image *>(item);
        if (image->needsPicture())
            image->loadPicture(workbook()->imageBytes(image->cacheKey()));
    }
}

void Document::setShapePen(Item *item, const QPen &pen)
{
    if (!item)
        return;
    // The width also becomes the current line width, as a whole number, so recolouring or resizing
    // the pen of one item changes what currentLineWidth reports.
    m_lineWidth = pen.width();
    item->setPen(pen);
    // A new pen width can change the item's extent, so the handles are placed again.
    setItemHandles();
}

void Document::setShapeOpacity(Item *item, double opacity)
{
    if (!item)
        return;
    // Kept as the current opacity as well. No handles are moved, since opacity leaves the geometry
    // alone.
    m_opacity = opacity;
    item->setOpacity(opacity);
}

void Document::selectAll()
{
    // The polygon preview is in the scene while a polygon is being drawn; selecting then would
    // take in unfinished work.
    if (m_polygonPreview->scene() == this)
        return;
    // The list also holds handles and previews that are shown; Qt ignores setSelected on items
    // without the selectable flag.
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all)
        item->setSelected(true);
}

// ---- Foreground ----

void Document::drawForeground(QPainter *painter, const QRectF &exposed)
{
    painter->save();
    // One side different from 0 is enough, so a box dragged purely sideways already shows as a
    // line.
    if (m_tool == Item::ItemText && (m_textBox.width() != 0 || m_textBox.height() != 0)) {
        painter->setOpacity(1.0);
        painter->setPen(QPen(QBrush(Qt::black), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(m_textBox);
    }
    IWhiteboardWindow *window = board();
    if (window && !window->isPresentationPaused() && window->isPresenter()) {
        // The red frame says the slide is shared live.
        painter->setOpacity(1.0);
        painter->setPen(QPen(QBrush(Qt::red), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        // The inset of 2 is half the pen width of 4, so the frame lies wholly inside the slide: on
        // 800 x 600 the rectangle is 796 x 596 at (2,2) and the stroke covers 0 to 4 on the left.
        const QRectF s = sceneRect();
        painter->drawRect(QRectF(s.x() + 2, s.y() + 2, s.width() - 4, s.height() - 4));
    }
    // The origin stands for no position, so nothing is drawn there. The picture's top left corner
    // is placed on the position, scaled to 24 x 24.
    if (m_pointerMode == 1 && m_myPointer != QPointF(0, 0))
        painter->drawImage(QRectF(m_myPointer, QSizeF(24, 24)), m_pointerImage);
    // Restored before the base class paints, so that it gets the painter as it came, without the
    // pens and opacity set here.
    painter->restore();
    GraphicsScene::drawForeground(painter, exposed);
}

} // namespace ZB
