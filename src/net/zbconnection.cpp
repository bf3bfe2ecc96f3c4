#include "net/zbconnection.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/utils.h"
#include "net/nettypes.h"
#include "foundation/progressupdate.h"
#include "foundation/proxyrefusal.h"
#include "foundation/settings.h"
#include "net/proxycredentials.h"
#include "net/zbsocket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QByteArrayMatcher>
#include <QSaveFile>

#include <algorithm>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <vector>

namespace {

// Multipart framing of an upload: the same field name and file name for every upload,
// whatever the local file is called, and the service's usual boundary. A file that holds that
// boundary (a capture of other uploads does) would end its part early: such a file gets a
// boundary drawn for it that it does not hold. Every boundary is 24 characters, so the 12
// bytes of the overhead stay the "--" and CR LF of the boundary line and the CR LF, "--", "--"
// and CR LF of the trailer.
const QByteArray kFixedBoundary = QByteArrayLiteral("__--__7d7fab2e00de__--__");
constexpr qint64 kBoundaryLength = 24;
const QByteArray kPartHeader = QByteArrayLiteral(
    "Content-Disposition: form-data; name=\"FILE1\"; filename=\"upload.bin\"\r\n"
    "Content-Type: application/octet-stream\r\n"
    "\r\n");
const qint64 kUploadOverhead = kPartHeader.size() + 2 * kBoundaryLength + 12;
// Drawn boundaries tried before giving up on finding one the file does not hold (72 random
// bits each: the first one is all but certain to do).
constexpr int kBoundaryDraws = 8;
// Pieces in which a file that cannot be mapped is searched.
constexpr qint64 kScanPiece = 1024 * 1024;

QByteArray NewBoundary()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray middle = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex().left(12);
    return QByteArrayLiteral("__--__") + middle + QByteArrayLiteral("__--__");
}

// Whether the open file holds `needle` anywhere; its position is back at the start afterwards.
// An unreadable file counts as holding it, so the caller does not rely on the search.
bool FileHolds(QFile& file, const QByteArray& needle)
{
    const QByteArrayMatcher matcher(needle);
    const qint64 size = file.size();
    if (size < needle.size())
        return false;
    if (uchar* mapped = file.map(0, size)) {
        const bool found = matcher.indexIn(reinterpret_cast<const char*>(mapped), size) >= 0;
        file.unmap(mapped);
        return found;
    }
    // Piece by piece, each piece starting with the tail of the one before, so a boundary split
    // between two reads is still found.
    bool found = false;
    QByteArray window;
    while (!found) {
        const QByteArray piece = file.read(kScanPiece);
        if (piece.isEmpty())
            break;
        window = window.right(needle.size() - 1) + piece;
        found = matcher.indexIn(window) >= 0;
    }
    const bool readable = file.error() == QFileDevice::NoError;
    file.seek(0);
    return found || !readable;
}

// The boundary of one upload: the usual one unless the file holds it.
QByteArray BoundaryFor(QFile& file)
{
    if (!FileHolds(file, kFixedBoundary))
        return kFixedBoundary;
    QByteArray boundary;
    for (int draw = 0; draw < kBoundaryDraws; ++draw) {
        boundary = NewBoundary();
        if (!FileHolds(file, boundary))
            break;
    }
    return boundary;
}

// Reads take at most this much from the socket at a time.
constexpr qint64 kReadChunk = 256 * 1024;
// An upload sends the file in pieces of this size, the next one when the previous one has been
// handed to the network; large enough that the socket never runs dry between two pieces.
constexpr qint64 kUploadPiece = 256 * 1024;

const QString kOkText = QStringLiteral("<status>ok</status>");
const QString kErrorText = QStringLiteral("<error>error</error>");

// The active and released connections. Guarded by g_listLock.
QMutex g_listLock;
std::vector<ZbConnection*> g_active;
std::vector<ZbConnection*> g_released;
bool g_shuttingDown = false;

std::atomic<bool> g_running{true};
std::atomic<int> g_inactivityMs{10000};

// GUI thread only.
QString g_userAgent;
std::function<QString()> g_versionProvider;
std::function<void(QVariant&, ZbConnection::TransferTime, qint64)> g_stamper;

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

} // namespace

// Marks a connection busy while one of its slots runs, so it is not destroyed under itself.
class SlotScope
{
public:
    explicit SlotScope(ZbConnection* connection)
        : m_connection(connection)
    {
        ++m_connection->m_slotDepth;
    }
    ~SlotScope() { --m_connection->m_slotDepth; }
    SlotScope(const SlotScope&) = delete;
    SlotScope& operator=(const SlotScope&) = delete;

private:
    ZbConnection* m_connection;
};

namespace {

QString CleanPath(const QString& path)
{
    QString cleaned = path.trimmed();
    cleaned.replace(QLatin1Char(' '), QLatin1Char('+'));
    return cleaned;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Process-wide seams

void ZbConnection::SetApplicationRunning(bool running)
{
    g_running.store(running);
}

bool ZbConnection::IsApplicationRunning()
{
    return g_running.load();
}

void ZbConnection::SetVersionProvider(std::function<QString()> provider)
{
    g_versionProvider = std::move(provider);
    g_userAgent.clear();
}

void ZbConnection::SetTransferTimeStamper(std::function<void(QVariant&, TransferTime, qint64)> stamper)
{
    g_stamper = std::move(stamper);
}

void ZbConnection::SetInactivityTimeout(int milliseconds)
{
    g_inactivityMs.store(milliseconds);
}

int ZbConnection::InactivityTimeout()
{
    return g_inactivityMs.load();
}

QString ZbConnection::GetUserAgent()
{
    if (g_userAgent.isEmpty()) {
        // Without a registered version text (tools, tests), the released version.
        const QString version = g_versionProvider ? g_versionProvider() : QStringLiteral("4.3.8.7");
        g_userAgent = QStringLiteral("KN4 (%1, %2)").arg(version, OsVersionText());
    }
    return g_userAgent;
}

// ---------------------------------------------------------------------------------------------
// Creation and retirement

ZbConnection* ZbConnection::Create(QObject* receiver, const QString& host, quint16 port, bool tls, bool raw,
                                   IConnectionNotify* notify, const QVariant& data)
{
    DeleteReleasedConnections();

    const bool secure = tls || raw;
    ZbProxyInfo* entry = nullptr;
    QString proxyHost;
    quint16 proxyPort = 0;
    if (!ZbProxyList::Route(secure, host, &entry, &proxyHost, &proxyPort)) {
        proxyHost = host;
        proxyPort = port;
    }

    auto* connection = new ZbConnection(host, port, tls, raw, proxyHost, proxyPort, entry);
    if (receiver
        && !QObject::connect(connection,
                             SIGNAL(SignalConnectionResponse(const ZbConnection*, QString, int, QString, int, QObject*, QVariant)),
                             receiver,
                             SLOT(SlotConnectionResponse(const ZbConnection*, QString, int, QString, int, QObject*, QVariant))))
        LogMessage(QStringLiteral("Connecting: the receiver has no SlotConnectionResponse"), LogMinimum);
    {
        QMutexLocker locker(&g_listLock);
        g_active.push_back(connection);
    }
    connection->StartConnecting(notify, data);
    connection->m_requestPath.clear();
    connection->m_transferPath.clear();
    connection->m_requestPending = false;
    return connection;
}

ZbConnection::ZbConnection(const QString& host, quint16 port, bool tls, bool raw, const QString& proxyHost,
                           quint16 proxyPort, ZbProxyInfo* entry)
    : m_host(host), m_port(port), m_tls(tls), m_raw(raw)
{
    qRegisterMetaType<const ZbConnection*>("const ZbConnection*");
    m_secureClass = tls || raw;
    // The route is decided here, once: a later change of the registry (a trial of new proxy
    // settings, a rotation) never moves this connection's request elsewhere. A SOCKS5 proxy
    // carries the connection as it is, HTTP and TLS end to end; an HTTP proxy is spoken to.
    const bool viaProxy = !proxyHost.isEmpty() && proxyHost.compare(host, Qt::CaseInsensitive) != 0;
    m_routeViaSocks = viaProxy && entry && entry->GetType() == ZbProxyInfo::Socks5;
    m_routeViaProxy = viaProxy && !m_routeViaSocks;
    m_routeProxyHost = viaProxy ? proxyHost : host;
    m_routeProxyPort = viaProxy ? proxyPort : port;
    if (entry) {
        m_routeCopy = *entry;
        m_routeKey = entry->GetKey();
    }
    m_proxyHost = proxyHost;
    m_proxyPort = proxyPort;
    m_useProxy = viaProxy;
    m_proxyKey = m_routeKey;

    m_inactivityTimer.setSingleShot(true);
    connect(this, &ZbConnection::SignalSendHttpResponse, this, &ZbConnection::SlotSendHttpResponse,
            Qt::QueuedConnection);
    if (ProxyCredentialPrompter* prompter = ProxyCredentialPrompter::ProcessPrompter())
        connect(this, &ZbConnection::SignalPromptForCredentials, prompter,
                &ProxyCredentialPrompter::SlotPromptForCredentials);
    connect(&m_inactivityTimer, &QTimer::timeout, this, &ZbConnection::SlotTimeOut, Qt::QueuedConnection);

    m_routeText = QStringLiteral("http%1://%2:%3")
                      .arg((tls && !raw) ? QStringLiteral("s") : QString(), host, QString::number(port));
    if (m_routeViaProxy)
        m_routeText = QStringLiteral("%1 via http://%2:%3").arg(m_routeText, proxyHost, QString::number(proxyPort));
    else if (m_routeViaSocks)
        m_routeText = QStringLiteral("%1 via socks5://%2:%3").arg(m_routeText, proxyHost, QString::number(proxyPort));
    else
        m_routeText = QStringLiteral("%1 via DIRECT CONNECTION").arg(m_routeText);

    // Through an HTTP proxy the socket goes to the proxy in plain TCP; TLS, when wanted, starts
    // inside the tunnel once the proxy has opened it.
    if (m_routeViaProxy) {
        m_socket = new ZbSocket(this, proxyHost, proxyPort, false);
    } else {
        m_socket = new ZbSocket(this, host, port, tls);
        if (m_routeViaSocks)
            m_socket->SetSocksProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, proxyHost, proxyPort,
                                                  m_routeCopy.GetUser(), m_routeCopy.GetPassword()));
    }
}

ZbConnection::~ZbConnection()
{
    m_inactivityTimer.stop();
    if (m_uploadFile)
        m_uploadFile->close();
    m_uploadFile.reset();
    // A download not committed leaves its temporary file behind no longer: QSaveFile removes it.
    m_downloadFile.reset();
    delete m_socket;
    m_socket = nullptr;
}

void ZbConnection::StartConnecting(IConnectionNotify* notify, const QVariant& data)
{
    m_data = data;
    m_notify = notify;
    m_delivered = false;
    m_tunnel = Tunnel::None;
    m_abort = false;
    m_trailerSent = false;
    m_status = -1;
    m_progressFailed = false;
    m_stoppedBySink = false;
    m_reader.reset();
    m_uploadFile.reset();
    m_downloadFile.reset();
    m_progress = nullptr;
    SetState(State::Connecting);
    RestartTimer();
    LogMessage(QStringLiteral("Connecting: to '%1'").arg(m_routeText), LogAll);
    m_socket->Connect();
}

HRESULT ZbConnection::Release(ZbConnection* connection)
{
    if (!connection)
        return E_FAIL;
    connection->m_inactivityTimer.stop();
    bool shuttingDown = false;
    {
        QMutexLocker locker(&g_listLock);
        const auto it = std::find(g_active.begin(), g_active.end(), connection);
        if (it == g_active.end())
            return E_FAIL;
        g_active.erase(it);
        shuttingDown = g_shuttingDown;
        if (!shuttingDown)
            g_released.push_back(connection);
    }
    connection->m_released = true;
    connection->CloseSocket();
    if (shuttingDown)
        connection->deleteLater();
    return S_OK;
}

HRESULT ZbConnection::DeleteReleasedConnections()
{
    std::vector<ZbConnection*> doomed;
    {
        QMutexLocker locker(&g_listLock);
        doomed.swap(g_released);
    }
    if (doomed.empty())
        return S_FALSE;
    std::vector<ZbConnection*> busy;
    for (ZbConnection* connection : doomed) {
        if (connection->m_slotDepth > 0)
            busy.push_back(connection);
        else
            delete connection;
    }
    if (!busy.empty()) {
        QMutexLocker locker(&g_listLock);
        g_released.insert(g_released.end(), busy.begin(), busy.end());
    }
    return S_OK;
}

HRESULT ZbConnection::CloseAllConnections()
{
    std::vector<ZbConnection*> doomed;
    {
        QMutexLocker locker(&g_listLock);
        g_shuttingDown = true;
        doomed.swap(g_active);
    }
    if (doomed.empty())
        return S_FALSE;
    for (ZbConnection* connection : doomed) {
        connection->m_released = true;
        connection->CloseSocket();
        if (connection->m_slotDepth > 0)
            connection->deleteLater();
        else
            delete connection;
    }
    return S_OK;
}

int ZbConnection::ActiveCount()
{
    QMutexLocker locker(&g_listLock);
    return int(g_active.size());
}

// ---------------------------------------------------------------------------------------------
// Giving the request

HRESULT ZbConnection::SetCredentials(const QString& eMail, const QString& password)
{
    m_eMail = eMail;
    m_password = password;
    return S_OK;
}

HRESULT ZbConnection::SendRequest(const QString& path, int cmd, QObject* callback, const QVariant& data)
{
    m_requestPath = CleanPath(path);
    m_cmd = cmd;
    m_callback = callback;
    m_data = data;
    m_requestPending = true;
    if (m_state == State::Connected) {
        WriteRequest();
        return S_OK;
    }
    return S_FALSE;
}

HRESULT ZbConnection::Start()
{
    m_requestPending = true;
    if (m_state == State::Connected) {
        WriteRequest();
        return S_OK;
    }
    return S_FALSE;
}

HRESULT ZbConnection::DownloadToFile(const QString& path, int cmd, const QString& localFile, IProgressUpdate* progress,
                                     QObject* callback, const QVariant& data)
{
    if (cmd != kCmdDownload)
        return E_FAIL;
    m_transferPath = CleanPath(path);
    m_requestPath = m_transferPath;
    m_progress = progress;
    if (localFile.isEmpty())
        return E_FAIL;
    m_cmd = kCmdDownload;
    m_localFile = localFile;
    m_data = data;
    m_callback = callback;
    m_uploadFile.reset();
    m_downloadFile.reset();
    // The body goes to a temporary file beside the target; only a complete 200 reply replaces
    // the target, so an existing file survives a failed or cancelled download.
    m_downloadFile = std::make_unique<QSaveFile>(localFile);
    m_downloadWriteFailed = false;
    m_saveFailure.clear();
    if (!m_downloadFile->open(QIODevice::WriteOnly)) {
        ShowErrorDialog(QCoreApplication::translate("ZbConnection",
                                                    "Could not open %1 for writing because it may already be in use "
                                                    "by another application or insufficient file permissions.")
                            .arg(localFile),
                        nullptr, true);
        FailLikeTimeout();
        return E_FAIL;
    }
    m_requestPending = true;
    if (m_state == State::Connected)
        WriteRequest();
    return S_OK;
}

void ZbConnection::SetReplyLimit(qint64 bytes)
{
    m_replyLimit = bytes;
}

HRESULT ZbConnection::UploadFile(int cmd, const QString& path, const QString& localFile, IProgressUpdate* progress,
                                 QObject* callback, const QVariant& data)
{
    if (cmd != kCmdUpload)
        return E_FAIL;
    m_transferPath = CleanPath(path);
    m_requestPath = m_transferPath;
    m_cmd = kCmdUpload;
    m_progress = progress;
    m_localFile = localFile;
    m_data = data;
    m_callback = callback;
    m_uploadFile.reset();
    m_downloadFile.reset();
    m_uploadSize = QFileInfo(localFile).size();
    m_uploadSent = 0;
    // Reading is all an upload needs: a read-only file can be uploaded.
    m_uploadFile = std::make_unique<QFile>(localFile);
    if (!m_uploadFile->open(QIODevice::ReadOnly)) {
        ShowErrorDialog(QCoreApplication::translate("ZbConnection",
                                                    "Could not open %1 because it may already be in use by another "
                                                    "application or insufficient file permissions.")
                            .arg(localFile),
                        nullptr, true);
        FailLikeTimeout();
        return E_FAIL;
    }
    m_boundary = BoundaryFor(*m_uploadFile);
    // The size announced in Content-Length is the one taken first; the body is cut to it.
    if (m_progress)
        m_progress->ProgressStart(m_uploadSize, localFile, m_transferPath);
    m_requestPending = true;
    if (m_state == State::Connected)
        WriteRequest();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Raw I/O

HRESULT ZbConnection::ReadRaw(char* buffer, qint64 offset, qint64 size, qint64& count)
{
    count = 0;
    if (size <= 0 || !buffer)
        return net::kInvalidArg;
    if (!m_socket)
        return E_UNEXPECTED;
    return m_socket->Read(buffer, offset, size, count);
}

HRESULT ZbConnection::WriteText(const QString& text)
{
    if (!m_socket)
        return E_UNEXPECTED;
    const QByteArray bytes = text.toUtf8();
    return m_socket->Write(bytes.constData(), bytes.size());
}

HRESULT ZbConnection::WriteBytes(const char* bytes, qint64 length)
{
    if (!m_socket)
        return E_UNEXPECTED;
    return m_socket->Write(bytes, length);
}

// ---------------------------------------------------------------------------------------------
// Internals

void ZbConnection::SetState(State state)
{
    m_state = state;
}

void ZbConnection::CloseSocket()
{
    if (m_state == State::Closed)
        return;
    SetState(State::Closed);
    if (m_socket)
        m_socket->Close();
}

void ZbConnection::RestartTimer()
{
    m_inactivityTimer.start(InactivityTimeout());
}

void ZbConnection::StampTransfer(TransferTime which)
{
    if (g_stamper && m_data.isValid())
        g_stamper(m_data, which, qint64(quint32(QDateTime::currentSecsSinceEpoch())));
}

QString ZbConnection::GetCertificateRefusal() const
{
    return m_socket ? m_socket->CertificateRefusal() : QString();
}

void ZbConnection::FailLikeTimeout()
{
    // A local failure (the file could not be opened): nobody on the route is to blame.
    m_failedLocally = true;
    SlotError(QAbstractSocket::SocketTimeoutError);
}

ZbProxyInfo* ZbConnection::RouteEntry()
{
    ZbProxyInfo* found = nullptr;
    if (SUCCEEDED(ZbProxyList::FindProxyByKey(m_routeKey, &found)) && found) {
        quint16 port = found->GetPort();
        if (port == 0)
            port = m_secureClass ? 443 : 80;
        if (found->GetAddress().compare(m_routeProxyHost, Qt::CaseInsensitive) == 0 && port == m_routeProxyPort)
            return found;
    }
    return &m_routeCopy;
}

QString ZbConnection::ProxyAuthorizationLines()
{
    if (!m_routeViaProxy)
        return QString();
    ZbProxyInfo* entry = RouteEntry();
    const QString user = entry->GetUser();
    const QString password = entry->GetPassword();
    // A user name whose password is still to come from the keyring goes without it: the proxy's
    // request for a login waits for the keyring, where a wrong login would be refused outright.
    // Only this proxy's own password is waited for: a read of another key that the keyring holds
    // back (a prompt the user has not answered) must not keep every request from the proxy.
    if (user.isEmpty() || (password.isEmpty() && entry->PasswordPending()))
        return QString();
    const QByteArray token = (user + QLatin1Char(':') + password).toLatin1().toBase64();
    return QStringLiteral("Proxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic %1\r\n")
        .arg(QString::fromLatin1(token));
}

QString ZbConnection::ProxyName() const
{
    return QStringLiteral("%1:%2").arg(m_routeProxyHost, QString::number(m_routeProxyPort));
}

QString ZbConnection::ServerName() const
{
    return QStringLiteral("%1:%2").arg(m_host, QString::number(m_port));
}

void ZbConnection::NoteProxyRefusal(const QString& text)
{
    if ((!m_routeViaProxy && !m_routeViaSocks) || !m_proxyRefusal.isEmpty())
        return;
    m_proxyRefusal = text;
    LogMessage(QStringLiteral("Connecting: %1").arg(text), LogMinimum);
}

void ZbConnection::NoteProxyLoginDemand()
{
    if (!m_routeViaProxy)
        return;
    m_proxyWantsLogin = true;
    NoteProxyRefusal(proxyrefusal::Login(ProxyName(), m_proxyLoginSent));
    // A raw link never delivers a reply: the prompt is asked for here.
    if (m_raw)
        Q_EMIT SignalPromptForCredentials(ProxyName());
}

void ZbConnection::NoteProxyFailure(QAbstractSocket::SocketError error)
{
    if (m_routeViaSocks && !m_proxyReached && !m_abort && !m_failedLocally) {
        // Qt's SOCKS5 engine tells the proxy's part apart from the far end's.
        bool wantsLogin = false;
        const QString text = proxyrefusal::Socks(error, ProxyName(), ServerName(), &wantsLogin);
        if (!text.isEmpty())
            NoteProxyRefusal(text);
        return;
    }
    if (!m_routeViaProxy || !m_proxyRefusal.isEmpty() || m_abort || m_failedLocally)
        return;
    const bool silent = error == QAbstractSocket::SocketTimeoutError;
    if (!m_proxyReached) {
        NoteProxyRefusal(proxyrefusal::Unreachable(ProxyName()));
    } else if (m_tunnel == Tunnel::AwaitingReply) {
        NoteProxyRefusal(silent ? proxyrefusal::SilentToTunnelRequest(ProxyName(), ServerName())
                                : proxyrefusal::ClosedWithoutAnswer(ProxyName(), ServerName()));
    } else if (!m_tls && !m_raw && m_status <= 0 && (silent || error == QAbstractSocket::RemoteHostClosedError)) {
        NoteProxyRefusal(silent ? proxyrefusal::NoAnswerThrough(ProxyName(), ServerName())
                                : proxyrefusal::ClosedWithoutAnswer(ProxyName(), ServerName()));
    }
}

HRESULT ZbConnection::WriteConnectRequest()
{
    const QString authority = QStringLiteral("%1:%2").arg(m_host, QString::number(m_port));
    if (HasLineBreak(authority)) {
        m_failedReply = true;
        CloseSocket();
        Q_EMIT SignalSendHttpResponse();
        return net::kInvalidArg;
    }
    const QString login = ProxyAuthorizationLines();
    m_proxyLoginSent = !login.isEmpty();
    const QString text = QStringLiteral("CONNECT ") + authority + QStringLiteral(" HTTP/1.0\r\n")
        + QStringLiteral("Host: ") + authority + QStringLiteral("\r\n") + login + QStringLiteral("\r\n");
    return WriteText(text);
}

HRESULT ZbConnection::WriteRequest()
{
    m_inactivityTimer.stop();
    if (!m_requestPending || m_state == State::RequestWritten)
        return S_FALSE;
    SetState(State::RequestWritten);
    StampTransfer(TransferTime::Start);

    if (m_raw) {
        if (m_routeViaProxy) {
            RestartTimer();
            m_tunnel = Tunnel::AwaitingReply;
            return WriteConnectRequest();
        }
        if (m_notify)
            m_notify->OnConnected(this, m_data);
        return S_OK;
    }

    QString path = m_requestPath;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // Absolute form only for a plain request through the proxy; a tunnelled or direct request
    // names the path alone.
    const bool absolute = m_routeViaProxy && !m_tls;
    const QString target = absolute
        ? QStringLiteral("http://%1:%2/%3").arg(m_host, QString::number(m_port), path)
        : QStringLiteral("/") + path;
    // A line break in any of these would end the line early and let the rest pass as headers
    // of our own.
    if (HasLineBreak(target) || HasLineBreak(m_host) || HasLineBreak(m_eMail) || HasLineBreak(m_password)) {
        LogMessage(QStringLiteral("Connecting: request to '%1' refused: line break in a header").arg(m_routeText),
                   LogMinimum);
        m_failedReply = true;
        CloseSocket();
        Q_EMIT SignalSendHttpResponse();
        return net::kInvalidArg;
    }
    const bool credentials = !m_eMail.isEmpty() && !m_password.isEmpty();
    const QString proxyLines = absolute ? ProxyAuthorizationLines() : QString();
    m_proxyLoginSent = !proxyLines.isEmpty();

    QString text;
    if (m_cmd == kCmdUpload) {
        text = QStringLiteral("POST ") + target + QStringLiteral(" HTTP/1.0\r\n") + QStringLiteral("Accept: */*\r\n")
            + QStringLiteral("Content-Length: ") + QString::number(m_uploadSize + kUploadOverhead) + QStringLiteral("\r\n")
            + QStringLiteral("Content-Type: multipart/form-data; boundary=") + QLatin1String(m_boundary)
            + QStringLiteral("\r\n") + QStringLiteral("Connection: Close\r\n") + QStringLiteral("Host: ") + m_host
            + QStringLiteral("\r\n") + QStringLiteral("User-Agent: ") + GetUserAgent() + QStringLiteral("\r\n")
            + proxyLines;
    } else {
        text = QStringLiteral("GET ") + target + QStringLiteral(" HTTP/1.0\r\n") + QStringLiteral("Accept: */*\r\n")
            + QStringLiteral("Connection: Close\r\n") + QStringLiteral("Host: ") + m_host + QStringLiteral("\r\n")
            + QStringLiteral("User-Agent: ") + GetUserAgent() + QStringLiteral("\r\n") + proxyLines;
    }
    if (credentials)
        text += QStringLiteral("X-Zorbeth-eMail: ") + m_eMail + QStringLiteral("\r\nX-Zorbeth-pAssword: ") + m_password
            + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    if (m_cmd == kCmdUpload)
        text += QStringLiteral("--") + QLatin1String(m_boundary) + QStringLiteral("\r\n") + QString::fromLatin1(kPartHeader);

    m_reader = NewReader();
    return WriteText(text);
}

void ZbConnection::ReadTunnelReply()
{
    RestartTimer();
    // Take the proxy's answer up to its empty line and not a byte more: what follows belongs to
    // the tunnel.
    const QByteArray pending = m_socket->Peek(net::kMaxReplyHeaderBytes + 4);
    const qsizetype end = pending.indexOf("\r\n\r\n");
    if (end < 0) {
        if (pending.size() > net::kMaxReplyHeaderBytes) {
            NoteProxyRefusal(proxyrefusal::RefusedTunnel(ProxyName(), ServerName(), 0));
            m_failedReply = true;
            CloseSocket();
            Q_EMIT SignalSendHttpResponse();
        }
        return;
    }
    QByteArray header(end + 4, Qt::Uninitialized);
    qint64 count = 0;
    m_socket->Read(header.data(), 0, header.size(), count);
    net::HttpReplyReader reader(net::HttpReplyReader::BodyMode::PassThrough);
    reader.Feed(header.constData(), qsizetype(count));
    const int status = reader.Status();

    if (status != 200) {
        // Whatever the proxy answers to CONNECT is its own answer, never the server's: a 401
        // too (tinyproxy refuses wrong credentials so) asks for credentials like a 407.
        LogMessage(QStringLiteral("Connecting: proxy refused the tunnel to %1:%2 with %3")
                       .arg(m_host, QString::number(m_port), QString::number(status)),
                   LogMore);
        if (status == 407 || status == 401)
            NoteProxyLoginDemand();
        else
            NoteProxyRefusal(proxyrefusal::RefusedTunnel(ProxyName(), ServerName(), status));
    }
    if (m_raw) {
        // Only a 200 opens the tunnel: any other answer is the proxy's own text, and a client
        // that took it for the far end could believe a link is up that never was.
        if (status != 200) {
            m_tunnel = Tunnel::None;
            CloseSocket();
            SlotDisconnected();
            return;
        }
        // The link's own client checks what comes through the tunnel.
        if (m_tls) {
            m_tunnel = Tunnel::Handshaking;
            m_socket->StartEncryption(m_host);
            return;
        }
        m_tunnel = Tunnel::Open;
        if (m_notify)
            m_notify->OnConnected(this, m_data);
        return;
    }
    if (status == 200) {
        m_tunnel = Tunnel::Handshaking;
        if (FAILED(m_socket->StartEncryption(m_host)))
            SlotError(QAbstractSocket::SslHandshakeFailedError);
        return;
    }
    // The proxy refused the tunnel: its answer is the reply.
    m_status = status;
    m_tunnel = Tunnel::None;
    CloseSocket();
    Q_EMIT SignalSendHttpResponse();
}

void ZbConnection::ReadReply(bool fromDisconnect)
{
    if (!m_socket)
        return;
    if (!m_readBuffer)
        m_readBuffer = std::make_unique<char[]>(size_t(kReadChunk));
    for (;;) {
        if (!fromDisconnect)
            RestartTimer();
        if (m_abort) {
            CloseSocket();
            return;
        }
        qint64 count = 0;
        if (FAILED(m_socket->Read(m_readBuffer.get(), 0, kReadChunk, count)) || count <= 0)
            return;
        if (!m_reader)
            m_reader = NewReader();
        QByteArrayView passed;
        const net::HttpReplyReader::Step step =
            m_reader->Feed(m_readBuffer.get(), qsizetype(count), m_cmd == kCmdDownload ? &passed : nullptr);
        if (step == net::HttpReplyReader::Step::Failed) {
            if (m_reader->FailureReason() == net::HttpReplyReader::Failure::BodyTooLarge)
                LogMessage(QStringLiteral("Connecting: reply from '%1' refused: longer than %2 bytes")
                               .arg(m_routeText, QString::number(m_reader->BodyLimit())),
                           LogMinimum);
            else
                LogMessage(QStringLiteral("Connecting: unusable reply from '%1'").arg(m_routeText), LogMore);
            m_failedReply = true;
            m_inactivityTimer.stop();
            CloseSocket();
            Q_EMIT SignalSendHttpResponse();
            return;
        }
        if (m_reader->HeaderCompletedByLastFeed()) {
            m_status = m_reader->Status();
            if (m_cmd == kCmdDownload && m_status != 200) {
                // Only a 200 fills the file: the body of any other answer is nobody's file, and
                // reading it would let a server that never stops fill the disk for nothing.
                m_inactivityTimer.stop();
                CloseSocket();
                Q_EMIT SignalSendHttpResponse();
                return;
            }
            if (m_progress && m_reader->ContentLength() >= 0) {
                m_progress->ProgressTotal(m_reader->ContentLength());
                if (m_cmd == kCmdDownload)
                    m_progress->ProgressStart(m_reader->ContentLength(), m_localFile, m_transferPath);
            }
            if (m_cmd == kCmdDownload && m_progress && !m_progress->ProgressAdd(m_reader->BodyBytesOfLastFeed())) {
                m_abort = true;
                m_stoppedBySink = true;
            }
        } else if (m_cmd == kCmdDownload && m_progress && m_reader->BodyBytesOfLastFeed() > 0) {
            if (!m_progress->ProgressAdd(m_reader->BodyBytesOfLastFeed())) {
                m_abort = true;
                m_stoppedBySink = true;
            }
        }
        if (m_cmd == kCmdDownload && !passed.isEmpty()) {
            if (!m_downloadFile || !m_downloadFile->isOpen()
                || m_downloadFile->write(passed.data(), passed.size()) != passed.size()) {
                NoteSaveFailure(errno);
                m_downloadWriteFailed = true;
                m_abort = true;
            }
        }
        if (step == net::HttpReplyReader::Step::Complete)
            Q_EMIT SignalSendHttpResponse();
    }
}

void ZbConnection::SendNextUploadPiece()
{
    if (m_uploadSent < m_uploadSize) {
        const qint64 want = qMin(kUploadPiece, m_uploadSize - m_uploadSent);
        // One buffer for every piece: a fresh large allocation per piece costs a page fault per
        // page, which shows in the throughput.
        if (!m_uploadPiece)
            m_uploadPiece = std::make_unique<char[]>(size_t(kUploadPiece));
        const qint64 got = m_uploadFile->read(m_uploadPiece.get(), want);
        if (got > 0) {
            WriteBytes(m_uploadPiece.get(), got);
            m_uploadSent += got;
            if (m_progress && !m_progress->ProgressAdd(got)) {
                m_abort = true;
                m_stoppedBySink = true;
            }
            return;
        }
        // The file ended before the size announced in Content-Length: the body cannot be
        // completed, so the upload fails rather than sending a short body.
        LogMessage(QStringLiteral("Connecting: '%1' shrank during the upload").arg(m_localFile), LogMinimum);
        m_failedReply = true;
        CloseSocket();
        return;
    }
    if (!m_trailerSent) {
        m_trailerSent = true;
        const QByteArray trailer = QByteArrayLiteral("\r\n--") + m_boundary + QByteArrayLiteral("--\r\n");
        WriteBytes(trailer.constData(), trailer.size());
    }
}

void ZbConnection::NextProxy()
{
    if (!IsApplicationRunning())
        return;
    m_useProxy = false;
    ZbProxyInfo* current = nullptr;
    if (FAILED(ZbProxyList::FindProxyByKey(m_proxyKey, &current)) || !current)
        current = m_proxyKey == m_routeKey ? &m_routeCopy : &m_proxyCopy;
    bool lastOk = true;
    current->CountResult(true, lastOk);

    ZbProxyInfo* next = nullptr;
    if (FAILED(ZbProxyList::GetConnectionProxy(m_secureClass, &next)) || !next)
        return;
    if (next->GetKey() != m_routeKey && next->GetKey() != m_proxyKey) {
        m_proxyCopy = *next;
        m_proxyKey = next->GetKey();
        m_proxyHost = next->GetAddress();
        m_proxyPort = next->GetPort();
        if (m_proxyPort == 0)
            m_proxyPort = m_secureClass ? 443 : 80;
        m_useProxy = next->GetType() != ZbProxyInfo::Direct;
    }
}

void ZbConnection::FinishTransfer(QString& replyText)
{
    if (m_downloadFile) {
        const bool complete = m_status == 200 && !m_abort && !m_failedReply && !m_downloadWriteFailed && m_reader
            && m_reader->HeaderComplete()
            && (m_reader->ContentLength() >= 0 ? m_reader->Remaining() <= 0 : (m_peerClosed && !m_socketFailed));
        bool saved = false;
        if (complete && m_downloadFile->isOpen()) {
            errno = 0;
            saved = m_downloadFile->commit();
            if (!saved)
                NoteSaveFailure(errno);
        }
        else if (m_downloadFile->isOpen())
            m_downloadFile->cancelWriting();
        if (complete && !saved)
            LogMessage(QStringLiteral("Connecting: could not save '%1'").arg(m_localFile), LogMinimum);
        // A 200 whose body did not arrive whole is a failed download, not a short file.
        if (m_status == 200 && !saved)
            m_failedReply = true;
        m_downloadFile.reset();
        replyText = saved ? kOkText : kErrorText;
        if (m_progress)
            m_progress->ProgressMessage(replyText);
        if (!saved)
            ReportTransferFailure();
    } else if (m_uploadFile) {
        m_uploadFile->close();
        m_uploadFile.reset();
        if (m_status != 200)
            replyText = kErrorText;
        if (m_progress)
            m_progress->ProgressMessage(replyText);
        if (m_status != 200 || m_abort || m_failedReply)
            ReportTransferFailure();
    }
}

void ZbConnection::NoteSaveFailure(int error)
{
    // Qt tells a full disk as a resource error; a full quota only by the system's errno.
    const bool noRoom = error == ENOSPC || error == EDQUOT
        || (m_downloadFile && m_downloadFile->error() == QFileDevice::ResourceError);
    if (!noRoom || !m_saveFailure.isEmpty())
        return;
    m_saveFailure = QCoreApplication::translate("ZbConnection",
                                                "There is no room left in %1: the disk, or your share of it, is full.")
                        .arg(QDir::toNativeSeparators(QFileInfo(m_localFile).absolutePath()));
    LogMessage(QStringLiteral("Connecting: could not save '%1': no room left").arg(m_localFile), LogMinimum);
}

void ZbConnection::ReportTransferFailure()
{
    // Once per transfer, and not for a stop the sink asked for: it knows already. A server that
    // goes away half-way is a failure like any socket error, or the transfer would wait forever.
    if (!m_progress || m_progressFailed || m_stoppedBySink)
        return;
    m_progressFailed = true;
    QString refusal = m_proxyRefusal.isEmpty() ? GetCertificateRefusal() : m_proxyRefusal;
    if (refusal.isEmpty())
        refusal = m_saveFailure;
    if (!refusal.isEmpty())
        m_progress->ProgressFailureReason(refusal);
    m_progress->ProgressDone(1);
}

std::unique_ptr<net::HttpReplyReader> ZbConnection::NewReader() const
{
    auto reader = std::make_unique<net::HttpReplyReader>(
        m_cmd == kCmdDownload ? net::HttpReplyReader::BodyMode::PassThrough : net::HttpReplyReader::BodyMode::Keep,
        m_cmd == kCmdUpload ? net::HttpReplyReader::EndRule::CloseOnly : net::HttpReplyReader::EndRule::LengthOrTag);
    if (m_replyLimit > 0)
        reader->SetBodyLimit(m_replyLimit);
    return reader;
}

// ---------------------------------------------------------------------------------------------
// Slots

void ZbConnection::SlotConnected()
{
    if (!IsApplicationRunning() || m_released)
        return;
    SlotScope scope(this);
    if ((m_routeViaProxy || m_routeViaSocks) && m_tunnel == Tunnel::None)
        m_proxyReached = true;
    if (m_routeViaProxy && m_tls && !m_raw && m_tunnel == Tunnel::None) {
        // The link to the proxy is up: ask it for a tunnel to the server.
        m_tunnel = Tunnel::AwaitingReply;
        RestartTimer();
        WriteConnectRequest();
        return;
    }
    if (m_tunnel == Tunnel::Handshaking) {
        m_tunnel = Tunnel::Open;
        if (m_raw) {
            if (m_notify)
                m_notify->OnConnected(this, m_data);
            return;
        }
    }
    m_reader.reset();
    m_status = 0;
    SetState(State::Connected);
    m_inactivityTimer.stop();
    WriteRequest();
}

void ZbConnection::SlotReadyRead()
{
    if (!IsApplicationRunning() || m_released)
        return;
    SlotScope scope(this);
    if (m_tunnel == Tunnel::AwaitingReply) {
        ReadTunnelReply();
        return;
    }
    if (m_tunnel == Tunnel::Handshaking)
        return;
    if (m_raw) {
        RestartTimer();
        if (m_notify)
            m_notify->OnReadyRead(this, m_data);
        return;
    }
    ReadReply(false);
}

void ZbConnection::SlotReadyWrite()
{
    if (!IsApplicationRunning() || m_released)
        return;
    SlotScope scope(this);
    RestartTimer();
    if (m_abort) {
        CloseSocket();
        return;
    }
    if (!m_uploadFile || m_cmd != kCmdUpload || m_state != State::RequestWritten)
        return;
    SendNextUploadPiece();
}

void ZbConnection::SlotError(QAbstractSocket::SocketError eSocketError)
{
    if (!IsApplicationRunning() || m_released)
        return;
    SlotScope scope(this);
    m_inactivityTimer.stop();
    NoteProxyFailure(eSocketError);
    const bool peerClosed = eSocketError == QAbstractSocket::RemoteHostClosedError;
    if (peerClosed)
        m_peerClosed = true;
    else
        m_socketFailed = true;
    // What the peer sent before it went away is still part of the reply.
    if (!m_raw && m_state != State::Closed && m_tunnel != Tunnel::AwaitingReply && m_tunnel != Tunnel::Handshaking)
        ReadReply(true);
    CloseSocket();
    if (!peerClosed)
        ReportTransferFailure();
    SlotDisconnected();
    if (!peerClosed)
        NextProxy();
}

void ZbConnection::SlotDisconnected()
{
    if (!IsApplicationRunning() || m_released)
        return;
    SlotScope scope(this);
    if (m_state == State::Idle)
        return;
    if (m_state != State::Closed && !m_socketFailed) {
        m_peerClosed = true;
        NoteProxyFailure(QAbstractSocket::RemoteHostClosedError);
    }
    SetState(State::Idle);
    if (m_raw) {
        if (!m_closedNotified && m_notify) {
            m_closedNotified = true;
            IConnectionNotify* notify = m_notify;
            m_notify = nullptr;
            notify->OnClosed(this, m_data);
        }
        return;
    }
    if (m_tunnel != Tunnel::AwaitingReply && m_tunnel != Tunnel::Handshaking)
        ReadReply(true);
    if (!m_delivered)
        Q_EMIT SignalSendHttpResponse();
}

void ZbConnection::SlotTimeOut()
{
    if (!IsApplicationRunning() || m_released)
        return;
    m_inactivityTimer.stop();
    SlotError(QAbstractSocket::SocketTimeoutError);
}

void ZbConnection::SlotSendHttpResponse()
{
    // A released connection belongs to nobody any more: whoever released it reports its end,
    // so a response queued before the release (a transfer that failed to start) is dropped.
    if (!IsApplicationRunning() || m_released)
        return;
    m_inactivityTimer.stop();
    if (m_delivered)
        return;
    m_delivered = true;
    SlotScope scope(this);

    // A request in absolute form is answered by the proxy or, through it, by the server: only
    // what a proxy alone says is taken for the proxy's (a 401 may well be the server's).
    const bool absolute = m_routeViaProxy && !m_tls && !m_raw;
    if (absolute && m_status == 407)
        NoteProxyLoginDemand();
    else if (absolute && (m_status == 502 || m_status == 504))
        NoteProxyRefusal(proxyrefusal::CouldNotReach(ProxyName(), ServerName(), m_status));
    else if (absolute && m_status <= 0 && !m_failedReply)
        NoteProxyFailure(m_peerClosed ? QAbstractSocket::RemoteHostClosedError : QAbstractSocket::SocketTimeoutError);

    StampTransfer(TransferTime::End);
    QString replyText;
    // A failed reply's body (cut off, refused for its size) is never read as text: it may be as
    // long as the limit allows, and nothing in it counts.
    if (m_reader && m_cmd != kCmdDownload && !m_abort && !m_failedReply)
        replyText = QString::fromUtf8(m_reader->Body());
    FinishTransfer(replyText);
    m_reader.reset();

    if (m_proxyWantsLogin) {
        // The prompt is queued: the reply goes to the requester now, and the credentials the
        // user gives are used by the next request.
        Q_EMIT SignalPromptForCredentials(ProxyName());
        CloseSocket();
    }

    QString socketInfo;
    if (m_useProxy)
        socketInfo = QStringLiteral("[proxy %1:%2] ").arg(m_proxyHost, QString::number(m_proxyPort));
    socketInfo += (m_tls ? QStringLiteral("https") : QStringLiteral("http")) + QStringLiteral("://") + m_host
        + QLatin1Char(':') + QString::number(m_port) + m_requestPath;

    const int returnCode = (m_abort || m_failedReply) ? -1 : m_status;
    QObject* callback = m_callback;
    m_callback = nullptr;
    Q_EMIT SignalConnectionResponse(this, socketInfo, returnCode, replyText, m_cmd, callback, m_data);
    Release(this);
}
