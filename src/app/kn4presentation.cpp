// Presentation, lock, recording, annotation and snapshot controls.

#include "app/kn4.h"

#include "api/orv.h"
#include "capture/portalcontrol.h"
#include "foundation/log.h"
#include "foundation/dialogs.h"
#include "foundation/zbbuttons.h"
#include "app/phoneport.h"
#include "session/chatdock.h"
#include "session/participant.h"
#include "session/telarixclient.h"
#include "sessions/recorddialog.h"
#include "setup/setup.h"
#include "foundation/themeicons.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QMenu>
#include <QUuid>

// Builds the snapshot window once; while it exists the call does nothing, so SlotLocalBitmap can
// call this for each picture. The timer is created but not started, as SlotLocalBitmap starts it
// after showing a picture.
void kn4::SlotCreateLocalBitmapDialog()
{
    if (m_snapshotDialog)
        return;
    // The timer belongs to the main window, not to the dialog, so one may be left although the
    // dialog is gone. This removes it before a new one is made.
    SlotDestroyLocalBitmapDialog();
    m_snapshotDialog = new QDialog(this);
    m_snapshotDialog->setWindowTitle(tr("How your shared session looks on other computers"));
    // The picture of the shared screen must not show itself.
    if (m_session)
        m_session->SetApplicationHidden(static_cast<int>(m_snapshotDialog->winId()), true);
    auto* layout = new QVBoxLayout(m_snapshotDialog);
    m_snapshotLabel = new QLabel(m_snapshotDialog);
    layout->addWidget(m_snapshotLabel);
    auto* row = new QHBoxLayout;
    m_snapshotAutoView = new QCheckBox(tr("Auto View Snapshots"), m_snapshotDialog);
    // Set before the clicked connection is made, and clicked is not emitted by setChecked anyway,
    // so building the dialog requests no picture.
    m_snapshotAutoView->setChecked(true);
    auto* close = new QPushButton(tr("Close"), m_snapshotDialog);
    row->addWidget(m_snapshotAutoView);
    row->addWidget(close);
    layout->addLayout(row);
    m_snapshotTimer = new QTimer(this);
    connect(m_snapshotTimer, &QTimer::timeout, this, &kn4::SlotTimerUpdateBitmap);
    connect(m_snapshotAutoView, &QCheckBox::clicked, this, &kn4::SlotAutoViewLocalBitmap);
    connect(close, &QPushButton::clicked, this, &kn4::SlotHideLocalBitmap);
}

// Can be called at any time, also twice or before anything was created, because each pointer is
// tested or simply reset.
void kn4::SlotDestroyLocalBitmapDialog()
{
    if (m_snapshotTimer) {
        m_snapshotTimer->stop();
        delete m_snapshotTimer;
    }
    if (m_snapshotDialog) {
        m_snapshotDialog->hide();
        delete m_snapshotDialog; // the label and the check box with it
    }
    // The label and the check box died with the dialog, so their pointers must be reset too;
    // SlotTimerUpdateBitmap tests m_snapshotAutoView before using it.
    m_snapshotTimer = nullptr;
    m_snapshotDialog = nullptr;
    m_snapshotLabel = nullptr;
    m_snapshotAutoView = nullptr;
}

void kn4::SlotPlaybackStarted(bool bPlayback)
{
    PlaybackStarted(bPlayback);
}

// Reacts only to a change of state: a repeated report returns E_FAIL and writes no second chat
// line. Otherwise the result is the recorder's, or E_FAIL without one.
HRESULT kn4::PlaybackStarted(bool playback)
{
    if (playback == m_playbackRunning)
        return E_FAIL;
    m_playbackRunning = playback;
    // Once playback stops no player is in the session, so its call GUID goes back to the null
    // GUID.
    if (!playback)
        m_playerCallGuid = QUuid().toString(QUuid::WithBraces);
    if (ui.dockChat)
        ui.dockChat->DisplayMessage(QStringLiteral("{00000000-0000-0000-0001-000000000001}"),
                                    playback ? tr("Playback Started") : tr("Playback Stopped"));
    return m_recorder ? m_recorder->SlotPlayStartConfirmed(playback) : E_FAIL;
}

void kn4::SlotAutoViewLocalBitmap()
{
    if (m_session && m_session->iAmPresenter() && m_session->iAmPresenting()) {
        m_session->RequestRefresh();
        return;
    }
    ShowErrorDialog(tr("You are not presenting"), this, true);
}

// Compares the text for the current stream with the last one shown, so repeated signals cause one
// log entry and one chat line per change. No session or no stream gives an empty text.
void kn4::SlotSharedMonitorChanged()
{
    const std::optional<ZB::PortalControlTarget> stream = m_session ? m_session->SharedStream() : std::nullopt;
    QString text;
    if (stream) {
        std::vector<std::pair<QString, QRect>> screens;
        for (QScreen* screen : QGuiApplication::screens())
            screens.emplace_back(screen->name(), screen->geometry());
        text = ZB::SharedMonitorText(*stream, screens);
    }
    if (text == m_sharedMonitorText)
        return;
    // Stored before the empty test below, so the end of sharing clears the tip silently and
    // sharing the same monitor again is announced anew.
    m_sharedMonitorText = text;
    if (m_btnPausePresentation)
        m_btnPausePresentation->setToolTip(text);
    if (text.isEmpty())
        return;
    // The desktop's dialog chose the monitor, outside this program: the presenter reads here
    // which one the viewers see, in the chat's own lines and as the pause button's tip.
    LogMessage(QStringLiteral("Gui: Shared Monitor: %1").arg(text), LogMinimum);
    // The screen names come from the system, so the text is escaped to keep characters such as an
    // ampersand from being read as HTML.
    if (ui.dockChat)
        ui.dockChat->DisplayMessage(kPublicChatGuid, text.toHtmlEscaped());
}

void kn4::SlotPresentationMenu(QPushButton* pButton, QPoint pntGlobalPos)
{
    // The same test that SlotActionPausePresentation makes when the entry is chosen, so the label
    // matches the action as long as the state has not changed while the menu was open.
    const bool presenting = IsPresenting();
    RunPopupMenu(pButton, pntGlobalPos, tr("Presentation Menu"),
                 {{presenting ? m_text.pausePresentation : m_text.resumePresentation,
                   presenting ? "scroll_pause.png" : "scroll_run.png", "Alt+P", SLOT(SlotActionPausePresentation())}});
}

void kn4::SlotHideLocalBitmap()
{
    SlotDestroyLocalBitmapDialog();
}

void kn4::SlotTimerUpdateBitmap()
{
    if (m_session && m_session->iAmPresenter() && m_snapshotAutoView && m_snapshotAutoView->isChecked()
        && m_snapshotDialog && m_snapshotDialog->isVisible())
        SlotAutoViewLocalBitmap();
}

// Pausing stops the pictures by signal but keeps the presentation right, unlike StopPresentation,
// which gives the right back.
void kn4::SlotActionPausePresentation()
{
    if (IsPresenting())
        Q_EMIT SignalTLStopPresentation();
    else
        Q_EMIT SignalTLStartPresentation(true);
}

void kn4::SlotActionStartPresentation()
{
    StartPresentation();
}

// Returns 1 when the user already presents, and S_OK both when the share dialog was asked for and
// when the user declined the question. A moderator is asked only if somebody else holds the
// presentation; with no presenter the share dialog comes at once.
HRESULT kn4::StartPresentation()
{
    if (!m_session)
        return E_FAIL;
    if (m_session->iAmPresenter())
        return 1;
    if (!m_session->isModerator()) {
        if (!AskYesNo(tr("Request presentation?"), EnterAnswers::Yes, this, true))
            return S_OK;
    } else if (m_session->hasPresenter()) {
        if (!AskYesNo(tr("Take presentation rights?"), EnterAnswers::Yes, this, true))
            return S_OK;
        // The moderator grants the right to the own call before choosing what to share.
        m_session->SlotGrantPresentation(m_session->ownCallGuid(), true);
    }
    Q_EMIT SignalTLShowShareDialog();
    return S_OK;
}

void kn4::SlotActionStartStopPresentation()
{
    StartStopPresentation();
}

HRESULT kn4::StartStopPresentation()
{
    const HRESULT stopped = StopPresentation();
    // StopPresentation returns 1 when there is a session but the user is not its presenter, which
    // is the case for starting. The value 1 is thus part of the contract between the two.
    if (stopped == 1)
        return StartPresentation();
    return stopped - 1;
}

void kn4::SlotActionStopPresentation()
{
    StopPresentation();
}

// Gives up the presentation right by a grant of false to the own call. Without a session it
// returns E_FAIL, and 1 when there was nothing to give up.
HRESULT kn4::StopPresentation()
{
    if (!m_session)
        return E_FAIL;
    if (!m_session->iAmPresenter())
        return 1;
    m_session->SlotGrantPresentation(m_session->ownCallGuid(), false);
    return S_OK;
}

void kn4::SlotActionChooseApps()
{
    Q_EMIT SignalTLShowShareDialog();
}

void kn4::SlotActionViewPresentation()
{
    // These values hold when there is no session: the presentation then counts as shown.
    bool visible = true;
    bool minimized = false;
    if (m_session)
        m_session->GetPresentationVisible(visible, minimized);
    // A minimized presentation counts as hidden. With visible true and minimized true, shown is
    // false, so the button turns to the hide text and the signal asks to show it.
    const bool shown = visible && !minimized;
    if (m_btnViewPresentation)
        m_btnViewPresentation->setText(shown ? m_text.viewPresentation : m_text.hidePresentation);
    Q_EMIT SignalTLShowPresentation(!shown);
}

// Only asks the web service for the change; the result is shown by ShowLockState when the lock
// status arrives. Unlocking needs no confirmation, and a declined question returns before any icon
// has changed.
void kn4::SlotActionLock()
{
    Orv* orv = Orv::Instance();
    if (!orv)
        return;
    const bool locked = m_session && m_session->locked();
    if (!locked
        && !AskYesNo(tr("Are you sure you want to lock this session?  Anyone that gets disconnected will not be able to "
                        "re-enter once the session is locked."),
                     EnterAnswers::No, this, true))
        return;
    // Marks the action and the button as waiting until ShowLockState puts the real icon and text
    // back.
    const QIcon pending = ThemeIcon(QStringLiteral(":/Images/Resources/lock_time.png"));
    if (ui.actionLock)
        ui.actionLock->setIcon(pending);
    if (m_btnLock) {
        m_btnLock->setIcon(pending);
        m_btnLock->setText(m_text.updating);
    }
    if (locked)
        orv->UnLock(this);
    else
        orv->Lock(this);
}

void kn4::SlotActionScale()
{
    // A checkable action: its state has already flipped when this runs.
    const bool scale = ui.actionScale && ui.actionScale->isChecked();
    // The setting is stored even without a session; a running one is told as well.
    Setup::SetScale(scale);
    if (m_session)
        m_session->SetScaled(scale);
}

void kn4::SlotActionRemoteControl()
{
    if (m_session)
        m_session->RequestControl(true);
}

void kn4::SlotActionShowSending()
{
    SlotAutoViewLocalBitmap();
}

void kn4::SlotTLLockStatus(bool b)
{
    ShowLockState(b);
}

bool kn4::ShowLockState(bool locked)
{
    const QIcon icon = ThemeIcon(locked ? QStringLiteral(":/Images/Resources/lock.png")
                                        : QStringLiteral(":/Images/Resources/lock_open.png"));
    if (ui.actionLock)
        ui.actionLock->setIcon(icon);
    if (m_btnLock) {
        m_btnLock->setIcon(icon);
        m_btnLock->setText(locked ? m_text.unlock : m_text.lock);
    }
    return locked;
}

// Receives each picture of the shared screen. One that a capture was waiting for goes to
// SignalCaptureConfirm and opens no window; the others are shown in the snapshot window, which
// then asks for the next.
void kn4::SlotLocalBitmap(const QImage& image)
{
    bool forCapture = false;
    {
        // Reading and clearing happen under one lock, so a capture request takes exactly one
        // picture. The lock ends with this block, before the signal is emitted and the receivers
        // run.
        QMutexLocker lock(&m_snapshotLock);
        forCapture = m_captureAwaitsBitmap;
        m_captureAwaitsBitmap = false;
    }
    if (forCapture) {
        Q_EMIT SignalCaptureConfirm(QPixmap::fromImage(image));
        return;
    }
    // Must come before the lines below, which use the label, the dialog and the timer without
    // testing them.
    SlotCreateLocalBitmapDialog();
    QSize box(640, 480);
    qreal ratio = 1.0;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A quarter of the usable screen in each direction. With 1920x1040 usable at ratio 2 the
        // box is 480x260, or 960x520 device pixels; a 3840x2160 picture becomes 924x520 and shows
        // as 462x260. Without a primary screen 640x480 at ratio 1 is used.
        box = screen->availableGeometry().size() / 4;
        ratio = screen->devicePixelRatio();
    }
    // The picture holds the shared monitor's device pixels: made small at the screen's density.
    QPixmap picture = QPixmap::fromImage(image).scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    m_snapshotLabel->setPixmap(picture);
    m_snapshotLabel->resize(picture.deviceIndependentSize().toSize());
    m_snapshotDialog->show();
    // Restarted with each picture, so the three seconds count from the latest one. With the box
    // unchecked or the presenter role gone, the timer stays stopped.
    m_snapshotTimer->stop();
    if (m_session && m_session->iAmPresenter() && m_snapshotDialog->isVisible() && m_snapshotAutoView->isChecked())
        m_snapshotTimer->start(3000);
}

// Runs a menu to its end: exec blocks until it closes, and the chosen slot has run by then. The
// entries are connected by name, so each slot must be a SLOT() string of this window; a wrong one
// fails only at run time.
void kn4::RunPopupMenu(QAbstractButton* button, const QPoint& at, const QString& title,
                       const std::vector<PopupEntry>& entries)
{
    auto* menu = new QMenu(title, this);
    for (const PopupEntry& entry : entries) {
        QAction* action = menu->addAction(ThemeIcon(QStringLiteral(":/Images/Resources/") + QLatin1String(entry.icon)),
                                          entry.text);
        action->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
        connect(action, SIGNAL(triggered()), this, entry.slot);
    }
    if (button) {
        button->setFocusProxy(menu);
        // The menu takes over the mouse, so the button is released by hand or it could stay drawn
        // as pressed.
        button->setDown(false);
    }
    menu->exec(at);
    if (button)
        button->setFocusProxy(nullptr);
    delete menu;
}

void kn4::SlotMuteMenu(QPushButton* pButton, QPoint pntGlobalPos)
{
    const bool muted = m_phone && m_phone->IsMicMuted();
    RunPopupMenu(pButton, pntGlobalPos, tr("Mute Menu"),
                 {{muted ? m_text.unmuteMic : m_text.muteMic, muted ? "microphone2.png" : "microphone2_off.png",
                   "Alt+M", SLOT(SlotActionMute())},
                  {m_text.muteAll, "all-muted.png", "Alt+V", SLOT(SlotActionMuteAll())},
                  {m_text.unmuteAll, "all-unmuted.png", "Alt+U", SLOT(SlotActionUnMuteAll())}});
}

void kn4::SlotDisconnectMenu(QPushButton* pButton, QPoint pntGlobalPos)
{
    RunPopupMenu(pButton, pntGlobalPos, tr("Disconnect Menu"),
                 {{m_text.disconnectAll, "stop.png", "Alt+E", SLOT(SlotActionDisconnectAll())},
                  {m_text.disconnectMyself, "error.png", "Alt+D", SLOT(SlotActionDisconnect())}});
}
