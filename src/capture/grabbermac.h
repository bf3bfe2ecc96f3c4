#pragma once

// The whole-screen grabber base: on top of the capture base it shows a plain desktop picture
// while the grabber runs, ties every grab to the local bitmap, answers the share chooser's
// list questions, and declares the three operations through which the concrete grabbers
// (grabberx11.h) start, stop and grab. Its own grab fails, so only those are ever created,
// by the grabber factory CaptureMac::CreateInstance.
//
// Threads: as CaptureBase. GrabDesktopPixmap runs on its caller's thread and shares no state
// with any grabber.

#include "capture/capturebase.h"
#include "capture/desktoppicture.h"

#include <QPixmap>

#include <memory>

namespace ZB {

class CaptureMac : public CaptureBase
{
public:
    // The grabber factory. With the configuration's UseDriver on: the shared-memory grabber
    // (CaptureOGL), *usingDriver true; otherwise, or when that one cannot be made (no MIT-SHM
    // on the display), the plain XGetImage grabber (CaptureCF). *grabber receives the only
    // reference; both grid values 32.
    static HRESULT CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, bool *usingDriver,
                                  int *tilesAcross, int *tilesDown);

    CaptureMac(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown);
    // Puts the desktop picture back when this grabber still hides it (released without Stop).
    ~CaptureMac() override;

    // Base Open, then the desktop picture is restored, also one left hidden by an earlier run.
    HRESULT Open(int tilesAcross, int tilesDown, int width, int height) override;
    HRESULT Close() override;
    HRESULT Start() override;
    HRESULT Stop() override;
    // Base Capture, GrabFrame, then MakeLocalBitmap in every case; GrabFrame's result.
    HRESULT Capture(DisplayContext **context, QRect *dirty) override;
    // Deletes the list *applications still holds, then builds and refreshes the desktop's list;
    // no desktop here lists applications, so the answer is E_NOTIMPL with *applications null.
    HRESULT CreateApplications(Applications **applications) override;
    // No window list: E_OUTOFMEMORY, *windows null.
    HRESULT CreateWindows(WindowList **windows) override;

    // Hides the desktop picture: S_FALSE when already hidden, else S_OK.
    virtual HRESULT StartGrabbing(int bitsPerPixel);
    // Restores it when hidden: S_FALSE when not, else S_OK.
    virtual HRESULT StopGrabbing();
    virtual HRESULT GrabFrame(QRect *dirty);

    // Replaces the desktop-picture object (another desktop's back end, or a test double).
    void SetDesktopImage(std::unique_ptr<ZbMacDesktopImage> image);
    bool IsDesktopHidden() const { return m_bDesktopHidden; }

protected:
    bool m_bDesktopHidden = false;
    std::unique_ptr<ZbMacDesktopImage> m_pDesktopImage;
};

// The whole-screen snapshot for the main window: 0 when the picture comes from the screen
// grab layer, 1 when it comes from Qt's window grab fallback, E_FAIL when neither gave one.
HRESULT GrabDesktopPixmap(QPixmap &pixmap);

} // namespace ZB
