#pragma once

// The viewer side's hand-over point for screen-update packets. The hub gives it every received
// KMRP data packet; the packets are queued under a lock, and a custom event posted to this object
// drains the queue into the screen update decoder, one packet at a time in arrival order. The
// decoder holds display formats until a record needs the display or the queue is drained, so a
// run of queued format changes costs the pictures one resize, for the last.
//
// Threads: a QThread object lives in the thread that created it and nothing moves it, so the
// custom events, the draining, the decoding and every call the decoder makes into its sinks run
// on the creating thread (the hub's, which is the GUI thread). Start and Stop must run there too:
// they create and delete the decoder, so the decoder is made, used and destroyed on that one
// thread and never read by another. The started thread itself only runs an empty event loop.
// QueuePacket may be called from any thread.

#include "core/baseobject.h"
#include "core/lock.h"
#include "core/packet.h"
#include "viewer/idecoder.h"

#include <QList>
#include <QThread>

#include <memory>

class QEvent;

namespace ZB {

class CPresentation;
class FullFrameZipDecoder;

class RenderThread : public QThread, public DebugObject
{
    Q_OBJECT

public:
    // The type of the event that asks for the queue to be drained.
    static constexpr int kDrainEventType = 1001;

    explicit RenderThread(const QString &name);
    ~RenderThread() override;

    // The decoder's sinks come from the owner: its draw sink and its error sink. S_FALSE for a null
    // owner (the decoder then decodes but delivers nothing). Takes effect at the next Start.
    HRESULT SetOwner(CPresentation *owner);
    // The same with the two sinks given directly; what SetOwner does with the hub's two sides.
    HRESULT SetSinks(IRemoteDrawEvent *draw, IDecoderError *errors);

    // S_FALSE when already started. Otherwise makes a fresh decoder (dropped again when its
    // Initialize fails, so the packets of that run are not decoded) and starts the thread.
    HRESULT Start();
    // S_FALSE when not started. Otherwise ends the thread, deletes the decoder and releases every
    // packet still queued.
    HRESULT Stop();

    // E_POINTER for null. Otherwise takes a reference, appends the packet, posts one drain event;
    // S_OK whatever the posting answered.
    HRESULT QueuePacket(IPacket *packet);
    // Posts an event of the type to receiver. E_FAIL for a null receiver.
    static HRESULT PostEvent(QObject *receiver, int type);
    // Decodes every queued packet (see the source for which bytes). Packets drained while there is
    // no decoder are released undecoded.
    HRESULT DrainQueue();

    bool IsStarted() const { return m_bStarted; }
    // The current decoder, or null outside Start..Stop; for tests and diagnostics on the owner's thread.
    FullFrameZipDecoder *GetDecoder() const { return m_pDecoder.get(); }
    int GetQueueLength();

protected:
    void run() override;
    void customEvent(QEvent *event) override;

private:
    void ReleaseQueue();

    bool m_bStarted = false;
    IRemoteDrawEvent *m_pDraw = nullptr;
    IDecoderError *m_pErrors = nullptr;
    SimpleLock m_lock;
    QList<IPacket *> m_queue;   // oldest first; each holds one reference
    std::unique_ptr<FullFrameZipDecoder> m_pDecoder;
    std::unique_ptr<FullFrameZipDecoder> m_pRetired;   // stopped while a drain was decoding
    bool m_bDraining = false;
    int m_eventType = kDrainEventType;
};

} // namespace ZB
