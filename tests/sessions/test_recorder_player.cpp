// The recorder dialog driving a player participant over a real session: two clients with the
// sharing library joined through the data-server fixture, one of them announced to the other as
// the session's player. The player logs the recorder commands it receives and answers the
// duration request.

#include "recorder_testsupport.h"

#include "foundation/settings.h"
#include "foundation/utils.h"
#include "session/telarixclient.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTcpSocket>
#include <QUuid>

using namespace apitest;

namespace {

QString SessionReply(int port, const QString& clientGuid, const QString& alias)
{
    return QStringLiteral("<zorbeth><pin>123456789</pin><title>Plan</title><ipdns>data.invalid</ipdns>"
                          "<port>%1</port><guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid>"
                          "<clientGuid>%2</clientGuid><alias>%3</alias></zorbeth>")
        .arg(port)
        .arg(clientGuid, alias);
}

QString Hex(const QString& guid)
{
    return QString::fromLatin1(QUuid::fromString(guid).toRfc4122().toHex());
}

// One command line to the fixture's command port, one answer line back.
QString Command(QTcpSocket& socket, const QString& line)
{
    socket.write((line + QLatin1Char('\n')).toUtf8());
    QElapsedTimer timer;
    timer.start();
    while (!socket.canReadLine() && timer.elapsed() < kWaitMs)
        socket.waitForReadyRead(100);
    return QString::fromUtf8(socket.readLine()).trimmed();
}

// The dialog's view of the call: the listening client itself.
class ClientSession : public rectest::FakeSession
{
public:
    explicit ClientSession(TelarixClient& client) : m_client(client) {}
    bool InCall() const override { return m_client.connected(); }
    CActiveSession ActiveSession() const override { return m_client.activeSession(); }
    QString AccessCode() const override { return m_client.accessCode(); }
    HRESULT PlayRecording(bool b) override { return m_client.PlayRecording(b); }
    HRESULT PausePlayback(bool b) override { return m_client.PausePlayback(b); }
    HRESULT StepPlayback(bool b) override { return m_client.StepPlayback(b); }
    HRESULT JumpTo(int s) override { return m_client.JumpTo(s); }
    HRESULT RequestDuration() override { return m_client.RequestDuration(); }
    HRESULT PlayChat(bool b) override { return m_client.PlayChat(b); }

private:
    TelarixClient& m_client;
};

} // namespace

TEST(RecorderPlayer, ThePlayerAnswersTheDurationAndReceivesTheRecorderCommands)
{
    ApiEnvironment env;
    telarix::test::PythonFixture server{QStringLiteral("data_server.py"), {}};
    ASSERT_TRUE(server.start(kWaitMs));
    QTcpSocket control;
    {
        QElapsedTimer timer;
        timer.start();
        while (!server.process().canReadLine() && timer.elapsed() < kWaitMs)
            server.process().waitForReadyRead(100);
        const QByteArray line = server.process().readLine().trimmed();
        ASSERT_TRUE(line.startsWith("CONTROL ")) << line.constData();
        control.connectToHost(QStringLiteral("127.0.0.1"), quint16(line.mid(8).toUInt()));
        ASSERT_TRUE(control.waitForConnected(kWaitMs));
    }
    SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
    FakeApi api(QJsonObject{
        {QStringLiteral("getSessionGuidFromPin"),
         QJsonArray{Body(SessionReply(server.port(), QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"),
                                      QStringLiteral("Me"))),
                    Body(SessionReply(server.port(), QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"),
                                      QStringLiteral("Player")))}}});
    ASSERT_TRUE(api.started());
    auto orv = MakeOrv(api.url());
    TelarixClient me(nullptr, orv.get(), nullptr);
    TelarixClient player(nullptr, orv.get(), nullptr);
    for (TelarixClient* client : {&me, &player}) {
        QSignalSpy up(client, &TelarixClient::SignalConnected);
        ASSERT_GE(client->SlotCallNow(QStringLiteral("123456789"), false), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return up.size() == 1; }, kWaitMs));
    }

    // The player logs what it is told and answers the duration request.
    QStringList received;
    QObject::connect(&player, &TelarixClient::SignalClientCommandReceived, &player,
                     [&](const QString& from, const QString& text, bool) {
                         received << text;
                         if (text == QLatin1String("recorder:getduration"))
                             player.SlotSendCommand(from, QStringLiteral("recorder:duration:600"));
                     });

    ClientSession session(me);
    DialogRecord dialog(nullptr, orv.get(), &session);
    dialog.SlotOrvAccountInfo(rectest::HostAccount());
    dialog.SlotTLConnected(QString(), false);

    // Durations are taken from the player only, as the main window takes them.
    QString playerCall;
    QObject::connect(&me, &TelarixClient::SignalParticipantEnter, &me,
                     [&](const QString& call, const QString&, ZB::ETerminalType type, const QString&) {
                         if (int(type) == 3)
                             playerCall = call;
                     });
    QObject::connect(&me, &TelarixClient::SignalClientCommandReceived, &me,
                     [&](const QString& from, const QString& text, bool) {
                         qint64 seconds = 0;
                         if (recordings::AcceptDurationCommand(from, text, playerCall, QString(), seconds))
                             dialog.SetPlaybackDuration(seconds);
                     });

    // The server announces the second client to the first as the session's player.
    const QString conns = Command(control, QStringLiteral("CONNS"));
    QString myConn;
    for (const QString& entry : conns.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() >= 3 && parts[1] == QLatin1String("control") && parts[2] == Hex(me.ownCallGuid()))
            myConn = parts[0];
    }
    ASSERT_FALSE(myConn.isEmpty()) << conns.toStdString();
    EXPECT_TRUE(Command(control, QStringLiteral("PINFO %1 %2 3 %3 %4")
                                     .arg(Hex(player.ownCallGuid()), Hex(player.ownClientGuid()),
                                          QString::fromLatin1(QByteArray("Player").toHex()), myConn))
                    .startsWith(QLatin1String("OK")));
    QTRY_VERIFY_WITH_TIMEOUT(!playerCall.isEmpty(), kWaitMs);

    // The player joins: the dialog asks for the duration and the player's answer sizes the slider.
    dialog.SlotPlayStartConfirmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Slider()->maximum(), 600, kWaitMs);
    EXPECT_EQ(received.value(0), QStringLiteral("recorder:getduration"));
    dialog.SlotPlayTimer();
    EXPECT_EQ(dialog.PlayStatus(), QStringLiteral("Playing: %1 - %2").arg(FormatDuration(1), FormatDuration(600)));

    // Step Back sends the jump-back command.
    dialog.StepBackButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(received.contains(QStringLiteral("recorder:jumpback")), kWaitMs);

    me.SlotHangUp();
    player.SlotHangUp();
    (void)QTest::qWaitFor([&] { return !me.connected() && !player.connected(); }, kWaitMs);
}
