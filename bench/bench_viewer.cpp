// Drawing a full 1920 x 1080 update into the remote-screen window, normal and scaled view, against
// the decoding of the same tiles alone. Each timed frame runs the screen update decoder over the
// zlib tiles; the decode-only run hands the tiles to a sink that drops them, the window runs hand
// them to the window, which draws them, composes its canvas and paints once (the pending repaint
// is flushed inside the timed section). The "window_share" counter is the window's own work
// (window run minus decode-only run) over the decode-only run; the target is at most 0.30.

#include "benchsupport.h"
#include "viewer/fullframezipdecoder.h"
#include "viewer/remotescreenwindow.h"
#include "viewer/viewerframe.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A desktop-like picture: a title strip, window panes, text-like speckles and a photo corner.
QImage MakePicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            QRgb c;
            if (y < 40) {
                c = qRgb(0x33, 0x66, 0x99);
            } else if (x > 1400 && y > 600) {
                const int n = int(rng.bounded(13)) - 6;
                c = qRgb(qBound(0, x * 255 / kWidth + n, 255), qBound(0, y * 255 / kHeight - n, 255), 120);
            } else if ((x / 200 + y / 120) % 4 == 0) {
                const bool ink = (x % 7) < 3 && (y % 14) < 10 && ((x * 5 + y * 3) % 9 < 3);
                c = ink ? qRgb(0x10, 0x10, 0x20) : qRgb(0xEE, 0xEE, 0xEE);
            } else {
                c = qRgb(0xD4, 0xD0, 0xC8);
            }
            line[x] = c;
        }
    }
    return image;
}

// Forwards the decoder's calls to the window, or drops the tiles when there is no window.
class Sink : public ZB::IRemoteDrawEvent
{
public:
    explicit Sink(ZB::ZbViewer *viewer) : m_viewer(viewer) {}
    HRESULT OnDisplayChanged(const QSize *size, int bpp, int across, int down, int tw, int th, int lw, int lh) override
    {
        m_across = across;
        m_down = down;
        m_tw = tw;
        m_th = th;
        m_lw = lw;
        m_lh = lh;
        return m_viewer ? m_viewer->OnDisplayChanged(size, bpp, across, down, tw, th, lw, lh) : S_OK;
    }
    HRESULT OnRegionChanged(const QRect *r) override { return m_viewer ? m_viewer->OnRegionChanged(r) : S_OK; }
    HRESULT OnEndOfPresentation() override { return S_OK; }
    HRESULT OnTile(int n, const QRect *rect, bool last, QImage *image, zbuint32 bytes) override
    {
        ++tiles;
        return m_viewer ? m_viewer->OnTile(n, rect, last, image, bytes) : S_OK;
    }

    int tiles = 0;
    int m_across = 0, m_down = 0, m_tw = 0, m_th = 0, m_lw = 0, m_lh = 0;

private:
    ZB::ZbViewer *m_viewer;
};

QByteArray FormatRecord()
{
    QByteArray r(16, '\0');
    r[0] = 10;
    r[1] = 32;
    r[2] = char(kWidth >> 8);
    r[3] = char(kWidth);
    r[4] = char(kHeight >> 8);
    r[5] = char(kHeight);
    r[6] = 32;
    r[7] = 32;
    return r;
}

// The frame's tiles as packets of at most 4096 bytes (record start flagged).
QList<QPair<QByteArray, uchar>> EncodeFrame(const QImage &picture, const Sink &grid)
{
    QList<QPair<QByteArray, uchar>> packets;
    const int count = grid.m_across * grid.m_down;
    for (int n = 0; n < count; ++n) {
        const int col = n % grid.m_across, row = n / grid.m_across;
        const int w = col == grid.m_across - 1 ? grid.m_lw : grid.m_tw;
        const int h = row == grid.m_down - 1 ? grid.m_lh : grid.m_th;
        QByteArray raw;
        for (int y = 0; y < h; ++y)
            raw.append(reinterpret_cast<const char *>(picture.constScanLine(row * grid.m_th + y)) + col * grid.m_tw * 4, w * 4);
        uLongf size = compressBound(uLong(raw.size()));
        QByteArray payload(int(size), '\0');
        compress2(reinterpret_cast<Bytef *>(payload.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
                  uLong(raw.size()), Z_BEST_SPEED);
        payload.resize(int(size));
        QByteArray record(5, '\0');
        const int word = (n == count - 1 ? 0x8000 : 0) | n;
        record[0] = 2;
        record[1] = char(word >> 8);
        record[2] = char(word);
        record[3] = char(payload.size() >> 8);
        record[4] = char(payload.size());
        record += payload;
        for (int at = 0; at < record.size(); at += 4096)
            packets.append({record.mid(at, 4096), uchar(at == 0 ? 4 : 0)});
    }
    return packets;
}

void Feed(ZB::FullFrameZipDecoder &decoder, const QList<QPair<QByteArray, uchar>> &packets)
{
    for (const auto &p : packets)
        decoder.Decode(reinterpret_cast<const uchar *>(p.first.constData()), zbuint32(p.first.size()), p.second);
}

void ViewerFrame(benchmark::State &state, bool scaled)
{
    const QImage picture = MakePicture();
    const QByteArray format = FormatRecord();

    Sink bare(nullptr);
    ZB::FullFrameZipDecoder bareDecoder(&bare, nullptr, QStringLiteral("bare"));
    bareDecoder.Decode(reinterpret_cast<const uchar *>(format.constData()), zbuint32(format.size()), 4);
    const auto packets = EncodeFrame(picture, bare);

    ZB::ZbViewer viewer(nullptr, nullptr);
    Sink toWindow(&viewer);
    ZB::FullFrameZipDecoder decoder(&toWindow, nullptr, QStringLiteral("window"));
    viewer.ShowViewer(true);
    decoder.Decode(reinterpret_cast<const uchar *>(format.constData()), zbuint32(format.size()), 4);
    viewer.SetScaled(scaled, true);
    QCoreApplication::processEvents();
    Feed(decoder, packets); // warm up: images allocated, scaled picture built
    QCoreApplication::processEvents();

    std::vector<double> shares;
    double windowTotal = 0.0, bareTotal = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Feed(bareDecoder, packets);
        const auto t1 = std::chrono::steady_clock::now();
        Feed(decoder, packets);
        QCoreApplication::processEvents(); // the one repaint of the frame
        const auto t2 = std::chrono::steady_clock::now();
        const double decodeOnly = std::chrono::duration<double>(t1 - t0).count();
        const double withWindow = std::chrono::duration<double>(t2 - t1).count();
        shares.push_back((withWindow - decodeOnly) / decodeOnly);
        windowTotal += withWindow;
        bareTotal += decodeOnly;
        state.SetIterationTime(withWindow);
    }
    std::sort(shares.begin(), shares.end());
    const double n = double(state.iterations());
    state.counters["window_share"] = shares.empty() ? 0.0 : shares[shares.size() / 2];
    state.counters["frame_ms"] = n > 0 ? windowTotal / n * 1000.0 : 0.0;
    state.counters["decode_ms"] = n > 0 ? bareTotal / n * 1000.0 : 0.0;
    state.counters["window_px"] = viewer.width() * viewer.height();
    if (bare.tiles != toWindow.tiles - 1024) // the window's decoder ran the warm-up frame as well
        state.SkipWithError("tile counts differ");
}

void BM_ViewerNormal(benchmark::State &state)
{
    ViewerFrame(state, false);
}

void BM_ViewerScaled(benchmark::State &state)
{
    ViewerFrame(state, true);
}

BENCHMARK(BM_ViewerNormal)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ViewerScaled)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsupport::RunBenchmarks(argc, argv);
}
