#pragma once
// The main window's form: window properties, the application's 46 actions, the menu bar, the
// vertical tool bar, the status bar and the central column of seven docks with the dial pad and
// the chat widgets. A plain structure of pointers that owns nothing: every object belongs to
// its Qt parent, so the window's destruction takes all of them.
//
// The form gives no behaviour: setupUi creates and arranges, retranslateUi sets every visible
// text (translation context "kn4Class"), and the last step of setupUi connects the window's
// slots named on_<object>_<signal> to the buttons and the number field.
//
// GUI thread only.

#include "voip/phonedockwidget.h"
#include <QCoreApplication>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolBar;
class QVBoxLayout;
class QWidget;
class ChatDockWidget;
class HandRaiseDockWidget;
class ParticipantListDockWidget;
class ParticipantListView;
class RecordedDockWidget;
class RecordedTableView;
class VideoDockWidget;
class ZbDockWidget;

class ZbLineEdit;
class ZbSlider;
class ZbTextBrowser;
class ZbTextEdit;

namespace Ui {

class kn4Class
{
    Q_DECLARE_TR_FUNCTIONS(kn4Class)

public:
    // Actions, in the order the form creates them.
    QAction* actionPreferences = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionShowLogWindow = nullptr;
    QAction* actionPhone = nullptr;
    QAction* actionPList = nullptr;
    QAction* actionHandList = nullptr;
    QAction* actionTextChat = nullptr;
    QAction* actionStartPresentation = nullptr;
    QAction* actionCheckForUpdate = nullptr;
    QAction* actionRemoteControl = nullptr;
    QAction* actionVoicemail = nullptr;
    QAction* actionLock = nullptr;
    QAction* actionViewPresentation = nullptr;
    QAction* actionHandRaise = nullptr;
    QAction* actionDisconnectAll = nullptr;
    QAction* actionPausePresentation = nullptr;
    QAction* actionDockLeft = nullptr;
    QAction* actionDockRight = nullptr;
    QAction* actionDockFloat = nullptr;
    QAction* actionDockFloatOnTop = nullptr;
    QAction* actionTestQueue = nullptr;
    QAction* actionNoQueue = nullptr;
    QAction* actionValidateAccount = nullptr;
    QAction* actionInvite = nullptr;
    QAction* actionAnnotate = nullptr;
    QAction* actionSystemInfo = nullptr;
    QAction* actionSupport = nullptr;
    QAction* actionSpeakerPhone = nullptr;
    QAction* actionLoadPresenterModule = nullptr;
    QAction* actionEnableSip = nullptr;
    QAction* actionEnableVoip = nullptr;
    QAction* actionAudioWizard = nullptr;
    QAction* actionCallInfo = nullptr;
    QAction* actionWhatsNew = nullptr;
    QAction* actionUploadLogs = nullptr;
    QAction* actionUploadScreenShot = nullptr;
    QAction* actionShowSending = nullptr;
    QAction* actionFiles = nullptr;
    QAction* actionScale = nullptr;
    QAction* actionShortcut = nullptr;
    QAction* actionRunAsAdmin = nullptr;
    QAction* actionLangPolish = nullptr;
    QAction* actionLangEnglish = nullptr;
    QAction* actionLangNew = nullptr;
    QAction* actionLangPortuguese = nullptr;
    QAction* actionManage_Account_Profiles = nullptr;

    // The central column.
    QWidget* centralWidget = nullptr;
    QVBoxLayout* vboxLayout = nullptr;

    PhoneDockWidget* dockPhone = nullptr;
    QWidget* dockWidgetContentsPhone = nullptr;
    QWidget* widget = nullptr;
    QWidget* verticalLayout_2 = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QLabel* lbl = nullptr;
    ZbLineEdit* editNumber = nullptr;
    QHBoxLayout* hboxLayout1 = nullptr;
    QPushButton* btnDisconnect = nullptr;
    QPushButton* btnDial = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;
    QPushButton* btn3 = nullptr;
    QPushButton* btn4 = nullptr;
    QPushButton* btn5 = nullptr;
    QPushButton* btn6 = nullptr;
    QPushButton* btn7 = nullptr;
    QPushButton* btn8 = nullptr;
    QPushButton* btn9 = nullptr;
    QPushButton* btnStar = nullptr;
    QPushButton* btn0 = nullptr;
    QPushButton* btnPound = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnMute = nullptr;
    QLabel* imageSpeaker = nullptr;
    ZbSlider* sliderSpeaker = nullptr;
    ZbSlider* sliderMic = nullptr;
    QLabel* imageMic = nullptr;

    RecordedDockWidget* dockRecordings = nullptr;
    QWidget* dockWidgetContentsRecorded = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    RecordedTableView* listRecordings = nullptr;

    VideoDockWidget* dockVideos = nullptr;
    QWidget* dockWidgetContentsVideos = nullptr;
    QVBoxLayout* vboxLayout3 = nullptr;
    RecordedTableView* listVideos = nullptr;

    ZbDockWidget* dockSessions = nullptr;
    QWidget* dockWidgetContentsSessions = nullptr;
    QVBoxLayout* vboxLayout4 = nullptr;
    QTableView* listSessions = nullptr;

    ParticipantListDockWidget* dockParticipants = nullptr;
    QWidget* dockWidgetContentsParticipants = nullptr;
    QVBoxLayout* vboxLayout5 = nullptr;
    ParticipantListView* listParticipants = nullptr;

    HandRaiseDockWidget* dockHandRaise = nullptr;
    QWidget* dockWidgetContentHandRaise = nullptr;
    QVBoxLayout* vboxLayout6 = nullptr;
    QVBoxLayout* vboxLayout7 = nullptr;
    ParticipantListView* listHandRaise = nullptr;
    QCheckBox* chkAutoAccept = nullptr;

    ChatDockWidget* dockChat = nullptr;
    QWidget* dockWidgetContentsChat = nullptr;
    QVBoxLayout* vboxLayout8 = nullptr;
    QVBoxLayout* vboxLayout9 = nullptr;
    QComboBox* cmbChatTo = nullptr;
    ZbTextBrowser* browserChat = nullptr;
    QLabel* lblChat = nullptr;
    QHBoxLayout* hboxLayout2 = nullptr;
    ZbTextEdit* editChatInput = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QPushButton* btnScroll = nullptr;
    QPushButton* btnSendChat = nullptr;

    // Menus, bars.
    QMenuBar* menuBar = nullptr;
    QMenu* menuOptions = nullptr;
    QMenu* menuSelect_Language = nullptr;
    QMenu* menuProfileManage = nullptr;
    QMenu* menuSetup = nullptr;
    QMenu* menuQueues = nullptr;
    QMenu* menuHelp = nullptr;
    QStatusBar* statusBar = nullptr;
    QToolBar* toolBar = nullptr;

    // Builds the whole form on `window` (see the file comment for the order) and ends with
    // QMetaObject::connectSlotsByName(window).
    void setupUi(QMainWindow* window);
    // Sets every text of the form again through the translator; resets the chat view's content
    // to the empty document and changes no other state.
    void retranslateUi(QMainWindow* window);
};

} // namespace Ui
