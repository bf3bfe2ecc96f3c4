// The network monitor: its availability rule and reporting, the switch that turns it off, and
// the watch itself in a network namespace made by the test, where adding and deleting the
// default route must flip SignalInternetAvailable.

#include "test_netsupport.h"

#include "net/netmonitor.h"

#include <QSignalSpy>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace nettest;
using platform::DefaultRouteReading;

namespace {

// Collects what a NetMonitor reports, in the order it arrives, so a test can compare the whole
// history. The tests declare it before the monitor, so it outlives the monitor that reports to it.
// Q_OBJECT inside a .cpp file is why test_netmonitor.moc is included at the end.
class AvailabilityRecorder : public QObject
{
    Q_OBJECT

public:
    std::vector<bool> values;

public Q_SLOTS:
    // Repeats are kept, not merged, so an unwanted second report of the same value makes the
    // comparisons fail.
    void SlotInternetAvailable(bool bInternetAvailable) { values.push_back(bInternetAvailable); }
};

TEST(NetMonitor, AvailabilityRule)
{
    struct Row
    {
        DefaultRouteReading::State state;
        QString router;
        bool available;
    };
    // A gateway counts when its router is an IPv4 address or empty; an IPv6 address or a host name
    // does not. An unreadable table counts as available, so a failed read is not taken for a lost
    // network.
    const Row rows[] = {
        {DefaultRouteReading::State::Gateway, "192.168.1.1", true},
        {DefaultRouteReading::State::Gateway, "", true}, // a device route: "default dev ppp0"
        {DefaultRouteReading::State::Gateway, "fe80::1", false},
        {DefaultRouteReading::State::Gateway, "router.example", false},
        {DefaultRouteReading::State::NoDefaultRoute, "", false},
        {DefaultRouteReading::State::Unreadable, "", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.available, NetMonitor::IsAvailable({row.state, row.router})) << row.router.toStdString();
}

TEST(NetMonitor, FirstReportAlwaysThenOnlyChanges)
{
    // The monitor is not started here: the reports are made by direct calls on this thread, so the
    // spy has them as soon as each call returns.
    NetMonitor monitor(nullptr);
    QSignalSpy reports(&monitor, &NetMonitor::SignalInternetAvailable);
    // Five calls, false, false, true, true, false, must give three signals: false, true, false.
    // The leading false shows that the first report goes out even though it says unavailable.
    EXPECT_EQ(S_FALSE, monitor.ReportInternetAvailable(false));
    monitor.ReportInternetAvailable(false);
    monitor.ReportInternetAvailable(true);
    monitor.ReportInternetAvailable(true);
    monitor.ReportInternetAvailable(false);
    ASSERT_EQ(3, reports.count());
    EXPECT_FALSE(reports.at(0).at(0).toBool());
    EXPECT_TRUE(reports.at(1).at(0).toBool());
    EXPECT_FALSE(reports.at(2).at(0).toBool());
    // The count goes to 1 and back to 0, yet the monitor lives on the stack and is used again
    // below, so reaching 0 must not delete it.
    EXPECT_EQ(1, monitor.AddRef());
    EXPECT_EQ(0, monitor.Release());
    EXPECT_EQ(QStringLiteral("QThread: NetMonitor"), monitor.objectName());
}

TEST(NetMonitor, SwitchedOffItEndsAtOnceWithoutReporting)
{
    NetTestEnvironment env;
    SettingsSetValue(QStringLiteral("custom_netMonitor"), false);
    AvailabilityRecorder receiver;
    NetMonitor monitor(&receiver);
    EXPECT_EQ(S_OK, monitor.Start());
    ASSERT_TRUE(monitor.wait(kWaitMs));
    // The thread has already ended by itself, so there is nothing left to stop and the answer is
    // S_FALSE.
    EXPECT_EQ(S_FALSE, monitor.Stop());
    // Started again once it has ended.
    EXPECT_EQ(S_OK, monitor.Start());
    ASSERT_TRUE(monitor.wait(kWaitMs));
    // A report queued from the monitor's thread would reach the receiver only when this thread
    // handles events; without this the check below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.values.empty());
}

TEST(NetMonitor, StopEndsARunningWatch)
{
    NetTestEnvironment env;
    AvailabilityRecorder receiver;
    NetMonitor monitor(&receiver);
    ASSERT_EQ(S_OK, monitor.Start());
    // A second Start while the watch runs is refused, and the running watch carries on to make its
    // first report.
    EXPECT_EQ(E_FAIL, monitor.Start());
    // The first report comes whatever it says.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.values.size(), size_t(1), kWaitMs);
    // S_OK says a running watch was told to stop; the thread's end is awaited separately, and only
    // after that is S_FALSE expected.
    EXPECT_EQ(S_OK, monitor.Stop());
    EXPECT_TRUE(monitor.wait(kWaitMs));
    EXPECT_EQ(S_FALSE, monitor.Stop());
}

// A network namespace of the test's own with one link and an address, but no default route.
class TestNamespace
{
public:
    TestNamespace()
    {
        static int serial = 0;
        // The process id keeps test processes running side by side apart, the serial keeps
        // instances within one process apart: the second one in process 4242 is telarix-f-4242-2.
        m_name = QStringLiteral("telarix-f-%1-%2").arg(::getpid()).arg(++serial);
        if (!Ip({"netns", "add", m_name}, &m_error))
            return;
        // Set before the links are made, so the destructor also removes a namespace whose setup
        // failed halfway.
        m_created = true;
        // A dummy link where the module is there, else one end of a veth pair.
        QString ignored;
        if (Ip({"-n", m_name, "link", "add", "t0", "type", "dummy"}, &ignored)) {
            m_ok = Ip({"-n", m_name, "link", "set", "t0", "up"}, &m_error);
        } else {
            // Both ends must be up, since a veth end has no carrier while its peer is down. The
            // chain stops at the first failure, which leaves that command's message in m_error.
            m_ok = Ip({"-n", m_name, "link", "add", "t0", "type", "veth", "peer", "name", "t1"}, &m_error)
                && Ip({"-n", m_name, "link", "set", "t1", "up"}, &m_error)
                && Ip({"-n", m_name, "link", "set", "t0", "up"}, &m_error);
        }
        m_ok = m_ok && Ip({"-n", m_name, "addr", "add", "10.77.0.2/24", "dev", "t0"}, &m_error);
    }
    ~TestNamespace()
    {
        if (m_created) {
            QString ignored;
            Ip({"netns", "del", m_name}, &ignored);
        }
    }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    bool Run(const QStringList& args)
    {
        return Ip(QStringList{"-n", m_name} + args, &m_error);
    }

    // Moves the calling thread into the namespace until the guard ends; threads started meanwhile
    // are born inside it.
    class Inside
    {
    public:
        explicit Inside(const TestNamespace& ns)
        {
            // setns moves a single thread, so the way back is taken from thread-self; /proc/self
            // would name the main thread's namespace. It is opened before the move and held until
            // the guard ends.
            m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
            const int target = ::open(QFile::encodeName("/run/netns/" + ns.m_name).constData(), O_RDONLY | O_CLOEXEC);
            m_entered = m_home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
            // The descriptor is not needed after setns: the thread's membership keeps the
            // namespace alive.
            if (target >= 0)
                ::close(target);
        }
        ~Inside()
        {
            if (m_entered)
                ::setns(m_home, CLONE_NEWNET);
            if (m_home >= 0)
                ::close(m_home);
        }
        bool entered() const { return m_entered; }

    private:
        int m_home = -1;
        bool m_entered = false;
    };

private:
    // Runs one ip command to its end and writes the error text only on failure. If ip cannot be
    // started, waitForFinished returns false as well, and the message then holds just the
    // arguments.
    static bool Ip(const QStringList& args, QString* error)
    {
        QProcess ip;
        ip.start(QStringLiteral("ip"), args);
        if (!ip.waitForFinished(30000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
            *error = QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(ip.readAllStandardError()));
            return false;
        }
        return true;
    }

    QString m_name;
    QString m_error;
    bool m_created = false;
    bool m_ok = false;
};

TEST(NetMonitor, DefaultRouteFlipsAvailabilityInANamespace)
{
    NetTestEnvironment env;
    TestNamespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "cannot make a network namespace for the test (needs root and iproute2): "
                     << ns.error().toStdString();

    AvailabilityRecorder receiver;
    NetMonitor monitor(&receiver);
    {
        // Only Start has to happen inside: the monitor's thread inherits the namespace and stays
        // there, while this thread returns home at the end of the block.
        TestNamespace::Inside inside(ns);
        if (!inside.entered())
            GTEST_SKIP() << "cannot enter the test's network namespace";
        EXPECT_EQ(DefaultRouteReading::State::NoDefaultRoute,
                  platform::NetlinkRouteMonitor::ReadDefaultRouter().state);
        ASSERT_EQ(S_OK, monitor.Start());
    }
    // Wait for the first report before adding the route; otherwise the monitor's first reading
    // could already find the gateway and the history would start with true.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.values, std::vector<bool>({false}), kWaitMs);

    ASSERT_TRUE(ns.Run({"route", "add", "default", "via", "10.77.0.1"})) << ns.error().toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.values, std::vector<bool>({false, true}), kWaitMs);

    ASSERT_TRUE(ns.Run({"route", "del", "default"})) << ns.error().toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.values, std::vector<bool>({false, true, false}), kWaitMs);

    // A change that leaves a gateway in place reports nothing new.
    ASSERT_TRUE(ns.Run({"route", "add", "default", "via", "10.77.0.1"})) << ns.error().toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.values, std::vector<bool>({false, true, false, true}), kWaitMs);
    ASSERT_TRUE(ns.Run({"route", "replace", "default", "via", "10.77.0.3"})) << ns.error().toStdString();
    ASSERT_TRUE(ns.Run({"route", "del", "default"})) << ns.error().toStdString();
    // Had the replacement been reported, the history would hold a second true before the last
    // false and would not match.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.values, std::vector<bool>({false, true, false, true, false}), kWaitMs);

    EXPECT_EQ(S_OK, monitor.Stop());
    EXPECT_TRUE(monitor.wait(kWaitMs));
}

// Default routes without one gateway: straight onto the link, and over several next hops. Each
// is a usable network.
TEST(NetMonitor, DeviceAndMultipathDefaultRoutesAreUsable)
{
    NetTestEnvironment env;
    TestNamespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "cannot make a network namespace for the test (needs root and iproute2): "
                     << ns.error().toStdString();
    // Declared after ns, so it is destroyed first and the thread is back home before the namespace
    // is deleted. The routes are read on this thread, so it stays inside for the whole test.
    TestNamespace::Inside inside(ns);
    if (!inside.entered())
        GTEST_SKIP() << "cannot enter the test's network namespace";
    struct Row
    {
        const char* name;
        QStringList route;
        QString router;
    };
    const Row rows[] = {
        {"device", {"default", "dev", "t0"}, ""},
        {"multipath",
         {"default", "nexthop", "via", "10.77.0.1", "dev", "t0", "nexthop", "via", "10.77.0.3", "dev", "t0"},
         "10.77.0.1"},
        {"multipath_devices", {"default", "nexthop", "dev", "t0", "nexthop", "dev", "t0", "weight", "2"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(ns.Run(QStringList{"route", "add"} + row.route)) << ns.error().toStdString();
        const DefaultRouteReading reading = platform::NetlinkRouteMonitor::ReadDefaultRouter();
        EXPECT_EQ(DefaultRouteReading::State::Gateway, reading.state);
        EXPECT_EQ(row.router, reading.router);
        EXPECT_TRUE(NetMonitor::IsAvailable(reading));
        // The next row's add would fail while a default route exists, so a failed delete ends the
        // test.
        ASSERT_TRUE(ns.Run({"route", "del", "default"})) << ns.error().toStdString();
        EXPECT_FALSE(NetMonitor::IsAvailable(platform::NetlinkRouteMonitor::ReadDefaultRouter()));
    }
}

} // namespace

#include "test_netmonitor.moc"
