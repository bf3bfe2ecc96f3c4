#pragma once

// What keyboard users need from every window: a first field that has the keyboard when a dialog
// opens, and Escape that closes a window with a Close or Cancel.
//
// GUI thread only.

class QWidget;

// Gives the keyboard to the first field of `within` (a window or one of its pages) in Tab
// order: a text field, a list or table, a combo or spin box that is shown and enabled; else its
// first control that Tab reaches at all. Nothing when it has none.
void FocusFirstField(QWidget* within);

// Escape closes `window` as it closes a dialog (Qt's dialogs close on Escape by themselves):
// for a window of its own that is no dialog.
void CloseOnEscape(QWidget* window);
