#pragma once

// What a keyboard user and a screen reader get from a window: Tab pressed through the X server
// (support/x11keys.h) into the window that holds the keys, and the texts read through Qt's accessibility
// interfaces as the AT-SPI bridge reads them.

#include "support/x11keys.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace telarix::test {

// The name a screen reader reads for the control. Qt's own combo box on Linux reads its value as
// its name (ours, foundation/namedcombo.h, do not); its label is the label it is "labelled by",
// which this gives instead when there is one.
QString SpokenName(QWidget* control);

// Every control of `window` (buttons, fields, combo and spin boxes, sliders; not Qt's own parts
// of other widgets such as scroll bars or a combo box's line edit) that a screen reader cannot
// tell apart by what it reads: no name at all, only the title of the group box around it, a name
// in markup; and every widget whose description is markup. One line per fault: the widget's
// class, object name and the fault.
QStringList UnnamedControls(QWidget* window);
// UnnamedControls as an assertion: it fails with the list.
::testing::AssertionResult EveryControlNamed(QWidget* window);

// Presses Tab once into `window` (once the X server gives it the keys) and gives the widget that
// has the keys after it, once the focus has moved; the same widget when it never moved (a Tab
// that a text box took as a character), null when no key could be pressed.
QWidget* TabOnce(QWidget* window);

// Presses Tab once per step into `window`, as TabOnce does, and gives the widget that held the
// focus after each press. It stops at `steps` presses, at a Tab that moved nothing, or once the
// focus came back to where the walk started.
QList<QPointer<QWidget>> TabWalk(QWidget* window, int steps);

// Whether `next` comes after `previous` in reading order within `window`: lower down, or on the
// same row further right.
bool ComesAfter(const QWidget* previous, const QWidget* next, const QWidget* window);

} // namespace telarix::test
