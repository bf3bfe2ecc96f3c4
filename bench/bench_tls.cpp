// The first TLS handshake of a process against later ones: a direct call over loopback to a
// listener that requires TLS, caller and listener in this process, with the trusted-CA file
// setting in use. Counters, in milliseconds, the first call of the process beside the mean of
// the later ones:
//  - setup: inside Connect, before the caller's connection opens;
//  - handshake: from Connect's return until both sides report the call established and
//    encrypted (what the listener's time limit for a caller's handshake sees).
// Without a gap of seconds between first_handshake and later_handshake, the first caller of a
// run does not spend the listener's limit on this side's own set-up.

#include "benchcall.h"
#include "benchsupport.h"
#include "core/call.h"
#include "core/listener.h"
#include "core/netcontext.h"
#include "core/packetpool.h"
#include "foundation/settings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <memory>

using namespace ZB;
using benchsupport::CallStateWatch;
using benchsupport::MakeContext;

namespace {

constexpr int kWaitMs = 120000;

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made by openssl.
class Material
{
public:
    bool Make()
    {
        if (!m_dir.isValid())
            return false;
        QFile extensions(m_dir.filePath(QStringLiteral("ext.cnf")));
        if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
            return false;
        extensions.close();
        return Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", "ca.key", "-out", "ca.pem", "-days", "1", "-subj", "/CN=Bench CA"})
            && Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
            && Openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "server.pem", "-days", "1", "-extfile", "ext.cnf"});
    }
    void Install() const
    {
        SettingsSetText(QStringLiteral("custom_trustedCaFile"), m_dir.filePath(QStringLiteral("ca.pem")));
        SettingsSetText(QStringLiteral("custom_tlsCertificateFile"), m_dir.filePath(QStringLiteral("server.pem")));
        SettingsSetText(QStringLiteral("custom_tlsPrivateKeyFile"), m_dir.filePath(QStringLiteral("server.key")));
    }

private:
    bool Openssl(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }
    QTemporaryDir m_dir;
};

// Counts the calls the listener announces.
class IncomingWatch : public RefCountObject, public IListenerEvents
{
public:
    IncomingWatch() : RefCountObject(QStringLiteral("IncomingWatch")) {}
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IListenerEvents)
            return AnswerInterface(static_cast<IListenerEvents *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }
    HRESULT OnIncomingCall(const zbuid &, const QString &) override
    {
        ++incoming;
        return S_OK;
    }
    int incoming = 0;
};

// A call under way and its watch, unadvised and hung up when it goes.
struct WatchedCall
{
    explicit WatchedCall(Call *adopted) : call(RefPtr<Call>::adopt(adopted)) { Advise(); }
    WatchedCall(NetworkContext *context, zbuint16 port) : call(new Call(QStringLiteral("Call")))
    {
        call->SetNetworkContext(context);
        context->GetLocalEndpoint()->SetCallId(zbuid());
        call->SetLocalEndpoint(*context->GetLocalEndpoint());
        call->SetHostName(QStringLiteral("127.0.0.1"));
        call->SetPort(port);
        call->SetEncryptionRequested(true);
        Advise();
    }
    ~WatchedCall()
    {
        RefCountObject::UnadviseSink(static_cast<INetworkCall *>(call.get()), IID_INetworkCallNotification, &cookie);
        call->Disconnect();
    }
    void Advise()
    {
        RefCountObject::AdviseSink(static_cast<INetworkCall *>(call.get()),
                                   static_cast<INetworkCallNotification *>(watch.get()),
                                   IID_INetworkCallNotification, &cookie);
    }
    RefPtr<Call> call;
    RefPtr<CallStateWatch> watch{new CallStateWatch};
    zbuint32 cookie = 0;
};

struct Timing
{
    double setupMs = 0;
    double handshakeMs = 0;
};

// One encrypted call from dial to established on both sides; false when it did not get there.
bool TimeOneCall(Listener &listener, IncomingWatch &incoming, NetworkContext *caller, Timing *out)
{
    const int before = incoming.incoming;
    WatchedCall outgoing(caller, listener.GetListeningPort());
    QElapsedTimer clock;
    clock.start();
    if (FAILED(outgoing.call->Connect()))
        return false;
    out->setupMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    if (!benchsupport::WaitFor([&] { return incoming.incoming > before; }, kWaitMs))
        return false;
    INetworkCall *accepted = nullptr;
    if (FAILED(listener.AcceptCall(&accepted)) || !accepted)
        return false;
    WatchedCall in(static_cast<Call *>(accepted));
    const bool established = benchsupport::WaitFor(
        [&] {
            return outgoing.watch->state == CallEstablishedEncrypted && in.watch->state == CallEstablishedEncrypted;
        },
        kWaitMs);
    out->handshakeMs = double(clock.nsecsElapsed()) / 1e6;
    return established;
}

void BM_TlsCallFirstAndLater(benchmark::State &state)
{
    Material material;
    if (!material.Make()) {
        state.SkipWithError("openssl could not make the certificates");
        return;
    }
    material.Install();
    std::unique_ptr<NetworkContext> callee(MakeContext(QStringLiteral("Callee")));
    std::unique_ptr<NetworkContext> caller(MakeContext(QStringLiteral("Caller")));
    RefPtr<Listener> listener(new Listener(QStringLiteral("Listener")));
    RefPtr<IncomingWatch> incoming(new IncomingWatch);
    listener->SetNetworkContext(callee.get());
    zbuint32 cookie = 0;
    RefCountObject::AdviseSink(static_cast<IListener *>(listener.get()),
                               static_cast<IListenerEvents *>(incoming.get()), IID_IListenerEvents, &cookie);
    listener->SetEncryptionRequired(true);
    // Listening is part of the set-up the first call may find done or not: timed with it.
    QElapsedTimer listening;
    listening.start();
    if (FAILED(listener->Listen(0))) {
        state.SkipWithError("the listener does not listen");
        return;
    }
    const double listenMs = double(listening.nsecsElapsed()) / 1e6;

    Timing first;
    Timing later;
    int calls = 0;
    for (auto _ : state) {
        Timing one;
        if (!TimeOneCall(*listener, *incoming, caller.get(), &one)) {
            state.SkipWithError("a call did not become established and encrypted");
            break;
        }
        if (calls++ == 0) {
            first = one;
        } else {
            later.setupMs += one.setupMs;
            later.handshakeMs += one.handshakeMs;
        }
        // Connections the calls closed go from the event loop.
        benchsupport::WaitFor([] { return false; }, 20);
    }
    listener->StopListening();
    RefCountObject::UnadviseSink(static_cast<IListener *>(listener.get()), IID_IListenerEvents, &cookie);
    if (calls < 2)
        return;
    state.counters["listen_ms"] = listenMs;
    state.counters["first_setup_ms"] = first.setupMs;
    state.counters["first_handshake_ms"] = first.handshakeMs;
    state.counters["later_setup_ms"] = later.setupMs / (calls - 1);
    state.counters["later_handshake_ms"] = later.handshakeMs / (calls - 1);
}
// Every iteration is one call; the first of the process is the first iteration.
BENCHMARK(BM_TlsCallFirstAndLater)->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    SettingsInit();
    const int rc = benchsupport::RunBenchmarks(argc, argv);
    SettingsClose();
    return rc;
}
