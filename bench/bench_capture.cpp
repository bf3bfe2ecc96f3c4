// Cost of the capture engine's capture step at 1920 x 1080.
//
// Baseline, measured in the same run on the same server: XShmGetImage of the root window into an
// attached segment plus a memcpy of the 32-bit pixels out of it.
//  - BM_CaptureUnchanged: a capture step that finds nothing changed (grab, conversion to the
//    24-bit frame, copy-out and CRC-32 of every tile). Target: ratio <= 2 against the baseline.
//  - BM_CaptureFullChange/content/quality: a capture step after the whole screen changed, with
//    every tile encoded; content 0 = flat blocks (user-interface-like), 1 = smooth gradients
//    (photograph-like). The screen is redrawn with the timer paused. The third argument is the
//    engine's encoding threads beside its own: 0 encodes on the engine's thread alone, -1 takes
//    the engine's default (by the machine's cores); ms_cpu is the process's CPU time per step.
//
// The bench starts its own `Xvfb -screen 0 1920x1080x24`; without Xvfb it prints a message and
// measures nothing.

#include "capture/captureconfig.h"
#include "capture/captureengine.h"
#include "capture/grabbermac.h"
#include "capture/tile.h"
#include "platform/x11screen.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include "xshm_baseline.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace ZB;
using SteadyClock = std::chrono::steady_clock;

namespace {

QByteArray g_display;

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bare grab, plus painting the root window between measurements.
class ShmBaseline : public XShmBaseline
{
public:
    ShmBaseline() : XShmBaseline(g_display.constData()) {}

    // Paints the root window with content 0 (flat blocks) or 1 (gradients), varied by phase so
    // that every tile changes from one call to the next.
    void Paint(int content, int phase)
    {
        const int screen = DefaultScreen(m_display);
        std::vector<char> pixels(size_t(m_width) * size_t(m_height) * 4);
        auto *p = reinterpret_cast<quint32 *>(pixels.data());
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                quint32 rgb;
                if (content == 0) {
                    const int block = ((x / 97) + (y / 61) + phase) % 5;
                    static const quint32 colours[5] = {0x204080, 0xF0E010, 0x11C033, 0xCCCCCC, 0x000000};
                    rgb = colours[block] ^ quint32(phase & 1);
                } else {
                    const int r = (x * 255) / m_width;
                    const int g = ((y + phase * 7) * 255 / m_height) & 0xFF;
                    const int b = int(128 + 100 * std::sin((x + phase) * 0.05) * std::cos(y * 0.07));
                    rgb = quint32((r << 16) | (g << 8) | b);
                }
                p[size_t(y) * size_t(m_width) + size_t(x)] = rgb;
            }
        XImage *image = XCreateImage(m_display, DefaultVisual(m_display, screen), unsigned(DefaultDepth(m_display, screen)),
                                     ZPixmap, 0, pixels.data(), unsigned(m_width), unsigned(m_height), 32, m_width * 4);
        GC gc = XCreateGC(m_display, DefaultRootWindow(m_display), 0, nullptr);
        XPutImage(m_display, DefaultRootWindow(m_display), gc, image, 0, 0, 0, 0, unsigned(m_width), unsigned(m_height));
        XFreeGC(m_display, gc);
        image->data = nullptr; // owned by the vector
        XDestroyImage(image);
        XSync(m_display, False);
    }
};

// Takes the engine's tiles and drops them at once, counting bytes.
class DropSink : public CaptureEventIgnorer
{
public:
    HRESULT OnTile(ITile *tile) override
    {
        zbuint32 length = 0;
        if (SUCCEEDED(tile->GetData(nullptr, nullptr, nullptr, &length, nullptr, nullptr)))
            bytes += length;
        ++tiles;
        return S_OK;
    }
    zbuint64 bytes = 0;
    zbuint64 tiles = 0;
};

HRESULT PlainFactory(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, bool *usingDriver, int *across,
                     int *down)
{
    const HRESULT hr = CaptureMac::CreateInstance(config, sink, grabber, usingDriver, across, down);
    if (SUCCEEDED(hr) && *grabber)
        if (auto *mac = dynamic_cast<CaptureMac *>(*grabber))
            mac->SetDesktopImage(nullptr);
    return hr;
}

struct Rig
{
    explicit Rig(int quality)
    {
        config.SetUseDriver(true);
        config.SetUseQep(true);
        config.SetQualityMask(15);
        config.SetQuality(quality);
        engine = new CaptureEngine(&config, &sink);
        engine->AddRef();
        engine->SetGrabberFactory(&PlainFactory);
    }
    ~Rig()
    {
        engine->Close();
        engine->Release();
    }
    CaptureConfig config;
    DropSink sink;
    CaptureEngine *engine = nullptr;
};

void BM_CaptureUnchanged(benchmark::State &state)
{
    ShmBaseline bare;
    if (!bare.ok()) {
        state.SkipWithError("no X display with MIT-SHM");
        return;
    }
    bare.Paint(0, 0);
    Rig rig(8);
    if (FAILED(rig.engine->Open(0, 0, bare.width(), bare.height())) || FAILED(rig.engine->Start())
        || FAILED(rig.engine->CaptureFrame())) {
        state.SkipWithError("the engine cannot capture this display");
        return;
    }
    SteadyClock::duration inEngine{}, inBare{};
    for (auto _ : state) {
        auto start = SteadyClock::now();
        bare.Grab();
        auto middle = SteadyClock::now();
        rig.engine->CaptureFrame();
        auto end = SteadyClock::now();
        inBare += middle - start;
        inEngine += end - middle;
        state.SetIterationTime(Seconds(end - middle));
        if (rig.engine->GetTilesSent() != 0) {
            state.SkipWithError("the screen changed under the bench");
            break;
        }
    }
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["ms_bare_shm"] = Seconds(inBare) * 1000.0 / n;
        state.counters["ms_step"] = Seconds(inEngine) * 1000.0 / n;
        state.counters["ratio"] = Seconds(inEngine) / Seconds(inBare);
    }
    state.SetLabel(QStringLiteral("%1x%2, nothing changed").arg(bare.width()).arg(bare.height()).toStdString());
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Arguments: content (0 flat, 1 gradients), quality level (8, 4, 2, 1), encoding workers.
void BM_CaptureFullChange(benchmark::State &state)
{
    const int content = int(state.range(0));
    const int quality = int(state.range(1));
    const int workers = int(state.range(2));
    ShmBaseline bare;
    if (!bare.ok()) {
        state.SkipWithError("no X display with MIT-SHM");
        return;
    }
    Rig rig(quality);
    rig.engine->SetEncodeWorkers(workers);
    if (FAILED(rig.engine->Open(0, 0, bare.width(), bare.height())) || FAILED(rig.engine->Start())) {
        state.SkipWithError("the engine cannot capture this display");
        return;
    }
    bare.Paint(content, 0);
    rig.engine->CaptureFrame();
    int phase = 1;
    SteadyClock::duration inBare{};
    zbuint64 tiles = 0, bytes = 0;
    double cpu = 0;
    int threads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bare.Paint(content, phase++);
        auto b0 = SteadyClock::now();
        bare.Grab();
        inBare += SteadyClock::now() - b0;
        rig.sink.tiles = 0;
        rig.sink.bytes = 0;
        state.ResumeTiming();
        auto start = SteadyClock::now();
        const double cpuStart = CpuSeconds();
        rig.engine->CaptureFrame();
        state.SetIterationTime(Seconds(SteadyClock::now() - start));
        cpu += CpuSeconds() - cpuStart;
        threads = std::max(threads, rig.engine->GetEncodeThreads());
        tiles += rig.sink.tiles;
        bytes += rig.sink.bytes;
    }
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["tiles"] = double(tiles) / n;
        state.counters["kB_encoded"] = double(bytes) / n / 1024.0;
        state.counters["ms_bare_shm"] = Seconds(inBare) * 1000.0 / n;
        state.counters["ms_cpu"] = cpu * 1000.0 / n;
        state.counters["threads"] = threads;
    }
    state.SetLabel(QStringLiteral("%1 content, quality %2, depth %3")
                       .arg(content == 0 ? QStringLiteral("flat") : QStringLiteral("gradient"))
                       .arg(rig.config.GetQuality())
                       .arg(rig.config.GetBitsPerPixel())
                       .toStdString());
}

BENCHMARK(BM_CaptureUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaptureFullChange)
    ->ArgsProduct({{0, 1}, {8, 4, 2, 1}, {0, -1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess xvfb;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        QElapsedTimer timer;
        timer.start();
        if (xvfb.waitForStarted(10000)) {
            while (!number.contains('\n') && timer.elapsed() < 20000) {
                xvfb.waitForReadyRead(500);
                number += xvfb.readAllStandardOutput();
            }
        }
        if (number.contains('\n'))
            g_display = ":" + number.trimmed();
    }
    if (g_display.isEmpty()) {
        std::printf("bench_capture: Xvfb is not available; nothing measured\n");
        return 0;
    }
    platform::SetCaptureDisplayName(QString::fromLocal8Bit(g_display));
    std::printf("bench_capture: own Xvfb on display %s\n", g_display.constData());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    xvfb.terminate();
    if (!xvfb.waitForFinished(10000))
        xvfb.kill();
    return 0;
}
