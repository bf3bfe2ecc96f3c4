// Cost of one screen grab at 1920 x 1080 against the bare X11 work it is built on.
//
// Baseline, measured in the same run on the same server: XShmGetImage of the root window into
// an attached segment plus a memcpy of the 32-bit pixels out of it. Measured: a grabber's
// Capture (mode check, grab, conversion to the 24-bit blue-green-red frame, dirty map).
// "ratio" = grabber time / baseline time, iterations alternating between the two.
//
// BM_GrabHiddenWindows/shown: the cost of keeping windows out of the picture. On a desktop of 24
// windows of 400 x 300, 6 of them the program's own (a third of the screen, partly covered by the
// others); "ratio" = a grab that keeps them out / the same grabber's grab with nothing kept out,
// iterations alternating between the two. shown 1: the own windows are on the screen and painted
// green (memory-bound: about the cost of converting those pixels); shown 0: they are unmapped, so
// the ratio is the cost of following the window stack alone. Targets: ratio <= 1.3 and <= 1.05.
//
// The bench starts its own `Xvfb -screen 0 1920x1080x24` and reads that. Without Xvfb it uses
// $DISPLAY as it is (whatever its size); with neither it prints a message and measures nothing.

#include "capture/captureconfig.h"
#include "capture/grabberx11.h"
#include "capture/ownwindows.h"
#include "core/refptr.h"
#include "platform/x11screen.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include "xshm_baseline.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace ZB;
using Clock = std::chrono::steady_clock;

namespace {

QByteArray g_display; // the display every measurement reads

// The baseline: one shared segment of the root's size, attached once.
class BareShm : public XShmBaseline
{
public:
    BareShm() : XShmBaseline(g_display.constData()) {}
    void grab() { Grab(); }
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Arguments: 0 = CaptureOGL (XShmGetImage), 1 = CaptureCF (XGetImage); transmit depth.
void BM_Grab(benchmark::State &state)
{
    const bool shared = state.range(0) == 0;
    const int depth = int(state.range(1));
    BareShm bare;
    if (!bare.ok()) {
        state.SkipWithError("no X display with MIT-SHM");
        return;
    }
    CaptureConfig config;
    config.SetUseDriver(shared);
    config.SetQualityMask(15);
    config.SetQuality(depth == 24 ? 8 : 4);
    int across = 0, down = 0;
    RefPtr<CaptureX11> grabber;
    if (shared)
        grabber = RefPtr<CaptureX11>(new CaptureOGL(&config, nullptr, &across, &down));
    else
        grabber = RefPtr<CaptureX11>(new CaptureCF(&config, nullptr, &across, &down));
    grabber->SetDesktopImage(nullptr);
    grabber->Open(0, 0, bare.width(), bare.height());
    DisplayContext *context = nullptr;
    QRect dirty;
    if (FAILED(grabber->Capture(&context, &dirty))) {
        state.SkipWithError("the grabber cannot grab this display");
        return;
    }
    Clock::duration inGrabber{}, inBare{};
    for (auto _ : state) {
        auto start = Clock::now();
        bare.grab();
        auto middle = Clock::now();
        const HRESULT hr = grabber->Capture(&context, &dirty);
        auto end = Clock::now();
        if (FAILED(hr)) {
            state.SkipWithError("grab failed");
            break;
        }
        inBare += middle - start;
        inGrabber += end - middle;
        state.SetIterationTime(seconds(end - middle));
    }
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["ms_bare_shm"] = seconds(inBare) * 1000.0 / n;
        state.counters["ms_grabber"] = seconds(inGrabber) * 1000.0 / n;
        state.counters["ratio"] = seconds(inGrabber) / seconds(inBare);
    }
    state.SetLabel(QStringLiteral("%1 %2x%3 %4-bit frame")
                       .arg(shared ? QStringLiteral("XShmGetImage") : QStringLiteral("XGetImage"))
                       .arg(bare.width())
                       .arg(bare.height())
                       .arg(depth)
                       .toStdString());
    grabber->Close();
}

BENCHMARK(BM_Grab)->Args({0, 24})->Args({1, 24})->Args({0, 16})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GrabHiddenWindows(benchmark::State &state)
{
    const bool shown = state.range(0) != 0;
    Display *display = XOpenDisplay(g_display.constData());
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    // Windows on a 6 x 4 grid overlapping their neighbours; every fourth is the program's own.
    std::vector<zbuint32> own;
    std::vector<Window> made;
    for (int i = 0; i < 24; ++i) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x203040ul * unsigned(i + 1);
        const int x = (i % 6) * (width - 400) / 5, y = (i / 6) * (height - 300) / 3;
        const Window window = XCreateWindow(display, root, x, y, 400, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &attributes);
        made.push_back(window);
        if (i % 4 == 1)
            own.push_back(zbuint32(window));
        if (shown || i % 4 != 1)
            XMapWindow(display, window);
    }
    XSync(display, False);

    CaptureConfig config;
    config.SetQualityMask(15);
    config.SetQuality(8);
    config.SetHideMe(true); // as the settings' load applies it
    int across = 0, down = 0;
    RefPtr<CaptureX11> grabber(new CaptureOGL(&config, nullptr, &across, &down));
    grabber->SetDesktopImage(nullptr);
    grabber->Open(0, 0, width, height);
    DisplayContext *context = nullptr;
    QRect dirty;
    SetOwnWindows(own);
    // The middle of the first own window (not covered) is green exactly when it is shown.
    const size_t probe = (size_t(150) * size_t(width) + size_t((width - 400) / 5 + 200)) * 3;
    auto green = [&] {
        const zbuint8 *pixel = context->GetFrame() + probe;
        return pixel[0] == 0 && pixel[1] == 0xFF && pixel[2] == 0;
    };
    if (FAILED(grabber->Capture(&context, &dirty))) {
        state.SkipWithError("the grabber cannot grab this display");
    } else if (green() != shown) {
        state.SkipWithError(shown ? "the program's windows were not kept out" : "green where no window is");
    } else {
        Clock::duration hidden{}, plain{};
        for (auto _ : state) {
            SetOwnWindows({});
            auto start = Clock::now();
            const HRESULT first = grabber->Capture(&context, &dirty);
            auto middle = Clock::now();
            SetOwnWindows(own);
            auto resumed = Clock::now();
            const HRESULT second = grabber->Capture(&context, &dirty);
            auto end = Clock::now();
            if (FAILED(first) || FAILED(second)) {
                state.SkipWithError("grab failed");
                break;
            }
            plain += middle - start;
            hidden += end - resumed;
            state.SetIterationTime(seconds(end - resumed));
        }
        const double n = double(state.iterations());
        if (n > 0) {
            state.counters["ms_plain"] = seconds(plain) * 1000.0 / n;
            state.counters["ms_hidden"] = seconds(hidden) * 1000.0 / n;
            state.counters["ratio"] = seconds(hidden) / seconds(plain);
        }
        state.SetLabel(QStringLiteral("%1 of %2 windows kept out, %3, %4x%5")
                           .arg(own.size())
                           .arg(made.size())
                           .arg(shown ? QStringLiteral("shown") : QStringLiteral("unmapped"))
                           .arg(width)
                           .arg(height)
                           .toStdString());
    }
    grabber->Close();
    SetOwnWindows({});
    for (Window window : made)
        XDestroyWindow(display, window);
    XCloseDisplay(display);
}

BENCHMARK(BM_GrabHiddenWindows)->ArgName("shown")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    if (g_display.isEmpty())
        g_display = qgetenv("DISPLAY");
    if (g_display.isEmpty()) {
        std::printf("bench_grab: no X display (neither Xvfb nor $DISPLAY); nothing measured\n");
        return 0;
    }
    platform::SetCaptureDisplayName(QString::fromLocal8Bit(g_display));
    std::printf("bench_grab: reading display %s\n", g_display.constData());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        if (!xvfb.waitForFinished(10000))
            xvfb.kill();
    }
    return 0;
}
