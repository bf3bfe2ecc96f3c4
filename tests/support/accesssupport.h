#pragma once

// What a keyboard user and a screen reader get from a window: keys pressed through the X server
// (xdotool) where the keyboard's focus is, and the texts read through Qt's accessibility
// interfaces as the AT-SPI bridge reads them.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace telarix::test {

// The name a screen reader reads for the control. A combo box on Linux reads its value as its
// name; its label is the label it is "labelled by", which this gives instead when there is one.
QString SpokenName(QWidget* control);

// Every control of `window` (buttons, fields, combo and spin boxes, sliders; not Qt's own parts
// of other widgets such as scroll bars or a combo box's line edit) that a screen reader cannot
// tell apart by what it reads: no name at all, only the title of the group box around it, a name
// in markup; and every widget whose description is markup. One line per fault: the widget's
// class, object name and the fault.
QStringList UnnamedControls(QWidget* window);
// UnnamedControls as an assertion: it fails with the list.
::testing::AssertionResult EveryControlNamed(QWidget* window);

// Makes `window` the active window of the X server's keyboard focus (as a click on it would),
// waiting until it is.
bool ActivateForKeys(QWidget* window);

// Presses `key` (an xdotool key name: "Tab", "Return", "shift+Tab", "space") once, through the X
// server.
bool PressKey(const QString& key);

// Presses Tab once per step while `window` is active, each time waiting until the keyboard focus
// has moved (or a generous while, for a Tab that moved nothing), and gives the widget that held
// the focus after each press. It stops at `steps` presses, or once the focus came back to where
// the walk started.
QList<QPointer<QWidget>> TabWalk(QWidget* window, int steps);

// Whether `next` comes after `previous` in reading order within `window`: lower down, or on the
// same row further right.
bool ComesAfter(const QWidget* previous, const QWidget* next, const QWidget* window);

} // namespace telarix::test
