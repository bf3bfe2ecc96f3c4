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
#include "joinedwindow.h"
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

using namespace joinedtest;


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
        {"moderator right from a participant", CommandRow::Guest, true, "c:moderator:true", "", "", "", -1},
    };
    int markers = 0;
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Bob claims every role in his own status string, which proves nothing; he moderates
        // only when the web service made him moderator.
        CParticipant* bob = session.Bob();
        ASSERT_NE(bob, nullptr);
        const int conferring = session.SentTexts();
        kn4::SessionClient()->SlotOrvModeratorStatus(true, kBobClient.toString(), row.role == CommandRow::Moderator);
        // The web service's answer is passed on to Bob ("c:moderator"): on the wire before the row.
        QTRY_VERIFY_WITH_TIMEOUT(session.SentTexts() > conferring, kWaitMs);
        session.Deliver(kBobCall, QUuid(), QStringLiteral("s:1111111111111111"));
        QTRY_VERIFY_WITH_TIMEOUT(bob->Flag(eFlagModerator) && bob->Flag(eFlagHost), kWaitMs);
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

    // A participant claiming every role by its own status string is refused what only a
    // moderator may do, and the refusal is logged.
    {
        const int conferring = session.SentTexts();
        kn4::SessionClient()->SlotOrvModeratorStatus(true, kBobClient.toString(), false);
        QTRY_VERIFY_WITH_TIMEOUT(session.SentTexts() > conferring, kWaitMs);
        const int before = int(log.Messages().size());
        const QUuid own = QUuid::fromString(w.CallGuid());
        session.Deliver(kBobCall, own, QStringLiteral("c:revokecontrol:") + own.toString());
        session.Deliver(kBobCall, own, QStringLiteral("c:remotecontrol:") + kBobCall.toString());
        session.Deliver(kBobCall, own, QStringLiteral("end"));
        session.Deliver(kBobCall, own, QStringLiteral("zap"));
        session.Deliver(kBobCall, own, QStringLiteral(" ##dbg version"));
        session.Deliver(kBobCall, own, QStringLiteral("c:refusalmarker"));
        QTRY_COMPARE_WITH_TIMEOUT(session.LastSentText(nullptr), QStringLiteral("c:r:refusalmarker:not_supported"), kWaitMs);
        const QStringList lines = log.Messages().mid(before);
        for (const char* word : {"'revokecontrol'", "'remotecontrol'", "'end'", "'zap'", "'version'"})
            EXPECT_EQ(lines.filter(QStringLiteral("Refused")).filter(QLatin1String(word)).size(), 1)
                << word << "\n" << qPrintable(lines.join('\n'));
        EXPECT_TRUE(Boxes(log, seen).isEmpty());
    }

    // Uploads the server asks for wait for the user; "No" sends nothing.
    Boxes(log, seen);
    PushDialogTestAnswer(QMessageBox::No);
    session.Deliver(QUuid(), QUuid(), QStringLiteral("cmd:uploadlogs"));
    QStringList boxes;
    QTRY_VERIFY_WITH_TIMEOUT((boxes += Boxes(log, seen)).size() == 1, kWaitMs);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("log file"))) << boxes.first().toStdString();

    // A moderator's support offer changes nothing but the remembered supporter until the user
    // accepts.
    {
        const int conferring = session.SentTexts();
        kn4::SessionClient()->SlotOrvModeratorStatus(true, kBobClient.toString(), true);
        QTRY_VERIFY_WITH_TIMEOUT(session.SentTexts() > conferring, kWaitMs);
    }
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
