// Windows kept out of the shared picture, against a real X server (Xvfb, no window manager):
// windows of "other programs" made on a connection of the test's own, stacked, framed, shaped,
// moved and closed between grabs; the grabbed frame must hold the hidden-region colour exactly
// where the kept-out windows show, and the screen everywhere else.

#include "capture/captureconfig.h"
#include "capture/displaycontext.h"
#include "capture/grabberx11.h"
#include "capture/hiddenregions.h"
#include "capture/ownwindows.h"
#include "core/refptr.h"
#include "platform/hiddentrail.h"
#include "test_grabber_helpers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

using namespace ZB;

namespace {

constexpr unsigned long kDesk = 0x2060C0;
constexpr unsigned long kOther = 0xC06020;
constexpr unsigned long kOwn = 0xE0E0E0;
constexpr unsigned long kGreen = 0x00FF00;

// The test's own connection, standing for the other programs on the desktop; every window it
// made goes with it.
class Desktop
{
public:
    Desktop() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_root = RootWindow(m_display, screen);
        m_width = DisplayWidth(m_display, screen);
        m_height = DisplayHeight(m_display, screen);
        Make(QRect(0, 0, m_width, m_height), kDesk);
    }
    ~Desktop()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    QSize size() const { return QSize(m_width, m_height); }

    // A mapped override-redirect window on top of the stack, filled with colour.
    Window Make(const QRect &rect, unsigned long colour, Window parent = 0)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = colour;
        const Window window = XCreateWindow(m_display, parent ? parent : m_root, rect.x(), rect.y(),
                                            unsigned(rect.width()), unsigned(rect.height()), 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                            &attributes);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }
    // The window's bounding shape cut down to a ring of width pixels along its edges.
    void Ring(Window window, const QSize &size, int width)
    {
        XRectangle rects[4] = {{0, 0, ushort(size.width()), ushort(width)},
                               {0, short(size.height() - width), ushort(size.width()), ushort(width)},
                               {0, 0, ushort(width), ushort(size.height())},
                               {short(size.width() - width), 0, ushort(width), ushort(size.height())}};
        XShapeCombineRectangles(m_display, window, ShapeBounding, 0, 0, rects, 4, ShapeSet, Unsorted);
        XSync(m_display, False);
    }
    void Move(Window window, const QPoint &to)
    {
        XMoveWindow(m_display, window, to.x(), to.y());
        XSync(m_display, False);
    }
    void Map(Window window)
    {
        XMapRaised(m_display, window);
        XSync(m_display, False);
    }
    void Unmap(Window window)
    {
        XUnmapWindow(m_display, window);
        XSync(m_display, False);
    }
    void Raise(Window window)
    {
        XRaiseWindow(m_display, window);
        XSync(m_display, False);
    }
    void Destroy(Window window)
    {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

private:
    Display *m_display;
    Window m_root = 0;
    int m_width = 0;
    int m_height = 0;
};

RefPtr<CaptureX11> MakeGrabber(CaptureConfig *config, ICaptureEvent *sink = nullptr)
{
    ICapture *capture = nullptr;
    bool driver = false;
    int across = 0, down = 0;
    CaptureMac::CreateInstance(config, sink, &capture, &driver, &across, &down);
    auto grabber = RefPtr<CaptureX11>::adopt(dynamic_cast<CaptureX11 *>(capture));
    if (grabber)
        grabber->SetDesktopImage(nullptr);
    return grabber;
}

// The colour (0xRRGGBB) of the frame at a point, at any transmit depth.
using Rgb = unsigned long;

unsigned long FrameColour(const DisplayContext &context, const QPoint &at)
{
    const zbuint8 *frame = context.GetFrame();
    const int depth = int(context.GetBitsPerPixel());
    const size_t offset = (size_t(at.y()) * context.GetWidth() + size_t(at.x())) * size_t(depth / 8);
    if (depth == 24)
        return (Rgb(frame[offset + 2]) << 16) | (Rgb(frame[offset + 1]) << 8) | frame[offset];
    if (depth == 16) {
        const unsigned value = (unsigned(frame[offset]) << 8) | frame[offset + 1];
        const unsigned b = (value >> 10) & 31, g = (value >> 5) & 31, r = value & 31;
        return (Rgb(r << 3) << 16) | (Rgb(g << 3) << 8) | (b << 3);
    }
    const zbuint8 *entry = StandardPalette256[frame[offset]];
    return (Rgb(entry[0]) << 16) | (Rgb(entry[1]) << 8) | entry[2];
}

// Colours at 16 and 8 bits come back rounded; green must come back exactly in every depth.
bool Near(unsigned long a, unsigned long b)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 72)
            return false;
    }
    return true;
}

struct Probe {
    QPoint at;
    unsigned long colour;
};

std::string Describe(const DisplayContext &context, const std::vector<Probe> &probes)
{
    std::string out;
    for (const Probe &p : probes) {
        char line[96];
        std::snprintf(line, sizeof line, "(%d,%d): want %06lx got %06lx\n", p.at.x(), p.at.y(), p.colour,
                      FrameColour(context, p.at));
        out += line;
    }
    return out;
}

bool Holds(const DisplayContext &context, const std::vector<Probe> &probes)
{
    // The 16-bit frame's five bits of green read back as 0xF8.
    const unsigned long green = context.GetBitsPerPixel() == 16 ? 0x00F800 : kGreen;
    for (const Probe &p : probes) {
        const unsigned long got = FrameColour(context, p.at);
        if (p.colour == kGreen ? got != green : (got == green || !Near(got, p.colour)))
            return false;
    }
    return true;
}

class X11HiddenWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(desk.ok());
        SetOwnWindows({});
    }
    void TearDown() override
    {
        SetOwnWindows({});
        SetOutlineWindows({});
    }

    // Grabs once (the stack is told by the server before the grab answers: no waiting).
    const DisplayContext *Grab(CaptureX11 &grabber)
    {
        DisplayContext *context = nullptr;
        QRect dirty;
        if (grabber.Capture(&context, &dirty) != S_OK)
            return nullptr;
        return context;
    }

    Desktop desk;
};

} // namespace

// What a grab keeps out, case by case: the own windows only while the configuration hides the
// program, windows hidden one by one always, shared ones never; windows above cover again;
// framed and shaped windows by what the server shows of them.
TEST_F(X11HiddenWindows, FrameHoldsGreenWhereHiddenWindowsShow)
{
    struct Case {
        const char *name;
        bool hideMe;
        // Makes the windows, returns the probes; may hide windows in the configuration.
        std::function<std::vector<Probe>(Desktop &, CaptureConfig &)> set;
        // Only where the frame has 24 bits (painting in each depth is the same for every case).
        bool deepOnly = false;
    };
    const Case cases[] = {
        {"own window, covered in part by another program's window", true,
         [](Desktop &d, CaptureConfig &) {
             const Window own = d.Make(QRect(100, 100, 300, 200), kOwn);
             d.Make(QRect(300, 150, 200, 100), kOther);
             SetOwnWindows({zbuint32(own)});
             return std::vector<Probe>{{{110, 110}, kGreen}, {{399, 299}, kGreen}, {{350, 200}, kOther},
                                       {{450, 200}, kOther}, {{99, 99}, kDesk}, {{400, 300}, kDesk}};
         }},
        {"own window above another program's", true,
         [](Desktop &d, CaptureConfig &) {
             d.Make(QRect(300, 150, 200, 100), kOther);
             const Window own = d.Make(QRect(100, 100, 300, 200), kOwn);
             SetOwnWindows({zbuint32(own)});
             return std::vector<Probe>{{{350, 200}, kGreen}, {{450, 200}, kOther}};
         }},
        {"HideMe off: own windows are in the picture", false,
         [](Desktop &d, CaptureConfig &) {
             const Window own = d.Make(QRect(100, 100, 300, 200), kOwn);
             SetOwnWindows({zbuint32(own)});
             return std::vector<Probe>{{{110, 110}, kOwn}, {{99, 99}, kDesk}};
         }},
        {"HideMe off: a window hidden by id is still kept out", false,
         [](Desktop &d, CaptureConfig &config) {
             const Window other = d.Make(QRect(600, 400, 100, 100), kOther);
             config.SetWindowHidden(zbuint32(other), true);
             return std::vector<Probe>{{{650, 450}, kGreen}, {{599, 450}, kDesk}};
         }},
        {"a shared own window stays in", true,
         [](Desktop &d, CaptureConfig &config) {
             const Window own = d.Make(QRect(100, 100, 300, 200), kOwn);
             const Window board = d.Make(QRect(500, 100, 100, 100), kOwn);
             SetOwnWindows({zbuint32(own), zbuint32(board)});
             config.SetWindowShared(zbuint32(board), true);
             return std::vector<Probe>{{{110, 110}, kGreen}, {{550, 150}, kOwn}};
         }},
        {"an unmapped own window leaves the screen as it is", true,
         [](Desktop &d, CaptureConfig &) {
             const Window own = d.Make(QRect(100, 100, 300, 200), kOwn);
             d.Unmap(own);
             SetOwnWindows({zbuint32(own)});
             return std::vector<Probe>{{{110, 110}, kDesk}};
         }},
        {"a framed own window: the whole frame", true,
         [](Desktop &d, CaptureConfig &) {
             const Window frame = d.Make(QRect(200, 200, 320, 240), kOther);
             const Window client = d.Make(QRect(10, 30, 300, 200), kOwn, frame);
             SetOwnWindows({zbuint32(client)});
             return std::vector<Probe>{{{205, 205}, kGreen}, {{300, 300}, kGreen}, {{519, 439}, kGreen},
                                       {{520, 440}, kDesk}};
         }},
        {"a shaped own window (a ring round the monitor): the ring only", true,
         [](Desktop &d, CaptureConfig &) {
             const QSize size = d.size();
             const Window ring = d.Make(QRect(QPoint(0, 0), size), 0xFF0000);
             d.Ring(ring, size, 2);
             SetOwnWindows({zbuint32(ring)});
             return std::vector<Probe>{{{0, size.height() / 2}, kGreen}, {{size.width() - 1, 10}, kGreen},
                                       {{size.width() / 2, size.height() - 2}, kGreen},
                                       {{size.width() / 2, size.height() / 2}, kDesk}, {{2, 2}, kDesk}};
         }},
        // The sharing outline stands round the picture for the presenter alone: viewers get
        // neither its red nor green in its place, but what surrounds it.
        {"the outline's ring, HideMe on: what surrounds it", true,
         [](Desktop &d, CaptureConfig &) {
             const QSize size = d.size();
             const Window ring = d.Make(QRect(QPoint(0, 0), size), 0xFF0000);
             d.Ring(ring, size, 2);
             SetOwnWindows({zbuint32(ring)});
             SetOutlineWindows({ring});
             return std::vector<Probe>{{{0, size.height() / 2}, kDesk}, {{size.width() - 1, 10}, kDesk},
                                       {{size.width() / 2, size.height() - 2}, kDesk}, {{0, 0}, kDesk},
                                       {{size.width() - 1, size.height() - 1}, kDesk}};
         },
         true},
        {"the outline's ring, HideMe off", false,
         [](Desktop &d, CaptureConfig &) {
             const QSize size = d.size();
             const Window ring = d.Make(QRect(QPoint(0, 0), size), 0xFF0000);
             d.Ring(ring, size, 2);
             SetOwnWindows({zbuint32(ring)});
             SetOutlineWindows({ring});
             return std::vector<Probe>{{{1, size.height() / 2}, kDesk}, {{size.width() / 2, 0}, kDesk}};
         },
         true},
        {"an own window under the outline: green to the screen's edge", true,
         [](Desktop &d, CaptureConfig &) {
             const QSize size = d.size();
             const Window own = d.Make(QRect(0, 100, 300, 200), kOwn);
             const Window ring = d.Make(QRect(QPoint(0, 0), size), 0xFF0000);
             d.Ring(ring, size, 2);
             SetOwnWindows({zbuint32(own), zbuint32(ring)});
             SetOutlineWindows({ring});
             return std::vector<Probe>{{{0, 150}, kGreen}, {{1, 299}, kGreen}, {{0, 50}, kDesk}, {{0, 320}, kDesk}};
         }},
    };
    struct Depth {
        const char *name;
        std::function<void(CaptureConfig &)> set;
    };
    const Depth depths[] = {{"24 bits", [](CaptureConfig &c) { c.SetUseQep(true); }},
                            {"16 bits", [](CaptureConfig &c) { c.Validate(); }},
                            {"8 bits", [](CaptureConfig &c) {
                                 c.SetQualityMask(15);
                                 c.SetQuality(2);
                             }}};
    for (const Depth &depth : depths) {
        for (const Case &test : cases) {
            if (test.deepOnly && std::string(depth.name) != "24 bits")
                continue;
            SCOPED_TRACE(std::string(depth.name) + ": " + test.name);
            Desktop d;
            ASSERT_TRUE(d.ok());
            CaptureConfig config;
            depth.set(config);
            config.SetHideMe(test.hideMe);
            const std::vector<Probe> probes = test.set(d, config);
            RefPtr<CaptureX11> grabber = MakeGrabber(&config);
            ASSERT_TRUE(grabber);
            ASSERT_EQ(grabber->Open(0, 0, d.size().width(), d.size().height()), S_OK);
            const DisplayContext *context = Grab(*grabber);
            ASSERT_NE(context, nullptr);
            EXPECT_TRUE(Holds(*context, probes)) << Describe(*context, probes);
            grabber->Close();
            SetOwnWindows({});
            SetOutlineWindows({});
        }
    }
}

// One grabber through a presentation's changes: the kept-out window moves, is covered, raised,
// closed, and a new one (a menu) opens. The next grab keeps hidden where it stood a moment ago as
// well (the desktop may not have painted there yet); once it kept still for the settle time (and
// a closed one for the fade time), the grabs show what lies under again.
TEST_F(X11HiddenWindows, NextGrabsFollowMovedClosedAndNewWindows)
{
    CaptureConfig config;
    config.SetUseQep(true);
    config.SetHideMe(true); // as the settings' load applies it
    const Window own = desk.Make(QRect(100, 100, 200, 150), kOwn);
    SetOwnWindows({zbuint32(own)});
    RefPtr<CaptureX11> grabber = MakeGrabber(&config);
    ASSERT_TRUE(grabber);
    qint64 now = 1000;
    grabber->SetClock([&now] { return now; });
    ASSERT_EQ(grabber->Open(0, 0, desk.size().width(), desk.size().height()), S_OK);

    struct Step {
        const char *name;
        std::function<void()> act;
        std::vector<Probe> next;    // at the next grab
        std::vector<Probe> settled; // once all is still for the fade time
    };
    Window other = 0;
    Window menu = 0;
    const Step steps[] = {
        {"at first", [] {}, {{{150, 150}, kGreen}, {{650, 450}, kDesk}}, {{{150, 150}, kGreen}, {{650, 450}, kDesk}}},
        {"moved", [&] { desk.Move(own, QPoint(600, 400)); }, {{{150, 150}, kGreen}, {{650, 450}, kGreen}},
         {{{150, 150}, kDesk}, {{650, 450}, kGreen}}},
        {"covered", [&] { other = desk.Make(QRect(550, 350, 150, 150), kOther); },
         {{{650, 450}, kGreen}, {{750, 500}, kGreen}, {{560, 360}, kOther}},
         {{{650, 450}, kOther}, {{750, 500}, kGreen}}},
        {"raised", [&] { desk.Raise(own); }, {{{650, 450}, kGreen}, {{560, 360}, kOther}},
         {{{650, 450}, kGreen}, {{560, 360}, kOther}}},
        {"a menu opens", [&] {
             menu = desk.Make(QRect(50, 600, 120, 80), kOwn);
             SetOwnWindows({zbuint32(own), zbuint32(menu)});
         },
         {{{100, 640}, kGreen}}, {{{100, 640}, kGreen}}},
        {"closed", [&] {
             desk.Destroy(own);
             desk.Destroy(menu);
             SetOwnWindows({});
         },
         {{{750, 500}, kGreen}, {{100, 640}, kGreen}, {{560, 360}, kOther}},
         {{{750, 500}, kDesk}, {{650, 450}, kOther}, {{100, 640}, kDesk}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const DisplayContext *context = Grab(*grabber);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(Holds(*context, step.next)) << Describe(*context, step.next);
        // Still for long enough: the grab after the next ones shows the screen as it is.
        for (int i = 0; i < platform::HiddenTrail::kQuietGrabs; ++i)
            ASSERT_NE(Grab(*grabber), nullptr);
        now += platform::HiddenTrail::kFadeMs;
        context = Grab(*grabber);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(Holds(*context, step.settled)) << Describe(*context, step.settled);
    }
    grabber->Close();
}

// How long the place a hidden window left stays hidden, by how it left: it stays green for the
// next grabs after the window kept still and until the settle time passed on the grabber's
// clock, the fade time for a window unmapped or destroyed (a compositor fades it out), and shows
// the desktop after that. Places passed between two grabs count too: a compositor may paint the
// window at any of them.
TEST_F(X11HiddenWindows, LeftPlacesStayHiddenUntilTheDesktopHasPaintedThem)
{
    using Trail = platform::HiddenTrail;
    const QPoint before(150, 150); // inside the window where it stood
    const QPoint passed(450, 150); // where it stood between two grabs
    struct Case {
        const char *name;
        std::function<void(Desktop &, Window own)> act;
        bool gone; // stays for the fade time
        std::vector<QPoint> left;
    };
    const Case cases[] = {
        {"moved away", [](Desktop &d, Window own) { d.Move(own, QPoint(700, 500)); }, false, {before}},
        {"moved twice between two grabs",
         [](Desktop &d, Window own) {
             d.Move(own, QPoint(400, 100));
             d.Move(own, QPoint(700, 500));
         },
         false, {before, passed}},
        {"covered by another program's window",
         [](Desktop &d, Window) { d.Make(QRect(90, 90, 250, 200), kOther); }, false, {}},
        {"unmapped (a menu closing)", [](Desktop &d, Window own) { d.Unmap(own); }, true, {before}},
        {"destroyed", [](Desktop &d, Window own) { d.Destroy(own); }, true, {before}},
        {"unmapped and mapped again", [](Desktop &d, Window own) {
             d.Unmap(own);
             d.Map(own);
             d.Move(own, QPoint(700, 500));
         },
         false, {before}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        ASSERT_TRUE(d.ok());
        CaptureConfig config;
        config.SetUseQep(true);
        config.SetHideMe(true);
        const Window own = d.Make(QRect(100, 100, 200, 150), kOwn);
        SetOwnWindows({zbuint32(own)});
        RefPtr<CaptureX11> grabber = MakeGrabber(&config);
        ASSERT_TRUE(grabber);
        qint64 now = 5000;
        grabber->SetClock([&now] { return now; });
        ASSERT_EQ(grabber->Open(0, 0, d.size().width(), d.size().height()), S_OK);
        ASSERT_NE(Grab(*grabber), nullptr);
        c.act(d, own);
        const qint64 changed = now;
        // Where the window was is left behind here, covered by the other window there.
        const std::vector<QPoint> left = c.left.empty() ? std::vector<QPoint>{before} : c.left;
        const unsigned long under = c.left.empty() ? kOther : kDesk;
        const qint64 wait = c.gone ? Trail::kFadeMs : Trail::kSettleMs;
        struct Moment {
            qint64 at;
            bool hidden;
        };
        const Moment grabs[] = {{changed, true},
                              {changed, true},
                              {changed + Trail::kSettleMs - 1, true},
                              {changed + wait - 1, true},
                              {changed + wait, false}};
        for (size_t i = 0; i < std::size(grabs); ++i) {
            SCOPED_TRACE("grab " + std::to_string(i) + " at +" + std::to_string(grabs[i].at - changed) + " ms");
            now = grabs[i].at;
            const DisplayContext *context = Grab(*grabber);
            ASSERT_NE(context, nullptr);
            std::vector<Probe> probes;
            for (const QPoint &p : left)
                probes.push_back({p, grabs[i].hidden ? kGreen : under});
            EXPECT_TRUE(Holds(*context, probes)) << Describe(*context, probes);
        }
        grabber->Close();
        SetOwnWindows({});
    }
}

// A window dragged on and on, past the settle time, keeps every place it passed hidden while it
// moves (a compositor may still paint it at any of them); once it stops, only where it stands.
TEST_F(X11HiddenWindows, ADraggedWindowKeepsItsWholeTrackHiddenUntilItStops)
{
    using Trail = platform::HiddenTrail;
    CaptureConfig config;
    config.SetUseQep(true);
    config.SetHideMe(true);
    const Window own = desk.Make(QRect(100, 100, 100, 80), kOwn);
    SetOwnWindows({zbuint32(own)});
    RefPtr<CaptureX11> grabber = MakeGrabber(&config);
    ASSERT_TRUE(grabber);
    qint64 now = 1000;
    grabber->SetClock([&now] { return now; });
    ASSERT_EQ(grabber->Open(0, 0, desk.size().width(), desk.size().height()), S_OK);
    ASSERT_NE(Grab(*grabber), nullptr);
    std::vector<Probe> track;
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        track.push_back({QPoint(110 + (step - 1) * 120, 110), kGreen});
        desk.Move(own, QPoint(100 + step * 120, 100));
        now += Trail::kFadeMs;
        const DisplayContext *context = Grab(*grabber);
        ASSERT_NE(context, nullptr);
        std::vector<Probe> probes = track;
        probes.push_back({QPoint(110 + step * 120, 110), kGreen});
        EXPECT_TRUE(Holds(*context, probes)) << Describe(*context, probes);
    }
    for (int i = 0; i < Trail::kQuietGrabs; ++i)
        ASSERT_NE(Grab(*grabber), nullptr);
    now += Trail::kSettleMs;
    const DisplayContext *context = Grab(*grabber);
    ASSERT_NE(context, nullptr);
    std::vector<Probe> probes;
    for (const Probe &p : track)
        probes.push_back({p.at, kDesk});
    probes.push_back({QPoint(710, 110), kGreen});
    EXPECT_TRUE(Holds(*context, probes)) << Describe(*context, probes);
    grabber->Close();
}

// HideMe turned off while presenting releases the program's windows at the very next grab, where
// they stand and where one stood a moment ago, whatever the clock says; a window hidden by id keeps
// its trail. Turned on again, the next grab hides them again.
TEST_F(X11HiddenWindows, HideMeTurnedOffShowsOwnWindowsAtTheNextGrabAndOnHidesThemAgain)
{
    CaptureConfig config;
    config.SetUseQep(true);
    config.SetHideMe(true);
    const Window own = desk.Make(QRect(100, 100, 200, 150), kOwn);
    const Window other = desk.Make(QRect(800, 100, 100, 100), kOther);
    SetOwnWindows({zbuint32(own)});
    config.SetWindowHidden(zbuint32(other), true);
    RefPtr<CaptureX11> grabber = MakeGrabber(&config);
    ASSERT_TRUE(grabber);
    qint64 now = 1000;
    grabber->SetClock([&now] { return now; });
    ASSERT_EQ(grabber->Open(0, 0, desk.size().width(), desk.size().height()), S_OK);
    ASSERT_NE(Grab(*grabber), nullptr);

    struct Step {
        const char *name;
        std::function<void()> act;
        std::vector<Probe> next;
    };
    const Step steps[] = {
        {"both moved, HideMe on",
         [&] {
             desk.Move(own, QPoint(400, 400));
             desk.Move(other, QPoint(800, 300));
         },
         {{{150, 150}, kGreen}, {{450, 450}, kGreen}, {{850, 150}, kGreen}, {{850, 350}, kGreen}}},
        {"HideMe off", [&] { config.SetHideMe(false); },
         {{{150, 150}, kDesk}, {{450, 450}, kOwn}, {{850, 150}, kGreen}, {{850, 350}, kGreen}}},
        {"moved while HideMe is off", [&] { desk.Move(own, QPoint(100, 500)); },
         {{{450, 450}, kDesk}, {{150, 550}, kOwn}, {{850, 350}, kGreen}}},
        {"HideMe on again", [&] { config.SetHideMe(true); },
         {{{450, 450}, kDesk}, {{150, 550}, kGreen}, {{850, 350}, kGreen}}},
        {"off once more, with nothing else kept out",
         [&] {
             config.SetWindowHidden(zbuint32(other), false);
             desk.Move(own, QPoint(500, 100));
             ASSERT_NE(Grab(*grabber), nullptr);
             config.SetHideMe(false);
         },
         {{{150, 550}, kDesk}, {{550, 150}, kOwn}, {{850, 350}, kOther}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const DisplayContext *context = Grab(*grabber);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(Holds(*context, step.next)) << Describe(*context, step.next);
    }
    grabber->Close();
}

// While another program's window slides over the hidden one and off again as fast as the server
// takes it, from a connection of its own, no grab holds a pixel of the hidden window: the mask is
// the server's state when it took the image, never what it became after, and a place covered only
// a moment ago stays hidden.
TEST_F(X11HiddenWindows, NoGrabHoldsTheHiddenWindowWhileWindowsMoveDuringIt)
{
    CaptureConfig config;
    config.SetUseQep(true);
    config.SetHideMe(true);
    const Window own = desk.Make(QRect(200, 200, 200, 150), kOwn);
    const Window other = desk.Make(QRect(600, 200, 200, 150), kOther);
    SetOwnWindows({zbuint32(own)});
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        for (int i = 0; !stop.load(); ++i) {
            // The other window slides over the hidden one, which keeps still, and off again.
            XMoveWindow(display, other, 150 + (i % 8) * 60, 200 + (i % 3) * 20);
            XSync(display, False);
        }
        XCloseDisplay(display);
    });
    int leaked = 0;
    std::string where;
    // Each grabber's first grabs too, which have no earlier picture to hide from.
    for (int round = 0; round < 8; ++round) {
        RefPtr<CaptureX11> grabber = MakeGrabber(&config);
        ASSERT_TRUE(grabber);
        ASSERT_EQ(grabber->Open(0, 0, desk.size().width(), desk.size().height()), S_OK);
        for (int n = 0; n < 3; ++n) {
            const DisplayContext *context = Grab(*grabber);
            if (!context)
                continue;
            for (int y = 190; y < 380; y += 3) {
                for (int x = 140; x < 1000; x += 3) {
                    if (FrameColour(*context, QPoint(x, y)) == kOwn) {
                        ++leaked;
                        if (where.empty())
                            where = "round " + std::to_string(round) + ", grab " + std::to_string(n) + " at "
                                + std::to_string(x) + "," + std::to_string(y);
                        y = 380;
                        break;
                    }
                }
            }
        }
        grabber->Close();
    }
    stop = true;
    mover.join();
    EXPECT_EQ(leaked, 0) << "first at " << where;
}

// The picture the presenter's annotation takes while presenting (the library's local bitmap) is
// made from the same frame: the own windows are kept out of it too.
TEST_F(X11HiddenWindows, LocalBitmapKeepsOwnWindowsOut)
{
    CaptureConfig config;
    config.SetHideMe(true); // as the settings' load applies it
    const Window own = desk.Make(QRect(100, 100, 200, 150), kOwn);
    SetOwnWindows({zbuint32(own)});
    grabbertest::RecordingSink sink;
    RefPtr<CaptureX11> grabber = MakeGrabber(&config, &sink);
    ASSERT_TRUE(grabber);
    ASSERT_EQ(grabber->Open(0, 0, desk.size().width(), desk.size().height()), S_OK);
    ASSERT_EQ(grabber->Refresh(), S_OK);
    ASSERT_NE(Grab(*grabber), nullptr);
    ASSERT_EQ(sink.bitmaps, 1);
    EXPECT_EQ(sink.last.pixel(150, 150) & 0xFFFFFF, 0x00FF00u);
    EXPECT_NE(sink.last.pixel(350, 350) & 0xFFFFFF, 0x00FF00u);
    grabber->Close();
}

// When a trail wants the next grab while nothing else changes: its quiet grabs spread over its
// settle (or fade) time, the last one due when it may go; none once every trail went.
TEST(HiddenTrail, TellsWhenTheNextGrabReleasesWhatWindowsLeft)
{
    using Trail = platform::HiddenTrail;
    static_assert(Trail::kQuietGrabs == 2 && Trail::kSettleMs == 400 && Trail::kFadeMs == 1000,
                  "the times below are counted for these");
    struct Case {
        const char *name;
        bool gone;
        qint64 wait;
    };
    for (const Case &c : {Case{"moved", false, Trail::kSettleMs}, Case{"unmapped", true, Trail::kFadeMs}}) {
        SCOPED_TRACE(c.name);
        qint64 now = 1000;
        Trail trail;
        trail.SetClock([&now] { return now; });
        EXPECT_EQ(trail.NextGrabIn(), -1);
        trail.Advance({{7, {QRegion(0, 0, 10, 10), c.gone}}});
        // First quiet grab half-way through the wait, the second when the place may be released.
        EXPECT_EQ(trail.NextGrabIn(), c.wait / 2);
        now += 10;
        EXPECT_EQ(trail.NextGrabIn(), c.wait / 2 - 10);
        now = 1000 + c.wait / 2;
        EXPECT_FALSE(trail.Advance({}).isEmpty());
        EXPECT_EQ(trail.NextGrabIn(), c.wait / 2);
        // A late wake-up asks at once, and the grab it brings releases the place.
        now = 1000 + c.wait + 50;
        EXPECT_EQ(trail.NextGrabIn(), 0);
        EXPECT_TRUE(trail.Advance({}).isEmpty());
        EXPECT_EQ(trail.NextGrabIn(), -1);
    }
    // Two windows: the one due first decides; a window that moves again starts its wait anew.
    qint64 now = 0;
    Trail trail;
    trail.SetClock([&now] { return now; });
    trail.Advance({{1, {QRegion(0, 0, 5, 5), true}}});
    now = 100;
    trail.Advance({{2, {QRegion(20, 0, 5, 5), false}}});
    EXPECT_EQ(trail.NextGrabIn(), 200); // window 2's first quiet grab at 300
    now = 300;
    trail.Advance({{2, {QRegion(30, 0, 5, 5), false}}});
    EXPECT_EQ(trail.NextGrabIn(), 200); // window 2 moved on: at 500
    now = 600;
    trail.Advance({});
    EXPECT_EQ(trail.NextGrabIn(), 100); // window 2 released at 700, window 1 at 1000
    now = 700;
    EXPECT_EQ(trail.Advance({}), QRegion(0, 0, 5, 5));
    EXPECT_EQ(trail.NextGrabIn(), 300);
}

// Painting is cut to the frame, in each depth's own form of green.
TEST(HiddenRegions, PaintsGreenInsideTheFrameOnly)
{
    EXPECT_EQ(StandardPalette256[250][0], 0x00);
    EXPECT_EQ(StandardPalette256[250][1], 0xFF);
    EXPECT_EQ(StandardPalette256[250][2], 0x00);
    struct Case {
        int depth;
        std::vector<zbuint8> pixel;
    };
    const Case cases[] = {{24, {0x00, 0xFF, 0x00}}, {16, {0x03, 0xE0}}, {8, {250}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        const int width = 8, height = 6;
        const size_t bpp = size_t(c.depth / 8), stride = size_t(width) * bpp;
        std::vector<zbuint8> frame(stride * size_t(height), 0x11);
        ASSERT_TRUE(PaintHiddenRegions(frame.data(), width, height, c.depth, stride, frame.size(),
                                       {QRect(6, 4, 5, 5), QRect(-3, -3, 4, 4), QRect(20, 20, 2, 2)}));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside = (x >= 6 && y >= 4) || (x <= 0 && y <= 0);
                const zbuint8 *p = frame.data() + size_t(y) * stride + size_t(x) * bpp;
                const std::vector<zbuint8> got(p, p + bpp);
                EXPECT_EQ(got, inside ? c.pixel : std::vector<zbuint8>(bpp, 0x11)) << x << "," << y;
            }
        }
    }
    std::vector<zbuint8> small(10, 0);
    EXPECT_FALSE(FillFromSurroundings(small.data(), 8, 6, 24, 24, small.size(), QRegion(0, 0, 1, 1)));
    EXPECT_FALSE(PaintHiddenRegions(small.data(), 8, 6, 24, 24, small.size(), {QRect(0, 0, 1, 1)}));
    EXPECT_FALSE(PaintHiddenRegions(small.data(), 2, 1, 32, 8, small.size(), {QRect(0, 0, 1, 1)}));
    EXPECT_EQ(small, std::vector<zbuint8>(10, 0));
}

// A band along the frame's edges (the outline's ring) takes the pixels next to it, towards the
// middle: along an edge the one across, at a corner the one diagonally in; where nothing outside
// the band lies near enough, the hidden-region colour.
TEST(HiddenRegions, FillsABandWithWhatSurroundsIt)
{
    const int width = 48, height = 40, ring = 2;
    for (int depth : {24, 16, 8}) {
        SCOPED_TRACE(depth);
        const size_t bpp = size_t(depth / 8), stride = size_t(width) * bpp;
        std::vector<zbuint8> frame(stride * size_t(height));
        // Every pixel distinct enough to tell where each came from: its row in the first byte,
        // its column in the last.
        auto at = [&](int x, int y) { return frame.data() + size_t(y) * stride + size_t(x) * bpp; };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                at(x, y)[0] = zbuint8(y);
                at(x, y)[bpp - 1] = zbuint8(bpp == 1 ? (y * width + x) % 240 : x);
            }
        }
        const std::vector<zbuint8> before = frame;
        auto was = [&](int x, int y) {
            return std::vector<zbuint8>(before.data() + size_t(y) * stride + size_t(x) * bpp,
                                        before.data() + size_t(y) * stride + size_t(x + 1) * bpp);
        };
        auto now = [&](int x, int y) { return std::vector<zbuint8>(at(x, y), at(x, y) + bpp); };
        const QRect frameRect(0, 0, width, height);
        const QRegion band = QRegion(frameRect) - QRegion(frameRect.adjusted(ring, ring, -ring, -ring));
        ASSERT_TRUE(FillFromSurroundings(frame.data(), width, height, depth, stride, frame.size(), band));
        EXPECT_EQ(now(0, 20), was(2, 20));
        EXPECT_EQ(now(1, 20), was(2, 20));
        EXPECT_EQ(now(width - 1, 20), was(width - 3, 20));
        EXPECT_EQ(now(30, 0), was(30, 2));
        EXPECT_EQ(now(30, height - 2), was(30, height - 3));
        EXPECT_EQ(now(0, 0), was(2, 2));
        EXPECT_EQ(now(width - 1, height - 1), was(width - 3, height - 3));
        // Inside the band nothing changed.
        for (int y = ring; y < height - ring; ++y) {
            for (int x = ring; x < width - ring; ++x)
                ASSERT_EQ(now(x, y), was(x, y)) << x << "," << y;
        }
        // A band from the top wider than the reach: a pixel up to kFillReach above its lower
        // edge takes the one below that edge, those above it have nothing near and are green.
        const int below = height / 2 + kFillReach - 1;
        ASSERT_TRUE(FillFromSurroundings(frame.data(), width, height, depth, stride, frame.size(),
                                         QRegion(0, 0, width, below)));
        std::vector<zbuint8> green = now(0, 0);
        ASSERT_TRUE(PaintHiddenRegions(green.data(), 1, 1, depth, bpp, bpp, {QRect(0, 0, 1, 1)}));
        EXPECT_EQ(now(10, below - kFillReach), was(10, below));
        EXPECT_EQ(now(10, below - kFillReach - 1), green);
        EXPECT_EQ(now(10, 0), green);
    }
}

// The tracker lists a window of the program once it has a native window, before it is shown
// (a menu is listed before the X server can map it), and drops it once that is gone.
TEST(X11OwnWindows, TrackerListsNativeWindowsBeforeTheyShow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    OwnWindowTracker::Install();
    auto contains = [](WId id) {
        const std::vector<zbuint32> ids = OwnWindows();
        return std::find(ids.begin(), ids.end(), zbuint32(id)) != ids.end();
    };
    {
        QWidget plain;
        EXPECT_FALSE(plain.testAttribute(Qt::WA_WState_Created));
        auto *menu = new QMenu;
        menu->addAction(QStringLiteral("entry"));
        const WId id = menu->winId();
        EXPECT_TRUE(contains(id)) << "a created menu is not listed";
        menu->popup(QPoint(10, 10));
        EXPECT_TRUE(contains(id));
        // A window that was never made native is not made so by the tracker.
        EXPECT_FALSE(plain.testAttribute(Qt::WA_WState_Created));
        delete menu;
        QTRY_VERIFY_WITH_TIMEOUT(!contains(id), 30000);
    }
    OwnWindowTracker::Uninstall();
    EXPECT_TRUE(OwnWindows().empty());
}
