// CPresentation's rights and sharing: asking for and granting presenting, control and media,
// starting and stopping a presentation, and the commands of recording playback.

#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "core/call.h"
#include "viewer/remotescreenwindow.h"

namespace ZB {

// ---------------------------------------------------------------------------------------------
// Rights, presenting and remote control

HRESULT CPresentation::WithModeration(const std::function<HRESULT(INetworkModeration *)> &op)
{
    // The call is looked up afresh for each request, so no moderation interface is kept between
    // requests and a changed or ended call is noticed here. The operation runs before this method
    // returns, which is why the callers' lambdas can capture their arguments by reference.
    RefPtr<INetworkCall> call;
    HRESULT hr = m_network->GetCall(call.put());
    if (FAILED(hr))
        return hr;
    RefPtr<INetworkModeration> moderation;
    hr = QueryInterfaceTo(call.get(), IID_INetworkModeration, moderation);
    if (FAILED(hr))
        return hr;
    // Tested apart from the result code, because the lambdas use the pointer without a check of
    // their own.
    if (!moderation)
        return E_UNEXPECTED;
    return op(moderation.get());
}

// Success means only that the request went out, not that the right is held. The answer comes back
// through OnMediaGranted, which sets m_presenter when the grant names this client's own call.
HRESULT CPresentation::RequestPresentation(bool bRequest)
{
    return WithModeration([&](INetworkModeration *m) { return m->RequestPresentation(bRequest); });
}

HRESULT CPresentation::GrantPresentation(const QUuid &call, bool bGrant)
{
    return WithModeration([&](INetworkModeration *m) { return m->GrantPresentation(call, bGrant); });
}

// As with presenting, the right itself arrives later: OnMediaGranted sets m_control, and
// StartControl refuses until then.
HRESULT CPresentation::RequestControl(bool bRequest)
{
    return WithModeration([&](INetworkModeration *m) { return m->RequestControl(bRequest); });
}

HRESULT CPresentation::GrantControl(const QUuid &call, bool bGrant)
{
    return WithModeration([&](INetworkModeration *m) { return m->GrantControl(call, bGrant); });
}

HRESULT CPresentation::RequestMedia(zbuint32 ulFourCC, bool bRequest)
{
    return WithModeration([&](INetworkModeration *m) { return m->RequestMedia(ulFourCC, bRequest); });
}

HRESULT CPresentation::GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant)
{
    return WithModeration([&](INetworkModeration *m) { return m->GrantMedia(call, ulFourCC, bGrant); });
}

// The presentation and input tags have events of their own; any other code reaches the sink
// together with the code, so the application can tell the media apart. Without a sink the request
// is dropped and still answered with S_OK.
HRESULT CPresentation::OnMediaRequested(const zbuid &call, zbuint32 code, bool requested)
{
    if (!m_sink)
        return S_OK;
    if (code == kTagPresentation)
        m_sink->EventPresentationRequested(call, requested);
    else if (code == kTagInput)
        m_sink->EventControlRequested(call, requested);
    else
        m_sink->EventMediaRequested(call, code, requested);
    return S_OK;
}

HRESULT CPresentation::OnMediaGranted(const zbuid &call, zbuint32 code, bool granted)
{
    // The null test matters while no own call id is known: a null call id would otherwise equal
    // the unset own id and count as a grant to this client.
    const bool mine = !m_ownCallId.isNull() && call == m_ownCallId;
    if (code == kTagPresentation) {
        // Updated before StopPresentation below, which reports m_presenter to the sink and must
        // report the right as it now is.
        if (mine)
            m_presenter = granted;
        if (!granted) {
            StopPresentation();
            StopControl();
        }
        // The comparison has to come before SetPresentationGranted, while the input manager has
        // not yet been told of the withdrawal and GetPresenterId can still name the participant
        // who is losing the right.
        if (granted)
            m_formerPresenter = QUuid();
        else if (!call.isNull() && call == m_inputMgr.GetPresenterId())
            m_formerPresenter = call;
        m_inputMgr.SetPresentationGranted(call, granted);
        // What the new presenter sent before this grant came is its stream's beginning.
        if (granted)
            ReleaseEarlyUpdates(call);
        if (m_sink)
            m_sink->EventPresentationGranted(call, granted);
    } else if (code == kTagInput) {
        const bool had = m_control;
        // A grant to somebody else ends this client's control too. With m_control true and a grant
        // naming another call, mine is false, m_control becomes false and StopControl runs.
        m_control = mine ? granted : false;
        // Acts only on the change from held to not held. A new grant does not start control by
        // itself; that takes a call of StartControl.
        if (had && !m_control)
            StopControl();
        m_inputMgr.SetControlGranted(call, granted);
        if (m_sink)
            m_sink->EventControlGranted(call, granted);
    } else if (m_sink) {
        m_sink->EventMediaGranted(call, code, granted);
    }
    return S_OK;
}

bool CPresentation::IsSendingScreen() const
{
    // Both conditions are needed: StartPresentation(false) starts the capture thread without
    // starting to capture, and that must not count as sending.
    return m_capture->IsRunning() && m_capture->IsCapturing();
}

CaptureConfig *CPresentation::Config() const
{
    return m_capture->Config();
}

// Needs the presenting right. On a failure the started flag, the viewer and the sink are left as
// they were, since all of them are updated only after the capture has started.
HRESULT CPresentation::StartPresentation(bool bAutoShare)
{
    if (!m_presenter)
        return E_FAIL;
    RefPtr<INetworkCall> call;
    HRESULT hr = m_network->GetCall(call.put());
    if (FAILED(hr))
        return hr;
    // The capture gets its call before it is started, and a refusal returns before the sharing
    // settings are touched.
    hr = m_capture->SetCall(call.get());
    if (FAILED(hr))
        return hr;
    CaptureConfig *config = Config();
    config->SetShareDesktop(true);
    if (bAutoShare) {
        if (!config->GetShareDesktop() && config->HasSharedApplications() != S_OK)
            config->SetShareDesktop(true);
        hr = m_capture->StartCapture();
    } else {
        hr = m_capture->StartThread();
    }
    if (SUCCEEDED(hr)) {
        m_presentationStarted = true;
        if (m_viewer)
            m_viewer->SetPresenting(true);
        // The controller's input is posted only while the screen is being sent: a presentation
        // started without sharing waits for the share chooser, and the controller sees nothing.
        if (IsSendingScreen())
            m_inputMgr.OnPresentationStarted();
        else
            m_inputMgr.OnPresentationStopped();
        // Started without sharing, the sink hears that this client is presenter but not yet
        // presenting: m_presenter true, m_presenting false.
        m_presenting = bAutoShare;
        if (m_sink)
            m_sink->EventMyStatusPresenter(m_presenter, m_presenting, config->GetShareDesktop());
    }
    return hr;
}

HRESULT CPresentation::StopPresentation()
{
    // Asked of the capture rather than taken from the stored flag, which reflects only the last
    // start or stop. A client that holds the right passes the test below even when nothing is
    // being sent, so the sink then gets its status event again.
    m_presenting = IsSendingScreen();
    // A presentation started without sharing (its capture thread waiting for the share chooser)
    // is as much to stop as one that sends, also once the right has gone.
    if (!m_presenting && !m_presenter && !m_presentationStarted)
        return S_OK;
    m_presenting = false;
    // Once this is cleared and the capture has stopped, a further stop by a client without the
    // right takes the early return and raises no second event.
    m_presentationStarted = false;
    if (m_viewer)
        m_viewer->SetPresenting(false);
    m_capture->StopCapture();
    // Input of a controller is posted only while this client presents.
    m_inputMgr.OnPresentationStopped();
    if (m_sink)
        m_sink->EventMyStatusPresenter(m_presenter, false, false);
    return S_OK;
}

// Lets the user choose what to share and then starts or restarts the presentation with sharing.
HRESULT CPresentation::ChooseShare()
{
    if (!m_presenter)
        return E_FAIL;
    // Taken before the chooser runs, so that the test below judges the state the user started
    // from.
    const bool wasSending = IsSendingScreen();
    const HRESULT hr = m_capture->ChooseShare(m_appWindow, m_applicationName);
    // Any result but S_OK counts as no choice, S_FALSE included. If nothing was being sent, the
    // waiting presentation is ended and the chooser's result returned; if a share was running, it
    // goes on through the start below.
    if (hr != S_OK && !wasSending) {
        StopPresentation();
        return hr;
    }
    const HRESULT started = StartPresentation(true);
    return FAILED(started) ? started : S_OK;
}

HRESULT CPresentation::GetIAmPresenter(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_presenter;
    return S_OK;
}

// Unlike GetIAmPresenter, the result code carries the answer as well: S_FALSE goes with false.
// SUCCEEDED holds for both, so callers must read the out value or compare with S_OK.
HRESULT CPresentation::GetIAmPresenting(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = IsSendingScreen();
    return *out ? S_OK : S_FALSE;
}

HRESULT CPresentation::GetIHaveControl(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_control;
    return S_OK;
}

// The viewer and the input manager each keep their own active flag; StartControl and StopControl
// change both together so that they agree.
HRESULT CPresentation::StartControl()
{
    if (!m_control)
        return E_UNEXPECTED;
    if (m_viewer)
        m_viewer->SetControlActive(true);
    m_inputMgr.SetControlActive(true);
    return S_OK;
}

// Does not ask for the right, because OnMediaGranted calls it after clearing m_control. It leaves
// m_control alone, so a client that stops by itself can start again without a new grant.
HRESULT CPresentation::StopControl()
{
    if (m_viewer)
        m_viewer->SetControlActive(false);
    m_inputMgr.SetControlActive(false);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Recording playback

HRESULT CPresentation::SendRecorderCommand(const QString &command)
{
    // Without a recorder's call id there is nobody to address, so playback commands fail here
    // before anything is sent.
    if (m_recorderCallId.isNull())
        return E_FAIL;
    return SendCommand(m_recorderCallId, command);
}

HRESULT CPresentation::SetDedicatedRecorder(bool)
{
    return SendRecorderCommand(QStringLiteral("recorder:dedicated"));
}

HRESULT CPresentation::PlayRecording(bool bPlay)
{
    return SendRecorderCommand(bPlay ? QStringLiteral("recorder:playfromstart") : QStringLiteral("recorder:stop"));
}

HRESULT CPresentation::PausePlayback(bool bPause)
{
    return SendRecorderCommand(bPause ? QStringLiteral("recorder:pause") : QStringLiteral("recorder:unpause"));
}

HRESULT CPresentation::PlayFast(bool bFast)
{
    return SendRecorderCommand(bFast ? QStringLiteral("recorder:playfast") : QStringLiteral("recorder:playnormal"));
}

HRESULT CPresentation::JumpTo(int position)
{
    // The position goes into the text in decimal: JumpTo(90) sends "recorder:jumpto:90".
    const HRESULT hr = SendRecorderCommand(QStringLiteral("recorder:jumpto:%1").arg(position));
    // Raised only when the command was sent, so a failed jump leaves the application's chat as it
    // is.
    if (SUCCEEDED(hr) && m_sink)
        m_sink->EventChatReset();
    return hr;
}

HRESULT CPresentation::StepPlayback(bool bForward)
{
    const HRESULT hr = SendRecorderCommand(bForward ? QStringLiteral("recorder:jumpforward")
                                                    : QStringLiteral("recorder:jumpback"));
    if (SUCCEEDED(hr) && m_sink)
        m_sink->EventChatReset();
    return hr;
}

// Only asks for the duration. The return value tells whether the command was sent, not how long
// the recording is.
HRESULT CPresentation::RequestDuration()
{
    return SendRecorderCommand(QStringLiteral("recorder:getduration"));
}

HRESULT CPresentation::PlayChat(bool bPlay)
{
    // The flag is sent as a digit: true gives "recorder:playchat:1", false "recorder:playchat:0".
    return SendRecorderCommand(QStringLiteral("recorder:playchat:%1").arg(bPlay ? 1 : 0));
}

HRESULT CPresentation::SetPlaybackMode(bool bPlayback)
{
    // Stored even when there is no window, so GetPlaybackMode answers with the last value set in
    // either case.
    m_playbackMode = bPlayback;
    if (m_viewer)
        m_viewer->SetPlaybackMode(bPlayback, false);
    return S_OK;
}

HRESULT CPresentation::GetPlaybackMode(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_playbackMode;
    return S_OK;
}

HRESULT CPresentation::SetPlaybackDuration(qint64 duration)
{
    // The duration is not stored here, so without a window it is refused rather than remembered.
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->SetPlaybackDuration(duration);
}

} // namespace ZB
