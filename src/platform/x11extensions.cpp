/*
 * Asks the X server over Qt's own connection whether it offers one extension, answering false
 * without an xcb connection or a reply.
 */
#include "platform/x11extensions.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>

namespace platform {

bool X11HasShapeExtension()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static const char kName[] = "SHAPE";
    // sizeof counts the closing NUL, so 6 - 1 = 5 bytes are sent.
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof(kName) - 1, kName), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

} // namespace platform
