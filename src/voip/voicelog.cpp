/*
 * Builds one log line in two stack buffers and hands it to the given callback on the calling
 * thread.
 */
#include "voip/voicelog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace telarix::voip {

namespace {
constexpr int kMaxLogLine = 2047;
}

void writeVoiceLog(LogLineFunction sink, const char* file, int line, const char* function, const char* format, ...)
{
    if (!sink)
        return;
    char message[kMaxLogLine + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const char* base = strrchr(file, '/');
    char out[kMaxLogLine + 1];
    // The prefix shares the 2047 characters, so a message that filled its own buffer loses its
    // tail here.
    snprintf(out, sizeof out, "%s(%d): %s(): %s", base ? base + 1 : file, line, function, message);
    sink(out);
}

} // namespace telarix::voip
