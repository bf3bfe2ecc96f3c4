#pragma once

// The log lines of the voice library's layers: the library itself, its audio driver and
// audio path, and the codecs. Each line goes to one of three callbacks that the library's
// user installs with iaxc_set_log_callbacks (error, info, debug); a callback that is not set
// drops its lines. A line reads "file(line): function(): message", at most 2047 characters.
//
// Threads: the callbacks may be changed while another thread logs; each line uses the
// callback as it is when the line is written.

#include <atomic>

namespace telarix::voip {

using LogLineFunction = void (*)(const char* line);

struct VoiceLog
{
    std::atomic<LogLineFunction> error{nullptr};
    std::atomic<LogLineFunction> info{nullptr};
    std::atomic<LogLineFunction> debug{nullptr};
};

__attribute__((format(printf, 5, 6))) void writeVoiceLog(LogLineFunction sink, const char* file, int line,
                                                         const char* function, const char* format, ...);

} // namespace telarix::voip

// One line to `level` (error, info or debug) of a `const VoiceLog*` that may be null.
#define VOICE_LOG(log, level, ...)                                                                                   \
    ::telarix::voip::writeVoiceLog((log) ? (log)->level.load() : nullptr, __FILE__, __LINE__, __func__, __VA_ARGS__)
