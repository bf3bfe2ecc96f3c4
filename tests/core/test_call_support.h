#pragma once

// Shared pieces of the call and listener tests: a sink that records what calls and listeners
// report, the data-server fixture with its command port, TLS material made by openssl at test
// time, and bounded waits on the event loop.

#include "core/call.h"
#include "core/callmoderation.h"
#include "core/listener.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "foundation/settings.h"
#include "support/testsupport.h"
#include "test_netsupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace ZB::calltest {

// A limit for waits that span TLS handshakes or a fixture's start. Each client-side TLS start
// reads the system's CA store (about 300 certificates), which costs a second of CPU in a sanitizer
// build and far more on a machine that is busy with other work; a wait ends as soon as its
// condition holds, so only a broken run ever waits this long.
inline constexpr int kLongWaitMs = 120000;

// The bounded event-loop waits are the transport tests' (test_netsupport.h); the call tests know
// them by these names. Every wait here is for something that must happen, so the limit is the
// long one.
inline bool WaitUntil(const std::function<bool()> &pred, int timeoutMs = kLongWaitMs)
{
    return testnet::WaitFor(pred, timeoutMs);
}

// Runs the event loop for ms milliseconds ("nothing more happens" checks).
inline void RunFor(int ms)
{
    testnet::Spin(ms);
}

struct ReceivedPacket
{
    int channel = -1;
    int cls = -1;
    QByteArray bytes;
};

struct MediaEvent
{
    zbuid call;
    zbuint32 code = 0;
    bool granted = false;

    bool operator==(const MediaEvent &other) const
    {
        return call == other.call && code == other.code && granted == other.granted;
    }
};

struct ParticipantEvent
{
    zbuid call;
    zbuid client;
    int type = 0;
    QString name;
};

// Records every event of a call (both notification interfaces) and of a listener.
class CallRecorder : public RefCountObject,
                     public INetworkCallNotification,
                     public INetworkModerationNotification,
                     public IListenerEvents
{
public:
    CallRecorder() : RefCountObject(QStringLiteral("CallRecorder")) {}

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCallNotification)
            return AnswerInterface(static_cast<INetworkCallNotification *>(this), out);
        if (iid == IID_INetworkModerationNotification)
            return AnswerInterface(static_cast<INetworkModerationNotification *>(this), out);
        if (iid == IID_IListenerEvents)
            return AnswerInterface(static_cast<IListenerEvents *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }

    HRESULT OnCallState(int state, int error) override
    {
        states.push_back(state);
        errors.push_back(error);
        if (onState)
            onState(state);
        return S_OK;
    }
    HRESULT OnCallPacket(int channel, IPacket *packet) override
    {
        ReceivedPacket p;
        p.channel = channel;
        packet->GetClass(&p.cls);
        uchar *buffer = nullptr;
        uint length = 0;
        packet->GetBuffer(&buffer, &length);
        p.bytes = QByteArray(reinterpret_cast<const char *>(buffer), int(length));
        packets.push_back(p);
        return S_OK;
    }
    HRESULT OnMediaRequested(const zbuid &, zbuint32, bool) override { return S_OK; }
    HRESULT OnMediaGranted(const zbuid &call, zbuint32 code, bool granted) override
    {
        grants.push_back({call, code, granted});
        return S_OK;
    }
    HRESULT OnRateControl(zbuint32 rate) override
    {
        rates.push_back(rate);
        return S_OK;
    }
    HRESULT OnParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                               const QString &name) override
    {
        entered.push_back({call, client, type, name});
        return S_OK;
    }
    HRESULT OnParticipantLeave(const zbuid &call) override
    {
        left.push_back(call);
        return S_OK;
    }
    HRESULT OnIncomingCall(const zbuid &call, const QString &name) override
    {
        incoming.push_back({call, zbuid(), 0, name});
        return S_OK;
    }

    // Packets of one class seen on one channel.
    std::vector<ReceivedPacket> PacketsOf(int channel, int cls) const
    {
        std::vector<ReceivedPacket> out;
        for (const ReceivedPacket &p : packets)
            if (p.channel == channel && p.cls == cls)
                out.push_back(p);
        return out;
    }
    int LastState() const { return states.empty() ? -1 : states.back(); }
    bool HasState(int state) const
    {
        for (int s : states)
            if (s == state)
                return true;
        return false;
    }

    std::vector<int> states;
    std::vector<int> errors;
    std::vector<ReceivedPacket> packets;
    std::vector<MediaEvent> grants;
    std::vector<zbuint32> rates;
    std::vector<ParticipantEvent> entered;
    std::vector<zbuid> left;
    std::vector<ParticipantEvent> incoming;
    std::function<void(int)> onState;
};

// A network context with its own packet pool and a named local user.
class TestContext
{
public:
    explicit TestContext(const QString &userName = QStringLiteral("Tester"))
        : context(QStringLiteral("NetworkContext"))
    {
        auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
        pool->AddRef();
        context.SetPacketAllocator(pool);
        pool->Release();
        EndpointDescriptor *local = context.GetLocalEndpoint();
        local->SetClientId(QUuid::createUuid());
        local->SetSessionId(QUuid::createUuid());
        local->SetUserName(userName);
    }
    NetworkContext context;
};

// A call wired to a recorder, as the network manager would set one up for Connect.
struct TestCall
{
    TestCall(TestContext &ctx, const QString &host, zbuint16 port, bool ssl,
             const QString &password = QString())
        : recorder(new CallRecorder)
    {
        call.reset(new Call(QStringLiteral("Call")));
        call->SetNetworkContext(&ctx.context);
        ctx.context.GetLocalEndpoint()->SetCallId(zbuid());
        call->SetLocalEndpoint(*ctx.context.GetLocalEndpoint());
        call->SetHostName(host);
        call->SetPort(port);
        call->SetPassword(password);
        call->SetEncryptionRequested(ssl);
        Advise();
    }
    // Wraps an existing call (an accepted one).
    explicit TestCall(INetworkCall *accepted) : recorder(new CallRecorder)
    {
        call = RefPtr<Call>::adopt(static_cast<Call *>(accepted)); // takes over its reference
        Advise();
    }
    ~TestCall()
    {
        if (call) {
            call->Disconnect();
            RefCountObject::UnadviseSink(static_cast<INetworkCall *>(call.get()),
                                         IID_INetworkCallNotification, &callCookie);
            RefCountObject::UnadviseSink(static_cast<INetworkCall *>(call.get()),
                                         IID_INetworkModerationNotification, &moderationCookie);
        }
    }
    void Advise()
    {
        IBaseObject *source = static_cast<INetworkCall *>(call.get());
        RefCountObject::AdviseSink(source, static_cast<INetworkCallNotification *>(recorder.get()),
                                   IID_INetworkCallNotification, &callCookie);
        RefCountObject::AdviseSink(source, static_cast<INetworkModerationNotification *>(recorder.get()),
                                   IID_INetworkModerationNotification, &moderationCookie);
    }
    int State() const
    {
        int state = -1, error = 0;
        call->GetState(&state, &error);
        return state;
    }
    zbuid CallId() const
    {
        zbuid id;
        call->GetCallId(&id);
        return id;
    }

    RefPtr<Call> call;
    RefPtr<CallRecorder> recorder;
    zbuint32 callCookie = 0;
    zbuint32 moderationCookie = 0;
};

inline QByteArray UidHex(const zbuid &id)
{
    return id.toRfc4122().toHex();
}

// Builds a packet in a pooled buffer: header (class, flags, id) and payload.
inline RefPtr<IPacket> MakePacket(NetworkContext &context, int cls, int flags, const QByteArray &payload,
                                  const zbuid &id = zbuid())
{
    RefPtr<IPacketAllocator> pool;
    context.GetPacketAllocator(pool.put());
    RefPtr<IPacket> packet;
    pool->Allocate(packet.put());
    uchar *buffer = nullptr;
    int capacity = 0;
    packet->GetPayloadBuffer(&buffer, &capacity);
    const int total = 22 + int(payload.size());
    buffer[0] = 0x42;
    buffer[1] = 0x5A;
    buffer[2] = uchar(cls);
    buffer[3] = uchar(flags);
    buffer[4] = uchar(total >> 8);
    buffer[5] = uchar(total);
    Wire::PutUid(buffer + 6, id);
    memcpy(buffer + 22, payload.constData(), size_t(payload.size()));
    uint length = 0;
    packet->GetBuffer(&buffer, &length);
    return packet;
}

// The data-server fixture and its command port.
class DataServer
{
public:
    explicit DataServer(const QStringList &args)
        : m_fixture(QStringLiteral("data_server.py"), args)
    {
    }

    bool Start()
    {
        if (!m_fixture.start(kLongWaitMs))
            return false;
        QElapsedTimer timer;
        timer.start();
        QByteArray line;
        while (timer.elapsed() < kLongWaitMs) {
            if (m_fixture.process().canReadLine()) {
                line = m_fixture.process().readLine().trimmed();
                break;
            }
            m_fixture.process().waitForReadyRead(100);
        }
        if (!line.startsWith("CONTROL "))
            return false;
        m_controlPort = quint16(line.mid(8).toUInt());
        m_control.connectToHost(QStringLiteral("127.0.0.1"), m_controlPort);
        return m_control.waitForConnected(kLongWaitMs);
    }

    quint16 Port() const { return m_fixture.port(); }

    // One command, one answer line (blocking, bounded).
    QString Command(const QString &line) { return Command(line, [] { return false; }); }
    // For a command whose answer comes only as fast as the program it feeds takes what it is
    // given (RAW to a busy program): the wait goes on while `progressing` says the program still
    // moves, and gives up after kLongWaitMs without.
    QString Command(const QString &line, const std::function<bool()> &progressing)
    {
        m_control.write((line + QLatin1Char('\n')).toUtf8());
        m_control.waitForBytesWritten(kLongWaitMs);
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer look;
        look.start();
        while (!m_control.canReadLine() && timer.elapsed() < kLongWaitMs) {
            m_control.waitForReadyRead(100);
            if (look.elapsed() >= 1000) {
                look.restart();
                if (progressing())
                    timer.restart();
            }
        }
        return QString::fromUtf8(m_control.readLine()).trimmed();
    }
    int Count(int cls, const QString &kind = QString())
    {
        const QString answer = Command(QStringLiteral("COUNT %1 %2").arg(cls).arg(kind).trimmed());
        return answer.startsWith(QLatin1String("OK ")) ? answer.mid(3).toInt() : -1;
    }
    QByteArray Last(int cls, const QString &kind = QString())
    {
        const QString answer = Command(QStringLiteral("LAST %1 %2").arg(cls).arg(kind).trimmed());
        return answer.startsWith(QLatin1String("OK ")) ? QByteArray::fromHex(answer.mid(3).toLatin1())
                                                      : QByteArray();
    }
    // Connection numbers of one kind ("control" or "data"), of one call when callId is given.
    std::vector<int> Connections(const QString &kind, const zbuid &callId = zbuid())
    {
        std::vector<int> out;
        const QString answer = Command(QStringLiteral("CONNS"));
        for (const QString &item : answer.mid(3).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList fields = item.split(QLatin1Char(':'));
            if (fields.size() >= 3 && fields[1] == kind
                && (callId.isNull() || fields[2] == QLatin1String(UidHex(callId))))
                out.push_back(fields[0].toInt());
        }
        return out;
    }
    // The call id (32 hex digits) the fixture knows for a connection; empty when none.
    QString CallIdOf(int connection)
    {
        const QString answer = Command(QStringLiteral("CONNS"));
        for (const QString &item : answer.mid(3).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList fields = item.split(QLatin1Char(':'));
            if (fields.size() >= 3 && fields[0].toInt() == connection)
                return fields[2];
        }
        return QString();
    }

private:
    telarix::test::PythonFixture m_fixture;
    quint16 m_controlPort = 0;
    QTcpSocket m_control;
};

// A CA and a server certificate it signed (SAN 127.0.0.1 and localhost), made once per run.
class TlsMaterial
{
public:
    static TlsMaterial &Instance()
    {
        static TlsMaterial material;
        return material;
    }
    bool Ok() const { return m_ok; }
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    // Points the settings of both TLS sides at the material.
    void Install(bool trustCa = true) const
    {
        SettingsSetText(QStringLiteral("custom_trustedCaFile"), trustCa ? Path(QStringLiteral("ca.pem")) : QString());
        SettingsSetText(QStringLiteral("custom_tlsCertificateFile"), Path(QStringLiteral("server.pem")));
        SettingsSetText(QStringLiteral("custom_tlsPrivateKeyFile"), Path(QStringLiteral("server.key")));
    }

private:
    TlsMaterial()
    {
        m_ok = m_dir.isValid()
            && Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Call Test CA"})
            && Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
            && WriteExtensions()
            && Run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.cnf"});
    }
    bool WriteExtensions()
    {
        QFile file(Path(QStringLiteral("san.cnf")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        return true;
    }
    bool Run(const QStringList &args)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral("openssl"), args);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
};

// A temporary settings store for the duration of a test.
class TestSettings
{
public:
    TestSettings() { SettingsInit(); }
    ~TestSettings() { SettingsClose(); }

private:
    telarix::test::TempConfigHome m_home;
};

} // namespace ZB::calltest
