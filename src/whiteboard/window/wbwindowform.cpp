/*
 * Builds the whiteboard main window's widget tree and labels it. setupUi first turns the action
 * table into QAction members, then nests the central frames with the history and bookmark panel,
 * then creates the tool bars and menus and fills them with those same actions. The small helpers
 * above it give frames, layouts and tool bars a uniform starting state, which setupUi overrides
 * where a part differs. Visible text is left out until the closing call to retranslateUi, which
 * can also run again later by itself. Everything made here has a Qt parent, so the window's
 * destruction frees it and the members are plain pointers.
 */
#include "whiteboard/window/wbwindowform.h"

#include "foundation/accessibility.h"
#include "whiteboard/tools/wbicons.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Takes the table's icon column, one file name or two joined by a colon. With "undo.png" just the
// normal icon is set, and Qt derives the greyed look itself; "stop-wb.png:stop_disabled.png"
// supplies its own picture for the disabled state.
void setIcons(QAction *action, const QString &icons)
{
    // Splitting an empty string would still yield one empty name, so without this exit an icon
    // lookup would run for actions that have none.
    if (icons.isEmpty())
        return;
    const QStringList files = icons.split(QLatin1Char(':'));
    QIcon icon = ZB::wbIcon(files.value(0));
    if (files.size() > 1) {
        const QIcon disabled = ZB::wbIcon(files.value(1));
        // Copies the disabled picture at each size it offers. Both Off and On are filled because a
        // checkable action, such as actionPointerButton, can be disabled while checked. If the
        // second icon offers no sizes, nothing is added and Qt's derived look remains.
        for (const QSize &size : disabled.availableSizes()) {
            icon.addPixmap(disabled.pixmap(size), QIcon::Disabled, QIcon::Off);
            icon.addPixmap(disabled.pixmap(size), QIcon::Disabled, QIcon::On);
        }
    }
    action->setIcon(icon);
}

// The parent owns the frame, but the frame is not placed in a layout here; the caller still has to
// add it to one.
QFrame *plainFrame(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

// Passing the parent to the constructor installs the layout on that widget, which can hold just
// one top-level layout. Zero spacing and margins replace the style's defaults, so a caller that
// wants gaps must set them after this call.
template <typename Layout>
Layout *boxLayout(QWidget *parent, const char *name)
{
    auto *layout = new Layout(parent);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// QMainWindow identifies tool bars by object name when it saves and restores its state, so
// renaming one breaks the match with a saved layout. Bars added to the same area line up in the
// order of the calls.
QToolBar *toolBar(QMainWindow *window, const char *name, Qt::ToolBarArea area)
{
    auto *bar = new QToolBar(window);
    bar->setObjectName(QString::fromLatin1(name));
    window->addToolBar(area, bar);
    return bar;
}

// Entries: actions, nullptr for a separator.
void fill(QWidget *target, std::initializer_list<QAction *> entries)
{
    // A null entry means a separator, so an action pointer that has not been created yet would
    // quietly turn into a separator instead of failing. The two casts are needed because QWidget
    // has no addSeparator; for another kind of widget a null entry does nothing.
    for (QAction *action : entries) {
        if (!action) {
            if (auto *bar = qobject_cast<QToolBar *>(target))
                bar->addSeparator();
            else if (auto *menu = qobject_cast<QMenu *>(target))
                menu->addSeparator();
        } else {
            // The widget does not take ownership, so one action can sit in several places.
            // actionUndo is in both editToolbar and menuDocument, and disabling it once greys out
            // both.
            target->addAction(action);
        }
    }
}

} // namespace

// Meant to run once per form object: a second call would create another set of children and
// overwrite the member pointers.
void Ui_WhiteBoardWindow::setupUi(QMainWindow *window)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("WhiteBoardWindow"));
    window->resize(882, 627);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // A fresh QSizePolicy starts without the height-for-width flag, and setSizePolicy replaces the
    // whole policy, so the window's present flag is carried over first.
    policy.setHeightForWidth(window->sizePolicy().hasHeightForWidth());
    window->setSizePolicy(policy);
    window->setMinimumSize(0, 0);
    window->setWindowIcon(ZB::wbIcon(QStringLiteral("zorbeth-new-logo.png")));
    window->setDockNestingEnabled(true);
    // This replaces the complete option set, including the nesting flag set just above, which is
    // why AllowNestedDocks is listed again. ForceTabbedDocks keeps the docks of an area in one tab
    // stack and takes precedence over nesting.
    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks
                           | QMainWindow::AllowTabbedDocks | QMainWindow::ForceTabbedDocks);

// The member name also becomes the object name, so the two cannot drift apart. C must be handled
// before K, because setChecked has no effect on an action that is not checkable: "CK" starts
// checked, "C" starts unchecked. An empty flag string leaves an enabled, plain action. Checking
// happens on a new action, so no slot hears it. The braces keep each expansion's state variable
// apart.
#define WB_CREATE_ACTION(name, text, tip, keys, icon, flags)                                  \
    {                                                                                         \
        name = new QAction(window);                                                           \
        name->setObjectName(QStringLiteral(#name));                                           \
        const QString state = QStringLiteral(flags);                                          \
        if (state.contains(QLatin1Char('D')))                                                 \
            name->setEnabled(false);                                                          \
        if (state.contains(QLatin1Char('C')))                                                 \
            name->setCheckable(true);                                                         \
        if (state.contains(QLatin1Char('K')))                                                 \
            name->setChecked(true);                                                           \
        if (state.contains(QLatin1Char('A')))                                                 \
            name->setShortcutContext(Qt::ApplicationShortcut);                                \
        setIcons(name, QString::fromUtf8(icon));                                              \
    }
    // Has to come before the fill calls below, which copy the pointer values at that moment.
    WB_FORM_ACTIONS(WB_CREATE_ACTION)
#undef WB_CREATE_ACTION

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // The nesting is centralWidget, frameCentral, frameSubCentral, frameRight, each with its own
    // layout. The frames are added to those layouts from the inside out at the end of this block.
    horizontalLayout = boxLayout<QHBoxLayout>(centralWidget, "horizontalLayout");
    frameCentral = plainFrame(centralWidget, "frameCentral");
    frameCentral->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frameCentral->setAutoFillBackground(true);
    centralHorLayout = boxLayout<QHBoxLayout>(frameCentral, "centralHorLayout");
    frameSubCentral = plainFrame(frameCentral, "frameSubCentral");
    subCentralHorLayout = boxLayout<QHBoxLayout>(frameSubCentral, "subCentralHorLayout");
    frameRight = plainFrame(frameSubCentral, "frameRight");
    frameRight->setMinimumSize(155, 0);
    // Equal minimum and maximum widths fix the panel at 155 pixels; 16777215 is Qt's largest
    // widget size, so the height stays free.
    frameRight->setMaximumSize(155, 16777215);
    verticalLayoutRight = boxLayout<QVBoxLayout>(frameRight, "verticalLayoutRight");
    // Overrides the zeros from boxLayout: 2 pixels between the two groups and 17 above the first.
    verticalLayoutRight->setSpacing(2);
    verticalLayoutRight->setContentsMargins(0, 17, 0, 0);
    undoStackGroupBox = new QGroupBox(frameRight);
    undoStackGroupBox->setObjectName(QStringLiteral("undoStackGroupBox"));
    undoStackGroupBox->setAlignment(Qt::AlignCenter);
    undoStackGroupBox->setFlat(true);
    // No widget is added to this layout here, so the history group starts with only its title.
    historyVLayout = boxLayout<QVBoxLayout>(undoStackGroupBox, "historyVLayout");
    verticalLayoutRight->addWidget(undoStackGroupBox);
    bookmarkGroupBox = new QGroupBox(frameRight);
    bookmarkGroupBox->setObjectName(QStringLiteral("bookmarkGroupBox"));
    bookmarkGroupBox->setAlignment(Qt::AlignCenter);
    bookmarkGroupBox->setFlat(true);
    gridLayout_2 = new QGridLayout(bookmarkGroupBox);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    bookmarkListWidget = new QListWidget(bookmarkGroupBox);
    bookmarkListWidget->setObjectName(QStringLiteral("bookmarkListWidget"));
    bookmarkListWidget->setMinimumSize(150, 0);
    bookmarkListWidget->setMaximumSize(150, 16777215);
    // Clicking or tabbing never moves the keyboard focus to the list, so it stays with the widget
    // that had it.
    bookmarkListWidget->setFocusPolicy(Qt::NoFocus);
    bookmarkListWidget->setAlternatingRowColors(true);
    // Items cannot be dragged about, and with sorting off they keep the order in which they are
    // inserted.
    bookmarkListWidget->setMovement(QListView::Static);
    bookmarkListWidget->setSortingEnabled(false);
    // The list takes row 0 and the button frame row 2 of the same column. The unused row and
    // column take no space, as the grid's spacing is zero.
    gridLayout_2->addWidget(bookmarkListWidget, 0, 1, 1, 1);
    bookmarkButtonFrame = plainFrame(bookmarkGroupBox, "bookmarkButtonFrame");
    bookmarkButtonFrame->setLineWidth(0);
    horizontalLayout_3 = boxLayout<QHBoxLayout>(bookmarkButtonFrame, "horizontalLayout_3");
    // With 28-pixel buttons and 3 pixels above and below, the button row needs 34 pixels of
    // height. The spacing of 0 from boxLayout still holds, so the buttons touch.
    horizontalLayout_3->setContentsMargins(3, 3, 3, 3);
    // Loops over the addresses of the members so that the new buttons are stored in them; looping
    // over the pointers themselves would leave both members null for the lines that follow.
    for (QPushButton **button : {&btnAddBookmark, &btnRemoveBookmark}) {
        *button = new QPushButton(bookmarkButtonFrame);
        (*button)->setFixedSize(28, 28);
        (*button)->setIconSize(QSize(24, 24));
        horizontalLayout_3->addWidget(*button);
    }
    btnAddBookmark->setObjectName(QStringLiteral("btnAddBookmark"));
    btnAddBookmark->setIcon(ZB::wbIcon(QStringLiteral("bookmark-add.png")));
    btnRemoveBookmark->setObjectName(QStringLiteral("btnRemoveBookmark"));
    btnRemoveBookmark->setIcon(ZB::wbIcon(QStringLiteral("bookmark-remove.png")));
    gridLayout_2->addWidget(bookmarkButtonFrame, 2, 1, 1, 1);
    verticalLayoutRight->addWidget(bookmarkGroupBox);
    subCentralHorLayout->addWidget(frameRight);
    centralHorLayout->addWidget(frameSubCentral);
    horizontalLayout->addWidget(frameCentral);
    // The window takes ownership of the central widget here and would delete a central widget set
    // earlier.
    window->setCentralWidget(centralWidget);

    // Creation order is display order within an area: MainToolBar, editToolbar, viewToolBar and
    // shapeToolbar share the top, while sessionToolBar goes to the left edge.
    MainToolBar = toolBar(window, "MainToolBar", Qt::TopToolBarArea);
    MainToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    MainToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    MainToolBar->setIconSize(QSize(24, 24));
    editToolbar = toolBar(window, "editToolbar", Qt::TopToolBarArea);
    editToolbar->setIconSize(QSize(24, 24));
    viewToolBar = toolBar(window, "viewToolBar", Qt::TopToolBarArea);
    sessionToolBar = toolBar(window, "sessionToolBar", Qt::LeftToolBarArea);
    shapeToolbar = toolBar(window, "shapeToolbar", Qt::TopToolBarArea);
    shapeToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Only a starting geometry; the main window's layout sizes the bar after setMenuBar.
    menuBar->setGeometry(0, 0, 882, 18);
    // The parent gives a menu an owner but does not make it appear there. It shows up only once
    // its menuAction is added, and its title comes from retranslateUi.
    auto menu = [this](const char *name, QWidget *parent) {
        auto *m = new QMenu(parent);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    menuFile = menu("menuFile", menuBar);
    menuDocument = menu("menuDocument", menuBar);
    menuBackground = menu("menuBackground", menuDocument);
    menuView = menu("menuView", menuBar);
    menuObjects = menu("menuObjects", menuBar);
    menu_Settings = menu("menu_Settings", menuBar);
    menu_Help = menu("menu_Help", menuBar);
    menuPresenting = menu("menuPresenting", menuBar);
    menuConnect = menu("menuConnect", menuBar);
    window->setMenuBar(menuBar);

    fill(MainToolBar, {actionNew, actionOpen, actionSave});
    fill(editToolbar, {actionCut, actionCopy, actionPaste, nullptr, actionRemoveAll, nullptr,
                       actionUndo, actionRedo});
    fill(viewToolBar, {actionZoomOut, actionZoomIn, actionScaleOneToOne, nullptr,
                       actionShow_Grid, actionSnapToGrid});
    fill(sessionToolBar, {actionResume_Session, actionStop_Presenting, actionPointerButton});
    fill(shapeToolbar, {actionZOrderBringToFront, actionZOrderSendToBack,
                        actionZOrderBringForward, actionZOrderSendBackward, nullptr,
                        actionFlipShape315, actionFlipShape45, nullptr,
                        actionMirrorShapeHorizontally, actionMirrorShapeVertically});

    // This list, not the order of creation, decides the order in the menu bar: menuPresenting
    // stands before menu_Help although it was created later.
    for (QMenu *m : {menuFile, menuDocument, menuView, menuObjects, menu_Settings,
                     menuPresenting, menu_Help, menuConnect})
        menuBar->addAction(m->menuAction());

    fill(menuFile, {actionNewWorkbook, actionNew, actionOpen, actionClose, nullptr, actionSave,
                    actionSaveAs, actionSave_Slide_as_Image, nullptr, actionPrint_Slide});
    // The closing nullptr separates actionDeselectAll from the background submenu, which is
    // inserted next through its own menu action. The remaining entries then follow in a second
    // fill.
    fill(menuDocument, {actionUndo, actionRedo, nullptr, actionCut, actionCopy, actionPaste,
                        actionPasteIntoNew, actionRemoveShape, nullptr, actionDuplicateSlide,
                        actionDelete_Empty_Slides, nullptr, actionRemoveAll, nullptr,
                        actionSelectAll, actionDeselectAll, nullptr});
    menuDocument->addAction(menuBackground->menuAction());
    fill(menuDocument, {actionSwapColors, actionDefaultColors});
    fill(menuView, {actionZoomOut, actionZoomIn, actionScaleOneToOne, nullptr, actionFitToWindow,
                    actionFitToWidth, actionFitToHeight, nullptr, actionShow_Grid,
                    actionSnapToGrid});
    fill(menuObjects, {actionResize, actionSet_Canvas_Size, nullptr, actionZOrderBringForward,
                       actionZOrderSendBackward, actionZOrderBringToFront,
                       actionZOrderSendToBack, nullptr, actionSetPolygonClosed, nullptr,
                       actionMirrorShapeHorizontally, actionMirrorShapeVertically, nullptr,
                       actionFlipShape45, actionFlipShape315, actionRotate90, actionRotate270,
                       actionRotate180, actionRotateCustom});
    // QMenu by default hides a separator at the very top, so the leading one shows only if
    // something is inserted before it.
    fill(menu_Settings, {nullptr, actionReset, actionShow_History_Panel, actionShow_Bookmarks,
                         nullptr, actionPointersDialog});
    fill(menuPresenting, {actionResume_Session, actionStop_Presenting, actionPointerButton});
    fill(menu_Help, {actionHelpTopics, actionTutorials, actionLocateToolbars, actionAbout});
    fill(menuConnect, {actionListen, actionConnect_to_server, actionHide_Connect_Menu,
                       actionPromoteToPresenter, actionMake_Me_Moderator,
                       actionMake_Me_Presenter, actionLose_connection,
                       actionTake_Presentation_2, actionPause_Presentation_debug,
                       actionNew_Bpmn_Slide, actionAdd_Unknown_Command,
                       actionAllow_Student_Pointers, actionAdd_Movie_Shape});
    fill(menuBackground, {actionBackgroundFromFile, actionBackgroundFromClipboard, nullptr,
                          actionBackgroundClear, nullptr, actionBackgroundNotScaled,
                          actionBackgroundScaled, actionBackgroundStretched,
                          actionBackgroundCentered, actionBackgroundTiled});

    // Must stay last, since it dereferences the actions, group boxes, buttons, bars and menus
    // created above.
    retranslateUi(window);
}

// Needs a completed setupUi. A later call, for instance after a language change, overwrites texts
// and titles that other code has set on these objects in the meantime.
void Ui_WhiteBoardWindow::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(tr("MainWindow"));
// Empty columns are skipped. Without a tip Qt derives one from the text, so "&Save Workbook" shows
// as "Save Workbook"; without keys, a shortcut assigned elsewhere survives a new translation. Key
// strings do not go through tr, so shortcuts such as "Ctrl+Shift+V" are the same in each language.
#define WB_TRANSLATE_ACTION(name, text, tip, keys, icon, flags)                               \
    name->setText(tr(text));                                                                  \
    if (*tip)                                                                                 \
        name->setToolTip(tr(tip));                                                            \
    if (*keys)                                                                                \
        name->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    WB_FORM_ACTIONS(WB_TRANSLATE_ACTION)
#undef WB_TRANSLATE_ACTION
    undoStackGroupBox->setTitle(tr("History"));
    bookmarkGroupBox->setTitle(tr("Bookmarks"));
    // Ctrl+K is merely part of the tip here; the form binds no such key to the button, so text and
    // binding have to be changed together.
    SetToolTipAndName(btnAddBookmark, tr("Add bookmark (Ctrl+K)"));
    btnAddBookmark->setText(QString());
    SetToolTipAndName(btnRemoveBookmark, tr("Remove bookmark"));
    btnRemoveBookmark->setText(QString());
    // Tool bar titles appear in the main window's context menu for showing and hiding bars, and on
    // a bar that floats.
    MainToolBar->setWindowTitle(tr("File"));
    editToolbar->setWindowTitle(tr("Edit"));
    viewToolBar->setWindowTitle(tr("View"));
    sessionToolBar->setWindowTitle(tr("Session"));
    shapeToolbar->setWindowTitle(tr("Objects"));
    // An ampersand marks the letter used with Alt, such as A in "Sh&aring", so letters should stay
    // distinct within the bar. Setting a title also updates the entry already in the menu bar.
    // Members and titles do not always agree: menuDocument is shown as Edit.
    menuFile->setTitle(tr("&File"));
    menuDocument->setTitle(tr("&Edit"));
    menuBackground->setTitle(tr("&Background"));
    menuView->setTitle(tr("&View"));
    menuObjects->setTitle(tr("&Objects"));
    menu_Settings->setTitle(tr("&Settings"));
    menu_Help->setTitle(tr("&Help"));
    menuPresenting->setTitle(tr("Sh&aring"));
    menuConnect->setTitle(tr("Connect"));
}
