#pragma once

// Mixer of the audio path: microphone and speaker volume as a fraction 0 to 1, and the choice
// of the microphone's input source. The rules (a volume above 0.05 unmutes the side, a muted
// side reads as 0.0, channels 0 to 2 are looked at) live here; the device access is behind
// MixerBackend so that a system without a mixer control simply has no mixer.
//
// Threads: a mixer is used under the audio driver's lock only.

#include <memory>
#include <string>
#include <vector>

namespace telarix::voip {

class MixerBackend
{
public:
    enum class Side { Input, Output };

    virtual ~MixerBackend() = default;
    // Each getter answers false when the channel has no such control.
    virtual bool volume(Side side, int channel, float& value) = 0;
    virtual bool setVolume(Side side, int channel, float value) = 0;
    virtual bool muted(Side side, int channel, bool& value) = 0;
    virtual bool setMuted(Side side, int channel, bool value) = 0;
    virtual std::vector<std::string> inputSources() = 0;
    virtual bool selectInputSource(int index) = 0;
};

class Mixer
{
public:
    // Takes the backend; null gives null.
    static std::unique_ptr<Mixer> create(std::unique_ptr<MixerBackend> backend);

    int countInputSources() const { return int(m_sources.size()); }
    // The empty text for an index at or beyond the count.
    std::string inputSourceName(int index) const;
    void selectInputSource(int index);

    float inputVolume() { return volume(MixerBackend::Side::Input); }
    void setInputVolume(float value) { setVolume(MixerBackend::Side::Input, value); }
    float outputVolume() { return volume(MixerBackend::Side::Output); }
    void setOutputVolume(float value) { setVolume(MixerBackend::Side::Output, value); }

private:
    explicit Mixer(std::unique_ptr<MixerBackend> backend);
    float volume(MixerBackend::Side side);
    void setVolume(MixerBackend::Side side, float value);

    std::unique_ptr<MixerBackend> m_backend;
    std::vector<std::string> m_sources;
};

// A backend on the ALSA simple mixer of the card that holds the named ALSA device ("hw:1",
// "default", ...): "Capture"/"Mic" for the input side, "Master"/"PCM"/"Speaker" for the
// output side, and the capture source enumeration where one exists. Null when the card has
// none of these controls.
std::unique_ptr<MixerBackend> openAlsaMixer(const std::string& card);

} // namespace telarix::voip
