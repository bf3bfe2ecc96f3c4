#pragma once

// The program's own top-level windows as the desktop knows them (X11 window ids), for keeping
// them out of the shared picture: the main window and its docks, and also every menu, tool tip
// and dialog opened while presenting. The list is made on the GUI thread from Qt's top-level
// windows, at once when a window gets its native window or is shown, so it holds a window before
// the window manager or the X server can show it; grabbers on any thread read a copy.
//
// Which windows a grab keeps out (WindowsToHide): the program's own windows while the
// configuration hides its own application (HideMe with the desktop shared), and every window
// passed to SetWindowHidden; a window shared on purpose (SetWindowShared: the annotation
// overlay, its menus and dialogs) stays in.
//
// Threads: OwnWindowTracker on the GUI thread; OwnWindows and WindowsToHide on any.

#include "foundation/zbtypes.h"

#include <QObject>

#include <vector>

namespace ZB {

class CaptureConfig;

class OwnWindowTracker : public QObject
{
public:
    // Installs the tracker on the application once (later calls do nothing); GUI thread, with a
    // QGuiApplication.
    static void Install();
    // Removes it again (tests), leaving the list empty.
    static void Uninstall();
    // Reads Qt's top-level windows again.
    static void Update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    bool m_pending = false;
};

// The ids the tracker found last, ascending.
std::vector<zbuint32> OwnWindows();
// For tests and other desktops: the list as given.
void SetOwnWindows(std::vector<zbuint32> windows);

// The sharing outline's windows (viewer/outline.h), ascending: never kept out as green nor shown
// to viewers, whatever HideMe says; a grab paints where they stand with what surrounds them.
// Set by the outline on the GUI thread, read by grabbers on any.
std::vector<unsigned long> OutlineWindows();
void SetOutlineWindows(std::vector<unsigned long> windows);

// The windows a grab under config keeps out, ascending, each once; never the outline's.
// *ownHidden, when given, tells whether the configuration keeps the program's own windows out.
std::vector<unsigned long> WindowsToHide(CaptureConfig *config, bool *ownHidden = nullptr);

} // namespace ZB
