#pragma once

// The desktop's side of a screen-cast stream for tests: a driving PipeWire video source of one
// raw format and size whose picture a colour function gives, produced every 30 ms on a loop
// thread of its own. With linkNewInputs it also does a session manager's part: every video
// input stream that appears in the graph is linked to it. Header-only: the capture tests and the
// journeys' source program (tests/pwsource) both use it.

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace telarix::test {

class PipeWireSource
{
public:
    using ColourFunction = void (*)(int x, int y, uint8_t *r, uint8_t *g, uint8_t *b);

    // fd: a connection to the daemon (taken). format: an spa_video_format of 32 bits a pixel.
    PipeWireSource(int fd, uint32_t format, int width, int height, ColourFunction colour, bool linkNewInputs = false)
        : m_format(format), m_width(width), m_height(height), m_stride(width * 4 + 16), m_colour(colour)
    {
        m_loop = pw_thread_loop_new("test-source", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        pw_thread_loop_start(m_loop);
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect_fd(m_context, fd, nullptr, 0);
        m_stream = pw_stream_new(m_core, "test-screen", pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
        m_events.version = PW_VERSION_STREAM_EVENTS;
        m_events.param_changed = &PipeWireSource::ParamChanged;
        m_events.process = &PipeWireSource::Process;
        pw_stream_add_listener(m_stream, &m_hook, &m_events, this);
        uint8_t buffer[512];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_rectangle size{uint32_t(width), uint32_t(height)};
        const spa_fraction rate{30, 1};
        const spa_pod *params[1];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_Id(format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        // A driving source produces when it is told to.
        m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), &PipeWireSource::Tick, this);
        timespec first{0, 30 * 1000 * 1000}, interval{0, 30 * 1000 * 1000};
        pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_timer, &first, &interval, false);
        if (linkNewInputs) {
            m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
            m_registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
            m_registryEvents.global = &PipeWireSource::Global;
            pw_registry_add_listener(m_registry, &m_registryHook, &m_registryEvents, this);
        }
        pw_thread_loop_unlock(m_loop);
    }

    ~PipeWireSource()
    {
        pw_thread_loop_lock(m_loop);
        if (m_registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy *>(m_registry));
        pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
        pw_stream_destroy(m_stream);
        pw_core_disconnect(m_core);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }

    PipeWireSource(const PipeWireSource &) = delete;
    PipeWireSource &operator=(const PipeWireSource &) = delete;

    uint32_t NodeId()
    {
        pw_thread_loop_lock(m_loop);
        const uint32_t node = pw_stream_get_node_id(m_stream);
        pw_thread_loop_unlock(m_loop);
        return node;
    }

    // Links this source to the input node; the link takes the first free port of each side and
    // stays when this client goes.
    void LinkTo(uint32_t input)
    {
        pw_thread_loop_lock(m_loop);
        LinkLocked(input);
        pw_thread_loop_unlock(m_loop);
    }

private:
    void LinkLocked(uint32_t input)
    {
        pw_properties *props = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", pw_stream_get_node_id(m_stream));
        pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", input);
        pw_properties_set(props, PW_KEY_OBJECT_LINGER, "true");
        auto *link = static_cast<pw_proxy *>(
            pw_core_create_object(m_core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
        pw_properties_free(props);
        if (link)
            pw_proxy_destroy(link);
    }

    static void Global(void *data, uint32_t id, uint32_t, const char *type, uint32_t, const spa_dict *props)
    {
        auto *self = static_cast<PipeWireSource *>(data);
        if (!type || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props)
            return;
        const char *mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
        if (mediaClass && std::strcmp(mediaClass, "Stream/Input/Video") == 0)
            self->m_pendingLink = id;
    }

    static void Tick(void *data, uint64_t)
    {
        auto *self = static_cast<PipeWireSource *>(data);
        // A new input's ports come a moment after its node: it is linked at the next ticks,
        // until the link holds (the server refuses a second one between the same ports).
        if (self->m_pendingLink != 0 && self->m_linkTries < 100 && self->m_linkTries++ % 10 == 0)
            self->LinkLocked(self->m_pendingLink);
        pw_stream_trigger_process(self->m_stream);
    }

    static void ParamChanged(void *data, uint32_t id, const spa_pod *param)
    {
        auto *self = static_cast<PipeWireSource *>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod *params[1];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(self->m_stride * self->m_height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(self->m_stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        pw_stream_update_params(self->m_stream, params, 1);
    }

    static void Process(void *data)
    {
        auto *self = static_cast<PipeWireSource *>(data);
        pw_buffer *buffer = pw_stream_dequeue_buffer(self->m_stream);
        if (!buffer)
            return;
        spa_data &plane = buffer->buffer->datas[0];
        // Rows padded beyond the picture: a reader must follow the stride.
        if (plane.data && plane.maxsize >= uint32_t(self->m_stride * self->m_height)) {
            auto *bytes = static_cast<uint8_t *>(plane.data);
            for (int y = 0; y < self->m_height; ++y) {
                for (int x = 0; x < self->m_width; ++x) {
                    uint8_t r, g, b;
                    self->m_colour(x, y, &r, &g, &b);
                    uint8_t *p = bytes + y * self->m_stride + x * 4;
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
            plane.chunk->stride = self->m_stride;
            plane.chunk->size = uint32_t(self->m_stride * self->m_height);
        }
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    uint32_t m_format;
    int m_width, m_height, m_stride;
    ColourFunction m_colour;
    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    spa_source *m_timer = nullptr;
    spa_hook m_hook{};
    pw_stream_events m_events{};
    pw_registry *m_registry = nullptr;
    spa_hook m_registryHook{};
    pw_registry_events m_registryEvents{};
    uint32_t m_pendingLink = 0; // loop thread only
    int m_linkTries = 0;
};

} // namespace telarix::test
