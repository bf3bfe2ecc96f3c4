#pragma once

// What keyboard users and screen readers need from every window: a first field that has the
// keyboard when a dialog opens, Escape that closes a window with a Close or Cancel, and a name
// for each control that is only a picture.
//
// A screen reader names a control by its accessible name; where there is none, Qt offers the
// label whose buddy it is, else the title of the group box around it (so every field of "Login
// Details" read "Login Details"), and Qt's own combo box on Linux always its value, with the
// label only as its "labelled by" relation (ours are read by name: namedcombo.h). A
// picture-only button has no text to offer: it is named here by what its tool tip says. A tool
// tip written as rich text would be read out tag by tag as the control's description: the
// description is its plain text.
//
// GUI thread only.

#include <QString>

class QWidget;

// The text a screen reader should read for `text`, which may be rich text: tags dropped,
// entities decoded, lines joined; plain text comes back as it is.
QString AccessibleText(const QString& text);

// Sets the control's tool tip and names it by the tool tip's text, for a control that shows a
// picture and no words.
void SetToolTipAndName(QWidget* control, const QString& toolTip);

// The name a label's text gives the control beside it: its plain text without the shortcut
// mark and the closing colon.
QString NameOfLabel(const QString& labelText);

// Names the control by the text of the label beside it (NameOfLabel): for a check box without
// words of its own and a combo box, which a screen reader would otherwise read by its value.
// Called again whenever the label's text changes (language).
void NameByLabel(QWidget* control, const QString& labelText);

// The control's description for a screen reader becomes the plain text of its tool tip (which
// Qt offers as it is, markup and all).
void DescribeByPlainToolTip(QWidget* control);

// Text fields (QTextEdit, QPlainTextEdit and every other scroll area) draw in a viewport, a
// plain widget of their own that Qt reads as an unnamed "filler" and calls focused whenever the
// field has the keyboard: a screen reader then said the focus was on that filler. Once this is
// called, a viewport is read as no focus of its own, by its field's name, and the field is the
// focus. Installs an accessibility factory once; later calls do nothing.
void ReadViewportsAsTheirFields();

// The first field of `within` (a window or one of its pages) in Tab order: a text field, a list
// or table, a combo or spin box that is shown and enabled; else its first control that Tab
// reaches at all; null when it has none.
QWidget* FirstField(QWidget* within);

// Gives the keyboard to FirstField(within), when there is one.
void FocusFirstField(QWidget* within);

// Escape closes `window` as it closes a dialog (Qt's dialogs close on Escape by themselves):
// for a window of its own that is no dialog.
void CloseOnEscape(QWidget* window);
