// The PipeWire side of a Wayland share against a real pipewire daemon of the test's own: a
// producer node plays the desktop's screen-cast stream (a fixed picture in one raw format), the
// program's stream reads it, and the frame it keeps must hold the producer's pixels, every one,
// at the producer's size and in the depth asked for (blue, green, red at 24 bits; the 16-bit
// word; the palette's index at 8), whatever the producer's channel order, from buffers whose
// rows are longer than their pixels. The stream wakes its owner through an eventfd when a frame
// came and when the stream ended.

#include "capture/captureconfig.h"
#include "capture/displaycontext.h"
#include "capture/grabberportal.h"
#include "capture/pipewirestream.h"
#include "support/pipewiresource.h"
#include "support/portalstandin.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ZB;

namespace pipewiretest {

// Whether the eventfd was written to since it was last read; reads it empty.
bool Woken(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 1)
        return false;
    uint64_t count = 0;
    return ::read(fd, &count, sizeof count) == sizeof count && count > 0;
}

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The picture: the left half red, the right half blue, the top eight rows green; r, g, b at x, y.
void Colour(int x, int y, uint8_t *r, uint8_t *g, uint8_t *b)
{
    *r = *g = *b = 0;
    if (y < 8)
        *g = 0xC0;
    else if (x < kWidth / 2)
        *r = 0xE0;
    else
        *b = 0xA0;
}

// Where a picture of depth bits, rows without padding, is not what the producer showed at x, y:
// empty where it is.
std::string WrongPixel(const uint8_t *picture, int depth, int x, int y)
{
    uint8_t r, g, b;
    Colour(x, y, &r, &g, &b);
    const uint8_t *pixel = picture + (size_t(y) * kWidth + size_t(x)) * size_t(depth / 8);
    int gotR = 0, gotG = 0, gotB = 0, tolerance = 0;
    if (depth == 24) {
        gotB = pixel[0], gotG = pixel[1], gotR = pixel[2];
    } else if (depth == 16) {
        // Five bits a channel in a big-endian word: blue high, red low.
        const unsigned word = (unsigned(pixel[0]) << 8) | pixel[1];
        gotB = int((word >> 10) & 31) << 3, gotG = int((word >> 5) & 31) << 3, gotR = int(word & 31) << 3;
        tolerance = 7;
    } else {
        gotR = StandardPalette256[*pixel][0], gotG = StandardPalette256[*pixel][1], gotB = StandardPalette256[*pixel][2];
        tolerance = 0x33; // the palette's steps
    }
    if (std::abs(gotR - r) <= tolerance && std::abs(gotG - g) <= tolerance && std::abs(gotB - b) <= tolerance)
        return {};
    return "at " + std::to_string(x) + "," + std::to_string(y) + ": r g b " + std::to_string(gotR) + " "
           + std::to_string(gotG) + " " + std::to_string(gotB) + ", not " + std::to_string(r) + " " + std::to_string(g)
           + " " + std::to_string(b);
}

// The first few wrong pixels of a whole picture.
std::vector<std::string> WrongPixels(const uint8_t *picture, int depth)
{
    std::vector<std::string> wrong;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (std::string why = WrongPixel(picture, depth, x, y); !why.empty() && wrong.size() < 4)
                wrong.push_back(why);
    return wrong;
}

// A pipewire daemon in a runtime folder of its own, on no session bus.
class PrivatePipeWire
{
public:
    PrivatePipeWire()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/telarix-test-bus"));
        env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        env.remove(QStringLiteral("LD_PRELOAD"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        m_daemon.start(QStringLiteral("pipewire"), QStringList());
        m_socket = m_runtime.path() + QStringLiteral("/pipewire-0");
        // The socket may come before this side has heard that the daemon started.
        QTest::qWaitFor([this] { return Running() || m_daemon.state() == QProcess::NotRunning; }, 60000);
    }
    ~PrivatePipeWire()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(30000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(30000);
        }
    }
    bool Running() const { return QFile::exists(m_socket) && m_daemon.state() == QProcess::Running; }
    QString Socket() const { return m_socket; }
    QString RuntimeDir() const { return m_runtime.path(); }

    // A connection to the daemon, as the portal's OpenPipeWireRemote gives one; -1 on failure.
    int Connect() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_socket.toLocal8Bit();
        if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
    QTemporaryDir m_runtime;
    QString m_socket;
    mutable QProcess m_daemon;
};

struct FormatCase
{
    const char *name;
    uint32_t format;
    int depth; // what the stream is asked to convert into
};

class PipeWireStreamFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(PipeWireStreamFormats, KeepsTheProducersPixelsAndNoticesItsEnd)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pw-link")).isEmpty())
        GTEST_SKIP() << "pipewire and pw-link are needed (scripts/setup.sh)";
    pw_init(nullptr, nullptr);
    PrivatePipeWire daemon;
    ASSERT_TRUE(daemon.Running()) << "pipewire did not start";
    auto producer = std::make_unique<telarix::test::PipeWireSource>(daemon.Connect(), GetParam().format, kWidth, kHeight, &Colour);
    ASSERT_TRUE(QTest::qWaitFor([&] { return producer->NodeId() != SPA_ID_INVALID; }, 60000));

    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    struct CloseWake {
        int fd;
        ~CloseWake() { ::close(fd); }
    } closeWake{wake};
    auto stream = std::make_unique<PipeWireStream>();
    stream->SetDepth(GetParam().depth);
    ASSERT_TRUE(stream->Connect(daemon.Connect(), producer->NodeId(), wake)) << stream->Error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->NodeId() != SPA_ID_INVALID; }, 60000));

    // No frame, no wake-up.
    EXPECT_FALSE(Woken(wake));

    // The ports appear as each side connects: the link is asked for again until frames flow.
    PipeWireStream::Frame frame;
    QElapsedTimer sinceLink;
    bool linked = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!linked || sinceLink.elapsed() > 3000) {
                producer->LinkTo(stream->NodeId());
                linked = true;
                sinceLink.restart();
            }
            // Each frame wakes the owner once it can be taken.
            return Woken(wake) && stream->Latest(&frame);
        },
        60000))
        << stream->Error().toStdString();
    ASSERT_EQ(frame.size, QSize(kWidth, kHeight));
    ASSERT_EQ(frame.depth, GetParam().depth);
    ASSERT_EQ(frame.pixels.size(), size_t(kWidth * kHeight * GetParam().depth / 8));
    EXPECT_EQ(WrongPixels(frame.pixels.data(), frame.depth), std::vector<std::string>());
    EXPECT_FALSE(stream->Ended());
    EXPECT_GE(stream->Sequence(), frame.sequence);

    // The desktop ends the stream: the reader knows the picture is gone.
    producer.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream->Ended(); }, 60000)) << "the end of the stream went unnoticed";
    // The wake-up follows the flag from the loop thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Woken(wake); }, 60000)) << "the end of the stream woke nobody";
    // The stream goes before the descriptor it writes to.
    stream.reset();
}

INSTANTIATE_TEST_SUITE_P(PipeWire, PipeWireStreamFormats,
                         ::testing::Values(FormatCase{"BGRx", SPA_VIDEO_FORMAT_BGRx, 24},
                                           FormatCase{"RGBA", SPA_VIDEO_FORMAT_RGBA, 24},
                                           FormatCase{"xRGB", SPA_VIDEO_FORMAT_xRGB, 24},
                                           FormatCase{"ABGR", SPA_VIDEO_FORMAT_ABGR, 24},
                                           FormatCase{"BGRx16", SPA_VIDEO_FORMAT_BGRx, 16},
                                           FormatCase{"RGBA8", SPA_VIDEO_FORMAT_RGBA, 8}),
                         [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// The whole way from the desktop's buffers to the picture the capture sends, through the stand-in
// portal: the grabber's display context holds the producer's pixels, every one, in each depth
// the capture sends, while the producer keeps delivering (the frames cycle between the stream
// and the grabber as they are handed over).
TEST(CapturePortalPicture, IsTheDesktopsPixelForPixelInEachDepth)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty())
        GTEST_SKIP() << "pipewire is needed (scripts/setup.sh)";
    if (!telarix::test::HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    pw_init(nullptr, nullptr);
    QTemporaryDir home;
    telarix::test::ScopedEnv configHome("XDG_CONFIG_HOME", home.path().toUtf8());
    PrivatePipeWire daemon;
    ASSERT_TRUE(daemon.Running()) << "pipewire did not start";
    // Linking every stream that appears to it, as the desktop's session manager does.
    telarix::test::PipeWireSource producer(daemon.Connect(), SPA_VIDEO_FORMAT_BGRx, kWidth, kHeight, &Colour, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return producer.NodeId() != SPA_ID_INVALID; }, 60000));
    telarix::test::StandInPortal portal({QStringLiteral("--no-remote-desktop"), QStringLiteral("--node"),
                                         QString::number(producer.NodeId()), QStringLiteral("--pipewire"), daemon.Socket(),
                                         QStringLiteral("--size"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)});
    ASSERT_TRUE(portal.Ready());
    // A loaded machine may take its time linking: the limit is not what is tried here.
    CapturePortal::SetFirstPictureLimitMs(600000);
    const auto restore = qScopeGuard([] { CapturePortal::SetFirstPictureLimitMs(8000); });
    // The depth follows the quality chosen (8 bits: quality 2, which only the driver allows).
    struct Depth
    {
        int bits, quality;
        bool driver;
    };
    for (const Depth &row : {Depth{24, 8, false}, Depth{16, 4, false}, Depth{8, 2, true}}) {
        const int depth = row.bits;
        SCOPED_TRACE(depth);
        CaptureConfig config;
        config.SetQualityMask(15);
        config.SetUseDriver(row.driver);
        config.SetQuality(row.quality);
        ASSERT_EQ(config.GetBitsPerPixel(), depth);
        CaptureEventIgnorer sink;
        ICapture *grabber = nullptr;
        ASSERT_EQ(CapturePortal::CreateInstance(&config, &sink, &grabber, nullptr, nullptr, portal.Bus()), S_OK);
        const auto release = qScopeGuard([&] {
            grabber->Close();
            grabber->Release();
        });
        ASSERT_EQ(grabber->Open(0, 0, kWidth, kHeight), S_OK);
        ASSERT_EQ(grabber->Start(), S_OK);
        auto *internal = dynamic_cast<ICaptureInternal *>(grabber);
        ASSERT_TRUE(internal);
        // Several pictures: the later ones are written into buffers the grabber handed back.
        for (int picture = 0; picture < 3; ++picture) {
            DisplayContext *context = nullptr;
            QRect dirty;
            ASSERT_TRUE(QTest::qWaitFor([&] { return internal->Capture(&context, &dirty) == S_OK && context; }, 60000))
                << "picture " << picture << " did not come";
            ASSERT_EQ(context->GetWidth(), zbuint32(kWidth));
            ASSERT_EQ(context->GetHeight(), zbuint32(kHeight));
            ASSERT_EQ(int(context->GetBitsPerPixel()), depth);
            ASSERT_EQ(context->GetFrameLength(), zbuint32(kWidth * kHeight * depth / 8));
            EXPECT_EQ(dirty, QRect(0, 0, kWidth, kHeight));
            EXPECT_EQ(WrongPixels(context->GetFrame(), depth), std::vector<std::string>()) << "picture " << picture;
            // The next picture is the next frame the desktop delivers.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<ICaptureChanges *>(grabber)->TakeChanges(); }, 60000));
        }
    }
}

} // namespace pipewiretest
