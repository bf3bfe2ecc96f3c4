#pragma once

// A mixer back end without hardware for the voice tests: two device sides of three channels,
// each with a volume and a mute switch, and a list of input sources. The state is shared, so
// a test can look at it after the mixer took the back end.

#include "voip/mixer.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace telarix::voip::test {

struct FakeMixerState
{
    using Side = MixerBackend::Side;
    struct Channel { float volume = 0.3f; bool muted = false; bool present = true; };

    std::map<Side, std::array<Channel, 3>> sides{{Side::Input, {}}, {Side::Output, {}}};
    std::vector<std::string> sources{"Line", "Microphone", "Internal microphone"};
    // The last source made current (-1: none), and every choice in order.
    int selected = -1;
    std::vector<int> selections;

    void setAll(Side side, float volume, bool muted = false)
    {
        for (Channel& c : sides[side]) {
            c.volume = volume;
            c.muted = muted;
        }
    }
};

class FakeMixerBackend : public MixerBackend
{
public:
    explicit FakeMixerBackend(std::shared_ptr<FakeMixerState> state = std::make_shared<FakeMixerState>())
        : m_state(std::move(state))
    {
    }
    const std::shared_ptr<FakeMixerState>& state() const { return m_state; }

    bool volume(Side side, int channel, float& value) override
    {
        const FakeMixerState::Channel& c = m_state->sides[side][size_t(channel)];
        value = c.volume;
        return c.present;
    }
    bool setVolume(Side side, int channel, float value) override
    {
        m_state->sides[side][size_t(channel)].volume = value;
        return true;
    }
    bool muted(Side side, int channel, bool& value) override
    {
        const FakeMixerState::Channel& c = m_state->sides[side][size_t(channel)];
        value = c.muted;
        return c.present;
    }
    bool setMuted(Side side, int channel, bool value) override
    {
        m_state->sides[side][size_t(channel)].muted = value;
        return true;
    }
    std::vector<std::string> inputSources() override { return m_state->sources; }
    bool selectInputSource(int index) override
    {
        m_state->selected = index;
        m_state->selections.push_back(index);
        return true;
    }

private:
    std::shared_ptr<FakeMixerState> m_state;
};

} // namespace telarix::voip::test
