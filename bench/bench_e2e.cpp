// End-to-end screen sharing, our presenter -> viewer against TigerVNC's scraping server
// (X0tigervnc from the Debian package tigervnc-scraping-server; /usr/bin/x0vncserver is a Perl
// wrapper around it, so the bench starts the server binary itself to read its CPU time).
//
// Not a Google Benchmark and not run in CI (only built). To run it (about 75 s):
//
//     cmake --build <build> --target bench_e2e        # a Release build, for meaningful CPU times
//     <build>/bench/bench_e2e [--only ours|peer] [--peer-quality 0..9] [--scripts <dir>] [--verbose]
//
// or scripts/bench_e2e.sh [<build>]. Needs Xvfb, X0tigervnc and python3 on the PATH. --scripts
// defaults to the scripts folder of the source tree this binary was built from (for
// scripts/rfb_client.py); --verbose has the RFB client log every update's size and encodings.
//
// What it does: starts its own Xvfb (-displayfd, 1920x1080x24) and shows a borderless window
// over the whole screen in which it plays three scenarios: typing into a terminal-like window
// (6 characters every 150 ms, 40 steps), scrolling a page of text (3 lines every 200 ms, 30
// steps) and swapping two photo-like full-screen pictures (every 1000 ms, 8 steps). Every
// change also repaints a 64x64 marker square at the top-left corner in a colour that encodes
// the change's number, so a receiver can tell which change a repaint shows.
//
//  - ours: the presenter (this binary, --presenter) runs a CaptureThread (quality High, palette
//    codec on: the product's own pacing and tile budget) over a direct call to the viewer (this
//    binary, --viewer), which accepts the call on loopback, decodes with FullFrameZipDecoder
//    and prints one line per completed frame: completion time, bytes received so far (the data
//    channel's packets, packet headers included, transport framing not) and the change number
//    that the decoded marker pixel shows. It also keeps its frames of the picture scenario for
//    a PSNR check against the pictures shown.
//  - peer: X0tigervnc -SecurityTypes None -localhost on a free loopback port and
//    scripts/rfb_client.py, a minimal RFB 3.8 client (Tight, JPEG quality level 8 unless told,
//    compress level 2; ZRLE, CopyRect and Raw also offered, the server picked Tight for every
//    rectangle), which prints one line per completed FramebufferUpdate: start and end time,
//    socket bytes received so far and whether one of its rectangles covers the marker square.
//    It walks every rectangle but decodes no pixels; it keeps the JPEG rectangles of the
//    updates that show the picture changes, which the bench decodes for the same PSNR check.
//
// Columns, for each scenario and side, over the same window (from the first change to 3 s
// after the last one, longer while the last change has not arrived, up to 12 s):
//  cpu-s         utime+stime of the presenter process (/proc/<pid>/stat): our presenter, or
//                X0tigervnc.
//  wire-bytes    everything the receiver got.
//  change-bytes  the part in repaints that showed a new change; repaints counts them. The
//                difference on the peer is its lossless refresh of areas it sent as JPEG,
//                which it streams whenever the screen is still.
//  median/max-ms latency from a change (painted and XSync'ed) to the end of the repaint that
//                shows it. Ours: the first completed frame whose decoded marker shows that
//                change or a later one (exact). Peer: the first update that starts after the
//                change and covers the marker square (changes are spaced far beyond the
//                peer's latency, so this does not pick an older change's update).
//  shown         changes that reached the receiver within the window.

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
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ZB;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kMarker = 64;

qint64 NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The marker colour of change n (0..255) and back; tolerant of small codec errors.
QColor MarkerColor(int n)
{
    return QColor(n & 0xFF, 255 - (n & 0xFF), 0x55);
}
int MarkerIndex(int r, int g, int b)
{
    if (std::abs(r + g - 255) > 6 || std::abs(b - 0x55) > 6)
        return -1;
    return r;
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

// Runs the event loop for ms.
void Pump(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    PumpUntil([&] { return elapsed.elapsed() >= ms; }, ms + 1000);
}

// utime + stime of a process, seconds; -1 when it cannot be read.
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
// Viewer process: accepts the call, decodes, prints "FRAME <t_ns> <bytes> <marker>".

class ViewerSide : public RefCountObject, public INetworkCallNotification, public IListenerEvents,
                   public IRemoteDrawEvent, public IDecoderError
{
public:
    ViewerSide() : RefCountObject(QStringLiteral("BenchViewer")), decoder(this, this, QStringLiteral("viewer")) {}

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
        bytes += p.size();
        decoder.Decode(reinterpret_cast<const uchar *>(p.constData()) + 26, zbuint32(p.size() - 26), uchar(p[3]));
    }

    HRESULT OnDisplayChanged(const QSize *, int, int, int, int, int, int, int) override { return S_OK; }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnEndOfPresentation() override { return S_OK; }
    HRESULT OnTile(int, const QRect *, bool last, QImage *, zbuint32) override
    {
        if (!last)
            return S_OK;
        int marker = -1;
        const uchar *frame = decoder.GetFrame();
        if (frame && decoder.GetFrameWidth() > 10 && decoder.GetFrameHeight() > 10) {
            const uchar *px = frame + (size_t(10) * size_t(decoder.GetFrameWidth()) + 10) * 3;
            marker = MarkerIndex(px[2], px[1], px[0]);
        }
        const qint64 now = NowNs();
        if (!dumpDir.isEmpty() && marker >= dumpFrom && marker != lastDumped && frame) {
            // The decoded frame as raw BGR rows, for the picture-quality check of the bench.
            QFile out(QDir(dumpDir).filePath(QStringLiteral("frame-%1.raw").arg(marker)));
            if (out.open(QIODevice::WriteOnly))
                out.write(reinterpret_cast<const char *>(frame),
                          qint64(decoder.GetFrameWidth()) * decoder.GetFrameHeight() * 3);
            lastDumped = marker;
        }
        std::printf("FRAME %lld %lld %d\n", (long long)now, (long long)bytes, marker);
        std::fflush(stdout);
        return S_OK;
    }
    HRESULT OnUnsupportedData() override { return S_OK; }
    HRESULT OnDecodeError(const QString &message) override
    {
        std::fprintf(stderr, "decode error: %s\n", qPrintable(message));
        return S_OK;
    }

    FullFrameZipDecoder decoder;
    qint64 bytes = 0;
    QString dumpDir;
    int dumpFrom = 1 << 30;
    int lastDumped = -1;
    int incoming = 0;
    bool disconnected = false;
};

NetworkContext *MakeContext(const QString &user)
{
    auto *context = new NetworkContext(QStringLiteral("NetworkContext"));
    auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
    pool->AddRef();
    context->SetPacketAllocator(pool);
    pool->Release();
    EndpointDescriptor *local = context->GetLocalEndpoint();
    local->SetClientId(QUuid::createUuid());
    local->SetSessionId(QUuid::createUuid());
    local->SetUserName(user);
    return context;
}

int RunViewer(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SettingsInit();
    std::unique_ptr<NetworkContext> context(MakeContext(QStringLiteral("Viewer")));
    RefPtr<ViewerSide> side(new ViewerSide);
    if (argc >= 4) {
        side->dumpDir = QString::fromLocal8Bit(argv[2]);
        side->dumpFrom = std::atoi(argv[3]);
    }
    RefPtr<Listener> listener(new Listener(QStringLiteral("Listener")));
    listener->SetNetworkContext(context.get());
    zbuint32 listenCookie = 0, callCookie = 0;
    RefCountObject::AdviseSink(static_cast<IListener *>(listener.get()), static_cast<IListenerEvents *>(side.get()),
                               IID_IListenerEvents, &listenCookie);
    if (FAILED(listener->Listen(0)))
        return 2;
    std::printf("PORT %d\n", int(listener->GetListeningPort()));
    std::fflush(stdout);
    if (!PumpUntil([&] { return side->incoming > 0; }, 30000))
        return 3;
    INetworkCall *accepted = nullptr;
    if (FAILED(listener->AcceptCall(&accepted)) || !accepted)
        return 4;
    RefPtr<Call> call = RefPtr<Call>::adopt(static_cast<Call *>(accepted));
    RefCountObject::AdviseSink(static_cast<INetworkCall *>(call.get()),
                               static_cast<INetworkCallNotification *>(side.get()), IID_INetworkCallNotification,
                               &callCookie);
    // Runs until the presenter goes away or the bench ends this process.
    PumpUntil([&] { return side->disconnected; }, 24 * 3600 * 1000, 100);
    call->Disconnect();
    RefCountObject::UnadviseSink(static_cast<INetworkCall *>(call.get()), IID_INetworkCallNotification, &callCookie);
    listener->StopListening();
    RefCountObject::UnadviseSink(static_cast<IListener *>(listener.get()), IID_IListenerEvents, &listenCookie);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Presenter process: a capture thread sharing the display over a direct call.

class QuietHub : public ICaptureEvent
{
public:
    HRESULT OnRebootRequired(const QString &) override { return S_OK; }
    HRESULT OnDriverDisabled(const QString &) override { return S_OK; }
    HRESULT OnDriverNotFound(const QString &) override { return S_OK; }
    HRESULT OnUsingDriver(bool) override { return S_OK; }
    HRESULT OnLocalBitmap(const QImage &) override { return S_OK; }
    HRESULT OnDisplayChanged(const DisplayContext *) override { return S_OK; }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnTile(ITile *) override { return S_OK; }
};

class StateWatch : public RefCountObject, public INetworkCallNotification
{
public:
    StateWatch() : RefCountObject(QStringLiteral("StateWatch")) {}
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCallNotification)
            return AnswerInterface(static_cast<INetworkCallNotification *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }
    HRESULT OnCallState(int s, int) override
    {
        state = s;
        return S_OK;
    }
    HRESULT OnCallPacket(int, IPacket *) override { return S_OK; }
    int state = -1;
};

int RunPresenter(int argc, char **argv, int port, int quality)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    SettingsInit();
    std::unique_ptr<NetworkContext> context(MakeContext(QStringLiteral("Presenter")));
    RefPtr<StateWatch> watch(new StateWatch);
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
    PumpUntil([&] { return watch->state != CallEstablished; }, 24 * 3600 * 1000, 100);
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
    // Paints the image with the marker of change n and waits until the X server has it.
    qint64 Show(int n)
    {
        QPainter(&m_image).fillRect(0, 0, kMarker, kMarker, MarkerColor(n));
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

// A photo-like picture: smooth gradients with texture and some noise, two variants.
QImage Photo(int variant)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    quint32 seed = 12345u + quint32(variant) * 777u;
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 7) - 4;
            const double fx = x * (variant ? 0.011 : 0.007), fy = y * (variant ? 0.006 : 0.013);
            const int r = std::clamp(int(128 + 90 * std::sin(fx + fy) + 30 * std::sin(fx * 7.3)) + noise, 0, 255);
            const int g = std::clamp(int((variant ? y : x) * 255 / (variant ? kHeight : kWidth)) + noise, 0, 255);
            const int b = std::clamp(int(128 + 100 * std::cos(fx * 2.1 - fy * 1.7)) + noise, 0, 255);
            line[x] = qRgb(r, g, b);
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

struct Change
{
    int marker = 0;
    qint64 t = 0;
};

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
    // Pictures: two photo-like full-screen images in turn.
    auto photos = std::make_shared<std::vector<QImage>>();
    photos->push_back(Photo(0));
    photos->push_back(Photo(1));
    out.push_back({QStringLiteral("picture"), 8, 1000,
                   [photos](QImage &img, int step) { img = (*photos)[size_t(step % 2)].copy(); },
                   [](QImage &img) { img.fill(Qt::gray); }});
    return out;
}

struct Result
{
    QString scenario, side;
    double cpu = 0;
    qint64 bytes = 0;
    qint64 changeBytes = 0; // of the repaints that showed a new change
    int repaints = 0;
    double medianMs = -1, maxMs = -1;
    int delivered = 0, changes = 0;
    std::vector<Change> log;
};

// What a receiver reported: one record per completed repaint.
struct Repaint
{
    qint64 start = 0, end = 0, bytes = 0;
    int marker = -1; // ours: the marker shown; peer: 1 when the marker square was covered
};

class Receiver
{
public:
    explicit Receiver(bool peer) : m_peer(peer) {}
    QProcess process;
    std::vector<Repaint> repaints;
    QByteArray pending;
    bool ready = false;
    int port = 0;

    void Poll()
    {
        pending += process.readAllStandardOutput();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> f = pending.left(nl).trimmed().split(' ');
            pending.remove(0, nl + 1);
            if (f.value(0) == "PORT")
                port = f.value(1).toInt();
            else if (f.value(0) == "READY")
                ready = true;
            else if (f.value(0) == "FRAME" && f.size() >= 4)
                repaints.push_back({f[1].toLongLong(), f[1].toLongLong(), f[2].toLongLong(), f[3].toInt()});
            else if (f.value(0) == "FBU" && f.size() >= 5)
                repaints.push_back({f[1].toLongLong(), f[2].toLongLong(), f[3].toLongLong(), f[4].toInt()});
        }
    }
    // Bytes and count of the repaints in (t0, t1] that showed a new change: ours, frames whose
    // marker moved on; the peer, updates that covered the marker.
    std::pair<qint64, int> ChangeBytes(qint64 t0, qint64 t1) const
    {
        qint64 sum = 0;
        int count = 0;
        int shown = -1;
        for (size_t i = 0; i < repaints.size(); ++i) {
            const Repaint &r = repaints[i];
            const qint64 before = i ? repaints[i - 1].bytes : 0;
            const bool change = m_peer ? r.marker == 1 : r.marker > shown;
            if (!m_peer)
                shown = std::max(shown, r.marker);
            if (change && r.end > t0 && r.end <= t1) {
                sum += r.bytes - before;
                ++count;
            }
        }
        return {sum, count};
    }
    // Bytes received by time t (the last report at or before it).
    qint64 BytesAt(qint64 t) const
    {
        qint64 b = 0;
        for (const Repaint &r : repaints)
            if (r.end <= t)
                b = r.bytes;
        return b;
    }
    // The repaint that shows change c, or -1.
    int DeliveredIndex(const Change &c) const
    {
        for (size_t i = 0; i < repaints.size(); ++i) {
            const Repaint &r = repaints[i];
            if (m_peer ? (r.marker == 1 && r.start > c.t) : (r.marker >= c.marker && r.end > c.t))
                return int(i);
        }
        return -1;
    }
    // When the repaint showing change c completed, or -1.
    qint64 DeliveredAt(const Change &c) const
    {
        const int i = DeliveredIndex(c);
        return i < 0 ? -1 : repaints[size_t(i)].end;
    }

private:
    bool m_peer;
};

Result Measure(const QString &sideName, const Scenario &s, ContentWindow &window, Receiver &rx, qint64 pid,
               int &marker)
{
    Result res;
    res.scenario = s.name;
    res.side = sideName;
    s.prepare(window.Image());
    window.Show(++marker);
    Pump(2500); // let the new background settle on both sides before measuring
    rx.Poll();
    std::vector<Change> changes;
    const double cpu0 = CpuSeconds(pid);
    const qint64 t0 = NowNs();
    for (int i = 0; i < s.steps; ++i) {
        s.draw(window.Image(), i);
        changes.push_back({++marker, window.Show(marker)});
        Pump(s.spacingMs);
        rx.Poll();
    }
    const qint64 last = changes.back().t;
    PumpUntil([&] {
        rx.Poll();
        const qint64 now = NowNs();
        return now > last + 12000000000LL
            || (now > last + 3000000000LL && rx.DeliveredAt(changes.back()) > 0
                && now > rx.DeliveredAt(changes.back()) + 200000000LL);
    }, 15000);
    const qint64 t1 = NowNs();
    const double cpu1 = CpuSeconds(pid);
    rx.Poll();
    res.cpu = cpu1 - cpu0;
    res.bytes = rx.BytesAt(t1) - rx.BytesAt(t0);
    std::tie(res.changeBytes, res.repaints) = rx.ChangeBytes(t0, t1);
    std::vector<double> lat;
    for (const Change &c : changes) {
        const qint64 at = rx.DeliveredAt(c);
        if (at > 0 && at <= t1)
            lat.push_back(double(at - c.t) / 1e6);
    }
    res.changes = int(changes.size());
    res.log = changes;
    res.delivered = int(lat.size());
    if (!lat.empty()) {
        std::sort(lat.begin(), lat.end());
        res.medianMs = lat[lat.size() / 2];
        res.maxMs = lat.back();
    }
    std::fprintf(stderr, "%s/%s: cpu %.2f s, %lld bytes (%lld in %d repaints of changes), median %.0f ms, max %.0f ms (%d/%d)\n",
                 qPrintable(sideName), qPrintable(s.name), res.cpu, (long long)res.bytes, (long long)res.changeBytes, res.repaints, res.medianMs, res.maxMs,
                 res.delivered, res.changes);
    return res;
}

// PSNR of the viewer's frames of the picture scenario against what the window showed.
QString PictureQuality(const QString &dir, int firstMarker, int steps)
{
    const QImage photos[2] = {Photo(0), Photo(1)};
    double sum = 0, worst = 1e9;
    int n = 0;
    for (int step = 0; step < steps; ++step) {
        const int m = firstMarker + step;
        QFile in(QDir(dir).filePath(QStringLiteral("frame-%1.raw").arg(m)));
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = in.readAll();
        if (raw.size() != kWidth * kHeight * 3)
            continue;
        QImage expected = photos[step % 2].copy();
        QPainter(&expected).fillRect(0, 0, kMarker, kMarker, MarkerColor(m));
        double se = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            const auto *got = reinterpret_cast<const uchar *>(raw.constData()) + size_t(y) * kWidth * 3;
            for (int x = 0; x < kWidth; ++x) {
                const int db = got[x * 3] - qBlue(line[x]);
                const int dg = got[x * 3 + 1] - qGreen(line[x]);
                const int dr = got[x * 3 + 2] - qRed(line[x]);
                se += double(db * db + dg * dg + dr * dr);
            }
        }
        const double mse = se / (double(kWidth) * kHeight * 3);
        const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
        sum += psnr;
        worst = std::min(worst, psnr);
        ++n;
    }
    if (n == 0)
        return QStringLiteral("no frame kept");
    return QStringLiteral("PSNR mean %1 dB, min %2 dB over %3 frames").arg(sum / n, 0, 'f', 1).arg(worst, 0, 'f', 1).arg(n);
}

// PSNR of the peer's updates of the picture scenario: the update that shows each change, its
// JPEG rectangles decoded over the picture (its other rectangles are lossless).
QString PeerPictureQuality(const QString &dir, const Receiver &rx, const std::vector<Change> &changes)
{
    const QImage photos[2] = {Photo(0), Photo(1)};
    double sum = 0, worst = 1e9;
    int n = 0;
    for (size_t step = 0; step < changes.size(); ++step) {
        const int index = rx.DeliveredIndex(changes[step]);
        QFile in(QDir(dir).filePath(QStringLiteral("fbu-%1.bin").arg(index)));
        if (index < 0 || !in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray blob = in.readAll();
        QImage expected = photos[step % 2].copy();
        QPainter(&expected).fillRect(0, 0, kMarker, kMarker, MarkerColor(changes[step].marker));
        QImage shown = expected.copy();
        {
            QPainter painter(&shown);
            int pos = 0;
            while (pos + 12 <= blob.size()) {
                const auto *h = reinterpret_cast<const uchar *>(blob.constData()) + pos;
                const int x = (h[0] << 8) | h[1], y = (h[2] << 8) | h[3];
                const qint64 length = (qint64(h[8]) << 24) | (h[9] << 16) | (h[10] << 8) | h[11];
                pos += 12;
                if (length > blob.size() - pos)
                    break;
                painter.drawImage(x, y, QImage::fromData(blob.mid(pos, int(length)), "JPEG"));
                pos += int(length);
            }
        }
        double se = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const int dr = qRed(a[x]) - qRed(b[x]), dg = qGreen(a[x]) - qGreen(b[x]),
                          db = qBlue(a[x]) - qBlue(b[x]);
                se += double(dr * dr + dg * dg + db * db);
            }
        }
        const double mse = se / (double(kWidth) * kHeight * 3);
        const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
        sum += psnr;
        worst = std::min(worst, psnr);
        ++n;
    }
    if (n == 0)
        return QStringLiteral("no update kept");
    return QStringLiteral("PSNR mean %1 dB, min %2 dB over %3 updates").arg(sum / n, 0, 'f', 1).arg(worst, 0, 'f', 1).arg(n);
}

void Stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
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
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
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

int RunBench(int argc, char **argv)
{
    QString scripts = QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../scripts"));
    QString only;
    bool verbose = false;
    int peerQuality = 8;
    int quality = CaptureConfig::kQualityHigh;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--scripts") && i + 1 < argc)
            scripts = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--peer-quality") && i + 1 < argc)
            peerQuality = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--verbose"))
            verbose = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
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
        Pump(500);
        const std::vector<Scenario> scenarios = Scenarios();
        std::vector<Result> results;
        QString oursPsnr = QStringLiteral("not measured");
        QString peerPsnr = QStringLiteral("not measured");
        int marker = 0;
        const QString self = QCoreApplication::applicationFilePath();

        if (only.isEmpty() || only == QLatin1String("ours")) {
            Receiver viewer(false);
            viewer.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The markers of the picture scenario's changes, whose frames the viewer keeps.
            int pictureFirst = 1;
            int pictureSteps = 0;
            for (const Scenario &s : scenarios) {
                pictureFirst += 1;
                if (s.name == QLatin1String("picture")) {
                    pictureFirst += 1;
                    pictureSteps = s.steps;
                    break;
                }
                pictureFirst += s.steps;
            }
            QTemporaryDir dumps;
            viewer.process.start(self, {QStringLiteral("--viewer"), dumps.path(), QString::number(pictureFirst)});
            PumpUntil([&] { viewer.Poll(); return viewer.port > 0; }, 10000);
            QProcess presenter;
            presenter.setProcessChannelMode(QProcess::ForwardedChannels);
            presenter.start(self, {QStringLiteral("--presenter"), QString::number(viewer.port),
                                   QString::number(quality)});
            window.Show(++marker);
            const Change first{marker, NowNs()};
            if (viewer.port <= 0 || !PumpUntil([&] { viewer.Poll(); return viewer.DeliveredAt(first) > 0; }, 30000)) {
                std::fprintf(stderr, "ours: no first frame\n");
                rc = 1;
            } else {
                for (const Scenario &s : scenarios)
                    results.push_back(Measure(QStringLiteral("ours"), s, window, viewer, presenter.processId(), marker));
                oursPsnr = PictureQuality(dumps.path(), pictureFirst, pictureSteps);
            }
            Stop(presenter);
            Stop(viewer.process);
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
            Receiver client(true);
            QTemporaryDir peerDumps;
            client.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (!server.waitForStarted(5000)) {
                std::fprintf(stderr, "peer: X0tigervnc did not start\n");
                rc = 1;
            } else {
                QStringList clientArgs{QDir(scripts).filePath(QStringLiteral("rfb_client.py")),
                                       QStringLiteral("--port"), QString::number(port), QStringLiteral("--dump"),
                                       peerDumps.path(), QStringLiteral("--quality"), QString::number(peerQuality)};
                if (verbose)
                    clientArgs << QStringLiteral("--verbose");
                client.process.start(QStringLiteral("python3"), clientArgs);
                window.Show(++marker);
                if (!PumpUntil([&] { client.Poll(); return client.ready; }, 20000)) {
                    std::fprintf(stderr, "peer: client not ready\n");
                    rc = 1;
                } else {
                    for (const Scenario &s : scenarios)
                        results.push_back(Measure(QStringLiteral("peer"), s, window, client, server.processId(), marker));
                    if (!results.empty() && results.back().scenario == QLatin1String("picture"))
                        peerPsnr = PeerPictureQuality(peerDumps.path(), client, results.back().log);
                }
            }
            Stop(client.process);
            Stop(server);
        }

        std::printf("\n%-10s %-5s %8s %12s %13s %9s %10s %8s %9s\n", "scenario", "side", "cpu-s", "wire-bytes",
                    "change-bytes", "repaints", "median-ms", "max-ms", "shown");
        for (const Scenario &s : scenarios)
            for (const Result &r : results)
                if (r.scenario == s.name)
                    std::printf("%-10s %-5s %8.2f %12lld %13lld %9d %10.0f %8.0f %6d/%d\n", qPrintable(r.scenario),
                                qPrintable(r.side), r.cpu, (long long)r.bytes, (long long)r.changeBytes, r.repaints,
                                r.medianMs, r.maxMs, r.delivered, r.changes);
        std::printf("\nours: CaptureThread, quality %d (High), palette codec on, JPEG for many-coloured tiles;"
                    " picture frames on the viewer: %s\n",
                    quality, qPrintable(oursPsnr));
        std::printf("peer: X0tigervnc, Tight encoding, JPEG quality level %d, compress level 2;"
                    " picture updates: %s\n", peerQuality, qPrintable(peerPsnr));
        std::fflush(stdout);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "--viewer"))
        return RunViewer(argc, argv);
    if (argc >= 3 && !std::strcmp(argv[1], "--presenter"))
        return RunPresenter(argc, argv, std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 8);
    return RunBench(argc, argv);
}
