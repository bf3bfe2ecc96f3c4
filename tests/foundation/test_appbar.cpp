// Screen-edge docking with a window manager's frame of a 22-pixel title bar and no border on a
// 1440 x 900 screen whose top 22 pixels are taken by a panel.

#include "foundation/appbar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

namespace {

// Replaces the geometry queries of CAppBar with fixed answers, so the expected rectangles do not
// depend on the real screen or window manager. `window` must be set before any call that reaches
// the overrides, since they dereference it unchecked.
class FramedAppBar : public CAppBar
{
public:
    // A QRect built from two points includes both corners, so this area is 1440 wide and 878 high.
    QRect available{QPoint(0, 22), QPoint(1439, 899)};
    QWidget *window = nullptr;
    static constexpr int kTitle = 22;

protected:
    // Only the top edge moves: a client area at y 222 with height 478 gives a frame at y 200 with
    // height 500.
    QRect WindowFrameGeometry() const override { return window->geometry().adjusted(0, -kTitle, 0, 0); }
    QRect WindowGeometry() const override { return window->geometry(); }
    QRect ScreenAvailableGeometry() const override { return available; }
};

class AppBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A floating window whose frame is 300 x 500.
        m_window.setGeometry(QRect(400, 222, 300, 478));
        m_window.show();
        // The window has to be on screen before SetWindow, which returns E_FAIL for a widget that
        // was never shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_bar.window = &m_window;
        ASSERT_EQ(S_OK, m_bar.SetWindow(&m_window));
    }

    // Declared before the bar, so the bar is destroyed first, while its window still exists.
    QWidget m_window;
    FramedAppBar m_bar;
};

TEST_F(AppBarTest, DockLeftFillsTheAvailableHeightBelowTheTitle)
{
    QRect rect;
    ASSERT_EQ(S_OK, m_bar.Dock(CAppBar::EdgeLeft, rect));
    EXPECT_EQ(QRect(QPoint(0, 44), QPoint(300, 899)), m_window.geometry());
    // The returned rectangle pairs the frame's top left corner with the client size: the client
    // has 899 - 44 + 1 = 856 rows, which from 22 end at 877.
    EXPECT_EQ(QRect(QPoint(0, 22), QPoint(300, 877)), rect);
    EXPECT_TRUE(m_bar.IsRegistered());
    EXPECT_EQ(CAppBar::EdgeLeft, m_bar.CurrentEdge());
    EXPECT_EQ(S_FALSE, m_bar.Dock(CAppBar::EdgeLeft, rect)); // the same edge again
}

TEST_F(AppBarTest, StripsOfEachEdge)
{
    struct Case {
        int edge;
        QRect strip;
    };
    // Frame 300 x 500; the bottom strip has its top at the bottom minus the height.
    const QList<Case> cases = {
        {CAppBar::EdgeLeft, QRect(QPoint(0, 22), QPoint(300, 899))},
        {CAppBar::EdgeTop, QRect(QPoint(0, 22), QPoint(1439, 522))},
        {CAppBar::EdgeRight, QRect(QPoint(1139, 22), QPoint(1439, 899))},
        {CAppBar::EdgeBottom, QRect(QPoint(0, 399), QPoint(1439, 899))},
    };
    // The strips are asked for without a Dock, so the frame is measured explicitly first.
    m_bar.UpdateFrameMetrics();
    for (const Case &c : cases) {
        QRect rect;
        EXPECT_EQ(S_OK, m_bar.AvailableEdgeRect(c.edge, rect, false)) << c.edge;
        EXPECT_EQ(c.strip, rect) << c.edge;
    }
    QRect rect;
    // A number that is none of the four edges fails, and so does EdgeNone.
    EXPECT_EQ(E_FAIL, m_bar.AvailableEdgeRect(4, rect, false));
    EXPECT_EQ(E_FAIL, m_bar.QueryEdgeRect(CAppBar::EdgeNone, rect, false));
}

TEST_F(AppBarTest, SwitchingEdgesKeepsTheFloatingSize)
{
    QRect rect;
    ASSERT_EQ(S_OK, m_bar.Dock(CAppBar::EdgeLeft, rect));
    ASSERT_EQ(S_OK, m_bar.Dock(CAppBar::EdgeRight, rect));
    // The strip starts at 1439 - 300 = 1139. The left-docked window is 301 wide, counting both
    // corners, so a size taken from it would give 1138.
    EXPECT_EQ(QRect(QPoint(1139, 44), QPoint(1439, 899)), m_window.geometry());
    EXPECT_EQ(300, m_bar.FrameRect().width());
    EXPECT_EQ(500, m_bar.FrameRect().height());
}

TEST_F(AppBarTest, ReleaseLeavesTheWindowInPlace)
{
    QRect rect;
    ASSERT_EQ(S_OK, m_bar.Dock(CAppBar::EdgeLeft, rect));
    const QRect docked = m_window.geometry();
    EXPECT_EQ(S_OK, m_bar.Release());
    EXPECT_FALSE(m_bar.IsRegistered());
    EXPECT_EQ(docked, m_window.geometry());
    EXPECT_EQ(S_FALSE, m_bar.Release());
}

TEST(AppBar, WithoutANativeWindowNothingMoves)
{
    CAppBar bar;
    QRect rect;
    EXPECT_EQ(S_FALSE, bar.SetWindow(nullptr));
    EXPECT_EQ(S_FALSE, bar.Dock(CAppBar::EdgeLeft, rect));
    QWidget hidden;
    hidden.setGeometry(10, 10, 100, 100);
    EXPECT_EQ(E_FAIL, bar.SetWindow(&hidden));
    EXPECT_EQ(E_FAIL, bar.Dock(CAppBar::EdgeLeft, rect));
    EXPECT_EQ(QRect(10, 10, 100, 100), hidden.geometry());
}

} // namespace

namespace {

// Records the reservations instead of making them.
class ReservingAppBar : public FramedAppBar
{
public:
    QList<std::pair<int, QRect>> reserved;

protected:
    void ReserveStrip(WId, int edge, const QRect &strip) override { reserved.append({edge, strip}); }
};

TEST(AppBarReserve, DockReservesTheStripAndFloatingGivesItBack)
{
    QWidget window;
    window.setGeometry(QRect(400, 222, 300, 478));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ReservingAppBar bar;
    bar.window = &window;
    ASSERT_EQ(S_OK, bar.SetWindow(&window));
    QRect rect;
    ASSERT_EQ(S_OK, bar.Dock(CAppBar::EdgeRight, rect));
    ASSERT_EQ(S_OK, bar.Release());
    // One entry comes from Dock and one from Release; the second is recognised by EdgeNone alone,
    // its rectangle is not checked.
    ASSERT_EQ(2, bar.reserved.size());
    EXPECT_EQ(CAppBar::EdgeRight, bar.reserved[0].first);
    EXPECT_EQ(QRect(QPoint(1139, 22), QPoint(1439, 899)), bar.reserved[0].second);
    EXPECT_EQ(CAppBar::EdgeNone, bar.reserved[1].first);
}

} // namespace
