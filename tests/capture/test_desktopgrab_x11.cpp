// Reading a rectangle of the main display back, against Xvfb without a window manager (so a
// window's position on the screen is exactly the one asked for).

#include "capture/desktoppicture.h"

#include "platform/x11input.h"
#include "platform/x11screen.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

class Patch : public QWidget
{
public:
    Patch()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xC0, 0x10, 0x20));
        painter.fillRect(QRect(0, 0, width(), 1), QColor(0x10, 0xC0, 0x20)); // top row green
    }
};

TEST(X11DesktopGrab, RectangleOfTheMainDisplay)
{
    QImage probe;
    ASSERT_TRUE(platform::GrabPrimaryScreen(&probe));
    // Display coordinates start at the primary output's corner.
    platform::X11Input input;
    const QRect primary = input.PrimaryOutput();
    ASSERT_FALSE(primary.isEmpty());
    Patch patch;
    patch.setGeometry(QRect(primary.topLeft() + QPoint(60, 50), QSize(40, 30)));
    patch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&patch));

    // Until the patch has been painted the screen may still show the background.
    QImage image;
    QTRY_VERIFY_WITH_TIMEOUT((image = ZB::ZbMacDesktopImage::GrabDisplay(0, 60.7f, 50.2f, 40.9f, 30.0f),
                              !image.isNull() && image.pixelColor(20, 15) == QColor(0xC0, 0x10, 0x20)),
                             30000);
    EXPECT_EQ(QSize(40, 30), image.size()); // truncated, not rounded
    // Rows come top first.
    EXPECT_EQ(QColor(0x10, 0xC0, 0x20), image.pixelColor(5, 0));
    EXPECT_EQ(QColor(0xC0, 0x10, 0x20), image.pixelColor(5, 29));

    const QImage row = ZB::ZbMacDesktopImage::GrabDisplay(0, 60, 50, 40, 1);
    ASSERT_EQ(QSize(40, 1), row.size());
    EXPECT_EQ(QColor(0x10, 0xC0, 0x20), row.pixelColor(39, 0));

    EXPECT_TRUE(ZB::ZbMacDesktopImage::GrabDisplay(1, 0, 0, 10, 10).isNull());
    EXPECT_TRUE(ZB::ZbMacDesktopImage::GrabDisplay(0, 0, 0, 0, 10).isNull());
}

} // namespace
