// The main window's place on screen: docking to a screen edge, geometry, the event filter, the
// tray state, the recent-number list and the way out of the program.

#include "app/kn4.h"
#include "app/helpbubble.h"
#include "annotation/annotationtoolbar.h"
#include "foundation/utils.h"
#include "app/phoneport.h"
#include "app/useridle.h"
#include "foundation/log.h"
#include "foundation/scriptrunner.h"
#include "voip/incomingdialog.h"

#include "app/zbstate.h"
#include "app/zbsystemtray.h"
#include "foundation/appbar.h"
#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "foundation/windowfit.h"
#include "foundation/zbbuttons.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "platform/x11hotkeys.h"
#include "session/handraisedock.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "sessions/recorddialog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <optional>
#include <QSettings>
#include <QTimer>
#include <QDialog>
#include <QPointer>
#include <algorithm>
#include <functional>

namespace {

constexpr char kGeometryKey[] = "mem_geometry";
constexpr char kRecentDialListKey[] = "dockKnphoneRecentDialList";
constexpr char kDockPositionKey[] = "pref_dockPostition";
constexpr char kClearRecentWord[] = "clear";

} // namespace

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
    SetStaysOnTopInPlace(this, onTop);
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
    SetTrayState(false, false, false);
    return S_OK;
}

int kn4::HideWindowToTray(bool exit, bool balloon)
{
    Q_UNUSED(exit);
    Q_UNUSED(balloon);
    if (!m_hiddenToTray) {
        m_hiddenByTray = true;
        hide();
    }
    return 1;
}

int kn4::ClearMinimizedState(bool force)
{
    if (!m_hiddenToTray && !force)
        return 1;
    SetMinimizedState(false);
    m_hiddenByTray = false;
    return 0;
}

HRESULT kn4::SetTrayState(bool minimize, bool exit, bool balloon)
{
    if (minimize) {
        HideWindowToTray(exit, balloon);
    } else if (!m_hiddenForDialog) {
        // A wizard that hid the window brings it back itself when it ends.
        ClearMinimizedState(false);
        showNormal();
        activateWindow();
    }
    return E_FAIL;
}

void kn4::ReportUserActivity()
{
    if (m_userIsIdle)
        Q_EMIT SignalUserIdleSeconds(false, 1);
}

void kn4::HideToTray(bool exit, bool balloon)
{
    SetTrayState(true, exit, balloon);
}

void kn4::MinimizeToTray(bool force)
{
    if (force || isVisible())
        HideToTray(false, false);
}

bool kn4::eventFilter(QObject* watched, QEvent* event)
{
    // During a phone call the number field's keys, and the keys no control of the window took,
    // are the dial pad's (the number field belongs to the phone dock).
    if (event && (watched == ui.editNumber || watched == this) && event->type() == QEvent::KeyPress && m_phone
        && m_phone->IsCallConnected(-1) && ui.dockPhone->HandleDialKey(static_cast<QKeyEvent*>(event)))
        return true;
    // The status line is cut to the status bar's width anew when that changes.
    if (event && watched == ui.statusBar && event->type() == QEvent::Resize) {
        if (!m_statusLineShown.isEmpty())
            SlotShowTime();
        return false;
    }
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
        // No one sees the status line now (ScheduleShowTime).
        if (m_clockTimer)
            m_clockTimer->stop();
        return false;
    case QEvent::Show:
        SetMinimizedState(false);
        KeepColumnWhole();
        // The status line did not change while hidden or minimised (ScheduleShowTime).
        SlotShowTime();
        return false;
    case QEvent::LayoutRequest:
        KeepColumnWhole();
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
        // A window manager raises the window it activates, and the activation of a window just
        // shown comes only once it is mapped: the annotation tool window, which this window
        // overlaps, is put back on top each time.
        if (m_annotationVisible && m_annotationToolbar)
            m_annotationToolbar->RaiseAboveBoard();
        return false;
    case QEvent::WindowStateChange:
        // The annotation tool bar reports itself visible through its visibility signal.
        if (m_annotationVisible && windowState().testFlag(Qt::WindowMinimized)) {
            HideToTray(false, false);
            QTimer::singleShot(kDeferMs, this, &kn4::SlotShowAnnotationToolBar);
            event->ignore();
            return true;
        }
        // Minimised, the status line stops; back, it is shown anew (ScheduleShowTime).
        SlotShowTime();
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
        // A hidden window whose place has not changed since it was last shown keeps that place
        // only in the widget: the native window still counts its position as the window
        // manager's choice, and is placed anew when it is shown (on the top-left corner, or in
        // the middle of the screen). The place is given to the native window as the user's.
        if (isHidden()) {
            if (QWindow* handle = windowHandle())
                handle->setGeometry(geometry());
        }
        if (!frameGeometry().intersects(available))
            MoveFrameTo(this, available.topLeft());
        return S_OK;
    }
    // The frame, not the window, fills the free area's height and stands at its corner: before
    // the window is first shown the frame is the one the window manager gives other windows.
    const QMargins frame = FrameMarginsOf(this);
    const int h = available.bottom() - available.top() - frame.top() - frame.bottom();
    if (h < minimumHeight())
        setMinimumHeight(h);
    if (h < height())
        resize(width(), h);
    MoveFrameTo(this, available.topLeft());
    return E_FAIL;
}

void kn4::KeepColumnWhole()
{
    // Below the height its shown docks need, the column squeezes them: the phone dock keeps its
    // own height at the top, so its last keys and the microphone's slider came to lie under the
    // dock that follows. The window grows to what they need, as far as its screen has room; its
    // least height stays the one the form gives while the docks need less.
    QLayout* frameLayout = layout();
    if (!frameLayout || m_dockedToEdge)
        return;
    const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!on)
        return;
    const QMargins frame = FrameMarginsOf(this);
    const int room = on->availableGeometry().height() - frame.top() - frame.bottom();
    const int need = std::max(frameLayout->totalMinimumSize().height(), baseSize().height());
    const int least = std::min(need, room);
    if (least != minimumHeight())
        setMinimumHeight(least);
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
    if (m_dockedToEdge)
        hide();
    else
        MinimizeToTray(false);
    DisconnectStateEvents();
    ReleaseDocking();
    // A second left for the hang-up and the leave to go out before the loop ends.
    QTimer::singleShot(m_quitDelayMs, this, &kn4::SlotQuitApplication);
}

bool kn4::ConfirmExit()
{
    return Logout(tr("Disconnect from Call and Close Application?"), true);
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
    if (event->type() == QEvent::LanguageChange && m_recorder)
        m_recorder->RetranslateUi();
    QWidget::changeEvent(event);
}

void kn4::SlotShowHandRaiseList(bool available)
{
    if (available == m_handListAvailable)
        return;
    m_handListAvailable = available;
    ui.dockHandRaise->setVisible(available);
}

namespace {

// Runs an action once, after the watched window has been hidden or destroyed (once the event
// loop is back), unless the context has gone meanwhile.
class RetryOnHide : public QObject
{
public:
    RetryOnHide(QWidget* watched, QObject* context, std::function<void()> action)
        : QObject(watched), m_context(context), m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }
    ~RetryOnHide() override
    {
        if (m_context && m_action)
            QTimer::singleShot(0, m_context.data(), std::move(m_action));
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            deleteLater();
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_action;
};

} // namespace

bool kn4::HasKeyboardFocus() const
{
    // The server's answer where there is one: Qt keeps its active window for a while after the
    // focus went to another program.
    bool asked = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QWindow* handle = window->isVisible() ? window->windowHandle() : nullptr;
        if (!handle)
            continue;
        const std::optional<bool> focused = platform::X11HasInputFocus(handle->winId());
        if (focused && *focused)
            return true;
        asked = asked || focused.has_value();
    }
    return !asked && QApplication::activeWindow() != nullptr;
}

void kn4::SlotHotKey(int key)
{
    if (key == 4) {
        // Shift+F1 answers a ringing call, or hangs up. The key is grabbed from every program
        // and is passed on to the one in front, where it is often "help": a session is left
        // by a press made there only once the user says so.
        const bool pressedElsewhere = !HasKeyboardFocus();
        SlotRestoreWindow();
        ShowPhoneDock(true);
        if (m_phone && m_phone->IsIncomingCall() && !m_phone->IsCallConnected(-1)) {
            SlotActionAcceptCall(GetIncomingCallDialog()->GetCallId());
            return;
        }
        if (m_dataConnected && pressedElsewhere
            && !AskYesNo(tr("Shift+F1 was pressed in another program. Leave the session?"), EnterAnswers::No, this))
            return;
        SlotActionDisconnect();
        return;
    }
    if (key == 1) {
        // Option+Esc: the desktop's sound settings.
        ZB::ShowAudioControlPanel();
        return;
    }
    if (key == 2) {
        TakeBackControl();
        return;
    }
    if (key == 5) {
        if (m_phone && m_phone->IsCallConnected(-1))
            TransferCall();
        else
            OpenQuickAccessPage();
        return;
    }
    // F1 brings the number field up, ready for a code (the clipboard's, when it holds one).
    if (key != 0)
        return;
    // F1 on the window in front hides it. Whether it is in front is the server's answer when
    // there is one: Qt's lags behind, and a window minimised just before the key would hide
    // instead of coming back.
    const QWindow* handle = windowHandle();
    const std::optional<bool> focused = handle ? platform::X11HasInputFocus(handle->winId()) : std::optional<bool>(false);
    if (!m_hiddenToTray && (focused ? *focused : isActiveWindow() && !isMinimized())) {
        HideToTray(false, false);
        return;
    }
    SlotRestoreWindow();
    ShowPhoneDock(false);
    ZbStateEngine* engine = ZbStateEngine::Instance();
    if (!engine || !engine->IsBusy()) {
        ui.editNumber->setReadOnly(false);
        const QString clip = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text().trimmed() : QString();
        QString number, display;
        if (m_session && !clip.isEmpty() && SUCCEEDED(m_session->ParseAccessCode(clip, number, display, true))
            && !number.isEmpty())
            ui.editNumber->setText(display);
    }
    ShowPhoneDock(true);
}

bool kn4::TakeBackControl()
{
    // Shift+Esc is the local user's way out of a remote control they granted: control goes
    // back to the own call. Nothing when nobody else holds it.
    if (!m_session || !m_session->someoneHasControl() || m_session->iHaveControl())
        return false;
    return SUCCEEDED(m_session->GrantControl(m_session->ownCallGuid(), true));
}

namespace {

constexpr int kHelpBubbleMs = 10000;
constexpr int kHelpBubbleShows = 3;

// Counts one more showing of a first-run help bubble; true while it should still be shown.
bool CountHelpBubble(const QString& key)
{
    const int shown = SettingsGetInt(key, 0, false) + 1;
    SettingsSetValue(key, shown);
    return shown <= kHelpBubbleShows;
}

} // namespace

void kn4::ShowHelpBubble(QWidget* widget)
{
    if (!widget || widget->whatsThis().isEmpty())
        return;
    SlotHideHelp();
    // The hint stands above every window, as a tool tip does: over a box that waits for an
    // answer it covered the box's title and first words. It comes once no box waits.
    QPointer<QWidget> anchor(widget);
    WhenNoBoxWaits(this, [this, anchor] {
        if (!anchor)
            return;
        // Nor over a dialog of the program's (Preferences after a first start): it covered the
        // dialog's buttons and pointed at a button behind it. It comes once the dialog has closed.
        if (QWidget* dialog = OpenDialogOverTheWindow()) {
            new RetryOnHide(dialog, this, [this, anchor] {
                if (anchor)
                    ShowHelpBubble(anchor);
            });
            return;
        }
        SlotHideHelp();
        m_helpBubble = new HelpBubble(anchor->whatsThis(), anchor, kHelpBubbleMs);
        m_helpBubble->show();
    });
}

QWidget* kn4::OpenDialogOverTheWindow() const
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != this && top->isVisible() && !top->isMinimized() && qobject_cast<QDialog*>(top))
            return top;
    }
    return nullptr;
}

void kn4::SlotShowHelp_ParticipantList()
{
    if (!m_account.host)
        return;
    ZbStateEngine* engine = ZbStateEngine::Instance();
    const bool data = engine && engine->IsConnected(1);
    const bool call = m_phone && m_phone->IsCallConnected(-1);
    if (!data && !call)
        return;
    if (CountHelpBubble(QStringLiteral("count_hostData")))
        ShowHelpBubble(ui.dockParticipants);
}

void kn4::SlotShowHelp_SessionButton()
{
    if (CountHelpBubble(QStringLiteral("count_sessionButton")))
        ShowHelpBubble(m_sessionsButton);
}

void kn4::SlotHideHelp()
{
    if (m_helpBubble)
        m_helpBubble->close();
}

void kn4::SlotCheckUserIdle()
{
    const qint64 idle = m_idleSource ? m_idleSource() : UserIdleSecondsOfDisplay();
    const bool isIdle = idle >= 0 && m_userIdleLimit > 0 && idle >= m_userIdleLimit;
    ScheduleIdleCheck(idle, idle < 0 ? m_userIsIdle : isIdle);
    if (idle < 0)
        return;
    if (isIdle != m_userIsIdle)
        Q_EMIT SignalUserIdleSeconds(isIdle, zbuint32(idle));
}

void kn4::ScheduleIdleCheck(qint64 idle, bool userIdle)
{
    const bool current = m_idleSource || UserIdleSecondsAreCurrent();
    // Nothing will ever answer, or there is no limit to reach and no idle state to leave.
    if ((idle < 0 && !m_idleSource && UserIdleSecondsUnavailable()) || (m_userIdleLimit <= 0 && !userIdle)) {
        m_idleTimer.stop();
        return;
    }
    // The idle time grows no faster than the clock: a user at the keyboard cannot reach the
    // limit before the rest of it has passed, and the next look waits that long. A user found
    // idle is looked at often, to see the return at once, and so is an answer that is one look
    // old (the desktop's over D-Bus).
    qint64 delay = kIdleCheckMs;
    if (current && idle >= 0 && !userIdle && idle < m_userIdleLimit)
        delay = std::clamp<qint64>((m_userIdleLimit - idle) * 1000, kIdleCheckMs, kLongestIdleCheckMs);
    m_idleTimer.start(int(delay));
}

void kn4::SlotUserIdleSeconds(bool idle, zbuint32 seconds)
{
    if (idle == m_userIsIdle)
        return;
    m_userIsIdle = idle;
    m_idleSecondsReported = int(seconds);
    if (idle)
        LogMessage(QStringLiteral("User has been IDLE for %2 seconds").arg(seconds), LogMinimum);
    else
        LogMessage(QStringLiteral("User is no longer IDLE."), LogMinimum);
    const bool atKeyboard = !idle;
    SetRegister(atKeyboard, atKeyboard);
    Q_EMIT SignalPresenceAtKeyboard(atKeyboard);
    SlotShowTime();
}

void kn4::SlotTryCloseWindow()
{
    // Only the user or the exit sequence closes the window.
}

void kn4::ShowPhoneDock(bool focusNumber)
{
    // A data-only session leaves the phone dock alone.
    ZbStateEngine* engine = ZbStateEngine::Instance();
    if (!engine || !(engine->IsConnected(0) || engine->IsDisconnected(2)))
        return;
    ui.dockPhone->SetSuppressed(false);
    ui.dockPhone->setFocus(Qt::ShortcutFocusReason);
    if (focusNumber) {
        ui.editNumber->setReadOnly(false);
        ui.editNumber->setFocus(Qt::OtherFocusReason);
        ui.editNumber->selectAll();
    }
}

bool kn4::TypingANumber() const
{
    // The window's own focus widget, not the application's: keys typed right after F1 reach it
    // before the window manager has made the window active.
    return isVisible() && ui.dockPhone->isVisible() && focusWidget() == ui.editNumber && !ui.editNumber->isReadOnly();
}

void kn4::SlotActionPhone()
{
    const bool hide = ui.dockPhone->isVisible();
    ui.dockPhone->SetSuppressed(hide);
    // Asked for, the dock shows even where it was put away while hidden (the account's news puts
    // away an idle window's dock): lifting that alone left it hidden, and during a call the
    // button did nothing.
    if (!hide && !ui.dockPhone->isVisible())
        ui.dockPhone->show();
    if (!m_callConnected)
        ShowPhoneDock(true);
}

void kn4::SlotNumberDoubleClicked()
{
    ShowPhoneDock(true);
}
