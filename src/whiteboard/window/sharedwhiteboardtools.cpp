// The shape actions of the form (select, delete, mirror, z-order, rotation, polygon sides and
// closing), the colour, width, fill-style and opacity controls, and the selection refresh that
// brings actions and controls in line with the selected shapes.
//
// Every change is one undo command per shape, made with the send flag set and with the slide
// stack's index read just before the push as its undo index.

#include "whiteboard/window/sharedwhiteboard.h"

#include "whiteboard/diagram/bpmnscene.h"
#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/document.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/tools/rotatedialog.h"
#include "whiteboard/tools/screencapturewidget.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/tools/wbicons.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QSpinBox>
#include <QUndoGroup>

#include <cmath>

namespace ZB {

namespace {

// Shared by every slide and window in the process. setShapeZOrderLevel moves it by 0.00001 after a
// move that found a neighbour, up for front moves and down for back moves, so a later move past
// the same neighbour lands on a slightly different z value instead of tying with the earlier
// shape.
double g_zOrderOffset = 0.0;

// The drawing pen of the slide: round caps and joins.
QPen drawingPen(const QColor &color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

// A null document, a document without a view and a view that is not a GraphicsView all count as
// not accepting input, so callers need no null check of their own before using the document.
bool SharedWhiteBoard::viewAcceptsInput(Document *document)
{
    auto *view = qobject_cast<GraphicsView *>(document ? document->view() : nullptr);
    return view && view->isInputEnabled();
}

double SharedWhiteBoard::zOrderOffset()
{
    return g_zOrderOffset;
}

// Must run once, after the tool bars, spin boxes, combo boxes and format buttons exist, because it
// connects them directly. A second run would create a second colour picker and connect every
// action twice, so one click would run its slot twice.
void SharedWhiteBoard::createEditConnections()
{
    Ui_WhiteBoardWindow *ui = m_ui;
    // Takes only slots without arguments; the checked flag that QAction::triggered carries is
    // dropped. Slots that want the flag are connected by hand further down.
    auto on = [this](QAction *action, void (SharedWhiteBoard::*slot)()) {
        connect(action, &QAction::triggered, this, slot);
    };
    on(ui->actionCut, &SharedWhiteBoard::cut);
    on(ui->actionCopy, &SharedWhiteBoard::copy);
    on(ui->actionPaste, &SharedWhiteBoard::paste);
    on(ui->actionPasteIntoNew, &SharedWhiteBoard::pasteIntoNew);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &SharedWhiteBoard::clipboardDataChanged);
    on(ui->actionBackgroundFromFile, &SharedWhiteBoard::backgroundFromFile);
    on(ui->actionBackgroundFromClipboard, &SharedWhiteBoard::backgroundFromClipboard);
    for (QAction *action : {ui->actionBackgroundStretched, ui->actionBackgroundTiled,
                            ui->actionBackgroundCentered, ui->actionBackgroundScaled,
                            ui->actionBackgroundNotScaled})
        on(action, &SharedWhiteBoard::backgroundStyleChanged);
    on(ui->actionBackgroundClear, &SharedWhiteBoard::clearBackGroundImage);
    on(ui->actionRestoreImageToOriginalSize, &SharedWhiteBoard::setImageOriginalSize);
    on(ui->actionSave_Slide_as_Image, &SharedWhiteBoard::saveCurrentSlideAsImage);
    on(ui->actionSelectAll, &SharedWhiteBoard::selectAll);
    on(ui->actionDeselectAll, &SharedWhiteBoard::deselectAll);
    on(ui->actionRemoveShape, &SharedWhiteBoard::removeShape);
    on(ui->actionMirrorShapeHorizontally, &SharedWhiteBoard::mirrorShapeHorizontally);
    on(ui->actionMirrorShapeVertically, &SharedWhiteBoard::mirrorShapeVertically);
    // These four actions share one slot, which tells them apart by sender(). That works only while
    // the slot runs from the signal; a plain call finds none of the four. rotateShape relies on
    // the same thing.
    for (QAction *action : {ui->actionZOrderBringToFront, ui->actionZOrderSendToBack,
                            ui->actionZOrderBringForward, ui->actionZOrderSendBackward})
        on(action, &SharedWhiteBoard::setShapeZOrderLevel);
    for (QAction *action : {ui->actionFlipShape45, ui->actionFlipShape315, ui->actionRotate90,
                            ui->actionRotate180, ui->actionRotate270, ui->actionRotateCustom})
        on(action, &SharedWhiteBoard::rotateShape);
    on(ui->actionSetPolygonClosed, &SharedWhiteBoard::setPolygonClosedOpen);
    m_colorPicker = new ColorPicker(m_colorsToolbar, this);
    m_colorsToolbar->addWidget(m_colorPicker);
    connect(m_colorPicker, &ColorPicker::primaryColorChanged, this,
            &SharedWhiteBoard::setCurrentPrimaryColor);
    connect(m_colorPicker, &ColorPicker::secondaryColorChanged, this,
            &SharedWhiteBoard::setCurrentSecondaryColor);
    // The three slider signals make up one gesture: the press stores each selected shape's
    // opacity, the moves change the shapes directly, and the release turns the whole drag into
    // undo commands.
    connect(m_colorPicker, &ColorPicker::primarySliderPressed, this,
            &SharedWhiteBoard::opacitySliderPressed);
    connect(m_colorPicker, &ColorPicker::primarySliderMoved, this,
            &SharedWhiteBoard::opacitySliderMoved);
    connect(m_colorPicker, &ColorPicker::primarySliderReleased, this,
            &SharedWhiteBoard::opacitySliderReleased);
    connect(m_colorPicker, &ColorPicker::moreButtonPressed, this,
            &SharedWhiteBoard::getColorFromDialog);
    on(ui->actionSwapColors, &SharedWhiteBoard::swapColors);
    on(ui->actionDefaultColors, &SharedWhiteBoard::setToDefaultColors);
    on(ui->actionUndo, &SharedWhiteBoard::undo);
    on(ui->actionRedo, &SharedWhiteBoard::redo);
    on(ui->actionRemoveAll, &SharedWhiteBoard::removeAll);
    on(ui->actionAdd_Unknown_Command, &SharedWhiteBoard::slotAddUnkownCommand);
    connect(ui->actionPointerButton, &QAction::triggered, this,
            &SharedWhiteBoard::pointerTriggered);
    connect(ui->actionAllow_Student_Pointers, &QAction::triggered, this,
            &SharedWhiteBoard::slotAllowStudentPointers);
    on(ui->actionPointersDialog, &SharedWhiteBoard::slotPointerDialogTriggered);
    m_pointerDialog = new PointerDialog(this, this, true);
    m_pointerDialog->hide();
    // A frameless widget with a parent would be a child inside the window; the selector must
    // stay on screen while the window hides, so it has none and the window deletes it.
    m_screenCaptureWidget = new ScreenCaptureWidget(nullptr, QPoint(0, 0));
    m_screenCaptureWidget->hide();
    connect(m_screenCaptureWidget, &ScreenCaptureWidget::closing, this,
            &SharedWhiteBoard::screenCaptureWidgetClosing);

    connect(m_lineWidthSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            &SharedWhiteBoard::lineWidthChanged);
    connect(m_sidesSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            &SharedWhiteBoard::ngonpoly);
    connect(m_fillStyleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SharedWhiteBoard::styleChanged);
    connect(m_fontFamilyCombo, &QComboBox::currentTextChanged, this,
            &SharedWhiteBoard::fontFamilyChanged);
    connect(m_fontSizeCombo, &QComboBox::currentTextChanged, this,
            &SharedWhiteBoard::fontSizeChanged);
    // The slot needs to know which button was clicked, so each lambda captures its own button.
    // With this window as context object, the connections end together with the window.
    for (QPushButton *button : {m_boldButton, m_italicButton, m_underlineButton, m_strikeOutButton})
        connect(button, &QPushButton::clicked, this, [this, button] { fontStyleChanged(button); });
    for (QPushButton *button :
         {m_alignLeftButton, m_alignCenterButton, m_alignRightButton, m_alignJustifyButton})
        connect(button, &QPushButton::clicked, this,
                [this, button] { fontAlignmentChanged(button); });
    // dataChanged reports only later changes, so the slot is run once by hand to take in what the
    // clipboard holds at start.
    clipboardDataChanged();
}

// One tool bar, made when the first document arrives, serves all documents. Each document adds its
// own connection, so a tool change reaches every connected document and not just the current one.
// The document is the context object, so its connection goes when it is destroyed. Calling this
// twice for one document would deliver each change twice.
void SharedWhiteBoard::connectDocumentToolBar(Document *document)
{
    if (!m_documentToolBar) {
        m_documentToolBar = new DocumentToolBar(this);
        m_documentToolBar->hide();
        // Connected inside the creation branch because the target is the window's own side count,
        // which needs a single connection however many documents follow.
        connect(m_documentToolBar, &DocumentToolBar::signalPolygonToolChanged, this,
                [this](Item::EItemStyle style) { slotSetSidesFromItemStyle(style); });
    }
    connect(m_documentToolBar, &DocumentToolBar::signalCurrentToolChanged, document,
            [document](Item::EItem tool, Item::EItemStyle style) {
                document->slotCurrentToolChanged(tool, style);
            });
}

// Works like connectDocumentToolBar, with one lazily made bar and one connection per diagram, and
// must likewise run once per scene.
void SharedWhiteBoard::connectBpmnToolBar(GraphicsScene *scene)
{
    if (!m_bpmnToolBar) {
        m_bpmnToolBar = new BpmnToolBar(this);
        m_bpmnToolBar->hide();
    }
    connect(m_bpmnToolBar, &BpmnToolBar::signalCurrentToolChanged, scene,
            [scene](Item::EItem tool, Item::EItemStyle style) {
                scene->slotCurrentToolChanged(tool, style);
            });
    // Delete follows the diagram's selection; the ordinary slides' action states ignore it.
    connect(scene, &QGraphicsScene::selectionChanged, this, [this, scene] {
        // All slides share the one Remove action, so a selection change in a diagram that is not
        // on screen must not touch it.
        if (currentScene() == scene)
            m_ui->actionRemoveShape->setEnabled(!scene->selectedItems().isEmpty());
    });
}

// Brings the window in line with the current slide: undo history first, then the tool bar, then
// the extra state of a diagram. It can run repeatedly for the same slide, because each step first
// checks whether there is anything to change.
void SharedWhiteBoard::showSlideToolBar()
{
    GraphicsScene *scene = currentScene();
    if (!scene || m_closing)
        return;
    followCurrentSlideHistory(scene);
    // Any scene that is not a Document is treated as a diagram, so a further scene class would get
    // the diagram tool bar unless this test changes.
    const bool diagram = !qobject_cast<Document *>(scene);
    QToolBar *shown = diagram ? static_cast<QToolBar *>(m_bpmnToolBar)
                              : static_cast<QToolBar *>(m_documentToolBar);
    QToolBar *hidden = diagram ? static_cast<QToolBar *>(m_documentToolBar)
                               : static_cast<QToolBar *>(m_bpmnToolBar);
    // toolBarArea gives NoToolBarArea for a bar that is not laid out in the window. Testing it
    // means a bar already in place is neither removed nor added again when moving between two
    // slides of the same kind. Either bar may still be null if no slide of its kind has been
    // connected.
    if (hidden && toolBarArea(hidden) != Qt::NoToolBarArea) {
        removeToolBar(hidden);
        hidden->hide();
    }
    if (shown && toolBarArea(shown) == Qt::NoToolBarArea) {
        addToolBar(Qt::LeftToolBarArea, shown);
        shown->show();
    }
    if (diagram) {
        // A viewer's received diagram is read-only, as its drawing slides are.
        Workbook *workbook = m_workbookBar->currentWorkbook();
        if (m_bpmnToolBar)
            m_bpmnToolBar->setEnabled(!workbook || !workbook->viewerWorkbook());
        m_ui->actionRemoveShape->setEnabled(!scene->selectedItems().isEmpty());
        // The workbook is told only if it finds this very scene under the slide's id, so a scene
        // it does not hold under that id is not reported as shown.
        if (workbook && workbook->findScene(scene->slideId()) == scene)
            diagramSlideShown(workbook, scene);
    }
}

void SharedWhiteBoard::followCurrentSlideHistory(GraphicsScene *scene)
{
    // Whatever slide is current owns Undo, Redo and the history list, a diagram as much as a
    // drawing: otherwise Undo would change a slide the user does not see. Switching itself
    // publishes nothing.
    QUndoStack *stack = scene ? scene->undoStack() : nullptr;
    // Nothing happens if the stack is already active, or if it is not a member of the group, since
    // a QUndoGroup can activate only its own stacks.
    if (!stack || !m_undoGroup || m_undoGroup->activeStack() == stack
        || !m_undoGroup->stacks().contains(stack))
        return;
    // The former value is put back afterwards rather than false, so a caller that already
    // suppresses publishing keeps doing so after this returns.
    const bool suppressed = m_suppressPublish;
    m_suppressPublish = true;
    m_undoGroup->setActiveStack(stack);
    m_suppressPublish = suppressed;
}

// The unique connection lets this be called again for a workbook that is already watched. Qt can
// recognise duplicates only for member function slots, so replacing the slot with a lambda would
// lose that.
void SharedWhiteBoard::watchWorkbook(Workbook *workbook)
{
    // A diagram slide becoming current is not reported through tabChanged, so the window
    // follows the tabs itself to keep the matching tool bar in place.
    if (workbook)
        connect(workbook, &QTabWidget::currentChanged, this, &SharedWhiteBoard::showSlideToolBar,
                Qt::UniqueConnection);
}

// ---- Selecting ----

void SharedWhiteBoard::selectAll()
{
    Document *document = currentDocument();
    if (!viewAcceptsInput(document))
        return;
    document->selectAll();
    updateActions();
}

void SharedWhiteBoard::deselectAll()
{
    Document *document = currentDocument();
    if (!viewAcceptsInput(document))
        return;
    document->clearSelection();
    // With the selection empty, this refresh disables the shape actions and also lets the document
    // purge its removed shapes.
    updateShapeActions();
}

void SharedWhiteBoard::selectShape(bool)
{
    Document *document = currentDocument();
    if (!document)
        return;
    document->setPointerMode(2);
    // The controls are hidden only when nothing is selected. With a selection they still describe
    // those shapes and stay as they are.
    if (document->selectedItems().isEmpty()) {
        setFontControlsVisible(false);
        m_fillStyleFrame->hide();
        m_sidesFrame->hide();
        m_lineWidthFrame->hide();
    }
    document->setSelectMode(true);
}

// ---- Shape actions ----

void SharedWhiteBoard::removeShape()
{
    Document *document = currentDocument();
    if (!document) {
        // A symbol goes together with its connectors, connectors first, so none is left
        // pointing at a removed end.
        if (auto *diagram = qobject_cast<BpmnScene *>(currentScene())) {
            QList<Item *> items;
            // Takes only the selected graphics items that are also Items; anything else in the
            // selection is passed over.
            for (QGraphicsItem *selected : diagram->selectedItems())
                if (auto *item = dynamic_cast<Item *>(selected))
                    items << item;
            diagram->removeShapes(items);
        }
        return;
    }
    // The index is read again for each shape because each push moves it. If the stack stands at 4
    // and three shapes are selected, their commands get 4, 5 and 6. Reading it once before the
    // loop would give all three the same number.
    for (Item *item : selectedShapes())
        pushOnCurrent(new RemoveShapeCommand(document, item, true, document->undoStack()->index()));
}

void SharedWhiteBoard::mirrorShapeHorizontally()
{
    Document *document = currentDocument();
    if (!document)
        return;
    for (Item *item : selectedShapes())
        pushOnCurrent(new MirrorShapeHorizontalCommand(document, item, true,
                                                       document->undoStack()->index()));
    // Done once after the last shape, so the handles follow the mirrored outlines.
    document->setItemHandles();
}

void SharedWhiteBoard::mirrorShapeVertically()
{
    Document *document = currentDocument();
    if (!document)
        return;
    for (Item *item : selectedShapes())
        pushOnCurrent(new MirrorShapeVerticalCommand(document, item, true,
                                                     document->undoStack()->index()));
    document->setItemHandles();
}

// Works on the current scene rather than the current document, so it serves diagrams as well as
// drawings. It needs exactly one selected item, and only items whose bounding rectangles meet that
// item count as neighbours, so a move can leave shapes elsewhere on the slide untouched.
void SharedWhiteBoard::setShapeZOrderLevel()
{
    GraphicsScene *scene = currentScene();
    if (!scene)
        return;
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    if (selected.size() != 1)
        return;
    const QObject *from = sender();
    QGraphicsItem *shape = selected.first();
    const double z0 = shape->zValue();
    // Topmost first.
    const QList<QGraphicsItem *> colliding =
        scene->collidingItems(shape, Qt::IntersectsItemBoundingRect);
    double z = z0;
    const bool back = from == m_ui->actionZOrderSendToBack;
    const bool backward = from == m_ui->actionZOrderSendBackward;
    const bool front = from == m_ui->actionZOrderBringToFront;
    const bool forward = from == m_ui->actionZOrderBringForward;
    if (back || backward) {
        // Walks from the top down, lowering z below each neighbour at or under it. From z0 0.5
        // with neighbours at 0.7, 0.3 and 0.1 and offset 0, the 0.7 is skipped, 0.3 gives 0.29 and
        // 0.1 gives 0.09. Send to back ends at 0.09; send backward stops after the first hit at
        // 0.29.
        for (QGraphicsItem *other : colliding) {
            const double zi = other->zValue();
            // The test uses the running z, not z0, which is what carries send to back below every
            // neighbour in turn. Equal values count, so a tie is resolved by the move. Items at
            // 10000 or above are never taken as neighbours.
            if (zi <= z && zi < 10000) {
                z = zi - 0.01 - g_zOrderOffset;
                if (backward)
                    break;
            }
        }
        if (z != z0)
            g_zOrderOffset -= 0.00001;
    } else if (front || forward) {
        // The list is read from its end, lowest first, so that the first hit is the nearest
        // neighbour above. From 0.5 with neighbours at 0.1, 0.3 and 0.7 and offset 0, the first
        // two are passed over and 0.7 gives 0.71. Reading it from the top would make bring forward
        // jump over everything.
        for (auto it = colliding.crbegin(); it != colliding.crend(); ++it) {
            const double zi = (*it)->zValue();
            if (zi >= z && zi < 10000) {
                z = zi + 0.01 + g_zOrderOffset;
                if (forward)
                    break;
            }
        }
        // The offset moves only when a neighbour was passed. After one front move it is 0.00001,
        // so the next move over a neighbour at 0.7 gives 0.71001 rather than 0.71 again.
        if (z != z0)
            g_zOrderOffset += 0.00001;
    }
    if (Item *item = scene->toItem(shape))
        pushOnCurrent(new SetShapeZOrderCommand(scene, item, item->zValue(), z, true,
                                                scene->undoStack()->index()));
}

// Turns each selected shape about its own centre by the step of the triggering action. The steps
// add to the present angle; 315 ends in the same place as 45 in the opposite direction.
void SharedWhiteBoard::rotateShape()
{
    Document *document = currentDocument();
    if (!document)
        return;
    const QObject *from = sender();
    double step = 0;
    if (from == m_ui->actionFlipShape45)
        step = 45;
    else if (from == m_ui->actionFlipShape315)
        step = 315;
    else if (from == m_ui->actionRotate90)
        step = 90;
    else if (from == m_ui->actionRotate180)
        step = 180;
    else if (from == m_ui->actionRotate270)
        step = 270;
    if (from == m_ui->actionRotateCustom) {
        // The dialog previews the angle on the shape and pushes the command itself.
        const QList<QGraphicsItem *> selected = document->selectedItems();
        Item *first = selected.isEmpty() ? nullptr : document->toItem(selected.first());
        if (!first)
            return;
        RotateDialog dialog(document->view(), document, first->rotation(), first->pos());
        dialog.exec();
        update();
        return;
    }
    for (Item *item : selectedShapes()) {
        auto *graphics = dynamic_cast<QGraphicsItem *>(item);
        if (!graphics)
            continue;
        const double r0 = item->rotation();
        const QPointF p0 = item->pos();
        // Both centres are taken in scene coordinates, around the rotation. For a shape at
        // (100,100) turning about its own origin, with its rectangle centred on (10,0), the centre
        // moves from (110,100) to (100,110) on a 90 degree turn. Adding the difference (10,-10)
        // puts the shape at (110,90) and its centre back at (110,100).
        const QPointF centreBefore = graphics->mapToScene(item->rect().center());
        item->setRotation(r0 + step);
        const QPointF centreAfter = graphics->mapToScene(item->rect().center());
        item->setPos(item->pos() + centreBefore - centreAfter);
        // The shape has already been turned and shifted by now, so the command gets both the old
        // and new angle and the old and new position. The angle alone would not be enough to undo
        // the shift.
        pushOnCurrent(new SetShapeRotateAngleCommand(document, item, r0, item->rotation(), p0,
                                                     item->pos(), true,
                                                     document->undoStack()->index()));
    }
}

void SharedWhiteBoard::setPolygonClosedOpen()
{
    Document *document = currentDocument();
    if (!document)
        return;
    const QList<Item *> shapes = selectedShapes();
    // Exactly one shape, and of the polygon type. The cast below is still needed to reach
    // isClosed, and a shape that fails it is left alone.
    if (shapes.size() != 1 || shapes.first()->itemType() != Item::ItemPolygon)
        return;
    auto *polygon = dynamic_cast<Polygon *>(shapes.first());
    // The new state is the opposite of what the polygon holds, not the action's check mark, so the
    // command is right even if the mark was out of step.
    if (polygon)
        pushOnCurrent(new SetShapeClosedCommand(document, polygon, !polygon->isClosed(), true,
                                                document->undoStack()->index()));
}

// Lets the tool bar's polygon choice drive the spin box, for example 6 for StyleHexagon. Styles
// outside the table leave the side count as it is.
void SharedWhiteBoard::slotSetSidesFromItemStyle(int style)
{
    static const QMap<int, int> sides = {{Item::StyleTriangle, 3}, {Item::StyleSquare, 4},
                                         {Item::StylePentagon, 5}, {Item::StyleHexagon, 6},
                                         {Item::StyleHeptagon, 7}, {Item::StyleOctagon, 8}};
    if (!sides.contains(style))
        return;
    // Changing the spin box runs ngonpoly at once. With this flag up, it still passes the count to
    // the document for new polygons but does not reshape the selected ones.
    m_ignoreSides = true;
    m_sidesSpin->setValue(sides.value(style));
    m_ignoreSides = false;
}

void SharedWhiteBoard::ngonpoly(int count)
{
    Document *document = currentDocument();
    if (!document)
        return;
    // Stands before the flag test on purpose: the document's count for new polygons must follow
    // the spin box even when the change comes from a refresh. Only the tool bar and the selected
    // shapes are left out then.
    document->setPolygonSides(count);
    if (m_ignoreSides)
        return;
    if (m_documentToolBar)
        m_documentToolBar->setPolygonSides(count);
    for (Item *item : selectedShapes()) {
        auto *polygon = dynamic_cast<Polygon *>(item);
        if (!polygon || item->itemType() != Item::ItemPolygon)
            continue;
        // The new outline is built from the shape's rectangle and the count alone, so a freely
        // shaped polygon becomes a regular one. The old outline goes into the command, which is
        // the only way back to it.
        pushOnCurrent(new SetShapePolygonCommand(
            document, item, polygon->polygon(),
            Polygon::regularPolygon(item->rect(), count), true, document->undoStack()->index()));
    }
}

// ---- Colours, width, fill style, opacity ----

QColor SharedWhiteBoard::primaryColor() const
{
    return m_colorPicker->primaryColor();
}

QColor SharedWhiteBoard::secondaryColor() const
{
    // The no-fill look reads as white.
    return m_colorPicker->secondaryShowsNoFill() ? QColor(Qt::white)
                                                 : m_colorPicker->secondaryColor();
}

// Changing the entry runs styleChanged, which restyles the selected shapes unless
// m_ignoreFillStyle is up; callers that only want to show a style must raise it first. A style
// that is not in the box gives index -1 and leaves the box without a choice.
void SharedWhiteBoard::selectFillStyle(int style)
{
    m_fillStyleCombo->setCurrentIndex(m_fillStyleCombo->findData(style));
}

void SharedWhiteBoard::setCurrentPrimaryColor(const QColor &color)
{
    Document *document = currentDocument();
    if (!color.isValid() || !document)
        return;
    // Set before the flag test, so a refresh that shows a shape's colour also updates the pen for
    // new shapes, while the selected shapes get no command.
    document->setCurrentPen(drawingPen(color, m_lineWidthSpin->value()));
    if (m_ignoreColor)
        return;
    for (Item *item : selectedShapes()) {
        if (item->itemType() == Item::ItemImage)
            continue;
        // Starts from a copy of the shape's own pen, so only the colour changes and its width,
        // caps and dash style stay.
        QPen pen = item->pen();
        pen.setColor(color);
        pushOnCurrent(new SetShapePenCommand(document, item, item->pen(), pen, true,
                                             document->undoStack()->index()));
    }
}

// Sets the fill for new shapes first, then for the selected ones. Choosing transparent works
// through the fill-style box, whose slot restyles the selection; a real colour pushes its style
// and brush commands here.
void SharedWhiteBoard::setCurrentSecondaryColor(const QColor &color)
{
    Document *document = currentDocument();
    if (!color.isValid() || !document)
        return;
    // Compares with the exact value of Qt::transparent. Another colour with zero alpha, such as
    // white with alpha 0, differs from it and is handled as a fill.
    const bool transparent = color == QColor(Qt::transparent);
    if (transparent) {
        selectFillStyle(Item::StyleOutline);
        m_colorPicker->setSecondaryColorTransparent();
        document->setCurrentBrush(QBrush(Qt::transparent), Item::StyleOutline);
    } else {
        // m_brush keeps the ordinary fill that applyToolSettings restores when the highlighter is
        // put away, so colours picked from the highlighter palette must not overwrite it.
        if (!m_colorPicker->isHighlighterPalette())
            m_brush = QBrush(color);
        document->setCurrentBrush(QBrush(color), Item::StyleFilled);
        // With the select tool active the box is left alone, because moving it would run
        // styleChanged and give every selected shape the filled style, including those treated
        // differently below.
        if (!m_ignoreFillStyle && document->currentTool() != Item::ItemSelect)
            selectFillStyle(Item::StyleFilled);
    }
    if (m_ignoreColor)
        return;
    // The outline choice already restyled the selection through the fill-style box; a fill of
    // white on top would undo that.
    if (!transparent) {
        const QBrush fill(secondaryColor());
        for (Item *item : selectedShapes()) {
            const int type = item->itemType();
            if (type == Item::ItemImage || type == Item::ItemHighLighter)
                continue;
            const int style = item->itemStyle();
            // A fill equal to the pen colour is expressed as the solid style and needs no brush.
            // On a red-outlined shape, red pushes one command to StyleSolid, while blue pushes
            // two, StyleFilled and then the brush. A shape that is already filled keeps its style
            // and gets only the brush.
            const bool samAsPen = fill.color() == item->pen().color();
            const int index = document->undoStack()->index();
            if (style == Item::StyleOutline || style == Item::StyleSolid) {
                pushOnCurrent(new SetShapeStyleCommand(document, item, style,
                                                       samAsPen ? Item::StyleSolid
                                                                : Item::StyleFilled,
                                                       true, index));
                // The style command above has moved the stack, so the index is read again instead
                // of reusing the earlier one.
                if (!samAsPen)
                    pushOnCurrent(new SetShapeBrushCommand(document, item, item->brush(), fill,
                                                           true, document->undoStack()->index()));
            } else if (style == Item::StyleFilled) {
                pushOnCurrent(
                    new SetShapeBrushCommand(document, item, item->brush(), fill, true, index));
            }
        }
    }
    updateShapeActions();
    // The refresh has just set the box and the picker from the single selected shape. The no-fill
    // choice is shown again here, with both flags up so that showing it pushes nothing.
    if (document->selectedItems().size() == 1 && transparent) {
        m_ignoreFillStyle = m_ignoreColor = true;
        selectFillStyle(Item::StyleOutline);
        m_colorPicker->setSecondaryColorTransparent();
        m_ignoreFillStyle = m_ignoreColor = false;
    }
}

void SharedWhiteBoard::styleChanged(int index)
{
    if (m_ignoreFillStyle)
        return;
    // The blank entry of a mixed selection, and no entry, carry no style (-1).
    const QVariant chosen = m_fillStyleCombo->itemData(index);
    int style = chosen.isValid() ? chosen.toInt() : -1;
    Document *document = currentDocument();
    if (!document)
        return;
    if (style >= 0 && m_documentToolBar)
        m_documentToolBar->setCurrentStyle(Item::EItemStyle(style));
    for (Item *item : selectedShapes()) {
        // When the entry carries no style, the first shape that has one supplies it for itself and
        // all that follow. With an outline shape followed by a filled one, both commands ask for
        // outline.
        if (style == -1 && item->itemStyle() != -1)
            style = item->itemStyle();
        pushOnCurrent(new SetShapeStyleCommand(document, item, item->itemStyle(), style, true,
                                               document->undoStack()->index()));
    }
    // A real style chosen: the blank entry of a mixed selection has done its work.
    const int blank = m_fillStyleCombo->findData(-1);
    // Removing an entry and choosing again both change the box's index, which would re-enter this
    // slot and push a second round of commands, hence the flag.
    if (blank >= 0 && blank != index) {
        m_ignoreFillStyle = true;
        m_fillStyleCombo->removeItem(blank);
        selectFillStyle(style);
        m_ignoreFillStyle = false;
    }
}

void SharedWhiteBoard::lineWidthChanged(int value)
{
    // Leaves before anything is set, unlike ngonpoly: a refresh that shows a width does not change
    // the drawing pen through here, and showOneShape sets that pen itself with the unrounded
    // width.
    if (m_ignoreLineWidth)
        return;
    if (Document *document = currentDocument()) {
        document->setCurrentPen(drawingPen(primaryColor(), value));
        document->setCurrentLineWidth(value);
        for (Item *item : selectedShapes()) {
            const int type = item->itemType();
            if (type == Item::ItemImage || type == Item::ItemText)
                continue;
            // Each shape keeps its own pen colour and style; the picker's primary colour goes only
            // into the pen for new shapes.
            QPen pen = item->pen();
            pen.setWidthF(value);
            pushOnCurrent(new SetShapePenCommand(document, item, item->pen(), pen, true,
                                                 document->undoStack()->index()));
        }
    }
    updateShapeActions();
}

void SharedWhiteBoard::stepLineWidth(int step)
{
    // The spin box keeps the value within its range. At either limit the value does not change, no
    // signal follows, and so no commands are pushed.
    m_lineWidthSpin->setValue(m_lineWidthSpin->value() + step);
}

void SharedWhiteBoard::opacitySliderPressed()
{
    if (m_ignoreOpacity)
        return;
    // The saved position field serves as storage for the opacity at the start of the drag.
    // opacitySliderReleased reads it back as the old value, so nothing may overwrite it in
    // between.
    for (Item *item : selectedShapes())
        item->setSavedPos(item->opacity());
}

void SharedWhiteBoard::opacitySliderMoved(int value)
{
    if (m_ignoreOpacity)
        return;
    Document *document = currentDocument();
    if (!document)
        return;
    // The slider counts in percent, so 50 becomes 0.5. The shapes are changed directly and without
    // commands, which keeps the undo history free of the steps in between.
    document->setCurrentOpacity(value / 100.0);
    for (Item *item : selectedShapes())
        item->setOpacity(value / 100.0);
}

void SharedWhiteBoard::opacitySliderReleased()
{
    if (m_ignoreOpacity)
        return;
    Document *document = currentDocument();
    if (!document)
        return;
    // However many moves the drag had, each shape gets one command, from the opacity saved at the
    // press to the one it has now.
    for (Item *item : selectedShapes())
        pushOnCurrent(new SetShapeOpacityCommand(document, item, item->savedPos().toDouble(),
                                                 item->opacity(), true,
                                                 document->undoStack()->index()));
}

// ---- Selection refresh ----

void SharedWhiteBoard::updateShapeActions()
{
    Document *document = currentDocument();
    if (!document || m_closing)
        return;
    Ui_WhiteBoardWindow *ui = m_ui;
    const int count = document->selectedItems().size();
    const bool any = count > 0;
    for (QAction *action :
         {ui->actionRemoveShape, ui->actionDeselectAll, ui->actionCut, ui->actionCopy,
          ui->actionFlipShape45, ui->actionFlipShape315, ui->actionRotate90, ui->actionRotate180,
          ui->actionRotate270, ui->actionMirrorShapeHorizontally,
          ui->actionMirrorShapeVertically})
        action->setEnabled(any);
    ui->actionRotateCustom->setEnabled(count == 1);
    if (count <= 1) {
        for (QAction *action : {ui->actionZOrderBringToFront, ui->actionZOrderSendToBack,
                                ui->actionZOrderBringForward, ui->actionZOrderSendBackward})
            action->setEnabled(count == 1);
    }
    if (!any) {
        ui->actionSetPolygonClosed->setVisible(false);
        ui->actionRestoreImageToOriginalSize->setVisible(false);
        document->purgeRemovedShapes();
    } else {
        m_ignoreColor = m_ignoreFillStyle = true;
        if (count == 1) {
            ui->actionSetPolygonClosed->setVisible(true);
            ui->actionSetPolygonClosed->setEnabled(true);
            if (Item *item = document->toItem(document->selectedItems().first()))
                showOneShape(item);
        } else {
            ui->actionSetPolygonClosed->setEnabled(false);
            ui->actionRestoreImageToOriginalSize->setVisible(false);
            showSeveralShapes(selectedShapes());
        }
    }
    // Both flags are down afterwards, whatever they were on entry. A caller that needs them up
    // must raise them after this call, as setCurrentSecondaryColor does.
    m_ignoreColor = m_ignoreFillStyle = false;
    document->setItemHandles();
}

// Expects a current document, and m_ignoreColor and m_ignoreFillStyle already raised by
// updateShapeActions. The opacity, width and side flags it raises itself, around each single
// change.
void SharedWhiteBoard::showOneShape(Item *item)
{
    Document *document = currentDocument();
    const int type = item->itemType();
    m_ignoreOpacity = true;
    // The slider takes whole percents while the document gets the exact value: an opacity of 0.456
    // shows as 46, and new shapes still use 0.456. The flag keeps the rounded value from being
    // written back to the shape.
    m_colorPicker->setPrimarySliderValue(qRound(item->opacity() * 100));
    m_ignoreOpacity = false;
    document->setCurrentOpacity(item->opacity());
    // A highlighter shows its own colour set; no colours are parked here.
    const bool highlighter = type == Item::ItemHighLighter;
    if (highlighter != m_colorPicker->isHighlighterPalette()) {
        m_colorPicker->clearColorGrid();
        if (highlighter)
            m_colorPicker->createHighlighterColorGrid();
        else
            m_colorPicker->createStandardColorGrid();
    }

    if (auto *polygon = dynamic_cast<Polygon *>(item))
        m_ui->actionSetPolygonClosed->setChecked(polygon->isClosed());
    auto *image = dynamic_cast<Image *>(item);
    m_ui->actionRestoreImageToOriginalSize->setVisible(image != nullptr);
    // Restoring is offered only while the drawn size differs from the size of the picture itself.
    if (image)
        m_ui->actionRestoreImageToOriginalSize->setEnabled(image->rect().size()
                                                           != QSizeF(image->pixmap().size()));

    if (type == Item::ItemText) {
        showTextFormat(item);
    } else if (type != Item::ItemImage) {
        m_ignoreLineWidth = true;
        // A width of 2.5 shows as 3. Without the flag, lineWidthChanged would push that rounded
        // width onto the shape merely because it was selected.
        m_lineWidthSpin->setValue(qRound(item->pen().widthF()));
        m_ignoreLineWidth = false;
        if (type == Item::ItemPolygon && !m_sidesFrame->isHidden()) {
            if (auto *polygon = dynamic_cast<Polygon *>(item)) {
                // The flag matters most for uneven polygons: without it, merely selecting one
                // could replace its outline with a regular polygon of the same number of sides.
                m_ignoreSides = true;
                m_sidesSpin->setValue(polygon->polygon().size());
                m_ignoreSides = false;
            }
        }
        m_colorPicker->setPrimaryColor(item->pen().color());
        if (type == Item::ItemLine || type == Item::ItemArrowLine) {
            m_colorPicker->setSecondaryColor(Qt::white);
        } else if (type != Item::ItemHighLighter) {
            // The brush colour goes in first and the no-fill look after it, so the look wins for
            // outline shapes. Solid shapes show it too, except those of type ItemBrush, which keep
            // their colour on display.
            m_colorPicker->setSecondaryColor(item->brush().color());
            const int style = item->itemStyle();
            if (style == Item::StyleOutline
                || (type != Item::ItemBrush && style == Item::StyleSolid))
                m_colorPicker->setSecondaryColorTransparent();
        }
        // Comes after the picker calls, because the colour slots build the drawing pen from the
        // rounded spin box value. This leaves the document with the shape's exact width, brush and
        // style.
        document->setCurrentPen(drawingPen(item->pen().color(), item->pen().widthF()));
        document->setCurrentBrush(item->brush(), item->itemStyle());
    }

    const bool line = type == Item::ItemLine || type == Item::ItemArrowLine
                      || type == Item::ItemHighLighter;
    const bool text = type == Item::ItemText;
    m_fillStyleFrame->setVisible(!line && !text && !image);
    m_lineWidthFrame->setVisible(!text && !image);
    m_sidesFrame->setVisible(!line && !text && !image && type != Item::ItemBrush
                             && type != Item::ItemEllipse);
    setFontControlsVisible(text);

    const int style = item->itemStyle();
    // The box shows outline for any style other than filled and solid, so a shape without a style
    // of its own does not leave it empty.
    selectFillStyle(style == Item::StyleFilled || style == Item::StyleSolid ? style : int(Item::StyleOutline));
}

// Shows a value where the shapes agree and a blank where they differ. The caller keeps the colour
// and fill-style flags up; the width and side flags are raised here.
void SharedWhiteBoard::showSeveralShapes(const QList<Item *> &items)
{
    if (items.isEmpty())
        return;
    double width = items.first()->pen().widthF();
    const int style = items.first()->itemStyle();
    // A shape that is not a polygon counts as having 3 sides. That only fills in a starting value,
    // since the side count is shown just for selections without lines, ellipses, brushes, pictures
    // or text.
    auto sidesOf = [](Item *item) {
        auto *polygon = dynamic_cast<Polygon *>(item);
        return polygon ? int(polygon->polygon().size()) : 3;
    };
    int sides = sidesOf(items.first());
    bool widthsAgree = true, sidesAgree = true;
    QSet<int> types;
    for (Item *item : items) {
        const int type = item->itemType();
        types.insert(type);
        if (type == Item::ItemPolygon && sidesOf(item) != sides) {
            m_sidesSpin->clear();
            sides = sidesOf(item);
            sidesAgree = false;
        }
        // Each width is compared with the last one seen. For 2, 2 and 5 the third shape clears the
        // box, and widthsAgree stays false from then on, so the value is not written back below.
        if (item->pen().widthF() != width) {
            m_lineWidthSpin->clear();
            width = item->pen().widthF();
            widthsAgree = false;
        }
        if ((type == Item::ItemPolygon || type == Item::ItemBrush || type == Item::ItemEllipse)
            && item->itemStyle() != style) {
            // The blank entry carries -1 as its data and is added only if the box has none yet, so
            // repeated refreshes do not pile up blanks. styleChanged takes it out again once
            // another entry is chosen.
            int blank = m_fillStyleCombo->findData(-1);
            if (blank < 0) {
                m_fillStyleCombo->addItem(QStringLiteral(" "), -1);
                blank = m_fillStyleCombo->count() - 1;
            }
            m_fillStyleCombo->setCurrentIndex(blank);
        }
    }
    const bool lineLike = types.contains(Item::ItemLine) || types.contains(Item::ItemArrowLine)
                          || types.contains(Item::ItemHighLighter);
    const bool pictureOrText = types.contains(Item::ItemImage) || types.contains(Item::ItemText);
    const bool fillable = types.contains(Item::ItemPolygon) || types.contains(Item::ItemEllipse)
                          || types.contains(Item::ItemBrush);
    m_fillStyleFrame->setVisible(fillable && !lineLike && !pictureOrText);
    m_sidesFrame->setVisible(types.contains(Item::ItemPolygon) && !lineLike && !pictureOrText
                             && !types.contains(Item::ItemEllipse)
                             && !types.contains(Item::ItemBrush));
    m_lineWidthFrame->setVisible(!pictureOrText);
    setFontControlsVisible(false);
    // Must follow the visibility changes above, since it depends on them. isHidden asks about the
    // frame itself, so the test also holds while the window around it is not on screen.
    if (widthsAgree && !m_lineWidthFrame->isHidden()) {
        m_ignoreLineWidth = true;
        m_lineWidthSpin->setValue(qRound(width));
        m_ignoreLineWidth = false;
    }
    if (sidesAgree && !m_sidesFrame->isHidden()) {
        m_ignoreSides = true;
        m_sidesSpin->setValue(sides);
        m_ignoreSides = false;
    }
}

} // namespace ZB

namespace ZB {

// ---- Tool changes ----

void SharedWhiteBoard::applyToolSettings(int tool)
{
    static const QSet<int> widthTools = {0, 1, 5, 6, 7, 8, 9, 10};
    static const QSet<int> fillTools = {0, 1, 7, 8, 9};
    const bool highlighter = tool == Item::ItemHighLighter || tool == 11;
    // The palette test lets the ordinary settings be stored only on the way in. Switching between
    // the two highlighter tools would otherwise store the highlighter's own colours, and the
    // user's would be lost.
    if (highlighter && !m_colorPicker->isHighlighterPalette()) {
        // Has to come before the picker is changed. A no-fill choice reads as white through
        // secondaryColor, so it is stored as white.
        m_brush = QBrush(secondaryColor());
        m_pen = QPen(QBrush(primaryColor()), m_lineWidthSpin->value(), Qt::SolidLine,
                     Qt::SquareCap, Qt::BevelJoin);
        m_colorPicker->clearColorGrid();
        m_colorPicker->createHighlighterColorGrid();
        m_colorPicker->setPrimaryColor(Qt::yellow);
        m_colorPicker->setSecondaryColor(Qt::magenta);
        m_colorPicker->setPrimarySliderValue(50);
        m_lineWidthSpin->setValue(30);
    } else if (!highlighter && m_colorPicker->isHighlighterPalette()) {
        m_colorPicker->clearColorGrid();
        m_colorPicker->createStandardColorGrid();
        // Colours and width return as they were stored, but the opacity does not: the slider goes
        // to 100 whatever it showed before the highlighter.
        m_colorPicker->setPrimaryColor(m_pen.color());
        m_colorPicker->setSecondaryColor(m_brush.color());
        m_colorPicker->setPrimarySliderValue(100);
        m_lineWidthSpin->setValue(qRound(m_pen.widthF()));
    }
    setFontControlsVisible(tool == Item::ItemText);
    m_lineWidthFrame->setVisible(widthTools.contains(tool));
    m_sidesFrame->setVisible(tool == Item::ItemPolygon);
    m_fillStyleFrame->setVisible(fillTools.contains(tool));
    m_ui->actionRestoreImageToOriginalSize->setVisible(tool == Item::ItemImage);
    setToolCursor(tool);
}

// Handles only filled, solid and outline; other values change nothing. Filled takes its colour
// from m_brush, while the other two first store the document's brush colour there, before the
// picker turns to no fill.
void SharedWhiteBoard::applyFillStyle(int style)
{
    Document *document = currentDocument();
    if (!document)
        return;
    if (style == Item::StyleFilled) {
        m_colorPicker->setSecondaryColor(m_brush.color());
        selectFillStyle(Item::StyleFilled);
    } else if (style == Item::StyleSolid || style == Item::StyleOutline) {
        m_brush = QBrush(document->currentBrush().color());
        document->setCurrentBrush(m_brush, style);
        m_colorPicker->setSecondaryColorTransparent();
        selectFillStyle(style);
    }
}

// A side of 0 keeps the picture's own size. Otherwise it is fitted into a square of that side with
// its proportions kept, so 64x32 with side 32 becomes 32x16. The hot spot is given in pixels of
// the picture after scaling.
QCursor SharedWhiteBoard::pictureCursor(const QString &name, int side, int hotX, int hotY)
{
    // Pictures we do not ship come from the icon theme; without either, the arrow.
    QPixmap picture(wbResourcePath(name));
    if (picture.isNull())
        picture = wbIcon(name).pixmap(side > 0 ? side : 24);
    if (picture.isNull())
        return QCursor(Qt::ArrowCursor);
    if (side > 0)
        picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QCursor(picture, hotX, hotY);
}

// The cursor is set on the whole current workbook, so it covers its slides alike. Tools without a
// case of their own get the arrow, which also clears the cursor of the tool before.
void SharedWhiteBoard::setToolCursor(int tool)
{
    Workbook *workbook = m_workbookBar->currentWorkbook();
    if (!workbook)
        return;
    QCursor cursor(Qt::ArrowCursor);
    switch (tool) {
    case 0: cursor = pictureCursor(QStringLiteral("cursor-draw-rectangle.png"), 0, 9, 9); break;
    case 1: cursor = pictureCursor(QStringLiteral("cursor-draw-ellipse.png"), 0, 9, 9); break;
    case 4: cursor = pictureCursor(QStringLiteral("cursor-draw-text.png"), 0, 9, 9); break;
    case 5:
    case 6: cursor = pictureCursor(QStringLiteral("cursor-draw-arrow.png"), 0, 9, 9); break;
    case 7: cursor = pictureCursor(QStringLiteral("brush.png"), 32, 0, 26); break;
    case 8: cursor = pictureCursor(QStringLiteral("cursor-draw-triangle.png"), 0, 9, 9); break;
    case 9: cursor = pictureCursor(QStringLiteral("cursor-draw-freehand.png"), 0, 9, 9); break;
    case 10: cursor = pictureCursor(QStringLiteral("highlighter.png"), 24, 1, 22); break;
    case 11: cursor = pictureCursor(QStringLiteral("highlighter-rectangle.png"), 24, 1, 22); break;
    default: break;
    }
    workbook->setCursor(cursor);
}

void SharedWhiteBoard::setToDefaultColors()
{
    m_colorPicker->resetToBlackAndWhite();
}

void SharedWhiteBoard::swapColors()
{
    m_colorPicker->switchColors();
}

void SharedWhiteBoard::getColorFromDialog(Qt::MouseButton button)
{
    if (!currentDocument())
        return;
    // Made on first use and kept, so later calls open the same dialog.
    if (!m_colorDialog)
        m_colorDialog = new QColorDialog(this);
    // The left button sets the primary colour and any other button the secondary. Cancelling
    // changes neither, but the shortcut labels are refreshed in both cases.
    if (m_colorDialog->exec() == QDialog::Accepted) {
        if (button == Qt::LeftButton)
            m_colorPicker->setPrimaryColor(m_colorDialog->selectedColor());
        else
            m_colorPicker->setSecondaryColor(m_colorDialog->selectedColor());
    }
    showColorShortcuts(true);
}

void SharedWhiteBoard::showColorShortcuts(bool firstRow)
{
    m_colorPicker->labelShortcutRow(firstRow);
}

void SharedWhiteBoard::pickPrimaryColor(int digit, int row)
{
    m_colorPicker->pickPrimaryByShortcut(digit, row);
}

void SharedWhiteBoard::pickSecondaryColor(int digit, int row)
{
    m_colorPicker->pickSecondaryByShortcut(digit, row);
}

} // namespace ZB
