#include "capture/pipewirestream.h"

#include "capture/displaycontext.h"
#include "foundation/log.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace ZB {

struct PipeWireStream::Listener
{
    spa_hook streamHook{};
    spa_hook coreHook{};
    spa_hook registryHook{};
    pw_stream_events streamEvents{};
    pw_core_events coreEvents{};
    pw_registry_events registryEvents{};
    pw_registry *registry = nullptr;
    uint32_t target = SPA_ID_INVALID;
};

namespace {

// The formats offered, the first the one preferred, with where blue, green and red sit in a
// pixel of each (byte offsets): the offer and the reading of a frame both come from here.
struct Layout
{
    uint32_t format;
    int blue, green, red;
};

constexpr Layout kFormats[] = {
    {SPA_VIDEO_FORMAT_BGRx, 0, 1, 2}, {SPA_VIDEO_FORMAT_BGRA, 0, 1, 2}, {SPA_VIDEO_FORMAT_RGBx, 2, 1, 0},
    {SPA_VIDEO_FORMAT_RGBA, 2, 1, 0}, {SPA_VIDEO_FORMAT_xRGB, 3, 2, 1}, {SPA_VIDEO_FORMAT_ARGB, 3, 2, 1},
    {SPA_VIDEO_FORMAT_xBGR, 1, 2, 3}, {SPA_VIDEO_FORMAT_ABGR, 1, 2, 3},
};

// A cursor metadata block with a bitmap of width x height 32-bit pixels, as producers size it.
int CursorMetaSize(int width, int height)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + size_t(width) * size_t(height) * 4);
}

// Nearest StandardPalette256 entry for each colour of 5 bits a channel, built once.
const std::array<uint8_t, 32768> &NearestPaletteEntry()
{
    static std::array<uint8_t, 32768> table{};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int index = 0; index < 32768; ++index) {
            const int r = ((index >> 10) & 31) * 8 + 4, g = ((index >> 5) & 31) * 8 + 4, b = (index & 31) * 8 + 4;
            long best = -1;
            for (int i = 0; i < 256; ++i) {
                const long dr = r - StandardPalette256[i][0], dg = g - StandardPalette256[i][1],
                           db = b - StandardPalette256[i][2];
                const long distance = dr * dr + dg * dg + db * db;
                if (best < 0 || distance < best) {
                    best = distance;
                    table[size_t(index)] = uint8_t(i);
                }
            }
        }
    });
    return table;
}

// One row of the desktop's 32-bit pixels into a row of the grabber's depth.
void ConvertRow(const uint8_t *row, int width, const Layout &layout, int depth, uint8_t *out)
{
    switch (depth) {
    case 24:
        for (int x = 0; x < width; ++x, row += 4, out += 3) {
            out[0] = row[layout.blue];
            out[1] = row[layout.green];
            out[2] = row[layout.red];
        }
        return;
    case 16:
        for (int x = 0; x < width; ++x, row += 4, out += 2) {
            const unsigned value = (unsigned(row[layout.blue] >> 3) << 10) | (unsigned(row[layout.green] >> 3) << 5)
                                   | unsigned(row[layout.red] >> 3);
            out[0] = uint8_t(value >> 8);
            out[1] = uint8_t(value & 0xFF);
        }
        return;
    default: {
        const std::array<uint8_t, 32768> &palette = NearestPaletteEntry();
        for (int x = 0; x < width; ++x, row += 4, ++out)
            *out = palette[size_t(((row[layout.red] >> 3) << 10) | ((row[layout.green] >> 3) << 5)
                                  | (row[layout.blue] >> 3))];
        return;
    }
    }
}

bool LayoutOf(uint32_t format, Layout *layout)
{
    for (const Layout &known : kFormats) {
        if (known.format == format) {
            *layout = known;
            return true;
        }
    }
    return false;
}

} // namespace

// The PipeWire callbacks, on the loop thread.
struct PipeWireCallbacks
{
    static void StateChanged(void *data, enum pw_stream_state, enum pw_stream_state state, const char *error)
    {
        auto *self = static_cast<PipeWireStream *>(data);
        if (state == PW_STREAM_STATE_STREAMING)
            self->m_streaming = true;
        else if (state == PW_STREAM_STATE_ERROR)
            self->End(QStringLiteral("stream error: %1").arg(QString::fromUtf8(error ? error : "")));
        else if (state == PW_STREAM_STATE_UNCONNECTED && self->m_streaming)
            self->End(QStringLiteral("stream disconnected"));
    }

    static void ParamChanged(void *data, uint32_t id, const struct spa_pod *param)
    {
        auto *self = static_cast<PipeWireStream *>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        spa_video_info_raw raw{};
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
            || mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &raw) < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_format = raw.format;
            self->m_negotiated = QSize(int(raw.size.width), int(raw.size.height));
        }
        LogMessage(QStringLiteral("Capture: PipeWire stream format %1, %2x%3")
                       .arg(raw.format)
                       .arg(raw.size.width)
                       .arg(raw.size.height),
                   LogMore);
        // Mapped memory only: a picture in a GPU's buffer cannot be read here. The pointer's place
        // comes as metadata where the portal was asked for it so (its bitmap is not used: the
        // viewers draw their own).
        uint8_t buffer[512];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod *params[2];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(64, 64), CursorMetaSize(1, 1), CursorMetaSize(256, 256))));
        pw_stream_update_params(self->m_stream, params, 2);
    }

    static void Process(void *data)
    {
        auto *self = static_cast<PipeWireStream *>(data);
        // Only the newest buffer matters: older ones go straight back.
        pw_buffer *newest = nullptr;
        while (pw_buffer *next = pw_stream_dequeue_buffer(self->m_stream)) {
            if (newest)
                pw_stream_queue_buffer(self->m_stream, newest);
            newest = next;
        }
        if (!newest)
            return;
        self->Take(newest->buffer);
        pw_stream_queue_buffer(self->m_stream, newest);
    }

    // The shared node left the graph (the desktop stopped the share, its monitor went away): the
    // stream stays connected to nothing, so this is the only sign of the end.
    static void GlobalRemoved(void *data, uint32_t id)
    {
        auto *self = static_cast<PipeWireStream *>(data);
        if (id == self->m_listener->target)
            self->End(QStringLiteral("the shared stream (node %1) is gone").arg(id));
    }

    static void CoreError(void *data, uint32_t id, int, int res, const char *message)
    {
        if (id == PW_ID_CORE)
            static_cast<PipeWireStream *>(data)->End(
                QStringLiteral("PipeWire: %1 (%2)").arg(QString::fromUtf8(message ? message : "")).arg(res));
    }
};

PipeWireStream::PipeWireStream() = default;

PipeWireStream::~PipeWireStream()
{
    if (m_loop) {
        pw_thread_loop_lock(m_loop);
        if (m_listener && m_listener->registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy *>(m_listener->registry));
        if (m_stream)
            pw_stream_destroy(m_stream);
        if (m_core)
            pw_core_disconnect(m_core);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        if (m_context)
            pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }
    delete m_listener;
}

QString PipeWireStream::Error() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

uint32_t PipeWireStream::NodeId() const
{
    if (!m_loop || !m_stream)
        return SPA_ID_INVALID;
    pw_thread_loop_lock(m_loop);
    const uint32_t node = pw_stream_get_node_id(m_stream);
    pw_thread_loop_unlock(m_loop);
    return node;
}

void PipeWireStream::End(const QString &why)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_error.isEmpty())
            m_error = why;
    }
    if (!m_ended.exchange(true, std::memory_order_acq_rel)) {
        LogMessage(QStringLiteral("Capture: %1").arg(why), LogMinimum);
        Notify();
    }
}

void PipeWireStream::Notify() const
{
    if (m_notify < 0)
        return;
    const uint64_t one = 1;
    // A full counter (never in practice) or a closed descriptor loses only a wake-up of which
    // earlier ones are still pending.
    [[maybe_unused]] const ssize_t written = ::write(m_notify, &one, sizeof one);
}

bool PipeWireStream::Connect(int fd, uint32_t node, int notify)
{
    m_notify = notify;
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
    m_listener = new Listener;
    m_loop = pw_thread_loop_new("telarix-screen", nullptr);
    if (!m_loop) {
        ::close(fd);
        End(QStringLiteral("no PipeWire loop"));
        return false;
    }
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    if (!m_context || pw_thread_loop_start(m_loop) < 0) {
        ::close(fd);
        End(QStringLiteral("no PipeWire context"));
        return false;
    }
    pw_thread_loop_lock(m_loop);
    // pw_context_connect_fd owns the descriptor from here, also when it fails.
    m_core = pw_context_connect_fd(m_context, fd, nullptr, 0);
    if (!m_core) {
        pw_thread_loop_unlock(m_loop);
        End(QStringLiteral("cannot connect to the desktop's PipeWire: %1").arg(QString::fromUtf8(strerror(errno))));
        return false;
    }
    m_listener->coreEvents.version = PW_VERSION_CORE_EVENTS;
    m_listener->coreEvents.error = &PipeWireCallbacks::CoreError;
    pw_core_add_listener(m_core, &m_listener->coreHook, &m_listener->coreEvents, this);
    m_listener->target = node;
    m_listener->registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
    if (m_listener->registry) {
        m_listener->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
        m_listener->registryEvents.global_remove = &PipeWireCallbacks::GlobalRemoved;
        pw_registry_add_listener(m_listener->registry, &m_listener->registryHook, &m_listener->registryEvents, this);
    }

    m_stream = pw_stream_new(m_core, "telarix-screen",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!m_stream) {
        pw_thread_loop_unlock(m_loop);
        End(QStringLiteral("no PipeWire stream"));
        return false;
    }
    m_listener->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    m_listener->streamEvents.state_changed = &PipeWireCallbacks::StateChanged;
    m_listener->streamEvents.param_changed = &PipeWireCallbacks::ParamChanged;
    m_listener->streamEvents.process = &PipeWireCallbacks::Process;
    pw_stream_add_listener(m_stream, &m_listener->streamHook, &m_listener->streamEvents, this);

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_rectangle sizeDefault{1920, 1080}, sizeMin{1, 1}, sizeMax{16384, 16384};
    const spa_fraction rateDefault{30, 1}, rateMin{0, 1}, rateMax{240, 1};
    spa_pod_frame object{}, choice{};
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    // An enumeration's first value is its default; the table's first format is the one preferred.
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(&builder, kFormats[0].format);
    for (const Layout &format : kFormats)
        spa_pod_builder_id(&builder, format.format);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
                        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax), 0);
    const spa_pod *params[1];
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object));
    const int result = pw_stream_connect(m_stream, PW_DIRECTION_INPUT, node,
                                         pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                         params, 1);
    pw_thread_loop_unlock(m_loop);
    if (result < 0) {
        End(QStringLiteral("cannot read node %1: %2").arg(node).arg(QString::fromUtf8(strerror(-result))));
        return false;
    }
    return true;
}

void PipeWireStream::Drop(const QString &why)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_dropped = why;
    }
    // Once: a desktop that sends only what cannot be used sends it with every frame.
    if (!m_droppedTold) {
        m_droppedTold = true;
        LogMessage(QStringLiteral("Capture: a frame of the desktop's stream was dropped: %1 (later drops are not "
                                  "logged)")
                       .arg(why),
                   LogMinimum);
    }
}

void PipeWireStream::Take(const spa_buffer *buffer)
{
    // The pointer first: a buffer may carry only that (the pointer moved, nothing else did).
    if (buffer) {
        const auto *cursor =
            static_cast<const spa_meta_cursor *>(spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        if (cursor) {
            std::unique_lock<std::mutex> lock(m_lock);
            const std::optional<QPoint> was = m_pointer;
            // An id of 0 is no pointer on the stream (it is on another monitor, or hidden).
            if (spa_meta_cursor_is_valid(cursor))
                m_pointer = QPoint(cursor->position.x, cursor->position.y);
            else
                m_pointer.reset();
            const bool moved = m_pointer != was;
            lock.unlock();
            if (moved)
                Notify();
        }
    }
    if (!buffer || buffer->n_datas < 1) {
        Drop(QStringLiteral("a buffer without data"));
        return;
    }
    const spa_data &plane = buffer->datas[0];
    if (!plane.data || !plane.chunk) {
        Drop(QStringLiteral("a buffer of type %1 that is not mapped memory").arg(plane.type));
        return;
    }
    if (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) {
        Drop(QStringLiteral("a buffer marked corrupted"));
        return;
    }
    if (plane.chunk->size == 0) {
        // A stream that sends only what changed may send a buffer with no picture (the pointer
        // moved, say); the last picture still holds.
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    Layout layout{};
    if (!LayoutOf(m_format, &layout) || m_negotiated.isEmpty()) {
        const uint32_t format = m_format;
        lock.unlock();
        Drop(QStringLiteral("a frame in format %1, which was not offered").arg(format));
        return;
    }
    const int width = m_negotiated.width();
    const int height = m_negotiated.height();
    const size_t stride = plane.chunk->stride > 0 ? size_t(plane.chunk->stride) : size_t(width) * 4;
    const size_t offset = plane.chunk->offset;
    // The whole picture must lie in the mapped memory: a short buffer is dropped, never over-read.
    if (stride < size_t(width) * 4 || offset > plane.maxsize
        || size_t(height - 1) * stride + size_t(width) * 4 > plane.maxsize - offset) {
        lock.unlock();
        Drop(QStringLiteral("a buffer of %1 bytes (stride %2, offset %3) too short for %4x%5")
                 .arg(plane.maxsize)
                 .arg(stride)
                 .arg(offset)
                 .arg(width)
                 .arg(height));
        return;
    }
    const auto *source = static_cast<const uint8_t *>(plane.data) + offset;
    // Read once, straight into the picture the grabber sends: the buffer goes back to the
    // desktop as soon as this returns.
    const int depth = m_depth.load(std::memory_order_relaxed);
    const size_t rowBytes = size_t(width) * size_t(depth) / 8;
    m_frame.size = m_negotiated;
    m_frame.depth = depth;
    m_frame.pixels.resize(rowBytes * size_t(height));
    uint8_t *out = m_frame.pixels.data();
    for (int y = 0; y < height; ++y, out += rowBytes)
        ConvertRow(source + size_t(y) * stride, width, layout, depth, out);
    ++m_frame.sequence;
    lock.unlock();
    Notify();
}

void PipeWireStream::SetDepth(int bits)
{
    if (bits == 24 || bits == 16 || bits == 8)
        m_depth.store(bits, std::memory_order_relaxed);
}

uint64_t PipeWireStream::Sequence() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frame.sequence;
}

std::optional<QPoint> PipeWireStream::Pointer() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pointer;
}

bool PipeWireStream::HasFrame() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frame.sequence != 0;
}

QString PipeWireStream::LastDrop() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dropped;
}

bool PipeWireStream::Latest(Frame *frame)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!frame || m_frame.sequence == 0 || m_frame.sequence == frame->sequence)
        return false;
    // Handed over, not copied: the caller's older picture becomes the buffer the next frame is
    // written into.
    const uint64_t sequence = m_frame.sequence;
    std::swap(*frame, m_frame);
    m_frame.sequence = sequence;
    return true;
}

} // namespace ZB
