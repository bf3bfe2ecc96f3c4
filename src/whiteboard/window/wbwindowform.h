#pragma once

// The static layout of the whiteboard window, built in code: the window's actions, the
// right-hand history and bookmark panel inside the central widget, five tool bars and the menu
// bar. It connects nothing; the window wires every action itself.
//
// Threads: the GUI thread only.

#include "whiteboard/window/wbwindowactions.h"

#include <QCoreApplication>

class QAction;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QListWidget;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class QWidget;

class Ui_WhiteBoardWindow
{
    Q_DECLARE_TR_FUNCTIONS(WhiteBoardWindow)

public:
#define WB_DECLARE_ACTION(name, text, tip, keys, icon, flags) QAction *name = nullptr;
    WB_FORM_ACTIONS(WB_DECLARE_ACTION)
#undef WB_DECLARE_ACTION

    QWidget *centralWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QFrame *frameCentral = nullptr;
    QHBoxLayout *centralHorLayout = nullptr;
    QFrame *frameSubCentral = nullptr;
    QHBoxLayout *subCentralHorLayout = nullptr;
    QFrame *frameRight = nullptr;
    QVBoxLayout *verticalLayoutRight = nullptr;
    QGroupBox *undoStackGroupBox = nullptr;
    QVBoxLayout *historyVLayout = nullptr;
    QGroupBox *bookmarkGroupBox = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QListWidget *bookmarkListWidget = nullptr;
    QFrame *bookmarkButtonFrame = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QPushButton *btnAddBookmark = nullptr;
    QPushButton *btnRemoveBookmark = nullptr;
    QToolBar *MainToolBar = nullptr;
    QToolBar *editToolbar = nullptr;
    QToolBar *viewToolBar = nullptr;
    QToolBar *sessionToolBar = nullptr;
    QToolBar *shapeToolbar = nullptr;
    QMenuBar *menuBar = nullptr;
    QMenu *menuFile = nullptr;
    QMenu *menuDocument = nullptr;
    QMenu *menuBackground = nullptr;
    QMenu *menuView = nullptr;
    QMenu *menuObjects = nullptr;
    QMenu *menu_Settings = nullptr;
    QMenu *menu_Help = nullptr;
    QMenu *menuPresenting = nullptr;
    QMenu *menuConnect = nullptr;

    void setupUi(QMainWindow *window);
    // Sets every text of the form again (context "WhiteBoardWindow").
    void retranslateUi(QMainWindow *window);
};
