// Connections end to end on loopback: a client connection and a server connection exchanging
// packets, plain and TLS (certificates made by openssl at test time), through an HTTP CONNECT proxy
// (tinyproxy) and a SOCKS5 proxy, the socket options, and the connection state rules.

#include "test_netsupport.h"

#include "foundation/settings.h"
#include "foundation/tlsprepare.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace ZB;
using namespace ZB::testnet;
using telarix::test::PythonFixture;
using telarix::test::TempConfigHome;

namespace {

// A test CA, a server certificate it signed (CN and SAN 127.0.0.1 and localhost) and a
// self-signed certificate for the same names that nobody trusts.
class TestCertificates
{
public:
    // Every early return leaves m_ok false, so a test that asserts ok() stops before it uses files
    // that were never made.
    TestCertificates()
    {
        if (!m_dir.isValid())
            return;
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return;
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
        // Closing writes out Qt's buffer. The openssl process started below opens the file by name
        // and would otherwise find it empty or cut short.
        ext.close();
        // Options shared by all three key-making commands. -nodes leaves the private keys
        // unencrypted, so openssl does not stop to ask for a passphrase.
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // The order matters: the third command signs server.csr with ca.pem and ca.key, which the
        // first two write. The && chain stops at the first failure. The rogue pair is made last
        // and depends on none of the others; it signs itself but carries the same names as the
        // server certificate, so trust is what sets the two apart.
        m_ok = run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", path("ca.key"), "-out", path("ca.pem"),
                                                               "-days", "3650", "-subj", "/CN=Telarix Test CA"})
            && run(QStringList{"req"} + ec + QStringList{"-keyout", path("server.key"), "-out", path("server.csr"),
                                                       "-subj", "/CN=127.0.0.1"})
            && run({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                    "-CAcreateserial", "-out", path("server.pem"), "-days", "3650", "-extfile", path("server.ext")})
            && run(QStringList{"req", "-x509"} + ec
                   + QStringList{"-keyout", path("rogue.key"), "-out", path("rogue.pem"), "-days", "3650", "-subj",
                                 "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    }
    bool ok() const { return m_ok; }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    // Runs one openssl command to its end. A program that cannot be started, one that takes longer
    // than 30 seconds and one that exits with an error all give false, and the log shows the
    // arguments and openssl's own message.
    bool run(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            qWarning() << "openssl failed:" << args << p.readAllStandardError();
            return false;
        }
        return true;
    }
    // The folder and the keys in it are deleted with this object, so a test declares it ahead of
    // the connections that read the files by path.
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Settings in a temporary configuration folder, open for the test's lifetime.
class TestSettings
{
public:
    // The member home is constructed before this body runs and destroyed after the destructor's
    // body, so the settings are both opened and closed while the temporary folder is in place.
    TestSettings() { SettingsInit(); }
    ~TestSettings() { SettingsClose(); }
    TempConfigHome home;
};

// The listener's side: an acceptor, and a server connection for the first accepted socket.
struct ServerSide
{
    // Prepares the listener but does not open it; the test calls acceptor->Open() itself, and only
    // then does port() give the number a client needs.
    ServerSide()
    {
        acceptor.reset(new Acceptor(QStringLiteral("Acceptor")));
        recorder.reset(new Recorder);
        acceptor->SetNetworkContext(&ctx.context);
        // Port 0 lets the system choose a free port, so tests do not collide over a fixed one.
        acceptor->SetPort(0);
        acceptorEvents.reset(new Recorder);
        // Attach runs from inside the acceptor's notification, while the accepted socket is
        // waiting to be taken. The check on connection means that a second accepted socket does
        // not replace the first connection.
        acceptorEvents->onConnectorState = [this](int state) {
            if (state == ConnectorConnected && !connection)
                Attach();
        };
        EXPECT_EQ(S_OK, RefCountObject::AdviseSink(static_cast<IConnector *>(acceptor.get()),
                                                   static_cast<IConnectorEvents *>(acceptorEvents.get()),
                                                   IID_IConnectorEvents, &acceptorCookie));
    }
    // The sinks are removed before the connection and the acceptor are closed, so states raised by
    // closing no longer reach the recorders or the lambda that holds this. Spin comes last in the
    // body, while the context and its packet pool still exist.
    ~ServerSide()
    {
        // Null when no client ever connected, in which case there are no sinks to remove.
        if (connection) {
            RefCountObject::UnadviseSink(static_cast<IConnection *>(connection.get()), IID_IConnectionEvents, &eventsCookie);
            RefCountObject::UnadviseSink(static_cast<IConnection *>(connection.get()),
                                         IID_IServerConnectionNotification, &requestCookie);
            connection->Close();
        }
        RefCountObject::UnadviseSink(static_cast<IConnector *>(acceptor.get()), IID_IConnectorEvents, &acceptorCookie);
        acceptor->Close();
        Spin(20);
    }
    // SetConnector raises ConnectionConnecting, and it is called before the sinks are attached, so
    // that state is missing from the recorder and the lists the tests expect begin with
    // ConnectionHandshake. The sinks must be in place before Open, or the first states and
    // requests would be lost.
    void Attach()
    {
        connection.reset(new ServerConnection(QStringLiteral("ServerConnection")));
        connection->SetNetworkContext(&ctx.context);
        connection->SetConnector(static_cast<IConnector *>(acceptor.get()));
        RefCountObject::AdviseSink(static_cast<IConnection *>(connection.get()),
                                   static_cast<IServerConnectionNotification *>(recorder.get()),
                                   IID_IServerConnectionNotification, &requestCookie);
        RefCountObject::AdviseSink(static_cast<IConnection *>(connection.get()),
                                   static_cast<IConnectionEvents *>(recorder.get()), IID_IConnectionEvents,
                                   &eventsCookie);
        // Kept rather than checked here, because this runs inside a callback; Connect() checks it
        // once the connection exists.
        openResult = connection->Open(true);
    }
    quint16 port() const { return acceptor->GetListeningPort(); }

    ContextWithPool ctx;
    RefPtr<Acceptor> acceptor;
    RefPtr<Recorder> acceptorEvents;
    RefPtr<ServerConnection> connection;
    // One recorder serves as both sinks of the connection, so its requests, states and packets can
    // be read from one place.
    RefPtr<Recorder> recorder;
    // AdviseSink fills these in, and UnadviseSink needs the same variable to find the sink again.
    zbuint32 acceptorCookie = 0, requestCookie = 0, eventsCookie = 0;
    // Starts as an error, so a check made before Attach has run cannot pass as success.
    HRESULT openResult = E_UNEXPECTED;
};

// The calling side: a client connection with its own context, packet pool and recorder. The
// constructor only configures it; the test opens it, and so can choose when the first state is
// raised.
struct ClientSide
{
    // The default is an explicit NoProxy, so loopback connections go direct even if an
    // application-wide proxy is set.
    explicit ClientSide(quint16 port, const QNetworkProxy &proxy = QNetworkProxy(QNetworkProxy::NoProxy),
                        const QString &host = QStringLiteral("127.0.0.1"))
    {
        address.reset(new NetworkAddress(QStringLiteral("NetworkAddress")));
        address->SetHostName(host);
        connection.reset(new ClientConnection(QStringLiteral("ClientConnection")));
        recorder.reset(new Recorder);
        connection->SetNetworkContext(&ctx.context);
        connection->SetAddress(static_cast<INetworkAddress *>(address.get()));
        connection->SetPort(port);
        connection->SetProxy(proxy);
        // Attached before the test can call Open, so the recorder sees the sequence from its first
        // state.
        RefCountObject::AdviseSink(static_cast<IConnection *>(connection.get()),
                                   static_cast<IConnectionEvents *>(recorder.get()), IID_IConnectionEvents, &cookie);
    }
    // The recorder is detached first, so closing adds nothing to it. The members, the context
    // among them, are destroyed only after Spin has returned.
    ~ClientSide()
    {
        RefCountObject::UnadviseSink(static_cast<IConnection *>(connection.get()), IID_IConnectionEvents, &cookie);
        connection->Close();
        Spin(20);
    }
    bool Has(int state) const { return recorder->HasState(state); }

    ContextWithPool ctx;
    RefPtr<NetworkAddress> address;
    RefPtr<ClientConnection> connection;
    RefPtr<Recorder> recorder;
    zbuint32 cookie = 0;
};

// Builds a connect request from a call id and a name. The client id, session id and terminal type
// are fixed, and Establish() compares against the same values in text form, so a change here must
// be made there too.
RefPtr<IPacket> ConnectRequest(IPacketAllocator *pool, const QUuid &call, const QString &name)
{
    RefPtr<IPacket> packet;
    pool->Allocate(packet.put());
    ConnectRequestFields f;
    f.id = call;
    f.clientId = QUuid::fromString(QStringLiteral("{01020304-0506-0708-090a-0b0c0d0e0f10}"));
    f.sessionId = QUuid::fromString(QStringLiteral("{a1a2a3a4-b1b2-c1c2-d1d2-d3d4d5d6d7d8}"));
    f.terminalType = 1;
    // Stored as UTF-8, so the length on the wire counts bytes: "Zoë" takes four, while 984 letters
    // "n" take 984.
    f.userName = name.toUtf8();
    WritePacket(packet.get(), f);
    return packet;
}

// Connects a client to the server side.
void Connect(ServerSide &server, ClientSide &client)
{
    // SUCCEEDED also accepts success codes other than S_OK.
    ASSERT_TRUE(SUCCEEDED(client.connection->Open(true)));
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionConnected); }));
    // The client can be connected before the acceptor has reported the socket, since the system
    // completes the TCP handshake by itself. Waiting here lets the caller use server.connection
    // straight away.
    ASSERT_TRUE(WaitFor([&] { return bool(server.connection); }));
    EXPECT_EQ(S_OK, server.openResult);
}

// Has the server connection established by a connect request.
void Establish(ServerSide &server, ClientSide &client)
{
    // A fresh id for each run, so the comparison below shows that the id came over the connection
    // and is not a fixed value.
    const QUuid call = QUuid::createUuid();
    RefPtr<IPacket> request = ConnectRequest(client.ctx.allocator(), call, QStringLiteral("Zoë"));
    ASSERT_TRUE(SUCCEEDED(client.connection->SendPacket(request.get())));
    ASSERT_TRUE(WaitFor([&] { return server.recorder->HasState(ConnectionEstablished); }));
    // Also guards the access to requests[0] below; an ASSERT leaves the function on failure.
    ASSERT_EQ(1u, server.recorder->requests.size());
    EXPECT_EQ(QStringLiteral("connect %1 {01020304-0506-0708-090a-0b0c0d0e0f10} "
                             "{a1a2a3a4-b1b2-c1c2-d1d2-d3d4d5d6d7d8} 1 Zoë")
                  .arg(call.toString()),
              server.recorder->requests[0]);
}

// Both directions carry packets of every size up to the frame limit, in order.
void Exchange(ServerSide &server, ClientSide &client)
{
    // These are payload sizes; the header adds 22 bytes. So 0 gives a bare header, 4074 gives 4096
    // bytes in all and 5098 gives 5120.
    const std::vector<int> sizes{0, 7, 1000, 4074, 5098};
    std::vector<QByteArray> toServer, toClient;
    for (size_t i = 0; i < sizes.size(); ++i) {
        RefPtr<IPacket> up = MakePacket(client.ctx.allocator(), 16, Pattern(sizes[i], int(i)), 12);
        // The pattern argument is i upward and i + 50 downward, so packets of the two directions
        // are built from different values and a mix-up can show.
        RefPtr<IPacket> down = MakePacket(server.ctx.allocator(), 16, Pattern(sizes[i], int(i) + 50), 12);
        uchar *b = nullptr;
        uint n = 0;
        up->GetBuffer(&b, &n);
        // The whole packet, header included, is copied before it is sent, so the expected bytes do
        // not depend on anything that sending does to the buffer.
        toServer.emplace_back(reinterpret_cast<const char *>(b), int(n));
        down->GetBuffer(&b, &n);
        toClient.emplace_back(reinterpret_cast<const char *>(b), int(n));
        ASSERT_TRUE(SUCCEEDED(client.connection->SendPacket(up.get())));
        ASSERT_TRUE(SUCCEEDED(server.connection->SendPacket(down.get())));
    }
    // Packets of both directions are under way at once, so both counts are awaited together. Equal
    // counts also keep the indexing in the loop below within range.
    ASSERT_TRUE(WaitFor([&] {
        return server.recorder->packets.size() == toServer.size() && client.recorder->packets.size() == toClient.size();
    })) << server.recorder->packets.size() << " " << client.recorder->packets.size();
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(toServer[i], server.recorder->packets[i]) << i;
        EXPECT_EQ(toClient[i], client.recorder->packets[i]) << i;
    }
}

// Lets a list of states be written inside EXPECT_EQ. The preprocessor would split a bare braced
// list at its commas; the parentheses of this call keep it as one macro argument.
std::vector<int> Expected(std::initializer_list<int> states)
{
    return std::vector<int>(states);
}

} // namespace

// The plain path from opening to closing. Comparing whole state lists checks that no state is
// missing, repeated or out of order; a numeric address passes through the resolving states as
// well.
TEST(Connection, ClientAndServerExchangePackets)
{
    ServerSide server;
    ASSERT_EQ(S_OK, server.acceptor->Open());
    ClientSide client(server.port());
    Connect(server, client);
    Establish(server, client);
    EXPECT_EQ(Expected({ConnectionResolving, ConnectionResolved, ConnectionConnecting, ConnectionConnected}),
              client.recorder->states);
    EXPECT_EQ(Expected({ConnectionHandshake, ConnectionEstablished}), server.recorder->states);
    Exchange(server, client);

    // The peer closing its socket is a disconnection on the other side.
    server.connection->Close();
    EXPECT_TRUE(WaitFor([&] { return client.Has(ConnectionDisconnected); }));
    EXPECT_EQ(ConnectionDisconnected, client.recorder->states.back());
}

// The declaration order carries meaning: certificates, settings, server, client. They are
// destroyed in reverse, so the connections are gone before the settings close and the files are
// deleted.
TEST(Connection, TlsWithTrustedCertificate)
{
    TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    TestSettings settings;
    SettingsSetText(QStringLiteral("custom_trustedCaFile"), certs.path("ca.pem"));
    SettingsSetText(QStringLiteral("custom_tlsCertificateFile"), certs.path("server.pem"));
    SettingsSetText(QStringLiteral("custom_tlsPrivateKeyFile"), certs.path("server.key"));

    ServerSide server;
    ASSERT_EQ(S_OK, server.acceptor->Open());
    ClientSide client(server.port());
    Connect(server, client);
    // The accepting side waits for the handshake before the client starts it; the conversation
    // then opens under TLS.
    ASSERT_EQ(S_OK, server.connection->StartEncryption(0));
    ASSERT_EQ(S_OK, client.connection->StartEncryption(0));
    // Waiting for either outcome ends the wait at once when the handshake fails, and the next
    // check then shows which state was reached.
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionEncrypted) || client.Has(ConnectionEncryptionFailed); }));
    EXPECT_EQ(ConnectionEncrypted, client.recorder->states.back());
    ASSERT_TRUE(WaitFor([&] { return server.recorder->HasState(ConnectionEncrypted); }));
    // The connect request is sent only after both sides report encryption, so the request and the
    // packets of Exchange() all pass through TLS.
    Establish(server, client);
    Exchange(server, client);
}

// The client trusts only ca.pem while the server presents the self-signed rogue certificate. Its
// names fit the address, so the refusal must come from missing trust, which the text checked below
// confirms.
TEST(Connection, TlsWithUntrustedCertificateFails)
{
    TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    TestSettings settings;
    SettingsSetText(QStringLiteral("custom_trustedCaFile"), certs.path("ca.pem"));
    SettingsSetText(QStringLiteral("custom_tlsCertificateFile"), certs.path("rogue.pem"));
    SettingsSetText(QStringLiteral("custom_tlsPrivateKeyFile"), certs.path("rogue.key"));

    ServerSide server;
    ASSERT_EQ(S_OK, server.acceptor->Open());
    ClientSide client(server.port());
    Connect(server, client);
    ASSERT_EQ(S_OK, server.connection->StartEncryption(0));
    ASSERT_EQ(S_OK, client.connection->StartEncryption(0));
    // ConnectionEncrypted is among the awaited states so that a wrongly accepted certificate fails
    // the checks below at once instead of running into the time limit.
    ASSERT_TRUE(WaitFor([&] {
        return client.Has(ConnectionCertificateRefused) || client.Has(ConnectionEncryptionFailed)
            || client.Has(ConnectionEncrypted);
    }));
    // The calling side tells the refused certificate apart from a failed handshake.
    EXPECT_EQ(ConnectionCertificateRefused, client.recorder->states.back());
    EXPECT_FALSE(client.Has(ConnectionEncrypted));
    // Only the end of the text is compared: it holds the reason, and whatever comes before it is
    // left open.
    EXPECT_TRUE(TakeCertificateRefusal().endsWith(QStringLiteral(" was refused: it is not trusted.")));
    EXPECT_TRUE(WaitFor([&] { return server.recorder->HasState(ConnectionEncryptionFailed); }));
    EXPECT_FALSE(server.recorder->HasState(ConnectionEncrypted));
    // Gives late events time to arrive. The refusal must stay the last state, not be followed by a
    // disconnection or a general failure as the other side gives up.
    Spin(200);
    EXPECT_EQ(ConnectionCertificateRefused, client.recorder->states.back());
}

// No certificate is configured, so the failure shows at once: both the result and the state are
// checked directly after the call, with no wait between them. The client never starts its own
// handshake.
TEST(Connection, TlsWithoutServerCertificateCannotStart)
{
    TestSettings settings;
    ServerSide server;
    ASSERT_EQ(S_OK, server.acceptor->Open());
    ClientSide client(server.port());
    Connect(server, client);
    EXPECT_EQ(E_FAIL, server.connection->StartEncryption(0));
    EXPECT_EQ(ConnectionEncryptionFailed, server.recorder->states.back());
}

// A TLS peer whose stream turns to garbage after the handshake: the stream ends the connection
// itself, rather than leaving it open with nothing readable on it.
TEST(Connection, TlsGarbageAfterTheHandshakeClosesTheConnection)
{
    TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    TestSettings settings;
    // Only the CA is set here, because the server certificate and key are used by the Python peer,
    // which gets them on its command line.
    SettingsSetText(QStringLiteral("custom_trustedCaFile"), certs.path("ca.pem"));
    PythonFixture peer(QStringLiteral("tls_garbage_peer.py"),
                       {QStringLiteral("--cert"), certs.path("server.pem"), QStringLiteral("--key"),
                        certs.path("server.key")});
    ASSERT_TRUE(peer.start()) << peer.errorString().toStdString();
    // There is no ServerSide in this test; the client connects straight to the peer's port.
    ClientSide client(peer.port());
    ASSERT_TRUE(SUCCEEDED(client.connection->Open(true)));
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionConnected); }));
    ASSERT_EQ(S_OK, client.connection->StartEncryption(0));
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionEncrypted) || client.Has(ConnectionEncryptionFailed); }));
    // The handshake itself must succeed, otherwise the disconnection below would prove nothing
    // about data that comes after it.
    ASSERT_TRUE(client.Has(ConnectionEncrypted));
    QByteArray output;
    EXPECT_TRUE(WaitFor([&] {
        // Output may arrive in pieces, so it is collected across polls and searched as a whole.
        // The wait ends only when the client has reported the disconnection and the peer has
        // printed CLOSED.
        output += peer.readOutput();
        return client.Has(ConnectionDisconnected) && output.contains("CLOSED");
    })) << output.constData();
    // None of the garbage may have been passed on as a packet.
    EXPECT_TRUE(client.recorder->packets.empty());
}

// A peer that takes none of the bytes sent to it is dropped once the stall time has passed (the
// keep-alive period; shortened here), instead of the send buffer growing for as long as it likes.
TEST(Connection, PeerThatReadsNothingIsDropped)
{
    // A listening socket that never accepts: the system completes the connection and takes what
    // fits in its buffers, and then nothing more.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    // Zeroed, so the port is 0 and bind() picks a free one; getsockname() below writes the chosen
    // port back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listening, 1));
    ASSERT_EQ(0, ::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length));
    // Set before the client exists, so the short time is in force for its whole connection.
    Streamer::SetWriteStallTimeoutForTests(500);
    {
        // The block ends the client's life before the stall time is set again and the listening
        // socket is closed.
        ClientSide client(ntohs(address.sin_port));
        ASSERT_TRUE(SUCCEEDED(client.connection->Open(true)));
        ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionConnected); }));
        // Far more than the two sides' buffers hold.
        for (int i = 0; i < 2000 && !client.Has(ConnectionDisconnected); ++i) {
            // Each packet is 5022 bytes with its header, so 2000 of them come to about 10 MB. The
            // loop ends early once the drop has been seen.
            RefPtr<IPacket> packet = MakePacket(client.ctx.allocator(), 16, Pattern(5000, i), 12);
            client.connection->SendPacket(packet.get());
            // Runs at i = 0, 100, 200 and so on. Without these pauses the loop would not return to
            // event handling until all packets were queued.
            if (i % 100 == 0)
                Spin(5);
        }
        EXPECT_TRUE(WaitFor([&] { return client.Has(ConnectionDisconnected); }));
    }
    Streamer::SetWriteStallTimeoutForTests(0);
    ::close(listening);
}

namespace {

// One row of the proxy test. http selects HTTP CONNECT when true and SOCKS5 when false;
// credentials adds a user name and password on both the proxy's and the client's side.
struct ProxyCase
{
    // Becomes the last part of the test's name, so it must be unique and made only of letters,
    // digits and underscores, as GoogleTest requires.
    const char *name;
    bool http;
    bool credentials;
};

// Needs no members: it exists to give TEST_P its parameter.
class ConnectionProxyTest : public ::testing::TestWithParam<ProxyCase>
{
};

} // namespace

// Through the proxy to the independent framing peer, which echoes what it receives.
TEST_P(ConnectionProxyTest, EchoThroughProxy)
{
    const ProxyCase &c = GetParam();
    // Started before the proxy, because the HTTP proxy is given the peer's port as an argument.
    PythonFixture peer(QStringLiteral("framing_peer.py"), {QStringLiteral("--scenario"), QStringLiteral("echo")});
    ASSERT_TRUE(peer.start());
    QStringList proxyArgs;
    if (c.http)
        proxyArgs << QStringLiteral("--connect-port") << QString::number(peer.port());
    if (c.credentials)
        proxyArgs << QStringLiteral("--user") << QStringLiteral("alice") << QStringLiteral("--password")
                  << QStringLiteral("s3cret");
    PythonFixture proxy(c.http ? QStringLiteral("tinyproxy_wrapper.py") : QStringLiteral("socks5_proxy.py"), proxyArgs);
    ASSERT_TRUE(proxy.start()) << proxy.errorString().toStdString();

    QNetworkProxy settings(c.http ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"),
                           proxy.port());
    if (c.credentials) {
        settings.setUser(QStringLiteral("alice"));
        settings.setPassword(QStringLiteral("s3cret"));
    }
    // The client is given the peer's port as its target, and the proxy's own port only through the
    // settings.
    ClientSide client(peer.port(), settings);
    ASSERT_TRUE(SUCCEEDED(client.connection->Open(true)));
    // ConnectionFailed is awaited too, so a refusing proxy is reported at once.
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionConnected) || client.Has(ConnectionFailed); }));
    ASSERT_TRUE(client.Has(ConnectionConnected));
    RefPtr<IPacket> packet = MakePacket(client.ctx.allocator(), 16, Pattern(3000, 5), 12);
    ASSERT_TRUE(SUCCEEDED(client.connection->SendPacket(packet.get())));
    ASSERT_TRUE(WaitFor([&] { return client.recorder->packets.size() == 1; }));
    // mid(22) skips the header and leaves the 3000 payload bytes, which must come back unchanged.
    EXPECT_EQ(Pattern(3000, 5), client.recorder->packets[0].mid(22));
    // An echo alone would also come back over a direct connection; the SOCKS proxy's log shows
    // that the connection really passed through it.
    if (!c.http) {
        QByteArray log;
        WaitFor([&] {
            log += proxy.readOutput();
            return log.contains("CONNECT");
        });
        EXPECT_TRUE(log.contains(QByteArray("CONNECT 127.0.0.1:") + QByteArray::number(peer.port()))) << log.constData();
        // In SOCKS5 the login comes before the connect request, so a log that already holds
        // CONNECT holds the login line as well.
        if (c.credentials) {
            EXPECT_TRUE(log.contains("AUTH alice ok")) << log.constData();
        }
    }
}

// The last argument turns each case into a readable name, such as
// Proxies/ConnectionProxyTest.EchoThroughProxy/Socks5Auth, in place of a running number.
INSTANTIATE_TEST_SUITE_P(Proxies, ConnectionProxyTest,
                         ::testing::Values(ProxyCase{"HttpConnect", true, false}, ProxyCase{"HttpConnectAuth", true, true},
                                           ProxyCase{"Socks5", false, false}, ProxyCase{"Socks5Auth", false, true}),
                         [](const ::testing::TestParamInfo<ProxyCase> &info) { return std::string(info.param.name); });

// A proxy that refuses the credentials fails the connection.
TEST(ConnectionProxy, WrongSocksPasswordFails)
{
    // The peer is running and reachable, so the wrong password is the one thing that can make the
    // connection fail.
    PythonFixture peer(QStringLiteral("framing_peer.py"));
    ASSERT_TRUE(peer.start());
    PythonFixture proxy(QStringLiteral("socks5_proxy.py"),
                        {QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--password"), QStringLiteral("s3cret")});
    ASSERT_TRUE(proxy.start());
    QNetworkProxy settings(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), proxy.port(),
                           QStringLiteral("alice"), QStringLiteral("wrong"));
    ClientSide client(peer.port(), settings);
    ASSERT_TRUE(SUCCEEDED(client.connection->Open(true)));
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionFailed) || client.Has(ConnectionConnected); }));
    EXPECT_TRUE(client.Has(ConnectionFailed));
    EXPECT_FALSE(client.Has(ConnectionConnected));
}

// The connected session socket carries the tuned options; Linux reports the buffers doubled.
TEST(Connection, ConnectedSocketOptions)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    ClientSide client(listener.serverPort());
    ASSERT_TRUE(SUCCEEDED(client.connection->Open(false)));
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionConnected); }));
    // The event loop run by WaitFor may already have accepted the connection. Then
    // waitForNewConnection would wait for another one that never comes, so the pending queue is
    // asked first.
    ASSERT_TRUE(listener.hasPendingConnections() || listener.waitForNewConnection(60000));
    QTcpSocket *accepted = listener.nextPendingConnection();
    ASSERT_TRUE(accepted);
    // The port the listener sees as its peer is the client's local port, which is what identifies
    // the client's socket in the search below.
    const quint16 clientPort = accepted->peerPort();

    int fd = -1;
    // The connection does not hand out its descriptor, so the process's descriptors are searched,
    // starting after the three standard streams. A number that is not an open socket makes
    // getsockname fail and is passed over. The accepted socket is in this process too, but its
    // local port is the listener's, so it does not match.
    for (int candidate = 3; candidate < 4096 && fd < 0; ++candidate) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(candidate, reinterpret_cast<sockaddr *>(&local), &len) == 0 && local.sin_family == AF_INET
            && ntohs(local.sin_port) == clientPort)
            fd = candidate;
    }
    ASSERT_GE(fd, 0);
    auto option = [fd](int level, int name) {
        // Stays -1 if getsockopt fails, which matches none of the values expected below.
        int value = -1;
        socklen_t len = sizeof value;
        ::getsockopt(fd, level, name, &value, &len);
        return value;
    };
    // A requested size of 7300 is reported as 14600, and the 29200 of the next line as 58400.
    EXPECT_EQ(2 * 7300, option(SOL_SOCKET, SO_SNDBUF));
    EXPECT_EQ(2 * 29200, option(SOL_SOCKET, SO_RCVBUF));
    EXPECT_EQ(1, option(SOL_SOCKET, SO_KEEPALIVE));
    EXPECT_EQ(1, option(IPPROTO_TCP, TCP_NODELAY));
}

// After a failure the connection stays unusable: opening it again does nothing, and sending,
// asking for the queue, encrypting and reading are each refused.
TEST(Connection, RefusedConnectionFailsWithTheSocketError)
{
    quint16 port = 0;
    {
        // Borrows a free port from the system. The probe stops listening at the end of the block,
        // so connecting to that port is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    ClientSide client(port);
    ASSERT_TRUE(SUCCEEDED(client.connection->Open(true)));
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionFailed); }));
    EXPECT_EQ(int(QAbstractSocket::ConnectionRefusedError), client.recorder->errors.back());
    // A failed connection is not opened again.
    EXPECT_EQ(S_FALSE, client.connection->Open(true));
    RefPtr<IPacket> packet = MakePacket(client.ctx.allocator(), 17, {}, 12);
    EXPECT_EQ(E_UNEXPECTED, client.connection->SendPacket(packet.get()));
    // Starts at -1, so the 0 checked below shows that the output is written even though the call
    // reports an error.
    int value = -1;
    EXPECT_EQ(E_UNEXPECTED, client.connection->GetQueuedBytes(&value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(E_UNEXPECTED, client.connection->StartEncryption(0));
    EXPECT_EQ(E_UNEXPECTED, client.connection->EnableReading(true));
}

// The host is given as a name here; the states must be the same as for a numeric address in
// ClientAndServerExchangePackets.
TEST(Connection, HostNameIsResolvedFirst)
{
    ServerSide server;
    ASSERT_EQ(S_OK, server.acceptor->Open());
    ClientSide client(server.port(), QNetworkProxy(QNetworkProxy::NoProxy), QStringLiteral("localhost"));
    ASSERT_EQ(S_OK, client.connection->Open(true));
    ASSERT_TRUE(WaitFor([&] { return client.Has(ConnectionConnected) || client.Has(ConnectionFailed); }));
    EXPECT_EQ(Expected({ConnectionResolving, ConnectionResolved, ConnectionConnecting, ConnectionConnected}),
              client.recorder->states);
    // A second Open while connected starts nothing.
    EXPECT_EQ(S_FALSE, client.connection->Open(false));
    RefPtr<INetworkAddress> address;
    EXPECT_EQ(S_OK, client.connection->GetAddress(address.put()));
    // Compares pointers: the connection must return the very address object it was given, not an
    // equal one.
    EXPECT_EQ(static_cast<INetworkAddress *>(client.address.get()), address.get());
}

// The data connection of a call shares the control connection's resolver: it starts at
// ConnectionResolved without another lookup.
TEST(Connection, SharedResolverSkipsTheLookup)
{
    ServerSide server;
    ASSERT_EQ(S_OK, server.acceptor->Open());
    ClientSide control(server.port());
    ASSERT_EQ(S_OK, control.connection->Open(true));
    // The lookup must be finished before the second connection opens, since its result is what the
    // shared address object provides.
    ASSERT_TRUE(WaitFor([&] { return control.Has(ConnectionConnected); }));

    // Built by hand because ClientSide would create an address of its own, and the test depends on
    // both connections using the same one.
    RefPtr<ClientConnection> data(new ClientConnection(QStringLiteral("ClientConnection")));
    RefPtr<Recorder> recorder(new Recorder);
    zbuint32 cookie = 0;
    data->SetNetworkContext(&control.ctx.context);
    data->SetAddress(static_cast<INetworkAddress *>(control.address.get()));
    data->SetPort(server.port());
    RefCountObject::AdviseSink(static_cast<IConnection *>(data.get()), static_cast<IConnectionEvents *>(recorder.get()),
                               IID_IConnectionEvents, &cookie);
    ASSERT_EQ(S_OK, data->Open(false));
    ASSERT_TRUE(WaitFor([&] { return recorder->HasState(ConnectionConnected); }));
    EXPECT_EQ(Expected({ConnectionResolved, ConnectionConnecting, ConnectionConnected}), recorder->states);
    // The connection uses control's context, so it is detached and closed here, while control is
    // still alive.
    RefCountObject::UnadviseSink(static_cast<IConnection *>(data.get()), IID_IConnectionEvents, &cookie);
    data->Close();
}

// Before establishment the server connection handles only connect and open-channel requests.
TEST(ServerConnection, HandshakeRules)
{
    ServerSide server;
    ASSERT_EQ(S_OK, server.acceptor->Open());
    // The recorder still lists a request it refuses, so requests shows what reached it and states
    // shows what came of it.
    server.recorder->refuseRequests = true;
    ClientSide client(server.port());
    ASSERT_EQ(S_OK, client.connection->Open(true));
    ASSERT_TRUE(WaitFor([&] { return bool(server.connection) && client.Has(ConnectionConnected); }));
    IPacketAllocator *pool = client.ctx.allocator();

    // Data before the connect request is dropped; the state stays.
    RefPtr<IPacket> early = MakePacket(pool, 16, Pattern(10, 1));
    client.connection->SendPacket(early.get());
    // A name of 985 bytes is dropped too.
    RefPtr<IPacket> tooLong = ConnectRequest(pool, QUuid::createUuid(), QString(984, QLatin1Char('n')));
    {
        uchar *b = nullptr;
        int cap = 0;
        tooLong->GetFrameBuffer(&b, &cap);
        // The request was built with a name of 984 bytes. Both length fields are raised by one:
        // the total to 58 + 985 = 1043 and the name length to 985. The next request keeps 984 and
        // does reach the recorder, so the two together mark the limit.
        Wire::Put16(b + 4, 58 + 985);
        Wire::Put16(b + 56, 985);
    }
    client.connection->SendPacket(tooLong.get());
    // A refused request leaves the connection in ConnectionHandshake.
    RefPtr<IPacket> refused = ConnectRequest(pool, QUuid::createUuid(), QString(984, QLatin1Char('n')));
    client.connection->SendPacket(refused.get());
    // The packets travel in order on one stream, so when the third one is recorded the first two
    // have already been handled. A count of exactly 1 means that neither of them became a request.
    ASSERT_TRUE(WaitFor([&] { return server.recorder->requests.size() == 1; }));
    // Leaves time for a wrong change of state or a stray packet to show before the checks.
    Spin(100);
    EXPECT_EQ(Expected({ConnectionHandshake}), server.recorder->states);
    EXPECT_TRUE(server.recorder->packets.empty());

    // An accepted open-channel request establishes; later requests are plain packets.
    server.recorder->refuseRequests = false;
    const QUuid call = QUuid::createUuid();
    // The length is passed explicitly because the payload begins with a zero byte, at which a
    // plain C string would end. The bytes 00 01 appear as the 1 at the end of the recorded
    // "channel" text.
    RefPtr<IPacket> open = MakePacket(pool, 3, QByteArray("\x00\x01", 2), 0, call);
    client.connection->SendPacket(open.get());
    ASSERT_TRUE(WaitFor([&] { return server.recorder->HasState(ConnectionEstablished); }));
    EXPECT_EQ(QStringLiteral("channel %1 1").arg(call.toString()), server.recorder->requests.back());
    RefPtr<IPacket> again = ConnectRequest(pool, call, QStringLiteral("x"));
    client.connection->SendPacket(again.get());
    ASSERT_TRUE(WaitFor([&] { return server.recorder->packets.size() == 1; }));
    // Byte 2 of the header holds the packet's class, and 1 is that of a connect request: after
    // establishment it is delivered like any other packet.
    EXPECT_EQ(1, int(server.recorder->packets[0][2]));
    // Still the two from before: the refused connect request and the accepted open-channel
    // request.
    EXPECT_EQ(2u, server.recorder->requests.size());
}

// Drives a server connection without any socket. The acceptor is never opened, so what is checked
// here is argument handling, the results of calls made too early, and how stream states are
// translated.
TEST(ServerConnection, SetConnectorAndClose)
{
    RefPtr<ServerConnection> connection(new ServerConnection(QStringLiteral("ServerConnection")));
    RefPtr<Recorder> recorder(new Recorder);
    zbuint32 cookie = 0;
    RefCountObject::AdviseSink(static_cast<IConnection *>(connection.get()), static_cast<IConnectionEvents *>(recorder.get()),
                               IID_IConnectionEvents, &cookie);
    // The refused null raises no state either: the list checked after the next call holds a single
    // entry.
    EXPECT_EQ(E_POINTER, connection->SetConnector(nullptr));
    RefPtr<Acceptor> acceptor(new Acceptor(QStringLiteral("Acceptor")));
    EXPECT_EQ(S_OK, connection->SetConnector(static_cast<IConnector *>(acceptor.get())));
    EXPECT_EQ(Expected({ConnectionConnecting}), recorder->states);
    // No accepted socket waits: the stream cannot be created.
    EXPECT_EQ(E_UNEXPECTED, connection->Open(true));
    // Nothing was opened, so closing reports S_FALSE rather than an error.
    EXPECT_EQ(S_FALSE, connection->Close());
    // A made-up pointer that is not null, so the check below shows that the failing call clears
    // its output. It is never dereferenced.
    INetworkAddress *address = reinterpret_cast<INetworkAddress *>(1);
    EXPECT_EQ(E_FAIL, connection->GetAddress(&address));
    EXPECT_EQ(nullptr, address);
    // Stream states map onto connection states; a repeated state is not raised again.
    connection->OnStreamState(7);
    // The calls give 7 as ConnectionFailed, -2 as ConnectionEncryptionFailed, 1 as
    // ConnectionEncrypted and 0 as ConnectionDisconnected. The second -2 adds nothing, so five
    // calls add four states after the ConnectionConnecting raised by SetConnector; the failed Open
    // and the Close added none.
    connection->OnStreamState(-2);
    connection->OnStreamState(-2);
    connection->OnStreamState(1);
    connection->OnStreamState(0);
    EXPECT_EQ(Expected({ConnectionConnecting, ConnectionFailed, ConnectionEncryptionFailed, ConnectionEncrypted,
                        ConnectionDisconnected}),
              recorder->states);
    RefCountObject::UnadviseSink(static_cast<IConnection *>(connection.get()), IID_IConnectionEvents, &cookie);
}
