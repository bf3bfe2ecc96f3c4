#pragma once

// The audio driver record of the voice library: the operations through which the library
// reaches the sound hardware. Operations a driver does not offer answer -1 (the level
// getters -1.0), as an absent entry does.
//
// Threads: the library calls these from its processing thread or under its library lock.

#include "voip/sound.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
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

protected:
    std::vector<AudioDevice> m_devices;
};

// Audio type 2: no sound hardware. Input gives nothing; output goes to a file when one is
// set (none in the product), else nowhere; sounds are accepted and not played.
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
    int input(int16_t*, int& count) override
    {
        count = 0;
        return 0;
    }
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

private:
    std::unique_ptr<QFile> m_file;
};

} // namespace telarix::voip
