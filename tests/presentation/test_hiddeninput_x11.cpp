// Remote control and the windows the shared picture keeps out, on a real X server (Xvfb): the hub
// with its real X11 input, this process's own windows hidden by HideMe as the program's are, and
// KMOI packets from the controller. A click, wheel turn or key aimed at a hidden window reaches
// nothing, a key held down elsewhere is still let go, and the controller is told once, by a
// private chat line. The same input into a window the controller sees does arrive.

#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "platform/x11input.h"
#include "support/testsupport.h"
#include "test_presentation_fakes.h"
#include "viewer/remoteinput.h"
#include "viewer/test_inputsupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace ZB;
using namespace telarix::test;

namespace {

const QUuid kMe = QUuid::fromString(QStringLiteral("{11111111-0000-0000-0000-000000000001}"));
const QUuid kController = QUuid::fromString(QStringLiteral("{22222222-0000-0000-0000-000000000002}"));
constexpr int kWaitMs = 30000;

// A window of this program that notes what reaches it.
class Target : public QWidget
{
public:
    QStringList events;
    QString typed;

protected:
    void mousePressEvent(QMouseEvent *e) override { events << QStringLiteral("press %1").arg(int(e->button())); }
    void wheelEvent(QWheelEvent *) override { events << QStringLiteral("wheel"); }
    void keyPressEvent(QKeyEvent *e) override { typed += e->text(); }
};

// The texts of the chat packets sent on the call, each with its target.
QStringList ChatLines(const std::vector<FakeCall::Sent> &sent)
{
    QStringList lines;
    for (const FakeCall::Sent &s : sent) {
        const int tag = int(s.bytes.indexOf("TAHC"));
        if (tag < 22 || s.bytes.size() < tag + 6)
            continue;
        const int length = (uchar(s.bytes.at(tag + 4)) << 8) | uchar(s.bytes.at(tag + 5));
        const QUuid target = (s.bytes.at(3) & 1) ? QUuid::fromRfc4122(QByteArrayView(s.bytes.constData() + 22, 16)) : QUuid();
        lines << Id(target) + QStringLiteral(": ") + QString::fromUtf8(s.bytes.mid(tag + 6, length)).trimmed();
    }
    return lines;
}

class X11HiddenWindowInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresentationServices services;
        auto network = std::make_unique<FakeNetwork>();
        auto capture = std::make_unique<FakeCapture>();
        auto desktop = std::make_unique<platform::X11Input>();
        ASSERT_TRUE(desktop->IsAvailable()) << "no X display with XTEST";
        net = network.get();
        cap = capture.get();
        services.network = std::move(network);
        services.capture = std::move(capture);
        services.render = std::make_unique<FakeRender>();
        services.injection = std::move(desktop);
        // The whole desktop shared with HideMe on, as by default; no outline to stand in the way.
        cap->config.SetShareDesktop(true);
        cap->config.SetHideMe(true);
        cap->config.SetOutline(false);
        hub = new CPresentation(nullptr, QStringLiteral("CPresentation"), std::move(services));
        hub->AddRef();
        hub->SetEventSink(&sink);
        ASSERT_EQ(hub->Initialize(), S_OK);

        net->call = RefPtr<FakeCall>(new FakeCall(kMe, QStringLiteral("Peer")));
        ASSERT_EQ(hub->Connect(), S_OK);
        hub->OnCallState(7, 0);
        hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, true);
        hub->OnMediaGranted(kController, CPresentation::kTagInput, true);
        ASSERT_EQ(hub->StartPresentation(true), S_OK);
        ASSERT_TRUE(hub->InputManager()->IsPresenting());

        // The program's chat, say: hidden. And a window shared on purpose, which viewers see.
        hidden.setGeometry(100, 100, 300, 120);
        shown.setGeometry(100, 320, 300, 120);
        for (Target *t : {&hidden, &shown}) {
            t->setFocusPolicy(Qt::StrongFocus);
            t->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(t, kWaitMs));
        }
        cap->config.AddSharedWindow(zbuint32(shown.winId()));
        ASSERT_TRUE(Focus(shown));
    }

    void TearDown() override
    {
        hub->StopPresentation();
        hub->Uninitialize();
        hub->SetEventSink(nullptr);
        hub->Release();
    }

    // The presenter puts the keyboard into a window.
    bool Focus(Target &t)
    {
        t.activateWindow();
        t.setFocus();
        return QTest::qWaitForWindowActive(&t, kWaitMs);
    }
    HRESULT Receive(const InputMessage &message)
    {
        RefPtr<IPacket> packet = MakePacket(net->Pool(), inputtest::MessageBytes(message));
        return hub->OnPacket(0, packet.get());
    }
    HRESULT Click(const QWidget &t, int event = MouseLeftDown, int data = 0)
    {
        const QPoint p = t.mapToGlobal(QPoint(t.width() / 2, t.height() / 2));
        Receive(inputtest::Mouse(kController, kMe, MouseMove, p.x(), p.y()));
        return Receive(inputtest::Mouse(kController, kMe, event, p.x(), p.y(), data));
    }
    HRESULT Type(char c, int msg = 1)
    {
        return Receive(inputtest::Key(kController, kMe, msg, c, msg == 1 ? 1 : 2, QChar::fromLatin1(c).toUpper().unicode()));
    }
    // Whether the X server holds the key of keysym down now.
    static bool KeyHeld(KeySym keysym)
    {
        Display *x = XOpenDisplay(nullptr);
        if (!x)
            return false;
        char keys[32] = {};
        XQueryKeymap(x, keys);
        const KeyCode code = XKeysymToKeycode(x, keysym);
        XCloseDisplay(x);
        return code && (keys[code / 8] & (1 << (code % 8)));
    }
    QStringList ChatToController() const
    {
        return ChatLines(net->call->sent).filter(Id(kController) + QStringLiteral(": "));
    }

    TempConfigHome config;
    RecordingSink sink;
    FakeNetwork *net = nullptr;
    FakeCapture *cap = nullptr;
    CPresentation *hub = nullptr;
    Target hidden;
    Target shown;
};

TEST_F(X11HiddenWindowInput, ClicksWheelAndKeysIntoAHiddenWindowReachNothingAndTheControllerIsToldOnce)
{
    // Aimed at the hidden window: refused, and the keyboard stays where it was.
    EXPECT_EQ(Click(hidden), E_FAIL);
    EXPECT_EQ(Receive(inputtest::Mouse(kController, kMe, MouseLeftUp, 250, 160)), S_OK) << "releases pass";
    EXPECT_EQ(Click(hidden, MouseRightDown), E_FAIL);
    EXPECT_EQ(Click(hidden, MouseWheel, 120), E_FAIL);
    // The presenter's own click into the hidden chat: the controller's keys no longer go anywhere.
    ASSERT_TRUE(Focus(hidden));
    for (char c : {'h', 'i'}) {
        EXPECT_EQ(Type(c), E_FAIL);
        EXPECT_EQ(Type(c, 2), S_OK);
    }
    // While a menu of the program is open it holds the keys, wherever the focus is.
    ASSERT_TRUE(Focus(shown));
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Send"));
        menu.popup(QPoint(500, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, kWaitMs));
        EXPECT_EQ(Type('m'), E_FAIL);
        menu.close();
    }
    ASSERT_TRUE(Focus(shown));

    // The same input into the window the controller sees arrives, after anything sent before.
    EXPECT_EQ(Click(shown), S_OK);
    EXPECT_EQ(Click(shown, MouseLeftUp), S_OK);
    EXPECT_EQ(Type('o'), S_OK);
    EXPECT_EQ(Type('o', 2), S_OK);
    EXPECT_EQ(Click(shown, MouseWheel, -120), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(shown.typed == QStringLiteral("o") && shown.events.contains(QStringLiteral("wheel")), kWaitMs);
    EXPECT_EQ(shown.events.first(), QStringLiteral("press 1"));
    EXPECT_TRUE(hidden.events.isEmpty()) << qPrintable(hidden.events.join(QLatin1Char(',')));
    EXPECT_TRUE(hidden.typed.isEmpty()) << qPrintable(hidden.typed);

    // Told once, privately, in the presenter's name, however often it was refused.
    const QStringList told = ChatToController();
    ASSERT_EQ(told.size(), 1) << qPrintable(ChatLines(net->call->sent).join(QLatin1Char('|')));
    EXPECT_TRUE(told.first().contains(QStringLiteral("solid green"))) << qPrintable(told.first());
    EXPECT_EQ(ChatLines(net->call->sent).size(), 1) << "nobody else is told";

    // HideMe turned off: the program's windows are in the picture and take the controller's input.
    cap->config.SetHideMe(false);
    EXPECT_EQ(Click(hidden), S_OK);
    EXPECT_EQ(Click(hidden, MouseLeftUp), S_OK);
    QTRY_COMPARE_WITH_TIMEOUT(hidden.events, QStringList{QStringLiteral("press 1")}, kWaitMs);
}

// A key pressed while the window the controller sees has the keyboard is let go even once the
// focus has moved into a hidden window: nothing injected stays held. (Shift, which repeats nothing.)
TEST_F(X11HiddenWindowInput, AKeyHeldWhileTheFocusMovesIntoAHiddenWindowIsReleased)
{
    ASSERT_EQ(Receive(inputtest::Key(kController, kMe, 1, 0, 0x0011, 16)), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(KeyHeld(XK_Shift_L), kWaitMs);
    ASSERT_TRUE(Focus(hidden));
    EXPECT_EQ(Receive(inputtest::Key(kController, kMe, 2, 0, 0x0012, 16)), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(!KeyHeld(XK_Shift_L), kWaitMs);
    EXPECT_TRUE(ChatToController().isEmpty()) << "nothing was refused";
}

} // namespace
