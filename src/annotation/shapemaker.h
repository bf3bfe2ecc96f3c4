#pragma once
// The shape builder of the annotation overlay: turns mouse strokes on the overlay into shape
// records, previews them while the user drags, draws finished strokes into the overlay's
// drawing image and keeps the records in drawing order. It also keeps one record per placed
// text frame. ShapeEditor shows one selected record (nothing selects one yet).
//
// Both are children of the overlay widget. GUI thread only.

#include <QFont>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>

class AnnotationToolbar;
class IAnnotationHost;
class QImage;
class QPainter;
class QTextDocument;
class QWidget;

enum EShapeType {
    ShapeFreeHand = 1,
    ShapeEllipse = 2,
    ShapeStraightLine = 3,
    ShapeRectangle = 5,
    ShapeOctagon = 8,
    ShapeText = 10,
    ShapeHighLight = 11,
    ShapeArrow = 12,
};

// One annotation shape. Owned by the builder's list; owns its document.
struct ShapeItem
{
    ShapeItem() = default;
    ~ShapeItem();
    ShapeItem(const ShapeItem&) = delete;
    ShapeItem& operator=(const ShapeItem&) = delete;

    int type = 0;
    QPen pen;
    QPixmap pixmap;                     // text records: the text on a transparent pixmap
    QTextDocument* document = nullptr;  // text records: the builder's own copy of the text
    QFont font;
    int textNumber = -1;
    QPainterPath path;
    QList<QPoint> points;
    QRectF startHandle;
    QRectF endHandle;
    QRectF bounds;
    QPainterPath outline;
};

class ShapeMaker : public QObject
{
    Q_OBJECT
public:
    ShapeMaker(IAnnotationHost* host, AnnotationToolbar* toolbar, QWidget* overlay);
    ~ShapeMaker() override;

    void StartDrawing();
    void StopDrawing();
    bool IsDrawing() const { return m_drawing; }
    void SetShapeType(int type) { m_shapeType = type; }
    int ShapeType() const { return m_shapeType; }
    // The list itself: the overlay and the selection display work on it. Records are owned by
    // the list; whoever removes one destroys it.
    QList<ShapeItem*>* Shapes() { return &m_shapes; }
    void SetPen(const QPen& pen) { m_pen = pen; }
    const QPen& Pen() const { return m_pen; }
    // Keeps the pen's own alpha.
    void SetPenColor(const QColor& color);
    void SetPenWidth(int width) { m_pen.setWidth(width); }
    void ClearCurrentShape() { m_current = nullptr; }
    // Clears the current shape, then makes the record current, or the newest record when null.
    void SetCurrentShape(ShapeItem* shape);
    ShapeItem* CurrentShape() const { return m_current; }
    // Removes every record, destroying it; no record is current afterwards.
    void ClearShapes();
    // Draws the two barbs of an arrow record with the painter's current pen.
    static void DrawArrowHead(QPainter* painter, const ShapeItem* shape);
    // The box of two points: its bottom-right corner is e, its top-left one pixel inside s.
    static QRect BoxOf(const QPoint& s, const QPoint& e);

Q_SIGNALS:
    void signalShapeReady(ShapeItem* pShape);

public Q_SLOTS:
    void SlotCompleteShape(ShapeItem* pShape);
    void SlotSetText(QSharedPointer<QTextDocument> document, QRect frame, int number);
    void SlotDeleteText(int number);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    ShapeItem* NewShape();
    void Press(const QPoint& pos);
    void Move(const QPoint& pos);
    void Release(const QPoint& pos);
    void Preview(QEvent* event);
    void AddFreeHandPoint(const QPoint& pos);
    // The box (rectangle, ellipse) or line (straight line, arrow with head) of the current
    // shape, with the painter or, without one, into the drawing image.
    void DrawTwoPointShape(QPainter* painter);
    QImage* DrawingImage() const;

    IAnnotationHost* m_host;
    AnnotationToolbar* m_toolbar;
    QWidget* m_overlay;
    QObject* m_filtered;
    QList<ShapeItem*> m_shapes;
    QPen m_pen;
    ShapeItem* m_current = nullptr;
    int m_shapeType = 0;
    QFont m_font;
    bool m_drawing = false;
    bool m_cursorPushed = false;
};

class ShapeEditor : public QObject
{
    Q_OBJECT
public:
    ShapeEditor(IAnnotationHost* host, AnnotationToolbar* toolbar, QWidget* overlay);

    void SetShapes(QList<ShapeItem*>* shapes) { m_shapes = shapes; }
    // The selected record, when it is still in the list.
    ShapeItem* SelectedShape() const;
    void Paint(QPainter* painter);

private:
    IAnnotationHost* m_host;
    AnnotationToolbar* m_toolbar;
    QWidget* m_overlay;
    ShapeItem* m_selected = nullptr;
    bool m_active = false;
    bool m_path = false;
    QList<ShapeItem*>* m_shapes = nullptr;
    QPen m_pen;
};
