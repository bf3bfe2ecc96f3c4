// Linked into the program and the test binaries of the sanitizers' build only (see
// TELARIX_SANITIZER_SOURCES in CMakeLists.txt), never into a library.

#include <cstring>

#include <dlfcn.h>
#include <pthread.h>

// PortAudio's ALSA callback thread ends through pthread_exit with a value it mallocs after an
// error, which only the thread's joiner frees (Pa_StopStream, Pa_AbortStream or Pa_CloseStream
// of its stream). When the device fails in the thread's own start (a sound server that died
// between the opening and the start), the thread ends holding the lock that Pa_StartStream
// waits on, and PortAudioDriver leaves that stream as it is for the rest of the process: nothing
// ever joins the thread, and LeakSanitizer reported its four bytes at exit, from a static
// function of the library that has no symbol a suppression could name. The values of the exits
// PortAudio makes are left out of the leak check; every other allocation of the library, and
// every other thread's exit, is checked as before.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TELARIX_KEEP_PORTAUDIO_EXITS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TELARIX_KEEP_PORTAUDIO_EXITS)
#define TELARIX_KEEP_PORTAUDIO_EXITS 1
#endif

#ifdef TELARIX_KEEP_PORTAUDIO_EXITS
extern "C" void __lsan_ignore_object(const void* p);

extern "C" void pthread_exit(void* value)
{
    Dl_info caller{};
    if (value && ::dladdr(__builtin_return_address(0), &caller) && caller.dli_fname
        && std::strstr(caller.dli_fname, "/libportaudio.so"))
        __lsan_ignore_object(value);
    using Exit = void (*)(void*);
    static const auto library = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "pthread_exit"));
    library(value);
    __builtin_unreachable();
}
#endif
