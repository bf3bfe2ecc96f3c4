#pragma once

// A block of rich text on a slide (item type 4). Its content is HTML; its pen and brush are the
// colours of its characters. It keeps a rendered picture of itself, which travels as PNG bytes
// ("ti") in its property map and in the text commands.
//
// HTML reaches this item from peers, files and drops, so its documents resolve resources only
// from data: URLs and the program's own resources, never from local files or the network.
//
// Threads: the GUI thread only.

#include "whiteboard/item.h"

#include <QGraphicsTextItem>
#include <QTextCharFormat>
#include <QTextDocument>

namespace ZB {

// A text document that loads images and style sheets only from data: URLs and from the
// program's resources (qrc: and ":/" names). Everything else resolves to nothing.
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

    // Sets the HTML and, when it is not empty, renders the text image again.
    void setHtml(const QString &html);
    // The text image as PNG bytes; empty when there is none.
    QByteArray textImageData() const;
    QPixmap textImage() const { return m_image; }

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

    int dashOffset() const { return m_dashOffset; }

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void renderImage();
    void mergeFormat(const QTextCharFormat &format);
    QTextCharFormat lastCharFormat() const;

    QVariant m_savedPos;
    int m_timer = -1;
    int m_phase = 0;
    int m_dashOffset = 0;
    QPixmap m_image;
};

} // namespace ZB
