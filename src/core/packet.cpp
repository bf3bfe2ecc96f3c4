/*
 * Converts session packets between wire bytes and field structs, and implements the
 * reference-counted buffer object that carries them. On reading, ReadCommon checks the header
 * against the bytes at hand and finds the payload offset; the ReadFields overload for the class
 * then checks its own minimum and copies its fields out. On writing, BeginWrite computes the
 * total, refuses what does not fit and puts down header and target id before the WriteFields
 * overload fills the payload. A packet hands out its buffer and notes how far it may be written,
 * GetBuffer replaces that with the total found in the header, and the last Release zeroes the
 * noted range before the pool gets the packet back.
 */
#include "core/packet.h"

#include "core/packetpool.h"
#include "core/repeatwarning.h"

#include <cstring>

// Rejected packets are outside input: a warning names the class and why, never the contents.
Q_LOGGING_CATEGORY(lcZbPacket, "telarix.core.packet", QtWarningMsg)

namespace ZB {

namespace Wire {

zbuid GetUid(const uchar *p)
{
    // The length is given outright because id bytes may be zero, so they cannot be measured like a
    // C string. The view copies nothing.
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(p), 16));
}

void PutUid(uchar *p, const zbuid &id)
{
    // The array needs a name: it owns the 16 bytes that memcpy reads on the next line.
    const QByteArray bytes = id.toRfc4122();
    std::memcpy(p, bytes.constData(), 16);
}

} // namespace Wire

// ---------------------------------------------------------------------------------------------
// PacketHeader

HRESULT PacketHeader::Read(const uchar *data, size_t size, PacketHeader *out)
{
    if (!data || !out)
        return E_POINTER;
    // This one check covers every fixed offset read below, the last being byte 21 of the id.
    if (size < size_t(kPacketHeaderSize))
        return E_FAIL;
    // The magic is compared byte by byte because it is stored low byte first, while Wire::Get16
    // reads big-endian and would give 0x425A.
    if (data[0] != uchar(kPacketMagic & 0xFF) || data[1] != uchar(kPacketMagic >> 8))
        return E_FAIL;
    const zbuint16 total = Wire::Get16(data + 4);
    // Readers later subtract the payload offset from the total in unsigned arithmetic, so a total
    // below 22 would wrap around to a huge length.
    if (total < kPacketHeaderSize)
        return E_FAIL;
    if (total > kPacketFrameSize)
        return E_UNEXPECTED;
    // The output is filled after the last check, so a refused header leaves the caller's struct as
    // it was.
    out->packetClass = data[2];
    out->flags = data[3];
    out->totalLength = total;
    out->id = Wire::GetUid(data + 6);
    return S_OK;
}

void PacketHeader::Write(uchar *data) const
{
    data[0] = uchar(kPacketMagic & 0xFF);
    data[1] = uchar(kPacketMagic >> 8);
    data[2] = packetClass;
    data[3] = flags;
    Wire::Put16(data + 4, totalLength);
    Wire::PutUid(data + 6, id);
}

// ---------------------------------------------------------------------------------------------
// Packet

Packet::Packet(PacketAllocator *pool, const QString &name)
    : DebugObject(name)
    , m_pPool(pool)
{
    // No reference on the pool is taken here. An idle packet holding one would keep its own pool
    // alive for good; AddRef takes it when the packet comes into use.
    m_pBuffer = pool ? pool->AllocBuffer(kPacketFrameSize) : nullptr;
    m_capacity = m_pBuffer ? kPacketFrameSize : 0;
}

Packet::~Packet()
{
    // The pool must still accept buffers at this point, also when its own destructor is what
    // deletes the packet.
    if (m_pBuffer && m_pPool)
        m_pPool->FreeBuffer(m_pBuffer);
    m_pBuffer = nullptr;
}

HRESULT Packet::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IPacket || iid == IID_IBaseObject) {
        *out = static_cast<IPacket *>(this);
        // The caller receives a reference of its own and has to Release it.
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

zbint32 Packet::AddRef()
{
    // fetch_add returns the old value, so adding 1 gives the count this very call produced. One
    // caller alone sees the step from 0 to 1, which is why the pool reference is taken once per
    // period of use.
    const zbint32 count = m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1;
    // While in use the packet keeps its pool alive.
    if (count == 1 && m_pPool)
        m_pPool->AddRef();
    return count;
}

zbint32 Packet::Release()
{
    const zbint32 count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        // Clearing has to come before ReturnPacket: once on the free list, the packet can be
        // handed to another thread, which expects a zeroed buffer.
        ClearWritten();
        // The flush mark belongs to one use of the packet; left set, it would pass to the next
        // holder.
        m_flush = false;
        // The pool pointer is copied to a local because m_pPool must not be read any more once the
        // packet has been given back.
        PacketAllocator *pool = m_pPool;
        if (pool) {
            pool->ReturnPacket(this);
            // May delete the pool, and with it this packet: nothing of this object is used after.
            pool->Release();
        }
    }
    // The count is a local too, so returning it does not touch the packet.
    return count;
}

void Packet::ClearWritten()
{
    if (!m_pBuffer)
        return;
    // Clears no more than may have been written. For a 128-byte packet finished with GetBuffer,
    // the used length is 128 and the window 0, so 128 bytes are zeroed; if GetBuffer was never
    // called after GetPayloadBuffer, the window of 4096 decides. The cap at the capacity keeps
    // memset inside the buffer.
    const zbuint32 n = qMin(qMax(m_usedLength, m_writeWindow), m_capacity);
    if (n)
        std::memset(m_pBuffer, 0, n);
    m_usedLength = 0;
    m_writeWindow = 0;
}

// Reads the buffer as it stands, without checking magic or length: a packet that is still all zero
// gives the null id.
HRESULT Packet::GetSenderId(QUuid *out)
{
    if (!out)
        return E_POINTER;
    if (!m_pBuffer)
        return E_UNEXPECTED;
    *out = Wire::GetUid(m_pBuffer + 6);
    return S_OK;
}

// Like GetSenderId this checks no header, so a packet still all zero gives 0, which is not a value
// of EPacketClass.
HRESULT Packet::GetClass(int *out)
{
    if (!out)
        return E_POINTER;
    if (!m_pBuffer)
        return E_UNEXPECTED;
    *out = m_pBuffer[2];
    return S_OK;
}

HRESULT Packet::GetPayloadBuffer(uchar **buffer, int *capacity)
{
    if (!buffer || !capacity)
        return E_POINTER;
    if (!m_pBuffer || m_capacity == 0) {
        qCDebug(lcZbPacket) << "Invalid packet !!!";
        return E_UNEXPECTED;
    }
    m_usedLength = 0;
    *buffer = m_pBuffer;
    *capacity = int(qMin<zbuint32>(m_capacity, kPacketPayloadSize));
    // The window never shrinks here: if GetFrameBuffer handed out 5120 bytes earlier, 5120 stays,
    // since bytes beyond 4096 may already have been written.
    m_writeWindow = qMax<zbuint32>(m_writeWindow, zbuint32(*capacity));
    return S_OK;
}

HRESULT Packet::GetFrameBuffer(uchar **buffer, int *capacity)
{
    if (!buffer || !capacity)
        return E_POINTER;
    if (!m_pBuffer || m_capacity == 0) {
        qCDebug(lcZbPacket) << "Invalid packet !!!";
        return E_UNEXPECTED;
    }
    m_usedLength = 0;
    *buffer = m_pBuffer;
    *capacity = int(qMin<zbuint32>(m_capacity, kPacketFrameSize));
    // A stream that gives up in the middle of a frame never reaches GetBuffer; this window then
    // has the whole 5120 bytes cleared on the last Release.
    m_writeWindow = qMax<zbuint32>(m_writeWindow, zbuint32(*capacity));
    return S_OK;
}

// Call this after the header is in the buffer, because the length comes from bytes 4 and 5. On a
// zeroed buffer it succeeds with length 0. Success also drops the write window, so bytes written
// beyond the total afterwards would not be cleared on return to the pool.
HRESULT Packet::GetBuffer(uchar **buffer, uint *length)
{
    if (!buffer || !length || !m_pBuffer)
        return E_POINTER;
    const zbuint32 total = Wire::Get16(m_pBuffer + 4);
    *buffer = m_pBuffer;
    *length = total;
    // On this path the used length and the write window stay as they were, so what was handed out
    // for writing is still cleared later.
    if (total > m_capacity) {
        qCDebug(lcZbPacket) << "Invalid packet !!!";
        return E_UNEXPECTED;
    }
    m_usedLength = total;
    // Everything written lies inside the total from now on: a stream reads exactly the total, and
    // a writer's packet is not written again once it is being sent.
    m_writeWindow = 0;
    return S_OK;
}

HRESULT Packet::SetFlush(bool flush)
{
    // S_FALSE is a success code: a caller testing with SUCCEEDED or FAILED sees no difference from
    // a real change.
    if (m_flush == flush)
        return S_FALSE;
    m_flush = flush;
    return S_OK;
}

HRESULT Packet::GetFlush(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_flush;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Readers

namespace {

// The flag as a plain byte, since a scoped enum does not combine with the raw flags byte through
// the built-in & and ~.
constexpr zbuint8 kTargetFlag = zbuint8(EPacketFlag::TargetId);

const char *ClassName(EPacketClass c)
{
    // There is no default label, so a compiler with switch warnings on can point at an enumerator
    // that was added without a name. Other values drop out to the "?" below.
    switch (c) {
    case EPacketClass::ConnectRequest: return "ConnectRequest";
    case EPacketClass::ConnectReply: return "ConnectReply";
    case EPacketClass::OpenChannel: return "OpenChannel";
    case EPacketClass::ChannelReply: return "ChannelReply";
    case EPacketClass::RateControl: return "RateControl";
    case EPacketClass::ParticipantInfo: return "ParticipantInfo";
    case EPacketClass::ParticipantGone: return "ParticipantGone";
    case EPacketClass::ChannelData: return "ChannelData";
    case EPacketClass::KeepAlive: return "KeepAlive";
    case EPacketClass::WhiteboardBulk: return "WhiteboardBulk";
    case EPacketClass::WhiteboardHello: return "WhiteboardHello";
    case EPacketClass::ModerationRequest: return "ModerationRequest";
    case EPacketClass::ModerationGrant: return "ModerationGrant";
    case EPacketClass::ModerationStatus: return "ModerationStatus";
    }
    return "?";
}

// Logs the reason and hands hr straight back, so a reader can reject in a single return statement.
// The warning counter is one static object shared by all packet classes, so a burst of one class
// also uses up the warnings of the others. total is the size of the given data when the header
// itself was bad, otherwise the header's total length.
HRESULT Reject(HRESULT hr, EPacketClass c, const char *why, size_t total)
{
    // Peers send malformed packets as often as they like; the first few say what happens.
    static RepeatWarning s_warning(lcZbPacket, "rejected packet");
    if (s_warning.Admit())
        qCWarning(lcZbPacket).nospace() << "rejected " << ClassName(c) << " packet of " << total
                                        << " bytes: " << why;
    return hr;
}

// How a reader treats the TargetId flag.
enum class TargetRule {
    None,     // the class carries no target id: the payload starts at 22
    Required, // flag set: a target id must be present, else the packet is rejected
    Lenient,  // flag set but too short for a target id: read as if the flag were clear
};

// The checks every reader shares. On success p is the payload offset and total the total length,
// which lies within size.
HRESULT ReadCommon(const uchar *data, size_t size, PacketFields *out, EPacketClass expected,
                   TargetRule rule, size_t *p, size_t *total)
{
    if (!data || !out)
        return E_POINTER;
    PacketHeader header;
    const HRESULT hr = PacketHeader::Read(data, size, &header);
    if (FAILED(hr))
        return Reject(hr, expected, "bad header", size);
    // Makes the total length the bound for all later reads. More data than the total is accepted,
    // and the surplus is ignored.
    if (header.totalLength > size)
        return Reject(E_FAIL, expected, "total length past the data", header.totalLength);
    // A different class is returned without a warning, since the packet may be well formed and
    // merely meant for another reader.
    if (header.packetClass != zbuint8(expected))
        return E_UNEXPECTED;

    // From here on *out is changed, and the caller may still reject the packet afterwards. On
    // failure the struct can be partly filled, so go by the result code.
    out->id = header.id;
    out->flags = header.flags;
    out->totalLength = header.totalLength;
    // Both target fields are reset so that a struct used for several packets does not keep the
    // target of an earlier one.
    out->hasTarget = false;
    out->targetId = zbuid();
    *total = header.totalLength;
    *p = kPacketHeaderSize;
    if (rule != TargetRule::None && (header.flags & kTargetFlag)) {
        // A target id needs a total of at least 38. With the flag set and a total of 30, Lenient
        // leaves the payload at 22 with 8 bytes in it, while Required rejects the packet. Either
        // way the offset never exceeds the total, which the readers count on when they subtract
        // the two.
        if (*total >= size_t(kPacketHeaderSize + kPacketTargetIdSize)) {
            out->hasTarget = true;
            out->targetId = Wire::GetUid(data + kPacketHeaderSize);
            *p = kPacketHeaderSize + kPacketTargetIdSize;
        } else if (rule == TargetRule::Required) {
            return Reject(E_FAIL, expected, "no room for the target id", *total);
        }
    }
    return S_OK;
}

QByteArray Bytes(const uchar *p, size_t n)
{
    // This constructor makes a deep copy, so the field stays valid after the packet buffer has
    // been cleared or reused.
    return QByteArray(reinterpret_cast<const char *>(p), qsizetype(n));
}

// A user name: its 16-bit length at data + at, the bytes right behind it, all within total.
// *name is left alone on failure.
HRESULT ReadName(const uchar *data, size_t at, size_t total, EPacketClass cls, QByteArray *name)
{
    // The caller must already have checked that the two length bytes lie within total. The
    // minimums do that: 58 for a name at 56, 60 for one at 58, and 20 payload bytes for one at p +
    // 18.
    const size_t n = Wire::Get16(data + at);
    if (n > size_t(kMaxUserNameBytes))
        return Reject(E_FAIL, cls, "name length over 984", total);
    // With the length at 56 and a name of 10 bytes, the total must be at least 68.
    if (total < at + 2 + n)
        return Reject(E_FAIL, cls, "name runs past the total length", total);
    *name = Bytes(data + at + 2, n);
    return S_OK;
}

// The ChannelData family (16, 18, 19) shares the header checks but accepts any of the three.
HRESULT ReadTagged(const uchar *data, size_t size, PacketFields *out, EPacketClass *cls,
                   size_t *p, size_t *total)
{
    if (!data || !out)
        return E_POINTER;
    // The class byte is looked at before the header has been checked, so its presence is tested
    // here. *cls comes in as ChannelData and changes for the two whiteboard classes alone; a
    // foreign class keeps the default and fails the comparison in ReadCommon.
    if (size >= 3) {
        const auto c = EPacketClass(data[2]);
        if (c == EPacketClass::WhiteboardBulk || c == EPacketClass::WhiteboardHello)
            *cls = c;
    }
    HRESULT hr = ReadCommon(data, size, out, *cls, TargetRule::Lenient, p, total);
    if (FAILED(hr))
        return hr;
    // The subtraction cannot wrap, because ReadCommon returns an offset no greater than the total.
    if (*total - *p < 4)
        return Reject(E_FAIL, *cls, "no room for the tag", *total);
    return S_OK;
}

} // namespace

HRESULT ReadFields(const uchar *data, size_t size, ConnectRequestFields *out)
{
    constexpr auto cls = EPacketClass::ConnectRequest;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::None, &p, &total);
    if (FAILED(hr))
        return hr;
    // 58 is the header of 22 plus two ids of 16, the terminal type of 2 and the name length of 2.
    if (total < 58)
        return Reject(E_FAIL, cls, "shorter than 58", total);
    // The name is checked before the other fields are copied, and its size then fixes where the
    // password starts.
    hr = ReadName(data, 56, total, cls, &out->userName);
    if (FAILED(hr))
        return hr;
    const size_t n = size_t(out->userName.size());
    out->clientId = Wire::GetUid(data + 22);
    out->sessionId = Wire::GetUid(data + 38);
    out->terminalType = Wire::Get16(data + 54);
    // The password takes whatever follows the name. With a total of 80 and a 10-byte name it
    // starts at 68 and has 12 bytes. ReadName has shown that 58 + n is within the total, so the
    // length is at least 0.
    out->password = Bytes(data + 58 + n, total - 58 - n);
    out->ssl = HasFlag(out->flags, EPacketFlag::Ssl);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ConnectReplyFields *out)
{
    constexpr auto cls = EPacketClass::ConnectReply;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::None, &p, &total);
    if (FAILED(hr))
        return hr;
    // A short reply gives E_UNEXPECTED, where most readers here give E_FAIL for a packet that is
    // too short.
    if (total < 60)
        return Reject(E_UNEXPECTED, cls, "shorter than 60", total);
    hr = ReadName(data, 58, total, cls, &out->userName);
    if (FAILED(hr))
        return hr;
    out->status = Wire::Get16(data + 22);
    out->clientId = Wire::GetUid(data + 24);
    out->sessionId = Wire::GetUid(data + 40);
    out->terminalType = Wire::Get16(data + 56);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, OpenChannelFields *out)
{
    constexpr auto cls = EPacketClass::OpenChannel;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::None, &p, &total);
    if (FAILED(hr))
        return hr;
    // This is a minimum: a longer packet is accepted and the bytes after the channel are ignored,
    // unlike ChannelReply, which must be exactly 24.
    if (total < 24)
        return Reject(E_FAIL, cls, "shorter than 24", total);
    out->channel = Wire::Get16(data + 22);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ChannelReplyFields *out)
{
    constexpr auto cls = EPacketClass::ChannelReply;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::None, &p, &total);
    if (FAILED(hr))
        return hr;
    if (total != 24)
        return Reject(E_UNEXPECTED, cls, "not 24 bytes", total);
    out->status = Wire::Get16(data + 22);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, RateControlFields *out)
{
    constexpr auto cls = EPacketClass::RateControl;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::Required, &p, &total);
    if (FAILED(hr))
        return hr;
    // The rate sits at 22 or, behind a target id, at 38, so the smallest accepted total is 26 or
    // 42.
    if (total - p < 4)
        return Reject(E_FAIL, cls, "fewer than 4 payload bytes", total);
    out->rate = Wire::Get32(data + p);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ParticipantInfoFields *out)
{
    constexpr auto cls = EPacketClass::ParticipantInfo;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::Required, &p, &total);
    if (FAILED(hr))
        return hr;
    // 20 is the client id of 16, the terminal type of 2 and the name length of 2, which ReadName
    // reads without a check of its own.
    if (total - p < 20)
        return Reject(E_FAIL, cls, "fewer than 20 payload bytes", total);
    hr = ReadName(data, p + 18, total, cls, &out->userName);
    if (FAILED(hr))
        return hr;
    out->clientId = Wire::GetUid(data + p);
    out->terminalType = Wire::Get16(data + p + 16);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ParticipantGoneFields *out)
{
    size_t p = 0, total = 0;
    // The header is the whole content, so the shared checks are enough; bytes after it within the
    // total are not looked at.
    return ReadCommon(data, size, out, EPacketClass::ParticipantGone, TargetRule::None, &p, &total);
}

HRESULT ReadFields(const uchar *data, size_t size, ChannelDataFields *out)
{
    size_t p = 0, total = 0;
    // This starting value is what ReadTagged falls back on, so it has to be set before the call.
    EPacketClass cls = EPacketClass::ChannelData;
    HRESULT hr = ReadTagged(data, size, out, &cls, &p, &total);
    if (FAILED(hr))
        return hr;
    out->packetClass = cls;
    out->tag = Wire::Get32(data + p);
    // May be empty: a packet that ends right after its tag is valid.
    out->data = Bytes(data + p + 4, total - p - 4);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ChatFields *out)
{
    constexpr auto cls = EPacketClass::ChannelData;
    size_t p = 0, total = 0;
    // Goes to ReadCommon directly instead of ReadTagged, so the two whiteboard classes are refused
    // here.
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::Lenient, &p, &total);
    if (FAILED(hr))
        return hr;
    const size_t rest = total - p;
    if (rest < 6)
        return Reject(E_FAIL, cls, "chat shorter than its length field", total);
    const size_t t = Wire::Get16(data + p + 4);
    // Compared with rest - 6, which cannot wrap after the check above. With a total of 50 and no
    // target, rest is 28 and the text may have up to 22 bytes; a shorter text leaves the remainder
    // unread.
    if (t > rest - 6)
        return Reject(E_FAIL, cls, "chat text runs past the total length", total);
    out->text = Bytes(data + p + 6, t);
    out->isPrivate = out->hasTarget;
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, KeepAliveFields *out)
{
    size_t p = 0, total = 0;
    return ReadCommon(data, size, out, EPacketClass::KeepAlive, TargetRule::None, &p, &total);
}

HRESULT ReadFields(const uchar *data, size_t size, WhiteboardChunkFields *out)
{
    constexpr auto cls = EPacketClass::WhiteboardBulk;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::Lenient, &p, &total);
    if (FAILED(hr))
        return hr;
    if (total - p < 4)
        return Reject(E_FAIL, cls, "no room for the tag", total);
    out->tag = Wire::Get32(data + p);
    size_t q = p + 4;
    // First and last are independent bits: a transfer that fits in one chunk can carry both, and a
    // middle chunk carries neither.
    out->first = HasFlag(out->flags, EPacketFlag::RecordStart);
    out->last = HasFlag(out->flags, EPacketFlag::RecordEnd);
    // Later chunks have no size field, so 0 is stored instead of a value left over from an earlier
    // read into the same struct.
    out->messageSize = 0;
    if (out->first) {
        if (total - q < 8)
            return Reject(E_FAIL, cls, "first chunk without its size", total);
        out->messageSize = Wire::Get64(data + q);
        q += 8;
    }
    // q has moved past the tag and, on a first chunk, the size. A first chunk of 4096 bytes
    // without target starts its data at 34 and holds 4062 bytes, as WhiteboardChunkRoom computes.
    out->data = Bytes(data + q, total - q);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ModerationRequestFields *out)
{
    constexpr auto cls = EPacketClass::ModerationRequest;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::Required, &p, &total);
    if (FAILED(hr))
        return hr;
    if (total - p < 6)
        return Reject(E_FAIL, cls, "fewer than 6 payload bytes", total);
    out->code = Wire::Get32(data + p);
    out->value = Wire::Get16(data + p + 4);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ModerationGrantFields *out)
{
    constexpr auto cls = EPacketClass::ModerationGrant;
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, cls, TargetRule::Required, &p, &total);
    if (FAILED(hr))
        return hr;
    // 22 is the subject id of 16, the code of 4 and the revoke field of 2.
    if (total - p < 22)
        return Reject(E_FAIL, cls, "fewer than 22 payload bytes", total);
    out->subjectId = Wire::GetUid(data + p);
    out->code = Wire::Get32(data + p + 16);
    out->revoke = Wire::Get16(data + p + 20);
    return S_OK;
}

HRESULT ReadFields(const uchar *data, size_t size, ModerationStatusFields *out)
{
    size_t p = 0, total = 0;
    HRESULT hr = ReadCommon(data, size, out, EPacketClass::ModerationStatus, TargetRule::None, &p,
                            &total);
    if (FAILED(hr))
        return hr;
    // There is no minimum beyond the header, so an empty payload is accepted.
    out->payload = Bytes(data + p, total - p);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Writers

namespace {

// Validates the room, then writes the header and the target id. Returns the payload offset
// through *p. Nothing is written on failure.
HRESULT BeginWrite(uchar *buffer, int capacity, const PacketFields &f, EPacketClass cls,
                   zbuint8 flags, bool targetable, size_t payloadBytes, size_t *p, uint *total)
{
    if (!buffer)
        return E_POINTER;
    // Whether a target is written depends on targetId alone; hasTarget is a result of reading and
    // is not consulted. For a class that is not targetable, a given target id is left out without
    // an error.
    const bool withTarget = targetable && !f.targetId.isNull();
    const size_t start = kPacketHeaderSize + (withTarget ? kPacketTargetIdSize : 0);
    const size_t length = start + payloadBytes;
    // A negative capacity becomes 0 before the cast, which would otherwise turn it into an
    // enormous size. A capacity of 5120 counts as 4096.
    const size_t room = size_t(qBound(0, capacity, kPacketPayloadSize));
    // Passing this check also means the length is at most 4096, so the cast to 16 bits below loses
    // nothing.
    if (length > room)
        return E_UNEXPECTED;
    PacketHeader header;
    header.packetClass = zbuint8(cls);
    // The target bit is added here but never removed, so a caller that passes on flags from
    // elsewhere has to strip it first.
    header.flags = withTarget ? zbuint8(flags | kTargetFlag) : flags;
    header.totalLength = zbuint16(length);
    header.id = f.id;
    header.Write(buffer);
    if (withTarget)
        Wire::PutUid(buffer + kPacketHeaderSize, f.targetId);
    *p = start;
    if (total)
        *total = uint(length);
    return S_OK;
}

void PutBytes(uchar *p, const QByteArray &bytes, size_t n)
{
    // n may be smaller than the array, which is how clamped texts are cut, but must not be larger.
    if (n)
        std::memcpy(p, bytes.constData(), n);
}

// How many bytes of a text go on the wire: longer ones are cut at limit.
size_t ClampedSize(const QByteArray &bytes, int limit)
{
    return size_t(qMin<qsizetype>(bytes.size(), limit));
}

// A user name as ReadName reads it: the 16-bit length n, then the first n bytes of name.
void PutName(uchar *at, const QByteArray &name, size_t n)
{
    // n must be the same clamped size that was counted into BeginWrite's payload bytes, or the
    // name length and the packet's total length would disagree.
    Wire::Put16(at, zbuint16(n));
    PutBytes(at + 2, name, n);
}

} // namespace

HRESULT WriteFields(uchar *buffer, int capacity, const ConnectRequestFields &f, uint *total)
{
    // Both sizes are clamped before BeginWrite because they determine the total. At their limits
    // the packet has 58 + 984 + 128 = 1170 bytes, well within the payload buffer.
    const size_t n = ClampedSize(f.userName, kMaxUserNameBytes);
    const size_t m = ClampedSize(f.password, kMaxPasswordBytes);
    const zbuint8 flags = f.ssl ? zbuint8(EPacketFlag::Ssl) : 0;
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ConnectRequest, flags, false,
                            36 + n + m, &p, total);
    if (FAILED(hr))
        return hr;
    Wire::PutUid(buffer + 22, f.clientId);
    Wire::PutUid(buffer + 38, f.sessionId);
    Wire::Put16(buffer + 54, f.terminalType);
    PutName(buffer + 56, f.userName, n);
    // The password follows the name without a length of its own; the total length in the header is
    // what marks its end for the reader.
    PutBytes(buffer + 58 + n, f.password, m);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ConnectReplyFields &f, uint *total)
{
    const size_t n = ClampedSize(f.userName, kMaxUserNameBytes);
    size_t p = 0;
    // 38 is the status of 2, two ids of 16, the terminal type of 2 and the name length of 2.
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ConnectReply, 0, false, 38 + n, &p,
                            total);
    if (FAILED(hr))
        return hr;
    Wire::Put16(buffer + 22, f.status);
    Wire::PutUid(buffer + 24, f.clientId);
    Wire::PutUid(buffer + 40, f.sessionId);
    Wire::Put16(buffer + 56, f.terminalType);
    PutName(buffer + 58, f.userName, n);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const OpenChannelFields &f, uint *total)
{
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::OpenChannel, 0, false, 2, &p, total);
    // p is set on success only, so the payload write has to depend on the result.
    if (SUCCEEDED(hr))
        Wire::Put16(buffer + p, f.channel);
    return hr;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ChannelReplyFields &f, uint *total)
{
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ChannelReply, 0, false, 2, &p, total);
    if (SUCCEEDED(hr))
        Wire::Put16(buffer + p, f.status);
    return hr;
}

HRESULT WriteFields(uchar *buffer, int capacity, const RateControlFields &f, uint *total)
{
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::RateControl, 0, true, 4, &p, total);
    if (SUCCEEDED(hr))
        Wire::Put32(buffer + p, f.rate);
    return hr;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ParticipantInfoFields &f, uint *total)
{
    const size_t n = ClampedSize(f.userName, kMaxUserNameBytes);
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ParticipantInfo, 0, true, 20 + n, &p,
                            total);
    if (FAILED(hr))
        return hr;
    Wire::PutUid(buffer + p, f.clientId);
    Wire::Put16(buffer + p + 16, f.terminalType);
    PutName(buffer + p + 18, f.userName, n);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ParticipantGoneFields &f, uint *total)
{
    size_t p = 0;
    return BeginWrite(buffer, capacity, f, EPacketClass::ParticipantGone, 0, false, 0, &p, total);
}

HRESULT WriteFields(uchar *buffer, int capacity, const ChannelDataFields &f, uint *total)
{
    // Just the classes that the matching reader accepts may be written through this struct; others
    // are turned away before the buffer is touched.
    if (f.packetClass != EPacketClass::ChannelData && f.packetClass != EPacketClass::WhiteboardHello
        && f.packetClass != EPacketClass::WhiteboardBulk)
        return E_INVALIDARG;
    // Unlike names, data is not cut: more than 4070 bytes, or 4054 with a target, makes BeginWrite
    // fail.
    const size_t n = size_t(f.data.size());
    size_t p = 0;
    // The target bit is stripped because fields filled by a reader can carry it while targetId is
    // null. Sent like that, the receiver could take the first 16 payload bytes for a target id.
    // BeginWrite sets the bit again when there is a target.
    HRESULT hr = BeginWrite(buffer, capacity, f, f.packetClass, zbuint8(f.flags & ~kTargetFlag),
                            true, 4 + n, &p, total);
    if (FAILED(hr))
        return hr;
    Wire::Put32(buffer + p, f.tag);
    PutBytes(buffer + p + 4, f.data, n);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ChatFields &f, uint *total)
{
    const size_t t = size_t(f.text.size());
    // Guards the 16-bit length field. BeginWrite then sets the tighter limit of 4096 in total,
    // which leaves 4068 bytes of text, or 4052 with a target.
    if (t > 0xFFFF)
        return E_UNEXPECTED;
    size_t p = 0;
    // 14 is the unnamed flag 2 together with RecordStart (4) and RecordEnd (8): a chat packet is
    // one whole record.
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ChannelData, 14, true, 6 + t, &p,
                            total);
    if (FAILED(hr))
        return hr;
    Wire::Put32(buffer + p, TagChat);
    Wire::Put16(buffer + p + 4, zbuint16(t));
    PutBytes(buffer + p + 6, f.text, t);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const KeepAliveFields &f, uint *total)
{
    size_t p = 0;
    return BeginWrite(buffer, capacity, f, EPacketClass::KeepAlive,
                      EPacketFlag::RecordStart | EPacketFlag::RecordEnd, false, 0, &p, total);
}

HRESULT WriteFields(uchar *buffer, int capacity, const WhiteboardChunkFields &f, uint *total)
{
    const size_t n = size_t(f.data.size());
    // The flags are rebuilt from first and last; the flags value in the struct is ignored.
    zbuint8 flags = 0;
    if (f.first)
        flags = flags | EPacketFlag::RecordStart;
    if (f.last)
        flags = flags | EPacketFlag::RecordEnd;
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::WhiteboardBulk, flags, true,
                            4 + (f.first ? 8 : 0) + n, &p, total);
    if (FAILED(hr))
        return hr;
    Wire::Put32(buffer + p, f.tag);
    // The offset advances step by step because the size field is optional: without a target, data
    // starts at 34 in a first chunk and at 26 in a later one.
    p += 4;
    if (f.first) {
        Wire::Put64(buffer + p, f.messageSize);
        p += 8;
    }
    PutBytes(buffer + p, f.data, n);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ModerationRequestFields &f, uint *total)
{
    // Flag 2 marks a request that names no target.
    const zbuint8 flags = f.targetId.isNull() ? kPacketFlagUnnamed2 : 0;
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ModerationRequest, flags, true, 6, &p,
                            total);
    if (FAILED(hr))
        return hr;
    Wire::Put32(buffer + p, f.code);
    Wire::Put16(buffer + p + 4, f.value);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ModerationGrantFields &f, uint *total)
{
    // As with a moderation request, flag 2 stands in when there is no target, and BeginWrite adds
    // the target bit when there is one, so exactly one of the two is set.
    const zbuint8 flags = f.targetId.isNull() ? kPacketFlagUnnamed2 : 0;
    size_t p = 0;
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ModerationGrant, flags, true, 22, &p,
                            total);
    if (FAILED(hr))
        return hr;
    Wire::PutUid(buffer + p, f.subjectId);
    Wire::Put32(buffer + p + 16, f.code);
    Wire::Put16(buffer + p + 20, f.revoke);
    return S_OK;
}

HRESULT WriteFields(uchar *buffer, int capacity, const ModerationStatusFields &f, uint *total)
{
    const size_t n = size_t(f.payload.size());
    size_t p = 0;
    // The payload goes out as it is, without a length field; up to 4074 bytes fit behind the
    // header.
    HRESULT hr = BeginWrite(buffer, capacity, f, EPacketClass::ModerationStatus, 0, false, n, &p,
                            total);
    if (SUCCEEDED(hr))
        PutBytes(buffer + p, f.payload, n);
    return hr;
}

} // namespace ZB
