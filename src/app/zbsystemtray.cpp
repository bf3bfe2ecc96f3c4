/*
 * Runs the tray icon with its menu and balloons, and passes menu choices on to the main window.
 * The constructor builds the icon, the actions and the Host submenu; ConnectMainWindow then
 * attaches the window, whose signals decide which entries are shown or enabled and which icon is
 * used. The action slots do nothing while there is no window, and change no menu entries
 * themselves: those follow when the window signals its new state. Messages go out as balloons, or
 * as a box on a desktop without a tray, and m_pendingUpdate records whether the latest one
 * announced an update.
 */
#include "app/zbsystemtray.h"

#include "app/kn4.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "tools/updater.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>

namespace {

// The first tray built registers itself here and only that one clears it, so a second tray neither
// replaces nor removes it. Null before the first is built and after it is destroyed.
ZbSystemTray* g_tray = nullptr;

constexpr char kIconIdle[] = "zorbeth-new-logo.png";
constexpr char kIconDesktop[] = "kn4agentred.png";
constexpr char kIconApplications[] = "kn4agentredapp.png";

// Balloon durations: ordinary news stays 15 s, a new version 30 s.
constexpr int kMessageSeconds = 15;
constexpr int kUpdateMessageSeconds = 30;

} // namespace

ZbSystemTray* ZbSystemTray::Instance()
{
    return g_tray;
}

ZbSystemTray::ZbSystemTray(QWidget* parent)
    : QWidget(parent)
{
    if (!g_tray)
        g_tray = this;
    m_trayIcon = new QSystemTrayIcon(this);
    m_contextMenu = new QMenu(this);
    m_trayIcon->setToolTip(QStringLiteral("KN4"));
    // Needs m_trayIcon, and comes before show() because Qt warns when an icon is shown without an
    // image.
    setIconName(QLatin1String(kIconIdle));
    m_trayIcon->setContextMenu(m_contextMenu);
    // Platforms without windows (offscreen) have no tray, and Qt's icon complains there.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("offscreen")))
        m_trayIcon->show();
    connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, &ZbSystemTray::messageClicked);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &ZbSystemTray::iconActivated);

    // QT_TR_NOOP only marks the text for the translators and leaves it as it is; addAction does
    // the translating, so that it can be done again in another language.
    m_hideAction = addAction(QT_TR_NOOP("&Hide"), &ZbSystemTray::slotActionHide);
    m_showAction = addAction(QT_TR_NOOP("S&how"), &ZbSystemTray::slotActionShow);
    m_joinAction = addAction(QT_TR_NOOP("&Join"), &ZbSystemTray::slotActionJoin);
    m_disconnectSelfAction = addAction(QT_TR_NOOP("Disconnect Myself"), &ZbSystemTray::slotActionDisconnectSelf);
    m_disconnectAllAction = addAction(QT_TR_NOOP("Disconnect All"), &ZbSystemTray::slotActionDisconnectAll);
    m_annotateAction = addAction(QT_TR_NOOP("&Annotate"), &ZbSystemTray::slotActionAnnotate);
    m_startPresentationAction =
        addAction(QT_TR_NOOP("&Start Presentation"), &ZbSystemTray::slotActionPresentationStart);
    m_pausePresentationAction =
        addAction(QT_TR_NOOP("&Pause Presentation"), &ZbSystemTray::slotActionPresentationPause);
    m_resumePresentationAction =
        addAction(QT_TR_NOOP("&Resume Presentation"), &ZbSystemTray::slotActionPresentationResume);
    m_quitAction = addAction(QT_TR_NOOP("&Quit"), &ZbSystemTray::slotActionExit);

    // Owned by the tray so that it goes with it.
    m_hostMenu = new QMenu(tr("&Host..."), this);
    // The submenu is filled each time it is about to open, so it lists the sessions the window
    // knows at that moment.
    connect(m_hostMenu, &QMenu::aboutToShow, this, &ZbSystemTray::slotActionHostMenu);

    m_contextMenu->addAction(m_hideAction);
    m_contextMenu->addAction(m_showAction);
    m_contextMenu->addAction(m_joinAction);
    m_contextMenu->addMenu(m_hostMenu);
    m_contextMenu->addAction(m_disconnectSelfAction);
    m_contextMenu->addAction(m_disconnectAllAction);
    m_contextMenu->addAction(m_annotateAction);
    m_contextMenu->addAction(m_startPresentationAction);
    m_contextMenu->addAction(m_pausePresentationAction);
    m_contextMenu->addAction(m_resumePresentationAction);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_quitAction);
}

ZbSystemTray::~ZbSystemTray()
{
    if (g_tray == this)
        g_tray = nullptr;
    // The icon goes before the menu because it refers to the menu without owning it. Both are also
    // children of this widget; deleting them here takes them off its list, so they are not deleted
    // twice.
    delete m_trayIcon;
    m_trayIcon = nullptr;
    delete m_contextMenu;
    m_contextMenu = nullptr;
}

QAction* ZbSystemTray::addAction(const char* text, void (ZbSystemTray::*slot)())
{
    auto* action = new QAction(tr(text), this);
    connect(action, &QAction::triggered, this, slot);
    // The untranslated text is kept beside its action, because changeEvent needs it as the key for
    // the next translation.
    m_actionTexts.append({action, text});
    return action;
}

void ZbSystemTray::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        for (const auto& [action, text] : std::as_const(m_actionTexts))
            action->setText(tr(text));
        // The Host submenu was not made by addAction and so is not in m_actionTexts; its title has
        // to be renewed separately.
        m_hostMenu->setTitle(tr("&Host..."));
    }
    QWidget::changeEvent(event);
}

void ZbSystemTray::setIconName(const QString& name)
{
    m_iconName = name;
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/Images/Resources/") + name));
}

// Expects a window that is not null, and one call for each window: a second call would connect the
// slots again and run them twice for every signal.
int ZbSystemTray::ConnectMainWindow(kn4* window)
{
    // Set before the slots are called below, because slotKn4ConnectedCall reads the moderator and
    // presenter state through it.
    m_window = window;
    connect(window, &kn4::SignalIsMinimized, this, &ZbSystemTray::slotKn4IsMinimized);
    connect(window, &kn4::SignalConnectedCall, this, &ZbSystemTray::slotKn4ConnectedCall);
    // The slot has two overloads, and the one with three arguments is chosen because it carries
    // whether the desktop is presented; the shorter one passes false for that.
    connect(window, &kn4::SignalMyStatusPresenter, this,
            qOverload<bool, bool, bool>(&ZbSystemTray::slotKn4MyStatusPresenter));
    connect(window, &kn4::SignalAccountValidation, this, &ZbSystemTray::slotKn4AccountValidation);
    // Signals report only later changes, so the present state is applied by hand. Without this
    // both Hide and Show would be visible until the window was first minimised or restored.
    slotKn4IsMinimized(window->IsMinimized());
    slotKn4ConnectedCall(window->IsConnected());
    return 0;
}

// Cuts the icon off from its clicks and its menu and then hides it. The objects stay until the
// destructor, so m_trayIcon can still be used after this.
void ZbSystemTray::Shutdown()
{
    disconnect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, &ZbSystemTray::messageClicked);
    disconnect(m_trayIcon, &QSystemTrayIcon::activated, this, &ZbSystemTray::iconActivated);
    m_trayIcon->setContextMenu(nullptr);
    m_trayIcon->hide();
}

int ZbSystemTray::ShowMessage(QSystemTrayIcon::MessageIcon icon, int seconds, const QString& title,
                              const QString& text)
{
    // Logged first, so the text is on record whether it appears as a balloon or as a box.
    LogMessage(QStringLiteral("%1: %2").arg(title, text), LogMinimum);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // showMessage takes milliseconds: 15 seconds become 15000.
        m_trayIcon->showMessage(title, text, icon, seconds * 1000);
        return 0;
    }
    // No tray on this desktop: the message must still reach the user, as a box (which answers by
    // itself in the dialogs' test mode). Calls, queues and the session report through here as
    // often as the network says: one box at a time, and none runs a loop of its own.
    OpenTitledNetworkBox(QStringLiteral("tray-message"), QMessageBox::Information, title, text, this);
    return 0;
}

void ZbSystemTray::ShowInfoMessage(const QString& title, const QString& text)
{
    // Cleared because messageClicked does not learn which balloon was clicked: with the flag left
    // from an earlier update message, a click on this news would open the update dialog.
    m_pendingUpdate = false;
    ShowMessage(QSystemTrayIcon::Information, kMessageSeconds, title, text);
}

void ZbSystemTray::ShowCriticalMessage(const QString& title, const QString& text)
{
    m_pendingUpdate = false;
    ShowMessage(QSystemTrayIcon::Critical, kMessageSeconds, title, text);
}

void ZbSystemTray::ShowNewUpdateMessage(const QString& title, const QString& text)
{
    // A click on this balloon announces the update again.
    m_pendingUpdate = true;
    ShowMessage(QSystemTrayIcon::Information, kUpdateMessageSeconds, title, text);
}

void ZbSystemTray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click counts, and only while the window is visible: it is brought to the front
    // here, whereas a hidden one is left to the Show entry.
    if (reason != QSystemTrayIcon::Trigger || !m_window || !m_window->isVisible())
        return;
    m_window->raise();
    m_window->activateWindow();
}

void ZbSystemTray::messageClicked()
{
    // A click on the update balloon brings the update dialog back.
    if (m_pendingUpdate) {
        LogMessage(QStringLiteral("Update: announced from the tray"), LogAll);
        if (ZbUpdater* updater = ZbUpdater::Instance())
            updater->AnnounceUpdate();
    }
}

void ZbSystemTray::slotKn4IsMinimized(bool bIsMinimized)
{
    // The two are set as opposites, so exactly one of Hide and Show is offered.
    m_showAction->setVisible(bIsMinimized);
    m_hideAction->setVisible(!bIsMinimized);
}

void ZbSystemTray::slotKn4ConnectedCall(bool bConnected)
{
    m_disconnectSelfAction->setEnabled(bConnected);
    // Ending the call for everybody takes both a call and a moderator; a participant who is no
    // moderator can only disconnect himself.
    m_disconnectAllAction->setEnabled(bConnected && m_window && m_window->IsModerator());
    m_joinAction->setEnabled(!bConnected);
    m_hostMenu->setEnabled(!bConnected);
    // The presentation entries depend on the moderator state as well, so they are worked out again
    // whenever the call starts or ends.
    if (m_window)
        slotKn4MyStatusPresenter(m_window->IsPresenter(), m_window->IsPresenting(), false);
}

void ZbSystemTray::slotKn4AccountValidation(bool, bool bCanHost)
{
    m_hostMenu->setEnabled(bCanHost);
}

// At most one of the three entries is visible. A moderator who is not the presenter sees Start; a
// presenter sees Pause while presenting and Resume otherwise; anybody else sees none. The icon
// follows bIsPresenting alone, and the desktop flag matters only while that is true.
void ZbSystemTray::slotKn4MyStatusPresenter(bool bIsPresenter, bool bIsPresenting, bool bIAmPresentingDesktop)
{
    const bool moderator = m_window && m_window->IsModerator();
    m_startPresentationAction->setVisible(moderator && !bIsPresenter);
    m_pausePresentationAction->setVisible(bIsPresenter && bIsPresenting);
    m_resumePresentationAction->setVisible(bIsPresenter && !bIsPresenting);
    if (!bIsPresenting)
        setIconName(QLatin1String(kIconIdle));
    else
        setIconName(QLatin1String(bIAmPresentingDesktop ? kIconDesktop : kIconApplications));
}

void ZbSystemTray::slotKn4MyStatusPresenter(bool bIsPresenter, bool bIsPresenting)
{
    slotKn4MyStatusPresenter(bIsPresenter, bIsPresenting, false);
}

void ZbSystemTray::slotActionShow()
{
    if (m_window)
        m_window->SlotRestoreWindow();
}

void ZbSystemTray::slotActionHide()
{
    if (m_window)
        m_window->MinimizeWindow();
}

void ZbSystemTray::slotActionExit()
{
    if (m_window)
        m_window->SlotActionExit();
}

void ZbSystemTray::slotActionJoin()
{
    if (m_window)
        m_window->SlotActionJoinSession();
}

void ZbSystemTray::slotActionHostMenu()
{
    // Stays empty without a window, and the submenu then opens with no entries.
    CPlannedSessionVector sessions;
    if (m_window)
        m_window->GetPlannedSessions(sessions);
    // The actions below have the menu as their parent, so clear() also deletes those of the last
    // opening.
    m_hostMenu->clear();
    // Counts the entries shown, not the sessions: one without a name is skipped and uses up no
    // number.
    int n = 1;
    for (const CPlannedSession& session : sessions) {
        if (session.name.isEmpty())
            continue;
        // Entries 1 to 8 carry their digit as the keyboard accelerator.
        const QString format = n + 1 <= 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2");
        // With the name "Weekly", n = 8 gives "&8 Weekly" and n = 9 gives "9 Weekly".
        auto* action = new QAction(format.arg(n).arg(session.name), m_hostMenu);
        // The access code travels with the action, so slotActionHostSession needs no look-up in a
        // session list that may have changed since.
        action->setData(session.accessCode);
        connect(action, &QAction::triggered, this, &ZbSystemTray::slotActionHostSession);
        m_hostMenu->addAction(action);
        ++n;
    }
}

void ZbSystemTray::slotActionHostSession()
{
    // sender() is set only while a signal is being delivered; a direct call gets null and returns
    // without dialling.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !m_window)
        return;
    m_window->DialNumber(action->data().toString(), true, true, true);
}

void ZbSystemTray::slotActionDisconnectSelf()
{
    if (m_window)
        m_window->SlotActionDisconnect();
}

void ZbSystemTray::slotActionDisconnectAll()
{
    if (m_window)
        m_window->SlotActionDisconnectAll();
}

void ZbSystemTray::slotActionAnnotate()
{
    if (m_window)
        m_window->SlotActionAnnotate(false);
}

void ZbSystemTray::slotActionPresentationStart()
{
    if (m_window)
        m_window->SlotActionStartPresentation();
}

void ZbSystemTray::slotActionPresentationPause()
{
    if (m_window)
        m_window->SlotActionPausePresentation();
}

// slotKn4MyStatusPresenter offers Resume only to a presenter who is not presenting, and Pause only
// to one who is, which is why both entries can use one switching slot.
void ZbSystemTray::slotActionPresentationResume()
{
    // The main window's pause slot switches between paused and running.
    if (m_window)
        m_window->SlotActionPausePresentation();
}
