#include "app/useridle.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

qint64 UserIdleSecondsOfDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return -1;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return -1;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return -1;
    qint64 seconds = -1;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        seconds = qint64(info->idle / 1000);
    XFree(info);
    return seconds;
}
