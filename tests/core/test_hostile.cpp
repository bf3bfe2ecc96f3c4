// A listener under attack: the hostile peer fixture (tests/fixtures/hostile_peer.py, its own
// process) sends random bytes, lying headers, thousands of held connections, a one-byte trickle
// and a flood of control requests. Afterwards a real caller still connects and shares, the
// process's memory stayed within a stated bound and the log was not flooded. Also the summary of
// repeated warnings on its own, with an injected clock.

#include "core/moderation.h"
#include "core/repeatwarning.h"
#include "test_call_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QMutex>
#include <QProcess>
#include <QTimer>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TELARIX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELARIX_TEST_ASAN 1
#endif
#endif

using namespace ZB;
using namespace ZB::calltest;

Q_LOGGING_CATEGORY(lcHostileTest, "telarix.test.hostile", QtWarningMsg)

namespace {

// ---------------------------------------------------------------------------------------------
// Log lines

// Counts the warnings of the program's own categories ("telarix.") while it exists; the lines
// still reach the handler that was installed before.
class WarningCounter
{
public:
    WarningCounter()
    {
        s_count = 0;
        s_lines.clear();
        s_previous = qInstallMessageHandler(&Handle);
    }
    ~WarningCounter() { qInstallMessageHandler(s_previous); }
    int Count() const { return s_count; }
    QStringList Lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type >= QtWarningMsg && context.category
            && QByteArray(context.category).startsWith("telarix.")) {
            QMutexLocker lock(&s_mutex);
            ++s_count;
            s_lines << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QMutex s_mutex; // guards s_lines; messages may come from any thread
    static inline std::atomic<int> s_count{0};
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

TEST(RepeatWarning, FirstFewInFullThenOneSummaryPerInterval)
{
    qint64 now = 1000;
    RepeatWarning warning(lcHostileTest, "test warning", 3, 10000);
    warning.SetClock([&now] { return now; });
    WarningCounter counter;

    int admitted = 0;
    for (int i = 0; i < 50; ++i)
        admitted += warning.Admit() ? 1 : 0;
    EXPECT_EQ(admitted, 3);
    EXPECT_EQ(warning.GetSuppressedCount(), 47);
    EXPECT_EQ(counter.Count(), 0) << "Admit itself writes nothing while the interval lasts";

    // The first occurrence after the interval writes the summary and opens a new interval, in
    // which the first few are written in full again.
    now += 10000;
    EXPECT_TRUE(warning.Admit());
    ASSERT_EQ(counter.Count(), 1);
    EXPECT_TRUE(counter.Lines()[0].contains(QLatin1String("47"))) << counter.Lines()[0].toStdString();
    EXPECT_TRUE(counter.Lines()[0].contains(QLatin1String("test warning")));
    EXPECT_EQ(warning.GetSuppressedCount(), 0);
    EXPECT_TRUE(warning.Admit());
    EXPECT_TRUE(warning.Admit());
    EXPECT_FALSE(warning.Admit());

    // Flush tells what is counted at once; with nothing counted it writes nothing.
    warning.Flush();
    EXPECT_EQ(counter.Count(), 2);
    warning.Flush();
    EXPECT_EQ(counter.Count(), 2);
}

// ---------------------------------------------------------------------------------------------
// The hostile peer

// The resident set of this process, in bytes (/proc/self/statm counts pages).
qint64 ResidentBytes()
{
    FILE *file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return -1;
    long size = 0;
    long resident = 0;
    const int fields = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    return fields == 2 ? qint64(resident) * sysconf(_SC_PAGESIZE) : -1;
}

int PoolAvailability(TestContext &context)
{
    RefPtr<IPacketAllocator> pool;
    context.context.GetPacketAllocator(pool.put());
    zbint8 availability = -1;
    pool->GetAvailability(&availability);
    return availability;
}

// Descriptors this process has open.
int OpenDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Connections the system has completed on a listening port of this process that it has not
// accepted yet (-1 when no such socket is open). Asked of the listening socket itself: reading
// /proc/net/tcp with thousands of connections open takes a second under load, and the event loop
// the listener needs would wait for the test meanwhile.
int AcceptQueueLength(quint16 port)
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int queued = -1;
    while (const dirent *entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == ::dirfd(fds))
            continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_storage local{};
        socklen_t localSize = sizeof local;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0)
            continue;
        const quint16 bound = local.ss_family == AF_INET6
            ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_port)
            : ntohs(reinterpret_cast<const sockaddr_in *>(&local)->sin_port);
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        if (bound == port && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0) {
            // For a listening socket: the connections waiting to be accepted.
            queued = int(info.tcpi_unacked);
            break;
        }
    }
    ::closedir(fds);
    return queued;
}

// The fixture process, driven one command at a time while the event loop runs.
class HostilePeer
{
public:
    explicit HostilePeer(quint16 port)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TELARIX_PYTHON),
                        {telarix::test::fixturePath(QStringLiteral("hostile_peer.py")),
                         QStringLiteral("--port"), QString::number(port)});
    }
    ~HostilePeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool Ready() { return !ReadLine(30000).isEmpty(); }

    void Send(const QString &command) { m_process.write((command + QLatin1Char('\n')).toUtf8()); }
    // Waits (running the event loop) for a line that starts with prefix, skipping others; false
    // on a time-out.
    bool WaitForLine(const QString &prefix, int timeoutMs = 120000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const QString line = ReadLine(int(qMax<qint64>(0, deadline.remainingTime())));
            if (line.startsWith(prefix))
                return true;
            if (line.isEmpty() && !m_process.canReadLine())
                return false;
        }
        return false;
    }
    // Waits (running the event loop) for the DONE line of the command sent last; returns its
    // key=value fields plus "done", empty on a time-out. Progress lines before it are skipped.
    QMap<QString, int> Wait(int timeoutMs = 120000)
    {
        QString line;
        QDeadlineTimer deadline(timeoutMs);
        do {
            line = ReadLine(int(qMax<qint64>(0, deadline.remainingTime())));
        } while (!line.isEmpty() && !line.startsWith(QLatin1String("DONE")));
        QMap<QString, int> fields;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2 || words[0] != QLatin1String("DONE"))
            return fields;
        for (const QString &word : words.mid(2)) {
            const int eq = word.indexOf(QLatin1Char('='));
            if (eq > 0)
                fields.insert(word.left(eq), word.mid(eq + 1).toInt());
        }
        fields.insert(QStringLiteral("done"), 1);
        return fields;
    }
    // The DONE line's fields when it is already in, empty otherwise; does not wait.
    QMap<QString, int> Poll() { return m_process.canReadLine() ? Wait(0) : QMap<QString, int>(); }
    QMap<QString, int> Run(const QString &command, int timeoutMs = 120000)
    {
        Send(command);
        return Wait(timeoutMs);
    }

private:
    // Runs the event loop, blocked until something happens rather than polling, so the
    // listener takes the peer's connections as fast as they come.
    QString ReadLine(int timeoutMs)
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && timer.isActive())
            loop.exec();
        if (!m_process.canReadLine())
            return {};
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
};

// Accepts every caller the listener announces, as a user who says yes to everybody would.
struct AcceptingUser
{
    void Serve(Listener *listener, CallRecorder *events)
    {
        while (served < events->incoming.size()) {
            ++served;
            INetworkCall *accepted = nullptr;
            if (SUCCEEDED(listener->AcceptCall(&accepted)) && accepted)
                calls.push_back(std::make_unique<TestCall>(accepted));
        }
    }
    size_t served = 0;
    std::vector<std::unique_ptr<TestCall>> calls;
};

// A listener on a port of the system's choice, with a recorder of its events and a user who
// accepts every caller.
struct ListeningCallee
{
    ListeningCallee() : listener(new Listener(QStringLiteral("Listener")))
    {
        EXPECT_EQ(listener->SetNetworkContext(&callee.context), S_OK);
        EXPECT_EQ(RefCountObject::AdviseSink(static_cast<IListener *>(listener.get()),
                                             static_cast<IListenerEvents *>(events.get()),
                                             IID_IListenerEvents, &cookie),
                  S_OK);
    }
    ~ListeningCallee()
    {
        user.calls.clear();
        listener->StopListening();
        RefCountObject::UnadviseSink(static_cast<IListener *>(listener.get()), IID_IListenerEvents, &cookie);
        RunFor(100);
    }
    bool Listen() { return SUCCEEDED(listener->Listen(0)); }
    quint16 Port() const { return listener->GetListeningPort(); }
    void Serve() { user.Serve(listener.get(), events.get()); }

    TestContext callee{QStringLiteral("Callee")};
    RefPtr<Listener> listener;
    RefPtr<CallRecorder> events{new CallRecorder};
    zbuint32 cookie = 0;
    AcceptingUser user;
};

void RaiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// What the attack may cost this process at most, over what it held after one real call. The
// listener keeps a bounded number of connections whatever the peer does. Under AddressSanitizer
// the freed sockets and streams of thousands of closed connections stay resident in its
// quarantine, which is most of the growth there (about 70 MiB measured); 5000 connections kept
// open cost about 170 MiB more.
constexpr qint64 kMiB = 1024 * 1024;
#ifdef TELARIX_TEST_ASAN
constexpr qint64 kMaxResidentGrowth = 128 * kMiB;
#else
constexpr qint64 kMaxResidentGrowth = 64 * kMiB;
#endif
// Warning lines the whole attack may write: each kind of warning is summarised after a few.
constexpr int kMaxWarningLines = 100;

constexpr int kHeldConnections = 5000;
constexpr int kFloodRequests = 20000;

TEST(HostileListener, SurvivesAndStillServesARealCaller)
{
    RaiseFileLimit();
    // Calls get the real moderation objects, as under the network manager.
    RegisterModerationFactory();
    TestSettings settings;
    TestContext caller(QStringLiteral("Caller"));
    ListeningCallee side;
    ASSERT_TRUE(side.Listen());
    TestContext &callee = side.callee;
    RefPtr<Listener> &listener = side.listener;
    const quint16 port = side.Port();
    AcceptingUser &user = side.user;
    auto serve = [&] { side.Serve(); };

    // One real call first, so that what a call costs once (TLS and socket set-up, pools) is in
    // the baseline.
    auto shareOnce = [&](const char *when) {
        SCOPED_TRACE(when);
        TestCall out(caller, QStringLiteral("127.0.0.1"), port, false);
        ASSERT_TRUE(SUCCEEDED(out.call->Connect()));
        const size_t before = user.calls.size();
        ASSERT_TRUE(WaitUntil([&] {
            serve();
            return user.calls.size() > before && out.State() == CallEstablished
                && user.calls.back()->State() == CallEstablished;
        }, 60000));
        TestCall &in = *user.calls.back();
        RefPtr<IPacket> frame = MakePacket(caller.context, 16, 12, QByteArray("KMRPframe"));
        RefPtr<IPacket> input = MakePacket(callee.context, 16, 12, QByteArray("KMOIinput"));
        EXPECT_TRUE(SUCCEEDED(out.call->SendPacket(ChannelData, frame.get())));
        EXPECT_TRUE(SUCCEEDED(in.call->SendPacket(ChannelData, input.get())));
        ASSERT_TRUE(WaitUntil([&] {
            return in.recorder->PacketsOf(1, 16).size() == 1 && out.recorder->PacketsOf(1, 16).size() == 1;
        }, 60000));
        EXPECT_EQ(in.recorder->PacketsOf(1, 16)[0].bytes.mid(22), QByteArray("KMRPframe"));
        EXPECT_EQ(out.recorder->PacketsOf(1, 16)[0].bytes.mid(22), QByteArray("KMOIinput"));
        out.call->Disconnect();
        ASSERT_TRUE(WaitUntil([&] { return in.State() == CallDisconnected; }, 60000));
        user.calls.clear();
    };
    ASSERT_NO_FATAL_FAILURE(shareOnce("before the attack"));
    RunFor(100);
    const qint64 residentBefore = ResidentBytes();
    ASSERT_GT(residentBefore, 0);

    WarningCounter warnings;
    {
        HostilePeer peer(port);
        ASSERT_TRUE(peer.Ready());
        const int descriptorsBefore = OpenDescriptorCount();

        // Random bytes break the framing at once: every such connection is closed.
        auto result = peer.Run(QStringLiteral("random 200 1000 7"));
        ASSERT_TRUE(result.contains(QStringLiteral("done")));
        EXPECT_EQ(result.value(QStringLiteral("closed")), 200);

        // Lying headers and records are closed too, the well-framed ones when their handshake
        // time runs out (shortened here, as for the trickle below).
        listener->SetHandshakeLimits(Listener::kMaxUnfinishedHandshakes, 1500);
        result = peer.Run(QStringLiteral("lying"));
        ASSERT_TRUE(result.contains(QStringLiteral("done")));
        EXPECT_EQ(result.value(QStringLiteral("closed")), result.value(QStringLiteral("of")));

        // A one-byte-per-second trickle never finishes a request: the handshake time ends it
        // after a byte or two, not after the minute the request would take.
        result = peer.Run(QStringLiteral("trickle 1.0 200"));
        ASSERT_TRUE(result.contains(QStringLiteral("done")));
        EXPECT_EQ(result.value(QStringLiteral("closed")), 1);
        EXPECT_LT(result.value(QStringLiteral("sent")), 40);
        listener->SetHandshakeLimits(Listener::kMaxUnfinishedHandshakes,
                                     Listener::kDefaultHandshakeTimeoutMs);

        // Thousands of silent connections, held open: once the listener has taken every one of
        // them from the system's queue, it keeps only a few, this process holds no more sockets
        // than those, and its memory is within the bound.
        result = peer.Run(QStringLiteral("hold %1").arg(kHeldConnections));
        ASSERT_TRUE(result.contains(QStringLiteral("done")));
        EXPECT_EQ(result.value(QStringLiteral("connected")), kHeldConnections);
        ASSERT_TRUE(WaitUntil([&] { return AcceptQueueLength(port) == 0; }, 60000));
        // The listener makes room once the event loop has gone round after a burst of arrivals,
        // and the last of the burst may still be on its way from the system's queue: the count is
        // waited for, not taken after a fixed time that a loaded machine outlasts.
        EXPECT_TRUE(WaitUntil(
            [&] { return listener->GetWatchedConnectionCount() <= Listener::kMaxUnfinishedHandshakes; }, 60000))
            << listener->GetWatchedConnectionCount() << " connections watched";
        EXPECT_LE(OpenDescriptorCount() - descriptorsBefore, Listener::kMaxUnfinishedHandshakes + 4);
        // Silent callers hold no packet of the pool that the calls send from.
        EXPECT_GE(PoolAvailability(callee), 99);
        const qint64 residentHolding = ResidentBytes();
        EXPECT_LT(residentHolding - residentBefore, kMaxResidentGrowth)
            << "resident set grew from " << residentBefore / kMiB << " MiB to " << residentHolding / kMiB
            << " MiB while connections were held";

        // A flood of control requests over an accepted call, each from a made-up participant,
        // while the silent connections are still held.
        peer.Send(QStringLiteral("flood %1").arg(kFloodRequests));
        ASSERT_TRUE(WaitUntil([&] {
            serve();
            return !user.calls.empty();
        }, 60000));
        TestCall &hostileCall = *user.calls.back();
        result = peer.Wait();
        ASSERT_TRUE(result.contains(QStringLiteral("done")));
        EXPECT_EQ(result.value(QStringLiteral("status"), -1), 0);
        EXPECT_EQ(result.value(QStringLiteral("channel"), -1), 0);
        // The flood ends with a chat packet on the same connection: once it is in, every
        // request before it was handled.
        ASSERT_TRUE(WaitUntil([&] { return hostileCall.recorder->PacketsOf(0, 16).size() == 1; }, 120000));
        EXPECT_EQ(hostileCall.State(), CallEstablished);
        auto *slave = dynamic_cast<ModerationSlave *>(hostileCall.call->GetModeration());
        ASSERT_NE(slave, nullptr);
        // The caller's grant made this side the presenter, which keeps the control requests it
        // receives; made-up participants must not make that list grow without bound.
        EXPECT_TRUE(slave->IsPresenter(slave->GetOwnId()));
        EXPECT_LE(slave->GetRequestCount(), size_t(1024))
            << "control requests from made-up participants are kept without bound";
        EXPECT_EQ(peer.Run(QStringLiteral("hangup")).value(QStringLiteral("done")), 1);
        ASSERT_TRUE(WaitUntil([&] { return hostileCall.State() == CallDisconnected; }, 60000));
        user.calls.clear();

        // With the held connections still open, a real caller connects and shares.
        ASSERT_NO_FATAL_FAILURE(shareOnce("during the attack"));

        result = peer.Run(QStringLiteral("release"));
        ASSERT_TRUE(result.contains(QStringLiteral("done")));
    }
    RunFor(200);
    ASSERT_NO_FATAL_FAILURE(shareOnce("after the attack"));

    const qint64 residentAfter = ResidentBytes();
    EXPECT_LT(residentAfter - residentBefore, kMaxResidentGrowth)
        << "resident set grew from " << residentBefore / kMiB << " MiB to " << residentAfter / kMiB << " MiB";
    EXPECT_LE(warnings.Count(), kMaxWarningLines);

}

// Not an attack: a TLS caller slow to speak, whose ClientHello comes late and in several TCP
// segments (the first holding only part of the record header), is answered over TLS all the
// same, however long after the listener asked for TLS its hello comes.
struct SlowHelloCase
{
    double lateSeconds;
    int pieces;
};

class SlowTlsCaller : public ::testing::TestWithParam<SlowHelloCase>
{
};

TEST_P(SlowTlsCaller, IsAnsweredOverTls)
{
    const SlowHelloCase slow = GetParam();
    TestSettings settings;
    TlsMaterial &tls = TlsMaterial::Instance();
    ASSERT_TRUE(tls.Ok());
    tls.Install(true);
    ListeningCallee side;
    side.listener->SetEncryptionRequired(true);
    ASSERT_TRUE(side.Listen());
    HostilePeer peer(side.Port());
    ASSERT_TRUE(peer.Ready());
    peer.Send(QStringLiteral("latehello %1 %2").arg(slow.lateSeconds).arg(slow.pieces));
    QMap<QString, int> result;
    ASSERT_TRUE(WaitUntil([&] {
        side.Serve();
        if (result.isEmpty())
            result = peer.Poll();
        return !result.isEmpty();
    }, 120000));
    EXPECT_EQ(result.value(QStringLiteral("asked"), -2), 11) << "the listener wants TLS first";
    EXPECT_EQ(result.value(QStringLiteral("status"), -2), 0) << "the request over TLS was not accepted";
    EXPECT_EQ(side.events->incoming.size(), size_t(1));
}

INSTANTIATE_TEST_SUITE_P(Hellos, SlowTlsCaller,
                         ::testing::Values(SlowHelloCase{1.5, 3}, SlowHelloCase{0.0, 6}));

// Connections churn through the listener while a real caller that asks for TLS dials from
// 127.0.0.1 a fixed number of times, however long each call takes on a busy machine. Each call
// is allowed a second's worth of the churn, more than a call takes on an idle machine: on a busy
// one the attack keeps its weight against each call instead of growing with the time the calls
// take (it is paced in wall time, the listener's share of the processor is not). The churn
// comes from another address, or from the caller's own (one NAT, one office); its connections
// either send a connect request, are told to start TLS and stall in their ClientHello, or connect
// and say nothing. Each is closed 5 s later unless the listener closed it first. Neither may push
// the caller out of its handshake: most of its calls get in.
struct ChurnCase
{
    int rate;       // churned connections a second
    const char *source;
    const char *how; // "hello" or "silent", as the hostile peer takes it
    const char *name;
};

class HostileChurn : public ::testing::TestWithParam<ChurnCase>
{
};

constexpr int kRealCallAttempts = 12;

TEST_P(HostileChurn, RealTlsCallerStillGetsIn)
{
    const ChurnCase churn = GetParam();
    RaiseFileLimit();
    TestSettings settings;
    TlsMaterial &tls = TlsMaterial::Instance();
    ASSERT_TRUE(tls.Ok());
    tls.Install(true);
    TestContext caller(QStringLiteral("Caller"));
    ListeningCallee side;
    side.listener->SetEncryptionRequired(true);
    ASSERT_TRUE(side.Listen());
    const quint16 port = side.Port();
    AcceptingUser &user = side.user;
    auto serve = [&] { side.Serve(); };
    // One attempt: true when the call came up under TLS on both sides.
    auto dial = [&] {
        TestCall out(caller, QStringLiteral("127.0.0.1"), port, true);
        if (FAILED(out.call->Connect()))
            return false;
        const size_t before = user.calls.size();
        WaitUntil([&] {
            serve();
            const int state = out.State();
            return state >= CallDisconnected
                || (state == CallEstablishedEncrypted && user.calls.size() > before
                    && user.calls.back()->State() == CallEstablishedEncrypted);
        }, 60000);
        const bool ok = out.State() == CallEstablishedEncrypted;
        out.call->Disconnect();
        user.calls.clear();
        return ok;
    };
    // The first TLS call of the process loads what every later one reuses.
    ASSERT_TRUE(dial());

    HostilePeer peer(port);
    ASSERT_TRUE(peer.Ready());
    // The churn's own limit only bounds a test that went wrong; the caller's attempts end it.
    // The first attempt's allowance comes with the start.
    const int allowance = churn.rate;
    peer.Send(QStringLiteral("churn %1 500 5 %2 %3 %4")
                  .arg(churn.rate)
                  .arg(QLatin1String(churn.source), QLatin1String(churn.how))
                  .arg(allowance));
    ASSERT_TRUE(peer.WaitForLine(QStringLiteral("ANSWERED"))) << "the churn never got under way";
    int attempts = 0;
    int succeeded = 0;
    QMap<QString, int> result;
    while (attempts < kRealCallAttempts && (result = peer.Poll()).isEmpty()) {
        if (attempts > 0)
            peer.Send(QStringLiteral("more %1").arg(allowance));
        ++attempts;
        succeeded += dial() ? 1 : 0;
    }
    if (result.isEmpty()) {
        peer.Send(QStringLiteral("stop"));
        result = peer.Wait();
    }
    ASSERT_TRUE(result.contains(QStringLiteral("done")));
    RecordProperty("attempts", attempts);
    RecordProperty("succeeded", succeeded);
    RecordProperty("stalled_connections", result.value(QStringLiteral("opened")));
    RecordProperty("answered_stalled", result.value(QStringLiteral("answered")));
    RecordProperty("closed_by_listener", result.value(QStringLiteral("closed")));
    // The attack lasted through every attempt, and the listener took (and, with a request,
    // answered) more of the churned connections than the caller made calls.
    EXPECT_EQ(result.value(QStringLiteral("stopped")), 1) << "the churn ended before the caller's attempts";
    EXPECT_EQ(attempts, kRealCallAttempts);
    EXPECT_GE(result.value(QStringLiteral("answered")), attempts);
    EXPECT_GT(succeeded * 2, attempts) << succeeded << " of " << attempts << " real calls got in beside "
                                       << churn.rate << " " << churn.how << " connections a second from "
                                       << churn.source;
}

std::string ChurnName(const ::testing::TestParamInfo<ChurnCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rates, HostileChurn,
                         ::testing::Values(ChurnCase{50, "127.0.0.2", "hello", "PerSecond50"},
                                           ChurnCase{500, "127.0.0.2", "hello", "PerSecond500"}),
                         ChurnName);

// The caller's own address: the per-address room is all the caller and the churn share.
INSTANTIATE_TEST_SUITE_P(SameAddress, HostileChurn,
                         ::testing::Values(ChurnCase{50, "127.0.0.1", "hello", "StalledTlsPerSecond50"},
                                           ChurnCase{500, "127.0.0.1", "hello", "StalledTlsPerSecond500"},
                                           ChurnCase{50, "127.0.0.1", "silent", "HalfOpenPerSecond50"},
                                           ChurnCase{500, "127.0.0.1", "silent", "HalfOpenPerSecond500"}),
                         ChurnName);

} // namespace
