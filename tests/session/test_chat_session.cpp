// Two conference clients with the real sharing library, joined through the data-server
// fixture, chat publicly, privately and to All Moderators; each side's chat dock files the
// lines as a receiver must. The glue between client, roster and dock is what the main window
// does with them.

#include "api/api_testsupport.h"
#include "chattestsupport.h"
#include "eventwork.h"
#include "session/zblistmodel.h"
#include "session/telarixclient.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <vector>

namespace {

constexpr int kWaitMs = 90000;

QString SessionReply(int port, const QString& clientGuid, const QString& alias)
{
    return QStringLiteral("<zorbeth><pin>123456789</pin><title>Plan</title><ipdns>data.invalid</ipdns>"
                          "<port>%1</port><guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid>"
                          "<clientGuid>%2</clientGuid><alias>%3</alias></zorbeth>")
        .arg(port)
        .arg(clientGuid, alias);
}

// One conference client with its roster and chat dock, wired as the main window wires them.
class Side : public IChatHost, public IRosterMainWindow
{
public:
    explicit Side(Orv* orv) : client(nullptr, orv, nullptr), access(&roster)
    {
        client.SetRoster(&access);
        roster.SetMainWindow(this);
        QObject::connect(&roster, &ParticipantListDockWidget::SignalParticipantEnter, &dock,
                         &ChatDockWidget::SlotParticipantEnter, Qt::DirectConnection);
        QObject::connect(&roster, &ParticipantListDockWidget::SignalParticipantLeave, &dock,
                         &ChatDockWidget::SlotParticipantLeave);
        QObject::connect(&roster, &ParticipantListDockWidget::SignalInit, &dock, &ChatDockWidget::SlotInit);
        dock.SetWidgets(this, &roster, &selector, &view, &input, &label, &send, &scroll);
        work.Watch(roster.Model());
        work.Watch(selector.model());
        work.Watch(view.document());
        QObject::connect(&client, &TelarixClient::SignalConnected, &roster, [this](const QString& call, bool) {
            roster.AddLocalParticipant(call, client.ownClientGuid(), client.activeSession().alias);
            dock.SetChatPermissions(true, true);
        });
        QObject::connect(&client, &TelarixClient::SignalParticipantEnter, &roster,
                         [this](const QString& call, const QString& clientGuid, ZB::ETerminalType type,
                                const QString& name) {
                             if (int(type) != eTerminalClient)
                                 return;
                             const Timed timed(this);
                             roster.SlotParticipantEnter(call, clientGuid, eTerminalClient, name);
                             SendMyStatus(call);
                         });
        QObject::connect(&client, &TelarixClient::SignalParticipantLeave, &roster,
                         [this](const QString& call) { roster.SlotParticipantLeave(call); });
        QObject::connect(&client, &TelarixClient::SignalChatReceived, &dock,
                         [this](const QString& call, const QString& text, bool priv) {
                             const Timed timed(this);
                             dock.ReceiveMessage(call, text, priv, false);
                             ++chatLines;
                         });
        QObject::connect(&client, &TelarixClient::SignalClientCommandReceived, &roster,
                         [this](const QString& call, const QString& text, bool) {
                             const Timed timed(this);
                             if (text.startsWith(QLatin1String("s:")))
                                 roster.ApplyStatusString(call, text.mid(2));
                             else if (text.startsWith(QLatin1String("c:moderator:")))
                                 client.ApplyModeratorCommand(call, text.endsWith(QLatin1String(":true")));
                             commandTexts << text;
                         });
    }

    // ---- IChatHost
    void SendChat(const QString& callGuid, const QString& text) override { client.SlotSendChat(callGuid, text); }
    void SendChatToModerators(const QString& text) override { roster.SendChatToModerators(text); }
    void SendChatToAll(const QString& text) override { roster.SendChatToEach(text); }
    void SendChatReply(const QString&, const QString&) override {}
    HRESULT ExecuteTextCommand(const QString&, const QString&, QString*) override { return E_FAIL; }
    HRESULT SetParticipantMute(CParticipant*, bool) override { return E_FAIL; }

    // ---- IRosterMainWindow
    void SendMyStatus(const QString& toCallGuid) override
    {
        QString status;
        if (SUCCEEDED(roster.BuildStatusString(&status)))
            client.SendStatus(toCallGuid, status);
    }
    void GetMicMute(bool* muted) override { *muted = true; }
    void SetMicMute(bool) override {}

    CParticipant* Entry(const QString& name)
    {
        CParticipant* p = nullptr;
        roster.FindByName(name, &p);
        return p;
    }
    QString History(const QString& name)
    {
        CParticipant* p = Entry(name);
        return p ? p->chatHistory : QString();
    }
    bool Say(const QString& target, const QString& text)
    {
        const int index = selector.findText(target);
        if (index < 0)
            return false;
        selector.setCurrentIndex(index);
        if (!QTest::qWaitFor([&] { return dock.CurrentTarget() == target; }, kWaitMs))
            return false;
        input.setPlainText(text);
        dock.SlotEnterPressed();
        return input.toPlainText().isEmpty();
    }

    // The work each session event costs the GUI (rows touched, characters laid out).
    struct Timed
    {
        explicit Timed(Side* side) : scope(&side->work) {}
        telarix::test::EventWork::Scope scope;
    };
    telarix::test::EventWork work;
    int chatLines = 0;
    QStringList commandTexts;

    TelarixClient client;
    SessionRosterAccess access;
    ParticipantListDockWidget roster{nullptr};
    ChatDockWidget dock{nullptr};
    QComboBox selector;
    ZbTextBrowser view;
    ZbTextEdit input;
    QLabel label;
    QPushButton send;
    QPushButton scroll;
};

// The data-server fixture's command port.
class ServerControl
{
public:
    bool Connect(telarix::test::PythonFixture& server)
    {
        QElapsedTimer timer;
        timer.start();
        while (!server.process().canReadLine() && timer.elapsed() < kWaitMs)
            server.process().waitForReadyRead(100);
        const QByteArray line = server.process().readLine().trimmed();
        if (!line.startsWith("CONTROL "))
            return false;
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(line.mid(8).toUInt()));
        return m_socket.waitForConnected(kWaitMs);
    }
    // Sends the commands in one go and reads one answer line per command.
    QStringList Commands(const QStringList& lines)
    {
        m_socket.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        QStringList answers;
        QElapsedTimer timer;
        timer.start();
        while (answers.size() < lines.size() && timer.elapsed() < kWaitMs) {
            if (!m_socket.canReadLine() && !m_socket.waitForReadyRead(100))
                continue;
            while (m_socket.canReadLine())
                answers << QString::fromUtf8(m_socket.readLine()).trimmed();
        }
        return answers;
    }

private:
    QTcpSocket m_socket;
};

QString Hex(const QString& guid)
{
    return QString::fromLatin1(QUuid::fromString(guid).toRfc4122().toHex());
}

QString Guid(int n)
{
    return QStringLiteral("{5a000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}


// The data-server fixture and the web service, and two clients joined through them in turn;
// the server's command port is open once Join succeeded.
class TwoClients
{
public:
    TwoClients(const QString& first, const QString& second, bool privMix = false)
        : m_names{first, second}, m_privMix(privMix)
    {
    }

    bool Join()
    {
        if (m_privMix)
            SettingsSetValue(QStringLiteral("pref_privChatMix"), true);
        if (!server.start(kWaitMs) || !control.Connect(server))
            return false;
        const QJsonArray replies{
            QJsonObject{{"status", 200},
                        {"body", SessionReply(server.port(), QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"),
                                              m_names[0])}},
            QJsonObject{{"status", 200},
                        {"body", SessionReply(server.port(), QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"),
                                              m_names[1])}}};
        SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
        api = std::make_unique<apitest::FakeApi>(QJsonObject{{QStringLiteral("getSessionGuidFromPin"), replies}});
        if (!api->started())
            return false;
        orv = std::make_unique<Orv>();
        orv->SetWebServerUrl(api->url());
        orv->SetLoginGuid(apitest::kLoginGuid);
        for (auto* side : {&first, &second}) {
            *side = std::make_unique<Side>(orv.get());
            QSignalSpy up(&(*side)->client, &TelarixClient::SignalConnected);
            if ((*side)->client.SlotCallNow(QStringLiteral("123456789"), false) < 0 || !QTest::qWaitFor([&] { return up.size() == 1; }, kWaitMs))
                return false;
        }
        return true;
    }

    ~TwoClients()
    {
        if (!first || !second)
            return;
        second->client.SlotHangUp();
        first->client.SlotHangUp();
        (void)QTest::qWaitFor([this] { return !first->client.connected() && !second->client.connected(); }, kWaitMs);
    }

    apitest::ApiEnvironment env;
    telarix::test::PythonFixture server{QStringLiteral("data_server.py"), {QStringLiteral("--announce")}};
    ServerControl control;
    std::unique_ptr<apitest::FakeApi> api;
    std::unique_ptr<Orv> orv;
    std::unique_ptr<Side> first;
    std::unique_ptr<Side> second;

private:
    QString m_names[2];
    bool m_privMix;
};

} // namespace

TEST(ChatSession, TwoClientsExchangePublicPrivateAndModeratorLines)
{
    TwoClients session(QStringLiteral("Ada"), QStringLiteral("Bob"), true);
    ASSERT_TRUE(session.Join()) << session.server.errorString().toStdString();
    Side& ada = *session.first;
    Side& bob = *session.second;

    // Each sees the other; Bob becomes a moderator, which his status string tells Ada.
    QTRY_VERIFY_WITH_TIMEOUT(ada.Entry(QStringLiteral("Bob")) && bob.Entry(QStringLiteral("Ada")), kWaitMs);
    bob.roster.SetParticipantFlag(bob.roster.OwnParticipant(), eFlagModerator, true);
    QTRY_VERIFY_WITH_TIMEOUT(ada.Entry(QStringLiteral("Bob"))->moderator, kWaitMs);

    // Public: Bob files it into Public Chat as Ada's public line.
    ASSERT_TRUE(ada.Say(QStringLiteral("Public Chat"), QStringLiteral("hello all")));
    QTRY_VERIFY_WITH_TIMEOUT(bob.History(QStringLiteral("Public Chat")).contains(QStringLiteral("<strong>Ada</strong>: hello all")),
                             kWaitMs);
    EXPECT_FALSE(bob.History(QStringLiteral("Ada")).contains(QStringLiteral("hello all")));

    // Private from a moderator: in Ada's conversation with Bob, in All Moderators, and mixed
    // into Public Chat in italics.
    ASSERT_TRUE(bob.Say(QStringLiteral("Ada"), QStringLiteral("psst")));
    QTRY_VERIFY_WITH_TIMEOUT(ada.History(QStringLiteral("Bob")).contains(QStringLiteral("<i><strong>Bob</strong></i>: psst")),
                             kWaitMs);
    EXPECT_TRUE(ada.History(QStringLiteral("All Moderators")).contains(QStringLiteral("psst")));
    EXPECT_TRUE(ada.History(QStringLiteral("Public Chat")).contains(QStringLiteral("<i><strong>Bob</strong></i>: psst")));
    EXPECT_FALSE(bob.History(QStringLiteral("Public Chat")).contains(QStringLiteral("<i><strong>Bob</strong></i>: psst")));

    // To All Moderators: Bob gets it privately from Ada.
    ASSERT_TRUE(ada.Say(QStringLiteral("All Moderators"), QStringLiteral("mods only")));
    QTRY_VERIFY_WITH_TIMEOUT(bob.History(QStringLiteral("Ada")).contains(QStringLiteral("<i><strong>Ada</strong></i>: mods only")),
                             kWaitMs);
    EXPECT_TRUE(ada.History(QStringLiteral("All Moderators")).contains(QStringLiteral("<i><strong>Ada</strong></i>: mods only")));
    EXPECT_TRUE(ada.History(QStringLiteral("Bob")).contains(QStringLiteral("mods only")));

}

// A data server that relays whatever anybody sends, and forges enters of its own: thousands of
// enters with one name, enters with other records' ids, status strings claiming roles, and long
// chat lines full of emoticons. Each event touches a bounded number of rows of the roster and
// the selector and lays out no more than its own line, however many came before (the time that
// takes is bench_chatflood's to measure), the roster keeps at most kMaxRosterRows entries besides
// the own one, Public Chat keeps at most 256 Ki characters, and every record stays where it
// belongs.
TEST(ChatSession, AHostileDataServerLeavesTheGuiResponsiveAndTheRecordsInPlace)
{
    TwoClients session(QStringLiteral("Ada"), QStringLiteral("Mallory"));
    ASSERT_TRUE(session.Join()) << session.server.errorString().toStdString();
    Side& ada = *session.first;
    Side& mallory = *session.second;
    ServerControl& control = session.control;
    QTRY_VERIFY_WITH_TIMEOUT(ada.Entry(QStringLiteral("Mallory")), kWaitMs);
    CParticipant* own = ada.roster.OwnParticipant();
    CParticipant* pub = ada.Entry(QStringLiteral("Public Chat"));
    CParticipant* mods = ada.Entry(QStringLiteral("All Moderators"));
    CParticipant* mal = ada.Entry(QStringLiteral("Mallory"));
    ASSERT_TRUE(own && pub && mods && mal);
    const QString adaCall = ada.client.ownCallGuid();
    const QString malloryCall = GuidText(mal->callGuid);

    // Mallory says she is moderator and host, then makes Ada moderator: only the web service
    // confers that role.
    // Ada may see Mallory enter before Mallory's side can send on the call: the status is sent
    // again until it shows (it says the same each time).
    for (int attempt = 0; attempt < 10 && !mal->moderator; ++attempt) {
        mallory.client.SendStatus(adaCall, QStringLiteral("0000101"));
        QTest::qWaitFor([&] { return bool(mal->moderator); }, 3000);
    }
    EXPECT_TRUE(mal->moderator) << "shown as she says";
    mallory.client.SendClientCommand(adaCall, QStringLiteral("moderator"), QStringLiteral("true"));
    QTRY_VERIFY_WITH_TIMEOUT(ada.commandTexts.contains(QStringLiteral("c:moderator:true")), kWaitMs);
    EXPECT_FALSE(ada.client.isModerator());
    EXPECT_FALSE(own->moderator);

    // Forged enters: the groups', Ada's own and Mallory's ids under other names, then a flood
    // with one name.
    const int floods = ParticipantListDockWidget::kMaxRosterRows + 200;
    QStringList forged = {
        QStringLiteral("PINFO %1 %1 1 %2").arg(Hex(kPublicChatGuid), QString::fromLatin1(QByteArray("Eve").toHex())),
        QStringLiteral("PINFO %1 %2 1 %3").arg(Hex(Guid(1)), Hex(kAllModeratorsGuid), QString::fromLatin1(QByteArray("Eve").toHex())),
        QStringLiteral("PINFO %1 %2 1 %3").arg(Hex(adaCall), Hex(Guid(2)), QString::fromLatin1(QByteArray("Eve").toHex())),
        QStringLiteral("PINFO %1 %2 1 %3").arg(Hex(Guid(3)), Hex(ada.client.ownClientGuid()), QString::fromLatin1(QByteArray("Eve").toHex())),
    };
    for (int i = 10; i < 10 + floods; ++i)
        forged << QStringLiteral("PINFO %1 %2 1 %3").arg(Hex(Guid(i)), Hex(Guid(100000 + i)), QString::fromLatin1(QByteArray("Spam").toHex()));
    const QStringList answers = control.Commands(forged);
    ASSERT_EQ(forged.size(), answers.size());
    QTRY_VERIFY_WITH_TIMEOUT(ada.Entry(QStringLiteral("Spam (1)")) && ada.Entry(QStringLiteral("Spam")), kWaitMs);
    int rows = 0;
    QTRY_VERIFY_WITH_TIMEOUT((ada.roster.GetCount(&rows), rows >= ParticipantListDockWidget::kMaxRosterRows), kWaitMs);

    // Long lines full of emoticons.
    const QString line = QString(QStringLiteral(":) <b>x</b> ")).repeated(60);
    const int linesBefore = ada.chatLines;
    for (int i = 0; i < 200; ++i)
        mallory.client.SlotSendChat(QString(), line);
    QTRY_COMPARE_WITH_TIMEOUT(ada.chatLines, linesBefore + 200, kWaitMs);

    const telarix::test::Work worst = ada.work.Worst();
    EXPECT_GE(ada.work.Events(), ParticipantListDockWidget::kMaxRosterRows + 200);
    EXPECT_LE(worst.rowsInserted, 2) << worst;
    EXPECT_LE(worst.rowsRemoved, 2) << worst;
    EXPECT_LE(worst.rowsChanged, 8) << worst;
    EXPECT_LE(worst.resets, telarix::test::kRowLayoutChanges) << worst;
    EXPECT_LE(worst.charsAdded, int(line.size()) + 200) << worst;
    EXPECT_LE(worst.charsRemoved, int(line.size()) + 200) << worst;
    ada.roster.GetCount(&rows);
    EXPECT_LE(rows, ParticipantListDockWidget::kMaxRosterRows + 1);
    EXPECT_LE(pub->chatHistory.size(), 256 * 1024);
    EXPECT_EQ(QStringLiteral("Public Chat"), pub->displayName);
    EXPECT_EQ(kPublicChatGuid, GuidText(pub->callGuid));
    EXPECT_EQ(QStringLiteral("All Moderators"), mods->displayName);
    EXPECT_EQ(own, ada.roster.OwnParticipant());
    EXPECT_EQ(adaCall, GuidText(own->callGuid));
    EXPECT_EQ(QStringLiteral("Ada"), own->displayName);
    EXPECT_EQ(malloryCall, GuidText(mal->callGuid));
}
