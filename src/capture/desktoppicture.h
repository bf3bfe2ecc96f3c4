#pragma once

// Replacing the desktop picture by a plain colour while the screen is shared, and putting it
// back afterwards: a shared plain background encodes to a fraction of the bytes of a photo.
//
// The one back end is GNOME's `gsettings` (schema org.gnome.desktop.background), run as a
// program with an argument list. Where it or the schema is missing (Xvfb, other desktops)
// every operation is a no-op that answers S_FALSE.
//
// The values replaced are stored in the capture settings file (key "SavedDesktopPicture")
// before anything changes, and removed only once they were written back. A run that ended
// without restoring (a crash, a grabber released without Stop) is repaired by the next
// restore: at the next grabber's Open, or through RestoreSavedDesktopPicture, which the
// program's start-up runs on a thread of its own.
//
// Threads: any thread; each call runs `gsettings` synchronously for up to a few seconds.
// Calls are serialised by a process-wide lock, since they share the stored setting.

#include "foundation/zbtypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace ZB {

// The desktop-picture object a grabber owns; deleted through the virtual destructor.
class ZbMacDesktopImage
{
public:
    virtual ~ZbMacDesktopImage();
    // S_OK when a stored picture was written back, S_FALSE when nothing was stored or there
    // is no back end, E_FAIL when writing back failed (the stored values are kept).
    virtual HRESULT RestoreDesktopImage() = 0;
    // S_OK when the plain picture is set, S_FALSE without a back end, E_FAIL when the original
    // could not be stored (nothing is changed then) or the change failed.
    virtual HRESULT SetPlainDesktopImage() = 0;

    // A snapshot of a rectangle of a display, in the display's own coordinates (the numbers are
    // truncated to integers). Display 0 is the main display (the primary output), the only one
    // this system reads. Parts of the rectangle outside the display are black. A null image
    // for another display, an empty rectangle or a failed read. Any thread.
    static QImage GrabDisplay(quint32 display, float x, float y, float width, float height);
};

class ZbMacDesktopImageController : public ZbMacDesktopImage
{
public:
    // The colour shown instead of the picture.
    static constexpr char kPlainColor[] = "'#3A6EA5'";
    // Settings key of the stored original values: key, value, key, value...
    static constexpr char kSavedKey[] = "SavedDesktopPicture";

    // Runs nothing: whether the back end exists is found out at the first operation.
    ZbMacDesktopImageController();
    ~ZbMacDesktopImageController() override;

    HRESULT RestoreDesktopImage() override;
    HRESULT SetPlainDesktopImage() override;

    // Whether `gsettings` is on the PATH and knows the background schema.
    static bool IsAvailable();

private:
    static bool RunGsettings(const QStringList &arguments, QString *output);
};

// Writes back a picture left stored by an earlier run; for start-up and shut-down.
HRESULT RestoreSavedDesktopPicture();

} // namespace ZB
