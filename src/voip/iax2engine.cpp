/*
 * Carries IAX2 calls and registrations over a datagram transport, one session per local call
 * number. Outgoing full frames go through sendFull, which keeps the sequenced ones pending until
 * the peer acknowledges them. Incoming datagrams enter at receive, pass the sequence check in
 * handleFull and, for protocol commands, handleIax. Results queue up as events. Nothing here runs
 * by itself: the owner must feed receive, call poll by the time nextDeadline gives, and drain
 * nextEvent. A session that ended keeps its call number until destroySession is called.
 */
#include "voip/iax2engine.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QString>

#include <algorithm>

namespace telarix::voip::iax2 {

namespace {

// Most text a text frame carries; keeps a frame well inside one Ethernet datagram.
constexpr size_t kMaxTextBytes = 1024;
// Counts the text alone: sendUrl adds the closing zero byte after cutting, so a payload can reach
// 256 bytes.
constexpr size_t kMaxUrlBytes = 255;

// Packs address, port and call number into separate bit ranges, so two different peers or calls
// cannot share a key. Port 2 and call 3 give the low half 0x00020003.
uint64_t remoteKey(const Address& a, uint16_t remoteCall)
{
    return (uint64_t(a.ipv4) << 32) | (uint64_t(a.port) << 16) | remoteCall;
}

} // namespace

// State of one call or registration. The flags matter in combination: an ended session still
// acknowledges and resends frames but reports nothing more, and a dead one is also hidden from
// find.
struct Engine::Session
{
    int id = 0;
    Address remote;
    bool haveRemote = false;
    // Zero until the peer's number is known; receive and eraseSession both take zero to mean that
    // no entry in m_byRemote belongs to this session.
    uint16_t remoteCall = 0;
    // Number the next sequenced frame will take. It wraps from 255 to 0, so comparisons must be
    // made modulo 256.
    uint8_t oseqno = 0;
    // Number expected from the peer next. It goes out in each full frame, which thereby
    // acknowledges all earlier ones.
    uint8_t iseqno = 0;
    // Zero point of this session's timestamps, on the clock passed to the constructor.
    int64_t start = 0;
    // Highest timestamp given to a frame of our own; timestamps echoed back to the peer are not
    // recorded here.
    uint32_t lastFullTs = 0;
    bool sentVoice = false;
    int lastVoiceFormat = 0;
    uint32_t lastVoiceTs = 0;
    // Zero until a full voice frame arrives. Mini frames name no format, so they are dropped until
    // then.
    int rxVoiceFormat = 0;
    // Full 32-bit time of the last voice frame; its upper half completes the 16-bit timestamps of
    // mini frames.
    uint32_t rxVoiceTs = 0;
    bool quelched = false;       // we asked the peer to stop sending audio
    bool peerQuelched = false;   // the peer asked us to stop sending audio
    bool ended = false;          // hung up, rejected or timed out: no more events
    bool dead = false;           // the owner let go; only draining its last frames
    bool unproven = false;       // an incoming caller that has not yet answered us
    // Counts datagrams handed to the transport, so acknowledgements and retransmissions are
    // included.
    int64_t framesSent = 0;
    int64_t framesReceived = 0;
    // The owner's latest reception figures, empty until setLinkReport; they travel in the reply to
    // a Ping.
    std::optional<LinkReport> report;
    // Sequenced frames not yet acknowledged, oldest first. Resending walks it front to back, so
    // the order must stay that of the sequence numbers.
    std::deque<Pending> pending;
    // Call authentication (from the dial string) and registration.
    std::string user;
    std::string secret;
    bool registration = false;
    int refresh = 0;
};

// Takes "host" or "host:port" and yields an IPv4 address. A name that is not a literal address is
// looked up synchronously, so the calling thread waits for DNS.
std::optional<Address> resolveHost(const std::string& hostPort)
{
    std::string host = hostPort;
    uint16_t port = kDefaultPort;
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        bool ok = false;
        const uint port32 = QString::fromStdString(host.substr(colon + 1)).toUInt(&ok);
        // A colon with nothing after it fails here too: "host:" is refused rather than given the
        // default port.
        if (!ok || port32 == 0 || port32 > 65535)
            return std::nullopt;
        port = uint16_t(port32);
        host.resize(colon);
    }
    if (host.empty())
        return std::nullopt;
    QHostAddress address(QString::fromStdString(host));
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
        }
    }
    // Also catches a lookup that found no IPv4 address, since the address is then still null.
    bool ok = false;
    const uint32_t v4 = address.toIPv4Address(&ok);
    if (!ok)
        return std::nullopt;
    return Address{v4, port};
}

// Splits [user[:secret]@]host[:port][/number[@context]]. For "bob:pw@pbx/500@home" the destination
// is "500@home", number "500", context "home", user "bob", secret "pw" and host "pbx". Parts that
// are absent stay empty.
DialString parseDialString(const std::string& dial)
{
    // Neither the host nor the number nor the context holds a '/', but a secret may: the
    // host ends at the last '/'. Only "x:y/z@w" is left open (a secret "y/z" and host "w",
    // or host "x" port "y" and number "z" at context "w"); a port is all digits.
    DialString d;
    std::string rest = dial;
    size_t slash = rest.rfind('/');
    const size_t firstAt = rest.find('@');
    // With the first '@' behind the last '/', the '@' either starts a context or ends credentials
    // whose secret holds the slash. In "pbx:4569/500@home" only digits lie between colon and
    // slash, so that is a port and the slash splits. In "bob:a/b@pbx" the "a" is no port, so the
    // slash belongs to the secret.
    if (slash != std::string::npos && firstAt != std::string::npos && firstAt > slash) {
        const size_t colon = rest.find(':');
        const bool port = colon < slash
                          && rest.find_first_not_of("0123456789", colon + 1) == slash;
        if (colon < slash && !port)
            slash = std::string::npos;
    }
    if (slash != std::string::npos) {
        std::string number = rest.substr(slash + 1);
        d.destination = number;
        rest.resize(slash);
        const size_t at = number.find('@');
        if (at != std::string::npos) {
            d.context = number.substr(at + 1);
            number.resize(at);
        }
        d.number = number;
    }
    // The last '@' is taken, so a secret may contain one: "bob:a@b@pbx" gives the secret "a@b".
    // The first colon below likewise leaves later colons in the secret.
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        const size_t colon = credentials.find(':');
        if (colon != std::string::npos) {
            d.secret = credentials.substr(colon + 1);
            credentials.resize(colon);
        }
        d.user = credentials;
    }
    d.host = rest;
    return d;
}

Engine::Engine(Transport& transport, std::function<int64_t()> nowMs)
    : m_transport(transport), m_now(std::move(nowMs))
{
}

// Defined here because destroying the unique_ptr members of m_sessions needs the complete Session
// type.
Engine::~Engine() = default;

// Hands out call numbers in rotation from 1 to kMaxCallNumber, so a freed number is not reused at
// once and late frames of the old call are unlikely to meet a new one. Returns 0 when all are
// taken; zero is free for this because a full frame uses it for "no call yet".
int Engine::newSession()
{
    for (int tries = 0; tries < kMaxCallNumber; ++tries) {
        const int id = m_nextCall;
        m_nextCall = m_nextCall >= kMaxCallNumber ? 1 : m_nextCall + 1;
        if (m_sessions.count(id))
            continue;
        auto s = std::make_unique<Session>();
        s->id = id;
        s->start = m_now();
        m_sessions.emplace(id, std::move(s));
        return id;
    }
    return 0;
}

// The owner's release of a session. From here on find no longer returns it, though it may live on
// as dead until its last frames are acknowledged or time out. Pointers to it must not be used
// afterwards, as it may be erased at once.
void Engine::destroySession(int session)
{
    Session* s = find(session);
    if (!s)
        return;
    // Only a final word (hang-up, rejection, busy) is worth delivering after the owner let go;
    // a registration request nobody waits for any more is simply dropped. The frames still
    // pending before a final word go too: the peer takes frames only in sequence, and without
    // them it would never take the final word (a caller that has not answered yet is sent one
    // frame at a time, so a rejection may stand behind the ringing).
    const bool final = std::any_of(s->pending.begin(), s->pending.end(), [](const Pending& p) {
        // In an encoded full frame, byte 10 holds the type and byte 11 the subclass.
        const uint8_t type = uint8_t(p.wire[10]);
        const uint8_t sub = uint8_t(p.wire[11]);
        return (type == uint8_t(FrameType::Iax) && (sub == uint8_t(IaxCommand::Hangup) || sub == uint8_t(IaxCommand::Reject)))
               || (type == uint8_t(FrameType::Control) && sub == uint8_t(ControlCommand::Busy));
    });
    if (!final)
        s->pending.clear();
    if (s->pending.empty()) {
        eraseSession(session);
        return;
    }
    s->dead = true;
    // The frame that was held behind a dropped one goes now.
    releaseHeld(*s);
}

bool Engine::hasSession(int session) const
{
    return find(session) != nullptr;
}

// Lookup for the owner's calls, which must not reach a dead session. Code that handles incoming
// frames or retransmission searches m_sessions directly, because a dead session still needs both.
Engine::Session* Engine::find(int session) const
{
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second->dead)
        return nullptr;
    return it->second.get();
}

// Returns dead sessions as well, so a repeated NEW reaches the session that is still delivering
// its rejection instead of opening another.
Engine::Session* Engine::findByRemote(const Address& from, uint16_t remoteCall) const
{
    const auto key = m_byRemote.find(remoteKey(from, remoteCall));
    if (key == m_byRemote.end())
        return nullptr;
    const auto it = m_sessions.find(key->second);
    if (it == m_sessions.end())
        return nullptr;
    Session* s = it->second.get();
    // An index entry counts only while the session it names still has the same address and peer
    // call number.
    return s->haveRemote && s->remote == from && s->remoteCall == remoteCall ? s : nullptr;
}

// The key is built from s.remote, so the address must be set before this is called.
void Engine::bindRemote(Session& s, uint16_t remoteCall)
{
    s.remoteCall = remoteCall;
    // A newer session of the same peer call (the peer reused its number) takes the entry.
    m_byRemote[remoteKey(s.remote, remoteCall)] = s.id;
}

// Removes a session together with its share of the unproven counters and its index entry. Any
// reference to the session is invalid afterwards.
void Engine::eraseSession(int session)
{
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end())
        return;
    Session& s = *it->second;
    // Without this the limits in handleNew would stay used up by callers that never answered.
    if (s.unproven) {
        s.unproven = false;
        --m_unproven;
        if (--m_unprovenBySource[s.remote.ipv4] <= 0)
            m_unprovenBySource.erase(s.remote.ipv4);
    }
    if (s.remoteCall != 0) {
        const auto key = m_byRemote.find(remoteKey(s.remote, s.remoteCall));
        // The entry may by now name a newer session with the same peer call; erasing it then would
        // cut that session off from its mini frames.
        if (key != m_byRemote.end() && key->second == session)
            m_byRemote.erase(key);
    }
    m_sessions.erase(it);
}

// Takes the id, not a reference, since handling the frame may already have erased the session.
void Engine::eraseIfDrained(int session)
{
    const auto it = m_sessions.find(session);
    if (it != m_sessions.end() && it->second->dead && it->second->pending.empty())
        eraseSession(session);
}

// Lifts the limits on an incoming caller once it has addressed our call number. The flag makes the
// counters drop once per session, whether here or in eraseSession.
void Engine::prove(Session& s)
{
    if (!s.unproven)
        return;
    s.unproven = false;
    --m_unproven;
    if (--m_unprovenBySource[s.remote.ipv4] <= 0)
        m_unprovenBySource.erase(s.remote.ipv4);
    // Must follow the clearing of the flag: releaseHeld would otherwise stop behind the first
    // frame in flight.
    releaseHeld(s);
}

// Sends held frames in sequence order. A proven session gets all of them; with an unproven one, a
// sent ringing frame at the front keeps the rejection behind it waiting.
void Engine::releaseHeld(Session& s)
{
    const int64_t now = m_now();
    bool inFlight = false;
    for (Pending& p : s.pending) {
        if (!p.held) {
            inFlight = true;
            continue;
        }
        // An unproven caller gets one frame at a time.
        if (s.unproven && inFlight)
            return;
        p.held = false;
        // The retransmission time set when the frame was queued may have passed, so it is counted
        // afresh from the real sending.
        p.due = now + p.interval;
        inFlight = true;
        sendRaw(s, p.wire);
    }
}

// Milliseconds since the session started. For full frames the value always rises: if the last one
// had 40 and the clock still says 40, the result is 41. The very first frame may have 0. Passing
// false leaves lastFullTs alone.
uint32_t Engine::timestampFor(Session& s, bool full)
{
    uint32_t ts = uint32_t(std::max<int64_t>(0, m_now() - s.start));
    if (full) {
        // Full frames are matched to their acknowledgements by timestamp, so no two share one.
        if (ts <= s.lastFullTs && (s.lastFullTs != 0 || s.framesSent != 0))
            ts = s.lastFullTs + 1;
        s.lastFullTs = ts;
    }
    return ts;
}

void Engine::sendRaw(Session& s, const std::string& wire)
{
    if (!s.haveRemote)
        return;
    ++s.framesSent;
    m_transport.send(s.remote, wire);
}

// Builds, numbers and sends a full frame. Replies pass the peer's timestamp and voice passes its
// own; without one, timestampFor supplies a unique value. Unsequenced frames such as
// acknowledgements carry the current counters but use up no number and are never resent.
void Engine::sendFull(Session& s, FrameType type, uint32_t subclass, std::string payload, std::optional<uint32_t> timestamp)
{
    FullFrame f;
    f.sourceCall = uint16_t(s.id);
    f.destinationCall = s.remoteCall;
    f.timestamp = timestamp ? *timestamp : timestampFor(s, true);
    f.type = type;
    f.subclass = subclass;
    f.payload = std::move(payload);
    const bool sequenced = !isUnsequenced(f);
    f.oseqno = s.oseqno;
    f.iseqno = s.iseqno;
    // Encoding comes before the sequence number is advanced, so a frame that cannot be encoded
    // leaves no gap for the peer to wait on.
    const std::optional<std::string> wire = encodeFullFrame(f);
    if (!wire)
        return;
    if (sequenced) {
        ++s.oseqno;
        const int64_t now = m_now();
        // A caller that may be forged gets nothing more until it acknowledged what it has.
        const bool hold = s.unproven && !s.pending.empty();
        s.pending.push_back({*wire, f.timestamp, f.oseqno, now + kRetransmitFirstMs, kRetransmitFirstMs, 0, hold});
        if (hold)
            return;
    }
    sendRaw(s, *wire);
}

void Engine::sendIax(Session& s, IaxCommand command, const IeList& ies)
{
    std::string payload;
    ies.serialize(payload);
    sendFull(s, FrameType::Iax, uint32_t(command), std::move(payload));
}

// Echoes the peer's timestamp, by which the peer finds the frame being acknowledged.
void Engine::sendAck(Session& s, uint32_t timestamp)
{
    sendFull(s, FrameType::Iax, uint32_t(IaxCommand::Ack), {}, timestamp);
}

bool Engine::call(int session, const std::string& callerNumber, const std::string& callerName, const std::string& dial,
                  int preferredFormat, int capability)
{
    // Checked before resolving, so a bad session number does not cost a DNS lookup.
    if (!find(session))
        return false;
    const std::optional<Address> to = resolveHost(parseDialString(dial).host);
    return to && call(session, callerNumber, callerName, dial, preferredFormat, capability, *to);
}

// Sends the NEW and returns without waiting; the outcome arrives as events such as Accept, Reject
// or Timeout. True means only that the session exists.
bool Engine::call(int session, const std::string& callerNumber, const std::string& callerName, const std::string& dial,
                  int preferredFormat, int capability, const Address& to)
{
    Session* s = find(session);
    if (!s)
        return false;
    const DialString d = parseDialString(dial);
    s->remote = to;
    s->haveRemote = true;
    // Restarted because the session may have been created well before dialling.
    s->start = m_now();
    s->user = d.user;
    // Kept for a later authentication request; the NEW carries the user name but not the secret.
    s->secret = d.secret;
    IeList ies;
    ies.addU16(Ie::Version, kProtocolVersion);
    if (!d.number.empty())
        ies.add(Ie::CalledNumber, d.number);
    if (!d.context.empty())
        ies.add(Ie::CalledContext, d.context);
    ies.add(Ie::CallingNumber, callerNumber);
    ies.add(Ie::CallingName, callerName);
    if (!d.user.empty())
        ies.add(Ie::Username, d.user);
    ies.addU32(Ie::Format, uint32_t(preferredFormat));
    ies.addU32(Ie::Capability, uint32_t(capability));
    sendIax(*s, IaxCommand::New, ies);
    return true;
}

void Engine::accept(int session, int format)
{
    if (Session* s = find(session); s && !s->ended)
        sendIax(*s, IaxCommand::Accept, IeList().addU32(Ie::Format, uint32_t(format)));
}

void Engine::ring(int session)
{
    if (Session* s = find(session); s && !s->ended)
        sendFull(*s, FrameType::Control, uint32_t(ControlCommand::Ringing), {});
}

void Engine::answer(int session)
{
    if (Session* s = find(session); s && !s->ended)
        sendFull(*s, FrameType::Control, uint32_t(ControlCommand::Answer), {});
}

// Unlike reject and hangup, this leaves the session open, so either may still follow.
void Engine::busy(int session)
{
    if (Session* s = find(session); s && !s->ended)
        sendFull(*s, FrameType::Control, uint32_t(ControlCommand::Busy), {});
}

void Engine::reject(int session, const std::string& cause)
{
    if (Session* s = find(session); s && !s->ended) {
        sendIax(*s, IaxCommand::Reject, IeList().add(Ie::Cause, cause));
        s->ended = true;
    }
}

void Engine::hangup(int session, const std::string& cause)
{
    if (Session* s = find(session); s && !s->ended) {
        sendIax(*s, IaxCommand::Hangup, IeList().add(Ie::Cause, cause));
        // Set after sending, and it makes a second hangup or reject do nothing. The frame stays
        // pending and poll goes on resending it until it is acknowledged or given up.
        s->ended = true;
    }
}

// Sends audio as a compact mini frame where possible and as a full frame where the peer needs the
// format or the upper half of the timestamp. Mini frames are not acknowledged, so a lost one is
// not resent.
void Engine::sendVoice(int session, int format, const uint8_t* data, int bytes, int samples)
{
    Session* s = find(session);
    if (!s || s->ended || s->peerQuelched || bytes < 0)
        return;
    const std::string payload(reinterpret_cast<const char*>(data), size_t(bytes));
    uint32_t ts = uint32_t(std::max<int64_t>(0, m_now() - s->start));
    // Time moves on by at least the length of the audio, at 8 samples per millisecond. With the
    // last frame at 100 and 160 samples, a clock reading of 110 still gives 120.
    if (s->sentVoice)
        ts = std::max(ts, s->lastVoiceTs + uint32_t(std::max(1, samples / 8)));
    // A mini frame holds only the low 16 bits of the time. Going from 65530 to 65550 changes the
    // upper half from 0 to 1, so a full frame must carry it.
    const bool full = !s->sentVoice || format != s->lastVoiceFormat || (ts >> 16) != (s->lastVoiceTs >> 16);
    if (full) {
        // Another full frame may already have used this time, and acknowledgements are matched by
        // timestamp.
        ts = std::max(ts, s->lastFullTs + 1);
        s->lastFullTs = ts;
        s->sentVoice = true;
        s->lastVoiceFormat = format;
        s->lastVoiceTs = ts;
        sendFull(*s, FrameType::Voice, uint32_t(format), payload, ts);
        return;
    }
    s->lastVoiceTs = ts;
    if (const std::optional<std::string> wire = encodeMiniFrame(MiniFrame{uint16_t(s->id), uint16_t(ts & 0xffff), payload}))
        sendRaw(*s, *wire);
}

void Engine::sendComfortNoise(int session, int level)
{
    if (Session* s = find(session); s && !s->ended)
        sendFull(*s, FrameType::ComfortNoise, uint32_t(std::clamp(level, 0, 127)), {});
}

void Engine::sendText(int session, const std::string& text)
{
    if (Session* s = find(session); s && !s->ended) {
        std::string payload = text.substr(0, kMaxTextBytes);
        payload.push_back('\0');
        sendFull(*s, FrameType::Text, 0, std::move(payload));
    }
}

void Engine::sendUrl(int session, const std::string& url, bool link)
{
    if (Session* s = find(session); s && !s->ended) {
        std::string payload = payloadText(url).substr(0, kMaxUrlBytes);
        payload.push_back('\0');
        sendFull(*s, FrameType::Html, uint32_t(link ? HtmlCommand::LinkUrl : HtmlCommand::Url), std::move(payload));
    }
}

// The digit travels as the subclass. In IAX2 the high bit of that byte marks a power of two, so
// values from 0x80 up are refused.
void Engine::sendDtmf(int session, char digit)
{
    if (Session* s = find(session); s && !s->ended && uint8_t(digit) < 0x80)
        sendFull(*s, FrameType::DtmfEnd, uint8_t(digit), {});
}

// True only when a request was sent now; a repeat while already quelched returns false and sends
// nothing.
bool Engine::quelch(int session, bool musicOnHold)
{
    Session* s = find(session);
    if (!s || s->ended || s->quelched)
        return false;
    IeList ies;
    if (musicOnHold)
        ies.addEmpty(Ie::MusicOnHold);
    sendIax(*s, IaxCommand::Quelch, ies);
    s->quelched = true;
    return true;
}

bool Engine::unquelch(int session)
{
    Session* s = find(session);
    if (!s || s->ended)
        return false;
    sendIax(*s, IaxCommand::Unquelch, IeList());
    s->quelched = false;
    return true;
}

// The answer comes back as a Pong event with the round trip, and with the peer's reception figures
// if it sent them.
void Engine::ping(int session)
{
    if (Session* s = find(session); s && !s->ended)
        sendIax(*s, IaxCommand::Ping, IeList());
}

void Engine::lagRequest(int session)
{
    if (Session* s = find(session); s && !s->ended)
        sendIax(*s, IaxCommand::LagRq, IeList());
}

void Engine::transfer(int session, const std::string& number)
{
    if (Session* s = find(session); s && !s->ended)
        sendIax(*s, IaxCommand::Transfer, IeList().add(Ie::CalledNumber, number));
}

bool Engine::registerUser(int session, const std::string& host, const std::string& user, const std::string& secret,
                          int refreshSeconds)
{
    if (!find(session))
        return false;
    const std::optional<Address> to = resolveHost(host);
    return to && registerUser(session, *to, user, secret, refreshSeconds);
}

// Starts a registration with a request that holds no proof of the secret. If the peer answers with
// a challenge, handleIax sends the second request by itself; the owner sees only RegAck, RegReject
// or Timeout.
bool Engine::registerUser(int session, const Address& to, const std::string& user, const std::string& secret,
                          int refreshSeconds)
{
    Session* s = find(session);
    if (!s)
        return false;
    s->remote = to;
    s->haveRemote = true;
    s->registration = true;
    s->user = user;
    s->secret = secret;
    // The refresh time is sent in 16 bits; 70000 becomes 65535 instead of wrapping to 4464.
    s->refresh = std::clamp(refreshSeconds, 0, 65535);
    sendIax(*s, IaxCommand::RegReq, IeList().add(Ie::Username, user).addU16(Ie::Refresh, uint16_t(s->refresh)));
    return true;
}

// With iseqno 2, frames 0 and 1 give 1 and 0 and are dropped, while frame 2 gives 255 and stays.
// Across the wrap, iseqno 1 and frame 255 give 1, so that frame is dropped too.
void Engine::acknowledgeUpTo(Session& s, uint8_t iseqno)
{
    // The peer expects `iseqno` next, so everything before it (within half the sequence
    // space) has arrived.
    std::erase_if(s.pending, [iseqno](const Pending& p) { return uint8_t(iseqno - p.oseqno - 1) < 128; });
}

// Finds the session for a datagram. Mini frames carry only the peer's call number and are found by
// address; full frames normally name our own number. A full frame without it is accepted only as a
// NEW.
void Engine::receive(const Address& from, const uint8_t* data, size_t length)
{
    const std::optional<Datagram> d = decodeDatagram(data, length);
    if (!d)
        return;
    if (d->mini) {
        Session* s = findByRemote(from, d->mini->sourceCall);
        if (!s || s->dead || s->ended || !s->rxVoiceFormat)
            return;
        ++s->framesReceived;
        // Restores the upper half from the last voice frame. After 0x0001fff0 a mini frame with
        // 0x0010 first gives 0x00010010; the drop of 0xffe0 exceeds 0x8000, so it becomes
        // 0x00020010. A small step back, from 0x0050 to 0x0040, is just reordering and adds
        // nothing.
        uint32_t ts = (s->rxVoiceTs & 0xffff0000u) | d->mini->timestamp;
        // The low half wrapped since the last full voice frame.
        if (d->mini->timestamp < (s->rxVoiceTs & 0xffff) && (s->rxVoiceTs & 0xffff) - d->mini->timestamp > 0x8000)
            ts += 0x10000;
        s->rxVoiceTs = ts;
        Event e;
        e.type = EventType::Voice;
        e.session = s->id;
        e.format = s->rxVoiceFormat;
        e.timestamp = ts;
        e.data = d->mini->payload;
        post(std::move(e));
        return;
    }
    const FullFrame& f = *d->full;
    if (f.destinationCall == 0) {
        if (!f.isIax(IaxCommand::New))
            return;
        // A repeated NEW goes to its existing session, where the sequence check acknowledges it as
        // a duplicate and no second Incoming event arises.
        if (Session* s = findByRemote(from, f.sourceCall)) {
            // Copied first, because handling the frame can erase the session.
            const int id = s->id;
            handleFull(*s, f);
            eraseIfDrained(id);
        } else {
            handleNew(from, f);
        }
        return;
    }
    // Searches the map itself, so that acknowledgements still reach a dead session and let it
    // drain.
    const auto it = m_sessions.find(f.destinationCall);
    if (it == m_sessions.end())
        return;
    Session& s = *it->second;
    // Call numbers are small and easily hit, so the sender's address has to match as well.
    if (!s.haveRemote || !(s.remote == from))
        return;
    // The first reply to our NEW or RegReq tells us the peer's call number; later frames must
    // carry the same one.
    if (s.remoteCall == 0)
        bindRemote(s, f.sourceCall);
    else if (s.remoteCall != f.sourceCall)
        return;
    // The peer knows our call number, so it hears what we send to its address.
    prove(s);
    const int id = s.id;
    handleFull(s, f);
    eraseIfDrained(id);
}

void Engine::handleNew(const Address& from, const FullFrame& f)
{
    // Only a well-formed first frame opens a session, within the limits on callers that have
    // not answered yet: anyone can send a NEW from any address, and every session holds one
    // of the call numbers that our own calls and registrations need.
    if (f.oseqno != 0 || f.iseqno != 0 || f.sourceCall == 0)
        return;
    if (!IeList::parse(reinterpret_cast<const uint8_t*>(f.payload.data()), f.payload.size()))
        return;
    if (m_unproven >= kMaxUnprovenSessions)
        return;
    // Counted by IPv4 address without the port, so one host using many ports shares a single
    // allowance.
    const auto perSource = m_unprovenBySource.find(from.ipv4);
    if (perSource != m_unprovenBySource.end() && perSource->second >= kMaxUnprovenPerSource)
        return;
    const int id = newSession();
    if (id == 0)
        return;
    Session& s = *m_sessions.at(id);
    s.remote = from;
    s.haveRemote = true;
    // Set before handleFull, so that anything sent in reply is already subject to the
    // one-frame-at-a-time rule.
    s.unproven = true;
    ++m_unproven;
    ++m_unprovenBySource[from.ipv4];
    bindRemote(s, f.sourceCall);
    handleFull(s, f);
    eraseIfDrained(id);
}

// Takes the acknowledgement out of the frame first, then handles commands that stand outside the
// sequence, then lets through only the next frame expected. Each frame that passes is acknowledged
// once and leads to at most one event.
void Engine::handleFull(Session& s, const FullFrame& f)
{
    ++s.framesReceived;
    acknowledgeUpTo(s, f.iseqno);
    if (f.type == FrameType::Iax) {
        switch (IaxCommand(f.subclass)) {
        case IaxCommand::Ack:
            // An explicit acknowledgement names one frame by its timestamp, which timestampFor and
            // sendVoice keep unique.
            std::erase_if(s.pending, [&f](const Pending& p) { return p.timestamp == f.timestamp; });
            return;
        case IaxCommand::Vnak:
            // Everything not yet acknowledged goes again, in order.
            for (Pending& p : s.pending) {
                // A held frame has not been sent at all; sending it here would bypass releaseHeld.
                if (p.held)
                    continue;
                std::string again = p.wire;
                // The top bit of byte 2, above the destination call number, marks a retransmission
                // in IAX2.
                again[2] = char(uint8_t(again[2]) | 0x80);
                sendRaw(s, again);
            }
            return;
        // The peer does not know this call, so resending is pointless and the owner is told of a
        // hangup.
        case IaxCommand::Inval:
            if (!s.ended && !s.dead) {
                s.ended = true;
                s.pending.clear();
                Event e;
                e.type = EventType::Hangup;
                e.session = s.id;
                post(std::move(e));
            }
            return;
        case IaxCommand::TxCnt:
        case IaxCommand::TxAcc:
            return;
        default:
            break;
        }
    }
    // Distance modulo 256 from the expected number. Expecting 5, frame 5 gives 0, frame 4 gives
    // 255 and is a duplicate, frame 7 gives 2 and shows a gap. Expecting 255, frame 1 also gives
    // 2.
    const uint8_t ahead = uint8_t(f.oseqno - s.iseqno);
    if (ahead != 0) {
        if (ahead >= 128) {
            // Already had it: our acknowledgement was lost.
            sendAck(s, f.timestamp);
        } else {
            // A gap: ask for everything from the frame we expect; the later ones come again.
            sendFull(s, FrameType::Iax, uint32_t(IaxCommand::Vnak), {}, timestampFor(s, false));
        }
        return;
    }
    // Advanced before the acknowledgement goes out, so that it already names the next frame
    // wanted.
    ++s.iseqno;
    sendAck(s, f.timestamp);
    // Frames of a finished session are still acknowledged above, or the peer would keep resending
    // them, but they raise no events.
    if (s.dead || s.ended)
        return;

    Event e;
    e.session = s.id;
    switch (f.type) {
    case FrameType::Voice:
        // Remembered for the mini frames that follow, which carry neither the format nor the full
        // time.
        s.rxVoiceFormat = int(f.subclass);
        s.rxVoiceTs = f.timestamp;
        e.type = EventType::Voice;
        e.timestamp = f.timestamp;
        e.format = int(f.subclass);
        e.data = f.payload;
        post(std::move(e));
        return;
    case FrameType::Control:
        switch (ControlCommand(f.subclass)) {
        case ControlCommand::Ringing: e.type = EventType::Ringing; break;
        case ControlCommand::Answer: e.type = EventType::Answer; break;
        case ControlCommand::Busy: e.type = EventType::Busy; break;
        case ControlCommand::Hangup:
            e.type = EventType::Hangup;
            s.ended = true;
            break;
        default: return;
        }
        post(std::move(e));
        return;
    case FrameType::Text:
        e.type = EventType::Text;
        e.text = payloadText(f.payload);
        post(std::move(e));
        return;
    case FrameType::Html:
        e.type = EventType::Url;
        e.subclass = f.subclass;
        e.data = payloadText(f.payload);
        post(std::move(e));
        return;
    case FrameType::DtmfEnd:
        e.type = EventType::Dtmf;
        e.subclass = f.subclass;
        post(std::move(e));
        return;
    case FrameType::Iax: {
        const std::optional<IeList> ies =
            IeList::parse(reinterpret_cast<const uint8_t*>(f.payload.data()), f.payload.size());
        // A malformed list is ignored, though the frame was already acknowledged and will not come
        // again.
        if (ies)
            handleIax(s, f, *ies);
        return;
    }
    default:
        return;
    }
}

// Acts on an in-sequence protocol command. Cases that break post an event to the owner; those that
// return have been dealt with here or are ignored.
void Engine::handleIax(Session& s, const FullFrame& f, const IeList& ies)
{
    Event e;
    e.session = s.id;
    const int64_t sinceStart = m_now() - s.start;
    switch (IaxCommand(f.subclass)) {
    case IaxCommand::New:
        // A NEW that names no version is treated as having the supported one.
        if (ies.u16(Ie::Version).value_or(kProtocolVersion) != kProtocolVersion) {
            // Nobody will own this session: it only delivers the rejection.
            reject(s.id, "Unsupported protocol version");
            // The rejection is still pending, so the session is marked dead instead of erased, and
            // the caller's reference stays valid.
            destroySession(s.id);
            return;
        }
        e.type = EventType::Incoming;
        e.calledNumber = ies.text(Ie::CalledNumber).value_or("");
        e.calledContext = ies.text(Ie::CalledContext).value_or("");
        e.callingNumber = ies.text(Ie::CallingNumber).value_or("");
        e.callingName = ies.text(Ie::CallingName).value_or("");
        e.username = ies.text(Ie::Username).value_or("");
        e.format = int(ies.u32(Ie::Format).value_or(0));
        e.capability = int(ies.u32(Ie::Capability).value_or(0));
        break;
    case IaxCommand::Accept:
        e.type = EventType::Accept;
        e.format = int(ies.u32(Ie::Format).value_or(0));
        break;
    case IaxCommand::Hangup:
        e.type = EventType::Hangup;
        e.text = ies.text(Ie::Cause).value_or("");
        s.ended = true;
        // The peer has closed the call, so nothing still pending needs to arrive.
        s.pending.clear();
        break;
    case IaxCommand::Reject:
        e.type = EventType::Reject;
        e.text = ies.text(Ie::Cause).value_or("");
        s.ended = true;
        s.pending.clear();
        break;
    case IaxCommand::AuthReq:
    case IaxCommand::RegAuth: {
        const bool md5 = ies.u16(Ie::AuthMethods).value_or(0) & kAuthMd5;
        const std::optional<std::string> challenge = ies.text(Ie::Challenge);
        const bool regAuth = f.isIax(IaxCommand::RegAuth);
        if (!md5 || !challenge) {
            e.type = regAuth ? EventType::RegReject : EventType::Reject;
            e.text = "No supported authentication method";
            s.ended = true;
            // Must come before the hangup below is queued, or that frame would lose its
            // retransmissions.
            s.pending.clear();
            if (!regAuth)
                sendIax(s, IaxCommand::Hangup, IeList().add(Ie::Cause, e.text));
            break;
        }
        // Only the digest of challenge and secret goes on the wire, not the secret.
        const std::string answer = md5Response(*challenge, s.secret);
        if (regAuth) {
            sendIax(s, IaxCommand::RegReq,
                    IeList().add(Ie::Username, s.user).add(Ie::Md5Result, answer).addU16(Ie::Refresh, uint16_t(s.refresh)));
        } else {
            sendIax(s, IaxCommand::AuthRep, IeList().add(Ie::Md5Result, answer));
        }
        return;
    }
    case IaxCommand::Ping:
    case IaxCommand::Poke: {
        std::string payload;
        // A Poke, or a Ping before any report was set, gets an empty Pong.
        if (s.report && f.isIax(IaxCommand::Ping)) {
            const LinkReport& r = *s.report;
            // Negative figures become 0 instead of wrapping to huge unsigned values.
            const auto u32 = [](int v) { return uint32_t(std::max(v, 0)); };
            // Loss shares one 32-bit field: the percentage in the top byte and the count in the
            // low 24 bits. 5 percent and 100 lost frames give 0x05000064.
            IeList()
                .addU32(Ie::RrJitter, u32(r.jitter))
                .addU32(Ie::RrLoss, (u32(std::min(r.lossPercent, 255)) << 24) | (u32(r.lossCount) & 0xffffff))
                .addU32(Ie::RrPkts, u32(r.packets))
                .addU16(Ie::RrDelay, uint16_t(std::min<uint32_t>(u32(r.delay), 0xffff)))
                .addU32(Ie::RrDropped, u32(r.dropped))
                .addU32(Ie::RrOoo, u32(r.outOfOrder))
                .serialize(payload);
        }
        sendFull(s, FrameType::Iax, uint32_t(IaxCommand::Pong), payload, f.timestamp);
        return;
    }
    case IaxCommand::LagRq:
        sendFull(s, FrameType::Iax, uint32_t(IaxCommand::LagRp), {}, f.timestamp);
        return;
    case IaxCommand::Pong:
    case IaxCommand::LagRp:
        e.type = f.isIax(IaxCommand::Pong) ? EventType::Pong : EventType::LagReply;
        // The peer echoes our own timestamp, so a request stamped 1000 and answered at 1080 took
        // 80 ms. Stamps raised to stay unique can run ahead of the clock, hence the floor of 0.
        e.roundTripMs = std::max<int64_t>(0, sinceStart - int64_t(f.timestamp));
        // The packet count shows whether the Pong carries a report; other fields that are absent
        // read as 0.
        if (f.isIax(IaxCommand::Pong) && ies.has(Ie::RrPkts)) {
            const auto capped = [](std::optional<uint32_t> v) { return int(std::min<uint32_t>(v.value_or(0), INT32_MAX)); };
            LinkReport r;
            r.jitter = capped(ies.u32(Ie::RrJitter));
            const uint32_t loss = ies.u32(Ie::RrLoss).value_or(0);
            r.lossPercent = int(loss >> 24);
            r.lossCount = int(loss & 0xffffff);
            r.packets = capped(ies.u32(Ie::RrPkts));
            r.delay = int(ies.u16(Ie::RrDelay).value_or(0));
            r.dropped = capped(ies.u32(Ie::RrDropped));
            r.outOfOrder = capped(ies.u32(Ie::RrOoo));
            e.remoteReport = r;
        }
        break;
    case IaxCommand::Quelch:
        // Makes sendVoice drop audio until an Unquelch arrives; other frames still go out.
        s.peerQuelched = true;
        e.type = EventType::Quelch;
        break;
    case IaxCommand::Unquelch:
        s.peerQuelched = false;
        e.type = EventType::Unquelch;
        break;
    case IaxCommand::RegAck:
        e.type = EventType::RegAck;
        e.messageCount = ies.u16(Ie::MsgCount).value_or(0);
        e.refresh = ies.u16(Ie::Refresh).value_or(0);
        // The registration is settled, so the session reports nothing further. The owner takes the
        // granted refresh time from the event and still has to destroy the session.
        s.ended = true;
        break;
    case IaxCommand::RegRej:
        e.type = EventType::RegReject;
        e.text = ies.text(Ie::Cause).value_or("");
        e.messageCount = ies.u16(Ie::MsgCount).value_or(0);
        s.ended = true;
        break;
    case IaxCommand::Transfer:
        e.type = EventType::Transfer;
        e.text = ies.text(Ie::CalledNumber).value_or("");
        break;
    default:
        return;
    }
    post(std::move(e));
}

// Resends overdue frames and gives up on sessions whose peer stays silent. Each resend doubles the
// wait up to kRetransmitMaxMs, and a frame counts as lost only when the wait after its last
// allowed resend has run out.
void Engine::poll()
{
    const int64_t now = m_now();
    std::vector<int> finished;
    for (auto& [id, sp] : m_sessions) {
        Session& s = *sp;
        bool timedOut = false;
        const int maxRetries = s.unproven ? kMaxUnprovenRetransmits : kMaxRetransmits;
        for (Pending& p : s.pending) {
            if (p.held || p.due > now)
                continue;
            if (p.retries >= maxRetries) {
                timedOut = true;
                break;
            }
            ++p.retries;
            p.interval = std::min(p.interval * 2, kRetransmitMaxMs);
            p.due = now + p.interval;
            std::string again = p.wire;
            again[2] = char(uint8_t(again[2]) | 0x80);
            sendRaw(s, again);
        }
        if (!timedOut)
            continue;
        // One lost frame condemns the rest, as the peer accepts frames only in sequence. A dead
        // session can now go, a live one is reported, and one that had already ended stays silent.
        s.pending.clear();
        if (s.dead) {
            finished.push_back(id);
        } else if (!s.ended) {
            s.ended = true;
            Event e;
            e.type = EventType::Timeout;
            e.session = id;
            // Tells a peer that never answered from one that fell silent during the call.
            e.neverReceived = s.framesReceived == 0;
            post(std::move(e));
        }
    }
    // Erased after the loop, because removing entries inside it would invalidate the iteration.
    for (int id : finished)
        eraseSession(id);
}

// Time by which poll should next be called, on the engine's own clock; empty when no frame is
// waiting for an acknowledgement. Held frames are left out because their timers have not started.
std::optional<int64_t> Engine::nextDeadline() const
{
    std::optional<int64_t> next;
    for (const auto& [id, s] : m_sessions) {
        for (const Pending& p : s->pending) {
            if (!p.held)
                next = next ? std::min(*next, p.due) : p.due;
        }
    }
    return next;
}

void Engine::post(Event e)
{
    m_events.push_back(std::move(e));
}

// Yields events in the order they were posted. Destroying a session does not purge its events, so
// the owner must expect an event for a session it has already let go.
std::optional<Event> Engine::nextEvent()
{
    if (m_events.empty())
        return std::nullopt;
    Event e = std::move(m_events.front());
    m_events.pop_front();
    return e;
}

// Replaces the previous figures and sends nothing by itself.
void Engine::setLinkReport(int session, const LinkReport& report)
{
    if (Session* s = find(session))
        s->report = report;
}

// The elapsed time is in milliseconds and restarts when call dials. Empty for a session that is
// unknown or already let go.
std::optional<SessionStats> Engine::stats(int session) const
{
    const Session* s = find(session);
    if (!s)
        return std::nullopt;
    return SessionStats{s->framesSent, s->framesReceived, m_now() - s->start};
}

} // namespace telarix::voip::iax2
