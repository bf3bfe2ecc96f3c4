#pragma once

// The audio driver record of the voice library: the operations through which the library
// reaches the sound hardware. Operations a driver does not offer answer -1 (the level
// getters -1.0), as an absent entry does.
//
// Threads: the library calls these from its processing thread or under its library lock. A
// driver whose operations may block on a device sits behind AudioControl (audiocontrol.h), which
// runs them on a thread of its own and answers the library at once.

#include "voip/sound.h"
#include "voip/voicelog.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace telarix::voip {

struct AudioDevice
{
    enum Capability : int {
        Input = 1,
        Output = 2,
        Ring = 4,
        DefaultInput = 8,
        DefaultOutput = 16,
        DefaultRing = 32,
    };
    std::string name;
    int capabilities = 0;
    int id = 0;
};

// What AudioControl tells of the device: the running streams stopped by themselves, they run
// again, streams the library asked for could not be opened, or the device list changed (a
// device appeared where there was none).
enum class DeviceNotice { Lost, Restored, StartFailed, DevicesChanged };

class AudioDriver
{
public:
    virtual ~AudioDriver() = default;

    virtual int initialize(int rate) = 0;
    virtual int destroy() = 0;
    virtual int selectDevices(int input, int output, int ring) = 0;
    virtual int selectedDevices(int* input, int* output, int* ring) = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    // Takes decoded samples for the speaker; returns the samples taken.
    virtual int output(const int16_t* samples, int count) = 0;
    // Captured samples: exactly `count`, or count := 0.
    virtual int input(int16_t* buffer, int& count) = 0;
    virtual int playSound(const SoundRecord& sound, bool ring) = 0;
    virtual int stopSound(int id) = 0;
    virtual const std::vector<AudioDevice>& devices() { return m_devices; }
    // Called on the capturing thread after each captured buffer with the bytes now waiting
    // for input(); the library wakes its processing thread with it. Set before start.
    virtual void setInputNotify(std::function<void(size_t readableBytes)> notify) { (void)notify; }
    // Where the driver's info and debug lines go (may be null; it outlives the driver).
    virtual void setLog(const VoiceLog* log) { m_log = log; }
    // Receives the driver's fatal-error user message (the message's format, no arguments).
    virtual void setFatalMessage(std::function<void(const char*)> fatal) { (void)fatal; }

    virtual int inputLatency() { return -1; }
    virtual int setInputLatency(int ms) { (void)ms; return -1; }
    virtual int outputLatency() { return -1; }
    virtual int setOutputLatency(int ms) { (void)ms; return -1; }
    virtual int isRunning() { return -1; }
    virtual double inputLevel() { return -1; }
    virtual double outputLevel() { return -1; }
    virtual int setInputLevel(double level) { (void)level; return -1; }
    virtual int setOutputLevel(double level) { (void)level; return -1; }
    virtual int micBoost() { return -1; }
    virtual int setMicBoost(bool enable) { (void)enable; return -1; }

    // Receives what happens to the device later, on another thread (AudioControl only).
    virtual void setDeviceNotice(std::function<void(DeviceNotice)> notice) { (void)notice; }

    // What AudioControl needs of a device driver besides the operations above.
    // Readies the driver and its device list without starting streams (initialize does both).
    virtual int prepare(int rate) { return initialize(rate); }
    // Adds a sound to the ones playing without starting the streams; its id, as playSound.
    virtual int addSound(const SoundRecord& sound, bool ring) { return playSound(sound, ring); }
    virtual bool soundsPlaying() { return false; }
    // Whether the device failed for what wants it now (AudioControl only; see there).
    virtual bool failing() { return false; }
    // Buffers the running streams' callbacks have passed so far: the watchdog's sign of life
    // (-1: the driver does not count them, and is not watched for them).
    virtual int64_t streamPasses() const { return -1; }
    // A stream that should run has ended by itself (an error of the device).
    virtual bool streamStopped() { return false; }
    // Takes the running streams out of the driver, which is stopped at once, and returns what
    // closes them (may block; any thread), or nothing when none ran.
    virtual std::function<void()> releaseStreams()
    {
        stop();
        return {};
    }

protected:
    std::vector<AudioDevice> m_devices;
    const VoiceLog* m_log = nullptr;
};

// Audio type 2: no sound hardware. Input gives what was fed to it (nothing in the product),
// output goes to a file when one is set (none in the product), else nowhere; sounds are
// accepted and not played.
class FileAudioDriver : public AudioDriver
{
public:
    // Only 8000 Hz.
    int initialize(int rate) override { return rate == 8000 ? 0 : -1; }
    int destroy() override { m_file.reset(); return 0; }
    int selectDevices(int, int, int) override { return 0; }
    int selectedDevices(int* input, int* output, int* ring) override
    {
        for (int* p : {input, output, ring})
            if (p)
                *p = 0;
        return 0;
    }
    int start() override { return 0; }
    int stop() override { return 0; }
    int output(const int16_t* samples, int count) override
    {
        if (m_file && count > 0)
            m_file->write(reinterpret_cast<const char*>(samples), qint64(count) * 2);
        return 0;
    }
    int input(int16_t* buffer, int& count) override
    {
        std::lock_guard<std::mutex> guard(m_inputLock);
        if (count <= 0 || m_captured.size() < size_t(count)) {
            count = 0;
            return 0;
        }
        std::copy_n(m_captured.begin(), count, buffer);
        m_captured.erase(m_captured.begin(), m_captured.begin() + count);
        return 0;
    }
    void setInputNotify(std::function<void(size_t)> notify) override { m_notify = std::move(notify); }
    int playSound(const SoundRecord&, bool) override { return 0; }
    int stopSound(int) override { return 0; }

    // Raw 16-bit output written from now on (appended); false when it cannot be opened.
    bool setOutputFile(const QString& path)
    {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        m_file = std::move(file);
        return true;
    }

    // Samples captured as a sound card's callback captures a buffer: queued for input() and
    // announced to the input notification. Any thread.
    void feedInput(const int16_t* samples, int count)
    {
        size_t readable = 0;
        {
            std::lock_guard<std::mutex> guard(m_inputLock);
            m_captured.insert(m_captured.end(), samples, samples + std::max(count, 0));
            readable = m_captured.size() * 2;
        }
        if (m_notify)
            m_notify(readable);
    }

private:
    std::unique_ptr<QFile> m_file;
    std::mutex m_inputLock;
    std::deque<int16_t> m_captured;
    std::function<void(size_t)> m_notify;
};

} // namespace telarix::voip
