/*
 * Checks generated call audio by measuring it: sample counts, silence, peaks, relative power at
 * given frequencies, and digits decoded by spandsp. Tests that create a ringer or its thread use a
 * fixture that opens the settings first, because the ring tone is built from a stored text. The
 * parsing and dual-tone tests call static functions and need no settings. Lengths are in samples
 * at 8 kHz, so 8 samples make 1 ms. The last test drives the ringer through its thread, before and
 * after the start.
 */
#include "voip/ringer.h"
#include "foundation/settings.h"
#include "voiptestsupport.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

extern "C" {
#include <spandsp.h>
}

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

// The CRinger constructor writes to the settings, so they must be open before a test body creates
// one. As a member, m_home exists before SetUp and outlives TearDown, which keeps the temporary
// directory in place for as long as the settings are open.
class VoipRinger : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK); }
    void TearDown() override { SettingsClose(); }
    telarix::test::TempConfigHome m_home;
};

// Decodes DTMF digits from 8 kHz samples with spandsp's receiver.
std::string receiveDtmf(const std::vector<int16_t>& samples)
{
    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    std::vector<int16_t> copy = samples;
    // Feeds the receiver 20 ms blocks. The last one may be shorter: 2000 samples make twelve
    // blocks of 160 and one of 80.
    for (size_t at = 0; at < copy.size(); at += 160)
        dtmf_rx(rx, copy.data() + at, int(std::min<size_t>(160, copy.size() - at)));
    // Asking for at most 63 digits leaves the last zero byte as the terminator for the conversion
    // to std::string.
    char digits[64] = {};
    dtmf_rx_get(rx, digits, 63);
    dtmf_rx_free(rx);
    return digits;
}

// The result is a sample count, not milliseconds, and is compared with RenderNote's return value.
// With b=63 a whole note lasts 3809 ms, so "8a" gives 476 ms, or about 3808 samples. A refused
// text gives -1.
int durationMs(const char* melody)
{
    return CRinger::ParseRingText(QByteArray("x:d=4,o=5,b=63:") + melody, CRinger::ParseMode::Count);
}

} // namespace

TEST_F(VoipRinger, SixteenDtmfKeysDecodeWithSpandsp)
{
    CRinger ringer;
    const std::string keys = "123A456B789C*0#D";
    std::vector<int16_t> all;
    // The sixteen tone numbers are consecutive and follow the keypad row by row, so the offset
    // from eToneDtmf1 indexes keys. '1' is 4, 'A' is 7, '#' is 18 and 'D' is 19.
    for (int tone = eToneDtmf1; tone < eToneDtmf1 + 16; ++tone) {
        const SoundRecord* record = ringer.GetTone(tone);
        ASSERT_TRUE(record) << tone;
        EXPECT_EQ(record->samples.size(), 2000u);
        EXPECT_EQ(record->repeat, 0);
        // 1600 samples of tone, 400 of silence.
        EXPECT_NE(record->samples[1598], 0);
        for (size_t i = 1600; i < 2000; ++i)
            ASSERT_EQ(record->samples[i], 0);
        EXPECT_EQ(ringer.GetDtmfKey(tone), keys[size_t(tone - eToneDtmf1)]);
        EXPECT_EQ(receiveDtmf(record->samples), std::string(1, keys[size_t(tone - eToneDtmf1)])) << tone;
        all.insert(all.end(), record->samples.begin(), record->samples.end());
    }
    // Decoding the joined records shows that the 50 ms of silence ending each one is enough to
    // separate neighbouring digits.
    EXPECT_EQ(receiveDtmf(all), keys);
    // '#' mixes 941 and 1477 Hz, 'A' 697 and 1633 Hz.
    const SoundRecord* hash = ringer.GetTone(18);
    EXPECT_GT(relativePower(hash->samples.data(), 1600, 941) + relativePower(hash->samples.data(), 1600, 1477), 0.9);
    const SoundRecord* a = ringer.GetTone(7);
    EXPECT_GT(relativePower(a->samples.data(), 1600, 697) + relativePower(a->samples.data(), 1600, 1633), 0.9);
}

TEST_F(VoipRinger, SignalTonesHaveTheirFrequenciesAndCadence)
{
    CRinger ringer;
    // on and length count samples: ring back sounds for 2 s of a 6 s cycle, busy for 0.5 s of 1 s,
    // fast busy for 0.25 s of 0.5 s.
    struct Row { int tone; double f1, f2; size_t on, length; };
    for (const Row row : {Row{eToneRingBack, 440, 480, 16000, 48000}, Row{eToneBusy, 480, 620, 4000, 8000},
                          Row{eToneFastBusy, 480, 620, 2000, 4000}}) {
        const SoundRecord* record = ringer.GetTone(row.tone);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->samples.size(), row.length);
        EXPECT_EQ(record->repeat, -1);
        const int16_t* s = record->samples.data();
        // The window must stay inside the sounding part, since silence would distort the
        // measurement. Fast busy sounds for just 2000 samples, so it gets a shorter window.
        const int n = int(std::min<size_t>(row.on, 4000));
        EXPECT_NEAR(relativePower(s, n, row.f1), 0.5, 0.05) << row.tone;
        EXPECT_NEAR(relativePower(s, n, row.f2), 0.5, 0.05) << row.tone;
        // Two equal sines peak near the sum of their amplitudes, so a peak just under 16000 means
        // about 8000 for each.
        int peak = 0;
        for (size_t i = 0; i < row.on; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        EXPECT_LE(peak, 16000);
        EXPECT_GT(peak, 15000);
        for (size_t i = row.on; i < row.length; ++i)
            ASSERT_EQ(s[i], 0) << row.tone << " at " << i;
    }
    // 20 is the first number past the last DTMF tone, 19. Numbers outside the range give null
    // instead of a record.
    EXPECT_EQ(ringer.GetTone(20), nullptr);
    EXPECT_EQ(ringer.GetTone(-1), nullptr);
    EXPECT_EQ(ringer.GetTone(-2), nullptr);
    EXPECT_EQ(ringer.GetDtmfKey(19), 'D');
    EXPECT_EQ(ringer.GetDtmfKey(3), '\0');
    EXPECT_FALSE(CRinger::IsDtmf(3));
    EXPECT_TRUE(CRinger::IsDtmf(19));
}

TEST_F(VoipRinger, DefaultRingToneAndRebuild)
{
    CRinger ringer;
    // The constructor stores the default text.
    EXPECT_EQ(SettingsGetText("custom_ringTone", QString(), false), CRinger::DefaultRingText());
    const SoundRecord* ring = ringer.GetTone(eToneRing);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->repeat, -1);
    // 16 notes of 42 ms (685 / 16) and a pause of 171 ms (685 / 4), then 1 s of silence.
    const int note = CRinger::RenderNote(1760, 42, nullptr);
    const int pause = CRinger::RenderNote(0, 171, nullptr);
    EXPECT_NEAR(note, 336, 1);
    ASSERT_EQ(ring->samples.size(), size_t(16 * note + pause + 8000));
    EXPECT_GT(relativePower(ring->samples.data(), note, 1760), 0.9);
    EXPECT_GT(relativePower(ring->samples.data() + note, note, 1976), 0.9);
    // The pause follows the seventh note, so it starts at 7 * note, and the eighth note begins
    // right after it.
    for (int i = 7 * note; i < 7 * note + pause; ++i)
        ASSERT_EQ(ring->samples[size_t(i)], 0);
    EXPECT_GT(relativePower(ring->samples.data() + 7 * note + pause, note, 1760), 0.9);

    // Unchanged text: the same record. A changed one rebuilds only the ring record.
    const SoundRecord* busy = ringer.GetTone(eToneBusy);
    // Comparing pointers shows that the record was kept and not built again with equal content.
    EXPECT_EQ(ringer.GetTone(eToneRing), ring);
    // The empty middle section leaves duration, octave and tempo at their defaults.
    SettingsSetText("custom_ringTone", "RTTTL Ringer::a");
    const SoundRecord* rebuilt = ringer.GetTone(eToneRing);
    ASSERT_TRUE(rebuilt);
    // 'a' for 3809 / 4 = 952 ms at 28160 >> 3 = 3520 Hz.
    EXPECT_EQ(rebuilt->samples.size(), size_t(CRinger::RenderNote(3520, 952, nullptr) + 8000));
    EXPECT_GT(relativePower(rebuilt->samples.data(), 4000, 3520), 0.9);
    EXPECT_EQ(ringer.GetTone(eToneBusy), busy);
    // A text that is refused gives no ring tone.
    SettingsSetText("custom_ringTone", "x:b=0:a");
    EXPECT_EQ(ringer.GetTone(eToneRing), nullptr);
}

TEST(VoipDualTone, LoudVolumesClipInsteadOfWrapping)
{
    // 2000 asks for peaks of about 640000: far outside 16 bits.
    const int volume = 2000;
    const auto tone = CRinger::BuildDualTone(941, 1477, volume, 0.05, 0.0, false);
    ASSERT_TRUE(tone);
    ASSERT_EQ(tone->samples.size(), 400u);
    int clipped = 0;
    for (size_t n = 0; n < tone->samples.size(); ++n) {
        const double ideal = volume * 160.0
            * (std::sin(2.0 * M_PI * 941 * double(n) / 8000) + std::sin(2.0 * M_PI * 1477 * double(n) / 8000));
        const double want = std::clamp(ideal, -32768.0, 32767.0);
        // Adds one for each sample that the clamp changed. The final check on this count proves
        // that the input really went beyond 16 bits.
        clipped += want != ideal;
        EXPECT_NEAR(tone->samples[n], want, 2.0) << "sample " << n;
    }
    EXPECT_GT(clipped, 100);
}

TEST(VoipRingText, RefusedTexts)
{
    for (const char* text : {"x:d=4, o=5:a", "x:d=4", "no colon", "x:b=0:a", "x:d=0:a", "x:d=123:a", "x:o=55:a",
                             "x:q=4:a", "x:d4:a", "x:d=:a"})
        EXPECT_EQ(CRinger::ParseRingText(text, CRinger::ParseMode::Count), -1) << text;
    // An empty melody is valid and counts 0 samples, unlike the refused texts with -1.
    // BuildRingTone still returns null for it, as checked below.
    EXPECT_EQ(CRinger::ParseRingText("x::", CRinger::ParseMode::Count), 0);
    // Whole notes at 1 beat per minute last four minutes each: three of them are refused
    // rather than rendered into gigabytes or an overflowing count.
    EXPECT_GT(CRinger::ParseRingText("x:d=1,b=1:a,a", CRinger::ParseMode::Count), 0);
    EXPECT_EQ(CRinger::ParseRingText("x:d=1,b=1:a,a,a", CRinger::ParseMode::Count), -1);
    // Two dots stretch each whole note to 540000 ms, or 4320000 samples. The full sum of 2000
    // notes would be 8.64 billion, more than a 32-bit int holds.
    QByteArray many("x:d=1,b=1:");
    for (int i = 0; i < 2000; ++i)
        many += "1a.8.,";
    EXPECT_EQ(CRinger::ParseRingText(many, CRinger::ParseMode::Count), -1);
    EXPECT_EQ(CRinger::BuildRingTone("x::"), nullptr);
}

TEST(VoipRingText, DottedDurationsAndOddCharactersEnd)
{
    // W = 240000 / 63 = 3809 ms; an eighth is 476 ms, dotted 714, dotted twice 1071.
    const int eighth = CRinger::RenderNote(1, 476, nullptr);
    const int dotted = CRinger::RenderNote(1, 714, nullptr);
    const int twice = CRinger::RenderNote(1, 1071, nullptr);
    EXPECT_EQ(durationMs("8a"), eighth);
    // The dot may stand before or after the octave digit, and counts once either way. Each further
    // dot multiplies by 1.5 again: 476, 714, 1071.
    for (const char* melody : {"8a.", "8a5.", "8a.5"})
        EXPECT_EQ(durationMs(melody), dotted) << melody;
    EXPECT_EQ(durationMs("8a.5."), twice);
    // Characters outside the grammar skip that note; every text ends.
    for (const char* melody : {" a", "x,8a", "#,8a", "9a,8a", "0a,8a", "888a,8a", "8", "8,8a", ",,,8a", "8a#x,"}) {
        const int n = durationMs(melody);
        // A stray character must not refuse the whole text, so -1 fails here. The upper bound, two
        // double-dotted eighths, catches a note that is counted too often.
        EXPECT_GE(n, 0) << melody;
        EXPECT_LE(n, 2 * twice) << melody;
    }
    EXPECT_EQ(durationMs("x,8a"), eighth);
}

// Supplies the signal that the test emits towards the thread constructed with this object.
// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as at the end of the
// file.
class RingOwner : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void SignalRingThreadStart();
};

TEST_F(VoipRinger, ThreadForwardsAndWalks)
{
    RingOwner owner;
    {
        CRingerThread thread(&owner);
        EXPECT_EQ(thread.objectName(), "QThread: CRingerThread");
        // Until the thread has started, the forwarding calls return null, '\0' and false, even for
        // tone 4, which is a DTMF tone. StopRinger must also be harmless at this point.
        EXPECT_EQ(thread.GetTone(eToneBusy), nullptr);
        EXPECT_EQ(thread.GetDtmfKey(4), '\0');
        EXPECT_FALSE(thread.IsDtmf(4));
        thread.StopRinger();
        thread.start();
        // start() returns before the ringer is ready to answer, so the test polls until a key
        // comes back.
        QTRY_VERIFY_WITH_TIMEOUT(thread.GetDtmfKey(4) == '1', 30000);
        EXPECT_TRUE(thread.IsDtmf(4));
        ASSERT_TRUE(thread.GetTone(eToneBusy));
        // The walk runs in the ringer thread while the engine's thread changes the text.
        for (int i = 0; i < 20; ++i) {
            // The two texts alternate, so every pass changes the setting and GetTone has to deal
            // with a new text while a walk may be under way. The returned record is not checked.
            Q_EMIT owner.SignalRingThreadStart();
            SettingsSetText("custom_ringTone", i % 2 ? "a::8a,8b" : "b::8c,8d");
            thread.GetTone(eToneRing);
        }
        thread.StopRinger();
        // quit() only asks the event loop to end. wait() must succeed before the scope closes,
        // because destroying a running QThread aborts the program.
        thread.quit();
        ASSERT_TRUE(thread.wait(30000));
    }
}

#include "test_ringer.moc"
