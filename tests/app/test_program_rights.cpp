// Rights through the real telarix program: the data-server fixture announces "Mallory", who is
// no moderator but claims every role in her own status string, and sends grants and support
// offers in her name. What the program does is read from its log (stderr in the message-box test
// mode; "hold" keeps the boxes that the network opens open and unanswered) and from what it sends.

#include "api/api_testsupport.h"
#include "core/test_call_support.h"
#include "joinedwindow.h"
#include "program_support.h"

#include <gtest/gtest.h>

namespace {

using namespace programtest;

const QUuid kMalloryCall = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000001}"));
const QUuid kMalloryClient = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000002}"));
constexpr quint32 kWhiteboardCode = 0x5A425742; // "ZBWB"
constexpr quint32 kHandCode = 0x444E4148;       // "HAND"

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString Hex(const QUuid& id)
{
    return Hex(id.toRfc4122());
}

// A grant (class 35, to everybody) as a sender writes it.
QByteArray GrantPacket(const QUuid& from, const QUuid& subject, quint32 code)
{
    QByteArray packet("\x42\x5a\x23\x02\x00\x2c", 6);
    packet += from.toRfc4122();
    packet += subject.toRfc4122();
    char c[4];
    qToBigEndian<quint32>(code, c);
    return packet + QByteArray(c, 4) + QByteArray(2, '\0');
}

// The program joined to the fixture as a participant who is no moderator, with Mallory announced
// to it and claiming every role.
class ProgramRights : public ::testing::Test
{
protected:
    void Join(const QString& dialogMode)
    {
        ASSERT_TRUE(server.Start());
        api = std::make_unique<apitest::FakeApi>(PinLookupReplies(SessionReply(server.Port())));
        ASSERT_TRUE(api->started());
        WriteServiceSettings(desktop, api->url());
        QProcessEnvironment env = desktop.Environment();
        env.insert(QStringLiteral("TELARIX_DIALOG_TEST"), dialogMode);
        program.SetEnvironment(env);
        program.Start();
        ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
        Program link(desktop, {QStringLiteral("telarix:123456789|v-")});
        link.Start();
        ASSERT_TRUE(link.Finish());
        ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789"))) << qPrintable(program.Errors());
        std::vector<int> controls;
        QTRY_VERIFY_WITH_TIMEOUT((controls = server.Connections(QStringLiteral("control"))).size() == 1, kLongWaitMs);
        control = controls.front();
        own = QUuid::fromRfc4122(QByteArray::fromHex(server.CallIdOf(control).toLatin1()));
        ASSERT_FALSE(own.isNull());
        ASSERT_TRUE(server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                       .arg(Hex(kMalloryCall), Hex(kMalloryClient), Hex(QByteArray("Mallory")))
                                       .arg(control))
                        .startsWith(QLatin1String("OK")));
        // A guest's log does not list the participants: the marker's answer says she is known.
        Settle();
        Deliver(joinedtest::TextPacket(kMalloryCall, QUuid(), QStringLiteral("s:1111111111111111")));
        Settle(true);
    }
    void Deliver(const QByteArray& packet)
    {
        ASSERT_TRUE(server.Command(QStringLiteral("RAW %1 %2").arg(control).arg(Hex(packet))).startsWith(QLatin1String("OK")));
    }
    // Waits until the program answered a marker sent after everything before it; unless strict,
    // also until it sent something besides the answer (which the caller then sees in Sent()).
    void Settle(bool strict = false)
    {
        const QString marker = QStringLiteral("marker%1").arg(++m_markers);
        const int before = Sent();
        Deliver(joinedtest::TextPacket(kMalloryCall, own, QStringLiteral("c:") + marker));
        QTRY_VERIFY_WITH_TIMEOUT(joinedtest::PacketText(server.Last(16, QStringLiteral("control")))
                                         == QStringLiteral("c:r:%1:not_supported").arg(marker)
                                     || (!strict && Sent() > before + 1),
                                 kLongWaitMs);
    }
    // Class-16 packets (text and whiteboard data) the program sent so far.
    int Sent() { return server.Count(16, QStringLiteral("control")); }

    Desktop desktop;
    ZB::calltest::DataServer server{QStringList()};
    std::unique_ptr<apitest::FakeApi> api;
    Program program{desktop, {}};
    int control = -1;
    QUuid own;

private:
    int m_markers = 0;
};

} // namespace

// Mallory grants the user the hand (which would open the microphone of a muted participant) and
// herself the whiteboard (which would open every other program's whiteboard, its viewer then
// answering her with its pointer). Neither changes anything; the same whiteboard grant from the
// server opens the viewer.
TEST_F(ProgramRights, AParticipantClaimingEveryRoleGivesNoRight)
{
    ASSERT_NO_FATAL_FAILURE(Join(QStringLiteral("1")));

    const int before = Sent();
    Deliver(GrantPacket(kMalloryCall, own, kHandCode));
    Deliver(GrantPacket(kMalloryCall, kMalloryCall, kWhiteboardCode));
    Settle();
    EXPECT_EQ(Sent() - before, 1) << "only the marker's answer goes out";
    QString log = program.Errors();
    EXPECT_FALSE(log.contains(QStringLiteral("Voice: Participant Un-Muted"))) << qPrintable(log.right(4000));

    // The whiteboard's viewer answers the presenter the server made.
    const int granted = Sent();
    ASSERT_TRUE(server.Command(QStringLiteral("GRANT %1 ZBWB 0 %2").arg(Hex(kMalloryCall)).arg(control)).startsWith(QLatin1String("OK")));
    QTRY_VERIFY_WITH_TIMEOUT(Sent() > granted, kLongWaitMs);

    TerminateAndExpectCleanExit(program);
}

// Mallory offers remote support in her own name; later the server gives the user the
// presentation. The user is asked the question of that grant, not whether Mallory may support
// them, and nobody is given control.
TEST_F(ProgramRights, ASupportOfferFromAParticipantLeavesThePresentationQuestionAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(Join(QStringLiteral("hold")));

    Deliver(joinedtest::TextPacket(kMalloryCall, own, QStringLiteral("c:remotesupport:") + kMalloryCall.toString()));
    Settle();
    ASSERT_TRUE(server.Command(QStringLiteral("GRANT %1 KMRP 0 %2").arg(Hex(own.toRfc4122())).arg(control)).startsWith(QLatin1String("OK")));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Test Dialog: Show desktop to everyone in session? -> held")))
        << qPrintable(program.Errors().right(4000));
    Settle();
    const QString log = program.Errors();
    EXPECT_FALSE(log.contains(QStringLiteral("remote support"))) << qPrintable(log.right(4000));
    EXPECT_EQ(server.Count(35, QStringLiteral("control")), 0) << "no right is given away";

    TerminateAndExpectCleanExit(program);
}
