// The PipeWire side of a Wayland share against a real pipewire daemon of the test's own: a
// producer node plays the desktop's screen-cast stream (a fixed picture in one raw format), the
// program's stream reads it, and the frame it keeps must hold the producer's pixels, in blue,
// green, red order, at the producer's size, whatever the producer's channel order. The stream
// wakes its owner through an eventfd when a frame came and when the stream ended.

#include "capture/pipewirestream.h"
#include "support/pipewiresource.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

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
    ASSERT_EQ(frame.bgr.size(), size_t(kWidth * kHeight * 3));
    for (const QPoint &at : {QPoint(0, 0), QPoint(kWidth - 1, 7), QPoint(3, 20), QPoint(kWidth / 2 - 1, kHeight - 1),
                             QPoint(kWidth / 2, 8), QPoint(kWidth - 1, kHeight - 1)}) {
        uint8_t r, g, b;
        Colour(at.x(), at.y(), &r, &g, &b);
        const uint8_t *pixel = frame.bgr.data() + (size_t(at.y()) * kWidth + size_t(at.x())) * 3;
        EXPECT_EQ(int(pixel[0]), int(b)) << "blue at " << at.x() << "," << at.y();
        EXPECT_EQ(int(pixel[1]), int(g)) << "green at " << at.x() << "," << at.y();
        EXPECT_EQ(int(pixel[2]), int(r)) << "red at " << at.x() << "," << at.y();
    }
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
                         ::testing::Values(FormatCase{"BGRx", SPA_VIDEO_FORMAT_BGRx}, FormatCase{"RGBA", SPA_VIDEO_FORMAT_RGBA},
                                           FormatCase{"xRGB", SPA_VIDEO_FORMAT_xRGB}, FormatCase{"ABGR", SPA_VIDEO_FORMAT_ABGR}),
                         [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

} // namespace pipewiretest
