#pragma once

// Small helpers of the sharing library.

#include "foundation/zbtypes.h"

#include <QString>

// Suspends the calling thread for ms milliseconds (nothing for ms <= 0). Never call it on the GUI
// thread; use a single-shot timer there.
void ZBSleep(int ms);

// Text of a four-character code for trace and log lines. The bytes are taken least significant
// first (b0..b3): "'b0b1b2b3'" when all four are printable Latin-1 characters, otherwise "0x" and
// each byte as lower-case hex right-aligned in two places filled with spaces. So 0x4B4D5250 (the
// code spelled KMRP from the most significant end) reads 'PRMK', and 0x0000000A reads "0x a 0 0 0".
QString FourCCToString(zbuint32 code);
