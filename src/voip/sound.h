#pragma once

#include <cstdint>
#include <vector>

namespace telarix::voip {

// A short sound handed to the audio path's playSound (which copies the samples): mono 16-bit
// samples at 8000 Hz and how often to play them (0 once, n > 0 n more times, negative until
// stopped).
struct SoundRecord
{
    std::vector<int16_t> samples;
    int repeat = 0;
};

} // namespace telarix::voip
