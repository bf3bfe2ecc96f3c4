// The main window joining sessions end to end in this process: the fake web service answers the
// lookup, the real sharing library connects to the data-server fixture, and the window's status
// line, dial controls, action buttons and messages (boxes in test mode) follow each script.

#include "api/api_testsupport.h"
#include "app_testsupport.h"
#include "app/kn4.h"
#include "core/test_call_support.h"
#include "program_support.h"
#include "test_mainwindow_support.h"
#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "foundation/options.h"
#include "foundation/skin.h"
#include "foundation/zbbuttons.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "foundation/zbtypes.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "session/zblistmodel.h"
#include "joinedwindow.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>

#include <map>

namespace {

constexpr int kWaitMs = 90000;


struct JoinRow
{
    const char* name;
    const char* connectScript; // the data server's connect-reply statuses; "" no data server reply used
    const char* lookupError;   // an error reply of the web service instead of the session, "" none
    int failure;               // 0: joins; else the result whose text the box shows
    bool endForEverybody;      // after joining: the local user ends the session for everybody
};

QString LastShown(const kn4& w)
{
    return w.ShownActionButtons().empty() ? QString() : w.ShownActionButtons().back()->text();
}

TEST(MainWindowJoin, ConnectFailAndDisconnectScripts)
{
    const JoinRow rows[] = {
        {"accepted, then the server ends the call", "0", "", 0, false},
        {"accepted, then ended for everybody", "0", "", 0, true},
        {"session locked", "3", "", 805, false},
        {"session full", "2", "", 804, false},
        {"too many sessions at the service", "", "413", 709, false},
    };
    // The application object registers the types of queued signals before any window exists.
    RegisterSignalTypes();
    for (const JoinRow& row : rows) {
        SCOPED_TRACE(row.name);
        apitest::ApiEnvironment env;
        Options::Set(QString());
        SettingsSetValue(QStringLiteral("file__skin"), QStringLiteral("kn"));
        Skin skin;
        telarix::test::LogCapture log(LogMinimum);
        int seen = 0;

        ZB::calltest::DataServer server(
            {QStringLiteral("--connect"), QString::fromLatin1(*row.connectScript ? row.connectScript : "0"),
             QStringLiteral("--verbose")});
        ASSERT_TRUE(server.Start());
        const QString reply = *row.lookupError
            ? QStringLiteral("<zorbeth><error>%1 refused</error></zorbeth>").arg(QString::fromLatin1(row.lookupError))
            : programtest::SessionReply(server.Port());
        apitest::FakeApi api(programtest::PinLookupReplies(reply));
        ASSERT_TRUE(api.started());
        SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
        Orv orv;
        orv.SetWebServerUrl(api.url());
        orv.SetLoginGuid(apitest::kLoginGuid);
        ZbStateEngine engine;

        {
            kn4 w(nullptr);
            ASSERT_TRUE(InitializeAndSettle(w, engine, kWaitMs));
            w.SetAccountInfoReceived(true);
            w.UpdateGUI(false);
            ASSERT_EQ(w.ShownActionButtons().front()->text(), QStringLiteral("Audio Tuning &Wizard"));
            telarix::test::DialogTextsSince(log, seen);

            w.Form().editNumber->setText(QStringLiteral("123456789"));
            w.on_editNumber_returnPressed();
            EXPECT_FALSE(w.Form().btnDial->isEnabled());

            if (row.failure == 0) {
                QTRY_VERIFY_WITH_TIMEOUT(w.IsConnected(), kWaitMs);
                QTRY_VERIFY_WITH_TIMEOUT(w.DataConnected(), kWaitMs);
                EXPECT_GE(server.Count(1, QStringLiteral("control")), 1) << "the server saw the connect request";
                w.SlotShowTime();
                EXPECT_TRUE(w.Form().statusBar->currentMessage().endsWith(QStringLiteral("  Session: 123456789")))
                    << w.Form().statusBar->currentMessage().toStdString();
                EXPECT_FALSE(w.Form().btnDial->isEnabled());
                EXPECT_TRUE(w.Form().btnDisconnect->isEnabled());
                EXPECT_EQ(LastShown(w), QStringLiteral("&Disconnect"));
                EXPECT_TRUE(telarix::test::DialogTextsSince(log, seen).contains(QStringLiteral("You are now Connected to your Data Session")));

                if (row.endForEverybody) {
                    // The close command names the session, so it leaves before the hang-up
                    // clears the session's codes.
                    PushDialogTestAnswer(QMessageBox::Yes);
                    w.SlotActionDisconnectAll();
                    QString close;
                    QTRY_VERIFY_WITH_TIMEOUT(!(close = api.queries().filter(QStringLiteral("closeSession")).value(0)).isEmpty(),
                                             kWaitMs);
                    EXPECT_TRUE(close.contains(QStringLiteral("pin=123456789"))) << qPrintable(api.queries().join('\n'));
                    EXPECT_TRUE(close.contains(QStringLiteral("session=%7B0f8fad5b"), Qt::CaseInsensitive))
                        << qPrintable(close);
                } else {
                    // The server ends the call.
                    EXPECT_TRUE(server.Command(QStringLiteral("CLOSE all")).startsWith(QLatin1String("OK")));
                }
                // Everything goes back to idle.
                QTRY_VERIFY_WITH_TIMEOUT(!w.IsConnected(), kWaitMs);
                QTRY_VERIFY_WITH_TIMEOUT(w.Form().btnDial->isEnabled(), kWaitMs);
                EXPECT_FALSE(w.Form().editNumber->isReadOnly());
                EXPECT_FALSE(w.Form().btnDisconnect->isEnabled());
                EXPECT_EQ(w.ShownActionButtons().front()->text(), QStringLiteral("Audio Tuning &Wizard"));
                QTRY_VERIFY_WITH_TIMEOUT(telarix::test::DialogTextsSince(log, seen).contains(QStringLiteral("Your Call is Disconnected")),
                                         kWaitMs);
                w.SlotShowTime();
                EXPECT_FALSE(w.Form().statusBar->currentMessage().contains(QStringLiteral("Session:")));
            } else {
                const QString expected = TelarixClient::ResultText(EKn4Result(row.failure));
                QStringList boxes;
                QTRY_VERIFY_WITH_TIMEOUT((boxes += telarix::test::DialogTextsSince(log, seen)).contains(expected), kWaitMs);
                EXPECT_TRUE(w.Form().btnDial->isEnabled());
                EXPECT_FALSE(w.Form().editNumber->isReadOnly());
                EXPECT_FALSE(w.IsConnected());
            }
            engine.quit();
            engine.wait();
        }
        ZbConnection::CloseAllConnections();
    }
}

// Every object alive by class: the application's, each top-level window's and those of the
// given objects that live without a parent.
std::map<QString, int> LiveObjects(const QList<QObject*>& parentless)
{
    QList<QObject*> roots = parentless;
    roots.append(qApp);
    for (QWidget* w : QApplication::topLevelWidgets())
        roots.append(w);
    QSet<QObject*> seen;
    std::map<QString, int> counts;
    for (QObject* root : std::as_const(roots)) {
        QList<QObject*> all = root->findChildren<QObject*>();
        all.prepend(root);
        for (QObject* o : std::as_const(all))
            if (!seen.contains(o)) {
                seen.insert(o);
                ++counts[QString::fromLatin1(o->metaObject()->className())];
            }
    }
    return counts;
}

// The classes with more objects alive after than before, one line each ("" for none).
QString Growth(const std::map<QString, int>& before, const std::map<QString, int>& after)
{
    QStringList lines;
    for (const auto& [name, count] : after) {
        const auto old = before.find(name);
        const int was = old == before.end() ? 0 : old->second;
        if (count > was)
            lines << QStringLiteral("%1: %2 -> %3").arg(name).arg(was).arg(count);
    }
    return lines.join(QLatin1Char('\n'));
}

// Joining and leaving again and again leaves nothing behind: after the first calls (which make
// the windows and caches that live for the run) every further call, with a second participant
// in it, ends with the same objects alive, an empty roster and an empty chat selector. Calls
// end both ways, by the user and by the server.
TEST(MainWindowJoin, RepeatedCallsLeaveNoObjectsBehind)
{
    constexpr int kWarmUpCalls = 2;
    constexpr int kCalls = 6;
    RegisterSignalTypes();
    apitest::ApiEnvironment env;
    Options::Set(QString());
    SettingsSetValue(QStringLiteral("file__skin"), QStringLiteral("kn"));
    Skin skin;
    ZB::calltest::DataServer server({QStringLiteral("--connect"), QStringLiteral("0")});
    ASSERT_TRUE(server.Start());
    apitest::FakeApi api(programtest::PinLookupReplies(programtest::SessionReply(server.Port()), kCalls));
    ASSERT_TRUE(api.started());
    SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
    Orv orv;
    orv.SetWebServerUrl(api.url());
    orv.SetLoginGuid(apitest::kLoginGuid);
    ZbStateEngine engine;
    {
        kn4 w(nullptr);
        ASSERT_TRUE(InitializeAndSettle(w, engine, kWaitMs));
        w.SetAccountInfoReceived(true);
        std::map<QString, int> settled;
        for (int call = 0; call < kCalls; ++call) {
            SCOPED_TRACE(call);
            w.Form().editNumber->setText(QStringLiteral("123456789"));
            w.on_editNumber_returnPressed();
            QTRY_VERIFY_WITH_TIMEOUT(w.DataConnected(), kWaitMs);
            const std::vector<int> controls = server.Connections(QStringLiteral("control"));
            ASSERT_EQ(controls.size(), 1u);
            // Somebody else is in the call.
            const QString bob = QString::fromLatin1(QByteArray("Bob").toHex());
            ASSERT_TRUE(server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                           .arg(joinedtest::JoinedWindow::Hex(joinedtest::kBobCall),
                                                joinedtest::JoinedWindow::Hex(joinedtest::kBobClient), bob)
                                           .arg(controls.front()))
                            .startsWith(QLatin1String("OK")));
            ParticipantListDockWidget* roster = w.Form().dockParticipants;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    CParticipant* p = nullptr;
                    return SUCCEEDED(roster->FindByCall(joinedtest::kBobCall.toString(), &p));
                },
                kWaitMs));
            if (call % 2)
                w.on_btnDisconnect_clicked();
            else
                ASSERT_TRUE(server.Command(QStringLiteral("CLOSE all")).startsWith(QLatin1String("OK")));
            QTRY_VERIFY_WITH_TIMEOUT(!w.IsConnected() && w.Form().btnDial->isEnabled(), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(server.Connections(QStringLiteral("control")).empty(), kWaitMs);
            EXPECT_EQ(w.Form().dockParticipants->Model()->rowCount(), 0);
            EXPECT_EQ(w.Form().cmbChatTo->count(), 0);
            if (call + 1 == kWarmUpCalls)
                settled = LiveObjects({&orv, &engine});
            if (call < kWarmUpCalls)
                continue;
            // Objects let go of are deleted when the event loop comes round.
            QString grown;
            (void)QTest::qWaitFor(
                [&] { return (grown = Growth(settled, LiveObjects({&orv, &engine}))).isEmpty(); }, 5000);
            EXPECT_TRUE(grown.isEmpty()) << qPrintable(grown);
        }
        engine.quit();
        engine.wait();
    }
    ZbConnection::CloseAllConnections();
}

} // namespace
