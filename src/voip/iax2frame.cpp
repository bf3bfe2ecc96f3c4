/*
 * Converts IAX2 frames between structs and network bytes in big-endian order, and computes the MD5
 * login answer. On the way in, decodeDatagram looks at the top bit of the first word to choose
 * between full and mini frame, then copies the payload out, so the result doesn't refer to the
 * caller's buffer. On the way out, a payload of information elements is built with IeList and its
 * serialize, then passed as ready bytes to encodeFullFrame. Failure is reported as an empty
 * optional, and nothing is kept between calls.
 */
#include "voip/iax2frame.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <bit>
#include <cstring>

namespace telarix::voip::iax2 {

namespace {

// An element's length travels in a single byte, so longer data could not be described on the wire.
constexpr size_t kMaxIeData = 255;

uint16_t readU16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// Each byte is widened before shifting, so a top byte of 0x80 or more never lands in the sign bit
// of an int. The caller must have checked that four bytes are there.
uint32_t readU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putU16(std::string& out, uint16_t v)
{
    out.push_back(char(v >> 8));
    out.push_back(char(v & 0xff));
}

void putU32(std::string& out, uint32_t v)
{
    putU16(out, uint16_t(v >> 16));
    putU16(out, uint16_t(v & 0xffff));
}

} // namespace

// Examples: 5 stays 0x05, 0x80 becomes 0x87 (bit 7), 0x100 becomes 0x88, and 0x81 is refused
// because it has two bits set.
std::optional<uint8_t> encodeSubclass(uint32_t value)
{
    if (value < 0x80)
        return uint8_t(value);
    if (!std::has_single_bit(value))
        return std::nullopt;
    return uint8_t(0x80 | std::countr_zero(value));
}

std::optional<uint32_t> decodeSubclass(uint8_t byte)
{
    if (!(byte & 0x80))
        return byte;
    const int shift = byte & 0x7f;
    // Shifting a 32-bit value by 32 or more is undefined, and the seven exponent bits can hold up
    // to 127.
    if (shift > 31)
        return std::nullopt;
    // Bytes 0x80 to 0x86 give 1 to 64, which encodeSubclass would write in the plain form, so
    // encoding again need not restore the same byte.
    return uint32_t(1) << shift;
}

// An empty area yields an empty list, not a failure. Unknown types and repeated elements are kept
// in order.
std::optional<IeList> IeList::parse(const uint8_t* data, size_t length)
{
    IeList list;
    size_t at = 0;
    while (at < length) {
        if (length - at < 2)
            return std::nullopt;
        const uint8_t type = data[at];
        const size_t size = data[at + 1];
        at += 2;
        // Comparing with what is left avoids adding to the offset. With 6 bytes in all and a
        // header at 0, at is 2, so a size of 4 fits and 5 is refused.
        if (size > length - at)
            return std::nullopt;
        list.m_elements.push_back({type, std::string(reinterpret_cast<const char*>(data + at), size)});
        at += size;
    }
    return list;
}

IeList& IeList::add(Ie type, std::string_view text)
{
    // The cut counts bytes, so it can split a multi-byte character.
    m_elements.push_back({uint8_t(type), std::string(text.substr(0, kMaxIeData))});
    return *this;
}

IeList& IeList::addU8(Ie type, uint8_t value)
{
    m_elements.push_back({uint8_t(type), std::string(1, char(value))});
    return *this;
}

IeList& IeList::addU16(Ie type, uint16_t value)
{
    std::string data;
    putU16(data, value);
    m_elements.push_back({uint8_t(type), data});
    return *this;
}

IeList& IeList::addU32(Ie type, uint32_t value)
{
    std::string data;
    putU32(data, value);
    m_elements.push_back({uint8_t(type), data});
    return *this;
}

// The pointer refers into the list's vector; appending another element may invalidate it.
const InfoElement* IeList::find(Ie type) const
{
    for (const InfoElement& e : m_elements) {
        if (e.type == uint8_t(type))
            return &e;
    }
    return nullptr;
}

std::optional<std::string> IeList::text(Ie type) const
{
    const InfoElement* e = find(type);
    if (!e)
        return std::nullopt;
    return e->data;
}

std::optional<uint8_t> IeList::u8(Ie type) const
{
    const InfoElement* e = find(type);
    if (!e || e->data.size() != 1)
        return std::nullopt;
    return uint8_t(e->data[0]);
}

std::optional<uint16_t> IeList::u16(Ie type) const
{
    const InfoElement* e = find(type);
    // The width must match exactly: a one-byte or four-byte element is treated as absent, not
    // converted. Only the first element of the type is considered, even if a later one has the
    // right width.
    if (!e || e->data.size() != 2)
        return std::nullopt;
    return readU16(reinterpret_cast<const uint8_t*>(e->data.data()));
}

std::optional<uint32_t> IeList::u32(Ie type) const
{
    const InfoElement* e = find(type);
    if (!e || e->data.size() != 4)
        return std::nullopt;
    return readU32(reinterpret_cast<const uint8_t*>(e->data.data()));
}

void IeList::serialize(std::string& out) const
{
    for (const InfoElement& e : m_elements) {
        out.push_back(char(e.type));
        // The size fits one byte because the appenders cut text to 255 and parse reads sizes from
        // a single byte.
        out.push_back(char(e.data.size()));
        out += e.data;
    }
}

std::optional<std::string> encodeFullFrame(const FullFrame& frame)
{
    // A destination of 0 is allowed, since the peer's number is not known when a call starts. A
    // source of 0 is refused, as decodeDatagram would reject it.
    if (frame.sourceCall == 0 || frame.sourceCall > kMaxCallNumber || frame.destinationCall > kMaxCallNumber)
        return std::nullopt;
    const std::optional<uint8_t> subclass = encodeSubclass(frame.subclass);
    if (!subclass)
        return std::nullopt;
    std::string out;
    out.reserve(kFullHeaderSize + frame.payload.size());
    // The top bit marks a full frame, which is why call numbers stop at 15 bits: source 5 goes out
    // as 0x80 0x05.
    putU16(out, uint16_t(0x8000 | frame.sourceCall));
    putU16(out, uint16_t((frame.retransmitted ? 0x8000 : 0) | frame.destinationCall));
    putU32(out, frame.timestamp);
    out.push_back(char(frame.oseqno));
    out.push_back(char(frame.iseqno));
    out.push_back(char(frame.type));
    out.push_back(char(*subclass));
    out += frame.payload;
    return out;
}

std::optional<std::string> encodeMiniFrame(const MiniFrame& frame)
{
    // A source of 0 would read as a meta frame, and one above 15 bits would set the full-frame
    // marker.
    if (frame.sourceCall == 0 || frame.sourceCall > kMaxCallNumber)
        return std::nullopt;
    std::string out;
    out.reserve(kMiniHeaderSize + frame.payload.size());
    putU16(out, frame.sourceCall);
    putU16(out, frame.timestamp);
    out += frame.payload;
    return out;
}

std::optional<Datagram> decodeDatagram(const uint8_t* data, size_t length)
{
    if (!data || length < kMiniHeaderSize)
        return std::nullopt;
    const uint16_t first = readU16(data);
    Datagram result;
    if (first & 0x8000) {
        if (length < kFullHeaderSize)
            return std::nullopt;
        FullFrame f;
        f.sourceCall = first & 0x7fff;
        const uint16_t second = readU16(data + 2);
        f.retransmitted = second & 0x8000;
        f.destinationCall = second & 0x7fff;
        f.timestamp = readU32(data + 4);
        f.oseqno = data[8];
        f.iseqno = data[9];
        // Any byte is accepted here, including values without an enumerator, so code switching on
        // the type needs a default.
        f.type = FrameType(data[10]);
        const std::optional<uint32_t> subclass = decodeSubclass(data[11]);
        if (!subclass || f.sourceCall == 0)
            return std::nullopt;
        f.subclass = *subclass;
        f.payload.assign(reinterpret_cast<const char*>(data + kFullHeaderSize), length - kFullHeaderSize);
        // An IAX command whose elements do not parse is malformed as a whole.
        if (f.type == FrameType::Iax && !IeList::parse(data + kFullHeaderSize, length - kFullHeaderSize))
            return std::nullopt;
        result.full = std::move(f);
    } else {
        // A zero first word starts a meta frame (trunk or video), which this engine does not take.
        if (first == 0)
            return std::nullopt;
        MiniFrame m;
        m.sourceCall = first;
        m.timestamp = readU16(data + 2);
        m.payload.assign(reinterpret_cast<const char*>(data + kMiniHeaderSize), length - kMiniHeaderSize);
        result.mini = std::move(m);
    }
    return result;
}

bool isUnsequenced(const FullFrame& frame)
{
    if (frame.type != FrameType::Iax)
        return false;
    // The answer depends on the subclass alone, so it holds for frames about to be sent as well as
    // for received ones.
    switch (IaxCommand(frame.subclass)) {
    case IaxCommand::Ack:
    case IaxCommand::Inval:
    case IaxCommand::Vnak:
    case IaxCommand::TxCnt:
    case IaxCommand::TxAcc:
        return true;
    default:
        return false;
    }
}

std::string payloadText(const std::string& payload)
{
    const size_t nul = payload.find('\0');
    return nul == std::string::npos ? payload : payload.substr(0, nul);
}

// The two parts are hashed back to back with no separator, challenge first; swapping them would
// change the digest. The 16-byte result becomes 32 hex characters.
std::string md5Response(std::string_view challenge, std::string_view secret)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArrayView(challenge.data(), qsizetype(challenge.size())));
    hash.addData(QByteArrayView(secret.data(), qsizetype(secret.size())));
    return hash.result().toHex().toStdString();
}

} // namespace telarix::voip::iax2
