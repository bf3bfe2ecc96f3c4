#include "voip/iaxclient.h"

#include "voip/audiodriver.h"
#include "voip/audioencode.h"
#include "voip/iax2engine.h"
#include "voip/iax2jitter.h"
#include "voip/portaudiodriver.h"
#include "voip/sound.h"
#include "voip/voicelog.h"

#include <QCoreApplication>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <ctime>
#include <vector>

using namespace telarix::voip;

namespace {

constexpr int kTextSize = IAXC_EVENT_BUFSIZ;
constexpr int kMinOutgoingFrame = 160;
constexpr int64_t kRegistrationRefreshUs = 60'000'000;
constexpr int kFirstRegistrationRefreshS = 300;
constexpr int kRefreshRegistrationS = 60;
constexpr int64_t kPingIntervalUs = 20'000'000;

// Copies with the 256-byte bound every text of a record or an event has.
void copyText(char* to, const std::string& from)
{
    const size_t n = std::min(from.size(), size_t(kTextSize - 1));
    memcpy(to, from.data(), n);
    to[n] = '\0';
}

void copyText(char* to, const char* from)
{
    copyText(to, std::string(from ? from : ""));
}

// The number by which the protocol engine's event types are known to the library's users
// (its registration replies carry it, and its messages print it).
int eventNumber(iax2::EventType type)
{
    using T = iax2::EventType;
    switch (type) {
    case T::Incoming: return 0;
    case T::Accept: return 1;
    case T::Hangup: return 2;
    case T::Reject: return 3;
    case T::Voice: return 4;
    case T::Dtmf: return 5;
    case T::Timeout: return 6;
    case T::LagReply: return 8;
    case T::Ringing: return 9;
    case T::Pong: return 11;
    case T::Busy: return 12;
    case T::Answer: return 13;
    case T::RegAck: return IAXC_REGISTRATION_REPLY_ACK;
    case T::Url: return 19;
    case T::Transfer: return 21;
    case T::Quelch: return 25;
    case T::Unquelch: return 26;
    case T::Text: return 29;
    case T::RegReject: return IAXC_REGISTRATION_REPLY_REJ;
    }
    return -1;
}

class UdpTransport : public iax2::Transport
{
public:
    int fd = -1;
    void send(const iax2::Address& to, const std::string& datagram) override
    {
        if (fd < 0)
            return;
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(to.port);
        sa.sin_addr.s_addr = htonl(to.ipv4);
        (void)::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
};

} // namespace

struct IaxClient::Impl
{
    struct Call
    {
        CallAudio audio;
        int state = 0;
        char remote[kTextSize] = {};
        char remoteName[kTextSize] = {};
        char local[kTextSize] = {};
        char localContext[kTextSize] = {};
        char callerIdName[kTextSize] = {};
        char callerIdNumber[kTextSize] = {};
        int format = 0;
        int session = 0;
        // Received voice on its way to the speaker, and the figures of both directions.
        std::unique_ptr<JitterBuffer> jitter;
        std::optional<uint32_t> lastVoiceTs;
        int roundTripMs = 0;
        iaxc_netstat remoteStats {0, 0, 0, 1, 0, 0, 0};
        int64_t nextPingUs = 0;
    };

    struct Registration
    {
        int session = 0;
        int64_t lastRequestUs = 0;
        std::string host;
        std::string user;
        std::string password;
        int64_t refreshUs = kRegistrationRefreshUs;
        int id = 0;
        // The host's address, resolved outside the library lock; a refresh uses it and has
        // it resolved again in the background for the next one.
        std::optional<iax2::Address> address;
        bool resolving = false;
    };

    // Sends the selected call's audio and plays what arrives on it.
    class Sink : public VoiceSink
    {
    public:
        Sink(Impl& impl, int session) : m_impl(impl), m_session(session) {}
        bool sendVoice(int format, const uint8_t* data, int bytes, int samples) override
        {
            m_impl.engine->sendVoice(m_session, format, data, bytes, samples);
            return true;
        }
        void sendComfortNoise(int level) override { m_impl.engine->sendComfortNoise(m_session, level); }
        void levels(float inputDb, float outputDb) override
        {
            iaxc_event e {};
            e.type = IAXC_EVENT_LEVELS;
            e.ev.levels.input = inputDb;
            e.ev.levels.output = outputDb;
            m_impl.post(e);
        }
        bool play(const int16_t* samples, int count) override
        {
            if (!m_impl.driver)
                return false;
            m_impl.driver->output(samples, count);
            return true;
        }
        void status(const char* text) override { m_impl.plainMessage(IAXC_TEXT_TYPE_STATUS, text); }

    private:
        Impl& m_impl;
        int m_session;
    };

    std::function<int64_t()> nowUs;
    std::function<std::unique_ptr<AudioDriver>(int)> makeDriver;

    std::mutex mutex;
    bool locked = false;
    std::mutex queueMutex;
    std::deque<iaxc_event> pending; // raised while the lock is held
    std::deque<iaxc_event> outbox;  // released, waiting for the delivering thread
    bool delivering = false;

    std::atomic<int> initCount {0};
    std::vector<Call> calls;
    int maxCalls = 0;
    int selected = -1;
    int preferredFormat = 0;
    int allowedFormats = 0;
    int audioType = 0;
    std::unique_ptr<AudioDriver> driver;
    std::unique_ptr<AudioEncode> encode;
    // Kept here so that they hold from before initialisation and across a restart.
    int filters = 27;
    double silenceThreshold = -9e99;
    int audioOutput = 0;
    std::vector<iaxc_audio_device> deviceList;
    bool audioRunning = false;
    int idlePasses = 0;
    int strangePasses = 0;

    std::list<Registration> registrations; // newest first
    int lastRegistrationId = 0;

    // The callbacks may be set from any thread while the processing thread delivers and logs
    // (the phone engine sets its event callback once the thread runs).
    std::mutex callbackMutex; // guards callback; never held while it runs
    std::function<int(const iaxc_event&)> callback;
    VoiceLog voiceLog;

    std::thread thread;
    std::atomic<int> quit {-1};
    // The wake-up pipe lives as long as the library: the audio driver's capture thread
    // writes to it at any moment, so it must never see the descriptor closed or reused.
    int pipeRead = -1;
    int pipeWrite = -1;
    std::atomic<int> idleWaitMs {5};

    int preferredPort = 0;
    int port = 0;
    UdpTransport transport;
    std::unique_ptr<iax2::Engine> engine;

    // Host names take as long as the resolver takes: never under the library lock. Refreshes
    // are resolved on a thread of their own, which takes requests from this queue.
    std::function<std::optional<iax2::Address>(const std::string&)> resolve = iax2::resolveHost;
    std::mutex resolverMutex; // guards the queue, the stop flag and starting the thread
    std::condition_variable resolverWake;
    std::deque<std::pair<int, std::string>> resolverQueue; // registration id, host
    bool resolverStop = false;
    std::thread resolver;

    void requestResolve(Registration& r)
    {
        if (r.resolving)
            return;
        r.resolving = true;
        std::lock_guard<std::mutex> guard(resolverMutex);
        resolverQueue.emplace_back(r.id, r.host);
        if (!resolver.joinable())
            resolver = std::thread([this] { resolveLoop(); });
        resolverWake.notify_one();
    }

    void resolveLoop()
    {
        std::unique_lock<std::mutex> guard(resolverMutex);
        while (true) {
            resolverWake.wait(guard, [this] { return resolverStop || !resolverQueue.empty(); });
            if (resolverStop)
                return;
            const auto [id, host] = resolverQueue.front();
            resolverQueue.pop_front();
            guard.unlock();
            const std::optional<iax2::Address> address = resolve(host);
            lock();
            for (Registration& r : registrations) {
                if (r.id != id)
                    continue;
                r.resolving = false;
                // A failed lookup keeps the last address that worked.
                if (address)
                    r.address = address;
            }
            unlock();
            guard.lock();
        }
    }

    void stopResolver()
    {
        {
            std::lock_guard<std::mutex> guard(resolverMutex);
            resolverStop = true;
            resolverWake.notify_all();
        }
        if (resolver.joinable())
            resolver.join();
    }

    // --- locking and events ---

    void lock()
    {
        mutex.lock();
        locked = true;
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> q(queueMutex);
            outbox.insert(outbox.end(), pending.begin(), pending.end());
            pending.clear();
            locked = false;
        }
        mutex.unlock();
        drain();
    }

    void post(iaxc_event e)
    {
        if (e.type == 0) {
            fprintf(stderr, "Error: something posted to us an invalid event\n");
            return;
        }
        {
            std::lock_guard<std::mutex> q(queueMutex);
            e.next = nullptr;
            if (locked) {
                pending.push_back(e);
                return;
            }
            outbox.push_back(e);
        }
        drain();
    }

    // One thread at a time hands events to the callback, in the order they were raised; a
    // thread that finds another one delivering leaves its events to that one. Two threads
    // delivering side by side let the processing thread's "answered" overtake the "outgoing"
    // that placing the call raised just before. Events raised inside the callback follow
    // once it returns.
    void drain()
    {
        {
            std::lock_guard<std::mutex> q(queueMutex);
            if (delivering)
                return;
            delivering = true;
        }
        while (true) {
            iaxc_event e;
            {
                std::lock_guard<std::mutex> q(queueMutex);
                if (outbox.empty()) {
                    delivering = false;
                    return;
                }
                e = outbox.front();
                outbox.pop_front();
            }
            deliver(e);
        }
    }

    void deliver(const iaxc_event& e)
    {
        std::function<int(const iaxc_event&)> current;
        {
            std::lock_guard<std::mutex> guard(callbackMutex);
            current = callback;
        }
        if (current) {
            int result = current(e);
            if (result < 0) {
                fprintf(stderr, "BIG PROBLEM, event callback returned failure!\n");
                result = 0;
            }
            if (result > 0)
                return;
        }
        if (e.type == IAXC_EVENT_TEXT)
            fprintf(stderr, "%s\n", e.ev.text.message);
    }

    // A user message: the format looked up in the translation table first.
    static QByteArray translatedFormat(const char* format)
    {
        const QString translated = QCoreApplication::translate("TranslatableStrings", format);
        QByteArray local = translated.toLocal8Bit();
        if (QString::fromLocal8Bit(local) != translated)
            local = QByteArray(format);
        return local;
    }

    void postMessage(int kind, const std::string& text)
    {
        iaxc_event e {};
        e.type = IAXC_EVENT_TEXT;
        e.ev.text.type = kind;
        e.ev.text.callNo = -1;
        copyText(e.ev.text.message, text);
        post(e);
    }

    __attribute__((format(printf, 3, 4))) void message(int kind, const char* format, ...)
    {
        const QByteArray local = translatedFormat(format);
        va_list args;
        va_start(args, format);
        char buffer[kTextSize];
        vsnprintf(buffer, sizeof buffer, local.constData(), args);
        va_end(args);
        postMessage(kind, buffer);
    }

    // A user message of a lower layer, which has no arguments.
    void plainMessage(int kind, const char* text) { postMessage(kind, translatedFormat(text).toStdString()); }

    void callStateEvent(int i)
    {
        const Call& c = calls[size_t(i)];
        iaxc_event e {};
        e.type = IAXC_EVENT_STATE;
        e.ev.call.callNo = i;
        e.ev.call.state = c.state;
        e.ev.call.format = c.format;
        memcpy(e.ev.call.remote, c.remote, kTextSize);
        memcpy(e.ev.call.remote_name, c.remoteName, kTextSize);
        memcpy(e.ev.call.local, c.local, kTextSize);
        memcpy(e.ev.call.local_context, c.localContext, kTextSize);
        post(e);
    }

    bool validCall(int i) const { return i >= 0 && i < maxCalls && !calls.empty(); }

    // --- audio ---

    void startAudio()
    {
        if (!driver)
            return;
        if (driver->start() < 0)
            message(IAXC_TEXT_TYPE_ERROR, "Can't start audio");
        else
            audioRunning = true;
    }

    // True when the driver stopped; it refuses (1) while a sound plays, and then stays
    // running until a later pass asks again.
    bool stopAudio()
    {
        if (!driver || !audioRunning)
            return false;
        if (driver->stop() != 0)
            return false;
        audioRunning = false;
        return true;
    }

    void levelsIdle(int& passes)
    {
        if (passes++ % 50 == 0) {
            iaxc_event e {};
            e.type = IAXC_EVENT_LEVELS;
            e.ev.levels.input = -99;
            e.ev.levels.output = -99;
            post(e);
        }
    }

    void serviceAudio()
    {
        if (selected < 0) {
            levelsIdle(idlePasses);
            if (stopAudio())
                VOICE_LOG(&voiceLog, debug, "No selected call, so stopped");
            return;
        }
        if (!validCall(selected))
            return;
        Call& c = calls[size_t(selected)];
        if (c.state & (IAXC_CALL_STATE_OUTGOING | IAXC_CALL_STATE_COMPLETE)) {
            if (!audioRunning)
                startAudio();
            if (!(c.state & IAXC_CALL_STATE_COMPLETE) || !driver || !c.format)
                return;
            int toRead = kMinOutgoingFrame;
            const int m = c.audio.encoder ? c.audio.encoder->minimumFrameSize() : 1;
            if (m > toRead)
                toRead = m;
            else if (toRead % m)
                toRead += m - toRead % m;
            int16_t buffer[1024];
            if (toRead > int(std::size(buffer))) {
                VOICE_LOG(&voiceLog, info, "internal error: toRead > sizeof(buf)");
                return;
            }
            int count = toRead;
            if (driver->input(buffer, count) < 0) {
                message(IAXC_TEXT_TYPE_ERROR, "ERROR reading audio");
                return;
            }
            if (count < toRead)
                return;
            Sink sink(*this, c.session);
            encode->sendEncodedAudio(c.audio, sink, buffer, c.format, count);
            return;
        }
        levelsIdle(strangePasses);
        if (c.state == 0 && audioRunning && stopAudio())
            VOICE_LOG(&voiceLog, debug, "strange call[%d] state 0x%08X, so stopped", selected, c.state);
    }

    // --- received voice ---

    // The pace of playout is the pace of the sound card, which is real time whatever clock
    // the library's time-outs run on.
    static int64_t playoutNowMs()
    {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    }

    static iaxc_netstat toNetstat(const JitterStats& j)
    {
        return iaxc_netstat{j.jitter, j.lossPercent, j.lossCount, j.packets, j.delay, j.dropped, j.outOfOrder};
    }

    iaxc_netstat localStats(const Call& c) const
    {
        return c.jitter ? toNetstat(c.jitter->stats()) : toNetstat(JitterStats{});
    }

    void resetVoice(Call& c)
    {
        c.jitter.reset();
        c.lastVoiceTs.reset();
        c.roundTripMs = 0;
        c.remoteStats = iaxc_netstat{0, 0, 0, 1, 0, 0, 0};
        c.nextPingUs = 0;
    }

    // An answered call is pinged now and then; the PONG brings the round trip and the
    // remote's receive figures, reported as a network-statistics event.
    void pingCalls()
    {
        const int64_t now = nowUs();
        for (Call& c : calls) {
            if (!c.session || !(c.state & IAXC_CALL_STATE_COMPLETE))
                continue;
            if (c.nextPingUs == 0) {
                c.nextPingUs = now + kPingIntervalUs;
            } else if (now >= c.nextPingUs) {
                reportLink(c);
                engine->ping(c.session);
                c.nextPingUs = now + kPingIntervalUs;
            }
        }
    }

    void reportLink(const Call& c)
    {
        if (!c.session || !c.jitter)
            return;
        const JitterStats j = c.jitter->stats();
        engine->setLinkReport(c.session, iax2::LinkReport{j.jitter, j.lossPercent, j.lossCount, j.packets, j.delay,
                                                          j.dropped, j.outOfOrder});
    }

    void queueVoice(Call& c, const iax2::Event& e)
    {
        if (!c.jitter)
            c.jitter = std::make_unique<JitterBuffer>();
        // Frames carry no length in time; the step between timestamps in order gives it.
        // The sender's 32-bit stamps wrap, so "later" is a positive signed difference.
        int duration = 20;
        const int32_t step = c.lastVoiceTs ? int32_t(e.timestamp - *c.lastVoiceTs) : 0;
        if (step > 0 && step <= 200)
            duration = step;
        if (!c.lastVoiceTs || step > 0)
            c.lastVoiceTs = e.timestamp;
        c.jitter->put(JitterFrame{e.data, int64_t(e.timestamp), duration, e.format}, playoutNowMs());
        reportLink(c);
    }

    // Hands the selected call's due voice to the decoder; a frame that never came is
    // concealed by the codec.
    void playVoice()
    {
        if (!validCall(selected))
            return;
        Call& c = calls[size_t(selected)];
        if (!c.jitter)
            return;
        const int64_t now = playoutNowMs();
        for (int n = 0; n < 100; ++n) {
            JitterFrame frame;
            const JitterBuffer::Result r = c.jitter->get(now, frame);
            if (r == JitterBuffer::Result::Wait || r == JitterBuffer::Result::Empty)
                break;
            Sink sink(*this, c.session);
            encode->handleAudioEvent(c.audio, sink, reinterpret_cast<const uint8_t*>(frame.data.data()),
                                     int(frame.data.size()), frame.format);
        }
        reportLink(c);
    }

    // --- calls ---

    void clearCall(int i)
    {
        Call& c = calls[size_t(i)];
        VOICE_LOG(&voiceLog, debug, "Removing call[%d] session 0x%08X, state 0x%08X", i, unsigned(c.session),
                  unsigned(c.state));
        c.audio.encoder.reset();
        c.audio.decoder.reset();
        if (c.session)
            engine->destroySession(c.session);
        c.state = 0;
        c.format = 0;
        c.session = 0;
        resetVoice(c);
        callStateEvent(i);
    }

    void dumpOneCall(int i)
    {
        Call& c = calls[size_t(i)];
        if (c.state != 0) {
            VOICE_LOG(&voiceLog, debug, "call:%d", i);
            engine->hangup(c.session, "Dumped Call");
            message(IAXC_TEXT_TYPE_STATUS, "Hanging up call %d", i);
            clearCall(i);
        }
        c.audio.encoder.reset();
        c.audio.decoder.reset();
    }

    void answerCall(int i)
    {
        Call& c = calls[size_t(i)];
        c.state = (c.state & ~IAXC_CALL_STATE_RINGING) | IAXC_CALL_STATE_COMPLETE;
        engine->answer(c.session);
        callStateEvent(i);
    }

    int selectCall(int i)
    {
        if (i >= maxCalls || calls.empty()) {
            message(IAXC_TEXT_TYPE_ERROR, "Error: tried to select out_of_range call %d", i);
            return -1;
        }
        if (i < 0) {
            if (validCall(selected))
                calls[size_t(selected)].state &= ~IAXC_CALL_STATE_SELECTED;
            selected = i;
            return 0;
        }
        if (i != selected) {
            if (validCall(selected)) {
                calls[size_t(selected)].state &= ~IAXC_CALL_STATE_SELECTED;
                callStateEvent(selected);
            }
            selected = i;
            calls[size_t(i)].state |= IAXC_CALL_STATE_SELECTED;
        }
        const Call& c = calls[size_t(i)];
        if ((c.state & IAXC_CALL_STATE_RINGING) && !(c.state & IAXC_CALL_STATE_OUTGOING))
            answerCall(i);
        else
            callStateEvent(i);
        return 0;
    }

    void incoming(const iax2::Event& e)
    {
        int i = 0;
        while (i < maxCalls && calls[size_t(i)].state != 0)
            ++i;
        if (i >= maxCalls) {
            message(IAXC_TEXT_TYPE_STATUS, "Incoming Call, but no appearances");
            engine->accept(e.session, preferredFormat & e.capability);
            engine->busy(e.session);
            // Nothing will claim the session: once the busy is acknowledged its call number is free.
            engine->destroySession(e.session);
            return;
        }
        int f = allowedFormats & e.format;
        if (!f)
            f = preferredFormat & e.capability;
        if (!f) {
            const int c = allowedFormats & e.capability;
            for (int bit : {4, 8, 64, 16, 32, 2, 1024, 512, 128, 256, 1}) {
                if (c & bit) {
                    f = bit;
                    break;
                }
            }
        }
        if (!f) {
            engine->reject(e.session, "Could not negotiate common codec");
            engine->destroySession(e.session);
            return;
        }
        Call& c = calls[size_t(i)];
        c.format = f;
        copyText(c.local, e.calledNumber.empty() ? "unknown" : e.calledNumber);
        copyText(c.localContext, e.calledContext);
        copyText(c.remote, e.callingNumber.empty() ? "unknown" : e.callingNumber);
        copyText(c.remoteName, e.callingName.empty() ? "unknown" : e.callingName);
        message(IAXC_TEXT_TYPE_STATUS, "Call from '%s'", c.remote);
        c.audio.encoder.reset();
        c.audio.decoder.reset();
        resetVoice(c);
        c.session = e.session;
        c.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_RINGING;
        engine->accept(e.session, f);
        engine->ring(e.session);
        callStateEvent(i);
        message(IAXC_TEXT_TYPE_STATUS, "Incoming call on line %d", i);
    }

    void urlEvent(int i, const iax2::Event& e)
    {
        iaxc_event ev {};
        ev.type = IAXC_EVENT_URL;
        ev.ev.url.callNo = i;
        switch (iax2::HtmlCommand(e.subclass)) {
        case iax2::HtmlCommand::Url:
            ev.ev.url.type = IAXC_URL_URL;
            if (e.data.size() > size_t(kTextSize))
                VOICE_LOG(&voiceLog, info, "ERROR: URL too long %d > %d", int(e.data.size()), kTextSize);
            else
                copyText(ev.ev.url.url, e.data);
            break;
        case iax2::HtmlCommand::LoadComplete: ev.ev.url.type = IAXC_URL_LDCOMPLETE; break;
        case iax2::HtmlCommand::LinkUrl:
            ev.ev.url.type = IAXC_URL_LINKURL;
            if (e.data.size() <= size_t(kTextSize))
                copyText(ev.ev.url.url, e.data);
            break;
        case iax2::HtmlCommand::LinkReject: ev.ev.url.type = IAXC_URL_LINKREJECT; break;
        case iax2::HtmlCommand::Unlink: ev.ev.url.type = IAXC_URL_UNLINK; break;
        default:
            VOICE_LOG(&voiceLog, info, "Unknown URL event %d", int(e.subclass));
            break;
        }
        post(ev);
    }

    void callEvent(int i, const iax2::Event& e)
    {
        Call& c = calls[size_t(i)];
        using T = iax2::EventType;
        switch (e.type) {
        case T::Accept:
            c.format = e.format;
            message(IAXC_TEXT_TYPE_STATUS, "Call %d accepted, state 0x%08X", i, unsigned(c.state));
            break;
        case T::Hangup:
            message(IAXC_TEXT_TYPE_STATUS, "Call disconnected by remote, state 0x%08X", unsigned(c.state));
            clearCall(i);
            break;
        case T::Reject:
            message(IAXC_TEXT_TYPE_STATUS, "Call rejected by remote, state 0x%08X", unsigned(c.state));
            clearCall(i);
            break;
        case T::Voice:
            if (i == selected) {
                queueVoice(c, e);
            } else {
                VOICE_LOG(&voiceLog, debug, "Wrong call, dropping");
            }
            if (c.state & IAXC_CALL_STATE_RINGING) {
                c.state &= ~IAXC_CALL_STATE_RINGING;
                callStateEvent(i);
                message(IAXC_TEXT_TYPE_STATUS, "Call %d progress, state 0x%08X", i, unsigned(c.state));
            }
            break;
        case T::Timeout:
            c.state &= ~IAXC_CALL_STATE_RINGING;
            c.state |= e.neverReceived ? IAXC_CALL_STATE_NORESPONSE : IAXC_CALL_STATE_TIMEOUT;
            callStateEvent(i);
            message(IAXC_TEXT_TYPE_STATUS, "Call %d timed out, state 0x%08X", i, unsigned(c.state));
            engine->hangup(c.session, "Call timed out");
            c.state &= ~(IAXC_CALL_STATE_TIMEOUT | IAXC_CALL_STATE_NORESPONSE);
            clearCall(i);
            break;
        case T::Ringing:
            c.state |= IAXC_CALL_STATE_RINGING;
            callStateEvent(i);
            message(IAXC_TEXT_TYPE_STATUS, "Call %d ringing, state 0x%08X", i, unsigned(c.state));
            break;
        case T::Pong: {
            message(IAXC_TEXT_TYPE_STATUS, "Call %d pong, state 0x%08X", i, unsigned(c.state));
            iaxc_event ev {};
            ev.type = IAXC_EVENT_NETSTAT;
            ev.ev.netstats.callNo = i;
            c.roundTripMs = int(e.roundTripMs);
            if (e.remoteReport) {
                const iax2::LinkReport& r = *e.remoteReport;
                c.remoteStats = iaxc_netstat{r.jitter, r.lossPercent, r.lossCount, std::max(r.packets, 1), r.delay,
                                             r.dropped, r.outOfOrder};
            }
            ev.ev.netstats.rtt = c.roundTripMs;
            ev.ev.netstats.local = localStats(c);
            ev.ev.netstats.remote = c.remoteStats;
            post(ev);
            break;
        }
        case T::Busy:
            c.state = (c.state & ~IAXC_CALL_STATE_RINGING) | IAXC_CALL_STATE_BUSY;
            callStateEvent(i);
            message(IAXC_TEXT_TYPE_STATUS, "Call %d busy, state 0x%08X", i, unsigned(c.state));
            break;
        case T::Answer:
            c.state = (c.state & ~IAXC_CALL_STATE_RINGING) | IAXC_CALL_STATE_COMPLETE;
            callStateEvent(i);
            message(IAXC_TEXT_TYPE_STATUS, "Call %d answered, state 0x%08X", i, unsigned(c.state));
            break;
        case T::Url:
            message(IAXC_TEXT_TYPE_STATUS, "Call %d url, state 0x%08X", i, unsigned(c.state));
            urlEvent(i, e);
            break;
        case T::Transfer:
            c.state |= IAXC_CALL_STATE_TRANSFER;
            callStateEvent(i);
            message(IAXC_TEXT_TYPE_STATUS, "Call %d transfer released, state 0x%08X", i, unsigned(c.state));
            break;
        case T::Text: {
            message(IAXC_TEXT_TYPE_STATUS, "Call %d text, state 0x%08X", i, unsigned(c.state));
            iaxc_event ev {};
            ev.type = IAXC_EVENT_TEXT;
            ev.ev.text.type = IAXC_TEXT_TYPE_IAX;
            ev.ev.text.callNo = i;
            copyText(ev.ev.text.message, e.text);
            post(ev);
            break;
        }
        default:
            message(IAXC_TEXT_TYPE_STATUS, "Unknown event: %d for call %d, state 0x%08X", eventNumber(e.type), i,
                    unsigned(c.state));
            break;
        }
    }

    void registrationEvent(Registration& r, const iax2::Event& e)
    {
        iaxc_event ev {};
        ev.type = IAXC_EVENT_REGISTRATION;
        ev.ev.reg.id = r.id;
        // The reply is the event's own number: 18 accepted, 30 rejected, 6 timed out, ...
        ev.ev.reg.reply = eventNumber(e.type);
        ev.ev.reg.msgcount = e.messageCount;
        post(ev);
        if (r.session) {
            VOICE_LOG(&voiceLog, debug, "Removing session");
            engine->destroySession(r.session);
            r.session = 0;
        }
        if (ev.ev.reg.reply == IAXC_REGISTRATION_REPLY_REJ)
            removeRegistration(r.id);
    }

    void networkEvents()
    {
        if (!engine)
            return;
        readSocket();
        if (const std::optional<int64_t> due = engine->nextDeadline(); due && *due <= nowUs() / 1000)
            engine->poll();
        while (std::optional<iax2::Event> e = engine->nextEvent()) {
            bool handled = false;
            for (int i = 0; i < maxCalls && !handled; ++i) {
                if (calls[size_t(i)].session == e->session && calls[size_t(i)].session != 0) {
                    callEvent(i, *e);
                    handled = true;
                }
            }
            for (Registration& r : registrations) {
                if (handled)
                    break;
                if (r.session == e->session && r.session != 0) {
                    registrationEvent(r, *e);
                    handled = true;
                    break;
                }
            }
            if (handled)
                continue;
            switch (e->type) {
            case iax2::EventType::Incoming: incoming(*e); break;
            case iax2::EventType::Timeout: message(IAXC_TEXT_TYPE_STATUS, "Timeout for a non-existant session.  Dropping"); break;
            case iax2::EventType::RegAck:
            case iax2::EventType::RegReject: message(IAXC_TEXT_TYPE_ERROR, "Unexpected registration reply"); break;
            default:
                message(IAXC_TEXT_TYPE_STATUS, "Event (type %d) for a non-existant session.  Dropping", eventNumber(e->type));
                break;
            }
        }
        playVoice();
        pingCalls();
    }

    void readSocket()
    {
        if (transport.fd < 0)
            return;
        for (int n = 0; n < 1000; ++n) {
            uint8_t buffer[4096];
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(transport.fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0)
                return;
            if (from.sin_family != AF_INET)
                continue;
            engine->receive(iax2::Address{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}, buffer, size_t(got));
        }
    }

    // --- registrations ---

    int removeRegistration(int id)
    {
        VOICE_LOG(&voiceLog, debug, "Removing registration with id %d (iaxc_remove_registration_by_id)", id);
        for (auto it = registrations.begin(); it != registrations.end(); ++it) {
            if (it->id != id)
                continue;
            if (it->session) {
                engine->destroySession(it->session);
            } else if (engine && it->address) {
                const int s = engine->newSession();
                if (s) {
                    engine->registerUser(s, *it->address, it->user, it->password, 0);
                    engine->destroySession(s);
                }
            }
            registrations.erase(it);
            return 1;
        }
        return 0;
    }

    void refreshRegistrations()
    {
        if (!engine)
            return;
        const int64_t now = nowUs();
        for (Registration& r : registrations) {
            // 64-bit microseconds on a monotonic clock: no wrap after 71 minutes, no jump with
            // the wall clock.
            if (now - r.lastRequestUs <= r.refreshUs)
                continue;
            VOICE_LOG(&voiceLog, debug, "refreshing registration %s@%s", r.user.c_str(), r.host.c_str());
            if (r.session)
                engine->destroySession(r.session);
            r.session = 0;
            // Without an address yet, only the lookup is tried again.
            if (r.address) {
                r.session = engine->newSession();
                if (!r.session) {
                    message(IAXC_TEXT_TYPE_ERROR, "Can't make new registration session");
                    return;
                }
                engine->registerUser(r.session, *r.address, r.user, r.password, kRefreshRegistrationS);
            }
            r.lastRequestUs = now;
            requestResolve(r);
        }
    }

    // --- network set-up ---

    int openSocket()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -errno;
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        sa.sin_port = htons(uint16_t(preferredPort > 0 ? preferredPort : iax2::kDefaultPort));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
            sa.sin_port = 0;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
                const int error = errno;
                ::close(fd);
                return -error;
            }
        }
        socklen_t length = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
        transport.fd = fd;
        return ntohs(sa.sin_port);
    }

    // One byte per captured buffer: the thread moves the audio at once instead of at the end
    // of its idle wait. A full pipe already guarantees a wake-up, so a refused write is fine.
    void wake()
    {
        if (pipeWrite >= 0) {
            const char byte = 1;
            (void)!::write(pipeWrite, &byte, 1);
        }
    }

    void processor()
    {
        while (initCount > 0 && transport.fd >= 0) {
            pollfd fds[2] = {{transport.fd, POLLIN, 0}, {pipeRead, POLLIN, 0}};
            const int ready = ::poll(fds, pipeRead >= 0 ? 2 : 1, idleWaitMs.load());
            if (ready < 0 && errno != EINTR)
                return;
            if (pipeRead >= 0 && (fds[1].revents & POLLIN)) {
                char byte;
                if (::read(pipeRead, &byte, 1) < 0)
                    return;
                if (quit.load() == 1) {
                    VOICE_LOG(&voiceLog, debug, "quit flag set, so stop now");
                    std::lock_guard<std::mutex> guard(mutex);
                    stopAudio();
                    return;
                }
                lock();
                serviceAudio();
                unlock();
                continue;
            }
            lock();
            networkEvents();
            serviceAudio();
            if (ready == 0)
                refreshRegistrations();
            unlock();
        }
    }
};

IaxClient::IaxClient(std::function<int64_t()> nowUs, std::function<std::unique_ptr<AudioDriver>(int)> makeDriver)
    : d(std::make_unique<Impl>())
{
    if (!nowUs) {
        nowUs = [] {
            return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
        };
    }
    d->nowUs = std::move(nowUs);
    d->makeDriver = std::move(makeDriver);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fprintf(stderr, "pipe: %s\n", strerror(errno));
    } else {
        d->pipeRead = fds[0];
        d->pipeWrite = fds[1];
        // The writers are an audio callback and the stopping thread: neither may block.
        ::fcntl(d->pipeWrite, F_SETFL, ::fcntl(d->pipeWrite, F_GETFL) | O_NONBLOCK);
    }
}

IaxClient::~IaxClient()
{
    stopProcessingThread();
    d->stopResolver();
    while (d->initCount > 0)
        shutdown();
    for (int* fd : {&d->pipeRead, &d->pipeWrite}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

IaxClient& IaxClient::process()
{
    static IaxClient library;
    return library;
}

void IaxClient::setHostResolver(std::function<std::optional<iax2::Address>(const std::string& host)> resolve)
{
    d->resolve = resolve ? std::move(resolve) : iax2::resolveHost;
}

void IaxClient::setIdleWaitMs(int ms)
{
    d->idleWaitMs = std::max(ms, 0);
}

void IaxClient::setPreferredSourceUdpPort(int port)
{
    d->preferredPort = port;
}

int IaxClient::boundPort() const
{
    return d->transport.fd >= 0 ? d->port : -1;
}

void IaxClient::setEventCallback(std::function<int(const iaxc_event&)> callback)
{
    std::lock_guard<std::mutex> guard(d->callbackMutex);
    d->callback = std::move(callback);
}

void IaxClient::setLogCallbacks(iaxc_log_callback_t error, iaxc_log_callback_t info, iaxc_log_callback_t debug)
{
    d->voiceLog.error = error;
    d->voiceLog.info = info;
    d->voiceLog.debug = debug;
}

int IaxClient::initialize(int audioType, int maxCalls)
{
    d->selected = -1;
    if (d->initCount++ != 0)
        return 0;
    d->audioType = audioType;
    if (d->makeDriver)
        d->driver = d->makeDriver(audioType);
    else if (audioType == IAXC_AUDIO_FILE)
        d->driver = std::make_unique<FileAudioDriver>();
    else
        d->driver = std::make_unique<PortAudioDriver>();
    // Before initialisation: the device driver starts its streams there.
    if (d->driver) {
        d->driver->setInputNotify([impl = d.get()](size_t) { impl->wake(); });
        d->driver->setLog(&d->voiceLog);
        d->driver->setFatalMessage([impl = d.get()](const char* text) { impl->plainMessage(IAXC_TEXT_TYPE_FATALERROR, text); });
    }
    // A failed start leaves the library uninitialised, so every later call refuses at once
    // instead of reaching an engine that was never made.
    if (!d->driver || d->driver->initialize(8000) < 0) {
        d->driver.reset();
        d->initCount = 0;
        return -1;
    }
    if (audioType != IAXC_AUDIO_FILE)
        d->audioRunning = true;
    d->encode = std::make_unique<AudioEncode>(d->nowUs);
    d->encode->setLog(&d->voiceLog);
    d->encode->setFilters(d->filters);
    d->encode->setSilenceThreshold(d->silenceThreshold);
    d->encode->setAudioOutput(d->audioOutput);
    d->allowedFormats = IAXC_FORMAT_GSM | IAXC_FORMAT_ULAW | IAXC_FORMAT_ALAW | IAXC_FORMAT_SPEEX;
    d->preferredFormat = IAXC_FORMAT_SPEEX;
    if (!d->engine) {
        const int port = d->openSocket();
        if (port < 0) {
            d->message(IAXC_TEXT_TYPE_ERROR, "Fatal error: failed to initialize iax with port %d", port);
            d->encode.reset();
            if (d->driver)
                d->driver->destroy();
            d->driver.reset();
            d->audioRunning = false;
            d->initCount = 0;
            return -1;
        }
        d->port = port;
        d->engine = std::make_unique<iax2::Engine>(d->transport, [this] { return d->nowUs() / 1000; });
    }
    const int count = std::max(maxCalls, 1);
    d->calls = std::vector<Impl::Call>(size_t(count));
    d->maxCalls = count;
    d->selected = -1;
    for (Impl::Call& c : d->calls) {
        copyText(c.callerIdName, "Not Available");
        copyText(c.callerIdNumber, "0000000000");
        c.audio.sendingSilence = true;
    }
    return 0;
}

int IaxClient::startProcessingThread()
{
    if (d->thread.joinable())
        return 0;
    d->quit = 0;
    try {
        d->thread = std::thread([this] { d->processor(); });
    } catch (const std::system_error&) {
        return -1;
    }
    return 0;
}

int IaxClient::stopProcessingThread()
{
    if (d->thread.joinable()) {
        d->quit = 1;
        if (d->pipeWrite >= 0) {
            const char byte = 0;
            (void)::write(d->pipeWrite, &byte, 1);
        }
        d->thread.join();
    }
    d->quit = -1;
    return 0;
}

void IaxClient::shutdown()
{
    VOICE_LOG(&d->voiceLog, debug, "called");
    if (d->initCount != 1) {
        d->initCount = std::max(0, d->initCount - 1);
        return;
    }
    dumpAllCalls();
    std::lock_guard<std::mutex> guard(d->mutex);
    if (d->driver)
        d->driver->destroy();
    d->driver.reset();
    d->deviceList.clear();
    d->encode.reset();
    d->audioRunning = false;
    d->selected = -1;
    d->maxCalls = 0;
    d->calls.clear();
    d->engine.reset();
    if (d->transport.fd >= 0)
        ::close(d->transport.fd);
    d->transport.fd = -1;
    d->port = 0;
    d->initCount = 0;
    // Registrations stay: they belong to the caller until unregistered.
    for (Impl::Registration& r : d->registrations)
        r.session = 0;
}

void IaxClient::call(const char* dial)
{
    const std::string dialString = dial ? dial : "";
    const iax2::DialString parts = iax2::parseDialString(dialString);
    // The secret never reaches the log, however the dial string could be read.
    const size_t lastAt = dialString.rfind('@');
    const bool mayHoldSecret = !parts.secret.empty() || (lastAt != std::string::npos && dialString.find(':') < lastAt);
    VOICE_LOG(&d->voiceLog, debug, "iaxc_call(%s)  s_iSelectedCall:%d", mayHoldSecret ? "(with credentials)" : dialString.c_str(),
              d->selected);
    if (d->maxCalls <= 0 || d->calls.empty() || d->initCount == 0) {
        VOICE_LOG(&d->voiceLog, debug, "Not initialized!!!");
        return;
    }
    const std::optional<iax2::Address> to = d->resolve(parts.host);
    d->lock();
    int i = -1;
    if (d->selected < 0 || (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE)) {
        for (int k = 0; k < d->maxCalls; ++k) {
            if (d->calls[size_t(k)].state == 0) {
                i = k;
                break;
            }
        }
    } else {
        i = d->selected;
    }
    if (i < 0) {
        d->message(IAXC_TEXT_TYPE_STATUS, "No free call appearances");
    } else {
        VOICE_LOG(&d->voiceLog, debug, "Making new session...");
        const int session = d->engine->newSession();
        if (!session) {
            d->message(IAXC_TEXT_TYPE_ERROR, "Can't make new session");
            i = -1;
        } else {
            VOICE_LOG(&d->voiceLog, debug, "New call:%d", i);
            Impl::Call& c = d->calls[size_t(i)];
            d->resetVoice(c);
            c.session = session;
            c.audio.encoder.reset();
            c.audio.decoder.reset();
            copyText(c.remoteName, dialString);
            // The number: what follows the host, never a part of a secret holding a '/'.
            copyText(c.remote, parts.destination);
            copyText(c.local, c.callerIdName);
            copyText(c.localContext, "default");
            c.state = IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_OUTGOING;
            if (!to || !d->engine->call(session, c.callerIdNumber, c.callerIdName, dialString, d->preferredFormat,
                                        d->allowedFormats, *to)) {
                d->message(IAXC_TEXT_TYPE_ERROR, "Can't make new session");
                d->clearCall(i);
                i = -1;
            } else {
                d->selectCall(i);
                VOICE_LOG(&d->voiceLog, debug, "starting audio to wake up thread for new call");
                d->startAudio();
            }
        }
    }
    d->unlock();
    VOICE_LOG(&d->voiceLog, debug, "returning call %d", i);
}

int IaxClient::selectCall(int callNo)
{
    d->lock();
    const int result = d->selectCall(callNo);
    d->unlock();
    return result;
}

int IaxClient::selectedCall() const
{
    return d->selected;
}

void IaxClient::answerCall(int callNo)
{
    VOICE_LOG(&d->voiceLog, debug, "call:%d", callNo);
    d->lock();
    if (d->validCall(callNo))
        d->answerCall(callNo);
    d->unlock();
}

void IaxClient::rejectCallNumber(int callNo)
{
    if (d->initCount == 0)
        return;
    VOICE_LOG(&d->voiceLog, debug, "call:%d", callNo);
    d->lock();
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        d->engine->reject(d->calls[size_t(callNo)].session, "Call rejected manually.");
        d->clearCall(callNo);
    }
    d->unlock();
}

void IaxClient::sendBusyOnIncomingCall(int callNo)
{
    VOICE_LOG(&d->voiceLog, debug, "call:%d", callNo);
    d->lock();
    if (d->validCall(callNo))
        d->engine->busy(d->calls[size_t(callNo)].session);
    d->unlock();
}

int IaxClient::blindTransferCall(int callNo, const char* number)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        d->engine->transfer(d->calls[size_t(callNo)].session, number ? number : "");
        result = 0;
    }
    d->unlock();
    return result;
}

void IaxClient::dumpCall()
{
    if (d->initCount == 0)
        return;
    VOICE_LOG(&d->voiceLog, debug, "call:%d", d->selected);
    d->lock();
    if (d->validCall(d->selected))
        d->dumpOneCall(d->selected);
    d->unlock();
}

void IaxClient::dumpAllCalls()
{
    VOICE_LOG(&d->voiceLog, debug, "called");
    if (d->initCount == 0)
        return;
    d->lock();
    for (int i = 0; i < d->maxCalls; ++i)
        d->dumpOneCall(i);
    d->unlock();
}

int IaxClient::quelch(int callNo, int musicOnHold)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session)
        result = d->engine->quelch(d->calls[size_t(callNo)].session, musicOnHold != 0) ? 0 : -1;
    d->unlock();
    return result;
}

int IaxClient::unquelch(int callNo)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session)
        result = d->engine->unquelch(d->calls[size_t(callNo)].session) ? 0 : -1;
    d->unlock();
    return result;
}

void IaxClient::setCallerId(const char* name, const char* number)
{
    d->lock();
    for (Impl::Call& c : d->calls) {
        copyText(c.callerIdName, name);
        copyText(c.callerIdNumber, number);
    }
    d->unlock();
}

void IaxClient::setFormats(int preferred, int allowed)
{
    d->lock();
    d->preferredFormat = preferred;
    d->allowedFormats = allowed;
    d->unlock();
}

void IaxClient::sendText(const char* text)
{
    if (d->initCount == 0)
        return;
    d->lock();
    if (d->validCall(d->selected) && (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE))
        d->engine->sendText(d->calls[size_t(d->selected)].session, text ? text : "");
    d->unlock();
}

void IaxClient::sendUrl(const char* url, int link)
{
    if (d->initCount == 0)
        return;
    d->lock();
    if (d->validCall(d->selected) && (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE))
        d->engine->sendUrl(d->calls[size_t(d->selected)].session, url ? url : "", link != 0);
    d->unlock();
}

void IaxClient::sendDtmf(char digit)
{
    if (d->initCount == 0)
        return;
    d->lock();
    if (d->validCall(d->selected) && (d->calls[size_t(d->selected)].state & IAXC_CALL_STATE_ACTIVE))
        d->engine->sendDtmf(d->calls[size_t(d->selected)].session, digit);
    d->unlock();
}

int IaxClient::getNetstats(int callNo, iaxc_session_stats* stats)
{
    d->lock();
    int result = -1;
    if (stats && stats->size >= 16 && d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        if (const std::optional<iax2::SessionStats> s = d->engine->stats(d->calls[size_t(callNo)].session)) {
            stats->size = 16;
            stats->framesSent = int(s->framesSent);
            stats->framesReceived = int(s->framesReceived);
            stats->msSincePlaced = int(s->msSincePlaced);
            result = 0;
        }
    }
    d->unlock();
    return result;
}

int IaxClient::getLinkStats(int callNo, int* roundTripMs, iaxc_netstat* local, iaxc_netstat* remote)
{
    d->lock();
    int result = -1;
    if (d->validCall(callNo) && d->calls[size_t(callNo)].session) {
        const Impl::Call& c = d->calls[size_t(callNo)];
        if (roundTripMs)
            *roundTripMs = c.roundTripMs;
        if (local)
            *local = d->localStats(c);
        if (remote)
            *remote = c.remoteStats;
        result = 0;
    }
    d->unlock();
    return result;
}

int IaxClient::registerUser(const char* user, const char* password, const char* host)
{
    if (d->initCount == 0)
        return -1;
    const std::string hostText = std::string(host ? host : "").substr(0, kTextSize - 1);
    const std::optional<iax2::Address> address = d->resolve(hostText);
    d->lock();
    int result = -1;
    const int session = d->engine->newSession();
    if (!session) {
        d->message(IAXC_TEXT_TYPE_ERROR, "Can't make new registration session");
    } else {
        Impl::Registration r;
        r.session = session;
        r.lastRequestUs = d->nowUs();
        r.host = hostText;
        r.user = std::string(user ? user : "").substr(0, kTextSize - 1);
        r.password = std::string(password ? password : "").substr(0, kTextSize - 1);
        r.address = address;
        if (address)
            d->engine->registerUser(session, *address, r.user, r.password, kFirstRegistrationRefreshS);
        r.id = ++d->lastRegistrationId;
        result = r.id;
        d->registrations.push_front(std::move(r));
    }
    d->unlock();
    return result;
}

int IaxClient::unregisterUser(int id)
{
    if (d->initCount == 0)
        return 0;
    d->lock();
    const int result = d->removeRegistration(id);
    d->unlock();
    return result;
}

void IaxClient::setAudioOutput(int mode)
{
    d->lock();
    d->audioOutput = mode;
    if (d->encode)
        d->encode->setAudioOutput(mode);
    d->unlock();
}

int IaxClient::audioDevicesGet(iaxc_audio_device** devices, int* count, int* input, int* output, int* ring)
{
    d->lock();
    int result = -1;
    if (d->driver) {
        const std::vector<AudioDevice>& list = d->driver->devices();
        d->deviceList.clear();
        for (const AudioDevice& device : list)
            d->deviceList.push_back(iaxc_audio_device{device.name.c_str(), device.capabilities, device.id});
        if (devices)
            *devices = d->deviceList.empty() ? nullptr : d->deviceList.data();
        if (count)
            *count = int(d->deviceList.size());
        result = d->driver->selectedDevices(input, output, ring);
    }
    d->unlock();
    return result;
}

int IaxClient::audioDevicesSet(int input, int output, int ring)
{
    if (d->initCount == 0)
        return -1;
    d->lock();
    int result = -1;
    if (d->driver) {
        result = d->driver->selectDevices(input, output, ring);
        // Selecting always (re)starts the streams.
        d->audioRunning = result == 0;
    }
    d->unlock();
    return result;
}

double IaxClient::inputLevelGet()
{
    if (d->initCount == 0 || !d->driver)
        return 0;
    return d->driver->inputLevel();
}

double IaxClient::outputLevelGet()
{
    return d->driver ? d->driver->outputLevel() : 0;
}

int IaxClient::inputLevelSet(double level)
{
    return d->driver ? d->driver->setInputLevel(level) : -1;
}

int IaxClient::outputLevelSet(double level)
{
    return d->driver ? d->driver->setOutputLevel(level) : -1;
}

int IaxClient::inputLatency()
{
    return d->driver ? d->driver->inputLatency() : -1;
}

int IaxClient::setInputLatency(int ms)
{
    return d->driver ? d->driver->setInputLatency(ms) : -1;
}

int IaxClient::outputLatency()
{
    return d->driver ? d->driver->outputLatency() : -1;
}

int IaxClient::setOutputLatency(int ms)
{
    return d->driver ? d->driver->setOutputLatency(ms) : -1;
}

int IaxClient::micBoostSet(int enable)
{
    return d->driver ? d->driver->setMicBoost(enable != 0) : -1;
}

int IaxClient::playSound(const SoundRecord& sound, bool ring)
{
    if (d->initCount == 0)
        return -1;
    d->lock();
    int result = -1;
    if (d->driver) {
        result = d->driver->playSound(sound, ring);
        // Playing starts the streams; the processing thread's stop requests end them once
        // the sound is over.
        if (d->driver->isRunning() != 0)
            d->audioRunning = true;
    }
    d->unlock();
    return result;
}

int IaxClient::stopSound(int id)
{
    if (d->initCount == 0)
        return -1;
    d->lock();
    const int result = d->driver ? d->driver->stopSound(id) : -1;
    d->unlock();
    return result;
}

void IaxClient::setFilters(int filters)
{
    d->lock();
    d->filters = filters;
    if (d->encode)
        d->encode->setFilters(filters);
    d->unlock();
}

void IaxClient::setSilenceThreshold(double db)
{
    d->lock();
    d->silenceThreshold = db;
    if (d->encode)
        d->encode->setSilenceThreshold(db);
    d->unlock();
}

void IaxClient::processOnce()
{
    d->lock();
    d->networkEvents();
    d->serviceAudio();
    d->refreshRegistrations();
    d->unlock();
}

// --- the process-wide library ---

namespace {
std::atomic<iaxc_event_callback_t> g_callback {nullptr};
}

void iaxc_set_preferred_source_udp_port(int port) { IaxClient::process().setPreferredSourceUdpPort(port); }
void iaxc_set_event_callback(iaxc_event_callback_t callback)
{
    g_callback = callback;
    IaxClient::process().setEventCallback(callback ? std::function<int(const iaxc_event&)>([](const iaxc_event& e) {
        const iaxc_event_callback_t current = g_callback.load();
        return current ? current(e) : 0;
    })
                                                   : std::function<int(const iaxc_event&)>());
}
void iaxc_set_log_callbacks(iaxc_log_callback_t error, iaxc_log_callback_t info, iaxc_log_callback_t debug)
{
    IaxClient::process().setLogCallbacks(error, info, debug);
}
int iaxc_initialize(int audioType, int maxCalls) { return IaxClient::process().initialize(audioType, maxCalls); }
int iaxc_start_processing_thread() { return IaxClient::process().startProcessingThread(); }
int iaxc_stop_processing_thread() { return IaxClient::process().stopProcessingThread(); }
void iaxc_shutdown() { IaxClient::process().shutdown(); }
void iaxc_millisleep(int ms)
{
    timespec t {ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}
void iaxc_call(const char* dial) { IaxClient::process().call(dial); }
int iaxc_select_call(int callNo) { return IaxClient::process().selectCall(callNo); }
void iaxc_answer_call(int callNo) { IaxClient::process().answerCall(callNo); }
void iaxc_reject_call_number(int callNo) { IaxClient::process().rejectCallNumber(callNo); }
void iaxc_send_busy_on_incoming_call(int callNo) { IaxClient::process().sendBusyOnIncomingCall(callNo); }
int iaxc_blind_transfer_call(int callNo, const char* number) { return IaxClient::process().blindTransferCall(callNo, number); }
void iaxc_dump_call() { IaxClient::process().dumpCall(); }
void iaxc_dump_all_calls() { IaxClient::process().dumpAllCalls(); }
int iaxc_quelch(int callNo, int musicOnHold) { return IaxClient::process().quelch(callNo, musicOnHold); }
int iaxc_unquelch(int callNo) { return IaxClient::process().unquelch(callNo); }
void iaxc_set_callerid(const char* name, const char* number) { IaxClient::process().setCallerId(name, number); }
void iaxc_set_formats(int preferred, int allowed) { IaxClient::process().setFormats(preferred, allowed); }
void iaxc_send_text(const char* text) { IaxClient::process().sendText(text); }
void iaxc_send_url(const char* url, int link) { IaxClient::process().sendUrl(url, link); }
void iaxc_send_dtmf(char digit) { IaxClient::process().sendDtmf(digit); }
int iaxc_get_netstats(int callNo, iaxc_session_stats* stats) { return IaxClient::process().getNetstats(callNo, stats); }
int iaxc_get_link_stats(int callNo, int* roundTripMs, iaxc_netstat* local, iaxc_netstat* remote)
{
    return IaxClient::process().getLinkStats(callNo, roundTripMs, local, remote);
}
int iaxc_register(const char* user, const char* password, const char* host)
{
    return IaxClient::process().registerUser(user, password, host);
}
int iaxc_unregister(int id) { return IaxClient::process().unregisterUser(id); }

void iaxc_set_audio_output(int mode) { IaxClient::process().setAudioOutput(mode); }
int iaxc_audio_devices_get(iaxc_audio_device** devices, int* count, int* input, int* output, int* ring)
{
    return IaxClient::process().audioDevicesGet(devices, count, input, output, ring);
}
int iaxc_audio_devices_set(int input, int output, int ring) { return IaxClient::process().audioDevicesSet(input, output, ring); }
double iaxc_input_level_get() { return IaxClient::process().inputLevelGet(); }
double iaxc_output_level_get() { return IaxClient::process().outputLevelGet(); }
int iaxc_input_level_set(double level) { return IaxClient::process().inputLevelSet(level); }
int iaxc_output_level_set(double level) { return IaxClient::process().outputLevelSet(level); }
int iaxc_get_input_latency() { return IaxClient::process().inputLatency(); }
int iaxc_set_input_latency(int ms) { return IaxClient::process().setInputLatency(ms); }
int iaxc_get_output_latency() { return IaxClient::process().outputLatency(); }
int iaxc_set_output_latency(int ms) { return IaxClient::process().setOutputLatency(ms); }
int iaxc_mic_boost_set(int enable) { return IaxClient::process().micBoostSet(enable); }
int iaxc_play_sound(iaxc_sound* sound, int ring)
{
    if (!sound)
        return -1;
    SoundRecord record;
    if (sound->data && sound->len > 0)
        record.samples.assign(sound->data, sound->data + sound->len);
    record.repeat = sound->repeat;
    const int id = IaxClient::process().playSound(record, ring != 0);
    sound->id = id;
    return id;
}
int iaxc_stop_sound(int id) { return IaxClient::process().stopSound(id); }
void iaxc_set_filters(int filters) { IaxClient::process().setFilters(filters); }
void iaxc_set_silence_threshold(double db) { IaxClient::process().setSilenceThreshold(db); }
