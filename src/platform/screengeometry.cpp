/*
 * Converts rectangles and points between X device pixels and Qt logical pixels, and works out
 * which Qt screen shows the primary monitor. Both rectangle conversions scale about the screen's
 * top-left corner. The lookups compute device rectangles afresh from Qt's current screen list, so
 * nothing is cached here. PrimaryMonitor fills a SharedMonitor, and CoveringRect tests its screen
 * again before relying on its logical rectangle.
 */
#include "platform/screengeometry.h"

#include "platform/x11screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace platform {

namespace {

int Scaled(int value, qreal factor)
{
    return int(std::lround(value * factor));
}

} // namespace

QRect LogicalToDevice(const QRect &logical, const QRect &screenLogical, qreal dpr)
{
    if (dpr <= 0)
        dpr = 1.0;
    const QPoint origin = screenLogical.topLeft();
    const QPoint offset = logical.topLeft() - origin;
    // Offset and size are rounded separately. With the screen at (1920, 0) and a ratio of 2, a
    // logical 300 x 200 at (2020, 50) has the offset (100, 50) and becomes 600 x 400 at (2120,
    // 100).
    return QRect(origin + QPoint(Scaled(offset.x(), dpr), Scaled(offset.y(), dpr)),
                 QSize(Scaled(logical.width(), dpr), Scaled(logical.height(), dpr)));
}

QRect DeviceToLogical(const QRect &device, const QRect &screenLogical, qreal dpr)
{
    // The ratio is a divisor below, so zero must be replaced first; the rectangle then passes
    // through unscaled.
    if (dpr <= 0)
        dpr = 1.0;
    const QPoint origin = screenLogical.topLeft();
    const QPoint offset = device.topLeft() - origin;
    return QRect(origin + QPoint(Scaled(offset.x(), 1 / dpr), Scaled(offset.y(), 1 / dpr)),
                 QSize(Scaled(device.width(), 1 / dpr), Scaled(device.height(), 1 / dpr)));
}

QRect DeviceGeometry(const QScreen *screen)
{
    if (!screen)
        return QRect();
    return LogicalToDevice(screen->geometry(), screen->geometry(), screen->devicePixelRatio());
}

QScreen *ScreenAt(const QRect &device)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (DeviceGeometry(screen) == device)
            return screen;
    }
    return nullptr;
}

QPoint DeviceToLogical(const QPoint &device)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return device;
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        // Only the corner is used, so it does not matter that the 1 x 1 size can round to 0, as at
        // a ratio of 3.
        if (DeviceGeometry(screen).contains(device))
            return DeviceToLogical(QRect(device, QSize(1, 1)), screen->geometry(), screen->devicePixelRatio()).topLeft();
    }
    return device;
}

SharedMonitor PrimaryMonitor()
{
    SharedMonitor monitor;
    QScreen *fallback = nullptr;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        fallback = QGuiApplication::primaryScreen();
    if (!QueryPrimaryMonitor(&monitor.device))
        monitor.device = DeviceGeometry(fallback);
    monitor.screen = ScreenAt(monitor.device);
    if (monitor.screen) {
        monitor.dpr = monitor.screen->devicePixelRatio();
        monitor.logical = monitor.screen->geometry();
    } else if (fallback) {
        monitor.screen = fallback;
        monitor.dpr = fallback->devicePixelRatio();
        monitor.logical = fallback->geometry();
    } else {
        monitor.logical = monitor.device;
    }
    return monitor;
}

QRect CoveringRect(const SharedMonitor &monitor)
{
    // The screen may be PrimaryMonitor's fallback, whose logical rectangle can describe another
    // area, so the match is tested here.
    if (monitor.screen && DeviceGeometry(monitor.screen) == monitor.device)
        return monitor.logical;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return monitor.device;
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (DeviceGeometry(screen).contains(monitor.device.topLeft()))
            return DeviceToLogical(monitor.device, screen->geometry(), screen->devicePixelRatio());
    }
    return monitor.device;
}

} // namespace platform
