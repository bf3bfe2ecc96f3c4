/*
 * Turns mouse input on a process-diagram slide into symbols, connectors, moves and resizes, each
 * recorded on the undo stack. The tool bar's choice is stored in m_tool and m_style, and the
 * press, move and release handlers branch on it. Between press and release, m_drawingItem or
 * m_previewLine holds the unfinished shape; the release turns it into a command or drops it, then
 * clears both. Resizing runs beside this through the square handles' signals, with m_pressRect and
 * m_pressOffset carrying the state from the click to the release. A selection change places the
 * handles again.
 */
#include "whiteboard/diagram/bpmnscene.h"

#include "whiteboard/model/bpmnshapes.h"
#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/connectorshape.h"
#include "whiteboard/model/itemhandle.h"
#include "whiteboard/stream/wbboard.h"
#include "whiteboard/stream/workbook.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QTextCursor>

#include <cmath>

namespace ZB {

namespace {

// Handle kinds in the order of an item's resize squares (clockwise from the top-left).
constexpr int kHandleKinds[8] = {ItemHandle::HandleTopLeft, ItemHandle::HandleTop, ItemHandle::HandleTopRight,
                                 ItemHandle::HandleRight, ItemHandle::HandleBottomRight, ItemHandle::HandleBottom,
                                 ItemHandle::HandleBottomLeft, ItemHandle::HandleLeft};
// A drawing gesture smaller than this in either direction was a click.
constexpr double kClickSize = 3;

// A corner satisfies two of these four tests: HandleTopLeft is true for both movesLeft and
// movesTop. handleMoved relies on this to treat a corner drag as two independent edge moves.
bool movesLeft(int kind)
{
    return kind == ItemHandle::HandleTopLeft || kind == ItemHandle::HandleBottomLeft || kind == ItemHandle::HandleLeft;
}
bool movesRight(int kind)
{
    return kind == ItemHandle::HandleTopRight || kind == ItemHandle::HandleBottomRight || kind == ItemHandle::HandleRight;
}
bool movesTop(int kind)
{
    return kind == ItemHandle::HandleTopLeft || kind == ItemHandle::HandleTopRight || kind == ItemHandle::HandleTop;
}
bool movesBottom(int kind)
{
    return kind == ItemHandle::HandleBottomLeft || kind == ItemHandle::HandleBottomRight
        || kind == ItemHandle::HandleBottom;
}

} // namespace

BpmnScene::BpmnScene(IWhiteboardWindow *board, IWorkbook *workbook, int slideId, const QRectF &rect, QObject *toolBar)
    : GraphicsScene(board, workbook, slideId, rect)
{
    // Handle i takes kind kHandleKinds[i], and setItemHandles later gives it resize square i.
    // Changing one order without the other would make a square drag the wrong edge.
    for (int i = 0; i < 8; ++i) {
        m_handles[i] = new ItemHandle(this, kHandleKinds[i], ItemHandle::HandleShapeSquare);
        connect(m_handles[i], &ItemHandle::handleMoved, this, &BpmnScene::handleMoved);
        connect(m_handles[i], &ItemHandle::handleReleased, this, &BpmnScene::handleReleased);
        connect(m_handles[i], &ItemHandle::handleClicked, this, &BpmnScene::handleClicked);
    }
    hideHandles();
    // A null or different object fails the cast; the slide then keeps the select tool until
    // slotCurrentToolChanged is called some other way.
    if (auto *bar = qobject_cast<BpmnToolBar *>(toolBar)) {
        connect(bar, &BpmnToolBar::signalCurrentToolChanged, this,
                [this](Item::EItem tool, Item::EItemStyle style) { slotCurrentToolChanged(tool, style); });
    }
    connect(this, &QGraphicsScene::selectionChanged, this, &BpmnScene::slotSelectionChanged);
}

BpmnScene::~BpmnScene()
{
    // A symbol still being drawn belongs to no command: the scene's items go with the scene.
    m_drawingItem = nullptr;
    // Deleting a graphics item also takes it off its scene, so the base destructor does not meet
    // it again.
    delete m_previewLine;
    m_previewLine = nullptr;
    // The selection change that clearing the slide causes must not reach handles already gone.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &BpmnScene::slotSelectionChanged);
}

Item *BpmnScene::toItem(QGraphicsItem *item) const
{
    // Texts enter every kind of slide; they must be found like the diagram items.
    if (BpmnItem *diagramItem = BpmnItem::fromGraphics(item))
        return diagramItem;
    return GraphicsScene::toItem(item);
}

ItemHandle *BpmnScene::handle(int kind) const
{
    for (ItemHandle *h : m_handles) {
        if (h->handleType() == kind)
            return h;
    }
    return nullptr;
}

QGraphicsView *BpmnScene::singleView() const
{
    const QList<QGraphicsView *> all = views();
    return all.size() == 1 ? all.first() : nullptr;
}

void BpmnScene::addHandlesToScene()
{
    hideHandles();
    for (ItemHandle *h : m_handles) {
        if (h->scene() != this)
            addItem(h);
    }
}

// Empties the rectangles instead of taking the handles off the scene, so setItemHandles can show
// them again just by giving them a rectangle.
void BpmnScene::hideHandles()
{
    for (ItemHandle *h : m_handles)
        h->setRect(QRectF());
}

void BpmnScene::setShapeText(Item *item, const QString &text)
{
    if (auto *symbol = dynamic_cast<BpmnItem *>(item))
        symbol->setLabelText(text);
}

void BpmnScene::slotCurrentToolChanged(int tool, int style)
{
    // Stored before the view is looked up: the choice counts for the next press even when the
    // slide has no view, or several.
    m_tool = tool;
    m_style = style;
    QGraphicsView *view = singleView();
    if (!view)
        return;
    if (tool == Item::ItemSelect) {
        view->setDragMode(QGraphicsView::RubberBandDrag);
    } else {
        // With a shape tool the drag must size the symbol, so the view's rubber band is turned
        // off. Clearing the selection also hides the resize handles, by way of
        // slotSelectionChanged.
        view->setDragMode(QGraphicsView::NoDrag);
        clearSelection();
    }
}

Item *BpmnScene::singleSelected() const
{
    const QList<QGraphicsItem *> selected = selectedItems();
    return selected.size() == 1 ? toItem(selected.first()) : nullptr;
}

// The coordinates lose their fraction before snapping, towards zero: 12.9 is snapped as 12 and
// -12.9 as -12. With the grid off the point comes back unchanged, fraction included.
QPointF BpmnScene::snapped(const QPointF &p) const
{
    if (!snapToGrid())
        return p;
    return QPointF(snapValue(int(p.x()), kGrid), snapValue(int(p.y()), kGrid));
}

void BpmnScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_tool == Item::ItemSelect) {
        // The base class goes first because the press itself can change the selection. The
        // positions saved afterwards then belong to the items this drag will move, and the release
        // compares against them.
        QGraphicsScene::mousePressEvent(event);
        for (QGraphicsItem *graphics : selectedItems()) {
            if (Item *item = toItem(graphics))
                item->setSavedPos(item->pos());
        }
    } else {
        createShape(m_tool, m_style, event->scenePos());
        // The view keeps the gesture (moves and the release) only for an accepted press.
        event->accept();
    }
    setFocus(Qt::OtherFocusReason);
}

// Symbols start with an empty rectangle and are sized by mouseMoveEvent, which reads the press
// position from the event; the point passed in serves only the connector preview.
void BpmnScene::createShape(int tool, int style, const QPointF &at)
{
    switch (tool) {
    case Item::ItemEventCircle:
        m_drawingItem = new EventCircle(nextItemId(), style, this, QRectF());
        break;
    case Item::ItemActivityRect:
        m_drawingItem = new ActivityRect(nextItemId(), style, this, QRectF());
        break;
    case Item::ItemGatewayDiamond:
        m_drawingItem = new GatewayDiamond(nextItemId(), style, this, QRectF());
        break;
    case Item::ItemArtefact:
        m_drawingItem = new Artefact(nextItemId(), style, this, QRectF());
        break;
    case Item::ItemConnectorShape:
        delete m_previewLine;
        m_previewLine = new QGraphicsLineItem(QLineF(at, at));
        addItem(m_previewLine);
        // The preview is a plain line without an item id, so it skips addToScene below. The real
        // connector is made at the release, once both ends are known.
        return;
    default:
        return;
    }
    // On the slide while it is drawn; its add command follows at the release, with the final
    // geometry.
    m_drawingItem->addToScene(this);
}

void BpmnScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Nothing is being drawn, or the tool went back to select in the middle of a gesture: the base
    // class handles the move. Snapping the event's position first makes dragged items follow the
    // grid.
    if ((!m_drawingItem && !m_previewLine) || m_tool == Item::ItemSelect) {
        if (snapToGrid())
            event->setScenePos(snapped(event->scenePos()));
        QGraphicsScene::mouseMoveEvent(event);
        // The handles are separate scene items, so they have to be placed again while their item
        // moves.
        if (!selectedItems().isEmpty())
            setItemHandles();
        return;
    }
    const QPointF d = event->buttonDownScenePos(Qt::LeftButton);
    const QPointF c = event->scenePos();
    if (m_previewLine && m_tool == Item::ItemConnectorShape) {
        m_previewLine->setLine(QLineF(m_previewLine->line().p1(), c));
        return;
    }
    // Only a preview line is left here, which happens when the tool changed from connector to
    // another shape during the drag.
    if (!m_drawingItem)
        return;
    // Dragging left or up gives a negative width or height. That is kept while drawing; the
    // release normalizes its copy before testing the size.
    QRectF r(d.x(), d.y(), c.x() - d.x(), c.y() - d.y());
    // Gateways and events stay square: the horizontal drag alone decides the size, and a drag to
    // the left also makes the height negative.
    if (m_tool == Item::ItemGatewayDiamond || m_tool == Item::ItemEventCircle)
        r.setHeight(r.width());
    if (snapToGrid()) {
        // Snaps the starting corner while holding the opposite one, then snaps that too. For a
        // press at x 12 and the pointer at 47 the width is 35; if the corner snaps to 10, the
        // width becomes 35 - (10 - 12) = 37, so the far edge is still at 47 before its own snap.
        const QPointF corner = snapped(r.topLeft());
        r.setWidth(r.width() - (corner.x() - r.x()));
        r.setHeight(r.height() - (corner.y() - r.y()));
        r.moveTopLeft(corner);
        const QPointF far = snapped(QPointF(r.x() + r.width(), r.y() + r.height()));
        r.setWidth(far.x() - r.x());
        r.setHeight(far.y() - r.y());
    }
    m_drawingItem->setRect(r);
}

void BpmnScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_drawingItem) {
        // Whatever tool is current now: a symbol on the slide belongs to a command.
        const QRectF r = m_drawingItem->rect().normalized();
        // One short side is enough to count as a click, so a 40 by 2 drag does too. The symbol
        // then gets the default size centred on the pointer: a click at (200, 100) gives a 75 by
        // 75 rectangle starting at (162.5, 62.5).
        if (r.width() < kClickSize || r.height() < kClickSize) {
            const QPointF c = event->scenePos();
            m_drawingItem->setRect(QRectF(c.x() - m_defaultItemSize.width() / 2, c.y() - m_defaultItemSize.height() / 2,
                                          m_defaultItemSize.width(), m_defaultItemSize.height()));
        }
        // From here on the command owns the symbol.
        undoStack()->push(new AddShapeCommand(this, m_drawingItem, true, undoStack()->count()));
    } else if (m_tool == Item::ItemConnectorShape && m_previewLine) {
        // The line ends where the last move event left it. The preview is still on the slide
        // during createConnector, which is why connectorEndAt has to skip it.
        const QLineF line = m_previewLine->line();
        createConnector(line.p1(), line.p2());
    } else if (m_tool == Item::ItemSelect) {
        for (QGraphicsItem *graphics : selectedItems()) {
            Item *item = toItem(graphics);
            if (!item)
                continue;
            const QPointF saved = item->savedPos().toPointF();
            const QPointF now = item->pos();
            // Each item that moved gets its own command, so dragging three symbols records three;
            // a click without movement records none. Because the comparison is negated, a
            // coordinate that is not a number counts as moved.
            if (!(std::abs(saved.x() - now.x()) <= 1e-12) || !(std::abs(saved.y() - now.y()) <= 1e-12)) {
                undoStack()->push(new MoveShapeCommand(this, item, saved, now, true, undoStack()->count()));
            }
        }
    }
    // Runs for every tool, so a preview left over from a tool change or a failed connection
    // disappears as well.
    if (m_previewLine) {
        removeItem(m_previewLine);
        delete m_previewLine;
    }
    m_previewLine = nullptr;
    m_drawingItem = nullptr;
    QGraphicsScene::mouseReleaseEvent(event);
}

// The topmost graphic other than the preview line decides. If it is a connector the result is
// null, even when a symbol lies beneath it; the search does not go deeper.
Item *BpmnScene::connectorEndAt(const QPointF &at) const
{
    const QList<QGraphicsItem *> under = items(at, Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem *graphics : under) {
        if (graphics == m_previewLine)
            continue;
        // A label stands for its symbol.
        QGraphicsItem *owner = graphics->parentItem() ? graphics->parentItem() : graphics;
        Item *item = toItem(owner);
        if (!item || item->itemType() == Item::ItemConnectorShape)
            return nullptr;
        return item;
    }
    return nullptr;
}

void BpmnScene::createConnector(const QPointF &from, const QPointF &to)
{
    Item *start = connectorEndAt(from);
    Item *end = connectorEndAt(to);
    // A line that misses a symbol at either end, or starts and ends on the same one, leaves no
    // connector and no command.
    if (!start || !end || start == end)
        return;
    auto *connector = new ConnectorShape(nextItemId(), m_style, start, end, this);
    // Both symbols must list the connector, since removeShapes finds the connectors to take along
    // through these lists. The position is computed before the push, so the command receives a
    // connector already laid out.
    start->addConnector(connector);
    end->addConnector(connector);
    connector->updatePosition();
    undoStack()->push(new AddShapeCommand(this, connector, true, undoStack()->count()));
}

// Collects first and pushes afterwards, because the commands change the slide. Removing an
// activity with two connectors pushes three commands, connectors first; undoing them in reverse
// brings the activity back before the connectors that need it.
void BpmnScene::removeShapes(const QList<Item *> &items)
{
    QList<Item *> connectors;
    QList<Item *> others;
    for (Item *item : items) {
        auto *graphics = dynamic_cast<QGraphicsItem *>(item);
        if (!graphics || graphics->scene() != this)
            continue;
        if (item->itemType() == Item::ItemConnectorShape) {
            if (!connectors.contains(item))
                connectors << item;
            continue;
        }
        others << item;
        if (auto *symbol = dynamic_cast<BpmnItem *>(item)) {
            for (ConnectorShape *connector : symbol->connectors()) {
                // A symbol's list can name connectors that are not on this slide, and a connector
                // between two removed symbols turns up twice. Both cases are filtered here.
                if (connector->scene() == this && !connectors.contains(connector))
                    connectors << connector;
            }
        }
    }
    for (Item *item : connectors + others)
        undoStack()->push(new RemoveShapeCommand(this, item, true, undoStack()->index()));
}

void BpmnScene::labelEdited(Item *symbol, const QString &oldText, const QString &newText)
{
    if (!symbol || oldText == newText)
        return;
    undoStack()->push(new SetShapeTextCommand(this, symbol, oldText, newText, true, undoStack()->index()));
}

void BpmnScene::setItemHandles()
{
    // Handles appear only for a single selected item that offers exactly eight squares; anything
    // else hides them all.
    Item *item = singleSelected();
    const QList<QRectF> squares = item ? item->resizeHandleRects() : QList<QRectF>();
    auto *graphics = dynamic_cast<QGraphicsItem *>(item);
    if (!item || !graphics || squares.size() != 8) {
        hideHandles();
    } else {
        for (int i = 0; i < 8; ++i)
            m_handles[i]->setHandleRect(graphics->mapToScene(squares.at(i)).boundingRect(), 0);
    }
    update();
}

void BpmnScene::slotSelectionChanged()
{
    // A text item keeps its highlighted characters after losing the focus, so the highlight is
    // cleared in every label on the slide. The type test is what makes the static_cast below
    // valid.
    for (QGraphicsItem *graphics : items()) {
        for (QGraphicsItem *child : graphics->childItems()) {
            if (child->type() != QGraphicsTextItem::Type)
                continue;
            auto *text = static_cast<QGraphicsTextItem *>(child);
            QTextCursor cursor = text->textCursor();
            cursor.clearSelection();
            text->setTextCursor(cursor);
        }
    }
    setItemHandles();
}

// Gives the corner or side middle that a handle stands for, in the coordinates of the rectangle.
// For a rectangle at (10, 20) of 100 by 50, HandleRight gives (110, 45). An unknown kind gives the
// origin.
QPointF BpmnScene::anchorOf(int kind, const QRectF &r)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    switch (kind) {
    case ItemHandle::HandleTopLeft:
        return {x, y};
    case ItemHandle::HandleTop:
        return {x + w / 2, y};
    case ItemHandle::HandleTopRight:
        return {x + w, y};
    case ItemHandle::HandleRight:
        return {x + w, y + h / 2};
    case ItemHandle::HandleBottomRight:
        return {x + w, y + h};
    case ItemHandle::HandleBottom:
        return {x + w / 2, y + h};
    case ItemHandle::HandleBottomLeft:
        return {x, y + h};
    case ItemHandle::HandleLeft:
        return {x, y + h / 2};
    default:
        return {};
    }
}

void BpmnScene::handleClicked(QGraphicsSceneMouseEvent *event)
{
    // All eight handles share these slots, and sender() tells which one is meant. It is null
    // outside a signal, so a direct call returns here.
    auto *h = qobject_cast<ItemHandle *>(sender());
    if (!h || selectedItems().size() != 1)
        return;
    Item *item = singleSelected();
    auto *graphics = dynamic_cast<QGraphicsItem *>(item);
    if (!item || !graphics)
        return;
    // Remembers the geometry for the undo command and how far from the anchor the handle was
    // caught: a corner at (200, 150) pressed at (203, 152) gives the offset (3, 2), which
    // handleMoved subtracts.
    m_pressRect = item->rect();
    m_pressOffset = event->scenePos() - graphics->mapToScene(anchorOf(h->handleType(), m_pressRect));
}

void BpmnScene::handleMoved(QGraphicsSceneMouseEvent *event)
{
    auto *h = qobject_cast<ItemHandle *>(sender());
    if (!h || selectedItems().size() != 1)
        return;
    Item *item = singleSelected();
    auto *graphics = dynamic_cast<QGraphicsItem *>(item);
    if (item && graphics) {
        const int kind = h->handleType();
        QRectF r = item->rect();
        const QRectF c = r;
        const QPointF m = graphics->mapFromScene(event->scenePos());
        const double p = item->pen().widthF() / 2;
        auto snap = [this](double v) { return snapToGrid() ? double(snapValue(int(v), kGrid)) : v; };
        // One flag serves both axes, so a corner drag that fails on one of them changes neither.
        // The dragged edge may pass the opposite one by less than 2: with the left edge at 100, a
        // right edge at 99 is accepted and one at 97 is refused.
        bool allowed = true;
        if (movesRight(kind)) {
            // Half the pen width and the grab offset are taken off before snapping. With a pen of
            // width 2 and an offset of 3, a pointer at 203 puts the edge at 203 - 1 - 3 = 199 when
            // the grid is off.
            const double right = snap(m.x() - p - m_pressOffset.x());
            r.setWidth(right - r.x());
            allowed = allowed && right + 2 > c.x();
        }
        if (movesBottom(kind)) {
            const double bottom = snap(m.y() - p - m_pressOffset.y());
            r.setHeight(bottom - r.y());
            allowed = allowed && bottom + 2 > c.y();
        }
        if (movesLeft(kind)) {
            const double left = snap(m.x() + p - m_pressOffset.x());
            // setLeft and setTop keep the opposite edge in place and change the size, whereas the
            // right and bottom cases set the size and keep the origin.
            r.setLeft(left);
            allowed = allowed && left - 2 < c.x() + c.width();
        }
        if (movesTop(kind)) {
            const double top = snap(m.y() + p - m_pressOffset.y());
            r.setTop(top);
            allowed = allowed && top - 2 < c.y() + c.height();
        }
        // Applied directly, without a command: the whole drag becomes one undo step in
        // handleReleased.
        if (allowed)
            item->setRect(r);
    }
    setItemHandles();
}

void BpmnScene::handleReleased(QGraphicsSceneMouseEvent *)
{
    auto *h = qobject_cast<ItemHandle *>(sender());
    Item *item = h && selectedItems().size() == 1 ? singleSelected() : nullptr;
    if (item) {
        const QRectF now = item->rect();
        // Compares sizes only, so a handle that was clicked but not dragged records nothing.
        if (m_pressRect.width() != now.width() || m_pressRect.height() != now.height())
            undoStack()->push(new SetShapeRectCommand(this, item, m_pressRect, now, true, undoStack()->index()));
    }
    m_pressRect = QRectF(0, 0, 0, 0);
    m_pressOffset = QPointF();
}

std::pair<GraphicsScene *, GraphicsView *> BpmnScene::makeSlide(IWbBoard *board, Workbook *workbook, int slideId,
                                                                const QRectF &rect)
{
    IWhiteboardWindow *services = board ? board->slideServices() : nullptr;
    // The tool bar has to exist before the scene, whose constructor connects to it. The workbook
    // is its parent and so deletes it.
    auto *toolBar = new BpmnToolBar(workbook);
    toolBar->hide();
    auto *scene = new BpmnScene(services, workbook, slideId, rect, toolBar);
    return {scene, new BpmnView(services, workbook, scene)};
}

BpmnView::BpmnView(IWhiteboardWindow *board, IWorkbook *workbook, BpmnScene *scene)
    : GraphicsView(board, workbook, scene, tr("BPMN Slide")), m_scene(scene)
{
}

} // namespace ZB
