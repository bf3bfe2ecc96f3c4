#pragma once

// Screen reading on X11: the root window's pixels through MIT-SHM (XShmGetImage into a
// shared segment made once per geometry) or plain XGetImage, the geometry of the primary
// monitor (XRandR), and the pointer position.
//
// Everything here is in device pixels, the X server's own: at a desktop scale of 200 % a Qt
// window's logical geometry is half of what it covers here (platform/screengeometry.h maps one
// to the other).
//
// Each X11ScreenGrabber owns its own Xlib connection, so a grabber may live on any thread but
// is used by one thread at a time. X protocol errors raised by its requests (BadMatch when the
// screen shrank under a grab, BadAccess for shared memory on a remote display) are trapped
// around every request: the call fails and the process goes on. A lost connection (the X
// server went away) still ends the process, as it does for the rest of the application.

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

class QImage;
union _XEvent;

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The display the grabbers connect to. Empty (the default) means $DISPLAY. A grabber notices
// a change at its next call and reconnects, so the screen it reads can be switched at run time.
void SetCaptureDisplayName(const QString &name);
QString CaptureDisplayName();

// The geometry a grab works on.
struct X11ScreenMode {
    QRect primary;  // the primary monitor in root-window coordinates (the whole root without RandR)
    QRect root;     // the root window
    int depth = 0;  // depth of the root window's visual (24 on an ordinary desktop)
    bool operator==(const X11ScreenMode &other) const
    {
        return primary == other.primary && root == other.root && depth == other.depth;
    }
    bool operator!=(const X11ScreenMode &other) const { return !(*this == other); }
};

// Pixels of the last grab, rows top first. Valid until the next grab or the grabber's end.
struct X11Pixels {
    const unsigned char *data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    int bitsPerPixel = 0;      // 32, 24, 16 or 8
    unsigned long redMask = 0; // channel masks of the pixel value
    unsigned long greenMask = 0;
    unsigned long blueMask = 0;
    bool msbFirst = false;     // byte order of a multi-byte pixel value
    // 32-bit pixels whose bytes are blue, green, red, unused (the usual 24-bit desktop).
    bool isBgrx() const
    {
        return bitsPerPixel == 32 && !msbFirst && redMask == 0xFF0000 && greenMask == 0xFF00 && blueMask == 0xFF;
    }
};

// Converts row y of pixels into 3-byte blue, green, red pixels (width x 3 bytes at dst), or
// into 4-byte blue, green, red, 0xFF pixels (the layout of QImage::Format_RGB32). False for a
// pixel format without channel masks (palette visuals) or a row outside the image.
bool ConvertRowToBgr24(const X11Pixels &pixels, int y, unsigned char *dst);
bool ConvertRowToBgrx32(const X11Pixels &pixels, int y, unsigned char *dst);

class X11ScreenGrabber
{
public:
    enum class Method { SharedMemory, GetImage };

    // Connects to the capture display. A failed connection leaves the grabber unconnected;
    // every later call tries again.
    explicit X11ScreenGrabber(Method method);
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber &) = delete;
    X11ScreenGrabber &operator=(const X11ScreenGrabber &) = delete;

    Method method() const { return m_method; }
    bool isConnected() const;
    // True when the MIT-SHM extension answers and a test segment could be attached by the
    // server (false for a remote display, or without the extension). Connects first if needed.
    bool sharedMemoryUsable();

    // The current geometry. Cheap while nothing changed: the geometry is read again only after
    // a RandR change notification arrived, after a failed grab, or with force. False when there
    // is no connection or the server refused the requests.
    bool queryMode(X11ScreenMode *out, bool force = false);

    // Reads area (root coordinates) of the root window. The area must lie inside the root;
    // a failure (no connection, a protocol error, an area outside the root) gives false with
    // the reason in lastError() and makes the next queryMode read the geometry again.
    bool grab(const QRect &area, X11Pixels *out);
    // As grab, and *hiddenArea receives where the given windows (top-level ids or clients a
    // window manager framed) show in area, in root coordinates, as the server stacked them when
    // it took the image, and where they stood a moment before (platform/hiddentrail.h): what a
    // window left stays hidden until the desktop has certainly painted it again. Windows above
    // them that are not given cover them again. seeThrough windows (the sharing outline) neither
    // cover nor are hidden: *seeThroughArea receives where they show, for the caller to paint
    // over with what surrounds them. Places hidden windows left stay hidden after the windows
    // are no longer given (closed, or HideMe turned off) for as long as they would have anyway.
    // With no windows and see-through ones, now or a moment ago, as grab with empty areas.
    bool grab(const QRect &area, X11Pixels *out, const std::vector<unsigned long> &windows, QRegion *hiddenArea,
              const std::vector<unsigned long> &seeThrough = {}, QRegion *seeThroughArea = nullptr);
    // The windows are no longer kept out because the caller chose so (HideMe turned off), not
    // because they went: from the next grab on, where they stand and what they left a moment ago
    // is in the picture; with no window kept out at that grab, nothing a hidden window left is
    // kept out any more either.
    void release(const std::vector<unsigned long> &windows);
    // Milliseconds until the next grab (with windows) should be taken so that the places hidden
    // windows left are released while nothing else changes; -1 when none is kept.
    qint64 nextGrabWantedIn() const;
    // The clock (milliseconds, monotonic) that times how long a window's old place stays hidden;
    // tests give their own. Null: the system's monotonic clock.
    void setClock(std::function<qint64()> clock);

    // Where the given windows show on the screen now, in root coordinates, without reading
    // pixels (for a picture that comes from elsewhere). False without a connection.
    bool visibleArea(const std::vector<unsigned long> &windows, QRegion *area);

    // Delivers pending events of the grabber's connection (RandR notifications); returns
    // whether any arrived.
    bool processEvents();

    // The pointer position on the root window.
    bool queryPointer(QPoint *out);

    QString lastError() const { return m_lastError; }

private:
    struct State;

    bool ensureConnected();
    void disconnect();
    bool readMode(X11ScreenMode *out);
    void dispatch(::_XEvent &event);
    // Delivers the events already read that the server sent before the request of serial.
    void processEventsBefore(unsigned long serial);
    bool grabShared(const QRect &area, X11Pixels *out);
    bool grabPlain(const QRect &area, X11Pixels *out);
    void releaseImages();
    void fail(const QString &why);

    Method m_method;
    std::unique_ptr<State> m_state;
    QString m_lastError;
};

// A snapshot of the primary monitor as a QImage::Format_RGB32 image, on a connection of its
// own (shared memory when the server allows it). False with the reason in *error otherwise.
bool GrabPrimaryScreen(QImage *out, QString *error = nullptr);

// The primary monitor of the capture display as the screen grab takes it, and the root window,
// read on a connection of its own. False when the display cannot be reached.
bool QueryPrimaryMonitor(QRect *primary, QRect *root = nullptr);

} // namespace platform
