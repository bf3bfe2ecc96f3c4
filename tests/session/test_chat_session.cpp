// Two conference clients with the real sharing library, joined through the data-server
// fixture, chat publicly, privately and to All Moderators; each side's chat dock files the
// lines as a receiver must. The glue between client, roster and dock is what the main window
// does with them.

#include "api/api_testsupport.h"
#include "chattestsupport.h"
#include "session/telarixclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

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
        QObject::connect(&client, &TelarixClient::SignalConnected, &roster, [this](const QString& call, bool) {
            roster.AddLocalParticipant(call, client.ownClientGuid(), client.activeSession().alias);
            dock.SetChatPermissions(true, true);
        });
        QObject::connect(&client, &TelarixClient::SignalParticipantEnter, &roster,
                         [this](const QString& call, const QString& clientGuid, ZB::ETerminalType type,
                                const QString& name) {
                             if (int(type) != eTerminalClient)
                                 return;
                             roster.SlotParticipantEnter(call, clientGuid, eTerminalClient, name);
                             SendMyStatus(call);
                         });
        QObject::connect(&client, &TelarixClient::SignalParticipantLeave, &roster,
                         [this](const QString& call) { roster.SlotParticipantLeave(call); });
        QObject::connect(&client, &TelarixClient::SignalChatReceived, &dock,
                         [this](const QString& call, const QString& text, bool priv) {
                             dock.ReceiveMessage(call, text, priv, false);
                         });
        QObject::connect(&client, &TelarixClient::SignalClientCommandReceived, &roster,
                         [this](const QString& call, const QString& text, bool) {
                             if (text.startsWith(QLatin1String("s:")))
                                 roster.ApplyStatusString(call, text.mid(2));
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

} // namespace

TEST(ChatSession, TwoClientsExchangePublicPrivateAndModeratorLines)
{
    apitest::ApiEnvironment env;
    SettingsSetValue(QStringLiteral("pref_privChatMix"), true);
    telarix::test::PythonFixture server(QStringLiteral("data_server.py"), {QStringLiteral("--announce")});
    ASSERT_TRUE(server.start(kWaitMs)) << server.errorString().toStdString();
    const QJsonArray replies{
        QJsonObject{{"status", 200},
                    {"body", SessionReply(server.port(), QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"),
                                          QStringLiteral("Ada"))}},
        QJsonObject{{"status", 200},
                    {"body", SessionReply(server.port(), QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"),
                                          QStringLiteral("Bob"))}}};
    SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
    apitest::FakeApi api(QJsonObject{{QStringLiteral("getSessionGuidFromPin"), replies}});
    ASSERT_TRUE(api.started());
    Orv orv;
    orv.SetWebServerUrl(api.url());
    orv.SetLoginGuid(apitest::kLoginGuid);

    Side ada(&orv);
    QSignalSpy adaUp(&ada.client, &TelarixClient::SignalConnected);
    ASSERT_GE(ada.client.SlotCallNow(QStringLiteral("123456789"), false), 0);
    QTRY_COMPARE_WITH_TIMEOUT(adaUp.size(), 1, kWaitMs);
    Side bob(&orv);
    QSignalSpy bobUp(&bob.client, &TelarixClient::SignalConnected);
    ASSERT_GE(bob.client.SlotCallNow(QStringLiteral("123456789"), false), 0);
    QTRY_COMPARE_WITH_TIMEOUT(bobUp.size(), 1, kWaitMs);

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

    bob.client.SlotHangUp();
    ada.client.SlotHangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!ada.client.connected() && !bob.client.connected(), kWaitMs);
}
