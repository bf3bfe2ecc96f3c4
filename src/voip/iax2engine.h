#pragma once

// The IAX2 session layer: call numbers, sequence numbers, timestamps, acknowledgement and
// retransmission of full frames, calls, registrations and the media frames of a call.
//
// The engine owns no socket and no timer. Datagrams leave through a Transport and arrive
// through receive(); time comes from an injected millisecond clock, and the owner calls
// poll() when nextDeadline() has passed. What happens on the wire is reported as Events,
// taken with nextEvent().
//
// Threads: one thread at a time (the voice library's processing thread, or a caller holding
// the library lock).

#include "voip/iax2frame.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace telarix::voip::iax2 {

struct Address
{
    uint32_t ipv4 = 0; // host byte order
    uint16_t port = 0;
    bool operator==(const Address&) const = default;
};

// Resolves a dial-string host ("name", "1.2.3.4", optionally ":port").
std::optional<Address> resolveHost(const std::string& host);

class Transport
{
public:
    virtual ~Transport() = default;
    virtual void send(const Address& to, const std::string& datagram) = 0;
};

enum class EventType {
    Incoming,   // a NEW: called/calling numbers, name, context, format, capability
    Accept,     // our call was accepted; format
    Ringing,
    Answer,
    Busy,
    Hangup,     // text: the cause, when the peer sent one
    Reject,     // text: the cause
    Timeout,    // a frame went unacknowledged; neverReceived when the peer never sent one
    Voice,      // format, data; samples unknown here
    Text,       // text
    Url,        // subclass (an HtmlCommand), data
    Dtmf,       // subclass: the digit
    Quelch,
    Unquelch,
    Pong,       // roundTripMs
    LagReply,   // roundTripMs
    RegAck,     // messageCount, refresh
    RegReject,  // text: the cause
    Transfer,   // text: the number the call is moved to
};

// Receiver report of one direction: what the receiving side's jitter buffer saw.
struct LinkReport
{
    int jitter = 0;
    int lossPercent = 0;
    int lossCount = 0;
    int packets = 0;
    int delay = 0;
    int dropped = 0;
    int outOfOrder = 0;
};

struct Event
{
    EventType type = EventType::Hangup;
    int session = 0;
    int format = 0;
    int capability = 0;
    uint32_t subclass = 0;
    std::string text;
    std::string data;
    std::string calledNumber;
    std::string calledContext;
    std::string callingNumber;
    std::string callingName;
    std::string username;
    int messageCount = 0;
    int refresh = 0;
    int64_t roundTripMs = 0;
    bool neverReceived = false;
    // Voice: the sender's timestamp (ms), full 32 bits.
    uint32_t timestamp = 0;
    // Pong: the peer's receiver report, when it sent one.
    std::optional<LinkReport> remoteReport;
};

struct SessionStats
{
    int64_t framesSent = 0;
    int64_t framesReceived = 0;
    // Milliseconds since the call was placed (or the incoming call arrived).
    int64_t msSincePlaced = 0;
};

class Engine
{
public:
    // Retransmission: first after kRetransmitFirstMs, then doubling up to kRetransmitMaxMs;
    // after kMaxRetransmits unanswered repeats the session times out.
    static constexpr int64_t kRetransmitFirstMs = 500;
    static constexpr int64_t kRetransmitMaxMs = 8000;
    static constexpr int kMaxRetransmits = 6;
    // A caller whose NEW came in has not yet shown that it receives at its address (UDP
    // sources are easily forged) until it sends a frame addressed to our call number. Until
    // then its session sends one frame at a time, repeats it at most this often, and counts
    // against these limits; a NEW beyond them is dropped without an answer.
    static constexpr int kMaxUnprovenRetransmits = 2;
    static constexpr int kMaxUnprovenPerSource = 8;
    static constexpr int kMaxUnprovenSessions = 256;

    // `nowMs` is a monotonic clock in milliseconds.
    Engine(Transport& transport, std::function<int64_t()> nowMs);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A new session; its id is its local call number (1..32767), 0 when all are taken.
    int newSession();
    // Drops a session at once for its owner. Frames it still has unacknowledged (a hang-up
    // just sent) keep being repeated until acknowledged or timed out, without events.
    void destroySession(int session);
    bool hasSession(int session) const;
    // Sessions held, those still delivering a released call's last frames included.
    size_t sessionCount() const { return m_sessions.size(); }

    // Places a call. `dial` is [user[:secret]@]host[:port][/number[@context]]. false when the
    // host does not resolve or the session is unknown.
    bool call(int session, const std::string& callerNumber, const std::string& callerName, const std::string& dial,
              int preferredFormat, int capability);
    // The same to an address already resolved from the dial string's host (resolving can take
    // seconds, which a caller holding a lock must not spend).
    bool call(int session, const std::string& callerNumber, const std::string& callerName, const std::string& dial,
              int preferredFormat, int capability, const Address& to);
    void accept(int session, int format);
    void ring(int session);
    void answer(int session);
    void busy(int session);
    void reject(int session, const std::string& cause);
    void hangup(int session, const std::string& cause);
    // Voice: the first frame, a format change and a timestamp wrapping past 16 bits go as full
    // frames, the rest as mini frames. `samples` at 8000 Hz advances the timestamp.
    void sendVoice(int session, int format, const uint8_t* data, int bytes, int samples);
    void sendComfortNoise(int session, int level);
    void sendText(int session, const std::string& text);
    // The URL is cut to 255 bytes and sent NUL-terminated.
    void sendUrl(int session, const std::string& url, bool link);
    void sendDtmf(int session, char digit);
    // false when the session is already quelched.
    bool quelch(int session, bool musicOnHold);
    bool unquelch(int session);
    void ping(int session);
    void lagRequest(int session);
    void transfer(int session, const std::string& number);

    // Registration with a registrar: REGREQ, an MD5 answer to REGAUTH, then a RegAck or
    // RegReject event. `refreshSeconds` 0 releases the registration.
    bool registerUser(int session, const std::string& host, const std::string& user, const std::string& secret,
                      int refreshSeconds);
    bool registerUser(int session, const Address& to, const std::string& user, const std::string& secret,
                      int refreshSeconds);

    void receive(const Address& from, const uint8_t* data, size_t length);
    // Repeats frames that are due and times out sessions that ran out of repeats.
    void poll();
    // When poll() next has work, in the clock's milliseconds; nullopt when nothing waits.
    std::optional<int64_t> nextDeadline() const;

    std::optional<Event> nextEvent();
    std::optional<SessionStats> stats(int session) const;
    // Our receiver report for a session, sent with every PONG from now on.
    void setLinkReport(int session, const LinkReport& report);

private:
    struct Pending
    {
        std::string wire; // without the retransmitted bit
        uint32_t timestamp = 0;
        uint8_t oseqno = 0;
        int64_t due = 0;
        int64_t interval = 0;
        int retries = 0;
        // Waiting until an unproven caller acknowledged the frame before it.
        bool held = false;
    };
    struct Session;

    Session* find(int session) const;
    Session* findByRemote(const Address& from, uint16_t remoteCall) const;
    void bindRemote(Session& s, uint16_t remoteCall);
    void eraseSession(int session);
    // Erases a session its owner let go once nothing is left to repeat.
    void eraseIfDrained(int session);
    void prove(Session& s);
    void releaseHeld(Session& s);
    uint32_t timestampFor(Session& s, bool full);
    // Sends a full frame on a session; sequenced frames are queued until acknowledged.
    void sendFull(Session& s, FrameType type, uint32_t subclass, std::string payload,
                  std::optional<uint32_t> timestamp = std::nullopt);
    void sendIax(Session& s, IaxCommand command, const IeList& ies);
    void sendAck(Session& s, uint32_t timestamp);
    void sendRaw(Session& s, const std::string& wire);
    void acknowledgeUpTo(Session& s, uint8_t iseqno);
    void handleFull(Session& s, const FullFrame& f);
    void handleIax(Session& s, const FullFrame& f, const IeList& ies);
    void handleNew(const Address& from, const FullFrame& f);
    void post(Event e);

    Transport& m_transport;
    std::function<int64_t()> m_now;
    std::map<int, std::unique_ptr<Session>> m_sessions;
    // Sessions by the peer's address and call number.
    std::unordered_map<uint64_t, int> m_byRemote;
    std::unordered_map<uint32_t, int> m_unprovenBySource;
    int m_unproven = 0;
    std::deque<Event> m_events;
    int m_nextCall = 1;
};

// Parts of a dial string [user[:secret]@]host[:port][/number[@context]].
struct DialString
{
    std::string user;
    std::string secret;
    std::string host;
    std::string number;
    std::string context;
    // Everything after the '/' that ends the host: number[@context].
    std::string destination;
};
DialString parseDialString(const std::string& dial);

} // namespace telarix::voip::iax2
