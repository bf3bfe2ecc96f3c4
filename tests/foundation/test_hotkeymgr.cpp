// Global hot keys against Xvfb: key strokes come from xdotool through the X server, as from a
// real keyboard.

#include "foundation/hotkeymgr.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// Last: Xlib's macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr int kWaitMs = 30000;

// Records what the focused window receives, so a test can tell a stroke that was passed on from
// one the grab swallowed.
class KeyWindow : public QWidget
{
public:
    QList<std::pair<int, Qt::KeyboardModifiers>> presses;

protected:
    void keyPressEvent(QKeyEvent *event) override { presses.append({event->key(), event->modifiers()}); }
};

// Blocks without running the test's event loop, so the strokes are handled only in the later QTRY
// waits; false also when xdotool cannot start.
bool Xdotool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    return process.waitForFinished(kWaitMs) && process.exitCode() == 0;
}

class X11HotKeyMgr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.setGeometry(100, 100, 200, 100);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    KeyWindow m_window;
};

TEST_F(X11HotKeyMgr, PressIsReportedOnceAndStillReachesTheFocusedWindow)
{
    HotKeyMgr hotKeys;
    for (int id : {0, 1, 2, 4, 5})
        ASSERT_TRUE(hotKeys.IsRegistered(id)) << id;
    EXPECT_FALSE(hotKeys.IsRegistered(3));
    QSignalSpy spy(&hotKeys, &HotKeyMgr::SignalHotKey);

    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("shift+Escape")}));
    // Shift itself arrives as a key press, so one recorded press need not be Escape yet; the wait
    // further down looks for Escape with Shift.
    QTRY_COMPARE_WITH_TIMEOUT(m_window.presses.size() >= 1 && spy.size() >= 1, true, kWaitMs);
    ASSERT_EQ(1, spy.size());
    EXPECT_EQ(2, spy[0][0].toInt());
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_window.presses.begin(), m_window.presses.end(), [](const auto &p) {
                                 return p.first == Qt::Key_Escape && (p.second & Qt::ShiftModifier);
                             }), kWaitMs);
    // The hot keys are taken again, and the re-posted stroke was not caught a second time: the
    // next report is the next key.
    for (int id : {0, 1, 2, 4, 5})
        EXPECT_TRUE(hotKeys.IsRegistered(id)) << id;
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, kWaitMs);
    EXPECT_EQ(0, spy[1][0].toInt());
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_window.presses.begin(), m_window.presses.end(),
                                         [](const auto &p) { return p.first == Qt::Key_F1; }), kWaitMs);
    // Checked after F1 has reached the window: a re-posted F1 caught again could have made a third
    // report.
    EXPECT_EQ(2, spy.size());
}

TEST_F(X11HotKeyMgr, KeyHeldByAnotherProgramStaysUnregistered)
{
    // A second connection counts as another client to the X server, which refuses a grab of a key
    // combination that another client holds.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode escape = XKeysymToKeycode(other, XK_Escape);
    XGrabKey(other, escape, ShiftMask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests; without this the grab could reach the server after the manager's own.
    XSync(other, False);
    {
        HotKeyMgr hotKeys;
        EXPECT_FALSE(hotKeys.IsRegistered(2));
        EXPECT_TRUE(hotKeys.IsRegistered(1));
        EXPECT_TRUE(hotKeys.IsRegistered(0));
    }
    XCloseDisplay(other);
}

TEST_F(X11HotKeyMgr, RegisteringAndUnregisteringTwiceFails)
{
    HotKeyMgr hotKeys;
    // The constructor has already taken the keys, so both this and id 0 alone fail; id 3 fails
    // although it is not registered.
    EXPECT_EQ(E_FAIL, hotKeys.RegisterAll());
    EXPECT_EQ(E_FAIL, hotKeys.RegisterHotKey(0));
    EXPECT_EQ(E_FAIL, hotKeys.RegisterHotKey(3));
    // The failed calls above must have left the keys registered for this to succeed.
    EXPECT_EQ(S_OK, hotKeys.UnregisterAll());
    EXPECT_EQ(E_FAIL, hotKeys.UnregisterAll());
    EXPECT_FALSE(hotKeys.IsRegistered(0));
    EXPECT_EQ(S_OK, hotKeys.RegisterAll());
    EXPECT_TRUE(hotKeys.IsRegistered(0));
}

} // namespace
