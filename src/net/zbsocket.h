#pragma once

// The TCP or TLS socket under one ZbConnection.
//
// Connects in plain TCP or in TLS (TLS 1.2 or later, the server's certificate verified against
// the system store plus the trusted-CA file named by the hidden setting custom_trustedCaFile,
// for the host name connected to; a TLS error is a connection failure, and a refused certificate
// is logged with its reason and kept for the connection to tell). A plain connection can
// later start TLS inside itself (StartEncryption): that is how a connection reaches a TLS server
// through an HTTP proxy's CONNECT tunnel. The socket goes through Qt's own proxy machinery only
// for a SOCKS5 proxy its connection names (SetSocksProxy): the program's HTTP proxy logic sits
// above it.
//
// A connect timer (10,000 ms) covers the TCP connect and, for TLS, the handshake. The Qt
// socket's notifications become five signals of this object, each connected queued to the
// owning connection's slot by the constructor.
//
// GUI thread only. Owned and deleted by its ZbConnection.

#include "foundation/zbtypes.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>

class QSslConfiguration;
class QSslSocket;
class ZbConnection;

// What every TLS connection of the program's web requests trusts and asks for, applied to
// `config`: TLS 1.2 or later, the peer verified against the system store plus the trusted-CA file
// named by custom_trustedCaFile (a file without a certificate is logged). The raw links and the
// requests through Qt's network access (presence) share it. GUI thread.
void ApplyServiceTls(QSslConfiguration& config);

class ZbSocket : public QObject
{
    Q_OBJECT

public:
    // Stores the target; with an owner, connects the five signals queued to its slots. Does not
    // connect yet.
    ZbSocket(ZbConnection* owner, const QString& host, quint16 port, bool tls);
    ~ZbSocket() override;

    // Before Connect: the connection goes through this SOCKS5 proxy (its credentials included),
    // which resolves the host name itself.
    void SetSocksProxy(const QNetworkProxy& proxy) { m_socksProxy = proxy; }

    // Starts connecting: 0, 1 when already connected (after emitting SignalConnected), E_FAIL
    // when no socket could be made. The outcome arrives as SignalConnected or SignalError.
    HRESULT Connect();
    // 1 when already closed or no socket; else closes it and returns 0.
    HRESULT Close();
    HRESULT DestroySocket();

    // Starts TLS on the connected plain socket, verifying the server as `peerName`; the connect
    // timer runs again until the handshake ends. SignalConnected follows once encrypted.
    HRESULT StartEncryption(const QString& peerName);

    // Hands the bytes to the socket: 0 when all were taken, E_FAIL otherwise, E_UNEXPECTED
    // without a socket.
    HRESULT Write(const char* data, qint64 length);
    // Reads at most size - offset bytes to buffer + offset; count = their number. kInvalidArg for
    // size not above 0 or a null buffer, E_UNEXPECTED without a socket, E_FAIL when nothing was
    // read. A zero byte follows the data when there is room for it.
    HRESULT Read(char* buffer, qint64 offset, qint64 size, qint64& count);
    // One line, trimmed; 0 once a line feed was read, E_FAIL when the data ran out first.
    HRESULT ReadLine(QString& line);
    // The bytes of the socket's buffer without taking them.
    QByteArray Peek(qint64 maxSize) const;
    qint64 BytesAvailable() const;
    // Bytes handed to the socket and not yet reported written.
    qint64 BytesAwaitingAcknowledgement() const { return m_awaitingAck; }
    bool IsEncrypted() const;
    // Why the server's certificate was refused in the last connect (see CertificateRefusalText);
    // empty when it was not.
    const QString& CertificateRefusal() const { return m_certificateRefusal; }

    // The local address of the most recent connected socket of the process.
    static HRESULT GetLocalAddress(QHostAddress& address);
    // Forgets the recorded local address, as at program start (tests).
    static void ForgetLocalAddress();
    // The time the connect timer allows, 10,000 ms unless changed (tests).
    static void SetConnectTimeout(int milliseconds);
    static int ConnectTimeout();

Q_SIGNALS:
    void SignalConnected();
    void SignalReadyRead();
    void SignalReadyWrite();
    void SignalDisconnected();
    void SignalError(QAbstractSocket::SocketError eSocketError);

private Q_SLOTS:
    void SlotSocketSslErrors(const QList<QSslError>& lstErrors);
    void SlotSocketPeerVerifyError(const QSslError& eSslError);
    void SlotSocketConnected();
    void SlotSocketDisconnected();
    void SlotSocketError(QAbstractSocket::SocketError eSocketError);
    void SlotSocketReadyRead();
    void SlotSocketBytesWritten(qint64 llWritten);
    void SlotTimeout();

private:
    void ConfigureTls(const QString& peerName);
    void LogCipher();

    ZbConnection* m_owner = nullptr;
    QSslSocket* m_socket = nullptr;
    QTimer m_connectTimer;
    QString m_host;
    quint16 m_port = 0;
    bool m_tls = false;
    qint64 m_awaitingAck = 0;
    bool m_closed = false;
    QString m_peerName;
    QString m_certificateRefusal;
    QNetworkProxy m_socksProxy{QNetworkProxy::NoProxy};
};
