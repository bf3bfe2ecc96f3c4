// The main window: its construction, the form, and the wiring to the components of the run. What
// the window does once wired lives in the other kn4*.cpp files, one concern each.

#include "app/kn4.h"
#include "app/logwindowhooks.h"
#include "capture/portalcontrol.h"

#include "api/logwindowservices.h"
#include "api/orv.h"
#include "api/orvsetup.h"
#include "net/zbconnection.h"
#include "app/knapp.h"
#include "app/phoneport.h"
#include "voip/dialogvoiptuner.h"
#include "app/themeicons.h"
#include "foundation/menubarfit.h"
#include "foundation/accessibility.h"
#include "app/zbstate.h"
#include "foundation/zbstateengine.h"
#include "app/zbsystemtray.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "sessions/recordingdocks.h"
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
#include <QBuffer>
#include <QCheckBox>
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

// Set by the first window constructed and cleared by that same window's destructor, so a second
// window does not replace the one that Instance() returns.
kn4* g_mainWindow = nullptr;
// Chosen or created by the kn4 constructor and deleted by the destructor through m_session, which
// clears this pointer first.
TelarixClient* g_sessionClient = nullptr;
// Holds a client between UseSessionClient() and the next window's constructor, which moves it to
// g_sessionClient and empties this again, so one hand-over serves one window.
TelarixClient* g_nextSessionClient = nullptr;
LogWindow* g_logWindow = nullptr;

constexpr int kFirstClockMs = 300;

// The picture is the one the control shows, from the icon theme: the resource of that name is
// only the stand-in the theme replaces, and a hint that showed it pointed at no button the user
// could see. It goes into the text itself, as the text's own resources know no theme.
QString whatsThisText(const char* icon, const QString& text)
{
    // The array is declared before the buffer that writes into it, so it outlives the buffer. The
    // picture ends up as base64 text inside the img tag, and the text follows it unescaped, which
    // is why callers can pass markup such as <b>. Both values go into one arg() call: a "%1"
    // inside the text is then left as it is and not taken for a placeholder.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ThemePixmap(QLatin1String(icon), QSize(20, 20)).save(&buffer, "PNG");
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" height=20 width=20>&nbsp;%2")
        .arg(QLatin1String(png.toBase64()), text);
}

} // namespace

// Works on its inputs alone, without settings or widgets; Initialize gathers them and carries out
// the result. The guest prompt excludes the rest. A guest edition without host account, dial or
// stored dial gets the prompt and no docking; a stored dial of "555" is enough to dock instead,
// yet does not set commandLineDial, which looks at in.dial. A host account without a user name and
// with at most one argument docks and asks for the account.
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

namespace {

// The roster's way back into the window: its own status to the others, chat to every
// participant or the moderators, and the local microphone that a voice record may change.
class RosterWindowLink : public IRosterMainWindow
{
public:
    // Keeps a reference and no ownership, so it must not be used after the window. The destructor
    // of kn4 therefore takes the link away from the roster before the children are torn down.
    explicit RosterWindowLink(kn4& window) : m_window(window) {}
    void SendMyStatus(const QString& toCallGuid) override { m_window.SendMyStatus(toCallGuid); }
    void SendChat(const QString& callGuid, const QString& text) override { m_window.SendChat(callGuid, text); }
    void GetMicMute(bool* muted) override
    {
        // A null pointer is accepted and the question is then dropped; otherwise the window writes
        // its answer straight into the caller's variable.
        if (muted)
            m_window.GetMicMute(*muted);
    }
    void SetMicMute(bool mute) override { m_window.SetMicMute(mute); }

private:
    kn4& m_window;
};

} // namespace

kn4* kn4::Instance()
{
    return g_mainWindow;
}

TelarixClient* kn4::SessionClient()
{
    return g_sessionClient;
}

// Sets the texts that belong to the buttons made in ConnectToolButtons, which calls this once they
// exist. Each button is tested first, so a call without them does no harm. The what's-this text is
// built anew as a whole, since the picture is embedded in it.
void kn4::RetranslateToolButtons()
{
    if (m_sessionsButton) {
        SetToolTipAndName(m_sessionsButton,
                          tr("Cycle through <b>My Sessions</b>, <b>How-to Videos</b> and <b>My Recordings</b>"));
        m_sessionsButton->setWhatsThis(whatsThisText(":/Images/Resources/recycle.png",
                                                     tr("Click on this button to cycle through <b>My Sessions</b>, "
                                                        "<b>How-to Videos</b> and <b>My Recordings</b>")));
    }
    if (m_annotateButton)
        SetToolTipAndName(m_annotateButton, tr("Annotate"));
    if (m_recordingsButton)
        SetToolTipAndName(m_recordingsButton, tr("Recordings"));
    // "Voicemail" until the voice mail box reports its messages.
    if (m_voicemailButton)
        SetToolTipAndName(m_voicemailButton, VoicemailTip());
}

// Takes effect in the next kn4 constructor and must come before it. The window then owns the
// client: its destructor deletes it, so the caller must not.
void kn4::UseSessionClient(TelarixClient* client)
{
    g_nextSessionClient = client;
}

// Sets up the services the window lives on: tray, log window, presenter, session client, version
// providers and message handler. The form does not exist yet, as ui is filled by setupUi() in
// Initialize, so nothing here may touch a ui member. Instances that already exist are taken over
// instead of being created twice.
kn4::kn4(knApp* application)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint)
{
    registerMainWindowResources();
    // The tray registers itself as the instance, so the new object is not kept here but fetched
    // through Instance() on the next line, the same way as one that existed before.
    if (!ZbSystemTray::Instance())
        new ZbSystemTray(this);
    m_tray = ZbSystemTray::Instance();
    m_application = application;
    // The application object is the screen-edge service of the run.
    if (application)
        m_screenEdge = application;
    // Made before the log window, which receives the services in its constructor. Without an Orv
    // object m_logServices is passed on as it stands and no upload reporter is set.
    if (Orv* orv = Orv::Instance()) {
        m_logServices = new LogWindowServices(*orv, MainWindowLogHooks(this), this);
        ZbProgressBar::SetUploadReporter(m_logServices);
    }
    if (!g_logWindow)
        g_logWindow = new LogWindow(this, m_logServices);
    m_logWindow = g_logWindow;
    m_presenter = TelarixPresenter::Instance();
    if (!m_presenter)
        m_presenter = new TelarixPresenter();
    // The order of preference is a client handed over by UseSessionClient(), then the one already
    // in use, then a new one. Whichever it is, m_session and g_sessionClient point to the same
    // object afterwards.
    if (g_nextSessionClient) {
        g_sessionClient = g_nextSessionClient;
        g_nextSessionClient = nullptr;
    }
    if (!g_sessionClient)
        g_sessionClient = new TelarixClient(this, Orv::Instance(), ZbStateEngine::Instance());
    m_session = g_sessionClient;
    {
        // The client keeps this handler, and its lifetime is not tied to the window by the
        // capture. The QPointer turns null when the window is destroyed, so a late refusal is
        // ignored instead of calling into a dead object.
        QPointer<kn4> self(this);
        m_session->SetControlRefusedHandler([self](const QString& call, TelarixClient::ControlRefusal why) {
            if (self)
                self->TellControlUnavailable(call, why == TelarixClient::ControlRefusal::DesktopRefused);
        });
    }
    if (Orv* orv = Orv::Instance())
        m_account = orv->GetAccount();
    m_idleTimer.setObjectName(QStringLiteral("idleTimer"));
    m_hangUpTimer.setObjectName(QStringLiteral("hangUpTimer"));
    m_hangUpTimer.setSingleShot(true);
    connect(&m_hangUpTimer, &QTimer::timeout, this, &kn4::SlotHangUpWaitOver);
    InstallIconThemeFallback();
    // The program's version texts are the window's: the web-service requests, the user agent
    // of every connection and the "version" option ask it from here on.
    OrvSetup::SetVersionProvider(&kn4::GetVersion);
    ZbConnection::SetVersionProvider(&kn4::GetVersion);
    ZbState::SetVersionTextProvider(&kn4::GetVersionText);
    m_statusBarTimer.setObjectName(QStringLiteral("statusBarTimer"));
    if (!g_mainWindow)
        g_mainWindow = this;
    SetMainWindowWidget(this);
    CreateJoinDialogs();
    // The flag tells the destructor that there is a handler to remove.
    InstallQtMessageHandler();
    m_qtHandlerInstalled = true;
    // The engine's event object must exist before Initialize connects to it.
    if (ZbStateEngine* engine = ZbStateEngine::Instance())
        engine->Start();
}

// Takes things down against the order of their use: tools first, while session, presenter and form
// still exist, then the session client, the presenter, the log window and last the services the
// log window was given. Child widgets go after this body, in the base class, so whatever they
// could still call must be detached here.
kn4::~kn4()
{
    if (m_qtHandlerInstalled)
        RemoveQtMessageHandler();
    DestroyAnnotationTools();
    DestroySessionTools();
    if (m_application)
        m_application->ClearMainWindow();
    delete m_recentDialList;
    m_recentDialList = nullptr;
    delete m_voicemailButtonAction;
    m_voicemailButtonAction = nullptr;
    delete m_statusLabel;
    m_statusLabel = nullptr;
    // Cleared before the delete further down, so SessionClient() does not hand out a pointer to an
    // object that is being destroyed. The log window's global below follows the same pattern.
    if (m_session == g_sessionClient)
        g_sessionClient = nullptr;
    // Undoes the client's half of the link made in Initialize; the roster's half follows. Both
    // have to go before the client is deleted and before the m_rosterAccess member is destroyed
    // after this body.
    if (m_session)
        m_session->SetRoster(nullptr);
    // The roster (a child widget) outlives this body; it must not reach the session or the
    // window's link while the children are torn down.
    if (ui.dockParticipants) {
        ui.dockParticipants->SetSessionClient(nullptr);
        ui.dockParticipants->SetMainWindow(nullptr);
    }
    delete m_session;
    m_session = nullptr;
    delete m_presenter;
    m_presenter = nullptr;
    if (m_logWindow == g_logWindow)
        g_logWindow = nullptr;
    delete m_logWindow;
    m_logWindow = nullptr;
    // Taken back when it is this window's own object, as the progress bars would otherwise keep a
    // pointer to deleted services. A reporter set by someone else in the meantime stays.
    if (ZbProgressBar::UploadReporter() == m_logServices)
        ZbProgressBar::SetUploadReporter(nullptr);
    delete m_logServices;
    m_logServices = nullptr;
    // The tray goes with the window's children unless the final quit deleted it already.
    m_tray = nullptr;
    m_screenEdge = nullptr;
    Pref::Clear();
    // The three providers were set in the constructor and are process-wide, so they are withdrawn
    // with the window that set them.
    OrvSetup::SetVersionProvider(nullptr);
    ZbConnection::SetVersionProvider(nullptr);
    ZbState::SetVersionTextProvider(nullptr);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    SetMainWindowWidget(nullptr);
}

// Builds the form and connects it to the parts of the run, then sets the first state and decides
// how the window starts. Meant for one call after the constructor: connections are not made
// unique, so a second call would connect long-lived senders such as Orv twice and run their slots
// twice. The order matters throughout: setupUi() comes before anything that uses ui, type
// registration before the session wiring, and the wiring before the calls that make other objects
// report. The result is 0 on the single way out.
int kn4::Initialize(const QString& dial, const QStringList& args, bool restarted)
{
    Q_UNUSED(restarted);
    QFont windowFont = font();
    windowFont.setPointSize(11);
    setFont(windowFont);

    ui.setupUi(this);
    KeepMenuTitlesInView(ui.menuBar);
    CreateSessionTools();
    if (m_application)
        m_application->SetMainWindow(this);

    QCoreApplication::setOrganizationName(QStringLiteral("Zorbeth"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("telarix.example"));
    QCoreApplication::setApplicationName(QStringLiteral("KN4"));
    // With a limit of 0 Qt's global cache keeps no pixmaps, so a picture is produced again each
    // time it is asked for.
    QPixmapCache::setCacheLimit(0);

    // Two names in the session client's queued signals that the application's type registration
    // does not carry: without them those two events would never arrive.
    qRegisterMetaType<EAccountType>("EAccountType");
    qRegisterMetaType<ZB::ETerminalType>("ZB::ETerminalType");

    // Queued connections store copies of the arguments in an event, so the slots run later from
    // the window's event loop and not inside Orv's call. The argument types have to be registered
    // meta types for that.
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
    // Sets the check mark without running SlotActionScale: that slot is connected to triggered(),
    // which setChecked() does not emit.
    ui.actionScale->setChecked(Pref::GetBool(QStringLiteral("pref_scale"), false));

    if (CanRestartAsAdministrator())
        Wire(ui.actionRunAsAdmin, SIGNAL(triggered()), this, SLOT(SlotActionRestartAsAdministrator()));
    else
        ui.actionRunAsAdmin->setVisible(false);

    InitNumberField(ui.editNumber);
    ReadVoiceGains();
    Wire(ui.editNumber, SIGNAL(SignalDoubleClick()), this, SLOT(SlotNumberDoubleClicked()));
    Wire(ui.editNumber, SIGNAL(SignalDownArrow()), this, SLOT(SlotDownArrow()));
    Wire(ui.editNumber, SIGNAL(SignalFilterAutoCompletion()), this, SLOT(SlotFilterAutoCompletion()));

    m_actionsWidget = new ZbActionsWidget(ui.centralWidget);
    ui.vboxLayout->insertWidget(0, m_actionsWidget, 0, Qt::AlignTop);
    // indexOf() gives -1 when the phone dock is not in this layout, and itemAt(-1) gives null, so
    // the alignment is then left out. The lookup follows the insertion above, which shifts the
    // positions by one.
    if (QLayoutItem* phone = ui.vboxLayout->itemAt(ui.vboxLayout->indexOf(ui.dockPhone)))
        phone->setAlignment(Qt::AlignTop | Qt::AlignAbsolute);

    ConnectToolButtons();

    ui.actionSpeakerPhone->setCheckable(true);
    ui.actionSpeakerPhone->setVisible(false);
    ui.actionFiles->setVisible(false);

    Wire(this, SIGNAL(SignalUserIdleSeconds(bool,zbuint32)), this, SLOT(SlotUserIdleSeconds(bool,zbuint32)), Qt::QueuedConnection);
    Wire(&m_idleTimer, SIGNAL(timeout()), this, SLOT(SlotCheckUserIdle()), Qt::QueuedConnection);
    // The limit falls back to 900 when the preference is not set. SetUserIdleTime starts the timer
    // for a new limit above 0; the start below also covers a limit of 0 or an unchanged one, so
    // the idle check runs in each case.
    SetUserIdleTime(SettingsGetInt(QStringLiteral("pref_userIdleTime"), 900, true));
    m_idleTimer.start(kIdleCheckMs);

    Wire(&m_statusBarTimer, SIGNAL(timeout()), this, SLOT(SlotStatusBarTimer()), Qt::QueuedConnection);
    // Published on the capture thread: read here on the window's own loop.
    connect(m_session, &TelarixClient::SignalSharedStreamChanged, this, &kn4::SlotSharedMonitorChanged,
            Qt::QueuedConnection);

    // A permanent widget stands at the right of the status bar and is not covered by temporary
    // messages. It starts hidden, and the destructor deletes it explicitly.
    m_statusLabel = new QLabel(this);
    ui.statusBar->addPermanentWidget(m_statusLabel, 0);
    m_statusLabel->setFrameStyle(0);
    m_statusLabel->setLineWidth(0);
    m_statusLabel->hide();
    ui.statusBar->show();
    ui.statusBar->installEventFilter(this);
    Wire(ui.statusBar, SIGNAL(messageChanged(QString)), this, SLOT(SlotStatusBarMsgChanged(QString)));

    // The view is attached before the session client and the window are handed to the roster, so
    // the list is in place when either of them starts to use it.
    ui.dockParticipants->hide();
    ui.dockParticipants->AttachView(ui.listParticipants);
    // The session client and the roster know each other: the client marks presenters and
    // moderators in the rows, the roster reads the local user's rights for the own row.
    m_rosterAccess = std::make_unique<SessionRosterAccess>(ui.dockParticipants);
    // The window owns both link objects through unique_ptr members, while the client and the
    // roster receive plain pointers. Replacing either object means handing over the new pointer as
    // well.
    m_rosterWindow = std::make_unique<RosterWindowLink>(*this);
    if (m_session)
        m_session->SetRoster(m_rosterAccess.get());
    ui.dockParticipants->SetSessionClient(m_session);
    ui.dockParticipants->SetMainWindow(m_rosterWindow.get());
    // The participant menus read the local user's rights from the session client and act
    // through it (control, presentation, support) and through the window (microphones).
    for (ParticipantListView* view : {ui.listParticipants, ui.listHandRaise}) {
        view->SetSessionClient(m_session);
        view->SetHost(this);
    }
    ui.dockParticipants->setWhatsThis(whatsThisText(
        ":/Images/Resources/users3.png",
        tr("Click on a name in the <b>Participant List</b> to access advanced options such as <b>Remote "
           "Support</b>, <b>Co-Presenter</b> and <b>Remote Control</b>")));
    // A leaving participant travels in two hops of the same signal name: the window's signal
    // carries a string to the roster, the roster's carries a CParticipant pointer to the chat
    // dock. The connections that pass this pointer use the default type, which within one thread
    // runs the slot before the emission returns. Queued, the pointer would arrive later, when the
    // participant might be gone.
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
    // The form owns these widgets and the chat dock works on them from here on, so this comes
    // before the connection that lets the Enter key reach the dock.
    ui.dockChat->SetWidgets(this, ui.dockParticipants, ui.cmbChatTo, ui.browserChat, ui.editChatInput, ui.lblChat,
                            ui.btnSendChat, ui.btnScroll);
    Wire(ui.editChatInput, SIGNAL(SignalEnterPressed()), ui.dockChat, SLOT(SlotEnterPressed()));

    ui.dockHandRaise->hide();
    ui.dockHandRaise->SetWidgets(ui.listHandRaise, ui.chkAutoAccept);
    ui.dockHandRaise->SetRoster(ui.dockParticipants);

    LoadTranslatedTexts();
    ConnectFormActions();
    // The two upload actions go straight to the log window and bypass the window's slots, which is
    // why they are missing from the table in ConnectFormActions.
    Wire(ui.actionUploadLogs, SIGNAL(triggered()), m_logWindow, SLOT(SlotPressedUpload()));
    Wire(ui.actionUploadScreenShot, SIGNAL(triggered()), m_logWindow, SLOT(SlotPressedScreenshot()));

    // Screens coming, going or changing their free area pull the window back into view.
    auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { SlotScreenResized(0); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    // The helper is captured by value because it is a local variable and gone when Initialize
    // returns, while this connection lives on. Passing the window as context ends the connection
    // with the window, so the captured pointer is not used after it.
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        SlotScreenResized(0);
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { SlotScreenResized(0); });

    // A single static instance for the run, as the browser's get-URL handler is process-wide.
    Wire(&ZbMac::Instance(), SIGNAL(SignalBrowserDial(QString)), this, SLOT(SlotBrowserDial(QString)));
    // Qt's warnings reach the log only when asked for; the switch takes effect at the next start.
    SetQtMessagesToLog(SettingsGetBool(QStringLiteral("custom_debug_to_log"), false, false));
    // Without an application object, hot keys, docking reports and the presence objects are left
    // out and the window still works through its own actions.
    if (m_application) {
        WireApplication();
        CreatePresence();
    }

    Wire(this, SIGNAL(SignalSendStatus(QString,QString)), this, SLOT(SlotSendStatus(QString,QString)));
    // These are signals of the window to its own slots. The queued ones run after the emitting
    // code has returned, and on the GUI thread even if another thread emits them; the status
    // signal above runs at once when emitted on the GUI thread.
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
            // Signal and slot are matched by text when the program runs, so a misspelt or
            // mismatched row compiles and shows as a connection that was not made, recorded by
            // Wire(). InitializeLater() follows the loop so that what the event object reports
            // afterwards finds its slots.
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

    // From here on the slots are called as plain functions to bring the finished form into its
    // first state. They rely on the form, its translated texts and the tool buttons made above.
    ResetSessionInfo();
    BuildLanguageMenu();
    SlotTuneGUI();
    SlotNewSkin();
    RefreshLogWindowSoon();
    SlotShowHandRaiseList(false);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("clockTimer"));
    // Single-shot: each showing of the line arms the next (ScheduleShowTime).
    m_clockTimer->setSingleShot(true);
    // Armed for the very moment the shown second or minute changes: a coarse timer may come
    // early and show the old one.
    m_clockTimer->setTimerType(Qt::PreciseTimer);
    Wire(m_clockTimer, SIGNAL(timeout()), this, SLOT(SlotShowTime()));
    m_clockTimer->start(kFirstClockMs);

    // The window filters its own events and those of the number field, in addition to the status
    // bar's from above, so the same eventFilter() serves different objects and has to look at the
    // watched one.
    installEventFilter(this);
    ui.editNumber->installEventFilter(this);
    qt_set_sequence_auto_mnemonic(true);
    setUnifiedTitleAndToolBarOnMac(true);

    // macOS mounts disk images under /Volumes, so a path such as
    // "/Volumes/KN4/KN4.app/Contents/MacOS/KN4" means the program was started without being
    // copied, while one under "/Applications" passes without the message.
    const QString program = QDir::fromNativeSeparators(QCoreApplication::applicationFilePath());
    if (program.startsWith(QStringLiteral("/Volumes/"), Qt::CaseInsensitive))
        ShowErrorDialog(tr("Only limited features are available when running the client directly from the DMG file."),
                        this, true);

    // Comes after the engine's signals were connected, so that media errors found before the
    // window existed can still reach its slots.
    if (ZbStateEngine* engine = ZbStateEngine::Instance())
        engine->ReEmitMediaErrors();

    UpdatePresenterModuleAction();

    m_dockPosition = eDockFloat;

    // Gathers what DecideStartup looks at. The guest flag keeps its default when there is no skin,
    // and the account is the one the constructor took from Orv.
    StartupInputs inputs;
    inputs.storedDial = ZbState::DialString();
    if (Skin* skin = Skin::Instance())
        inputs.guestEdition = skin->Current().bGuest;
    inputs.userName = Pref::GetText(QStringLiteral("pref_acctUsername"), true);
    inputs.hostAccount = m_account.host;
    inputs.dial = dial;
    inputs.args = args;
    const StartupDecision decision = DecideStartup(inputs);
    // Prompt and docking are put off by kDeferMs, so they run from the event loop after Initialize
    // has returned, with the window completely set up. DecideStartup sets either guestPrompt or
    // dock, so one of the two timers is started.
    if (decision.guestPrompt)
        QTimer::singleShot(kDeferMs, this, &kn4::SlotGuestPrompt);
    if (decision.dock)
        QTimer::singleShot(kDeferMs, this, &kn4::SlotDockWindow);
    if (decision.accountPrompt)
        SetAccountPromptPending();
    // Without a user name there is no account to validate, so no account information will come
    // from the web service: the stored guest account is all there is, and dials need not wait.
    if (Orv* orv = Orv::Instance(); orv && !orv->HasAccount())
        QTimer::singleShot(0, this, [this] {
            // Both conditions are looked at again when the timer fires, as the event loop has run
            // in between: Orv may be gone, and account information that came in the meantime must
            // not be overwritten by the stored guest account.
            if (Orv* o = Orv::Instance(); o && !m_accountInfoReceived)
                SlotOrvAccountInfo(o->GetAccount());
        });
    // The dial from the command line is handed on at the very end of the wiring, because it sets
    // off work that answers through the signals connected above.
    if (decision.commandLineDial)
        SlotCommandLineDial(dial);

    ui.sliderMic->setEnabled(false);
    ui.sliderSpeaker->setEnabled(false);
    return 0;
}

// Text from another start of the program goes to SlotBrowserDial, the slot that also takes the
// browser's dial on macOS, so both sources are treated alike. Initialize calls this when there is
// an application object.
void kn4::WireApplication()
{
    // The application object's close request (the desktop's quit, a termination signal) must
    // reach the exit action: without it nothing ends the run while the window exists.
    Wire(m_application, SIGNAL(messageReceived(QString)), this, SLOT(SlotBrowserDial(QString)));
    // Queued, so the window's reaction starts after the application object's own handler has
    // returned. The restore request below is treated the same way.
    Wire(m_application, SIGNAL(SignalHotKey(int)), this, SLOT(SlotHotKey(int)), Qt::QueuedConnection);
    // Direct: the docked rectangle is known before the docking call returns.
    Wire(m_application, SIGNAL(SignalDockPosition(QRect)), this, SLOT(SlotDockPosition(QRect)), Qt::DirectConnection);
    Wire(m_application, SIGNAL(SignalKn4Exit()), this, SLOT(SlotActionExit()));
    Wire(m_application, SIGNAL(SignalKn4Restore()), this, SLOT(SlotRestoreWindow()), Qt::QueuedConnection);
}

// Connects two tables of signature texts, one for each direction. Initialize must have registered
// EAccountType and ZB::ETerminalType before: SignalActiveSession and SignalParticipantEnter carry
// them, and a queued connection with an unregistered argument type is refused by connect(). A new
// event needs one row here and a slot whose arguments match the signal's.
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
    // Here the window is the sender and the client the receiver, the reverse of the loop above.
    // Queued commands are carried out in the order they were emitted, but the directly connected
    // hang-up below does not wait behind them.
    for (const auto& pair : commands)
        Wire(this, pair[0], m_session, pair[1], Qt::QueuedConnection);

    // Signal to signal: the window emits its own SignalMyStatusPresenter whenever the client emits
    // this one, so listeners can connect to the window without knowing the client.
    Wire(m_session, SIGNAL(SEventMyStatusPresenter(bool,bool,bool)), this, SIGNAL(SignalMyStatusPresenter(bool,bool,bool)));
    // The one direct connection into the client: the hang-up has happened when the emission returns.
    Wire(this, SIGNAL(SignalTLHangUp()), m_session, SLOT(SlotHangUp()), Qt::DirectConnection);
}

// Changes the phone the window and the session client work with. The phone already in use is left
// alone, as connecting it again would run each slot twice. Null takes the phone away: the old one
// is disconnected, the client is told, and no new connections are made. The window does not delete
// the old phone.
void kn4::SetPhone(PhonePort* phone)
{
    if (m_phone == phone)
        return;
    // The two null arguments stand for any signal and any slot, so the old phone loses its whole
    // list of connections to this window in one call, however many are added below.
    if (m_phone)
        disconnect(m_phone, nullptr, this, nullptr);
    m_phone = phone;
    if (m_session)
        m_session->SetPhone(phone);
    if (!phone)
        return;
    Wire(phone, SIGNAL(SignalVoipConnected(int,bool,bool)), this, SLOT(SlotVoipConnected(int,bool,bool)));
    Wire(phone, SIGNAL(SignalVoipDisconnected(int,bool)), this, SLOT(SlotVoipDisconnected(int,bool)));
    Wire(phone, SIGNAL(SignalVoipOutRinging(int)), this, SLOT(SlotVoipOutRinging(int)));
    Wire(phone, SIGNAL(SignalVoipOutBlocked(int)), this, SLOT(SlotVoipOutBlocked(int)));
    // Queued, unlike its neighbours: the slot runs after the phone code that reported the failure
    // has returned, so it does not act on the phone in the middle of that call.
    Wire(phone, SIGNAL(SignalVoipSubsystemFailure()), this, SLOT(SlotVoipSubsystemFailure()), Qt::QueuedConnection);
    Wire(phone, SIGNAL(SignalVoipAudioLost(bool)), this, SLOT(SlotVoipAudioLost(bool)));
    Wire(phone, SIGNAL(SignalVoipMail(int,int)), this, SLOT(SlotVoipMail(int,int)));
    Wire(phone, SIGNAL(SignalVoipMicMuteChanged(bool)), this, SLOT(SlotVoipMicMuteChanged(bool)));
    Wire(phone, SIGNAL(SignalVoipInRinging(int,bool,QString,QString,QString,QString)), this,
         SLOT(SlotVoipInRinging(int,bool,QString,QString,QString,QString)));
    Wire(phone, SIGNAL(SignalVoipRecvText(int,QString)), this, SLOT(SlotVoipRecvText(int,QString)));
    Wire(phone, SIGNAL(SignalVoipRecvUrl(int,QString)), this, SLOT(SlotVoipRecvUrl(int,QString)));
    Wire(phone, SIGNAL(SignalVoipMicGainChanged(int)), this, SLOT(SlotVoipMicGainChanged(int)));
    Wire(phone, SIGNAL(SignalVoipSpeakerGainChanged(int)), this, SLOT(SlotVoipSpeakerGainChanged(int)));
    Wire(phone, SIGNAL(SignalVoipDialRefused(QString)), this, SLOT(SlotVoipDialRefused(QString)));
}

// Prepares a number field with the last dialled number and the recent ones as suggestions.
// RecentList() is dereferenced unchecked and must return a list. The field is the completer's
// parent, so the completer is deleted with the field.
void kn4::InitNumberField(QLineEdit* field)
{
    field->setText(SettingsGetText(QStringLiteral("pref_tlLastnumber"), QString(), false));
    auto* completer = new ZbCompleter(*RecentList(), field);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    field->setCompleter(completer);
}

// Creates the tool bar buttons that the form does not contain, places them among the form's
// actions and connects them and the docks they belong to. It needs the form, and the order of
// insertion fixes the order on the bar. The texts come last, from RetranslateToolButtons.
void kn4::ConnectToolButtons()
{
    const QSize iconSize = ui.toolBar->iconSize();

    ui.listSessions->setSortingEnabled(true);
    m_sessionsButton = new ZbToolButton(ui.toolBar, iconSize, ThemeIcon(QStringLiteral(":/Images/Resources/recycle.png")), false);
    m_sessionsButton->setObjectName(QStringLiteral("sessionsButton"));
    // The action returned by insertWidget() is kept beside the button because a widget on a tool
    // bar is shown and hidden through its action; calling hide() or show() on the button itself
    // does not work there.
    m_sessionsButtonAction = ui.toolBar->insertWidget(ui.actionCallInfo, m_sessionsButton);
    Wire(m_sessionsButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionSessions(bool)));
    ui.dockSessions->setWhatsThis(
        whatsThisText(":/Images/Resources/recycle.png", tr("Click on a Session to access advanced options")));
    Wire(ui.dockSessions, SIGNAL(SignalHelpPanel(EHelpPanel)), this, SLOT(SlotHelpPanel(EHelpPanel)));
    // Queued, so the slot runs once Qt has finished floating or docking the panel, when its
    // geometry can be changed without disturbing the move. The other two docks do the same.
    Wire(ui.dockSessions, SIGNAL(topLevelChanged(bool)), this, SLOT(SlotSessionDockFloat(bool)), Qt::QueuedConnection);

    InitializeRecordings();
    ui.dockVideos->setWhatsThis(
        whatsThisText(":/Images/Resources/movie.png", tr("Click on a How-to Video to access advanced options")));
    Wire(ui.dockVideos, SIGNAL(SignalHelpPanel(EHelpPanel)), this, SLOT(SlotHelpPanel(EHelpPanel)), Qt::QueuedConnection);
    Wire(ui.dockVideos, SIGNAL(topLevelChanged(bool)), this, SLOT(SlotVideoDockFloat(bool)), Qt::QueuedConnection);

    ui.dockRecordings->setWhatsThis(
        whatsThisText(":/Images/Resources/movie.png", tr("Click on a Recording to access advanced options")));
    Wire(ui.dockRecordings, SIGNAL(SignalHelpPanel(EHelpPanel)), this, SLOT(SlotHelpPanel(EHelpPanel)));
    Wire(ui.dockRecordings, SIGNAL(topLevelChanged(bool)), this, SLOT(SlotRecordingDockFloat(bool)),
         Qt::QueuedConnection);

    ui.dockPhone->hide();
    SlotActionShowSessions();

    // A menu in the menu bar is hidden through its menuAction(); hiding the QMenu itself would
    // just close the popup.
    ui.menuQueues->menuAction()->setVisible(false);
    Wire(ui.menuQueues, SIGNAL(triggered(QAction*)), this, SLOT(SlotActionQueue(QAction*)));

    const Skin* skin = Skin::Instance();
    // Without a validated account the flag is false whatever the rest says. With one, the skin's
    // whiteboard or m_account.st is enough, and with no skin m_account.st decides alone. The flag
    // is worked out once, when the button is made, so a later change of account or skin does not
    // pass through here.
    const bool annotateMenu = m_account.validated && ((skin && skin->Current().bWhiteboard) || m_account.st);
    m_annotateButton = new ZbToolButton(ui.toolBar, iconSize, ThemeIcon(QStringLiteral(":/Images/Resources/monitor_brush2.png")),
                                        annotateMenu);
    m_annotateButton->setObjectName(QStringLiteral("annotateButton"));
    m_annotateButtonAction = ui.toolBar->insertWidget(ui.actionTextChat, m_annotateButton);
    m_annotateButtonAction->setVisible(true);
    m_annotateButtonAction->setEnabled(true);
    Wire(m_annotateButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionAnnotate(bool)));
    Wire(m_annotateButton, SIGNAL(SignalMenuSelected(QToolButton*,QPoint)), this, SLOT(SlotAnnotateMenu(QToolButton*,QPoint)));

    m_recordingsButton = new ZbToolButton(ui.toolBar, iconSize, ThemeIcon(QStringLiteral(":/Images/Resources/videocamera.png")), true);
    m_recordingsButton->setObjectName(QStringLiteral("recordingsButton"));
    // Inserted before the annotate action, which therefore has to exist already. The bar then
    // reads recordings, annotate, text chat.
    m_recordingsButtonAction = ui.toolBar->insertWidget(m_annotateButtonAction, m_recordingsButton);
    m_recordingsButtonAction->setVisible(false);
    m_recordingsButtonAction->setEnabled(false);
    Wire(m_recordingsButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionRecordings(bool)));
    Wire(m_recordingsButton, SIGNAL(SignalMenuSelected(QToolButton*,QPoint)), this, SLOT(SlotRecordMenu(QToolButton*,QPoint)));

    m_voicemailButton = new ZbToolButton(ui.toolBar, iconSize, ThemeIcon(QStringLiteral(":/Images/Resources/mailbox_empty.png")), false);
    m_voicemailButton->setObjectName(QStringLiteral("voicemailButton"));
    m_voicemailButtonAction = ui.toolBar->addWidget(m_voicemailButton);
    // Starts hidden and disabled, like the recordings button, until other code turns the action
    // on. The button and its connections exist from the start, so that switching needs no further
    // wiring.
    m_voicemailButtonAction->setVisible(false);
    m_voicemailButtonAction->setEnabled(false);
    Wire(m_voicemailButton, SIGNAL(SignalTriggered(bool)), this, SLOT(SlotActionVoicemail(bool)));
    Wire(m_voicemailButton, SIGNAL(SignalMenuSelected(QToolButton*,QPoint)), this, SLOT(SlotVoiceMailMenu(QToolButton*,QPoint)));
    RetranslateToolButtons();

    // Some of the tool bar's tasks (Files, Call Info) are in no menu: Tab reaches every button,
    // top to bottom as they stand. Qt gives the buttons it makes for a tool bar no focus.
    QWidget* previous = nullptr;
    // Links the buttons in pairs: for A, B and C the calls are (A, B) and (B, C). An action
    // without a widget is skipped and leaves previous untouched, so its neighbours are linked to
    // each other and the chain does not break.
    for (QAction* action : ui.toolBar->actions()) {
        QWidget* button = ui.toolBar->widgetForAction(action);
        if (!button)
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
}

// Connects the form's actions to the window's slots. The signal is written as triggered() without
// its bool, so a slot that needs the check state has to ask the action. Initialize calls this
// after setupUi(), as the table below copies the action pointers and would otherwise hold unset
// ones.
void kn4::ConnectFormActions()
{
    Wire(ui.actionShortcut, SIGNAL(triggered()), this, SLOT(SlotActionShortcut()));
    Wire(ui.actionSpeakerPhone, SIGNAL(triggered()), this, SLOT(SlotActionSpeakerPhone()));
    Wire(ui.dockPhone, SIGNAL(SignalPressDialPadKey(QChar)), this, SLOT(SlotPressDialPadKey(QChar)));
    UpdateVoipAction();
    // Disabled before its slot is connected below; a disabled action cannot be triggered by the
    // user, so the slot stays quiet until something enables it.
    DisableSipAction();
    Wire(ui.actionEnableSip, SIGNAL(triggered()), this, SLOT(SlotActionEnableSip()));
    Wire(ui.actionEnableVoip, SIGNAL(triggered()), this, SLOT(SlotActionEnableVoip()));
    Wire(ui.actionAudioWizard, SIGNAL(triggered()), this, SLOT(SlotActionAudioWizard()));
    CreateAnnotationAndWhiteboard();
    CreateSupportDialogs();
    // One row for each plain action. An entry added to the form needs a row here and a slot
    // without arguments; the slot's name is checked when the program runs, not by the compiler.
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

// Makes a connection and keeps a record of it, whether or not it succeeded. SIGNAL(timeout()) is
// the text "2timeout()", so signal + 1 leaves "timeout()". Normalizing turns "Foo(const QString
// &)" into "Foo(QString)", so records compare equal however the signature was typed. The result
// tells whether Qt accepted the connection.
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
    // An unchanged limit gives 1 and leaves the running timer in its rhythm; a new one gives 0.
    // Going from 900 to 300 restarts the timer with a full interval, while setting 0 on a stopped
    // timer does not start it.
    if (seconds == m_userIdleLimit)
        return 1;
    m_userIdleLimit = seconds;
    // The next look was timed for the old limit.
    if (m_idleTimer.isActive() || seconds > 0)
        m_idleTimer.start(kIdleCheckMs);
    return 0;
}

HRESULT kn4::DisableSipAction()
{
    if (ui.actionEnableSip)
        ui.actionEnableSip->setEnabled(false);
    return E_FAIL;
}

// Ends the window's connections to the engine's event object and returns how many were undone, 0
// without an engine or event object. It goes by the records of Wire(), so a connection made with a
// bare connect() is not found. The records stay, but a second call finds nothing left to
// disconnect and does not count them again.
int kn4::DisconnectStateEvents()
{
    ZbStateEngine* engine = ZbStateEngine::Instance();
    ZbEvent* events = engine ? engine->Event() : nullptr;
    if (!events)
        return 0;
    int undone = 0;
    for (const WiredConnection& c : m_wiring) {
        // Other senders are passed over, and so are rows that were refused when they were made, as
        // there is nothing to undo for them.
        if (c.sender != events || !c.made)
            continue;
        // Puts back the code digits that Wire() cut off, as the text form of disconnect() expects
        // them: "SignalConnectedCall(bool)" becomes "2SignalConnectedCall(bool)", and a slot gets
        // a "1".
        const QByteArray signal = "2" + c.signal;
        const QByteArray method = "1" + c.method;
        if (QObject::disconnect(events, signal.constData(), this, method.constData()))
            ++undone;
    }
    return undone;
}

// Sets a flag and opens nothing, so Initialize can call it while the window is still being set up.
// The prompt itself is left to the code that reads the flag.
HRESULT kn4::SetAccountPromptPending()
{
    m_accountPromptPending = true;
    return S_OK;
}

void kn4::UpdateVoipAction()
{
}

