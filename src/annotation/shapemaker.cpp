/*
 * Turns mouse gestures on the overlay widget into annotation strokes and keeps a record of each.
 * While drawing is on, an event filter takes the overlay's mouse and paint events: a press opens a
 * ShapeItem, moves extend it, and the stroke ends up in the toolbar's image, freehand piece by
 * piece and the other kinds on release. A queued signal then completes the record, building its
 * path, outline and bounds, or discards it. Text skips the gesture and arrives as a document
 * through SlotSetText. These steps meet in m_current, which completion clears. ShapeEditor
 * separately paints the marks around a selected record.
 */
#include "annotation/shapemaker.h"

#include "annotation/annotationtoolbar.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextDocument>
#include <QWidget>

#include <cmath>
#include <optional>
#include <utility>
#include <numbers>

ShapeItem::~ShapeItem()
{
    // The record owns its document, the clone SlotSetText made; for other shapes the pointer is
    // null and the delete does nothing.
    delete document;
}

ShapeMaker::ShapeMaker(IAnnotationHost* host, AnnotationToolbar* toolbar, QWidget* overlay)
    : QObject(overlay), m_host(host), m_toolbar(toolbar), m_overlay(overlay), m_filtered(overlay)
{
    // Completion runs from the event loop, after the release handler has drawn the stroke.
    connect(this, &ShapeMaker::signalShapeReady, this, &ShapeMaker::SlotCompleteShape, Qt::QueuedConnection);
}

ShapeMaker::~ShapeMaker()
{
    StopDrawing();
    ClearShapes();
}

QImage* ShapeMaker::DrawingImage() const
{
    // The image is borrowed and fetched anew for each use, since SetImage can replace it at any
    // time. Callers must handle null.
    return m_toolbar ? m_toolbar->GetImage() : nullptr;
}

void ShapeMaker::StartDrawing()
{
    // The flag keeps the filter installed once; a second install would move it ahead of filters
    // added later.
    if (!m_drawing)
        m_overlay->installEventFilter(this);
    m_drawing = true;
}

void ShapeMaker::StopDrawing()
{
    if (m_drawing)
        m_overlay->removeEventFilter(this);
    m_drawing = false;
}

void ShapeMaker::SetPenColor(const QColor& color)
{
    QColor c = color;
    // Only the hue changes: the pen keeps its own alpha and the alpha of the given colour is
    // ignored.
    c.setAlpha(m_pen.color().alpha());
    m_pen.setColor(c);
}

// Null selects the newest record, or none when the list is empty. A given shape is taken as it is,
// without checking that it is in the list.
void ShapeMaker::SetCurrentShape(ShapeItem* shape)
{
    m_current = nullptr;
    if (shape)
        m_current = shape;
    else if (!m_shapes.isEmpty())
        m_current = m_shapes.last();
}

void ShapeMaker::ClearShapes()
{
    // The current shape must never point at a destroyed record: a queued completion or the
    // next preview would use it.
    m_current = nullptr;
    // The list is emptied before the records are deleted, so m_shapes never holds a dangling
    // pointer.
    const QList<ShapeItem*> shapes = std::exchange(m_shapes, {});
    qDeleteAll(shapes);
}

// Opens a record with a copy of the present type and pen, so later pen changes leave it alone. The
// list owns the record, and it becomes the one that Move, Release and Preview work on.
ShapeItem* ShapeMaker::NewShape()
{
    auto* shape = new ShapeItem;
    shape->type = m_shapeType;
    shape->pen = m_pen;
    switch (m_shapeType) {
    case ShapeFreeHand:
    case ShapeArrow:
        shape->pen.setCapStyle(Qt::RoundCap);
        shape->pen.setJoinStyle(Qt::RoundJoin);
        break;
    case ShapeHighLight: {
        QColor c = m_pen.color();
        // About half transparent, so the picture shows through. Only the record's pen is changed;
        // m_pen keeps its alpha for the next shape.
        c.setAlpha(127);
        shape->pen = QPen(c, m_pen.width(), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        break;
    }
    default:
        break;
    }
    m_shapes.append(shape);
    m_current = shape;
    return shape;
}

bool ShapeMaker::eventFilter(QObject* object, QEvent* event)
{
    // A null m_filtered means Preview is forwarding a paint event, which must reach the overlay's
    // own handler.
    if (object != m_overlay || m_filtered == nullptr)
        return QObject::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Right-button events are swallowed too, but start no shape.
        if (mouse->button() != Qt::RightButton)
            Press(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        Move(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            Release(mouse->position().toPoint());
        return true;
    }
    case QEvent::Paint:
        Preview(event);
        return true;
    default:
        return false;
    }
}

void ShapeMaker::Press(const QPoint& pos)
{
    // The text tool opens no record here; a press only adds a point to a current shape, if there
    // is one.
    if (m_shapeType != ShapeText)
        NewShape();
    if (!m_current)
        return;
    m_current->points.append(pos);
    switch (m_current->type) {
    case ShapeEllipse:
    case ShapeStraightLine:
    case ShapeRectangle:
    case ShapeArrow:
        // Override cursors stack, so each push needs one matching restore; m_cursorPushed tells
        // SlotCompleteShape to do it.
        QApplication::setOverrideCursor(QCursor(Qt::SizeAllCursor));
        m_cursorPushed = true;
        break;
    case ShapeFreeHand:
    case ShapeHighLight:
        m_current->path.moveTo(pos);
        break;
    case ShapeText:
        m_overlay->update();
        break;
    default:
        break;
    }
}

void ShapeMaker::Move(const QPoint& pos)
{
    if (!m_current)
        return;
    switch (m_current->type) {
    case ShapeFreeHand:
        AddFreeHandPoint(pos);
        break;
    case ShapeEllipse:
    case ShapeStraightLine:
    case ShapeRectangle:
    case ShapeArrow:
        // The first move adds the end point and later ones overwrite it, so the anchor stays put.
        // Press at (10,10), then moves to (20,15) and (30,25), leave the points (10,10) and
        // (30,25).
        if (m_current->points.size() == 1)
            m_current->points.append(pos);
        else if (m_current->points.size() == 2)
            m_current->points[1] = pos;
        else
            break;
        m_overlay->update();
        break;
    case ShapeHighLight:
        // Only the path grows here. Painting translucent segments into the image one by one would
        // darken the places where they overlap, so Release draws the whole path at once.
        m_current->path.lineTo(pos);
        m_overlay->update();
        break;
    case ShapeText:
        if (m_current->points.size() == 1)
            m_current->points[0] = pos;
        m_overlay->update();
        break;
    default:
        break;
    }
}

void ShapeMaker::Release(const QPoint& pos)
{
    if (!m_current)
        return;
    switch (m_current->type) {
    case ShapeFreeHand:
        AddFreeHandPoint(pos);
        break;
    case ShapeEllipse:
    case ShapeRectangle:
    case ShapeStraightLine:
    case ShapeArrow:
        // A click without a move leaves one point: nothing is drawn, and SlotCompleteShape deletes
        // the record.
        if (m_current->points.size() == 2) {
            m_current->points[1] = pos;
            DrawTwoPointShape(nullptr);
        }
        break;
    case ShapeHighLight: {
        m_current->path.lineTo(pos);
        QImage* image = DrawingImage();
        // The press contributes one element, so more than one means there is a line to draw.
        if (image && m_current->path.elementCount() > 1) {
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(m_current->pen);
            painter.drawPath(m_current->path);
        }
        m_overlay->update();
        break;
    }
    case ShapeText:
        break;
    default:
        return;
    }
    // The connection is queued, so m_current stays set until the event loop runs
    // SlotCompleteShape.
    Q_EMIT signalShapeReady(m_current);
}

// Draws the newest piece straight into the image, which is why Preview has nothing to do for
// freehand. Press has already stored the first point, so the first move joins up with it.
void ShapeMaker::AddFreeHandPoint(const QPoint& pos)
{
    QImage* image = DrawingImage();
    if (!m_current || !image)
        return;
    QPainter painter(image);
    painter.setPen(m_current->pen);
    const int width = m_current->pen.width();
    QRect area;
    const QPoint last = m_current->points.isEmpty() ? pos : m_current->points.last();
    // An unmoved pointer, such as a plain click, leaves a dot.
    if (pos == last) {
        painter.drawPoint(pos);
        area = QRect(pos, QSize(width, width));
        if (m_current->points.isEmpty())
            m_current->points.append(pos);
    } else {
        painter.drawLine(last, pos);
        m_current->points.append(pos);
        m_current->path.lineTo(pos);
        const QRectF b = m_current->path.boundingRect();
        area = QRect(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
    }
    // The path's bounds ignore the pen's thickness, hence the margin. For a dot at (50,50) with
    // width 7, the repaint runs from 43 to 63 on both axes, which covers the dot.
    m_overlay->update(area.normalized().adjusted(-width, -width, width, width));
}

QRect ShapeMaker::BoxOf(const QPoint& s, const QPoint& e)
{
    // The offset of 1 makes QRect's inclusive right and bottom land on the end point: (10,10) to
    // (30,25) gives x 11, width 20, right edge 30. Dragging left or up gives negative sizes, which
    // are not normalized here.
    return QRect(s.x() + 1, s.y() + 1, e.x() - s.x(), e.y() - s.y());
}

// With a painter given, this previews on the overlay; with null, it commits the shape to the
// image.
void ShapeMaker::DrawTwoPointShape(QPainter* given)
{
    if (!m_current || m_current->points.size() < 2)
        return;
    // Holds the image painter until the function returns, when its destructor ends the painting.
    std::optional<QPainter> own;
    QPainter* painter = given;
    if (!painter) {
        QImage* image = DrawingImage();
        if (!image)
            return;
        own.emplace(image);
        painter = &*own;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(m_current->pen);
    painter->setBrush(Qt::NoBrush);
    const QPoint s = m_current->points[0];
    const QPoint e = m_current->points[1];
    switch (m_current->type) {
    case ShapeRectangle:
        painter->drawRect(BoxOf(s, e));
        break;
    case ShapeEllipse:
        painter->drawEllipse(BoxOf(s, e));
        break;
    default:
        painter->drawLine(s, e);
        if (m_current->type == ShapeArrow)
            DrawArrowHead(painter, m_current);
        break;
    }
    if (own)
        painter->setRenderHint(QPainter::Antialiasing, false);
}

void ShapeMaker::DrawArrowHead(QPainter* painter, const ShapeItem* shape)
{
    if (!painter || !shape || shape->points.size() < 2)
        return;
    const QPoint s = shape->points[0];
    const QPoint e = shape->points[1];
    // A zero length would make the divisions below undefined.
    if (s == e)
        return;
    // From (0,0), an end at (0,10) gives theta 90, pointing down, and one at (0,-10) gives 180 +
    // 90 = 270, pointing up.
    const double dx = e.x() - s.x();
    const double dy = e.y() - s.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    const double toDegrees = 180.0 / std::numbers::pi;
    // Clockwise from the positive x axis on screen (y grows downwards), 0 <= theta < 360.
    const double theta = dy >= 0 ? std::acos(dx / length) * toDegrees : 180.0 + std::acos(-dx / length) * toDegrees;
    const int w = shape->pen.width();
    double spread = 15;
    double barb = 30;
    // The head grows with the pen between fixed limits: width 7 gives 15 degrees and length 30,
    // width 15 gives 30 and 60, and width 20 gives 40 and 80, where it stays for wider pens.
    if (w > 20) {
        spread = 40;
        barb = 80;
    } else if (w > 10) {
        spread = 2.0 * w;
        barb = 4.0 * w;
    }
    painter->save();
    painter->translate(e);
    // With the tip as origin and x along the shaft, negative x runs back towards the start. The
    // barbs lie at theta - spread and, after the second rotation, at theta + spread.
    painter->rotate(theta - spread);
    painter->drawLine(QPointF(0, 0), QPointF(-barb, 0));
    painter->rotate(2 * spread);
    painter->drawLine(QPointF(0, 0), QPointF(-barb, 0));
    painter->restore();
}

void ShapeMaker::Preview(QEvent* event)
{
    // Forward the paint to the overlay's own handler first; while m_filtered is null this
    // filter lets the forwarded event through instead of catching it again.
    m_filtered = nullptr;
    QCoreApplication::sendEvent(m_overlay, event);
    m_filtered = m_overlay;
    if (!m_current)
        return;
    // Painting on the widget is allowed here because its paint event is still being handled; the
    // unfinished shape lands on top of what the overlay drew.
    QPainter painter(m_overlay);
    switch (m_current->type) {
    case ShapeEllipse:
    case ShapeRectangle:
    case ShapeStraightLine:
    case ShapeArrow:
        DrawTwoPointShape(&painter);
        break;
    case ShapeHighLight:
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(m_current->pen);
        painter.drawPath(m_current->path);
        painter.setRenderHint(QPainter::Antialiasing, false);
        break;
    default:
        break;
    }
}

void ShapeMaker::SlotCompleteShape(ShapeItem* pShape)
{
    // Comes before the check below, so the cursor is restored even when the record is already
    // gone.
    if (m_cursorPushed) {
        QApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    // The record may have been deleted or replaced since the release: only the current one
    // is completed.
    if (!m_current || m_current != pShape)
        return;
    ShapeItem* shape = m_current;
    if (shape->points.size() == 2) {
        const QPoint p0 = shape->points[0];
        const QPoint p1 = shape->points[1];
        switch (shape->type) {
        case ShapeEllipse:
            shape->path.moveTo(p0);
            shape->path.addEllipse(BoxOf(p0, p1));
            break;
        case ShapeRectangle:
            shape->path.moveTo(p0);
            shape->path.addRect(BoxOf(p0, p1));
            break;
        case ShapeStraightLine:
        case ShapeArrow:
            shape->path.moveTo(p0);
            shape->path.lineTo(p1);
            break;
        default:
            break;
        }
    }
    // Freehand has had its path since the press, so a single dot counts as valid.
    const bool hasPath = shape->path.elementCount() > 0;
    bool valid = false;
    switch (shape->type) {
    case ShapeFreeHand:
        valid = hasPath;
        break;
    case ShapeEllipse:
    case ShapeStraightLine:
    case ShapeRectangle:
    case ShapeArrow:
        valid = shape->points.size() == 2 && hasPath;
        break;
    case ShapeText:
        valid = true;
        break;
    case ShapeHighLight:
        valid = !shape->points.isEmpty() && hasPath;
        break;
    default:
        valid = false;
        break;
    }
    // Cleared before the record is kept or deleted, so further moves and previews cannot touch it.
    m_current = nullptr;
    if (!valid) {
        m_shapes.removeOne(shape);
        delete shape;
        return;
    }
    // The outline is the area the stroke covers, thickness included. A highlight from (0,0) to
    // (100,0) with width 10 gets bounds of x 0 to 100 and y -5 to 5.
    QPainterPathStroker stroker;
    stroker.setWidth(shape->pen.widthF());
    stroker.setJoinStyle(shape->pen.joinStyle());
    stroker.setCapStyle(shape->pen.capStyle());
    shape->outline = stroker.createStroke(shape->path);
    // Text has no path to take bounds from, so it keeps the frame set in SlotSetText.
    if (shape->type != ShapeText)
        shape->bounds = shape->outline.boundingRect();
}

void ShapeMaker::SlotSetText(QSharedPointer<QTextDocument> document, QRect frame, int number)
{
    if (!document)
        return;
    ShapeItem* shape = NewShape();
    // NewShape used whichever tool is active, so the type is set to text here.
    shape->type = ShapeText;
    // The record needs a document of its own to delete, independent of the caller's shared one.
    shape->document = document->clone();
    shape->font = m_font;
    shape->textNumber = number;
    shape->bounds = QRectF(frame);
    QPixmap pixmap(qRound(shape->bounds.width()), qRound(shape->bounds.height()));
    pixmap.fill(Qt::transparent);
    // An empty frame gives a null pixmap, which a painter cannot draw on.
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setPen(shape->pen);
        painter.setFont(shape->font);
        shape->document->drawContents(&painter);
    }
    shape->pixmap = pixmap;
    shape->points.append(frame.topLeft());
    Q_EMIT signalShapeReady(shape);
}

// Removes the first text record with this number; an unknown number changes nothing.
void ShapeMaker::SlotDeleteText(int number)
{
    for (int i = 0; i < m_shapes.size(); ++i) {
        ShapeItem* shape = m_shapes[i];
        if (shape->type == ShapeText && shape->textNumber == number) {
            // Otherwise a queued completion or the next preview would use the deleted record.
            if (m_current == shape)
                m_current = nullptr;
            m_shapes.removeAt(i);
            delete shape;
            return;
        }
    }
}

ShapeEditor::ShapeEditor(IAnnotationHost* host, AnnotationToolbar* toolbar, QWidget* overlay)
    : QObject(overlay), m_host(host), m_toolbar(toolbar), m_overlay(overlay),
      m_pen(QColor(255, 0, 0), 2, Qt::DotLine)
{
}

ShapeItem* ShapeEditor::SelectedShape() const
{
    // The selected record may have been deleted since it was picked. The lookup compares pointers
    // only, so a stale one is never dereferenced.
    if (!m_selected || !m_shapes || !m_shapes->contains(m_selected))
        return nullptr;
    return m_selected;
}

void ShapeEditor::Paint(QPainter* painter)
{
    ShapeItem* shape = SelectedShape();
    if (!painter || !shape || !m_active)
        return;
    // Drawn before setPen, so the path uses the pen the caller's painter came with.
    if (m_path)
        painter->drawPath(shape->path);
    painter->setPen(m_pen);
    if (shape->bounds.width() > 0 && shape->bounds.height() > 0)
        painter->drawRect(shape->bounds);
    // Set after the frame is drawn, so this translucent fill reaches only the two handles. The
    // painter's pen and brush stay changed for the caller.
    painter->setBrush(QBrush(QColor(255, 100, 110, 80)));
    painter->drawEllipse(shape->endHandle);
    painter->drawEllipse(shape->startHandle);
}
