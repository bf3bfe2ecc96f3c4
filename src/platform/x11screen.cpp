#include "platform/x11screen.h"

// Qt first: Xlib defines macros (Status, None, Bool) that clash with Qt's headers.
#include <QImage>
#include <QMutex>
#include <QMutexLocker>

#include "platform/x11errortrap.h"
#include "platform/x11monitor.h"
#include "platform/x11windowstack.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// --- Capture display ------------------------------------------------------------------------

QMutex g_displayNameLock; // guards g_displayName
QString g_displayName;
std::atomic<quint64> g_displayGeneration{1};

QString ErrorText(Display *display, int code)
{
    char text[128] = {};
    XGetErrorText(display, code, text, sizeof text - 1);
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(text)).arg(code);
}

} // namespace

void SetCaptureDisplayName(const QString &name)
{
    QMutexLocker locker(&g_displayNameLock);
    if (g_displayName == name)
        return;
    g_displayName = name;
    g_displayGeneration.fetch_add(1);
}

QString CaptureDisplayName()
{
    QMutexLocker locker(&g_displayNameLock);
    return g_displayName;
}

struct X11ScreenGrabber::State {
    Display *display = nullptr;
    Window root = 0;
    Visual *visual = nullptr;
    int depth = 0;
    quint64 generation = 0;

    bool randr = false;
    int randrEventBase = 0;
    bool modeValid = false;
    X11ScreenMode mode;

    bool shmChecked = false;
    bool shmUsable = false;
    XImage *shmImage = nullptr;
    XShmSegmentInfo shm{};
    bool shmAttached = false;

    XImage *plainImage = nullptr;

    // Made at the first grab that keeps windows out, on this connection.
    std::unique_ptr<X11WindowStack> stack;
    // Where hidden windows stood a moment ago; kept across reconnections (its clock too).
    HiddenTrail trail;
    // The serial of the last grab's image request: events below it came before the image.
    unsigned long imageSerial = 0;
    // Where the hidden windows showed at the last grab.
    QRegion lastShown;
    // Windows the caller stopped keeping out since the last grab (release).
    std::vector<unsigned long> released;
};

X11ScreenGrabber::X11ScreenGrabber(Method method) : m_method(method), m_state(std::make_unique<State>())
{
    ensureConnected();
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    disconnect();
}

bool X11ScreenGrabber::isConnected() const
{
    return m_state->display != nullptr;
}

void X11ScreenGrabber::fail(const QString &why)
{
    m_lastError = why;
    m_state->modeValid = false;
}

bool X11ScreenGrabber::ensureConnected()
{
    const quint64 generation = g_displayGeneration.load();
    if (m_state->display && m_state->generation == generation)
        return true;
    disconnect();
    m_state->generation = generation;

    const QByteArray name = CaptureDisplayName().toLocal8Bit();
    // A server that is still tearing down a connection just closed by this process (a grabber
    // replaced by the next one) refuses a fair share of immediate connects; a second attempt
    // gets through.
    Display *display = nullptr;
    for (int attempt = 0; attempt < 4 && !display; ++attempt)
        display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        m_lastError = QStringLiteral("cannot open X display \"%1\"")
                          .arg(name.isEmpty() ? qEnvironmentVariable("DISPLAY") : QString::fromLocal8Bit(name));
        return false;
    }
    State &s = *m_state;
    s.display = display;
    const int screen = DefaultScreen(display);
    s.root = RootWindow(display, screen);
    s.visual = DefaultVisual(display, screen);
    s.depth = DefaultDepth(display, screen);
    int errorBase = 0;
    s.randr = XRRQueryExtension(display, &s.randrEventBase, &errorBase);
    // Size, output and monitor changes arrive as events, so the geometry is not asked for at
    // every grab.
    SelectLayoutEvents(display, s.root, s.randr);
    s.modeValid = false;
    return true;
}

void X11ScreenGrabber::disconnect()
{
    releaseImages();
    State &s = *m_state;
    s.stack.reset();
    if (s.display)
        XCloseDisplay(s.display);
    s.display = nullptr;
    s.root = 0;
    s.visual = nullptr;
    s.randr = false;
    s.modeValid = false;
    s.shmChecked = false;
    s.shmUsable = false;
}

void X11ScreenGrabber::releaseImages()
{
    State &s = *m_state;
    if (s.shmImage) {
        if (s.shmAttached && s.display) {
            X11ErrorTrap trap(s.display);
            XShmDetach(s.display, &s.shm);
            trap.sync();
        }
        // The shared image's destroy hook frees only the structure; the segment is ours.
        XDestroyImage(s.shmImage);
        s.shmImage = nullptr;
    }
    if (s.shm.shmaddr && s.shm.shmaddr != reinterpret_cast<char *>(-1))
        shmdt(s.shm.shmaddr);
    s.shm = XShmSegmentInfo{};
    s.shmAttached = false;
    if (s.plainImage) {
        XDestroyImage(s.plainImage);
        s.plainImage = nullptr;
    }
}

bool X11ScreenGrabber::sharedMemoryUsable()
{
    if (!ensureConnected())
        return false;
    State &s = *m_state;
    if (s.shmChecked)
        return s.shmUsable;
    s.shmChecked = true;
    s.shmUsable = false;
    if (!XShmQueryExtension(s.display)) {
        m_lastError = QStringLiteral("the X server has no MIT-SHM extension");
        return false;
    }
    // The extension may be present and still refuse our segment (a remote or sandboxed
    // server): attach a tiny one to find out.
    XShmSegmentInfo info{};
    info.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (info.shmid < 0) {
        m_lastError = QStringLiteral("shmget failed");
        return false;
    }
    info.shmaddr = static_cast<char *>(shmat(info.shmid, nullptr, 0));
    if (info.shmaddr == reinterpret_cast<char *>(-1)) {
        shmctl(info.shmid, IPC_RMID, nullptr);
        m_lastError = QStringLiteral("shmat failed");
        return false;
    }
    info.readOnly = False;
    int error = 0;
    {
        X11ErrorTrap trap(s.display);
        const Bool attached = XShmAttach(s.display, &info);
        error = trap.sync();
        if (attached && !error) {
            XShmDetach(s.display, &info);
            trap.sync();
        } else if (!error) {
            error = -1;
        }
    }
    shmdt(info.shmaddr);
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (error) {
        m_lastError = QStringLiteral("the X server cannot attach shared memory: %1")
                          .arg(error > 0 ? ErrorText(s.display, error) : QStringLiteral("refused"));
        return false;
    }
    s.shmUsable = true;
    return true;
}

void X11ScreenGrabber::dispatch(XEvent &event)
{
    State &s = *m_state;
    // The windows' own comings and goings say nothing of the screen's geometry.
    const bool ofRoot = event.type == ConfigureNotify && event.xconfigure.window == s.root;
    const bool ofRandr = s.randr && event.type >= s.randrEventBase && event.type < s.randrEventBase + RRNumberEvents;
    if (ofRoot || ofRandr) {
        if (s.randr)
            XRRUpdateConfiguration(&event);
        s.modeValid = false;
    } else if (s.stack) {
        s.stack->HandleEvent(event);
    }
}

bool X11ScreenGrabber::processEvents()
{
    if (!ensureConnected())
        return false;
    State &s = *m_state;
    bool any = false;
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        any = true;
        dispatch(event);
    }
    return any;
}

void X11ScreenGrabber::processEventsBefore(unsigned long serial)
{
    State &s = *m_state;
    // Only what Xlib has read already: every event the server sent before its answer to the
    // request is in, and reading on would take in events from after it.
    while (XEventsQueued(s.display, QueuedAlready) > 0) {
        XEvent event;
        XPeekEvent(s.display, &event);
        if (event.xany.serial >= serial)
            return;
        XNextEvent(s.display, &event);
        dispatch(event);
    }
}

void X11ScreenGrabber::release(const std::vector<unsigned long> &windows)
{
    m_state->released.insert(m_state->released.end(), windows.begin(), windows.end());
}

qint64 X11ScreenGrabber::nextGrabWantedIn() const
{
    return m_state->trail.NextGrabIn();
}

void X11ScreenGrabber::setClock(std::function<qint64()> clock)
{
    m_state->trail.SetClock(std::move(clock));
}

bool X11ScreenGrabber::readMode(X11ScreenMode *out)
{
    State &s = *m_state;
    X11ErrorTrap trap(s.display);
    Window rootReturn = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(s.display, s.root, &rootReturn, &x, &y, &width, &height, &border, &depth)) {
        m_lastError = QStringLiteral("cannot read the root window's geometry");
        return false;
    }
    X11ScreenMode mode;
    mode.root = QRect(0, 0, int(width), int(height));
    mode.depth = int(depth);
    mode.primary = ReadPrimaryMonitor(s.display, s.root, s.randr, mode.root);
    if (const int error = trap.sync()) {
        m_lastError = QStringLiteral("reading the screen geometry failed: %1").arg(ErrorText(s.display, error));
        return false;
    }
    *out = mode;
    return true;
}

bool X11ScreenGrabber::queryMode(X11ScreenMode *out, bool force)
{
    if (!out)
        return false;
    if (!ensureConnected())
        return false;
    processEvents();
    State &s = *m_state;
    if (!s.modeValid || force) {
        X11ScreenMode mode;
        if (!readMode(&mode)) {
            s.modeValid = false;
            return false;
        }
        s.mode = mode;
        s.modeValid = true;
    }
    *out = s.mode;
    return true;
}

bool X11ScreenGrabber::queryPointer(QPoint *out)
{
    if (!out || !ensureConnected())
        return false;
    State &s = *m_state;
    X11ErrorTrap trap(s.display);
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    const Bool same = XQueryPointer(s.display, s.root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (trap.sync() || !same)
        return false;
    *out = QPoint(rootX, rootY);
    return true;
}

bool X11ScreenGrabber::grab(const QRect &area, X11Pixels *out)
{
    if (!out)
        return false;
    *out = X11Pixels{};
    if (!ensureConnected()) {
        m_state->modeValid = false;
        return false;
    }
    if (area.isEmpty() || area.left() < 0 || area.top() < 0) {
        fail(QStringLiteral("empty or negative grab area"));
        return false;
    }
    return m_method == Method::SharedMemory ? grabShared(area, out) : grabPlain(area, out);
}

bool X11ScreenGrabber::grab(const QRect &area, X11Pixels *out, const std::vector<unsigned long> &windows,
                            QRegion *hiddenArea, const std::vector<unsigned long> &seeThrough, QRegion *seeThroughArea)
{
    if (hiddenArea)
        *hiddenArea = QRegion();
    if (seeThroughArea)
        *seeThroughArea = QRegion();
    State &s = *m_state;
    if (!s.released.empty()) {
        std::vector<unsigned long> released;
        released.swap(s.released);
        if (s.stack && ensureConnected()) {
            processEvents();
            s.stack->Refresh();
            // Where they show now is theirs, not another hidden window's that they cover.
            s.lastShown -= s.stack->VisibleArea(released);
            for (unsigned long top : s.stack->Release(released))
                s.trail.Forget(top);
            if (windows.empty())
                s.stack->TakeLeftAreas({});
        }
        if (windows.empty()) {
            s.trail.Clear();
            s.lastShown = QRegion();
        }
    }
    if (windows.empty() && (seeThrough.empty() || !seeThroughArea) && s.trail.IsEmpty() && s.lastShown.isEmpty()) {
        // Nothing is kept out, nor was a moment ago: the news of windows that are not is dropped.
        if (s.stack)
            s.stack->TakeLeftAreas({});
        return grab(area, out);
    }
    if (!hiddenArea || !ensureConnected())
        return grab(area, out);
    if (!s.stack) {
        s.stack = std::make_unique<X11WindowStack>(s.display, s.root);
        // The same root events the layout asked for, and the children's.
        s.stack->Start(StructureNotifyMask);
    }
    processEvents();
    s.stack->Refresh();
    if (!grab(area, out))
        return false;
    // The stack as the server held it when it took the image: the events it sent before its
    // answer, not those read after it (a window moving on would leave its place at the image
    // unhidden).
    processEventsBefore(s.imageSerial);
    QRegion through;
    const QRegion shown = s.stack->VisibleArea(windows, seeThrough, seeThroughArea ? &through : nullptr);
    auto news = s.stack->TakeLeftAreas(windows);
    // Uncovered a moment ago and covered now (another program's window moved or was raised over
    // a hidden one): a compositor may still paint the hidden window there. Under a key no window
    // has (0 is None); what a window's own news holds (the place it moved from) stays under its
    // key, so that releasing the window releases that place too.
    QRegion covered = s.lastShown - shown;
    for (const auto &[window, left] : news)
        covered -= left.area;
    if (!covered.isEmpty())
        news[0].area = covered;
    s.lastShown = shown;
    const QRegion left = s.trail.Advance(news);
    *hiddenArea = (shown | left) & area;
    if (seeThroughArea)
        *seeThroughArea = through & area;
    return true;
}

bool X11ScreenGrabber::visibleArea(const std::vector<unsigned long> &windows, QRegion *area)
{
    *area = QRegion();
    if (windows.empty())
        return true;
    if (!ensureConnected())
        return false;
    State &s = *m_state;
    if (!s.stack) {
        s.stack = std::make_unique<X11WindowStack>(s.display, s.root);
        s.stack->Start(StructureNotifyMask);
    }
    processEvents();
    if (!s.stack->Refresh())
        return false;
    *area = s.stack->VisibleArea(windows);
    // What windows left is not asked for here; dropped, so that it does not pile up.
    s.stack->TakeLeftAreas(windows);
    return true;
}

namespace {

void Describe(const XImage *image, X11Pixels *out)
{
    out->data = reinterpret_cast<const unsigned char *>(image->data);
    out->width = image->width;
    out->height = image->height;
    out->bytesPerLine = image->bytes_per_line;
    out->bitsPerPixel = image->bits_per_pixel;
    out->redMask = image->red_mask;
    out->greenMask = image->green_mask;
    out->blueMask = image->blue_mask;
    out->msbFirst = image->byte_order == MSBFirst;
}

} // namespace

bool X11ScreenGrabber::grabShared(const QRect &area, X11Pixels *out)
{
    if (!sharedMemoryUsable()) {
        fail(m_lastError);
        return false;
    }
    State &s = *m_state;
    // One segment per geometry: made again only when the area's size changes.
    if (s.shmImage && (s.shmImage->width != area.width() || s.shmImage->height != area.height()))
        releaseImages();
    if (!s.shmImage) {
        XImage *image = XShmCreateImage(s.display, s.visual, unsigned(s.depth), ZPixmap, nullptr, &s.shm,
                                        unsigned(area.width()), unsigned(area.height()));
        if (!image) {
            fail(QStringLiteral("XShmCreateImage failed"));
            return false;
        }
        s.shmImage = image;
        const size_t bytes = size_t(image->bytes_per_line) * size_t(image->height);
        s.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (s.shm.shmid < 0) {
            releaseImages();
            fail(QStringLiteral("shmget of %1 bytes failed").arg(bytes));
            return false;
        }
        s.shm.shmaddr = static_cast<char *>(shmat(s.shm.shmid, nullptr, 0));
        if (s.shm.shmaddr == reinterpret_cast<char *>(-1)) {
            shmctl(s.shm.shmid, IPC_RMID, nullptr);
            s.shm.shmaddr = nullptr;
            releaseImages();
            fail(QStringLiteral("shmat failed"));
            return false;
        }
        image->data = s.shm.shmaddr;
        s.shm.readOnly = False;
        int error = 0;
        {
            X11ErrorTrap trap(s.display);
            const Bool attached = XShmAttach(s.display, &s.shm);
            error = trap.sync();
            s.shmAttached = attached && !error;
        }
        // Marked for removal at once: the segment goes away with its last user, also when
        // this process dies without cleaning up.
        shmctl(s.shm.shmid, IPC_RMID, nullptr);
        if (!s.shmAttached) {
            const QString why = error ? ErrorText(s.display, error) : QStringLiteral("refused");
            releaseImages();
            fail(QStringLiteral("XShmAttach failed: %1").arg(why));
            return false;
        }
    }
    int error = 0;
    Bool ok = False;
    {
        X11ErrorTrap trap(s.display);
        s.imageSerial = NextRequest(s.display);
        ok = XShmGetImage(s.display, s.root, s.shmImage, area.left(), area.top(), AllPlanes);
        error = trap.sync();
    }
    if (error || !ok) {
        fail(QStringLiteral("XShmGetImage of %1x%2+%3+%4 failed: %5")
                 .arg(area.width())
                 .arg(area.height())
                 .arg(area.left())
                 .arg(area.top())
                 .arg(error ? ErrorText(s.display, error) : QStringLiteral("refused")));
        return false;
    }
    Describe(s.shmImage, out);
    return true;
}

bool X11ScreenGrabber::grabPlain(const QRect &area, X11Pixels *out)
{
    State &s = *m_state;
    if (s.plainImage) {
        XDestroyImage(s.plainImage);
        s.plainImage = nullptr;
    }
    int error = 0;
    XImage *image = nullptr;
    {
        X11ErrorTrap trap(s.display);
        s.imageSerial = NextRequest(s.display);
        image = XGetImage(s.display, s.root, area.left(), area.top(), unsigned(area.width()),
                          unsigned(area.height()), AllPlanes, ZPixmap);
        error = trap.sync();
    }
    if (error || !image) {
        if (image)
            XDestroyImage(image);
        fail(QStringLiteral("XGetImage of %1x%2+%3+%4 failed: %5")
                 .arg(area.width())
                 .arg(area.height())
                 .arg(area.left())
                 .arg(area.top())
                 .arg(error ? ErrorText(s.display, error) : QStringLiteral("refused")));
        return false;
    }
    s.plainImage = image;
    Describe(image, out);
    return true;
}

namespace {

// Position of the lowest set bit and the channel's width, for scaling a masked field to 8 bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask)
    {
        if (!mask)
            return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    unsigned char scale(unsigned long value) const
    {
        const unsigned long field = (value >> shift) & ((1ul << bits) - 1);
        if (bits >= 8)
            return static_cast<unsigned char>(field >> (bits - 8));
        // Replicate the top bits so that full scale maps to 255.
        unsigned long out = field << (8 - bits);
        for (int filled = bits; filled < 8; filled += bits)
            out |= out >> bits;
        return static_cast<unsigned char>(out & 0xFF);
    }
};

#if defined(__x86_64__) || defined(__i386__)
// Four 32-bit pixels per shuffle. Each 16-byte store writes 4 bytes past the 12 it fills; the
// loop stops while at least two pixels remain, so those bytes stay inside the row and are
// written again by the next step. Returns the pixels done.
__attribute__((target("ssse3"))) int BgrxToBgrShuffled(const unsigned char *src, int width, unsigned char *dst)
{
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + size_t(x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + size_t(x) * 3), _mm_shuffle_epi8(pixels, order));
    }
    return x;
}

bool HaveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

template<int DstBytes>
bool ConvertRow(const X11Pixels &p, int y, unsigned char *dst)
{
    if (!p.data || y < 0 || y >= p.height || !dst)
        return false;
    const unsigned char *src = p.data + size_t(y) * size_t(p.bytesPerLine);
    if (p.isBgrx()) {
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (DstBytes == 3) {
            if (HaveSsse3()) {
                x = BgrxToBgrShuffled(src, p.width, dst);
                src += size_t(x) * 4;
                dst += size_t(x) * 3;
            }
        }
#endif
        if constexpr (DstBytes == 3 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            // Four pixels at a time: four 32-bit loads, three 32-bit stores (little-endian).
            for (; x + 4 <= p.width; x += 4, src += 16, dst += 12) {
                quint32 in[4];
                std::memcpy(in, src, 16);
                const quint32 out[3] = {(in[0] & 0xFFFFFFu) | (in[1] << 24),
                                        ((in[1] >> 8) & 0xFFFFu) | (in[2] << 16),
                                        ((in[2] >> 16) & 0xFFu) | (in[3] << 8)};
                std::memcpy(dst, out, 12);
            }
        }
        for (; x < p.width; ++x, src += 4, dst += DstBytes) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            if constexpr (DstBytes == 4)
                dst[3] = 0xFF;
        }
        return true;
    }
    if (!p.redMask || !p.greenMask || !p.blueMask)
        return false;
    const int bytes = p.bitsPerPixel / 8;
    if (bytes < 2 || bytes > 4 || p.bitsPerPixel % 8)
        return false;
    const Channel red(p.redMask), green(p.greenMask), blue(p.blueMask);
    for (int x = 0; x < p.width; ++x, src += bytes, dst += DstBytes) {
        unsigned long value = 0;
        if (p.msbFirst) {
            for (int i = 0; i < bytes; ++i)
                value = (value << 8) | src[i];
        } else {
            for (int i = bytes - 1; i >= 0; --i)
                value = (value << 8) | src[i];
        }
        dst[0] = blue.scale(value);
        dst[1] = green.scale(value);
        dst[2] = red.scale(value);
        if constexpr (DstBytes == 4)
            dst[3] = 0xFF;
    }
    return true;
}

} // namespace

bool ConvertRowToBgr24(const X11Pixels &pixels, int y, unsigned char *dst)
{
    return ConvertRow<3>(pixels, y, dst);
}

bool ConvertRowToBgrx32(const X11Pixels &pixels, int y, unsigned char *dst)
{
    return ConvertRow<4>(pixels, y, dst);
}

bool GrabPrimaryScreen(QImage *out, QString *error)
{
    if (!out)
        return false;
    *out = QImage();
    auto grabberPtr = std::make_unique<X11ScreenGrabber>(X11ScreenGrabber::Method::SharedMemory);
    if (!grabberPtr->isConnected() || !grabberPtr->sharedMemoryUsable()) {
        grabberPtr.reset();
        grabberPtr = std::make_unique<X11ScreenGrabber>(X11ScreenGrabber::Method::GetImage);
    }
    X11ScreenGrabber &grabber = *grabberPtr;
    X11ScreenMode mode;
    X11Pixels pixels;
    if (!grabber.queryMode(&mode) || !grabber.grab(mode.primary, &pixels)) {
        if (error)
            *error = grabber.lastError();
        return false;
    }
    QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("no memory for a %1x%2 image").arg(pixels.width).arg(pixels.height);
        return false;
    }
    for (int y = 0; y < pixels.height; ++y) {
        if (!ConvertRowToBgrx32(pixels, y, image.scanLine(y))) {
            if (error)
                *error = QStringLiteral("unsupported pixel format (%1 bits per pixel)").arg(pixels.bitsPerPixel);
            return false;
        }
    }
    *out = std::move(image);
    return true;
}

bool QueryPrimaryMonitor(QRect *primary, QRect *root)
{
    X11ScreenGrabber grabber(X11ScreenGrabber::Method::GetImage);
    X11ScreenMode mode;
    if (!grabber.queryMode(&mode))
        return false;
    if (primary)
        *primary = mode.primary;
    if (root)
        *root = mode.root;
    return true;
}

} // namespace platform
