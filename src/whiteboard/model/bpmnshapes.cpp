/*
 * Gives process-diagram symbols their outlines, labels, painting and map form, and creates them
 * from received or loaded maps. For path symbols, setRect asks the class's buildPath for an
 * outline, stores it in m_path, places the label and has the connectors route again. toMap writes
 * that outline as a flat list of points, and fromMap restores it from the points without calling
 * buildPath. Event circles keep a plain rectangle instead. newDiagramItemFromMap makes an empty
 * symbol and lets fromMap fill it, while a connector first needs both of its ends on the slide.
 */
#include "whiteboard/model/bpmnshapes.h"

#include "whiteboard/model/connectorshape.h"
#include "whiteboard/model/graphicsscene.h"

#include "foundation/log.h"

#include <QPainter>

namespace ZB {

namespace {

const QString kLabelKey = QStringLiteral("lt");
// Symbols at most this wide or high get no label (it would not fit).
constexpr double kLabelMinSide = 10;
// Corner radii of activities and groups, per cent of half the side.
constexpr double kCornerRadius = 15;

// Joins the points of all subpaths into one polygon, so the breaks between subpaths are lost and
// curves become short straight lines. A path read back from the points is one continuous line.
QPolygonF flattened(const QPainterPath &path)
{
    QPolygonF points;
    for (const QPolygonF &part : path.toSubpathPolygons())
        points += part;
    return points;
}

} // namespace

// ---- Events ----

EventCircle::EventCircle(int id, int style, GraphicsScene *scene, const QRectF &rect)
    : BpmnItem(id, style, scene)
{
    EventCircle::setRect(rect);
}

Item *EventCircle::clone() const
{
    // The copy keeps the id, and with no slide given an id of -1 stays -1. It is on no slide and
    // has no connectors.
    auto *copy = new EventCircle(id, itemStyle(), nullptr, m_symbolRect);
    copy->setPen(pen());
    copy->setBrush(brush());
    copy->setPos(pos());
    copy->setOpacity(opacity());
    copy->setRotation(rotation());
    copy->setZValue(zValue());
    return copy;
}

void EventCircle::setRect(const QRectF &rect)
{
    prepareGeometryChange();
    // A rectangle dragged up and to the left is turned round: origin (100, 100) with size -40 by
    // -30 becomes origin (60, 70) with size 40 by 30.
    m_symbolRect = rect.normalized();
    updateConnectors();
}

QRectF EventCircle::outlineRect() const
{
    // The pen is centred on the edge, so half its width lies outside the rectangle.
    return rectGrownByPen(0.5);
}

QRectF EventCircle::boundingRect() const
{
    // A full pen width leaves room for the end event, which is painted with a doubled pen: width 2
    // is drawn as 4, of which 2 lie outside.
    return rectGrownByPen(1.0);
}

QPainterPath EventCircle::shape() const
{
    // Hit tests follow the ellipse, so a click in a corner of the bounding rectangle misses the
    // symbol.
    QPainterPath path;
    path.addEllipse(m_symbolRect);
    return path;
}

QPolygonF EventCircle::toPolygon() const
{
    return shape().toFillPolygon();
}

QVariantMap EventCircle::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), ItemEventCircle);
    map.insert(QStringLiteral("r"), m_symbolRect);
    map.insert(QStringLiteral("o"), opacity());
    ItemUtil::writePenBrush(map, pen(), brush());
    map.insert(QStringLiteral("p"), pos());
    map.insert(QStringLiteral("ro"), rotation());
    map.insert(QStringLiteral("z"), zValue());
    map.insert(QStringLiteral("st"), itemStyle());
    return map;
}

void EventCircle::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, "EventCircle"))
        return;
    setPen(ItemUtil::penFromMap(map));
    setBrush(ItemUtil::brushFromMap(map));
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    // Goes past this class's own setPos, so loading a map leaves the saved position as it was.
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
    prepareGeometryChange();
    m_symbolRect = map.value(QStringLiteral("r")).toRectF();
    // setRotation takes its pivot from rect(), so the rectangle has to be loaded before it.
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
    setItemStyle(map.value(QStringLiteral("st")).toInt());
}

void EventCircle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QPen outline = pen();
    if (itemStyle() == StyleEndEvent)
        outline.setWidth(2 * outline.width());
    painter->setPen(outline);
    // The inside is left unfilled; the stored brush still travels in the map and to clones.
    painter->setBrush(Qt::NoBrush);
    painter->setOpacity(opacity());
    painter->drawEllipse(m_symbolRect);
    // The inner ring of an intermediate event lies 10 inside the outer one: a 40 by 40 symbol gets
    // a 20 by 20 ring.
    if (itemStyle() == StyleIntermediateEvent)
        painter->drawEllipse(m_symbolRect.adjusted(10, 10, -10, -10));
    paintSelection(painter);
}

// ---- Symbols with a path outline ----

PathSymbol::PathSymbol(int id, int style, GraphicsScene *scene)
    : BpmnItem(id, style, scene)
{
}

QRectF PathSymbol::outlineRect() const
{
    return rectGrownByPen(0.5);
}

QRectF PathSymbol::boundingRect() const
{
    return rectGrownByPen(1.0);
}

QPolygonF PathSymbol::toPolygon() const
{
    return m_path.toFillPolygon();
}

void PathSymbol::setRect(const QRectF &g)
{
    prepareGeometryChange();
    const QRectF n = g.normalized();
    QPainterPath built;
    // When buildPath declines, as an artefact does for a style it has no outline for, the former
    // path stays.
    if (buildPath(g, n, &built))
        m_path = built;
    // Both sides must exceed the limit: 10 by 40 makes no label, 11 by 40 does. A label made
    // earlier stays when the symbol shrinks.
    if (hasLabel() && n.width() > kLabelMinSide && n.height() > kLabelMinSide) {
        ensureLabel();
        QPointF at;
        if (labelPlace(rect(), &at))
            m_label->setPos(at);
    }
    updateConnectors();
}

bool PathSymbol::labelPlace(const QRectF &, QPointF *) const
{
    return false;
}

void PathSymbol::ensureLabel()
{
    if (m_label)
        return;
    // The label is a child item, so Qt deletes it together with the symbol.
    m_label = new DiagramTextItem(QObject::tr("Enter text"), this);
    // Neither movable nor selectable on its own. Not a panel either: a click does not activate
    // a child panel, so the user could not click into the label to edit it.
    m_label->setFlags(QGraphicsItem::ItemIsFocusable);
    m_label->setTextInteractionFlags(Qt::TextEditorInteraction);
    // Keyboard focus given to the symbol goes on to its label.
    setFocusProxy(m_label);
}

QString PathSymbol::labelText() const
{
    return m_label ? m_label->toPlainText() : QString();
}

void PathSymbol::setLabelText(const QString &text)
{
    if (!hasLabel())
        return;
    // The size limit of setRect does not apply here: a text that is set gets its label even on a
    // small symbol.
    ensureLabel();
    QPointF at;
    if (labelPlace(rect(), &at))
        m_label->setPos(at);
    // Setting an equal text again would needlessly reset the label's cursor and undo history.
    if (m_label->toPlainText() != text)
        m_label->setPlainText(text);
}

QVariantMap PathSymbol::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), itemType());
    map.insert(QStringLiteral("o"), opacity());
    ItemUtil::writePenBrush(map, pen(), brush());
    map.insert(QStringLiteral("p"), pos());
    map.insert(QStringLiteral("ro"), rotation());
    map.insert(QStringLiteral("z"), zValue());
    map.insert(QStringLiteral("st"), itemStyle());
    // No rectangle is written for these symbols; the outline points carry their size.
    map.insert(QStringLiteral("ph"), ItemUtil::pointsToList(flattened(m_path)));
    if (m_label)
        map.insert(kLabelKey, m_label->toPlainText());
    return map;
}

void PathSymbol::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, qPrintable(itemName())))
        return;
    setPen(ItemUtil::penFromMap(map));
    setBrush(ItemUtil::brushFromMap(map));
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    const QPointF at = map.value(QStringLiteral("p")).toPointF();
    // An artefact is only moved, while the other path symbols also record the position as their
    // saved position.
    if (itemType() == ItemArtefact)
        QGraphicsItem::setPos(at);
    else
        setPos(at);
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    prepareGeometryChange();
    QPainterPath path;
    path.addPolygon(ItemUtil::pointsFromList(map.value(QStringLiteral("ph"))));
    m_path = path;
    setZValue(map.value(QStringLiteral("z")).toDouble());
    setItemStyle(map.value(QStringLiteral("st")).toInt());
    // Comes after the path because setLabelText places the label by rect(). A map without the key
    // leaves an existing label alone.
    if (map.contains(kLabelKey))
        setLabelText(map.value(kLabelKey).toString());
}

Item *PathSymbol::cloneInto(PathSymbol *copy) const
{
    copy->setPen(pen());
    copy->setBrush(brush());
    // Copied rather than rebuilt, so an outline that came from a map is kept point for point. It
    // precedes the label, whose place depends on it.
    copy->m_path = m_path;
    if (m_label)
        copy->setLabelText(m_label->toPlainText());
    copy->setPos(pos());
    copy->setOpacity(opacity());
    copy->setRotation(rotation());
    copy->setZValue(zValue());
    return copy;
}

void PathSymbol::paintFrame(QPainter *painter, double opacity)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    painter->setOpacity(opacity);
}

// ---- Activities ----

ActivityRect::ActivityRect(int id, int style, GraphicsScene *scene, const QRectF &rect)
    : PathSymbol(id, style, scene)
{
    // Called here and not in PathSymbol's constructor, where the virtual buildPath would not yet
    // reach this class.
    ActivityRect::setRect(rect);
}

bool ActivityRect::buildPath(const QRectF &g, const QRectF &, QPainterPath *out) const
{
    // The relative radius counts per half side: 15 per cent on a 200 by 100 rectangle gives
    // corners 15 wide and 7.5 high.
    out->addRoundedRect(g, kCornerRadius, kCornerRadius, Qt::RelativeSize);
    return true;
}

bool ActivityRect::labelPlace(const QRectF &r, QPointF *at) const
{
    *at = r.topLeft() + QPointF(4, 4);
    return true;
}

// Activities and gateways share one painting routine: the outline, and the sub-process mark.
void ActivityRect::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintFrame(painter, opacity());
    painter->drawPath(m_path);
    const QRectF r = rect();
    // The mark is a 15 by 15 box with a plus, centred on the bottom edge, and is left out where it
    // would not fit. In a rectangle from (0, 0) to (100, 60) the box spans x 42.5 to 57.5 and y 45
    // to 60.
    if (itemStyle() == StyleSubProcessActivity && r.width() > 15 && r.height() > 15) {
        const double cx = r.center().x(), b = r.bottom();
        painter->setPen(QPen(QBrush(pen().color()), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(QPointF(cx, b - 15), QPointF(cx, b));
        painter->drawLine(QPointF(cx - 7.5, b - 7.5), QPointF(cx + 7.5, b - 7.5));
        // paintFrame turned the brush off, so drawing the box last does not cover the plus.
        painter->drawRect(QRectF(cx - 7.5, b - 15, 15, 15));
    }
    paintSelection(painter);
}

// ---- Gateways ----

GatewayDiamond::GatewayDiamond(int id, int style, GraphicsScene *scene, const QRectF &rect)
    : PathSymbol(id, style, scene)
{
    GatewayDiamond::setRect(rect);
}

bool GatewayDiamond::buildPath(const QRectF &g, const QRectF &, QPainterPath *out) const
{
    const QPointF c = g.center();
    // The first point is repeated because addPolygon does not close the outline; without it the
    // upper left edge would be missing.
    out->addPolygon(QPolygonF({QPointF(c.x(), g.top()), QPointF(g.right(), c.y()), QPointF(c.x(), g.bottom()),
                               QPointF(g.left(), c.y()), QPointF(c.x(), g.top())}));
    return true;
}

void GatewayDiamond::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintFrame(painter, opacity());
    painter->drawPath(m_path);
    paintSelection(painter);
}

// ---- Artefacts ----

Artefact::Artefact(int id, int style, GraphicsScene *scene, const QRectF &rect)
    : PathSymbol(id, style, scene)
{
    Artefact::setRect(rect);
}

bool Artefact::buildPath(const QRectF &g, const QRectF &n, QPainterPath *out) const
{
    switch (itemStyle()) {
    case StyleGroup:
        out->addRoundedRect(g, kCornerRadius, kCornerRadius, Qt::RelativeSize);
        return true;
    case StyleAnnotation:
        out->addRect(n);
        return true;
    case StyleDataObject: {
        const double l = n.left(), t = n.top(), r = n.right(), b = n.bottom();
        // The 20 by 20 cut corner: its fold first, then the open page outline.
        out->addPolygon(QPolygonF({QPointF(r - 20, t), QPointF(r - 20, t + 20), QPointF(r, t + 20), QPointF(r - 20, t)}));
        // Starts where the fold ends, at (r - 20, t), so the two parts still look the same once
        // flattened joins them. In the opposite order a stray line would run from (r, t + 20) to
        // (r - 20, t).
        out->addPolygon(
            QPolygonF({QPointF(r - 20, t), QPointF(l, t), QPointF(l, b), QPointF(r, b), QPointF(r, t + 20)}));
        return true;
    }
    default:
        return false;
    }
}

bool Artefact::labelPlace(const QRectF &r, QPointF *at) const
{
    // A data object carries its label below the page, an annotation inside at the top left; a
    // group has no place for one.
    if (itemStyle() == StyleDataObject) {
        *at = r.bottomLeft();
        return true;
    }
    if (itemStyle() == StyleAnnotation) {
        *at = r.topLeft();
        return true;
    }
    return false;
}

void Artefact::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintFrame(painter, 1.0);
    const QRectF r = rect();
    if (itemStyle() == StyleGroup) {
        painter->setPen(QPen(QBrush(pen().color()), pen().width(), Qt::DashDotLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(m_path);
    } else if (itemStyle() == StyleAnnotation) {
        // An annotation shows only a bracket open to the right, though its path is the whole
        // rectangle. The arms are 40 long, or reach the right edge when the symbol is 40 wide or
        // less.
        const QPolygonF bracket = r.width() > 40
            ? QPolygonF({QPointF(r.left() + 40, r.top()), r.topLeft(), r.bottomLeft(), QPointF(r.left() + 40, r.bottom())})
            : QPolygonF({r.topRight(), r.topLeft(), r.bottomLeft(), r.bottomRight()});
        painter->drawPolyline(bracket);
    } else {
        painter->drawPath(m_path);
    }
    paintSelection(painter);
}

// ---- Received and loaded diagram items ----

Item *newDiagramItemFromMap(int type, int id, GraphicsScene *scene, const QVariantMap &map)
{
    // Symbols start with an empty rectangle, which is below the label limit, so no default text
    // appears; a label comes only from the map.
    Item *item = nullptr;
    switch (type) {
    case Item::ItemEventCircle:
        item = new EventCircle(id, Item::StyleNone, scene, QRectF());
        break;
    case Item::ItemActivityRect:
        item = new ActivityRect(id, Item::StyleNone, scene, QRectF());
        break;
    case Item::ItemGatewayDiamond:
        item = new GatewayDiamond(id, Item::StyleNone, scene, QRectF());
        break;
    case Item::ItemArtefact:
        item = new Artefact(id, Item::StyleNone, scene, QRectF());
        break;
    case Item::ItemConnectorShape: {
        // A missing end key counts as -1. The ends are looked up on the slide, so symbols must be
        // there before the connectors that join them.
        Item *start = scene ? scene->itemById(map.value(QStringLiteral("si"), -1).toInt()) : nullptr;
        Item *end = scene ? scene->itemById(map.value(QStringLiteral("ei"), -1).toInt()) : nullptr;
        // Connectors join two symbols; never a connector, never an item to itself.
        auto isSymbol = [](Item *i) { return i && dynamic_cast<BpmnItem *>(i) && i->itemType() != Item::ItemConnectorShape; };
        if (!isSymbol(start) || !isSymbol(end) || start == end) {
            LogMessage(QStringLiteral("Whiteboard: connector %1 names no two symbols of the slide").arg(id), LogMinimum);
            return nullptr;
        }
        auto *connector = new ConnectorShape(id, Item::StyleNone, start, end, scene);
        connector->fromMap(map);
        // Both ends list the connector so that moving either one routes it again; the update after
        // that fits it to where the ends are now.
        start->addConnector(connector);
        end->addConnector(connector);
        connector->updatePosition();
        return connector;
    }
    default:
        return nullptr;
    }
    item->fromMap(map);
    return item;
}

} // namespace ZB
