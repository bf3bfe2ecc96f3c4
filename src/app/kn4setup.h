#pragma once

// The preferences dialog in the main window: created once with the window as its parent and
// initialised, opened from the window's Preferences action, and read by the session client for
// its preferences. The window deletes the dialog with its other children.
//
// GUI thread.

class kn4;

// Creates the process's preferences dialog (when none exists yet) for `window` and wires it.
void InstallPreferencesDialog(kn4* window);
