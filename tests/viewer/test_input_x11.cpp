// Remote control end to end on a real X display (Xvfb): KMOI packets from the controller go
// through the input manager to the remote-screen window, whose injector has XTest post them, and
// a window of this test sees them through its own Qt events. The window's cursor poll reads the
// real pointer and sends it through the input manager.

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

} // namespace
