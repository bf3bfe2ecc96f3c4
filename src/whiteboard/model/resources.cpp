/*
 * Registers the compiled-in resource table on the first call; later calls do nothing.
 */
#include "whiteboard/model/resources.h"

#include <QtGlobal>

// Sits outside the namespace because Q_INIT_RESOURCE declares a global function and cannot be used
// inside one.
static void registerWhiteboardResources()
{
    Q_INIT_RESOURCE(whiteboardresources);
}

namespace ZB {

void initWhiteboardResources()
{
    static const bool once = (registerWhiteboardResources(), true);
    Q_UNUSED(once);
}

} // namespace ZB
