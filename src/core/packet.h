#pragma once

// The session packet: the unit of everything a client exchanges with a data server, or with
// another client over a direct connection, on the control (0) and data (1) connection of a call.
//
// Wire layout (every integer big-endian except the magic):
//   0  2  magic 0x5A42, least significant byte first (0x42 0x5A)
//   2  1  class (EPacketClass)
//   3  1  flags (EPacketFlag bits)
//   4  2  total length, header included, 22..5120
//   6 16  id (zbuid in RFC 4122 byte order): the sending call's id
//  22 16  target id, only with flag TargetId; the payload then starts at 38 instead of 22
//
// This header holds the wire constants, the pooled packet object (IPacket / Packet) and a bounded
// reader and writer for every packet class. The pool lives in core/packetpool.h.
//
// Threads: a packet has no lock; between Allocate and its last Release it belongs to whoever holds
// the references. AddRef/Release are atomic. The readers and writers are pure functions.

#include "core/baseobject.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QUuid>

#include <atomic>
#include <cstddef>

Q_DECLARE_LOGGING_CATEGORY(lcZbPacket)

namespace ZB {

class PacketAllocator;

// ---------------------------------------------------------------------------------------------
// Wire constants

constexpr zbuint16 kPacketMagic = 0x5A42;      // stored as the bytes 0x42 0x5A
constexpr int kPacketHeaderSize = 22;
constexpr int kPacketTargetIdSize = 16;
// The frame buffer of every packet: a reader refuses a longer total length.
constexpr int kPacketFrameSize = 5120;
// Every writer builds its packet in the payload buffer, so nothing longer is ever sent.
constexpr int kPacketPayloadSize = 4096;
constexpr int kMaxUserNameBytes = 984;
constexpr int kMaxPasswordBytes = 128;
// Whiteboard messages of this size or more travel as WhiteboardBulk chunks.
constexpr int kWhiteboardBulkThreshold = 4000;

// Packet classes (header byte 2). Scoped, since "ChannelData" is also the name of channel 1.
enum class EPacketClass : zbuint8 {
    ConnectRequest = 1,
    ConnectReply = 2,
    OpenChannel = 3,
    ChannelReply = 4,
    RateControl = 5,
    ParticipantInfo = 6,
    ParticipantGone = 7,
    ChannelData = 16,
    KeepAlive = 17,
    WhiteboardBulk = 18,
    WhiteboardHello = 19,
    ModerationRequest = 32,
    ModerationGrant = 35,
    ModerationStatus = 37,
};

// Header flag bits (header byte 3).
enum class EPacketFlag : zbuint8 {
    TargetId = 1,    // a 16-byte target id follows the header
    // 2 has no name: the chat and moderation writers set it, no reader tests it
    RecordStart = 4, // payload starts a record; on a WhiteboardBulk chunk: first chunk
    RecordEnd = 8,   // payload ends a record; on a WhiteboardBulk chunk: last chunk
    Ssl = 32,        // connect request: the client asks for TLS
};
constexpr zbuint8 kPacketFlagUnnamed2 = 2;

constexpr zbuint8 operator|(EPacketFlag a, EPacketFlag b)
{
    return zbuint8(zbuint8(a) | zbuint8(b));
}
constexpr zbuint8 operator|(zbuint8 a, EPacketFlag b) { return zbuint8(a | zbuint8(b)); }
constexpr bool HasFlag(zbuint8 flags, EPacketFlag f) { return (flags & zbuint8(f)) != 0; }

// Routing tags of ChannelData packets: four ASCII bytes read as a big-endian 32-bit value.
// The right codes of the moderation packets use the same values.
enum EDataTag : zbuint32 {
    TagPresentation = 0x4B4D5250, // "KMRP" screen update records
    TagInput = 0x4B4D4F49,        // "KMOI" remote input
    TagChat = 0x54414843,         // "TAHC" chat text
    TagWhiteboard = 0x5A425742,   // "ZBWB" whiteboard bytes
};

// ---------------------------------------------------------------------------------------------
// Byte helpers. Callers guarantee the bytes exist; the readers below check before calling them.

namespace Wire {
inline zbuint16 Get16(const uchar *p) { return zbuint16((p[0] << 8) | p[1]); }
inline zbuint32 Get32(const uchar *p)
{
    return (zbuint32(p[0]) << 24) | (zbuint32(p[1]) << 16) | (zbuint32(p[2]) << 8) | p[3];
}
inline zbuint64 Get64(const uchar *p) { return (zbuint64(Get32(p)) << 32) | Get32(p + 4); }
inline void Put16(uchar *p, zbuint16 v)
{
    p[0] = uchar(v >> 8);
    p[1] = uchar(v);
}
inline void Put32(uchar *p, zbuint32 v)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}
inline void Put64(uchar *p, zbuint64 v)
{
    Put32(p, zbuint32(v >> 32));
    Put32(p + 4, zbuint32(v));
}
// Ids travel in RFC 4122 order: Data1, Data2, Data3 big-endian, then Data4 as it stands.
zbuid GetUid(const uchar *p);
void PutUid(uchar *p, const zbuid &id);
} // namespace Wire

// The 22-byte header of every packet.
struct PacketHeader
{
    zbuint8 packetClass = 0;
    zbuint8 flags = 0;
    zbuint16 totalLength = 0;
    zbuid id;

    // Reads and checks a header: E_POINTER for null arguments, E_FAIL when fewer than 22 bytes are
    // given, the magic is wrong or the total length is below 22, E_UNEXPECTED when the total length
    // is above 5120. It does not compare the total length with size: a stream calls it with the
    // header alone to learn how many payload bytes to wait for.
    static HRESULT Read(const uchar *data, size_t size, PacketHeader *out);
    // Writes the 22 header bytes, magic included. data must hold 22 bytes.
    void Write(uchar *data) const;
};

// ---------------------------------------------------------------------------------------------
// The pooled packet

// Interface of a pooled packet. No operation takes a lock.
class IPacket : public virtual IBaseObject
{
public:
    // The id at offset 6. No buffer: E_UNEXPECTED.
    virtual HRESULT GetSenderId(QUuid *out) = 0;
    // The class byte at offset 2. No buffer: E_UNEXPECTED.
    virtual HRESULT GetClass(int *out) = 0;
    // For writers: the buffer with a capacity of 4096; the used length restarts at 0.
    // No buffer: E_UNEXPECTED.
    virtual HRESULT GetPayloadBuffer(uchar **buffer, int *capacity) = 0;
    // For a stream's reader: the same with a capacity of 5120.
    virtual HRESULT GetFrameBuffer(uchar **buffer, int *capacity) = 0;
    // For readers and senders: the buffer and the total length at offset 4, which becomes the used
    // length. A total above the capacity gives E_UNEXPECTED, with buffer and length given all the
    // same. No buffer: E_POINTER.
    virtual HRESULT GetBuffer(uchar **buffer, uint *length) = 0;
    // The flush mark: a stream flushes its socket right after writing a marked packet.
    // S_FALSE when unchanged.
    virtual HRESULT SetFlush(bool flush) = 0;
    virtual HRESULT GetFlush(bool *out) = 0;

protected:
    ~IPacket() = default;
};

// Interface of the packet pool (implemented by PacketAllocator, core/packetpool.h).
class IPacketAllocator : public virtual IBaseObject
{
public:
    // Deletes every packet on the free list; packets in use are untouched. S_OK.
    virtual HRESULT Purge() = 0;
    // Hands out the packet at the front of the free list with count 1 and an all-zero buffer,
    // growing the pool by 20 when the list is empty. At 500 packets with none free:
    // E_OUTOFMEMORY and *out null. A null out gives E_POINTER.
    virtual HRESULT Allocate(IPacket **out) = 0;
    // The share of the pool still available: ((free - created) * 100 + 50000) / 500, truncated
    // toward zero; 100 with nothing in use, 99 with 1 to 5 in use, 0 with 500 in use.
    virtual HRESULT GetAvailability(zbint8 *out) = 0;

protected:
    ~IPacketAllocator() = default;
};

// One pooled packet: a 5120-byte zero-filled buffer owned by its pool. Its count is 0 while it is
// on the pool's free list; the first AddRef also takes a reference on the pool, the last Release
// clears the written bytes and hands the packet back to the end of the free list (it is deleted
// only by the pool's Purge or destructor).
class Packet : public IPacket, public DebugObject
{
public:
    // Takes a buffer from pool (which must outlive the packet); without one the packet has
    // capacity 0 and its buffer operations fail.
    Packet(PacketAllocator *pool, const QString &name);
    Packet(const Packet &) = delete;
    Packet &operator=(const Packet &) = delete;
    ~Packet() override;

    // IPacket and IBaseObject answer the packet itself; any other ID gives E_NOINTERFACE.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override;
    zbint32 Release() override;

    HRESULT GetSenderId(QUuid *out) override;
    HRESULT GetClass(int *out) override;
    HRESULT GetPayloadBuffer(uchar **buffer, int *capacity) override;
    HRESULT GetFrameBuffer(uchar **buffer, int *capacity) override;
    HRESULT GetBuffer(uchar **buffer, uint *length) override;
    HRESULT SetFlush(bool flush) override;
    HRESULT GetFlush(bool *out) override;

    zbint32 GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

private:
    friend class PacketAllocator;
    // Zeroes what was written since the last clear.
    void ClearWritten();

    PacketAllocator *m_pPool;
    std::atomic<zbint32> m_refCount{0};
    uchar *m_pBuffer = nullptr;
    zbuint32 m_capacity = 0;
    // Bytes at the start of the buffer to clear when the packet returns to the pool.
    zbuint32 m_usedLength = 0;
    // Bytes handed out for writing since the last GetBuffer. A writer that never sends its packet
    // never calls GetBuffer, so its bytes are cleared on this window instead of the used length.
    zbuint32 m_writeWindow = 0;
    bool m_flush = false;
};

// ---------------------------------------------------------------------------------------------
// Packet classes: fields, bounded readers and writers
//
// Every Read* takes the bytes of one packet (data, size = bytes available) and:
//  - E_POINTER for a null data or out;
//  - checks the header (PacketHeader::Read) and that the total length fits in size; a shorter
//    buffer gives E_FAIL, so no byte past the data is ever read;
//  - E_UNEXPECTED when the class is not the one the reader is for;
//  - rejects a total length below the class minimum and a name length over 984;
//  - reads only bytes inside the total length, and copies the variable parts.
// Every Write* takes a buffer of capacity bytes (normally an IPacket payload buffer, already zero),
// validates first and writes nothing on failure, then writes the whole packet including header and
// total length and gives the total through *total (optional). It writes no byte it does not set, so
// the buffer must start zeroed. A packet that would not fit in min(capacity, 4096) gives
// E_UNEXPECTED.

// Fields every class has. On writing, a non-null targetId puts flag TargetId and the target id
// into the packet of the classes that carry one (5, 6, 16, 18, 19, 32, 35).
struct PacketFields
{
    zbuid id;              // header id
    zbuint8 flags = 0;     // read: the header flags; written: only where a class says so
    zbuint16 totalLength = 0;
    bool hasTarget = false; // read: a target id was present and read
    zbuid targetId;
};

// Class 1. Flags Ssl when ssl, else 0. Name cut to 984 bytes, password to 128; the password has no
// length field and runs to the end of the packet.
struct ConnectRequestFields : PacketFields
{
    zbuid clientId;
    zbuid sessionId;
    zbuint16 terminalType = 0;
    QByteArray userName; // UTF-8
    QByteArray password; // UTF-8, empty when not answering a password request
    bool ssl = false;
};

// Class 2. Total 60 + name bytes; status 0 accept, 4 password needed, 11 start TLS, others refuse.
struct ConnectReplyFields : PacketFields
{
    zbuint16 status = 0;
    zbuid clientId;
    zbuid sessionId;
    zbuint16 terminalType = 0;
    QByteArray userName;
};

// Class 3. Total 24.
struct OpenChannelFields : PacketFields
{
    zbuint16 channel = 0;
};

// Class 4. Total exactly 24; status 0 open, 2 start TLS first, others refuse.
struct ChannelReplyFields : PacketFields
{
    zbuint16 status = 0;
};

// Class 5. The send rate granted to the presenter.
struct RateControlFields : PacketFields
{
    zbuint32 rate = 0;
};

// Class 6. Total 42 + name bytes without target id.
struct ParticipantInfoFields : PacketFields
{
    zbuid clientId;
    zbuint16 terminalType = 0;
    QByteArray userName;
};

// Class 7: header only; the id is the participant that left.
struct ParticipantGoneFields : PacketFields
{
};

// Class 16 (and 19, the whiteboard's hello): a tag and that tag's bytes to the end of the packet.
// Written with packetClass and flags as given (plus TargetId with a target). On reading, a packet
// whose TargetId flag is set but which is too short to hold a target id is read as if the flag
// were clear; at least the 4 tag bytes must follow.
struct ChannelDataFields : PacketFields
{
    EPacketClass packetClass = EPacketClass::ChannelData;
    zbuint32 tag = 0;
    QByteArray data;
};

// Class 16 with tag "TAHC": 2-byte text length, then the text. Written with flags 14 (15 with a
// target), total 28 + text (44 + text with a target), at most 4096. Read as ChannelDataFields,
// then at least 6 bytes after the target id and a text length within the bytes present; the tag
// itself is not examined (the hub routes by it). isPrivate = a target id was read.
struct ChatFields : PacketFields
{
    QByteArray text; // UTF-8
    bool isPrivate = false;
};

// Class 17: header only, flags 12, total 22.
struct KeepAliveFields : PacketFields
{
};

// Class 18: one chunk of a large whiteboard transfer. The first chunk (flag RecordStart) carries
// the message size as a 64-bit field before its data, the last one has flag RecordEnd.
struct WhiteboardChunkFields : PacketFields
{
    zbuint32 tag = TagWhiteboard;
    bool first = false;
    bool last = false;
    zbuint64 messageSize = 0; // first chunk only
    QByteArray data;
};
// Data bytes that fit in one chunk: 4062 / 4070 (first / later), 16 fewer with a target id.
constexpr int WhiteboardChunkRoom(bool first, bool withTarget)
{
    return kPacketPayloadSize - kPacketHeaderSize - (withTarget ? kPacketTargetIdSize : 0) - 4
        - (first ? 8 : 0);
}

// Class 32: a right requested (value 0) or withdrawn (1). Flags 2 and total 28 without target,
// flags 1 and total 44 with one.
struct ModerationRequestFields : PacketFields
{
    zbuint32 code = 0;
    zbuint16 value = 0;
};

// Class 35: a right granted (revoke 0) or revoked (1) for subjectId. Flags 2 and total 44
// without target, flags 1 and total 60 with one.
struct ModerationGrantFields : PacketFields
{
    zbuid subjectId;
    zbuint32 code = 0;
    zbuint16 revoke = 0;
};

// Class 37: passed on unread; the payload is kept as it stands.
struct ModerationStatusFields : PacketFields
{
    QByteArray payload;
};

HRESULT ReadFields(const uchar *data, size_t size, ConnectRequestFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ConnectReplyFields *out);
HRESULT ReadFields(const uchar *data, size_t size, OpenChannelFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ChannelReplyFields *out);
HRESULT ReadFields(const uchar *data, size_t size, RateControlFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ParticipantInfoFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ParticipantGoneFields *out);
// Accepts classes 16, 18 and 19 (the tag of a WhiteboardBulk chunk is read the same way).
HRESULT ReadFields(const uchar *data, size_t size, ChannelDataFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ChatFields *out);
HRESULT ReadFields(const uchar *data, size_t size, KeepAliveFields *out);
HRESULT ReadFields(const uchar *data, size_t size, WhiteboardChunkFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ModerationRequestFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ModerationGrantFields *out);
HRESULT ReadFields(const uchar *data, size_t size, ModerationStatusFields *out);

HRESULT WriteFields(uchar *buffer, int capacity, const ConnectRequestFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ConnectReplyFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const OpenChannelFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ChannelReplyFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const RateControlFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ParticipantInfoFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ParticipantGoneFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ChannelDataFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ChatFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const KeepAliveFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const WhiteboardChunkFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ModerationRequestFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ModerationGrantFields &f, uint *total = nullptr);
HRESULT WriteFields(uchar *buffer, int capacity, const ModerationStatusFields &f, uint *total = nullptr);

// Reads a received packet: its buffer and total length through GetBuffer (whose failure is
// returned), then ReadFields over exactly that length.
template<class F>
HRESULT ReadPacket(IPacket *packet, F *out)
{
    if (!packet || !out)
        return E_POINTER;
    uchar *buffer = nullptr;
    uint length = 0;
    const HRESULT hr = packet->GetBuffer(&buffer, &length);
    if (FAILED(hr))
        return hr;
    return ReadFields(buffer, length, out);
}

// Fills a freshly allocated packet through its payload buffer, then marks the written bytes as
// used (GetBuffer), so they are cleared when the packet returns to the pool even if it is never
// sent.
template<class F>
HRESULT WritePacket(IPacket *packet, const F &fields)
{
    if (!packet)
        return E_POINTER;
    uchar *buffer = nullptr;
    int capacity = 0;
    HRESULT hr = packet->GetPayloadBuffer(&buffer, &capacity);
    if (FAILED(hr))
        return hr;
    hr = WriteFields(buffer, capacity, fields);
    if (FAILED(hr))
        return hr;
    uint length = 0;
    const HRESULT hrBuffer = packet->GetBuffer(&buffer, &length);
    return FAILED(hrBuffer) ? hrBuffer : hr;
}

} // namespace ZB
