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

namespace {

using namespace programtest;

const QUuid kMalloryCall = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000001}"));
const QUuid kMalloryClient = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000002}"));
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
    QString own;
    for (const QString& entry : server.Command(QStringLiteral("CONNS")).split(QLatin1Char(' ')).mid(1)) {
        const QStringList fields = entry.split(QLatin1Char(':'));
        if (fields.size() >= 3 && fields[0].toInt() == control)
            own = fields[2];
    }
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

    const QString log = program.Errors();
    EXPECT_EQ(log.count(QStringLiteral("Whiteboard Sharing -> held")), 1) << qPrintable(log.right(4000));
    EXPECT_EQ(log.count(QStringLiteral("-> held")), 1) << qPrintable(log.right(4000));
    EXPECT_FALSE(log.contains(QStringLiteral("disconnected by a moderator")));
    for (const char* word : {"'mute'", "'version'", "'revokecontrol'"})
        EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("Refused\\(call:[^)]*\\) ") + QLatin1String(word))))
            << word;

    TerminateAndExpectCleanExit(program);
}
