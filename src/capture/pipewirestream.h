#pragma once

// The PipeWire side of screen sharing on a Wayland desktop: reads the video stream of one node
// over the connection the screen-cast portal opened (portalscreencast.h) and keeps its latest
// frame. Raw 32-bit formats only (BGRx, BGRA, RGBx, RGBA, xRGB, xBGR), in the stream's own size.
// The desktop's buffer is read once, converted as it is read into the depth the grabber sends
// (SetDepth): the frame handed over is the grabber's picture as it stands, and the buffer goes
// back to the desktop before anybody else sees the frame.
//
// Threads: PipeWire's own loop thread (made here) receives the frames; Connect, Latest and the
// destructor run on the owner's thread (the capture thread). m_lock guards every member the
// loop thread writes. The loop thread tells the owner's thread of a new frame, a new pointer
// position and the stream's end by writing to the owner's eventfd, so the owner reads the
// stream when the desktop delivers rather than on a clock.

#include <QPoint>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_buffer;

namespace ZB {

class PipeWireStream
{
public:
    struct Frame
    {
        QSize size;
        int depth = 24; // bits a pixel of pixels, as the capture's display context keeps them
        // Rows without padding. 24 bits: blue, green, red; 16: a big-endian word, blue in bits
        // 10-14, green 5-9, red 0-4; 8: the index of the nearest StandardPalette256 colour.
        std::vector<uint8_t> pixels;
        uint64_t sequence = 0; // counts the frames received; 0 before the first
    };

    PipeWireStream();
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream &) = delete;
    PipeWireStream &operator=(const PipeWireStream &) = delete;

    // Connects to the PipeWire remote fd (taken: closed here whatever the result) and asks for
    // node's video. False, with Error() saying why, when the connection or stream cannot be made.
    // notify: an eventfd (not taken; it must outlive the stream) that is written to on each new
    // frame, pointer position and on the end of the stream; -1 for none.
    bool Connect(int fd, uint32_t node, int notify = -1);

    // The depth later frames are converted into: 24 (the default), 16 or 8 bits; others are
    // ignored. Any thread.
    void SetDepth(int bits);
    // Hands the newest frame over into *frame when it is newer than frame->sequence: true then.
    // *frame's older picture is kept here to be written over, so a frame is never copied twice.
    bool Latest(Frame *frame);
    // Why the last unusable buffer was dropped (empty while none was): for the presenter and the
    // log where the stream never gives a picture.
    QString LastDrop() const;
    // A usable frame came (it may have been handed over already).
    bool HasFrame() const;
    // The sequence of the newest frame received (0 before the first).
    uint64_t Sequence() const;
    // The pointer's place in the stream's pixels, from the stream's cursor metadata: none while
    // the producer sends none or the pointer is off the stream.
    std::optional<QPoint> Pointer() const;
    // The stream was negotiated and then ended, or failed: the picture is gone for good.
    bool Ended() const { return m_ended.load(std::memory_order_acquire); }
    QString Error() const;
    // This stream's own node in the PipeWire graph (SPA_ID_INVALID until the server made it):
    // what a session manager links the shared node to.
    uint32_t NodeId() const;

private:
    friend struct PipeWireCallbacks;
    void End(const QString &why);
    // Loop thread: copies a received buffer as the newest frame.
    void Take(const struct spa_buffer *buffer);
    // Loop thread: a buffer that could not be used; logged the first time only.
    void Drop(const QString &why);
    // Any thread: wakes the owner through the notify descriptor.
    void Notify() const;

    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    struct Listener;
    Listener *m_listener = nullptr; // the stream's and the core's hooks, registered on the loop

    mutable std::mutex m_lock; // guards m_format, m_negotiated, m_frame, m_error, m_dropped, m_pointer
    uint32_t m_format = 0;     // the negotiated spa_video_format, 0 before negotiation
    QSize m_negotiated;
    Frame m_frame;
    QString m_error;
    QString m_dropped;
    std::optional<QPoint> m_pointer;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_depth{24};
    bool m_droppedTold = false; // loop thread only
    bool m_streaming = false; // loop thread only
    int m_notify = -1;         // set in Connect before the loop thread starts; not owned
};

} // namespace ZB
