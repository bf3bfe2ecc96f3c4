// IaxClient's audio: the driver's devices, levels, latencies and sounds, the selected call's
// captured voice on its way out, and received voice through the jitter buffer to the speaker.

#include "voip/iaxclientimpl.h"

#include "voip/sound.h"

#include <chrono>
#include <iterator>

using namespace telarix::voip;

void IaxClient::Impl::startAudio()
{
    if (!driver)
        return;
    // Whether the device fails is the driver's to say (failing()): a flag of the library's own,
    // cleared here, disagreed with the device thread whenever the streams were still wanted
    // and the start was no new request for it, and the call was never told.
    if (driver->start() < 0)
        message(IAXC_TEXT_TYPE_ERROR, "Can't start audio");
    else
        audioRunning = true;
}

void IaxClient::Impl::tellAudioLost()
{
    std::lock_guard<std::mutex> guard(audioStateMutex);
    if (toldAudioLost.exchange(true))
        return;
    iaxc_event e {};
    e.type = IAXC_EVENT_AUDIO_STATE;
    e.ev.audio.lost = 1;
    post(e);
}

void IaxClient::Impl::tellAudioReturned()
{
    std::lock_guard<std::mutex> guard(audioStateMutex);
    if (!toldAudioLost.exchange(false))
        return;
    iaxc_event e {};
    e.type = IAXC_EVENT_AUDIO_STATE;
    e.ev.audio.lost = 0;
    post(e);
}

// The device thread: takes no library lock (destroy waits for this under it).
void IaxClient::Impl::deviceNotice(DeviceNotice notice)
{
    switch (notice) {
    case DeviceNotice::StartFailed:
    case DeviceNotice::Lost:
        VOICE_LOG(&voiceLog, info, notice == DeviceNotice::Lost ? "the sound device stopped" : "Can't start audio");
        // The user hears of it for a call; sounds without one (a ring, an effect) are lost quietly.
        if (audioForCall)
            tellAudioLost();
        break;
    case DeviceNotice::DevicesChanged: {
        iaxc_event e {};
        e.type = IAXC_EVENT_AUDIO_DEVICES;
        post(e);
        break;
    }
    case DeviceNotice::Restored:
        tellAudioReturned();
        break;
    }
}

void IaxClient::Impl::endAudioForCall()
{
    if (audioForCall.exchange(false))
        toldAudioLost = false;
}

bool IaxClient::Impl::stopAudio()
{
    if (!driver || !audioRunning)
        return false;
    if (driver->stop() != 0)
        return false;
    audioRunning = false;
    return true;
}

void IaxClient::Impl::levelsIdle(int& passes)
{
    if (passes++ % 50 == 0) {
        iaxc_event e {};
        e.type = IAXC_EVENT_LEVELS;
        e.ev.levels.input = -99;
        e.ev.levels.output = -99;
        post(e);
    }
}

void IaxClient::Impl::serviceAudio()
{
    if (selected < 0) {
        endAudioForCall();
        levelsIdle(idlePasses);
        if (stopAudio()) {
            // The device's state is told again to the next call that wants it.
            toldAudioLost = false;
            VOICE_LOG(&voiceLog, debug, "No selected call, so stopped");
        }
        return;
    }
    if (!validCall(selected))
        return;
    Call& c = calls[size_t(selected)];
    if (c.state & (IAXC_CALL_STATE_OUTGOING | IAXC_CALL_STATE_COMPLETE)) {
        // The device thread's own word on whether the streams are wanted, not only this side's
        // flag: a sound's end or a hang-up sound racing a stop may have let them go while the
        // flag still says running, and the call would stay silent for good.
        if (!audioRunning || (driver && driver->isRunning() == 0))
            startAudio();
        audioForCall = true;
        // A device that already failed for a sound before the call (its ring) is the call's too.
        // Its return may come between the reading and the telling, find no loss told and be
        // dropped: a device that no longer fails once the loss is told has its return told here.
        if (driver && driver->failing()) {
            tellAudioLost();
            if (!driver->failing())
                tellAudioReturned();
        }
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
    endAudioForCall();
    levelsIdle(strangePasses);
    if (c.state == 0 && audioRunning && stopAudio())
        VOICE_LOG(&voiceLog, debug, "strange call[%d] state 0x%08X, so stopped", selected, c.state);
}

int64_t IaxClient::Impl::playoutNowMs()
{
    return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

iaxc_netstat IaxClient::Impl::toNetstat(const JitterStats& j)
{
    return iaxc_netstat{j.jitter, j.lossPercent, j.lossCount, j.packets, j.delay, j.dropped, j.outOfOrder};
}

iaxc_netstat IaxClient::Impl::localStats(const Call& c) const
{
    return c.jitter ? toNetstat(c.jitter->stats()) : toNetstat(JitterStats{});
}

void IaxClient::Impl::resetVoice(Call& c)
{
    c.jitter.reset();
    c.lastVoiceTs.reset();
    c.roundTripMs = 0;
    c.remoteStats = iaxc_netstat{0, 0, 0, 1, 0, 0, 0};
    c.nextPingUs = 0;
}

void IaxClient::Impl::pingCalls()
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

void IaxClient::Impl::reportLink(const Call& c)
{
    if (!c.session || !c.jitter)
        return;
    const JitterStats j = c.jitter->stats();
    engine->setLinkReport(c.session, iax2::LinkReport{j.jitter, j.lossPercent, j.lossCount, j.packets, j.delay,
                                                      j.dropped, j.outOfOrder});
}

void IaxClient::Impl::queueVoice(Call& c, const iax2::Event& e)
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

void IaxClient::Impl::playVoice()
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
