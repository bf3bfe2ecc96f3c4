#pragma once

// A combo box a screen reader reads by its name, with its value beside it.
//
// On Linux Qt's own accessibility of a combo box gives its current text as its name and ignores
// the name the program gave it: the Host wizard's session box read "Select…", and its caption
// came only as the label it is "labelled by", which not every screen reader reads. The boxes
// of our classes that are registered here are read instead by
//   - name: the accessible name; else the text of the label whose buddy the box is, without
//     its shortcut mark and closing colon; else, as Qt does, the current text;
//   - value and description: the current text (the placeholder while nothing is chosen), the
//     description followed by the box's own description, if it has one: the AT-SPI bridge of
//     Qt 6.4 offers no value text of a combo box, and the description is read after the name;
// and keep the rest of Qt's own: the role, the states (with expanded while the list is open),
// the list as the first child (an editable box's line edit as the second), the "ShowMenu" and
// "Press" actions that open and close the list, and the label relation.
//
// GUI thread only.

class QComboBox;

// Reads combo boxes of the class whose constructor calls this, and of its subclasses, as above;
// installs the accessibility factory once. Also tells a screen reader of each change of the
// box's current text through the description, besides the value change Qt announces itself.
void ReadComboBoxByName(QComboBox* box);
