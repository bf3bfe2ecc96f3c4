#pragma once

// The library-internal callback interface through which the input manager (viewer/inputmanager.h)
// hands received remote input to the remote-screen window. The window implements it; the input
// manager holds a non-owning pointer that the hub clears (SetInternalEvents(nullptr)) before it
// deletes the window.
//
// Thread: every operation is called on the GUI thread, where received packets are dispatched.

#include "foundation/zbtypes.h"

class QImage;
class QRect;
class QString;

class ITelarixInternalEvents
{
public:
    // The window's tile drawing. Reached through the decoder's draw sink only, never through this
    // interface; listed so that the window has one complete set of callbacks.
    virtual HRESULT DrawTile(int tileNumber, const QRect *rect, bool last, QImage *image,
                             zbuint32 encodedBytes) = 0;
    // Moves the mark of the presenter's cursor. shape is 0..16, x and y in remote desktop pixels.
    virtual HRESULT ShowRemoteCursor(int shape, int x, int y) = 0;
    // Posts one accepted mouse message of the controller as real input on this desktop.
    // event: 1 move, 2 wheel, 3/4/5 left down/double/up, 6/7/8 middle, 9/10/11 right.
    virtual HRESULT InjectMouse(int event, int x, int y, int data) = 0;
    // Puts text on the local clipboard; E_UNEXPECTED without a clipboard. The input manager
    // applies received clipboard text itself and never calls this.
    virtual HRESULT SetClipboardText(const QString &text) = 0;
    // Posts one accepted key message of the controller (msg 1 down, 2 up, 3 reset).
    virtual HRESULT InjectKey(int msg, int ascii, int flags, int vk) = 0;

protected:
    ~ITelarixInternalEvents() = default;
};
