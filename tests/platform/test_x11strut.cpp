// Edge reservations: the strut values, and the property as the X server stores it.

#include "platform/x11strut.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(Strut, ValuesForEachEdge)
{
    const QSize root(1440, 900);
    struct Case {
        int edge;
        QRect strip;
        std::array<long, 12> strut;
    };
    const QList<Case> cases = {
        {0, QRect(QPoint(0, 22), QPoint(300, 899)), {301, 0, 0, 0, 22, 899, 0, 0, 0, 0, 0, 0}},
        {1, QRect(QPoint(0, 22), QPoint(1439, 522)), {0, 0, 523, 0, 0, 0, 0, 0, 0, 1439, 0, 0}},
        {2, QRect(QPoint(1139, 22), QPoint(1439, 899)), {0, 301, 0, 0, 0, 0, 22, 899, 0, 0, 0, 0}},
        {3, QRect(QPoint(0, 399), QPoint(1439, 899)), {0, 0, 0, 501, 0, 0, 0, 0, 0, 0, 0, 1439}},
        {-1, QRect(QPoint(0, 0), QPoint(10, 10)), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.strut, platform::StrutPartial(c.edge, c.strip, root)) << c.edge;
}

TEST(Strut, OnlyTheMonitorDockedToIsReserved)
{
    // A 1440-pixel monitor on the left of a 2880-pixel root, and one on its right.
    const QSize root(2880, 900);
    const QRect left(0, 0, 1440, 900);
    const QRect right(1440, 0, 1440, 900);
    const QRect leftRightStrip(QPoint(1139, 22), QPoint(1439, 899));
    // Its right edge is inside the root: reserving it would take the whole right monitor.
    EXPECT_EQ((std::array<long, 12>{}), platform::StrutPartial(2, leftRightStrip, root, left));
    // Its left, top and bottom edges are the root's: reserved as on a single monitor.
    EXPECT_EQ((std::array<long, 12>{301, 0, 0, 0, 22, 899, 0, 0, 0, 0, 0, 0}),
              platform::StrutPartial(0, QRect(QPoint(0, 22), QPoint(300, 899)), root, left));
    EXPECT_EQ((std::array<long, 12>{0, 0, 0, 501, 0, 0, 0, 0, 0, 0, 0, 1439}),
              platform::StrutPartial(3, QRect(QPoint(0, 399), QPoint(1439, 899)), root, left));
    // On the right monitor the right edge is the root's: just the strip's width.
    EXPECT_EQ((std::array<long, 12>{0, 301, 0, 0, 0, 0, 22, 899, 0, 0, 0, 0}),
              platform::StrutPartial(2, QRect(QPoint(2579, 22), QPoint(2879, 899)), root, right));
    EXPECT_EQ((std::array<long, 12>{}), platform::StrutPartial(0, QRect(QPoint(1440, 22), QPoint(1740, 899)), root, right));
}

TEST(X11Strut, PropertyIsSetOnTheWindow)
{
    QWidget window;
    window.setGeometry(10, 10, 100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(platform::HasEwmhWindowManager()); // a bare X server
    EXPECT_FALSE(platform::RootSize().isEmpty());
    const std::array<long, 12> strut{301, 0, 0, 0, 22, 899, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(platform::SetWindowStrut(window.winId(), strut));

    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t *connection = x11->connection();
    const char name[] = "_NET_WM_STRUT_PARTIAL";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    std::free(atom);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(48, xcb_get_property_value_length(reply));
    uint32_t values[12];
    std::memcpy(values, xcb_get_property_value(reply), sizeof(values));
    std::free(reply);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(strut[i], long(values[i])) << i;
}

} // namespace
