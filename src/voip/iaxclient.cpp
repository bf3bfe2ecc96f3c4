// The life of an IaxClient: construction, start and shut-down, the library lock and the one
// stream of events, and the processing thread that reads the network and moves audio.
// Calls, audio, registrations and the iaxc_ functions are in iaxclient*.cpp of their own.

#include "voip/iaxclientimpl.h"

#include "voip/audiocontrol.h"
#include "voip/portaudiodriver.h"

#include <QCoreApplication>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

using namespace telarix::voip;

namespace telarix::voip {

// Copies at most kTextSize - 1 bytes and always ends the text with a null byte, so `to` must have
// room for kTextSize bytes. Longer text is cut; bytes after the terminator keep their old values.
void copyText(char* to, const std::string& from)
{
    const size_t n = std::min(from.size(), size_t(kTextSize - 1));
    memcpy(to, from.data(), n);
    to[n] = '\0';
}

void copyText(char* to, const char* from)
{
    // A null pointer is copied as an empty string, so the target is terminated in that case too.
    copyText(to, std::string(from ? from : ""));
}

// The numbers are spelled out so that they do not depend on the order of the engine's enum. The
// switch has no default, which lets the compiler warn when an event type is added; until it has a
// case, such a type gives -1.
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

void UdpTransport::send(const iax2::Address& to, const std::string& datagram)
{
    // Without a socket the datagram is dropped silently. The address holds host byte order, hence
    // the conversions below.
    if (fd < 0)
        return;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(to.port);
    sa.sin_addr.s_addr = htonl(to.ipv4);
    (void)::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

} // namespace telarix::voip

// Takes the library lock and then marks it held. While the mark is set, post() parks events in
// `pending`, whichever thread they come from, until unlock() lets them out.
void IaxClient::Impl::lock()
{
    mutex.lock();
    locked = true;
}

// Moving the parked events and clearing the mark happen under one hold of queueMutex. An event
// posted at the same moment therefore either joins `pending` before the move or follows the moved
// ones in `outbox`; none is stranded. The mutex is released before drain(), so that a callback can
// take the library lock again.
void IaxClient::Impl::unlock()
{
    {
        std::lock_guard<std::mutex> q(queueMutex);
        outbox.insert(outbox.end(), pending.begin(), pending.end());
        pending.clear();
        locked = false;
    }
    mutex.unlock();
    drain();
    // Another thread's change may have made something due sooner, so the sleeping processor has to
    // work out its wait afresh. The processor itself is excluded: it unlocks just before each
    // poll, and its own wake byte would end every sleep at once.
    if (std::this_thread::get_id() != processorId.load())
        wake();
}

void IaxClient::Impl::post(iaxc_event e)
{
    if (e.type == 0) {
        fprintf(stderr, "Error: something posted to us an invalid event\n");
        return;
    }
    {
        std::lock_guard<std::mutex> q(queueMutex);
        e.next = nullptr;
        if (locked) {
            // No drain() here: the unlock() that ends this hold of the lock delivers the event.
            pending.push_back(e);
            return;
        }
        outbox.push_back(e);
    }
    drain();
}

// Delivers queued events one at a time and in order. `delivering` admits a single thread: a second
// one, or a callback that posts from inside this loop, returns at once and leaves its event to the
// loop already running. A return from post() thus does not prove that the event was delivered.
void IaxClient::Impl::drain()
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
            // The flag is cleared under the same hold of the mutex that found the queue empty. An
            // event added afterwards finds it false, and its poster drains the queue; with two
            // separate holds an event could be left lying.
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

// The callback is copied and then run without callbackMutex, so it may replace itself. A positive
// result means the event was dealt with; otherwise a text event goes to stderr.
void IaxClient::Impl::deliver(const iaxc_event& e)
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
            // A failure counts as not handled, so the text is still printed below.
            result = 0;
        }
        if (result > 0)
            return;
    }
    if (e.type == IAXC_EVENT_TEXT)
        fprintf(stderr, "%s\n", e.ev.text.message);
}

// A translation must keep the conversions of the source text in the same order, because message()
// applies the caller's arguments to whichever format is returned.
QByteArray IaxClient::Impl::translatedFormat(const char* format)
{
    const QString translated = QCoreApplication::translate("TranslatableStrings", format);
    QByteArray local = translated.toLocal8Bit();
    // Characters the local encoding lacks do not survive the way there and back. The untranslated
    // text is used then.
    if (QString::fromLocal8Bit(local) != translated)
        local = QByteArray(format);
    return local;
}

void IaxClient::Impl::postMessage(int kind, const std::string& text)
{
    iaxc_event e {};
    e.type = IAXC_EVENT_TEXT;
    e.ev.text.type = kind;
    // -1 marks a message that belongs to no call.
    e.ev.text.callNo = -1;
    copyText(e.ev.text.message, text);
    post(e);
}

void IaxClient::Impl::message(int kind, const char* format, ...)
{
    const QByteArray local = translatedFormat(format);
    va_list args;
    va_start(args, format);
    char buffer[kTextSize];
    vsnprintf(buffer, sizeof buffer, local.constData(), args);
    va_end(args);
    postMessage(kind, buffer);
}

// Posts a copy of the call's state as it is now; later changes do not reach an event already
// queued. The index is not checked, so the caller must pass a valid one.
void IaxClient::Impl::callStateEvent(int i)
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

// One pass over the network side, run with the library lock held. Datagrams already received reach
// the engine before its deadlines are looked at, then the events that came of both are handed out:
// to the call with that session, else to the registration with it, else to the switch below.
void IaxClient::Impl::networkEvents()
{
    if (!engine)
        return;
    readSocket();
    // The clock counts microseconds and the engine milliseconds.
    if (const std::optional<int64_t> due = engine->nextDeadline(); due && *due <= nowUs() / 1000)
        engine->poll();
    while (std::optional<iax2::Event> e = engine->nextEvent()) {
        bool handled = false;
        for (int i = 0; i < maxCalls && !handled; ++i) {
            // Session 0 means no session, so an unused call must not match an event that carries
            // 0.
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

void IaxClient::Impl::readSocket()
{
    if (transport.fd < 0)
        return;
    // The bound keeps a flood of datagrams from holding the library lock without end. What is left
    // stays in the kernel's buffer and makes the next poll return at once.
    for (int n = 0; n < 1000; ++n) {
        uint8_t buffer[4096];
        sockaddr_in from {};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(transport.fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Usually this just means that nothing is left to read, since the call does not block.
        if (got < 0)
            return;
        if (from.sin_family != AF_INET)
            continue;
        engine->receive(iax2::Address{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}, buffer, size_t(got));
    }
}

// Returns the port actually bound, or the negated errno on failure. transport.fd is set only on
// success.
int IaxClient::Impl::openSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -errno;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // A positive port is the user's own; 0 asks for the standard IAX2 port; a negative one for
    // any free port, so the kernel chooses.
    const int wanted = preferredPort > 0 ? preferredPort : preferredPort == 0 ? int(iax2::kDefaultPort) : 0;
    sa.sin_port = htons(uint16_t(wanted));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        // The wanted port could not be bound, for example because another program has it, so any
        // free port is taken instead. The result may thus differ from the preferred port.
        sa.sin_port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return -error;
        }
    }
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    transport.fd = fd;
    // getsockname() has put the real port into `sa`, which matters when the kernel chose it.
    return ntohs(sa.sin_port);
}

void IaxClient::Impl::wake()
{
    // The write end does not block. If the pipe is full the byte is lost without harm, as the
    // bytes already in it wake the thread.
    if (pipeWrite >= 0) {
        const char byte = 1;
        (void)!::write(pipeWrite, &byte, 1);
    }
}

// Finds how long the processor may sleep: the time to the earliest thing due, with
// kLongestIdleWaitMs as the ceiling. The lock must be held, since calls and registrations are
// read. Engine deadlines are in milliseconds and the others in microseconds, so the sum is done in
// microseconds. With 1 µs left the result is 1 ms, where plain division would give 0 and a busy
// loop; 1500 µs gives 2 ms, and anything overdue gives 0.
int IaxClient::Impl::processorWaitMs()
{
    const int shortWait = idleWaitMs.load();
    if (!engine)
        return shortWait;
    // Received voice waiting for its moment to play keeps the short pace; captured voice wakes
    // the thread itself (wake()), and frames from the peer come through the socket.
    if (validCall(selected) && calls[size_t(selected)].jitter && calls[size_t(selected)].jitter->size() > 0)
        return shortWait;
    const int64_t nowMicros = nowUs();
    int64_t waitUs = int64_t(kLongestIdleWaitMs) * 1000;
    // Streams that no call wants any more stop once their sound is over, which nothing announces.
    if (audioRunning && !audioForCall)
        waitUs = int64_t(kSoundEndCheckMs) * 1000;
    if (const std::optional<int64_t> due = engine->nextDeadline())
        waitUs = std::min(waitUs, *due * 1000 - nowMicros);
    for (const Registration& r : registrations)
        waitUs = std::min(waitUs, r.lastRequestUs + r.refreshUs + 1 - nowMicros);
    // A nextPingUs of 0 means that no ping is planned, so it must not count as overdue.
    for (const Call& c : calls)
        if (c.session && c.nextPingUs > 0)
            waitUs = std::min(waitUs, c.nextPingUs - nowMicros);
    // Rounded up, so that the work is due when the wait ends.
    return int(std::clamp<int64_t>((waitUs + 999) / 1000, 0, kLongestIdleWaitMs));
}

void IaxClient::Impl::processor()
{
    // Set before the first unlock(), which compares against it.
    processorId = std::this_thread::get_id();
    while (initCount > 0 && transport.fd >= 0) {
        pollfd fds[2] = {{transport.fd, POLLIN, 0}, {pipeRead, POLLIN, 0}};
        lock();
        // The lock is not held during the poll, so other threads can work meanwhile. If one of
        // them changes something between unlock() and poll(), its wake byte is already in the pipe
        // and the poll returns at once.
        const int waitMs = processorWaitMs();
        unlock();
        const int ready = ::poll(fds, pipeRead >= 0 ? 2 : 1, waitMs);
        // A poll interrupted by a signal goes on as an ordinary pass; any other error ends the
        // thread.
        if (ready < 0 && errno != EINTR)
            return;
        if (pipeRead >= 0 && (fds[1].revents & POLLIN)) {
            char byte;
            // One byte is read per round, so several wake-ups give several rounds. Each of them
            // serves audio only; the next round computes the wait again, and overdue network work
            // then shows up as a wait of 0.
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
        // A refresh that is due makes the wait 0, so it is done in the first round in which
        // neither the socket nor the pipe has anything.
        if (ready == 0)
            refreshRegistrations();
        unlock();
    }
}

IaxClient::IaxClient(std::function<int64_t()> nowUs, std::function<std::unique_ptr<AudioDriver>(int)> makeDriver)
    : d(std::make_unique<Impl>())
{
    if (!nowUs) {
        // A steady clock, so setting the system time does not shift deadlines.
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

// The order matters. The thread is joined first, since it uses all the rest; each shutdown()
// undoes one initialize(), hence the loop; the pipe is closed last, because the audio driver's
// input notice writes to it until the driver is gone.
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

// Releasing the lock here also wakes a running processing thread, as any unlock() from another
// thread does.
int IaxClient::nextWaitMs()
{
    d->lock();
    const int wait = d->processorWaitMs();
    d->unlock();
    return wait;
}

void IaxClient::wakeProcessing()
{
    d->wake();
}

// openSocket() reads this, so set it before the initialize() that opens the socket.
void IaxClient::setPreferredSourceUdpPort(int port)
{
    d->preferredPort = port;
}

int IaxClient::boundPort() const
{
    return d->transport.fd >= 0 ? d->port : -1;
}

// A delivery that has already copied the old callback may still run it after this returns, so what
// the old one uses must outlive that.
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

// Calls are counted. The first does the work; later ones only raise the count, clear the selection
// and return 0 with their arguments ignored. Each successful call needs its own shutdown().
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
        d->driver = std::make_unique<AudioControl>(std::make_unique<PortAudioDriver>());
    // Before initialisation: the device driver starts its streams there.
    if (d->driver) {
        // The driver's callbacks hold a plain pointer to the Impl, which works because shutdown()
        // destroys the driver first. wake() takes no lock, so an audio callback can use it without
        // waiting.
        d->driver->setInputNotify([impl = d.get()](size_t) { impl->wake(); });
        d->driver->setLog(&d->voiceLog);
        d->driver->setFatalMessage([impl = d.get()](const char* text) { impl->plainMessage(IAXC_TEXT_TYPE_FATALERROR, text); });
        d->driver->setDeviceNotice([impl = d.get()](DeviceNotice notice) { impl->deviceNotice(notice); });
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
    // Every first start sets the formats again, so a choice made before it does not last.
    d->allowedFormats = IAXC_FORMAT_GSM | IAXC_FORMAT_ULAW | IAXC_FORMAT_ALAW | IAXC_FORMAT_SPEEX;
    d->preferredFormat = IAXC_FORMAT_SPEEX;
    if (!d->engine) {
        const int port = d->openSocket();
        // A negative `port` is the negated errno, and that is the number the message shows.
        // Everything made so far is undone and the count goes back to 0, so a later initialize()
        // starts afresh.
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
    // There is at least one call, even when the caller asks for 0 or fewer.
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

// Call initialize() first: without a socket the loop in processor() ends at once. A thread that
// has ended stays joinable until stopProcessingThread() is called, and until then a new start
// returns 0 without starting anything.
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

// Must not be called from the processing thread, and so not from an event callback that runs on
// it, because a thread cannot join itself.
int IaxClient::stopProcessingThread()
{
    if (d->thread.joinable()) {
        // Set before the byte is written: the processor looks at the flag only after reading from
        // the pipe. The value of the byte does not matter.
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
    // Only the last user tears the library down: a count of 3 becomes 2 and nothing else happens,
    // and an extra call at 0 leaves it at 0.
    if (d->initCount != 1) {
        d->initCount = std::max(0, d->initCount - 1);
        return;
    }
    // Calls are ended while the engine and the socket are still there, and before this function
    // takes the mutex itself.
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
    // The engine goes before the socket it sends through. Session numbers mean nothing without it,
    // which is why the registrations' are cleared below.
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

// Unlike the thread's loop, this neither waits nor needs a quiet round before it looks at the
// registrations.
void IaxClient::processOnce()
{
    d->lock();
    d->networkEvents();
    d->serviceAudio();
    d->refreshRegistrations();
    d->unlock();
}
