// The whiteboard window's tools: the tool bar of the current slide's kind in the left area, a
// process diagram drawn and edited through the window's own diagram tool bar, the reset dialog
// and the application style the window installs.

#include "wbwindowenv.h"

#include "whiteboard/diagram/bpmnscene.h"
#include "whiteboard/model/bpmnshapes.h"
#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/model/connectorshape.h"
#include "whiteboard/model/document.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/tools/resetdialog.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "whiteboard/tools/toolbarbutton.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/tools/undoview.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

using ToolsEnvironment = wbtest::WindowEnvironment;

// Where each slide tool bar is: in the left area and shown, or out of the window.
::testing::AssertionResult showsOnly(SharedWhiteBoard &window, QToolBar *shown, QToolBar *gone)
{
    if (window.toolBarArea(shown) != Qt::LeftToolBarArea || shown->isHidden())
        return ::testing::AssertionFailure() << shown->metaObject()->className()
                                             << " is not shown in the left area";
    if (gone && (window.toolBarArea(gone) != Qt::NoToolBarArea || !gone->isHidden()))
        return ::testing::AssertionFailure() << gone->metaObject()->className()
                                             << " is still in the window";
    return ::testing::AssertionSuccess();
}

template <class T> QList<T *> itemsOf(QGraphicsScene *scene)
{
    QList<T *> out;
    for (QGraphicsItem *g : scene->items(Qt::AscendingOrder))
        if (auto *t = dynamic_cast<T *>(g))
            out << t;
    return out;
}

} // namespace

TEST(WbWindowTools, TheLeftAreaHoldsTheToolBarOfTheCurrentSlidesKind)
{
    ToolsEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    DocumentToolBar *drawing = window.documentToolBar();
    ASSERT_TRUE(drawing);
    EXPECT_EQ(window.bpmnToolBar(), nullptr); // made with the first diagram slide
    EXPECT_TRUE(showsOnly(window, drawing, nullptr));

    Workbook *workbook = window.workbookBar()->currentWorkbook();
    window.form()->actionNew_Bpmn_Slide->trigger();
    BpmnToolBar *diagram = window.bpmnToolBar();
    ASSERT_TRUE(diagram);
    ASSERT_TRUE(qobject_cast<BpmnScene *>(window.currentScene()));
    EXPECT_TRUE(showsOnly(window, diagram, drawing));

    // Going back and forth between the slides' tabs swaps the tool bars.
    workbook->setCurrentIndex(0);
    EXPECT_TRUE(showsOnly(window, drawing, diagram));
    workbook->setCurrentIndex(1);
    EXPECT_TRUE(showsOnly(window, diagram, drawing));

    // A new workbook starts with a drawing slide; its tab and the diagram's workbook alternate.
    window.newWorkbook(false);
    EXPECT_TRUE(showsOnly(window, drawing, diagram));
    window.workbookBar()->setCurrentIndex(window.workbookBar()->indexOf(workbook));
    EXPECT_TRUE(showsOnly(window, diagram, drawing));

    // A second diagram slide reuses the one tool bar, and so does a second drawing slide.
    window.form()->actionNew_Bpmn_Slide->trigger();
    EXPECT_EQ(window.bpmnToolBar(), diagram);
    window.form()->actionNew->trigger();
    EXPECT_EQ(window.documentToolBar(), drawing);
    EXPECT_TRUE(showsOnly(window, drawing, diagram));
    EXPECT_TRUE(diagram->isEnabled());

    // A diagram received into a viewer's workbook is shown with the tool bar disabled.
    const int shared = 7 ^ 0x10000000;
    window.newWorkbook(false, shared, "Shared Whiteboard", false);
    ASSERT_TRUE(window.newSlide(false, shared, 5, Workbook::DiagramSlideKind));
    EXPECT_TRUE(showsOnly(window, diagram, drawing));
    EXPECT_FALSE(diagram->isEnabled());
}

TEST(WbWindowTools, DeletingASymbolOnADiagramTakesItsConnectorAlongUndoably)
{
    ToolsEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    window.form()->actionNew_Bpmn_Slide->trigger();
    auto *scene = qobject_cast<BpmnScene *>(window.currentScene());
    ASSERT_TRUE(scene);
    auto *view = scene->firstView();
    ASSERT_TRUE(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 30000);
    BpmnToolBar *bar = window.bpmnToolBar();
    ASSERT_TRUE(bar);

    QWidget *port = view->viewport();
    auto at = [view](const QPointF &p) { return view->mapFromScene(p); };
    auto drag = [&](const QPointF &from, const QPointF &to) {
        QTest::mousePress(port, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(port, at((from + to) / 2));
        QTest::mouseMove(port, at(to));
        QTest::mouseRelease(port, Qt::LeftButton, {}, at(to));
    };
    auto pick = [bar](Item::EItem tool) {
        QTest::mouseClick(bar->button(tool), Qt::LeftButton);
    };

    pick(Item::ItemActivityRect);
    drag(QPointF(50, 50), QPointF(170, 110));
    drag(QPointF(300, 250), QPointF(420, 310));
    pick(Item::ItemConnectorShape);
    drag(QPointF(110, 80), QPointF(360, 280));
    const QList<ActivityRect *> activities = itemsOf<ActivityRect>(scene);
    const QList<ConnectorShape *> connectors = itemsOf<ConnectorShape>(scene);
    ASSERT_EQ(activities.size(), 2);
    ASSERT_EQ(connectors.size(), 1);
    EXPECT_EQ(connectors[0]->endItem(), activities[1]);

    pick(Item::ItemSelect);
    QTest::mouseClick(port, Qt::LeftButton, {}, at(QPointF(400, 300)));
    ASSERT_EQ(scene->selectedItems(), QList<QGraphicsItem *>{activities[1]});
    EXPECT_TRUE(window.form()->actionRemoveShape->isEnabled());
    const int before = scene->undoStack()->count();

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(activities[1]->scene(), nullptr);
    EXPECT_EQ(connectors[0]->scene(), nullptr);
    EXPECT_EQ(activities[0]->scene(), scene);
    // One command per shape, the connector's first, so that peers can follow the undo index.
    ASSERT_EQ(scene->undoStack()->count(), before + 2);

    // The window's undo takes the deletion back, symbol and connector both.
    window.form()->actionUndo->trigger();
    window.form()->actionUndo->trigger();
    EXPECT_EQ(scene->undoStack()->index(), before);
    EXPECT_EQ(activities[1]->scene(), scene);
    EXPECT_EQ(connectors[0]->scene(), scene);
    EXPECT_EQ(connectors[0]->startItem(), activities[0]);
    EXPECT_EQ(connectors[0]->endItem(), activities[1]);

    // Redo and a new edit discard the undone commands with the shapes they own.
    window.form()->actionRedo->trigger();
    window.form()->actionRedo->trigger();
    EXPECT_EQ(activities[1]->scene(), nullptr);
    pick(Item::ItemActivityRect);
    drag(QPointF(500, 100), QPointF(560, 140));
    EXPECT_EQ(itemsOf<ActivityRect>(scene).size(), 2);
    EXPECT_TRUE(itemsOf<ConnectorShape>(scene).isEmpty());
}

TEST(WbWindowTools, ResetPutsTheToolBarsBackAndThePointerPanelHome)
{
    ToolsEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    DocumentToolBar *drawing = window.documentToolBar();
    window.addToolBar(Qt::BottomToolBarArea, window.form()->viewToolBar);
    window.addToolBar(Qt::RightToolBarArea, drawing);
    PointerDialog *panel = window.pointerDialog();
    ASSERT_TRUE(panel);
    panel->resetPosition();
    const QPoint home = panel->pos();
    panel->move(home + QPoint(137, 91));

    bool seen = false;
    QTimer::singleShot(0, &window, [&seen] {
        auto *dialog = qobject_cast<ResetDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        dialog->resetAllLocations()->setChecked(true);
        dialog->accept();
    });
    window.form()->actionReset->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(window.toolBarArea(window.form()->viewToolBar), Qt::TopToolBarArea);
    EXPECT_TRUE(showsOnly(window, drawing, nullptr));
    EXPECT_EQ(panel->pos(), home);

    // Cancel changes nothing.
    window.addToolBar(Qt::BottomToolBarArea, window.form()->viewToolBar);
    QTimer::singleShot(0, &window, [] {
        if (auto *dialog = qobject_cast<ResetDialog *>(QApplication::activeModalWidget())) {
            dialog->resetAllLocations()->setChecked(true);
            dialog->reject();
        }
    });
    window.form()->actionReset->trigger();
    EXPECT_EQ(window.toolBarArea(window.form()->viewToolBar), Qt::BottomToolBarArea);

    // On a diagram slide there is nothing to reset: no dialog comes up.
    window.form()->actionNew_Bpmn_Slide->trigger();
    window.form()->actionReset->trigger();
    EXPECT_EQ(window.toolBarArea(window.form()->viewToolBar), Qt::BottomToolBarArea);
}

TEST(WbWindowTools, TheWindowInstallsTheWhiteboardStyleForTheApplication)
{
    ToolsEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    QStyle *style = QApplication::style();
    ASSERT_TRUE(qobject_cast<ZbMacStyle *>(style));
    // Tool buttons with a menu open it after a short hold.
    const int delay = style->styleHint(QStyle::SH_ToolButton_PopupDelay);
    EXPECT_GT(delay, 0);
    EXPECT_LT(delay, 600);
    EXPECT_EQ(window.documentToolBar()->style()->styleHint(QStyle::SH_ToolButton_PopupDelay), delay);
    // A second window keeps the installed style rather than replacing it.
    SharedWhiteBoard second(nullptr, true, "KN1 on Linux");
    EXPECT_EQ(QApplication::style(), style);
}

TEST(WbWindowTools, ASlideBecomingCurrentTakesThePaletteAndShowsItsTool)
{
    ToolsEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    Workbook *workbook = window.workbookBar()->currentWorkbook();
    Document *first = window.currentDocument();
    DocumentToolBar *bar = window.documentToolBar();
    QTest::mouseClick(bar->button(Item::ItemLine), Qt::LeftButton);
    ASSERT_EQ(first->currentTool(), int(Item::ItemLine));

    // A new slide starts with the select tool, and the tool bar shows it.
    window.form()->actionNew->trigger();
    Document *second = window.currentDocument();
    ASSERT_NE(second, first);
    EXPECT_TRUE(bar->button(Item::ItemSelect)->isChecked());
    EXPECT_EQ(second->currentTool(), int(Item::ItemSelect));

    // Colours picked on one slide are the colours of the next one shown.
    window.colorPicker()->setPrimaryColor(QColor(200, 30, 40));
    window.colorPicker()->setSecondaryColor(QColor(10, 120, 200));
    ASSERT_EQ(second->currentPen().color(), QColor(200, 30, 40));
    workbook->setCurrentIndex(0);
    ASSERT_EQ(window.currentDocument(), first);
    EXPECT_EQ(first->currentPen().color(), QColor(200, 30, 40));
    EXPECT_EQ(first->currentBrush().color(), QColor(10, 120, 200));
}
