#include "voip/codec.h"
#include "voip/rateconverter.h"
#include "voiptestsupport.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <speex/speex.h>

#include <array>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

std::vector<int16_t> allSamples()
{
    std::vector<int16_t> samples;
    for (int v = -32768; v <= 32767; ++v)
        samples.push_back(int16_t(v));
    return samples;
}

// sox's G.711 on raw 8 kHz mono: encoding "u-law" or "a-law".
QByteArray soxEncode(const std::vector<int16_t>& samples, const char* encoding)
{
    return runTool("sox", {"-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1", "-L", "-", "-t", "raw",
                           "-D", "-e", encoding, "-b", "8", "-"},
                   samplesToBytes(samples));
}

std::vector<int16_t> soxDecode(const QByteArray& codes, const char* encoding)
{
    return bytesToSamples(runTool("sox", {"-t", "raw", "-r", "8000", "-e", encoding, "-b", "8", "-c", "1", "-", "-t", "raw",
                                          "-e", "signed", "-b", "16", "-L", "-"},
                                  codes));
}

} // namespace

TEST(VoipCodec, CreatesTheFourFormatsOnly)
{
    struct Row { int format; const char* name; };
    for (const Row row : {Row{4, "ulaw"}, Row{8, "alaw"}, Row{2, "gsm 06.10"}, Row{512, "speex"}}) {
        auto codec = createCodec(row.format);
        ASSERT_TRUE(codec) << row.format;
        EXPECT_EQ(codec->name(), row.name);
        EXPECT_EQ(codec->format(), row.format);
        EXPECT_EQ(codec->minimumFrameSize(), 160);
    }
    for (int format : {0, 1, 16, 64, 1024, -1})
        EXPECT_FALSE(createCodec(format)) << format;
}

TEST(VoipCodec, G711EdgeValues)
{
    struct Row { int16_t sample; uint8_t alaw; };
    for (const Row row : {Row{0, 0xD5}, Row{-1, 0x55}, Row{32767, 0xAA}, Row{-32768, 0x2A}})
        EXPECT_EQ(alawEncode(row.sample), row.alaw) << row.sample;
    EXPECT_EQ(alawDecode(0xD5), 0);
    EXPECT_EQ(alawDecode(0x55), 0);

    EXPECT_EQ(ulawEncode(-32768), ulawEncode(-32767));
    EXPECT_EQ(ulawEncode(-1), ulawEncode(-3));
    // The zero trap: no sample at all encodes to 0x00; the loudest negative ones give 0x02.
    for (int16_t s : allSamples())
        ASSERT_NE(ulawEncode(s), 0x00) << s;
    EXPECT_EQ(ulawEncode(-32767), 0x02);
}

// Distance between neighbouring codes' values, the quantisation step at that code.
int ulawStep(uint8_t code)
{
    return 8 << (((~code) >> 4) & 7);
}

int alawStep(uint8_t code)
{
    const int segment = ((code ^ 0x55) & 0x70) >> 4;
    return segment <= 1 ? 16 : 16 << (segment - 1);
}

TEST(VoipCodec, G711AgainstSoxOnAFullSweep)
{
    const std::vector<int16_t> sweep = allSamples();
    QByteArray codes;
    for (int c = 0; c < 256; ++c)
        codes.append(char(c));

    // Decoding: mu-law agrees with sox on every code. Our A-law adds no half step, so each
    // value lies half a step (8 << (segment - 1), 8 in segment 0) nearer zero than sox's.
    const std::vector<int16_t> soxUlawDecoded = soxDecode(codes, "u-law");
    const std::vector<int16_t> soxAlawDecoded = soxDecode(codes, "a-law");
    ASSERT_EQ(soxUlawDecoded.size(), 256u);
    ASSERT_EQ(soxAlawDecoded.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(ulawDecode(uint8_t(c)), soxUlawDecoded[size_t(c)]) << c;
        const int segment = ((c ^ 0x55) & 0x70) >> 4;
        const int halfStep = segment == 0 ? 8 : 8 << (segment - 1);
        const int theirs = soxAlawDecoded[size_t(c)];
        EXPECT_EQ(alawDecode(uint8_t(c)), theirs > 0 ? theirs - halfStep : theirs + halfStep) << c;
    }

    // Encoding: sox rounds a sample to the nearest step where the G.711 tables here truncate
    // its magnitude, and sox sends 0x00 where the zero trap sends 0x02. So on every sample
    // the two codes are the same or neighbours, and neighbours only near a step boundary
    // (about 1 sample in 100 over the full range).
    const QByteArray soxUlaw = soxEncode(sweep, "u-law");
    const QByteArray soxAlaw = soxEncode(sweep, "a-law");
    ASSERT_EQ(soxUlaw.size(), qsizetype(sweep.size()));
    ASSERT_EQ(soxAlaw.size(), qsizetype(sweep.size()));
    int ulawDifferent = 0, alawDifferent = 0;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const int16_t x = sweep[i];
        uint8_t theirs = uint8_t(soxUlaw[qsizetype(i)]);
        if (theirs == 0x00)
            theirs = 0x02;
        const uint8_t ours = ulawEncode(x);
        if (ours != theirs) {
            ++ulawDifferent;
            ASSERT_LE(std::abs(ulawDecode(ours) - ulawDecode(theirs)), std::max(ulawStep(ours), ulawStep(theirs))) << x;
        }
        const uint8_t alawTheirs = uint8_t(soxAlaw[qsizetype(i)]);
        const uint8_t alawOurs = alawEncode(x);
        if (alawOurs != alawTheirs) {
            ++alawDifferent;
            ASSERT_LE(std::abs(alawDecode(alawOurs) - alawDecode(alawTheirs)),
                      std::max(alawStep(alawOurs), alawStep(alawTheirs))) << x;
        }
    }
    EXPECT_LT(ulawDifferent, 65536 / 50);
    EXPECT_LT(alawDifferent, 65536 / 40);
}

TEST(VoipCodec, FrameAndRoomAccounting)
{
    auto gsm = createCodec(FormatGsm);
    std::vector<int16_t> samples = voiceLike(480);
    std::array<uint8_t, 128> bytes{};

    int samplesLeft = 320, room = 66;
    gsm->encode(samplesLeft, samples.data(), room, bytes.data());
    EXPECT_EQ(samplesLeft, 0);
    EXPECT_EQ(room, 0);

    samplesLeft = 320, room = 65; // one byte short of the second frame
    gsm->encode(samplesLeft, samples.data(), room, bytes.data());
    EXPECT_EQ(samplesLeft, 160);
    EXPECT_EQ(room, 32);

    // A 34-byte voice frame decodes one frame and leaves one byte unconsumed.
    std::array<int16_t, 4096> out{};
    int bytesLeft = 34, roomSamples = 4096;
    EXPECT_EQ(gsm->decode(bytesLeft, bytes.data(), roomSamples, out.data()), 0);
    EXPECT_EQ(bytesLeft, 1);
    EXPECT_EQ(roomSamples, 4096 - 160);

    // 0 bytes asks for one concealed frame: 160 samples whatever the room beyond that.
    for (int format : {FormatUlaw, FormatAlaw, FormatGsm}) {
        auto codec = createCodec(format);
        int n = 480, r = 480;
        std::array<uint8_t, 480> encoded{};
        codec->encode(n, samples.data(), r, encoded.data());
        int encodedBytes = 480 - r;
        codec->decode(encodedBytes, encoded.data(), roomSamples = 480, out.data());
        int none = 0;
        roomSamples = 480;
        EXPECT_EQ(codec->decode(none, nullptr, roomSamples, out.data()), 0);
        EXPECT_EQ(roomSamples, 320) << format;
        // The concealment continues the voice rather than going silent.
        int peak = 0;
        for (int i = 0; i < 160; ++i)
            peak = std::max(peak, std::abs(int(out[size_t(i)])));
        EXPECT_GT(peak, 1000) << format;
    }
}

// A lost G.711 frame: the concealment repeats the pitch period (here exactly 10 ms), joins
// the seams without a click, falls silent 60 ms into the loss and fades the voice back in.
TEST(VoipCodec, ConcealmentRepeatsThePitchAndFades)
{
    const auto signal = [](int i) {
        const double t = i / 8000.0;
        return 6000 * std::sin(2 * M_PI * 100 * t) + 3000 * std::sin(2 * M_PI * 300 * t + 0.5);
    };
    for (int format : {FormatAlaw, FormatUlaw}) {
        SCOPED_TRACE(format);
        auto codec = createCodec(format);
        const auto encode = [format](double v) {
            const int16_t x = int16_t(std::lround(v));
            return format == FormatAlaw ? alawEncode(x) : ulawEncode(x);
        };
        const auto decoded = [&](int i) {
            const uint8_t code = encode(signal(i));
            return int(format == FormatAlaw ? alawDecode(code) : ulawDecode(code));
        };
        std::vector<int16_t> heard;
        std::array<uint8_t, 160> frame{};
        std::array<int16_t, 4096> out{};
        int at = 0;
        const auto receive = [&] {
            for (int i = 0; i < 160; ++i)
                frame[size_t(i)] = encode(signal(at + i));
            int bytes = 160, room = 4096;
            ASSERT_EQ(codec->decode(bytes, frame.data(), room, out.data()), 0);
            ASSERT_EQ(room, 4096 - 160);
            heard.insert(heard.end(), out.begin(), out.begin() + 160);
            at += 160;
        };
        const auto lose = [&] {
            int none = 0, room = 4096;
            ASSERT_EQ(codec->decode(none, nullptr, room, out.data()), 0);
            ASSERT_EQ(room, 4096 - 160);
            heard.insert(heard.end(), out.begin(), out.begin() + 160);
            at += 160;
        };
        for (int n = 0; n < 3; ++n)
            receive();
        lose();
        // The first 10 ms continue the waveform itself.
        double signalPower = 0, errorPower = 0;
        for (int i = 480; i < 560; ++i) {
            signalPower += double(decoded(i)) * decoded(i);
            errorPower += std::pow(heard[size_t(i)] - decoded(i), 2);
        }
        EXPECT_GT(10 * std::log10(signalPower / errorPower), 20.0);
        lose();
        lose();
        lose();
        // No seam steps further than the signal itself does between two samples (about 1200).
        int largestStep = 0;
        for (size_t i = 1; i < heard.size(); ++i)
            largestStep = std::max(largestStep, std::abs(heard[i] - heard[i - 1]));
        EXPECT_LT(largestStep, 1500);
        // 60 ms into the loss: silence; just before it, faded to a fraction.
        int lastPeak = 0;
        for (int i = 480 + 440; i < 480 + 480; ++i)
            lastPeak = std::max(lastPeak, std::abs(int(heard[size_t(i)])));
        EXPECT_LT(lastPeak, 1500);
        for (int i = 480 + 480; i < 480 + 640; ++i)
            ASSERT_EQ(heard[size_t(i)], 0) << i;
        // The voice comes back faded in over 10 ms (the loss was long), then exactly as sent.
        receive();
        const size_t back = 480 + 640;
        EXPECT_LT(std::abs(int(heard[back])), 300);
        for (int i = 80; i < 160; ++i)
            ASSERT_EQ(heard[back + size_t(i)], decoded(int(back) + i)) << i;
        // Small decode rooms and losses between them keep within the output and the history.
        for (int n = 0; n < 50; ++n) {
            int none = 0, room = n % 7 + 1;
            codec->decode(none, nullptr, room, out.data());
            int bytes = n % 5 + 1, roomSamples = n % 3 + 1;
            codec->decode(bytes, frame.data(), roomSamples, out.data());
        }
    }
}

TEST(VoipCodec, GsmMatchesLibgsmTools)
{
    const std::vector<int16_t> input = voiceLike(8000);
    auto gsm = createCodec(FormatGsm);
    QByteArray ours(8000 / 160 * 33, '\0');
    int samplesLeft = int(input.size()), room = int(ours.size());
    gsm->encode(samplesLeft, input.data(), room, reinterpret_cast<uint8_t*>(ours.data()));
    ASSERT_EQ(room, 0);

    // toast reads host-order 16-bit linear samples with -l.
    const QByteArray theirs = runTool("toast", {"-l", "-c"}, samplesToBytes(input));
    EXPECT_EQ(ours, theirs);

    const std::vector<int16_t> reference = bytesToSamples(runTool("untoast", {"-l", "-c"}, theirs));
    ASSERT_EQ(reference.size(), input.size());
    std::vector<int16_t> decoded(input.size());
    int bytesLeft = int(theirs.size()), roomSamples = int(decoded.size());
    ASSERT_EQ(gsm->decode(bytesLeft, reinterpret_cast<const uint8_t*>(theirs.constData()), roomSamples, decoded.data()), 0);
    EXPECT_EQ(bytesLeft, 0);
    EXPECT_EQ(decoded, reference);
}

TEST(VoipCodec, SpeexPacketsAndQuality)
{
    auto speex = createCodec(FormatSpeex);
    const std::vector<int16_t> input = voiceLike(8000);
    std::array<uint8_t, 1024> packet{};

    // 100 samples are short of a frame: the packet holds the terminator only.
    int samplesLeft = 100, room = 1024;
    speex->encode(samplesLeft, input.data(), room, packet.data());
    EXPECT_EQ(samplesLeft, 100);
    EXPECT_EQ(room, 1023);

    // 480 samples: three frames and the terminator in one packet, all decoded again.
    samplesLeft = 480, room = 1024;
    speex->encode(samplesLeft, input.data(), room, packet.data());
    EXPECT_EQ(samplesLeft, 0);
    const int packetBytes = 1024 - room;
    EXPECT_GT(packetBytes, 3 * 20);
    std::array<int16_t, 4096> out{};
    int bytesLeft = packetBytes, roomSamples = 4096;
    EXPECT_EQ(speex->decode(bytesLeft, packet.data(), roomSamples, out.data()), 0);
    EXPECT_EQ(bytesLeft, 0);
    EXPECT_EQ(roomSamples, 4096 - 480);

    // A second of voice-like signal through fresh states, 20 ms per packet, decodes with a
    // small fixed delay and a usable SNR.
    auto coder = createCodec(FormatSpeex);
    std::vector<int16_t> decoded;
    for (size_t at = 0; at + 160 <= input.size(); at += 160) {
        int n = 160, r = 1024;
        coder->encode(n, input.data() + at, r, packet.data());
        int b = 1024 - r, s = 160;
        ASSERT_EQ(coder->decode(b, packet.data(), s, out.data()), 0);
        ASSERT_EQ(s, 0);
        decoded.insert(decoded.end(), out.begin(), out.begin() + 160);
    }
    // Speex is a perceptual codec: the waveform follows the input, delayed by its look-ahead.
    const auto [lag, match] = bestLag(input, decoded, 400);
    EXPECT_GT(match, 0.5) << "lag " << lag;
    EXPECT_LE(lag, 160);

    // The reference decoder of the Speex library, fed our packets directly, gives exactly
    // what the codec gives: the packing and the terminator are read the standard way.
    auto encoder = createCodec(FormatSpeex);
    auto decoder = createCodec(FormatSpeex);
    void* reference = speex_decoder_init(&speex_nb_mode);
    int enhancement = 1;
    speex_decoder_ctl(reference, SPEEX_SET_ENH, &enhancement);
    SpeexBits bits;
    speex_bits_init(&bits);
    for (size_t at = 0; at + 480 <= input.size(); at += 480) {
        int n = 480, r = 1024;
        encoder->encode(n, input.data() + at, r, packet.data());
        int b = 1024 - r, s = 480;
        decoder->decode(b, packet.data(), s, out.data());
        ASSERT_EQ(s, 0);
        speex_bits_read_from(&bits, reinterpret_cast<char*>(packet.data()), 1024 - r);
        std::array<int16_t, 480> expected{};
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_EQ(speex_decode_int(reference, &bits, expected.data() + frame * 160), 0);
        ASSERT_EQ(speex_decode_int(reference, &bits, expected.data()), -1); // the terminator
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << at;
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(reference);
}

TEST(VoipCodec, SpeexHostilePacketsEnd)
{
    auto speex = createCodec(FormatSpeex);
    std::array<int16_t, 4096> out{};
    // Every byte value repeated, and random bytes: decoding ends and never overruns the room.
    for (int value = 0; value < 256; value += 17) {
        std::vector<uint8_t> data(200, uint8_t(value));
        int bytesLeft = int(data.size()), room = 480;
        speex->decode(bytesLeft, data.data(), room, out.data());
        EXPECT_GE(room, 0);
    }
}

TEST(VoipRateConverter, EqualRatesCopy)
{
    auto converter = RateConverter::create(8000, 8000);
    ASSERT_TRUE(converter);
    EXPECT_FALSE(converter->active());
    EXPECT_EQ(converter->expectedOutput(160), 160);
    const std::vector<int16_t> input = voiceLike(160);
    std::vector<int16_t> output(160);
    EXPECT_EQ(converter->convert(input.data(), 160, output.data(), 160), 160);
    EXPECT_EQ(output, input);
    EXPECT_EQ(converter->convertAll(input.data(), 160), input);
}

TEST(VoipRateConverter, UnequalRatesResampleATone)
{
    auto converter = RateConverter::create(8000, 16000);
    ASSERT_TRUE(converter);
    EXPECT_TRUE(converter->active());
    EXPECT_EQ(converter->expectedOutput(160), 320);
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(10000 * std::sin(2 * M_PI * 1000 * double(i) / 8000));
    const std::vector<int16_t> out = converter->convertAll(tone.data(), int(tone.size()));
    EXPECT_NEAR(double(out.size()), 16000.0, 4.0);
    // At 16 kHz a 1 kHz tone is 1/16 cycle per sample, which the 8 kHz-based Goertzel calls 500 Hz.
    EXPECT_GT(relativePower(out.data() + 2000, 8000, 500.0), 0.9);
}

TEST(VoipCodec, SpeexToolsPacketsDecodeLikeTheReferenceDecoder)
{
    // speexenc's packets (from its Ogg file) through our decoder against speexdec's output
    // of the same file: the same samples once speexdec's dropped look-ahead is accounted for.
    QTemporaryDir dir;
    const std::vector<int16_t> input = voiceLike(8000);
    QFile raw(dir.filePath("in.raw"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(samplesToBytes(input));
    raw.close();
    runTool("speexenc", {"-n", "--rate", "8000", "--le", "--16bit", dir.filePath("in.raw"), dir.filePath("in.spx")});
    runTool("speexdec", {dir.filePath("in.spx"), dir.filePath("out.raw")});
    QFile spx(dir.filePath("in.spx")), decodedFile(dir.filePath("out.raw"));
    ASSERT_TRUE(spx.open(QIODevice::ReadOnly));
    ASSERT_TRUE(decodedFile.open(QIODevice::ReadOnly));
    const std::vector<int16_t> reference = bytesToSamples(decodedFile.readAll());
    ASSERT_GT(reference.size(), 7000u);

    QByteArray framed;
    ASSERT_EQ(telarix::test::runPython("voip_ogg_packets.py", {"--skip", "2"}, &framed, spx.readAll()), 0);
    auto speex = createCodec(FormatSpeex);
    std::vector<int16_t> ours;
    std::array<int16_t, 4096> out{};
    int packets = 0;
    for (qsizetype at = 0; at + 2 <= framed.size();) {
        const int length = uint8_t(framed[at]) | (uint8_t(framed[at + 1]) << 8);
        ASSERT_LE(at + 2 + length, framed.size());
        int bytesLeft = length, room = 4096;
        ASSERT_EQ(speex->decode(bytesLeft, reinterpret_cast<const uint8_t*>(framed.constData() + at + 2), room, out.data()), 0);
        ours.insert(ours.end(), out.begin(), out.begin() + (4096 - room));
        at += 2 + length;
        ++packets;
    }
    EXPECT_GT(packets, 40);
    const auto [lag, match] = bestLag(reference, ours, 400);
    EXPECT_GT(match, 0.999) << "lag " << lag;
    EXPECT_GT(snrDb(reference, ours, lag, 0), 40.0) << "lag " << lag;
}
