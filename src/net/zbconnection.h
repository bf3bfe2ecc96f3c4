#pragma once

// The program's own HTTP/1.0 client: one ZbConnection carries exactly one request to one
// server over one ZbSocket, directly or through an HTTP proxy chosen by ZbProxyList, and hands
// the finished reply back as one SignalConnectionResponse. There is no keep-alive: every request
// opens a new TCP or TLS connection and sends "Connection: Close".
//
// Routes. The route (direct, or through which proxy) is chosen once, when the connection is
// created, and never changes. Through a SOCKS5 proxy the socket goes as it would directly, with
// HTTP and TLS end to end (Qt's SOCKS5 engine, with the entry's credentials). Through an HTTP
// proxy:
//  - a plain request goes to the proxy in absolute form ("GET http://host:port/path"), with the
//    proxy's credentials when it has any;
//  - a TLS request is tunnelled: "CONNECT host:port" to the proxy (with the proxy's
//    credentials), then TLS inside the tunnel, verified for the server's host name, then the
//    request in origin form. Nothing but the CONNECT request travels in clear;
//  - a raw connection asks for a CONNECT tunnel and then hands the link to its client.
// Proxy-Authorization is only ever written to a socket connected to that proxy.
//
// Replies end at their Content-Length, at the closing root tag "</zorbeth>" of an element-only
// reply, or when the server closes (HttpReplyReader). The body is kept as bytes and decoded from
// UTF-8 once, when the reply is delivered. Return codes: -1 the connection never came up (or
// the transfer was cancelled, or the reply could not be framed), 0 it came up but no status
// line was read, else the HTTP status.
//
// File transfers: UploadFile sends a local file (opened read-only) as the single part of a
// multipart/form-data POST (command 30); DownloadToFile writes a GET reply's body to a temporary
// file beside the target, renamed over the target only after a complete 200 reply, so a failed
// or cancelled download leaves an existing file untouched (command 28).
//
// Raw mode speaks no HTTP: an IConnectionNotify client is told when the link is up, when bytes
// arrived and when it closed, and reads and writes the bytes itself.
//
// Threads: everything runs on the GUI thread, driven by the socket's queued signals. The
// process-wide lists of active and released connections are guarded by one mutex. A connection
// is never destroyed inside its own slots: Release() queues it, and the next Create() (or
// DeleteReleasedConnections) destroys it.

#include "foundation/zbtypes.h"
#include "net/httpreply.h"
#include "net/zbproxy.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

class IProgressUpdate;
class QFile;
class QSaveFile;
class ZbConnection;
class ZbSocket;

// The client of a raw connection. Each call carries the connection and the data given to
// ZbConnection::Create. GUI thread.
class IConnectionNotify
{
public:
    virtual ~IConnectionNotify() = default;
    // Bytes are waiting (read them with ZbConnection::ReadRaw).
    virtual void OnReadyRead(ZbConnection* connection, const QVariant& data) = 0;
    // The link is up (through a proxy: the tunnel is open); the client may write.
    virtual void OnConnected(ZbConnection* connection, const QVariant& data) = 0;
    // The link has closed; the client then calls ZbConnection::Release.
    virtual void OnClosed(ZbConnection* connection, const QVariant& data) = 0;
};

class ZbConnection : public QObject
{
    Q_OBJECT

public:
    // Command ids with a meaning of their own here.
    static constexpr int kCmdDownload = 28;
    static constexpr int kCmdUpload = 30;

    enum class State : int {
        Idle = 0,           // also after the disconnect has been handled
        Connecting = 1,     // until the socket (and a tunnel's TLS) is up
        Connected = 2,      // request not yet written
        RequestWritten = 3, // raw: link handed to the client or CONNECT written
        Closed = 4,         // socket closed by the connection
    };

    // Makes, registers and starts a connection. `receiver` must have the slot
    // SlotConnectionResponse(const ZbConnection*, const QString&, int, const QString&, int,
    // QObject*, const QVariant&); `notify` is for raw connections only. Null when the
    // connection could not be made.
    static ZbConnection* Create(QObject* receiver, const QString& host, quint16 port, bool tls, bool raw,
                                IConnectionNotify* notify, const QVariant& data);

    // The two credential headers (sent only when both are set). Before the request is given.
    HRESULT SetCredentials(const QString& eMail, const QString& password);
    // Gives the GET request: the path is trimmed and inner blanks become '+'. 0 when written at
    // once, 1 when it will be written as soon as the connection is up.
    HRESULT SendRequest(const QString& path, int cmd, QObject* callback, const QVariant& data);
    // Raw mode: marks the link wanted (writes the CONNECT request, or tells the client the link
    // is up, once connected).
    HRESULT Start();
    // Command 28: the reply's body goes to localFile (see the header comment). 0 when given,
    // E_FAIL otherwise (after showing why, when the file could not be opened; the progress has
    // then been ended with 1 and a -1 response is queued, which Release cancels).
    HRESULT DownloadToFile(const QString& path, int cmd, const QString& localFile, IProgressUpdate* progress,
                           QObject* callback, const QVariant& data);
    // The most body bytes a reply kept in memory may have (net::kMaxKeptReplyBody at most, and
    // by default): a reply that goes past it fails with -1 and an empty text. Before the request
    // is written; a download's body goes to its file and is not counted.
    void SetReplyLimit(qint64 bytes);
    // Command 30: localFile goes up as a multipart body. 0 when given, E_FAIL otherwise.
    HRESULT UploadFile(int cmd, const QString& path, const QString& localFile, IProgressUpdate* progress,
                       QObject* callback, const QVariant& data);

    // Raw mode I/O.
    HRESULT ReadRaw(char* buffer, qint64 offset, qint64 size, qint64& count);
    HRESULT WriteText(const QString& text);
    HRESULT WriteBytes(const char* bytes, qint64 length);

    // "http[s]://host:port via http://proxy:port" or "... via DIRECT CONNECTION".
    const QString& GetRouteText() const { return m_routeText; }
    // "KN4 (<version>, <system>)", built once per process.
    static QString GetUserAgent();

    // Retires a connection: out of the active list, socket closed, queued for destruction.
    // E_FAIL when it is not active.
    static HRESULT Release(ZbConnection* connection);
    // Destroys the released connections: 1 when there were none, else 0.
    static HRESULT DeleteReleasedConnections();
    // Closes and destroys every active connection and enters shutting down.
    static HRESULT CloseAllConnections();
    // Connections alive (active), for reports and tests.
    static int ActiveCount();

    // Why the server's certificate was refused (a sentence for the user); empty when it was not.
    // A refused certificate fails the reply like any failed connection (return code -1).
    QString GetCertificateRefusal() const;
    // Why a download could not be saved, when the disk (or the user's share of it) was full: a
    // sentence for the user that names the folder. Empty otherwise.
    QString GetSaveFailure() const { return m_saveFailure; }
    // Why the request ended at the web proxy of its route, in a sentence for the user that names
    // the proxy: it could not be reached, refused the tunnel (any answer but 200 to CONNECT is
    // the proxy's own), asked for credentials or refused them (407, or 401 to CONNECT: both
    // open the credential prompt), could not reach the server (502 or 504 to a request in
    // absolute form), or closed the connection or fell silent before any answer came through
    // it. Empty when the proxy is not to blame, and always for a direct connection. Set before
    // the reply is delivered (raw: before IConnectionNotify::OnClosed).
    QString GetProxyRefusal() const { return m_proxyRefusal; }

    State GetState() const { return m_state; }
    int GetStatus() const { return m_status; }
    bool UsesProxy() const { return m_routeViaProxy; }

    // Process-wide seams, set once at start-up by the application (and by tests):
    // - whether the application still runs; once false, no slot of any connection acts;
    static void SetApplicationRunning(bool running);
    static bool IsApplicationRunning();
    // - the client version for the User-Agent (the main window's version text);
    static void SetVersionProvider(std::function<QString()> provider);
    // - the stamping of a transfer record carried in a request's data: called with the data
    //   when the request is written (start) and when the reply is delivered (end), with the
    //   current Unix time; it changes the data in place when it holds a transfer record;
    enum class TransferTime { Start, End };
    static void SetTransferTimeStamper(std::function<void(QVariant& data, TransferTime which, qint64 unixTime)> stamper);
    // - the inactivity time-out (10,000 ms unless changed).
    static void SetInactivityTimeout(int milliseconds);
    static int InactivityTimeout();

Q_SIGNALS:
    void SignalConnectionResponse(const ZbConnection* pConnection, QString strSocketInfo, int iReturnCode,
                                  QString strResponse, int iCmd, QObject* callback, QVariant data);
    void SignalSendHttpResponse();
    // The proxy ("address:port") asks for a login.
    void SignalPromptForCredentials(QString proxyName);

public Q_SLOTS:
    void SlotSendHttpResponse();
    void SlotTimeOut();
    void SlotConnected();
    void SlotReadyRead();
    void SlotReadyWrite();
    void SlotError(QAbstractSocket::SocketError eSocketError);
    void SlotDisconnected();

private:
    enum class Tunnel { None, AwaitingReply, Handshaking, Open };

    ZbConnection(const QString& host, quint16 port, bool tls, bool raw, const QString& proxyHost, quint16 proxyPort,
                 ZbProxyInfo* entry);
    ~ZbConnection() override;

    void StartConnecting(IConnectionNotify* notify, const QVariant& data);
    void SetState(State state);
    void CloseSocket();
    void RestartTimer();
    HRESULT WriteRequest();
    HRESULT WriteConnectRequest();
    void ReadTunnelReply();
    void ReadReply(bool fromDisconnect);
    void HandleBody(const QByteArray& bytes);
    void SendNextUploadPiece();
    void NextProxy();
    void FinishTransfer(QString& replyText);
    void StampTransfer(TransferTime which);
    void FailLikeTimeout();
    // The proxy entry this connection was created with: the registry's, found by key, as long
    // as it still points at the proxy the socket went to; else the connection's own copy.
    ZbProxyInfo* RouteEntry();
    QString ProxyAuthorizationLines();
    // Keeps the first reason the proxy gave (see GetProxyRefusal).
    void NoteProxyRefusal(const QString& text);
    // The proxy asked for credentials (407, or 401 to a tunnel request): noted, and the prompt
    // asked for.
    void NoteProxyLoginDemand();
    // What the proxy's failure to answer, or a socket error, says about the proxy; nothing once
    // the request has passed it.
    void NoteProxyFailure(QAbstractSocket::SocketError error);
    QString ProxyName() const;
    QString ServerName() const;

    // Fixed at creation.
    QString m_host;
    quint16 m_port = 0;
    bool m_tls = false;
    bool m_raw = false;
    bool m_secureClass = false;
    bool m_routeViaProxy = false; // an HTTP proxy: spoken to (absolute form, CONNECT)
    bool m_routeViaSocks = false; // a SOCKS5 proxy: carries the socket as it is
    // The socket to the proxy came up; the request carried the proxy's credentials.
    bool m_proxyReached = false;
    bool m_proxyLoginSent = false;
    bool m_proxyWantsLogin = false;
    bool m_failedLocally = false;
    QString m_proxyRefusal;
    QString m_routeProxyHost;
    quint16 m_routeProxyPort = 0;
    ZbProxyInfo m_routeCopy;
    quint64 m_routeKey = 0;

    // The proxy recorded for the reply's socket information: the route's, or the one
    // NextProxy picked after a failure.
    QString m_proxyHost;
    quint16 m_proxyPort = 0;
    bool m_useProxy = false;
    quint64 m_proxyKey = 0;
    ZbProxyInfo m_proxyCopy;

    bool m_delivered = false;
    QTimer m_inactivityTimer;
    Tunnel m_tunnel = Tunnel::None;
    IConnectionNotify* m_notify = nullptr;
    bool m_closedNotified = false;
    QString m_requestPath;
    QString m_transferPath;
    int m_cmd = 0;
    QObject* m_callback = nullptr; // not owned; handed back with the reply
    QVariant m_data;
    IProgressUpdate* m_progress = nullptr;
    bool m_abort = false;
    bool m_failedReply = false;
    bool m_socketFailed = false;
    bool m_peerClosed = false;
    // The progress sink was told the transfer failed (once per transfer), or the user stopped it
    // through the sink (then nobody is told again).
    bool m_progressFailed = false;
    bool m_stoppedBySink = false;
    // A download's write or commit failed with `error` (errno): a full disk is kept for the user.
    void NoteSaveFailure(int error);
    void ReportTransferFailure();
    std::unique_ptr<net::HttpReplyReader> NewReader() const;
    qint64 m_replyLimit = 0; // 0: net::kMaxKeptReplyBody
    qint64 m_uploadSize = 0;
    QByteArray m_boundary; // of the upload under way
    qint64 m_uploadSent = 0;
    std::unique_ptr<QFile> m_uploadFile;
    std::unique_ptr<QSaveFile> m_downloadFile;
    bool m_downloadWriteFailed = false;
    QString m_saveFailure; // see GetSaveFailure
    QString m_localFile;
    std::unique_ptr<net::HttpReplyReader> m_reader;
    std::unique_ptr<char[]> m_readBuffer;
    std::unique_ptr<char[]> m_uploadPiece;
    QByteArray m_tunnelReply;
    int m_status = -1;
    ZbSocket* m_socket = nullptr;
    QString m_routeText;
    State m_state = State::Idle;
    bool m_requestPending = false;
    bool m_trailerSent = false;
    bool m_released = false;
    // How many of this connection's slots are running (a client may create the next connection,
    // and so destroy released ones, from inside a callback of this one).
    int m_slotDepth = 0;
    friend class SlotScope;
    QString m_eMail;
    QString m_password;
};

Q_DECLARE_METATYPE(const ZbConnection*)
