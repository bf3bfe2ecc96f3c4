// Two protocol engines joined by an in-memory network whose delivery each test steers (loss,
// reordering, duplicates), on a clock the test moves by hand.

#include "voip/codec.h"
#include "voip/iax2engine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace telarix::voip;
using namespace telarix::voip::iax2;

namespace {

// Sending never delivers. A datagram only joins the queue, so an engine is not re-entered from
// inside its own send, and a test can drop, reorder or repeat what is queued before the other
// engine sees it.
struct Wire : Transport
{
    struct Sent
    {
        Address to;
        std::string bytes;
    };
    // Datagrams sent but not yet handed over. Delivery empties this, and tests that play the peer
    // by hand clear it themselves, so it shows what is in flight, while the log beside it keeps
    // what was sent even if it was then dropped.
    std::vector<Sent> queue;
    std::vector<std::string> log; // everything ever sent
    // Both directions in the order sent: (sent by A, bytes).
    std::vector<std::pair<bool, std::string>>* both = nullptr;
    // Matters only as the label stored with each entry of the shared list, so it has to be set
    // before the first send. The capture writer later turns it into a direction.
    bool isA = false;
    void send(const Address& to, const std::string& datagram) override
    {
        queue.push_back({to, datagram});
        log.push_back(datagram);
        if (both)
            both->emplace_back(isA, datagram);
    }
};

// Decodes a datagram that the caller already believes to be a full frame. A mini frame or
// undecodable bytes record a test failure and give a default frame, so callers can read fields
// without a null check but must test isFull first when voice may be present.
FullFrame full(const std::string& bytes)
{
    const std::optional<Datagram> d = decodeDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(d && d->full);
    return d && d->full ? *d->full : FullFrame{};
}

// A payload that does not parse gives an empty list rather than a failure here, so the trouble
// shows up in the caller as a missing element.
IeList iesOf(const FullFrame& f)
{
    return IeList::parse(reinterpret_cast<const uint8_t*>(f.payload.data()), f.payload.size()).value_or(IeList());
}

// In IAX2 the top bit of the first octet marks a full frame, and mini frames have it clear.
// Testing the bit does not decode anything, so it works on arbitrary bytes, including an empty
// string.
bool isFull(const std::string& bytes)
{
    return !bytes.empty() && (uint8_t(bytes[0]) & 0x80);
}

// The order of the two tests matters: full() records a failure for a mini frame, so isFull has to
// short-circuit first.
bool isAck(const std::string& bytes)
{
    return isFull(bytes) && full(bytes).isIax(IaxCommand::Ack);
}

// Holds two engines, the wires they send on and one shared clock. A test calls an engine, lets
// pump() carry the frames across, then drains the events. Time stands still unless the test
// changes it, and repeats come only when the test calls poll().
class Iax2Engine : public ::testing::Test
{
protected:
    // Declared ahead of the engines because their clock callbacks read it, and members are
    // initialised in order of declaration. Starting at 1000 is why later tests subtract 1000 to
    // get the time elapsed.
    int64_t now = 1000;
    Wire wireA, wireB;
    Engine a{wireA, [this] { return now; }};
    Engine b{wireB, [this] { return now; }};
    const Address addrA{0x7f000001, 40000};
    const Address addrB{0x7f000001, 4569};
    std::vector<std::pair<bool, std::string>> both;

    void SetUp() override
    {
        wireA.both = &both;
        wireA.isA = true;
        wireB.both = &both;
    }

    // Decides what happens to each datagram from A (true) or B (false): return false to drop.
    std::function<bool(bool fromA, const std::string&)> filter;

    // Delivers queued datagrams both ways until none are left.
    void pump()
    {
        // The limit of 100 rounds turns two engines that keep answering each other into a failure
        // instead of a hang. The assertion leaves only pump(), so the calling test carries on
        // after it.
        for (int round = 0; round < 100 && (!wireA.queue.empty() || !wireB.queue.empty()); ++round) {
            // A's batch goes first, so the replies B makes to it are already queued when B's wire
            // is delivered: one round can carry a request and its answer.
            deliver(wireA, b, addrA, true);
            deliver(wireB, a, addrB, false);
        }
        ASSERT_TRUE(wireA.queue.empty() && wireB.queue.empty()) << "frames still flowing";
    }

    // Routes by wire, not by the destination stored with the datagram: whatever this side sent
    // goes to the other engine, which sees `from` as the source address.
    void deliver(Wire& wire, Engine& to, const Address& from, bool fromA)
    {
        std::vector<Wire::Sent> batch;
        // Taking the whole queue at once means that filtered datagrams are gone too, and that the
        // loop walks a vector no later send can grow.
        batch.swap(wire.queue);
        for (const Wire::Sent& s : batch) {
            // A datagram dropped here is still in the log and in the shared list, since both are
            // written at the moment of sending. Tests can therefore count repeats that never
            // arrived.
            if (filter && !filter(fromA, s.bytes))
                continue;
            to.receive(from, reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size());
        }
    }

    // Empties the engine's event queue. Events a test leaves behind turn up in its next drain, so
    // tests drain after each step whose events they want to see apart from later ones.
    static std::vector<Event> drain(Engine& e)
    {
        std::vector<Event> out;
        while (std::optional<Event> ev = e.nextEvent())
            out.push_back(*ev);
        return out;
    }

    static std::vector<EventType> types(const std::vector<Event>& events)
    {
        std::vector<EventType> out;
        for (const Event& e : events)
            out.push_back(e.type);
        return out;
    }

    // A places a call to B, B accepts with µ-law and answers; returns {A's, B's} sessions.
    std::pair<int, int> connect()
    {
        // The caller's session is made first and the callee's comes out of the Incoming event. If
        // that event is missing, the checks fail and the callee's session is returned as 0.
        const int sa = a.newSession();
        EXPECT_TRUE(a.call(sa, "5551234", "Alice", "127.0.0.1:4569/100@default", FormatUlaw, FormatUlaw | FormatGsm));
        pump();
        const std::vector<Event> in = drain(b);
        EXPECT_EQ(types(in), std::vector<EventType>{EventType::Incoming});
        const int sb = in.empty() ? 0 : in[0].session;
        // The three calls are made back to back with nothing delivered in between. The pump that
        // follows carries the caller's acknowledgements back, so frames held behind the first one
        // can follow, and the caller must see them in this order.
        b.accept(sb, FormatUlaw);
        b.ring(sb);
        b.answer(sb);
        pump();
        // Draining here means a test that calls connect() starts with no set-up events left on
        // either side.
        EXPECT_EQ(types(drain(a)), (std::vector<EventType>{EventType::Accept, EventType::Ringing, EventType::Answer}));
        return {sa, sb};
    }
};

} // namespace

TEST_F(Iax2Engine, CallSetUpCarriesIdentityAndEndsWithCause)
{
    const int sa = a.newSession();
    ASSERT_TRUE(a.call(sa, "5551234", "Alice", "bob:secret@127.0.0.1:4569/100@default", FormatSpeex, 526));
    pump();
    const std::vector<Event> in = drain(b);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].type, EventType::Incoming);
    EXPECT_EQ(in[0].calledNumber, "100");
    EXPECT_EQ(in[0].calledContext, "default");
    EXPECT_EQ(in[0].callingNumber, "5551234");
    EXPECT_EQ(in[0].callingName, "Alice");
    EXPECT_EQ(in[0].username, "bob");
    EXPECT_EQ(in[0].format, FormatSpeex);
    EXPECT_EQ(in[0].capability, 526);
    // The NEW: elements in a fixed order, first sequence numbers, no secret on the wire.
    const FullFrame fnew = full(wireA.log.at(0));
    EXPECT_TRUE(fnew.isIax(IaxCommand::New));
    // The caller cannot know the callee's call number yet, so the first frame of a call carries 0
    // as its destination. Later frames carry the number learned from the reply.
    EXPECT_EQ(fnew.destinationCall, 0);
    EXPECT_EQ(fnew.oseqno, 0);
    EXPECT_EQ(fnew.iseqno, 0);
    std::vector<uint8_t> order;
    const IeList newIes = iesOf(fnew);
    for (const InfoElement& e : newIes.elements())
        order.push_back(e.type);
    // Element 0x06, the user name, is present because this dial string names a user. The call made
    // by connect() has none, and the same list there lacks that one entry.
    EXPECT_EQ(order, (std::vector<uint8_t>{0x0b, 0x01, 0x05, 0x02, 0x04, 0x06, 0x09, 0x08}));
    EXPECT_EQ(wireA.log.at(0).find("secret"), std::string::npos);

    const int sb = in[0].session;
    b.accept(sb, FormatSpeex);
    b.answer(sb);
    pump();
    const std::vector<Event> out = drain(a);
    ASSERT_EQ(types(out), (std::vector<EventType>{EventType::Accept, EventType::Answer}));
    EXPECT_EQ(out[0].format, FormatSpeex);

    a.hangup(sa, "Dumped Call");
    pump();
    const std::vector<Event> end = drain(b);
    ASSERT_EQ(types(end), std::vector<EventType>{EventType::Hangup});
    EXPECT_EQ(end[0].text, "Dumped Call");
    // Everything was acknowledged: nothing waits to be repeated.
    EXPECT_EQ(a.nextDeadline(), std::nullopt);
    EXPECT_EQ(b.nextDeadline(), std::nullopt);
    // Each side's frames counted up from 0 in sequence; acknowledgements take no number.
    uint8_t expect = 0;
    for (const std::string& w : wireA.log) {
        // Decoding each entry as a full frame works because this test sends no voice, so the log
        // holds no mini frames.
        const FullFrame f = full(w);
        if (isUnsequenced(f))
            continue;
        // The counter is eight bits wide like the sequence number on the wire, so both would wrap
        // from 255 to 0 together.
        EXPECT_EQ(f.oseqno, expect++);
    }
}

TEST_F(Iax2Engine, RejectAndBusyReachTheCaller)
{
    // Each row ends the call from the callee's side before it was accepted, and names the event
    // and text the caller must get. Busy carries no cause, so its text is empty.
    struct Row { const char* what; std::function<void(Engine&, int)> act; EventType expect; std::string text; };
    const std::vector<Row> rows = {
        {"reject", [](Engine& e, int s) { e.reject(s, "Call rejected manually."); }, EventType::Reject, "Call rejected manually."},
        {"busy", [](Engine& e, int s) { e.busy(s); }, EventType::Busy, ""},
        {"hangup", [](Engine& e, int s) { e.hangup(s, "Normal Clearing"); }, EventType::Hangup, "Normal Clearing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int sa = a.newSession();
        ASSERT_TRUE(a.call(sa, "1", "n", "127.0.0.1/200", FormatGsm, FormatGsm));
        pump();
        const std::vector<Event> in = drain(b);
        ASSERT_EQ(in.size(), 1u);
        row.act(b, in[0].session);
        // The owner lets go before anything has been delivered. The last frame has to outlive that
        // release, or the caller would see no event in the pump that follows.
        b.destroySession(in[0].session);
        pump();
        const std::vector<Event> out = drain(a);
        ASSERT_EQ(types(out), std::vector<EventType>{row.expect});
        EXPECT_EQ(out[0].text, row.text);
        a.destroySession(sa);
        // With the caller's acknowledgement delivered, the released session must not leave a timer
        // behind. This is checked in each pass because the rows share the same two engines.
        EXPECT_EQ(b.nextDeadline(), std::nullopt);
    }
}

// A caller that has not answered yet is sent one frame at a time, so a rejection made before it
// answered stands behind the acceptance and the ringing; letting the session go must leave no gap
// in the sequence, or the caller never takes the rejection.
TEST_F(Iax2Engine, RejectionBeforeTheCallerAnsweredArrivesInSequence)
{
    const int sa = a.newSession();
    ASSERT_TRUE(a.call(sa, "1", "n", "127.0.0.1/200", FormatGsm, FormatGsm));
    pump();
    const std::vector<Event> in = drain(b);
    ASSERT_EQ(in.size(), 1u);
    b.accept(in[0].session, FormatGsm);
    b.ring(in[0].session);
    b.reject(in[0].session, "Call rejected manually.");
    // Nothing was pumped since the acceptance, so the release comes while frames are still waiting
    // their turn behind it.
    b.destroySession(in[0].session);
    pump();
    EXPECT_EQ(types(drain(a)), (std::vector<EventType>{EventType::Accept, EventType::Ringing, EventType::Reject}));
    a.destroySession(sa);
    EXPECT_EQ(b.nextDeadline(), std::nullopt) << "acknowledged, and the session is gone";
}

TEST_F(Iax2Engine, MediaFramesArriveIntact)
{
    const auto [sa, sb] = connect();
    a.sendText(sa, "hello there");
    // The last argument picks the subclass: false arrives as Url, true as LinkUrl. The 300
    // characters are longer than one URL may be, to exercise the cut.
    a.sendUrl(sa, std::string(300, 'u'), false);
    a.sendUrl(sa, "http://example.invalid/", true);
    a.sendDtmf(sa, '5');
    a.sendDtmf(sa, '#');
    pump();
    const std::vector<Event> got = drain(b);
    ASSERT_EQ(types(got), (std::vector<EventType>{EventType::Text, EventType::Url, EventType::Url, EventType::Dtmf, EventType::Dtmf}));
    EXPECT_EQ(got[0].text, "hello there");
    EXPECT_EQ(got[1].subclass, uint32_t(HtmlCommand::Url));
    // The receiver reports 255 characters although 256 octets were sent: the terminator on the
    // wire is not part of the event's data.
    EXPECT_EQ(got[1].data, std::string(255, 'u'));
    EXPECT_EQ(got[2].subclass, uint32_t(HtmlCommand::LinkUrl));
    EXPECT_EQ(got[2].data, "http://example.invalid/");
    EXPECT_EQ(got[3].subclass, uint32_t('5'));
    EXPECT_EQ(got[4].subclass, uint32_t('#'));
    // The long URL left cut to 255 bytes and terminated.
    bool sawUrl = false;
    for (const std::string& w : wireA.log) {
        // The size test picks out just the long URL: 255 characters plus the terminating zero make
        // 256 octets. isFull stands first so that full() is not called on a mini frame.
        if (!isFull(w) || full(w).type != FrameType::Html || full(w).payload.size() != 256)
            continue;
        sawUrl = true;
        EXPECT_EQ(full(w).payload.back(), '\0');
    }
    EXPECT_TRUE(sawUrl);
}

TEST_F(Iax2Engine, VoiceThroughEachCodec)
{
    const auto [sa, sb] = connect();
    std::vector<int16_t> tone(160);
    // A square wave that flips every 10 samples: samples 0 to 9 are -8000, 10 to 19 are 8000, and
    // so on. Eight periods fill the 160 samples, which are 20 ms at 8 kHz.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * ((i / 10) % 2 ? 1 : -1));
    for (int format : {FormatUlaw, FormatAlaw, FormatGsm, FormatSpeex}) {
        SCOPED_TRACE(format);
        // One encoder and one decoder serve the whole run of a format, because codecs such as GSM
        // and Speex carry state from one frame to the next.
        std::unique_ptr<Codec> enc = createCodec(format);
        std::unique_ptr<Codec> dec = createCodec(format);
        ASSERT_TRUE(enc && dec);
        // Marks where this format's traffic begins, so the frame check below does not count frames
        // of the call set-up or of the previous format.
        const size_t logStart = wireA.log.size();
        for (int frame = 0; frame < 3; ++frame) {
            uint8_t out[400];
            int left = int(tone.size());
            int room = sizeof out;
            // The encoder lowers `room` by what it writes, so the length sent is the buffer size
            // minus what is left. With µ-law, 160 samples take 160 bytes, leaving 240 of 400.
            enc->encode(left, tone.data(), room, out);
            a.sendVoice(sa, format, out, int(sizeof out) - room, 160);
            now += 20;
        }
        pump();
        const std::vector<Event> got = drain(b);
        ASSERT_EQ(got.size(), 3u);
        for (const Event& e : got) {
            EXPECT_EQ(e.type, EventType::Voice);
            // A mini frame has no field for the format, so for the second and third frames the
            // engine must have remembered it from the full frame that opened the run.
            EXPECT_EQ(e.format, format);
            std::vector<int16_t> pcm(1000);
            int bytes = int(e.data.size());
            int room = int(pcm.size());
            // Each event must hold one complete codec frame: decoding it alone returns 0 and uses
            // up exactly 160 of the 1000 samples of room.
            EXPECT_EQ(dec->decode(bytes, reinterpret_cast<const uint8_t*>(e.data.data()), room, pcm.data()), 0);
            EXPECT_EQ(int(pcm.size()) - room, 160);
        }
        // A format change opens with a full voice frame; the rest of the run are mini frames.
        std::vector<std::string> voice;
        for (size_t i = logStart; i < wireA.log.size(); ++i) {
            if (!isAck(wireA.log[i]))
                voice.push_back(wireA.log[i]);
        }
        ASSERT_EQ(voice.size(), 3u);
        EXPECT_TRUE(isFull(voice[0]));
        EXPECT_EQ(full(voice[0]).subclass, uint32_t(format));
        EXPECT_FALSE(isFull(voice[1]));
        EXPECT_FALSE(isFull(voice[2]));
    }
}

TEST_F(Iax2Engine, VoiceTimestampWrapSendsFullFrame)
{
    const auto [sa, sb] = connect();
    const uint8_t data[160] = {};
    const size_t logStart = wireA.log.size();
    // The call was set up at 1000 without the clock moving, so the four frames fall at session
    // times 65496, 65516, 65536 and 65556. The third is the first that no longer fits in 16 bits.
    now = 1000 + 65536 - 40; // session time just under 16 bits
    for (int i = 0; i < 4; ++i) {
        a.sendVoice(sa, FormatUlaw, data, 160, 160);
        now += 20;
    }
    pump();
    std::vector<bool> fullness;
    for (size_t i = logStart; i < wireA.log.size(); ++i) {
        if (!isAck(wireA.log[i]))
            fullness.push_back(isFull(wireA.log[i]));
    }
    // The first frame is full because it opens the voice stream. The third is full because a mini
    // frame carries just the low 16 bits of the time, which restart at 0 there, and the receiver
    // needs the whole timestamp to follow.
    EXPECT_EQ(fullness, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(drain(b).size(), 4u);
}

TEST_F(Iax2Engine, UnansweredFrameRepeatedWithBackoffThenTimesOut)
{
    // Dropping both directions leaves the NEW unacknowledged, so its repeats are the only traffic.
    filter = [](bool, const std::string&) { return false; }; // the peer is silent
    const int sa = a.newSession();
    ASSERT_TRUE(a.call(sa, "1", "n", "127.0.0.1/300", FormatUlaw, FormatUlaw));
    pump();
    std::vector<int64_t> resendAt;
    // Jumps the clock from one deadline to the next instead of stepping through time. The limit of
    // 20 ends the loop even if the engine kept on repeating.
    for (int i = 0; i < 20 && a.nextDeadline(); ++i) {
        now = *a.nextDeadline();
        const size_t before = wireA.log.size();
        a.poll();
        for (size_t k = before; k < wireA.log.size(); ++k) {
            const FullFrame f = full(wireA.log[k]);
            EXPECT_TRUE(f.isIax(IaxCommand::New));
            EXPECT_TRUE(f.retransmitted);
            resendAt.push_back(now - 1000);
        }
    }
    // The waits are 500, 1000, 2000, 4000, 8000 and 8000 ms: they double until they reach 8000 and
    // then stay there. After the sixth repeat one more wait of 8000 ends at 31500 with the Timeout
    // event and no further frame.
    EXPECT_EQ(resendAt, (std::vector<int64_t>{500, 1500, 3500, 7500, 15500, 23500}));
    const std::vector<Event> out = drain(a);
    ASSERT_EQ(types(out), std::vector<EventType>{EventType::Timeout});
    // Nothing from the peer ever reached this session, which the event tells apart from a peer
    // that fell silent in mid-call.
    EXPECT_TRUE(out[0].neverReceived);
    EXPECT_EQ(now - 1000, 31500);
}

TEST_F(Iax2Engine, TimeoutAfterFramesArrivedIsNotNeverReceived)
{
    const auto [sa, sb] = connect();
    // Lets A's frames through and drops B's, so the text arrives but its acknowledgement does not.
    // To A that looks the same as a lost text, and it keeps repeating.
    filter = [](bool fromA, const std::string&) { return fromA; }; // B goes silent
    a.sendText(sa, "anyone?");
    pump();
    drain(b);
    for (int i = 0; i < 20 && a.nextDeadline(); ++i) {
        now = *a.nextDeadline();
        a.poll();
        pump();
        drain(b); // the text arrives again and again, but nothing comes back
    }
    const std::vector<Event> out = drain(a);
    ASSERT_EQ(types(out), std::vector<EventType>{EventType::Timeout});
    // Frames from B did arrive while the call was set up, so this timeout counts as a lost
    // connection and not as a peer that was never there.
    EXPECT_FALSE(out[0].neverReceived);
}

TEST_F(Iax2Engine, LostFrameRecoveredInOrder)
{
    const auto [sa, sb] = connect();
    bool dropped = false;
    filter = [&dropped](bool fromA, const std::string& bytes) {
        // Drops just the first text frame. The flag lets its repeat through, and isFull guards
        // full() as elsewhere.
        if (fromA && !dropped && isFull(bytes) && full(bytes).type == FrameType::Text) {
            dropped = true;
            return false;
        }
        return true;
    };
    a.sendText(sa, "one");
    a.sendText(sa, "two");
    a.sendDtmf(sa, '3');
    pump();
    // "two" and "3" came ahead of a gap: B asks again and takes them in order.
    std::vector<Event> got = drain(b);
    // Recovery may already have finished inside the pump, through B's request to send again. If
    // not, the clock is moved to A's own repeat, and either way the three events must come out in
    // order.
    if (got.empty()) {
        now = *a.nextDeadline();
        a.poll();
        pump();
        got = drain(b);
    }
    ASSERT_EQ(types(got), (std::vector<EventType>{EventType::Text, EventType::Text, EventType::Dtmf}));
    EXPECT_EQ(got[0].text, "one");
    EXPECT_EQ(got[1].text, "two");
    bool vnak = false;
    // A VNAK is how B tells A about a gap. B sends no voice in this test, so each entry in its log
    // can be decoded as a full frame.
    for (const std::string& w : wireB.log)
        vnak = vnak || full(w).isIax(IaxCommand::Vnak);
    EXPECT_TRUE(vnak);
    EXPECT_EQ(a.nextDeadline(), std::nullopt);
}

TEST_F(Iax2Engine, ReorderedAndDuplicatedFramesDeliveredOnce)
{
    const auto [sa, sb] = connect();
    a.sendText(sa, "first");
    a.sendText(sa, "second");
    a.sendText(sa, "third");
    // Deliver in the order third, first, first again, second.
    std::vector<Wire::Sent> batch;
    // Takes the frames off the wire by hand, because the filter can drop datagrams but cannot
    // change their order or repeat them.
    batch.swap(wireA.queue);
    ASSERT_EQ(batch.size(), 3u);
    // Trace: "third" is ahead of its turn and must not be delivered yet, "first" is taken, its
    // copy is ignored, and "second" follows. "third" then has to come again through a repeat.
    for (int i : {2, 0, 0, 1})
        b.receive(addrA, reinterpret_cast<const uint8_t*>(batch[size_t(i)].bytes.data()), batch[size_t(i)].bytes.size());
    pump();
    // Whatever came ahead of its turn is asked for again and arrives after what it follows.
    for (int i = 0; i < 10 && a.nextDeadline(); ++i) {
        now = *a.nextDeadline();
        a.poll();
        pump();
    }
    const std::vector<Event> got = drain(b);
    std::vector<std::string> texts;
    for (const Event& e : got)
        texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(a.nextDeadline(), std::nullopt);
}

TEST_F(Iax2Engine, PingAndLagMeasureRoundTrip)
{
    const auto [sa, sb] = connect();
    now += 100;
    a.ping(sa);
    // The ping took its timestamp when it was sent, and delivery itself takes no clock time.
    // Moving the clock between sending and pumping is what makes the measured round trip exactly
    // 37.
    now += 37; // the reply takes 37 ms to come back
    pump();
    a.lagRequest(sa);
    now += 37;
    pump();
    const std::vector<Event> out = drain(a);
    ASSERT_EQ(types(out), (std::vector<EventType>{EventType::Pong, EventType::LagReply}));
    EXPECT_EQ(out[0].roundTripMs, 37);
    EXPECT_EQ(out[1].roundTripMs, 37);
    // B answers both requests inside the engine, so its owner gets no event for them.
    EXPECT_TRUE(drain(b).empty());
}

TEST_F(Iax2Engine, QuelchStopsPeerVoice)
{
    const auto [sa, sb] = connect();
    // The second argument asks for music on hold. The repeated call must return false and send
    // nothing, so B is to see a single Quelch event.
    EXPECT_TRUE(a.quelch(sa, true));
    EXPECT_FALSE(a.quelch(sa, false)) << "already quelched";
    pump();
    ASSERT_EQ(types(drain(b)), std::vector<EventType>{EventType::Quelch});
    const uint8_t data[160] = {};
    b.sendVoice(sb, FormatUlaw, data, 160, 160);
    pump();
    // No voice event reaches A while the quelch holds, although B's owner still calls sendVoice as
    // before. The same call gets through once the quelch is lifted.
    EXPECT_TRUE(drain(a).empty());
    EXPECT_TRUE(a.unquelch(sa));
    pump();
    ASSERT_EQ(types(drain(b)), std::vector<EventType>{EventType::Unquelch});
    b.sendVoice(sb, FormatUlaw, data, 160, 160);
    pump();
    EXPECT_EQ(types(drain(a)), std::vector<EventType>{EventType::Voice});
    // The music-on-hold element rode on the first quelch.
    bool moh = false;
    for (const std::string& w : wireA.log) {
        // The result is overwritten by each QUELCH found, so the last one decides. A second one
        // sent without the element by the refused call would turn it back to false.
        if (isFull(w) && full(w).isIax(IaxCommand::Quelch))
            moh = iesOf(full(w)).has(Ie::MusicOnHold);
    }
    EXPECT_TRUE(moh);
}

TEST_F(Iax2Engine, CallAuthenticationAnswersChallenge)
{
    const int sa = a.newSession();
    ASSERT_TRUE(a.call(sa, "1", "n", "bob:s3cret@127.0.0.1/100", FormatUlaw, FormatUlaw));
    // Nothing is pumped, so the NEW is still on the wire and B never hears of this call. The test
    // reads the caller's number from it and then answers in B's place.
    ASSERT_EQ(wireA.queue.size(), 1u);
    const FullFrame fnew = full(wireA.queue[0].bytes);
    wireA.queue.clear();
    // Play the callee by hand: ask for MD5 with a challenge.
    FullFrame req;
    // Any call number will do for the hand-made callee, but the reply must be addressed to it,
    // which is checked below.
    req.sourceCall = 77;
    req.destinationCall = fnew.sourceCall;
    req.timestamp = 5;
    req.oseqno = 0;
    // Acknowledges the NEW: it had number 0, so the next one expected is 1. The reply takes number
    // 0 because it is the callee's first frame.
    req.iseqno = 1;
    req.type = FrameType::Iax;
    req.subclass = uint32_t(IaxCommand::AuthReq);
    IeList().addU16(Ie::AuthMethods, kAuthMd5).add(Ie::Challenge, "123456789").add(Ie::Username, "bob").serialize(req.payload);
    const std::string wire = *encodeFullFrame(req);
    // The source has to be the address the call was placed to, since frames from elsewhere are not
    // taken for the session. The dial string gives no port, which makes that addrB.
    a.receive(addrB, reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
    std::optional<FullFrame> rep;
    // The engine may queue other frames beside the answer, such as an acknowledgement, so the
    // reply is searched for rather than expected at a fixed place.
    for (const Wire::Sent& s : wireA.queue) {
        if (full(s.bytes).isIax(IaxCommand::AuthRep))
            rep = full(s.bytes);
    }
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->destinationCall, 77);
    EXPECT_EQ(iesOf(*rep).text(Ie::Md5Result), md5Response("123456789", "s3cret"));
}

TEST_F(Iax2Engine, MalformedAndStrayFramesIgnored)
{
    const auto [sa, sb] = connect();
    // The explicit lengths are needed because the strings contain zero bytes, where a plain
    // literal would end. The split before "ab" is needed too: a and b are hex digits and would
    // otherwise be read as part of the escape before them.
    const std::vector<std::string> junk = {
        std::string("\x80\x01\x00", 3),
        std::string("\x80\x05\x00\x01\x00\x00\x00\x01\x00\x00\x06\x05\x16\x09" "ab", 16), // cause runs past the end
        std::string("\x00\x00\x00\x01", 4),
        std::string("\x12\x34\x00\x01" "zz", 6), // mini frame of an unknown call
    };
    for (const std::string& j : junk)
        b.receive(addrA, reinterpret_cast<const uint8_t*>(j.data()), j.size());
    // A frame for the right call number from another address is not taken either.
    a.sendText(sa, "spoof");
    std::vector<Wire::Sent> batch;
    batch.swap(wireA.queue);
    // The bytes are a genuine frame of the live call and the port is the right one. Only the IP
    // address differs, so the call number alone must not be enough to reach the session.
    b.receive(Address{0x0a000001, 40000}, reinterpret_cast<const uint8_t*>(batch[0].bytes.data()), batch[0].bytes.size());
    EXPECT_TRUE(drain(b).empty());
    // Nothing is sent back either, not even an acknowledgement or a request to repeat.
    EXPECT_TRUE(wireB.queue.empty());
}

TEST(Iax2DialString, Parts)
{
    struct Row { const char* dial; DialString expect; };
    const Row rows[] = {
        {"host", {"", "", "host", "", "", ""}},
        {"user:pw@host:4570/100@ctx", {"user", "pw", "host:4570", "100", "ctx", "100@ctx"}},
        {"user@host/100", {"user", "", "host", "100", "", "100"}},
        {"host/", {"", "", "host", "", "", ""}},
        {"host/100@ctx", {"", "", "host", "100", "ctx", "100@ctx"}},
        {"127.0.0.1:9/100@ctx", {"", "", "127.0.0.1:9", "100", "ctx", "100@ctx"}},
        // A secret may hold '/' and '@'; the host ends at the last '/'.
        {"alice:pa/ss@127.0.0.1:9/100", {"alice", "pa/ss", "127.0.0.1:9", "100", "", "100"}},
        {"alice:p/a@ss@host/100@ctx", {"alice", "p/a@ss", "host", "100", "ctx", "100@ctx"}},
        {"alice:pa/ss@host", {"alice", "pa/ss", "host", "", "", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dial);
        const DialString d = parseDialString(row.dial);
        EXPECT_EQ(d.user, row.expect.user);
        EXPECT_EQ(d.secret, row.expect.secret);
        EXPECT_EQ(d.host, row.expect.host);
        EXPECT_EQ(d.number, row.expect.number);
        EXPECT_EQ(d.context, row.expect.context);
        EXPECT_EQ(d.destination, row.expect.destination);
    }
    EXPECT_EQ(resolveHost("127.0.0.1"), (Address{0x7f000001, 4569}));
    EXPECT_EQ(resolveHost("127.0.0.1:4570"), (Address{0x7f000001, 4570}));
    // A port that does not fit in 16 bits is refused instead of being cut down to some other port.
    EXPECT_EQ(resolveHost("127.0.0.1:99999"), std::nullopt);
    EXPECT_EQ(resolveHost(""), std::nullopt);
}

namespace {

// Writes the lowest byte first whatever the host's own order, so 101 becomes 65 00 00 00 in hex.
// Readers of a pcap file learn the byte order from the magic number, so the header and the record
// fields must agree on it.
void putLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

// Network order, high byte first, as IP and UDP headers need: port 4569 is 0x11d9 and is written
// 11 d9. The pcap fields around these headers use the opposite order.
void putBe16(std::string& out, uint16_t v)
{
    out.push_back(char(v >> 8));
    out.push_back(char(v & 0xff));
}

// A pcap file of raw IPv4/UDP packets, one per datagram: A at 127.0.0.1:40000, B at :4569.
std::string pcapOf(const std::vector<std::pair<bool, std::string>>& datagrams)
{
    // The file header is 24 bytes: magic, version 2.4, two zero words, the largest packet size and
    // the link type. Raw IP as the link type means that a packet starts directly with its IP
    // header, with no Ethernet frame to build.
    std::string out;
    putLe32(out, 0xa1b2c3d4);
    out += std::string("\x02\x00\x04\x00", 4);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 65535);
    putLe32(out, 101); // raw IP
    // Packets are stamped one second apart from 1 on. This keeps them in the order sent but has
    // nothing to do with the engine's clock.
    uint32_t second = 1;
    for (const auto& [fromA, bytes] : datagrams) {
        std::string ip;
        // The UDP length counts its own 8-byte header and the IP length adds 20 more. A 12-byte
        // datagram gives 20 and 40.
        const uint16_t udpLength = uint16_t(8 + bytes.size());
        ip += std::string("\x45\x00", 2);
        putBe16(ip, uint16_t(20 + udpLength));
        ip += std::string("\x00\x00\x40\x00\x40\x11\x00\x00", 8);
        ip += std::string("\x7f\x00\x00\x01\x7f\x00\x00\x01", 8);
        putBe16(ip, fromA ? 40000 : 4569);
        putBe16(ip, fromA ? 4569 : 40000);
        putBe16(ip, udpLength);
        // In IPv4 a UDP checksum of 0 means that none was computed.
        putBe16(ip, 0);
        ip += bytes;
        putLe32(out, second++);
        putLe32(out, 0);
        // The two lengths are the bytes stored and the bytes the packet really had. They are equal
        // because nothing is cut.
        putLe32(out, uint32_t(ip.size()));
        putLe32(out, uint32_t(ip.size()));
        out += ip;
    }
    return out;
}

} // namespace

// Everything both sides send in a whole call, read back by tshark's IAX2 dissector: nothing
// malformed, the sequence numbers it reads are ours, the NEW's elements in our order.
TEST_F(Iax2Engine, WiresharkReadsEveryFrame)
{
    // The shared list has been filling since SetUp, so the capture begins with the NEW of this
    // call and not with the frames sent below.
    const auto [sa, sb] = connect();
    a.sendText(sa, "hello");
    a.sendUrl(sa, std::string(300, 'u'), false);
    a.sendDtmf(sa, '7');
    const uint8_t silence[160] = {};
    for (int i = 0; i < 3; ++i) {
        a.sendVoice(sa, FormatUlaw, silence, 160, 160);
        b.sendVoice(sb, FormatUlaw, silence, 160, 160);
        // Advancing 20 ms per round gives the voice frames timestamps spaced like real 20 ms
        // audio.
        now += 20;
    }
    a.quelch(sa, true);
    a.unquelch(sa);
    a.ping(sa);
    a.lagRequest(sa);
    pump();
    a.hangup(sa, "Normal Clearing");
    pump();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("call.pcap");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string pcap = pcapOf(both);
    file.write(pcap.data(), qint64(pcap.size()));
    // Closing flushes the buffered data, which has to be on disk before tshark opens the file.
    file.close();

    QProcess tshark;
    // Prints one row per packet with seven columns in the order of the -e options, which is what
    // the indices below rely on: 2 and 3 are the sequence numbers, 5 is the malformed mark.
    // "occurrence=f" keeps a repeated field to its first value.
    tshark.start("tshark", {"-n", "-r", path, "-d", "udp.port==4569,iax2", "-T", "fields", "-E", "separator=;",
                            "-E", "occurrence=f", "-e", "frame.number", "-e", "iax2.packet_type", "-e", "iax2.oseqno",
                            "-e", "iax2.iseqno", "-e", "iax2.iax.subclass", "-e", "_ws.malformed",
                            "-e", "_ws.expert.severity"});
    // tshark has to be installed and on the path: if it cannot be started, this assertion fails
    // and the test is not skipped.
    ASSERT_TRUE(tshark.waitForFinished(120000));
    ASSERT_EQ(tshark.exitCode(), 0) << tshark.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(tshark.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // One row per datagram is what allows row i to be compared with datagram i. Skipping empty
    // parts removes just the piece after the last newline, since a row always holds its
    // separators.
    ASSERT_EQ(size_t(lines.size()), both.size());
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QStringList f = lines[i].split(';');
        ASSERT_GE(f.size(), 7);
        EXPECT_TRUE(f[5].isEmpty()) << "malformed";
        const std::string& bytes = both[size_t(i)].second;
        // Mini frames carry no sequence numbers, so there is nothing to compare for them.
        if (isFull(bytes)) {
            const FullFrame ours = full(bytes);
            EXPECT_EQ(f[2].toInt(), ours.oseqno);
            EXPECT_EQ(f[3].toInt(), ours.iseqno);
        }
    }
    // The NEW's elements as the dissector lists them.
    QProcess verbose;
    // Packet 1 is the NEW, since placing the call is the first thing that sends anything.
    verbose.start("tshark", {"-n", "-r", path, "-d", "udp.port==4569,iax2", "-V", "-Y", "frame.number==1"});
    ASSERT_TRUE(verbose.waitForFinished(120000));
    const QString text = QString::fromUtf8(verbose.readAllStandardOutput());
    std::vector<int> order;
    for (const QString& line : text.split('\n')) {
        const QString t = line.trimmed();
        // Takes the number in the last parentheses of the line: the text after the last "(" is
        // "11)", and dropping the final character leaves 11.
        if (t.startsWith("IE id:"))
            order.push_back(t.section('(', -1).chopped(1).toInt());
    }
    // The same order as in the call set-up test, in decimal, with 0x0b as 11. Element 6 is absent
    // because connect() dials without a user name.
    EXPECT_EQ(order, (std::vector<int>{11, 1, 5, 2, 4, 9, 8})) << text.toStdString();
}

namespace {

// A registrar's reply to our frame `to`, sent from its call number `call`.
std::string registrarFrame(const FullFrame& to, uint16_t call, uint8_t oseqno, IaxCommand command, const IeList& ies)
{
    // The reply acknowledges `to` by naming the number after it as the next expected, so a frame
    // numbered 0 is answered with 1. The caller counts `oseqno` up from 0 across its replies, as
    // the engine takes frames in sequence, and the timestamp rises with it.
    FullFrame f;
    f.sourceCall = call;
    f.destinationCall = to.sourceCall;
    f.timestamp = 10u + oseqno;
    f.oseqno = oseqno;
    f.iseqno = uint8_t(to.oseqno + 1);
    f.type = FrameType::Iax;
    f.subclass = uint32_t(command);
    ies.serialize(f.payload);
    return *encodeFullFrame(f);
}

} // namespace

TEST_F(Iax2Engine, RegistrationAnswersChallengeAndReportsMessageCount)
{
    struct Row { const char* what; bool accept; EventType expect; };
    for (const Row& row : {Row{"accepted", true, EventType::RegAck}, Row{"refused", false, EventType::RegReject}}) {
        SCOPED_TRACE(row.what);
        // This test never pumps, so frames from the previous row, such as its final
        // acknowledgement, are still queued and would spoil the count below.
        wireA.queue.clear();
        const int s = a.newSession();
        ASSERT_TRUE(a.registerUser(s, "127.0.0.1", "alice", "pa55", 300));
        ASSERT_EQ(wireA.queue.size(), 1u);
        const FullFrame first = full(wireA.queue[0].bytes);
        wireA.queue.clear();
        ASSERT_TRUE(first.isIax(IaxCommand::RegReq));
        EXPECT_EQ(iesOf(first).text(Ie::Username), "alice");
        EXPECT_EQ(iesOf(first).u16(Ie::Refresh), 300);
        // The first request cannot carry a digest, as there is no challenge to answer yet. The
        // registrar's challenge triggers a second request that does.
        EXPECT_FALSE(iesOf(first).has(Ie::Md5Result));
        EXPECT_EQ(wireA.queue.size(), 0u);

        const std::string auth = registrarFrame(first, 9, 0, IaxCommand::RegAuth,
                                                IeList().addU16(Ie::AuthMethods, kAuthMd5).add(Ie::Challenge, "424242").add(Ie::Username, "alice"));
        a.receive(addrB, reinterpret_cast<const uint8_t*>(auth.data()), auth.size());
        std::optional<FullFrame> second;
        for (const Wire::Sent& w : wireA.queue) {
            if (full(w.bytes).isIax(IaxCommand::RegReq))
                second = full(w.bytes);
        }
        wireA.queue.clear();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->destinationCall, 9);
        // The digest must be built from this very challenge and the secret given to registerUser.
        EXPECT_EQ(iesOf(*second).text(Ie::Md5Result), md5Response("424242", "pa55"));
        EXPECT_EQ(iesOf(*second).u16(Ie::Refresh), 300);
        for (const std::string& w : wireA.log)
            EXPECT_EQ(w.find("pa55"), std::string::npos) << "the secret itself never leaves";

        // The registrar grants 60 although 300 was asked, so the event shows which of the two it
        // reports. The message count 0x0203 has two different bytes, so swapped bytes would show
        // as 0x0302. It must be reported on a refusal as well.
        const std::string reply = row.accept
            ? registrarFrame(*second, 9, 1, IaxCommand::RegAck, IeList().add(Ie::Username, "alice").addU16(Ie::Refresh, 60).addU16(Ie::MsgCount, 0x0203))
            : registrarFrame(*second, 9, 1, IaxCommand::RegRej, IeList().add(Ie::Cause, "Registration Refused").addU16(Ie::MsgCount, 0x0203));
        a.receive(addrB, reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
        const std::vector<Event> out = drain(a);
        ASSERT_EQ(types(out), std::vector<EventType>{row.expect});
        EXPECT_EQ(out[0].session, s);
        EXPECT_EQ(out[0].messageCount, 0x0203);
        if (row.accept)
            EXPECT_EQ(out[0].refresh, 60);
        else
            EXPECT_EQ(out[0].text, "Registration Refused");
        // The reply was acknowledged and nothing of ours waits any more.
        ASSERT_FALSE(wireA.queue.empty());
        // The acknowledgement is the last frame queued, so the registrar's final reply started no
        // further request.
        EXPECT_TRUE(full(wireA.queue.back().bytes).isIax(IaxCommand::Ack));
        a.destroySession(s);
        EXPECT_EQ(a.nextDeadline(), std::nullopt);
    }
}

// A session let go right after its last word still repeats that word until it is heard.
TEST_F(Iax2Engine, FinalWordRepeatedAfterOwnerLetGo)
{
    struct Row { const char* what; std::function<void(Engine&, int)> act; EventType expect; };
    const std::vector<Row> rows = {
        {"reject", [](Engine& e, int s) { e.reject(s, "Call rejected manually."); }, EventType::Reject},
        {"busy", [](Engine& e, int s) { e.busy(s); }, EventType::Busy},
        {"hangup", [](Engine& e, int s) { e.hangup(s, "Dumped Call"); }, EventType::Hangup},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int sa = a.newSession();
        ASSERT_TRUE(a.call(sa, "1", "n", "127.0.0.1/200", FormatGsm, FormatGsm));
        pump();
        const std::vector<Event> in = drain(b);
        ASSERT_EQ(in.size(), 1u);
        bool lost = false;
        filter = [&lost](bool fromA, const std::string& bytes) {
            // Loses the first frame from B that is not an acknowledgement, which is the final word
            // itself. Plain acknowledgements pass, and so does the repeat, because the flag is set
            // by then.
            if (!fromA && !lost && !isAck(bytes)) {
                lost = true;
                return false;
            }
            return true;
        };
        row.act(b, in[0].session);
        b.destroySession(in[0].session);
        pump();
        EXPECT_TRUE(drain(a).empty());
        // The owner has already released the session, yet a deadline must remain: that pending
        // repeat is what still delivers the message.
        ASSERT_TRUE(b.nextDeadline());
        now = *b.nextDeadline();
        b.poll();
        pump();
        EXPECT_EQ(types(drain(a)), std::vector<EventType>{row.expect});
        EXPECT_EQ(b.nextDeadline(), std::nullopt) << "acknowledged, and the session is gone";
        // The filter holds a reference to `lost`, which ends with this pass of the loop, so it
        // must be cleared before anything is pumped again.
        filter = nullptr;
        a.destroySession(sa);
    }
}

TEST_F(Iax2Engine, PongCarriesTheReceiverReport)
{
    const auto [sa, sb] = connect();
    // Without a report the PONG is bare.
    a.ping(sa);
    pump();
    std::vector<Event> out = drain(a);
    ASSERT_EQ(types(out), (std::vector<EventType>{EventType::Pong}));
    EXPECT_FALSE(out[0].remoteReport.has_value());

    struct Case
    {
        LinkReport sent;
        LinkReport expected;
    };
    // The fields run jitter, lossPercent, lossCount, packets, delay, dropped, outOfOrder. In the
    // second row the values are limited in two ways: 300 and 70000 stop at the largest value, 255
    // and 0xffff, while the count 0x1234567 keeps its low three octets and becomes 0x234567.
    const std::vector<Case> cases = {
        {{42, 7, 3, 400, 65, 2, 5}, {42, 7, 3, 400, 65, 2, 5}},
        // Out of the elements' ranges: the percentage is one octet, the count three, the
        // delay two; nothing negative goes on the wire.
        {{-5, 300, 0x1234567, 100000, 70000, -1, 9}, {0, 255, 0x234567, 100000, 0xffff, 0, 9}},
    };
    for (const Case& c : cases) {
        // The report is set on B before the ping arrives, since B fills its PONG from whatever
        // report it holds at that moment.
        b.setLinkReport(sb, c.sent);
        a.ping(sa);
        pump();
        out = drain(a);
        ASSERT_EQ(types(out), (std::vector<EventType>{EventType::Pong}));
        ASSERT_TRUE(out[0].remoteReport.has_value());
        const LinkReport& r = *out[0].remoteReport;
        EXPECT_EQ(r.jitter, c.expected.jitter);
        EXPECT_EQ(r.lossPercent, c.expected.lossPercent);
        EXPECT_EQ(r.lossCount, c.expected.lossCount);
        EXPECT_EQ(r.packets, c.expected.packets);
        EXPECT_EQ(r.delay, c.expected.delay);
        EXPECT_EQ(r.dropped, c.expected.dropped);
        EXPECT_EQ(r.outOfOrder, c.expected.outOfOrder);
    }
    // The elements go in the order of the receiver report, each with its width.
    bool sawPong = false;
    for (const std::string& w : wireB.log) {
        // The first PONG of this test has an empty payload because no report was set then, so it
        // is passed over and the layout is checked on the others.
        if (!isFull(w) || full(w).type != FrameType::Iax || full(w).subclass != uint32_t(IaxCommand::Pong) ||
            full(w).payload.empty())
            continue;
        sawPong = true;
        const std::optional<IeList> ies = IeList::parse(reinterpret_cast<const uint8_t*>(full(w).payload.data()),
                                                        full(w).payload.size());
        ASSERT_TRUE(ies.has_value());
        std::vector<std::pair<int, size_t>> layout;
        for (const InfoElement& e : ies->elements())
            layout.emplace_back(int(e.type), e.data.size());
        // Seven fields travel in six elements: 0x2f holds the loss percentage in one octet and the
        // loss count in the other three. The delay in 0x31 is the one element of two octets.
        EXPECT_EQ(layout, (std::vector<std::pair<int, size_t>>{{0x2e, 4}, {0x2f, 4}, {0x30, 4}, {0x31, 2}, {0x32, 4}, {0x33, 4}}));
    }
    EXPECT_TRUE(sawPong);
}

namespace {

// A NEW as anyone can forge it: any source address, any call number, sequence numbers and
// elements as given.
std::string forgedNew(uint16_t sourceCall, uint8_t oseqno, uint16_t version, bool garbledElements = false)
{
    FullFrame f;
    f.sourceCall = sourceCall;
    f.type = FrameType::Iax;
    f.subclass = uint32_t(IaxCommand::New);
    f.oseqno = oseqno;
    IeList ies;
    ies.addU16(Ie::Version, version).add(Ie::CalledNumber, "100").addU32(Ie::Format, FormatUlaw).addU32(Ie::Capability, FormatUlaw);
    ies.serialize(f.payload);
    // A lone type octet without the length that must follow it makes the element list impossible
    // to parse, while the frame header before it stays valid.
    if (garbledElements)
        f.payload.push_back('\x01');
    return encodeFullFrame(f).value();
}

uint64_t keyOf(const Address& a)
{
    return (uint64_t(a.ipv4) << 16) | a.port;
}

} // namespace

// 32,767 forged NEWs, valid and not, from one address and from many: nobody acknowledges
// anything, so the engine keeps only a bounded number of sessions, answers each forged
// source with a handful of datagrams, lets the sessions expire, and its own calls and a real
// caller still get call numbers.
TEST_F(Iax2Engine, ForgedNewFloodCannotUseUpCallNumbers)
{
    std::map<uint64_t, int> sentTo;
    int incoming = 0;
    // What the voice library does with an incoming call: the first one rings on its one
    // appearance, every other one gets busy and is let go; a timed-out call is let go.
    int ringingSession = 0;
    // Run after each forged frame. It handles the owner's events first, so that what those calls
    // send is also counted per destination, then throws the datagrams away. Nothing B sends is
    // delivered, so no forged caller ever acknowledges.
    const auto serveLikeTheLibrary = [&] {
        for (const Event& e : drain(b)) {
            if (e.type == EventType::Incoming) {
                ++incoming;
                b.accept(e.session, FormatUlaw);
                if (!ringingSession) {
                    // 0 means that no call holds the single appearance. A timeout of the ringing
                    // call frees it again, and a later forged call can then take it.
                    ringingSession = e.session;
                    b.ring(e.session);
                } else {
                    b.busy(e.session);
                    b.destroySession(e.session);
                }
            } else if (e.type == EventType::Timeout) {
                if (e.session == ringingSession)
                    ringingSession = 0;
                b.destroySession(e.session);
            }
        }
        for (const Wire::Sent& s : wireB.queue)
            ++sentTo[keyOf(s.to)];
        wireB.queue.clear();
    };
    // Runs through the call numbers 1 to 32767 once each, the whole 15-bit range without 0.
    for (int n = 0; n < 32767; ++n) {
        const uint16_t call = uint16_t(n % 32767 + 1);
        // Half from one address (new ports), half from addresses of their own.
        const Address from = n % 2 ? Address{0x0a000001, uint16_t(1024 + n / 2)} : Address{uint32_t(0x0b000000 + n), 4569};
        std::string datagram;
        // The low two bits of n choose the kind: 0 and 1 are valid, 2 has a first sequence number
        // that is not 0, and 3 has a wrong version or a broken element list in turn. Odd n come
        // from the shared address, so valid and broken frames occur in both groups of sources.
        switch (n % 4) {
        case 0: datagram = forgedNew(call, 0, kProtocolVersion); break;
        case 1: datagram = forgedNew(call, 0, kProtocolVersion); break;
        case 2: datagram = forgedNew(call, uint8_t(1 + n % 200), kProtocolVersion); break;
        default: datagram = n % 8 == 3 ? forgedNew(call, 0, 3) : forgedNew(call, 0, kProtocolVersion, true); break;
        }
        b.receive(from, reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size());
        serveLikeTheLibrary();
        // One second passes per 1000 frames, about 32 seconds in all, so repeats and timeouts of
        // the early sessions happen while the flood goes on.
        if (n % 1000 == 999) {
            now += 1000;
            b.poll();
            serveLikeTheLibrary();
        }
    }
    EXPECT_GT(incoming, 300) << "valid NEWs within the limits still reach the owner";
    EXPECT_LT(incoming, 32767 / 4) << "most forged NEWs are refused before they hold a session";

    // During the flood the engine's own calls still get call numbers.
    const int own = b.newSession();
    EXPECT_GT(own, 0);
    b.destroySession(own);

    // With nobody acknowledging, every forged session runs out of repeats and is gone.
    for (int round = 0; round < 100 && b.nextDeadline(); ++round) {
        // A deadline may already lie in the past, and max() keeps the clock from running
        // backwards.
        now = std::max(now, *b.nextDeadline());
        b.poll();
        serveLikeTheLibrary();
    }
    EXPECT_EQ(b.nextDeadline(), std::nullopt);
    // Largest number of datagrams sent to one address and port, which bounds how much a forged
    // source address could be made to receive.
    int most = 0;
    for (const auto& [to, count] : sentTo) {
        if (to != keyOf(addrA))
            most = std::max(most, count);
    }
    // ACK, ACCEPT and two repeats (or the busy instead of a repeat); ringing waits for an answer.
    EXPECT_LE(most, 5);
    // Afterwards a caller that answers gets through as before.
    ringingSession = -1; // the test answers this one itself
    filter = nullptr;
    const int sa = a.newSession();
    ASSERT_TRUE(a.call(sa, "1", "n", "127.0.0.1:4569/100", FormatUlaw, FormatUlaw));
    pump();
    const std::vector<Event> in = drain(b);
    ASSERT_EQ(types(in), std::vector<EventType>{EventType::Incoming});
    b.accept(in[0].session, FormatUlaw);
    b.ring(in[0].session);
    b.answer(in[0].session);
    pump();
    EXPECT_EQ(types(drain(a)), (std::vector<EventType>{EventType::Accept, EventType::Ringing, EventType::Answer}));

    // Valid NEWs from 600 sources at once: the sessions waiting for an answer are capped.
    for (int n = 0; n < 600; ++n) {
        // Each frame is valid and comes from an address of its own, and nothing is pumped, so none
        // of these callers can show that it hears the replies.
        const std::string datagram = forgedNew(uint16_t(n + 1), 0, kProtocolVersion);
        b.receive(Address{uint32_t(0x0c000000 + n), 4569}, reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size());
    }
    int fresh = 0;
    for (const Event& e : drain(b))
        fresh += e.type == EventType::Incoming;
    // Exactly the cap is reached although the answered call from above is still open, so a caller
    // that has replied takes up none of these places.
    EXPECT_EQ(fresh, Engine::kMaxUnprovenSessions);
    EXPECT_GT(b.newSession(), 0);
}

// A released session whose last frame the peer acknowledges only through the sequence number
// of a later frame (its ACK was lost) is gone as well.
TEST_F(Iax2Engine, ReleasedSessionAcknowledgedBySequenceNumberIsErased)
{
    const auto [sa, sb] = connect();
    ASSERT_EQ(b.sessionCount(), 1u);
    b.hangup(sb, "Dumped Call");
    b.destroySession(sb);
    ASSERT_EQ(wireB.queue.size(), 1u);
    const FullFrame hangup = full(wireB.queue[0].bytes);
    // The hang-up is kept for its sequence number and then taken off the wire, so A never reacts
    // to it and the frame built below is the only acknowledgement B gets.
    wireB.queue.clear();
    EXPECT_EQ(b.sessionCount(), 1u) << "the hang-up waits for its acknowledgement";
    FullFrame later;
    // Session numbers double as call numbers on the wire, so the two handles from connect()
    // address the frame.
    later.sourceCall = uint16_t(sa);
    later.destinationCall = uint16_t(sb);
    later.timestamp = 500;
    // The last frame A sent acknowledged the answer. An acknowledgement carries A's next number
    // without using it up, so the same number puts this frame in sequence.
    later.oseqno = full(wireA.log.back()).oseqno;
    // Names the number after the hang-up as the next one expected, which acknowledges everything
    // up to and including the hang-up. The frame itself is an ordinary lag request, not an ACK.
    later.iseqno = uint8_t(hangup.oseqno + 1);
    later.type = FrameType::Iax;
    later.subclass = uint32_t(IaxCommand::LagRq);
    const std::string bytes = encodeFullFrame(later).value();
    b.receive(addrA, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The session must be erased while this frame is being received: the test neither moves the
    // clock nor calls poll().
    EXPECT_EQ(b.sessionCount(), 0u);
    EXPECT_EQ(b.nextDeadline(), std::nullopt);
}
