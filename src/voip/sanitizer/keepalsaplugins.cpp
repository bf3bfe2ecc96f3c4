// Linked into the program and the test binaries of the sanitizers' build only (see
// TELARIX_SANITIZER_SOURCES in CMakeLists.txt), never into a library: each executable holds
// exactly one definition, whether or not it uses the voice library.

#include <cstring>

#include <dlfcn.h>

// ALSA loads a plug-in's library, and with it the libraries that one needs, for every device
// PortAudio lists, and unloads them again. Memory that those
// libraries' own initialisers keep in their globals (pixman's, loaded for the a52 plug-in, say)
// is then held by nothing LeakSanitizer can see, and reported at exit as leaked from an unknown
// module, which no suppression can name. The libraries ALSA loads stay loaded instead, so what
// they keep stays reachable, and a real leak through one of them is reported with its name.
// Every other caller's dlclose runs as always.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TELARIX_KEEP_ALSA_PLUGINS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TELARIX_KEEP_ALSA_PLUGINS)
#define TELARIX_KEEP_ALSA_PLUGINS 1
#endif

#ifdef TELARIX_KEEP_ALSA_PLUGINS
extern "C" int __interceptor_dlclose(void* handle) __attribute__((weak));

extern "C" int dlclose(void* handle)
{
    Dl_info caller{};
    if (::dladdr(__builtin_return_address(0), &caller) && caller.dli_fname && std::strstr(caller.dli_fname, "/libasound.so"))
        return 0;
    if (__interceptor_dlclose)
        return __interceptor_dlclose(handle);
    using Close = int (*)(void*);
    static const auto library = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "dlclose"));
    return library ? library(handle) : -1;
}
#endif
