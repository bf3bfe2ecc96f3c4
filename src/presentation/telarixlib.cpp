/*
 * Puts a reference-counted facade between the application and the presentation hub. Operations go
 * down to the hub, mostly unchanged; events come up from the hub, because the facade registers
 * itself as the hub's sink, and go on to the application's sink on the thread that raised them.
 * The facade keeps little state of its own: the connected flag, which follows the connection
 * events and gates the sending calls, and the application's sink, which is guarded against the
 * capture thread. The hub is made in the constructor and shut down in the destructor.
 * CreateTelarix hands out the first reference and ReleaseTelarix gives one back.
 */
#include "presentation/telarixlib.h"

#include "presentation/presentation.h"

#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

#include <new>

namespace ZB {

namespace {

// The default factory. It takes no reference on the new hub; CreatePresentation does that. If the
// allocation fails, the returned structure has a null interface, which CreatePresentation reports
// as E_OUTOFMEMORY.
TelarixHub MakeLibraryHub(QWidget *parent)
{
    TelarixHub hub;
    auto *presentation = new (std::nothrow) CPresentation(parent, QStringLiteral("CPresentation"));
    if (!presentation)
        return hub;
    hub.telarix = presentation;
    // Captures the plain pointer without a reference, so the callable must not outlive the hub.
    // That is why the facade clears m_showOutline wherever it lets go of m_pHub.
    hub.showOutline = [presentation](bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop) {
        presentation->ShowOutline(bIAmPresenter, bIAmPresenting, bIAmPresentingDesktop);
    };
    return hub;
}

// Out-parameters a refused or failed call leaves at their "nothing" value.
template<class T>
void Preset(T *out, T value)
{
    // A null pointer is skipped rather than refused, which leaves the answer for it to the hub.
    // Both parameters deduce T, so the value must have exactly the type pointed to, as in
    // zbuint32(0) for a zbuint32.
    if (out)
        *out = value;
}

} // namespace

TelarixLib::TelarixLib(QWidget *parent, const QString &name)
    : TelarixLib(parent, name, MakeLibraryHub)
{
}

// Takes the factory as a parameter, so a different hub can be put behind the facade without
// changing the forwarding code.
TelarixLib::TelarixLib(QWidget *parent, const QString &name, TelarixHubFactory factory)
    : RefCountObject(name)
    , m_pParent(parent)
    , m_factory(std::move(factory))
{
    SetNamePrefix(QStringLiteral("TelarixLib"));
    // A constructor cannot return the result, so a failure shows later: m_pHub stays null and the
    // forwarded operations answer with E_UNEXPECTED.
    CreatePresentation();
}

TelarixLib::~TelarixLib()
{
    // Done in the destructor's body, while the members still exist: events the hub raises during
    // its shutdown come back into this object and read the sink pointer and its lock.
    ReleasePresentation();
}

// Makes the hub and connects it in a fixed order: reference, Initialize, sink.
HRESULT TelarixLib::CreatePresentation()
{
    if (m_pHub) {
        m_pHub->Release();
        m_pHub = nullptr;
        m_showOutline = nullptr;
    }
    TelarixHub hub = m_factory ? m_factory(m_pParent.data()) : TelarixHub{};
    // An empty factory ends here as well, since it yields a structure without an interface.
    if (!hub.telarix)
        return E_OUTOFMEMORY;
    m_pHub = hub.telarix;
    m_showOutline = std::move(hub.showOutline);
    // The facade's own reference comes before any other call, so that a passing AddRef and Release
    // during Initialize cannot bring the count back to zero and destroy the hub.
    m_pHub->AddRef();
    m_pHub->Initialize();
    // The hub reports to the facade from here on. The application's sink is set separately and may
    // still be null, in which case the events are dropped.
    m_pHub->SetEventSink(this);
    return S_OK;
}

// Shuts the hub down while m_pHub is still set, so events raised by Uninitialize can still reach
// the outline and the application.
HRESULT TelarixLib::ReleasePresentation()
{
    if (!m_pHub)
        return S_FALSE;
    ITelarix *hub = m_pHub;
    hub->AddRef();   // keeps the hub alive while it shuts down
    hub->Uninitialize();
    hub->Release();
    // Both members are cleared before the last release, so a call that comes back while the hub is
    // being destroyed finds no hub instead of a dying one.
    m_pHub = nullptr;
    m_showOutline = nullptr;
    hub->Release();   // normally the hub goes here
    return S_OK;
}

// Answers for ITelarix itself and leaves other identifiers to the base class. The out pointer is
// nulled first, so a refused query does not leave an old value behind.
HRESULT TelarixLib::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_ITelarix)
        return AnswerInterface(static_cast<ITelarix *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------------
// ITelarix: everything goes to the hub's operation of the same name, with the exceptions below.

#define ZB_FORWARD(call) return m_pHub ? m_pHub->call : E_UNEXPECTED

HRESULT TelarixLib::Initialize()
{
    // The hub was initialised when the facade was built.
    return S_OK;
}

// Shuts the hub down but keeps it: the reference is given back only by ReleasePresentation, so
// later calls still reach the hub. The answer is S_FALSE whatever the hub returned.
HRESULT TelarixLib::Uninitialize()
{
    if (m_pHub)
        m_pHub->Uninitialize();
    return S_FALSE;
}

// The macro is the whole body, including the return. It passes the hub's result through unchanged,
// S_FALSE included, and answers E_UNEXPECTED without a hub; an out-parameter is then left as the
// caller had it unless it was preset.
HRESULT TelarixLib::RestartCapture() { ZB_FORWARD(RestartCapture()); }
HRESULT TelarixLib::GetPortalShare(std::shared_ptr<ZB::PortalShare> *out) { ZB_FORWARD(GetPortalShare(out)); }

// Waits for a capture event in progress, so afterwards the capture thread no longer uses the old
// sink. It must not be called from inside one of the capture events: that thread holds the read
// lock and would wait for itself for ever. A null sink switches delivery off and gives S_FALSE.
HRESULT TelarixLib::SetEventSink(ITelarixEvents *sink)
{
    // The hub keeps the facade as its sink; only the application's receiver changes here.
    QWriteLocker guard(&m_sinkLock);
    // Pairs with the acquiring load in ToSink: a thread that sees the new pointer also sees what
    // was written to the sink object before it was set.
    m_pSink.store(sink, std::memory_order_release);
    return sink ? S_OK : S_FALSE;
}

HRESULT TelarixLib::GetInfoText(QString *out) { ZB_FORWARD(GetInfoText(out)); }
HRESULT TelarixLib::GetUserName(QString *out) { ZB_FORWARD(GetUserName(out)); }
HRESULT TelarixLib::SetUserName(const QString &name) { ZB_FORWARD(SetUserName(name)); }
HRESULT TelarixLib::GetPassword(QString *out) { ZB_FORWARD(GetPassword(out)); }
HRESULT TelarixLib::SetPassword(const QString &password) { ZB_FORWARD(SetPassword(password)); }
HRESULT TelarixLib::GetApplicationName(QString *out) { ZB_FORWARD(GetApplicationName(out)); }
HRESULT TelarixLib::SetApplicationName(const QString &name) { ZB_FORWARD(SetApplicationName(name)); }
HRESULT TelarixLib::GetViewerTitle(QString *out) { ZB_FORWARD(GetViewerTitle(out)); }
HRESULT TelarixLib::SetViewerTitle(const QString &title) { ZB_FORWARD(SetViewerTitle(title)); }
HRESULT TelarixLib::GetServer(QString *out) { ZB_FORWARD(GetServer(out)); }
HRESULT TelarixLib::SetServer(const QString &host) { ZB_FORWARD(SetServer(host)); }
HRESULT TelarixLib::GetPort(zbuint16 *out) { ZB_FORWARD(GetPort(out)); }
HRESULT TelarixLib::SetPort(zbuint16 port) { ZB_FORWARD(SetPort(port)); }
HRESULT TelarixLib::GetUseSsl(bool *out) { ZB_FORWARD(GetUseSsl(out)); }
HRESULT TelarixLib::SetUseSsl(bool bUseSsl) { ZB_FORWARD(SetUseSsl(bUseSsl)); }

HRESULT TelarixLib::GetProxy(int *type, QString *host, zbuint16 *port, QString *user, QString *password)
{
    ZB_FORWARD(GetProxy(type, host, port, user, password));
}

HRESULT TelarixLib::SetProxy(int type, const QString &host, zbuint16 port, const QString &user,
                             const QString &password)
{
    ZB_FORWARD(SetProxy(type, host, port, user, password));
}

// A successful result does not make the facade connected. GetConnected stays false and the sending
// calls stay refused until EventConnected arrives.
HRESULT TelarixLib::Connect() { ZB_FORWARD(Connect()); }
HRESULT TelarixLib::EnableListening(bool bEnable) { ZB_FORWARD(EnableListening(bEnable)); }
HRESULT TelarixLib::AcceptCall(bool bAccept) { ZB_FORWARD(AcceptCall(bAccept)); }

// Sending is refused as soon as this has been called, without waiting for EventDisconnected.
// Without a hub the answer is E_FAIL, not the E_UNEXPECTED of the forwarding macro.
HRESULT TelarixLib::HangUp()
{
    // Cleared before the hub is asked, so also when the hub refuses.
    m_bConnected = false;
    return m_pHub ? m_pHub->HangUp() : E_FAIL;
}

// Without a hub this succeeds with a null id, so S_OK alone does not mean that there is a session.
HRESULT TelarixLib::GetSessionGuid(QUuid *out)
{
    Preset(out, QUuid());
    return m_pHub ? m_pHub->GetSessionGuid(out) : S_OK;
}

HRESULT TelarixLib::SetSessionGuid(const QUuid &session) { ZB_FORWARD(SetSessionGuid(session)); }
HRESULT TelarixLib::GetClientGuid(QUuid *out) { ZB_FORWARD(GetClientGuid(out)); }
HRESULT TelarixLib::SetClientGuid(const QUuid &client) { ZB_FORWARD(SetClientGuid(client)); }

// Answered from the facade's own flag without asking the hub, and therefore consistent with what
// SendChat, SendWhiteboardData and SendCommand accept.
HRESULT TelarixLib::GetConnected(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_bConnected;
    return S_OK;
}

HRESULT TelarixLib::GetReady(bool *out)
{
    // Preset so that a caller who ignores the result code reads false rather than an uninitialised
    // value when there is no hub. The other getters that call Preset do it for the same reason.
    Preset(out, false);
    ZB_FORWARD(GetReady(out));
}

HRESULT TelarixLib::GetIAmPresenter(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetIAmPresenter(out));
}

// The hub answers S_FALSE along with false, and that code passes through; a caller testing only
// SUCCEEDED must read the out value.
HRESULT TelarixLib::GetIAmPresenting(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetIAmPresenting(out));
}

HRESULT TelarixLib::GetReservedFlag(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetReservedFlag(out));
}

HRESULT TelarixLib::GetIHaveControl(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetIHaveControl(out));
}

HRESULT TelarixLib::GetViewerSize(int *w, int *h) { ZB_FORWARD(GetViewerSize(w, h)); }

// A zero in either direction is refused before the hub is asked, so it gives E_UNEXPECTED even in
// full screen, where the hub would answer S_FALSE. Larger sizes are capped by the hub at the
// remote screen's size.
HRESULT TelarixLib::SetViewerSize(int w, int h)
{
    if (w == 0 || h == 0)
        return E_UNEXPECTED;
    ZB_FORWARD(SetViewerSize(w, h));
}

// Nothing is preset here: without a hub both values stay as the caller had them, while a hub
// without a window sets both to false.
HRESULT TelarixLib::GetPresentationVisible(bool *visible, bool *minimized)
{
    ZB_FORWARD(GetPresentationVisible(visible, minimized));
}

// Also used by the facade itself, which hides the window at the end of a presentation.
HRESULT TelarixLib::ShowPresentation(bool bShow) { ZB_FORWARD(ShowPresentation(bShow)); }
HRESULT TelarixLib::GetBitsPerPixel(zbuint32 *out) { ZB_FORWARD(GetBitsPerPixel(out)); }
HRESULT TelarixLib::SetBitsPerPixel(zbuint32 bpp) { ZB_FORWARD(SetBitsPerPixel(bpp)); }

HRESULT TelarixLib::GetScaled(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetScaled(out));
}

HRESULT TelarixLib::SetScaled(bool bScaled) { ZB_FORWARD(SetScaled(bScaled)); }

HRESULT TelarixLib::GetCanPresent(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetCanPresent(out));
}

HRESULT TelarixLib::GetDriverAvailable(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetDriverAvailable(out));
}

HRESULT TelarixLib::GetDriverInstalled(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetDriverInstalled(out));
}

HRESULT TelarixLib::GetDriverPermitted(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetDriverPermitted(out));
}

HRESULT TelarixLib::GetShareClipboard(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetShareClipboard(out));
}

HRESULT TelarixLib::SetShareClipboard(bool bShare) { ZB_FORWARD(SetShareClipboard(bShare)); }

HRESULT TelarixLib::GetAutoRecord(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetAutoRecord(out));
}

HRESULT TelarixLib::SetAutoRecord(bool bAuto) { ZB_FORWARD(SetAutoRecord(bAuto)); }

HRESULT TelarixLib::GetAllowRecord(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetAllowRecord(out));
}

HRESULT TelarixLib::SetAllowRecord(bool bAllow) { ZB_FORWARD(SetAllowRecord(bAllow)); }

HRESULT TelarixLib::GetFullScreen(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetFullScreen(out));
}

HRESULT TelarixLib::SetFullScreen(bool bFull) { ZB_FORWARD(SetFullScreen(bFull)); }

HRESULT TelarixLib::GetDesktopSize(int *w, int *h)
{
    // Only the height is reset beforehand; the width is left to the hub.
    Preset(h, 0);
    ZB_FORWARD(GetDesktopSize(w, h));
}

// The hub goes on from the choice to starting or stopping the presentation within the same call,
// so EventMyStatusPresenter can reach the application before this returns.
HRESULT TelarixLib::ChooseShare() { ZB_FORWARD(ChooseShare()); }
HRESULT TelarixLib::StartPresentation(bool bAutoShare) { ZB_FORWARD(StartPresentation(bAutoShare)); }
// With nothing started and no presenting right the hub answers S_OK without raising a status
// event.
HRESULT TelarixLib::StopPresentation() { ZB_FORWARD(StopPresentation()); }
HRESULT TelarixLib::StartControl() { ZB_FORWARD(StartControl()); }
HRESULT TelarixLib::StopControl() { ZB_FORWARD(StopControl()); }
HRESULT TelarixLib::RequestPresentation(bool bRequest) { ZB_FORWARD(RequestPresentation(bRequest)); }
HRESULT TelarixLib::GrantPresentation(const QUuid &call, bool bGrant) { ZB_FORWARD(GrantPresentation(call, bGrant)); }
HRESULT TelarixLib::RequestControl(bool bRequest) { ZB_FORWARD(RequestControl(bRequest)); }
HRESULT TelarixLib::GrantControl(const QUuid &call, bool bGrant) { ZB_FORWARD(GrantControl(call, bGrant)); }
HRESULT TelarixLib::RequestMedia(zbuint32 ulFourCC, bool bRequest) { ZB_FORWARD(RequestMedia(ulFourCC, bRequest)); }

HRESULT TelarixLib::GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant)
{
    ZB_FORWARD(GrantMedia(call, ulFourCC, bGrant));
}

// The connected flag is tested before the hub, so a message sent before EventConnected or after
// HangUp is refused with E_UNEXPECTED and not queued.
HRESULT TelarixLib::SendChat(const QUuid &to, const QString &text)
{
    if (!m_bConnected)
        return E_UNEXPECTED;
    ZB_FORWARD(SendChat(to, text));
}

HRESULT TelarixLib::SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket)
{
    if (!m_bConnected)
        return E_UNEXPECTED;
    ZB_FORWARD(SendWhiteboardData(to, data, bHelloPacket));
}

// The gate applies to the application's commands only. The hub's playback commands call its own
// SendCommand and do not pass through here; they depend on a known recorder instead.
HRESULT TelarixLib::SendCommand(const QUuid &to, const QString &command)
{
    if (!m_bConnected)
        return E_UNEXPECTED;
    ZB_FORWARD(SendCommand(to, command));
}

HRESULT TelarixLib::SetViewerInfo(const QString &text) { ZB_FORWARD(SetViewerInfo(text)); }

HRESULT TelarixLib::GetUseQep(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetUseQep(out));
}

HRESULT TelarixLib::SetUseQep(bool bUse) { ZB_FORWARD(SetUseQep(bUse)); }

HRESULT TelarixLib::GetUseJp2k(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetUseJp2k(out));
}

HRESULT TelarixLib::SetUseJp2k(bool bUse) { ZB_FORWARD(SetUseJp2k(bUse)); }

HRESULT TelarixLib::GetUseDriver(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetUseDriver(out));
}

HRESULT TelarixLib::SetUseDriver(bool bUse) { ZB_FORWARD(SetUseDriver(bUse)); }

HRESULT TelarixLib::GetColorTolerance(zbuint32 *out)
{
    // The cast gives both arguments the same type; a plain 0 is an int and the template would not
    // compile.
    Preset(out, zbuint32(0));
    ZB_FORWARD(GetColorTolerance(out));
}

HRESULT TelarixLib::SetColorTolerance(zbuint32 value) { ZB_FORWARD(SetColorTolerance(value)); }

HRESULT TelarixLib::GetQualityMask(int *out)
{
    Preset(out, 0);
    ZB_FORWARD(GetQualityMask(out));
}

HRESULT TelarixLib::SetQualityMask(int mask) { ZB_FORWARD(SetQualityMask(mask)); }

HRESULT TelarixLib::GetQuality(int *out)
{
    Preset(out, 0);
    ZB_FORWARD(GetQuality(out));
}

HRESULT TelarixLib::SetQuality(int quality) { ZB_FORWARD(SetQuality(quality)); }

HRESULT TelarixLib::GetHideMe(bool *out)
{
    Preset(out, false);
    ZB_FORWARD(GetHideMe(out));
}

HRESULT TelarixLib::SetHideMe(bool bHide) { ZB_FORWARD(SetHideMe(bHide)); }

// Without a hub the answer is E_FAIL, as in HangUp, so callers should test with FAILED rather than
// compare with one code.
HRESULT TelarixLib::RequestRefresh()
{
    return m_pHub ? m_pHub->RequestRefresh() : E_FAIL;
}

HRESULT TelarixLib::IsApplicationShared(zbuint32 windowId, bool *out)
{
    Preset(out, false);
    ZB_FORWARD(IsApplicationShared(windowId, out));
}

HRESULT TelarixLib::SetApplicationShared(zbuint32 windowId, bool bShare)
{
    ZB_FORWARD(SetApplicationShared(windowId, bShare));
}

HRESULT TelarixLib::IsApplicationHidden(zbuint32 windowId, bool *out)
{
    Preset(out, false);
    ZB_FORWARD(IsApplicationHidden(windowId, out));
}

HRESULT TelarixLib::SetApplicationHidden(zbuint32 windowId, bool bHide)
{
    ZB_FORWARD(SetApplicationHidden(windowId, bHide));
}

HRESULT TelarixLib::GetFullFrameInterval(int *out)
{
    Preset(out, 0);
    ZB_FORWARD(GetFullFrameInterval(out));
}

HRESULT TelarixLib::SetFullFrameInterval(int n) { ZB_FORWARD(SetFullFrameInterval(n)); }

// Without a hub this succeeds with false: no hub counts as not playing back.
HRESULT TelarixLib::GetPlaybackMode(bool *out)
{
    Preset(out, false);
    return m_pHub ? m_pHub->GetPlaybackMode(out) : S_OK;
}

HRESULT TelarixLib::SetPlaybackMode(bool bPlayback) { ZB_FORWARD(SetPlaybackMode(bPlayback)); }
// Fails with E_UNEXPECTED when the hub has no window, because the hub does not store the value for
// later.
HRESULT TelarixLib::SetPlaybackDuration(qint64 duration) { ZB_FORWARD(SetPlaybackDuration(duration)); }
HRESULT TelarixLib::SetDedicatedRecorder(bool b) { ZB_FORWARD(SetDedicatedRecorder(b)); }
HRESULT TelarixLib::PlayRecording(bool bPlay) { ZB_FORWARD(PlayRecording(bPlay)); }
HRESULT TelarixLib::PausePlayback(bool bPause) { ZB_FORWARD(PausePlayback(bPause)); }
HRESULT TelarixLib::PlayFast(bool bFast) { ZB_FORWARD(PlayFast(bFast)); }
// When the command could be sent, the hub raises EventChatReset before this returns, so the
// application's handler runs inside the call. StepPlayback does the same.
HRESULT TelarixLib::JumpTo(int position) { ZB_FORWARD(JumpTo(position)); }
HRESULT TelarixLib::StepPlayback(bool bForward) { ZB_FORWARD(StepPlayback(bForward)); }
HRESULT TelarixLib::RequestDuration() { ZB_FORWARD(RequestDuration()); }
HRESULT TelarixLib::PlayChat(bool bPlay) { ZB_FORWARD(PlayChat(bPlay)); }

#undef ZB_FORWARD

// ---------------------------------------------------------------------------------------------
// ITelarixEvents: every event goes on to the application's sink on the raising thread.

template<class F>
void TelarixLib::ToSink(F &&raise)
{
    // The pointer is loaded once and tested and used from the local copy, so it cannot turn null
    // between the test and the call. Without a sink the event is dropped. No lock is taken: the
    // events that use this directly come on the GUI thread, where the sink is changed as well.
    if (ITelarixEvents *sink = m_pSink.load(std::memory_order_acquire))
        raise(sink);
}

template<class F>
void TelarixLib::ToSinkFromCapture(F &&raise)
{
    // Held for the call, so SetEventSink (on the GUI thread) waits until the old sink is left.
    QReadLocker guard(&m_sinkLock);
    // The pointer is loaded inside the lock. Loaded before it, the old sink could be replaced and
    // deleted between the load and the call.
    ToSink(std::forward<F>(raise));
}

void TelarixLib::EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp)
{
    // The lambda may capture by reference because ToSink calls it before returning; nothing is
    // queued. The same holds for the events below, so a slow handler holds up the thread that
    // raised the event.
    ToSink([&](ITelarixEvents *s) { s->EventDisplayChanged(x, y, ulBpp); });
}

void TelarixLib::EventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom)
{
    ToSink([&](ITelarixEvents *s) { s->EventROIChanged(lLeft, lTop, lRight, lBottom); });
}

void TelarixLib::EventIncoming(const QUuid &call, const QString &name)
{
    ToSink([&](ITelarixEvents *s) { s->EventIncoming(call, name); });
}

void TelarixLib::EventResolving()
{
    ToSink([&](ITelarixEvents *s) { s->EventResolving(); });
}

void TelarixLib::EventConnecting()
{
    ToSink([&](ITelarixEvents *s) { s->EventConnecting(); });
}

void TelarixLib::EventConnected(const QUuid &call, bool bEncrypted)
{
    // Set before the sink is told, so the application can already send chat, whiteboard data or
    // commands from inside its handler.
    m_bConnected = true;
    ToSink([&](ITelarixEvents *s) { s->EventConnected(call, bEncrypted); });
}

void TelarixLib::EventDisconnected()
{
    // Cleared first, so a handler that still tries to send is refused instead of reaching a hub
    // without a connection.
    m_bConnected = false;
    ToSink([&](ITelarixEvents *s) { s->EventDisconnected(); });
}

void TelarixLib::EventConnectionFailed(int eResult)
{
    // A failed attempt also clears the flag, which keeps GetConnected false whatever came before.
    m_bConnected = false;
    ToSink([&](ITelarixEvents *s) { s->EventConnectionFailed(eResult); });
}

void TelarixLib::EventPresentationRequested(const QUuid &call, bool bRequested)
{
    ToSink([&](ITelarixEvents *s) { s->EventPresentationRequested(call, bRequested); });
}

void TelarixLib::EventControlRequested(const QUuid &call, bool bRequested)
{
    ToSink([&](ITelarixEvents *s) { s->EventControlRequested(call, bRequested); });
}

void TelarixLib::EventMediaRequested(const QUuid &call, zbuint32 ulFourCC, bool bRequested)
{
    ToSink([&](ITelarixEvents *s) { s->EventMediaRequested(call, ulFourCC, bRequested); });
}

// The outline is brought up to date first, and also when the application has set no sink. Stopping
// a presentation reports false for presenting and for the desktop, which hides the outline.
void TelarixLib::EventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop)
{
    // A factory may supply a hub without an outline callable, and calling an empty one would fail,
    // so both are tested.
    if (m_pHub && m_showOutline)
        m_showOutline(bIAmPresenter, bIAmPresenting, bIAmPresentingDesktop);
    ToSink([&](ITelarixEvents *s) { s->EventMyStatusPresenter(bIAmPresenter, bIAmPresenting, bIAmPresentingDesktop); });
}

void TelarixLib::EventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized)
{
    ToSink([&](ITelarixEvents *s) { s->EventPresentationVisible(bPresentationVisible, bPresentationMinimized); });
}

void TelarixLib::EventPresentationGranted(const QUuid &call, bool bGranted)
{
    ToSink([&](ITelarixEvents *s) { s->EventPresentationGranted(call, bGranted); });
}

void TelarixLib::EventControlGranted(const QUuid &call, bool bGranted)
{
    ToSink([&](ITelarixEvents *s) { s->EventControlGranted(call, bGranted); });
}

void TelarixLib::EventMediaGranted(const QUuid &call, zbuint32 ulFourCC, bool bGranted)
{
    ToSink([&](ITelarixEvents *s) { s->EventMediaGranted(call, ulFourCC, bGranted); });
}

void TelarixLib::EventRateControl(zbuint32 uSendRate)
{
    ToSink([&](ITelarixEvents *s) { s->EventRateControl(uSendRate); });
}

void TelarixLib::EventParticipantEnter(const QUuid &call, const QUuid &client, ETerminalType eTerminalType,
                                       const QString &strUserName)
{
    ToSink([&](ITelarixEvents *s) { s->EventParticipantEnter(call, client, eTerminalType, strUserName); });
}

void TelarixLib::EventParticipantLeave(const QUuid &call)
{
    ToSink([&](ITelarixEvents *s) { s->EventParticipantLeave(call); });
}

void TelarixLib::EventServerCommandReceived(const QString &strCommand, bool bPrivate)
{
    ToSink([&](ITelarixEvents *s) { s->EventServerCommandReceived(strCommand, bPrivate); });
}

void TelarixLib::EventChatReceived(const QUuid &call, const QString &strMessage, bool bPrivate)
{
    ToSink([&](ITelarixEvents *s) { s->EventChatReceived(call, strMessage, bPrivate); });
}

void TelarixLib::EventWhiteboardDataReceived(const QUuid &call, const QByteArray &buf, bool bPrivate)
{
    ToSink([&](ITelarixEvents *s) { s->EventWhiteboardDataReceived(call, buf, bPrivate); });
}

void TelarixLib::EventClientCommandReceived(const QUuid &call, const QString &strCommand, bool bPrivate)
{
    ToSink([&](ITelarixEvents *s) { s->EventClientCommandReceived(call, strCommand, bPrivate); });
}

void TelarixLib::EventEndOfPresentation()
{
    // The window is hidden before the application hears of the end, so its handler finds it gone.
    // The call goes back into the hub that is raising this event, where it also resets the stored
    // application window to 0. In full screen the hub leaves the window as it is.
    ShowPresentation(false);
    ToSink([&](ITelarixEvents *s) { s->EventEndOfPresentation(); });
}

void TelarixLib::EventPausePresentation()
{
    ToSink([&](ITelarixEvents *s) { s->EventPausePresentation(); });
}

// The application answers through the pointer, which works only because the event is delivered at
// once. Without a sink nothing is written, and the hub's stored handle keeps its former value.
void TelarixLib::EventGetAppWindow(WId *out)
{
    ToSink([&](ITelarixEvents *s) { s->EventGetAppWindow(out); });
}

void TelarixLib::EventUnrecognizedMedia()
{
    ToSink([&](ITelarixEvents *s) { s->EventUnrecognizedMedia(); });
}

void TelarixLib::EventCorruptMedia(const QString &strMessage)
{
    ToSink([&](ITelarixEvents *s) { s->EventCorruptMedia(strMessage); });
}

// This event and the four after it may come on the capture thread and therefore go through the
// locked path. Their handlers must not wait for the GUI thread: it may itself be waiting in
// SetEventSink for the read lock held here.
void TelarixLib::EventReBootRequired(const QString &strMessage)
{
    ToSinkFromCapture([&](ITelarixEvents *s) { s->EventReBootRequired(strMessage); });
}

void TelarixLib::EventDriverDisabled(const QString &strMessage)
{
    ToSinkFromCapture([&](ITelarixEvents *s) { s->EventDriverDisabled(strMessage); });
}

void TelarixLib::EventDriverNotFound(const QString &strMessage)
{
    ToSinkFromCapture([&](ITelarixEvents *s) { s->EventDriverNotFound(strMessage); });
}

void TelarixLib::EventUsingDriver(bool bUsingDriver)
{
    ToSinkFromCapture([&](ITelarixEvents *s) { s->EventUsingDriver(bUsingDriver); });
}

// The image is handed on by reference for the length of the call; a handler that needs it later,
// or on another thread, has to keep its own QImage.
void TelarixLib::EventLocalBitmap(const QImage &rLocalBitmap)
{
    ToSinkFromCapture([&](ITelarixEvents *s) { s->EventLocalBitmap(rLocalBitmap); });
}

void TelarixLib::EventTryCloseWindow()
{
    ToSink([&](ITelarixEvents *s) { s->EventTryCloseWindow(); });
}

// The hub raises this after a jump or step in a recording whose command was sent.
void TelarixLib::EventChatReset()
{
    ToSink([&](ITelarixEvents *s) { s->EventChatReset(); });
}

} // namespace ZB

// ---------------------------------------------------------------------------------------------
// Entry points

HRESULT CreateTelarix(QWidget *parent, ITelarix **ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    auto *lib = new (std::nothrow) ZB::TelarixLib(parent, QStringLiteral("ZB TL"));
    if (!lib)
        return E_OUTOFMEMORY;
    // The new object starts with a count of 0, and the query takes the first reference on the
    // caller's behalf. The caller owns it and gives it back with ReleaseTelarix.
    const HRESULT hr = lib->QueryInterface(ZB::IID_ITelarix, reinterpret_cast<void **>(ppOut));
    if (FAILED(hr)) {
        // Count 0 and nobody holds it: a reference and its release destroy it.
        lib->AddRef();
        lib->Release();
    }
    return hr;
}

// Gives back one reference and nulls the caller's pointer, so a second call with the same variable
// gets E_FAIL instead of releasing twice. If it was the last reference, the facade's destructor
// shuts the hub down before this returns.
HRESULT ReleaseTelarix(ITelarix **pp)
{
    if (!pp || !*pp)
        return E_FAIL;
    (*pp)->Release();
    *pp = nullptr;
    return S_OK;
}
