// The real telarix program in a session with a forged participant: the data-server fixture
// announces "Mallory" to the program and sends packets in Mallory's name. What Mallory can make
// the program do is read from its log (stderr in the message-box test mode; "hold" keeps the
// boxes that the network opens open and unanswered, as a person away from the screen would).

#include "api/api_testsupport.h"
#include "core/test_call_support.h"
#include "joinedwindow.h"
#include "program_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

namespace {

using namespace programtest;

const QUuid kMalloryCall = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000001}"));
const QUuid kMalloryClient = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000002}"));
const QUuid kTrentCall = QUuid::fromString(QStringLiteral("{7e570000-0000-4000-8000-000000000001}"));
const QUuid kTrentClient = QUuid::fromString(QStringLiteral("{7e570000-0000-4000-8000-000000000002}"));
constexpr quint32 kWhiteboardCode = 0x5A425742; // "ZBWB"

QString Hex(const QUuid& id)
{
    return QString::fromLatin1(id.toRfc4122().toHex());
}

} // namespace

TEST(ProgramPeers, AFloodingGuestGetsOneBoxAndNoModeratorRights)
{
    Desktop desktop;
    ZB::calltest::DataServer server({});
    ASSERT_TRUE(server.Start());
    // The user hosts and moderates the session, so whiteboard-sharing requests ask them.
    apitest::FakeApi api(PinLookupReplies(ModeratorSessionReply(server.Port())));
    ASSERT_TRUE(api.started());
    WriteServiceSettings(desktop, api.url());

    Program program(desktop, {});
    QProcessEnvironment env = desktop.Environment();
    env.insert(QStringLiteral("TELARIX_DIALOG_TEST"), QStringLiteral("hold"));
    program.SetEnvironment(env);
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    Program link(desktop, {QStringLiteral("telarix:123456789|v-")});
    link.Start();
    ASSERT_TRUE(link.Finish());
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789"))) << qPrintable(program.Errors());
    std::vector<int> controls;
    QTRY_VERIFY_WITH_TIMEOUT((controls = server.Connections(QStringLiteral("control"))).size() == 1, kLongWaitMs);
    const int control = controls.front();
    // The program's own call id, as the fixture knows its control connection.
    const QString own = server.CallIdOf(control);
    ASSERT_EQ(own.size(), 32);

    // Mallory joins under a name, and the program lists her.
    ASSERT_TRUE(server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                   .arg(Hex(kMalloryCall), Hex(kMalloryClient),
                                        QString::fromLatin1(QByteArray("Mallory").toHex()))
                                   .arg(control))
                    .startsWith(QLatin1String("OK")));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Data: Participant Enter: 'Mallory'"))) << qPrintable(program.Errors());

    // Sends packets in batches (the fixture reads one command line of a bounded length).
    const auto send = [&](const QList<QByteArray>& packets) {
        QByteArray batch;
        for (const QByteArray& packet : packets) {
            batch += packet;
            if (batch.size() > 8000) {
                ASSERT_TRUE(server.Command(QStringLiteral("RAW %1 %2").arg(control).arg(QString::fromLatin1(batch.toHex())))
                                .startsWith(QLatin1String("OK")));
                batch.clear();
            }
        }
        if (!batch.isEmpty())
            ASSERT_TRUE(server.Command(QStringLiteral("RAW %1 %2").arg(control).arg(QString::fromLatin1(batch.toHex())))
                            .startsWith(QLatin1String("OK")));
    };
    int markers = 0;
    // Waits until the program answered a marker sent after everything before it.
    const auto settle = [&] {
        const QString marker = QStringLiteral("marker%1").arg(++markers);
        send({joinedtest::TextPacket(kMalloryCall, QUuid(), QStringLiteral("c:") + marker)});
        QTRY_VERIFY_WITH_TIMEOUT(joinedtest::PacketText(server.Last(16, QStringLiteral("control")))
                                     == QStringLiteral("c:r:%1:not_supported").arg(marker),
                                 kLongWaitMs);
    };

    // Mallory claims every role in her own status string, then orders what only a moderator may.
    const QUuid ownCall = QUuid::fromRfc4122(QByteArray::fromHex(own.toLatin1()));
    QList<QByteArray> orders{joinedtest::TextPacket(kMalloryCall, QUuid(), QStringLiteral("s:1111111111111111")),
                             joinedtest::TextPacket(kMalloryCall, QUuid(), QStringLiteral("c:mute:1")),
                             joinedtest::TextPacket(kMalloryCall, QUuid(), QStringLiteral(" ##dbg version")),
                             joinedtest::TextPacket(kMalloryCall, QUuid(),
                                                    QStringLiteral("c:revokecontrol:") + ownCall.toString())};
    for (int i = 0; i < 1000; ++i)
        orders.append(joinedtest::TextPacket(kMalloryCall, QUuid(), QStringLiteral("zap")));
    send(orders);
    settle();

    // Then she asks to share the whiteboard and takes the request back, a thousand times.
    QList<QByteArray> requests;
    for (int i = 0; i < 1000; ++i) {
        requests.append(joinedtest::RequestPacket(kMalloryCall, kWhiteboardCode, false));
        requests.append(joinedtest::RequestPacket(kMalloryCall, kWhiteboardCode, true));
    }
    send(requests);
    settle();

    // What Mallory raised: the boxes held since she entered (the program's own start-up reports,
    // such as its network test, are held too).
    const QString all = program.Errors();
    const QString log = all.mid(all.indexOf(QStringLiteral("Data: Participant Enter: 'Mallory'")));
    EXPECT_EQ(log.count(QStringLiteral("Whiteboard Sharing -> held")), 1) << qPrintable(log.right(4000));
    EXPECT_EQ(log.count(QStringLiteral("-> held")), 1) << qPrintable(log.right(4000));
    EXPECT_FALSE(log.contains(QStringLiteral("disconnected by a moderator")));
    for (const char* word : {"'mute'", "'version'", "'revokecontrol'"})
        EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("Refused\\(call:[^)]*\\) ") + QLatin1String(word))))
            << word;

    TerminateAndExpectCleanExit(program);
}

namespace {

// The program on the test's display, moderating a session of the data-server fixture in which
// participants are forged; the boxes that the network opens are shown and held for the test to
// answer with the keyboard, as a user would.
class X11ProgramPeers : public WindowManagerSuite
{
protected:
    void Join()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
        ASSERT_TRUE(server.Start());
        api = std::make_unique<apitest::FakeApi>(PinLookupReplies(ModeratorSessionReply(server.Port())));
        ASSERT_TRUE(api->started());
        WriteServiceSettings(desktop, api->url());
        env = desktop.Environment(true);
        env.insert(QStringLiteral("TELARIX_DIALOG_TEST"), QStringLiteral("hold"));
        program = std::make_unique<Program>(desktop, QStringList{}, true);
        program->SetEnvironment(env);
        program->Start();
        ASSERT_TRUE(program->WaitFor(QStringLiteral("App: running"))) << qPrintable(program->Errors());
        Program link(desktop, {QStringLiteral("telarix:123456789|v-")});
        link.Start();
        ASSERT_TRUE(link.Finish());
        ASSERT_TRUE(program->WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789")))
            << qPrintable(program->Errors());
        std::vector<int> controls;
        QTRY_VERIFY_WITH_TIMEOUT((controls = server.Connections(QStringLiteral("control"))).size() == 1, kLongWaitMs);
        control = controls.front();
    }

    void Enter(const QUuid& call, const QUuid& client, const QByteArray& name)
    {
        ASSERT_TRUE(server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                       .arg(Hex(call), Hex(client), QString::fromLatin1(name.toHex()))
                                       .arg(control))
                        .startsWith(QLatin1String("OK")));
        ASSERT_TRUE(program->WaitFor(QStringLiteral("Data: Participant Enter: '%1'").arg(QString::fromLatin1(name))))
            << qPrintable(program->Errors());
    }

    // Sends packets in batches (the fixture reads one command line of a bounded length), then
    // waits until the program answered a marker sent after them.
    void Send(const QList<QByteArray>& packets)
    {
        QList<QByteArray> all = packets;
        const QString marker = QStringLiteral("marker%1").arg(++markers);
        all.append(joinedtest::TextPacket(kMalloryCall, QUuid(), QStringLiteral("c:") + marker));
        QByteArray batch;
        for (qsizetype i = 0; i < all.size(); ++i) {
            batch += all[i];
            if (batch.size() > 8000 || i + 1 == all.size()) {
                ASSERT_TRUE(server.Command(QStringLiteral("RAW %1 %2").arg(control).arg(QString::fromLatin1(batch.toHex())))
                                .startsWith(QLatin1String("OK")));
                batch.clear();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(joinedtest::PacketText(server.Last(16, QStringLiteral("control")))
                                     == QStringLiteral("c:r:%1:not_supported").arg(marker),
                                 kLongWaitMs);
    }

    // The program's boxes open on the display: its questions and error boxes ("KN4"), and the
    // "Connected" notice shown where there is no tray. The one holding the focus comes first: a
    // modal box shown later holds it over those before, as for a user.
    QStringList OpenBoxes()
    {
        QStringList boxes = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("^(KN4|Connected)$")},
                                    env)
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString focused = Xdotool({QStringLiteral("getwindowfocus")}, env);
        if (boxes.removeAll(focused) > 0)
            boxes.prepend(focused);
        return boxes;
    }

    // Presses Escape in box once it holds the focus, and waits until it is gone.
    void Escape(const QString& box)
    {
        ASSERT_TRUE(FocusWindow(box, env)) << qPrintable(program->Errors());
        Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}, env);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !OpenBoxes().contains(box); }, kLongWaitMs)) << qPrintable(program->Errors());
    }

    // Answers the boxes the program's start-up and joining left open (its network test finds no
    // test server here), so that the next box shown is the one a test waits for.
    void DismissStrayBoxes()
    {
        int empty = 0;
        for (int round = 0; round < 40 && empty < 2; ++round) {
            const QStringList boxes = OpenBoxes();
            if (boxes.isEmpty()) {
                ++empty;
                QTest::qWait(1000);
                continue;
            }
            empty = 0;
            ASSERT_NO_FATAL_FAILURE(Escape(boxes.first()));
        }
    }

    int Held(const QString& text) { return int(program->Errors().count(text + QStringLiteral(" -> held"))); }

    // Presses Escape in the open question, as a user who declines, and waits until `done` holds.
    // A "Connected" notice shown over it is closed first.
    void Decline(const std::function<bool()>& done)
    {
        for (int notices = 0; notices < 4; ++notices) {
            QStringList boxes;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !(boxes = OpenBoxes()).isEmpty(); }, kLongWaitMs))
                << qPrintable(program->Errors());
            if (Xdotool({QStringLiteral("getwindowname"), boxes.first()}, env) != QLatin1String("Connected")) {
                ASSERT_NO_FATAL_FAILURE(Escape(boxes.first()));
                ASSERT_TRUE(QTest::qWaitFor(done, kLongWaitMs)) << "Escape did not answer the box\n" << qPrintable(program->Errors());
                return;
            }
            ASSERT_NO_FATAL_FAILURE(Escape(boxes.first()));
        }
        FAIL() << "notices kept covering the question\n" << qPrintable(program->Errors());
    }

    Desktop desktop;
    ZB::calltest::DataServer server{{}};
    std::unique_ptr<apitest::FakeApi> api;
    QProcessEnvironment env;
    std::unique_ptr<Program> program;
    int control = 0;
    int markers = 0;
};

} // namespace

// Two participants ask to share the whiteboard: the moderator is asked about the first, and the
// second's request, never withdrawn, waits for its turn instead of being thrown away. The first
// asking again and again (withdrawing in between, as the request is reported only when it
// changes) neither opens more boxes nor gets ahead of the second.
TEST_F(X11ProgramPeers, EveryParticipantsRequestIsAskedInTurn)
{
    ASSERT_NO_FATAL_FAILURE(Join());
    ASSERT_NO_FATAL_FAILURE(Enter(kMalloryCall, kMalloryClient, "Mallory"));
    ASSERT_NO_FATAL_FAILURE(Enter(kTrentCall, kTrentClient, "Trent"));
    DismissStrayBoxes();
    const QString mallory = QStringLiteral("Allow Mallory Whiteboard Sharing");
    const QString trent = QStringLiteral("Allow Trent Whiteboard Sharing");

    QList<QByteArray> asks{joinedtest::RequestPacket(kMalloryCall, kWhiteboardCode, false),
                           joinedtest::RequestPacket(kTrentCall, kWhiteboardCode, false)};
    for (int i = 0; i < 500; ++i) {
        asks.append(joinedtest::RequestPacket(kMalloryCall, kWhiteboardCode, true));
        asks.append(joinedtest::RequestPacket(kMalloryCall, kWhiteboardCode, false));
    }
    ASSERT_NO_FATAL_FAILURE(Send(asks));
    EXPECT_EQ(Held(mallory), 1);
    EXPECT_EQ(Held(trent), 0);

    // Each answer goes out as a grant (class 35) refusing the request.
    const auto refusals = [&] { return server.Command(QStringLiteral("COUNT 35")).mid(3).toInt(); };
    const int before = refusals();
    // Declined, Mallory's box gives way to Trent's.
    ASSERT_NO_FATAL_FAILURE(Decline([&] { return Held(trent) == 1 && refusals() == before + 1; }));
    // Mallory asks again, a thousand times, while Trent's question is open: she waits, once.
    QList<QByteArray> again;
    for (int i = 0; i < 500; ++i) {
        again.append(joinedtest::RequestPacket(kMalloryCall, kWhiteboardCode, true));
        again.append(joinedtest::RequestPacket(kMalloryCall, kWhiteboardCode, false));
    }
    ASSERT_NO_FATAL_FAILURE(Send(again));
    EXPECT_EQ(Held(mallory), 1);
    ASSERT_NO_FATAL_FAILURE(Decline([&] { return Held(mallory) == 2 && refusals() == before + 2; }));
    ASSERT_NO_FATAL_FAILURE(Decline([&] { return refusals() == before + 3; }));
    ASSERT_NO_FATAL_FAILURE(Send({}));
    EXPECT_EQ(Held(trent), 1);
    EXPECT_EQ(Held(mallory), 2);

    TerminateAndExpectCleanExit(*program);
}
