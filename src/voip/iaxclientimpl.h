#pragma once

// The inside of IaxClient, shared by the files that hold its concerns: iaxclient.cpp (life
// cycle, locking and events, the network and the processing thread), iaxclientcalls.cpp (call
// appearances), iaxclientaudio.cpp (devices, sending and playing voice),
// iaxclientregistration.cpp (registrations and host look-ups) and iaxclientapi.cpp (the
// process-wide iaxc_ functions). Only those files include it.

#include "voip/iaxclient.h"

#include "voip/audiodriver.h"
#include "voip/audioencode.h"
#include "voip/iax2engine.h"
#include "voip/iax2jitter.h"
#include "voip/voicelog.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace telarix::voip {

constexpr int kTextSize = IAXC_EVENT_BUFSIZ;
constexpr int kMinOutgoingFrame = 160;
constexpr int64_t kRegistrationRefreshUs = 60'000'000;
constexpr int kFirstRegistrationRefreshS = 300;
constexpr int kRefreshRegistrationS = 60;
constexpr int64_t kPingIntervalUs = 20'000'000;
// The longest the processing thread sleeps with no call, no sound and nothing of the engine or
// the registrations due: anything new that comes from another thread wakes it anyway.
constexpr int kLongestIdleWaitMs = 60'000;
// How often the processing thread asks streams that no call wants to stop while a sound (a ring,
// the hang-up) still holds them.
constexpr int kSoundEndCheckMs = 250;

// Copies with the 256-byte bound every text of a record or an event has.
void copyText(char* to, const std::string& from);
void copyText(char* to, const char* from);

// The number by which the protocol engine's event types are known to the library's users
// (its registration replies carry it, and its messages print it).
int eventNumber(iax2::EventType type);

class UdpTransport : public iax2::Transport
{
public:
    int fd = -1;
    void send(const iax2::Address& to, const std::string& datagram) override;
};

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
    // The device's state as the calls see it, read by the device thread too: whether a call
    // wants its sound now, and whether the user was told of the loss (and so is told of the
    // return). Whether the device fails is the driver's (failing()).
    std::atomic<bool> audioForCall {false};
    std::atomic<bool> toldAudioLost {false};
    // Guards telling the loss or the return: toldAudioLost's change and the event that tells it
    // are one step, so the events come in the order the flag changed (a return told after the
    // loss it ends is posted after it). Held only while posting; the event callback it may run
    // must not wait for the library lock.
    std::mutex audioStateMutex;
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
    // The processing thread, once it runs: a library call from any other thread wakes it, as
    // the call may have made work that is due sooner than its wait.
    std::atomic<std::thread::id> processorId {};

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


    // --- locking and events ---

    void lock();
    void unlock();
    void post(iaxc_event e);

    // One thread at a time hands events to the callback, in the order they were raised; a
    // thread that finds another one delivering leaves its events to that one. Two threads
    // delivering side by side let the processing thread's "answered" overtake the "outgoing"
    // that placing the call raised just before. Events raised inside the callback follow
    // once it returns.
    void drain();
    void deliver(const iaxc_event& e);

    // A user message: the format looked up in the translation table first.
    static QByteArray translatedFormat(const char* format);
    void postMessage(int kind, const std::string& text);
    __attribute__((format(printf, 3, 4))) void message(int kind, const char* format, ...);

    // A user message of a lower layer, which has no arguments.
    void plainMessage(int kind, const char* text) { postMessage(kind, translatedFormat(text).toStdString()); }

    void callStateEvent(int i);
    bool validCall(int i) const { return i >= 0 && i < maxCalls && !calls.empty(); }

    // --- audio ---

    void startAudio();
    // What the device driver reports later (on its own thread, which must not take the library
    // lock): a call hears of a lost device, or one that cannot be opened for it, and then of
    // its return, through audio-state events; a device list found later is announced.
    void deviceNotice(DeviceNotice notice);
    // Posts the loss of the device once until its return.
    void tellAudioLost();
    // Posts the return of the device when its loss was told.
    void tellAudioReturned();
    // No call wants the device's sound any more: nothing more is told of it until one does.
    void endAudioForCall();

    // True when the driver stopped; it refuses (1) while a sound plays, and then stays
    // running until a later pass asks again.
    bool stopAudio();
    void levelsIdle(int& passes);
    void serviceAudio();

    // --- received voice ---

    // The pace of playout is the pace of the sound card, which is real time whatever clock
    // the library's time-outs run on.
    static int64_t playoutNowMs();
    static iaxc_netstat toNetstat(const JitterStats& j);
    iaxc_netstat localStats(const Call& c) const;
    void resetVoice(Call& c);

    // An answered call is pinged now and then; the PONG brings the round trip and the
    // remote's receive figures, reported as a network-statistics event.
    void pingCalls();
    void reportLink(const Call& c);
    void queueVoice(Call& c, const iax2::Event& e);

    // Hands the selected call's due voice to the decoder; a frame that never came is
    // concealed by the codec.
    void playVoice();

    // --- calls ---

    void clearCall(int i);
    void dumpOneCall(int i);
    void answerCall(int i);
    int selectCall(int i);
    void incoming(const iax2::Event& e);
    void urlEvent(int i, const iax2::Event& e);
    void callEvent(int i, const iax2::Event& e);

    // --- registrations ---

    void registrationEvent(Registration& r, const iax2::Event& e);
    int removeRegistration(int id);
    // Host names are looked up on the resolver thread (requestResolve queues, resolveLoop runs).
    void requestResolve(Registration& r);
    void resolveLoop();
    void stopResolver();
    void refreshRegistrations();

    // --- network and the processing thread ---

    void networkEvents();
    void readSocket();
    int openSocket();

    // One byte per captured buffer: the thread moves the audio at once instead of at the end
    // of its idle wait. A full pipe already guarantees a wake-up, so a refused write is fine.
    void wake();
    void processor();
    // How long the processing thread may sleep (under the lock): the short idle wait while
    // received voice waits to be played, else until the engine's, a registration's or a call's
    // next due moment (kSoundEndCheckMs while a sound holds streams no call wants), at most
    // kLongestIdleWaitMs. Captured audio, datagrams and library calls wake it sooner.
    int processorWaitMs();
};

} // namespace telarix::voip
