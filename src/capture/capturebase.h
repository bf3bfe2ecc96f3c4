#pragma once

// The abstract screen grabber: the capture configuration, the report sink, the display context
// frames are grabbed into, a run state, a pending local-bitmap request and the buffer of the
// last local bitmap. Implements the grabber side of ICapture and ICaptureInternal; concrete
// grabbers (grabbermac.h, grabberx11.h) add the grab.
//
// Threads: no lock of its own. The capture engine calls every operation from the capture
// thread, except ChooseShare, which runs on the thread asking for the chooser (the GUI thread:
// it shows a modal dialog) and touches only the configuration and the list operations.

#include "capture/captureinterfaces.h"
#include "capture/coderbase.h"
#include "capture/displaycontext.h"

namespace ZB {

class CaptureConfig;

class CaptureBase : public RefCountObject, public ICapture, public ICaptureInternal
{
public:
    // Runs the share chooser dialog modally over config with the title and the grabber's
    // internal view, and answers the dialog's result (1 accepted, 0 rejected).
    using ShareChooserRunner = int (*)(CaptureConfig *config, const QString &title, ICaptureInternal *capture);
    // The dialog lives above the grabbers; whoever provides it registers it here once at
    // start-up. Without one, ChooseShare answers S_FALSE (rejected).
    static void SetShareChooserRunner(ShareChooserRunner runner);

    // Neither config nor sink is owned; both outlive the grabber. sink may be null. Both grid
    // out-parameters receive 32: the grid is fixed at 32 x 32 tiles.
    CaptureBase(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown);
    ~CaptureBase() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    // ICapture, grabber side.
    // Initializes the display context at the configuration's transmit depth; S_OK always.
    HRESULT Open(int tilesAcross, int tilesDown, int width, int height) override;
    // Releases the frame: S_OK when one was owned, else S_FALSE.
    HRESULT Close() override;
    HRESULT ChooseShare(int window, const QString &title) override;
    HRESULT Start() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT ProcessEvents() override;
    // Takes over the geometry; S_FALSE (and format changed raised) when it differs while running.
    HRESULT SetDisplayContext(const DisplayContext *context) override;
    // *context = this grabber's own display context (not counted; valid while it lives).
    HRESULT GetDisplayContext(DisplayContext **context) override;
    HRESULT ScheduleCapture(int delayMs) override;
    // Asks for a local bitmap at the next capture: E_FAIL without sink, S_FALSE when pending.
    HRESULT Refresh() override;

    // ICaptureInternal. The base Capture reports the single pixel at the origin, S_FALSE.
    HRESULT Capture(DisplayContext **context, QRect *dirty) override;
    // Turns the frame into a 32-bit image for the sink's OnLocalBitmap when one is pending.
    HRESULT MakeLocalBitmap() override;

    // For diagnostics and tests.
    int GetRunState() const { return m_nRunState; }
    bool IsRefreshPending() const { return m_bRefreshPending; }

protected:
    CaptureConfig *m_pConfig;
    ICaptureEvent *m_pEventSink;
    DisplayContext m_displayContext;
    int m_nRunState = -1; // -1 never started, 0 running, 1 paused, 2 stopped
    bool m_bRefreshPending = false;
    CoderBuffer m_localBitmap;
};

} // namespace ZB
