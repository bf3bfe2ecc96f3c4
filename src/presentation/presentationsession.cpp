// CPresentation's session: connecting, calls and participants, the keep-alive, and the routing
// of received packets and channel texts to the viewer, chat and whiteboard.

#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "core/call.h"
#include "core/packet.h"
#include "core/repeatwarning.h"
#include "viewer/fullframezipdecoder.h"
#include "viewer/remotescreenwindow.h"

#include <QLoggingCategory>
#include <QTimer>

namespace ZB {

namespace {

Q_LOGGING_CATEGORY(lcPresentation, "telarix.presentation")

// Offsets of the session packet header: the flags byte (the class is read through the packet), the
// big-endian total length, and the tag right after the header or after the 16-byte target id.
constexpr int kFlagsOffset = 3;
constexpr uchar kFlagTargetId = 0x01;
constexpr int kTagOffset = kPacketHeaderSize;
constexpr int kTargetIdSize = 16;

constexpr int kClassChannelData = 16;
constexpr int kClassWhiteboardBulk = 18;

constexpr int kStateResolving = 1;
constexpr int kStateConnecting = 3;
constexpr int kStateEstablished = 7;
constexpr int kStateEstablishedEncrypted = 8;
constexpr int kStateDisconnected = 9;
constexpr int kFirstFailureCode = 100;
// A connect that could not even start is reported with the catch-all failure code.
constexpr int kConnectStartFailure = 200;

// Whether a received screen update (its flags, and the data after its tag) begins with a record
// of the given type.
bool StartsWithRecord(uchar flags, const uchar *data, uint length, uchar type)
{
    return (flags & FullFrameZipDecoder::FlagRecordStart) && data && length > 0 && data[0] == type;
}

// A screen update kept from before its sender was granted the presentation, as the render queue
// takes it: its own copy of the bytes, outside the packet pool.
class HeldPacket final : public RefCountObject, public IPacket
{
public:
    explicit HeldPacket(const QByteArray &bytes) : RefCountObject(QStringLiteral("HeldPacket")), m_bytes(bytes) {}

    HRESULT QueryInterface(const GUID &iid, void **out) override { return RefCountObject::QueryInterface(iid, out); }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    HRESULT GetSenderId(QUuid *out) override
    {
        if (!out)
            return E_POINTER;
        if (m_bytes.size() < kPacketHeaderSize)
            return E_UNEXPECTED;
        *out = Wire::GetUid(reinterpret_cast<const uchar *>(m_bytes.constData()) + 6);
        return S_OK;
    }
    HRESULT GetClass(int *out) override
    {
        if (!out)
            return E_POINTER;
        if (m_bytes.size() < 3)
            return E_UNEXPECTED;
        *out = uchar(m_bytes.at(2));
        return S_OK;
    }
    // Read only: nobody writes a received update.
    HRESULT GetPayloadBuffer(uchar **, int *) override { return E_NOTIMPL; }
    HRESULT GetFrameBuffer(uchar **, int *) override { return E_NOTIMPL; }
    HRESULT GetBuffer(uchar **buffer, uint *length) override
    {
        if (!buffer || !length)
            return E_POINTER;
        *buffer = reinterpret_cast<uchar *>(m_bytes.data());
        *length = uint(m_bytes.size());
        return S_OK;
    }
    HRESULT SetFlush(bool) override { return S_FALSE; }
    HRESULT GetFlush(bool *out) override
    {
        if (!out)
            return E_POINTER;
        *out = false;
        return S_OK;
    }

private:
    QByteArray m_bytes;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Session operations

HRESULT CPresentation::Connect()
{
    if (m_inSession) {
        HangUp();
        if (m_inSession)
            return E_FAIL;
    }
    m_inSession = true;
    m_acceptedCall = false;
    Config()->SetShareDesktop(true);
    const HRESULT hr = m_network->Connect(m_server, m_port, m_useSsl, m_password);
    if (SUCCEEDED(hr))
        return hr;
    qCWarning(lcPresentation, "Connect to %s port %u could not start (0x%08x)", qUtf8Printable(m_server),
              unsigned(m_port), unsigned(hr));
    if (m_sink)
        m_sink->EventConnectionFailed(kConnectStartFailure);
    // The session flag stays set: the next Connect or HangUp ends it.
    return S_FALSE;
}

HRESULT CPresentation::AcceptCall(bool bAccept)
{
    if (m_inSession)
        return E_FAIL;
    m_inSession = true;
    m_acceptedCall = bAccept;
    return m_network->AcceptCall(bAccept);
}

HRESULT CPresentation::EnableListening(bool bEnable)
{
    if (!bEnable)
        return m_network->StopListening();
    const HRESULT hr = m_network->StartListening(m_port);
    if (FAILED(hr))
        qCWarning(lcPresentation,
                  "Cannot listen for direct calls on port %u (0x%08x)%s", unsigned(m_port), unsigned(hr),
                  m_port < 1024 ? "; ports below 1024 need privileges on this system" : "");
    return hr;
}

HRESULT CPresentation::HangUp()
{
    if (!m_inSession)
        return S_FALSE;
    if (m_sink)
        m_sink->EventMyStatusPresenter(false, false, false);
    if (m_viewer)
        m_viewer->SetSessionActive(false);
    // From here on the call states caused by the teardown find no session.
    m_inSession = false;
    StopPresentation();
    // The control right ends with the session, and sending local input with it.
    StopControl();
    m_chatMgr->Detach();
    m_whiteboardMgr->Detach();
    m_inputMgr.Stop();
    m_network->Disconnect();
    if (m_viewer) {
        m_viewer->SetConnected(false);
        m_viewer->SetPresenting(false);
    }
    m_ownCallId = QUuid();
    m_formerPresenter = QUuid();
    m_earlyUpdates.clear();
    m_earlyUpdateBytes = 0;
    m_presenter = false;
    m_control = false;
    m_acceptedCall = false;
    m_noServer = false;
    LeaveFullScreen();
    if (m_sink)
        m_sink->EventDisconnected();
    return S_OK;
}

HRESULT CPresentation::OnIncomingCall(const zbuid &call, const QString &name)
{
    if (!m_sink)
        return S_FALSE;
    m_sink->EventIncoming(call, name);
    return S_OK;
}

HRESULT CPresentation::OnCallState(int state, int)
{
    if (state == kStateResolving) {
        if (m_sink)
            m_sink->EventResolving();
    } else if (state == kStateConnecting) {
        if (m_sink)
            m_sink->EventConnecting();
    } else if (state == kStateEstablished || state == kStateEstablishedEncrypted) {
        OnCallConnected(state == kStateEstablishedEncrypted);
    } else if (state == kStateDisconnected) {
        // HangUp reports the disconnection itself; the sink hears it once more for the call.
        if (HangUp() == S_OK && m_sink)
            m_sink->EventDisconnected();
    } else if (state >= kFirstFailureCode) {
        if (HangUp() == S_OK && m_sink)
            m_sink->EventConnectionFailed(state);
    }
    return S_OK;
}

bool CPresentation::IsRemoteAClient(INetworkCall *call)
{
    auto *real = dynamic_cast<Call *>(call);
    if (!real)
        return false;
    int type = 0;
    real->GetRemoteEndpoint()->GetTerminalType(&type);
    return type == kClientTerminalType;
}

HRESULT CPresentation::OnCallConnected(bool bEncrypted)
{
    m_recorderCallId = QUuid();
    RefPtr<INetworkCall> call;
    HRESULT hr = m_network->GetCall(call.put());
    if (FAILED(hr))
        return hr;
    if (!call)
        return E_UNEXPECTED;
    hr = call->GetCallId(&m_ownCallId);
    if (FAILED(hr))
        return hr;
    // A call this client accepted is a direct call: only the caller is at the other end, whatever
    // terminal type it declared. A call this client placed has a server behind it unless the
    // other end answered as a conference client.
    m_noServer = m_acceptedCall || IsRemoteAClient(call.get());

    if (SUCCEEDED(m_chatMgr->Attach(call.get())) && SUCCEEDED(m_whiteboardMgr->Attach(call.get())))
        m_inputMgr.Start(call.get());

    QString name;
    hr = call->GetRemoteName(&name);
    if (m_viewer) {
        if (SUCCEEDED(hr)) {
            m_viewer->SetSessionActive(true);
            // The window carries the session's title the application gave; the remote end's
            // name (a data server's host name) only stands in when there is none.
            m_viewer->SetSessionName(m_viewerTitle.isEmpty() ? name : m_viewerTitle);
        }
        m_viewer->SetConnected(true);
    }
    call.reset();
    if (FAILED(hr))
        return hr;

    m_inSession = true;
    m_encrypted = bEncrypted;
    if (m_sink)
        m_sink->EventConnected(m_ownCallId, bEncrypted);
    return S_OK;
}

HRESULT CPresentation::OnParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType terminalType,
                                          const QString &name)
{
    if (terminalType == kRecorderTerminalType)
        m_recorderCallId = call;
    if (m_sink)
        m_sink->EventParticipantEnter(call, client, terminalType, name);
    return S_OK;
}

HRESULT CPresentation::OnParticipantLeave(const zbuid &call)
{
    if (call == m_recorderCallId)
        m_recorderCallId = QUuid();
    // The end of its stream no longer counts from a presenter that left.
    if (!call.isNull() && call == m_formerPresenter)
        m_formerPresenter = QUuid();
    m_earlyUpdateBytes -= m_earlyUpdates.take(call).bytes;
    if (m_sink)
        m_sink->EventParticipantLeave(call);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

HRESULT CPresentation::SetKeepAliveInterval(int ms)
{
    if (ms == m_keepAliveMs)
        return S_FALSE;
    m_keepAliveMs = ms;
    if (ms != 0) {
        if (!m_keepAliveTimer) {
            m_keepAliveTimer = new (std::nothrow) QTimer();
            if (!m_keepAliveTimer)
                return E_OUTOFMEMORY;
            m_keepAliveTimer->setSingleShot(false);
            // Queued, so a tick can be waiting in the event queue when the timer goes; such a
            // tick finds no timer and sends nothing.
            connect(
                m_keepAliveTimer, &QTimer::timeout, this,
                [this] {
                    if (m_keepAliveTimer)
                        SlotTimeOut();
                },
                Qt::QueuedConnection);
        }
        m_keepAliveTimer->setInterval(ms);
        m_keepAliveTimer->start();
        return S_OK;
    }
    if (m_keepAliveTimer) {
        m_keepAliveTimer->disconnect(this);
        m_keepAliveTimer->stop();
        delete m_keepAliveTimer;
        m_keepAliveTimer = nullptr;
    }
    return S_OK;
}

void CPresentation::SlotTimeOut()
{
    RefPtr<INetworkCall> call;
    if (FAILED(m_network->GetCall(call.put())) || !call)
        return;
    RefPtr<INetworkCallInternal> internal;
    if (SUCCEEDED(QueryInterfaceTo(call.get(), IID_INetworkCallInternal, internal)) && internal)
        internal->SendKeepAlive();
    m_chatMgr->SendKeepAlive();
}

// ---------------------------------------------------------------------------------------------
// Routing of received packets and channel texts

HRESULT CPresentation::OnPacket(int, IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    // Held for the whole call; a receiver that keeps the packet takes its own reference.
    RefPtr<IPacket> hold(packet);

    int packetClass = 0;
    HRESULT hr = packet->GetClass(&packetClass);
    if (FAILED(hr))
        return hr;
    if (packetClass != kClassChannelData && packetClass != kClassWhiteboardBulk)
        return S_OK;

    uchar *buffer = nullptr;
    uint total = 0;
    hr = packet->GetBuffer(&buffer, &total);
    if (FAILED(hr))
        return hr;
    if (!buffer || total < uint(kTagOffset + 4))
        return E_INVALIDARG;
    const bool targeted = (buffer[kFlagsOffset] & kFlagTargetId) != 0;
    const uint tagAt = uint(kTagOffset + (targeted ? kTargetIdSize : 0));
    if (total < tagAt + 4)
        return E_INVALIDARG;
    const zbuint32 tag = (zbuint32(buffer[tagAt]) << 24) | (zbuint32(buffer[tagAt + 1]) << 16)
                         | (zbuint32(buffer[tagAt + 2]) << 8) | zbuint32(buffer[tagAt + 3]);

    if (packetClass == kClassWhiteboardBulk) {
        if (tag != kTagWhiteboard)
            return E_INVALIDARG;
        return m_whiteboardMgr->ParseWhiteboardPacket(packet);
    }
    switch (tag) {
    case kTagInput:
        return m_inputMgr.OnInputPacket(packet);
    case kTagPresentation:
        // Only the presenter's screen is shown (or the server's word, where a server stands
        // behind the call): anybody else's display format would open the window and size its
        // pictures although nobody presents.
        if (!IsFromPresenter(packet, buffer[kFlagsOffset], buffer + tagAt + 4, total - tagAt - 4)) {
            if (HoldEarlyUpdate(packet, buffer[kFlagsOffset], buffer + tagAt + 4, total - tagAt - 4))
                return S_FALSE;
            static RepeatWarning s_warning(lcPresentation, "screen updates from a participant who does not present");
            if (s_warning.Admit())
                qCWarning(lcPresentation, "Dropped a screen update from a participant who does not present");
            return S_FALSE;
        }
        return m_render->QueuePacket(packet);
    case kTagChat:
        return m_chatMgr->ParseChatPacket(packet);
    case kTagWhiteboard:
        return m_whiteboardMgr->ParseWhiteboardPacket(packet);
    default:
        return E_INVALIDARG;
    }
}

bool CPresentation::IsFromPresenter(IPacket *packet, uchar flags, const uchar *data, uint length) const
{
    QUuid sender;
    if (FAILED(packet->GetSenderId(&sender)))
        return false;
    if (sender.isNull())
        return !m_noServer;
    // The presenter as the granted rights name it (the input manager keeps it from the grants).
    const QUuid &presenter = m_inputMgr.GetPresenterId();
    if (!presenter.isNull() && sender == presenter)
        return true;
    // A presenter that stops gives its presentation back before the end of its stream arrives on
    // the other connection: that one record, and nothing else, still counts from it.
    if (m_formerPresenter.isNull() || sender != m_formerPresenter)
        return false;
    return StartsWithRecord(flags, data, length, FullFrameZipDecoder::RecordEndOfPresentation);
}

bool CPresentation::HoldEarlyUpdate(IPacket *packet, uchar flags, const uchar *data, uint length)
{
    QUuid sender;
    if (FAILED(packet->GetSenderId(&sender)) || sender.isNull() || sender == m_ownCallId)
        return false;
    // A presentation begins with its display format: what came before it is of no use, and a
    // stream joined in its middle cannot be shown anyway.
    const bool begins = StartsWithRecord(flags, data, length, FullFrameZipDecoder::RecordDisplayFormat);
    auto found = m_earlyUpdates.find(sender);
    if (begins) {
        if (found != m_earlyUpdates.end()) {
            m_earlyUpdateBytes -= found->bytes;
            found->packets.clear();
            found->bytes = 0;
        } else {
            found = m_earlyUpdates.insert(sender, EarlyUpdates());
        }
    } else if (found == m_earlyUpdates.end()) {
        return false;
    }
    uchar *buffer = nullptr;
    uint total = 0;
    if (packet->GetBuffer(&buffer, &total) != S_OK || !buffer
        || m_earlyUpdateBytes + qint64(total) > kEarlyUpdateBytes) {
        // Nobody is granted a presentation this long after its beginning: what is kept of it goes.
        m_earlyUpdateBytes -= found->bytes;
        m_earlyUpdates.erase(found);
        return false;
    }
    found->packets.append(QByteArray(reinterpret_cast<const char *>(buffer), int(total)));
    found->bytes += total;
    m_earlyUpdateBytes += total;
    return true;
}

void CPresentation::ReleaseEarlyUpdates(const QUuid &presenter)
{
    const EarlyUpdates kept = m_earlyUpdates.take(presenter);
    m_earlyUpdates.clear();
    m_earlyUpdateBytes = 0;
    for (const QByteArray &bytes : kept.packets) {
        // The count starts at 0: this reference is the first.
        const RefPtr<IPacket> packet(new HeldPacket(bytes));
        m_render->QueuePacket(packet.get());
    }
}

HRESULT CPresentation::OnChat(const zbuid &sender, const QString &text, bool bPrivate)
{
    if (text.isEmpty() || !m_sink)
        return E_FAIL;
    if (sender.isNull()) {
        // A null sender id stands for the server, but in a direct call to another client there is
        // no server: the only sender is the peer, which must not pose as one.
        if (m_noServer) {
            // The peer can send these as fast as it likes: summarised once they repeat.
            static RepeatWarning s_warning(lcPresentation, "server commands from the peer of a direct call");
            if (s_warning.Admit())
                qCWarning(lcPresentation, "Dropped a server command from the peer of a direct call");
            return S_FALSE;
        }
        m_sink->EventServerCommandReceived(text, bPrivate);
    } else if (text.at(0) == QLatin1Char(' ')) {
        m_sink->EventChatReceived(sender, text.mid(1), bPrivate);
    } else {
        m_sink->EventClientCommandReceived(sender, text, bPrivate);
    }
    return S_OK;
}

HRESULT CPresentation::OnWhiteboardData(const zbuid &sender, const QByteArray &data, bool bPrivate)
{
    if (!m_sink)
        return E_FAIL;
    m_sink->EventWhiteboardDataReceived(sender, data, bPrivate);
    return S_OK;
}

HRESULT CPresentation::SendChat(const QUuid &to, const QString &text)
{
    // The leading space marks a chat message, as opposed to a client command.
    return m_chatMgr->SendChat(to, QLatin1Char(' ') + text, !to.isNull());
}

HRESULT CPresentation::SendCommand(const QUuid &to, const QString &command)
{
    return m_chatMgr->SendChat(to, command, !to.isNull());
}

HRESULT CPresentation::SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket)
{
    return m_whiteboardMgr->SendWhiteboardData(to, data, bHelloPacket, !to.isNull());
}

} // namespace ZB
