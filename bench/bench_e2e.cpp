// End-to-end screen sharing, our presenter -> viewer against TigerVNC's scraping server
// (X0tigervnc from the Debian package tigervnc-scraping-server; /usr/bin/x0vncserver is a Perl
// wrapper around it, so the bench starts the server binary itself to read its CPU time).
//
// Not a Google Benchmark and not run in CI (only built). To run it (about 3 minutes a pass):
//
//     cmake --build <build> --target bench_e2e        # a Release build, for meaningful CPU times
//     <build>/bench/bench_e2e [--only ours|peer] [--scenarios typing,scrolling,picture,photo,window]
//                             [--peer-quality 0..9] [--per-change] [--size WxH] [--link KBIT:MS]
//                             [--idle SECONDS]
//
// or scripts/bench_e2e.sh [<build>], which runs it three times: every scenario at 1920x1080, the
// changing window at 3840x2160, and typing, picture and window through a link of 2 Mbit/s with
// 50 ms each way. Needs Xvfb and X0tigervnc on the PATH.
//
//  --size WxH       the shared screen's size (1920x1080 by default)
//  --link KBIT:MS   both sides through the same shaped link made here (ShapedLink): a relay on
//                   loopback that passes KBIT kilobits a second each way, each byte MS ms late,
//                   with a bottleneck queue of the delay's worth and 64 KiB, not system settings
//  --idle SECONDS   how long the shared screen stays idle at the end (30 by default, 0: not at all)
//
// What it does: starts its own Xvfb (-displayfd, the screen's size, 24 bits) and shows a borderless window
// over the whole screen in which it plays four scenarios: typing into a terminal-like window
// (6 characters every 150 ms, 40 steps), scrolling a page of text (3 lines every 200 ms, 30
// steps), swapping two generated photo-like pictures (every 2 s, 8 steps) and showing eight
// plasma-fractal photographs in turn (every 2 s), and an 800x600 window whose picture changes 12
// times a second (36 steps). Changes follow a fixed timetable from the
// scenario's start, the same for both sides. Every change also repaints a 64x64 marker square
// at the top-left corner in a colour of its own, so no change is ever empty.
//
// Both sides are watched the same way. Each receiver decodes into a frame of its own and runs
// the change tracker of e2e_receiver.h over it: before each change the bench hands the receiver
// the picture it is about to show; the receiver reports when its frame shows the change, the
// TCP bytes it had read by then and the PSNR of its frame, and the same again when the next
// change comes ("settled").
//  - ours: the presenter (this binary, --presenter) runs a CaptureThread (quality High, palette
//    codec on: the product's own pacing and tile budget) over a direct call to the viewer (this
//    binary, --viewer), which accepts the call on loopback, decodes with FullFrameZipDecoder and
//    paints each delivered tile into its frame, as the viewer window does.
//  - peer: X0tigervnc -SecurityTypes None -localhost on a free loopback port and a viewer on
//    libvncclient (this binary, --rfb-viewer) asking for Tight (JPEG quality level 8 unless
//    told, compress level 2), ZRLE, CopyRect and Raw, with the cursor sent as a shape so the
//    server does not paint it into the picture (our grab leaves it out too).
//
// Summary columns, per scenario and side, from the first change to the end of the scenario
// (3 s after its last change, longer while that change has not been shown, up to 12 s):
//  cpu-s         utime+stime of the presenter process (/proc/<pid>/stat): our presenter, or
//                X0tigervnc.
//  wire-bytes    TCP payload bytes the receiver read.
//  to-shown      of these, the bytes each change cost until the screen showed it, summed: for
//                a change, what arrived after it (and after the previous change was shown)
//                until the update that showed it. A frame that shows several changes at once
//                counts for the first. The rest of wire-bytes came after a change was shown:
//                refinement, such as the peer's refresh, at a higher JPEG quality, of areas it
//                first sent at the quality asked for.
//  updates       completed updates (our frames, RFB FramebufferUpdates).
//  upd/s         updates a second while the changes came (from the first change until one
//                spacing after the last).
//  shown         changes the screen showed before the scenario ended.
//  median/max-ms time from a change (painted and XSync'ed) to the update that showed it.
//  shown-dB      mean PSNR of the whole frame against the change's picture at the update that
//                showed it (changes overtaken in the same update are left out).
//  settled-dB    mean and lowest PSNR of the frame against the change's picture just before
//                the next change (or at the scenario's end), over the changes shown by then,
//                and how many those are. 99 dB stands for an exact picture.
//  rss-MB        the presenter's resident memory (VmRSS) before the first change / at most until
//                the scenario's end: our presenter process, or X0tigervnc.
// Then, per side, the idle shared screen: the presenter's CPU and its threads' voluntary context
// switches (wake-ups) a second while nothing changes.
// --per-change adds one row per change with both sides' latency, bytes until shown, bytes
// until the next change and settled PSNR.

#include "capture/capturethread.h"
#include "core/call.h"
#include "core/listener.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "foundation/settings.h"
#include "viewer/fullframezipdecoder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include "benchcall.h"
#include "e2e_receiver.h"
#include "generated_picture.h"
#include "shaped_link.h"

#include <X11/Xlib.h>
#include <rfb/rfbclient.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ZB;
using benchsupport::CallStateWatch;
using benchsupport::MakeContext;
using e2e::kHeight;
using e2e::kWidth;
using e2e::NowNs;

namespace {

constexpr int kMarker = 64;

// The marker colour of change n: consecutive changes get far-apart colours, so even a lossy
// codec cannot make one look like the one before.
QColor MarkerColor(int n)
{
    return QColor((n * 73 + 40) & 0xFF, (n * 151 + 90) & 0xFF, (n * 199 + 200) & 0xFF);
}

// Runs the event loop until pred holds or timeoutMs passed, checking every 2 ms; the loop blocks
// in between, so the bench's own process does not spin next to the ones it measures.
bool PumpUntil(const std::function<bool()> &pred, int timeoutMs, int checkMs = 2)
{
    if (pred())
        return true;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start(checkMs);
    loop.exec();
    return pred();
}

// utime + stime of a process, seconds; -1 when it cannot be read.
// Context switches a thread of the process gave up the processor in (a wake-up each), summed
// over its threads; -1 when they cannot be read.
long long Wakeups(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return -1;
    long long sum = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sum += line.mid(24).trimmed().toLongLong();
    }
    return sum;
}

// The resident memory of a process, KiB; -1 when it cannot be read.
long long ResidentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

double CpuSeconds(qint64 pid)
{
    FILE *f = std::fopen(QStringLiteral("/proc/%1/stat").arg(pid).toLocal8Bit().constData(), "r");
    if (!f)
        return -1;
    char buffer[2048] = {};
    const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    const char *p = std::strrchr(buffer, ')'); // the command name may hold spaces
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// ---------------------------------------------------------------------------------------------
// Our viewer process: accepts the call, decodes, paints the tiles into its frame.

class ViewerSide : public RefCountObject, public INetworkCallNotification, public IListenerEvents,
                   public IRemoteDrawEvent, public IDecoderError
{
public:
    ViewerSide()
        : RefCountObject(QStringLiteral("BenchViewer")), decoder(this, this, QStringLiteral("viewer")),
          tracker(&e2e::TcpBytesRead), m_frame(kWidth, kHeight, QImage::Format_RGB32)
    {
        m_frame.fill(0);
        tracker.SetFrame(reinterpret_cast<const quint32 *>(m_frame.constBits()), int(m_frame.bytesPerLine() / 4));
    }

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCallNotification)
            return AnswerInterface(static_cast<INetworkCallNotification *>(this), out);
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
    HRESULT OnCallState(int state, int) override
    {
        if (state == CallDisconnected)
            disconnected = true;
        return S_OK;
    }
    HRESULT OnCallPacket(int channel, IPacket *packet) override
    {
        int cls = -1;
        packet->GetClass(&cls);
        uchar *buffer = nullptr;
        uint length = 0;
        packet->GetBuffer(&buffer, &length);
        if (channel != 1 || cls != 16 || length < 27)
            return S_OK;
        QByteArray copy(reinterpret_cast<const char *>(buffer), int(length));
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            Consume(copy);
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this, copy] { Consume(copy); }, Qt::QueuedConnection);
        return S_OK;
    }

    void Consume(const QByteArray &p)
    {
        decoder.Decode(reinterpret_cast<const uchar *>(p.constData()) + 26, zbuint32(p.size() - 26), uchar(p[3]));
    }

    HRESULT OnDisplayChanged(const QSize *size, int, int, int, int, int, int, int) override
    {
        if (size && *size != QSize(kWidth, kHeight))
            std::fprintf(stderr, "viewer: the presenter's screen is %dx%d, the bench expects %dx%d\n", size->width(),
                         size->height(), kWidth, kHeight);
        return S_OK;
    }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnEndOfPresentation() override { return S_OK; }
    // The tile goes into the frame before anything looks at it; the frame is complete only once
    // the last tile of the update is in.
    HRESULT OnTile(int, const QRect *rect, bool last, QImage *image, zbuint32) override
    {
        if (rect && image && !image->isNull()) {
            const QRect area = QRect(rect->topLeft(), image->size()) & m_frame.rect();
            const QImage tile = image->format() == QImage::Format_RGB32 ? *image
                                                                          : image->convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < area.height(); ++y)
                std::memcpy(m_frame.scanLine(area.top() + y) + size_t(area.left()) * 4, tile.constScanLine(y),
                            size_t(area.width()) * 4);
            tracker.Painted(area.x(), area.y(), area.width(), area.height());
        }
        if (last)
            tracker.UpdateDone();
        return S_OK;
    }
    HRESULT OnUnsupportedData() override { return S_OK; }
    HRESULT OnDecodeError(const QString &message) override
    {
        std::fprintf(stderr, "decode error: %s\n", qPrintable(message));
        return S_OK;
    }

    FullFrameZipDecoder decoder;
    e2e::ChangeTracker tracker;
    int incoming = 0;
    bool disconnected = false;

private:
    QImage m_frame;
};

int RunViewer(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SettingsInit();
    std::unique_ptr<NetworkContext> context(MakeContext(QStringLiteral("Viewer")));
    RefPtr<ViewerSide> side(new ViewerSide);
    // The bench's commands; the process ends when the bench closes its side.
    bool inputClosed = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n > 0) {
            side->tracker.Input(buffer, size_t(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            input.setEnabled(false);
            inputClosed = true;
        }
    });
    RefPtr<Listener> listener(new Listener(QStringLiteral("Listener")));
    listener->SetNetworkContext(context.get());
    zbuint32 listenCookie = 0, callCookie = 0;
    RefCountObject::AdviseSink(static_cast<IListener *>(listener.get()), static_cast<IListenerEvents *>(side.get()),
                               IID_IListenerEvents, &listenCookie);
    if (FAILED(listener->Listen(0)))
        return 2;
    std::printf("PORT %d\n", int(listener->GetListeningPort()));
    std::fflush(stdout);
    if (!PumpUntil([&] { return side->incoming > 0 || inputClosed; }, 30000) || inputClosed)
        return 3;
    INetworkCall *accepted = nullptr;
    if (FAILED(listener->AcceptCall(&accepted)) || !accepted)
        return 4;
    RefPtr<Call> call = RefPtr<Call>::adopt(static_cast<Call *>(accepted));
    RefCountObject::AdviseSink(static_cast<INetworkCall *>(call.get()),
                               static_cast<INetworkCallNotification *>(side.get()), IID_INetworkCallNotification,
                               &callCookie);
    std::printf("READY\n");
    std::fflush(stdout);
    PumpUntil([&] { return side->disconnected || inputClosed; }, 24 * 3600 * 1000, 100);
    call->Disconnect();
    RefCountObject::UnadviseSink(static_cast<INetworkCall *>(call.get()), IID_INetworkCallNotification, &callCookie);
    listener->StopListening();
    RefCountObject::UnadviseSink(static_cast<IListener *>(listener.get()), IID_IListenerEvents, &listenCookie);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The peer's viewer process: libvncclient decodes into a frame laid out as our RGB32 one.

char kTrackerTag;

e2e::ChangeTracker *TrackerOf(rfbClient *client)
{
    return static_cast<e2e::ChangeTracker *>(rfbClientGetClientData(client, &kTrackerTag));
}

rfbBool AllocateRfbFrame(rfbClient *client)
{
    std::free(client->frameBuffer);
    client->frameBuffer = nullptr;
    if (client->width != kWidth || client->height != kHeight) {
        std::fprintf(stderr, "rfb-viewer: the server's screen is %dx%d, the bench expects %dx%d\n", client->width,
                     client->height, kWidth, kHeight);
        return FALSE;
    }
    // Zeroed: black, as our viewer's frame starts.
    client->frameBuffer = static_cast<uint8_t *>(std::calloc(size_t(kWidth) * kHeight, 4));
    if (!client->frameBuffer)
        return FALSE;
    TrackerOf(client)->SetFrame(reinterpret_cast<const quint32 *>(client->frameBuffer), kWidth);
    return TRUE;
}

void OnRfbRect(rfbClient *client, int x, int y, int w, int h)
{
    TrackerOf(client)->Painted(x, y, w, h);
}

void OnRfbUpdate(rfbClient *client)
{
    TrackerOf(client)->UpdateDone();
}

// Waits until something accepts on the port: the server may still be starting, and a failed
// rfbInitClient frees its client.
bool WaitForListener(int port, int timeoutMs)
{
    const qint64 deadline = NowNs() + qint64(timeoutMs) * 1000000;
    while (NowNs() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        if (fd >= 0)
            close(fd);
        if (ok)
            return true;
        usleep(100 * 1000);
    }
    return false;
}

int RunRfbViewer(int port, int quality)
{
    e2e::ChangeTracker *tracker = nullptr;
    rfbClient *client = nullptr;
    // What libvncclient has read from the socket but not yet decoded is not counted as read.
    tracker = new e2e::ChangeTracker([&client] {
        const qint64 read = e2e::TcpBytesRead();
        return client ? read - qint64(client->buffered) : read;
    });
    if (!WaitForListener(port, 20000)) {
        std::fprintf(stderr, "rfb-viewer: nothing listens on port %d\n", port);
        return 2;
    }
    rfbEnableClientLogging = FALSE;
    client = rfbGetClient(8, 3, 4);
    // The RGB32 layout of QImage: blue in the lowest byte.
    client->format.redShift = 16;
    client->format.greenShift = 8;
    client->format.blueShift = 0;
    client->appData.encodingsString = "tight zrle copyrect raw";
    client->appData.compressLevel = 2;
    client->appData.qualityLevel = std::clamp(quality, 0, 9);
    client->appData.enableJPEG = TRUE;
    client->appData.useRemoteCursor = TRUE;
    client->MallocFrameBuffer = AllocateRfbFrame;
    client->GotFrameBufferUpdate = OnRfbRect;
    client->FinishedFrameBufferUpdate = OnRfbUpdate;
    std::free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    rfbClientSetClientData(client, &kTrackerTag, tracker);
    if (!rfbInitClient(client, nullptr, nullptr)) { // frees the client when it fails
        std::fprintf(stderr, "rfb-viewer: the RFB handshake failed\n");
        return 3;
    }
    // TigerVNC paints the cursor into the picture while the pointer is somewhere else than
    // where this viewer last put it; a viewer whose pointer rests where the X pointer is gets
    // the cursor as a shape only, as our viewer does.
    SendPointerEvent(client, kWidth - 1, kHeight - 1, 0);
    std::printf("READY\n");
    std::fflush(stdout);
    int rc = 0;
    for (;;) {
        pollfd fds[2] = {{client->sock, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Bytes that libvncclient has buffered are not visible to poll.
        if (poll(fds, 2, client->buffered ? 0 : 1000) < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            char buffer[4096];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n == 0 || (n < 0 && errno != EINTR))
                break; // the bench is done
            if (n > 0)
                tracker->Input(buffer, size_t(n));
        }
        if (client->buffered || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!HandleRFBServerMessage(client)) {
                std::fprintf(stderr, "rfb-viewer: the server closed the connection or sent what cannot be read\n");
                rc = 4;
                break;
            }
        }
    }
    std::free(client->frameBuffer);
    client->frameBuffer = nullptr;
    rfbClientCleanup(client);
    client = nullptr;
    delete tracker;
    return rc;
}

// ---------------------------------------------------------------------------------------------
// Presenter process: a capture thread sharing the display over a direct call.

using QuietHub = CaptureEventIgnorer;

int RunPresenter(int argc, char **argv, int port, int quality)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    SettingsInit();
    std::unique_ptr<NetworkContext> context(MakeContext(QStringLiteral("Presenter")));
    RefPtr<CallStateWatch> watch(new CallStateWatch);
    RefPtr<Call> call(new Call(QStringLiteral("Call")));
    call->SetNetworkContext(context.get());
    context->GetLocalEndpoint()->SetCallId(zbuid());
    call->SetLocalEndpoint(*context->GetLocalEndpoint());
    call->SetHostName(QStringLiteral("127.0.0.1"));
    call->SetPort(zbuint16(port));
    call->SetEncryptionRequested(false);
    zbuint32 cookie = 0;
    RefCountObject::AdviseSink(static_cast<INetworkCall *>(call.get()),
                               static_cast<INetworkCallNotification *>(watch.get()), IID_INetworkCallNotification,
                               &cookie);
    if (FAILED(call->Connect()))
        return 2;
    if (!PumpUntil([&] { return watch->state == CallEstablished; }, 20000)) {
        std::fprintf(stderr, "presenter: call not established (state %d)\n", watch->state);
        return 3;
    }
    QuietHub hub;
    auto *thread = new CaptureThread(QStringLiteral("bench"));
    thread->AddRef();
    thread->SetUseQep(true);
    thread->SetQualityMask(15);
    thread->SetQuality(quality);
    thread->SetEventSink(&hub);
    thread->SetNetworkContext(context.get());
    thread->SetCall(static_cast<INetworkCall *>(call.get()));
    if (FAILED(thread->StartCapture())) {
        std::fprintf(stderr, "presenter: capture did not start\n");
        return 4;
    }
    std::fprintf(stderr, "presenter: sharing\n");
    // Looked at once a second only: the idle measurement counts this process's wake-ups.
    PumpUntil([&] { return watch->state != CallEstablished; }, 24 * 3600 * 1000, 1000);
    thread->Uninitialize();
    thread->Release();
    RefCountObject::UnadviseSink(static_cast<INetworkCall *>(call.get()), IID_INetworkCallNotification, &cookie);
    call->Disconnect();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The content: a borderless window over the screen, painted from an image the script changes.

class ContentWindow : public QWidget
{
public:
    ContentWindow() : m_image(kWidth, kHeight, QImage::Format_RGB32)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, kWidth, kHeight);
        m_image.fill(Qt::black);
    }
    QImage &Image() { return m_image; }
    // Paints the marker of change n into the image; the screen still shows the old one.
    void Mark(int n) { QPainter(&m_image).fillRect(0, 0, kMarker, kMarker, MarkerColor(n)); }
    // Puts the image on the screen and waits until the X server has it; returns that time.
    qint64 Present()
    {
        repaint();
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            XSync(x11->display(), False);
        return NowNs();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

// One channel of a plasma fractal (diamond-square midpoint displacement) over a square grid of
// 2^11 + 1 points, scaled to 0..255. Each halving of the step keeps 55 % of the displacement,
// which gives the detail at every scale that photographs have.
std::vector<float> PlasmaChannel(std::mt19937 &random)
{
    constexpr int n = 2049;
    std::vector<float> h(size_t(n) * n, 0.f);
    auto at = [&](int x, int y) -> float & { return h[size_t(y) * n + size_t(x)]; };
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    at(0, 0) = unit(random);
    at(n - 1, 0) = unit(random);
    at(0, n - 1) = unit(random);
    at(n - 1, n - 1) = unit(random);
    float amplitude = 1.f;
    for (int step = n - 1; step > 1; step /= 2) {
        const int half = step / 2;
        for (int y = half; y < n; y += step)
            for (int x = half; x < n; x += step)
                at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half)
                            + at(x + half, y + half)) / 4.f + amplitude * unit(random);
        for (int y = 0; y < n; y += half)
            for (int x = (y / half) % 2 ? 0 : half; x < n; x += step) {
                float sum = 0;
                int count = 0;
                if (x >= half) { sum += at(x - half, y); ++count; }
                if (x + half < n) { sum += at(x + half, y); ++count; }
                if (y >= half) { sum += at(x, y - half); ++count; }
                if (y + half < n) { sum += at(x, y + half); ++count; }
                at(x, y) = sum / float(count) + amplitude * unit(random);
            }
        amplitude *= 0.55f;
    }
    const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
    const float low = *lo, scale = 255.f / std::max(1e-6f, *hi - *lo);
    for (float &v : h)
        v = (v - low) * scale;
    return h;
}

// A photograph-like picture: three plasma channels and a little sensor grain.
QImage PlasmaPhoto(int seed)
{
    std::mt19937 random(quint32(4242 + seed * 7919));
    const std::vector<float> r = PlasmaChannel(random), g = PlasmaChannel(random), b = PlasmaChannel(random);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::uniform_int_distribution<int> grain(-3, 3);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // Past the fractal's 2049 points (a 4K screen) the picture repeats.
            const size_t i = size_t(y % 2049) * 2049 + size_t(x % 2049);
            line[x] = qRgb(std::clamp(int(r[i]) + grain(random), 0, 255), std::clamp(int(g[i]) + grain(random), 0, 255),
                           std::clamp(int(b[i]) + grain(random), 0, 255));
        }
    }
    return image;
}

QString TextLine(int n)
{
    static const char *words[] = {"int", "return", "buffer", "for", "while", "const", "auto", "tile", "frame",
                                  "encode", "std::vector", "if", "else", "size", "capture", "0x3f", "=", "+=",
                                  "();", "{", "}", "// note", "width", "height"};
    QString s = QStringLiteral("%1  ").arg(n, 4);
    quint32 seed = quint32(n) * 2654435761u;
    for (int i = 0; i < 12; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += QLatin1String(words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))]);
        s += QLatin1Char(' ');
    }
    return s;
}

struct Scenario
{
    QString name;
    int steps = 0;
    int spacingMs = 0;
    std::function<void(QImage &, int step)> draw;
    std::function<void(QImage &)> prepare;
};

std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> out;
    const QFont font(QStringLiteral("monospace"), 12);
    // Typing: a burst of a few characters per step into a terminal, new line when full.
    out.push_back({QStringLiteral("typing"), 40, 150,
                   [font](QImage &img, int step) {
                       QPainter p(&img);
                       p.setFont(font);
                       p.setPen(QColor(0xD0, 0xD0, 0xD0));
                       const int chars = 6, perLine = 60, lineHeight = 20;
                       const int pos = step * chars;
                       const int line = pos / perLine, col = pos % perLine;
                       const QString text = TextLine(line).left(perLine).leftJustified(perLine);
                       const QFontMetrics fm(font);
                       const int cw = fm.horizontalAdvance(QLatin1Char('M'));
                       const int x0 = 200 + col * cw, y0 = 200 + line * lineHeight;
                       p.fillRect(x0, y0, cw * (chars + 1), lineHeight, QColor(0x10, 0x10, 0x10));
                       p.drawText(QRect(x0, y0, cw * chars, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                  text.mid(col, chars));
                       p.fillRect(x0 + cw * chars, y0 + 2, cw, lineHeight - 4, QColor(0xD0, 0xD0, 0xD0)); // cursor
                   },
                   [](QImage &img) {
                       img.fill(QColor(0x30, 0x30, 0x30));
                       QPainter(&img).fillRect(180, 180, 1300, 700, QColor(0x10, 0x10, 0x10));
                   }});
    // Scrolling: a page of text moving up three lines per step.
    out.push_back({QStringLiteral("scrolling"), 30, 200,
                   [font](QImage &img, int step) {
                       QPainter p(&img);
                       p.fillRect(img.rect(), Qt::white);
                       p.setFont(font);
                       p.setPen(Qt::black);
                       const int lineHeight = 20;
                       for (int i = 0; i < kHeight / lineHeight; ++i)
                           p.drawText(QPoint(80, 40 + i * lineHeight), TextLine(step * 3 + i) + TextLine(step * 3 + i + 500));
                   },
                   [](QImage &img) { img.fill(Qt::white); }});
    // Pictures: two generated photo-like full-screen images in turn. Two seconds apart, so that
    // both sides can finish each one before the next.
    auto photos = std::make_shared<std::vector<QImage>>();
    photos->push_back(GeneratedPicture(kWidth, kHeight, 0));
    photos->push_back(GeneratedPicture(kWidth, kHeight, 1));
    out.push_back({QStringLiteral("picture"), 8, 2000,
                   [photos](QImage &img, int step) { img = (*photos)[size_t(step % 2)].copy(); },
                   [](QImage &img) { img.fill(Qt::gray); }});
    // Photographs: eight different full-screen plasma fractals, none shown twice.
    auto plasmas = std::make_shared<std::vector<QImage>>();
    for (int i = 0; i < 8; ++i)
        plasmas->push_back(PlasmaPhoto(i));
    out.push_back({QStringLiteral("photo"), 8, 2000,
                   [plasmas](QImage &img, int step) { img = (*plasmas)[size_t(step) % plasmas->size()].copy(); },
                   [](QImage &img) { img.fill(Qt::gray); }});
    // A window of 800x600 whose picture changes 12 times a second (a video, an animation): how
    // many distinct pictures a second reach the viewer.
    out.push_back({QStringLiteral("window"), 36, 83,
                   [plasmas](QImage &img, int step) {
                       const QImage &from = (*plasmas)[size_t(step) % plasmas->size()];
                       const QRect area(560, 240, 800, 600);
                       QPainter(&img).drawImage(area.topLeft(), from, area);
                   },
                   [](QImage &img) { img.fill(QColor(0x30, 0x30, 0x50)); }});
    return out;
}

// ---------------------------------------------------------------------------------------------
// The bench's side of a receiver process (e2e_receiver.h has the protocol).

struct ChangeRecord
{
    qint64 t = 0;             // when the screen changed
    qint64 bytesBefore = -1;  // what the receiver had read just before
    qint64 shownAt = 0, shownBytes = 0;
    double shownPsnr = -1;
    qint64 settledAt = 0, settledBytes = 0;
    double settledPsnr = -1;
    bool settledShown = false;
};

class Receiver
{
public:
    QProcess process;
    bool ready = false;
    int port = 0;
    std::map<int, ChangeRecord> records; // by marker
    std::vector<qint64> updates;         // completion times

    void Poll()
    {
        m_pending += process.readAllStandardOutput();
        int nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> f = m_pending.left(nl).trimmed().split(' ');
            m_pending.remove(0, nl + 1);
            const QByteArray &kind = f.value(0);
            if (kind == "PORT") {
                port = f.value(1).toInt();
            } else if (kind == "READY") {
                ready = true;
            } else if (kind == "UPDATE" && f.size() >= 3) {
                updates.push_back(f[1].toLongLong());
            } else if (kind == "PREPARED" && f.size() >= 3) {
                m_prepared = f[1].toInt();
                m_preparedOk = f[2].toInt() == 0;
            } else if (kind == "EXPECTED" && f.size() >= 3) {
                records[f[1].toInt()].bytesBefore = f[2] == "fail" ? -2 : f[2].toLongLong();
            } else if (kind == "SHOWN" && f.size() >= 5) {
                ChangeRecord &r = records[f[1].toInt()];
                r.shownAt = f[2].toLongLong();
                r.shownBytes = f[3].toLongLong();
                r.shownPsnr = f[4].toDouble();
            } else if (kind == "SETTLED" && f.size() >= 6) {
                ChangeRecord &r = records[f[1].toInt()];
                r.settledAt = f[2].toLongLong();
                r.settledBytes = f[3].toLongLong();
                r.settledPsnr = f[4].toDouble();
                r.settledShown = f[5].toInt() != 0;
            }
        }
    }

    // Hands the receiver the picture of change marker (in file) and waits until it has it.
    bool Prepare(int marker, const QString &file)
    {
        m_prepared = -1;
        process.write(QStringLiteral("PREPARE %1 %2\n").arg(marker).arg(file).toLocal8Bit());
        return PumpUntil([&] { Poll(); return m_prepared == marker; }, 20000) && m_preparedOk;
    }

    // Tells the receiver that the screen changes now and waits until it knows.
    bool Expect(int marker)
    {
        process.write(QStringLiteral("EXPECT %1\n").arg(marker).toLocal8Bit());
        return PumpUntil([&] { Poll(); return records[marker].bytesBefore != -1; }, 20000)
            && records[marker].bytesBefore >= 0;
    }

    bool Settle(int marker)
    {
        process.write("SETTLE\n");
        return PumpUntil([&] { Poll(); return records[marker].settledAt > 0; }, 20000);
    }

private:
    QByteArray m_pending;
    int m_prepared = -1;
    bool m_preparedOk = false;
};

// Changes the screen to the window's image with marker n, at time due (now when 0): the receiver
// gets the picture first. Returns the time of the change, 0 when the receiver did not take it.
qint64 Change(ContentWindow &window, Receiver &rx, const QString &file, int n, qint64 due = 0)
{
    window.Mark(n);
    QFile out(file);
    const QImage &image = window.Image();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()) != image.sizeInBytes())
        return 0;
    out.close();
    if (!rx.Prepare(n, file))
        return 0;
    if (due)
        PumpUntil([&] { return NowNs() >= due; }, 60000, 1);
    if (!rx.Expect(n))
        return 0;
    const qint64 t = window.Present();
    rx.records[n].t = t;
    return t;
}

struct StepResult
{
    double latencyMs = -1;
    qint64 toShown = -1, untilNext = -1;
    double settledPsnr = -1; // -1 when the change had not been shown by then
};

struct Result
{
    QString scenario, side;
    double cpu = 0;
    qint64 bytes = 0, toShown = 0;
    int updates = 0, shown = 0, changes = 0;
    int updatesDuring = 0; // while the changes came: from the first until one spacing after the last
    double medianMs = -1, maxMs = -1;
    double shownPsnr = -1;
    double settledPsnr = -1, settledMin = -1;
    int settledCount = 0;
    long long rssBeforeKib = -1, rssMaxKib = -1; // the presenter's, before the first change and at most after
    std::vector<StepResult> steps;
};

double Mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? -1 : sum / double(v.size());
}

Result Measure(const QString &sideName, const Scenario &s, ContentWindow &window, Receiver &rx, qint64 pid,
               const QString &file, int &marker)
{
    Result res;
    res.scenario = s.name;
    res.side = sideName;
    res.changes = s.steps;
    s.prepare(window.Image());
    if (!Change(window, rx, file, ++marker)) {
        std::fprintf(stderr, "%s/%s: the receiver did not take the picture\n", qPrintable(sideName), qPrintable(s.name));
        return res;
    }
    // Let the new background settle on both sides before measuring.
    PumpUntil([&] { rx.Poll(); return false; }, 2500, 20);
    const int first = marker + 1;
    const double cpu0 = CpuSeconds(pid);
    res.rssBeforeKib = res.rssMaxKib = ResidentKib(pid);
    const auto sampleRss = [&] { res.rssMaxKib = std::max(res.rssMaxKib, ResidentKib(pid)); };
    // The timetable starts a little ahead, so that the first change is on time as well.
    const qint64 start = NowNs() + 50000000LL;
    for (int i = 0; i < s.steps; ++i) {
        s.draw(window.Image(), i);
        if (!Change(window, rx, file, ++marker, start + qint64(i) * s.spacingMs * 1000000LL)) {
            std::fprintf(stderr, "%s/%s: the receiver did not take the picture\n", qPrintable(sideName),
                         qPrintable(s.name));
            return res;
        }
        rx.Poll();
        sampleRss();
    }
    const int last = marker;
    const qint64 lastAt = rx.records[last].t;
    PumpUntil([&] {
        rx.Poll();
        sampleRss();
        const qint64 now = NowNs();
        const qint64 shownAt = rx.records[last].shownAt;
        return now > lastAt + 12000000000LL || (now > lastAt + 3000000000LL && shownAt > 0 && now > shownAt + 200000000LL);
    }, 15000, 20);
    if (!rx.Settle(last))
        std::fprintf(stderr, "%s/%s: the receiver did not settle\n", qPrintable(sideName), qPrintable(s.name));
    const double cpu1 = CpuSeconds(pid);
    rx.Poll();

    const ChangeRecord &firstRecord = rx.records[first];
    const ChangeRecord &lastRecord = rx.records[last];
    const qint64 end = lastRecord.settledAt;
    res.cpu = cpu1 - cpu0;
    res.bytes = lastRecord.settledBytes - firstRecord.bytesBefore;
    const qint64 changesEnd = lastRecord.t + qint64(s.spacingMs) * 1000000LL;
    for (qint64 t : rx.updates) {
        if (t > firstRecord.t && t <= end)
            ++res.updates;
        if (t > firstRecord.t && t <= changesEnd)
            ++res.updatesDuring;
    }
    std::vector<double> latencies, shownPsnr, settledPsnr;
    for (int m = first; m <= last; ++m) {
        const ChangeRecord &r = rx.records[m];
        const ChangeRecord &previous = rx.records[m - 1];
        StepResult step;
        const ChangeRecord &next = m < last ? rx.records[m + 1] : r;
        step.untilNext = (m < last ? next.bytesBefore : r.settledBytes) - r.bytesBefore;
        if (r.shownAt > 0 && r.shownAt <= end) {
            // A change can be on the receiver's screen already: a picture that comes back.
            step.latencyMs = std::max(0.0, double(r.shownAt - r.t) / 1e6);
            // Bytes after the change, and after the previous change was shown, up to this one.
            const qint64 from = std::max(r.bytesBefore, previous.shownAt > 0 ? previous.shownBytes : 0);
            step.toShown = std::max<qint64>(0, r.shownBytes - from);
            res.toShown += step.toShown;
            latencies.push_back(step.latencyMs);
            ++res.shown;
            if (r.shownPsnr >= 0)
                shownPsnr.push_back(r.shownPsnr);
        }
        if (r.settledShown) {
            step.settledPsnr = r.settledPsnr;
            settledPsnr.push_back(r.settledPsnr);
        }
        res.steps.push_back(step);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        res.medianMs = latencies[latencies.size() / 2];
        res.maxMs = latencies.back();
    }
    res.shownPsnr = Mean(shownPsnr);
    res.settledPsnr = Mean(settledPsnr);
    res.settledCount = int(settledPsnr.size());
    if (!settledPsnr.empty())
        res.settledMin = *std::min_element(settledPsnr.begin(), settledPsnr.end());
    // The timetable slips where preparing a change takes longer than its spacing (a 4K screen).
    const double changesPerSecond = last > first ? double(last - first) * 1e9 / double(lastRecord.t - firstRecord.t) : 0;
    std::fprintf(stderr, "%s/%s: cpu %.2f s, %lld bytes (%lld until shown), %d updates, median %.0f ms, max %.0f ms "
                         "(%d/%d shown), %.1f dB when shown, %.1f dB settled (%d), %.1f changes a second, "
                         "presenter %lld/%lld MB resident\n",
                 qPrintable(sideName), qPrintable(s.name), res.cpu, (long long)res.bytes, (long long)res.toShown,
                 res.updates, res.medianMs, res.maxMs, res.shown, res.changes, res.shownPsnr, res.settledPsnr,
                 res.settledCount, changesPerSecond, res.rssBeforeKib / 1024, res.rssMaxKib / 1024);
    return res;
}

// Ends a process: a receiver when its input closes, anything else on SIGTERM.
void Stop(QProcess &p, bool receiver = false)
{
    if (p.state() == QProcess::NotRunning)
        return;
    if (receiver) {
        p.closeWriteChannel();
        if (p.waitForFinished(3000))
            return;
    }
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

// Starts Xvfb with -displayfd; the display number, or -1. *pid receives its process id.
int StartXvfb(pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM); // no stray server when the bench dies
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    *pid = child;
    std::string text;
    char c;
    // Xvfb writes the number and a newline once it accepts clients.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        text += c;
    close(fds[0]);
    return text.empty() ? -1 : std::atoi(text.c_str());
}

// An unused loopback port: the system's choice for a listen that is closed again.
int FreePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = server.serverPort();
    server.close();
    return port;
}

QString Db(double db)
{
    return db < 0 ? QStringLiteral("-") : QString::number(db, 'f', 1);
}

void PrintResults(const std::vector<Scenario> &scenarios, const std::vector<Result> &results, bool perChange)
{
    std::printf("\n%-9s %-4s %6s %11s %11s %7s %6s %6s %9s %7s %8s %-16s %s\n", "scenario", "side", "cpu-s",
                "wire-bytes", "to-shown", "updates", "upd/s", "shown", "median-ms", "max-ms", "shown-dB", "settled-dB",
                "rss-MB");
    for (const Scenario &s : scenarios)
        for (const Result &r : results) {
            if (r.scenario != s.name)
                continue;
            const QString settled = r.settledCount
                ? QStringLiteral("%1/%2 (%3)").arg(Db(r.settledPsnr), Db(r.settledMin)).arg(r.settledCount)
                : QStringLiteral("- (0)");
            // Updates a second while the changes come.
            const double perSecond = double(r.updatesDuring) * 1000.0 / double(std::max(1, s.steps * s.spacingMs));
            // The presenter's resident memory before the first change, and at most while the
            // changes came and were shown.
            const QString rss = QStringLiteral("%1/%2").arg(r.rssBeforeKib / 1024).arg(r.rssMaxKib / 1024);
            std::printf("%-9s %-4s %6.2f %11lld %11lld %7d %6.1f %3d/%-2d %9.0f %7.0f %8s %-16s %s\n",
                        qPrintable(r.scenario), qPrintable(r.side), r.cpu, (long long)r.bytes, (long long)r.toShown,
                        r.updates, perSecond, r.shown, r.changes, r.medianMs, r.maxMs, qPrintable(Db(r.shownPsnr)),
                        qPrintable(settled), qPrintable(rss));
        }
    if (!perChange)
        return;
    // One row per change, ours next to the peer's.
    std::printf("\n%-9s %4s %9s %9s %11s %11s %11s %11s %8s %8s\n", "scenario", "step", "ours-ms", "peer-ms",
                "ours-shown", "peer-shown", "ours-next", "peer-next", "ours-dB", "peer-dB");
    for (const Scenario &s : scenarios) {
        const Result *ours = nullptr, *peer = nullptr;
        for (const Result &r : results)
            if (r.scenario == s.name)
                (r.side == QLatin1String("ours") ? ours : peer) = &r;
        for (int i = 0; i < s.steps; ++i) {
            const StepResult none;
            const StepResult &o = ours && size_t(i) < ours->steps.size() ? ours->steps[size_t(i)] : none;
            const StepResult &p = peer && size_t(i) < peer->steps.size() ? peer->steps[size_t(i)] : none;
            std::printf("%-9s %4d %9.0f %9.0f %11lld %11lld %11lld %11lld %8s %8s\n", qPrintable(s.name), i + 1,
                        o.latencyMs, p.latencyMs, (long long)o.toShown, (long long)p.toShown, (long long)o.untilNext,
                        (long long)p.untilNext, qPrintable(Db(o.settledPsnr)), qPrintable(Db(p.settledPsnr)));
        }
    }
}

int RunBench(int argc, char **argv)
{
    QString only;
    QStringList chosen;
    bool perChange = false;
    int peerQuality = 8;
    int quality = CaptureConfig::kQualityHigh;
    int idleMs = 30000;
    int linkKbit = 0, linkDelayMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--peer-quality") && i + 1 < argc)
            peerQuality = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc)
            idleMs = std::max(0, std::atoi(argv[++i])) * 1000;
        else if (!std::strcmp(argv[i], "--link") && i + 1 < argc) {
            const QStringList link = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(':'));
            linkKbit = link.value(0).toInt();
            linkDelayMs = link.value(1).toInt();
        } else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            // The receivers and the presenter read it from the environment they inherit.
            qputenv("BENCH_E2E_SIZE", argv[++i]);
            e2e::SizeFromEnvironment();
        }
        else if (!std::strcmp(argv[i], "--per-change"))
            perChange = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--scenarios") && i + 1 < argc)
            chosen = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
    }
    pid_t xvfb = 0;
    const int display = StartXvfb(&xvfb);
    if (display < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QByteArray displayName = ":" + QByteArray::number(display);
    qputenv("DISPLAY", displayName);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    int rc = 0;
    {
        QApplication app(argc, argv);
        ContentWindow window;
        window.show();
        // The pointer rests in the bottom-right corner, where the peer's viewer says its pointer
        // is too (see RunRfbViewer).
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            XWarpPointer(x11->display(), None, DefaultRootWindow(x11->display()), 0, 0, 0, 0, kWidth - 1, kHeight - 1);
            XSync(x11->display(), False);
        }
        PumpUntil([] { return false; }, 500, 20);
        std::fprintf(stderr, "generating the pictures\n");
        std::vector<Scenario> scenarios = Scenarios();
        if (!chosen.isEmpty())
            scenarios.erase(std::remove_if(scenarios.begin(), scenarios.end(),
                                           [&](const Scenario &s) { return !chosen.contains(s.name); }),
                            scenarios.end());
        std::vector<Result> results;
        QStringList idle;
        int marker = 0;
        const QString self = QCoreApplication::applicationFilePath();
        // The pictures handed to the receivers: in memory where the system has a tmpfs for it.
        QTemporaryDir pictures(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                   ? QStringLiteral("/dev/shm/bench_e2e-XXXXXX")
                                   : QDir::temp().filePath(QStringLiteral("bench_e2e-XXXXXX")));
        const QString file = pictures.filePath(QStringLiteral("picture.raw"));

        // Runs every scenario against one receiver, once the first change has reached it.
        const auto runSide = [&](const QString &side, Receiver &rx, qint64 pid) {
            const int n = ++marker;
            if (!Change(window, rx, file, n)
                || !PumpUntil([&] { rx.Poll(); return rx.records[n].shownAt > 0; }, 30000, 10)) {
                std::fprintf(stderr, "%s: the first change did not reach the receiver\n", qPrintable(side));
                rc = 1;
                return;
            }
            for (const Scenario &s : scenarios)
                results.push_back(Measure(side, s, window, rx, pid, file, marker));
            // An idle shared screen: nothing changes for kIdleMs.
            const int kIdleMs = idleMs;
            if (kIdleMs <= 0)
                return;
            PumpUntil([&] { rx.Poll(); return false; }, 2000, 20);
            const double cpu0 = CpuSeconds(pid);
            const long long wake0 = Wakeups(pid);
            PumpUntil([&] { rx.Poll(); return false; }, kIdleMs, 100);
            idle.push_back(QStringLiteral("%1 idle %2 s: cpu %3 s (%4 %), %5 wake-ups a second")
                               .arg(side)
                               .arg(kIdleMs / 1000)
                               .arg(CpuSeconds(pid) - cpu0, 0, 'f', 3)
                               .arg((CpuSeconds(pid) - cpu0) * 100000.0 / kIdleMs, 0, 'f', 2)
                               .arg(double(Wakeups(pid) - wake0) * 1000.0 / kIdleMs, 0, 'f', 1));
        };

        if (only.isEmpty() || only == QLatin1String("ours")) {
            Receiver viewer;
            viewer.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            viewer.process.start(self, {QStringLiteral("--viewer")});
            PumpUntil([&] { viewer.Poll(); return viewer.port > 0; }, 10000);
            // The presenter calls the viewer directly, or through the shaped link.
            std::unique_ptr<e2e::ShapedLink> link;
            if (linkKbit > 0 && viewer.port > 0)
                link = std::make_unique<e2e::ShapedLink>(viewer.port, linkKbit, linkDelayMs);
            QProcess presenter;
            presenter.setProcessChannelMode(QProcess::ForwardedChannels);
            presenter.start(self, {QStringLiteral("--presenter"), QString::number(link ? link->Port() : viewer.port),
                                   QString::number(quality)});
            if (viewer.port <= 0 || !PumpUntil([&] { viewer.Poll(); return viewer.ready; }, 30000)) {
                std::fprintf(stderr, "ours: the call did not come through\n");
                rc = 1;
            } else {
                runSide(QStringLiteral("ours"), viewer, presenter.processId());
            }
            Stop(presenter);
            Stop(viewer.process, true);
        }

        if (only.isEmpty() || only == QLatin1String("peer")) {
            QProcess server;
            server.setProcessChannelMode(QProcess::MergedChannels);
            server.setStandardOutputFile(QProcess::nullDevice());
            const int port = FreePort();
            server.start(QStringLiteral("X0tigervnc"),
                         {QStringLiteral("-display"), QString::fromLatin1(displayName), QStringLiteral("-SecurityTypes"),
                          QStringLiteral("None"), QStringLiteral("-rfbport"), QString::number(port),
                          QStringLiteral("-localhost"), QStringLiteral("-AlwaysShared")});
            Receiver client;
            client.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (!server.waitForStarted(5000)) {
                std::fprintf(stderr, "peer: X0tigervnc did not start\n");
                rc = 1;
            } else {
                // The viewer connects directly, or through the shaped link once the server listens.
                std::unique_ptr<e2e::ShapedLink> link;
                if (linkKbit > 0 && WaitForListener(port, 20000))
                    link = std::make_unique<e2e::ShapedLink>(port, linkKbit, linkDelayMs);
                client.process.start(self, {QStringLiteral("--rfb-viewer"), QString::number(link ? link->Port() : port),
                                            QString::number(peerQuality)});
                if (!PumpUntil([&] { client.Poll(); return client.ready; }, 30000)) {
                    std::fprintf(stderr, "peer: the viewer did not connect\n");
                    rc = 1;
                } else {
                    runSide(QStringLiteral("peer"), client, server.processId());
                }
                Stop(client.process, true);
            }
            Stop(client.process, true);
            Stop(server);
        }

        PrintResults(scenarios, results, perChange);
        std::printf("\n");
        for (const QString &line : idle)
            std::printf("%s\n", qPrintable(line));
        std::printf("\nours: CaptureThread, quality %d (High), palette codec on, JPEG for many-coloured tiles\n",
                    quality);
        std::printf("peer: X0tigervnc, Tight encoding, JPEG quality level %d, compress level 2\n", peerQuality);
        std::printf("screen %dx%d", kWidth, kHeight);
        if (linkKbit > 0)
            std::printf("; both sides through a shaped link of %d kbit/s with %d ms each way", linkKbit, linkDelayMs);
        std::printf("\n");
        std::fflush(stdout);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    e2e::SizeFromEnvironment();
    if (argc >= 2 && !std::strcmp(argv[1], "--viewer"))
        return RunViewer(argc, argv);
    if (argc >= 3 && !std::strcmp(argv[1], "--rfb-viewer"))
        return RunRfbViewer(std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 8);
    if (argc >= 3 && !std::strcmp(argv[1], "--presenter"))
        return RunPresenter(argc, argv, std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 8);
    return RunBench(argc, argv);
}
