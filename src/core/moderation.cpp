/*
 * Tracks who presents and who controls the shared screen in a call, and keeps both sides in step
 * through request and grant packets. The base class parses an incoming packet and checks a grant
 * against its sender, then the master or slave handler changes the state or notifies the host.
 * Local actions go the other way, through SendGrant or SendRequest to the host's control channel.
 * Presenter and controller change through SetPresenter and SetController, which also raise the
 * host's notifications. The packet allocator must be set before Initialize; once Uninitialize has
 * run, notifications stop and sending fails for want of an allocator.
 */
#include "core/moderation.h"

#include "core/endpoint.h"
#include "core/packet.h"
#include "core/refptr.h"
#include "core/repeatwarning.h"
#include "core/trace.h"
#include "core/utils.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

// Dropped packets, refused grants and refused requests; never more than a summary of a flood.
Q_LOGGING_CATEGORY(lcZbModeration, "telarix.core.moderation", QtWarningMsg)

namespace ZB {

namespace {

// Makes a right's code readable for traces and warnings: 0x41424344 becomes "ABCD".
QString CodeText(zbuint32 code)
{
    // Codes spell their text from the most significant byte.
    const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    // One byte outside printable ASCII (0x20 to 0x7E) sends the whole code to FourCCToString, so
    // control characters from a packet never reach the log through this path.
    for (int i = 0; i < 4; ++i) {
        if (uchar(text[i]) < 0x20 || uchar(text[i]) > 0x7E)
            return FourCCToString(code);
    }
    return QString::fromLatin1(text);
}

// UTF-8 of name, cut at a character boundary to at most max bytes.
QByteArray Utf8Cut(const QString &name, int max)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= max)
        return bytes;
    // bytes[end] is the first byte to be cut off. If it is a continuation byte (10xxxxxx), its
    // character began earlier and must go as a whole. With "é" (C3 A9) and max 1, bytes[1] is A9,
    // so end drops to 0 and the result is empty.
    int end = max;
    // Step back over continuation bytes so a multi-byte character is never split.
    while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Moderation

Moderation::Moderation(IModerationHost *host, const QString &debugName)
    : DebugObject(debugName),
      m_pHost(host)
{
    ReadOwnId();
}

// Without a host or a local endpoint m_ownId stays as it was, and the comparisons that recognise
// this side work with that value.
void Moderation::ReadOwnId()
{
    if (m_pHost && m_pHost->GetLocalEndpoint())
        m_pHost->GetLocalEndpoint()->GetCallId(&m_ownId);
}

Moderation::~Moderation()
{
    if (m_pAllocator)
        m_pAllocator->Release();
}

// Holds one reference to the allocator, given back on replacement, in End or in the destructor.
// Passing null drops the current one and returns E_FAIL, a result that End ignores because
// dropping is what it wants.
HRESULT Moderation::SetPacketAllocator(IPacketAllocator *p)
{
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = p;
    if (!p)
        return E_FAIL;
    p->AddRef();
    return S_OK;
}

QString Moderation::IdText(const zbuid &id) const
{
    if (id.isNull())
        return QStringLiteral("<null>");
    if (id == m_ownId)
        return QStringLiteral("*ME*");
    return id.toString(QUuid::WithBraces).toUpper();
}

// Parses a request and hands it to the OnRequest of the master or slave. A packet that cannot be
// read changes nothing, and its error goes back to the caller.
HRESULT Moderation::OnRequestPacket(IPacket *packet)
{
    ModerationRequestFields f;
    const HRESULT hr = ReadPacket(packet, &f);
    if (FAILED(hr)) {
        // Being static, the limiter is shared by all Moderation objects, so several sessions
        // receiving malformed packets share one allowance of warnings.
        static RepeatWarning s_warning(lcZbModeration, "malformed request packets");
        if (s_warning.Admit())
            qCWarning(lcZbModeration, "%s: request packet dropped (0x%08x)",
                      qPrintable(GetDebugName()), unsigned(hr));
        return hr;
    }
    OnRequest(f.id, f.code, f.value);
    return S_OK;
}

// Unlike a request, a grant changes rights, so it must pass MayGrant before OnGrant sees it. A
// refused one leaves the state alone and returns kGrantSenderRefused.
HRESULT Moderation::OnGrantPacket(IPacket *packet)
{
    ModerationGrantFields f;
    const HRESULT hr = ReadPacket(packet, &f);
    if (FAILED(hr)) {
        static RepeatWarning s_warning(lcZbModeration, "malformed grant packets");
        if (s_warning.Admit())
            qCWarning(lcZbModeration, "%s: grant packet dropped (0x%08x)", qPrintable(GetDebugName()),
                      unsigned(hr));
        return hr;
    }
    if (!MayGrant(f.id, f.subjectId, f.code, f.revoke != 0)) {
        // Any participant of a relayed session can send this packet; only a sender with the role
        // may change a right here. A peer can send it as often as it likes.
        if (m_refusedGrants.Admit())
            qCWarning(lcZbModeration, "%s: %s of %s from %s dropped: that sender may not give it",
                      qPrintable(GetDebugName()), f.revoke ? "revoke" : "grant",
                      qPrintable(CodeText(f.code)), qPrintable(IdText(f.id)));
        return kGrantSenderRefused;
    }
    // The raw value is passed on rather than a bool: 0 grants, and the master acts on a revoke
    // only when the value is exactly 1.
    OnGrant(f.subjectId, f.code, f.revoke);
    return S_OK;
}

namespace {

// Guards g_conferred, which is shared by the whole process and not tied to one session, so Set and
// Contains may run on different threads.
QMutex g_conferredLock;
QSet<zbuid> g_conferred;

} // namespace

// Replaces the whole set: an id missing from the new one loses its standing at once.
void ConferredModerators::Set(const QSet<zbuid> &moderators)
{
    QMutexLocker locker(&g_conferredLock);
    g_conferred = moderators;
}

// A null id is never a conferred moderator, even if the set should hold one.
bool ConferredModerators::Contains(const zbuid &call)
{
    if (call.isNull())
        return false;
    QMutexLocker locker(&g_conferredLock);
    return g_conferred.contains(call);
}

// Tests the sender from the widest authority to the narrowest; the first match decides. For a
// presenter P with no other standing: control granted to Q passes, P's own presentation revoked
// passes, but presentation granted to Q fails.
bool Moderation::MayGrant(const zbuid &sender, const zbuid &subject, zbuint32 code, bool revoke) const
{
    if (!m_pHost)
        return false;
    // Every right goes through here, the media rights the application acts on (a raised hand
    // that opens the microphone, the whiteboard, remote support) as much as presentation and
    // control. The server speaks with a null id; a participant's packets carry its call id.
    if (sender.isNull())
        return true;
    // A grant under this side's own id is refused before the roles are looked at, so not even
    // being presenter or a conferred moderator lets it through. Local changes are made directly by
    // the Request and Grant methods instead.
    if (sender == m_ownId)
        return false;
    // The id is read anew for each packet. It stays null when there is no remote endpoint, and the
    // null check keeps that from counting as a match.
    zbuid remote;
    if (EndpointDescriptor *endpoint = m_pHost->GetRemoteEndpoint())
        endpoint->GetCallId(&remote);
    if (!remote.isNull() && sender == remote)
        return true;
    if (ConferredModerators::Contains(sender))
        return true;
    // The null check comes first because without a presenter nobody can hold the presenter's
    // limited authority.
    if (m_presenter.isNull() || sender != m_presenter)
        return false;
    // The presenter decides who controls its screen, and may give its own presentation back
    // (a presenter who declines to show the screen, or stops); it cannot hand it to anyone, and
    // presenting gives it no say over any other right.
    return code == kRightControl || (code == kRightPresentation && revoke && subject == sender);
}

// Setting the flag silences the Raise methods, which then return S_FALSE, and dropping the
// allocator makes the Send methods fail with E_UNEXPECTED. The presenter and controller ids are
// left as they are.
void Moderation::End()
{
    m_bEnded = true;
    SetPacketAllocator(nullptr);
}

HRESULT Moderation::RaiseMediaRequested(const zbuid &call, zbuint32 code, bool requested)
{
    if (m_bEnded || !m_pHost)
        return S_FALSE;
    return m_pHost->RaiseMediaRequested(call, code, requested);
}

HRESULT Moderation::RaiseMediaGranted(const zbuid &call, zbuint32 code, bool granted)
{
    if (m_bEnded || !m_pHost)
        return S_FALSE;
    return m_pHost->RaiseMediaGranted(call, code, granted);
}

HRESULT Moderation::RaiseParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                          const QString &name)
{
    if (m_bEnded || !m_pHost)
        return S_FALSE;
    return m_pHost->RaiseParticipantEnter(call, client, type, name);
}

HRESULT Moderation::OnStatusPacket(IPacket *)
{
    return S_FALSE;
}

HRESULT Moderation::OnStatus(const zbuid &id, zbuint32 code, zbuint16 status)
{
    if (Tracing())
        ZBTrace(kTraceLevel, QStringLiteral("%1 OnStatus (call:%2 %3 %4)")
                                 .arg(GetDebugName(), IdText(id), CodeText(code))
                                 .arg(status));
    return S_OK;
}

// The new id is stored before the host hears of it, so a host that asks during the callback
// already sees the new state. The old holder is told of its loss before the new one of its gain;
// setting the same id again raises both notifications for it.
HRESULT Moderation::SetController(const zbuid &id)
{
    if (!m_pHost)
        return E_UNEXPECTED;
    const zbuid old = m_controller;
    m_controller = id;
    if (!old.isNull())
        RaiseMediaGranted(old, kRightControl, false);
    if (!id.isNull())
        RaiseMediaGranted(id, kRightControl, true);
    return S_OK;
}

// A new presenter always receives control as well. When the presenter goes without a successor,
// control is cleared here only if this side was presenting; for another presenter the controller
// stays, so callers that want it gone call SetController themselves.
HRESULT Moderation::SetPresenter(const zbuid &id)
{
    if (!m_pHost)
        return E_UNEXPECTED;
    const zbuid old = m_presenter;
    m_presenter = id;
    if (!old.isNull()) {
        RaiseMediaGranted(old, kRightPresentation, false);
        // Nobody may go on controlling this side's screen once it is no longer presented, so
        // control is cleared before a successor gets it.
        if (old == m_ownId)
            SetController(zbuid());
    }
    if (!id.isNull()) {
        RaiseMediaGranted(id, kRightPresentation, true);
        SetController(id);
    }
    return S_OK;
}

// Only sends; the local state is the caller's business. A directed grant carries the subject as
// target too, while an undirected one leaves the target at its default. In revoke, 0 means grant
// and the callers pass 1 to revoke.
HRESULT Moderation::SendGrant(const zbuid &subject, zbuint32 code, zbuint16 revoke, bool directed)
{
    if (Tracing())
        ZBTrace(kTraceLevel, QStringLiteral("%1 SendGrant (call:%2 %3 %4, directed:%5)")
                                 .arg(GetDebugName(), IdText(subject), CodeText(code),
                                      revoke ? QStringLiteral("revoke") : QStringLiteral("grant"),
                                      directed ? QStringLiteral("true") : QStringLiteral("false")));
    // The presenter never tells itself that it controls its own screen.
    if (directed && subject == m_ownId && code == kRightControl && revoke == 0)
        return kGrantToSelfSuppressed;
    if (!m_pAllocator || !m_pHost)
        return E_UNEXPECTED;
    RefPtr<IPacket> packet;
    HRESULT hr = m_pAllocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    ModerationGrantFields f;
    if (directed)
        f.targetId = subject;
    f.subjectId = subject;
    f.code = code;
    f.revoke = revoke;
    hr = WritePacket(packet.get(), f);
    if (FAILED(hr))
        return hr;
    return m_pHost->SendPacket(ChannelControl, packet.get());
}

// Asks for a right or withdraws the request; whether it is given shows only when a grant arrives.
// The value is 0 for a request and 1 for a withdrawal, which is how both OnRequest handlers read
// it.
HRESULT Moderation::SendRequest(const zbuid &target, zbuint32 code, bool request)
{
    if (Tracing())
        ZBTrace(kTraceLevel, QStringLiteral("%1 SendRequest (call:%2 %3 %4)")
                                 .arg(GetDebugName(), IdText(target), CodeText(code),
                                      request ? QStringLiteral("request")
                                              : QStringLiteral("withdraw")));
    if (!m_pAllocator || !m_pHost)
        return E_UNEXPECTED;
    RefPtr<IPacket> packet;
    HRESULT hr = m_pAllocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    ModerationRequestFields f;
    f.targetId = target;
    f.code = code;
    f.value = request ? 0 : 1;
    hr = WritePacket(packet.get(), f);
    if (FAILED(hr))
        return hr;
    return m_pHost->SendPacket(ChannelControl, packet.get());
}

// Announces this side's client id, terminal type and user name. Without a local endpoint there is
// nothing to announce, and the call fails before a packet is allocated.
HRESULT Moderation::SendParticipantInfo()
{
    if (!m_pAllocator || !m_pHost)
        return E_UNEXPECTED;
    EndpointDescriptor *local = m_pHost->GetLocalEndpoint();
    if (!local)
        return E_UNEXPECTED;
    ParticipantInfoFields f;
    int terminalType = 0;
    QString name;
    local->GetClientId(&f.clientId);
    local->GetTerminalType(&terminalType);
    local->GetUserName(&name);
    f.terminalType = zbuint16(terminalType);
    // The limit counts UTF-8 bytes, not characters, so a name outside ASCII may be cut after fewer
    // characters than the limit suggests.
    f.userName = Utf8Cut(name, kMaxUserNameBytes);
    RefPtr<IPacket> packet;
    HRESULT hr = m_pAllocator->Allocate(packet.put());
    if (FAILED(hr))
        return hr;
    hr = WritePacket(packet.get(), f);
    if (FAILED(hr))
        return hr;
    return m_pHost->SendPacket(ChannelControl, packet.get());
}

// ---------------------------------------------------------------------------------------------
// Master

ModerationMaster::ModerationMaster(IModerationHost *host, const QString &debugName)
    : Moderation(host, debugName)
{
    // The remote id is read once here, and the master's later checks compare against this copy. A
    // remote endpoint that appears after construction is therefore not picked up.
    if (host && host->GetRemoteEndpoint())
        host->GetRemoteEndpoint()->GetCallId(&m_remoteId);
}

// The master starts out as presenter and controller. It announces itself, reports the remote side
// to the host, sends the opening grants, and only then sets its own state, so a failed send
// returns with nobody presenting locally.
HRESULT ModerationMaster::Initialize()
{
    if (!Host())
        return E_UNEXPECTED;
    HRESULT hr = SendParticipantInfo();
    if (FAILED(hr))
        return hr;
    EndpointDescriptor *remote = Host()->GetRemoteEndpoint();
    if (remote) {
        zbuid client;
        int type = 0;
        QString name;
        remote->GetClientId(&client);
        remote->GetTerminalType(&type);
        remote->GetUserName(&name);
        RaiseParticipantEnter(m_remoteId, client, type, name);
    }
    hr = SendGrant(GetOwnId(), kRightPresentation, 0, false);
    if (FAILED(hr))
        return hr;
    hr = SendGrant(GetOwnId(), kRightControl, 0, true);
    if (FAILED(hr))
        return hr;
    return SetPresenter(GetOwnId());
}

// End comes first, so nothing is raised or sent from here on; the waiting control request is
// dropped without telling the host.
HRESULT ModerationMaster::Uninitialize()
{
    End();
    m_bControlRequest = false;
    return S_OK;
}

// Starting and stopping treat a failed send differently. When starting, the state changes anyway
// and the error is only returned; when stopping, a failed revoke leaves this side as presenter so
// that the call can be repeated.
HRESULT ModerationMaster::RequestPresentation(bool request)
{
    const zbuid own = GetOwnId();
    if (request) {
        if (IsPresenter(own))
            return S_OK;
        // The remote presenter is revoked before this side is granted. A participant that receives
        // a revoke for somebody who no longer presents takes it as a declined request.
        if (IsPresenter(m_remoteId))
            SendGrant(m_remoteId, kRightPresentation, 1, false);
        const HRESULT hr = SendGrant(own, kRightPresentation, 0, false);
        SetPresenter(own);
        SetController(own);
        return hr;
    }
    if (!IsPresenter(own))
        return E_FAIL;
    // The revoke names the presenter that stops (this side), so the participant, which knows
    // this side as presenter, clears it.
    const HRESULT hr = SendGrant(own, kRightPresentation, 1, false);
    if (FAILED(hr))
        return hr;
    SetPresenter(zbuid());
    SetController(zbuid());
    return hr;
}

// Gives presentation, and control with it, to this side or the remote one; any other id is
// refused. Moving it from this side to the remote one sends four packets: presentation revoked and
// control revoked for this side, then both granted to the remote.
HRESULT ModerationMaster::GrantPresentation(const zbuid &id, bool grant)
{
    const zbuid own = GetOwnId();
    if (grant) {
        if (IsPresenter(id))
            return S_OK;
        if (id != own && id != m_remoteId)
            return E_FAIL;
        // Both old ids must be read before the setters overwrite them, since the revokes below
        // name the previous holders.
        const zbuid oldPresenter = GetPresenter();
        const zbuid oldController = GetController();
        // The local state changes before the first packet, so an error from a send below does not
        // undo it: the master regards id as presenter from here on.
        SetPresenter(id);
        SetController(id);
        HRESULT hr = S_OK;
        if (!oldPresenter.isNull()) {
            hr = SendGrant(oldPresenter, kRightPresentation, 1, false);
            if (FAILED(hr))
                return hr;
            if (!oldController.isNull()) {
                hr = SendGrant(oldController, kRightControl, 1, true);
                if (FAILED(hr))
                    return hr;
            }
        }
        hr = SendGrant(id, kRightPresentation, 0, false);
        if (FAILED(hr))
            return hr;
        return SendGrant(id, kRightControl, 0, true);
    }
    if (IsPresenter(id)) {
        // SetPresenter may already clear the controller, so its id is kept for the control revoke
        // that follows the presentation revoke.
        const zbuid oldController = GetController();
        SetPresenter(zbuid());
        SetController(zbuid());
        // Names the presenter being revoked (not the null id), so the participant clears it.
        const HRESULT hr = SendGrant(id, kRightPresentation, 1, false);
        if (FAILED(hr) || oldController.isNull())
            return hr;
        return SendGrant(oldController, kRightControl, 1, true);
    }
    // Declining a request.
    return SendGrant(id, kRightPresentation, 1, false);
}

// When the other side presents, control is not the master's to take: it only sends a request, and
// the state changes later in OnGrant. When this side presents, it takes or drops control directly.
HRESULT ModerationMaster::RequestControl(bool request)
{
    const zbuid own = GetOwnId();
    if (request) {
        if (IsController(own))
            return S_OK;
        if (!IsPresenter(own))
            return SendRequest(zbuid(), kRightControl, true);
        if (IsController(m_remoteId))
            SendGrant(m_remoteId, kRightControl, 1, true);
        // SendGrant suppresses a grant of control to this side, so this call produces no packet;
        // the change itself is made by SetController.
        SendGrant(own, kRightControl, 0, true);
        return SetController(own);
    }
    if (!IsController(own))
        return S_OK;
    if (!IsPresenter(own))
        return SendRequest(zbuid(), kRightControl, false);
    return SetController(zbuid());
}

// Only the presenter gives out control, and only to itself or the remote side. A revoke for an id
// that has no control is sent all the same, as the refusal of a request.
HRESULT ModerationMaster::GrantControl(const zbuid &id, bool grant)
{
    const zbuid own = GetOwnId();
    if (!IsPresenter(own))
        return E_FAIL;
    if (id != own && id != m_remoteId)
        return E_FAIL;
    if (grant) {
        if (IsController(id))
            return S_FALSE;
        const zbuid oldController = GetController();
        SetController(id);
        // IsController already reflects the new state here. If the remote side had asked and now
        // has control, its request is settled, and the host is told to stop showing it.
        if (m_bControlRequest && IsController(m_remoteId)) {
            m_bControlRequest = false;
            RaiseMediaRequested(m_remoteId, kRightControl, false);
        }
        if (!oldController.isNull()) {
            const HRESULT hr = SendGrant(oldController, kRightControl, 1, true);
            if (FAILED(hr))
                return hr;
        }
        return SendGrant(id, kRightControl, 0, true);
    }
    if (IsController(id)) {
        // Control returns to the presenter.
        SetController(own);
        const HRESULT hr = SendGrant(id, kRightControl, 1, true);
        if (FAILED(hr))
            return hr;
        return SendGrant(own, kRightControl, 0, true);
    }
    return SendGrant(id, kRightControl, 1, true);
}

// Succeeds without sending: the master does not carry rights other than presentation and control,
// and S_OK does not mean that anyone was asked.
HRESULT ModerationMaster::RequestMedia(zbuint32 code, bool request)
{
    if (Tracing())
        ZBTrace(kTraceLevel, QStringLiteral("%1 RequestMedia (%2 %3) not carried")
                                 .arg(GetDebugName(), CodeText(code))
                                 .arg(request));
    return S_OK;
}

HRESULT ModerationMaster::GrantMedia(const zbuid &id, zbuint32 code, bool grant)
{
    if (Tracing())
        ZBTrace(kTraceLevel, QStringLiteral("%1 GrantMedia (call:%2 %3 %4) not carried")
                                 .arg(GetDebugName(), IdText(id), CodeText(code))
                                 .arg(grant));
    return S_OK;
}

// Keeps one flag per right, whoever the sender is, and tells the host only when the flag flips.
// Two packets with value 0 raise one request; a following value 1 raises one withdrawal.
HRESULT ModerationMaster::OnRequest(const zbuid &sender, zbuint32 code, zbuint16 value)
{
    if (!Host())
        return E_UNEXPECTED;
    const bool request = value == 0;
    bool *pending = nullptr;
    if (code == kRightPresentation)
        pending = &m_bPresentationRequest;
    else if (code == kRightControl && IsPresenter(GetOwnId()))
        pending = &m_bControlRequest;
    if (!pending)
        return S_OK;
    if (*pending != request) {
        *pending = request;
        RaiseMediaRequested(sender, code, request);
    }
    return S_OK;
}

// Follows control while the other side presents. As presenter, this side decides control itself,
// so a packet must not change it.
HRESULT ModerationMaster::OnGrant(const zbuid &subject, zbuint32 code, zbuint16 value)
{
    if (!Host())
        return E_UNEXPECTED;
    // Presentation is decided here, and other rights are not carried by the master.
    if (code != kRightControl)
        return S_OK;
    if (IsPresenter(GetOwnId()))
        return S_OK;
    if (value == 0)
        SetController(subject);
    else if (value == 1 && IsController(subject))
        SetController(zbuid());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Participant

ModerationSlave::ModerationSlave(IModerationHost *host, const QString &debugName)
    : Moderation(host, debugName)
{
}

// Sends nothing; it only makes sure that SetPacketAllocator was called before. Roles are learned
// from incoming grants.
HRESULT ModerationSlave::Initialize()
{
    return HasPacketAllocator() ? S_OK : E_UNEXPECTED;
}

HRESULT ModerationSlave::Uninitialize()
{
    End();
    ClearRequests();
    return S_OK;
}

// S_FALSE means there is nothing to ask for: either this side presents already and wants to, or it
// does not present and withdraws. Otherwise a request goes out and the state waits for OnGrant.
HRESULT ModerationSlave::RequestPresentation(bool request)
{
    if (request == IsPresenter(GetOwnId()))
        return S_FALSE;
    return SendRequest(zbuid(), kRightPresentation, request);
}

// Unlike the master's version this leaves the local presenter alone; a participant learns of a
// change of presenter through OnGrant.
HRESULT ModerationSlave::GrantPresentation(const zbuid &id, bool grant)
{
    return SendGrant(id, kRightPresentation, grant ? 0 : 1, false);
}

// Control belongs to the presenter, so without one there is nobody to ask. A viewer sends its
// request to the presenter; the presenter itself takes control back at once, and has nothing to
// withdraw.
HRESULT ModerationSlave::RequestControl(bool request)
{
    const zbuid own = GetOwnId();
    if (GetPresenter().isNull())
        return S_FALSE;
    if (request) {
        if (IsController(own))
            return S_FALSE;
        if (!IsPresenter(own))
            return SendRequest(GetPresenter(), kRightControl, true);
        // The presenter takes control back.
        if (!GetController().isNull())
            SendGrant(GetController(), kRightControl, 1, true);
        // A directed grant of control to this side is always suppressed, so hr is
        // kGrantToSelfSuppressed and not the result of a send.
        const HRESULT hr = SendGrant(own, kRightControl, 0, true);
        SetController(own);
        return hr;
    }
    if (IsPresenter(own))
        return S_FALSE;
    return SendRequest(GetPresenter(), kRightControl, false);
}

// For the presenter only. A grant moves control and settles the request of id; a revoke takes
// control back to the presenter, or declines when id has no control. E_FAIL can therefore mean
// either that this side does not present or that id had no request waiting.
HRESULT ModerationSlave::GrantControl(const zbuid &id, bool grant)
{
    const zbuid own = GetOwnId();
    if (!IsPresenter(own))
        return E_FAIL;
    if (grant) {
        if (IsController(id))
            return S_OK;
        const zbuid oldController = GetController();
        SetController(id);
        if (!oldController.isNull()) {
            // Control has moved locally by now. If this revoke cannot be sent, the method returns
            // before the new controller is told, and its request stays in the list.
            const HRESULT hr = SendGrant(oldController, kRightControl, 1, true);
            if (FAILED(hr))
                return hr;
        }
        SendGrant(id, kRightControl, 0, true);
        // The grant stands either way; E_FAIL tells the caller that nobody had asked.
        if (FAILED(RemoveRequest(id)))
            return E_FAIL;
        RaiseMediaRequested(id, kRightControl, false);
        return S_OK;
    }
    if (IsController(id)) {
        if (id != own)
            SetController(own);
        const HRESULT hr = SendGrant(id, kRightControl, 1, true);
        if (FAILED(hr))
            return hr;
        // Revoking this side's own control leaves it the controller, since control would return to
        // the presenter anyway; there is no second holder to notify.
        if (id == own)
            return hr;
        return SendGrant(own, kRightControl, 0, true);
    }
    // Declining a request.
    const HRESULT hr = SendGrant(id, kRightControl, 1, true);
    if (FAILED(hr))
        return hr;
    if (FAILED(RemoveRequest(id)))
        return E_FAIL;
    RaiseMediaRequested(id, kRightControl, false);
    return S_OK;
}

// Control and presentation go through their own methods, which check the roles first; any other
// right is sent as a plain request with a null target.
HRESULT ModerationSlave::RequestMedia(zbuint32 code, bool request)
{
    if (code == kRightControl)
        return RequestControl(request);
    if (code == kRightPresentation)
        return RequestPresentation(request);
    return SendRequest(zbuid(), code, request);
}

HRESULT ModerationSlave::GrantMedia(const zbuid &id, zbuint32 code, bool grant)
{
    if (code == kRightControl)
        return GrantControl(id, grant);
    if (code == kRightPresentation)
        return GrantPresentation(id, grant);
    return SendGrant(id, code, grant ? 0 : 1, false);
}

// Control requests matter only to the presenter and are kept in a list; requests for other rights
// are passed to the application after the participant and repeat checks.
HRESULT ModerationSlave::OnRequest(const zbuid &sender, zbuint32 code, zbuint16 value)
{
    if (!Host())
        return E_UNEXPECTED;
    const bool request = value == 0;
    if (code == kRightControl) {
        if (!IsPresenter(GetOwnId()))
            return S_OK;
        if (request) {
            // AddRequest fails for an id that already waits and RemoveRequest for one that does
            // not, so the host hears of each change once and not of repeated packets.
            if (SUCCEEDED(AddRequest(sender)))
                RaiseMediaRequested(sender, kRightControl, true);
        } else if (SUCCEEDED(RemoveRequest(sender))) {
            RaiseMediaRequested(sender, kRightControl, false);
        }
        return S_OK;
    }
    // Other rights are the application's to interpret; it hears of a known participant's
    // request when it changes, not once per packet, and nothing of ids nobody announced.
    if (!IsKnownParticipant(sender)) {
        if (m_ignoredMediaRequests.Admit())
            qCWarning(lcZbModeration, "%s: %s request of %s ignored: not a participant",
                      qPrintable(GetDebugName()), qPrintable(CodeText(code)), qPrintable(IdText(sender)));
        return S_OK;
    }
    // The last value is kept per sender and right: a participant's second identical request for
    // one code is dropped, while a request for another code still gets through.
    const QPair<zbuid, zbuint32> key(sender, code);
    const auto last = m_mediaRequests.constFind(key);
    if (last != m_mediaRequests.constEnd() && last.value() == request)
        return S_OK;
    // The limit applies to new pairs only; a pair already stored is still updated when the map is
    // full. A new pair beyond the limit is raised but not remembered, so its repeats are raised as
    // well.
    if (last != m_mediaRequests.constEnd() || m_mediaRequests.size() < qsizetype(kMaxControlRequests))
        m_mediaRequests.insert(key, request);
    RaiseMediaRequested(sender, code, request);
    return S_OK;
}

// Keeps the set of announced ids that IsKnownParticipant consults. An arrival beyond
// kMaxKnownParticipants is not recorded, and such an id is known only through a role or as the
// remote endpoint.
void ModerationSlave::OnParticipant(const zbuid &id, bool present)
{
    if (id.isNull())
        return;
    if (!present) {
        m_participants.remove(id);
        // Whoever left holds no right and waits for none, whether or not a revoke follows: the
        // same id coming back is a newcomer. Control of a screen whose presenter stays goes back
        // to that presenter, as on a revoke.
        RemoveRequest(id);
        // The departure of this side's own id clears its request but leaves the roles alone.
        if (id == GetOwnId())
            return;
        if (id == GetPresenter()) {
            // SetPresenter keeps the controller when another side was presenting, so control has
            // to be cleared separately: no screen is left to control.
            SetPresenter(zbuid());
            SetController(zbuid());
        } else if (id == GetController()) {
            SetController(GetPresenter());
        }
        return;
    }
    if (m_participants.size() < qsizetype(kMaxKnownParticipants))
        m_participants.insert(id);
}

bool ModerationSlave::IsKnownParticipant(const zbuid &id) const
{
    if (id.isNull())
        return false;
    // The server sends a participant's own requests back to it: that is how a raised hand or a
    // whiteboard request of this side comes to show here.
    if (id == GetOwnId() || id == GetPresenter() || id == GetController() || m_participants.contains(id))
        return true;
    zbuid remote;
    if (Host() && Host()->GetRemoteEndpoint())
        Host()->GetRemoteEndpoint()->GetCallId(&remote);
    return !remote.isNull() && id == remote;
}

// Applies a grant that MayGrant has already let through. Presentation and control update the roles
// kept here; any other right goes straight to the host.
HRESULT ModerationSlave::OnGrant(const zbuid &subject, zbuint32 code, zbuint16 value)
{
    if (!Host())
        return E_UNEXPECTED;
    const bool grant = value == 0;
    const zbuid own = GetOwnId();
    if (code == kRightPresentation) {
        if (grant) {
            SetPresenter(subject);
        } else if (subject.isNull() || IsPresenter(subject)) {
            // A revoke of the presenter, or of "whoever presents": nobody presents now.
            SetPresenter(zbuid());
        } else {
            // A request of this side was declined.
            RaiseMediaGranted(own, kRightPresentation, false);
        }
        // Waiting control requests were meant for the screen presented until now, so any
        // presentation packet empties the list, a declined request included. The host gets no
        // withdrawal for them.
        ClearRequests();
        return S_OK;
    }
    if (code == kRightControl) {
        // The presenter decides on control through GrantControl, so a packet must not override it.
        if (IsPresenter(own))
            return S_OK;
        if (grant)
            SetController(subject);
        else if (IsController(subject))
            SetController(zbuid());
        else
            RaiseMediaGranted(own, kRightControl, false);
        return S_OK;
    }
    RaiseMediaGranted(subject, code, grant);
    return S_OK;
}

// Appends id to the waiting requests in order of arrival. HasRequest takes the same lock again, so
// m_requestLock has to be recursive. The limit holds only for unknown ids; known participants can
// be added even when it is reached.
HRESULT ModerationSlave::AddRequest(const zbuid &id)
{
    CAutoLock lock(&m_requestLock);
    if (HasRequest(id))
        return E_FAIL;
    const bool unknown = !IsKnownParticipant(id);
    if (unknown && m_unknownRequests >= kMaxControlRequests) {
        // Every class-32 packet under a new id would otherwise cost an entry and a notification.
        if (m_refusedRequests.Admit())
            qCWarning(lcZbModeration, "%s: control request of %s refused: %d requests of unknown ids already wait",
                      qPrintable(GetDebugName()), qPrintable(IdText(id)), int(kMaxControlRequests));
        return E_OUTOFMEMORY;
    }
    // The index stores the list position, so RemoveRequest can erase without a search; the list
    // must therefore keep positions valid while other entries come and go. The unknown flag is
    // stored because an id may become known later, and the counter must go down exactly when it
    // went up.
    m_requestIndex.insert(id, {m_requests.insert(m_requests.end(), id), unknown});
    if (unknown)
        ++m_unknownRequests;
    return S_OK;
}

// E_FAIL means that id was not waiting; callers use this to decide whether the host needs a
// withdrawal.
HRESULT ModerationSlave::RemoveRequest(const zbuid &id)
{
    CAutoLock lock(&m_requestLock);
    const auto found = m_requestIndex.constFind(id);
    if (found == m_requestIndex.constEnd())
        return E_FAIL;
    if (found.value().unknown)
        --m_unknownRequests;
    // The list entry goes first, because its position is read through found, which is no longer
    // valid once the index entry is erased.
    m_requests.erase(found.value().position);
    m_requestIndex.erase(found);
    return S_OK;
}

bool ModerationSlave::HasRequest(const zbuid &id)
{
    CAutoLock lock(&m_requestLock);
    return m_requestIndex.contains(id);
}

// The list, the index and the counter describe the same entries and must be reset together under
// the lock. A counter left above 0 would use up room for unknown ids that no longer wait.
HRESULT ModerationSlave::ClearRequests()
{
    CAutoLock lock(&m_requestLock);
    m_requests.clear();
    m_requestIndex.clear();
    m_unknownRequests = 0;
    return S_OK;
}

// The count is a snapshot: once the lock is released, another thread may add or remove requests.
size_t ModerationSlave::GetRequestCount()
{
    CAutoLock lock(&m_requestLock);
    return m_requests.size();
}

} // namespace ZB
