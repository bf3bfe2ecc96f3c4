// Leaks, on purpose, one block that a system library hands to its caller to free, so that a
// ctest can check that the suite's leak check still reports such a leak of our own code: the
// suppressions may hide what a library keeps for the life of the process, never what it gives
// away. usage: lsan_probe xcb|x11|glib|dbus (xcb and x11 need DISPLAY or the Xvfb display file).
// Exit status 0 with the leak left for LeakSanitizer; 2 when the probe could not run.

#include <X11/Xlib.h>
#include <dbus/dbus.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Where the leaked block is kept until the end of main, so that the compiler cannot drop it and
// the leak check, which runs after main, finds nothing pointing at it any more.
volatile void *g_kept = nullptr;

void UseXvfbDisplay()
{
    if (std::getenv("DISPLAY"))
        return;
    std::ifstream file(TELARIX_XVFB_DISPLAY_FILE);
    std::string number;
    if (file >> number)
        setenv("DISPLAY", (":" + number).c_str(), 1);
}

__attribute__((noinline)) bool ProbeLeakThroughXcb()
{
    UseXvfbDisplay();
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const char name[] = "TELARIX_LEAK_PROBE";
    // The reply is ours to free.
    g_kept = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    xcb_disconnect(connection);
    return g_kept != nullptr;
}

__attribute__((noinline)) bool ProbeLeakThroughX11()
{
    UseXvfbDisplay();
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The name is ours to XFree.
    g_kept = XGetAtomName(display, XInternAtom(display, "TELARIX_LEAK_PROBE", False));
    XCloseDisplay(display);
    return g_kept != nullptr;
}

__attribute__((noinline)) bool ProbeLeakThroughGlib()
{
    // The copy is ours to g_free.
    g_kept = g_strdup_printf("leak probe %d", 1);
    return g_kept != nullptr;
}

__attribute__((noinline)) bool ProbeLeakThroughDbus()
{
    // The message is ours to unreference.
    g_kept = dbus_message_new_signal("/probe", "org.example.Probe", "Leaked");
    return g_kept != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    bool leaked = false;
    if (which == "xcb")
        leaked = ProbeLeakThroughXcb();
    else if (which == "x11")
        leaked = ProbeLeakThroughX11();
    else if (which == "glib")
        leaked = ProbeLeakThroughGlib();
    else if (which == "dbus")
        leaked = ProbeLeakThroughDbus();
    if (!leaked) {
        std::fprintf(stderr, "lsan_probe: could not run the probe '%s'\n", which.c_str());
        return 2;
    }
    g_kept = nullptr;
    return 0;
}
