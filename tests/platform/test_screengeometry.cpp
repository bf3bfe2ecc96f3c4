// Logical and device pixels of the screens a desktop makes: Qt keeps each screen's top-left
// corner where the X server has it and scales what lies within (as Qt 6 does under
// QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS and Xft.dpi alike).

#include "platform/screengeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenGeometry, LogicalAndDevicePixelsOfTheScreensOfADesktop)
{
    // Two monitors of one wide X screen: L 800 x 600 at the origin, R 1024 x 768 right of it.
    const struct
    {
        const char *name;
        QRect screen; // the Qt screen's logical geometry
        qreal dpr;
        QRect logical;
        QRect device;
    } rows[] = {
        {"one screen at 100 %", {0, 0, 1440, 900}, 1.0, {100, 50, 200, 100}, {100, 50, 200, 100}},
        {"one screen at 200 %: the whole of it", {0, 0, 512, 384}, 2.0, {0, 0, 512, 384}, {0, 0, 1024, 768}},
        {"one screen at 200 %: an area", {0, 0, 512, 384}, 2.0, {100, 60, 120, 100}, {200, 120, 240, 200}},
        {"primary on the right at 200 %", {800, 0, 512, 384}, 2.0, {800, 0, 512, 384}, {800, 0, 1024, 768}},
        {"inside the right monitor at 200 %", {800, 0, 512, 384}, 2.0, {900, 50, 100, 60}, {1000, 100, 200, 120}},
        {"primary on the left at 200 %", {0, 0, 400, 300}, 2.0, {0, 0, 400, 300}, {0, 0, 800, 600}},
        {"primary on the right at 100 %", {800, 0, 1024, 768}, 1.0, {900, 50, 100, 60}, {900, 50, 100, 60}},
        {"a monitor below at 200 %", {0, 600, 512, 384}, 2.0, {10, 610, 20, 30}, {20, 620, 40, 60}},
        {"150 %", {0, 0, 1280, 720}, 1.5, {10, 20, 100, 200}, {15, 30, 150, 300}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::LogicalToDevice(row.logical, row.screen, row.dpr), row.device);
        EXPECT_EQ(platform::DeviceToLogical(row.device, row.screen, row.dpr), row.logical);
    }
}

} // namespace
