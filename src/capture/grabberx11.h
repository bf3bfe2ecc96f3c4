#pragma once

// The two screen grabbers the capture engine uses, both reading the X11 root window and
// cropping it to the primary output:
//  - CaptureOGL (made when the configuration's UseDriver is on): XShmGetImage into a shared
//    segment made once per geometry. Its factory fails where MIT-SHM cannot be used.
//  - CaptureCF (UseDriver off, or the fallback): XGetImage.
// A grab copies the whole primary output into the frame of the display context, marks every
// tile dirty and reports the whole frame as the dirty rectangle; the engine finds the tiles
// that really changed. Where windows the configuration keeps out show (ownwindows.h), as the X
// server stacks them at the grab, the frame holds the hidden-region colour instead
// (hiddenregions.h), also where they stood a moment before, until the desktop has certainly
// painted there again; where the sharing outline stands, what surrounds it. The frame has the
// configuration's transmit depth: 24 bits (blue, green, red), 16 bits (the big-endian 5-5-5
// layout of DisplayContext) or 8 bits (indices of StandardPalette256); other depths make every
// grab fail with E_FAIL.
//
// Where the X server has the DAMAGE extension, the grabber tells the engine when something was
// drawn on the primary output (ICaptureChanges), so that an untouched screen is never read;
// elsewhere its ChangeDescriptor is -1 and the engine polls.
//
// The display mode (primary output size and position, root depth) is checked under a mutex at
// every grab and forced at Open. A size change re-initialises the display context, which
// releases the frame the grab had just allocated: that grab fails with E_FAIL and the next
// one succeeds at the new size with a new 32 x 32 grid.
//
// Threads: the capture thread (or the chooser's thread for Open); the X11 connection belongs
// to the grabber. The mutex exists from Open to Close; GrabFrame outside that span answers
// E_UNEXPECTED.

#include "capture/grabbermac.h"
#include "platform/x11damage.h"
#include "platform/x11screen.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ZB {

class CaptureX11 : public CaptureMac, public ICaptureChanges
{
public:
    ~CaptureX11() override;

    // ICaptureChanges: the damage reports of the capture display, from Start to Stop.
    int ChangeDescriptor() override;
    bool TakeChanges() override;
    qint64 NextGrabWantedIn() override;
    void SkipReports() override;
    HRESULT Start() override;
    HRESULT Stop() override;

    HRESULT Open(int tilesAcross, int tilesDown, int width, int height) override;
    HRESULT Close() override;
    // Delivers the X11 events pending on the grabber's connection (screen changes). S_OK.
    HRESULT ProcessEvents() override;
    HRESULT GrabFrame(QRect *dirty) override;

    // Grabs the area (screen coordinates of the primary output) into the frame. E_FAIL without
    // a frame, at an unsupported frame depth, or when the X server gave no pixels of the
    // frame's size.
    HRESULT CopyFullFrame(const QRect &area);

    // For diagnostics and tests.
    bool IsModeChanged() const { return m_bModeChanged; }
    QRect GetScreenArea() const { return m_screenArea; }
    platform::X11ScreenGrabber::Method GetMethod() const { return m_grabber.method(); }
    // The monotonic clock (milliseconds) that times how long the place a hidden window left
    // stays hidden; for tests.
    void SetClock(std::function<qint64()> clock) { m_grabber.setClock(std::move(clock)); }

protected:
    CaptureX11(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown,
               platform::X11ScreenGrabber::Method method);

    // The mode check, called with the mutex held: S_OK when a change was recorded (or force),
    // S_FALSE when nothing changed or nothing could be read.
    HRESULT CheckMode(bool force);

    platform::X11ScreenGrabber m_grabber;
    bool m_bModeChanged = false;
    int m_nScreenDepth = 0;
    QRect m_screenArea; // the primary output at the last recorded mode
    std::mutex m_refreshMutex; // guards the mode check, its effects and the grab
    bool m_bMutexReady = false;
    std::vector<zbuint8> m_row; // one converted 24-bit row for the 16- and 8-bit frames
    std::unique_ptr<platform::X11DamageWatch> m_damage;
    bool m_bOwnHidden = false; // the configuration kept the program's windows out at the last grab
};

// XGetImage grabber.
class CaptureCF : public CaptureX11
{
public:
    // *grabber = a new grabber's ICapture view (its first reference); E_OUTOFMEMORY when
    // none can be made.
    static HRESULT CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, int *tilesAcross,
                                  int *tilesDown);
    CaptureCF(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown);

    HRESULT CheckDisplayMode(bool force) { return CheckMode(force); }
};

// Shared-memory grabber.
class CaptureOGL : public CaptureX11
{
public:
    // As CaptureCF::CreateInstance; E_FAIL (and no grabber) when the display cannot be reached
    // or refuses shared memory, so that the factory falls back to CaptureCF.
    static HRESULT CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, int *tilesAcross,
                                  int *tilesDown);
    CaptureOGL(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown);

    HRESULT GrabDisplayImage(bool force) { return CheckMode(force); }
};

} // namespace ZB
