// The journeys' stand-in for a desktop's screen-cast stream: a PipeWire video source (BGRx) of
// the size given whose picture is a blue desktop with a red marker near its top-left corner and
// a green one near its bottom-right corner, on the pipewire daemon of XDG_RUNTIME_DIR. It links
// every video input that appears to itself, as a desktop's session manager would.
// usage: pipewire_source WIDTH HEIGHT
// Prints "NODE <id>" once the source is in the graph, then runs until its standard input closes.

#include "support/pipewiresource.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int g_width = 0;
int g_height = 0;

void Colour(int x, int y, uint8_t *r, uint8_t *g, uint8_t *b)
{
    *r = 0x20, *g = 0x60, *b = 0xC0;
    if (x >= 40 && x < 64 && y >= 40 && y < 64)
        *r = 0xE0, *g = 0x10, *b = 0x10;
    else if (x >= g_width - 80 && x < g_width - 56 && y >= g_height - 60 && y < g_height - 36)
        *r = 0x10, *g = 0xD0, *b = 0x10;
}

int Connect()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime)
        return -1;
    const std::string path = std::string(runtime) + "/pipewire-0";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    g_width = std::atoi(argv[1]);
    g_height = std::atoi(argv[2]);
    if (g_width < 128 || g_height < 128 || g_width > 8192 || g_height > 8192)
        return 2;
    pw_init(&argc, &argv);
    const int fd = Connect();
    if (fd < 0) {
        std::fprintf(stderr, "pipewire_source: no pipewire daemon in XDG_RUNTIME_DIR\n");
        return 1;
    }
    {
        telarix::test::PipeWireSource source(fd, SPA_VIDEO_FORMAT_BGRx, g_width, g_height, &Colour, true);
        uint32_t node = SPA_ID_INVALID;
        for (int i = 0; i < 600 && node == SPA_ID_INVALID; ++i) {
            node = source.NodeId();
            if (node == SPA_ID_INVALID)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (node == SPA_ID_INVALID)
            return 1;
        std::printf("NODE %u\n", node);
        std::fflush(stdout);
        char buffer[256];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
    }
    pw_deinit();
    return 0;
}
