/*
 * Builds the main window's widgets in code, gives them their texts and joins them to the window's
 * slots. setupUi creates the actions first, then a column of dock widgets inside the central
 * widget, then the menus, status bar and tool bar that show the actions. It ends with
 * retranslateUi and the connection of slots by name. The objects are kept in kn4Class members and
 * owned through their Qt parents. Captions and tool tips are set in retranslateUi, which can run
 * again for another language once setupUi has filled the members.
 */
#include "app/ui_kn4.h"

#include "app/themeicons.h"
#include "foundation/accessibility.h"
#include "foundation/zbdockwidget.h"
#include "foundation/zbelided.h"
#include "voip/phonedockwidget.h"
#include "session/chatdock.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/plannedsessiontable.h"
#include "session/handraisedock.h"
#include "sessions/recordingdocks.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "foundation/zblineedit.h"
#include "foundation/zbslider.h"
#include "foundation/zbtextbrowser.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Both the minimum and the maximum width of the window. The tool bar and the central widget, which
// asks for at least 176 pixels, have to fit into it side by side.
constexpr int kWindowWidth = 214;
// How many characters of a participant's name the chat's recipient box makes room for.
constexpr int kChatToCharacters = 12;

// The desktop theme's icon where the icon table names one; the logo and the flags are ours.
QIcon resourceIcon(const char* file)
{
    return ThemeIcon(QStringLiteral(":/Images/Resources/") + QLatin1String(file));
}

// Makes an action that the window owns, still without text: retranslateUi supplies that. The
// object name repeats the member's name because the connection by name at the end of setupUi goes
// by it. Creating an action shows it nowhere; setupUi adds most to a menu or the tool bar, but
// some, such as actionLock, to neither.
QAction* makeAction(QMainWindow* window, const char* name, const char* iconFile, bool checkable)
{
    auto* action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    if (iconFile)
        action->setIcon(resourceIcon(iconFile));
    if (checkable)
        action->setCheckable(true);
    return action;
}

// Builds a policy that replaces the widget's own. A new QSizePolicy starts with height-for-width
// off, so the flag is copied from the policy still in force; otherwise a widget whose height
// depends on its width would lose that link. Pass the same widget that receives the result.
QSizePolicy policy(QSizePolicy::Policy h, QSizePolicy::Policy v, const QWidget* widget)
{
    QSizePolicy p(h, v);
    p.setHorizontalStretch(0);
    p.setVerticalStretch(0);
    p.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    return p;
}

// Properties every dock of the column shares.
void setupDock(QDockWidget* dock, const char* name)
{
    dock->setObjectName(QLatin1String(name));
    dock->setFocusPolicy(Qt::ClickFocus);
    dock->setFloating(false);
    // Closing a dock hides it, as nothing here sets Qt::WA_DeleteOnClose, so the members for it
    // and its contents stay valid.
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    // Limits where a QMainWindow may dock them. setupUi never calls addDockWidget: it puts the
    // docks into the central widget's layout.
    dock->setAllowedAreas(Qt::TopDockWidgetArea);
}

// Installs the layout on contents, which then owns it. A widget takes only one layout, so call
// this once for each contents widget. Every dock but the phone's gets its margins here, which
// keeps their contents aligned.
QVBoxLayout* listLayout(QWidget* contents, const char* name)
{
    auto* layout = new QVBoxLayout(contents);
    layout->setSpacing(4);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setObjectName(QLatin1String(name));
    return layout;
}

// Gives a table the shape the column relies on: the minimum height of 10 lets several lists shrink
// together in a low window, and the expanding policy lets a list take the height that is left. The
// model is not set here.
void setupTable(QTableView* view, const char* name)
{
    view->setObjectName(QLatin1String(name));
    view->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Expanding, view));
    view->setMinimumSize(QSize(0, 10));
    view->setBaseSize(QSize(161, 10));
    view->setShowGrid(false);
    view->setGridStyle(Qt::NoPen);
}

// Places one dial-pad key at fixed coordinates. Keys are 21 pixels wide but stand 20 apart, so
// neighbours overlap by one pixel and their borders fall on the same line: btn1 covers x 10 to 30
// and btn2 starts at 30. Change the size and the step together.
QPushButton* makeKey(QWidget* parent, const char* name, int x, int y)
{
    auto* key = new QPushButton(parent);
    key->setObjectName(QLatin1String(name));
    key->setGeometry(QRect(x, y, 21, 21));
    key->setSizePolicy(policy(QSizePolicy::Fixed, QSizePolicy::Fixed, key));
    // A border in a style sheet replaces the platform's button frame and gives the one-pixel line
    // that the overlap counts on.
    key->setStyleSheet(QStringLiteral("border: 1px solid gray;"));
    return key;
}

// Shared by the conversation and the input box. The body of the empty conversation's HTML in
// setupUi names the same family and size, so change them together. Where Segoe UI is not
// installed, Qt picks another family.
QFont chatFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI")});
    font.setPointSize(9);
    return font;
}

} // namespace

namespace Ui {

// Call it once, before anything reads a member. Actions must exist before the menus take them,
// texts need all the widgets, and slots are connected last. A second call would make a second set
// of actions under the same names and point the members at it.
void kn4Class::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("kn4Class"));
    window->resize(kWindowWidth, 500);
    QSizePolicy windowPolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    windowPolicy.setHeightForWidth(window->sizePolicy().hasHeightForWidth());
    window->setSizePolicy(windowPolicy);
    // Equal minimum and maximum widths pin the width at 214, whatever the children ask for; the
    // height may run from 470 to 2000 pixels.
    window->setMinimumSize(QSize(kWindowWidth, 470));
    window->setMaximumSize(QSize(kWindowWidth, 2000));
    window->setBaseSize(QSize(kWindowWidth, 470));
    window->setMouseTracking(true);
    window->setFocusPolicy(Qt::NoFocus);
    // QMainWindow would otherwise answer a right click with its own menu for showing and hiding
    // tool bars and docks. Requests that the docks with NoContextMenu pass up to their parents
    // also end here.
    window->setContextMenuPolicy(Qt::PreventContextMenu);
    window->setWindowIcon(resourceIcon("zorbeth-new-logo.png"));
    window->setAutoFillBackground(true);
    // A QToolBar follows its main window's icon size and button style, so this line and the next
    // shape the tool bar made further down.
    window->setIconSize(QSize(24, 24));
    window->setToolButtonStyle(Qt::ToolButtonIconOnly);
    window->setAnimated(true);
    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    window->setUnifiedTitleAndToolBarOnMac(true);

    // The last argument makes an action a toggle. Toggles start unchecked, and no QActionGroup is
    // made here, so the four dock places and the languages do not exclude one another by
    // themselves: the code that handles them has to see to that.
    actionPreferences = makeAction(window, "actionPreferences", "gears.png", false);
    actionExit = makeAction(window, "actionExit", "error.png", false);
    actionShowLogWindow = makeAction(window, "actionShowLogWindow", "window_gear.png", false);
    actionPhone = makeAction(window, "actionPhone", "mobilephone1.png", false);
    actionPList = makeAction(window, "actionPList", "users3.png", false);
    actionHandList = makeAction(window, "actionHandList", "hand_stop.png", false);
    actionTextChat = makeAction(window, "actionTextChat", "message.png", false);
    actionStartPresentation = makeAction(window, "actionStartPresentation", "scroll_add.png", false);
    actionCheckForUpdate = makeAction(window, "actionCheckForUpdate", "zorbeth-new-logo.png", false);
    actionRemoteControl = makeAction(window, "actionRemoteControl", "remotecontrol.png", false);
    actionVoicemail = makeAction(window, "actionVoicemail", "mailbox_empty.png", false);
    actionLock = makeAction(window, "actionLock", "lock_open.png", false);
    actionViewPresentation = makeAction(window, "actionViewPresentation", "console_network.png", false);
    actionHandRaise = makeAction(window, "actionHandRaise", "hand_offer.png", false);
    actionDisconnectAll = makeAction(window, "actionDisconnectAll", "stop.png", false);
    actionPausePresentation = makeAction(window, "actionPausePresentation", "scroll_pause.png", false);
    actionDockLeft = makeAction(window, "actionDockLeft", nullptr, true);
    actionDockRight = makeAction(window, "actionDockRight", nullptr, true);
    actionDockFloat = makeAction(window, "actionDockFloat", nullptr, true);
    actionDockFloatOnTop = makeAction(window, "actionDockFloatOnTop", nullptr, true);
    actionTestQueue = makeAction(window, "actionTestQueue", "user1_telephone.png", false);
    actionNoQueue = makeAction(window, "actionNoQueue", "user1_telephone_not.png", false);
    actionValidateAccount = makeAction(window, "actionValidateAccount", "document_certificate.png", false);
    actionInvite = makeAction(window, "actionInvite", "businessman_add.png", false);
    actionAnnotate = makeAction(window, "actionAnnotate", "monitor_brush2.png", false);
    actionSystemInfo = makeAction(window, "actionSystemInfo", "server_information.png", false);
    actionSupport = makeAction(window, "actionSupport", "help.png", false);
    actionSpeakerPhone = makeAction(window, "actionSpeakerPhone", "headset.png", true);
    actionLoadPresenterModule = makeAction(window, "actionLoadPresenterModule", "scroll.png", false);
    actionEnableSip = makeAction(window, "actionEnableSip", nullptr, true);
    actionEnableVoip = makeAction(window, "actionEnableVoip", "user_headset.png", true);
    actionAudioWizard = makeAction(window, "actionAudioWizard", "headset.png", false);
    actionCallInfo = makeAction(window, "actionCallInfo", "info.png", false);
    actionWhatsNew = makeAction(window, "actionWhatsNew", "lightbulb_on.png", false);
    actionUploadLogs = makeAction(window, "actionUploadLogs", "window_gear_support.png", false);
    actionUploadScreenShot = makeAction(window, "actionUploadScreenShot", "monitor_support.png", false);
    actionShowSending = makeAction(window, "actionShowSending", "scroll_view.png", false);
    actionFiles = makeAction(window, "actionFiles", "disk_blue.png", false);
    actionScale = makeAction(window, "actionScale", "fit_to_size.png", false);
    actionShortcut = makeAction(window, "actionShortcut", "blank.png", false);
    actionRunAsAdmin = makeAction(window, "actionRunAsAdmin", "magician.png", false);
    actionLangPolish = makeAction(window, "actionLangPolish", "flag_poland.png", true);
    actionLangEnglish = makeAction(window, "actionLangEnglish", "flag_usa.png", true);
    actionLangNew = makeAction(window, "actionLangNew", "blank.png", true);
    actionLangPortuguese = makeAction(window, "actionLangPortuguese", "flag_portugal.png", true);
    actionManage_Account_Profiles = makeAction(window, "actionManage_Account_Profiles", nullptr, false);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Of the window's 214 pixels this leaves at most 38 to the tool bar. The layout's margins take
    // 2 on each side, so the docks get at least 172, just above their minimum of 170.
    centralWidget->setMinimumSize(QSize(176, 0));
    // The docks are added from top to bottom: phone, recordings, videos, sessions, participants,
    // raised hands, chat. A hidden dock takes no space, and the others share what it leaves.
    vboxLayout = new QVBoxLayout(centralWidget);
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(2, 2, 2, 2);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));

    // Phone dock: number field, call buttons and dial pad at fixed positions.
    dockPhone = new PhoneDockWidget(centralWidget);
    setupDock(dockPhone, "dockPhone");
    // Fixed across, growing downwards: the children have fixed coordinates, so more width would
    // only add an empty strip.
    dockPhone->setSizePolicy(policy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding, dockPhone));
    // The contents have no layout that could report a size, so the dock states one: the lowest key
    // ends at 120 + 21 = 141, which leaves 27 pixels for the title bar.
    dockPhone->setMinimumSize(QSize(170, 168));
    dockPhone->setMaximumSize(QSize(524287, 524287));
    dockPhone->setBaseSize(QSize(170, 165));
    dockPhone->setMouseTracking(false);
    dockPhone->setAutoFillBackground(true);
    // Made without a parent; setWidget below hands it to the dock, which then owns it. The other
    // docks' contents go the same way.
    dockWidgetContentsPhone = new QWidget();
    dockWidgetContentsPhone->setObjectName(QStringLiteral("dockWidgetContentsPhone"));
    // Holds the number row and the row with HangUp and Dial. It ends at y 57, just above the first
    // keys at 60.
    widget = new QWidget(dockWidgetContentsPhone);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(QRect(10, 0, 166, 57));
    // A plain widget in spite of its name; the layout inside it is vboxLayout1.
    verticalLayout_2 = new QWidget(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setGeometry(QRect(-1, 0, 162, 64));
    vboxLayout1 = new QVBoxLayout(verticalLayout_2);
    vboxLayout1->setSpacing(2);
    vboxLayout1->setContentsMargins(0, 0, 0, 0);
    vboxLayout1->setObjectName(QStringLiteral("vboxLayout1"));
    // A nested layout is made without a parent and gets one from addLayout. The widgets in it
    // belong to the widget that carries the outer layout, here verticalLayout_2.
    hboxLayout = new QHBoxLayout();
    hboxLayout->setSpacing(4);
    hboxLayout->setContentsMargins(2, 2, 2, 2);
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    lbl = new QLabel(verticalLayout_2);
    lbl->setObjectName(QStringLiteral("lbl"));
    hboxLayout->addWidget(lbl);
    editNumber = new ZbLineEdit(verticalLayout_2);
    editNumber->setObjectName(QStringLiteral("editNumber"));
    hboxLayout->addWidget(editNumber);
    vboxLayout1->addLayout(hboxLayout);
    hboxLayout1 = new QHBoxLayout();
    hboxLayout1->setSpacing(4);
    hboxLayout1->setContentsMargins(2, 2, 2, 2);
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    btnDisconnect = new QPushButton(verticalLayout_2);
    btnDisconnect->setObjectName(QStringLiteral("btnDisconnect"));
    hboxLayout1->addWidget(btnDisconnect);
    btnDial = new QPushButton(verticalLayout_2);
    btnDial->setObjectName(QStringLiteral("btnDial"));
    hboxLayout1->addWidget(btnDial);
    vboxLayout1->addLayout(hboxLayout1);
    // Columns stand at x 10, 30 and 50, rows at y 60, 80, 100 and 120. No tab order is set, so Tab
    // follows the order of creation: 1 to 9, star, 0, pound.
    btn1 = makeKey(dockWidgetContentsPhone, "btn1", 10, 60);
    btn2 = makeKey(dockWidgetContentsPhone, "btn2", 30, 60);
    btn3 = makeKey(dockWidgetContentsPhone, "btn3", 50, 60);
    btn4 = makeKey(dockWidgetContentsPhone, "btn4", 10, 80);
    btn5 = makeKey(dockWidgetContentsPhone, "btn5", 30, 80);
    btn6 = makeKey(dockWidgetContentsPhone, "btn6", 50, 80);
    btn7 = makeKey(dockWidgetContentsPhone, "btn7", 10, 100);
    btn8 = makeKey(dockWidgetContentsPhone, "btn8", 30, 100);
    btn9 = makeKey(dockWidgetContentsPhone, "btn9", 50, 100);
    btnStar = makeKey(dockWidgetContentsPhone, "btnStar", 10, 120);
    btn0 = makeKey(dockWidgetContentsPhone, "btn0", 30, 120);
    btnPound = makeKey(dockWidgetContentsPhone, "btnPound", 50, 120);
    btnAccept = new QPushButton(dockWidgetContentsPhone);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    // Starts disabled, as no call is ringing yet; neither method here enables it later.
    btnAccept->setEnabled(false);
    btnAccept->setGeometry(QRect(84, 55, 81, 26));
    btnMute = new QPushButton(dockWidgetContentsPhone);
    btnMute->setObjectName(QStringLiteral("btnMute"));
    btnMute->setGeometry(QRect(84, 75, 81, 26));
    imageSpeaker = new QLabel(dockWidgetContentsPhone);
    imageSpeaker->setObjectName(QStringLiteral("imageSpeaker"));
    imageSpeaker->setGeometry(QRect(80, 105, 16, 16));
    imageSpeaker->setPixmap(ThemePixmap(QStringLiteral(":/Images/Resources/loudspeaker.png"), QSize(16, 16)));
    imageSpeaker->setScaledContents(true);
    sliderSpeaker = new ZbSlider(dockWidgetContentsPhone);
    sliderSpeaker->setObjectName(QStringLiteral("sliderSpeaker"));
    sliderSpeaker->setGeometry(QRect(100, 105, 61, 14));
    sliderSpeaker->setOrientation(Qt::Horizontal);
    sliderMic = new ZbSlider(dockWidgetContentsPhone);
    sliderMic->setObjectName(QStringLiteral("sliderMic"));
    sliderMic->setGeometry(QRect(100, 125, 61, 14));
    sliderMic->setOrientation(Qt::Horizontal);
    imageMic = new QLabel(dockWidgetContentsPhone);
    imageMic->setObjectName(QStringLiteral("imageMic"));
    imageMic->setGeometry(QRect(80, 125, 14, 14));
    // The "off" picture goes with the caption "Unmute" that retranslateUi gives btnMute: the
    // window opens showing the microphone as muted.
    imageMic->setPixmap(ThemePixmap(QStringLiteral(":/Images/Resources/microphone2_off.png"), QSize(16, 16)));
    imageMic->setScaledContents(true);
    dockPhone->setWidget(dockWidgetContentsPhone);
    vboxLayout->addWidget(dockPhone);

    // The three list docks share one shape; each dock and table is made by its own class.
    struct ListDock
    {
        // A copy of the pointer, like the view below, so both objects must exist before the rows
        // are written.
        ZbDockWidget* dock;
        const char* dockName;
        // A reference to the class member, not a copy: the loop's assignment lands in, say,
        // dockWidgetContentsRecorded. The layout field works the same way. As plain pointers, both
        // would leave the members unset.
        QWidget*& contents;
        const char* contentsName;
        QVBoxLayout*& layout;
        const char* layoutName;
        QTableView* view;
        const char* viewName;
    };
    dockRecordings = new RecordedDockWidget(centralWidget);
    listRecordings = new RecordedTableView;
    dockVideos = new VideoDockWidget(centralWidget);
    listVideos = new RecordedTableView;
    // The planned sessions: the dock owns the model, the table shows it (the window joins them).
    dockSessions = new SessionListDockWidget(centralWidget);
    listSessions = new SessionTableView;
    // The order of the rows is the order of the docks in the column. Another list of this shape
    // needs its dock and view created above and one more row.
    const ListDock listDocks[] = {
        {dockRecordings, "dockRecordings", dockWidgetContentsRecorded, "dockWidgetContentsRecorded", vboxLayout2,
         "vboxLayout2", listRecordings, "listRecordings"},
        {dockVideos, "dockVideos", dockWidgetContentsVideos, "dockWidgetContentsVideos", vboxLayout3, "vboxLayout3",
         listVideos, "listVideos"},
        {dockSessions, "dockSessions", dockWidgetContentsSessions, "dockWidgetContentsSessions", vboxLayout4,
         "vboxLayout4", listSessions, "listSessions"},
    };
    for (const ListDock& d : listDocks) {
        setupDock(d.dock, d.dockName);
        d.dock->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Expanding, d.dock));
        d.dock->setMinimumSize(QSize(170, 42));
        d.dock->setMaximumSize(QSize(524287, 524287));
        d.dock->setBaseSize(QSize(170, 35));
        d.dock->setMouseTracking(false);
        d.dock->setAutoFillBackground(false);
        // Assigned before the layout is made, because listLayout installs the layout on it.
        d.contents = new QWidget();
        d.contents->setObjectName(QLatin1String(d.contentsName));
        d.layout = listLayout(d.contents, d.layoutName);
        d.view->setParent(d.contents);
        setupTable(d.view, d.viewName);
        d.layout->addWidget(d.view);
        // Qt wants the contents to have their layout before the dock takes them, or they may not
        // show.
        d.dock->setWidget(d.contents);
        vboxLayout->addWidget(d.dock);
    }

    dockParticipants = new ParticipantListDockWidget(centralWidget);
    setupDock(dockParticipants, "dockParticipants");
    dockParticipants->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Expanding, dockParticipants));
    dockParticipants->setMinimumSize(QSize(170, 42));
    dockParticipants->setMaximumSize(QSize(524287, 524287));
    dockParticipants->setBaseSize(QSize(170, 35));
    dockParticipants->setMouseTracking(true);
    // A right click on the dock itself is passed up to the parents and ends at the window without
    // a menu; the table inside has its own rule.
    dockParticipants->setContextMenuPolicy(Qt::NoContextMenu);
    dockParticipants->setAcceptDrops(false);
    dockParticipants->setAutoFillBackground(false);
    dockWidgetContentsParticipants = new QWidget();
    dockWidgetContentsParticipants->setObjectName(QStringLiteral("dockWidgetContentsParticipants"));
    vboxLayout5 = listLayout(dockWidgetContentsParticipants, "vboxLayout5");
    listParticipants = new ParticipantListView(dockWidgetContentsParticipants);
    setupTable(listParticipants, "listParticipants");
    // The Menu key opens the current row's menu (contextMenuEvent); a mouse button opens it by itself.
    listParticipants->setContextMenuPolicy(Qt::DefaultContextMenu);
    listParticipants->setLineWidth(1);
    listParticipants->setMidLineWidth(0);
    // Tab leaves the list for the next widget; by default a table view keeps Tab to itself and
    // moves from cell to cell. The arrow keys still move between rows.
    listParticipants->setTabKeyNavigation(false);
    vboxLayout5->addWidget(listParticipants);
    dockParticipants->setWidget(dockWidgetContentsParticipants);
    vboxLayout->addWidget(dockParticipants);

    // No size policy is set for this dock, unlike its neighbours, so it keeps the one its class
    // starts with. Its outer layout brings the margins, and an inner one stacks the list above the
    // check box.
    dockHandRaise = new HandRaiseDockWidget(centralWidget);
    setupDock(dockHandRaise, "dockHandRaise");
    dockHandRaise->setMinimumSize(QSize(170, 62));
    dockHandRaise->setBaseSize(QSize(170, 50));
    dockHandRaise->setSizeIncrement(QSize(0, 0));
    dockHandRaise->setMouseTracking(true);
    dockHandRaise->setContextMenuPolicy(Qt::NoContextMenu);
    dockHandRaise->setAutoFillBackground(false);
    dockWidgetContentHandRaise = new QWidget();
    dockWidgetContentHandRaise->setObjectName(QStringLiteral("dockWidgetContentHandRaise"));
    vboxLayout6 = listLayout(dockWidgetContentHandRaise, "vboxLayout6");
    vboxLayout7 = new QVBoxLayout();
    vboxLayout7->setSpacing(4);
    vboxLayout7->setObjectName(QStringLiteral("vboxLayout7"));
    listHandRaise = new ParticipantListView(dockWidgetContentHandRaise);
    setupTable(listHandRaise, "listHandRaise");
    listHandRaise->setContextMenuPolicy(Qt::NoContextMenu);
    listHandRaise->setTabKeyNavigation(false);
    vboxLayout7->addWidget(listHandRaise);
    chkAutoAccept = new QCheckBox(dockWidgetContentHandRaise);
    chkAutoAccept->setObjectName(QStringLiteral("chkAutoAccept"));
    chkAutoAccept->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Fixed, chkAutoAccept));
    // Checked before connectSlotsByName runs, so no slot connected by name hears of it. Code that
    // depends on the box has to read its first state.
    chkAutoAccept->setChecked(true);
    vboxLayout7->addWidget(chkAutoAccept);
    vboxLayout6->addLayout(vboxLayout7);
    dockHandRaise->setWidget(dockWidgetContentHandRaise);
    vboxLayout->addWidget(dockHandRaise);

    dockChat = new ChatDockWidget(centralWidget);
    setupDock(dockChat, "dockChat");
    dockChat->setEnabled(true);
    dockChat->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Expanding, dockChat));
    // Room for four parts on top of each other: recipient box, conversation, label and input row.
    // Only the conversation has an expanding policy, so it takes the extra height.
    dockChat->setMinimumSize(QSize(170, 129));
    dockChat->setBaseSize(QSize(170, 100));
    dockChat->setMouseTracking(true);
    dockChat->setContextMenuPolicy(Qt::NoContextMenu);
    dockChat->setAutoFillBackground(false);
    dockWidgetContentsChat = new QWidget();
    dockWidgetContentsChat->setObjectName(QStringLiteral("dockWidgetContentsChat"));
    vboxLayout8 = listLayout(dockWidgetContentsChat, "vboxLayout8");
    vboxLayout9 = new QVBoxLayout();
    vboxLayout9->setSpacing(4);
    vboxLayout9->setObjectName(QStringLiteral("vboxLayout9"));
    // Lists the participants by the names they gave: it must not widen the window's column.
    cmbChatTo = new ZbNameComboBox(kChatToCharacters, dockWidgetContentsChat);
    cmbChatTo->setObjectName(QStringLiteral("cmbChatTo"));
    cmbChatTo->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Fixed, cmbChatTo));
    vboxLayout9->addWidget(cmbChatTo);
    browserChat = new ZbTextBrowser(dockWidgetContentsChat);
    browserChat->setObjectName(QStringLiteral("browserChat"));
    browserChat->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Expanding, browserChat));
    browserChat->setMinimumSize(QSize(0, 10));
    browserChat->setSizeIncrement(QSize(0, 0));
    browserChat->setBaseSize(QSize(161, 10));
    browserChat->setFont(chatFont());
    // The mouse is over the viewport, the inner widget of a scroll area, so the cursor is set
    // there. The arrow replaces the text beam, as nothing can be typed here.
    browserChat->viewport()->setProperty("cursor", QVariant(QCursor(Qt::ArrowCursor)));
    // Neither a click nor Tab moves the focus into the conversation, so it can stay in the input
    // box. The context menu keeps working, by the policy on the next line.
    browserChat->setFocusPolicy(Qt::NoFocus);
    browserChat->setContextMenuPolicy(Qt::DefaultContextMenu);
    browserChat->setAcceptDrops(false);
    // An undo history would keep a record of each insertion into a conversation that the user
    // cannot edit.
    browserChat->setUndoRedoEnabled(false);
    browserChat->setReadOnly(true);
    // The empty conversation the view starts with; only here, not with the texts, so a
    // language change keeps the conversation on screen.
    browserChat->setHtml(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                        "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
                                        "<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
                                        "<body style=\" font-family:'Segoe UI'; font-size:9pt; font-weight:400; "
                                        "font-style:normal;\">\n"
                                        "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
                                        "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-family:'MS Sans Serif'; "
                                        "font-size:8pt;\"> </span></p></body></html>"));
    vboxLayout9->addWidget(browserChat);
    vboxLayout8->addLayout(vboxLayout9);
    lblChat = new QLabel(dockWidgetContentsChat);
    lblChat->setObjectName(QStringLiteral("lblChat"));
    // As tall as its text: 14 pixels cut the descenders of "Escreva aqui a mensagem:", and on
    // one line the Portuguese widened the dock past the window's edge.
    lblChat->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Fixed, lblChat));
    lblChat->setWordWrap(true);
    lblChat->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    vboxLayout8->addWidget(lblChat);
    hboxLayout2 = new QHBoxLayout();
    hboxLayout2->setSpacing(4);
    hboxLayout2->setObjectName(QStringLiteral("hboxLayout2"));
    // Takes the width the two small buttons leave: at the dock's minimum of 170 the margins take
    // 4, the spacing 4 and the buttons 16, so 146 remain, above the minimum of 110. The maximum
    // height of 25 keeps the box from growing with its text.
    editChatInput = new ZbTextEdit(dockWidgetContentsChat);
    editChatInput->setObjectName(QStringLiteral("editChatInput"));
    editChatInput->setSizePolicy(policy(QSizePolicy::Preferred, QSizePolicy::Fixed, editChatInput));
    editChatInput->setMinimumSize(QSize(110, 10));
    editChatInput->setMaximumSize(QSize(16777215, 25));
    editChatInput->setBaseSize(QSize(0, 10));
    editChatInput->setFont(chatFont());
    editChatInput->viewport()->setProperty("cursor", QVariant(QCursor(Qt::IBeamCursor)));
    // Tab moves on to the next widget instead of putting a tab character into the message.
    editChatInput->setTabChangesFocus(true);
    hboxLayout2->addWidget(editChatInput);
    // Two buttons of 16 with 4 between them make this column at least 36 high, so it, not the
    // input box, sets the height of the row.
    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(4);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    {
        // Reads the margins before changing them: only left and top are cleared, right and bottom
        // keep the value the layout reports.
        const QMargins style = verticalLayout->contentsMargins();
        verticalLayout->setContentsMargins(0, 0, style.right(), style.bottom());
    }
    btnScroll = new QPushButton(dockWidgetContentsChat);
    btnScroll->setObjectName(QStringLiteral("btnScroll"));
    btnScroll->setSizePolicy(policy(QSizePolicy::Fixed, QSizePolicy::Fixed, btnScroll));
    btnScroll->setMinimumSize(QSize(16, 16));
    btnScroll->setMaximumSize(QSize(16, 16));
    btnScroll->setIcon(resourceIcon("navigate_down.png"));
    btnScroll->setIconSize(QSize(16, 16));
    // A toggle that starts off; by its tool tip, pressed in means that the view stays at the
    // newest message.
    btnScroll->setCheckable(true);
    btnScroll->setChecked(false);
    btnScroll->setFlat(true);
    verticalLayout->addWidget(btnScroll);
    btnSendChat = new QPushButton(dockWidgetContentsChat);
    btnSendChat->setObjectName(QStringLiteral("btnSendChat"));
    btnSendChat->setSizePolicy(policy(QSizePolicy::Fixed, QSizePolicy::Fixed, btnSendChat));
    btnSendChat->setMinimumSize(QSize(16, 16));
    btnSendChat->setMaximumSize(QSize(16, 16));
    btnSendChat->setIcon(resourceIcon("go.PNG"));
    btnSendChat->setFlat(true);
    verticalLayout->addWidget(btnSendChat);
    hboxLayout2->addLayout(verticalLayout);
    vboxLayout8->addLayout(hboxLayout2);
    dockChat->setWidget(dockWidgetContentsChat);
    vboxLayout->addWidget(dockChat);

    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, kWindowWidth, 22));
    menuOptions = new QMenu(menuBar);
    menuOptions->setObjectName(QStringLiteral("menuOptions"));
    menuOptions->setTearOffEnabled(false);
    menuSelect_Language = new QMenu(menuOptions);
    menuSelect_Language->setObjectName(QStringLiteral("menuSelect_Language"));
    menuProfileManage = new QMenu(menuOptions);
    menuProfileManage->setObjectName(QStringLiteral("menuProfileManage"));
    // No profile is added here, so the submenu starts empty and greyed out. Code that fills it
    // also has to enable it.
    menuProfileManage->setEnabled(false);
    menuSetup = new QMenu(menuBar);
    menuSetup->setObjectName(QStringLiteral("menuSetup"));
    menuSetup->setTearOffEnabled(false);
    menuQueues = new QMenu(menuBar);
    menuQueues->setObjectName(QStringLiteral("menuQueues"));
    menuQueues->setTearOffEnabled(false);
    menuHelp = new QMenu(menuBar);
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    menuHelp->setTearOffEnabled(false);
    window->setMenuBar(menuBar);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setMinimumSize(QSize(0, 21));
    window->setStatusBar(statusBar);

    toolBar = new QToolBar(window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setSizePolicy(policy(QSizePolicy::Fixed, QSizePolicy::Preferred, toolBar));
    toolBar->setAutoFillBackground(true);
    // The tool bar stays at the left edge: it cannot be dragged, left is the one area it allows,
    // and its orientation fits that edge.
    toolBar->setMovable(false);
    toolBar->setAllowedAreas(Qt::LeftToolBarArea);
    toolBar->setOrientation(Qt::Vertical);
    window->addToolBar(Qt::LeftToolBarArea, toolBar);

    // A buddy label gives its field a name for screen readers. Should a translation mark a letter
    // of the label with an ampersand, that letter would move the focus to the field.
    lbl->setBuddy(editNumber);
    lblChat->setBuddy(editChatInput);

    // The titles come from retranslateUi and differ from the member names: menuOptions is shown as
    // "File" and menuSetup as "Tools".
    menuBar->addAction(menuOptions->menuAction());
    menuBar->addAction(menuSetup->menuAction());
    menuBar->addAction(menuQueues->menuAction());
    menuBar->addAction(menuHelp->menuAction());
    menuOptions->addAction(actionDockLeft);
    menuOptions->addAction(actionDockRight);
    menuOptions->addAction(actionDockFloat);
    menuOptions->addAction(actionDockFloatOnTop);
    menuOptions->addSeparator();
    menuOptions->addAction(menuSelect_Language->menuAction());
    menuOptions->addSeparator();
    menuOptions->addAction(menuProfileManage->menuAction());
    menuOptions->addSeparator();
    menuOptions->addAction(actionExit);
    menuSelect_Language->addAction(actionLangPortuguese);
    menuSelect_Language->addAction(actionLangPolish);
    menuSelect_Language->addAction(actionLangEnglish);
    menuSelect_Language->addSeparator();
    menuSelect_Language->addAction(actionLangNew);
    menuSetup->addAction(actionLoadPresenterModule);
    menuSetup->addAction(actionScale);
    menuSetup->addAction(actionEnableSip);
    menuSetup->addAction(actionEnableVoip);
    menuSetup->addAction(actionAudioWizard);
    menuSetup->addAction(actionValidateAccount);
    menuSetup->addAction(actionShowLogWindow);
    menuSetup->addAction(actionPreferences);
    menuQueues->addAction(actionNoQueue);
    menuHelp->addAction(actionWhatsNew);
    menuHelp->addAction(actionRunAsAdmin);
    menuHelp->addAction(actionShowSending);
    menuHelp->addAction(actionCheckForUpdate);
    menuHelp->addAction(actionUploadLogs);
    menuHelp->addAction(actionUploadScreenShot);
    menuHelp->addAction(actionSystemInfo);
    menuHelp->addAction(actionSupport);
    // Preferences, What Am I Sending and Support are the same QAction objects as in the menus, so
    // a change of text, icon or enabled state shows in both places. The other entries are in no
    // menu built here.
    toolBar->addAction(actionPhone);
    toolBar->addAction(actionSpeakerPhone);
    toolBar->addAction(actionPList);
    toolBar->addAction(actionHandList);
    toolBar->addAction(actionTextChat);
    toolBar->addAction(actionShowSending);
    toolBar->addAction(actionFiles);
    toolBar->addAction(actionPreferences);
    toolBar->addAction(actionCallInfo);
    toolBar->addAction(actionSupport);

    // Uses the pointers of the widgets and actions made above without checking them, so it cannot
    // run earlier.
    retranslateUi(window);

    // Searches the window's children by object name and connects the window's matching slots: a
    // slot on_actionExit_triggered would be joined to actionExit. It comes last because objects
    // made afterwards would be left out. After renaming an object or a slot the code still
    // compiles, but the two are no longer connected.
    QMetaObject::connectSlotsByName(window);
}

// Creates nothing, so it can run again in another language. It also resets captions that follow
// the state: after each run btnMute reads "Unmute" and actionLock "Click to Lock Session". A
// caller that repeats it during a call or session has to set the current ones afterwards.
void kn4Class::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(tr("KN4"));
    // The ampersand marks the letter that picks the entry in an open menu. Within each menu the
    // English letters differ: Tools uses M, C, S, V, A, L and P. On the tool bar, which shows
    // icons only, the text without its ampersand serves as the button's tool tip.
    actionPreferences->setText(tr("&Preferences"));
    actionExit->setText(tr("E&xit"));
    actionShowLogWindow->setText(tr("Show &Logs"));
    actionPhone->setText(tr("&Call"));
    actionPList->setText(tr("Show Participant List"));
    actionHandList->setText(tr("Show Hand Raise List"));
    actionTextChat->setText(tr("&Text Chat"));
    actionStartPresentation->setText(tr("&Share"));
    actionCheckForUpdate->setText(tr("Check for &New Version"));
    actionRemoteControl->setText(tr("Remote &Control"));
    actionVoicemail->setText(tr("Voicemail"));
    actionLock->setText(tr("Click to Lock Session"));
    actionViewPresentation->setText(tr("Show Remote View"));
    actionHandRaise->setText(tr("Click to Raise Your Hand"));
    actionDisconnectAll->setText(tr("End Session"));
    actionPausePresentation->setText(tr("Pause Sharing"));
    actionDockLeft->setText(tr("Dock Left"));
    actionDockRight->setText(tr("Dock Right"));
    actionDockFloat->setText(tr("Floating Window"));
    actionDockFloatOnTop->setText(tr("Floating Window On Top"));
    actionTestQueue->setText(tr("Test Q"));
    actionNoQueue->setText(tr("No Queue Memberships"));
    actionValidateAccount->setText(tr("V&alidate Account"));
    actionInvite->setText(tr("Invite"));
    actionAnnotate->setText(tr("Annotate"));
    actionSystemInfo->setText(tr("System &Information"));
    actionSupport->setText(tr("&Support"));
    actionSpeakerPhone->setText(tr("Speaker Phone"));
    actionLoadPresenterModule->setText(tr("Load Presenter &Module"));
    actionEnableSip->setText(tr("&SIP (Experimental)"));
    actionEnableVoip->setText(tr("Enable &VoIP"));
    actionAudioWizard->setText(tr("Audio Tuning Wizard"));
    actionCallInfo->setText(tr("Call Info"));
    actionWhatsNew->setText(tr("What's New..."));
    actionUploadLogs->setText(tr("Upload Logs to Support Team"));
    actionUploadScreenShot->setText(tr("Upload Screen Shot to Support Team"));
    actionShowSending->setText(tr("What Am I Sending"));
    actionFiles->setText(tr("Files"));
    actionScale->setText(tr("Viewer S&caling"));
    actionShortcut->setText(tr("Create Shortcut"));
    actionRunAsAdmin->setText(tr("Run as Administrator"));
    // The letter outside ASCII is given as octal escapes of its UTF-8 bytes, the encoding tr
    // expects; the same goes for Portuguese below.
    actionLangPolish->setText(tr("j\304\231zyk polski"));
    actionLangEnglish->setText(tr("English"));
    actionLangNew->setText(tr("New Translation"));
    actionLangPortuguese->setText(tr("Portugu\303\252s"));
    actionManage_Account_Profiles->setText(tr("Manage Account Profiles"));

    dockPhone->setToolTip(tr("Dial Number"));
    dockPhone->setWindowTitle(tr("KnPhone"));
    lbl->setText(tr("Number"));
    editNumber->setToolTip(tr("Enter Access Code or Voice Number Here"));
    btnDisconnect->setText(tr("HangUp"));
    btnDial->setText(tr("Dial"));
    // Pairs each key with its caption and tool tip: btn2 shows "2" and its tip reads "2 abc". Keys
    // without letters repeat the caption. The rows copy the members' pointers, so setupUi must
    // have created the keys.
    const struct
    {
        QPushButton* key;
        const char* text;
        const char* tip;
    } keys[] = {
        {btn1, "1", "1"},        {btn2, "2", "2 abc"},  {btn3, "3", "3 def"},   {btn4, "4", "4 ghi"},
        {btn5, "5", "5 jkl"},    {btn6, "6", "6 mno"},  {btn7, "7", "7 pqrs"},  {btn8, "8", "8 tuv"},
        {btn9, "9", "9 wxyz"},   {btnStar, "*", "*"},   {btn0, "0", "0"},       {btnPound, "#", "#"},
    };
    for (const auto& k : keys) {
        k.key->setToolTip(tr(k.tip));
        k.key->setText(tr(k.text));
    }
    btnAccept->setText(tr("Answer"));
    btnMute->setText(tr("Unmute"));
    // A QLabel shows either text or a picture, so a text given here would replace the loudspeaker
    // or microphone image.
    imageSpeaker->setText(QString());
    imageMic->setText(QString());
    // Each slider stands beside a picture only.
    SetToolTipAndName(sliderSpeaker, tr("Speaker Volume"));
    SetToolTipAndName(sliderMic, tr("Microphone Volume"));
    dockRecordings->setToolTip(tr("My Recordings"));
    dockRecordings->setWindowTitle(tr("My Recordings"));
    dockVideos->setToolTip(tr("How-to Videos"));
    dockVideos->setWindowTitle(tr("How-to Videos"));
    dockSessions->setToolTip(tr("My Sessions"));
    dockSessions->setWindowTitle(tr("My Sessions"));
    dockParticipants->setToolTip(tr("Participant List"));
    dockParticipants->setWindowTitle(tr("Participant List"));
    listParticipants->setToolTip(
        tr("Click on a name to provide remote control, co-presenter or remote support functionality."));
    dockHandRaise->setToolTip(tr("Hand Raise"));
    dockHandRaise->setWindowTitle(tr("Hand Raise"));
    // Each list is read by its dock's title, as the eye finds it under that title.
    listRecordings->setAccessibleName(tr("My Recordings"));
    listVideos->setAccessibleName(tr("How-to Videos"));
    listSessions->setAccessibleName(tr("My Sessions"));
    listParticipants->setAccessibleName(tr("Participant List"));
    listHandRaise->setAccessibleName(tr("Hand Raise"));
    chkAutoAccept->setText(tr("Auto Accept"));
    dockChat->setWindowTitle(tr("Chat"));
    // The conversation's view, under the dock's title.
    browserChat->setAccessibleName(tr("Chat"));
    // The box has no label of its own, so one text serves as tool tip and as the name for screen
    // readers. The two icon buttons below are named the same way.
    SetToolTipAndName(cmbChatTo, tr("Select the person you want to chat to"));
    lblChat->setText(tr("Enter Chat Here:"));
    SetToolTipAndName(btnScroll, tr("Click here to always view most recent chat"));
    SetToolTipAndName(btnSendChat, tr("Click here to send your text chat"));
    // In English Alt+F, Alt+T and Alt+Q open the first three menus. A translation carries its own
    // ampersand and may choose another letter, which must not meet a shortcut already in use.
    menuOptions->setTitle(tr("&File"));
    menuSelect_Language->setTitle(tr("Select &Language"));
    menuProfileManage->setTitle(tr("Select Account &Profile"));
    menuSetup->setTitle(tr("&Tools"));
    menuQueues->setTitle(tr("&Queues"));
    // No mnemonic: every letter of "Help" is an action button's Alt shortcut (Alt+H raises the
    // hand, Alt+E, Alt+L and Alt+P belong to Disconnect Everyone, Lock Session and the pause
    // button), and one keystroke does one thing.
    menuHelp->setTitle(tr("Help"));
    toolBar->setWindowTitle(tr("Toolbar Menu"));
    // Named outright: a screen reader is told of the new name, which it is not of a new title.
    toolBar->setAccessibleName(tr("Toolbar Menu"));
}

} // namespace Ui
