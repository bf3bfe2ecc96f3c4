/*
 * Shares one System V memory segment between this process and the X server, sized for the whole
 * default screen, so grabbed pixels need not travel through the display connection. The
 * constructor does the setup and returns early on failure, so callers test ok() before Grab().
 * Grab() reuses the same image, segment and copy buffer.
 */
#pragma once

// The baseline of the screen-grab benchmarks: XShmGetImage of the whole root window into one
// attached shared segment, plus a memcpy of the pixels out of it. Include after Qt headers.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

class XShmBaseline
{
public:
    explicit XShmBaseline(const char *displayName)
    {
        // The server may still be busy closing the previous run's connections.
        for (int attempt = 0; attempt < 20 && !m_display; ++attempt) {
            // Twenty tries, each failure followed by 100 ms of sleep, wait about two seconds
            // before ok() is left false.
            m_display = XOpenDisplay(displayName);
            if (!m_display)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!m_display || !XShmQueryExtension(m_display))
            return;
        const int screen = DefaultScreen(m_display);
        m_width = DisplayWidth(m_display, screen);
        m_height = DisplayHeight(m_display, screen);
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), unsigned(DefaultDepth(m_display, screen)),
                                  ZPixmap, nullptr, &m_shm, unsigned(m_width), unsigned(m_height));
        if (!m_image)
            return;
        m_shm.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * size_t(m_height), IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char *>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        m_ok = XShmAttach(m_display, &m_shm);
        // The server must have processed the attach before the id is marked for removal below. A
        // marked segment lives until its last detach, so even a crashed run leaves none behind.
        XSync(m_display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        m_copy.resize(size_t(m_image->bytes_per_line) * size_t(m_height));
    }
    ~XShmBaseline()
    {
        // The server detaches first. XDestroyImage frees only the header of a shared image, so the
        // pixels are released separately by shmdt.
        if (m_ok)
            XShmDetach(m_display, &m_shm);
        if (m_image)
            XDestroyImage(m_image);
        if (m_shm.shmaddr)
            shmdt(m_shm.shmaddr);
        if (m_display)
            XCloseDisplay(m_display);
    }
    XShmBaseline(const XShmBaseline &) = delete;
    XShmBaseline &operator=(const XShmBaseline &) = delete;

    bool ok() const { return m_ok; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void Grab()
    {
        XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, 0, 0, AllPlanes);
        std::memcpy(m_copy.data(), m_image->data, m_copy.size());
        // Without this the compiler could drop the copy, whose result is never read.
        benchmark::DoNotOptimize(m_copy.data());
    }

protected:
    Display *m_display = nullptr;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_shm{};
    bool m_ok = false;
    int m_width = 0;
    int m_height = 0;
    std::vector<char> m_copy;
};
