#include "app/kn4.h"
#include "app/logwindowhooks.h"

#include "api/logwindowservices.h"
#include "api/orv.h"
#include "app/knapp.h"
#include "app/zbstate.h"
#include "app/zbstateengine.h"
#include "app/zbsystemtray.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "foundation/appbar.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/logwindow.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/utils.h"
#include "foundation/zbactionswidget.h"
#include "foundation/zbbuttons.h"
#include "foundation/zblineedit.h"
#include "foundation/zbmac.h"
#include "foundation/zbslider.h"
#include "foundation/zbtextbrowser.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

// Qt's switch for '&' mnemonics in key sequences, off by default on some platforms.
Q_GUI_EXPORT void qt_set_sequence_auto_mnemonic(bool enable);

// Outside any namespace, as Q_INIT_RESOURCE requires: the form's pictures live in this static
// library, whose resource object the linker keeps only when something refers to it.
static void registerMainWindowResources()
{
    Q_INIT_RESOURCE(mainwindow);
}

namespace {

kn4* g_mainWindow = nullptr;
TelarixClient* g_sessionClient = nullptr;
LogWindow* g_logWindow = nullptr;

constexpr char kGeometryKey[] = "mem_geometry";
constexpr char kRecentDialListKey[] = "dockKnphoneRecentDialList";
constexpr char kDockPositionKey[] = "pref_dockPostition";
constexpr char kClearRecentWord[] = "clear";
// Deferred start-up work and the account prompt after docking run this long after their cause.
constexpr int kDeferMs = 10;
constexpr int kIdleFirstCheckMs = 2000;
constexpr int kClockMs = 300;
constexpr int kQuitDelayMs = 1000;

QString whatsThisText(const char* icon, const QString& text)
{
    return QStringLiteral("<img src=\"%1\" height=20 width=20>&nbsp;%2").arg(QLatin1String(icon), text);
}

} // namespace

StartupDecision DecideStartup(const StartupInputs& in)
{
    StartupDecision out;
    if (!in.hostAccount && in.guestEdition && in.dial.isEmpty() && in.storedDial.isEmpty()) {
        out.guestPrompt = true;
        return out;
    }
    out.dock = true;
    out.accountPrompt = in.hostAccount && in.userName.isEmpty() && in.args.size() <= 1;
    out.commandLineDial = !in.dial.isEmpty();
    return out;
}

kn4* kn4::Instance()
{
    return g_mainWindow;
}

TelarixClient* kn4::SessionClient()
{
    return g_sessionClient;
}

kn4::kn4(knApp* application)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint)
{
    registerMainWindowResources();
    if (!ZbSystemTray::Instance())
        new ZbSystemTray(this);
    m_tray = ZbSystemTray::Instance();
    m_application = application;
    // The application object is the screen-edge service of the run.
    if (application)
        m_screenEdge = application;
    if (Orv* orv = Orv::Instance()) {
        m_logServices = new LogWindowServices(*orv, MainWindowLogHooks(&kn4::SessionClient), this);
        ZbProgressBar::SetUploadReporter(m_logServices);
    }
    if (!g_logWindow)
        g_logWindow = new LogWindow(this, m_logServices);
    m_logWindow = g_logWindow;
    m_presenter = TelarixPresenter::Instance();
    if (!m_presenter)
        m_presenter = new TelarixPresenter();
    if (!g_sessionClient)
        g_sessionClient = new TelarixClient(this, Orv::Instance(), ZbStateEngine::Instance());
    m_session = g_sessionClient;
    if (Orv* orv = Orv::Instance())
        m_account = orv->GetAccount();
    m_idleTimer.setObjectName(QStringLiteral("idleTimer"));
    m_statusBarTimer.setObjectName(QStringLiteral("statusBarTimer"));
    if (!g_mainWindow)
        g_mainWindow = this;
    SetMainWindowWidget(this);
    // The engine's event object must exist before Initialize connects to it.
    if (ZbStateEngine* engine = ZbStateEngine::Instance())
        engine->Start();
}

kn4::~kn4()
{
    if (m_application)
        m_application->ClearMainWindow();
    delete m_recentDialList;
    m_recentDialList = nullptr;
    delete m_voicemailButtonAction;
    m_voicemailButtonAction = nullptr;
    delete m_statusLabel;
    m_statusLabel = nullptr;
    if (m_session == g_sessionClient)
        g_sessionClient = nullptr;
    delete m_session;
    m_session = nullptr;
    delete m_presenter;
    m_presenter = nullptr;
    if (m_logWindow == g_logWindow)
        g_logWindow = nullptr;
    delete m_logWindow;
    m_logWindow = nullptr;
    if (ZbProgressBar::UploadReporter() == m_logServices)
        ZbProgressBar::SetUploadReporter(nullptr);
    delete m_logServices;
    m_logServices = nullptr;
    // The tray goes with the window's children unless the final quit deleted it already.
    m_tray = nullptr;
    m_screenEdge = nullptr;
    Pref::Clear();
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    SetMainWindowWidget(nullptr);
}

int kn4::Initialize(const QString& dial, const QStringList& args, bool restarted)
{
    Q_UNUSED(restarted);
    QFont windowFont = font();
    windowFont.setPointSize(11);
    setFont(windowFont);

    ui.setupUi(this);
    if (m_application)
        m_application->SetMainWindow(this);

    QCoreApplication::setOrganizationName(QStringLiteral("Zorbeth"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("telarix.example"));
    QCoreApplication::setApplicationName(QStringLiteral("KN4"));
    QPixmapCache::setCacheLimit(0);

    // Two names in the session client's queued signals that the application's type registration
    // does not carry: without them those two events would never arrive.
    qRegisterMetaType<EAccountType>("EAccountType");
    qRegisterMetaType<ZB::ETerminalType>("ZB::ETerminalType");

    if (Orv* orv = Orv::Instance()) {
        Wire(orv, SIGNAL(SignalOrvAccountInfo(CAccountInfo)), this, SLOT(SlotOrvAccountInfo(CAccountInfo)),
             Qt::QueuedConnection);
        Wire(orv, SIGNAL(SignalOrvGetSessions(bool,CPlannedSessionVector)), this,
             SLOT(SlotOrvGetSessions(bool,CPlannedSessionVector)), Qt::QueuedConnection);
        Wire(orv, SIGNAL(SignalOrvVoiceQueues(CAccountInfo,CVoipQueueList)), this,
             SLOT(SlotOrvVoiceQueues(CAccountInfo,CVoipQueueList)), Qt::QueuedConnection);
    }

    for (QAction* action : {ui.actionLangEnglish, ui.actionLangPolish, ui.actionLangPortuguese, ui.actionLangNew,
                            ui.actionScale})
        action->setCheckable(true);
    ui.actionScale->setChecked(Pref::GetBool(QStringLiteral("pref_scale"), false));

    if (CanRestartAsAdministrator())
        Wire(ui.actionRunAsAdmin, SIGNAL(triggered()), this, SLOT(SlotActionRestartAsAdministrator()));
    else
        ui.actionRunAsAdmin->setVisible(false);

    InitNumberField(ui.editNumber);
    Wire(ui.editNumber, SIGNAL(SignalDoubleClick()), this, SLOT(SlotNumberDoubleClicked()));
    Wire(ui.editNumber, SIGNAL(SignalDownArrow()), this, SLOT(SlotDownArrow()));
    Wire(ui.editNumber, SIGNAL(SignalFilterAutoCompletion()), this, SLOT(SlotFilterAutoCompletion()));

    m_actionsWidget = new ZbActionsWidget(ui.centralWidget);
    ui.vboxLayout->insertWidget(0, m_actionsWidget, 0, Qt::AlignTop);
    if (QLayoutItem* phone = ui.vboxLayout->itemAt(ui.vboxLayout->indexOf(ui.dockPhone)))
        phone->setAlignment(Qt::AlignTop | Qt::AlignAbsolute);

    ConnectToolButtons();

    ui.actionSpeakerPhone->setCheckable(true);
    ui.actionSpeakerPhone->setVisible(false);
    ui.actionFiles->setVisible(false);

    Wire(this, SIGNAL(SignalUserIdleSeconds(bool,zbuint32)), this, SLOT(SlotUserIdleSeconds(bool,zbuint32)), Qt::QueuedConnection);
    Wire(&m_idleTimer, SIGNAL(timeout()), this, SLOT(SlotCheckUserIdle()), Qt::QueuedConnection);
    SetUserIdleTime(SettingsGetInt(QStringLiteral("pref_userIdleTime"), 900, true));
    m_idleTimer.start(kIdleFirstCheckMs);

    Wire(&m_statusBarTimer, SIGNAL(timeout()), this, SLOT(SlotStatusBarTimer()), Qt::QueuedConnection);

    m_statusLabel = new QLabel(this);
    ui.statusBar->addPermanentWidget(m_statusLabel, 0);
    m_statusLabel->setFrameStyle(0);
    m_statusLabel->setLineWidth(0);
    m_statusLabel->hide();
    ui.statusBar->show();
    Wire(ui.statusBar, SIGNAL(messageChanged(QString)), this, SLOT(SlotStatusBarMsgChanged(QString)));

    ui.dockParticipants->hide();
    ui.dockParticipants->AttachView(ui.listParticipants);
    ui.dockParticipants->setWhatsThis(whatsThisText(
        ":/Images/Resources/users3.png",
        tr("Click on a name in the <b>Participant List</b> to access advanced options such as <b>Remote "
           "Support</b>, <b>Co-Presenter</b> and <b>Remote Control</b>")));
    Wire(this, SIGNAL(SignalParticipantLeave(QString)), ui.dockParticipants, SLOT(SlotParticipantLeave(QString)));
    Wire(ui.dockParticipants, SIGNAL(SignalParticipantLeave(CParticipant*)), ui.dockChat,
         SLOT(SlotParticipantLeave(CParticipant*)));
    Wire(ui.dockParticipants, SIGNAL(SignalParticipantUpdate(CParticipant*)), ui.dockChat,
         SLOT(SlotParticipantUpdate(CParticipant*)));
    // Direct: the chat dock knows a participant before anything else hears of it.
    Wire(ui.dockParticipants, SIGNAL(SignalParticipantEnter(CParticipant*)), ui.dockChat,
         SLOT(SlotParticipantEnter(CParticipant*)), Qt::DirectConnection);
    Wire(ui.dockParticipants, SIGNAL(SignalInit(ParticipantListDockWidget*)), ui.dockChat,
         SLOT(SlotInit(ParticipantListDockWidget*)));
    Wire(ui.dockParticipants, SIGNAL(SignalUpdateActionsWidget(bool)), this, SLOT(SlotUpdateActionsWidget(bool)));

    ui.dockChat->hide();
    ui.actionTextChat->setVisible(false);
    ui.dockChat->SetWidgets(this, ui.dockParticipants, ui.cmbChatTo, ui.browserChat, ui.editChatInput, ui.lblChat,
                            ui.btnSendChat, ui.btnScroll);
    Wire(ui.editChatInput, SIGNAL(SignalEnterPressed()), ui.dockChat, SLOT(SlotEnterPressed()));

    ui.dockHandRaise->hide();
    ui.dockHandRaise->SetWidgets(ui.listHandRaise, ui.chkAutoAccept);
    ui.dockHandRaise->SetRoster(ui.dockParticipants);

    ConnectFormActions();
    Wire(ui.actionUploadLogs, SIGNAL(triggered()), m_logWindow, SLOT(SlotPressedUpload()));
    Wire(ui.actionUploadScreenShot, SIGNAL(triggered()), m_logWindow, SLOT(SlotPressedScreenshot()));

    // Screens coming, going or changing their free area pull the window back into view.
    auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { SlotScreenResized(0); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        SlotScreenResized(0);
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { SlotScreenResized(0); });

    // A single static instance for the run, as the browser's get-URL handler is process-wide.
    Wire(&ZbMac::Instance(), SIGNAL(SignalBrowserDial(QString)), this, SLOT(SlotBrowserDial(QString)));
    if (m_application)
        WireApplication();

    Wire(this, SIGNAL(SignalSendStatus(QString,QString)), this, SLOT(SlotSendStatus(QString,QString)));
    Wire(this, SIGNAL(SignalRestoreWindow()), this, SLOT(SlotRestoreWindow()), Qt::QueuedConnection);
    Wire(this, SIGNAL(SignalPlaybackStarted(bool)), this, SLOT(SlotPlaybackStarted(bool)), Qt::QueuedConnection);
    Wire(this, SIGNAL(SignalRecordStarted(bool)), this, SLOT(SlotRecordStarted(bool)), Qt::QueuedConnection);

    if (ZbStateEngine* engine = ZbStateEngine::Instance()) {
        if (ZbEvent* events = engine->Event()) {
            // The event object lives in the engine's thread: every connection is queued, so the
            // slots run here on the GUI thread.
            const char* const pairs[][2] = {
                {SIGNAL(SignalRunningAsAdmin(bool)), SLOT(SlotRunningAsAdmin(bool))},
                {SIGNAL(SignalSslAvailable(bool)), SLOT(SlotSslAvailable(bool))},
                {SIGNAL(SignalConnectedData(bool,bool,bool)), SLOT(SlotConnectedData(bool,bool,bool))},
                {SIGNAL(SignalConnectedVoip(bool,bool,bool)), SLOT(SlotConnectedVoip(bool,bool,bool))},
                {SIGNAL(SignalConnectedCall(bool)), SLOT(SlotConnectedCall(bool))},
                {SIGNAL(SignalSessionAccessCode(QString)), SLOT(SlotSessionAccessCode(QString))},
                {SIGNAL(SignalSessionTitle(QString)), SLOT(SlotSessionTitle(QString))},
                {SIGNAL(SignalSessionDialInNumbers(QString,QString)), SLOT(SlotSessionDialInNumbers(QString,QString))},
                {SIGNAL(SignalUnrecognizedMedia()), SLOT(SlotUnrecognizedMedia())},
                {SIGNAL(SignalCorruptMedia(QString)), SLOT(SlotCorruptMedia(QString))},
                {SIGNAL(SignalReBootRequired(QString)), SLOT(SlotReBootRequired(QString))},
                {SIGNAL(SignalDriverDisabled(QString)), SLOT(SlotDriverDisabled(QString))},
                {SIGNAL(SignalDriverNotFound(QString)), SLOT(SlotDriverNotFound(QString))},
                {SIGNAL(SignalUsingDriver(bool)), SLOT(SlotUsingDriver(bool))},
                {SIGNAL(SignalLocalBitmap(QImage)), SLOT(SlotLocalBitmap(QImage))},
                {SIGNAL(SignalTryCloseWindow()), SLOT(SlotTryCloseWindow())},
                {SIGNAL(SignalChatReset()), SLOT(SlotChatReset())},
            };
            for (const auto& pair : pairs)
                Wire(events, pair[0], this, pair[1], Qt::QueuedConnection);
            events->InitializeLater();
        }
    }
    if (m_tray)
        m_tray->ConnectMainWindow(this);

    if (Skin* skin = Skin::Instance())
        Wire(skin, SIGNAL(SignalNewSkin()), this, SLOT(SlotNewSkin()));

    if (m_session)
        WireSessionClient();
    if (m_presenter)
        Wire(m_presenter, SIGNAL(SignalTelarixPresenterInstallerCompleted(bool)), this,
             SLOT(SlotTelarixPresenterInstallerCompleted(bool)));

    SlotNewSkin();
    RefreshLogWindowSoon();
    SlotShowHandRaiseList(false);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("clockTimer"));
    Wire(m_clockTimer, SIGNAL(timeout()), this, SLOT(SlotShowTime()));
    m_clockTimer->start(kClockMs);

    installEventFilter(this);
    qt_set_sequence_auto_mnemonic(true);
    setUnifiedTitleAndToolBarOnMac(true);

    const QString program = QDir::fromNativeSeparators(QCoreApplication::applicationFilePath());
    if (program.startsWith(QStringLiteral("/Volumes/"), Qt::CaseInsensitive))
        ShowErrorDialog(tr("Only limited features are available when running the client directly from the DMG file."),
                        this, true);

    if (ZbStateEngine* engine = ZbStateEngine::Instance())
        engine->ReEmitMediaErrors();

    if (m_session && m_session->IsDriverInstalled()) {
        ui.actionLoadPresenterModule->setText(tr("Presenter &Module Loaded"));
        ui.actionLoadPresenterModule->setEnabled(false);
    } else if (m_session && m_session->IsDriverAvailable()) {
        ui.actionLoadPresenterModule->setText(tr("Load Presenter &Module"));
        ui.actionLoadPresenterModule->setEnabled(true);
    } else {
        ui.actionLoadPresenterModule->setText(tr("Presenter &Module Unavailable"));
        ui.actionLoadPresenterModule->setEnabled(false);
    }

    m_dockPosition = eDockFloat;

    StartupInputs inputs;
    inputs.storedDial = ZbState::DialString();
    if (Skin* skin = Skin::Instance())
        inputs.guestEdition = skin->Current().bGuest;
    inputs.userName = Pref::GetText(QStringLiteral("pref_acctUsername"), true);
    inputs.hostAccount = m_account.host;
    inputs.dial = dial;
    inputs.args = args;
    const StartupDecision decision = DecideStartup(inputs);
    if (decision.guestPrompt)
        QTimer::singleShot(kDeferMs, this, &kn4::SlotGuestPrompt);
    if (decision.dock)
        QTimer::singleShot(kDeferMs, this, &kn4::SlotDockWindow);
    if (decision.accountPrompt)
        SetAccountPromptPending();
    if (decision.commandLineDial)
        SlotCommandLineDial(dial);

    ui.sliderMic->setEnabled(false);
    ui.sliderSpeaker->setEnabled(false);
    return 0;
}

void kn4::WireApplication()
{
    // The application object's close request (the desktop's quit, a termination signal) must
    // reach the exit action: without it nothing ends the run while the window exists.
    Wire(m_application, SIGNAL(messageReceived(QString)), this, SLOT(SlotBrowserDial(QString)));
    Wire(m_application, SIGNAL(SignalHotKey(int)), this, SLOT(SlotHotKey(int)), Qt::QueuedConnection);
    // Direct: the docked rectangle is known before the docking call returns.
    Wire(m_application, SIGNAL(SignalDockPosition(QRect)), this, SLOT(SlotDockPosition(QRect)), Qt::DirectConnection);
    Wire(m_application, SIGNAL(SignalKn4Exit()), this, SLOT(SlotActionExit()));
    Wire(m_application, SIGNAL(SignalKn4Restore()), this, SLOT(SlotRestoreWindow()), Qt::QueuedConnection);
}

void kn4::WireSessionClient()
{
    // Session events come from the library's threads through the client's own relay; they and
    // the window's commands are queued both ways, so neither side runs inside the other's call.
    const char* const events[][2] = {
        {SIGNAL(SignalPresentationInformation(bool,bool,bool,bool)), SLOT(SlotTLPresentationInformation(bool,bool,bool,bool))},
        {SIGNAL(SignalActiveSession(EAccountType,bool,bool,bool,bool,bool,bool,bool,bool,ESpeed)),
         SLOT(SlotTLActiveSession(EAccountType,bool,bool,bool,bool,bool,bool,bool,bool,ESpeed))},
        {SIGNAL(SignalLockStatus(bool)), SLOT(SlotTLLockStatus(bool))},
        {SIGNAL(SignalIncoming(QString,QString)), SLOT(SlotTLIncoming(QString,QString))},
        {SIGNAL(SignalResolving()), SLOT(SlotTLResolving())},
        {SIGNAL(SignalConnecting()), SLOT(SlotTLConnecting())},
        {SIGNAL(SignalConnected(QString,bool)), SLOT(SlotTLConnected(QString,bool))},
        {SIGNAL(SignalDisconnected()), SLOT(SlotTLDisconnected())},
        {SIGNAL(SignalConnectionFailed(EKn4Result,QString)), SLOT(SlotTLConnectionFailed(EKn4Result,QString))},
        {SIGNAL(SignalMyStatusPresenter(bool,bool,bool)), SLOT(SlotTLMyStatusPresenter(bool,bool,bool))},
        {SIGNAL(SignalPresentationVisible(bool,bool)), SLOT(SlotTLPresentationVisible(bool,bool))},
        {SIGNAL(SignalPresentationRequested(QString,bool)), SLOT(SlotTLPresentationRequested(QString,bool))},
        {SIGNAL(SignalControlRequested(QString,bool)), SLOT(SlotTLControlRequested(QString,bool))},
        {SIGNAL(SignalMediaRequested(QString,zbuint32,bool)), SLOT(SlotTLMediaRequested(QString,zbuint32,bool))},
        {SIGNAL(SignalPresentationGranted(QString,bool)), SLOT(SlotTLPresentationGranted(QString,bool))},
        {SIGNAL(SignalControlGranted(QString,bool)), SLOT(SlotTLControlGranted(QString,bool))},
        {SIGNAL(SignalMediaGranted(QString,zbuint32,bool)), SLOT(SlotTLMediaGranted(QString,zbuint32,bool))},
        {SIGNAL(SignalRateControl(zbuint32)), SLOT(SlotTLRateControl(zbuint32))},
        {SIGNAL(SignalParticipantEnter(QString,QString,ZB::ETerminalType,QString)),
         SLOT(SlotTLParticipantEnter(QString,QString,ZB::ETerminalType,QString))},
        {SIGNAL(SignalParticipantLeave(QString)), SLOT(SlotTLParticipantLeave(QString))},
        {SIGNAL(SignalServerCommandReceived(QString,bool)), SLOT(SlotTLServerCommandReceived(QString,bool))},
        {SIGNAL(SignalChatReceived(QString,QString,bool)), SLOT(SlotTLChatReceived(QString,QString,bool))},
        {SIGNAL(SignalWhiteboardDataReceived(QString,QByteArray,bool)),
         SLOT(SlotTLWhiteboardDataReceived(QString,QByteArray,bool))},
        {SIGNAL(SignalClientCommandReceived(QString,QString,bool)), SLOT(SlotTLClientCommandReceived(QString,QString,bool))},
    };
    for (const auto& pair : events)
        Wire(m_session, pair[0], this, pair[1], Qt::QueuedConnection);

    const char* const commands[][2] = {
        {SIGNAL(SignalTLGrantPresentation(QString,bool)), SLOT(SlotGrantPresentation(QString,bool))},
        {SIGNAL(SignalTLShowPresentation(bool)), SLOT(SlotShowPresentation(bool))},
        {SIGNAL(SignalTLStartPresentation(bool)), SLOT(SlotStartPresentation(bool))},
        {SIGNAL(SignalTLShowShareDialog()), SLOT(SlotShowShareDialog())},
        {SIGNAL(SignalTLStopPresentation()), SLOT(SlotStopPresentation())},
        {SIGNAL(SignalTLSendChat(QString,QString)), SLOT(SlotSendChat(QString,QString))},
        {SIGNAL(SignalTLCallNow(QString,bool)), SLOT(SlotCallNow(QString,bool))},
        {SIGNAL(SignalTLCheckForSessionInformation(QString)), SLOT(SlotCheckForSessionInformation(QString))},
    };
    for (const auto& pair : commands)
        Wire(this, pair[0], m_session, pair[1], Qt::QueuedConnection);

    Wire(m_session, SIGNAL(SEventMyStatusPresenter(bool,bool,bool)), this, SIGNAL(SignalMyStatusPresenter(bool,bool,bool)));
    // The one direct connection into the client: the hang-up has happened when the emission returns.
    Wire(this, SIGNAL(SignalTLHangUp()), m_session, SLOT(SlotHangUp()), Qt::DirectConnection);
}

void kn4::InitNumberField(QLineEdit* field)
{
    field->setText(SettingsGetText(QStringLiteral("pref_tlLastnumber"), QString(), false));
    auto* completer = new ZbCompleter(*RecentList(), field);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    field->setCompleter(completer);
}

void kn4::ConnectToolButtons()
{
    const QSize iconSize = ui.toolBar->iconSize();

    ui.listSessions->setSortingEnabled(true);
    m_sessionsButton = new ZbToolButton(ui.toolBar, iconSize, QIcon(QStringLiteral(":/Images/Resources/recycle.png")), false);
    m_sessionsButton->setObjectName(QStringLiteral("sessionsButton"));
    m_sessionsButtonAction = ui.toolBar->insertWidget(ui.actionCallInfo, m_sessionsButton);
    Wire(m_sessionsButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionSessions(bool)));
    m_sessionsButton->setToolTip(tr("Cycle through <b>My Sessions</b>, <b>How-to Videos</b> and <b>My Recordings</b>"));
    m_sessionsButton->setWhatsThis(whatsThisText(":/Images/Resources/recycle.png",
                                             tr("Click on this button to cycle through <b>My Sessions</b>, "
                                                "<b>How-to Videos</b> and <b>My Recordings</b>")));
    ui.dockSessions->setWhatsThis(
        whatsThisText(":/Images/Resources/recycle.png", tr("Click on a Session to access advanced options")));
    Wire(ui.dockSessions, SIGNAL(SignalHelpPanel(EHelpPanel)), this, SLOT(SlotHelpPanel(EHelpPanel)));
    Wire(ui.dockSessions, SIGNAL(topLevelChanged(bool)), this, SLOT(SlotSessionDockFloat(bool)), Qt::QueuedConnection);

    ui.listVideos->setSortingEnabled(false);
    ui.dockVideos->setWhatsThis(
        whatsThisText(":/Images/Resources/movie.png", tr("Click on a How-to Video to access advanced options")));
    Wire(ui.dockVideos, SIGNAL(SignalHelpPanel(EHelpPanel)), this, SLOT(SlotHelpPanel(EHelpPanel)), Qt::QueuedConnection);
    Wire(ui.dockVideos, SIGNAL(topLevelChanged(bool)), this, SLOT(SlotVideoDockFloat(bool)), Qt::QueuedConnection);

    ui.listRecordings->setSortingEnabled(true);
    ui.dockRecordings->setWhatsThis(
        whatsThisText(":/Images/Resources/movie.png", tr("Click on a Recording to access advanced options")));
    Wire(ui.dockRecordings, SIGNAL(SignalHelpPanel(EHelpPanel)), this, SLOT(SlotHelpPanel(EHelpPanel)));
    Wire(ui.dockRecordings, SIGNAL(topLevelChanged(bool)), this, SLOT(SlotRecordingDockFloat(bool)),
         Qt::QueuedConnection);

    ui.dockPhone->hide();
    SlotActionShowSessions();

    ui.menuQueues->menuAction()->setVisible(false);
    Wire(ui.menuQueues, SIGNAL(triggered(QAction*)), this, SLOT(SlotActionQueue(QAction*)));

    const Skin* skin = Skin::Instance();
    const bool annotateMenu = m_account.validated && ((skin && skin->Current().bWhiteboard) || m_account.st);
    m_annotateButton = new ZbToolButton(ui.toolBar, iconSize, QIcon(QStringLiteral(":/Images/Resources/monitor_brush2.png")),
                                        annotateMenu);
    m_annotateButton->setObjectName(QStringLiteral("annotateButton"));
    m_annotateButtonAction = ui.toolBar->insertWidget(ui.actionTextChat, m_annotateButton);
    m_annotateButton->setToolTip(tr("Annotate"));
    m_annotateButtonAction->setVisible(true);
    m_annotateButtonAction->setEnabled(true);
    Wire(m_annotateButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionAnnotate(bool)));
    Wire(m_annotateButton, SIGNAL(SignalMenuSelected(QToolButton*,QPoint)), this, SLOT(SlotAnnotateMenu(QToolButton*,QPoint)));

    m_recordingsButton = new ZbToolButton(ui.toolBar, iconSize, QIcon(QStringLiteral(":/Images/Resources/videocamera.png")), true);
    m_recordingsButton->setObjectName(QStringLiteral("recordingsButton"));
    m_recordingsButtonAction = ui.toolBar->insertWidget(m_annotateButtonAction, m_recordingsButton);
    m_recordingsButton->setToolTip(tr("Recordings"));
    m_recordingsButtonAction->setVisible(false);
    m_recordingsButtonAction->setEnabled(false);
    Wire(m_recordingsButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionRecordings(bool)));
    Wire(m_recordingsButton, SIGNAL(SignalMenuSelected(QToolButton*,QPoint)), this, SLOT(SlotRecordMenu(QToolButton*,QPoint)));

    m_voicemailButton = new ZbToolButton(ui.toolBar, iconSize, QIcon(QStringLiteral(":/Images/Resources/mailbox_empty.png")), false);
    m_voicemailButton->setObjectName(QStringLiteral("voicemailButton"));
    m_voicemailButtonAction = ui.toolBar->addWidget(m_voicemailButton);
    m_voicemailButtonAction->setVisible(false);
    m_voicemailButtonAction->setEnabled(false);
    Wire(m_voicemailButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionVoicemail(bool)));
    Wire(m_voicemailButton, SIGNAL(SignalMenuSelected(QToolButton*,QPoint)), this, SLOT(SlotVoiceMailMenu(QToolButton*,QPoint)));
}

void kn4::ConnectFormActions()
{
    Wire(ui.actionShortcut, SIGNAL(triggered()), this, SLOT(SlotActionShortcut()));
    Wire(ui.actionSpeakerPhone, SIGNAL(triggered()), this, SLOT(SlotActionSpeakerPhone()));
    UpdateVoipAction();
    DisableSipAction();
    Wire(ui.actionEnableSip, SIGNAL(triggered()), this, SLOT(SlotActionEnableSip()));
    Wire(ui.actionEnableVoip, SIGNAL(triggered()), this, SLOT(SlotActionEnableVoip()));
    Wire(ui.actionAudioWizard, SIGNAL(triggered()), this, SLOT(SlotActionAudioWizard()));
    CreateAnnotationAndWhiteboard();
    const struct
    {
        QAction* action;
        const char* slot;
    } rows[] = {
        {ui.actionFiles, SLOT(SlotActionFiles())},
        {ui.actionWhatsNew, SLOT(SlotActionWhatsNew())},
        {ui.actionShowSending, SLOT(SlotActionShowSending())},
        {ui.actionLoadPresenterModule, SLOT(SlotActionLoadPresenterModule())},
        {ui.actionSupport, SLOT(SlotActionSupport())},
        {ui.actionSystemInfo, SLOT(SlotActionSystemInfo())},
        {ui.actionCallInfo, SLOT(SlotActionCallInfo())},
        {ui.actionExit, SLOT(SlotActionExit())},
        {ui.actionValidateAccount, SLOT(SlotActionValidateAccount())},
        {ui.actionDockFloatOnTop, SLOT(SlotActionDockFloatOnTop())},
        {ui.actionDockFloat, SLOT(SlotActionDockFloat())},
        {ui.actionDockRight, SLOT(SlotActionDockRight())},
        {ui.actionDockLeft, SLOT(SlotActionDockLeft())},
        {ui.actionStartPresentation, SLOT(SlotActionStartPresentation())},
        {ui.actionViewPresentation, SLOT(SlotActionViewPresentation())},
        {ui.actionPausePresentation, SLOT(SlotActionPausePresentation())},
        {ui.actionDisconnectAll, SLOT(SlotActionDisconnectAll())},
        {ui.actionInvite, SLOT(SlotActionInvite())},
        {ui.actionLock, SLOT(SlotActionLock())},
        {ui.actionScale, SLOT(SlotActionScale())},
        {ui.actionHandRaise, SLOT(SlotActionHandRaise())},
        {ui.actionRemoteControl, SLOT(SlotActionRemoteControl())},
        {ui.actionShowLogWindow, SLOT(SlotActionShowLogWindow())},
        {ui.actionCheckForUpdate, SLOT(SlotActionCheckForUpdate())},
        {ui.actionPreferences, SLOT(SlotActionPreferences())},
        {ui.actionPhone, SLOT(SlotActionPhone())},
        {ui.actionPList, SLOT(SlotActionPList())},
        {ui.actionHandList, SLOT(SlotActionHandList())},
        {ui.actionTextChat, SLOT(SlotActionTextChat())},
        {ui.actionLangEnglish, SLOT(SlotActionLangEnglish())},
        {ui.actionLangPolish, SLOT(SlotActionLangPolish())},
        {ui.actionLangPortuguese, SLOT(SlotActionLangPortuguese())},
        {ui.actionLangNew, SLOT(SlotActionLangNew())},
    };
    for (const auto& row : rows)
        Wire(row.action, SIGNAL(triggered()), this, row.slot);
}

bool kn4::Wire(QObject* sender, const char* signal, QObject* receiver, const char* method, Qt::ConnectionType type)
{
    const bool made = static_cast<bool>(QObject::connect(sender, signal, receiver, method, type));
    // SIGNAL() and SLOT() put a code digit in front of the signature.
    m_wiring.push_back({sender, QMetaObject::normalizedSignature(signal + 1), receiver,
                        QMetaObject::normalizedSignature(method + 1), type, made});
    return made;
}

// ---- Frame operations

int kn4::SetUserIdleTime(int seconds)
{
    if (seconds == m_userIdleLimit)
        return 1;
    m_userIdleLimit = seconds;
    return 0;
}

HRESULT kn4::DisableSipAction()
{
    if (ui.actionEnableSip)
        ui.actionEnableSip->setEnabled(false);
    return E_FAIL;
}

int kn4::DisconnectStateEvents()
{
    ZbStateEngine* engine = ZbStateEngine::Instance();
    ZbEvent* events = engine ? engine->Event() : nullptr;
    if (!events)
        return 0;
    int undone = 0;
    for (const WiredConnection& c : m_wiring) {
        if (c.sender != events || !c.made)
            continue;
        const QByteArray signal = "2" + c.signal;
        const QByteArray method = "1" + c.method;
        if (QObject::disconnect(events, signal.constData(), this, method.constData()))
            ++undone;
    }
    return undone;
}

HRESULT kn4::SetAccountPromptPending()
{
    m_accountPromptPending = true;
    return S_OK;
}

HRESULT kn4::GetPlannedSessions(CPlannedSessionVector& out)
{
    // The sessions dock that holds the planned sessions is not part of the form yet.
    Q_UNUSED(out);
    return E_FAIL;
}

void kn4::UpdateVoipAction()
{
}

void kn4::CreateAnnotationAndWhiteboard()
{
}

void kn4::SendChat(const QString& callGuid, const QString& text)
{
    Q_EMIT SignalTLSendChat(callGuid, text);
}

void kn4::SendChatToModerators(const QString& text)
{
    if (ui.dockParticipants)
        ui.dockParticipants->SendChatToModerators(text);
}

void kn4::SendChatToAll(const QString& text)
{
    if (ui.dockParticipants)
        ui.dockParticipants->SendChatToEach(text);
}

void kn4::SendChatReply(const QString& callGuid, const QString& text)
{
    if (callGuid.isEmpty()) {
        if (ui.dockChat)
            ui.dockChat->AddOwnMessage(nullptr, text);
        return;
    }
    if (!QUuid::fromString(callGuid).isNull())
        SendChat(callGuid, text);
}

HRESULT kn4::ExecuteTextCommand(const QString& callerGuid, const QString& commandLine, QString* reply)
{
    // The vocabulary of text commands belongs to the call handling, which is not written yet.
    Q_UNUSED(callerGuid);
    Q_UNUSED(commandLine);
    Q_UNUSED(reply);
    return E_FAIL;
}

HRESULT kn4::SetParticipantMute(CParticipant* participant, bool muted)
{
    // Muting needs the phone and the moderation of the call handling, not written yet.
    Q_UNUSED(participant);
    Q_UNUSED(muted);
    return E_FAIL;
}

bool kn4::ShareWindow(WId window, bool share)
{
    return m_session ? m_session->SetApplicationShared(static_cast<int>(window), share) : false;
}

bool kn4::HideWindow(WId window, bool hide)
{
    return m_session ? m_session->SetApplicationHidden(static_cast<int>(window), hide) : false;
}

QSettings* kn4::GetSettings()
{
    return SettingsObject();
}

// ---- Window state

void kn4::SetScreenEdgeService(CAppBar* service)
{
    m_screenEdge = service;
}

CAppBar* kn4::ScreenEdge()
{
    if (!m_screenEdge) {
        if (!m_ownScreenEdge)
            m_ownScreenEdge = std::make_unique<CAppBar>();
        m_screenEdge = m_ownScreenEdge.get();
    }
    m_screenEdge->SetWindow(this);
    return m_screenEdge;
}

HRESULT kn4::SetDockPosition(int position)
{
    if (position != m_dockPosition) {
        m_dockPosition = position;
        SettingsSetValue(QLatin1String(kDockPositionKey), position);
    }
    m_dockedToEdge = position >= 0 && position <= 3;
    HRESULT hr = S_OK;
    CAppBar* edge = ScreenEdge();
    if (m_dockedToEdge) {
        QRect rect;
        hr = edge->Dock(position, rect);
        if (SUCCEEDED(hr) && hr != S_FALSE)
            SlotDockPosition(rect);
    } else {
        hr = edge->Release();
    }
    m_firstDockingDone = true;
    Q_EMIT SignalRestoreWindow();
    if (m_accountPromptPending) {
        m_accountPromptPending = false;
        QTimer::singleShot(kDeferMs, this, &kn4::SlotPromptForAccountInfo);
    }
    return hr;
}

HRESULT kn4::ReleaseDocking()
{
    const HRESULT hr = ScreenEdge()->Release();
    m_dockingReleased = true;
    return hr;
}

HRESULT kn4::GetDesktopGeometry(QRect& desktop, QRect& available, bool allScreens) const
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return E_FAIL;
    desktop = primary->geometry();
    available = primary->availableGeometry();
    if (allScreens) {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen == primary)
                continue;
            desktop = desktop.united(screen->geometry());
            available = available.united(screen->availableGeometry());
        }
    }
    return S_OK;
}

void kn4::SetStaysOnTop(bool onTop)
{
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void kn4::SetMinimizedState(bool minimized)
{
    if (minimized == m_hiddenToTray)
        return;
    m_hiddenToTray = minimized;
    Q_EMIT SignalIsMinimized(minimized);
}

bool kn4::MinimizeWindow()
{
    showMinimized();
    return true;
}

int kn4::RestoreFromTray()
{
    showNormal();
    return S_OK;
}

void kn4::ReportUserActivity()
{
    if (m_userIsIdle)
        Q_EMIT SignalUserIdleSeconds(false, 1);
}

void kn4::HideToTray(bool exit, bool balloon)
{
    Q_UNUSED(exit);
    Q_UNUSED(balloon);
}

void kn4::DialNumber(const QString& number, bool voice, bool data, bool remember)
{
    Q_UNUSED(number);
    Q_UNUSED(voice);
    Q_UNUSED(data);
    Q_UNUSED(remember);
}

// ---- Geometry and the event filter

bool kn4::eventFilter(QObject* watched, QEvent* event)
{
    if (!event || watched != this)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Leave:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::NonClientAreaMouseMove:
        ReportUserActivity();
        break;
    default:
        break;
    }

    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
            m_shiftHeld = event->type() == QEvent::KeyPress;
        return false;
    case QEvent::Hide:
        if (m_capturePending)
            Q_EMIT SignalCaptureRequestInternal();
        SetMinimizedState(true);
        return false;
    case QEvent::Show:
        SetMinimizedState(false);
        return false;
    case QEvent::Move: {
        auto* moved = static_cast<QMoveEvent*>(event);
        if (moved->pos() == moved->oldPos())
            return false;
        // The dock rectangle is a frame rectangle: compare the frame's position.
        if (m_dockedToEdge && m_dockRect.isValid() && pos() != m_dockRect.topLeft()) {
            move(m_dockRect.topLeft());
            event->ignore();
            return true;
        }
        if (m_dockingReleased) {
            event->ignore();
            return true;
        }
        SaveGeometry();
        return false;
    }
    case QEvent::Resize: {
        auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size() == resize->oldSize())
            return false;
        if (m_dockedToEdge && m_dockRect.isValid() && resize->size().height() != m_dockRect.height()) {
            this->resize(m_dockRect.width(), m_dockRect.height());
            event->ignore();
            return true;
        }
        SaveGeometry();
        return false;
    }
    case QEvent::WindowActivate:
        if (m_hiddenForWizard) {
            event->ignore();
            return true;
        }
        return false;
    case QEvent::WindowStateChange:
        // The annotation tool bar reports itself visible through its visibility signal.
        if (m_annotationVisible && windowState().testFlag(Qt::WindowMinimized)) {
            HideToTray(false, false);
            QTimer::singleShot(kDeferMs, this, &kn4::SlotShowAnnotationToolBar);
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}

HRESULT kn4::SaveGeometry()
{
    if (m_dockedToEdge || !isVisible())
        return E_FAIL;
    QSettings* settings = SettingsObject();
    if (!settings)
        return E_FAIL;
    settings->setValue(QLatin1String(kGeometryKey), saveGeometry());
    return S_OK;
}

HRESULT kn4::RestoreGeometry()
{
    QRect desktop, available;
    GetDesktopGeometry(desktop, available, false);
    QSettings* settings = SettingsObject();
    const QByteArray stored = settings ? settings->value(QLatin1String(kGeometryKey)).toByteArray() : QByteArray();
    if (!stored.isEmpty()) {
        restoreGeometry(stored);
        if (!frameGeometry().intersects(available))
            move(available.topLeft());
        return S_OK;
    }
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const int h = (available.bottom() - available.top()) -
                  ((client.top() - frame.top()) + (frame.bottom() - client.bottom()));
    if (h < minimumHeight())
        setMinimumHeight(h);
    if (h < height())
        resize(width(), h);
    move(available.topLeft());
    return E_FAIL;
}

void kn4::SlotScreenResized(int)
{
    QRect desktop, available;
    if (FAILED(GetDesktopGeometry(desktop, available, false)))
        return;
    const QRect frame = frameGeometry();
    const QPoint p = pos();
    int x = p.x() > available.right() ? (available.right() < frame.width() ? 0 : available.right() - frame.width())
                                      : std::max(p.x(), available.left());
    int y = p.y() > available.bottom() ? (available.bottom() < frame.height() ? 0 : available.bottom() - frame.height())
                                       : std::max(p.y(), available.top());
    if (QPoint(x, y) != p)
        move(x, y);
}

HRESULT kn4::RestoreWindow(bool force)
{
    const bool hidden = isHidden();
    if (!hidden && !force)
        return E_FAIL;
    if (hidden) {
        if (!m_dockedToEdge)
            RestoreGeometry();
        return RestoreFromTray();
    }
    const HRESULT first = RestoreFromTray();
    if (!m_dockedToEdge)
        return RestoreGeometry();
    return first;
}

int kn4::SlotRestoreWindow()
{
    if (m_hiddenForWizard)
        return 0;
    RestoreWindow(true);
    SetStaysOnTop(m_dockPosition != eDockFloat || m_annotationVisible);
    showNormal();
    activateWindow();
    return 0;
}

QStringList* kn4::RecentList()
{
    if (!m_recentDialList) {
        QSettings* settings = SettingsObject();
        m_recentDialList =
            new QStringList(settings ? settings->value(QLatin1String(kRecentDialListKey)).toStringList() : QStringList());
    }
    return m_recentDialList;
}

HRESULT kn4::AddRecentDialNumber(const QString& number)
{
    QSettings* settings = SettingsObject();
    QCompleter* completer = ui.editNumber ? ui.editNumber->completer() : nullptr;
    if (!settings || !completer)
        return E_FAIL;
    QStringList* list = RecentList();
    QAbstractItemModel* model = completer->model();
    const int rows = model->rowCount();
    if (number == QLatin1String(kClearRecentWord)) {
        list->clear();
        settings->setValue(QLatin1String(kRecentDialListKey), *list);
        model->removeRows(0, rows);
    } else if (!list->contains(number, Qt::CaseInsensitive)) {
        list->prepend(number);
        settings->setValue(QLatin1String(kRecentDialListKey), *list);
        model->insertRows(rows, 1);
        model->setData(model->index(rows, 0), number, Qt::DisplayRole);
    }
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    return S_OK;
}

HRESULT kn4::RestartAsAdministrator(const QStringList& extraArgs)
{
    // This platform has no elevation: the action is hidden and nothing can relaunch.
    Q_UNUSED(extraArgs);
    return E_FAIL;
}

void kn4::SlotActionRestartAsAdministrator()
{
    RestartAsAdministrator(QStringList());
}

void kn4::SlotDockPosition(const QRect& rect)
{
    m_dockRect = rect;
}

void kn4::SlotDockWindow()
{
    SetDockPosition(m_dockPosition);
}

void kn4::SlotActionDockLeft()
{
    SetDockPosition(eDockLeft);
}

void kn4::SlotActionDockRight()
{
    SetDockPosition(eDockRight);
}

void kn4::SlotActionDockFloat()
{
    SetDockPosition(eDockFloat);
}

void kn4::SlotActionDockFloatOnTop()
{
    SetDockPosition(eDockFloatOnTop);
}

void kn4::SlotRunningAsAdmin(bool running)
{
    m_runningAsAdmin = running;
}

void kn4::SlotSslAvailable(bool available)
{
    m_sslAvailable = available;
}

void kn4::SlotInternetAvailable(bool available)
{
    m_internetAvailable = available;
}

void kn4::SlotQuitApplication()
{
    m_quitting = true;
    delete m_tray;
    m_tray = nullptr;
    ZbState::ExitApplication(QStringLiteral("main window quit"));
}

void kn4::SlotActionExit()
{
    if (!ConfirmExit())
        return;
    Q_EMIT SignalPresenceRunning(false);
    HangUpCall();
    if (m_session)
        m_session->Disconnect();
    if (m_tray)
        m_tray->Shutdown();
    DisconnectStateEvents();
    ReleaseDocking();
    // A second left for the hang-up and the leave to go out before the loop ends.
    QTimer::singleShot(kQuitDelayMs, this, &kn4::SlotQuitApplication);
}

bool kn4::ConfirmExit()
{
    if (!IsConnected())
        return true;
    return AskYesNo(tr("Disconnect from Call and Close Application?"), nullptr, true);
}

void kn4::HangUpCall()
{
    Q_EMIT SignalTLHangUp();
}

void kn4::SlotUpdateActionsWidget(bool)
{
}

void kn4::SlotUpdateActionsWidget()
{
    SlotUpdateActionsWidget(false);
}

void kn4::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
}

void kn4::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void kn4::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

void kn4::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
}

void kn4::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}

// ---- Slots whose behaviour belongs to the call handling of the main window

void kn4::SlotNewLoginLocation(const QString&)
{
}

void kn4::SlotQueueInfo(const QString&)
{
}

void kn4::SlotWhiteboardRequestPresenter(bool)
{
}

void kn4::SlotWhiteboardPacketSend(const QByteArray&, bool)
{
}

void kn4::SlotOrvAccountInfo(const CAccountInfo&)
{
}

void kn4::SlotOrvGetSessions(bool, const CPlannedSessionVector&)
{
}

void kn4::SlotOrvPresenceEventLogin(const QString&, const QString&)
{
}

void kn4::SlotOrvLock(bool, const QString&)
{
}

void kn4::SlotOrvUnLock(bool, const QString&)
{
}

void kn4::SlotOrvVoiceParticipants(bool, const CVoiceParticipantList&)
{
}

void kn4::SlotOrvVoiceQueues(const CAccountInfo&, const CVoipQueueList&)
{
}

void kn4::SlotOrvDownloadFile(bool, const CProgressInfo&)
{
}

void kn4::SlotSelectSession(const CRecordedSession&)
{
}

void kn4::SlotJoinSession(const CRecordedSession&)
{
}

void kn4::SlotEditSession(const CRecordedSession&)
{
}

void kn4::SlotRemoveSession(const CRecordedSession&)
{
}

void kn4::SlotSelectSession(const CPlannedSession&)
{
}

void kn4::SlotJoinSession(const CPlannedSession&)
{
}

void kn4::SlotEditSession(const CPlannedSession&)
{
}

void kn4::SlotRemoveSession(const CPlannedSession&)
{
}

void kn4::SlotCrashSendComplete(const QStringList&)
{
}

void kn4::SlotCreateLocalBitmapDialog()
{
}

void kn4::SlotDestroyLocalBitmapDialog()
{
}

void kn4::SlotPlaybackStarted(bool)
{
}

void kn4::SlotRecordStarted(bool)
{
}

void kn4::SlotGuestPrompt()
{
    // Whatever the prompt's outcome, the window ends up on screen: a guest start must never
    // leave the user with nothing to look at. It comes back where the user left it; shown
    // elsewhere, that place would be saved over at the next hide.
    RestoreGeometry();
    showNormal();
    activateWindow();
}

void kn4::SlotShowHandRaiseList(bool)
{
}

void kn4::SlotHotKey(int)
{
}

void kn4::SlotBrowserDial(const QString& text)
{
    // The text itself stays out of the log: it may carry a session's access code.
    LogMessage(text == QLatin1String("qxel") ? QStringLiteral("Main window: another start asked for the window")
                                             : QStringLiteral("Main window: a dial string arrived from another start or a link"),
               LogMinimum);
    SlotDial(text);
}

void kn4::SlotCommandLineDial(const QString&)
{
}

void kn4::SlotDial(const QString& text)
{
    // "qxel" is a start without a number: it only brings the window forward.
    if (text == QLatin1String("qxel"))
        SlotRestoreWindow();
}

void kn4::SlotDialNow()
{
}

void kn4::SlotDialNumberInGui()
{
}

void kn4::SlotTuneGUI()
{
}

void kn4::SlotAddVoiceToCall()
{
}

void kn4::SlotSetupChanged()
{
}

void kn4::SlotAutoViewLocalBitmap()
{
}

void kn4::SlotShowTime()
{
}

void kn4::SlotVoipSubsystemFailure()
{
}

void kn4::SlotUpdatePlannedSessions()
{
}

void kn4::SlotActionSupport()
{
}

void kn4::SlotActionPacketCapture()
{
}

void kn4::SlotActionAudioWizard()
{
}

void kn4::SlotActionShortcut()
{
}

void kn4::SlotActionSpeakerPhone()
{
}

void kn4::SlotActionSpeakerPhoneOff()
{
}

void kn4::SlotNewSkin()
{
}

void kn4::SlotActionVoicemail(bool)
{
}

void kn4::SlotVoiceMailMenu(QToolButton*, QPoint)
{
}

void kn4::SlotRecordMenu(QToolButton*, QPoint)
{
}

void kn4::SlotAnnotateMenu(QToolButton*, QPoint)
{
}

void kn4::SlotMuteMenu(QPushButton*, QPoint)
{
}

void kn4::SlotDisconnectMenu(QPushButton*, QPoint)
{
}

void kn4::SlotPresentationMenu(QPushButton*, QPoint)
{
}

void kn4::SlotActionQueue(QAction*)
{
}

void kn4::SlotAccountProfiles(const QList<QString>&, int, bool)
{
}

void kn4::SlotAccountProfileTrigger()
{
}

void kn4::SlotNumberDoubleClicked()
{
}

void kn4::SlotTelarixPresenterInstallerCompleted(bool)
{
}

void kn4::SlotStatusBarTimer()
{
}

void kn4::SlotStatusBarMsgChanged(const QString&)
{
}

void kn4::SlotEditPlannedSession(CPlannedSession&, QWidget*)
{
}

void kn4::SlotSendStatus(const QString&, const QString&)
{
}

void kn4::SlotRecordState()
{
}

void kn4::SlotCapturingPackets(bool)
{
}

void kn4::SlotDownArrow()
{
}

void kn4::SlotFilterAutoCompletion()
{
}

void kn4::SlotCaptureRequest()
{
}

void kn4::SlotCaptureRequestInternal()
{
}

void kn4::SlotShowAnnotationToolBar()
{
}

void kn4::SlotHelpPanel(EHelpPanel)
{
}

void kn4::SlotHideLocalBitmap()
{
}

void kn4::SlotTimerUpdateBitmap()
{
}

void kn4::SlotActionAddSession()
{
}

void kn4::SlotActionAcceptCall(int)
{
}

void kn4::SlotActionMute()
{
}

void kn4::SlotActionMuteAll()
{
}

void kn4::SlotActionUnMuteAll()
{
}

void kn4::on_editNumber_returnPressed()
{
}

void kn4::on_btnMute_pressed()
{
}

void kn4::on_btnAccept_pressed()
{
}

void kn4::on_btnPound_pressed()
{
}

void kn4::on_btn0_pressed()
{
}

void kn4::on_btnStar_pressed()
{
}

void kn4::on_btn9_pressed()
{
}

void kn4::on_btn8_pressed()
{
}

void kn4::on_btn7_pressed()
{
}

void kn4::on_btn6_pressed()
{
}

void kn4::on_btn5_pressed()
{
}

void kn4::on_btn4_pressed()
{
}

void kn4::on_btn3_pressed()
{
}

void kn4::on_btn2_pressed()
{
}

void kn4::on_btn1_pressed()
{
}

void kn4::on_btnDisconnect_clicked()
{
}

void kn4::on_btnDial_clicked()
{
}

void kn4::SlotSessionDockFloat(bool)
{
}

void kn4::SlotVideoDockFloat(bool)
{
}

void kn4::SlotRecordingDockFloat(bool)
{
}

void kn4::SlotActionFiles()
{
}

void kn4::SlotActionRecordings(bool)
{
}

void kn4::SlotActionSessions(bool)
{
}

void kn4::SlotActionSystemInfo()
{
}

void kn4::SlotActionCallInfo()
{
}

void kn4::SlotActionEnableVoip()
{
}

void kn4::SlotActionEnableSip()
{
}

void kn4::SlotReInitializeVoIP()
{
}


void kn4::SlotActionJoinSession()
{
}

void kn4::SlotActionHostSession()
{
}

void kn4::SlotActionInvite()
{
}

void kn4::SlotActionDisconnectAll()
{
}

void kn4::SlotActionDisconnect()
{
}

void kn4::SlotAnnotationVisible(bool)
{
}

void kn4::SlotActionAnnotate(bool)
{
}

void kn4::SlotActionValidateAccount()
{
}

void kn4::SlotActionPausePresentation()
{
}

void kn4::SlotActionStartPresentation()
{
}

void kn4::SlotActionStartStopPresentation()
{
}

void kn4::SlotActionStopPresentation()
{
}

void kn4::SlotActionChooseApps()
{
}

void kn4::SlotActionViewPresentation()
{
}

void kn4::SlotActionLock()
{
}

void kn4::SlotActionScale()
{
}

void kn4::SlotActionHandRaise()
{
}

void kn4::SlotActionRemoteControl()
{
}

void kn4::SlotActionCheckForUpdate()
{
}

void kn4::SlotActionPreferences()
{
}

void kn4::SlotActionConfigureProxy()
{
}

void kn4::SlotActionShowLogWindow()
{
    if (!m_logWindow)
        return;
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void kn4::SlotActionShowSessions()
{
}

void kn4::SlotActionShowVideos()
{
}

void kn4::SlotActionShowRecordings()
{
}

void kn4::SlotActionPhone()
{
}

void kn4::SlotActionPList()
{
}

void kn4::SlotActionHandList()
{
}

void kn4::SlotActionTextChat()
{
}

void kn4::SlotActionLoadPresenterModule()
{
}

void kn4::SlotActionWhatsNew()
{
}

void kn4::SlotActionShowSending()
{
}

void kn4::SlotVoipMail(int, int)
{
}

void kn4::SlotVoipConnected(int, bool, bool)
{
}

void kn4::SlotVoipDisconnected(int, bool)
{
}

void kn4::SlotVoipOutRinging(int)
{
}

void kn4::SlotVoipOutBlocked(int)
{
}

void kn4::SlotVoipInRinging(int, bool, const QString&, const QString&, const QString&, const QString&)
{
}

void kn4::SlotVoipRecvText(int, const QString&)
{
}

void kn4::SlotVoipRecvUrl(int, const QString&)
{
}

void kn4::SlotVoipMicMuteChanged(bool)
{
}

void kn4::SlotVoipMicGainChanged(int)
{
}

void kn4::SlotVoipSetMicGain(int)
{
}

void kn4::SlotVoipSpeakerGainChanged(int)
{
}

void kn4::SlotVoipSetSpeakerGain(int)
{
}

void kn4::SlotTLMyStatusPresenter(bool, bool, bool)
{
}

void kn4::SlotTLPresentationVisible(bool, bool)
{
}

void kn4::SlotTLPresentationInformation(bool, bool, bool, bool)
{
}

void kn4::SlotTLLockStatus(bool)
{
}

void kn4::SlotTLIncoming(const QString&, const QString&)
{
}

void kn4::SlotTLResolving()
{
}

void kn4::SlotTLConnecting()
{
}

void kn4::SlotTLConnected(const QString&, bool)
{
}

void kn4::SlotTLDisconnected()
{
}

void kn4::SlotTLPresentationRequested(const QString&, bool)
{
}

void kn4::SlotTLControlRequested(const QString&, bool)
{
}

void kn4::SlotTLMediaRequested(const QString&, zbuint32, bool)
{
}

void kn4::SlotTLPresentationGranted(const QString&, bool)
{
}

void kn4::SlotTLControlGranted(const QString&, bool)
{
}

void kn4::SlotTLMediaGranted(const QString&, zbuint32, bool)
{
}

void kn4::SlotTLRateControl(zbuint32)
{
}

void kn4::SlotTLParticipantLeave(const QString&)
{
}

void kn4::SlotTLServerCommandReceived(const QString&, bool)
{
}

void kn4::SlotTLClientCommandReceived(const QString&, const QString&, bool)
{
}

void kn4::SlotTLChatReceived(const QString&, const QString&, bool)
{
}

void kn4::SlotTLWhiteboardDataReceived(const QString&, const QByteArray&, bool)
{
}

void kn4::SlotShowHelp_ParticipantList()
{
}

void kn4::SlotShowHelp_SessionButton()
{
}

void kn4::SlotHideHelp()
{
}

void kn4::SlotCheckUserIdle()
{
}

void kn4::SlotUserIdleSeconds(bool, zbuint32)
{
}

void kn4::SlotConnectedData(bool, bool, bool)
{
}

void kn4::SlotConnectedVoip(bool, bool, bool)
{
}

void kn4::SlotConnectedCall(bool)
{
}

void kn4::SlotSessionAccessCode(const QString&)
{
}

void kn4::SlotSessionTitle(const QString&)
{
}

void kn4::SlotSessionDialInNumbers(const QString&, const QString&)
{
}

void kn4::SlotUnrecognizedMedia()
{
}

void kn4::SlotCorruptMedia(const QString&)
{
}

void kn4::SlotReBootRequired(const QString&)
{
}

void kn4::SlotDriverDisabled(const QString&)
{
}

void kn4::SlotDriverNotFound(const QString&)
{
}

void kn4::SlotUsingDriver(bool)
{
}

void kn4::SlotLocalBitmap(const QImage&)
{
}

void kn4::SlotTryCloseWindow()
{
}

void kn4::SlotChatReset()
{
}

void kn4::SlotActionLangEnglish()
{
}

void kn4::SlotActionLangPortuguese()
{
}

void kn4::SlotActionLangPolish()
{
}

void kn4::SlotActionLangNew()
{
}

void kn4::SlotActionAccountSetup()
{
}

void kn4::SlotPromptForAccountInfo()
{
}

void kn4::SlotTLActiveSession(EAccountType, bool, bool, bool, bool, bool, bool, bool, bool, ESpeed)
{
}

void kn4::SlotTLConnectionFailed(EKn4Result, const QString&)
{
}

void kn4::SlotTLParticipantEnter(const QString&, const QString&, ZB::ETerminalType, const QString&)
{
}
