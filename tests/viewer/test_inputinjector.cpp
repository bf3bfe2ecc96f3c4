// The presenter's injector against a recording desktop: where mouse messages land, which X
// events a key message becomes, and the cursor poll.

#include "test_inputsupport.h"
#include "viewer/remoteinputinjector.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

using namespace ZB;
using namespace ZB::inputtest;

namespace {

// Fixture for mouse and key injection without a real desktop. SetUp gives the injector a 1440 by
// 900 picture, because without a screen geometry it refuses mouse messages. What the injector
// posts is appended as text to the log of m_desktop, and the tests compare that log with exact
// strings. m_desktop is declared before m_injector, so it is still alive while the injector is
// destroyed.
class InjectorTest : public ::testing::Test
{
protected:
    void SetUp() override { m_injector.SetScreenGeometry(QRect(0, 0, 1440, 900)); }

    // Returns the log and empties it, so an expectation covers just the events since the previous
    // call. Events left untaken show up in the next comparison.
    QStringList Take()
    {
        QStringList log = m_desktop.log;
        m_desktop.log.clear();
        return log;
    }

    FakeDesktop m_desktop;
    RemoteInputInjector m_injector{&m_desktop};
};

// Kept on the shared screen's last row and column, not on the first ones of a monitor beside it.
TEST_F(InjectorTest, PointsAreClampedToTheScreen)
{
    // The largest valid position is one less than the size: 5000 becomes 1440 - 1 = 1439 and 3000
    // becomes 900 - 1 = 899. The move comes before the button, so the press lands at the clamped
    // point.
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseLeftDown, 5000, 3000, 0));
    EXPECT_EQ((QStringList{"move 1439 899", "button 1 down"}), Take());
    EXPECT_TRUE(m_injector.IsLeftDown());
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseLeftUp, 20, 30, 0));
    EXPECT_EQ((QStringList{"move 20 30", "button 1 up"}), Take());
}

// With a monitor left of and above the primary output, positions of the shared picture are
// offset by the output's corner and kept on it, the own-frame test looks there, and the cursor
// poll reports positions of the picture.
TEST_F(InjectorTest, PrimaryOutputAwayFromTheOrigin)
{
    m_desktop.primaryOutput = QRect(800, 100, 640, 480);
    // The output's corner is added to the picture position: 10 + 800 = 810 and 20 + 100 = 120.
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseLeftDown, 10, 20, 0));
    EXPECT_EQ((QStringList{"move 810 120", "button 1 down"}), Take());
    // The clamp follows the output's own size, not the 1440 by 900 from SetUp: 800 + 640 - 1 =
    // 1439 and 100 + 480 - 1 = 579.
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseLeftUp, 5000, 5000, 0));
    EXPECT_EQ((QStringList{"move 1439 579", "button 1 up"}), Take());
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseRightDouble, 0, 0, 0));
    EXPECT_EQ((QStringList{"move 800 100", "button 3 down", "button 3 up"}), Take());

    QList<QPoint> cursors;
    // The sink holds a reference to a local list, so no poll may run once this test body has
    // returned.
    m_injector.SetCursorSink([&](int, int x, int y) {
        cursors << QPoint(x, y);
        return S_OK;
    });
    // The poll works the other way round and subtracts the corner: 850 - 800 = 50 and 160 - 100 =
    // 60.
    m_desktop.pointerX = 850;
    m_desktop.pointerY = 160;
    // The tick is called directly, so the test needs neither a running timer nor an event loop.
    m_injector.SlotTimeOut();
    EXPECT_EQ(QList<QPoint>{QPoint(50, 60)}, cursors);
}

TEST_F(InjectorTest, NoScreenNoInput)
{
    // An empty rectangle leaves no point to clamp to, so the message fails and not even a move is
    // posted.
    m_injector.SetScreenGeometry(QRect());
    EXPECT_EQ(E_UNEXPECTED, m_injector.InjectMouse(MouseMove, 1, 1, 0));
    EXPECT_TRUE(Take().isEmpty());
}

TEST_F(InjectorTest, RepeatsDroppedUntilASessionChange)
{
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseMove, 5, 6, 0));
    // The same event at the same position is reported as E_UNEXPECTED, and the log taken next
    // holds one move for the two messages.
    EXPECT_EQ(E_UNEXPECTED, m_injector.InjectMouse(MouseMove, 5, 6, 0));
    EXPECT_EQ((QStringList{"move 5 6"}), Take());
    // Lifts the repeat check for the next message, so the pointer is placed again even though the
    // injector has already posted this position.
    m_injector.ForceNextMouse();
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseMove, 5, 6, 0));
    EXPECT_EQ((QStringList{"move 5 6"}), Take());
}

TEST_F(InjectorTest, ButtonsAndDoubleClicks)
{
    // The rows share one injector and build on each other: a release posts its button up because
    // the row before it pressed that button. Keep each down row ahead of its up row.
    const struct
    {
        int event;
        QStringList expected;
    } rows[] = {
        {MouseMiddleDown, {"move 1 1", "button 2 down"}},
        {MouseMiddleUp, {"move 1 2", "button 2 up"}},
        {MouseRightDown, {"move 1 3", "button 3 down"}},
        {MouseRightUp, {"move 1 4", "button 3 up"}},
        // A double-click is one full click: with the first click before it the desktop sees two.
        {MouseRightDouble, {"move 1 5", "button 3 down", "button 3 up"}},
        {MouseLeftDouble, {"move 1 6", "button 1 down", "button 1 up"}},
        {MouseMiddleDouble, {"move 1 7", "button 2 down", "button 2 up"}},
        {MouseMove, {"move 1 8"}},
    };
    int y = 1;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.event);
        // y grows by one per row, so no message repeats the position before it and each expected
        // list starts with a move.
        EXPECT_EQ(S_OK, m_injector.InjectMouse(row.event, 1, y++, 0));
        EXPECT_EQ(row.expected, Take());
    }
}

// Over the frame of one of this application's own windows only releases (and double-clicks,
// which are complete clicks) are posted, so the controller cannot drag or resize our windows. A
// press refused there holds nothing down: the next move elsewhere is only a move.
TEST_F(InjectorTest, OwnFrameTakesOnlyReleases)
{
    // The first argument says that the point lies over the frame of an own window. A refused press
    // still returns S_OK, so the log and IsLeftDown are what show the refusal.
    EXPECT_EQ(S_OK, m_injector.PostMouse(true, MouseLeftDown, 3, 3, 0));
    EXPECT_EQ(S_OK, m_injector.PostMouse(true, MouseMove, 4, 3, 0));
    EXPECT_TRUE(Take().isEmpty());
    EXPECT_FALSE(m_injector.IsLeftDown());
    EXPECT_EQ(S_OK, m_injector.PostMouse(false, MouseMove, 40, 30, 0));
    EXPECT_EQ((QStringList{"move 40 30"}), Take()) << "the refused press stays refused";
    // The release still moves the pointer, but it posts no button up because the press at the
    // start was not recorded as held.
    EXPECT_EQ(S_OK, m_injector.PostMouse(true, MouseLeftUp, 5, 3, 0));
    EXPECT_EQ((QStringList{"move 5 3"}), Take()) << "nothing was down on the desktop";

    // A button pressed elsewhere is let go over the frame.
    EXPECT_EQ(S_OK, m_injector.PostMouse(false, MouseMiddleDown, 50, 50, 0));
    EXPECT_EQ((QStringList{"move 50 50", "button 2 down"}), Take());
    EXPECT_EQ(S_OK, m_injector.PostMouse(true, MouseMiddleUp, 6, 3, 0));
    EXPECT_EQ((QStringList{"move 6 3", "button 2 up"}), Take());
    EXPECT_EQ(S_OK, m_injector.PostMouse(true, MouseRightDouble, 6, 3, 0));
    EXPECT_EQ((QStringList{"move 6 3", "button 3 down", "button 3 up"}), Take());
}

TEST_F(InjectorTest, WheelIsOneClickEitherWay)
{
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseWheel, 1, 1, 120));
    EXPECT_EQ((QStringList{"button 4 down", "button 4 up"}), Take());
    // The sign picks the button, 4 for positive and 5 for negative, and the size is ignored: -960
    // is eight times 120 and still gives one click. A delta of zero succeeds and posts nothing.
    // The wheel messages here post no move either.
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseWheel, 1, 1, -960));
    EXPECT_EQ((QStringList{"button 5 down", "button 5 up"}), Take());
    EXPECT_EQ(S_OK, m_injector.InjectMouse(MouseWheel, 1, 1, 0));
    EXPECT_TRUE(Take().isEmpty());
}

TEST_F(InjectorTest, ResetForgetsHeldButtonsWithoutPosting)
{
    m_injector.InjectMouse(MouseLeftDown, 10, 10, 0);
    Take();
    // The reset arrives through the key path but also clears the mouse state. The desktop is not
    // told at this point, so for it button 1 is still down.
    EXPECT_EQ(S_OK, m_injector.InjectKey(KeyMsgReset, 0, 0, 0));
    EXPECT_FALSE(m_injector.IsLeftDown());
    EXPECT_TRUE(Take().isEmpty());
    // The next posted state carries the button up.
    m_injector.InjectMouse(MouseMove, 11, 10, 0);
    // The injector compares the buttons it believes held with those it last posted. After the
    // reset they differ for button 1, so a plain move also brings the missing release.
    EXPECT_EQ((QStringList{"move 11 10", "button 1 up"}), Take());
}

TEST_F(InjectorTest, KeyMessagesBecomeKeysyms)
{
    // The level tells the injector which shift state produces a keysym. Level 1 needs Shift, which
    // is why the '!' and 'A' rows expect the key wrapped in ffe1.
    m_desktop.levels[0x21] = 1; // '!' on the shifted level of the '1' key
    m_desktop.levels[0x41] = 1; // 'A'
    // The log prints keysyms in hexadecimal, so 'a' is 61. The rows show the modifier bits: 0x10
    // is Shift, 0x40 Control, 0x100 Alt and 0x400 Windows. In 0x501 both Alt and Windows are set:
    // Alt goes down first and comes up last, with Windows nested inside it. The modifiers are
    // released right after the key goes down, without waiting for the key-up message.
    const struct
    {
        const char *name;
        int msg, ascii, flags, vk;
        HRESULT result;
        QStringList expected;
    } rows[] = {
        {"plain letter", 1, 'a', 0x1, 'A', S_OK, {"key 61 down"}},
        {"letter up", 2, 'a', 0x2, 'A', S_OK, {"key 61 up"}},
        {"shifted character wrapped in Shift", 1, '!', 0x11, 49, S_OK,
         {"key ffe1 down", "key 21 down", "key ffe1 up"}},
        {"upper-case letter", 1, 'A', 0x11, 'A', S_OK, {"key ffe1 down", "key 41 down", "key ffe1 up"}},
        {"Control+a", 1, 'a', 0x41, 'A', S_OK, {"key ffe3 down", "key 61 down", "key ffe3 up"}},
        {"Alt+Windows+a", 1, 'a', 0x501, 'A', S_OK,
         {"key ffe9 down", "key ffeb down", "key 61 down", "key ffeb up", "key ffe9 up"}},
        {"Shift+Up arrow", 1, 0, 0x15, 38, S_OK, {"key ffe1 down", "key ff52 down", "key ffe1 up"}},
        {"key-up ignores modifier flags", 2, 'a', 0x542, 'A', S_OK, {"key 61 up"}},
        {"Shift alone is posted", 1, 0, 0x11, 160, S_OK, {"key ffe1 down"}},
        {"Control alone has no X record", 1, 0, 0x41, 162, E_UNEXPECTED, {}},
        {"Escape", 1, 27, 0x1, 27, S_OK, {"key ff1b down"}},
        {"keypad 5", 1, '5', 0x1001, 101, S_OK, {"key ffb5 down"}},
        {"Insert", 1, 0, 0x5, 45, S_OK, {"key ff63 down"}},
        {"unknown key code", 1, 0, 0x1, 255, E_UNEXPECTED, {}},
        {"unknown msg", 4, 'a', 0x1, 'A', E_UNEXPECTED, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Modifiers that count as held change what is posted, and the row with Shift alone presses
        // it without a release. Clearing them here keeps the rows independent of their order.
        m_desktop.modifiers = 0;
        EXPECT_EQ(row.result, m_injector.InjectKey(row.msg, row.ascii, row.flags, row.vk));
        EXPECT_EQ(row.expected, Take());
    }
}

TEST_F(InjectorTest, HeldModifierStaysHeld)
{
    // Control is down on the desktop before the message arrives. Wrapping the key as usual would
    // end with a Control release and take the modifier away from whoever holds it.
    m_desktop.modifiers = platform::ModControl;
    EXPECT_EQ(S_OK, m_injector.InjectKey(1, 'a', 0x41, 'A'));
    const QStringList log = Take();
    // Just the release is ruled out here; whether Control is pressed a second time is left open.
    EXPECT_FALSE(log.contains("key ffe3 up")) << log.join(',').toStdString();
    EXPECT_TRUE(log.contains("key 61 down"));
    EXPECT_TRUE(m_desktop.modifiers & platform::ModControl);

    // Shift already held: a shifted character needs no extra Shift.
    m_desktop.levels[0x21] = 1;
    // This assignment replaces the Control state from above, so Shift is the one modifier held.
    m_desktop.modifiers = platform::ModShift;
    EXPECT_EQ(S_OK, m_injector.InjectKey(1, '!', 0x11, 49));
    EXPECT_EQ((QStringList{"key 21 down"}), Take());
}

TEST_F(InjectorTest, KeyMissingFromTheKeyboardFails)
{
    // Level -1 stands for a keysym that the keyboard cannot produce. Press and release both report
    // E_FAIL, unlike unknown messages and key codes, which give E_UNEXPECTED.
    m_desktop.levels[0x61] = -1;
    EXPECT_EQ(E_FAIL, m_injector.InjectKey(1, 'a', 0x1, 'A'));
    EXPECT_EQ(E_FAIL, m_injector.InjectKey(2, 'a', 0x2, 'A'));
}

TEST_F(InjectorTest, AltWindowsExchange)
{
    EXPECT_FALSE(m_injector.GetExchangeAltAndWindows()) << "off on Linux";
    m_injector.SetExchangeAltAndWindows(true);
    // Left Windows arrives as left Alt.
    EXPECT_EQ(S_OK, m_injector.InjectKey(1, 'a', 0x401, 'A'));
    // 0x401 carries the Windows bit 0x400, which without the exchange would wrap the key in ffeb.
    // With it the wrapping key is ffe9.
    EXPECT_EQ((QStringList{"key ffe9 down", "key 61 down", "key ffe9 up"}), Take());

    // Flags and key code are exchanged together: 0x100 becomes 0x400, 0x800 becomes 0x200, and the
    // remaining bits 0x11 pass unchanged.
    int flags = 0x100 | 0x800 | 0x11;
    uchar vk = 164;
    ExchangeAltAndWindows(&flags, &vk);
    EXPECT_EQ(0x400 | 0x200 | 0x11, flags);
    EXPECT_EQ(91, vk);
    // The exchange is its own inverse, so the pairs are listed in both directions: 164 gives 91
    // and 91 gives 164. Code 65 is no Alt or Windows key and stays as it is.
    const std::pair<int, int> codes[] = {{164, 91}, {165, 92}, {91, 164}, {92, 165}, {18, 157}, {157, 18}, {65, 65}};
    for (auto [in, out] : codes) {
        uchar code = uchar(in);
        // The flags pointer may be null when just a key code has to be exchanged.
        ExchangeAltAndWindows(nullptr, &code);
        EXPECT_EQ(out, code) << in;
    }
}

// Fixture for the cursor poll joined to a real input manager. A tick reads the pointer from
// m_desktop, the injector hands it to m_mgr, and what passes the manager's checks ends up in
// m_call->sent. The manager takes its time from m_now, so the tests decide how much time lies
// between two ticks. m_injector is declared after m_mgr and is therefore destroyed before it.
class CursorPollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pool = RefPtr<PacketAllocator>(new PacketAllocator(QStringLiteral("pool")));
        m_context.SetPacketAllocator(m_pool.get());
        m_mgr.SetNetworkContext(&m_context);
        m_mgr.SetClock([this] { return m_now; });
        m_call = RefPtr<FakeCall>(new FakeCall(QUuid::createUuid()));
        ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
        m_injector.SetInputMgr(&m_mgr);
    }
    void TearDown() override { m_mgr.Stop(); }

    FakeConfig m_config;
    FakeDesktop m_desktop;
    RefPtr<PacketAllocator> m_pool;
    NetworkContext m_context{QStringLiteral("ctx")};
    InputMgr m_mgr{&m_config};
    RefPtr<FakeCall> m_call;
    RemoteInputInjector m_injector{&m_desktop};
    qint64 m_now = 0;
};

TEST_F(CursorPollTest, RestingCursorSentOnce)
{
    m_desktop.pointerX = 10;
    m_desktop.pointerY = 20;
    // With 250 ms between ticks the manager's 50 ms cursor throttle cannot be the reason for the
    // missing messages. The three later ticks send nothing because the position has not changed.
    for (int i = 0; i < 4; ++i) {
        m_injector.SlotTimeOut();
        m_now += 250;
    }
    ASSERT_EQ(1u, m_call->sent.size());
    const InputMessage m = m_call->sent[0].Read();
    EXPECT_EQ(EInputType::Cursor, m.type);
    EXPECT_EQ(10, m.x);
    EXPECT_EQ(20, m.y);

    m_desktop.pointerReadable = false;
    // The pointer moves while it cannot be read, so the new position must go out with the first
    // tick that can read it, not with the failed one.
    m_desktop.pointerX = 11;
    m_injector.SlotTimeOut();
    EXPECT_EQ(1u, m_call->sent.size()) << "a failed read skips the tick";
    m_desktop.pointerReadable = true;
    m_injector.SlotTimeOut();
    EXPECT_EQ(2u, m_call->sent.size());
}

TEST_F(CursorPollTest, TimerRunsOnlyWhilePresenting)
{
    // Stopping a poll that is not running changes nothing, which S_FALSE reports, and no timer is
    // created for it.
    EXPECT_EQ(S_FALSE, m_injector.SetCursorPollInterval(0));
    EXPECT_EQ(nullptr, m_injector.PollTimer());
    EXPECT_EQ(S_OK, m_injector.SetCursorPollInterval(RemoteInputInjector::kCursorPollMs));
    EXPECT_EQ(S_FALSE, m_injector.SetCursorPollInterval(RemoteInputInjector::kCursorPollMs));
    // The same interval again gives S_FALSE, while a different one is accepted with the poll
    // already running.
    EXPECT_EQ(S_OK, m_injector.SetCursorPollInterval(20));
    // Two ticks take about 40 ms at this interval. The long limit just allows for a busy machine,
    // since the wait ends as soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_injector.GetPollTicks() >= 2; }, 30000));

    // The timer reaches the poll through a queued connection: a tick it queued just before the
    // poll stopped must not run afterwards.
    ASSERT_NE(nullptr, m_injector.PollTimer());
    // Raises the timeout signal by hand. Because the connection is queued, this puts a call into
    // the injector's event queue without running it.
    ASSERT_TRUE(QMetaObject::invokeMethod(m_injector.PollTimer(), "timeout"));
    const int ticks = m_injector.GetPollTicks();
    EXPECT_EQ(S_OK, m_injector.SetCursorPollInterval(0));
    EXPECT_EQ(nullptr, m_injector.PollTimer());
    // Delivers the calls still waiting for the injector. If stopping the poll left the queued tick
    // valid, it would run here and raise the count.
    QCoreApplication::sendPostedEvents(&m_injector, QEvent::MetaCall);
    EXPECT_EQ(ticks, m_injector.GetPollTicks());
}

} // namespace
