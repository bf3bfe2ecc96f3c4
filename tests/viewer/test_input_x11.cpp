// Remote control end to end on a real X display (Xvfb): KMOI packets from the controller go
// through the input manager to the remote-screen window, whose injector has XTest post them, and
// a window of this test sees them through its own Qt events. The window's cursor poll reads the
// real pointer and sends it through the input manager. On a display of its own whose primary
// output is not at the root's origin, remote positions land on that output.

#include "test_inputsupport.h"
#include "viewer/remoteinputinjector.h"
#include "viewer/remotescreenwindow.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <memory>

#include <xcb/xcb.h>

// Last: Xlib's macros would clash with the headers above.
#include "platform/x11_offset_primary.h"

using namespace ZB;
using namespace ZB::inputtest;

namespace {

const QUuid kSelf("{11111111-2222-3333-4444-555555555555}");
const QUuid kController("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");

class Target : public QWidget
{
public:
    QStringList events;
    QString typed;
    QString released;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        events << QStringLiteral("press %1 %2,%3").arg(int(e->button())).arg(e->position().x()).arg(e->position().y());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        events << QStringLiteral("release %1 %2,%3").arg(int(e->button())).arg(e->position().x()).arg(e->position().y());
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        events << QStringLiteral("double %1").arg(int(e->button()));
    }
    void wheelEvent(QWheelEvent *e) override
    {
        events << QString::fromLatin1(e->angleDelta().y() > 0 ? "wheel up" : "wheel down");
    }
    void keyPressEvent(QKeyEvent *e) override { typed += e->text(); }
    void keyReleaseEvent(QKeyEvent *e) override { released += e->text(); }
};

class X11RemoteInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.IsAvailable()) << "no X display with XTEST";
        m_pool = RefPtr<PacketAllocator>(new PacketAllocator(QStringLiteral("pool")));
        m_context.SetPacketAllocator(m_pool.get());
        m_mgr.SetNetworkContext(&m_context);
        m_viewer.SetDesktop(&m_desktop);
        m_mgr.SetInternalEvents(&m_viewer);
        m_call = RefPtr<FakeCall>(new FakeCall(kSelf));
        ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
        m_mgr.SetPresentationGranted(kSelf, true);
        m_mgr.SetControlGranted(kController, true);
        m_mgr.OnPresentationStarted();
        m_viewer.SetPresenting(true);

        m_target.setGeometry(200, 150, 300, 200);
        m_target.setFocusPolicy(Qt::StrongFocus);
        m_target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_target));
        m_target.activateWindow();
        m_target.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_target));
    }
    void TearDown() override
    {
        m_viewer.SetPresenting(false);
        m_mgr.SetInternalEvents(nullptr);
        m_mgr.Stop();
    }

    HRESULT Receive(const InputMessage &m)
    {
        RefPtr<IPacket> packet = MakePacket(m_pool.get(), MessageBytes(m));
        return m_mgr.OnInputPacket(packet.get());
    }
    QPoint Global(int x, int y) const { return m_target.mapToGlobal(QPoint(x, y)); }
    void Key(int msg, int ascii, int flags, int vk)
    {
        EXPECT_EQ(S_OK, Receive(inputtest::Key(kController, kSelf, msg, ascii, flags, vk)));
    }

    platform::X11Input m_desktop;
    FakeConfig m_config;
    RefPtr<PacketAllocator> m_pool;
    NetworkContext m_context{QStringLiteral("ctx")};
    InputMgr m_mgr{&m_config, QStringLiteral("InputMgr"), &m_desktop};
    RefPtr<FakeCall> m_call;
    ZbViewer m_viewer{&m_mgr, nullptr};
    Target m_target;
};

TEST_F(X11RemoteInputTest, MovesAndClicksIntoAWindow)
{
    const QPoint p = Global(40, 60);
    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseMove, p.x(), p.y())));
    int x = 0, y = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_desktop.QueryPointer(&x, &y) && QPoint(x, y) == p; }, 3000));

    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseLeftDown, p.x(), p.y())));
    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseLeftUp, p.x(), p.y())));
    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseRightDown, p.x() + 10, p.y())));
    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseRightUp, p.x() + 10, p.y())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_target.events.size() >= 4; }, 3000));
    EXPECT_EQ((QStringList{"press 1 40,60", "release 1 40,60", "press 2 50,60", "release 2 50,60"}),
              m_target.events);
}

TEST_F(X11RemoteInputTest, WheelUpAndDown)
{
    const QPoint p = Global(100, 100);
    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseMove, p.x(), p.y())));
    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseWheel, p.x(), p.y(), 120)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_target.events.isEmpty(); }, 3000));
    EXPECT_EQ(QStringList{"wheel up"}, m_target.events);
    ASSERT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseWheel, p.x(), p.y(), -120)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_target.events.size() >= 2; }, 3000));
    EXPECT_EQ((QStringList{"wheel up", "wheel down"}), m_target.events);
}

TEST_F(X11RemoteInputTest, TypesPlainAndShiftedCharacters)
{
    // h, i, then '!' (Shift+1 on the presenter, with Shift up here), then 'A'.
    Key(1, 'h', 0x1, 'H');
    Key(2, 'h', 0x2, 'H');
    Key(1, 'i', 0x1, 'I');
    Key(2, 'i', 0x2, 'I');
    Key(1, '!', 0x11, 49);
    Key(2, '!', 0x12, 49);
    Key(1, 'A', 0x11, 'A');
    Key(2, 'A', 0x12, 'A');
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_target.typed.size() >= 4; }, 3000));
    EXPECT_EQ(QStringLiteral("hi!A"), m_target.typed);
    // Shift was wrapped around each key only.
    EXPECT_EQ(0u, m_desktop.ModifierState() & platform::ModShift);
}

TEST_F(X11RemoteInputTest, RestingCursorSentOnce)
{
    const RemoteInputInjector *injector = m_viewer.Injector();
    ASSERT_EQ(RemoteInputInjector::kCursorPollMs, injector->GetCursorPollInterval()) << "polls while presenting";
    const int rc = QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "123", "234"});
    ASSERT_EQ(0, rc);
    auto cursorsAt = [this](int x, int y) {
        int n = 0;
        for (const Sent &s : m_call->sent) {
            const InputMessage m = s.Read();
            n += m.type == EInputType::Cursor && m.x == x && m.y == y;
        }
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return cursorsAt(123, 234) >= 1; }, 3000));
    // Three more polls of the resting pointer send nothing more.
    const int ticks = injector->GetPollTicks();
    EXPECT_TRUE(QTest::qWaitFor([&] { return injector->GetPollTicks() >= ticks + 3; }, 5000));
    EXPECT_EQ(1, cursorsAt(123, 234));
    EXPECT_EQ(S_OK, m_viewer.SetPresenting(false));
    EXPECT_EQ(0, injector->GetCursorPollInterval());
}

namespace {

// Gives the keyboard to whichever window the pointer is over, as desktops with focus that follows
// the pointer do.
void FocusFollowsThePointer()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

} // namespace

// The controller holds a key down while a window it can see has the keyboard, so the X server
// repeats it there; then the keyboard goes to a window of this program that is kept out of the
// picture (the presenter clicks into the chat, or the pointer moves over it where the focus
// follows the pointer). The held key is let go at once: not one repeat (nor its release) reaches
// the hidden window, whose first key is the presenter's own. The controller's late key-up changes
// nothing.
TEST_F(X11RemoteInputTest, AKeyTheControllerHoldsNeverRepeatsIntoAHiddenWindow)
{
    Target hidden;
    hidden.setGeometry(600, 150, 300, 200);
    hidden.setFocusPolicy(Qt::StrongFocus);
    hidden.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
    m_config.hidden.insert(zbuint32(hidden.winId()));
    const RemoteInputInjector *injector = m_viewer.Injector();

    const struct
    {
        const char *how;
        std::function<void()> keyboardToTheVisibleWindow, keyboardToTheHiddenWindow;
    } cases[] = {
        {"the presenter gives it the focus",
         [&] {
             m_target.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&m_target));
         },
         [&] { hidden.activateWindow(); }},
        {"the focus follows the pointer over it",
         [&] {
             const QPoint p = Global(150, 100);
             m_desktop.MovePointer(p.x(), p.y());
             FocusFollowsThePointer();
         },
         [&] {
             const QPoint p = hidden.mapToGlobal(QPoint(150, 100));
             m_desktop.MovePointer(p.x(), p.y());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        m_target.typed.clear();
        hidden.typed.clear();
        hidden.released.clear();
        c.keyboardToTheVisibleWindow();
        // The controller's 'a' goes down and stays down: the server repeats it in the visible window.
        Key(1, 'a', 0x1, 'A');
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_target.typed.size() >= 3; }, 30000))
            << "no auto-repeat: " << m_target.typed.toStdString();
        EXPECT_EQ(injector->HeldKeys().size(), 1u);
        c.keyboardToTheHiddenWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return injector->HeldKeys().empty(); }, 30000));
        // The presenter's own key, typed where the keyboard now is: it arrives after anything the
        // server had sent there before it.
        ASSERT_TRUE(m_desktop.PostKeysym(0x7a /* z */, true));
        ASSERT_TRUE(m_desktop.PostKeysym(0x7a, false));
        EXPECT_TRUE(QTest::qWaitFor([&] { return hidden.released.contains(QLatin1Char('z')); }, 30000));
        EXPECT_EQ(hidden.typed, QStringLiteral("z"));
        EXPECT_EQ(hidden.released, QStringLiteral("z"));
        EXPECT_TRUE(m_target.typed.count(QLatin1Char('a')) == m_target.typed.size()) << m_target.typed.toStdString();
        Key(2, 'a', 0x2, 'A');
        EXPECT_TRUE(injector->HeldKeys().empty());
    }
    m_config.hidden.clear();
}

// The root is 1600 x 600 with the primary output at 800,100, 640 x 480: what the screen grab
// sends, and so where every remote position is measured from.
class X11OffsetPrimary : public ::testing::Test
{
protected:
    static constexpr int kLeft = 800;
    static constexpr int kTop = 100;

    void SetUp() override
    {
        ASSERT_FALSE(m_display.name().isEmpty()) << qPrintable(m_display.error());
        m_desktop = std::make_unique<platform::X11Input>(m_display.name().toLocal8Bit().constData());
        ASSERT_TRUE(m_desktop->IsAvailable());
    }

    // Where the pointer is once it has settled at want (or where it is after a generous wait).
    QPoint PointerSettlesAt(const QPoint &want)
    {
        QPoint at(-1, -1);
        (void)QTest::qWaitFor(
            [&] {
                int x = 0, y = 0;
                if (m_desktop->QueryPointer(&x, &y))
                    at = QPoint(x, y);
                return at == want;
            },
            30000);
        return at;
    }

    telarix::x11test::OffsetPrimaryDisplay m_display{QSize(1600, 600), QRect(kLeft, kTop, 640, 480)};
    std::unique_ptr<platform::X11Input> m_desktop;
};

TEST_F(X11OffsetPrimary, PointerAndCursorInSharedPictureCoordinates)
{
    RemoteInputInjector injector(m_desktop.get());
    ASSERT_EQ(S_OK, injector.InjectMouse(MouseMove, 10, 20, 0));
    EXPECT_EQ(QPoint(kLeft + 10, kTop + 20), PointerSettlesAt(QPoint(kLeft + 10, kTop + 20)));
    ASSERT_EQ(S_OK, injector.InjectMouse(MouseMove, 5000, 5000, 0));
    EXPECT_EQ(QPoint(kLeft + 639, kTop + 479), PointerSettlesAt(QPoint(kLeft + 639, kTop + 479)))
        << "kept on the primary output";

    // The presenter's cursor goes out in the same coordinates.
    QList<QPoint> cursors;
    injector.SetCursorSink([&](int, int x, int y) {
        cursors << QPoint(x, y);
        return S_OK;
    });
    ASSERT_TRUE(m_desktop->MovePointer(kLeft + 50, kTop + 60));
    PointerSettlesAt(QPoint(kLeft + 50, kTop + 60));
    injector.SlotTimeOut();
    EXPECT_EQ(QList<QPoint>{QPoint(50, 60)}, cursors);
}

// While only chosen windows are shared, a press is let through when it lands on one of them.
TEST_F(X11OffsetPrimary, SharedWindowLookedUpWhereThePressLands)
{
    Display *x = XOpenDisplay(m_display.name().toLocal8Bit().constData());
    ASSERT_NE(nullptr, x);
    const Window shared = XCreateSimpleWindow(x, DefaultRootWindow(x), kLeft + 20, kTop + 30, 50, 40, 0, 0, 0);
    XMapWindow(x, shared);
    XSync(x, False);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_desktop->TopLevelAt(kLeft + 25, kTop + 35) == shared; }, 30000));

    FakeConfig config;
    config.shareDesktop = false;
    config.shared = {zbuint32(shared)};
    FakeWindow window;
    RefPtr<PacketAllocator> pool(new PacketAllocator(QStringLiteral("pool")));
    NetworkContext context(QStringLiteral("ctx"));
    context.SetPacketAllocator(pool.get());
    InputMgr mgr(&config, QStringLiteral("InputMgr"), m_desktop.get());
    mgr.SetNetworkContext(&context);
    mgr.SetInternalEvents(&window);
    RefPtr<FakeCall> call(new FakeCall(kSelf));
    ASSERT_EQ(S_OK, mgr.Start(call.get()));
    mgr.SetPresentationGranted(kSelf, true);
    mgr.SetControlGranted(kController, true);
    mgr.OnPresentationStarted();
    const auto receive = [&](const InputMessage &m) {
        RefPtr<IPacket> packet = MakePacket(pool.get(), MessageBytes(m));
        return mgr.OnInputPacket(packet.get());
    };

    EXPECT_EQ(S_OK, receive(Mouse(kController, kSelf, MouseLeftDown, 25, 35)));
    EXPECT_EQ(E_FAIL, receive(Mouse(kController, kSelf, MouseLeftDown, 5, 5))) << "nothing shared there";
    EXPECT_EQ(QStringList{QStringLiteral("mouse 3 25 35 0")}, window.calls);

    mgr.SetInternalEvents(nullptr);
    mgr.Stop();
    XDestroyWindow(x, shared);
    XCloseDisplay(x);
}

} // namespace
