#pragma once

// A menu bar that shows every menu title in the width it has. Qt hides the titles that do not
// fit behind an extension button ("››"), where nobody looks for a menu; the main window is 214
// pixels wide, and the Polish and Portuguese titles are longer than the English ones. While the
// titles do not fit with Qt's spacing, they are set closer together (less padding around each).
//
// GUI thread only.

class QMenuBar;

// Watches `bar` (its size, its menus shown or hidden, its font, its language) and keeps its
// titles in view as far as closer spacing allows. The watch is the bar's child.
void KeepMenuTitlesInView(QMenuBar* bar);

// Whether every shown title of `bar` stands in view (no title behind the extension button).
bool MenuTitlesInView(const QMenuBar* bar);
