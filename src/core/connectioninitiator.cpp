/*
 * Produces connected sockets, outgoing or incoming, and hands each one to a stream.
 * ConnectionInitiator keeps the socket, the state and the sinks, and its CreateStream moves the
 * socket out. Connector goes from the resolver to a socket, asks an HTTP proxy for a tunnel where
 * one is set, and finishes in HandOver. AcceptorServer empties the system's queue in limited
 * passes, and Acceptor offers the results one at a time. Sinks run inside SetState and may close
 * the initiator or take its socket, so m_pSocket must be tested again after a state is raised and
 * at the start of a queued slot.
 */
#include "core/connectioninitiator.h"

#include "core/connectionslotguard.h"
#include "core/repeatwarning.h"
#include "core/streamer.h"
#include "core/trace.h"
#include "foundation/proxyrefusal.h"

#include <QHash>
#include <QTimer>

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZB {

// ---------------------------------------------------------------------------------------------
// ConnectionInitiator

ConnectionInitiator::ConnectionInitiator(const QString &debugName)
    : QObject(nullptr), EventContainer(debugName)
{
    AddEventSource(IID_IConnectorEvents, &m_pNetworkInitiatorMap,
                   QStringLiteral("ConnectionInitiator.m_pNetworkInitiatorMap"));
}

ConnectionInitiator::~ConnectionInitiator()
{
    // Tells Close not to raise ConnectorIdle from a destructor. Derived destructors set it
    // themselves, because they call their own Close before this one runs.
    m_destroying = true;
    RemoveEventSource(IID_IConnectorEvents, &m_pNetworkInitiatorMap);
    ConnectionInitiator::Close();
}

HRESULT ConnectionInitiator::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IConnector)
        return AnswerInterface(static_cast<IConnector *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

// Null is ignored, so a context can be replaced but not removed.
HRESULT ConnectionInitiator::SetNetworkContext(NetworkContext *context)
{
    if (!context || context == m_pContext)
        return S_FALSE;
    m_pContext = context;
    return S_OK;
}

HRESULT ConnectionInitiator::GetState(int *state, int *error)
{
    if (!state || !error)
        return E_POINTER;
    *state = m_state;
    *error = m_error;
    return S_OK;
}

// The new state is stored before the sinks hear of it, and an unchanged state is not raised again.
// Acceptor depends on the second rule: it has to return to ConnectorListening before another
// ConnectorConnected can be reported.
HRESULT ConnectionInitiator::SetState(int state, int error)
{
    if (state == m_state)
        return S_FALSE;
    m_state = state;
    m_error = error;
    Raise<IConnectorEvents>(m_pNetworkInitiatorMap, IID_IConnectorEvents,
                            [state, error](IConnectorEvents *sink) {
                                return sink->OnConnectorState(state, error);
                            });
    return S_OK;
}

HRESULT ConnectionInitiator::Open()
{
    return E_NOTIMPL;
}

// Clears the member first, then cuts the signals, so nothing emitted by the dying socket enters
// this object. Queued calls posted earlier are still delivered, which is why the slots test
// m_pSocket.
void ConnectionInitiator::DeleteSocket()
{
    QSslSocket *socket = std::exchange(m_pSocket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    delete socket;
}

HRESULT ConnectionInitiator::Close()
{
    HRESULT hr = S_FALSE;
    if (m_pSocket) {
        m_pSocket->disconnect(this);
        m_pSocket->disconnectFromHost();
        DeleteSocket();
        hr = S_OK;
    }
    // The state returns to idle even when there was no socket to close; the result speaks of the
    // socket alone.
    if (!m_destroying)
        SetState(ConnectorIdle, -2);
    return hr;
}

HRESULT ConnectionInitiator::Abort()
{
    return Close();
}

HRESULT ConnectionInitiator::CreateStream(INetworkStream **out, bool control)
{
    ZBTrace(kTraceLevel, QStringLiteral("type:%1").arg(ConnectionTypeName(control)));
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (m_state != ConnectorConnected || !m_pSocket)
        return E_UNEXPECTED;
    auto *streamer = new (std::nothrow) Streamer(QStringLiteral("Streamer"));
    if (!streamer)
        return E_OUTOFMEMORY;
    RefPtr<Streamer> stream(streamer);
    stream->SetContext(m_pContext);
    // From here on the socket's signals belong to the stream alone.
    m_pSocket->disconnect(this);
    const HRESULT hr = stream->SetSocket(m_pSocket, control);
    if (FAILED(hr))
        return hr;
    stream->SetServerSide(IsAcceptingSide());
    // Given up only after SetSocket succeeded. On the failure path above the socket still belongs
    // to the initiator and is deleted by its next Close. The stream's one reference goes to the
    // caller through detach.
    m_pSocket = nullptr;
    *out = static_cast<INetworkStream *>(stream.detach());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Connector

Connector::Connector(const QString &debugName) : ConnectionInitiator(debugName)
{
    // The socket's signals are connected as queued, which means their arguments are copied into
    // events; Qt needs to know these types for that.
    qRegisterMetaType<QNetworkProxy>("QNetworkProxy");
    qRegisterMetaType<QAuthenticator *>("QAuthenticator*");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}

Connector::~Connector()
{
    m_destroying = true;
    Connector::Close();
    ReleaseAddress();
}

HRESULT Connector::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_INetworkAddressNotification)
        return AnswerInterface(static_cast<INetworkAddressNotification *>(this), out);
    return ConnectionInitiator::QueryInterface(iid, out);
}

// Lets go of the resolver without cancelling it, unlike Close, so a lookup that others wait for
// goes on. The cookie is zero when Open never registered because the name was already resolved.
void Connector::ReleaseAddress()
{
    INetworkAddress *address = std::exchange(m_pAddress, nullptr);
    if (!address)
        return;
    if (m_addressCookie)
        RefCountObject::UnadviseSink(address, IID_INetworkAddressNotification, &m_addressCookie);
    address->Release();
}

HRESULT Connector::SetAddress(INetworkAddress *address)
{
    if (address == m_pAddress)
        return S_FALSE;
    ReleaseAddress();
    if (!address)
        return E_POINTER;
    address->AddRef();
    m_pAddress = address;
    // The name is copied because Close drops the resolver but not the name: a later Open creates a
    // resolver of its own and gives it this name.
    return address->GetHostName(&m_hostName);
}

HRESULT Connector::SetPort(zbuint16 port)
{
    if (port == m_port)
        return S_FALSE;
    m_port = port;
    return S_OK;
}

// Begins with the name lookup, or skips it when the resolver has the answer already. In the first
// case the work continues in OnAddressResolved when the resolver calls back; in the second it is
// called from here, and connecting starts before Open returns. A failure closes the connector,
// which puts it back to ConnectorIdle.
HRESULT Connector::Open()
{
    RefPtr<Connector> self(this);
    if (!m_pAddress) {
        auto *address = new (std::nothrow) NetworkAddress(QStringLiteral("NetworkAddress"));
        if (!address) {
            Close();
            return E_OUTOFMEMORY;
        }
        address->AddRef();
        m_pAddress = address;
    }
    HRESULT hr = m_pAddress->SetHostName(m_hostName);
    int addressState = AddressIdle;
    int addressError = -2;
    if (SUCCEEDED(hr))
        hr = m_pAddress->GetState(&addressState, &addressError);
    if (SUCCEEDED(hr) && addressState == AddressResolved) {
        // The call's other connection resolved the name already: connect without registering.
        QHostInfo info;
        hr = m_pAddress->GetHostInfo(&info);
        if (SUCCEEDED(hr))
            hr = OnAddressResolved(info);
    } else if (SUCCEEDED(hr)) {
        // Registered before Resolve is called, so an answer that comes during that call is not
        // missed.
        hr = RefCountObject::AdviseSink(m_pAddress, static_cast<INetworkAddressNotification *>(this),
                                        IID_INetworkAddressNotification, &m_addressCookie);
        if (SUCCEEDED(hr)) {
            SetState(ConnectorOpening, -2);
            hr = m_pAddress->Resolve();
        }
    }
    if (FAILED(hr))
        Close();
    return hr;
}

// Cancels the lookup, drops the resolver and deletes the socket.
HRESULT Connector::Close()
{
    if (INetworkAddress *address = std::exchange(m_pAddress, nullptr)) {
        // Unregister first, so the cancellation is not reported back to this connector.
        if (m_addressCookie)
            RefCountObject::UnadviseSink(address, IID_INetworkAddressNotification, &m_addressCookie);
        address->Cancel();
        address->Release();
    }
    // The socket goes here, so the base Close finds none: it only sets the idle state and returns
    // S_FALSE.
    DeleteSocket();
    return ConnectionInitiator::Close();
}

// Only the start of the lookup is of interest; its outcome arrives through OnAddressResolved or
// OnAddressError.
HRESULT Connector::OnAddressState(int state, int error)
{
    if (state == AddressResolving)
        return SetState(ConnectorResolving, error);
    return S_FALSE;
}

HRESULT Connector::OnAddressResolved(const QHostInfo &hostInfo)
{
    RefPtr<Connector> self(this);
    m_connectName = hostInfo.hostName();
    ZBTrace(kTraceLevel, QStringLiteral("('%1')").arg(m_connectName));
    SetState(ConnectorResolved, -2);

    DeleteSocket();
    m_pSocket = new (std::nothrow) QSslSocket(nullptr);
    if (!m_pSocket) {
        SetState(ConnectorFailed, -2);
        Close();
        return E_FAIL;
    }
    SetState(ConnectorConnecting, -2);
    if (!m_pSocket)
        return S_OK; // a sink closed the connector while it was told

    // Queued, so the slots run from the event loop and not inside the socket's own signal. They
    // can lead to DeleteSocket, and deleting a socket while it is still emitting would crash.
    connect(m_pSocket, &QAbstractSocket::disconnected, this, &Connector::SlotSocketDisconnected,
            Qt::QueuedConnection);
    connect(m_pSocket, &QAbstractSocket::errorOccurred, this, &Connector::SlotSocketError,
            Qt::QueuedConnection);
    connect(m_pSocket, &QAbstractSocket::proxyAuthenticationRequired, this,
            &Connector::SlotSocketProxyAuthenticationRequired, Qt::QueuedConnection);
    connect(m_pSocket, &QAbstractSocket::connected, this, &Connector::SlotSocketConnected,
            Qt::QueuedConnection);
    // Reset for each attempt, because these values decide how a later failure is described:
    // whether the proxy was reached at all and whether credentials were sent to it.
    m_tunnel = Tunnel::None;
    m_proxyReached = false;
    m_proxyLoginSent = false;
    if (ThroughHttpProxy()) {
        // Qt's own HTTP proxy engine keeps the proxy's answer to itself (a refused password, a
        // forbidden port and an unreachable server all end as one protocol error) and offers
        // the credentials only after a 407: the connector asks for the tunnel itself, with the
        // credentials from the start, as the program's web requests do.
        m_pSocket->setProxy(QNetworkProxy::NoProxy);
        connect(m_pSocket, &QIODevice::readyRead, this, &Connector::SlotTunnelReadyRead, Qt::QueuedConnection);
        // The TCP connection goes to the proxy. With a proxy at port 8080 and a server at port
        // 443, the socket connects to 8080, and 443 appears only in the tunnel request.
        m_pSocket->connectToHost(m_proxy.hostName(), m_proxy.port(), QIODevice::ReadWrite);
        return S_OK;
    }
    m_pSocket->setProxy(m_proxy);
    // The name, not one of the resolved addresses: through a proxy, the proxy resolves it.
    m_pSocket->connectToHost(m_connectName, m_port, QIODevice::ReadWrite);
    return S_OK;
}

// An HTTP proxy without a host name does not count; the socket is then given the proxy setting as
// it is and Qt deals with it.
bool Connector::ThroughHttpProxy() const
{
    return m_proxy.type() == QNetworkProxy::HttpProxy && !m_proxy.hostName().isEmpty();
}

QString Connector::ProxyName() const
{
    return QStringLiteral("%1:%2").arg(m_proxy.hostName(), QString::number(m_proxy.port()));
}

QString Connector::TargetName() const
{
    return QStringLiteral("%1:%2").arg(m_connectName, QString::number(m_port));
}

// Asks the proxy for a tunnel to the server. For the name example.org and port 443 the first line
// is "CONNECT example.org:443 HTTP/1.0", followed by the Host line, the credentials if there are
// any, and an empty line.
void Connector::WriteTunnelRequest()
{
    const QString authority = TargetName();
    // The name comes from the web service's reply: a line break in it would add headers of its own.
    if (authority.contains(QLatin1Char('\r')) || authority.contains(QLatin1Char('\n')) || authority.contains(QChar(0))) {
        ZBTrace(kTraceLevel, QStringLiteral("a line break in the data server's name; no tunnel is asked for"));
        m_pSocket->abort();
        SetState(ConnectorFailed, int(QAbstractSocket::ProxyProtocolError));
        return;
    }
    QByteArray request = "CONNECT " + authority.toUtf8() + " HTTP/1.0\r\nHost: " + authority.toUtf8() + "\r\n";
    // An empty user name means no credentials are sent, even if a password is set. User "a" with
    // password "b" gives "a:b", encoded as "YTpi". Characters outside Latin-1 do not survive the
    // conversion.
    m_proxyLoginSent = !m_proxy.user().isEmpty();
    if (m_proxyLoginSent)
        request += "Proxy-Authorization: Basic "
            + (m_proxy.user() + QLatin1Char(':') + m_proxy.password()).toLatin1().toBase64() + "\r\n";
    request += "\r\n";
    m_tunnel = Tunnel::AwaitingReply;
    m_pSocket->write(request);
}

void Connector::SlotTunnelReadyRead()
{
    SlotReference<Connector> guard(this);
    if (!m_pSocket || m_tunnel != Tunnel::AwaitingReply)
        return;
    // The proxy's answer up to its empty line and not a byte more: what follows is the server's.
    const QByteArray pending = m_pSocket->peek(kMaxTunnelReplyBytes + 4);
    const qsizetype end = pending.indexOf("\r\n\r\n");
    if (end < 0) {
        // An unfinished answer stays in the socket and is looked at again on the next signal. This
        // limit ends the waiting when a proxy keeps sending without ever closing its header.
        if (pending.size() > kMaxTunnelReplyBytes)
            FailAtProxy(proxyrefusal::RefusedTunnel(ProxyName(), TargetName(), 0), false,
                        QAbstractSocket::ProxyProtocolError);
        return;
    }
    // Exactly the header is taken out. "HTTP/1.0 200 OK" has 15 characters, so its empty line is
    // found at 15 and 19 bytes are read; the stream later finds the server's first byte at the
    // front.
    const QByteArray head = m_pSocket->read(end + 4);
    // "HTTP/1.x NNN reason": the number after the first blank.
    const QByteArray statusLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> words = statusLine.split(' ');
    bool ok = false;
    const int status = words.size() >= 2 && statusLine.startsWith("HTTP/") ? words.at(1).toInt(&ok) : 0;
    if (ok && status == 200) {
        // From here on, further data and a disconnect are no longer taken for the proxy's answer.
        m_tunnel = Tunnel::Open;
        // The socket's peer is the proxy: TLS, when it starts, verifies the server's name.
        m_pSocket->setPeerVerifyName(m_connectName);
        HandOver();
        return;
    }
    ZBTrace(kTraceLevel, QStringLiteral("proxy answered %1 to the tunnel request").arg(status));
    if (ok && (status == 407 || status == 401)) {
        // Whatever answers CONNECT is the proxy: a 401 refuses the credentials as a 407 does.
        FailAtProxy(proxyrefusal::Login(ProxyName(), m_proxyLoginSent), true,
                    QAbstractSocket::ProxyAuthenticationRequiredError);
    } else {
        // A readable number such as 403 is passed on and reported as a refused connection. An
        // answer without a valid number becomes status 0 and a protocol error.
        FailAtProxy(proxyrefusal::RefusedTunnel(ProxyName(), TargetName(), ok ? status : 0), false,
                    ok && status > 0 ? QAbstractSocket::ProxyConnectionRefusedError : QAbstractSocket::ProxyProtocolError);
    }
}

// Records why the proxy failed and ends the attempt. The tunnel state is cleared before abort, so
// the disconnect that abort causes is not reported as a second proxy failure. The text is noted
// before ConnectorFailed is raised, because a sink may react to that state at once.
void Connector::FailAtProxy(const QString &text, bool wantsLogin, QAbstractSocket::SocketError error)
{
    ZBTrace(kTraceLevel, text);
    NoteProxyRefusal(text, wantsLogin);
    m_tunnel = Tunnel::None;
    if (m_pSocket)
        m_pSocket->abort();
    SetState(ConnectorFailed, int(error));
}

// Completes the connection, whether direct or through a tunnel. The options are set first, since
// the socket may leave this object during the raise. They need a native descriptor and are skipped
// when the socket has none.
void Connector::HandOver()
{
    const qintptr fd = m_pSocket->socketDescriptor();
    if (fd != -1) {
        // Results deliberately not examined: a socket that keeps the system's defaults still works.
        const int sendBuffer = kSendBufferSize;
        const int receiveBuffer = kReceiveBufferSize;
        // Used twice: keep-alive lets the system notice a dead peer, and TCP_NODELAY sends small
        // packets without waiting to gather more data.
        const int on = 1;
        ::setsockopt(int(fd), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        ::setsockopt(int(fd), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        ::setsockopt(int(fd), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Must stay the last step: ClientConnection answers by calling CreateStream and then closing
    // this connector, so m_pSocket may be null afterwards.
    SetState(ConnectorConnected, -2);
}

HRESULT Connector::OnAddressError(int error)
{
    return SetState(ConnectorFailed, error);
}

// With an HTTP proxy this signal only says that the proxy was reached, so the tunnel request goes
// out now and HandOver waits for the answer in SlotTunnelReadyRead.
void Connector::SlotSocketConnected()
{
    SlotReference<Connector> guard(this);
    if (!m_pSocket)
        return;
    m_proxyReached = true;
    if (ThroughHttpProxy() && m_tunnel == Tunnel::None) {
        WriteTunnelRequest();
        return;
    }
    HandOver();
}

void Connector::SlotSocketDisconnected()
{
    SlotReference<Connector> guard(this);
    // A socket closed or handed on meanwhile reports nothing more here.
    if (!m_pSocket)
        return;
    if (m_tunnel == Tunnel::AwaitingReply) {
        FailAtProxy(proxyrefusal::ClosedWithoutAnswer(ProxyName(), TargetName()), false,
                    QAbstractSocket::ProxyConnectionClosedError);
        return;
    }
    SetState(ConnectorDisconnected, -2);
}

void Connector::SlotSocketError(QAbstractSocket::SocketError eSocketError)
{
    SlotReference<Connector> guard(this);
    if (!m_pSocket)
        return;
    // The state stays ConnectorConnecting until the tunnel is open, so this covers both reaching
    // the proxy and waiting for its reply; m_proxyReached tells the two apart.
    if (m_state == ConnectorConnecting && ThroughHttpProxy()) {
        FailAtProxy(m_proxyReached ? proxyrefusal::ClosedWithoutAnswer(ProxyName(), TargetName())
                                   : proxyrefusal::Unreachable(ProxyName()),
                    false, eSocketError);
        return;
    }
    // Qt speaks SOCKS5 itself, so only its error code is available. An empty text means the error
    // is not put down to the proxy, and it is then reported as an ordinary failure.
    if (m_state == ConnectorConnecting && m_proxy.type() == QNetworkProxy::Socks5Proxy) {
        bool wantsLogin = false;
        const QString text = proxyrefusal::Socks(eSocketError, ProxyName(), TargetName(), &wantsLogin);
        if (!text.isEmpty()) {
            FailAtProxy(text, wantsLogin, eSocketError);
            return;
        }
    }
    SetState(ConnectorFailed, int(eSocketError));
}

void Connector::SlotSocketProxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *authenticator)
{
    // Nothing to answer: the credentials travel in the proxy value itself.
    Q_UNUSED(proxy);
    Q_UNUSED(authenticator);
}

// ---------------------------------------------------------------------------------------------
// AcceptorServer

AcceptorServer::AcceptorServer(QObject *parent) : QTcpServer(parent) {}

AcceptorServer::~AcceptorServer()
{
    // Before QTcpServer closes the descriptor it watches.
    delete std::exchange(m_pNotifier, nullptr);
    // Sockets that nobody took still belong to the queue. An entry may hold null, which delete
    // accepts.
    for (const Waiting &waiting : m_accepted)
        delete waiting.socket;
}

bool AcceptorServer::Listen(const QHostAddress &address, quint16 port)
{
    if (!listen(address, port))
        return false;
    // Stops QTcpServer from accepting by itself. The notifier below replaces it, so that
    // AcceptSome can limit how many connections one pass takes.
    pauseAccepting();
    m_pNotifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &AcceptorServer::AcceptSome);
    return true;
}

// Asks the system for the TCP state without reading from the connection. TCP_CLOSE_WAIT means the
// peer has finished sending, TCP_CLOSE that the connection is over. If the query fails, the answer
// is false and the connection is kept.
bool AcceptorServer::IsClosedByPeer(int descriptor)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || size < offsetof(tcp_info, tcpi_state) + 1)
        return false;
    return info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_CLOSE;
}

void AcceptorServer::AcceptSome()
{
    // The notifier fires again on the next round while connections still wait in the system's
    // queue; what is left now waits for it, after the events already due.
    int gone = 0;
    // Two limits, because live connections and abandoned ones cost different amounts of work. Each
    // ends the pass, so that even a long queue cannot hold up the event loop.
    for (int taken = 0; taken < kMaxAcceptsPerPass && gone < kMaxGonePerPass && m_pNotifier;) {
        // Sets both flags in the same call, which leaves no moment in which a started child
        // process could inherit the descriptor.
        const int descriptor = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            if (IsClosedByPeer(descriptor)) {
                // Hung up while it waited in the queue (a flood's connections do, once the queue
                // is long): nobody is left to answer, and it costs no more than this.
                ::close(descriptor);
                ++gone;
                continue;
            }
            ++taken;
            incomingConnection(descriptor);
            // Sent once for each connection put in the queue, matching SlotNewConnection, which
            // takes one entry per call.
            emit Accepted();
            continue;
        }
        // An interrupted call or a connection aborted while it waited says nothing about the rest
        // of the queue, so the loop tries again.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: the queue would wake the notifier on every round for nothing.
            static RepeatWarning s_warning(lcZbNet, "cannot accept connections");
            if (s_warning.Admit())
                qCWarning(lcZbNet) << "Acceptor: cannot accept a connection:" << qt_error_string(errno);
            m_pNotifier->setEnabled(false);
            // Accepting resumes after the delay. With this object as the timer's context, the
            // callback is dropped if the server is destroyed first.
            QTimer::singleShot(kAcceptRetryMs, this, [this] {
                if (m_pNotifier)
                    m_pNotifier->setEnabled(true);
            });
        }
        // An empty queue also ends here, since accept4 then reports an error that none of the
        // cases above handles.
        break;
    }
}

// The caller becomes the owner. Null can mean an empty queue or an entry whose socket failed, so
// callers ask HasAccepted first to tell them apart.
QSslSocket *AcceptorServer::TakeAccepted()
{
    if (m_accepted.empty())
        return nullptr;
    QSslSocket *socket = m_accepted.front().socket;
    m_accepted.pop_front();
    return socket;
}

// Counts the entries per address, then picks the first entry of the address with the highest
// count. With B, A, A, A, B waiting, B has 2 and A has 3: the first B is chosen, then replaced by
// the first A, and the later entries do not exceed 3. The strict comparison is what makes it the
// oldest one, and in a tie the address seen first loses.
void AcceptorServer::DropOneOfBusiestSource()
{
    QHash<QHostAddress, int> perSource;
    for (const Waiting &waiting : m_accepted)
        ++perSource[waiting.source];
    auto busiest = m_accepted.end();
    int most = 0;
    for (auto it = m_accepted.begin(); it != m_accepted.end(); ++it) {
        const int n = perSource.value(it->source);
        if (n > most) {
            most = n;
            busiest = it;
        }
    }
    if (busiest == m_accepted.end())
        return;
    // Only the oldest of its own address: the listener would have let that one go first anyway.
    static RepeatWarning s_warning(lcZbNet, "accepted connections arrive faster than they are taken");
    if (s_warning.Admit())
        qCWarning(lcZbNet) << "Acceptor: too many accepted connections waiting; closed the oldest of the busiest address";
    delete busiest->socket;
    m_accepted.erase(busiest);
}

void AcceptorServer::incomingConnection(qintptr socketDescriptor)
{
    // The listener takes every connection as it comes; this many waiting means callers arrive
    // faster than the event loop runs. Not queued without end, and not at the expense of other
    // addresses than the one that floods.
    auto *socket = new QSslSocket(nullptr);
    QHostAddress source;
    // A socket that refuses the descriptor does not own it, so the descriptor is closed by hand
    // below. The null entry is still queued, so the Accepted signal that follows finds it and
    // Acceptor reports ConnectorFailed.
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        static RepeatWarning s_warning(lcZbNet, "cannot take an accepted connection");
        if (s_warning.Admit())
            qCWarning(lcZbNet) << "Acceptor: cannot take the accepted connection:" << socket->errorString();
        delete socket;
        ::close(int(socketDescriptor));
        socket = nullptr;
    } else {
        source = socket->peerAddress();
    }
    // Added before the limit is checked, so the newcomer is counted with its address. One entry is
    // dropped at most, which brings the queue back to kMaxWaiting.
    m_accepted.push_back({socket, source});
    if (m_accepted.size() > kMaxWaiting)
        DropOneOfBusiestSource();
}

// ---------------------------------------------------------------------------------------------
// Acceptor

Acceptor::Acceptor(const QString &debugName) : ConnectionInitiator(debugName) {}

Acceptor::~Acceptor()
{
    m_destroying = true;
    Acceptor::Close();
}

HRESULT Acceptor::SetPort(zbuint16 port)
{
    if (port == m_port)
        return S_FALSE;
    m_port = port;
    return S_OK;
}

// Asks the server and not m_port: with port 0 the system picks the port, and only the server knows
// which.
zbuint16 Acceptor::GetListeningPort() const
{
    return m_pServer ? m_pServer->serverPort() : 0;
}

QHostAddress Acceptor::GetPeerAddress() const
{
    return m_pSocket ? m_pSocket->peerAddress() : QHostAddress();
}

HRESULT Acceptor::Open()
{
    if (!m_pServer) {
        m_pServer = new AcceptorServer(this);
        m_pServer->setListenBacklogSize(kListenBacklog);
        if (m_pServer->Listen(QHostAddress::Any, m_port)) {
            // Connecting after Listen loses nothing, because connections are accepted from the
            // event loop, which has not run in between. The slot is queued, so sinks run outside
            // the accepting loop.
            connect(m_pServer, &AcceptorServer::Accepted, this, &Acceptor::SlotNewConnection,
                    Qt::QueuedConnection);
            SetState(ConnectorListening, -2);
            return S_OK;
        }
        qCWarning(lcZbNet) << "Acceptor: cannot listen on port" << m_port << ":" << m_pServer->errorString();
    }
    Close();
    return E_FAIL;
}

void Acceptor::SlotNewConnection()
{
    SlotReference<Acceptor> guard(this);
    if (!m_pServer || !m_pServer->HasAccepted()) {
        SetState(ConnectorFailed, -2);
        return;
    }
    QSslSocket *socket = m_pServer->TakeAccepted();
    // A socket still here was not taken by a sink during the previous notification; it is closed
    // to make room for the next.
    if (m_pSocket) {
        m_pSocket->disconnect(this);
        m_pSocket->disconnectFromHost();
        DeleteSocket();
    }
    if (!socket) {
        SetState(ConnectorFailed, -2);
        return;
    }
    m_pSocket = socket;
    SetState(ConnectorConnected, -2);
}

// Goes back to ConnectorListening once the socket has been handed over. Without this the state
// would remain ConnectorConnected, and SetState would swallow the notification for the next
// caller.
HRESULT Acceptor::CreateStream(INetworkStream **out, bool control)
{
    const HRESULT hr = ConnectionInitiator::CreateStream(out, control);
    if (SUCCEEDED(hr))
        SetState(ConnectorListening, -2);
    return hr;
}

// Stops listening and deletes the waiting sockets along with the server, then closes a socket not
// yet handed on. The result is S_FALSE in every case.
HRESULT Acceptor::Close()
{
    if (m_pServer) {
        // Its destructor stops watching the descriptor before closing it.
        delete std::exchange(m_pServer, nullptr);
    }
    ConnectionInitiator::Close();
    return S_FALSE;
}

} // namespace ZB
