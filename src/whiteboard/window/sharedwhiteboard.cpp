/*
 * Runs the whiteboard's main window: it connects the form's actions to slots, hosts the workbook
 * tabs and the undo history, stores layout and canvas size in the user's settings, and turns the
 * zoom box into a scale for the current slide. Slots that act on a slide ask the workbook bar for
 * the current document or scene and do nothing when there is none. The constructor depends on its
 * order: form, workbook bar, connections, recorded default layout, stored settings, first
 * document. m_closing and the pointers nulled in the destructor keep late calls away from objects
 * that are gone.
 */
#include "whiteboard/window/sharedwhiteboard.h"

#include "whiteboard/diagram/bpmnscene.h"
#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/model/document.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/tools/resizecanvasdialog.h"
#include "whiteboard/tools/screencapturewidget.h"
#include "whiteboard/tools/textedit.h"
#include "whiteboard/tools/undoview.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/tools/wbicons.h"
#include "whiteboard/stream/wbtransports.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/whiteboardnetworkcallback.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include "foundation/accessibility.h"
#include "foundation/dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolBar>
#include <QUndoGroup>
#include <QUndoView>
#include <QVBoxLayout>

namespace ZB {

namespace {

// The zoom box's entries that follow the view's size. Each is shown translated and keeps its
// mode as its data, which is what the slide's zoom text records.
const char *const kFitModes[] = {QT_TRANSLATE_NOOP("ZB::SharedWhiteBoard", "Width"),
                                 QT_TRANSLATE_NOOP("ZB::SharedWhiteBoard", "Height"),
                                 QT_TRANSLATE_NOOP("ZB::SharedWhiteBoard", "Window")};

// Holds the one factory shared by the whole process. It is returned by reference so that
// setTextEditorFactory can assign through it; until then it makes a TextEdit.
SharedWhiteBoard::TextEditorFactory &textEditorFactory()
{
    static SharedWhiteBoard::TextEditorFactory factory = [](QWidget *window) -> ITextEditor * {
        return new TextEdit(window, QString());
    };
    return factory;
}

// QSettings can be neither copied nor moved, so returning it by value relies on the guaranteed
// copy elision of C++17. Keep the object built directly in the return statement; a named local
// would not compile.
QSettings settingsStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zorbeth"),
                     QStringLiteral("Telarix"));
}

// The menu indicator is placed 22 pixels from the left and the top, which puts it near the lower
// right corner of the 24-pixel icons that createConnections sets.
const char *const kToolButtonRules =
    "QToolButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 "
    "#dadbde, stop: 1 #f6f7fa); border-radius: 4px; border: 1px inset darkgray; padding: 1px;}"
    "QToolButton:open { background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 "
    "#dadbde, stop: 1 #f6f7fa); border-radius: 4px; border: 1px inset darkgray; padding: 1px;}"
    "QToolButton::menu-indicator { position: absolute; top: 22px; left: 22px; }"
    "QToolButton:checked {background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 "
    "#dadbde, stop: 1 #f6f7fa);  border-radius: 4px; border: 1px inset darkgray; padding: 2px; "
    "margin-right: 1px; margin-bottom: 1px}"
    "QToolButton:flat { border: none;}";

} // namespace

// Applies to every whiteboard window and to editors created from now on; existing ones are not
// touched. An empty factory makes createTextEditor return null.
void SharedWhiteBoard::setTextEditorFactory(TextEditorFactory factory)
{
    textEditorFactory() = std::move(factory);
}

// The parent argument is not used: the window is created top-level, so Qt's parent ownership does
// not delete it.
SharedWhiteBoard::SharedWhiteBoard(QWidget *parent, bool standAlone, const QString &clientInfo)
    : QMainWindow(nullptr),
      m_ui(new Ui_WhiteBoardWindow),
      m_clientInfo(clientInfo),
      m_standAlone(standAlone),
      m_scaleCombo(new QComboBox),
      m_networkCallback(new WhiteboardNetworkCallback(this, true, -1, -1)),
      m_pointerName(tr("Not initialized"))
{
    Q_UNUSED(parent);
    // The workbooks' process-diagram slides.
    Workbook::setDiagramSlideFactory(&BpmnScene::makeSlide);
    m_ui->setupUi(this);
    m_workbookBar = new WorkbookBar(this);
    m_workbookBar->setParent(this);
    m_ui->subCentralHorLayout->insertWidget(0, m_workbookBar);
    // Application-wide, as the tool buttons' menus rely on its hint; set once, since replacing
    // the application style re-polishes every widget.
    if (!qobject_cast<ZbMacStyle *>(QApplication::style()))
        QApplication::setStyle(new ZbMacStyle);
    // Appended to the rules the form already set, which an assignment of the new rules alone would
    // drop.
    setStyleSheet(styleSheet() + QString::fromLatin1(kToolButtonRules));
    m_peerToPeer = new WbPeer2Peer(this);
    m_picturesDir = QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    const QString documents =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
             + QStringLiteral("/kn4"))
            .path();
    // QDir::mkdir creates only the last level of the path, so this works where the Documents
    // folder itself already exists.
    if (!QDir(documents).exists())
        QDir().mkdir(documents);
    m_documentsDir = QDir(documents);
    // Fills the zoom box and makes the undo view and undo group, which the lines below and
    // retranslateWindow use.
    createConnections();
    createEditConnections();
    m_ui->actionMirrorShapeHorizontally->setEnabled(false);
    m_ui->actionMirrorShapeVertically->setEnabled(false);
    m_ui->bookmarkListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // Index 3 is the 100% entry, since createConnections adds 25, 50, 75 and 100 first. Reordering
    // those entries means changing this number too.
    m_scaleCombo->setCurrentIndex(3);
    m_ui->viewToolBar->insertWidget(m_ui->actionZoomIn, m_scaleCombo);
    m_ui->actionShow_Bookmarks->setChecked(false);
    m_ui->actionShow_History_Panel->setChecked(false);
    m_ui->undoStackGroupBox->hide();
    // A screen larger than 940 by 700 gets a window of that size; a smaller one gets the screen
    // less 40 and 120 pixels. An 800 by 600 screen gives 760 by 480. The minimum size set below
    // can raise the result again, and readSettings replaces it with a stored size.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        if (g.width() > 940 && g.height() > 700) {
            move(40, 40);
            resize(940, 700);
        } else {
            move(0, 0);
            resize(g.width() - 40, g.height() - 120);
        }
    }
    setMinimumSize(400, 400);
    m_ui->bookmarkGroupBox->hide();
    m_ui->bookmarkButtonFrame->hide();
    m_ui->frameRight->hide();
    m_ui->actionShow_Bookmarks->setVisible(false);
    m_ui->actionSwapColors->setVisible(false);
    m_ui->actionDefaultColors->setVisible(false);
    connect(m_ui->actionPromoteToPresenter, &QAction::triggered, this,
            &SharedWhiteBoard::promoteToPresenter);
    updateActions();
    m_loadingDocument = false;
    // The texts are only marked for translation here and passed untranslated.
    setSharingAction(QStringLiteral("play_disabled.png"), QT_TR_NOOP("Start Sharing Whiteboard"),
                     QT_TR_NOOP("&Start Sharing Whiteboard"));
    retranslateWindow();
    m_ui->actionResume_Session->setEnabled(false);
    connect(m_ui->actionMake_Me_Moderator, &QAction::triggered, this,
            &SharedWhiteBoard::makeMeModerator);
    connect(m_ui->actionMake_Me_Presenter, &QAction::triggered, this,
            &SharedWhiteBoard::makeMePresenter);
    connect(m_ui->actionTake_Presentation_2, &QAction::triggered, this,
            &SharedWhiteBoard::takePresentation);
    connect(m_ui->actionLose_connection, &QAction::triggered, this,
            &SharedWhiteBoard::loseConnection);
    m_ui->actionResize->setVisible(false);
    // Recorded before readSettings puts the user's own layout in place, so that
    // resetToolbarLocations can return to the layout the window was built with.
    m_defaultToolbarState = saveState(0);
    for (QAction *action : m_ui->menuConnect->actions())
        action->setVisible(false);
    m_ui->menuBar->removeAction(m_ui->menuConnect->menuAction());
    readSettings();
    // Connected before newDocument, so that the tab change caused by the first workbook already
    // reaches showSlideToolBar.
    connect(m_workbookBar, &QTabWidget::currentChanged, this, &SharedWhiteBoard::showSlideToolBar);
    newDocument();
    // Ctrl+W is Close on this desktop; the hidden debugging menu takes Ctrl+Shift+F12 instead.
    m_connectMenuShortcut = new QShortcut(QKeySequence(tr("Ctrl+Shift+F12")), this);
    // On macOS Qt calls the Command key Ctrl and the Control key Meta, so the pair covers both
    // keys there.
    m_connectMenuMetaShortcut = new QShortcut(QKeySequence(tr("Meta+Shift+F12")), this);
    connect(m_connectMenuShortcut, &QShortcut::activated, this,
            &SharedWhiteBoard::showHideConnectMenu);
    connect(m_connectMenuMetaShortcut, &QShortcut::activated, this,
            &SharedWhiteBoard::showHideConnectMenu);
    m_ui->actionPointerButton->setEnabled(false);
    connect(m_ui->actionAdd_Movie_Shape, &QAction::triggered, this,
            &SharedWhiteBoard::slotAddMovieShape);
}

SharedWhiteBoard::~SharedWhiteBoard()
{
    // From here on updateActions and setWorkbookActionsEnabled return at once, so slides that go
    // away cannot make them touch the form.
    m_closing = true;
    // Closing the workbooks may still announce the slide left current; nothing may reach the
    // main window any more, which can be half torn down when it deletes this window.
    if (m_networking)
        QObject::disconnect(m_networking, nullptr, nullptr, nullptr);
    delete m_ui;
    // changeEvent and setWorkbookActionsEnabled test this pointer. The zoom box, undo group and
    // workbook bar are nulled below for the same reason, as resizeEvent, setWorkbookActionsEnabled
    // and the current-slide accessors check them.
    m_ui = nullptr;
    delete m_networkCallback;
    m_networkCallback = nullptr;
    delete m_scaleCombo;
    m_scaleCombo = nullptr;
    // The form is already gone here. A closing slide that calls updateActions is stopped there by
    // m_closing, before m_ui would be dereferenced.
    m_workbookBar->closeAllWorkbooks();
    m_pauseBuffers.clear();
    delete m_undoGroup;
    m_undoGroup = nullptr;
    delete m_peerToPeer;
    m_peerToPeer = nullptr;
    delete m_networking;
    m_networking = nullptr;
    delete m_workbookBar;
    m_workbookBar = nullptr;
    delete m_screenCaptureWidget;
    m_screenCaptureWidget = nullptr;
}

// Connects the actions, then builds the undo view, the zoom box and the tool bars. It needs the
// form and the workbook bar to exist and must run only once, since a second run would connect each
// action twice and fill the zoom box again.
void SharedWhiteBoard::createConnections()
{
    Ui_WhiteBoardWindow *ui = m_ui;
    // For slots without arguments: the checked state that triggered carries is dropped. Slots that
    // need it are connected directly.
    auto on = [this](QAction *action, void (SharedWhiteBoard::*slot)()) {
        connect(action, &QAction::triggered, this, slot);
    };
    connect(ui->actionSave, &QAction::triggered, this,
            [this](bool checked) { saveDocument(checked); });
    on(ui->actionOpen, &SharedWhiteBoard::openDocument);
    on(ui->actionClose, &SharedWhiteBoard::closeCurrentDocument);
    on(ui->actionNew, &SharedWhiteBoard::newDocument);
    // toggled also fires when code changes the check mark, whereas triggered, used for the grid
    // action below, fires only when the action is activated.
    connect(ui->actionSnapToGrid, &QAction::toggled, this, &SharedWhiteBoard::snapToGrid);
    on(ui->actionSaveAs, &SharedWhiteBoard::saveAsDocument);
    on(ui->actionSet_Canvas_Size, &SharedWhiteBoard::setCanvasSize);
    connect(ui->btnAddBookmark, &QPushButton::clicked, this, &SharedWhiteBoard::addBookmark);
    connect(ui->btnRemoveBookmark, &QPushButton::clicked, this,
            &SharedWhiteBoard::removeBookmark);
    connect(ui->bookmarkListWidget, &QListWidget::itemSelectionChanged, this,
            &SharedWhiteBoard::bookmarkItemChange);
    // These actions share one slot, and zoom tells them apart by sender(). The fit actions below
    // work the same way, so a new action needs its own branch in the slot.
    for (QAction *action : {ui->actionZoomIn, ui->actionZoomOut, ui->actionScaleOneToOne})
        on(action, &SharedWhiteBoard::zoom);
    for (QAction *action : {ui->actionFitToWindow, ui->actionFitToWidth, ui->actionFitToHeight})
        on(action, &SharedWhiteBoard::fitToWindow);
    connect(ui->actionShow_Grid, &QAction::triggered, this, &SharedWhiteBoard::showGrid);
    on(ui->actionReset, &SharedWhiteBoard::resetSettings);
    on(ui->actionLocateToolbars, &SharedWhiteBoard::resetToolbarLocations);
    connect(ui->actionShow_History_Panel, &QAction::triggered, this,
            &SharedWhiteBoard::setHistoryVisibility);
    connect(ui->actionShow_Bookmarks, &QAction::triggered, this,
            &SharedWhiteBoard::setBookmarksVisibility);
    connect(ui->actionNewWorkbook, &QAction::triggered, this, [this] { newWorkbook(); });
    on(ui->actionDuplicateSlide, &SharedWhiteBoard::duplicateCurrentSlide);
    connect(ui->actionDelete_Empty_Slides, &QAction::triggered, m_workbookBar,
            &WorkbookBar::removeEmptySlidesAction);
    on(ui->actionPause_Presentation_debug, &SharedWhiteBoard::pausePresentation);
    on(ui->actionResume_Session, &SharedWhiteBoard::pausePresentation);
    on(ui->actionStop_Presenting, &SharedWhiteBoard::stopPresentation);
    on(ui->actionPrint_Slide, &SharedWhiteBoard::slotPrintCurrentSlide);

    m_undoView = new UndoView(ui->undoStackGroupBox);
    ui->historyVLayout->addWidget(m_undoView);
    m_undoGroup = new QUndoGroup(this);
    // Through the group the view shows whichever undo stack is active, and the undo and redo
    // actions connected below follow that same stack.
    m_undoView->setGroup(m_undoGroup);
    m_undoView->setCleanIcon(QIcon());
    connect(m_undoGroup, &QUndoGroup::canUndoChanged, ui->actionUndo, &QAction::setEnabled);
    connect(m_undoGroup, &QUndoGroup::canRedoChanged, ui->actionRedo, &QAction::setEnabled);
    connect(m_undoGroup, &QUndoGroup::indexChanged, this, &SharedWhiteBoard::undoItemChanged);
    connect(ui->bookmarkListWidget, &QWidget::customContextMenuRequested, this,
            &SharedWhiteBoard::bookmarkClicked);
    // Adding the first entry below makes it current and so calls this slot already; it returns as
    // long as there is no scene.
    connect(m_scaleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SharedWhiteBoard::scaleComboBoxIndexChanged);
    on(ui->actionListen, &SharedWhiteBoard::listenForClients);
    on(ui->actionConnect_to_server, &SharedWhiteBoard::connectToLocalHost);
    createShortcuts();

    // The number is kept as the entry's data, and that is what the zoom code reads: 150 stands for
    // a factor of 1.5. The entries must stay in ascending order, because zoom takes the first
    // larger or the nearest smaller one by position.
    for (int percent : {25, 50, 75, 100, 150, 200, 300})
        m_scaleCombo->addItem(QStringLiteral("%1%").arg(percent), percent);
    // The fit modes have to be the last three entries, because zoom takes exactly three off the
    // end and adds them back.
    for (const char *fit : kFitModes)
        addScaleItem(QString::fromLatin1(fit), QVariant());
    // Must precede setValidator, which acts on the line edit that only an editable box has.
    m_scaleCombo->setEditable(true);
    m_scaleCombo->setMaxCount(50);
    m_scaleCombo->setValidator(new QIntValidator(15, 400, m_scaleCombo));
    // A typed value such as 120 applies to the slide but does not become an entry, which would
    // upset the ascending order and the fit modes at the end.
    m_scaleCombo->setInsertPolicy(QComboBox::NoInsert);
    // Connected only after the box is filled, so that filling it does not count as typing a zoom
    // value.
    connect(m_scaleCombo, &QComboBox::editTextChanged, this,
            &SharedWhiteBoard::scaleComboBoxTextChanged);
    createToolbars();

    for (QToolBar *bar : {ui->MainToolBar, ui->viewToolBar, ui->sessionToolBar, ui->shapeToolbar,
                          ui->editToolbar})
        bar->setIconSize(QSize(24, 24));
    on(ui->actionNew_Bpmn_Slide, &SharedWhiteBoard::addBpmnSlide);
    for (QToolBar *bar : {ui->MainToolBar, ui->editToolbar, ui->viewToolBar, ui->sessionToolBar,
                          ui->shapeToolbar})
        bar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; }"));
}

void SharedWhiteBoard::createShortcuts()
{
    Ui_WhiteBoardWindow *ui = m_ui;
    ui->actionRemoveShape->setShortcuts(
        {QKeySequence(QKeySequence::Delete), QKeySequence(QStringLiteral("Backspace"))});
    ui->actionCopy->setShortcut(QKeySequence::Copy);
    ui->actionCut->setShortcut(QKeySequence::Cut);
    ui->actionPaste->setShortcut(QKeySequence::Paste);
    ui->actionPasteIntoNew->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+v")));
    ui->actionNew->setShortcut(QKeySequence::New);
    ui->actionOpen->setShortcut(QKeySequence::Open);
    ui->actionClose->setShortcut(QKeySequence::Close);
    ui->actionSave->setShortcut(QKeySequence::Save);
    ui->actionSaveAs->setShortcut(QKeySequence::SaveAs);
    // Keeps the platform's own bindings and adds Ctrl+=, because on many keyboards the plus sign
    // shares a key with = and would otherwise need Shift as well.
    QList<QKeySequence> zoomIn = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    zoomIn << QKeySequence(QStringLiteral("Ctrl+="));
    ui->actionZoomIn->setShortcuts(zoomIn);
    ui->actionZoomOut->setShortcut(QKeySequence::ZoomOut);
    ui->actionUndo->setShortcut(QKeySequence::Undo);
    ui->actionRedo->setShortcut(QKeySequence::Redo);
    ui->actionSelectAll->setShortcut(QKeySequence::SelectAll);
    ui->actionHelpTopics->setShortcut(QKeySequence::HelpContents);
    ui->actionNewWorkbook->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+n")));
    ui->actionSwapColors->setShortcut(QKeySequence(Qt::Key_X));
    ui->actionDefaultColors->setShortcut(QKeySequence(Qt::Key_D));
    ui->actionResume_Session->setShortcut(QKeySequence(QStringLiteral("Alt+p")));
    ui->actionPrint_Slide->setShortcut(QKeySequence::Print);
    // These single letters work in the whole window, which is QShortcut's default context. A
    // focused Qt text field still gets the letter, because it claims the key before shortcuts are
    // tried.
    m_outlineShortcut = new QShortcut(QKeySequence(QStringLiteral("o")), this);
    m_filledShortcut = new QShortcut(QKeySequence(QStringLiteral("f")), this);
    m_solidShortcut = new QShortcut(QKeySequence(QStringLiteral("s")), this);
    connect(m_outlineShortcut, &QShortcut::activated, this,
            &SharedWhiteBoard::outlineShortcutPressed);
    connect(m_filledShortcut, &QShortcut::activated, this,
            &SharedWhiteBoard::filledShortcutPressed);
    connect(m_solidShortcut, &QShortcut::activated, this, &SharedWhiteBoard::solidShortcutPressed);
}

// ---- Settings and window events ----

void SharedWhiteBoard::readSettings()
{
    // Runs after the constructor's own sizing and replaces only what was stored: a missing or
    // unusable value leaves the present size and layout as they are.
    QSettings settings = settingsStore();
    const QSize canvas =
        settings.value(QStringLiteral("wb_DefaultCanvasSize"), QSize(-1, -1)).toSize();
    // The version 0 must match the one writeSettings gives saveState. With another version or
    // empty data, restoreState changes nothing and returns false.
    restoreState(settings.value(QStringLiteral("wb_WindowState")).toByteArray(), 0);
    const QPoint pos = settings.value(QStringLiteral("wb_WindowPos"), QPoint(0, 0)).toPoint();
    // (0, 0) is also the default for a missing value, so it counts as "nothing stored". Otherwise
    // y is raised to at least 22 to keep the title bar within reach: a stored (100, 5) becomes
    // (100, 22).
    if (pos == QPoint(0, 0))
        move(22, 22);
    else
        move(pos.x(), qMax(pos.y(), 22));
    const QSize size = settings.value(QStringLiteral("wb_WindowSize")).toSize();
    // A missing value reads as an invalid size of -1 by -1 and fails this test, as does a window
    // too small to be of use.
    if (size.width() > 100 && size.height() > 100)
        resize(size);
    // The default of -1 by -1 marks a missing entry. In that case the built-in canvas size is
    // written back, so the setting exists from the first start on.
    if (canvas.width() > 0 || canvas.height() > 0)
        m_defaultCanvasSize = canvas;
    else
        settings.setValue(QStringLiteral("wb_DefaultCanvasSize"), m_defaultCanvasSize);
}

// The keys and the state version must stay in step with readSettings. The only caller here is
// closeEvent, so a window deleted without a close event does not store its layout.
void SharedWhiteBoard::writeSettings()
{
    QSettings settings = settingsStore();
    settings.setValue(QStringLiteral("wb_DefaultCanvasSize"), m_defaultCanvasSize);
    settings.setValue(QStringLiteral("wb_WindowState"), saveState(0));
    settings.setValue(QStringLiteral("wb_WindowPos"), pos());
    settings.setValue(QStringLiteral("wb_WindowSize"), size());
}

void SharedWhiteBoard::resetSettings()
{
    Document *document = currentDocument();
    if (!document)
        return;
    ResetDialog dialog(document->firstView(), this);
    dialog.exec();
}

void SharedWhiteBoard::resetToolbarLocations()
{
    // The slide tool bars came after the recorded layout, which therefore does not place them:
    // take them out and put the current slide's one back at its place on the left.
    for (QToolBar *bar : {static_cast<QToolBar *>(m_documentToolBar),
                          static_cast<QToolBar *>(m_bpmnToolBar)})
        if (bar && toolBarArea(bar) != Qt::NoToolBarArea) {
            // This only takes the bar out of the window's layout; the object itself stays alive
            // and can be added again.
            removeToolBar(bar);
            bar->hide();
        }
    restoreState(m_defaultToolbarState, 0);
    showSlideToolBar();
    if (m_pointerDialog)
        m_pointerDialog->resetPosition();
}

void SharedWhiteBoard::closeEvent(QCloseEvent *event)
{
    // Keeps updateActions and setWorkbookActionsEnabled quiet while workbooks are saved. It is
    // cleared again at the end, because the window may live on, either hidden or because the close
    // was refused.
    m_closing = true;
    bool refuse = false;
    if (m_workbookBar->hasModifiedWorkbook()) {
        const int answer = ShowMessageBox(
            QMessageBox::Warning, tr("Close workbook"),
            tr("You will lose all unsaved changes if the workbooks are closed.\n"
               "Do you want to save the workbooks?"),
            this, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
            QMessageBox::Save);
        // Cancel keeps the window open, Save goes through the workbooks one by one, and Discard
        // matches neither branch and closes without saving.
        if (answer == QMessageBox::Cancel) {
            refuse = true;
        } else if (answer == QMessageBox::Save) {
            // Stops at the first workbook whose saving fails or is given up. The window then stays
            // open, and the workbooks saved before it remain saved.
            for (int i = 0; i < m_workbookBar->count() && !refuse; ++i) {
                auto *workbook = qobject_cast<Workbook *>(m_workbookBar->widget(i));
                if (workbook && !saveDocument(workbook->workbookId()))
                    refuse = true;
            }
        }
    }
    // Only a stand-alone window is really closed. Otherwise the event is ignored and the window
    // merely hidden, so its workbooks are still there when it is shown again. After a refusal
    // neither happens.
    if (!refuse && m_standAlone) {
        event->accept();
    } else {
        event->ignore();
        if (!refuse) {
            m_workbookBar->hideAllTextEditors();
            hide();
        }
    }
    m_closing = false;
    // Also reached when the close was refused, so the layout is stored on every attempt.
    writeSettings();
}

void SharedWhiteBoard::showEvent(QShowEvent *event)
{
    // Moves a window down whose title bar could lie under a menu bar at the top of the screen or
    // outside it.
    if (y() < 22)
        move(x(), 37);
    if (GraphicsScene *scene = currentScene()) {
        if (QGraphicsView *view = scene->firstView()) {
            // Gives the keyboard to the slide's view, so that keys act on the slide right after
            // the window appears.
            clearFocus();
            view->setFocus(Qt::OtherFocusReason);
        }
    }
    event->accept();
}

void SharedWhiteBoard::hideEvent(QHideEvent *event)
{
    if (Document *document = currentDocument())
        document->textEditClosed(0);
    event->accept();
}

void SharedWhiteBoard::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
}

void SharedWhiteBoard::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Ctrl. The event still goes on to the base class afterwards, so
    // the key is not used up here.
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Home)
        m_workbookBar->rebuildTabs();
    // The colour keys belong to the palette, which is not part of this window yet.
    if (event->key() == Qt::Key_X || event->key() == Qt::Key_D)
        return;
    QMainWindow::keyPressEvent(event);
}

void SharedWhiteBoard::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // m_ui is null once the destructor has deleted the form, and events can still arrive after
    // that.
    if (event->type() == QEvent::LanguageChange && m_ui) {
        m_ui->retranslateUi(this);
        // The form's texts are those of a window not yet shared; the window's own follow.
        retranslateWindow();
        retranslateSharingAction();
    }
}

void SharedWhiteBoard::retranslateWindow()
{
    setWindowTitle(tr("Whiteboard"));
    SetToolTipAndName(m_scaleCombo, tr("Zoom"));
    // The fit modes are told apart by their shown text (fitModeShown), so they must be shown in
    // the language now loaded; each keeps its untranslated name as its data.
    for (int i = 0; i < m_scaleCombo->count(); ++i) {
        // A percentage entry gives a text such as "150" here, which is no fit mode, so its text
        // stays as it is.
        const QString mode = m_scaleCombo->itemData(i).toString();
        if (isFitMode(mode))
            m_scaleCombo->setItemText(i, tr(mode.toLatin1().constData()));
    }
    m_undoView->setEmptyLabel(tr("New Slide"));
    retranslateControls();
}

void SharedWhiteBoard::setWindowVisible(bool visible)
{
    setVisible(visible);
    if (visible) {
        // Brings a minimised window back to its normal size, but also takes a maximised one out of
        // that state.
        showNormal();
        activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
}

// ---- Accessors ----

Document *SharedWhiteBoard::currentDocument() const
{
    // The bar is null at the end of the destructor, so callers get "no document" instead of a
    // dangling pointer.
    return m_workbookBar ? m_workbookBar->currentDocument() : nullptr;
}

GraphicsScene *SharedWhiteBoard::currentScene() const
{
    return m_workbookBar ? m_workbookBar->currentScene() : nullptr;
}

Workbook *SharedWhiteBoard::findWorkbook(int workbookId)
{
    return m_workbookBar->findWorkbook(workbookId);
}

Document *SharedWhiteBoard::findDocument(int workbookId, int slideId)
{
    return m_workbookBar->findDocument(workbookId, slideId);
}

GraphicsScene *SharedWhiteBoard::findScene(int workbookId, int slideId)
{
    return m_workbookBar->findScene(workbookId, slideId);
}

void SharedWhiteBoard::setScaleIndex(int index)
{
    // An index out of range is ignored. Choosing the entry that is already current emits no index
    // change, so the slide's zoom is not worked out again.
    if (index >= 0 && index < m_scaleCombo->count())
        m_scaleCombo->setCurrentIndex(index);
}

int SharedWhiteBoard::scaleCount() const
{
    return m_scaleCombo->count();
}

QVariant SharedWhiteBoard::scaleItemData(int index) const
{
    return m_scaleCombo->itemData(index, Qt::UserRole);
}

QString SharedWhiteBoard::scaleText() const
{
    return m_scaleCombo->currentText();
}

void SharedWhiteBoard::removeLastScaleItem()
{
    m_scaleCombo->removeItem(m_scaleCombo->count() - 1);
}

void SharedWhiteBoard::addScaleItem(const QString &text, const QVariant &data)
{
    // A fit mode is shown translated but keeps its untranslated name as data, and the data
    // argument is ignored. Lookups by data, as in fitToWindow, therefore work in any language.
    if (isFitMode(text))
        m_scaleCombo->addItem(tr(text.toLatin1().constData()), text);
    else
        m_scaleCombo->addItem(text, data);
}

void SharedWhiteBoard::moveSlideTab(int workbookId, QWidget *slideView, int position)
{
    if (Workbook *workbook = findWorkbook(workbookId))
        workbook->moveSlideTab(qobject_cast<GraphicsView *>(slideView), position);
}

void SharedWhiteBoard::moveSlideTab(int workbookId, int slideId, int position)
{
    if (Workbook *workbook = findWorkbook(workbookId))
        workbook->moveSlideTab(workbook->findView(slideId), position);
}

void SharedWhiteBoard::renameSlide(int workbookId, int slideId, const QString &name)
{
    // An empty name is ignored, so the slide keeps the one it has.
    if (!name.isEmpty())
        m_workbookBar->setSlideName(workbookId, slideId, name, true);
}

void SharedWhiteBoard::setWorkbookActionsEnabled(bool enable)
{
    if (m_closing || !m_ui)
        return;
    for (QAction *action : {m_ui->actionClose, m_ui->actionSet_Canvas_Size, m_ui->actionSave,
                            m_ui->actionSaveAs, m_ui->actionPrint_Slide})
        action->setEnabled(enable);
    for (QWidget *widget : {static_cast<QWidget *>(m_ui->viewToolBar),
                            static_cast<QWidget *>(m_ui->menuDocument),
                            static_cast<QWidget *>(m_ui->menuObjects),
                            static_cast<QWidget *>(m_ui->menuView),
                            static_cast<QWidget *>(m_ui->menu_Settings),
                            static_cast<QWidget *>(m_ui->editToolbar),
                            static_cast<QWidget *>(m_ui->shapeToolbar),
                            static_cast<QWidget *>(m_colorsToolbar),
                            static_cast<QWidget *>(m_propertiesToolbar)})
        widget->setEnabled(enable);
    // With the stacks gone the group has no active one, which also turns undo and redo off through
    // its signals. stacks() returns a copy, so removing while looping is fine. Enabling does not
    // add them back; that is up to the code that makes a slide current.
    if (!enable && m_undoGroup) {
        for (QUndoStack *stack : m_undoGroup->stacks())
            m_undoGroup->removeStack(stack);
    }
}

void SharedWhiteBoard::setHistoryVisibility(bool visible)
{
    m_ui->frameRight->setVisible(visible);
    m_ui->undoStackGroupBox->setVisible(visible);
    // The action is connected through triggered, which setChecked does not emit, so this does not
    // call the method again.
    m_ui->actionShow_History_Panel->setChecked(visible);
}

void SharedWhiteBoard::updateActions()
{
    // Slides deleted with the window drop their selections.
    if (m_closing)
        return;
    GraphicsScene *scene = currentScene();
    // Set before the return below, so that these actions are switched off when the last slide has
    // gone.
    m_ui->actionPrint_Slide->setEnabled(m_workbookBar->currentWorkbook() != nullptr);
    m_ui->actionDuplicateSlide->setEnabled(currentDocument() != nullptr);
    m_ui->actionSet_Canvas_Size->setEnabled(scene != nullptr);
    if (!scene)
        return;
    updateShapeActions();
    const int current = m_scaleCombo->currentIndex();
    // In the full list the last entry is the Window fit mode, from which only zooming out is
    // offered; index 0 is 25%, the smallest step. Other entries leave both actions as they are,
    // since scaleComboBoxTextChanged has already enabled them for a percentage.
    if (current == m_scaleCombo->count() - 1) {
        m_ui->actionZoomOut->setEnabled(true);
        m_ui->actionZoomIn->setEnabled(false);
    } else if (current == 0) {
        m_ui->actionZoomOut->setEnabled(false);
        m_ui->actionZoomIn->setEnabled(true);
    } else if (m_scaleCombo->itemData(current, Qt::UserRole).toDouble() == 100) {
        m_ui->actionZoomOut->setEnabled(true);
        m_ui->actionZoomIn->setEnabled(true);
    }
    m_ui->actionBackgroundClear->setEnabled(scene->backgroundImageKey() >= 0);
}

ITextEditor *SharedWhiteBoard::createTextEditor()
{
    // The result is null when the factory is empty, so callers have to check it.
    return textEditorFactory() ? textEditorFactory()(this) : nullptr;
}

int SharedWhiteBoard::cacheImage(int workbookId, int slideId, const QPixmap &picture)
{
    Workbook *workbook = findWorkbook(workbookId);
    if (!workbook)
        return -1;
    const int id = workbook->imageCache().addPixmap(-1, picture);
    // sendSlideImages is told the slide but not the picture, so the reference that links the two
    // is set first.
    workbook->imageCache().setReference(this, id, slideId, true);
    workbook->imageCache().sendSlideImages(this, slideId);
    return id;
}

// Hands the cache the file's own bytes and format instead of a decoded picture, so nothing is
// re-encoded here. Returns -1 when the file cannot be opened or the workbook is unknown.
int SharedWhiteBoard::cacheImageFile(int workbookId, int slideId, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString format = QString::fromLatin1(QImageReader(&file).format());
    // Finding out the format may have moved the read position; without this the bytes could lack
    // their beginning.
    file.seek(0);
    const QByteArray bytes = file.readAll();
    file.close();
    Workbook *workbook = findWorkbook(workbookId);
    if (!workbook)
        return -1;
    const int id = workbook->imageCache().addImage(-1, bytes, format);
    workbook->imageCache().setReference(this, id, slideId, true);
    workbook->imageCache().sendSlideImages(this, slideId);
    return id;
}

// ---- View, zoom, grid ----

bool SharedWhiteBoard::isFitMode(const QString &text)
{
    // Compares with the untranslated names, so a text taken from the zoom box has to go through
    // fitModeShown first.
    return text == QLatin1String("Window") || text == QLatin1String("Width")
           || text == QLatin1String("Height");
}

// Maps the translated text of the zoom box back to the mode's own name; a percentage gives an
// empty string. The modes need different translations, because with equal ones the first in
// kFitModes wins.
QString SharedWhiteBoard::fitModeShown(const QString &shown)
{
    for (const char *mode : kFitModes)
        if (shown == tr(mode))
            return QString::fromLatin1(mode);
    return QString();
}

double SharedWhiteBoard::fitScale(GraphicsScene *scene, const QString &mode) const
{
    QGraphicsView *view = scene->firstView();
    if (!view)
        return 1.0;
    const QRectF rect = scene->sceneRect();
    const QSize port = view->viewport()->size();
    // Measured from the origin to the far edges, so empty space before a slide that starts at a
    // positive x or y counts as well.
    const double right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
    // A visible scroll bar has already made the viewport smaller, so less margin is taken off
    // then.
    const int widthMargin = view->verticalScrollBar()->isVisible() ? 11 : 21;
    const int heightMargin = view->horizontalScrollBar()->isVisible() ? 10 : 20;
    // For a viewport of 1021 by 620 without scroll bars and a slide of 2000 by 1000 at the origin,
    // width is (1021 - 21) / 2000 = 0.5 and height (620 - 20) / 1000 = 0.6. "Window" takes the
    // smaller, 0.5, so that the whole slide fits. The tests for 0 avoid dividing by an empty
    // slide's size.
    const double width = right > 0 ? (port.width() - widthMargin) / right : 1.0;
    const double height = bottom > 0 ? (port.height() - heightMargin) / bottom : 1.0;
    if (mode == QLatin1String("Width"))
        return width;
    if (mode == QLatin1String("Height"))
        return height;
    return qMin(width, height);
}

void SharedWhiteBoard::scaleComboBoxIndexChanged(int index)
{
    GraphicsScene *scene = currentScene();
    // The box reports -1 when it has no current entry.
    if (!scene || index < 0)
        return;
    const QString text = fitModeShown(m_scaleCombo->itemText(index));
    if (isFitMode(text)) {
        scene->setZoomFactor(fitScale(scene, text));
        scene->setZoomText(text);
        return;
    }
    scene->setZoomFactor(m_scaleCombo->itemData(index).toDouble() / 100.0);
    // A fixed percentage clears the mode, so the slide no longer records that it follows the
    // window.
    scene->setZoomText(QString());
    if (QGraphicsView *view = scene->firstView()) {
        view->setSceneRect(scene->sceneRect());
        // The view cannot scroll past the scene rectangle set just before, so centring on the
        // origin shows the top left corner of a slide that starts there.
        view->centerOn(0, 0);
    }
}

// Called for typed text and also when choosing an entry changes the text. The parameter is a copy,
// because removing the percent sign alters it.
void SharedWhiteBoard::scaleComboBoxTextChanged(QString text)
{
    GraphicsScene *scene = currentScene();
    if (!scene || m_suppressPublish)
        return;
    // Fit modes are left to scaleComboBoxIndexChanged, which works out their scale from the view.
    if (isFitMode(fitModeShown(text)))
        return;
    // "120%" and "120" both give 120 and so a factor of 1.2.
    const int value = text.remove(QLatin1Char('%')).toInt();
    m_ui->actionZoomIn->setEnabled(true);
    m_ui->actionZoomOut->setEnabled(true);
    scene->setZoomFactor(value / 100.0);
}

void SharedWhiteBoard::zoom()
{
    GraphicsScene *scene = currentScene();
    if (!scene)
        return;
    // Takes the fit modes off, so that only percentages are searched and the last index is the
    // largest one. Their data reads as 0 when taken as a number, so zooming out would otherwise
    // pick one of them as the next smaller step.
    for (int i = 0; i < 3; ++i)
        removeLastScaleItem();
    QString text = m_scaleCombo->currentText();
    const int current = text.remove(QLatin1Char('%')).toInt();
    QObject *action = sender();
    if (action == m_ui->actionZoomIn) {
        // Takes the first entry above the present value, or the last one when none is larger. From
        // 100 this gives 150; from a typed 120 it gives 150 too.
        int choice = m_scaleCombo->count() - 1;
        for (int i = 0; i < m_scaleCombo->count(); ++i) {
            if (m_scaleCombo->itemData(i).toInt() > current) {
                choice = i;
                break;
            }
        }
        m_scaleCombo->setCurrentIndex(choice);
    } else if (action == m_ui->actionZoomOut) {
        // Searches from the large end for the first entry below the present value: 75 from 100,
        // and 100 from a typed 120. With none smaller it stays at index 0.
        int choice = 0;
        for (int i = m_scaleCombo->count() - 1; i >= 0; --i) {
            if (m_scaleCombo->itemData(i).toInt() < current) {
                choice = i;
                break;
            }
        }
        if (m_scaleCombo->currentIndex() >= 0)
            m_scaleCombo->setCurrentIndex(choice);
    } else if (action == m_ui->actionScaleOneToOne) {
        m_scaleCombo->setCurrentIndex(m_scaleCombo->findText(QStringLiteral("100%")));
    }
    if (QGraphicsView *view = scene->firstView()) {
        view->setSceneRect(scene->sceneRect());
        view->centerOn(0, 0);
    }
    // Puts the fit modes back in their old order. This must happen before updateActions, which
    // takes the last entry for the end of the full list.
    for (const char *fit : kFitModes)
        addScaleItem(QString::fromLatin1(fit), QVariant());
    updateActions();
}

void SharedWhiteBoard::fitToWindow()
{
    Document *document = currentDocument();
    if (!document)
        return;
    // Stands for the Window action and for a call that comes from none of the three actions.
    QString mode = QStringLiteral("Window");
    if (sender() == m_ui->actionFitToWidth)
        mode = QStringLiteral("Width");
    else if (sender() == m_ui->actionFitToHeight)
        mode = QStringLiteral("Height");
    // Set directly as well as through the box: if the mode is already the current entry, the line
    // below emits no index change and the scale would not be renewed.
    document->setZoomFactor(fitScale(document, mode));
    document->setZoomText(mode);
    m_scaleCombo->setCurrentIndex(m_scaleCombo->findData(mode));
}

void SharedWhiteBoard::resizeEvent(QResizeEvent *event)
{
    GraphicsScene *scene = currentScene();
    // The box is null once the destructor has deleted it. An empty text is no fit mode, so nothing
    // is rescaled then.
    const QString text = m_scaleCombo ? fitModeShown(m_scaleCombo->currentText()) : QString();
    // Only the fit modes depend on the view's size; a slide with a fixed percentage keeps its
    // factor when the window changes.
    if (scene && isFitMode(text)) {
        scene->setZoomFactor(fitScale(scene, text));
        scene->setZoomText(text);
    }
    QMainWindow::resizeEvent(event);
}

void SharedWhiteBoard::showGrid(bool b)
{
    if (GraphicsScene *scene = currentScene()) {
        scene->setShowGrid(b);
        scene->update();
    }
}

void SharedWhiteBoard::snapToGrid(bool pSnapToGrid)
{
    if (GraphicsScene *scene = currentScene()) {
        scene->setSnapToGrid(pSnapToGrid);
        scene->update();
    }
}

void SharedWhiteBoard::setCanvasSize()
{
    GraphicsScene *scene = currentScene();
    if (!scene)
        return;
    const QRectF slide = scene->sceneRect();
    // The scene's rectangle has fractions while the dialog takes whole numbers, so the sides are
    // rounded: 799.6 becomes 800.
    ResizeCanvasDialog dialog(scene, QSize(qRound(slide.width()), qRound(slide.height())));
    dialog.exec();
    scene->update();
}

} // namespace ZB
