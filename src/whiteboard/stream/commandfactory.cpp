/*
 * Builds a command object from an item id and a property map, as they come in a message.
 * commandFromMessage checks the command id, then that the numbers are finite, then passes an added
 * shape to addShape; for the rest it looks up the item and picks the command class. A map that
 * fails a check becomes an UnknownCommand carrying the whole map, so the caller gets a command in
 * each case and never null.
 */
#include "whiteboard/stream/commandfactory.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/bpmnshapes.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include "foundation/log.h"

#include <QColor>
#include <QPainterPath>

namespace ZB {

namespace {

// A new item of a class a message may add, with the sender's id and no style yet; null for
// any other type. Diagram items are built from the whole map (a connector finds its ends).
Item *newItemOfType(int type, int id, GraphicsScene *scene, const QVariantMap &map)
{
    // The items start out empty, and addShape fills them through fromMap. The id must have been
    // checked before, since a constructor given -1 and a scene may already take the scene's next
    // id, as Text does.
    switch (type) {
    case Item::ItemEllipse:
        return new Ellipse(id, Item::StyleNone, scene, QRectF());
    case Item::ItemImage:
        return new Image(id, QPixmap(), -1, scene);
    case Item::ItemText:
        return new Text(id, QString(), scene);
    case Item::ItemLine:
        return new Line(id, Item::StyleNone, scene, QLineF());
    case Item::ItemArrowLine:
        return new ArrowLine(id, Item::StyleNone, scene);
    case Item::ItemBrush:
        return new Brush(id, Item::StyleNone, scene, QPainterPath());
    case Item::ItemPolygon:
        return new Polygon(id, Item::StyleNone, scene, QPolygonF());
    case Item::ItemHighLighter:
        return new HighLighter(id, Item::StyleNone, scene, QPainterPath());
    default:
        return newDiagramItemFromMap(type, id, scene, map);
    }
}

QPen penOf(const QVariant &width, const QVariant &color)
{
    // Width and colour are all that a message gives; cap, join and dashes keep QPen's defaults.
    QPen pen;
    pen.setWidthF(width.toDouble());
    pen.setColor(color.value<QColor>());
    return pen;
}

QBrush brushOf(const QVariant &style, const QVariant &color)
{
    // The accepted range runs from 0, no brush, to 14, the diagonal cross pattern. A linear
    // gradient, 15, becomes 0, and so does a value that is not a number.
    int s = style.toInt();
    // Gradient and texture styles need data a message does not carry.
    if (s < Qt::NoBrush || s > Qt::DiagCrossPattern)
        s = Qt::NoBrush;
    return QBrush(color.value<QColor>(), Qt::BrushStyle(s));
}

AbstractCommand *unknown(GraphicsScene *scene, int itemId, const QVariantMap &map, bool send,
                         int undoIndex, const char *why)
{
    // The refusal is logged with its reason, and the map is then wrapped together with the same
    // send flag and undo index a known command would get.
    LogMessage(QStringLiteral("Whiteboard: command %1 for item %2 kept unapplied: %3")
                   .arg(map.value(QStringLiteral("commandId")).toString())
                   .arg(itemId)
                   .arg(QLatin1String(why)),
               LogMinimum);
    return new UnknownCommand(scene, itemId, send, undoIndex, map);
}

AbstractCommand *addShape(GraphicsScene *scene, int itemId, const QVariantMap &map, bool send,
                          int undoIndex)
{
    // -1 takes the slide's next id; anything else above the bound would leave the slide's id
    // counter no room.
    if (itemId < -1 || itemId > kMaxItemId)
        return unknown(scene, itemId, map, send, undoIndex, "item id out of range");
    Item *item = newItemOfType(map.value(QStringLiteral("type")).toInt(), itemId, scene, map);
    if (!item)
        return unknown(scene, itemId, map, send, undoIndex, "no such item class");
    item->fromMap(map);
    // An image item is created with an empty pixmap, and its pixels come from the workbook's
    // store. Without a scene or a workbook this step is skipped and the command is still made.
    if (auto *image = dynamic_cast<Image *>(item)) {
        if (scene && scene->workbook())
            image->loadPicture(scene->workbook()->imageBytes(image->cacheKey()));
    }
    // The history is written on as it came: later commands were made on this map.
    if (!send)
        return new AddShapeCommand(scene, item, map);
    // This constructor takes no map, so the received one is set afterwards. undoIndex matters on
    // this path only; the constructor used above takes neither it nor the send flag.
    auto *add = new AddShapeCommand(scene, item, send, undoIndex);
    add->setAddedMap(map);
    return add;
}

QPolygonF pointsOf(const QVariant &value)
{
    // The order is kept. An entry that is not a point becomes (0, 0) rather than being dropped, so
    // the number of points matches the list, and a value that is not a list gives an empty
    // polygon.
    QPolygonF points;
    const QVariantList list = value.toList();
    points.reserve(list.size());
    for (const QVariant &v : list)
        points.append(v.toPointF());
    return points;
}

} // namespace

AbstractCommand *commandFromMessage(GraphicsScene *scene, int itemId, const QVariantMap &map,
                                    bool send, int undoIndex)
{
    const int id = map.value(QStringLiteral("commandId")).toInt();
    if (id < kFirstCommandId || id > kLastCommandId)
        return unknown(scene, itemId, map, send, undoIndex, "unknown command");
    // Checked before anything is built, added shapes included, so that no infinity or NaN reaches
    // an item's geometry.
    if (!ItemUtil::isFiniteMap(map))
        return unknown(scene, itemId, map, send, undoIndex, "non-finite number");
    if (id == CmdAddShape)
        return addShape(scene, itemId, map, send, undoIndex);

    // Only the slide-level commands go without an item; any other command naming no item of
    // this slide has nothing to act on.
    Item *item = scene ? scene->itemById(itemId) : nullptr;
    // A null scene ends here too, except for slide-level commands. The cases below that use the
    // item rely on this test, so a command that needs one must not count as slide-level.
    if (!item && !isSlideLevelCommand(id))
        return unknown(scene, itemId, map, send, undoIndex, "no such item");

    // A missing key gives an invalid variant, which converts to an empty string, zero or an empty
    // rectangle, so an incomplete message still yields a command.
    auto v = [&map](const char *key) { return map.value(QLatin1String(key)); };
    AbstractCommand *command = nullptr;
    switch (id) {
    case CmdRemoveShape:
        // This command and the two mirrors return directly. They take no values from the map and
        // are not given it through setParameterMap.
        return new RemoveShapeCommand(scene, item, send, undoIndex);
    case CmdSetShapeText:
        // The old value comes from the message as well as the new one; neither is compared with
        // the item's present state.
        command = new SetShapeTextCommand(scene, item, v("oldHtml").toString(),
                                          v("newHtml").toString(), send, undoIndex);
        break;
    case CmdSetShapeLine:
        command = new SetShapeLineCommand(scene, item, v("oldLine").toLineF(),
                                          v("newLine").toLineF(), send, undoIndex);
        break;
    case CmdSetShapeRect:
        command = new SetShapeRectCommand(scene, item, v("oldRect").toRectF(),
                                          v("newRect").toRectF(), send, undoIndex);
        break;
    case CmdSetShapeOpacity:
        command = new SetShapeOpacityCommand(scene, item, v("oldOpacity").toDouble(),
                                             v("newOpacity").toDouble(), send, undoIndex);
        break;
    case CmdSetShapePolygon:
        command = new SetShapePolygonCommand(scene, item, pointsOf(v("oldPoly")),
                                             pointsOf(v("newPoly")), send, undoIndex);
        break;
    case CmdSetBackgroundImage:
        // The background commands receive no item, so a null one does no harm here.
        command = new SetBackgroundImageCommand(scene, v("ck").toInt(), send, undoIndex);
        break;
    case CmdSetBackgroundImageStyle:
        command = new SetBackgroundImageStyleCommand(scene, v("newStyle").toInt(), send, undoIndex);
        break;
    case CmdSetShapeRotateAngle:
        // The position travels with the angle, as an old and new pair of its own.
        command = new SetShapeRotateAngleCommand(scene, item, v("oldAngle").toDouble(),
                                                 v("newAngle").toDouble(), v("oldPos").toPointF(),
                                                 v("newPos").toPointF(), send, undoIndex);
        break;
    case CmdSetShapeZOrder:
        command = new SetShapeZOrderCommand(scene, item, v("oldZValue").toDouble(),
                                            v("newZValue").toDouble(), send, undoIndex);
        break;
    case CmdMoveShape:
        command = new MoveShapeCommand(scene, item, v("oldPos").toPointF(), v("newPos").toPointF(),
                                       send, undoIndex);
        break;
    case CmdSetShapeClosed:
        // Just the new state is read from the map, with no old value beside it.
        command = new SetShapeClosedCommand(scene, item, v("newClosed").toBool(), send, undoIndex);
        break;
    case CmdSetShapePen:
        command = new SetShapePenCommand(scene, item, penOf(v("oldWidth"), v("oldColor")),
                                         penOf(v("newWidth"), v("newColor")), send, undoIndex);
        break;
    case CmdSetShapeBrush:
        command = new SetShapeBrushCommand(scene, item, brushOf(v("oldStyle"), v("oldColor")),
                                           brushOf(v("newStyle"), v("newColor")), send, undoIndex);
        break;
    case CmdMirrorShapeHorizontal:
        return new MirrorShapeHorizontalCommand(scene, item, send, undoIndex);
    case CmdMirrorShapeVertical:
        return new MirrorShapeVerticalCommand(scene, item, send, undoIndex);
    case CmdSetBackgroundRect:
        command = new SetBackgroundRectCommand(scene, v("oldRect").toRectF(), v("newRect").toRectF(),
                                               send, undoIndex);
        break;
    case CmdSetShapeStyle:
        command = new SetShapeStyleCommand(scene, item, v("oldStyle").toInt(), v("newStyle").toInt(),
                                           send, undoIndex);
        break;
    default:
        // Reached by an id inside the accepted range that has no case here, so a command id added
        // without one is kept as unknown instead of leaving the pointer null.
        return unknown(scene, itemId, map, send, undoIndex, "unknown command");
    }
    // Keys this version does not know travel on when the history is written again.
    command->setParameterMap(map);
    return command;
}

} // namespace ZB
