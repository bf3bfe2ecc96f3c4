// The sharing outline on a real X server (Xvfb, which has SHAPE): the windows stand round the
// primary monitor as the X server places them, take neither the keyboard from the user's window
// nor a click on the ring, and go when presenting stops; the four-window form for servers without
// SHAPE stands on the same edges; on a Wayland session no window is made at all.

#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "capture/ownwindows.h"
#include "platform/screengeometry.h"
#include "support/testsupport.h"
#include "test_presentation_fakes.h"
#include "viewer/outline.h"
#include "viewer/test_inputsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ZB;
using namespace telarix::test;

namespace {

xcb_connection_t *OutlineTestConnection()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t OutlineTestRoot()
{
    return xcb_setup_roots_iterator(xcb_get_setup(OutlineTestConnection())).data->root;
}

// The window's place on the root as the X server has it; empty while it is not viewable.
QRect ViewableGeometry(xcb_window_t window)
{
    xcb_connection_t *c = OutlineTestConnection();
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return QRect();
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t *at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, OutlineTestRoot(), 0, 0), nullptr);
    QRect rect;
    if (geometry && at)
        rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(at);
    return rect;
}

xcb_atom_t InternAtom(const char *name)
{
    xcb_connection_t *c = OutlineTestConnection();
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// The first 32-bit value of a window's property of the type, or -1 when it has none.
long long Property32(xcb_window_t window, const char *name, xcb_atom_t type)
{
    xcb_connection_t *c = OutlineTestConnection();
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, InternAtom(name), type, 0, 1), nullptr);
    long long value = -1;
    if (reply && reply->type == type && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool OverrideRedirect(xcb_window_t window)
{
    xcb_connection_t *c = OutlineTestConnection();
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool on = attributes && attributes->override_redirect;
    std::free(attributes);
    return on;
}

xcb_window_t InputFocus()
{
    xcb_connection_t *c = OutlineTestConnection();
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

// The top-level window a click at p (root coordinates) reaches: the pointer is moved there and
// the server asked which child of the root holds it, which honours each window's input region.
xcb_window_t TopLevelUnder(const QPoint &p)
{
    xcb_connection_t *c = OutlineTestConnection();
    xcb_warp_pointer(c, XCB_NONE, OutlineTestRoot(), 0, 0, 0, 0, int16_t(p.x()), int16_t(p.y()));
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, OutlineTestRoot()), nullptr);
    const xcb_window_t child = reply ? reply->child : XCB_NONE;
    std::free(reply);
    return child;
}

class X11Outline : public ::testing::Test
{
public:
    void SetUp() override
    {
        PresentationServices services;
        auto capture = std::make_unique<FakeCapture>();
        cap = capture.get();
        services.network = std::make_unique<FakeNetwork>();
        services.capture = std::move(capture);
        services.render = std::make_unique<FakeRender>();
        services.injection = std::make_unique<inputtest::FakeDesktop>();
        hub = new CPresentation(nullptr, QStringLiteral("CPresentation"), std::move(services));
        hub->AddRef();
        ASSERT_EQ(hub->Initialize(), S_OK);
    }
    void TearDown() override
    {
        hub->Uninitialize();
        hub->Release();
    }

    // An X session, whatever the desktop the tests were started from.
    telarix::test::ScopedEnv session{"XDG_SESSION_TYPE", "x11"};
    telarix::test::ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    FakeCapture *cap = nullptr;
    CPresentation *hub = nullptr;
};

TEST_F(X11Outline, StandsRoundThePrimaryMonitorAndTakesNeitherTheKeyboardNorAClick)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect monitor = platform::PrimaryMonitor().device;
    ASSERT_FALSE(monitor.isEmpty());
    // The user's window, with the keyboard, under the middle of the ring's left edge.
    QWidget user;
    user.setWindowTitle(QStringLiteral("The user's window"));
    user.setGeometry(monitor.left(), monitor.center().y() - 100, 300, 200);
    user.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&user, 20000));
    const xcb_window_t userWindow = xcb_window_t(user.winId());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            xcb_set_input_focus(OutlineTestConnection(), XCB_INPUT_FOCUS_POINTER_ROOT, userWindow, XCB_CURRENT_TIME);
            return InputFocus() == userWindow;
        }(),
        20000);
    const QPoint onRing(monitor.left(), monitor.center().y());

    struct Case {
        Overlay::Form form;
        bool throughHub; // the outline the hub shows while the desktop is presented
    };
    const Case cases[] = {{Overlay::Form::Ring, true}, {Overlay::Form::Edges, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.form));
        std::unique_ptr<Overlay> own;
        Overlay *overlay = nullptr;
        if (c.throughHub) {
            overlay = hub->OutlineOverlay();
            ASSERT_NE(overlay, nullptr);
            ASSERT_EQ(overlay->GetForm(), c.form) << "a server with SHAPE has the one masked window";
            cap->config.SetOutline(true);
            hub->ShowOutline(true, true, true);
        } else {
            own = std::make_unique<Overlay>(c.form, nullptr);
            own->Show();
            overlay = own.get();
        }
        const std::vector<QRect> expected = Overlay::WindowRects(c.form, monitor);
        const QList<QWidget *> windows = overlay->Windows();
        ASSERT_EQ(windows.size(), qsizetype(expected.size()));
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const xcb_window_t id = xcb_window_t(windows[i]->winId());
            QTRY_COMPARE_WITH_TIMEOUT(ViewableGeometry(id), expected[size_t(i)], 20000);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(windows[i], 20000));
        }
        // Every window is on the edges: together they hold the ring's pixels and nothing inside.
        QRegion covered;
        for (const QRect &r : expected)
            covered += r;
        for (const QPoint &p : {monitor.topLeft(), monitor.bottomRight(), QPoint(monitor.right(), monitor.center().y()),
                                QPoint(monitor.center().x(), monitor.bottom() - 1)})
            EXPECT_TRUE(covered.contains(p)) << p.x() << "," << p.y();
        if (c.form == Overlay::Form::Edges)
            EXPECT_FALSE(covered.contains(monitor.center()));
        // No compositor's shadow round them, nor a window manager's frame that would hide the
        // hint from one; never in the shared picture, green or red, whatever HideMe says.
        CaptureConfig hideMe;
        hideMe.SetHideMe(true);
        for (QWidget *window : windows) {
            const xcb_window_t id = xcb_window_t(window->winId());
            EXPECT_TRUE(OverrideRedirect(id));
            EXPECT_EQ(Property32(id, "_COMPTON_SHADOW", XCB_ATOM_CARDINAL), 0);
            EXPECT_EQ(Property32(id, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
                      (long long)InternAtom("_NET_WM_WINDOW_TYPE_DESKTOP"));
            const std::vector<unsigned long> outline = OutlineWindows();
            EXPECT_NE(std::find(outline.begin(), outline.end(), (unsigned long)id), outline.end());
            const std::vector<zbuint32> own = OwnWindows();
            EXPECT_NE(std::find(own.begin(), own.end(), zbuint32(id)), own.end()) << "the tracker does not see it";
            const std::vector<unsigned long> hidden = WindowsToHide(&hideMe);
            EXPECT_EQ(std::find(hidden.begin(), hidden.end(), (unsigned long)id), hidden.end());
        }
        // Whatever the windows asked for once they were shown and exposed has reached the server.
        QCoreApplication::processEvents();
        EXPECT_EQ(InputFocus(), userWindow) << "an outline window took the keyboard";
        EXPECT_EQ(TopLevelUnder(onRing), userWindow) << "a click on the ring would not reach the window under it";

        if (c.throughHub)
            hub->ShowOutline(true, false, false);
        else
            overlay->Hide();
        EXPECT_FALSE(overlay->IsShown());
        EXPECT_TRUE(OutlineWindows().empty());
        for (QWidget *window : windows)
            QTRY_VERIFY_WITH_TIMEOUT(ViewableGeometry(xcb_window_t(window->winId())).isEmpty(), 20000);
    }
}

// On a Wayland session (through XWayland too) the desktop's own sharing indicator stands for the
// outline: no window of the program is made, shown or not.
TEST(OutlineOnWayland, MakesNoWindowAtAll)
{
    const struct {
        const char *sessionType;
        const char *waylandDisplay;
    } cases[] = {{"wayland", nullptr}, {nullptr, "wayland-0"}, {"wayland", "wayland-1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sessionType ? c.sessionType : "-");
        telarix::test::ScopedEnv session("XDG_SESSION_TYPE", c.sessionType);
        telarix::test::ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        const qsizetype before = QApplication::topLevelWidgets().size();
        Overlay overlay;
        EXPECT_EQ(overlay.GetForm(), Overlay::Form::None);
        overlay.Show();
        EXPECT_TRUE(overlay.Windows().isEmpty());
        EXPECT_FALSE(overlay.IsShown());
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
        overlay.Hide();
    }
}

} // namespace
