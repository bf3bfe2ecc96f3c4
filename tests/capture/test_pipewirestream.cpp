// The PipeWire side of a Wayland share against a real pipewire daemon of the test's own: a
// producer node plays the desktop's screen-cast stream (a fixed picture in one raw format), the
// program's stream reads it, and the frame it keeps must hold the producer's pixels, in blue,
// green, red order, at the producer's size, whatever the producer's channel order.

#include "capture/pipewirestream.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

using namespace ZB;

namespace pipewiretest {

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
        QTest::qWaitFor([this] { return QFile::exists(m_socket) || m_daemon.state() == QProcess::NotRunning; }, 60000);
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

// The desktop's side: a driving video source of one fixed format and size.
class Producer
{
public:
    Producer(int fd, uint32_t format) : m_format(format)
    {
        m_loop = pw_thread_loop_new("test-producer", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        pw_thread_loop_start(m_loop);
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect_fd(m_context, fd, nullptr, 0);
        m_stream = pw_stream_new(m_core, "test-screen",
                                 pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
        m_events.version = PW_VERSION_STREAM_EVENTS;
        m_events.param_changed = &Producer::ParamChanged;
        m_events.process = &Producer::Process;
        pw_stream_add_listener(m_stream, &m_hook, &m_events, this);
        uint8_t buffer[512];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_rectangle size{kWidth, kHeight};
        const spa_fraction rate{30, 1};
        const spa_pod *params[1];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_Id(format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1);
        // A driving source produces when it is told to: every 30 ms here.
        m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), &Producer::Tick, this);
        timespec first{0, 30 * 1000 * 1000}, interval{0, 30 * 1000 * 1000};
        pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_timer, &first, &interval, false);
        pw_thread_loop_unlock(m_loop);
    }
    ~Producer()
    {
        pw_thread_loop_lock(m_loop);
        pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
        pw_stream_destroy(m_stream);
        pw_core_disconnect(m_core);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }
    uint32_t NodeId()
    {
        pw_thread_loop_lock(m_loop);
        const uint32_t node = pw_stream_get_node_id(m_stream);
        pw_thread_loop_unlock(m_loop);
        return node;
    }
    // Links this source to the input node, as a desktop's session manager does; the link takes
    // the first free port of each side.
    void LinkTo(uint32_t input)
    {
        pw_thread_loop_lock(m_loop);
        pw_properties *props = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", pw_stream_get_node_id(m_stream));
        pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", input);
        pw_properties_set(props, PW_KEY_OBJECT_LINGER, "true");
        auto *link = static_cast<pw_proxy *>(
            pw_core_create_object(m_core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
        pw_properties_free(props);
        if (link)
            pw_proxy_destroy(link); // the link lingers on the server
        pw_thread_loop_unlock(m_loop);
    }

private:
    static void Tick(void *data, uint64_t)
    {
        auto *self = static_cast<Producer *>(data);
        pw_stream_trigger_process(self->m_stream);
    }

    static void ParamChanged(void *data, uint32_t id, const spa_pod *param)
    {
        auto *self = static_cast<Producer *>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod *params[1];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int((kWidth * 4 + 16) * kHeight), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4 + 16),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        pw_stream_update_params(self->m_stream, params, 1);
    }

    static void Process(void *data)
    {
        auto *self = static_cast<Producer *>(data);
        pw_buffer *buffer = pw_stream_dequeue_buffer(self->m_stream);
        if (!buffer)
            return;
        spa_data &plane = buffer->buffer->datas[0];
        // Rows padded beyond the picture: the reader must follow the stride.
        const int stride = kWidth * 4 + 16;
        if (plane.data && plane.maxsize >= uint32_t(stride * kHeight)) {
            auto *bytes = static_cast<uint8_t *>(plane.data);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    uint8_t r, g, b;
                    Colour(x, y, &r, &g, &b);
                    uint8_t *p = bytes + y * stride + x * 4;
                    switch (self->m_format) {
                    case SPA_VIDEO_FORMAT_BGRx: p[0] = b, p[1] = g, p[2] = r, p[3] = 0x55; break;
                    case SPA_VIDEO_FORMAT_RGBA: p[0] = r, p[1] = g, p[2] = b, p[3] = 0xFF; break;
                    case SPA_VIDEO_FORMAT_xRGB: p[0] = 0x55, p[1] = r, p[2] = g, p[3] = b; break;
                    case SPA_VIDEO_FORMAT_ABGR: p[0] = 0xFF, p[1] = b, p[2] = g, p[3] = r; break;
                    default: break;
                    }
                }
            }
            plane.chunk->offset = 0;
            plane.chunk->stride = stride;
            plane.chunk->size = uint32_t(stride * kHeight);
        }
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    uint32_t m_format;
    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    spa_source *m_timer = nullptr;
    spa_hook m_hook{};
    pw_stream_events m_events{};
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
    auto producer = std::make_unique<Producer>(daemon.Connect(), GetParam().format);
    ASSERT_TRUE(QTest::qWaitFor([&] { return producer->NodeId() != SPA_ID_INVALID; }, 60000));

    PipeWireStream stream;
    ASSERT_TRUE(stream.Connect(daemon.Connect(), producer->NodeId())) << stream.Error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.NodeId() != SPA_ID_INVALID; }, 60000));

    // The ports appear as each side connects: the link is asked for again until frames flow.
    PipeWireStream::Frame frame;
    QElapsedTimer sinceLink;
    bool linked = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!linked || sinceLink.elapsed() > 3000) {
                producer->LinkTo(stream.NodeId());
                linked = true;
                sinceLink.restart();
            }
            return stream.Latest(&frame);
        },
        60000))
        << stream.Error().toStdString();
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
    EXPECT_FALSE(stream.Ended());

    // The desktop ends the stream: the reader knows the picture is gone.
    producer.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.Ended(); }, 60000)) << "the end of the stream went unnoticed";
}

INSTANTIATE_TEST_SUITE_P(PipeWire, PipeWireStreamFormats,
                         ::testing::Values(FormatCase{"BGRx", SPA_VIDEO_FORMAT_BGRx}, FormatCase{"RGBA", SPA_VIDEO_FORMAT_RGBA},
                                           FormatCase{"xRGB", SPA_VIDEO_FORMAT_xRGB}, FormatCase{"ABGR", SPA_VIDEO_FORMAT_ABGR}),
                         [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

} // namespace pipewiretest
