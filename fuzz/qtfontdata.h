// Qt keeps the main thread's FreeType faces (and HarfBuzz's tables of them) in per-thread data
// that it does not free when the program ends, while a fuzz target's application lives until the
// end: LeakSanitizer's check at exit took them for a leak of whichever input first measured a
// font (a text layout, or a style in "em" units). That data is made here, by a first text layout
// with leak checking looking away, so it and the faces later inputs add to it count as reachable.
// A line in scripts/lsan.supp cannot name it: Qt is built without frame pointers, so the recorded
// stacks stop inside QtGui. Call once, after the application is made.
#pragma once

#include <QTextDocument>

#include <sanitizer/lsan_interface.h>

inline void MakeQtFontDataReachable()
{
    __lsan::ScopedDisabler quiet;
    QTextDocument first;
    first.setPlainText(QStringLiteral("x"));
    (void)first.size();
}
