#pragma once

// A block of rich text on a slide (item type 4). Its content is HTML; its pen and brush are the
// colours of its characters. It has a rendered picture of itself, which travels as PNG bytes
// ("ti") in its property map and in the text commands. The picture is drawn only when someone
// asks for it: setting the HTML records what the picture shows (the HTML, width, rotation,
// opacity and colour of that moment), so a received text costs no picture and an undo state
// keeps that record rather than the pixels.
//
// HTML reaches this item from peers, files and drops, so its documents resolve resources only
// from data: URLs and the program's own resources, never from local files or the network.
//
// Threads: the GUI thread only.

#include "whiteboard/model/item.h"
#include "whiteboard/model/selectionblink.h"

#include <QGraphicsTextItem>
#include <QTextCharFormat>
#include <QTextDocument>

#include <optional>

namespace ZB {

// A text document that loads images and style sheets only from data: URLs and from the
// program's resources (qrc: and ":/" names). Everything else resolves to nothing.
// Largest side of a text image. The picture is a preview of the text for peers; 2048 pixels
// show a text across a whole slide on today's screens and keep one picture under 16 MiB, where
// a text laid out at the largest slide size would cost a GiB and seconds of PNG encoding.
constexpr int kMaxTextImageSide = 2048;

class SafeTextDocument : public QTextDocument
{
public:
    explicit SafeTextDocument(QObject *parent = nullptr) : QTextDocument(parent) {}

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

class Text : public Item, public QGraphicsTextItem
{
public:
    // With id -1 and a scene, the scene's next item id. Non-empty HTML is rendered at once.
    Text(int id, const QString &html, GraphicsScene *scene);
    ~Text() override;

    // Sets the HTML and, when it is not empty, makes the text image show it (rendered when next
    // asked for). Pictures in the HTML are laid out at most kMaxPictureSide on a side.
    void setHtml(const QString &html);
    // The text image as PNG bytes; empty when there is none.
    QByteArray textImageData() const;
    // The text image, rendered now when it is due; null when there is none. Sides are at most
    // kMaxTextImageSide, a larger text rendered scaled down.
    QPixmap textImage() const;
    // Whether the text image is drawn at this moment (it is drawn only when asked for).
    bool isTextImageRendered() const { return !m_image.isNull(); }

    Item *clone() const override;
    int itemType() const override { return ItemText; }
    QString itemName() const override { return QStringLiteral("Text"); }
    double zValue() const override { return QGraphicsItem::zValue(); }
    QPointF pos() const override { return QGraphicsItem::pos(); }
    void setPos(const QPointF &pos) override;
    void addToScene(GraphicsScene *scene) override;
    void removeFromScene(QGraphicsScene *scene) override;
    // The colour of the last character (black when none), width 0.
    QPen pen() const override;
    // Its colour becomes every character's foreground; width and style are ignored.
    void setPen(const QPen &pen) override;
    // A solid brush of the last character's background colour (black when none).
    QBrush brush() const override;
    // Its colour becomes every character's solid background; its style is ignored.
    void setBrush(const QBrush &brush) override;
    double opacity() const override { return QGraphicsItem::opacity(); }
    void setOpacity(double opacity) override { QGraphicsItem::setOpacity(opacity); }
    QRectF rect() const override { return QGraphicsTextItem::boundingRect(); }
    // Only the width is used: it becomes the text width.
    void setRect(const QRectF &rect) override;
    // One handle, centred on the middle of the right edge.
    QList<QRectF> resizeHandleRects() const override;
    void mirrorHorizontally() override;
    void mirrorVertically() override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    void setZValue(double z) override { QGraphicsItem::setZValue(z); }
    void setRotation(double degrees) override;
    double rotation() const override { return QGraphicsItem::rotation(); }
    QRectF outlineRect() const override { return rect(); }
    QVariant savedPos() const override { return m_savedPos; }
    void setSavedPos(const QVariant &pos) override { m_savedPos = pos; }
    void setItemStyle(int) override {}
    int itemStyle() const override { return StyleNone; }
    QPolygonF toPolygon() const override;
    QList<QRectF> pointHandleRects() const override { return {}; }
    // The HTML, text width (-1 when unwrapped), transform and text image.
    QVariant undoState() const override;
    void restoreUndoState(const QVariant &state) override;

    enum { Type = 4 };
    int type() const override { return Type; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int dashOffset() const { return m_blink.dashOffset(); }

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // What the text image shows: the item as it was when its HTML was last set.
    struct ImageSource
    {
        QString html;
        double textWidth = -1;
        double rotation = 0;
        double opacity = 1;
        QColor color;
    };
    static QVariantMap sourceToMap(const ImageSource &source);
    static ImageSource sourceFromMap(const QVariantMap &map);
    void renderImage() const;
    // The HTML on the text-item part, with its pictures' sizes bounded.
    void setLaidOutHtml(const QString &html);
    // A text width from outside (a map, a rectangle), bounded by the largest slide.
    void setBoundedTextWidth(double width);
    void mergeFormat(const QTextCharFormat &format);
    QTextCharFormat lastCharFormat() const;

    QVariant m_savedPos;
    // The blink's timer runs on the text item's own object (Item is a QObject too).
    QObject *textObject() { return static_cast<QGraphicsTextItem *>(this); }

    SelectionBlink m_blink;
    // Absent until the first non-empty HTML.
    std::optional<ImageSource> m_imageSource;
    // The rendered picture of m_imageSource; null until asked for.
    mutable QPixmap m_image;
};

} // namespace ZB
