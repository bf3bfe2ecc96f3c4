#pragma once

// The interface every whiteboard item answers, whatever its class: identity within its slide,
// geometry, appearance and the property map, which is the only serialised form of an item (it
// travels in add-shape commands, over the session, into workbook files and onto the clipboard).
//
// Threads: the GUI thread only.

#include <QList>
#include <QObject>
#include <QPen>
#include <QBrush>
#include <QPolygonF>
#include <QRectF>
#include <QVariant>
#include <QVariantMap>

class QGraphicsScene;
class QPainter;
class QPainterPath;

namespace ZB {

class GraphicsScene;

class Item : public QObject
{
public:
    // Item types; the same numbers name the drawing tools and travel in the "type" key.
    enum EItem {
        ItemRectangle = 0,
        ItemEllipse = 1,
        ItemImage = 3,
        ItemText = 4,
        ItemLine = 5,
        ItemArrowLine = 6,
        ItemBrush = 7,
        ItemPolygon = 8,
        ItemFreehandPolygon = 9,
        ItemHighLighter = 10,
        ItemEventCircle = 12,
        ItemActivityRect = 13,
        ItemGatewayDiamond = 14,
        ItemConnectorShape = 15,
        ItemArtefact = 16,
        ItemSelect = 17,
        ItemScreenCapture = 18,
    };

    // Item styles, carried in the "st" key. 3 to 8 stand for regular polygons of 7, 6, 8, 5, 4, 3 sides.
    enum EItemStyle {
        StyleNone = -1,
        StyleFilled = 0,
        StyleSolid = 1,
        StyleOutline = 2,
        StyleHeptagon = 3,
        StyleHexagon = 4,
        StyleOctagon = 5,
        StylePentagon = 6,
        StyleSquare = 7,
        StyleTriangle = 8,
        StyleLine = 9,
        StyleArrow = 10,
        StyleHighlighterPen = 11,
        StyleHighlighterRectangle = 12,
        StyleStartEvent = 13,
        StyleIntermediateEvent = 14,
        StyleEndEvent = 15,
        StyleTaskActivity = 16,
        StyleSubProcessActivity = 17,
        StyleSequenceFlow = 18,
        StyleMessageFlow = 19,
        StyleAssociationFlow = 20,
        StyleAnnotationFlow = 21,
        StyleDataObject = 22,
        StyleGroup = 23,
        StyleAnnotation = 24,
    };

    explicit Item(int id = -1) : id(id) {}
    ~Item() override = default;

    // A new item of the same class, in no slide, with the same id and appearance. Caller owns it.
    virtual Item *clone() const = 0;
    virtual int itemType() const = 0;
    virtual QString itemName() const = 0;
    virtual double zValue() const = 0;
    virtual QPointF pos() const = 0;
    // Records the point as the saved position, then moves the item there.
    virtual void setPos(const QPointF &pos) = 0;
    // Adds the item to a slide of its kind and then, when its id is -1, takes the slide's next id.
    // A slide of another kind is ignored.
    virtual void addToScene(GraphicsScene *scene) = 0;
    // Removes the item from the scene (null: nothing). The item is not deleted.
    virtual void removeFromScene(QGraphicsScene *scene) = 0;
    virtual QPen pen() const = 0;
    virtual void setPen(const QPen &pen) = 0;
    virtual QBrush brush() const = 0;
    virtual void setBrush(const QBrush &brush) = 0;
    virtual double opacity() const = 0;
    virtual void setOpacity(double opacity) = 0;
    // Geometry rectangle in item coordinates.
    virtual QRectF rect() const = 0;
    virtual void setRect(const QRectF &rect) = 0;
    virtual QList<QRectF> resizeHandleRects() const = 0;
    virtual void mirrorHorizontally() = 0;
    virtual void mirrorVertically() = 0;
    virtual QVariantMap toMap() const = 0;
    // Applies a property map; a missing key is applied with the zero value of its type. A map
    // holding a non-finite number is refused whole and leaves the item unchanged.
    virtual void fromMap(const QVariantMap &map) = 0;
    virtual void setZValue(double z) = 0;
    // Rotation in degrees, clockwise, about the centre of rect().
    virtual void setRotation(double degrees) = 0;
    virtual double rotation() const = 0;
    virtual QRectF outlineRect() const = 0;
    virtual QVariant savedPos() const = 0;
    virtual void setSavedPos(const QVariant &pos) = 0;
    virtual void setItemStyle(int style) = 0;
    virtual int itemStyle() const = 0;
    virtual QPolygonF toPolygon() const = 0;
    // Process-diagram connectors; only process-diagram items keep them. An item lists its
    // connectors without owning them: like every item, a connector belongs to the add command
    // that put it on the slide. removeAllConnectors therefore detaches each connector from both
    // of its ends and takes it out of the slide, and never deletes it; deleting it would leave
    // its add command holding a dangling item.
    virtual void removeConnector(Item *connector) {}
    virtual void removeAllConnectors() {}
    virtual void addConnector(Item *connector) {}
    // State some operations derive or reduce and so cannot give back from the value an undo
    // command keeps (a text's colours merged into its HTML, its picture rendered at the
    // moment's rotation, its width when it had none; a highlighter's path closed by a rescale,
    // its fill taking the pen's colour). A command keeps it just before applying its change
    // and hands it back after undoing, so undo leaves the item exactly as it was. Null for
    // items whose operations are exact inverses.
    virtual QVariant undoState() const { return {}; }
    virtual void restoreUndoState(const QVariant &state) { Q_UNUSED(state) }
    // A 7.5 square centred horizontally on the outline, 20 above its top.
    virtual QRectF rotateHandleRect() const;
    virtual QList<QRectF> pointHandleRects() const { return {}; }

    int id;
};

// Largest slide or rendered picture side accepted, in pixels. Sizes come from peers and files;
// 16384 is well above any screen and keeps one ARGB picture under 1 GiB.
constexpr int kMaxPictureSide = 16384;

// Largest item id a slide takes from outside (peers, files, pasted data). A slide counts its ids
// up from 0, one per item, and moves its counter past every id that enters; the bound leaves the
// counter room to go on far beyond any slide's life without overflowing.
constexpr int kMaxItemId = 0x3FFFFFFF;

// Helpers shared by the item classes.
namespace ItemUtil {

// True when every number in the map (also inside points, lines, rectangles and lists) is finite.
bool isFiniteMap(const QVariantMap &map);
// Logs and answers false for a map that carries a non-finite number.
bool acceptMap(const QVariantMap &map, const char *itemName);
// A default pen with only width and colour taken from "w" and "c".
QPen penFromMap(const QVariantMap &map);
// A default brush with only colour and style taken from "bc" and "bs".
QBrush brushFromMap(const QVariantMap &map);
// "w", "c", "bc", "bs" of a pen and brush.
void writePenBrush(QVariantMap &map, const QPen &pen, const QBrush &brush);
// Points of a "ph" list; an element that is not a point gives (0, 0).
QPolygonF pointsFromList(const QVariant &value);
QVariantList pointsToList(const QPolygonF &points);
// The pen's width rounded to a whole number, as maps carry it.
int wholeWidth(const QPen &pen);
// The hit area: the path stroked at the pen's whole width + 5 (or 1e-8 for a zero pen), round
// caps and joins, with the path itself added so the enclosed area is hit too.
QPainterPath strokedShape(const QPainterPath &path, const QPen &pen);
// The dashed black selection outline, drawn last by every item class when selected.
void drawSelectionOutline(QPainter *painter, const QRectF &rect, int dashOffset);
// Anchored rescale of points (polygon and highlighter resizing): the corner that new and old
// rectangles share stays put. A zero extent scales by 1 in that direction; ratios of 0.1 or less
// keep the points unchanged.
QPolygonF rescalePoints(const QPolygonF &points, const QRectF &oldRect, const QRectF &newRect);
// The eight resize squares around an outline, clockwise from the top-left corner.
QList<QRectF> resizeSquares(const QRectF &outline);
QRectF squareAround(const QPointF &centre);

} // namespace ItemUtil

} // namespace ZB
