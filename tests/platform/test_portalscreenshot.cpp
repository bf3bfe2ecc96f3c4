// The Screenshot portal's exchange against a stand-in portal on a private session bus: the
// request is answered exactly once and never from within Request, the picture file is read and
// deleted only when it lies in the temporary folder or the portal made it for this request (as
// GNOME's does, in the user's Pictures), never an older file or a link; a refusal and a missing
// portal fail. And the Request exchange every portal client shares, where the clients' own tests
// do not reach it: a portal that names a Request path of its own, a Response sent twice, and an
// owner that went or cancelled before the Response.

#include "platform/portalrequest.h"
#include "platform/portalscreenshot.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// The portal's Screenshot call as the portal documents it: the Request object's path from the
// caller's name and handle_token, then its Response signal with the answer set for the test.
class StandInScreenshotPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    StandInScreenshotPortal(QDBusConnection bus, uint response, QString uri)
        : m_bus(bus), m_response(response), m_uri(std::move(uri))
    {
    }
    int calls = 0;
    QVariantMap lastOptions;
    // As a portal older than handle_token: the Request path it makes up itself.
    QString ownPath;
    // Answers only when Answer is called.
    bool hold = false;
    int responses = 1;
    // Made when the call comes, as a portal writes its picture after the request.
    std::function<void()> onCall;

    void Answer()
    {
        for (int i = 0; i < responses; ++i) {
            QDBusMessage response =
                QDBusMessage::createSignal(m_path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            QVariantMap results;
            if (!m_uri.isEmpty())
                results.insert(QStringLiteral("uri"), m_uri);
            response << m_response << results;
            m_bus.send(response);
        }
    }

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options, const QDBusMessage &message)
    {
        ++calls;
        lastOptions = options;
        if (onCall)
            onCall();
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        m_path = !ownPath.isEmpty() ? ownPath
                                    : QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                          .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        if (!hold)
            QTimer::singleShot(0, this, [this] { Answer(); });
        return QDBusObjectPath(m_path);
    }

private:
    QDBusConnection m_bus;
    uint m_response;
    QString m_uri;
    QString m_path;
};

class PrivateBus
{
public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() || !m_folder.isValid())
            return;
        // A session bus that starts nothing on demand: the standard one would start the
        // desktop's real portal (and its document portal and FUSE mount) for a call no stand-in
        // answers, and leave them running after the test.
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_folder.path())
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(30000))
            return;
        (void)QTest::qWaitFor([&] { return m_daemon.canReadLine() || m_daemon.state() != QProcess::Running; }, 30000);
        address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(30000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(30000);
        }
    }
    QString address;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

// Waits for the one answer; the number of answers of either kind that came.
int WaitForAnswer(QSignalSpy &pictures, QSignalSpy &failures)
{
    (void)QTest::qWaitFor([&] { return pictures.size() + failures.size() > 0; }, 60000);
    // A second answer would come with the events already queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return int(pictures.size() + failures.size());
}

TEST(PortalScreenshot, AnswersOnceAndDeletesOnlyTheFileMadeForIt)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is needed (scripts/setup.sh: dbus)";
    // The process's session bus is this one from its first use on.
    telarix::test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("stand-in portal"));
    ASSERT_TRUE(portalBus.isConnected());

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x40, 0x60));
    // A temporary folder of the test's own: the build folder may itself lie in the system's.
    QTemporaryDir tempRoot;
    ASSERT_TRUE(tempRoot.isValid());
    telarix::test::ScopedEnv tempFolder("TMPDIR", QFile::encodeName(tempRoot.path()));
    QTemporaryDir temp; // under the temporary folder, as a portal's own file would be
    ASSERT_TRUE(temp.isValid());
    const QString tempFile = temp.filePath(QStringLiteral("screenshot.png"));
    // A user's folder: the build folder the test runs in stands for one.
    const QDir user = QDir::current();
    const QString elsewhere = user.filePath(QStringLiteral("portal-screenshot.png"));
    const QString link = user.filePath(QStringLiteral("portal-screenshot-link.png"));
    const auto save = [&](const QString &file) { return picture.save(file, "PNG"); };
    // A picture the user kept from an hour ago.
    const auto saveOld = [&](const QString &file) {
        if (!save(file))
            return false;
        QFile old(file);
        return old.open(QIODevice::ReadWrite)
               && old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
    };
    // A link the portal makes now, to a picture it makes now.
    const auto saveLink = [&](const QString &) { return save(elsewhere) && QFile::link(elsewhere, link); };
    // What an earlier run left, whose birth would date a new picture back.
    QFile::remove(link);
    QFile::remove(elsewhere);

    enum class Made { BeforeRequest, AtCall };
    struct Case {
        const char *what;
        bool portal;
        uint response;
        QString file;
        Made made;
        std::function<bool(const QString &)> make;
        bool picture;
        bool fileStays;
    } cases[] = {
        {"temporary file", true, 0, tempFile, Made::BeforeRequest, save, true, false},
        {"a new file elsewhere", true, 0, elsewhere, Made::AtCall, save, true, false},
        {"an old file elsewhere", true, 0, elsewhere, Made::BeforeRequest, saveOld, true, true},
        {"a link", true, 0, link, Made::AtCall, saveLink, true, true},
        {"refused", true, 1, QString(), Made::BeforeRequest, nullptr, false, false},
        {"denied before", true, 2, QString(), Made::BeforeRequest, nullptr, false, false},
        {"no portal", false, 0, QString(), Made::BeforeRequest, nullptr, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool made = true;
        if (c.make && c.made == Made::BeforeRequest)
            ASSERT_TRUE(c.make(c.file));
        StandInScreenshotPortal portal(portalBus, c.response, c.file.isEmpty() ? QString() : QUrl::fromLocalFile(c.file).toString());
        if (c.make && c.made == Made::AtCall)
            portal.onCall = [&] { made = c.make(c.file); };
        if (c.portal) {
            ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                 QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        platform::PortalScreenshot shot;
        QSignalSpy pictures(&shot, &platform::PortalScreenshot::SignalPicture);
        QSignalSpy failures(&shot, &platform::PortalScreenshot::SignalFailed);
        ASSERT_TRUE(shot.Request());
        EXPECT_FALSE(shot.Request()) << "a second request while one is under way";
        EXPECT_EQ(pictures.size() + failures.size(), 0) << "answered from within Request";
        EXPECT_EQ(WaitForAnswer(pictures, failures), 1);
        EXPECT_FALSE(shot.IsBusy());
        EXPECT_TRUE(made) << "the stand-in portal could not write its file";
        if (c.picture) {
            ASSERT_EQ(pictures.size(), 1) << (failures.isEmpty() ? "" : failures[0][0].toString().toStdString());
            EXPECT_EQ(pictures[0][0].value<QImage>().size(), picture.size());
            EXPECT_EQ(pictures[0][0].value<QImage>().pixelColor(10, 10), QColor(0x20, 0x40, 0x60));
            EXPECT_EQ(portal.lastOptions.value(QStringLiteral("interactive")).toBool(), false);
        } else {
            ASSERT_EQ(failures.size(), 1);
            // Only the desktop's own answer is a refusal; the next request then asks with the
            // desktop's dialog, where the user can give the picture after all.
            EXPECT_EQ(failures[0][1].toBool(), c.response != 0);
            EXPECT_EQ(portal.lastOptions.value(QStringLiteral("interactive")).toBool(), false);
            if (c.response != 0) {
                ASSERT_TRUE(shot.Request());
                ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 2; }, 60000));
                EXPECT_EQ(portal.calls, 2);
                EXPECT_EQ(portal.lastOptions.value(QStringLiteral("interactive")).toBool(), true);
            }
        }
        if (!c.file.isEmpty()) {
            // The name itself, a link as a link.
            const QFileInfo named(c.file);
            EXPECT_EQ(named.exists() || named.isSymLink(), c.fileStays);
        }
        if (c.file == link)
            EXPECT_TRUE(QFile::exists(elsewhere)) << "the link's target went";
        QFile::remove(link);
        QFile::remove(elsewhere);
        if (c.portal) {
            portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in portal"));
}

// Counts the Response signals the client's connection receives, whatever their path.
class ResponseCounter : public QObject
{
    Q_OBJECT

public:
    int count = 0;

public Q_SLOTS:
    void OnResponse(uint, const QVariantMap &) { ++count; }
};

// Holds its request's answers: a request that outlived it would write into freed memory.
struct RequestOwner : QObject
{
    QList<platform::PortalResponse> answers;
};

TEST(PortalRequest, AnswersOnceOnTheRightPathAndNeverAfterItsOwner)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is needed (scripts/setup.sh: dbus)";
    QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("request stand-in portal"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("request client"));
    ASSERT_TRUE(portalBus.isConnected());
    ASSERT_TRUE(client.isConnected());
    ResponseCounter seen;
    ASSERT_TRUE(client.connect(QString(), QString(), QStringLiteral("org.freedesktop.portal.Request"),
                               QStringLiteral("Response"), &seen, SLOT(OnResponse(uint, QVariantMap))));

    enum class End { Answered, OwnerGone, Cancelled, CallFailed };
    const struct {
        const char *what;
        bool portal;
        QString ownPath;
        int responses;
        End end;
    } cases[] = {
        // First, while no connection has ever owned the portal's name.
        {"no portal", false, QString(), 1, End::CallFailed},
        {"the documented path", true, QString(), 1, End::Answered},
        {"an older portal's own path", true, QStringLiteral("/org/freedesktop/portal/desktop/request/legacy/7"), 1,
         End::Answered},
        {"a Response sent twice", true, QString(), 2, End::Answered},
        {"the owner went first", true, QString(), 1, End::OwnerGone},
        {"the owner cancelled", true, QString(), 1, End::Cancelled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StandInScreenshotPortal portal(portalBus, 0, QStringLiteral("file:///answer.png"));
        portal.ownPath = c.ownPath;
        portal.responses = c.responses;
        portal.hold = true;
        if (c.portal) {
            ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                 QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        auto owner = std::make_unique<RequestOwner>();
        int answers = 0;
        RequestOwner *raw = owner.get();
        QPointer<platform::PortalRequest> request = platform::PortalRequest::Send(
            client, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), {QString()},
            {{QStringLiteral("modal"), false}}, raw, [raw, &answers](const platform::PortalResponse &answer) {
                ++answers;
                raw->answers.append(answer);
            });
        EXPECT_EQ(answers, 0) << "answered from within Send";

        if (c.end == End::CallFailed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 60000));
            QCoreApplication::processEvents();
            EXPECT_EQ(answers, 1);
            EXPECT_TRUE(owner->answers.value(0).CallFailed());
            EXPECT_EQ(owner->answers.value(0).error.type(), QDBusError::ServiceUnknown);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls == 1; }, 60000));
        EXPECT_FALSE(portal.lastOptions.value(QStringLiteral("handle_token")).toString().isEmpty());
        EXPECT_EQ(portal.lastOptions.value(QStringLiteral("modal")), QVariant(false)) << "the caller's options kept";
        if (c.end == End::OwnerGone)
            owner.reset();
        else if (c.end == End::Cancelled)
            request->Cancel();
        else // the call's reply, which names the path, is taken before the Response comes
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !request->findChild<QDBusPendingCallWatcher *>(); }, 60000));
        const int before = seen.count;
        portal.Answer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count >= before + c.responses; }, 60000));
        // Whatever the request does with the signals it does in these passes.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (c.end == End::Answered) {
            EXPECT_EQ(answers, 1);
            EXPECT_FALSE(owner->answers.value(0).CallFailed());
            EXPECT_EQ(owner->answers.value(0).code, 0u);
            EXPECT_EQ(owner->answers.value(0).results.value(QStringLiteral("uri")).toString(),
                      QStringLiteral("file:///answer.png"));
        } else {
            EXPECT_EQ(answers, 0);
        }
        // A request that delivered or was cancelled goes by itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(request.isNull());
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("request client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("request stand-in portal"));
}

} // namespace

#include "test_portalscreenshot.moc"
