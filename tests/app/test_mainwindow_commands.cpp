// The main window's text commands end to end: the window joins the data-server fixture with the
// real sharing library, the fixture announces a second participant ("Bob") and forges chat
// lines, client commands and server commands in Bob's name or the server's; what the window
// does and what it sends back on the wire is checked per row, by Bob's role.

#include "api/api_testsupport.h"
#include "app_testsupport.h"
#include "mainwindow_fakes.h"
#include "test_mainwindow_support.h"
#include "app/kn4.h"
#include "app/phoneport.h"
#include "core/test_call_support.h"
#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "foundation/zbtypes.h"
#include "program_support.h"
#include "session/participant.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include "foundation/zbbuttons.h"
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>

namespace {

constexpr int kWaitMs = 20000;
const QUuid kBobCall = QUuid::fromString(QStringLiteral("{b0b00000-0000-4000-8000-000000000001}"));
const QUuid kBobClient = QUuid::fromString(QStringLiteral("{b0b00000-0000-4000-8000-000000000002}"));

// A text packet (routing tag "TAHC") as the session carries chat and commands: a null sender is
// the server; to a target it is private.
QByteArray TextPacket(const QUuid& from, const QUuid& to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray body;
    if (!to.isNull())
        body += to.toRfc4122();
    body += "TAHC";
    char len[2];
    qToBigEndian<quint16>(quint16(bytes.size()), len);
    body += QByteArray(len, 2) + bytes;
    QByteArray head("\x42\x5a", 2);
    head += char(16);
    head += char(14 | (to.isNull() ? 0 : 1));
    char total[2];
    qToBigEndian<quint16>(quint16(22 + body.size()), total);
    head += QByteArray(total, 2);
    head += from.toRfc4122();
    return head + body;
}

// The text of a text packet the window sent, and its target.
QString PacketText(const QByteArray& packet, QUuid* target = nullptr)
{
    if (packet.size() < 28)
        return QString();
    int at = 22;
    if (packet[3] & 1) {
        if (target)
            *target = QUuid::fromRfc4122(QByteArrayView(packet.constData() + 22, 16));
        at += 16;
    }
    if (packet.mid(at, 4) != "TAHC")
        return QString();
    const int len = qFromBigEndian<quint16>(packet.constData() + at + 4);
    return QString::fromUtf8(packet.mid(at + 6, len));
}

// The window joined to the fixture, with Bob announced to it.
class JoinedWindow
{
public:
    explicit JoinedWindow(bool moderator)
    {
        RegisterSignalTypes();
        Options::Set(QString());
        SettingsSetValue(QStringLiteral("file__skin"), QStringLiteral("kn"));
        skin = std::make_unique<Skin>();
        m_moderator = moderator;
        // A phone that refuses every call and starts with the microphone open.
        phone.serverAddress.clear();
        phone.muted = false;
    }
    ~JoinedWindow()
    {
        if (window)
            window->HangUpCall(-1);
        window.reset();
        engine.quit();
        engine.wait();
        ZbConnection::CloseAllConnections();
    }

    bool Join()
    {
        if (!server.Start())
            return false;
        QString reply = programtest::SessionReply(server.Port());
        if (m_moderator)
            reply.replace(QStringLiteral("</zorbeth>"), QStringLiteral("<host>true</host><mod>true</mod></zorbeth>"));
        api = std::make_unique<apitest::FakeApi>(programtest::PinLookupReplies(reply));
        if (!api->started())
            return false;
        SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
        orv.SetWebServerUrl(api->url());
        orv.SetLoginGuid(apitest::kLoginGuid);
        window = std::make_unique<kn4>(nullptr);
        if (!InitializeAndSettle(*window, engine, kWaitMs))
            return false;
        window->SetPhone(&phone);
        window->SetAccountInfoReceived(true);
        window->Form().editNumber->setText(QStringLiteral("123456789"));
        window->on_editNumber_returnPressed();
        if (!QTest::qWaitFor([this] { return window->DataConnected(); }, kWaitMs))
            return false;
        const std::vector<int> controls = server.Connections(QStringLiteral("control"));
        if (controls.size() != 1)
            return false;
        m_control = controls.front();
        // Bob joins: a conference client of his own call.
        const QString answer = server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                                  .arg(Hex(kBobCall), Hex(kBobClient),
                                                       QString::fromLatin1(QByteArray("Bob").toHex()))
                                                  .arg(m_control));
        if (!answer.startsWith(QLatin1String("OK")))
            return false;
        return QTest::qWaitFor([this] { return Bob() != nullptr; }, kWaitMs);
    }

    CParticipant* Bob()
    {
        CParticipant* p = nullptr;
        window->Form().dockParticipants->FindByCall(kBobCall.toString(), &p);
        return p;
    }
    CParticipant* Own() { return window->Form().dockParticipants->OwnParticipant(); }

    // Sends the packet to the window as it stands.
    void Deliver(const QUuid& from, const QUuid& to, const QString& text)
    {
        const QString answer = server.Command(
            QStringLiteral("RAW %1 %2").arg(m_control).arg(QString::fromLatin1(TextPacket(from, to, text).toHex())));
        EXPECT_TRUE(answer.startsWith(QLatin1String("OK"))) << answer.toStdString();
    }
    int SentTexts() { return server.Count(16, QStringLiteral("control")); }
    QString LastSentText(QUuid* target)
    {
        return PacketText(server.Last(16, QStringLiteral("control")), target);
    }

    static QString Hex(const QUuid& id) { return QString::fromLatin1(id.toRfc4122().toHex()); }

    apitest::ApiEnvironment env;
    std::unique_ptr<Skin> skin;
    ZB::calltest::DataServer server{{QStringLiteral("--connect"), QStringLiteral("0")}};
    std::unique_ptr<apitest::FakeApi> api;
    Orv orv;
    ZbStateEngine engine;
    FakePhone phone;
    std::unique_ptr<kn4> window;

private:
    bool m_moderator = false;
    int m_control = -1;
};

QStringList Boxes(telarix::test::LogCapture& log, int& seen)
{
    return telarix::test::DialogTextsSince(log, seen);
}

struct CommandRow
{
    const char* name;
    enum Role { Guest, Moderator, Server } role;
    bool isPrivate;
    const char* text;      // as it travels: chat lines begin with a space
    const char* reply;     // what the window sends back (prefix), "" nothing
    const char* setting;   // a setting key the row may change, "" none
    const char* value;     // its value afterwards
    int micMuted;          // -1 not looked at; else the phone's microphone afterwards
};

} // namespace

TEST(MainWindowCommands, CommandStringsBySenderRoleGiveTheirEffectAndReply)
{
    JoinedWindow session(false);
    ASSERT_TRUE(session.Join());
    kn4& w = *session.window;
    telarix::test::LogCapture log(LogMinimum);
    int seen = 0;
    SettingsSetText(QStringLiteral("custom_voipServerAddress"), QStringLiteral("voip.example"));
    SettingsSetValue(QStringLiteral("custom_debug"), false);

    const CommandRow rows[] = {
        // Chat debug commands: read-only words answer a moderator privately; nobody else hears.
        {"version from a moderator", CommandRow::Moderator, true, " ##dbg version", " KN", "", "", -1},
        {"version asked in any case", CommandRow::Moderator, false, " ###DBG Stats extra", " KN", "", "", -1},
        {"version from a guest", CommandRow::Guest, true, " ##dbg version", "", "", "", -1},
        {"settings word from a moderator", CommandRow::Moderator, true, " ##dbg customvoipip evil.example", "",
         "custom_voipServerAddress", "voip.example", -1},
        {"debug switch from a moderator", CommandRow::Moderator, true, " ##dbg debug on", "", "custom_debug", "false", -1},
        {"microphone from a moderator's chat", CommandRow::Moderator, true, " ##dbg mute", "", "", "", 0},
        {"swallowed ## line", CommandRow::Moderator, false, " ##dbgversion", "", "", "", -1},
        // The server's "cmd:" runs every word, and answers nobody.
        {"server sets the VoIP address", CommandRow::Server, true, "cmd: customvoipip 10.0.0.7", "",
         "custom_voipServerAddress", "10.0.0.7", -1},
        {"server switches debugging on", CommandRow::Server, false, "cmd:debug on", "", "custom_debug", "true", -1},
        {"server: ON is not on", CommandRow::Server, false, "cmd:debug ON", "", "custom_debug", "false", -1},
        // Client key commands.
        {"version key from a guest", CommandRow::Guest, true, "c:version", "c:r:version:KN", "", "", -1},
        {"unknown key", CommandRow::Guest, true, "C:frobnicate:1", "c:r:frobnicate:not_supported", "", "", -1},
        {"a reply is ignored", CommandRow::Guest, true, "c:r:version:x", "", "", "", -1},
        {"mute ordered by a guest", CommandRow::Guest, true, "c:mute:1", "", "", "", 0},
        {"mute ordered by a moderator", CommandRow::Moderator, true, "c:mute:1", "", "", "", 1},
        {"moderator right from a participant", CommandRow::Moderator, true, "c:moderator:true", "", "", "", -1},
    };
    int markers = 0;
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Bob tells his role in his status string: flag 4 moderator (with 13, may moderate).
        CParticipant* bob = session.Bob();
        ASSERT_NE(bob, nullptr);
        session.Deliver(kBobCall, QUuid(),
                        row.role == CommandRow::Moderator ? QStringLiteral("s:0100100000000100")
                                                          : QStringLiteral("s:0100000000000000"));
        QTRY_COMPARE_WITH_TIMEOUT(bob->Flag(eFlagModerator), row.role == CommandRow::Moderator, kWaitMs);
        session.phone.muted = false;

        const int sentBefore = session.SentTexts();
        const QUuid from = row.role == CommandRow::Server ? QUuid() : kBobCall;
        const QUuid to = row.isPrivate ? QUuid::fromString(w.CallGuid()) : QUuid();
        session.Deliver(from, to, QString::fromUtf8(row.text));
        if (*row.reply) {
            QTRY_VERIFY_WITH_TIMEOUT(session.SentTexts() > sentBefore, kWaitMs);
            QUuid target;
            const QString reply = session.LastSentText(&target);
            EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.reply))) << reply.toStdString();
            EXPECT_EQ(target, kBobCall) << "answers go to the asker alone";
        } else {
            // A marker after the row: once its answer is back, the row was handled.
            const QString marker = QStringLiteral("marker%1").arg(++markers);
            session.Deliver(kBobCall, QUuid::fromString(w.CallGuid()), QStringLiteral("c:") + marker);
            QTRY_COMPARE_WITH_TIMEOUT(session.LastSentText(nullptr), QStringLiteral("c:r:%1:not_supported").arg(marker),
                                      kWaitMs);
            EXPECT_EQ(session.SentTexts() - sentBefore, 1) << "nothing goes back";
        }
        if (*row.setting)
            EXPECT_EQ(SettingsGetValue(QString::fromLatin1(row.setting), QVariant(), false).toString(), QString::fromLatin1(row.value));
        if (row.micMuted >= 0)
            EXPECT_EQ(session.phone.muted, row.micMuted == 1);
        EXPECT_FALSE(w.IsModerator()) << "no participant makes the user moderator";
        Boxes(log, seen);
    }

    // Uploads the server asks for wait for the user; "No" sends nothing.
    Boxes(log, seen);
    PushDialogTestAnswer(QMessageBox::No);
    session.Deliver(QUuid(), QUuid(), QStringLiteral("cmd:uploadlogs"));
    QStringList boxes;
    QTRY_VERIFY_WITH_TIMEOUT((boxes += Boxes(log, seen)).size() == 1, kWaitMs);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("log file"))) << boxes.first().toStdString();

    // A support offer changes nothing but the remembered supporter until the user accepts.
    session.Deliver(kBobCall, QUuid::fromString(w.CallGuid()),
                    QStringLiteral("c:remotesupport:") + kBobCall.toString());
    QTRY_COMPARE_WITH_TIMEOUT(QUuid::fromString(w.SupportRequester()), kBobCall, kWaitMs);

    // The voice bridge's roster record makes a row of its own.
    session.Deliver(QUuid(), QUuid(), QStringLiteral("enter:\ncname:Ann\ncid:42\nchan:7\nmute:true"));
    CParticipant* ann = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(SUCCEEDED(w.Form().dockParticipants->FindByChannel(QStringLiteral("7"), &ann)) && ann,
                             kWaitMs);
    EXPECT_EQ(ann->callerId, QStringLiteral("42"));
    EXPECT_FALSE(ann->Flag(eFlagInData));
    EXPECT_TRUE(ann->Flag(eFlagOnVoice));
    EXPECT_TRUE(ann->Flag(eFlagMuted));

    // Mute-all from the server: the user, no moderator, is muted.
    session.phone.muted = false;
    session.Deliver(QUuid(), QUuid(), QStringLiteral("muteall:\nb:true\nmod:false"));
    QTRY_VERIFY_WITH_TIMEOUT(session.phone.muted, kWaitMs);
}

namespace {

// Picks the entry of the next pop-up menu once it is open.
void ChooseInNextMenu(const QString& text)
{
    QTimer::singleShot(0, [text] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr, kWaitMs);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                menu->setActiveAction(action);
                action->trigger();
            }
        }
        menu->close();
    });
}

ZbPushButton* Button(kn4& w, const QStringList& texts)
{
    for (ZbPushButton* b : w.ActionButtons()) {
        if (texts.contains(b->text()))
            return b;
    }
    return nullptr;
}

} // namespace

TEST(MainWindowCommands, ModeratorButtonsAndMenusReachTheWebServiceWithTheirParameters)
{
    JoinedWindow session(true);
    ASSERT_TRUE(session.Join());
    kn4& w = *session.window;
    QTRY_VERIFY_WITH_TIMEOUT(w.IsModerator(), kWaitMs);
    auto query = [&](const char* command) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                found = session.api->queries().filter(QRegularExpression(QStringLiteral("[?&]?\\b%1\\b").arg(QLatin1String(command)))).value(0);
                return !found.isEmpty();
            },
            kWaitMs);
        return found;
    };

    // Muting Bob from the participant list goes to the web service for his voice channel and
    // orders Bob's client.
    CParticipant* bob = session.Bob();
    ASSERT_NE(bob, nullptr);
    session.Deliver(QUuid(), QUuid(),
                    QStringLiteral("enter:\ncname:Bob\ncid:43\nchan:9\nguid:%1").arg(kBobClient.toString()));
    QTRY_COMPARE_WITH_TIMEOUT(bob->channel, QStringLiteral("9"), kWaitMs);
    session.Deliver(kBobCall, QUuid(), QStringLiteral("s:1100000000000000"));
    QTRY_VERIFY_WITH_TIMEOUT(bob->Flag(eFlagInData), kWaitMs);
    const int sentBefore = session.SentTexts();
    EXPECT_TRUE(SUCCEEDED(w.SetParticipantMute(bob, true)));
    const QString mute = query("mute");
    EXPECT_TRUE(mute.endsWith(QStringLiteral("&guid=9&session=%7B0f8fad5b-d9cb-469f-a165-70867728950e%7D&b=1")))
        << qPrintable(mute);
    EXPECT_TRUE(bob->Flag(eFlagMuted));
    QTRY_VERIFY_WITH_TIMEOUT(session.SentTexts() > sentBefore, kWaitMs);
    QUuid target;
    EXPECT_EQ(session.LastSentText(&target), QStringLiteral("c:mute:1"));
    EXPECT_EQ(target, kBobCall);

    // Mute Everyone from the mute button's menu: moderators keep their voice.
    ZbPushButton* muteButton = Button(w, {QStringLiteral("Mute My &Mic"), QStringLiteral("Unmute My &Mic")});
    ASSERT_NE(muteButton, nullptr);
    ChooseInNextMenu(QStringLiteral("Mute E&veryone"));
    Q_EMIT muteButton->SignalMenuSelected(muteButton, QPoint(10, 10));
    const QString muteAll = query("muteAll");
    EXPECT_TRUE(muteAll.endsWith(QStringLiteral("&session=123456789&b=1&moderators=0&exclude="))) << qPrintable(muteAll);

    // Lock asks first; the server's "lock" turns the same action into unlock, without a question.
    ZbPushButton* lockButton = Button(w, {QStringLiteral("&Lock Session")});
    ASSERT_NE(lockButton, nullptr);
    PushDialogTestAnswer(QMessageBox::Yes);
    lockButton->click();
    const QString lock = query("lock");
    EXPECT_TRUE(lock.contains(QStringLiteral("command=lock&"))) << qPrintable(session.api->queries().join('\n'));
    EXPECT_TRUE(lock.contains(QStringLiteral("pin=123456789"))) << qPrintable(lock);
    EXPECT_EQ(lockButton->text(), QStringLiteral("Updating..."));
    session.Deliver(QUuid(), QUuid(), QStringLiteral("lock"));
    QTRY_VERIFY_WITH_TIMEOUT(kn4::SessionClient()->locked(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(lockButton->text(), QStringLiteral("Un&lock Session"), kWaitMs);
    lockButton->click();
    const QString unlock = query("unlock");
    EXPECT_TRUE(unlock.contains(QStringLiteral("command=unlock&"))) << qPrintable(unlock);
    EXPECT_TRUE(unlock.contains(QStringLiteral("pin=123456789"))) << qPrintable(unlock);
    // The web service's answer shows the session open again.
    QTRY_COMPARE_WITH_TIMEOUT(lockButton->text(), QStringLiteral("&Lock Session"), kWaitMs);

    // Disconnect Everyone from the disconnect button's menu closes the session.
    ZbPushButton* endButton = Button(w, {QStringLiteral("Disconnect &Everyone")});
    ASSERT_NE(endButton, nullptr);
    PushDialogTestAnswer(QMessageBox::Yes);
    ChooseInNextMenu(QStringLiteral("Disconnect &Everyone"));
    Q_EMIT endButton->SignalMenuSelected(endButton, QPoint(10, 10));
    const QString close = query("closeSession");
    EXPECT_TRUE(close.contains(QStringLiteral("pin=123456789"))) << qPrintable(close);
    EXPECT_TRUE(close.contains(QStringLiteral("session=%7B0f8fad5b"), Qt::CaseInsensitive)) << qPrintable(close);
}
