/*
 * Reads and sets a sound card's capture and playback levels as fractions from 0 to 1, and lists
 * and selects its input source. Mixer combines the channels of a side and checks indexes, while
 * the ALSA backend translates each request into simple mixer element calls. openAlsaMixer opens
 * the card, and the backend it returns goes to Mixer::create, which takes ownership.
 */
#include "voip/mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace telarix::voip {

namespace {
// The channels whose volume and mute are read and set.
constexpr int kChannels = 3;
// Volumes up to this leave a muted side muted, so a nearly closed fader does not open it.
constexpr float kUnmuteThreshold = 0.05f;
} // namespace

// A null backend gives a null mixer, so the result of a failed openAlsaMixer can be passed
// straight in and the constructor may use its backend unchecked.
std::unique_ptr<Mixer> Mixer::create(std::unique_ptr<MixerBackend> backend)
{
    if (!backend)
        return nullptr;
    return std::unique_ptr<Mixer>(new Mixer(std::move(backend)));
}

// The source names are read once; selectInputSource and inputSourceName check their indexes
// against this list.
Mixer::Mixer(std::unique_ptr<MixerBackend> backend) : m_backend(std::move(backend))
{
    m_sources = m_backend->inputSources();
}

std::string Mixer::inputSourceName(int index) const
{
    if (index < 0 || index >= countInputSources())
        return {};
    return m_sources[size_t(index)];
}

// An index outside the list is ignored. The check has to be here because the ALSA backend casts
// the index to unsigned without looking at it.
void Mixer::selectInputSource(int index)
{
    if (index >= 0 && index < countInputSources())
        m_backend->selectInputSource(index);
}

// The loudest channel stands for the side, but a single muted channel makes the whole side read 0.
// Channels at 0.4 and 0.7 with the third absent give 0.7, or 0 if either is muted. Channels that
// cannot be read are skipped.
float Mixer::volume(MixerBackend::Side side)
{
    float largest = 0.0f;
    bool anyMuted = false;
    for (int channel = 0; channel < kChannels; ++channel) {
        float value = 0.0f;
        if (m_backend->volume(side, channel, value))
            largest = std::max(largest, value);
        bool muted = false;
        if (m_backend->muted(side, channel, muted) && muted)
            anyMuted = true;
    }
    return anyMuted ? 0.0f : largest;
}

// Writes the same value to each channel and ignores failures, since a card may lack some of them.
// At 0.03 the level is written but a muted side stays muted and still reads 0; at 0.5 it is opened
// too.
void Mixer::setVolume(MixerBackend::Side side, float value)
{
    for (int channel = 0; channel < kChannels; ++channel) {
        m_backend->setVolume(side, channel, value);
        // Unmuting after the level is set opens the channel at the new volume instead of briefly
        // at the old one.
        if (value > kUnmuteThreshold)
            m_backend->setMuted(side, channel, false);
    }
}

namespace {

// The element pointers belong to m_mixer: they are not freed separately and are valid only until
// it is closed.
class AlsaMixerBackend : public MixerBackend
{
public:
    ~AlsaMixerBackend() override
    {
        if (m_mixer)
            snd_mixer_close(m_mixer);
    }

    // Succeeds when at least one side has a usable volume element. Meant to be called once per
    // object, because it overwrites m_mixer.
    bool open(const std::string& card)
    {
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            // Keeps the destructor from closing a handle that was never opened.
            m_mixer = nullptr;
            return false;
        }
        // The order matters: elements can be found only after the card is attached, the element
        // class registered and the contents loaded. On failure the handle stays set and the
        // destructor closes it.
        if (snd_mixer_attach(m_mixer, card.c_str()) < 0 || snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0
            || snd_mixer_load(m_mixer) < 0)
            return false;
        // Names are tried from left to right, and the first with a volume in the wanted direction
        // wins.
        m_input = find({"Capture", "Mic"}, true);
        m_output = find({"Master", "PCM", "Speaker"}, false);
        // The first capture enumeration serves as the source selector. Without one m_source stays
        // null and the source list is empty.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e)) {
            if (snd_mixer_selem_is_enum_capture(e)) {
                m_source = e;
                break;
            }
        }
        return m_input || m_output;
    }

    // Writes value only on success. A raw range of -10 to 30 with a current level of 10 gives 20 /
    // 40 = 0.5.
    bool volume(Side side, int channel, float& value) override
    {
        snd_mixer_elem_t* e = element(side);
        // The channel number is used directly as ALSA's channel id: 0 is front left, 1 front
        // right, 2 rear left. A channel that the element lacks makes the call return false.
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(channel);
        long low = 0, high = 0, current = 0;
        if (!e)
            return false;
        if (side == Side::Input) {
            if (!snd_mixer_selem_has_capture_channel(e, ch) || snd_mixer_selem_get_capture_volume_range(e, &low, &high) < 0
                || snd_mixer_selem_get_capture_volume(e, ch, &current) < 0)
                return false;
        } else {
            if (!snd_mixer_selem_has_playback_channel(e, ch) || snd_mixer_selem_get_playback_volume_range(e, &low, &high) < 0
                || snd_mixer_selem_get_playback_volume(e, ch, &current) < 0)
                return false;
        }
        // A range without width gives 0 instead of a division by zero.
        value = high > low ? float(current - low) / float(high - low) : 0.0f;
        return true;
    }

    bool setVolume(Side side, int channel, float value) override
    {
        snd_mixer_elem_t* e = element(side);
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(channel);
        long low = 0, high = 0;
        if (!e)
            return false;
        if (side == Side::Input) {
            if (!snd_mixer_selem_has_capture_channel(e, ch) || snd_mixer_selem_get_capture_volume_range(e, &low, &high) < 0)
                return false;
            // The reverse of volume(), where adding 0.5 rounds to the nearest step: 0.5 on a range
            // of 0 to 31 is 15.5 and becomes 16. The value is not clamped here.
            return snd_mixer_selem_set_capture_volume(e, ch, low + long(value * float(high - low) + 0.5f)) >= 0;
        }
        if (!snd_mixer_selem_has_playback_channel(e, ch) || snd_mixer_selem_get_playback_volume_range(e, &low, &high) < 0)
            return false;
        return snd_mixer_selem_set_playback_volume(e, ch, low + long(value * float(high - low) + 0.5f)) >= 0;
    }

    // ALSA's switch is "on" when the side is live, so mute is its negation.
    bool muted(Side side, int channel, bool& value) override
    {
        snd_mixer_elem_t* e = element(side);
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(channel);
        int on = 1;
        if (!e)
            return false;
        // An element without a switch returns false and leaves value alone, so Mixer::volume
        // treats it as not muted.
        if (side == Side::Input) {
            if (!snd_mixer_selem_has_capture_switch(e) || !snd_mixer_selem_has_capture_channel(e, ch)
                || snd_mixer_selem_get_capture_switch(e, ch, &on) < 0)
                return false;
        } else {
            if (!snd_mixer_selem_has_playback_switch(e) || !snd_mixer_selem_has_playback_channel(e, ch)
                || snd_mixer_selem_get_playback_switch(e, ch, &on) < 0)
                return false;
        }
        value = !on;
        return true;
    }

    bool setMuted(Side side, int channel, bool value) override
    {
        snd_mixer_elem_t* e = element(side);
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(channel);
        if (!e)
            return false;
        // The switch is tested before it is set, so an element that cannot be muted reports false.
        if (side == Side::Input)
            return snd_mixer_selem_has_capture_switch(e) && snd_mixer_selem_has_capture_channel(e, ch)
                && snd_mixer_selem_set_capture_switch(e, ch, !value) >= 0;
        return snd_mixer_selem_has_playback_switch(e) && snd_mixer_selem_has_playback_channel(e, ch)
            && snd_mixer_selem_set_playback_switch(e, ch, !value) >= 0;
    }

    // The position in the list is the ALSA item number that selectInputSource sends back. One
    // unreadable name therefore empties the whole list, as skipping it would shift the later ones.
    std::vector<std::string> inputSources() override
    {
        std::vector<std::string> names;
        if (!m_source)
            return names;
        const int count = snd_mixer_selem_get_enum_items(m_source);
        for (int i = 0; i < count; ++i) {
            // The zeroed buffer, with one byte held back from ALSA, keeps the name terminated.
            char name[64] = {};
            if (snd_mixer_selem_get_enum_item_name(m_source, unsigned(i), sizeof name - 1, name) < 0)
                return {};
            names.emplace_back(name);
        }
        return names;
    }

    bool selectInputSource(int index) override
    {
        return m_source && snd_mixer_selem_set_enum_item(m_source, SND_MIXER_SCHN_FRONT_LEFT, unsigned(index)) >= 0;
    }

private:
    // The element must have a volume in the wanted direction: a Mic with only a playback volume is
    // passed over for capture.
    snd_mixer_elem_t* find(std::initializer_list<const char*> names, bool capture)
    {
        for (const char* name : names) {
            snd_mixer_selem_id_t* id = nullptr;
            // Allocated on the stack for each name and released when find returns, which is
            // acceptable for these short lists.
            snd_mixer_selem_id_alloca(&id);
            snd_mixer_selem_id_set_name(id, name);
            snd_mixer_elem_t* e = snd_mixer_find_selem(m_mixer, id);
            if (e && (capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e)))
                return e;
        }
        return nullptr;
    }
    // May be null, since open accepts a card with only one side; the callers test for that.
    snd_mixer_elem_t* element(Side side) const { return side == Side::Input ? m_input : m_output; }

    snd_mixer_t* m_mixer = nullptr;
    snd_mixer_elem_t* m_input = nullptr;
    snd_mixer_elem_t* m_output = nullptr;
    snd_mixer_elem_t* m_source = nullptr;
};

} // namespace

// When open fails, leaving this function destroys the backend, which closes a handle that was
// already opened.
std::unique_ptr<MixerBackend> openAlsaMixer(const std::string& card)
{
    auto backend = std::make_unique<AlsaMixerBackend>();
    if (!backend->open(card))
        return nullptr;
    return backend;
}

} // namespace telarix::voip
