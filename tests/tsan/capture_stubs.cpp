// Stand-ins for the capture engine's default grabber factory, which needs the X11 grabbers and the
// platform layer: the screen check always hands the engine the in-memory grabber of the capture
// tests, so the default is never asked for; and for the share chooser's registration, a dialog
// no check opens.

#include "capture/grabbermac.h"
#include "capture/sharechooser.h"

namespace ZB {

HRESULT CaptureMac::CreateInstance(CaptureConfig *, ICaptureEvent *, ICapture **grabber, bool *usingDriver,
                                   int *, int *)
{
    if (grabber)
        *grabber = nullptr;
    if (usingDriver)
        *usingDriver = false;
    return E_FAIL;
}

void CAppChooser::Register() {}

} // namespace ZB
