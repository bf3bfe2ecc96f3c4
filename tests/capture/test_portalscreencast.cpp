// The screen-cast portal exchange against a stand-in portal (tests/fixtures/portal_standin.py)
// on a session bus of its own: the calls the program makes, with their arguments, and what it
// makes of each answer (granted, cancelled, failed, closed by the desktop, no portal at all).

#include "capture/captureconfig.h"
#include "capture/grabberportal.h"
#include "capture/portalcontrol.h"
#include "capture/portalinput.h"
#include "capture/portalscreencast.h"
#include "core/refptr.h"
#include "support/portalstandin.h"
#include "support/testsupport.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace ZB;

namespace portaltest {

using telarix::test::HaveSystemDBusPython;
using telarix::test::StandInPortal;

enum class Outcome { Started, Refused, PortalError, NoPortal, ClosedAfterStart };

struct Case
{
    const char *name;
    QStringList options;
    bool remoteDesktop;
    Outcome outcome;
    QStringList methods; // the portal methods called, in order
};

class PortalScreenCastCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(PortalScreenCastCases, CallsAndAnswers)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    const Case &c = GetParam();
    StandInPortal portal(c.options);
    ASSERT_TRUE(portal.Ready()) << "the stand-in portal did not start";

    PortalScreenCast cast(portal.Bus());
    QSignalSpy started(&cast, &PortalScreenCast::Started);
    QSignalSpy failed(&cast, &PortalScreenCast::Failed);
    QSignalSpy closed(&cast, &PortalScreenCast::Closed);
    cast.Start(QStringLiteral("restore-old"), c.remoteDesktop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() + failed.count() > 0; }, 60000));

    switch (c.outcome) {
    case Outcome::Started:
    case Outcome::ClosedAfterStart: {
        ASSERT_EQ(started.count(), 1) << (failed.isEmpty() ? "" : failed.first().at(1).toString().toStdString());
        EXPECT_EQ(cast.GetResult().node, 42u);
        EXPECT_EQ(cast.GetResult().size, QSize(640, 480));
        EXPECT_EQ(cast.GetResult().restoreToken, QStringLiteral("restore-7"));
        EXPECT_TRUE(cast.TakePipeWireRemote().isValid());
        if (c.outcome == Outcome::ClosedAfterStart)
            EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 60000));
        break;
    }
    case Outcome::Refused:
    case Outcome::PortalError:
    case Outcome::NoPortal: {
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(started.count(), 0);
        const auto expected = c.outcome == Outcome::Refused       ? PortalScreenCast::Failure::Refused
                              : c.outcome == Outcome::PortalError ? PortalScreenCast::Failure::PortalError
                                                                  : PortalScreenCast::Failure::NoPortal;
        EXPECT_EQ(failed.first().at(0).value<PortalScreenCast::Failure>(), expected);
        break;
    }
    }
    // A session the portal made is closed once the exchange failed.
    if (c.outcome == Outcome::Refused || c.outcome == Outcome::PortalError)
        EXPECT_TRUE(QTest::qWaitFor([&] { return portal.Methods().contains(QStringLiteral("Session.Close")); }, 60000));
    QStringList calls = portal.Methods();
    calls.removeAll(QStringLiteral("Session.Close"));
    EXPECT_EQ(calls, c.methods);

    if (c.methods.contains(QStringLiteral("org.freedesktop.portal.ScreenCast.SelectSources"))) {
        const QJsonObject options = portal.Arguments(QStringLiteral("org.freedesktop.portal.ScreenCast.SelectSources"))
                                        .at(1)
                                        .toObject();
        EXPECT_EQ(options.value(QStringLiteral("types")).toInt(), 1) << "one monitor";
        EXPECT_EQ(options.value(QStringLiteral("multiple")).toBool(true), false);
        if (!c.remoteDesktop || c.options.contains(QStringLiteral("--no-remote-desktop"))) {
            EXPECT_EQ(options.value(QStringLiteral("persist_mode")).toInt(), 2);
            EXPECT_EQ(options.value(QStringLiteral("restore_token")).toString(), QStringLiteral("restore-old"));
        }
    }
    if (c.methods.contains(QStringLiteral("org.freedesktop.portal.RemoteDesktop.SelectDevices"))) {
        const QJsonObject options = portal.Arguments(QStringLiteral("org.freedesktop.portal.RemoteDesktop.SelectDevices"))
                                        .at(1)
                                        .toObject();
        EXPECT_EQ(options.value(QStringLiteral("types")).toInt(), 3) << "keyboard and pointer";
        EXPECT_EQ(options.value(QStringLiteral("persist_mode")).toInt(), 2);
        EXPECT_EQ(options.value(QStringLiteral("restore_token")).toString(), QStringLiteral("restore-old"));
    }
}

const QString kSC = QStringLiteral("org.freedesktop.portal.ScreenCast.");
const QString kRD = QStringLiteral("org.freedesktop.portal.RemoteDesktop.");

INSTANTIATE_TEST_SUITE_P(
    Portal, PortalScreenCastCases,
    ::testing::Values(
        Case{"granted", {QStringLiteral("--no-remote-desktop")}, false, Outcome::Started,
             {kSC + "CreateSession", kSC + "SelectSources", kSC + "Start", kSC + "OpenPipeWireRemote"}},
        Case{"granted_without_remote_desktop_offered", {QStringLiteral("--no-remote-desktop")}, true, Outcome::Started,
             {kSC + "CreateSession", kSC + "SelectSources", kSC + "Start", kSC + "OpenPipeWireRemote"}},
        Case{"granted_with_remote_desktop", {}, true, Outcome::Started,
             {kRD + "CreateSession", kRD + "SelectDevices", kSC + "SelectSources", kRD + "Start",
              kSC + "OpenPipeWireRemote"}},
        Case{"dialog_cancelled", {QStringLiteral("--respond-at"), QStringLiteral("SelectSources=1")}, false,
             Outcome::Refused, {kSC + "CreateSession", kSC + "SelectSources"}},
        Case{"start_cancelled", {QStringLiteral("--respond-at"), QStringLiteral("Start=1")}, true, Outcome::Refused,
             {kRD + "CreateSession", kRD + "SelectDevices", kSC + "SelectSources", kRD + "Start"}},
        Case{"portal_failed", {QStringLiteral("--respond-at"), QStringLiteral("Start=2")}, false, Outcome::PortalError,
             {kSC + "CreateSession", kSC + "SelectSources", kSC + "Start"}},
        Case{"no_portal", {QStringLiteral("--absent")}, false, Outcome::NoPortal, {}},
        Case{"closed_by_desktop", {QStringLiteral("--close-after-start")}, false, Outcome::ClosedAfterStart,
             {kSC + "CreateSession", kSC + "SelectSources", kSC + "Start", kSC + "OpenPipeWireRemote"}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The options an interface took only from a later version are sent only where the portal has it
// (an older portal refuses the whole call for an option it does not know): persistence, and the
// pointer, asked for as metadata where the portal offers that, else drawn into the picture.
TEST(PortalScreenCastVersions, OptionsOnlyWhereTheVersionHasThem)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    struct Row
    {
        const char *name;
        QStringList options;
        QString method; // the call that carries persistence where it may
        bool persist;
        int cursorMode; // 0: not asked
    };
    const QString noRD = QStringLiteral("--no-remote-desktop"), version = QStringLiteral("--version"),
                  modes = QStringLiteral("--cursor-modes");
    const Row rows[] = {
        {"screen cast 4", {noRD}, kSC + "SelectSources", true, 4},
        {"screen cast 3", {noRD, version, QStringLiteral("ScreenCast=3")}, kSC + "SelectSources", false, 4},
        {"screen cast 1", {noRD, version, QStringLiteral("ScreenCast=1")}, kSC + "SelectSources", false, 0},
        {"pointer drawn in only", {noRD, modes, QStringLiteral("3")}, kSC + "SelectSources", true, 2},
        {"pointer hidden only", {noRD, modes, QStringLiteral("1")}, kSC + "SelectSources", true, 0},
        {"remote desktop 2", {}, kRD + "SelectDevices", true, 4},
        {"remote desktop 1", {version, QStringLiteral("RemoteDesktop=1")}, kRD + "SelectDevices", false, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StandInPortal portal(row.options);
        ASSERT_TRUE(portal.Ready());
        PortalScreenCast cast(portal.Bus());
        QSignalSpy started(&cast, &PortalScreenCast::Started);
        cast.Start(QStringLiteral("restore-old"), true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() == 1; }, 60000));
        const QJsonObject options = portal.Arguments(row.method).at(1).toObject();
        EXPECT_EQ(options.contains(QStringLiteral("persist_mode")), row.persist);
        EXPECT_EQ(options.contains(QStringLiteral("restore_token")), row.persist);
        const QJsonObject sources = portal.Arguments(kSC + "SelectSources").at(1).toObject();
        EXPECT_EQ(sources.value(QStringLiteral("cursor_mode")).toInt(0), row.cursorMode);
        EXPECT_EQ(cast.GetResult().cursorMode, uint(row.cursorMode));
        // Never on SelectSources of a remote-desktop session, whatever the version.
        if (row.method.startsWith(kRD))
            EXPECT_FALSE(portal.Arguments(kSC + "SelectSources").at(1).toObject().contains(QStringLiteral("persist_mode")));
    }
}

// A share given up while the desktop's dialog is still open closes the dialog's request and the
// session on the desktop, and tells nothing more.
TEST(PortalScreenCastVersions, GivingUpClosesTheOpenRequest)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    StandInPortal portal({QStringLiteral("--no-remote-desktop"), QStringLiteral("--respond-at"),
                          QStringLiteral("SelectSources=hold")});
    ASSERT_TRUE(portal.Ready());
    PortalScreenCast cast(portal.Bus());
    QSignalSpy started(&cast, &PortalScreenCast::Started);
    QSignalSpy failed(&cast, &PortalScreenCast::Failed);
    cast.Start(QString(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Methods().contains(kSC + "SelectSources"); }, 60000));
    cast.Close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList methods = portal.Methods();
            return methods.contains(QStringLiteral("Request.Close")) && methods.contains(QStringLiteral("Session.Close"));
        },
        60000));
    EXPECT_EQ(portal.Methods().count(QStringLiteral("Request.Close")), 1);
    EXPECT_EQ(started.count() + failed.count(), 0);
}

// The grabber on a refused share: the user is told once, and no picture is ever grabbed.
class RecordingSink : public CaptureEventIgnorer
{
public:
    HRESULT OnDriverNotFound(const QString &message) override
    {
        messages << message;
        return S_OK;
    }
    QStringList messages;
};

// Starts the desktop's grabber on the stand-in portal and runs it until the user is told: then
// no picture is grabbed, and the user was told once, in words holding `words`.
void RunUntilTold(StandInPortal &portal, RecordingSink &sink, const QString &words,
                  const std::function<void()> &whenTold = {})
{
    CaptureConfig config;
    ICapture *grabber = nullptr;
    ASSERT_EQ(CapturePortal::CreateInstance(&config, &sink, &grabber, nullptr, nullptr, portal.Bus()), S_OK);
    const auto release = qScopeGuard([grabber] {
        grabber->Close();
        grabber->Release();
    });
    ASSERT_EQ(grabber->Open(0, 0, 320, 200), S_OK);
    ASSERT_EQ(grabber->Start(), S_OK);
    auto *internal = dynamic_cast<ICaptureInternal *>(grabber);
    ASSERT_TRUE(internal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.messages.isEmpty(); }, 60000));
    if (whenTold)
        whenTold();
    DisplayContext *context = nullptr;
    QRect dirty;
    EXPECT_TRUE(FAILED(internal->Capture(&context, &dirty)));
    QTest::qWait(100);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages.first().contains(words)) << sink.messages.first().toStdString();
}

TEST(CapturePortalGrabber, RefusedShareIsToldAndGrabsNothing)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    QTemporaryDir home;
    telarix::test::ScopedEnv config_home("XDG_CONFIG_HOME", home.path().toUtf8());
    StandInPortal portal({QStringLiteral("--respond-at"), QStringLiteral("SelectSources=1")});
    ASSERT_TRUE(portal.Ready());
    RecordingSink sink;
    RunUntilTold(portal, sink, QStringLiteral("did not allow"));
}

// A share the desktop granted whose stream never gives a picture (here: a PipeWire connection
// nobody answers) stops presenting, told once, rather than presenting nothing for ever. A busy
// machine's desktop is given the limit three more times first.
TEST(CapturePortalGrabber, StreamWithoutPictureIsTold)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    CapturePortal::SetFirstPictureLimitMs(50);
    const auto restore = qScopeGuard([] {
        CapturePortal::SetFirstPictureLimitMs(8000);
        CapturePortal::SetBusyProbe(nullptr);
    });
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy machine" : "quiet machine");
        QTemporaryDir home;
        telarix::test::ScopedEnv config_home("XDG_CONFIG_HOME", home.path().toUtf8());
        StandInPortal portal({QStringLiteral("--no-remote-desktop")});
        ASSERT_TRUE(portal.Ready());
        RecordingSink sink;
        // Each time the limit runs out the machine's load is asked; nothing may be told before.
        std::atomic<int> asked{0};
        std::atomic<int> toldBeforeAsked{0};
        CapturePortal::SetBusyProbe([&, busy] {
            ++asked;
            if (!sink.messages.isEmpty())
                ++toldBeforeAsked;
            return busy;
        });
        RunUntilTold(portal, sink, QStringLiteral("no picture"), [&] {
            EXPECT_TRUE(portal.Methods().contains(kSC + "OpenPipeWireRemote"));
            EXPECT_EQ(asked.load(), busy ? 3 : 1);
            EXPECT_EQ(toldBeforeAsked.load(), 0);
        });
    }
}

// Where the program's windows (X root coordinates) are painted in the stream: the monitor's
// corner is the stream's origin, and a stream of another size scales outward to whole pixels.
TEST(CapturePortalGrabber, WindowsMapIntoTheStream)
{
    struct Row
    {
        const char *name;
        QRegion area;
        QRect monitor;
        QSize stream;
        std::vector<QRect> want;
    };
    const Row rows[] = {
        {"same size at the origin", QRegion(10, 20, 30, 40), QRect(0, 0, 800, 600), QSize(800, 600),
         {QRect(10, 20, 30, 40)}},
        {"monitor right of another", QRegion(1034, 20, 30, 40), QRect(1024, 0, 800, 600), QSize(800, 600),
         {QRect(10, 20, 30, 40)}},
        {"cut at the monitor's edge", QRegion(790, 590, 30, 40), QRect(0, 0, 800, 600), QSize(800, 600),
         {QRect(790, 590, 10, 10)}},
        {"on another monitor only", QRegion(900, 20, 30, 40), QRect(0, 0, 800, 600), QSize(800, 600), {}},
        {"scaled down, outward", QRegion(100, 100, 101, 51), QRect(0, 0, 1024, 768), QSize(800, 600),
         {QRect(QPoint(78, 78), QPoint(157, 117))}},
        {"no stream size", QRegion(10, 20, 30, 40), QRect(0, 0, 800, 600), QSize(), {}},
    };
    for (const Row &row : rows) {
        const std::vector<QRect> got = CapturePortal::MapToStream(row.area, row.monitor, row.stream);
        EXPECT_EQ(got, row.want) << row.name;
    }
}

// The controller's input on a Wayland desktop: positions of the shared picture (the stream's
// pixels) reach the portal in the stream's own coordinates on its node, at any scale, inside the
// stream the desktop checks them against; buttons as Linux button codes, the wheel as discrete
// steps, keys as keysyms; nothing goes out while no granted session is published.
class FakeReader : public platform::IInputInjection
{
public:
    explicit FakeReader(QRect primary, QPoint pointer = QPoint()) : m_primary(primary), m_pointer(pointer) {}
    bool IsAvailable() const override { return true; }
    bool MovePointer(int, int) override { return ++posted, true; }
    bool PostButton(int, bool) override { return ++posted, true; }
    int KeysymLevel(quint32) override { return 0; }
    bool PostKeysym(quint32, bool) override { return ++posted, true; }
    unsigned ModifierState() override { return 0; }
    bool QueryPointer(int *x, int *y) override
    {
        *x = m_pointer.x();
        *y = m_pointer.y();
        return true;
    }
    quint64 FocusTopLevel() override { return 0; }
    quint64 TopLevelAt(int x, int y) override
    {
        asked = QPoint(x, y);
        return 7;
    }
    QRect PrimaryOutput() override { return m_primary; }
    int posted = 0;
    QPoint asked;

private:
    QRect m_primary;
    QPoint m_pointer;
};

TEST(PortalRemoteDesktop, InputReachesThePortalInItsStreamCoordinates)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    struct Row
    {
        const char *name;
        QSize portalSize;  // the stream's size as the portal gives it
        QSize pixels;      // the frames' size
        QPoint position;   // where the portal places the monitor
        QRect primary;     // the X server's primary monitor
        QPoint picture;    // a position of the shared picture
        QJsonArray motion; // the notification's arguments after the session and options
        QPoint pointerInX; // the pointer as the X server reads it
        QPoint pointer;    // read back in the picture
        QPoint window;     // where the X server is asked for the window at picture
    };
    const Row rows[] = {
        {"second monitor, same size", QSize(800, 600), QSize(800, 600), QPoint(1024, 0), QRect(0, 0, 1024, 768),
         QPoint(300, 200), QJsonArray{42, 300.0, 200.0}, QPoint(1324, 200), QPoint(300, 200), QPoint(1324, 200)},
        {"150 %, the last pixel", QSize(1280, 720), QSize(1920, 1080), QPoint(0, 0), QRect(0, 0, 1280, 720),
         QPoint(1919, 1079), QJsonArray{42, 1919 / 1.5, 1079 / 1.5}, QPoint(1279, 719), QPoint(1918, 1078),
         QPoint(1279, 719)},
        {"150 %, past the picture", QSize(1280, 720), QSize(1920, 1080), QPoint(0, 0), QRect(0, 0, 1280, 720),
         QPoint(2500, -4), QJsonArray{42, 1919 / 1.5, 0.0}, QPoint(0, 0), QPoint(0, 0), QPoint(1279, 0)},
        {"200 % on a monitor left of the primary", QSize(640, 480), QSize(1280, 960), QPoint(0, 0),
         QRect(640, 0, 800, 600), QPoint(640, 480), QJsonArray{42, 320.0, 240.0}, QPoint(320, 240), QPoint(640, 480),
         QPoint(320, 240)},
    };
    const QString rd = QStringLiteral("org.freedesktop.portal.RemoteDesktop.");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StandInPortal portal({QStringLiteral("--size"),
                              QStringLiteral("%1x%2").arg(row.portalSize.width()).arg(row.portalSize.height())});
        ASSERT_TRUE(portal.Ready());
        PortalScreenCast cast(portal.Bus());
        QSignalSpy started(&cast, &PortalScreenCast::Started);
        cast.Start(QString(), true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() == 1; }, 60000));
        const QString session = cast.SessionHandle();

        // The library's share, which the grabber publishes to and the input reads.
        const auto share = std::make_shared<PortalShare>();
        auto *reader = new FakeReader(row.primary, row.pointerInX);
        PortalInputInjection input{share, std::unique_ptr<platform::IInputInjection>(reader)};
        // Nothing published: nothing goes out, neither to the portal nor through XTest.
        EXPECT_FALSE(input.MovePointer(row.picture.x(), row.picture.y()));
        EXPECT_FALSE(input.PostButton(1, true));
        EXPECT_EQ(input.PrimaryOutput(), row.primary);

        PortalControlTarget target{portal.Bus(), session, 42, row.portalSize, QSize(), row.position, true};
        share->PublishControl(target);
        share->SetPixels(session, row.pixels);
        const int before = portal.Calls().size();
        EXPECT_EQ(input.PrimaryOutput(), QRect(QPoint(0, 0), row.pixels));
        int x = -1, y = -1;
        EXPECT_TRUE(input.QueryPointer(&x, &y));
        EXPECT_EQ(QPoint(x, y), row.pointer);
        EXPECT_EQ(input.TopLevelAt(row.picture.x(), row.picture.y()), 7u);
        EXPECT_EQ(reader->asked, row.window);
        EXPECT_TRUE(input.MovePointer(row.picture.x(), row.picture.y()));
        EXPECT_TRUE(input.PostButton(1, true));
        EXPECT_TRUE(input.PostButton(3, false));
        EXPECT_TRUE(input.PostButton(2, true));
        EXPECT_TRUE(input.PostButton(4, true));
        EXPECT_TRUE(input.PostButton(4, false));
        EXPECT_TRUE(input.PostButton(5, true));
        EXPECT_TRUE(input.PostKeysym(0xffe1, true)); // Shift_L
        EXPECT_EQ(input.ModifierState() & platform::ModShift, platform::ModShift);
        EXPECT_TRUE(input.PostKeysym(0xffe1, false));
        EXPECT_EQ(input.ModifierState() & platform::ModShift, 0u);

        const QList<QPair<QString, QJsonArray>> want{
            {rd + "NotifyPointerMotionAbsolute", row.motion},
            {rd + "NotifyPointerButton", QJsonArray{0x110, 1}},
            {rd + "NotifyPointerButton", QJsonArray{0x111, 0}},
            {rd + "NotifyPointerButton", QJsonArray{0x112, 1}},
            {rd + "NotifyPointerAxisDiscrete", QJsonArray{0, -1}},
            {rd + "NotifyPointerAxisDiscrete", QJsonArray{0, 1}},
            {rd + "NotifyKeyboardKeysym", QJsonArray{0xffe1, 1}},
            {rd + "NotifyKeyboardKeysym", QJsonArray{0xffe1, 0}},
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Calls().size() >= before + want.size(); }, 60000));
        const auto calls = portal.Calls().mid(before);
        ASSERT_EQ(calls.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            EXPECT_EQ(calls[i].first, want[i].first) << i;
            const QJsonArray &arguments = calls[i].second;
            ASSERT_EQ(arguments.size(), want[i].second.size() + 2) << i;
            EXPECT_EQ(arguments.at(0).toString(), session) << i;
            for (int k = 0; k < want[i].second.size(); ++k)
                EXPECT_NEAR(arguments.at(k + 2).toDouble(), want[i].second.at(k).toDouble(), 1e-6) << i << " #" << k;
        }
        // The stand-in refuses what lies outside its stream, as a desktop does: nothing was refused.
        QTest::qWait(100);
        EXPECT_EQ(share->Refusal(session), QString());

        // A position the desktop refuses (a portal that gave a larger size than its stream takes)
        // is noticed, the first one kept for the log, the next ones not.
        // The injection's listener hears each refused position, for the controller to be told.
        int refusals = 0;
        input.SetRefusalHandler([&refusals] { ++refusals; });
        share->PublishControl({portal.Bus(), session, 42, row.portalSize * 2, row.pixels, row.position, true});
        EXPECT_TRUE(input.MovePointer(row.pixels.width() - 1, row.pixels.height() - 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !share->Refusal(session).isEmpty(); }, 60000));
        EXPECT_EQ(refusals, 1);
        const QString first = share->Refusal(session);
        EXPECT_TRUE(first.contains(QStringLiteral("pointer position"))) << first.toStdString();
        const int sent = portal.Methods().size();
        EXPECT_TRUE(input.MovePointer(row.pixels.width() - 2, row.pixels.height() - 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Methods().size() > sent; }, 60000));
        QTest::qWait(50);
        EXPECT_EQ(share->Refusal(session), first);
        EXPECT_TRUE(QTest::qWaitFor([&] { return refusals == 2; }, 60000));
        input.SetRefusalHandler({});

        share->Withdraw(session);
        EXPECT_FALSE(input.MovePointer(row.picture.x(), row.picture.y()));
        EXPECT_EQ(reader->posted, 0);
    }
}

// The presenter's pointer the viewers are sent: where the stream's metadata puts it, over any
// window (none while it is off the stream); nothing where the desktop draws it into the picture;
// else XWayland's, mapped into the stream.
TEST(PortalRemoteDesktop, PointerForTheViewersComesFromTheStream)
{
    struct Row
    {
        const char *name;
        uint cursorMode;
        std::optional<QPoint> metadata;
        bool read;
        QPoint want;
    };
    const Row rows[] = {
        {"metadata", kCursorMetadata, QPoint(1500, 900), true, QPoint(1500, 900)},
        {"metadata, off the stream", kCursorMetadata, std::nullopt, false, QPoint()},
        {"drawn into the picture", kCursorEmbedded, std::nullopt, false, QPoint()},
        {"not asked", 0, std::nullopt, true, QPoint(150, 75)},
    };
    const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/test/pointer");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto share = std::make_shared<PortalShare>();
        PortalInputInjection input{share, std::make_unique<FakeReader>(QRect(0, 0, 1280, 720), QPoint(100, 50))};
        PortalControlTarget stream;
        stream.session = session;
        stream.size = QSize(1280, 720);
        stream.hasPosition = true;
        stream.cursorMode = row.cursorMode;
        share->PublishStream(stream);
        share->SetPixels(session, QSize(1920, 1080));
        share->SetPointer(session, row.metadata);
        EXPECT_FALSE(share->Control()) << "a share without control gives none";
        EXPECT_FALSE(input.IsAvailable());
        EXPECT_EQ(input.PrimaryOutput(), QRect(0, 0, 1920, 1080));
        int x = -1, y = -1;
        EXPECT_EQ(input.QueryPointer(&x, &y), row.read);
        if (row.read)
            EXPECT_EQ(QPoint(x, y), row.want);
        share->Withdraw(session);
    }
}

// Where the shared monitor lies among the X server's: where the portal placed it, else the X
// server's primary monitor stands for it.
TEST(PortalRemoteDesktop, SharedMonitorInTheXServer)
{
    struct Row
    {
        const char *name;
        QSize size;
        QPoint position;
        bool hasPosition;
        QRect primary;
        QRect want;
    };
    const Row rows[] = {
        {"second monitor", QSize(1280, 720), QPoint(1920, 0), true, QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)},
        {"no position", QSize(1280, 720), QPoint(), false, QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720)},
        {"no position, no X", QSize(1280, 720), QPoint(), false, QRect(), QRect(0, 0, 1280, 720)},
    };
    for (const Row &row : rows) {
        PortalControlTarget target;
        target.size = row.size;
        target.position = row.position;
        target.hasPosition = row.hasPosition;
        EXPECT_EQ(target.MonitorInX(row.primary), row.want) << row.name;
    }
}

// The presenter is told which monitor the desktop shares: the name of the screen standing where
// the portal placed the stream (of the stream's size where mirrors begin at the same place), its
// size and position, and only what the portal said; publishing and withdrawing a stream are
// announced.
TEST(PortalRemoteDesktop, PresenterIsToldWhichMonitorIsShared)
{
    const std::vector<std::pair<QString, QRect>> screens = {{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080)},
                                                            {QStringLiteral("HDMI-2"), QRect(1920, 0, 2560, 1440)},
                                                            {QStringLiteral("MIRROR"), QRect(1920, 0, 1280, 720)}};
    struct Row
    {
        const char *name;
        QSize size;
        std::optional<QPoint> position;
        QString want;
    };
    const Row rows[] = {
        {"second monitor", QSize(2560, 1440), QPoint(1920, 0),
         QStringLiteral("Sharing the monitor HDMI-2 (2560x1440 at 1920,0).")},
        {"a mirror at the same place, by its size", QSize(1280, 720), QPoint(1920, 0),
         QStringLiteral("Sharing the monitor MIRROR (1280x720 at 1920,0).")},
        {"no screen there", QSize(1024, 768), QPoint(5000, 0),
         QStringLiteral("Sharing the monitor at 5000,0 (1024x768).")},
        {"no position", QSize(1280, 720), std::nullopt,
         QStringLiteral("Sharing the monitor the desktop chose (1280x720).")},
        {"nothing said", QSize(), std::nullopt, QStringLiteral("Sharing the monitor the desktop chose.")},
    };
    for (const Row &row : rows) {
        PortalControlTarget target;
        target.size = row.size;
        target.hasPosition = row.position.has_value();
        target.position = row.position.value_or(QPoint());
        EXPECT_EQ(SharedMonitorText(target, screens), row.want) << row.name;
    }

    const auto share = std::make_shared<PortalShare>();
    QSignalSpy changed(share.get(), &PortalShare::Changed);
    PortalControlTarget stream;
    stream.session = QStringLiteral("/org/freedesktop/portal/desktop/session/test/told");
    share->PublishStream(stream);
    EXPECT_EQ(changed.size(), 1);
    share->Withdraw(QStringLiteral("/org/freedesktop/portal/desktop/session/test/other"));
    EXPECT_EQ(changed.size(), 1) << "another share's end changes nothing";
    share->Withdraw(stream.session);
    EXPECT_EQ(changed.size(), 2);
}

} // namespace portaltest

namespace portaltest {

// A desktop that grants control with the screen without asking (KDE Plasma) is asked for the
// screen alone, so that its user picks the monitor or refuses; elsewhere the share asks for both
// in one dialog.
TEST(CapturePortalGrabber, DesktopThatGrantsControlUnaskedIsAskedForTheScreenAlone)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    struct Row
    {
        const char *desktop;
        QString create; // the interface the session is made on
        bool devices;   // keyboard and pointer asked for
    };
    const Row rows[] = {
        {"KDE", kSC + "CreateSession", false},
        {"ubuntu:KDE", kSC + "CreateSession", false},
        {"GNOME", kRD + "CreateSession", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.desktop);
        QTemporaryDir home;
        telarix::test::ScopedEnv config_home("XDG_CONFIG_HOME", home.path().toUtf8());
        telarix::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", row.desktop);
        StandInPortal portal({});
        ASSERT_TRUE(portal.Ready());
        CaptureConfig config;
        const auto share = std::make_shared<PortalShare>();
        config.SetPortalShare(share);
        RecordingSink sink;
        ICapture *grabber = nullptr;
        ASSERT_EQ(CapturePortal::CreateInstance(&config, &sink, &grabber, nullptr, nullptr, portal.Bus()), S_OK);
        const auto release = qScopeGuard([&] {
            grabber->Close();
            grabber->Release();
        });
        ASSERT_EQ(grabber->Open(0, 0, 320, 200), S_OK);
        ASSERT_EQ(grabber->Start(), S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Methods().contains(kSC + "OpenPipeWireRemote"); }, 60000));
        const QStringList methods = portal.Methods();
        EXPECT_EQ(methods.value(0), row.create);
        EXPECT_EQ(methods.contains(kRD + "SelectDevices"), row.devices);
        EXPECT_EQ(methods.contains(kRD + "Start"), row.devices);
        // Published for the pointer the viewers see; control only where it was granted with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return share->Stream().has_value(); }, 60000));
        EXPECT_EQ(share->Control().has_value(), row.devices);
    }
}

// Control asked for alone, at a grant: a remote-desktop session with keyboard and pointer and the
// monitor they act on, nothing kept and no PipeWire connection; refused, or offered by no portal,
// it fails as such. Attached to the published share, input goes to that session's stream, in its
// coordinates, and detached it stops.
TEST(PortalRemoteDesktop, ControlAskedAtTheGrant)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    struct Row
    {
        const char *name;
        QStringList options;
        std::optional<PortalScreenCast::Failure> failure;
    };
    const Row rows[] = {
        {"granted", {QStringLiteral("--node"), QStringLiteral("77"), QStringLiteral("--position"), QStringLiteral("0,0")},
         std::nullopt},
        {"refused", {QStringLiteral("--respond-at"), QStringLiteral("RemoteDesktop.Start=1")},
         PortalScreenCast::Failure::Refused},
        {"no remote desktop", {QStringLiteral("--no-remote-desktop")}, PortalScreenCast::Failure::NoPortal},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StandInPortal portal(row.options);
        ASSERT_TRUE(portal.Ready());
        PortalScreenCast control(portal.Bus());
        QSignalSpy started(&control, &PortalScreenCast::Started);
        QSignalSpy failed(&control, &PortalScreenCast::Failed);
        control.StartRemoteControl();
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() + failed.count() > 0; }, 60000));
        if (row.failure) {
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed.first().at(0).value<PortalScreenCast::Failure>(), *row.failure);
            continue;
        }
        ASSERT_EQ(started.count(), 1);
        EXPECT_EQ(portal.Methods(), (QStringList{kRD + "CreateSession", kRD + "SelectDevices", kSC + "SelectSources",
                                                 kRD + "Start"}));
        const QJsonObject devices = portal.Arguments(kRD + "SelectDevices").at(1).toObject();
        EXPECT_EQ(devices.value(QStringLiteral("types")).toInt(), 3);
        EXPECT_FALSE(devices.contains(QStringLiteral("persist_mode")));
        EXPECT_FALSE(portal.Arguments(kSC + "SelectSources").at(1).toObject().contains(QStringLiteral("cursor_mode")));

        // The share's stream (another session, 1920x1440 pixels at the portal's 640x480 at 0,0);
        // the control session's stream is the same monitor.
        const QString shareSession = QStringLiteral("/org/freedesktop/portal/desktop/session/test/share");
        const auto share = std::make_shared<PortalShare>();
        PortalControlTarget stream{portal.Bus(), shareSession, 42, QSize(640, 480), QSize(1920, 1440), QPoint(0, 0), true};
        share->PublishStream(stream);
        PortalInputInjection input{share, std::make_unique<FakeReader>(QRect(0, 0, 640, 480))};
        EXPECT_FALSE(input.MovePointer(300, 300));
        PortalControlSession session{control.SessionHandle(), control.GetResult().node, control.GetResult().size,
                                     control.GetResult().position, control.GetResult().hasPosition};
        EXPECT_FALSE(share->Attach(QStringLiteral("/another"), session));
        ASSERT_TRUE(share->Attach(shareSession, session));
        EXPECT_TRUE(input.IsAvailable());
        const int before = portal.Calls().size();
        EXPECT_TRUE(input.MovePointer(1919, 300));
        EXPECT_TRUE(input.PostButton(1, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Calls().size() >= before + 2; }, 60000));
        const auto calls = portal.Calls().mid(before);
        EXPECT_EQ(calls[0].first, kRD + "NotifyPointerMotionAbsolute");
        EXPECT_EQ(calls[0].second.at(0).toString(), control.SessionHandle());
        EXPECT_EQ(calls[0].second.at(2).toInt(), 77);
        EXPECT_NEAR(calls[0].second.at(3).toDouble(), 1919 / 3.0, 1e-6);
        EXPECT_NEAR(calls[0].second.at(4).toDouble(), 100.0, 1e-6);
        EXPECT_EQ(calls[1].second.at(0).toString(), control.SessionHandle());
        QTest::qWait(100);
        EXPECT_EQ(share->Refusal(control.SessionHandle()), QString()) << "inside the control session's stream";

        share->Detach(shareSession, control.SessionHandle());
        EXPECT_FALSE(input.IsAvailable());
        EXPECT_FALSE(input.MovePointer(10, 10));
        EXPECT_TRUE(share->Stream().has_value()) << "the share stays published";
    }
}

} // namespace portaltest
