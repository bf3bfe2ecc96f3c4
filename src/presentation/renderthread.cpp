#include "presentation/renderthread.h"

#include "presentation/presentation.h"
#include "viewer/fullframezipdecoder.h"

#include <QCoreApplication>
#include <QEvent>

namespace ZB {

RenderThread::RenderThread(const QString &name)
    : QThread(nullptr)
    , DebugObject(name)
{
}

RenderThread::~RenderThread()
{
    Stop();
    // Packets queued while the thread was stopped are still held here.
    ReleaseQueue();
}

HRESULT RenderThread::SetOwner(CPresentation *owner)
{
    if (!owner) {
        SetSinks(nullptr, nullptr);
        return S_FALSE;
    }
    SetSinks(static_cast<IRemoteDrawEvent *>(owner), static_cast<IDecoderError *>(owner));
    return S_OK;
}

HRESULT RenderThread::SetSinks(IRemoteDrawEvent *draw, IDecoderError *errors)
{
    m_pDraw = draw;
    m_pErrors = errors;
    return (draw || errors) ? S_OK : S_FALSE;
}

HRESULT RenderThread::Start()
{
    if (m_bStarted)
        return S_FALSE;
    m_bStarted = true;

    // Every run decodes with a fresh decoder, so frame state and the once-only error reports
    // start anew. It is made here, on the thread that drains, rather than in run(): the drain
    // would otherwise read a pointer another thread writes.
    m_pDecoder = std::make_unique<FullFrameZipDecoder>(m_pDraw, m_pErrors, QStringLiteral("FullFrameZipDecoder"));
    if (FAILED(m_pDecoder->Initialize())) {
        m_pDecoder->Uninitialize();
        m_pDecoder.reset();
    } else {
        // A display format waits for the frame that needs it or for the queue to be drained: a
        // run of queued format changes sizes the pictures once, for the last.
        m_pDecoder->HoldFormatChanges(true);
    }

    start(QThread::InheritPriority);
    return S_OK;
}

HRESULT RenderThread::Stop()
{
    if (!m_bStarted)
        return S_FALSE;
    m_bStarted = false;
    quit();
    wait();

    if (m_pDecoder) {
        m_pDecoder->Uninitialize();
        // Stopped from inside a sink of the decoder (a nested event loop): the decoder is still
        // on the stack, so it goes once that drain has returned.
        if (m_bDraining)
            m_pRetired = std::move(m_pDecoder);
        m_pDecoder.reset();
    }
    ReleaseQueue();
    return S_OK;
}

void RenderThread::run()
{
    // Nothing to do on this thread but wait for Stop; the decoder lives on the owner's thread.
    exec();
}

HRESULT RenderThread::QueuePacket(IPacket *packet)
{
    if (!packet)
        return E_POINTER;
    packet->AddRef();
    {
        CAutoLock guard(&m_lock);
        m_queue.append(packet);
    }
    PostEvent(this, m_eventType);
    return S_OK;
}

HRESULT RenderThread::PostEvent(QObject *receiver, int type)
{
    if (!receiver)
        return E_FAIL;
    QCoreApplication::postEvent(receiver, new QEvent(QEvent::Type(type)));
    return S_OK;
}

void RenderThread::customEvent(QEvent *event)
{
    if (!event || int(event->type()) != m_eventType)
        return;
    DrainQueue();
}

HRESULT RenderThread::DrainQueue()
{
    // A sink that spins a nested event loop would otherwise start a second drain while the first
    // is inside the decoder; the outer loop takes the remaining packets anyway.
    if (m_bDraining)
        return S_FALSE;
    m_bDraining = true;
    m_lock.Lock();
    for (;;) {
        if (m_queue.isEmpty()) {
            m_lock.Unlock();
            // The queue is drained: a display format still held takes effect now. Its sinks may
            // run a nested event loop that queues more packets, which this loop then takes.
            const bool applied = m_pDecoder && m_pDecoder->ApplyPendingFormat() != S_FALSE;
            m_lock.Lock();
            if (!applied || m_queue.isEmpty())
                break;
            continue;
        }
        IPacket *packet = m_queue.takeFirst();
        m_lock.Unlock();

        uchar *buffer = nullptr;
        uint length = 0;
        // A packet whose buffer cannot be had, or whose length is beyond its buffer, is dropped.
        if (m_pDecoder && packet->GetBuffer(&buffer, &length) == S_OK && buffer
            && length > 2 && buffer[2] == zbuint8(EPacketClass::ChannelData)) {
            // The shared reader places the tag after the target id when the packet carries one,
            // exactly as the hub's routing did, and refuses lengths beyond the bytes present.
            ChannelDataFields fields;
            if (SUCCEEDED(ReadFields(buffer, length, &fields))) {
                m_pDecoder->Decode(reinterpret_cast<const uchar *>(fields.data.constData()),
                                   zbuint32(fields.data.size()), buffer[3]);
            }
        }
        packet->Release();

        m_lock.Lock();
    }
    m_lock.Unlock();
    m_bDraining = false;
    m_pRetired.reset();
    return S_OK;
}

int RenderThread::GetQueueLength()
{
    CAutoLock guard(&m_lock);
    return int(m_queue.size());
}

void RenderThread::ReleaseQueue()
{
    QList<IPacket *> queued;
    {
        CAutoLock guard(&m_lock);
        queued.swap(m_queue);
    }
    for (IPacket *packet : queued)
        packet->Release();
}

} // namespace ZB
