#pragma once

// Qt makes one thread for all its D-Bus connections, at a process's first connection, and ends it
// in its own clean-up at exit. In a sanitizer build the leak check at exit may run while that
// thread is still ending, and the thread's own blocks then look leaked, from a stack inside Qt that
// no suppression can name (Qt's libraries are built without frame pointers). This starts the
// thread at once, with no connection made, and leaves what Qt allocates for it out of the leak
// check. Nothing happens in other builds.
namespace platform {

void StartQtBusThreadOutsideLeakChecks();

} // namespace platform
