#pragma once

// Small helpers of the planned-session widgets. GUI thread only.
//
// Texts from the service (session names, titles, codes) shown in widgets that guess rich text
// (labels, tool tips): a name such as "<b>x</b>" must show as typed, never as markup. Message
// boxes show plain text and take the text as it is.

#include <QString>

// The text as it stands when Qt would show it as plain text anyway; otherwise its rich-text
// form with the markup characters escaped and the line breaks kept.
QString PlainForRichWidget(const QString& text);
