/*
 * Finds the primary monitor's rectangle by trying sources in turn: the monitor list, then the
 * outputs and their CRTCs, then the whole root. An empty rectangle means "not found" throughout
 * and sends the search on to the next source. Only plain rectangles leave the helpers, which free
 * what Xrandr allocated.
 */
#include "platform/x11monitor.h"

#include <X11/extensions/Xrandr.h>

namespace platform {

namespace {

// RandR 1.5 lists monitors; a server without it answers XRRGetMonitors with a protocol error.
bool HasMonitors(Display *display)
{
    int major = 0, minor = 0;
    // 1.5 and 2.0 pass, 1.4 doesn't.
    return XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

QRect MonitorFromList(Display *display, Window root)
{
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count);
    if (!monitors)
        return QRect();
    QRect first;
    QRect primary;
    // Ends at the first non-empty primary. With a plain monitor at index 0 and the primary at 1,
    // first is set, then primary ends the loop and wins.
    for (int i = 0; i < count && primary.isEmpty(); ++i) {
        const XRRMonitorInfo &m = monitors[i];
        const QRect rect(m.x, m.y, m.width, m.height);
        if (rect.isEmpty())
            continue;
        if (m.primary)
            primary = rect;
        else if (first.isEmpty())
            first = rect;
    }
    XRRFreeMonitors(monitors);
    return primary.isEmpty() ? first : primary;
}

QRect MonitorFromOutputs(Display *display, Window root)
{
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return QRect();
    const auto outputRect = [&](RROutput output) {
        QRect rect;
        XRROutputInfo *info = XRRGetOutputInfo(display, resources, output);
        if (!info)
            return rect;
        // An output whose connection state is unknown still counts, provided a CRTC drives it.
        if (info->crtc != None && info->connection != RR_Disconnected) {
            if (XRRCrtcInfo *crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
                if (crtc->mode != None && crtc->width > 0 && crtc->height > 0)
                    rect = QRect(crtc->x, crtc->y, int(crtc->width), int(crtc->height));
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(info);
        return rect;
    };
    QRect found;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary != None)
        found = outputRect(primary);
    // Without a primary output (Xvfb, many plain X servers) the first active one counts.
    for (int i = 0; found.isEmpty() && i < resources->noutput; ++i)
        found = outputRect(resources->outputs[i]);
    // Freed only now, because outputRect passes resources to each of its queries.
    XRRFreeScreenResources(resources);
    return found;
}

} // namespace

QRect ReadPrimaryMonitor(Display *display, Window root, bool randr, const QRect &rootRect)
{
    if (!randr)
        return rootRect;
    QRect found;
    // Clipping can empty the result: a monitor at x 1920 on a root 1920 wide leaves nothing, and
    // the outputs are tried instead.
    if (HasMonitors(display))
        found = MonitorFromList(display, root).intersected(rootRect);
    if (found.isEmpty())
        found = MonitorFromOutputs(display, root).intersected(rootRect);
    return found.isEmpty() ? rootRect : found;
}

void SelectLayoutEvents(Display *display, Window root, bool randr)
{
    if (randr)
        XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // XSelectInput replaces this connection's whole core mask on the root, so a later call for
    // other events must include StructureNotifyMask again.
    XSelectInput(display, root, StructureNotifyMask);
}

} // namespace platform
