/*
 * Keeps the items and background of one slide, changes them on request, and paints, zooms, exports
 * and saves the slide. Background changes are pushed as commands on an undo stack the scene owns,
 * and writeCommands sends that stack out as the slide's history. Items report entering and leaving
 * through trackSceneChange, which keeps two maps in step so that itemById needs no walk over the
 * scene. The background is an id plus a picture loaded from the workbook, which drawBackground
 * scales as it paints. Board and workbook may be null, so they are tested before use.
 */
#include "whiteboard/model/graphicsscene.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/documentitem.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/resources.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/text.h"
#include "whiteboard/model/undostack.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"

#include <QBuffer>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZB {

namespace {

// Has to be asked before clampSlideRect: NaN compares false with both limits, so std::clamp would
// hand it through as a width or height.
bool isFiniteRect(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
           && std::isfinite(r.height());
}

// The fit entries that end the zoom list.
const char *const kFitEntries[] = {"Width", "Height", "Window"};

} // namespace

// A rectangle with an infinite or NaN value becomes an empty slide. The comma expression for
// m_pointerImage registers the resources first, because the image is loaded from them right there
// in the initialiser list.
GraphicsScene::GraphicsScene(IWhiteboardWindow *board, IWorkbook *workbook, int slideId,
                             const QRectF &rect)
    : QGraphicsScene(clampSlideRect(isFiniteRect(rect) ? rect : QRectF()), nullptr),
      m_board(board),
      m_workbook(workbook),
      m_slideId(slideId),
      m_undoStack(new UndoStack(nullptr)),
      m_currentPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
      m_currentBrush(Qt::NoBrush),
      m_pointerImage((initWhiteboardResources(), QStringLiteral(":/wb/Resources/pointer-up-left.png")))
{
    // The signal is named through the base class because the slot of the same name hides it in
    // this one. The rectangle given to the base constructor was set before this connection, so it
    // does not reach the slot.
    connect(this, &QGraphicsScene::sceneRectChanged, this, &GraphicsScene::sceneRectChanged);
}

GraphicsScene::~GraphicsScene()
{
    // Created with a null parent, so it is deleted by hand. This runs before the base destructor
    // deletes the items still on the scene.
    delete m_undoStack;
}

int GraphicsScene::nextItemId()
{
    // Ids from outside stay at most kMaxItemId, so the counter cannot reach the end of int in
    // practice; should it, it stays there rather than overflow.
    if (m_itemCounter < std::numeric_limits<int>::max())
        ++m_itemCounter;
    // One above the highest id handed out or reserved so far: after reserveItemId(12) the next is
    // 13.
    return m_itemCounter;
}

void GraphicsScene::reserveItemId(int id)
{
    m_itemCounter = std::max(m_itemCounter, id);
}

int GraphicsScene::workbookId() const
{
    return m_workbook ? m_workbook->id() : -1;
}

void GraphicsScene::setCurrentBrush(const QBrush &brush, int style)
{
    m_currentBrush = brush;
    m_currentStyle = style;
}

QSize GraphicsScene::defaultCanvasSize() const
{
    return m_board ? m_board->defaultCanvasSize() : QSize();
}

void GraphicsScene::setDefaultCanvasSize(const QSize &size)
{
    if (m_board)
        m_board->setDefaultCanvasSize(size);
}

// The position counts in Qt's items() order, topmost first, and includes graphics items that
// toItem does not recognise. It therefore shifts with stacking and is no lasting handle to an
// item; -1 means the id is not on the slide.
int GraphicsScene::itemIndex(int id) const
{
    const QList<QGraphicsItem *> all = items();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Item *item = toItem(all.at(i));
        if (item && item->id == id)
            return int(i);
    }
    return -1;
}

// Several items can share an id, so this picks the topmost: the highest z, and among equal z the
// one that entered last. Two items with id 5, both at z 1, entered as 3rd and 8th, give the 8th.
// The z is read from the item each time, so a changed z needs no update of the index. The id -1
// finds nothing, even if an item carries it.
Item *GraphicsScene::itemById(int id) const
{
    if (id == -1)
        return nullptr;
    Item *top = nullptr;
    double topZ = 0;
    quint64 topEntered = 0;
    for (auto it = m_itemsById.constFind(id); it != m_itemsById.cend() && it.key() == id; ++it) {
        const double z = it->item->zValue();
        if (!top || z > topZ || (z == topZ && it->entered > topEntered)) {
            top = it->item;
            topZ = z;
            topEntered = it->entered;
        }
    }
    return top;
}

void GraphicsScene::itemEntered(Item *item)
{
    if (!item)
        return;
    // Drops an earlier entry of the same item, so entering twice leaves it in the index once, with
    // a fresh entry number.
    itemLeft(item);
    m_itemsById.insert(item->id, IndexedItem{item, ++m_entries});
    m_indexedIds.insert(item, item->id);
}

void GraphicsScene::trackSceneChange(Item *item, const QGraphicsItem *graphics,
                                     QGraphicsItem::GraphicsItemChange change,
                                     const QVariant &value)
{
    // Qt sends this change while the item still reports its old scene, and the next one when value
    // holds the new scene. An item moved straight from one slide to another thus leaves the first
    // index and enters the second. The casts give null for no scene or a scene of another class,
    // and nothing is indexed then.
    if (change == QGraphicsItem::ItemSceneChange) {
        if (auto *slide = qobject_cast<GraphicsScene *>(graphics->scene()))
            slide->itemLeft(item);
    } else if (change == QGraphicsItem::ItemSceneHasChanged) {
        if (auto *slide = qobject_cast<GraphicsScene *>(value.value<QGraphicsScene *>()))
            slide->itemEntered(item);
    }
}

void GraphicsScene::itemLeft(Item *item)
{
    // The entry is looked up under the id it was filed with, not under item->id, so an id changed
    // since then still leads to it. The item is used only as a pointer and never read here.
    const auto filed = m_indexedIds.constFind(item);
    if (filed == m_indexedIds.cend())
        return;
    const int id = filed.value();
    m_indexedIds.erase(filed);
    for (auto it = m_itemsById.find(id); it != m_itemsById.end() && it.key() == id; ++it) {
        if (it->item == item) {
            m_itemsById.erase(it);
            // Erasing makes the iterator invalid, so the loop must not advance it.
            break;
        }
    }
}

QGraphicsView *GraphicsScene::firstView() const
{
    const QList<QGraphicsView *> all = views();
    return all.isEmpty() ? nullptr : all.first();
}

void GraphicsScene::applySlideInfo(int workbookId)
{
    const int position = m_slideInfo.value(QStringLiteral("position")).toInt();
    if (m_board)
        m_board->moveSlideTab(workbookId, m_slideId, position);
    const QString name = m_slideInfo.value(QStringLiteral("name")).toString();
    // Comes before the stored rectangle, so that the rectangle has the last word on the slide's
    // size whatever the change of index does. Keys absent from m_slideInfo read as 0, an empty
    // name or an empty rectangle.
    m_undoStack->setIndex(m_slideInfo.value(QStringLiteral("undoIndex")).toInt());
    const QRectF slideRect = m_slideInfo.value(QStringLiteral("slideRect")).toRectF();
    // A missing rectangle reads as 0 by 0, and the slide then keeps the one it has.
    if (slideRect.width() != 0 || slideRect.height() != 0)
        setSlideRect(slideRect);
    if (m_board)
        m_board->renameSlide(workbookId, m_slideId, name);
    m_savedCommandCount = m_undoStack->count();
}

Item *GraphicsScene::toItem(QGraphicsItem *item) const
{
    // 1 is QGraphicsItem::Type, the value of an item that does not override type(); such items are
    // no part of the model.
    if (!item || item->type() == 1)
        return nullptr;
    // Text has a cast of its own and the other items go through DocumentItem. Either cast can give
    // null, so callers test the result.
    if (item->type() == Text::Type)
        return dynamic_cast<Text *>(item);
    return dynamic_cast<DocumentItem *>(item);
}

void GraphicsScene::addShape(Item *item)
{
    if (!item)
        return;
    item->addToScene(this);
    // An id that came from a peer, a file or an older command must never be handed out again.
    if (item->id >= 0)
        reserveItemId(item->id);
}

void GraphicsScene::removeShape(Item *item)
{
    if (!item)
        return;
    item->removeFromScene(this);
    // The handles would otherwise stay where the removed item was. The item itself is not deleted
    // here.
    hideHandles();
    update();
}

void GraphicsScene::setShapeRect(Item *item, const QRectF &rect)
{
    if (!item)
        return;
    item->setRect(rect);
    // Handles are placed from the item's geometry, so they are set again after the change. The
    // other setters that alter geometry, position or pen do the same.
    setItemHandles();
}

void GraphicsScene::setShapeText(Item *item, const QString &html)
{
    // The type test is what makes the static_cast valid; other kinds of item are left as they are.
    if (item && item->itemType() == Item::ItemText)
        static_cast<Text *>(item)->setHtml(html);
}

void GraphicsScene::setShapePen(Item *item, const QPen &pen)
{
    if (!item)
        return;
    item->setPen(pen);
    setItemHandles();
}

void GraphicsScene::setShapeBrush(Item *item, const QBrush &brush)
{
    if (item)
        item->setBrush(brush);
}

void GraphicsScene::setShapeOpacity(Item *item, double opacity)
{
    if (item)
        item->setOpacity(opacity);
}

void GraphicsScene::setShapePolygon(Item *item, const QPolygonF &polygon)
{
    if (!item || item->itemType() != Item::ItemPolygon)
        return;
    static_cast<Polygon *>(item)->setPolygon(polygon);
    setItemHandles();
}

void GraphicsScene::setShapeLine(Item *item, const QLineF &line)
{
    // The two line types are tested and cast separately, each to its own class.
    if (item && item->itemType() == Item::ItemLine)
        static_cast<Line *>(item)->setLine(line);
    else if (item && item->itemType() == Item::ItemArrowLine)
        static_cast<ArrowLine *>(item)->setLine(line);
    setItemHandles();
}

void GraphicsScene::setShapeRotation(Item *item, double angle, const QPointF &pos)
{
    if (item) {
        // The angle comes with a position, and both are applied before the handles are placed, so
        // the handles see the final state.
        item->setRotation(angle);
        item->setPos(pos);
    }
    setItemHandles();
    update();
}

void GraphicsScene::setShapeZValue(Item *item, double z)
{
    if (item)
        item->setZValue(z);
}

void GraphicsScene::moveShape(Item *item, const QPointF &pos)
{
    if (!item)
        return;
    item->setPos(pos);
    setItemHandles();
}

void GraphicsScene::setShapeStyle(Item *item, int style)
{
    if (item)
        item->setItemStyle(style);
}

void GraphicsScene::setShapeClosed(Item *item, bool closed)
{
    if (!item || item->itemType() != Item::ItemPolygon)
        return;
    auto *polygon = static_cast<Polygon *>(item);
    polygon->setClosed(closed);
    polygon->update();
}

void GraphicsScene::mirrorShapeHorizontally(Item *item)
{
    if (item)
        item->mirrorHorizontally();
}

void GraphicsScene::mirrorShapeVertically(Item *item)
{
    if (item)
        item->mirrorVertically();
}

void GraphicsScene::selectAll()
{
    const QList<QGraphicsItem *> all = items();
    // Qt ignores this for items without the selectable flag, so the list needs no filter.
    for (QGraphicsItem *item : all)
        item->setSelected(true);
}

void GraphicsScene::slotCurrentToolChanged(int tool, int)
{
    QGraphicsView *view = firstView();
    if (!view)
        return;
    // Only the select tool gets the rubber band. Any other tool also drops the selection; without
    // a view nothing changes at all.
    if (tool == Item::ItemSelect) {
        view->setDragMode(QGraphicsView::RubberBandDrag);
    } else {
        view->setDragMode(QGraphicsView::NoDrag);
        clearSelection();
    }
}

// Background, grid, zoom and rendering.

QRectF GraphicsScene::clampSlideRect(const QRectF &rect)
{
    // The position is kept and only the sides are limited: a width of -5 becomes 0 and one above
    // kMaxPictureSide becomes kMaxPictureSide. Values must be finite, which both callers check
    // first.
    return QRectF(rect.x(), rect.y(), std::clamp(rect.width(), 0.0, double(kMaxPictureSide)),
                  std::clamp(rect.height(), 0.0, double(kMaxPictureSide)));
}

void GraphicsScene::prepareBackground()
{
    // Cleared first, so each early return below leaves the slide without a picture and not with
    // the previous one.
    m_backgroundPixmap = QPixmap();
    if (m_backgroundKey < 0) {
        m_backgroundKey = -1;
        return;
    }
    // A picture that is not in the cache yet keeps its id: a file holds its pictures after the
    // commands that use them, and a session sends them after the slide. The slide shows no
    // picture until it arrives (the workbook then prepares it again), and the id stays in use,
    // so the next save still writes the picture.
    if (!m_workbook)
        return;
    // The picture is kept as it came: scaling it to the slide would make a picture of the
    // slide's size (a gigabyte for the largest slide) from a few bytes; drawBackground scales
    // only the part a view shows.
    QPixmap picture;
    const QByteArray bytes = m_workbook->imageBytes(m_backgroundKey);
    if (bytes.isEmpty() || !picture.loadFromData(bytes))
        return;
    m_backgroundPixmap = picture;
}

void GraphicsScene::setBackgroundImage(int key)
{
    // Stored before prepareBackground, which reads the key from the member.
    m_backgroundKey = key;
    prepareBackground();
    update();
}

void GraphicsScene::setBackgroundStyle(int style)
{
    m_backgroundStyle = style;
    setBackgroundImage(m_backgroundKey);
    update();
}

void GraphicsScene::setSlideRect(const QRectF &rect)
{
    // Unlike the constructor, this refuses a bad rectangle and keeps the current one. Zero sides
    // pass, and sides that are too large are cut by clampSlideRect.
    if (!isFiniteRect(rect) || rect.width() < 0 || rect.height() < 0)
        return;
    // The rectangle first, so the background is prepared for the new size, not the old one.
    setSceneRect(clampSlideRect(rect));
    setBackgroundImage(m_backgroundKey);
}

// Runs on each change of the scene rectangle. The first view has to be told too, since a view
// given its own scene rectangle no longer follows the scene's.
void GraphicsScene::sceneRectChanged(const QRectF &rect)
{
    if (m_backgroundKey >= 0 && m_workbook) {
        prepareBackground();
        update();
    }
    if (QGraphicsView *view = firstView())
        view->setSceneRect(rect);
}

// Tiling is handled by Qt's tiled drawing. The other styles first fix a target, the place the
// whole picture would take on the slide, and then draw only the pixels of it that fall in the
// shown part.
void GraphicsScene::drawBackground(QPainter *painter, const QRectF &exposed)
{
    if (m_backgroundPixmap.isNull())
        return;
    const QRectF s = sceneRect();
    const QRect slide(int(std::lround(s.x())), int(std::lround(s.y())),
                      int(std::lround(s.width())), int(std::lround(s.height())));
    // Only what is shown is drawn: a view's painter asks for its viewport, a picture of the
    // slide for the slide at the picture's size.
    const QRectF shown = exposed.isValid() ? exposed.intersected(s) : s;
    if (shown.isEmpty())
        return;
    const QSizeF pictureSize = m_backgroundPixmap.size();
    if (m_backgroundStyle == BackgroundTiled) {
        // Starts the pattern at the slide's corner wherever the shown part begins, so that
        // separate repaints join up. With a picture 100 wide and a part starting 250 into the
        // slide, the offset is 50. The part lies inside the slide, so the offset is not negative.
        const QPointF offset(std::fmod(shown.x() - s.x(), pictureSize.width()),
                             std::fmod(shown.y() - s.y(), pictureSize.height()));
        painter->drawTiledPixmap(shown, m_backgroundPixmap, offset);
        return;
    }
    QRectF target;
    switch (m_backgroundStyle) {
    case BackgroundStretched:
        // Fills the slide whatever the picture's proportions.
        target = slide;
        break;
    case BackgroundScaled: {
        // The largest size that fits with the proportions kept: a 400 by 200 picture on an 800 by
        // 800 slide becomes 800 by 400 and is then centred.
        QRect fitted(QPoint(0, 0), m_backgroundPixmap.size().scaled(slide.size(), Qt::KeepAspectRatio));
        fitted.moveCenter(slide.center());
        target = fitted;
        break;
    }
    case BackgroundCentered: {
        // Keeps the picture's own size, so a larger picture reaches past the slide on both sides
        // and is cut by the intersection below.
        QRect centred(QPoint(0, 0), m_backgroundPixmap.size());
        centred.moveCenter(slide.center());
        target = centred;
        break;
    }
    default:
        // Other styles put the picture at its own size in the top left corner.
        target = QRectF(slide.topLeft(), pictureSize);
        break;
    }
    // A picture wholly outside the shown part ends here, and so does an empty target, by which the
    // next lines would divide.
    const QRectF part = target.intersected(shown);
    if (part.isEmpty() || target.width() <= 0 || target.height() <= 0)
        return;
    // The whole pixels of the picture that land on the part shown, and one more on each side for
    // smooth scaling to blend with, drawn where they land and clipped to the part: the painter
    // then works on the part alone, and each part looks as it does in the whole slide.
    const double sx = pictureSize.width() / target.width();
    const double sy = pictureSize.height() / target.height();
    // For a 400 wide picture on a target 800 wide, sx is 0.5. A part starting 100 into the target
    // and 200 wide needs pixels 50 to 150, widened to 49 to 151, and these land 98 into the target
    // with a width of 204. The last intersection keeps the extra pixels inside the picture.
    const QRect pixels =
        QRectF((part.x() - target.x()) * sx, (part.y() - target.y()) * sy, part.width() * sx,
               part.height() * sy)
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1)
            .intersected(m_backgroundPixmap.rect());
    const QRectF lands(target.x() + pixels.x() / sx, target.y() + pixels.y() / sy,
                       pixels.width() / sx, pixels.height() / sy);
    painter->save();
    // Intersecting keeps a clip the painter already has. The clip also hides the extra pixels, and
    // save and restore keep it and the hint from the items drawn next.
    painter->setClipRect(part, Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform,
                           m_backgroundStyle == BackgroundScaled);
    painter->drawPixmap(lands, m_backgroundPixmap, QRectF(pixels));
    painter->restore();
}

// Qt paints this layer over the items, so the order counts: grid, then the grey surroundings, the
// slide's edge and its shadow, and the pointers on top.
void GraphicsScene::drawForeground(QPainter *painter, const QRectF &exposed)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QRectF s = sceneRect();
    const double w = s.width(), h = s.height();
    if (m_showGrid) {
        painter->setOpacity(0.65);
        // Width 0 is a cosmetic pen, one pixel wide at any zoom. Green shows that snapping is on.
        painter->setPen(QPen(m_snapToGrid ? QColor(Qt::green) : QColor(Qt::gray), 0, Qt::DotLine));
        // Lines stand 10 apart and stop short of the edge: a slide 100 wide has them from 0 to 90.
        for (int c = 0; c <= w - 6; c += 10)
            painter->drawLine(QPoint(c, 0), QPoint(c, int(h - 7)));
        for (int c = 0; c <= h - 6; c += 10)
            painter->drawLine(QPoint(0, c), QPoint(int(w - 6), c));
    }
    painter->setOpacity(1.0);
    painter->setBrush(Qt::lightGray);
    painter->setPen(Qt::lightGray);
    // These two cover whatever items reach past the slide's right or bottom edge.
    painter->drawRect(QRectF(QPointF(s.right(), s.top()), exposed.bottomRight()));
    painter->drawRect(QRectF(QPointF(s.left(), s.bottom()), exposed.bottomRight()));

    const double R = s.right(), B = s.bottom(), L = s.left(), T = s.top();
    painter->setPen(QPen(QColor(50, 50, 50), 1.5));
    painter->drawLine(QPointF(R, T), QPointF(R, B));
    painter->drawLine(QPointF(L, B), QPointF(R, B));
    painter->setPen(QPen(QColor(100, 100, 100), 1.0));
    // Two lighter lines outside the dark edge, 1.5 and 2.5 away, make a shadow; they start 3.5 in
    // from the corner so that it looks shifted.
    painter->drawLine(QPointF(R + 1.5, T + 3.5), QPointF(R + 1.5, B + 1.5));
    painter->drawLine(QPointF(L + 3.5, B + 1.5), QPointF(R + 1.5, B + 1.5));
    painter->setPen(QPen(QColor(150, 150, 150), 1.0));
    painter->drawLine(QPointF(R + 2.5, T + 3.5), QPointF(R + 2.5, B + 2.5));
    painter->drawLine(QPointF(L + 3.5, B + 2.5), QPointF(R + 2.5, B + 2.5));

    // Pointers are drawn for the presenter and on read-only slides. One at exactly (0, 0) is left
    // out.
    if (m_board && (m_board->isPresenter() || m_readOnly)) {
        const bool names = m_board->pointerNamesShown();
        for (const WbPointerRecord &record : m_board->pointers()) {
            if (record.position == QPointF(0, 0))
                continue;
            painter->drawImage(QRectF(record.position, QSizeF(24, 24)), m_pointerImage);
            if (names)
                painter->drawText(QPointF(record.position.x(), record.position.y() + 30),
                                  record.name);
        }
    }
    painter->restore();
}

int GraphicsScene::snapValue(int value, int grid)
{
    // Also keeps the division and remainder below from a zero grid.
    if (grid <= 0)
        return value;
    if (value % grid >= grid / 2)
        value += 5;
    return (value / grid) * grid;
}

// Ctrl and the wheel step through the board's zoom list; with other modifiers, or without a board,
// Qt handles the event. The fit entries are taken off the end, the next percentage is chosen, and
// they are put back, so no return may come between the removal and the loop that appends them.
void GraphicsScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (event->modifiers() != Qt::ControlModifier || !m_board) {
        QGraphicsScene::wheelEvent(event);
        return;
    }
    const int delta = event->delta();
    // The count must match kFitEntries. Those entries carry no number and read as 0, so a step
    // down would take one of them for the next smaller zoom.
    for (int i = 0; i < 3 && m_board->zoomCount() > 0; ++i)
        m_board->zoomRemoveLast();
    QString text = m_board->zoomCurrentText();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    int current = text.toInt(&ok, 10);
    // A text that is no number counts as 0: a step up then takes the first percentage above 0, a
    // step down the first entry.
    if (!ok)
        current = 0;
    const int count = m_board->zoomCount();
    if (delta != 0 && count > 0) {
        // The search relies on ascending percentages. With 50, 100 and 200 and a current zoom of
        // 100, a step up finds 200 and a step down 50. At either end no entry matches and the last
        // or first one is chosen.
        int index = -1;
        if (delta > 0) {
            for (int i = 0; i < count && index < 0; ++i)
                if (m_board->zoomData(i).toInt() > current)
                    index = i;
            if (index < 0)
                index = count - 1;
        } else {
            for (int i = count - 1; i >= 0 && index < 0; --i)
                if (m_board->zoomData(i).toInt() < current)
                    index = i;
            if (index < 0)
                index = 0;
        }
        m_board->zoomSetCurrent(index);
        if (QGraphicsView *view = firstView())
            view->centerOn(event->scenePos());
    }
    for (const char *entry : kFitEntries)
        m_board->zoomAppend(QString::fromLatin1(entry), QVariant());
    event->accept();
}

void GraphicsScene::setZoomFactor(double factor)
{
    QGraphicsView *view = firstView();
    // Reset first, so the factor is absolute: 2 followed by 3 gives 3, not 6.
    if (view)
        view->resetTransform();
    // Written as a negated range so that NaN fails it too. Factors outside 0.15 to 400 fall back
    // to 1, so 0.1 gives the normal size and not the smallest.
    if (!(factor >= 0.15 && factor <= 400) || factor == 1.0) {
        m_zoomFactor = 1.0;
    } else {
        if (view)
            view->scale(factor, factor);
        m_zoomFactor = factor;
    }
    if (view) {
        view->setSceneRect(sceneRect());
        view->centerOn(QPointF(0, 0));
    }
}

QRectF GraphicsScene::contentsRect() const
{
    // The smallest result, also for an empty slide. The rectangle starts at the origin, so items
    // only ever push it right and down: a rectangle at x 10, 100 wide, on an item at x 20 gives
    // 130.
    double right = 24, bottom = 16;
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *graphics : all) {
        const Item *item = toItem(graphics);
        if (!item)
            continue;
        const QRectF r = item->rect();
        const QPointF p = item->pos();
        right = std::max(right, r.x() + r.width() + p.x());
        bottom = std::max(bottom, r.y() + r.height() + p.y());
    }
    return QRectF(0, 0, right, bottom);
}

QPixmap GraphicsScene::renderToPixmap()
{
    QSize size(int(sceneRect().width()), int(sceneRect().height()));
    size = size.boundedTo(QSize(kMaxPictureSide, kMaxPictureSide));
    QPixmap picture(size);
    // An empty slide gives a null picture, on which a painter cannot work.
    if (picture.isNull())
        return picture;
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Rendering passes through drawBackground and drawForeground, so a grid that is switched on
    // appears in the picture. The proportions are kept if a side was cut to the limit.
    render(&painter, QRectF(picture.rect()), sceneRect(), Qt::KeepAspectRatio);
    return picture;
}

QByteArray GraphicsScene::thumbnailPng()
{
    QByteArray bytes;
    QSize size = sceneRect().size().toSize();
    if (size.isEmpty())
        return bytes;
    // Straight into the small picture: a full-size render first would cost the whole slide's
    // pixels for a 64-pixel result.
    size.scale(64, 64, Qt::KeepAspectRatio);
    // Scaling rounds a thin slide down to nothing: 640 by 4 becomes 64 by 0, which is raised to 64
    // by 1 here.
    QPixmap picture(size.expandedTo(QSize(1, 1)));
    picture.fill(Qt::white);
    {
        // The block ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        render(&painter, QRectF(picture.rect()), sceneRect(), Qt::KeepAspectRatio);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "png");
    return bytes;
}

bool GraphicsScene::writeCommands(IWbMessageWriter *writer, int workbookId)
{
    if (!writer)
        return false;
    // The whole stack is written, undone commands included, each with its stack position. A
    // command of another type is skipped but still uses up its number, so the positions sent stay
    // those of the stack.
    for (int i = 0; i < m_undoStack->count(); ++i) {
        const auto *command = dynamic_cast<const AbstractCommand *>(m_undoStack->command(i));
        if (!command)
            continue;
        // A picture's reference goes first, so the reader has the image before the item.
        if (const auto *add = dynamic_cast<const AddShapeCommand *>(command)) {
            if (const auto *image = dynamic_cast<const Image *>(add->item())) {
                if (!writer->SendImageReference(workbookId, m_slideId, image->cacheKey(), true))
                    return false;
            }
        }
        // A failed write means a broken medium (a full disk, a closed socket): writing on
        // would leave a history with holes, so stop and say so.
        if (!writer->SendCommand(workbookId, m_slideId, command->historyItemId(), i,
                                 command->historyMap()))
            return false;
    }
    // Sent last, when the reader has the commands the index refers to.
    return writer->SendUndoIndex(workbookId, m_slideId, m_undoStack->index(), false);
}

GraphicsScene::SlideSizeAnswer GraphicsScene::askSlideNotLargeEnough()
{
    const QString text =
        tr("The pasted contents are larger than the slide.\n Do you want to enlarge the slide to "
           "fit the contents\n or scale the contents to fit the slide?");
    if (IsDialogTestMode()) {
        // No one to ask: the default button answers.
        LogMessage(QStringLiteral("Gui: Test Dialog: %1 -> Enlarge Slide").arg(text), LogMinimum);
        return EnlargeSlide;
    }
    QMessageBox box(QMessageBox::Question, tr("Slide not large enough"), text,
                    QMessageBox::NoButton, firstView());
    QPushButton *enlarge = box.addButton(tr("Enlarge Slide"), QMessageBox::AcceptRole);
    // Both accept: a reject button would become the box's escape button, and Escape would
    // scale the contents. With none, Escape answers nothing.
    QPushButton *scale = box.addButton(tr("Scale Contents"), QMessageBox::AcceptRole);
    box.setDefaultButton(enlarge);
    box.exec();
    if (box.clickedButton() == enlarge)
        return EnlargeSlide;
    if (box.clickedButton() == scale)
        return ScaleContents;
    // The box was closed without a choice.
    return NoAnswer;
}

void GraphicsScene::changeBackgroundImage(const QPixmap &picture, const QString &fileName)
{
    const int workbook = workbookId();
    // Taken before any command runs, since it is both the size to compare with and the old
    // rectangle handed to the command that enlarges the slide.
    const QRectF slide = sceneRect();
    // Each command is sent with the stack position it really takes, so peers never read a
    // later command of this change as replacing the earlier one.
    if (qRound(slide.width()) < picture.width() || qRound(slide.height()) < picture.height()) {
        // The answer's command is pushed before the picture's, so size or style is settled when
        // the picture arrives. No answer changes neither, and the picture is still set.
        switch (askSlideNotLargeEnough()) {
        case EnlargeSlide:
            m_undoStack->push(new SetBackgroundRectCommand(
                this, slide, QRectF(0, 0, picture.width(), picture.height()), true,
                m_undoStack->index()));
            break;
        case ScaleContents:
            m_undoStack->push(new SetBackgroundImageStyleCommand(this, BackgroundScaled, true,
                                                                 m_undoStack->index()));
            break;
        case NoAnswer:
            break;
        }
    }
    // Without a board the key stays -1, which prepareBackground takes as no picture.
    int key = -1;
    if (m_board) {
        key = fileName.isEmpty() ? m_board->cacheImage(workbook, m_slideId, picture)
                                 : m_board->cacheImageFile(workbook, m_slideId, fileName);
    }
    // The index is read again here, as a command pushed above has moved it.
    m_undoStack->push(new SetBackgroundImageCommand(this, key, true, m_undoStack->index()));
}

} // namespace ZB
