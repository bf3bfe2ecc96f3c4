// Selection handles: eight resize grips, a rotate grip and point grips around the one selected
// item. Dragging a grip changes the item live; the release records the whole drag as one command.

#include "whiteboard/model/document.h"

#include "whiteboard/model/itemhandle.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QToolTip>

#include <cmath>

namespace ZB {

namespace {

// Used to find the vertex or line end a point grip stands on. The small tolerance allows for
// rounding when a square's centre is calculated from the point.
bool near(const QPointF &a, const QPointF &b)
{
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
}

// Resize-handle kinds in the order of Item::resizeHandleRects (clockwise from the top-left).
constexpr int kSquareOrder[8] = {ItemHandle::HandleTopLeft,     ItemHandle::HandleTop,
                                 ItemHandle::HandleTopRight,    ItemHandle::HandleRight,
                                 ItemHandle::HandleBottomRight, ItemHandle::HandleBottom,
                                 ItemHandle::HandleBottomLeft,  ItemHandle::HandleLeft};

} // namespace

// Returns null for a kind that is not in the list. setItemHandles passes the result on without a
// test, so m_resizeHandles must hold all eight resize kinds.
ItemHandle *Document::resizeHandle(int kind) const
{
    for (const auto &handle : m_resizeHandles)
        if (handle->handleType() == kind)
            return handle.get();
    return nullptr;
}

// Null when nothing or more than one item is selected, so callers use it to rule out groups as
// well as an empty selection.
Item *Document::singleSelectedItem() const
{
    const QList<QGraphicsItem *> chosen = selectedItems();
    return chosen.size() == 1 ? toItem(chosen.first()) : nullptr;
}

// The square is in the item's own coordinates, while the grips are placed in scene coordinates. A
// rotated square maps to a tilted polygon, so its upright bounding box is used: a 10 by 10 square
// turned by 45 degrees gives about 14.1 by 14.1.
void Document::placeOnSquare(ItemHandle *handle, Item *item, const QRectF &square)
{
    auto *graphics = dynamic_cast<QGraphicsItem *>(item);
    const QRectF onSlide = graphics ? graphics->mapToScene(square).boundingRect() : square;
    handle->setHandleRect(onSlide, 0.0);
}

// The fixed grips stay in the scene with empty rectangles instead of being removed, so showing
// them again just means placing them. Point grips are not touched here; purgeRemovedShapes drops
// those.
void Document::hideHandles()
{
    m_rotateHandle->setHandleRect(QRectF(0, 0, 0, 0), 0.0);
    m_rotateHandle->setRect(QRectF(0, 0, 0, 0));
    m_rotateHandle->setAnchorPoint(QPointF(0, 0));
    for (auto &handle : m_resizeHandles) {
        handle->setHandleRect(QRectF(0, 0, 0, 0), 0.0);
        handle->setRect(QRectF(0, 0, 0, 0));
    }
}

void Document::addHandlesToScene()
{
    hideHandles();
    // The test makes repeated calls harmless and puts the grips back if they have been taken out
    // of the scene.
    if (m_rotateHandle->scene() != this)
        addItem(m_rotateHandle.get());
    for (auto &handle : m_resizeHandles)
        if (handle->scene() != this)
            addItem(handle.get());
}

// Destroying the grips also takes them out of the scene, as Qt does for any graphics item. A grip
// in mid-drag would be destroyed too, which is why setPointHandles reuses the grips when their
// number is unchanged.
void Document::purgeRemovedShapes()
{
    m_pointHandles.clear();
}

// Brings the grips into line with the selection and the item's geometry, so it has to run after
// each change to either. It places the fixed grips itself and leaves the point grips to
// setPointHandles.
void Document::setItemHandles()
{
    Item *item = singleSelectedItem();
    if (selectedItems().size() != 1 || m_tool != Item::ItemSelect || !item) {
        // With the text tool the grips are left as they are. With other tools they are hidden when
        // there is no single item to edit.
        if (m_tool != Item::ItemText) {
            setPointHandles();
            hideHandles();
        }
        update();
        return;
    }
    const QList<QRectF> squares = item->resizeHandleRects();
    if (squares.size() == 8) {
        for (int i = 0; i < 8; ++i)
            placeOnSquare(resizeHandle(kSquareOrder[i]), item, squares.at(i));
    } else if (squares.size() == 1) {
        // An item with one square is resized by the right grip alone. The others are hidden first
        // because they may still stand around the item selected before.
        hideHandles();
        placeOnSquare(resizeHandle(ItemHandle::HandleRight), item, squares.first());
    } else {
        hideHandles();
    }
    // This must follow the branches above, since hideHandles also empties the rotate grip.
    placeOnSquare(m_rotateHandle.get(), item, item->rotateHandleRect());
    const QRectF outline = item->outlineRect();
    // The anchor is the middle of the outline's top edge, mapped to the scene so that it follows a
    // rotated item.
    if (auto *graphics = dynamic_cast<QGraphicsItem *>(item))
        m_rotateHandle->setAnchorPoint(
            graphics->mapToScene(QPointF(outline.x() + outline.width() / 2, outline.y())));
    setPointHandles();
    update();
}

void Document::setPointHandles()
{
    Item *item = singleSelectedItem();
    if (selectedItems().size() != 1 || !item) {
        purgeRemovedShapes();
        return;
    }
    const QList<QRectF> squares = item->pointHandleRects();
    // With the same number of points the existing grips are moved instead of rebuilt. During a
    // drag, handleMoved gets here through setItemHandles, and a rebuild would delete the very grip
    // that sent the signal.
    if (size_t(squares.size()) == m_pointHandles.size()) {
        for (qsizetype i = 0; i < squares.size(); ++i) {
            placeOnSquare(m_pointHandles[size_t(i)].get(), item, squares.at(i));
            m_pointHandles[size_t(i)]->setAnchorPoint(squares.at(i).center());
        }
        return;
    }
    purgeRemovedShapes();
    for (const QRectF &square : squares) {
        auto handle = std::make_unique<ItemHandle>(this, ItemHandle::HandlePoint,
                                                   ItemHandle::HandleShapeEllipse);
        placeOnSquare(handle.get(), item, square);
        // The anchor stays in item coordinates, unlike the rotate grip's. handleMoved compares it
        // with the item's vertices to learn which one this grip belongs to.
        handle->setAnchorPoint(square.center());
        handle->setPen(QPen(Qt::black));
        connect(handle.get(), &ItemHandle::handleMoved, this, &Document::handleMoved);
        connect(handle.get(), &ItemHandle::handleReleased, this, &Document::handleReleased);
        connect(handle.get(), &ItemHandle::handleClicked, this, &Document::handleClicked);
        m_pointHandles.push_back(std::move(handle));
    }
}

// Records the state before the drag, which handleReleased needs as the old value of its command.
// Rotate grips store the angle, point grips the line or polygon, and resize grips the rectangle,
// the undo state and the grab offset.
void Document::handleClicked(QGraphicsSceneMouseEvent *event)
{
    auto *handle = qobject_cast<ItemHandle *>(sender());
    Item *item = singleSelectedItem();
    if (!handle || !item || !event)
        return;
    const QRectF r = item->rect();
    const int kind = handle->handleType();
    if (kind == ItemHandle::HandleRotate) {
        m_rotating = true;
        m_startRotation = item->rotation();
        return;
    }
    if (kind == ItemHandle::HandlePoint) {
        if (item->itemType() == Item::ItemLine)
            m_handleStartLine = static_cast<Line *>(item)->line();
        else if (item->itemType() == Item::ItemArrowLine)
            m_handleStartLine = static_cast<ArrowLine *>(item)->line();
        else if (item->itemType() == Item::ItemPolygon)
            m_handleStartPolygon = static_cast<Polygon *>(item)->polygon();
        return;
    }
    QPointF grip;
    switch (kind) {
    case ItemHandle::HandleTopLeft: grip = QPointF(r.x(), r.y()); break;
    case ItemHandle::HandleTop: grip = QPointF(r.x() + r.width() / 2, r.y()); break;
    case ItemHandle::HandleTopRight: grip = QPointF(r.x() + r.width(), r.y()); break;
    case ItemHandle::HandleRight: grip = QPointF(r.x() + r.width(), r.y() + r.height() / 2); break;
    case ItemHandle::HandleBottomRight: grip = QPointF(r.x() + r.width(), r.y() + r.height()); break;
    case ItemHandle::HandleBottom: grip = QPointF(r.x() + r.width() / 2, r.y() + r.height()); break;
    case ItemHandle::HandleBottomLeft: grip = QPointF(r.x(), r.y() + r.height()); break;
    case ItemHandle::HandleLeft: grip = QPointF(r.x(), r.y() + r.height() / 2); break;
    default: return;
    }
    m_handleStartRect = r;
    m_handleStartState = item->undoState();
    auto *graphics = dynamic_cast<QGraphicsItem *>(item);
    // The offset is how far from the grip point the mouse went down, and handleMoved subtracts it
    // so that the edge does not jump. A grip at (100, 50) pressed at (103, 52) gives (3, 2).
    m_grabOffset = event->scenePos() - (graphics ? graphics->mapToScene(grip) : grip);
}

// Changes the item directly, without a command, so a drag does not fill the history with steps.
// Resizing builds a new rectangle and applies it at the end if accepted; rotation and point grips
// change the item inside their own cases.
void Document::handleMoved(QGraphicsSceneMouseEvent *event)
{
    auto *handle = qobject_cast<ItemHandle *>(sender());
    Item *item = singleSelectedItem();
    auto *graphics = dynamic_cast<QGraphicsItem *>(item);
    if (!handle || !item || !graphics || !event) {
        setItemHandles();
        return;
    }
    const QRectF r = item->rect();
    const QPointF p = graphics->mapFromScene(event->scenePos());
    const QPointF g = m_grabOffset;
    const double pw = item->pen().widthF();
    const bool snapping = snapToGrid();
    // With snapping on, the value is cut to a whole number before it goes to the grid. Otherwise
    // it passes through unchanged.
    auto snap = [snapping](double v) {
        return snapping ? double(snapValue(int(v), kGrid)) : v;
    };
    const int kind = handle->handleType();
    QRectF n = r;
    bool accepted = false;
    switch (kind) {
    case ItemHandle::HandleBottomRight: {
        // With the pointer at 203, a pen of 4, an offset of 3 and no snapping, the right edge is
        // 203 - 2 - 3 = 198. A rectangle starting at 50 then becomes 148 wide.
        const double right = snap(p.x() - pw / 2 - g.x()), bottom = snap(p.y() - pw / 2 - g.y());
        n.setWidth(right - r.x());
        n.setHeight(bottom - r.y());
        // Sizes down to just above -2 are let through. Beyond that the rectangle keeps its last
        // accepted size, so the drag cannot turn it far inside out.
        accepted = n.width() > -2 && n.height() > -2;
        break;
    }
    case ItemHandle::HandleBottomLeft: {
        const double left = snap(p.x() + pw / 2 - g.x()), bottom = snap(p.y() - pw / 2 - g.y());
        // The width changes by as much as the left edge moves, which holds the right edge still.
        // From x = 50 and width 100, a left edge at 30 gives width 120, and the right edge stays
        // at 150.
        n = QRectF(left, r.y(), r.width() - (left - r.x()), bottom - r.y());
        accepted = left - 2 < r.x() + r.width() && n.height() > -2;
        break;
    }
    case ItemHandle::HandleTopLeft: {
        const double left = snap(p.x() + pw / 2 - g.x()), top = snap(p.y() + pw / 2 - g.y());
        n = QRectF(left, top, r.width() - (left - r.x()), r.height() - (top - r.y()));
        accepted = left - 2 < r.x() + r.width() && top - 2 < r.y() + r.height();
        break;
    }
    case ItemHandle::HandleTopRight: {
        const double right = snap(p.x() - pw / 2 - g.x()), top = snap(p.y() + pw / 2 - g.y());
        n = QRectF(r.x(), top, right - r.x(), r.height() - (top - r.y()));
        accepted = n.width() > -2 && top - 2 < r.y() + r.height();
        break;
    }
    case ItemHandle::HandleRight: {
        const double right = snap(p.x() + pw / 2 - g.x());
        n.setWidth(right - r.x());
        accepted = n.width() > -2;
        break;
    }
    case ItemHandle::HandleLeft: {
        const double left = snap(p.x() + pw / 2 - g.x());
        n = QRectF(left, r.y(), r.width() - (left - r.x()), r.height());
        accepted = left - 2 < r.x() + r.width();
        break;
    }
    case ItemHandle::HandleTop: {
        const double top = snap(p.y() + pw / 2 - g.y());
        n = QRectF(r.x(), top, r.width(), r.height() - (top - r.y()));
        accepted = top - 2 < r.y() + r.height();
        break;
    }
    case ItemHandle::HandleBottom: {
        const double bottom = snap(p.y() - pw / 2 - g.y());
        n.setHeight(bottom - r.y());
        accepted = n.height() > -2;
        break;
    }
    case ItemHandle::HandleRotate: {
        const QPointF c(r.x() + r.width() / 2 + item->pos().x(),
                        r.y() + r.height() / 2 + item->pos().y());
        const QPointF m = event->scenePos();
        // Qt measures angles counterclockwise from the right. A pointer straight above the centre
        // gives 270 + 90 = 360, hence a rotation of 0, and one to the right gives 180 + 90 = 270,
        // hence 90 degrees clockwise.
        const double A = QLineF(m, c).angle() + 90.0;
        double a = std::round(A);
        if (event->modifiers() & Qt::ShiftModifier)
            a = std::round(A / 15.0) * 15.0;
        // The centre is mapped to the scene before and after the turn, and the position is shifted
        // by the difference. The item thus turns about its visible centre even if its transform
        // origin lies elsewhere.
        const QPointF centreBefore = graphics->mapToScene(r.center());
        item->setRotation(360.0 - a);
        const QPointF centreAfter = graphics->mapToScene(r.center());
        item->setPos(item->pos() + (centreBefore - centreAfter));
        m_rotationPos = item->pos();
        // A can reach almost 450, so 360 - a may be negative. For 400 the label shows 720 - 400 =
        // 320 rather than -40.
        const int shown = std::round(A) <= 360 ? int(360 - a) : int(720 - a);
        QGraphicsView *v = firstView();
        if (v) {
            const QRectF handleRect = item->rotateHandleRect();
            const QPoint local(int(std::lround(handleRect.right())) + int(std::lround(item->pos().x())),
                               int(std::lround(handleRect.bottom())) + int(std::lround(item->pos().y())));
            QToolTip::showText(v->viewport()->mapToGlobal(v->mapFromScene(local)),
                               QStringLiteral("%1\u00B0").arg(shown));
        }
        break;
    }
    case ItemHandle::HandlePoint: {
        const QPointF moved(snap(p.x()), snap(p.y()));
        const QPointF anchor = handle->anchorPoint();
        if (item->itemType() == Item::ItemPolygon) {
            auto *polygon = static_cast<Polygon *>(item);
            QPolygonF points = polygon->polygon();
            // The vertex is found by the grip's anchor, and the search stops at the first match,
            // so of two vertices in the same spot one moves. setItemHandles below renews the
            // anchor, without which the next move would no longer find the vertex.
            for (QPointF &vertex : points)
                if (near(vertex, anchor)) {
                    vertex = moved;
                    polygon->setPolygon(points);
                    break;
                }
        } else if (item->itemType() == Item::ItemLine || item->itemType() == Item::ItemArrowLine) {
            QLineF l = item->itemType() == Item::ItemLine ? static_cast<Line *>(item)->line()
                                                          : static_cast<ArrowLine *>(item)->line();
            // If both ends lie in the same spot, the first one moves.
            if (near(anchor, l.p1()))
                l.setP1(moved);
            else if (near(anchor, l.p2()))
                l.setP2(moved);
            if (item->itemType() == Item::ItemLine)
                static_cast<Line *>(item)->setLine(l);
            else
                static_cast<ArrowLine *>(item)->setLine(l);
        }
        break;
    }
    default:
        break;
    }
    if (accepted)
        item->setRect(n);
    setItemHandles();
}

// The item already has its final geometry here, so the command is given the state saved by
// handleClicked as the old value and the current one as the new.
void Document::handleReleased(QGraphicsSceneMouseEvent *)
{
    auto *handle = qobject_cast<ItemHandle *>(sender());
    Item *item = singleSelectedItem();
    if (handle && item) {
        const int kind = handle->handleType();
        if (kind == ItemHandle::HandleRotate) {
            if (m_startRotation != item->rotation())
                pushRotation(item, m_startRotation, item->rotation(), m_rotationPos, item->pos());
        } else if (kind == ItemHandle::HandlePoint) {
            if (item->itemType() == Item::ItemLine)
                pushLine(item, m_handleStartLine, static_cast<Line *>(item)->line());
            else if (item->itemType() == Item::ItemArrowLine)
                pushLine(item, m_handleStartLine, static_cast<ArrowLine *>(item)->line());
            else if (item->itemType() == Item::ItemPolygon)
                pushPolygon(item, m_handleStartPolygon, static_cast<Polygon *>(item)->polygon());
        } else {
            const QRectF now = item->rect();
            // A resize grip that was clicked but not dragged leaves both sizes equal, and nothing
            // is recorded.
            if (now.width() != m_handleStartRect.width()
                || now.height() != m_handleStartRect.height())
                pushRect(item, m_handleStartRect, now, m_handleStartState);
        }
    }
    // The saved state is cleared even when no command was pushed or the item is gone, so the next
    // drag cannot pick up old values.
    m_handleStartRect = QRectF();
    m_handleStartState = QVariant();
    m_handleStartLine = QLineF();
    m_handleStartPolygon = QPolygonF();
    m_rotating = false;
    m_rotationPos = QPointF(0, 0);
    m_startRotation = 0.0;
}

} // namespace ZB
