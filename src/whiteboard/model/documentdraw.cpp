// Drawing with the tools: press starts a preview, moves reshape it, the release turns it into an
// item pushed with an add command. The select tool lets the scene select and drag, and records
// each dragged item's move on release.

#include "whiteboard/model/document.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/itemhandle.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

#include <cmath>

namespace ZB {

namespace {

// Halves round away from zero, so 10.5 becomes 11 and -10.5 becomes -11. Press points and preview
// corners are therefore whole scene units.
QPoint rounded(const QPointF &p)
{
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// The comparison is exact, so Ctrl+Shift does not count as Shift here. The rotate grip in
// handleMoved tests the Shift bit alone and does accept such combinations.
bool onlyShift(const QGraphicsSceneMouseEvent *event)
{
    return event->modifiers() == Qt::ShiftModifier;
}

// The line's angle rounded to a multiple of 15 degrees, its length kept.
QLineF roundedAngle(QLineF line)
{
    // QLineF::setAngle keeps the first point and the length and moves the second point. An angle
    // of 52 gives 52 / 15 = 3.47, rounded to 3, so the line turns to 45 degrees.
    line.setAngle(std::round(line.angle() / 15.0) * 15.0);
    return line;
}

// The tolerance absorbs floating point noise, so a click that leaves an item in place does not
// record a move. One differing coordinate is enough.
bool differs(const QPointF &a, const QPointF &b)
{
    return std::fabs(a.x() - b.x()) > 1e-12 || std::fabs(a.y() - b.y()) > 1e-12;
}

// Qt warns when an item is added to a scene it is already in. The test lets callers show a preview
// on any press without tracking whether an earlier gesture left it visible.
void showIn(QGraphicsScene *scene, QGraphicsItem *item)
{
    if (item->scene() != scene)
        scene->addItem(item);
}

// removeItem hands the item back to the caller instead of deleting it, so a preview can be shown
// again later. The test skips previews that are not in this scene, which Qt would warn about.
void hideFrom(QGraphicsScene *scene, QGraphicsItem *item)
{
    if (item->scene() == scene)
        scene->removeItem(item);
}

} // namespace

// False when there is no board. Callers rely on this and use board() without another null test
// once it has returned true.
bool Document::pointerOn() const
{
    return board() && board()->isPointerModeOn();
}

// The checks run from the most general to the tool itself: presses off the slide, then the
// pointer, then an open text editor, then the current tool. The press point and flags set here
// steer mouseMoveEvent and mouseReleaseEvent until the button goes up.
void Document::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!sceneRect().contains(event->scenePos())) {
        // The flag outlives this press: moves are ignored while it is set, and the release just
        // clears it. A drag begun off the slide therefore draws nothing, even if it enters the
        // slide later.
        m_outside = true;
        return;
    }
    if (pointerOn() && pointerPress(event))
        return;
    const QPoint p = rounded(event->scenePos());
    const bool left = event->button() == Qt::LeftButton;
    if (m_textEditor && m_textEditor->isVisible() && textEditClosed(1)) {
        m_pressPoint = p;
        if (left)
            m_drawing = true;
    }

    if (m_tool == Item::ItemText) {
        QGraphicsView *v = firstView();
        // itemAt needs the view's transform to hit items that ignore view scaling. With no view
        // the identity transform is used.
        QGraphicsItem *under = itemAt(event->scenePos(), v ? v->transform() : QTransform());
        if (under && under->type() == Text::Type) {
            auto *text = static_cast<Text *>(under);
            if (m_doubleClick) {
                text->setSelected(true);
                openTextEditor(text, true);
            } else {
                QGraphicsScene::mousePressEvent(event);
                // The position is saved after the scene has handled the press, and the release
                // compares it with the final one to decide whether a move command is due.
                text->setSavedPos(text->pos());
                if (left)
                    m_drawing = true;
            }
        } else {
            if (!under || under->type() != 1)
                clearSelection();
            // The box starts with no size at the press, and the moves enlarge it. finishShape
            // gives it to the new text item on release.
            m_textBox = QRectF(event->scenePos(), QSizeF(0, 0));
            m_pressPoint = p;
            if (left)
                m_drawing = true;
        }
    } else if (!m_doubleClick) {
        // This tests the held buttons, not the one that caused the event. A left press while
        // another button is down does not start a drawing and goes on to the tests below.
        if (event->buttons() == Qt::LeftButton) {
            m_pressPoint = p;
            m_drawing = true;
            if (m_tool == Item::ItemSelect) {
                // A polygon still being clicked together is turned into an item before the scene
                // changes the selection. The selection is read after the scene's own press
                // handling because that is what updates it, and the saved positions are the
                // starting points for the moves recorded on release.
                finishFreehandPolygon();
                QGraphicsScene::mousePressEvent(event);
                const QList<QGraphicsItem *> chosen = selectedItems();
                for (QGraphicsItem *graphics : chosen)
                    if (Item *item = toItem(graphics))
                        item->setSavedPos(item->pos());
            } else {
                clearSelection();
                // The freehand polygon tool collects one vertex per press, so its own presses must
                // not end the shape. A press with another drawing tool does.
                if (m_tool != Item::ItemFreehandPolygon)
                    finishFreehandPolygon();
                startShape(m_tool, p);
            }
        } else if (event->button() == Qt::RightButton && m_tool == Item::ItemHighLighter) {
            // A right drag highlights in the brush colour instead of the pen colour. The pen is
            // replaced after startShape because startShape sets the preview to the slide pen.
            // m_drawing is not set here, so m_rightHighlight is what selects the right-drag branch
            // in mouseMoveEvent.
            hideFrom(this, m_highlighterPreview.get());
            m_pressPoint = p;
            clearSelection();
            startShape(m_tool, p);
            QPen pen = currentPen();
            pen.setColor(currentBrush().color());
            m_highlighterPreview->setPen(pen);
            m_rightHighlight = true;
        } else if (event->button() == Qt::RightButton) {
            // The preview is marked open first because finishFreehandPolygon copies that state to
            // the item. It can still come out closed if its last fixed vertex lies near the first.
            m_polygonPreview->setClosed(false);
            finishFreehandPolygon();
        } else {
            QGraphicsScene::mousePressEvent(event);
        }
    }
    setItemHandles();
}

// All previews receive the current pen and opacity, whichever tool is in use, and then the tool's
// own preview gets its starting geometry. Later moves mostly change geometry alone, so a change of
// style must reach the previews here.
void Document::startShape(int tool, const QPoint &p)
{
    const QPen pen = currentPen();
    const QBrush brush = currentBrush();
    m_ellipsePreview->setBrush(brush);
    m_ellipsePreview->setPen(pen);
    m_ellipsePreview->setOpacity(m_opacity);
    m_ellipsePreview->setItemStyle(m_toolStyle);
    m_polygonPreview->setPen(pen);
    m_polygonPreview->setBrush(brush);
    m_polygonPreview->QGraphicsItem::setOpacity(m_opacity);
    m_polygonPreview->setItemStyle(m_toolStyle);
    m_polygonPreview->setClosed(true);
    m_arrowPreview->setPen(pen);
    m_arrowPreview->setOpacity(m_opacity);
    m_strokePreview->setPen(pen);
    m_strokePreview->setOpacity(m_opacity);
    m_highlighterPreview->setPen(
        QPen(QBrush(pen.color()), pen.widthF(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    m_highlighterPreview->setOpacity(m_opacity);
    m_highlighterPreview->setItemStyle(m_toolStyle);

    switch (tool) {
    case Item::ItemRectangle:
        // One point has empty bounds, so a click without a drag fails the size test in finishShape
        // and adds nothing.
        m_polygonPreview->setPolygon(QPolygonF({QPointF(p)}));
        showIn(this, m_polygonPreview.get());
        break;
    case Item::ItemEllipse:
        // A box of 1 by 1 is not larger than 1, so finishShape drops an ellipse that was clicked
        // but not dragged.
        m_ellipsePreview->setRect(QRectF(p.x(), p.y(), 1, 1));
        showIn(this, m_ellipsePreview.get());
        break;
    case Item::ItemLine:
        if (m_toolStyle == Item::StyleLine) {
            m_polygonPreview->setPolygon(QPolygonF({QPointF(p), QPointF(p)}));
            showIn(this, m_polygonPreview.get());
        } else if (m_toolStyle == Item::StyleArrow) {
            m_arrowPreview->setLine(QLineF(p, p));
            showIn(this, m_arrowPreview.get());
        }
        break;
    case Item::ItemBrush:
        showIn(this, m_strokePreview.get());
        addStrokePoint(p, m_strokePreview.get());
        break;
    case Item::ItemPolygon:
        m_polygonPreview->setPolygon(Polygon::regularPolygon(QRectF(p.x(), p.y(), 0, 0), 5));
        showIn(this, m_polygonPreview.get());
        break;
    case Item::ItemFreehandPolygon: {
        if (m_freehandPoints.isEmpty())
            showIn(this, m_polygonPreview.get());
        QPoint vertex = p;
        if (snapToGrid())
            vertex = QPoint(snapValue(p.x(), kGrid), snapValue(p.y(), kGrid));
        // The last point is the loose end that follows the mouse. A press fixes it at the vertex
        // and appends a copy as the next loose end: after a first click at A and a move, the list
        // is A, E; a press at B makes it A, B, B, and the next move turns it into A, B, E.
        if (!m_freehandPoints.isEmpty())
            m_freehandPoints.last() = vertex;
        m_freehandPoints.append(vertex);
        m_polygonPreview->setPolygon(QPolygonF(m_freehandPoints));
        // The common setup above marked the preview closed. It is reopened here so that no edge
        // runs back to the first vertex while the shape is still growing.
        m_polygonPreview->setClosed(false);
        m_polygonPreview->update();
        break;
    }
    case Item::ItemHighLighter:
        if (m_toolStyle == Item::StyleHighlighterPen) {
            // With no brush the freehand path is drawn as a line, and the area it encloses stays
            // unfilled.
            m_highlighterPreview->QAbstractGraphicsShapeItem::setBrush(QBrush(Qt::NoBrush));
            addStrokePoint(p, m_highlighterPreview.get());
            showIn(this, m_highlighterPreview.get());
        } else if (m_toolStyle == Item::StyleHighlighterRectangle) {
            m_highlighterPreview->QAbstractGraphicsShapeItem::setBrush(
                QBrush(pen.color(), Qt::SolidPattern));
            // The rectangle is a filled area, so its outline is fixed at 1 whatever the slide
            // pen's width is.
            m_highlighterPreview->setPen(
                QPen(QBrush(pen.color()), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            m_highlighterPreview->setRect(QRectF(0, 0, 0, 0));
            showIn(this, m_highlighterPreview.get());
        }
        break;
    default:
        break;
    }
}

// Points build up in m_strokePath, which the brush and the highlighter share, and the whole path
// is handed to the preview after each one. mouseReleaseEvent must empty the path and set
// m_firstPoint again, or the next stroke would continue this one.
void Document::addStrokePoint(const QPointF &q, Item *stroke)
{
    // A point at exactly (0, 0) is skipped, so it cannot start a stroke or pull one to the origin.
    if (q == QPointF(0, 0) || !stroke)
        return;
    if (m_firstPoint) {
        m_strokePath.moveTo(q);
        // The short stub gives a single click a visible dot. A first point of (50, 60) draws to
        // (50.1, 60.1) and back to (50, 60), while a path without length might show nothing.
        m_strokePath.lineTo(q.x() + 0.1, q.y() + 0.1);
        m_firstPoint = false;
    }
    m_strokePath.lineTo(q);
    if (stroke->itemType() == Item::ItemHighLighter)
        static_cast<HighLighter *>(stroke)->setPath(m_strokePath);
    else if (stroke->itemType() == Item::ItemBrush)
        static_cast<Brush *>(stroke)->setPath(m_strokePath);
}

// One set of coordinates is worked out first, with the grid or Shift applied, and then the branch
// for the current tool reshapes its preview. Boxes start from where the left button went down,
// lines from m_pressPoint.
void Document::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_outside)
        return;
    if (pointerOn() && pointerMove(event))
        return;
    const QPoint at = rounded(event->scenePos());
    const int x = at.x(), y = at.y();
    const int x0 = m_pressPoint.x(), y0 = m_pressPoint.y();
    const QPoint down = rounded(event->buttonDownScenePos(Qt::LeftButton));
    const int bx = down.x(), by = down.y();

    int x1, y1, x2, y2;
    QLineF line;
    // Snapping takes precedence over Shift for boxes and lines: the square and the 15 degree steps
    // apply only in the other branch.
    if (m_drawing && snapToGrid()) {
        x1 = snapValue(bx, kGrid);
        y1 = snapValue(by, kGrid);
        x2 = snapValue(x, kGrid);
        y2 = snapValue(y, kGrid);
        line = QLineF(snapValue(x0, kGrid), snapValue(y0, kGrid), x2, y2);
    } else {
        x1 = bx;
        y1 = by;
        x2 = x;
        y2 = y;
        line = QLineF(x0, y0, x, y);
        if (m_drawing && onlyShift(event)) {
            // The height is copied from the width, so the vertical part of the drag is ignored.
            // Pressing at (10, 10) and moving to (40, 90) gives y2 = 10 + 30 = 40, a square.
            y2 = by + (x - bx);
            line = roundedAngle(line);
        }
    }
    // The extra 1 counts the unit under the pointer: a drag from 10 to 40 is 31 wide, and no drag
    // at all is 1 wide. Dragging left or up gives negative sizes, which finishShape normalizes for
    // the ellipse.
    const QRectF box(x1, y1, x2 - x1 + 1, y2 - y1 + 1);

    const QList<QGraphicsItem *> chosen = selectedItems();
    if (m_tool == Item::ItemText && m_drawing && chosen.size() == 1
        && chosen.first()->type() == Text::Type) {
        // The event itself is changed before the scene sees it, because the scene moves the
        // selected text from the event's position.
        if (snapToGrid()) {
            const QPointF s = event->scenePos();
            event->setScenePos(QPointF(snapValue(int(s.x()), kGrid), snapValue(int(s.y()), kGrid)));
        }
        QGraphicsScene::mouseMoveEvent(event);
    } else if (m_drawing && m_tool != Item::ItemFreehandPolygon && m_tool != Item::ItemSelect) {
        switch (m_tool) {
        case Item::ItemRectangle:
            m_polygonPreview->setPolygon(QPolygonF(
                {QPointF(x1, y1), QPointF(x2, y1), QPointF(x2, y2), QPointF(x1, y2)}));
            break;
        case Item::ItemEllipse:
            m_ellipsePreview->setRect(box);
            break;
        case Item::ItemText:
            m_textBox = box;
            update();
            break;
        case Item::ItemLine:
            if (m_toolStyle == Item::StyleLine)
                m_polygonPreview->setPolygon(QPolygonF({line.p1(), line.p2()}));
            else if (m_toolStyle == Item::StyleArrow)
                m_arrowPreview->setLine(line);
            break;
        case Item::ItemBrush:
            addStrokePoint(QPointF(x, y), m_strokePreview.get());
            break;
        case Item::ItemPolygon:
            m_polygonPreview->setPolygon(Polygon::regularPolygon(box, m_polygonSides));
            break;
        case Item::ItemHighLighter:
            if (m_toolStyle == Item::StyleHighlighterPen) {
                addStrokePoint(QPointF(x, y), m_highlighterPreview.get());
            } else if (m_toolStyle == Item::StyleHighlighterRectangle) {
                QPainterPath path;
                path.addRect(box);
                m_highlighterPreview->setPath(path);
            }
            break;
        default:
            break;
        }
    } else if (m_tool == Item::ItemHighLighter && m_rightHighlight) {
        // A right drag takes its width from the slide pen and its colour from the brush. Its
        // rectangle starts where the right button went down and uses the unsnapped position,
        // without the Shift rule.
        const QPen slidePen = currentPen();
        QPen pen(QBrush(currentBrush().color()), slidePen.widthF(), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        if (m_toolStyle == Item::StyleHighlighterPen) {
            m_highlighterPreview->setPen(pen);
            addStrokePoint(QPointF(x, y), m_highlighterPreview.get());
        } else if (m_toolStyle == Item::StyleHighlighterRectangle) {
            pen.setWidthF(1.0);
            m_highlighterPreview->setPen(pen);
            const QPoint r = rounded(event->buttonDownScenePos(Qt::RightButton));
            QPainterPath path;
            path.addRect(QRectF(r.x(), r.y(), x - r.x() + 1, y - r.y() + 1));
            m_highlighterPreview->setPath(path);
        } else {
            m_highlighterPreview->setPen(pen);
        }
    } else if (m_tool == Item::ItemFreehandPolygon) {
        // This branch does not ask for a held button, since the loose end has to follow the mouse
        // between clicks too.
        if (!m_freehandPoints.isEmpty()) {
            QLineF band(m_pressPoint, at);
            if (snapToGrid())
                band.setP2(QPointF(snapValue(x, kGrid), snapValue(y, kGrid)));
            // Shift is applied after the grid, so with both active the angle wins and the end may
            // lie off the grid.
            if (onlyShift(event))
                band = roundedAngle(band);
            const QPoint end = rounded(band.p2());
            // After the first click the list holds one fixed vertex, so the loose end is appended.
            // From then on it is replaced, which keeps the fixed vertices in place.
            if (m_freehandPoints.size() == 1)
                m_freehandPoints.append(end);
            else
                m_freehandPoints.last() = end;
            m_polygonPreview->setPolygon(QPolygonF(m_freehandPoints));
            update();
        }
    } else if (m_tool == Item::ItemSelect && m_drawing) {
        // The position is snapped before the scene uses it, so the dragged items follow the
        // snapped pointer. The handles are placed afterwards, from the items' new positions.
        if (snapToGrid()) {
            const QPointF s = event->scenePos();
            event->setScenePos(QPointF(snapValue(int(s.x()), kGrid), snapValue(int(s.y()), kGrid)));
        }
        QGraphicsScene::mouseMoveEvent(event);
        if (!selectedItems().isEmpty())
            setItemHandles();
    } else if (m_tool == Item::ItemSelect) {
        QGraphicsScene::mouseMoveEvent(event);
    }
    if (m_drawing)
        update();
}

// The finished gesture is turned into commands first, then the drawing state is reset, and the
// scene's own release handling comes last. The selection branch reads m_rotating, which
// handleReleased clears, so that order keeps a rotation from being taken for a move.
void Document::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_outside) {
        m_outside = false;
        return;
    }
    if (pointerOn() && (m_pointerMode == 0 || m_pointerMode == 1))
        return;
    const bool right = event->button() == Qt::RightButton;
    const QList<QGraphicsItem *> chosen = selectedItems();
    if (m_tool == Item::ItemText && chosen.size() == 1) {
        if (chosen.first()->type() == Text::Type) {
            auto *text = static_cast<Text *>(chosen.first());
            const QVariant saved = text->savedPos();
            if (saved.canConvert<QPointF>() && differs(saved.toPointF(), text->pos()))
                pushMove(text, saved.toPointF(), text->pos());
        }
    } else if (!m_escape
               && ((!m_doubleClick && !right && m_tool != Item::ItemSelect)
                   || (right && m_tool == Item::ItemHighLighter))) {
        finishShape();
    } else if (m_tool == Item::ItemSelect) {
        // Rotating shifts an item's position to hold its centre still. Without the m_rotating test
        // that shift would be recorded as a move on top of the rotation command.
        if (!chosen.isEmpty() && !m_rotating && !m_doubleClick) {
            for (QGraphicsItem *graphics : chosen) {
                Item *item = toItem(graphics);
                if (!item)
                    continue;
                const QVariant saved = item->savedPos();
                // An item without a saved point is treated as having started at (0, 0). Each moved
                // item gets its own command.
                const QPointF from =
                    saved.typeId() == QMetaType::QPointF ? saved.toPointF() : QPointF(0, 0);
                if (differs(from, item->pos()))
                    pushMove(item, from, item->pos());
            }
            setItemHandles();
        }
    }

    m_doubleClick = false;
    // The freehand polygon spans several clicks, so its preview has to survive the release. For
    // the other tools the preview is emptied.
    if (m_tool != Item::ItemFreehandPolygon)
        m_polygonPreview->setPolygon(QPolygonF());
    m_strokePreview->setPath(QPainterPath());
    m_strokePath = QPainterPath();
    m_ellipsePreview->setRect(QRectF());
    m_arrowPreview->setLine(QLineF());
    m_drawing = false;
    m_rightHighlight = false;
    m_escape = false;
    m_firstPoint = true;
    if (right)
        return;
    QGraphicsScene::mouseReleaseEvent(event);
}

// Sizes and paths are read from the previews, so this has to run before mouseReleaseEvent clears
// them. Most shapes are pushed as add commands, while a text goes to the editor first.
void Document::finishShape()
{
    const QBrush brush = currentBrush();
    const QPen pen = currentPen();
    switch (m_tool) {
    case Item::ItemRectangle:
    case Item::ItemPolygon: {
        const QRectF bounds = m_polygonPreview->polygon().boundingRect().normalized();
        // Both sides must exceed 1, so a box 50 wide and 1 high is dropped along with plain
        // clicks.
        if (bounds.width() > 1.0 && bounds.height() > 1.0) {
            Polygon *item = createPolygon(m_polygonPreview->polygon(), brush, pen,
                                          m_polygonPreview->QGraphicsItem::opacity());
            item->setClosed(true);
            pushAdd(item);
            hideFrom(this, m_polygonPreview.get());
        }
        break;
    }
    case Item::ItemEllipse: {
        const QRectF r = m_ellipsePreview->rect().normalized();
        if (r.width() > 1.0 && r.height() > 1.0) {
            pushAdd(createEllipse(r, brush, pen, m_ellipsePreview->QGraphicsItem::opacity()));
            hideFrom(this, m_ellipsePreview.get());
        }
        break;
    }
    case Item::ItemText: {
        Text *text = createText(QObject::tr("Enter text"), m_opacity);
        text->setDefaultTextColor(Qt::black);
        text->setPos(m_pressPoint);
        text->setRect(m_textBox);
        openTextEditor(text, false);
        m_textBox = QRectF();
        update();
        break;
    }
    case Item::ItemLine:
        if (m_toolStyle == Item::StyleLine) {
            const QPolygonF points = m_polygonPreview->polygon();
            // The number of points is tested first because at(0) and at(1) need two of them. A
            // line no longer than 1 is dropped.
            if (points.size() >= 2 && QLineF(points.at(0), points.at(1)).length() > 1.0) {
                pushAdd(createLine(QLineF(points.at(0), points.at(1)), pen,
                                   m_polygonPreview->QGraphicsItem::opacity()));
                hideFrom(this, m_polygonPreview.get());
            }
        } else if (m_toolStyle == Item::StyleArrow) {
            const QLineF l = m_arrowPreview->line();
            if (l.length() > 1.0) {
                pushAdd(createArrowLine(l, pen, m_arrowPreview->QGraphicsItem::opacity()));
                hideFrom(this, m_arrowPreview.get());
            }
        }
        break;
    case Item::ItemBrush:
        // There is no size test here, so a single click leaves a dot. The item gets its own copy
        // of the path before the preview's is cleared.
        pushAdd(createBrush(QPainterPath(m_strokePreview->path()), brush, pen,
                            m_strokePreview->QGraphicsItem::opacity()));
        m_strokePreview->setPath(QPainterPath());
        hideFrom(this, m_strokePreview.get());
        break;
    case Item::ItemFreehandPolygon:
        if (m_freehandPoints.size() > 1) {
            const QPoint first = m_freehandPoints.first();
            const QPoint last = m_freehandPoints.last();
            // A vertex within 10 of the first one in both directions ends the polygon. With the
            // first at (100, 100) and the last at (107, 95) the differences are 7 and 5, so it
            // finishes. The limit of 15 in finishFreehandPolygon then drops that vertex and closes
            // the outline.
            if (std::abs(last.x() - first.x()) <= 10 && std::abs(last.y() - first.y()) <= 10)
                finishFreehandPolygon();
        }
        break;
    case Item::ItemHighLighter:
        if (m_toolStyle == Item::StyleHighlighterPen
            || m_toolStyle == Item::StyleHighlighterRectangle) {
            // The pen comes from the preview, not from currentPen(), because a right drag has
            // given it the brush colour.
            HighLighter *item = createHighLighter(
                QPainterPath(m_highlighterPreview->path()), m_highlighterPreview->pen(),
                m_highlighterPreview->QGraphicsItem::opacity());
            if (m_toolStyle == Item::StyleHighlighterPen)
                item->setBrush(QBrush(Qt::NoBrush));
            item->setItemStyle(m_toolStyle);
            pushAdd(item);
        }
        m_highlighterPreview->setPath(QPainterPath());
        hideFrom(this, m_highlighterPreview.get());
        break;
    default:
        break;
    }
}

// With no more than one point it returns and changes nothing, so callers need not check whether a
// polygon is pending. Otherwise the points are cleared, even when too few remain to make an item.
void Document::finishFreehandPolygon()
{
    if (m_freehandPoints.size() <= 1)
        return;
    const QPen slidePen = currentPen();
    QPen pen(QBrush(slidePen.color()), slidePen.widthF(), Qt::SolidLine);
    pen.setJoinStyle(Qt::RoundJoin);
    QPolygon points = m_freehandPoints;
    // The last point is the loose end under the mouse, not a fixed vertex. A, B, C, E becomes A,
    // B, C.
    points.removeLast();
    if (points.size() > 1) {
        const QPoint first = points.first();
        const QPoint last = points.last();
        // A last vertex this close to the first stands for the first, so it is removed and the
        // outline is closed instead. This keeps a tiny extra edge out of the polygon.
        if (std::abs(last.x() - first.x()) <= 15 && std::abs(last.y() - first.y()) <= 15) {
            points.removeLast();
            m_polygonPreview->setClosed(true);
        }
    }
    if (points.size() > 1) {
        Polygon *item = createPolygon(QPolygonF(points), currentBrush(), pen,
                                      m_polygonPreview->QGraphicsItem::opacity());
        item->setClosed(m_polygonPreview->isClosed());
        pushAdd(item);
    }
    hideFrom(this, m_polygonPreview.get());
    m_polygonPreview->setPolygon(QPolygonF());
    m_polygonPreview->setClosed(false);
    m_freehandPoints.clear();
}

void Document::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (pointerOn() && m_pointerMode == 1) {
        board()->setPointerMode(0);
        update();
        return;
    }
    // Set before the scene handles the event and kept until the release, which then neither
    // finishes a shape nor records moves of the selection.
    m_doubleClick = true;
    if (m_tool == Item::ItemFreehandPolygon) {
        // A double click asks for a closed shape, so the flag must be set before
        // finishFreehandPolygon copies it to the item.
        m_polygonPreview->setClosed(true);
        finishFreehandPolygon();
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
    hideHandles();
    purgeRemovedShapes();
}

} // namespace ZB
