// Presentation, lock, recording, annotation and snapshot controls.

#include "app/kn4.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/zbbuttons.h"
#include "app/phoneport.h"
#include "session/chatdock.h"
#include "session/telarixclient.h"

#include <QIcon>
#include <QMenu>
#include <QUuid>

void kn4::SlotCreateLocalBitmapDialog()
{
}

void kn4::SlotDestroyLocalBitmapDialog()
{
}

void kn4::SlotPlaybackStarted(bool bPlayback)
{
    PlaybackStarted(bPlayback);
}

HRESULT kn4::PlaybackStarted(bool playback)
{
    if (playback == m_playbackRunning)
        return E_FAIL;
    m_playbackRunning = playback;
    if (!playback)
        m_playerCallGuid = QUuid().toString(QUuid::WithBraces);
    if (ui.dockChat)
        ui.dockChat->DisplayMessage(QStringLiteral("{00000000-0000-0000-0001-000000000001}"),
                                    playback ? tr("Playback Started") : tr("Playback Stopped"));
    // The recordings dialog is told once it exists; until then nobody confirms the playback.
    return E_FAIL;
}

void kn4::SlotAutoViewLocalBitmap()
{
}

void kn4::SlotRecordMenu(QToolButton*, QPoint)
{
}

void kn4::SlotAnnotateMenu(QToolButton*, QPoint)
{
}

void kn4::SlotPresentationMenu(QPushButton*, QPoint)
{
}

void kn4::SlotRecordState()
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

void kn4::SlotHideLocalBitmap()
{
}

void kn4::SlotTimerUpdateBitmap()
{
}

void kn4::SlotAnnotationVisible(bool)
{
}

void kn4::SlotActionAnnotate(bool)
{
}

void kn4::SlotActionPausePresentation()
{
}

void kn4::SlotActionStartPresentation()
{
    StartPresentation();
}

HRESULT kn4::StartPresentation()
{
    if (!m_session)
        return E_FAIL;
    if (m_session->iAmPresenter())
        return 1;
    if (!m_session->isModerator()) {
        if (!AskYesNo(tr("Request presentation?"), this, true))
            return S_OK;
    } else if (m_session->hasPresenter()) {
        if (!AskYesNo(tr("Take presentation rights?"), this, true))
            return S_OK;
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
    if (stopped == 1)
        return StartPresentation();
    return stopped - 1;
}

void kn4::SlotActionStopPresentation()
{
    StopPresentation();
}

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
}

void kn4::SlotActionViewPresentation()
{
    bool visible = true;
    bool minimized = false;
    if (m_session)
        m_session->GetPresentationVisible(visible, minimized);
    const bool shown = visible && !minimized;
    if (m_btnViewPresentation)
        m_btnViewPresentation->setText(shown ? m_text.viewPresentation : m_text.hidePresentation);
    Q_EMIT SignalTLShowPresentation(!shown);
}

void kn4::SlotActionLock()
{
    Orv* orv = Orv::Instance();
    if (!orv)
        return;
    const bool locked = m_session && m_session->locked();
    if (!locked
        && !AskYesNo(tr("Are you sure you want to lock this session?  Anyone that gets disconnected will not be able to "
                        "re-enter once the session is locked."),
                     this, true))
        return;
    const QIcon pending(QStringLiteral(":/Images/Resources/lock_time.png"));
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
}

void kn4::SlotActionRemoteControl()
{
}

void kn4::SlotActionShowSending()
{
}

void kn4::SlotTLLockStatus(bool)
{
}

void kn4::SlotLocalBitmap(const QImage&)
{
}

void kn4::RunPopupMenu(QAbstractButton* button, const QPoint& at, const QString& title,
                       const std::vector<PopupEntry>& entries)
{
    auto* menu = new QMenu(title, this);
    for (const PopupEntry& entry : entries) {
        QAction* action = menu->addAction(QIcon(QStringLiteral(":/Images/Resources/") + QLatin1String(entry.icon)),
                                          entry.text);
        action->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
        connect(action, SIGNAL(triggered()), this, entry.slot);
    }
    if (button) {
        button->setFocusProxy(menu);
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
