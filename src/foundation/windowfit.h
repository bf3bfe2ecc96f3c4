#pragma once

// Every window fits the screen it opens on. When a top-level window is shown it is made no
// larger than the free area (QScreen::availableGeometry) of the screen it opens on, less its
// frame, and a window with a place of its own (a dialog over its parent, a window the program
// moved) is moved inside that area. Before the window manager has framed a window its frame is
// not known: it is taken to be as large as that of a window already framed, and once the
// window's own frame has come the window is checked again, so that neither its title bar nor
// its bottom edge stands outside the area. A dialog whose parent's window is not on screen (the
// main window before it is first shown or mapped, or while it is hidden) is shown in the middle
// of the screen instead of over that window's unset or stale place.
//
// Menus, tool tips, windows without a frame (full-screen overlays) and maximised or full-screen
// windows are left to Qt and the window manager. GUI thread only.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QApplication;
class QObject;
class QScreen;
class QWidget;

// `frame` moved, and first shrunk where it is larger, to lie inside `area`.
QRect FitFrameInto(const QRect& frame, const QRect& area);

// The screen a window opens on: its parent window's while that is shown, when Qt centres the
// window over it or nothing has placed the window yet; else the one its middle stands on when
// the window has a place of its own (the program or the window manager placed it), else its
// parent window's, else the one under the pointer, else the primary screen. Null without screens.
QScreen* ScreenForWindow(const QWidget* window);

// The window's frame: its own once the window manager has framed it, else that of a window
// already framed (its parent's first), else none.
QMargins FrameMarginsOf(const QWidget* window);

// Makes the top-level `window` fit the free area of `screen` (ScreenForWindow when null), its
// frame counted as FrameMarginsOf tells. Its minimum size is lowered only where that alone would
// keep the window larger than the area; it is moved only when it has a place of its own or has
// been framed.
void FitWindowToScreen(QWidget* window, QScreen* screen = nullptr);

// Places the frame of the top-level `window` with its top-left corner at `place`, the frame
// counted as FrameMarginsOf tells.
void MoveFrameTo(QWidget* window, const QPoint& place);

// Installs the placement on the application for every window shown from now on; the result is
// the application's filter that does it (deleting it ends the placement).
QObject* PlaceWindowsInView(QApplication* application);
