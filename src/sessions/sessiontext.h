#pragma once

// Small helpers of the planned-session widgets. GUI thread only.
//
// Texts from the service (session names, titles, codes) shown in widgets that guess rich text
// (labels, tool tips, message boxes): a name such as "<b>x</b>" must show as typed, never as
// markup.

#include <QString>

// The text as it stands when Qt would show it as plain text anyway; otherwise its rich-text
// form with the markup characters escaped and the line breaks kept.
QString PlainForRichWidget(const QString& text);

class QWidget;

// Brings a kept or re-run dialog to the user: re-parents it when a different parent is given,
// keeps it on top while it is application-modal, shows it, makes it the active window and gives
// it the keyboard focus.
void ShowAndActivateWindow(QWidget* window, QWidget* parent);
