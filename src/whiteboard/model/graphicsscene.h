#pragma once

// The model of one whiteboard slide: its items, its identity inside its workbook, its undo
// history, the drawing defaults new items take, its background and grid. Undo commands change
// items only through the virtual shape operations here, so the ordinary slide and the
// process-diagram slide can add their own reaction (handles, connectors) to every change.
//
// Threads: the GUI thread only.

#include <QBrush>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QPen>
#include <QPixmap>
#include <QVariantMap>

#include "whiteboard/model/undostack.h"

class QGraphicsView;

namespace ZB {

class IWbMessageWriter;
class IWhiteboardWindow;
class IWorkbook;
class Item;

class GraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    enum SlideType { OrdinarySlide = 0, ProcessDiagramSlide = 1 };

    // The answers to the question for a picture larger than the slide.
    enum SlideSizeAnswer { EnlargeSlide, ScaleContents, NoAnswer };

    enum BackgroundStyle {
        BackgroundStretched = 0,
        BackgroundTiled = 1,
        BackgroundCentered = 2,
        BackgroundScaled = 3,
        BackgroundNotScaled = 4,
    };

    // Neither board nor workbook is owned; workbook may be null. The slide rectangle is clamped
    // as setSlideRect clamps it.
    GraphicsScene(IWhiteboardWindow *board, IWorkbook *workbook, int slideId, const QRectF &rect);
    ~GraphicsScene() override;

    // The last id handed out plus one; the first id of a new slide is 0.
    int nextItemId();
    // Makes sure later ids are above an id that entered the slide from elsewhere (a peer, a
    // file, a redo): the counter only ever moves forward.
    void reserveItemId(int id);
    int itemCounter() const { return m_itemCounter; }
    int slideId() const { return m_slideId; }
    int workbookId() const;
    IWorkbook *workbook() const { return m_workbook; }
    IWhiteboardWindow *board() const { return m_board; }
    // The slide's history; created with the slide, deleted with it (which deletes every item
    // that entered through an add-shape command).
    UndoStack *undoStack() const { return m_undoStack; }

    double zoomFactor() const { return m_zoomFactor; }
    void setZoomText(const QString &text) { m_zoomText = text; }
    QString zoomText() const { return m_zoomText; }
    QPen currentPen() const { return m_currentPen; }
    void setCurrentPen(const QPen &pen) { m_currentPen = pen; }
    QBrush currentBrush() const { return m_currentBrush; }
    int currentStyle() const { return m_currentStyle; }
    void setCurrentBrush(const QBrush &brush, int style);
    QSize defaultCanvasSize() const;
    void setDefaultCanvasSize(const QSize &size);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool snapToGrid() const { return m_snapToGrid; }
    void setSnapToGrid(bool on) { m_snapToGrid = on; }
    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool on) { m_showGrid = on; }
    double zCounter() const { return m_zCounter; }
    void setZCounter(double z) { m_zCounter = z; }
    int savedCommandCount() const { return m_savedCommandCount; }
    void setSavedCommandCount(int count) { m_savedCommandCount = count; }
    int backgroundImageKey() const { return m_backgroundKey; }
    int backgroundStyle() const { return m_backgroundStyle; }
    QPixmap backgroundPixmap() const { return m_backgroundPixmap; }
    void clearBackgroundImage() { setBackgroundImage(-1); }

    // Position in items() of the first item with that id; -1 when none. Handles are skipped.
    int itemIndex(int id) const;
    // Null for -1 or an id no item has. Of items sharing an id, the one on top (the first in
    // items()). Answered from an index, without walking the slide: received commands name
    // their item by id, one lookup per command.
    Item *itemById(int id) const;
    // The index behind itemById. Item classes call these as their graphics item enters this
    // slide (with the id it has then), leaves it, or is destroyed in it; an item's id does not
    // change while it is in a slide.
    void itemEntered(Item *item);
    void itemLeft(Item *item);
    // For item classes: passes a change of the graphics item's scene to the slides concerned.
    // Called from itemChange with every change (others are ignored), and from the destructor
    // with ItemSceneChange: a scene takes a dying item out without telling it.
    static void trackSceneChange(Item *item, const QGraphicsItem *graphics,
                                 QGraphicsItem::GraphicsItemChange change, const QVariant &value);

    void setSlideInfo(const QVariantMap &info) { m_slideInfo = info; }
    QVariantMap slideInfo() const { return m_slideInfo; }
    // Applies the stored slide info: tab position, undo index, slide rectangle, name.
    void applySlideInfo(int workbookId);

    // Rounds to a multiple of grid; halves round up for positive values, negative values go
    // toward 0.
    static int snapValue(int value, int grid);
    // The grid that drawing and moving snap to, in scene units.
    static constexpr int kGrid = 10;
    // The smallest rectangle at the origin that holds every item, at least 24 by 16.
    QRectF contentsRect() const;
    // The slide as a picture, white under the items. Sides are capped at kMaxPictureSide, the
    // slide scaled down to fit.
    QPixmap renderToPixmap();
    // The slide rendered straight into at most 64 by 64 pixels (aspect kept), as PNG bytes.
    QByteArray thumbnailPng();
    // Writes the slide's whole history as messages (late joiners, workbook files, duplicated
    // slides): one command message per command in stack order, a picture's image reference
    // just before the command that adds it, then the undo index. Writing stops at the first
    // message the writer could not write; the result is false then, true otherwise.
    bool writeCommands(IWbMessageWriter *writer, int workbookId);
    // Makes a picture the slide's background through commands pushed with the send flag: when
    // the slide is smaller than the picture the user chooses between making the slide the
    // picture's size and scaling the picture to fit; then the picture is cached (from the file
    // when a name is given) and the background set to its key.
    void changeBackgroundImage(const QPixmap &picture, const QString &fileName);

    // 1.0, or a factor from 0.15 to 400; other values reset to 1.0.
    void setZoomFactor(double factor);

    // The first view of the slide (zoom, centring and message boxes use it); null without one.
    QGraphicsView *firstView() const;

    // The item a graphics item belongs to; null for handles and anything else.
    virtual Item *toItem(QGraphicsItem *item) const;

    virtual int slideType() const = 0;
    virtual void addShape(Item *item);
    virtual void removeShape(Item *item);
    virtual void setShapeRect(Item *item, const QRectF &rect);
    virtual void setShapeText(Item *item, const QString &html);
    virtual void setShapePen(Item *item, const QPen &pen);
    virtual void setShapeBrush(Item *item, const QBrush &brush);
    virtual void setShapeOpacity(Item *item, double opacity);
    virtual void setShapePolygon(Item *item, const QPolygonF &polygon);
    virtual void setShapeLine(Item *item, const QLineF &line);
    virtual void setShapeRotation(Item *item, double angle, const QPointF &pos);
    virtual void setShapeZValue(Item *item, double z);
    virtual void moveShape(Item *item, const QPointF &pos);
    virtual void setShapeStyle(Item *item, int style);
    // Loads the image-cache entry of the key; an unknown key or undecodable bytes give key -1.
    virtual void setBackgroundImage(int key);
    virtual void setBackgroundStyle(int style);
    virtual void setShapeClosed(Item *item, bool closed);
    virtual void mirrorShapeHorizontally(Item *item);
    virtual void mirrorShapeVertically(Item *item);
    // A non-finite or empty rectangle is ignored; sides are capped at kMaxPictureSide. The
    // rectangle changes first, then the background is prepared for it.
    virtual void setSlideRect(const QRectF &rect);
    virtual void addHandlesToScene() {}
    virtual void setItemHandles() {}
    virtual void purgeRemovedShapes() {}
    virtual void setPointHandles() {}
    virtual void hideHandles() {}
    virtual void selectAll();
    // Asks the slide to open its text editor on a text item (existing: the text is already in
    // the slide). Nothing here; the ordinary slide opens its editor.
    virtual void openTextEditor(Item *text, bool existing) {}
    // A symbol's label edited in place by the user. Nothing here; the diagram slide records it
    // as an undoable change of the symbol's text.
    virtual void labelEdited(Item *symbol, const QString &oldText, const QString &newText) {}

public Q_SLOTS:
    virtual void slotCurrentToolChanged(int tool, int style);
    void sceneRectChanged(const QRectF &rect);

protected:
    // Asks whether to enlarge the slide or scale the contents for a picture larger than the
    // slide (a question box on the first view).
    virtual SlideSizeAnswer askSlideNotLargeEnough();

    void drawBackground(QPainter *painter, const QRectF &exposed) override;
    void drawForeground(QPainter *painter, const QRectF &exposed) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    struct IndexedItem
    {
        Item *item;
        quint64 entered; // order of entry: of equal z, the later entry lies on top
    };

    // Background picture of the current key, as decoded; drawBackground fits it to the slide.
    void prepareBackground();
    static QRectF clampSlideRect(const QRectF &rect);

    IWhiteboardWindow *m_board;
    IWorkbook *m_workbook;
    int m_itemCounter = -1;
    int m_slideId;
    int m_backgroundKey = -1;
    UndoStack *m_undoStack;
    bool m_snapToGrid = false;
    bool m_showGrid = false;
    double m_zoomFactor = 1.0;
    QString m_zoomText;
    QPixmap m_backgroundPixmap;
    bool m_readOnly = false;
    int m_savedCommandCount = 0;
    QVariantMap m_slideInfo;
    QPen m_currentPen;
    QBrush m_currentBrush;
    int m_currentStyle = 2;
    QImage m_pointerImage;
    double m_zCounter = 0.0;
    int m_backgroundStyle = BackgroundNotScaled;
    QMultiHash<int, IndexedItem> m_itemsById;
    QHash<const Item *, int> m_indexedIds; // the id each indexed item was filed under
    quint64 m_entries = 0;
};

} // namespace ZB
