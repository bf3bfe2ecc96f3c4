#pragma once

// IAX2 wire format (RFC 5456): full frames, mini frames and information elements.
//
// Every decoder here takes bytes from the network. A frame that does not parse completely
// (short header, an element running past the end, a subclass that cannot be represented) is
// rejected as a whole: the decoders return nothing and never read past the given length.
//
// Threads: plain functions and values, no shared state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telarix::voip::iax2 {

constexpr int kFullHeaderSize = 12;
constexpr int kMiniHeaderSize = 4;
// Call numbers are 15 bits; 0 is "not yet known" (the destination of a NEW).
constexpr int kMaxCallNumber = 0x7fff;
constexpr uint16_t kDefaultPort = 4569;
constexpr uint16_t kProtocolVersion = 2;

enum class FrameType : uint8_t {
    DtmfEnd = 0x01,
    Voice = 0x02,
    Video = 0x03,
    Control = 0x04,
    Null = 0x05,
    Iax = 0x06,
    Text = 0x07,
    Image = 0x08,
    Html = 0x09,
    ComfortNoise = 0x0a,
    DtmfBegin = 0x0c,
};

// Subclasses of FrameType::Iax.
enum class IaxCommand : uint32_t {
    New = 0x01,
    Ping = 0x02,
    Pong = 0x03,
    Ack = 0x04,
    Hangup = 0x05,
    Reject = 0x06,
    Accept = 0x07,
    AuthReq = 0x08,
    AuthRep = 0x09,
    Inval = 0x0a,
    LagRq = 0x0b,
    LagRp = 0x0c,
    RegReq = 0x0d,
    RegAuth = 0x0e,
    RegAck = 0x0f,
    RegRej = 0x10,
    RegRel = 0x11,
    Vnak = 0x12,
    DpReq = 0x13,
    DpRep = 0x14,
    Dial = 0x15,
    TxReq = 0x16,
    TxCnt = 0x17,
    TxAcc = 0x18,
    TxReady = 0x19,
    TxRel = 0x1a,
    TxRej = 0x1b,
    Quelch = 0x1c,
    Unquelch = 0x1d,
    Poke = 0x1e,
    Mwi = 0x20,
    Unsupport = 0x21,
    Transfer = 0x22,
};

// Subclasses of FrameType::Control.
enum class ControlCommand : uint32_t {
    Hangup = 0x01,
    Ringing = 0x03,
    Answer = 0x04,
    Busy = 0x05,
    Congestion = 0x08,
    Progress = 0x13,
    Proceeding = 0x14,
    Hold = 0x15,
    Unhold = 0x16,
};

// Subclasses of FrameType::Html.
enum class HtmlCommand : uint32_t {
    Url = 0x01,
    Data = 0x02,
    Begin = 0x04,
    End = 0x08,
    LoadComplete = 0x10,
    NoSupport = 0x11,
    LinkUrl = 0x12,
    Unlink = 0x13,
    LinkReject = 0x14,
};

enum class Ie : uint8_t {
    CalledNumber = 0x01,
    CallingNumber = 0x02,
    CallingAni = 0x03,
    CallingName = 0x04,
    CalledContext = 0x05,
    Username = 0x06,
    Password = 0x07,
    Capability = 0x08,
    Format = 0x09,
    Language = 0x0a,
    Version = 0x0b,
    Dnid = 0x0d,
    AuthMethods = 0x0e,
    Challenge = 0x0f,
    Md5Result = 0x10,
    ApparentAddr = 0x12,
    Refresh = 0x13,
    CallNo = 0x15,
    Cause = 0x16,
    IaxUnknown = 0x17,
    MsgCount = 0x18,
    AutoAnswer = 0x19,
    MusicOnHold = 0x1a,
    Datetime = 0x1f,
    CauseCode = 0x2a,
    RrJitter = 0x2e,
    RrLoss = 0x2f,
    RrPkts = 0x30,
    RrDelay = 0x31,
    RrDropped = 0x32,
    RrOoo = 0x33,
};

// Authentication method bits of Ie::AuthMethods.
constexpr uint16_t kAuthPlaintext = 0x0001;
constexpr uint16_t kAuthMd5 = 0x0002;

// Subclass byte: values below 0x80 as they are, powers of two above as 0x80 | log2.
// nullopt for a value that has neither form.
std::optional<uint8_t> encodeSubclass(uint32_t value);
// nullopt for a power-of-two form whose exponent does not fit 32 bits.
std::optional<uint32_t> decodeSubclass(uint8_t byte);

// One information element as it appeared on the wire.
struct InfoElement
{
    uint8_t type = 0;
    std::string data;
};

// Information elements in wire order, with typed access and appending.
class IeList
{
public:
    // Parses a whole IE area; nullopt when an element is cut short.
    static std::optional<IeList> parse(const uint8_t* data, size_t length);

    // Appenders. Text longer than 255 bytes is cut (an element holds at most 255).
    IeList& add(Ie type, std::string_view text);
    IeList& addEmpty(Ie type) { return add(type, std::string_view()); }
    IeList& addU8(Ie type, uint8_t value);
    IeList& addU16(Ie type, uint16_t value);
    IeList& addU32(Ie type, uint32_t value);

    bool has(Ie type) const { return find(type) != nullptr; }
    // The first element of that type.
    const InfoElement* find(Ie type) const;
    std::optional<std::string> text(Ie type) const;
    // nullopt when absent or not of that width.
    std::optional<uint8_t> u8(Ie type) const;
    std::optional<uint16_t> u16(Ie type) const;
    std::optional<uint32_t> u32(Ie type) const;

    const std::vector<InfoElement>& elements() const { return m_elements; }
    void serialize(std::string& out) const;

private:
    std::vector<InfoElement> m_elements;
};

struct FullFrame
{
    uint16_t sourceCall = 0;
    uint16_t destinationCall = 0;
    bool retransmitted = false;
    uint32_t timestamp = 0;
    uint8_t oseqno = 0;
    uint8_t iseqno = 0;
    FrameType type = FrameType::Null;
    uint32_t subclass = 0;
    // Raw payload: the IE area of Iax frames, voice data, text, URL.
    std::string payload;

    bool isIax(IaxCommand command) const { return type == FrameType::Iax && subclass == uint32_t(command); }
    bool isControl(ControlCommand command) const { return type == FrameType::Control && subclass == uint32_t(command); }
};

struct MiniFrame
{
    uint16_t sourceCall = 0;
    uint16_t timestamp = 0;
    std::string payload;
};

// Serialises a frame; nullopt when a call number is out of range or the subclass has no
// wire form.
std::optional<std::string> encodeFullFrame(const FullFrame& frame);
std::optional<std::string> encodeMiniFrame(const MiniFrame& frame);

// A parsed datagram: exactly one of the two is set.
struct Datagram
{
    std::optional<FullFrame> full;
    std::optional<MiniFrame> mini;
};
// nullopt for a datagram that is neither a well-formed full frame nor a mini frame (meta
// frames with a zero first word included).
std::optional<Datagram> decodeDatagram(const uint8_t* data, size_t length);

// Frames that do not take an inbound sequence number (ACK, INVAL, VNAK, TXCNT, TXACC).
bool isUnsequenced(const FullFrame& frame);

// Text of a Text or Url payload: up to the first NUL, at most the payload.
std::string payloadText(const std::string& payload);

// Lower-case hex MD5 of challenge + secret, as the Md5Result element carries it.
std::string md5Response(std::string_view challenge, std::string_view secret);

} // namespace telarix::voip::iax2
