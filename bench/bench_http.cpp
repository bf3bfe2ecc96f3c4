// The program's own HTTP client over loopback against tests/fixtures/fakeservice.py:
//
//  - BM_TransferVsCurl: a 100 MB multipart upload to /sink and a 100 MB download from /blob
//    into a file, each timed from the creation of the connection to the delivered reply, against
//    curl (--http1.0, the same multipart form, the same server) in the same run. Counters: MB/s
//    of both and ours/curl for each direction.
//  - BM_ElementReplyFraming: element-only replies without Content-Length (ended by their closing
//    root tag) of 1000 and 10000 records (about 0.5 and 5 MB), delivered as text, against a bare
//    QTcpSocket reading the same bytes until the tag. Counters: MB/s of both sizes, the per-byte
//    cost of the large reply relative to the small one (about 1 when the work is linear; a client
//    that rescans the whole text on every read shows several times that), and ours/bare. Ours
//    includes turning the reply into text (UTF-8 to UTF-16, the API's result), which the bare
//    socket does not do.
//
// Each transfer is also measured in CPU seconds (ours: this process; curl: the reaped child),
// since on a loaded machine the wall-clock figures move with the scheduler more than with the
// code: *_cpu_ratio compares bytes per CPU second the same way.
//
// Needs python3 and curl on the PATH. The fixture is found beside this source file
// (../tests/fixtures), or where --fixtures names. Meaningful figures come from a Release build.

#include "benchsupport.h"
#include "net/zbconnection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

constexpr qint64 kTransferBytes = 100 * 1000 * 1000;
constexpr int kWaitMs = 300000;

QString g_fixtures;

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall-clock and CPU seconds of one transfer; wall is -1 when it failed.
struct Cost
{
    double wall = -1;
    double cpu = 0;
};

bool WaitFor(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    return benchsupport::WaitFor(done, timeoutMs);
}

// The fake service on a free loopback port.
class Service
{
public:
    Service()
    {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-u"), QDir(g_fixtures).filePath(QStringLiteral("fakeservice.py")),
                         QStringLiteral("--lifetime"), QStringLiteral("3600")});
        if (!m_process.waitForStarted(30000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_port = quint16(line.mid(5).toUInt());
                break;
            }
            // A fixture that ended (not found, or failed) says no more: waiting on would only spin.
            if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine()) {
                std::fprintf(stderr, "bench_http: the fake service ended: %s\n",
                             m_process.readAllStandardError().constData());
                break;
            }
            m_process.waitForReadyRead(100);
        }
    }
    ~Service()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

class Receiver : public QObject
{
    Q_OBJECT

public:
    int returnCode = -2;
    QString response;
    bool done = false;

public Q_SLOTS:
    void SlotConnectionResponse(const ZbConnection*, const QString&, const int iReturnCode, const QString& strResponse,
                                const int, QObject*, const QVariant&)
    {
        returnCode = iReturnCode;
        response = strResponse;
        done = true;
    }
};

// One request through our client.
Cost Ours(quint16 port, const std::function<void(ZbConnection*, Receiver*)>& give, QString* response = nullptr)
{
    Receiver receiver;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    ZbConnection* connection =
        ZbConnection::Create(&receiver, QStringLiteral("127.0.0.1"), port, false, false, nullptr, QVariant());
    give(connection, &receiver);
    if (!WaitFor([&] { return receiver.done; }) || receiver.returnCode != 200)
        return Cost();
    Cost cost{timer.nsecsElapsed() / 1e9, CpuSeconds(RUSAGE_SELF) - cpu};
    if (response)
        *response = receiver.response;
    ZbConnection::DeleteReleasedConnections();
    return cost;
}

// One curl run.
Cost Curl(const QStringList& args)
{
    QProcess curl;
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("--http1.0"), QStringLiteral("-s"),
                                                   QStringLiteral("--fail")}
                                           + args);
    if (!curl.waitForFinished(kWaitMs) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        return Cost();
    return Cost{timer.nsecsElapsed() / 1e9, CpuSeconds(RUSAGE_CHILDREN) - cpu};
}

bool MakeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + 7) & 0xFF);
    for (qint64 left = size; left > 0;) {
        const qint64 n = qMin<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

void BM_TransferVsCurl(benchmark::State& state)
{
    Service service;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    if (!service.port() || !MakeFile(source, kTransferBytes)) {
        state.SkipWithError("fixture or source file not ready");
        return;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
    const QString blob = QStringLiteral("/blob/%1").arg(kTransferBytes);
    // Ours up, curl up, ours down, curl down.
    Cost total[4];
    for (Cost& cost : total)
        cost.wall = 0;
    for (auto _ : state) {
        const QString ourTarget = dir.filePath(QStringLiteral("ours.bin"));
        const QString curlTarget = dir.filePath(QStringLiteral("curl.bin"));
        const auto oursUp = [&] {
            return Ours(service.port(), [&](ZbConnection* c, Receiver* r) {
                c->UploadFile(ZbConnection::kCmdUpload, QStringLiteral("/sink"), source, nullptr, r, QVariant());
            });
        };
        const auto curlUp = [&] {
            return Curl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-F"),
                         QStringLiteral("FILE1=@%1;filename=upload.bin;type=application/octet-stream").arg(source),
                         url + QStringLiteral("/sink")});
        };
        const auto oursDown = [&] {
            return Ours(service.port(), [&](ZbConnection* c, Receiver* r) {
                c->DownloadToFile(blob, ZbConnection::kCmdDownload, ourTarget, nullptr, r, QVariant());
            });
        };
        const auto curlDown = [&] { return Curl({QStringLiteral("-o"), curlTarget, url + blob}); };
        // Alternate who goes first, so neither always meets a warm or a cold server.
        Cost c[4];
        if (state.iterations() % 2 == 0) {
            c[0] = oursUp();
            c[1] = curlUp();
            c[2] = oursDown();
            c[3] = curlDown();
        } else {
            c[1] = curlUp();
            c[0] = oursUp();
            c[3] = curlDown();
            c[2] = oursDown();
        }
        bool ok = QFileInfo(ourTarget).size() == kTransferBytes && QFileInfo(curlTarget).size() == kTransferBytes;
        for (const Cost& cost : c)
            ok = ok && cost.wall > 0;
        if (!ok) {
            state.SkipWithError("a transfer failed");
            return;
        }
        QFile::remove(ourTarget);
        QFile::remove(curlTarget);
        for (int i = 0; i < 4; ++i) {
            total[i].wall += c[i].wall;
            total[i].cpu += c[i].cpu;
        }
        state.SetIterationTime(c[0].wall + c[2].wall);
    }
    const double megabytes = double(state.iterations()) * kTransferBytes / 1e6;
    state.counters["up_ours_MBps"] = megabytes / total[0].wall;
    state.counters["up_curl_MBps"] = megabytes / total[1].wall;
    state.counters["up_ratio"] = total[1].wall / total[0].wall;
    state.counters["up_cpu_ratio"] = total[1].cpu / total[0].cpu;
    state.counters["down_ours_MBps"] = megabytes / total[2].wall;
    state.counters["down_curl_MBps"] = megabytes / total[3].wall;
    state.counters["down_ratio"] = total[3].wall / total[2].wall;
    state.counters["down_cpu_ratio"] = total[3].cpu / total[2].cpu;
}
BENCHMARK(BM_TransferVsCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// Seconds for the same reply through a bare socket, read until the closing tag.
double Bare(quint16 port, const QByteArray& path, qint64* bytes)
{
    QTcpSocket socket;
    QElapsedTimer timer;
    timer.start();
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(30000))
        return -1;
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    const QByteArray tag = "</zorbeth>\n";
    const bool ok = WaitFor([&] {
        received += socket.readAll();
        return received.endsWith(tag);
    });
    *bytes = received.size();
    return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

void BM_ElementReplyFraming(benchmark::State& state)
{
    Service service;
    if (!service.port()) {
        state.SkipWithError("fixture not ready");
        return;
    }
    double smallTotal = 0, largeTotal = 0, bareTotal = 0;
    qint64 smallBytes = 0, largeBytes = 0;
    for (auto _ : state) {
        QString smallReply, largeReply;
        const auto small = [&] {
            return Ours(service.port(), [](ZbConnection* c, Receiver* r) {
                c->SendRequest(QStringLiteral("/records/1000"), 1, r, QVariant());
            }, &smallReply).wall;
        };
        const auto large = [&] {
            return Ours(service.port(), [](ZbConnection* c, Receiver* r) {
                c->SendRequest(QStringLiteral("/records/10000"), 1, r, QVariant());
            }, &largeReply).wall;
        };
        qint64 bareBytes = 0;
        // The request that follows another one meets a busier server: alternate the order.
        double s = 0, l = 0, b = 0;
        if (state.iterations() % 2 == 0) {
            s = small();
            l = large();
            b = Bare(service.port(), "/records/10000", &bareBytes);
        } else {
            b = Bare(service.port(), "/records/10000", &bareBytes);
            l = large();
            s = small();
        }
        if (s <= 0 || l <= 0 || b <= 0 || !largeReply.endsWith(QStringLiteral("</zorbeth>\n"))) {
            state.SkipWithError("a reply failed");
            return;
        }
        smallBytes = smallReply.toUtf8().size();
        largeBytes = largeReply.toUtf8().size();
        smallTotal += s;
        largeTotal += l;
        bareTotal += b;
        state.SetIterationTime(l);
    }
    const double n = double(state.iterations());
    state.counters["small_MB"] = smallBytes / 1e6;
    state.counters["large_MB"] = largeBytes / 1e6;
    state.counters["small_MBps"] = n * smallBytes / smallTotal / 1e6;
    state.counters["large_MBps"] = n * largeBytes / largeTotal / 1e6;
    state.counters["bare_large_MBps"] = n * largeBytes / bareTotal / 1e6;
    state.counters["per_byte_large_vs_small"] = (largeTotal / largeBytes) / (smallTotal / smallBytes);
    state.counters["ratio_vs_bare"] = bareTotal / largeTotal;
}
BENCHMARK(BM_ElementReplyFraming)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The fixtures beside this source file, which the compiler may have been given relative to the
// build folder (the bench's parent folder): found from any working folder.
QString FixturesFolder()
{
    const QString relative = QStringLiteral("/../tests/fixtures");
    const QString source = QFileInfo(QStringLiteral(__FILE__)).path();
    for (const QString& candidate :
         {qEnvironmentVariable("TELARIX_SOURCE_DIR") + QStringLiteral("/tests/fixtures"), source + relative,
          QCoreApplication::applicationDirPath() + QStringLiteral("/../") + source + relative}) {
        if (QFileInfo::exists(candidate + QStringLiteral("/fakeservice.py")))
            return QDir(candidate).absolutePath();
    }
    return QFileInfo(source + relative).absoluteFilePath();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_fixtures = FixturesFolder();
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--fixtures")) {
            g_fixtures = QString::fromLocal8Bit(argv[i + 1]);
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    return benchsupport::RunBenchmarks(argc, argv);
}

#include "bench_http.moc"
