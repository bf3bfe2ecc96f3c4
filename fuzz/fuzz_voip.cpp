// Feeds arbitrary bytes to the voice receiving step as a voice frame of each codec, followed
// by lost frames and the frame again, and to the ring-text parser. Invariants: no decoder reads outside the frame or writes outside its room
// (AddressSanitizer), every frame's loop ends, and a ring text's count and render passes agree.

#include "voip/audioencode.h"
#include "voip/ringer.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace telarix::voip;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

class NullSink : public VoiceSink
{
public:
    bool sendVoice(int, const uint8_t*, int, int) override { return true; }
    void sendComfortNoise(int) override {}
    void levels(float, float) override {}
    bool play(const int16_t* samples, int count) override
    {
        Check(count >= 0 && count <= 4096);
        for (int i = 0; i < count; ++i)
            sum += samples[i];
        return true;
    }
    long sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int kFormats[] = {FormatGsm, FormatUlaw, FormatAlaw, FormatSpeex};
    const int format = kFormats[data[0] % 4];
    // A copy of exactly the frame, so that any over-read lands outside the allocation.
    std::vector<uint8_t> frame(data + 1, data + size);
    AudioEncode encode([] { return int64_t(0); });
    CallAudio call;
    NullSink sink;
    encode.handleAudioEvent(call, sink, frame.data(), int(frame.size()), format);
    // Then lost frames and the frame again: the concealment built on what this frame decoded
    // to, and the fade back in.
    for (int lost = 0; lost < data[0] / 4 % 8; ++lost)
        encode.handleAudioEvent(call, sink, nullptr, 0, format);
    encode.handleAudioEvent(call, sink, frame.data(), int(frame.size()), format);

    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int count = CRinger::ParseRingText(text, CRinger::ParseMode::Count);
    // Bounded so a long melody of whole notes does not make the fuzzer allocate gigabytes.
    if (count > 0 && count < (1 << 22)) {
        std::vector<int16_t> samples(static_cast<size_t>(count));
        Check(CRinger::ParseRingText(text, CRinger::ParseMode::Render, samples.data()) == count);
    }
    return 0;
}
