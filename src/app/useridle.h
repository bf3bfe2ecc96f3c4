#pragma once

// Seconds since the last keyboard or mouse input on the display, from the X screen-saver
// extension; -1 when there is no X display or the extension is missing. GUI thread.

#include <QtGlobal>

qint64 UserIdleSecondsOfDisplay();
