#include "voip/mixer.h"

#include "fakemixer.h"

using namespace telarix::voip;
using FakeBackend = telarix::voip::test::FakeMixerBackend;

TEST(VoipMixer, VolumeAndMuteRules)
{
    auto owned = std::make_unique<FakeBackend>();
    auto fake = owned->state();
    auto mixer = Mixer::create(std::move(owned));
    ASSERT_TRUE(mixer);
    EXPECT_FALSE(Mixer::create(nullptr));

    // The largest of channels 0 to 2 that answer; a muted channel makes the side read 0.
    fake->sides[MixerBackend::Side::Input][1].volume = 0.45f;
    fake->sides[MixerBackend::Side::Input][2] = {0.9f, false, false};
    EXPECT_FLOAT_EQ(mixer->inputVolume(), 0.45f);
    fake->sides[MixerBackend::Side::Input][0].muted = true;
    EXPECT_FLOAT_EQ(mixer->inputVolume(), 0.0f);

    // 0.03 changes the volume but leaves a muted microphone muted; 0.5 unmutes it.
    mixer->setInputVolume(0.03f);
    EXPECT_FLOAT_EQ(fake->sides[MixerBackend::Side::Input][0].volume, 0.03f);
    EXPECT_TRUE(fake->sides[MixerBackend::Side::Input][0].muted);
    EXPECT_FLOAT_EQ(mixer->inputVolume(), 0.0f);
    mixer->setInputVolume(0.5f);
    EXPECT_FALSE(fake->sides[MixerBackend::Side::Input][0].muted);
    EXPECT_FLOAT_EQ(mixer->inputVolume(), 0.5f);

    // The output side is separate.
    EXPECT_FLOAT_EQ(mixer->outputVolume(), 0.3f);
    mixer->setOutputVolume(0.8f);
    EXPECT_FLOAT_EQ(mixer->outputVolume(), 0.8f);
    EXPECT_FLOAT_EQ(mixer->inputVolume(), 0.5f);
}

TEST(VoipMixer, InputSources)
{
    auto owned = std::make_unique<FakeBackend>();
    auto fake = owned->state();
    auto mixer = Mixer::create(std::move(owned));
    EXPECT_EQ(mixer->countInputSources(), 3);
    EXPECT_EQ(mixer->inputSourceName(1), "Microphone");
    EXPECT_EQ(mixer->inputSourceName(3), "");
    EXPECT_EQ(mixer->inputSourceName(-1), "");
    mixer->selectInputSource(3);
    EXPECT_EQ(fake->selected, -1);
    mixer->selectInputSource(2);
    EXPECT_EQ(fake->selected, 2);
}

TEST(VoipMixer, AlsaWithoutACardGivesNoMixer)
{
    // A name that is no card: no mixer, so levels read as unavailable.
    EXPECT_FALSE(openAlsaMixer("hw:99"));
}
