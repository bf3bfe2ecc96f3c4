// Raised hands through the real telarix program: the data-server fixture announces "Mallory",
// who raises and lowers her hand; and a hand request of the program's own call goes round the
// server and comes back to it, as every participant's request does. What the program shows is
// read from its log.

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
constexpr quint32 kHandCode = 0x444E4148; // "HAND"

QString Hex(const QUuid& id)
{
    return QString::fromLatin1(id.toRfc4122().toHex());
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

TEST(ProgramHands, RaisedHandsShowAtTheModeratorAndComeBackToTheirRaiser)
{
    Desktop desktop;
    ZB::calltest::DataServer server({});
    ASSERT_TRUE(server.Start());
    apitest::FakeApi api(PinLookupReplies(ModeratorSessionReply(server.Port())));
    ASSERT_TRUE(api.started());
    WriteServiceSettings(desktop, api.url());

    Program program(desktop, {});
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    Program link(desktop, {QStringLiteral("telarix:123456789|v-")});
    link.Start();
    ASSERT_TRUE(link.Finish());
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789"))) << qPrintable(program.Errors());
    std::vector<int> controls;
    QTRY_VERIFY_WITH_TIMEOUT((controls = server.Connections(QStringLiteral("control"))).size() == 1, kLongWaitMs);
    const int control = controls.front();
    ASSERT_TRUE(server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                   .arg(Hex(kMalloryCall), Hex(kMalloryClient), Hex(QByteArray("Mallory")))
                                   .arg(control))
                    .startsWith(QLatin1String("OK")));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Data: Participant Enter: 'Mallory'"))) << qPrintable(program.Errors());

    // Mallory raises her hand, then lowers it.
    const auto deliver = [&](const QByteArray& packet) {
        ASSERT_TRUE(server.Command(QStringLiteral("RAW %1 %2").arg(control).arg(Hex(packet))).startsWith(QLatin1String("OK")));
    };
    deliver(joinedtest::RequestPacket(kMalloryCall, kHandCode, false));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Data: Hand Raised: 'Mallory'"))) << qPrintable(program.Errors());
    deliver(joinedtest::RequestPacket(kMalloryCall, kHandCode, true));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Data: Hand Lowered: 'Mallory'"))) << qPrintable(program.Errors());

    // The program's own hand request (sent on its control connection, whatever id it carries)
    // goes to everyone in the session, the program included, which shows its own hand.
    ASSERT_TRUE(server.Command(QStringLiteral("FROM %1 %2").arg(control).arg(Hex(joinedtest::RequestPacket(QUuid(), kHandCode, false))))
                    .startsWith(QLatin1String("OK")));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("call-guid:'*ME*'"))) << qPrintable(program.Errors());
    const QString log = program.Errors();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("Data: Hand Raised: '[^']*' call-guid:'\\*ME\\*'"))))
        << qPrintable(log.right(4000));

    TerminateAndExpectCleanExit(program);
}
