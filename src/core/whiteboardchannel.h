#pragma once

// The shared whiteboard's messages over the current call. The bytes are opaque here.
//
// Sending: data below 4000 bytes is one "ZBWB" tagged packet on the control channel (class
// ChannelData, or WhiteboardHello for the whiteboard's hello message); 4000 bytes or more travel as
// a large transfer of WhiteboardBulk chunks on the data channel, each chunk 4096 bytes but the
// last, the first carrying the message size as a 64-bit field.
//
// Receiving: single packets are reported at once; large transfers are reassembled per sender (the
// header's call id) and reported when exactly the announced number of bytes has arrived. A
// continuation with no transfer open is ignored, a transfer that grows past its announced size is
// dropped, and an announced size above the "custom_whiteboardMaxBytes" setting (default 64 MiB) is
// refused before any byte is kept. The transfers open at once announce no more than that limit
// together: a new one makes room by discarding the oldest.
//
// Back-pressure: the packet pool is shared with the screen frames. Before each chunk the pool's
// availability is checked; while it is 29 or less the transfer pauses 500 ms (at most three times
// per chunk) on a single-shot timer, so the GUI thread never sleeps. Messages sent meanwhile, small
// ones included, are queued and go out after it, in the order they were sent.
//
// Threads: the GUI thread only (the thread that runs the call's sockets and timers). No lock.

#include "core/callboundmgr.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <deque>
#include <map>

namespace ZB {

class IPacket;

class IWhiteboardEvents : public virtual IBaseObject
{
public:
    // One complete message; bPrivate when it (its last chunk) was addressed to this participant.
    virtual HRESULT OnWhiteboardData(const zbuid &sender, const QByteArray &data, bool bPrivate) = 0;

protected:
    ~IWhiteboardEvents() = default;
};

class WhiteboardMgr : public CallBoundMgr, public IWhiteboardEvents
{
public:
    // Hidden setting: the largest announced size of a received large transfer, in bytes.
    static const QString kMaxMessageKey;
    static constexpr int kDefaultMaxMessageBytes = 64 * 1024 * 1024;
    // Senders whose transfers are reassembled at the same time; a new one beyond this replaces the
    // transfer that started first.
    static constexpr size_t kMaxOpenTransfers = 16;
    // Pool availability (percent) at or below which a chunk waits.
    static constexpr int kBackPressureAvailability = 29;
    static constexpr int kBackPressureWaitMs = 500;
    static constexpr int kBackPressureMaxWaits = 3;

    explicit WhiteboardMgr(const QString &name);
    // Removes the event source, detaches, drops every transfer.
    ~WhiteboardMgr() override;

    // Answers IWhiteboardEvents, then what EventContainer answers.
    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // SetNetworkContext and Attach are CallBoundMgr's.
    // Releases allocator and delivery and drops unsent transfers: S_OK when allocator or delivery
    // was held, S_FALSE when neither.
    HRESULT Detach() override;

    // Sends one message to everybody, or privately to `to` when bPrivate and `to` is not null.
    // E_FAIL when detached. With nothing queued: for a single packet the send result, for a large
    // transfer the last send result when it completed at once. S_OK when the message waits for
    // the pool or behind earlier messages (its later failures are logged, and a failed transfer
    // stops where it failed).
    HRESULT SendWhiteboardData(const zbuid &to, const QByteArray &data, bool bHello, bool bPrivate);
    // Reads one received ChannelData or WhiteboardBulk packet. Returns the result of reading the
    // packet's buffer; malformed or incomplete data raises nothing.
    HRESULT ParseWhiteboardPacket(IPacket *packet);

    // IWhiteboardEvents: raises OnWhiteboardData to the sinks; the raise result.
    HRESULT OnWhiteboardData(const zbuid &from, const QByteArray &data, bool bPrivate) override;

    // For tests and diagnostics: transfers being reassembled, and messages waiting to be sent
    // (small ones included).
    size_t GetOpenTransferCount() const { return m_incoming.size(); }
    size_t GetQueuedTransferCount() const { return m_outgoing.size(); }

private:
    struct Outgoing
    {
        zbuid target; // null: to everybody
        QByteArray data;
        bool single = false; // below the large-transfer threshold: one packet
        bool hello = false;  // a single packet of class WhiteboardHello
        int offset = 0;
        bool started = false;
        int waits = 0;
    };
    struct Incoming
    {
        zbuint32 expected = 0;
        QByteArray buffer;
        zbuint64 order = 0; // when it started, to find the oldest
    };

    // Sends the queued messages in order until they are done or the pool asks a chunk to wait.
    HRESULT PumpTransfers();
    // One ChannelData (or WhiteboardHello) packet on the control channel; the send result.
    HRESULT SendSinglePacket(const zbuid &target, const QByteArray &data, bool bHello);
    // Releases the chunk held and clears the chunk bookkeeping.
    void ResetLargeTransfer();
    // Allocates the next chunk and writes its header (flags 0, length 0, id 0), the target id
    // when private, and the tag.
    HRESULT BeginLargeTransfer(const zbuid &target);
    // Marks the chunk for flushing and sends it on the data channel.
    HRESULT SendLargeChunk();
    void OnBulkChunk(const zbuid &sender, zbuint8 flags, const uchar *data, size_t size,
                     bool isPrivate);
    static zbuint32 MaxMessageBytes();

    Dispatcher *m_pWhiteboardMap = nullptr;

    RefPtr<IPacket> m_pChunk;
    uchar *m_pChunkBuffer = nullptr;
    int m_chunkCapacity = 0;
    int m_writePosition = 0;
    int m_spaceLeft = 0;

    std::deque<Outgoing> m_outgoing; // waiting transfers; the one being sent is not in it
    bool m_bPumping = false;
    QTimer m_backPressureTimer;

    std::map<zbuid, Incoming> m_incoming;
    zbuint64 m_nextOrder = 0;
};

} // namespace ZB
