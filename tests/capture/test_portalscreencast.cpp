// The screen-cast portal exchange against a stand-in portal (tests/fixtures/portal_standin.py)
// on a session bus of its own: the calls the program makes, with their arguments, and what it
// makes of each answer (granted, cancelled, failed, closed by the desktop, no portal at all).

#include "capture/captureconfig.h"
#include "capture/grabberportal.h"
#include "capture/portalcontrol.h"
#include "capture/portalinput.h"
#include "capture/portalscreencast.h"
#include "core/refptr.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace ZB;

namespace portaltest {

// Debian's interpreter: the stand-in needs python3-dbus and python3-gi (scripts/setup.sh).
const char *kSystemPython = "/usr/bin/python3";

class StandInPortal
{
public:
    explicit StandInPortal(const QStringList &options)
    {
        m_process.setProgram(QString::fromLatin1(kSystemPython));
        m_process.setArguments(QStringList{QStringLiteral(TELARIX_SOURCE_DIR "/tests/fixtures/portal_standin.py"),
                                           m_folder.path()}
                               + options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        QElapsedTimer waited;
        waited.start();
        while (m_address.isEmpty() && waited.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(1000);
            Read();
        }
        if (!m_address.isEmpty())
            m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_folder.path()));
    }

    ~StandInPortal()
    {
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_folder.path());
        m_bus.reset();
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

    bool Ready() const { return m_bus && m_bus->isConnected(); }
    QDBusConnection Bus() const { return *m_bus; }

    // The calls recorded so far: method name and its arguments.
    QList<QPair<QString, QJsonArray>> Calls()
    {
        Read();
        return m_calls;
    }
    QStringList Methods()
    {
        QStringList names;
        for (const auto &call : Calls())
            names << call.first;
        return names;
    }
    QJsonArray Arguments(const QString &method)
    {
        for (const auto &call : Calls())
            if (call.first == method)
                return call.second;
        return {};
    }

private:
    void Read()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("BUS ")))
                m_address = line.mid(4);
            else if (line.startsWith(QLatin1String("CALL "))) {
                const int space = line.indexOf(QLatin1Char(' '), 5);
                m_calls.append({line.mid(5, space - 5), QJsonDocument::fromJson(line.mid(space + 1).toUtf8()).array()});
            }
        }
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
    QList<QPair<QString, QJsonArray>> m_calls;
};

bool HaveSystemDBusPython()
{
    return QProcess::execute(QString::fromLatin1(kSystemPython),
                             {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) == 0;
}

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

// Remote control on a granted session: each notification reaches the portal with the session,
// the stream's node for absolute motion, and the values given.
TEST(PortalRemoteDesktop, NotificationsCarryTheirArguments)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    StandInPortal portal({});
    ASSERT_TRUE(portal.Ready());
    PortalScreenCast cast(portal.Bus());
    QSignalSpy started(&cast, &PortalScreenCast::Started);
    cast.Start(QString(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() == 1; }, 60000));
    ASSERT_TRUE(cast.GetResult().remoteControl);
    cast.NotifyPointerMotionAbsolute(100.5, 200.0);
    cast.NotifyPointerButton(0x110, true);
    cast.NotifyPointerButton(0x110, false);
    cast.NotifyPointerAxisDiscrete(0, -2);
    cast.NotifyKeyboardKeysym(0x61, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Methods().count(kRD + "NotifyKeyboardKeysym") == 1; }, 60000));
    const QString session = cast.SessionHandle();
    struct Expected
    {
        QString method;
        QJsonArray tail; // the arguments after the session and the options
    };
    const QList<Expected> expected{
        {kRD + "NotifyPointerMotionAbsolute", QJsonArray{42, 100.5, 200.0}},
        {kRD + "NotifyPointerButton", QJsonArray{0x110, 1}},
        {kRD + "NotifyPointerAxisDiscrete", QJsonArray{0, -2}},
        {kRD + "NotifyKeyboardKeysym", QJsonArray{0x61, 1}},
    };
    for (const Expected &e : expected) {
        const QJsonArray arguments = portal.Arguments(e.method);
        ASSERT_EQ(arguments.size(), e.tail.size() + 2) << e.method.toStdString();
        EXPECT_EQ(arguments.at(0).toString(), session);
        for (int i = 0; i < e.tail.size(); ++i)
            EXPECT_EQ(arguments.at(i + 2).toDouble(), e.tail.at(i).toDouble()) << e.method.toStdString() << " #" << i;
    }
    EXPECT_EQ(portal.Methods().count(kRD + "NotifyPointerButton"), 2);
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

TEST(CapturePortalGrabber, RefusedShareIsToldAndGrabsNothing)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    QTemporaryDir home;
    telarix::test::ScopedEnv config_home("XDG_CONFIG_HOME", home.path().toUtf8());
    StandInPortal portal({QStringLiteral("--respond-at"), QStringLiteral("SelectSources=1")});
    ASSERT_TRUE(portal.Ready());
    CaptureConfig config;
    RecordingSink sink;
    ICapture *grabber = nullptr;
    ASSERT_EQ(CapturePortal::CreateInstance(&config, &sink, &grabber, nullptr, nullptr, portal.Bus()), S_OK);
    ASSERT_EQ(grabber->Open(0, 0, 320, 200), S_OK);
    ASSERT_EQ(grabber->Start(), S_OK);
    auto *internal = dynamic_cast<ICaptureInternal *>(grabber);
    ASSERT_TRUE(internal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.messages.isEmpty(); }, 60000));
    DisplayContext *context = nullptr;
    QRect dirty;
    EXPECT_TRUE(FAILED(internal->Capture(&context, &dirty)));
    EXPECT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages.first().contains(QStringLiteral("did not allow"))) << sink.messages.first().toStdString();
    grabber->Close();
    grabber->Release();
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

// The controller's input on a Wayland desktop: positions of the X screen (where the injector puts
// the shared picture) reach the portal in the stream's pixels on its node, buttons as Linux
// button codes, the wheel as discrete steps, keys as keysyms; nothing goes out while no granted
// session is published.
class FakeReader : public platform::IInputInjection
{
public:
    explicit FakeReader(QRect primary) : m_primary(primary) {}
    bool IsAvailable() const override { return true; }
    bool MovePointer(int, int) override { return ++posted, true; }
    bool PostButton(int, bool) override { return ++posted, true; }
    int KeysymLevel(quint32) override { return 0; }
    bool PostKeysym(quint32, bool) override { return ++posted, true; }
    unsigned ModifierState() override { return 0; }
    bool QueryPointer(int *, int *) override { return false; }
    quint64 FocusTopLevel() override { return 0; }
    quint64 TopLevelAt(int, int) override { return 0; }
    QRect PrimaryOutput() override { return m_primary; }
    int posted = 0;

private:
    QRect m_primary;
};

TEST(PortalRemoteDesktop, InputReachesThePortalInStreamPixels)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    StandInPortal portal({});
    ASSERT_TRUE(portal.Ready());
    PortalScreenCast cast(portal.Bus());
    QSignalSpy started(&cast, &PortalScreenCast::Started);
    cast.Start(QString(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() == 1; }, 60000));
    const QString session = cast.SessionHandle();

    struct Row
    {
        const char *name;
        QRect primary;     // the X server's primary monitor
        QRect shared;      // what PrimaryOutput answers
        QPoint root;       // a position of the X screen
        QJsonArray motion; // the notification's arguments after the session and options
    };
    const Row rows[] = {
        {"monitor right of another", QRect(1024, 0, 800, 600), QRect(1024, 0, 800, 600), QPoint(1324, 200),
         QJsonArray{42, 300.0, 200.0}},
        {"monitor of another size than the stream", QRect(0, 0, 1024, 768), QRect(0, 0, 800, 600), QPoint(300, 200),
         QJsonArray{42, 300.0, 200.0}},
    };
    const QString rd = QStringLiteral("org.freedesktop.portal.RemoteDesktop.");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *reader = new FakeReader(row.primary);
        PortalInputInjection input{std::unique_ptr<platform::IInputInjection>(reader)};
        // Nothing published: nothing goes out, neither to the portal nor through XTest.
        EXPECT_FALSE(input.MovePointer(row.root.x(), row.root.y()));
        EXPECT_FALSE(input.PostButton(1, true));
        EXPECT_EQ(input.PrimaryOutput(), row.primary);

        PublishPortalControl({portal.Bus(), session, 42, QSize(800, 600)});
        const int before = portal.Calls().size();
        EXPECT_EQ(input.PrimaryOutput(), row.shared);
        EXPECT_TRUE(input.MovePointer(row.root.x(), row.root.y()));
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
        WithdrawPortalControl(session);
        EXPECT_FALSE(input.MovePointer(row.root.x(), row.root.y()));
        EXPECT_EQ(reader->posted, 0);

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
                EXPECT_EQ(arguments.at(k + 2).toDouble(), want[i].second.at(k).toDouble()) << i << " #" << k;
        }
    }
}

} // namespace portaltest
