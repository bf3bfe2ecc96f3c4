// TelarixClient: what the user sends into the session (chat, commands, status, whiteboard data),
// the presentation, control and media rights, and starting and stopping the own presentation.

#include "session/telarixclient.h"

#include "foundation/zbstateengine.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "capture/portalcontrol.h"
#include "capture/portalscreencast.h"
#include "platform/displayserver.h"

namespace {
constexpr int kFlagPresenter = 3;
}

// ---------------------------------------------------------------------------------------------
// Sending

HRESULT TelarixClient::SlotSendChat(QString strCallGuid, QString strMessage)
{
    // Chat goes out only while the session is up: QEventConnected sets m_connected, and
    // QEventDisconnected and SlotHangUp clear it. Otherwise the text is dropped with E_FAIL and
    // not kept for later.
    if (!m_connected || !m_library)
        return E_FAIL;
    return m_library->SendChat(session::GuidFromText(strCallGuid), strMessage);
}

// The command text goes out as it stands. Callers add any marker themselves, unlike
// SendClientCommand, which puts "c:" in front, and SendStatus, which puts "s:" in front.
HRESULT TelarixClient::SlotSendCommand(QString strCallGuid, QString strCommand)
{
    if (!m_connected || !m_library)
        return E_FAIL;
    return m_library->SendCommand(session::GuidFromText(strCallGuid), strCommand);
}

HRESULT TelarixClient::SlotSendWhiteboardData(QUuid guidCall, QByteArray buf, bool bHelloPacket)
{
    if (!m_connected || !m_library)
        return E_FAIL;
    return m_library->SendWhiteboardData(guidCall, buf, bHelloPacket);
}

HRESULT TelarixClient::SendClientCommand(const QString& strCallGuid, const QString& key, const QString& value)
{
    if (!m_library)
        return E_FAIL;
    // The key "moderator" with the value "true" becomes "c:moderator:true". The three texts go
    // into one arg call, so a "%1" inside a key or value is not taken for a placeholder.
    return m_library->SendCommand(session::GuidFromText(strCallGuid),
                                  QStringLiteral("%1%2:%3").arg(QStringLiteral("c:"), key, value));
}

HRESULT TelarixClient::SendClientCommandInt(const QString& strCallGuid, const QString& key, int value)
{
    return SendClientCommand(strCallGuid, key, QString::number(value));
}

// Sends "s:" plus the status, either to one call or, with an empty target, to the public. Only the
// public form is checked for repeats; a repeat returns S_FALSE and sends nothing.
HRESULT TelarixClient::SendStatus(const QString& strToCallGuid, const QString& status)
{
    if (!m_library || status.isEmpty())
        return E_FAIL;
    const QString text = QStringLiteral("s:") + status;
    // A status meant for one call neither consults nor changes m_lastPublicStatus, so it is sent
    // again even when the public already has the same text.
    if (!strToCallGuid.isEmpty())
        return m_library->SendCommand(session::GuidFromText(strToCallGuid), text);
    if (status == m_lastPublicStatus)
        return S_FALSE;
    // ResetCallState clears this memory, so the first public status of the next call goes out even
    // if it equals the last one of this call.
    m_lastPublicStatus = status;
    return m_library->SendCommand(QUuid(), text);
}

// ---------------------------------------------------------------------------------------------
// Rights

HRESULT TelarixClient::RequestPresentation()
{
    HRESULT r = E_FAIL;
    if (m_library)
        r = m_library->RequestPresentation(true);
    // Sent even when there is no library to ask, so that listeners get the present state after a
    // failed request too.
    EmitPresentationInformation();
    return r;
}

HRESULT TelarixClient::RequestControl(bool bRequest)
{
    if (!m_library)
        return E_FAIL;
    return m_library->RequestControl(bRequest);
}

HRESULT TelarixClient::RequestMedia(zbuint32 ulFourCC, bool bRequest)
{
    if (!m_library)
        return E_FAIL;
    return m_library->RequestMedia(ulFourCC, bRequest);
}

// Records who presents. Besides handling the session's event, it is called directly by
// SlotGrantPresentation for other participants, so it must give the same state when the same grant
// is applied twice.
void TelarixClient::QEventPresentationGranted(QString strCallGuid, bool bGranted)
{
    const QString call = session::NormalizeGuidText(strCallGuid);
    // Before the connection m_ownCallGuid is empty. Without the test for an empty id, an empty
    // call id would match it and this client would take itself for the presenter.
    const bool isMe = !call.isEmpty() && call == m_ownCallGuid;
    m_presenterCall = bGranted ? call : QString();
    m_hasPresenter = bGranted;
    m_iAmPresenter = bGranted && isMe;
    // Whoever loses the right can no longer be presenting. EmitPresentationInformation below then
    // reads the flag anew from the library, if there is one.
    if (!m_iAmPresenter)
        m_iAmPresenting = false;
    if (m_roster)
        m_roster->SetParticipantFlagByCall(call, kFlagPresenter, bGranted);
    Q_EMIT SignalPresentationGranted(call, bGranted);
    EmitPresentationInformation();
    // The view is hidden when nobody presents or when the presenter is this client. While somebody
    // else presents, it is left as it is.
    if (m_iAmPresenter || !m_hasPresenter)
        SlotShowPresentation(false);
}

void TelarixClient::QEventControlGranted(QString strCallGuid, bool bGranted)
{
    const QString call = session::NormalizeGuidText(strCallGuid);
    m_someoneHasControl = bGranted;
    // Both flags are kept because they differ: with control granted to another call,
    // m_someoneHasControl is true and m_iHaveControl is false.
    m_iHaveControl = bGranted && !call.isEmpty() && call == m_ownCallGuid;
    m_controllerCall = bGranted ? call : QString();
    // The desktop's control session belongs to the grant it was asked for: it ends with that
    // grant, or when control goes to somebody else.
    if (bGranted != (call == m_portalControlCall))
        EndDesktopControl();
    Q_EMIT SignalControlGranted(call, bGranted);
}

// The own call passes without a roster; any other call must be in it. Callers ask only when
// granting, never when revoking, so a right can still be taken from somebody who has already left.
bool TelarixClient::MayGrantTo(const QString& call, const QString& right) const
{
    // A question about a right can be answered after its asker left (or be about an id nobody
    // announced): the right would then go to a call id no one holds, and stay with it here.
    if (!call.isEmpty() && call == m_ownCallGuid)
        return true;
    CParticipant* listed = nullptr;
    if (m_roster && !call.isEmpty() && SUCCEEDED(m_roster->FindByCall(call, &listed)) && listed)
        return true;
    LogMessage(QStringLiteral("Data: Grant Not Sent, Not In The Roster: %1 to %2").arg(right, call), LogMinimum);
    return false;
}

HRESULT TelarixClient::SlotGrantPresentation(QString strCallGuid, bool bGrant)
{
    const QString call = session::NormalizeGuidText(strCallGuid);
    // Tested before anything changes, so a refused grant leaves the present presenter and the
    // library untouched.
    if (bGrant && !MayGrantTo(call, QStringLiteral("presentation")))
        return E_INVALIDARG;
    const bool own = !call.isEmpty() && call == m_ownCallGuid;
    // For another participant the new state is applied here at once. For an own grant only the
    // library is told, and QEventPresentationGranted sets the presenter fields. An own revoke
    // stops the presentation first.
    if (!own) {
        QEventPresentationGranted(call, bGrant);
    } else if (!bGrant) {
        // Without the presenter right there may still be a request for it, which
        // StopAndReleasePresentation withdraws with RequestPresentation(false).
        if (!m_iAmPresenter)
            StopAndReleasePresentation();
        SlotStopPresentation();
    }
    if (!m_library)
        return E_FAIL;
    return m_library->GrantPresentation(session::GuidFromText(call), bGrant);
}

// Gives or takes control, with one controller at a time. On X11 this is a plain grant. On Wayland
// it also needs a desktop control session: one already attached to the share is used, otherwise
// the desktop is asked if it can be, otherwise the grant is refused.
HRESULT TelarixClient::GrantControl(const QString& strCallGuid, bool bGrant)
{
    const QString call = session::NormalizeGuidText(strCallGuid);
    if (bGrant && !MayGrantTo(call, QStringLiteral("control")))
        return E_INVALIDARG;
    // On a Wayland desktop a controller's input reaches the desktop only through the remote-desktop
    // session of the screen share, where the user granted keyboard and pointer; without one nobody
    // is told that control was given, and both sides learn why not.
    const bool other = call != session::NormalizeGuidText(m_ownCallGuid);
    // A desktop that would have granted control with the share unasked is asked now, for this one.
    const bool askDesktop = bGrant && other && platform::IsWaylandSession() && !SharedControl()
                            && ZB::DesktopGrantsControlUnasked() && SharedStream();
    // The refusal comes before m_controllerCall changes, so the previous controller keeps control
    // when the new one can't have it.
    if (bGrant && other && platform::IsWaylandSession() && !SharedControl() && !askDesktop) {
        LogMessage(QStringLiteral("Session: control not given to %1: the Wayland desktop granted no remote input").arg(call),
                   LogMinimum);
        if (m_controlRefused)
            m_controlRefused(call, ControlRefusal::Unavailable);
        return E_NOTIMPL;
    }
    if (bGrant) {
        // When control passes from A to B, A is revoked first through this same method, which ends
        // A's desktop session and tells the library. The id is copied because the parameter is a
        // reference and m_controllerCall is cleared. B is stored only afterwards, since the inner
        // call clears the field again.
        if (!m_controllerCall.isEmpty() && m_controllerCall != call) {
            const QString previous = m_controllerCall;
            m_controllerCall.clear();
            GrantControl(previous, false);
        }
        m_controllerCall = call;
    } else {
        m_controllerCall.clear();
    }
    // The session is kept when its own call is granted again (true, true) or when another call is
    // revoked (false, false). It ends when control goes to another call (true, false) or its own
    // call is revoked (false, true).
    if (bGrant != (call == m_portalControlCall))
        EndDesktopControl();
    // A repeated grant while the desktop's answer is pending finds the same call in
    // m_portalControlCall, so the user is not asked twice.
    if (askDesktop && m_portalControlCall != call)
        AskDesktopForControl(call);
    if (!m_library)
        return E_FAIL;
    // The library learns of the grant before the desktop has answered. If the desktop refuses,
    // AskDesktopForControl takes the grant back by calling this method with false.
    return m_library->GrantControl(session::GuidFromText(call), bGrant);
}

// Opens a remote-control session at the desktop and, once it has started, attaches it to the
// running share. The call must not be passed as a reference to m_portalControlCall, because
// EndDesktopControl clears that field before it is set again.
void TelarixClient::AskDesktopForControl(const QString& call)
{
    const std::optional<ZB::PortalControlTarget> stream = SharedStream();
    if (!stream || !m_portalShare)
        return;
    EndDesktopControl();
    m_portalControlCall = call;
    // Remembers which share the session was opened for. Attach and Detach name it, and
    // FollowSharedStream compares it to notice that the share has changed.
    m_portalControlStream = stream->session;
    m_portalControl = std::make_unique<ZB::PortalScreenCast>(stream->bus);
    // The handlers keep this pointer to recognise their own session. A queued call can still
    // arrive after the session was ended or replaced, and must then do nothing.
    ZB::PortalScreenCast* portal = m_portalControl.get();
    LogMessage(QStringLiteral("Session: asking the desktop for remote control for %1").arg(call), LogMinimum);
    // Refused, failed, or stopped later from the desktop: the grant is taken back and both sides
    // learn why. Queued, so that the session is not deleted inside its own signal.
    const auto refused = [this, portal, call](const QString& detail) {
        if (m_portalControl.get() != portal)
            return;
        LogMessage(QStringLiteral("Session: the desktop refused remote control for %1 (%2): control taken back")
                       .arg(call, detail),
                   LogMinimum);
        EndDesktopControl();
        // Control may have gone to somebody else meanwhile. Only if this call still holds it is
        // there a grant to take back.
        if (m_controllerCall == call)
            GrantControl(call, false);
        if (m_controlRefused)
            m_controlRefused(call, ControlRefusal::DesktopRefused);
    };
    connect(portal, &ZB::PortalScreenCast::Started, this, [this, portal] {
        if (m_portalControl.get() != portal)
            return;
        const ZB::PortalScreenCast::Result& result = portal->GetResult();
        ZB::PortalControlSession control;
        control.handle = portal->SessionHandle();
        control.node = result.node;
        control.size = result.size;
        control.position = result.position;
        control.hasPosition = result.hasPosition;
        // The desktop may take as long as the user needs to answer, so both the share object and
        // the stream remembered at the start are tested again here.
        if (!m_portalShare || !m_portalShare->Attach(m_portalControlStream, control)) {
            EndDesktopControl(); // the share ended meanwhile
            return;
        }
        LogMessage(QStringLiteral("Session: the desktop granted remote control for %1").arg(m_portalControlCall),
                   LogMinimum);
    }, Qt::QueuedConnection);
    connect(portal, &ZB::PortalScreenCast::Failed, this,
            [refused](ZB::PortalScreenCast::Failure, const QString& detail) { refused(detail); }, Qt::QueuedConnection);
    connect(portal, &ZB::PortalScreenCast::Closed, this, [refused] { refused(QStringLiteral("closed by the desktop")); },
            Qt::QueuedConnection);
    // Started last, when the handlers are connected, so that no early answer is missed.
    portal->StartRemoteControl();
}

std::optional<ZB::PortalControlTarget> TelarixClient::SharedStream() const
{
    return m_portalShare ? m_portalShare->Stream() : std::nullopt;
}

std::optional<ZB::PortalControlTarget> TelarixClient::SharedControl() const
{
    return m_portalShare ? m_portalShare->Control() : std::nullopt;
}

// The two steps build on each other. If the share changes from s1 to s2, the first ends the
// session for s1, which empties m_portalControl and so lets the second ask again for s2. If the
// share only stops, m_controllerCall stays and the next share brings the question.
void TelarixClient::FollowSharedStream()
{
    const std::optional<ZB::PortalControlTarget> stream = SharedStream();
    if (m_portalControl && (!stream || stream->session != m_portalControlStream)) {
        // The share it acts on has stopped: left open, the desktop would still take a pointer
        // and keys from somebody who sees nothing any more.
        LogMessage(QStringLiteral("Session: the share ended, and with it the desktop's remote control for %1")
                       .arg(m_portalControlCall),
                   LogMinimum);
        EndDesktopControl();
    }
    // As on X11, a grant outlives a pause in sharing and control resumes with the next share: the
    // desktop, which gave control for the share that ended, is asked again for this one.
    const QString own = session::NormalizeGuidText(m_ownCallGuid);
    if (stream && !m_portalControl && !m_controllerCall.isEmpty() && m_controllerCall != own
        && platform::IsWaylandSession() && ZB::DesktopGrantsControlUnasked() && !SharedControl())
        AskDesktopForControl(m_controllerCall);
    Q_EMIT SignalSharedStreamChanged();
}

// Ends the desktop's session but not the grant: m_controllerCall stays, which is what lets
// FollowSharedStream ask again. Does nothing when no session is open, so callers need not test.
void TelarixClient::EndDesktopControl()
{
    if (!m_portalControl)
        return;
    LogMessage(QStringLiteral("Session: the desktop's remote control for %1 ends").arg(m_portalControlCall), LogMinimum);
    // Detach needs the session handle and the stream name, so it must come before the release and
    // the clearing below.
    if (m_portalShare)
        m_portalShare->Detach(m_portalControlStream, m_portalControl->SessionHandle());
    // Deleted later: this may run inside one of the session's own signals.
    ZB::PortalScreenCast* portal = m_portalControl.release();
    // Disconnected before Close, otherwise a Closed signal would reach the refusal handler and
    // take back a grant that is meant to go on.
    portal->disconnect(this);
    portal->Close();
    portal->deleteLater();
    m_portalControlCall.clear();
    m_portalControlStream.clear();
}

HRESULT TelarixClient::GrantMedia(const QString& strCallGuid, zbuint32 ulFourCC, bool bGrant)
{
    const QString call = session::NormalizeGuidText(strCallGuid);
    if (bGrant && !MayGrantTo(call, QStringLiteral("media 0x%1").arg(ulFourCC, 8, 16, QLatin1Char('0'))))
        return E_INVALIDARG;
    HRESULT r = E_FAIL;
    if (m_library)
        r = m_library->GrantMedia(session::GuidFromText(call), ulFourCC, bGrant);
    // A grant to oneself also needs the request, and an own revoke is applied here at once through
    // QEventMediaGranted. The result returned is still that of the library's GrantMedia.
    if (!call.isEmpty() && call == m_ownCallGuid) {
        RequestMedia(ulFourCC, bGrant);
        if (!bGrant)
            QEventMediaGranted(call, ulFourCC, false);
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Presenting

HRESULT TelarixClient::EmitPresentationInformation()
{
    // The library knows best whether the presentation runs, so the flag is refreshed before it is
    // sent. Without a library the last known value is used.
    if (m_library)
        m_library->GetIAmPresenting(&m_iAmPresenting);
    Q_EMIT SignalPresentationInformation(m_hasData && m_connected, m_hasPresenter, m_iAmPresenter, m_iAmPresenting);
    return S_OK;
}

// Tells the caller how to go on. S_FALSE means go on now, a failure means stop, and
// kPrepareDeferred means that next will be called later. In the first two cases next is not
// called, so the caller must do the following step itself.
HRESULT TelarixClient::PrepareToPresent(std::function<void(HRESULT)> next)
{
    SlotShowPresentation(false);
    // The check runs once until EndPresenting clears the flag; later starts pass straight through.
    if (m_presentChecked)
        return S_FALSE;
    m_presentChecked = true;
    if (!CanPresent()) {
        // Remembered for SlotTelarixPresenterInstallerCompleted, which starts the presentation
        // after a successful installation. The checked flag is taken back so that this next
        // attempt tests CanPresent again.
        m_presenterModulePending = true;
        m_presentChecked = false;
        LogMessage(QStringLiteral("Data: Error: Can Not Present"), LogMinimum);
        return E_FAIL;
    }
    if (!m_stateEngine || !m_stateEngine->HasDriverProblem())
        return S_FALSE;
    RestartCaptureAfterWait([next = std::move(next)](bool) { next(S_OK); });
    return kPrepareDeferred;
}

HRESULT TelarixClient::SlotStartPresentation(bool bAutoShare)
{
    const HRESULT r =
        PrepareToPresent([this, bAutoShare](HRESULT prepared) { StartPresentationPrepared(prepared, bAutoShare); });
    // S_OK here says only that the start is under way. Its real result reaches listeners through
    // EmitPresentationInformation.
    if (r == kPrepareDeferred)
        return S_OK;
    return StartPresentationPrepared(r, bAutoShare);
}

HRESULT TelarixClient::StartPresentationPrepared(HRESULT prepared, bool bAutoShare)
{
    // S_FALSE from the preparation is a success code, so it passes this test and the start goes
    // on.
    if (FAILED(prepared)) {
        EmitPresentationInformation();
        return prepared;
    }
    HRESULT r = E_FAIL;
    if (m_library) {
        r = m_library->StartPresentation(bAutoShare);
        m_library->GetIAmPresenting(&m_iAmPresenting);
    }
    EmitPresentationInformation();
    return r;
}

// Stops the presentation but keeps the right to present. StopAndReleasePresentation is the one
// that also gives up the right.
HRESULT TelarixClient::SlotStopPresentation()
{
    HRESULT r = E_FAIL;
    if (m_library)
        r = m_library->StopPresentation();
    QEventMyStatusPresenter(false, false, false);
    EmitPresentationInformation();
    return r;
}

HRESULT TelarixClient::StopAndReleasePresentation()
{
    SlotStopPresentation();
    HRESULT r = E_FAIL;
    if (m_library)
        r = m_library->RequestPresentation(false);
    EmitPresentationInformation();
    return r;
}

// Returns S_OK if a preparation had been made and S_FALSE if there was none. Clearing the flag
// makes the next start check again.
HRESULT TelarixClient::EndPresenting()
{
    SlotStopPresentation();
    if (m_presentChecked) {
        m_presentChecked = false;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT TelarixClient::SlotShowShareDialog()
{
    const HRESULT r = PrepareToPresent([this](HRESULT prepared) { ShowShareDialogPrepared(prepared); });
    if (r == kPrepareDeferred)
        return S_OK;
    if (FAILED(r))
        return r;
    return ShowShareDialogPrepared(r);
}

// Does one of three things. A presenter chooses what to share, a moderator takes the right when
// nobody holds it, and anyone else asks for it. In the last two cases no choice is offered in this
// call, and the result is that of the preparation.
HRESULT TelarixClient::ShowShareDialogPrepared(HRESULT prepared)
{
    HRESULT r = prepared;
    if (m_iAmPresenter) {
        if (m_library) {
            m_library->StartPresentation(false);
            const HRESULT s = m_library->ChooseShare();
            // Compared with S_OK and not with SUCCEEDED, because S_FALSE would count as success.
            // Any other answer gives the right back, and S_FALSE is returned as E_FAIL.
            if (s == S_OK) {
                m_library->GetIAmPresenting(&m_iAmPresenting);
                r = S_OK;
            } else {
                SlotGrantPresentation(m_ownCallGuid, false);
                r = FAILED(s) ? s : E_FAIL;
            }
        }
    } else if (m_isModerator && !m_hasPresenter) {
        SlotGrantPresentation(m_ownCallGuid, true);
    } else {
        RequestPresentation();
    }
    EmitPresentationInformation();
    return r;
}

// Takes the right at once when nobody presents. Otherwise it returns S_FALSE straight away, and
// the switch happens later in the answer to the box.
HRESULT TelarixClient::SlotExecAutoShare()
{
    if (m_presenterCall.isEmpty())
        return SlotGrantPresentation(m_ownCallGuid, true);
    QString name = tr("Someone else");
    if (m_roster) {
        CParticipant* presenter = nullptr;
        if (SUCCEEDED(m_roster->FindByCall(m_presenterCall, &presenter)) && presenter)
            name = m_roster->DisplayName(presenter);
    }
    // Asked once the call is up, so the question must not hold the event loop that carries it.
    QPointer<TelarixClient> self(this);
    const QString asked = m_presenterCall;
    OpenNetworkBoxAbout(QStringLiteral("auto-share"), {asked}, QMessageBox::Question,
                        tr("%1 is already presenting.  Do you want to present instead?").arg(name), nullptr,
                        QMessageBox::Yes | QMessageBox::No, [self, asked](int answer) {
                       // Only for the presenter named: another presentation since is another question.
                       if (!self || answer != QMessageBox::Yes || !self->m_connected || self->m_presenterCall != asked)
                           return;
                       // The present holder is revoked first, so that the right is free before it
                       // is taken.
                       self->SlotGrantPresentation(asked, false);
                       self->SlotGrantPresentation(self->m_ownCallGuid, true);
                   });
    return S_FALSE;
}

HRESULT TelarixClient::SlotTelarixPresenterInstallerCompleted(bool success)
{
    if (m_presenterModulePending && success)
        return SlotStartPresentation(true);
    return E_FAIL;
}
