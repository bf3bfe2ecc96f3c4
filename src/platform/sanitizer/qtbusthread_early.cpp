// Linked into the program and the test binaries of the sanitizers' build only (see
// TELARIX_SANITIZER_SOURCES in CMakeLists.txt), never into a library: Qt's D-Bus thread is made
// before anything else connects to a bus (Qt's own accessibility and tray code do, from within
// the application object), so that the leak check leaves it out (platform/qtbusthread.h).

#include "platform/qtbusthread.h"

namespace {

const bool g_busThreadStarted = (platform::StartQtBusThreadOutsideLeakChecks(), true);

} // namespace
