#pragma once

// The receiving end of the end-to-end sharing bench (bench_e2e.cpp), shared by both receivers:
// our viewer and the VNC viewer built on libvncclient. Each receiver decodes into a frame of its
// own; this tracker watches that frame and tells the bench, on stdout, when the frame shows each
// scripted change and how close it is to the picture that was on the presenter's screen.
//
// Commands, one per line on stdin, from the bench:
//   PREPARE <marker> <file>  the picture of the next change is in <file> (raw QImage::Format_RGB32
//                            rows, kWidth x kHeight, no padding); answered "PREPARED <marker> 0"
//                            once it is loaded, "PREPARED <marker> -1" when it cannot be read.
//   EXPECT <marker>          the screen changes to that picture now. The change before it counts
//                            as settled at this moment. Answered "EXPECTED <marker> <bytes>"
//                            first ("fail" without a prepared picture), so the bench changes the
//                            screen only after the receiver knows.
//   SETTLE                   the last change counts as settled now.
// Reports, one per line on stdout (times are CLOCK_MONOTONIC nanoseconds, bytes are the TCP
// payload bytes the process has read so far):
//   UPDATE <t> <bytes>                       an update (our frame, an RFB FramebufferUpdate) is complete
//   SHOWN <marker> <t> <bytes> <psnr>        the first update after which the frame shows the change
//                                            (or a later one) everywhere it touched; psnr is of the
//                                            whole frame against that change's picture, -1 when a
//                                            later change became visible in the same update
//   SETTLED <marker> <t> <bytes> <psnr> <0|1> the frame when the next change came (or at SETTLE):
//                                            psnr against the change's picture, and whether the
//                                            change had been shown by then
//
// "Shows the change": the screen is cut into kBlock x kBlock blocks. A change touches the blocks
// whose pixels differ from the picture before it. For each block the tracker keeps which of the
// pictures still in play the receiver's block shows: the one nearest to it (sum of squared
// errors; among pictures with the same content in the block, the newest), provided that every
// picture with other content there is at least four times farther, or that the receiver painted
// the block after that picture was announced. A change is shown once each block it touched shows
// it or a later picture, and every earlier change is shown.
// Content decides, not only which rectangles were sent: a codec need not resend a block whose
// content came back to what the receiver already has (text lines that end at different columns
// while scrolling, or a picture that returns), and a lossy codec never matches exactly. The
// painted-after rule covers blocks where two pictures differ by less than the codec's error (two
// smooth skies); the four-times rule keeps a half-painted block from counting. Everything here
// runs on the receiver's one thread.

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

// The shared screen's size: 1920x1080 unless BENCH_E2E_SIZE says otherwise ("3840x2160"). Set
// once, before anything is sized by it, by every process of the bench (SizeFromEnvironment).
inline int kWidth = 1920;
inline int kHeight = 1080;
constexpr int kBlock = 32;

inline void SizeFromEnvironment()
{
    const QList<QByteArray> size = qgetenv("BENCH_E2E_SIZE").split('x');
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0) {
        kWidth = size[0].toInt();
        kHeight = size[1].toInt();
    }
}

inline qint64 NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// TCP payload bytes that the process has read from its sockets: what the kernel received less
// what still waits in each receive queue. Counted the same way for both receivers, so transport
// framing is included on both sides. Sockets other than TCP ones fail TCP_INFO and are skipped.
inline qint64 TcpBytesRead()
{
    qint64 total = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || fd == dirfd(dir))
            continue;
        tcp_info info{};
        socklen_t length = sizeof(info);
        if (getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &length) != 0
            || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received))
            continue;
        int queued = 0;
        if (ioctl(int(fd), SIOCINQ, &queued) != 0)
            queued = 0;
        total += qint64(info.tcpi_bytes_received) - queued;
    }
    closedir(dir);
    return total;
}

// Sum of squared channel errors between two RGB32 areas (the unused top byte is ignored).
inline double SquaredError(const quint32 *a, int strideA, const quint32 *b, int strideB, int w, int h)
{
    qint64 sum = 0;
    for (int y = 0; y < h; ++y) {
        const quint32 *pa = a + size_t(y) * size_t(strideA);
        const quint32 *pb = b + size_t(y) * size_t(strideB);
        qint64 line = 0;
        for (int x = 0; x < w; ++x) {
            const int dr = int((pa[x] >> 16) & 0xFF) - int((pb[x] >> 16) & 0xFF);
            const int dg = int((pa[x] >> 8) & 0xFF) - int((pb[x] >> 8) & 0xFF);
            const int db = int(pa[x] & 0xFF) - int(pb[x] & 0xFF);
            line += dr * dr + dg * dg + db * db;
        }
        sum += line;
    }
    return double(sum);
}

// PSNR over the three channels of a whole frame; 99 dB stands for identical.
inline double Psnr(double squaredError, int pixels)
{
    const double mse = squaredError / (double(pixels) * 3.0);
    return mse <= 0 ? 99.0 : std::min(99.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

class ChangeTracker
{
public:
    // bytesRead gives the receiver's byte count (TcpBytesRead, less what the receiver's own
    // library has buffered but not yet decoded).
    explicit ChangeTracker(std::function<qint64()> bytesRead)
        : m_bytesRead(std::move(bytesRead)),
          m_blocksAcross((kWidth + kBlock - 1) / kBlock),
          m_blocksDown((kHeight + kBlock - 1) / kBlock),
          m_painted(size_t(m_blocksAcross * m_blocksDown), 0),
          m_paintedAt(size_t(m_blocksAcross * m_blocksDown), 0),
          m_showing(size_t(m_blocksAcross * m_blocksDown), kNone),
          m_black(size_t(kWidth) * kHeight, 0)
    {
    }

    // The receiver's frame: kWidth x kHeight RGB32 pixels with stride in pixels. The receiver
    // keeps it alive and writes it only on this thread.
    void SetFrame(const quint32 *frame, int stride)
    {
        m_frame = frame;
        m_stride = stride;
    }

    // The receiver wrote the pixels of this rectangle.
    void Painted(int x, int y, int w, int h)
    {
        const int x1 = std::min(kWidth, x + w) - 1, y1 = std::min(kHeight, y + h) - 1;
        x = std::max(0, x);
        y = std::max(0, y);
        if (x1 < x || y1 < y)
            return;
        const qint64 now = NowNs();
        for (int by = y / kBlock; by <= y1 / kBlock; ++by)
            for (int bx = x / kBlock; bx <= x1 / kBlock; ++bx) {
                const int b = by * m_blocksAcross + bx;
                if (!m_painted[size_t(b)])
                    m_touched.push_back(b);
                m_painted[size_t(b)] = 1;
                m_paintedAt[size_t(b)] = now;
            }
    }

    // An update is complete: look again at the blocks it painted and report changes now shown.
    void UpdateDone()
    {
        const qint64 now = NowNs();
        const qint64 bytes = m_bytesRead();
        std::printf("UPDATE %lld %lld\n", (long long)now, (long long)bytes);
        for (int b : m_touched) {
            m_painted[size_t(b)] = 0;
            Identify(b);
        }
        m_touched.clear();
        ReportShown(now, bytes);
        std::fflush(stdout);
    }

    // Bytes of stdin; complete lines are commands.
    void Input(const char *data, size_t length)
    {
        m_input.append(data, qsizetype(length));
        qsizetype nl;
        while ((nl = m_input.indexOf('\n')) >= 0) {
            const QByteArray line = m_input.left(nl).trimmed();
            m_input.remove(0, nl + 1);
            Command(line);
            std::fflush(stdout);
        }
    }

private:
    static constexpr int kNone = -2; // a block that shows none of the pictures in play
    static constexpr int kBlack = -1; // the picture before the first change
    static constexpr size_t kMaxInPlay = 32; // 8 MB each at 1080p, 33 MB at 4K

    struct Change
    {
        int marker = 0;
        int seq = 0;
        qint64 announcedAt = 0;
        qint64 shownAt = 0;
        bool settled = false;
        std::vector<quint32> pixels;
        std::vector<int> blocks;   // touched by this change
        std::vector<char> touches; // per block: 1 when in blocks
    };

    void Command(const QByteArray &line)
    {
        const QList<QByteArray> f = line.split(' ');
        if (f.value(0) == "PREPARE" && f.size() >= 3)
            Prepare(f[1].toInt(), QString::fromLocal8Bit(f[2]));
        else if (f.value(0) == "EXPECT" && f.size() >= 2)
            Expect(f[1].toInt());
        else if (f.value(0) == "SETTLE")
            Settle(NowNs(), m_bytesRead());
    }

    void Prepare(int marker, const QString &path)
    {
        Change &c = m_staged;
        c = Change();
        c.marker = marker;
        c.pixels.resize(size_t(kWidth) * kHeight);
        QFile in(path);
        const qint64 want = qint64(c.pixels.size() * sizeof(quint32));
        if (!in.open(QIODevice::ReadOnly) || in.read(reinterpret_cast<char *>(c.pixels.data()), want) != want) {
            std::fprintf(stderr, "receiver: cannot read %s\n", qPrintable(path));
            m_hasStaged = false;
            std::printf("PREPARED %d -1\n", marker);
            return;
        }
        const quint32 *before = m_changes.empty() ? m_black.data() : m_changes.back().pixels.data();
        c.touches.assign(m_painted.size(), 0);
        for (int b = 0; b < int(m_painted.size()); ++b) {
            if (BlockError(c.pixels.data(), before, b) > 0) {
                c.blocks.push_back(b);
                c.touches[size_t(b)] = 1;
            }
        }
        m_hasStaged = true;
        std::printf("PREPARED %d 0\n", marker);
    }

    void Expect(int marker)
    {
        // The answer goes out first: nothing below can see the new picture, which the bench
        // shows only once it has the answer.
        const qint64 now = NowNs();
        const qint64 bytes = m_bytesRead();
        if (!m_hasStaged || m_staged.marker != marker) {
            std::printf("EXPECTED %d fail\n", marker);
            return;
        }
        std::printf("EXPECTED %d %lld\n", marker, (long long)bytes);
        std::fflush(stdout);
        Settle(now, bytes);
        m_staged.seq = m_nextSeq++;
        m_staged.announcedAt = now;
        if (m_changes.size() >= kMaxInPlay) {
            // A change that is never shown would keep every later picture in play; past this
            // many, the oldest goes, unshown, and the ones after it can still be shown.
            std::fprintf(stderr, "receiver: change %d was never shown\n", m_changes.front().marker);
            m_changes.pop_front();
        }
        m_changes.push_back(std::move(m_staged));
        m_hasStaged = false;
        // The new picture may be what some blocks show already.
        for (int b : m_changes.back().blocks)
            Identify(b);
        ReportShown(now, bytes);
    }

    void Settle(qint64 now, qint64 bytes)
    {
        if (m_changes.empty() || m_changes.back().settled)
            return;
        Change &c = m_changes.back();
        c.settled = true;
        const double psnr = m_frame ? Psnr(FrameError(c), kWidth * kHeight) : 0.0;
        std::printf("SETTLED %d %lld %lld %.2f %d\n", c.marker, (long long)now, (long long)bytes, psnr,
                    c.shownAt ? 1 : 0);
        Trim();
    }

    void ReportShown(qint64 now, qint64 bytes)
    {
        // In order: a change is shown only once every change before it is.
        std::vector<Change *> shown;
        for (Change &c : m_changes) {
            if (c.shownAt)
                continue;
            if (!m_frame || !AllBlocksShow(c))
                break;
            c.shownAt = now;
            shown.push_back(&c);
        }
        for (Change *c : shown) {
            const double psnr = c == shown.back() ? Psnr(FrameError(*c), kWidth * kHeight) : -1.0;
            std::printf("SHOWN %d %lld %lld %.2f\n", c->marker, (long long)now, (long long)bytes, psnr);
        }
        Trim();
    }

    double BlockError(const quint32 *picture, const quint32 *frame, int b, int frameStride = kWidth) const
    {
        const int x = (b % m_blocksAcross) * kBlock, y = (b / m_blocksAcross) * kBlock;
        return SquaredError(picture + size_t(y) * kWidth + size_t(x), kWidth,
                            frame + size_t(y) * size_t(frameStride) + size_t(x), frameStride,
                            std::min(kBlock, kWidth - x), std::min(kBlock, kHeight - y));
    }

    // Which picture in play block b of the frame shows, by the rule at the top of this file.
    void Identify(int b)
    {
        if (!m_frame || m_changes.empty()) {
            m_showing[size_t(b)] = kNone;
            return;
        }
        // The block's distinct contents, oldest first: the content before the oldest change in
        // play, then each change that touched the block.
        struct Candidate
        {
            int seq;
            double error;
            qint64 announcedAt;
        };
        std::vector<Candidate> candidates;
        const Change &oldest = m_changes.front();
        const quint32 *base = oldest.seq == 0 ? m_black.data() : nullptr;
        if (base)
            candidates.push_back({kBlack, BlockError(base, m_frame, b, m_stride), 0});
        else if (!oldest.touches[size_t(b)])
            candidates.push_back({oldest.seq, BlockError(oldest.pixels.data(), m_frame, b, m_stride), 0});
        for (const Change &c : m_changes)
            if (c.touches[size_t(b)])
                candidates.push_back({c.seq, BlockError(c.pixels.data(), m_frame, b, m_stride), c.announcedAt});
        double best = -1;
        for (const Candidate &c : candidates)
            if (best < 0 || c.error < best)
                best = c.error;
        const Candidate *nearest = nullptr;
        bool clear = true;
        for (const Candidate &c : candidates) {
            if (c.error <= best)
                nearest = &c; // the newest of equal contents
            else if (c.error < best * 4)
                clear = false;
        }
        const bool fresh = nearest && m_paintedAt[size_t(b)] > nearest->announcedAt;
        m_showing[size_t(b)] = nearest && (clear || fresh) ? nearest->seq : kNone;
    }

    bool AllBlocksShow(const Change &c) const
    {
        for (int b : c.blocks)
            if (m_showing[size_t(b)] < c.seq)
                return false;
        return true;
    }

    double FrameError(const Change &c) const
    {
        return SquaredError(m_frame, m_stride, c.pixels.data(), kWidth, kWidth, kHeight);
    }

    // Pictures stay in play while their change may still be shown or settled. The oldest kept
    // one also stands for the content before the next: so a change leaves only when the one
    // after it is shown and settled as well.
    void Trim()
    {
        while (m_changes.size() > 1) {
            const Change &second = m_changes[1];
            if (!second.shownAt || !second.settled || !m_changes[0].shownAt)
                break;
            m_changes.pop_front();
        }
    }

    std::function<qint64()> m_bytesRead;
    const int m_blocksAcross, m_blocksDown;
    const quint32 *m_frame = nullptr;
    int m_stride = 0;
    std::vector<char> m_painted;   // per block: painted in the current update
    std::vector<qint64> m_paintedAt; // per block: when last painted
    std::vector<int> m_touched;    // the blocks painted in the current update
    std::vector<int> m_showing;    // per block: seq of the picture it shows, or kNone / kBlack
    std::vector<quint32> m_black;  // what a receiver's frame holds before anything arrives
    std::deque<Change> m_changes;
    Change m_staged;
    bool m_hasStaged = false;
    int m_nextSeq = 0;
    QByteArray m_input;
};

} // namespace e2e
