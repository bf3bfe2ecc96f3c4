// Key commands of other participants and the presentation buttons, on a session client over a
// fake sharing library: what reaches the library per sender role and answer.

#include "test_mainwindow_support.h"
#include "app_testsupport.h"

#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "foundation/options.h"
#include "foundation/zbstateengine.h"
#include "session/participant.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "session/test_session_fakes.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>

namespace {

const QString kBob = QStringLiteral("{B0B00000-0000-4000-8000-000000000001}");
const QString kCarl = QStringLiteral("{CA710000-0000-4000-8000-000000000001}");

class MainWindowKeys : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Options::Set(QString());
        engine = std::make_unique<ZbStateEngine>();
        log = std::make_unique<telarix::test::LogCapture>(LogMinimum);
        Store("file__skin", QStringLiteral("kn"));
        MakeSkin();
        kn4::UseSessionClient(new TelarixClient(nullptr, nullptr, engine.get(), sessiontest::FactoryOf(&library)));
        window = std::make_unique<kn4>(nullptr);
        ASSERT_TRUE(InitializeAndSettle(*window, *engine));
        ParticipantListDockWidget* roster = window->Form().dockParticipants;
        roster->SlotParticipantEnter(kBob, QStringLiteral("{B0B00000-0000-4000-8000-000000000002}"), eTerminalClient,
                                     QStringLiteral("Bob"));
        ASSERT_TRUE(SUCCEEDED(roster->FindByCall(kBob, &bob)) && bob);
    }
    void TearDown() override
    {
        window.reset();
        log.reset();
        engine->quit();
        engine->wait();
        engine.reset();
        Options::Set(QString());
        MainWindowFixture::TearDown();
    }

    void SetBobModerator(bool moderator)
    {
        ParticipantListDockWidget* roster = window->Form().dockParticipants;
        roster->SetParticipantFlag(bob, eFlagCanModerate, moderator);
        roster->SetParticipantFlag(bob, eFlagModerator, moderator);
    }

    QStringList Boxes() { return telarix::test::DialogTextsSince(*log, m_seen); }

    std::unique_ptr<ZbStateEngine> engine;
    std::unique_ptr<telarix::test::LogCapture> log;
    sessiontest::FakeTelarix library;
    CParticipant* bob = nullptr;
    int m_seen = 0;
};

struct KeyRow
{
    const char* name;
    bool moderator;      // Bob's role in the roster
    QString command;
    const char* answer;  // "y"/"n" for a question, "" none
    QStringList library; // what reaches the library
    int boxes;
};

} // namespace

TEST_F(MainWindowKeys, KeyCommandsObeyTheSenderRoleAndTheUsersAnswer)
{
    kn4& w = *window;
    const QString supt = QString::number(0x54505553u);
    const KeyRow rows[] = {
        {"revoke from a guest", false, "c:revokecontrol:" + kCarl, "", {}, 0},
        {"revoke from a moderator", true, "c:revokecontrol:" + kCarl, "", {"GrantControl(" + kCarl + ",0)"}, 0},
        {"support offer shares nothing yet", false, "c:remotesupport:" + kBob, "", {"SetQuality(2)"}, 0},
        {"support declined", false, "c:remotesupport:Reject", "",
         {"SetShareClipboard(0)", "GrantMedia(" + kBob + "," + supt + ",0)"}, 1},
        {"control for nobody known", false, "c:remotecontrol:" + kCarl, "", {}, 0},
        {"control refused", false, "c:remotecontrol:" + kBob, "n", {"SendCommand(" + kBob + ",c:remotecontrol:reject)"}, 1},
        {"control granted", false, "c:remotecontrol:" + kBob, "y", {"GrantControl(" + kBob + ",1)"}, 1},
    };
    const QStringList watched{"GrantControl", "SetShareClipboard", "GrantMedia", "SetQuality", "SendCommand"};
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        SetBobModerator(row.moderator);
        library.clear();
        Boxes();
        for (const char* a = row.answer; *a; ++a)
            PushDialogTestAnswer(*a == 'y' ? QMessageBox::Yes : QMessageBox::No);
        w.SlotTLClientCommandReceived(kBob, row.command, true);
        EXPECT_EQ(library.callsOf(watched), row.library);
        EXPECT_EQ(Boxes().size(), row.boxes);
    }
}

TEST_F(MainWindowKeys, StartingAPresentationAsksWhoIsNotModeratorAndPlaybackNotesOnce)
{
    kn4& w = *window;
    QSignalSpy share(&w, &kn4::SignalTLShowShareDialog);
    Boxes();
    PushDialogTestAnswer(QMessageBox::No);
    EXPECT_EQ(w.StartPresentation(), S_OK);
    EXPECT_EQ(Boxes(), QStringList({"Request presentation?"}));
    EXPECT_EQ(share.size(), 0) << "declined: no chooser";
    PushDialogTestAnswer(QMessageBox::Yes);
    EXPECT_EQ(w.StartStopPresentation(), S_OK) << "not presenter: the toggle starts";
    EXPECT_EQ(share.size(), 1);

    // A moderator while nobody presents is not asked.
    kn4::SessionClient()->SlotOrvModeratorStatus(true, QString(), true);
    Boxes();
    EXPECT_EQ(w.StartPresentation(), S_OK);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(share.size(), 2);
    EXPECT_EQ(w.StopPresentation(), 1) << "without the right there is nothing to stop";

    // The recorder dialog takes the report; outside a call it changes nothing there.
    EXPECT_EQ(w.PlaybackStarted(true), 1);
    EXPECT_TRUE(w.PlaybackRunning());
    EXPECT_EQ(w.PlaybackStarted(true), E_FAIL);
    EXPECT_TRUE(w.PlaybackRunning());
}

TEST_F(MainWindowKeys, ALocalBitmapAnswersACaptureOrShowsTheSnapshotScaledToAQuarterOfTheScreen)
{
    kn4& w = *window;
    QSignalSpy confirm(&w, &kn4::SignalCaptureConfirm);
    w.SetCapturePending(true);
    QImage image(1600, 900, QImage::Format_RGB32);
    image.fill(Qt::blue);
    w.SlotLocalBitmap(image);
    EXPECT_EQ(confirm.size(), 1);
    EXPECT_EQ(w.SnapshotDialog(), nullptr) << "a capture opens no snapshot";

    w.SlotLocalBitmap(image);
    ASSERT_NE(w.SnapshotDialog(), nullptr);
    EXPECT_TRUE(w.SnapshotDialog()->isVisible());
    const QSize box = QGuiApplication::primaryScreen()->availableGeometry().size() / 4;
    auto* label = w.SnapshotDialog()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    const QSize shown = label->pixmap().size();
    EXPECT_TRUE(shown.width() == box.width() || shown.height() == box.height()) << shown.width() << "x" << shown.height();
    EXPECT_LE(shown.width(), box.width());
    EXPECT_LE(shown.height(), box.height());
    w.SlotHideLocalBitmap();
    EXPECT_EQ(w.SnapshotDialog(), nullptr);
}

TEST_F(MainWindowKeys, MediaRequestsAskOnlyAModeratorAndRaisedHandsReachTheRoster)
{
    kn4& w = *window;
    Orv orv;
    const zbuint32 supt = 0x54505553u;
    const QStringList watched{"SetShareClipboard", "GrantPresentation", "GrantMedia"};
    const QString code = QString::number(supt);

    // A participant who is no moderator is never asked.
    library.clear();
    Boxes();
    w.SlotTLMediaRequested(kBob, supt, true);
    EXPECT_TRUE(library.callsOf(watched).isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());

    kn4::SessionClient()->SlotOrvModeratorStatus(true, QString(), true);
    PushDialogTestAnswer(QMessageBox::No);
    w.SlotTLMediaRequested(kBob, supt, true);
    EXPECT_EQ(Boxes(), QStringList({"Provide remote support to Bob"}));
    EXPECT_EQ(library.callsOf(watched),
              QStringList({"SetShareClipboard(0)", "GrantPresentation(" + kBob + ",0)", "GrantMedia(" + kBob + "," + code + ",0)"}));
    EXPECT_TRUE(w.SupportedCallGuid().isEmpty());

    library.clear();
    PushDialogTestAnswer(QMessageBox::Yes);
    w.SlotTLMediaRequested(kBob, supt, true);
    EXPECT_EQ(library.callsOf(watched),
              QStringList({"SetShareClipboard(1)", "GrantPresentation(" + kBob + ",1)", "GrantMedia(" + kBob + "," + code + ",1)"}));
    EXPECT_EQ(w.SupportedCallGuid(), kBob);
    EXPECT_EQ(Boxes().size(), 1);
    w.SlotTLMediaGranted(kBob, supt, false);
    EXPECT_TRUE(w.SupportedCallGuid().isEmpty()) << "the revoked right forgets the supported call";

    // Whiteboard sharing of a caller the roster does not know.
    PushDialogTestAnswer(QMessageBox::No);
    w.SlotTLMediaRequested(kCarl, 0x5A425742u, true);
    EXPECT_EQ(Boxes(), QStringList({"Allow Unknown Whiteboard Sharing"}));

    // Bob's raised hand: the roster and the hand list show it.
    w.SlotTLMediaRequested(kBob, 0x444E4148u, true);
    EXPECT_TRUE(bob->Flag(eFlagHandRaised));
    w.SlotTLMediaRequested(kBob, 0x444E4148u, false);
    EXPECT_FALSE(bob->Flag(eFlagHandRaised));
}
