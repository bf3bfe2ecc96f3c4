// Key commands of other participants and the presentation buttons, on a session client over a
// fake sharing library: what reaches the library per sender role and answer.

#include "mainwindow_fakes.h"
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
#include "foundation/pref.h"
#include "foundation/zbbuttons.h"
#include "setup/setup.h"

#include <QAction>
#include <QPointer>
#include <QTabWidget>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QKeyEvent>
#include <QPushButton>
#include <QAbstractButton>

#include "foundation/log.h"
#include "foundation/logwindow.h"
#include "whiteboard/window/sharedwhiteboard.h"

namespace {

// Bob has two GUIDs: this one, ending in 1, names his call, and the fixture enters him with
// another, ending in 2, for his client. Key commands and media requests name the call, while the
// moderator status names the client. Carl is never put into the roster, so he serves as the caller
// nobody knows.
const QString kBob = QStringLiteral("{B0B00000-0000-4000-8000-000000000001}");
const QString kCarl = QStringLiteral("{CA710000-0000-4000-8000-000000000001}");

// Each test starts with the window open over the fake library and Bob in the roster. A test then
// calls the window's or the session client's slots directly, as a network event would, and
// compares what the fake library recorded and which boxes were shown. No server takes part, so
// roles and connection states must be set through the client's own events first.
class MainWindowKeys : public MainWindowOverLibrary
{
protected:
    void SetUp() override
    {
        MainWindowOverLibrary::SetUp();
        // A fatal failure here or below makes gtest skip the test body, so the tests use the
        // window and bob without checking them again.
        ASSERT_TRUE(OpenOverLibrary());
        ParticipantListDockWidget* roster = window->Form().dockParticipants;
        roster->SlotParticipantEnter(kBob, QStringLiteral("{B0B00000-0000-4000-8000-000000000002}"), eTerminalClient,
                                     QStringLiteral("Bob"));
        ASSERT_TRUE(SUCCEEDED(roster->FindByCall(kBob, &bob)) && bob);
    }
    // The web service's answer that makes Bob moderator or takes it back; Bob's own status
    // string claims both roles whatever he is, which proves nothing.
    void SetBobModerator(bool moderator)
    {
        ParticipantListDockWidget* roster = window->Form().dockParticipants;
        kn4::SessionClient()->SlotOrvModeratorStatus(true, QStringLiteral("{B0B00000-0000-4000-8000-000000000002}"),
                                                     moderator);
        // Sixteen ones set every flag the string has at these positions. It is applied after the
        // web service's answer on purpose: if the window believed the string, it would have the
        // last word and the guest rows would fail.
        roster->ApplyStatusString(kBob, QString(16, QLatin1Char('1')));
    }

    // Set by SetUp to the entry that the roster returned; the fixture does not delete it.
    CParticipant* bob = nullptr;
};

struct KeyRow
{
    const char* name;
    bool moderator;      // Bob's role in the roster
    QString command;
    // Each letter queues one answer, so "" queues none even where a box is expected, as for the
    // declined support offer, whose single box asks nothing.
    const char* answer;  // "y"/"n" for a question, "" none
    // The expected calls in order, written as the fake records them, such as
    // "GrantControl({CA71...},0)". Only the watched names are compared; other library calls do not
    // fail a row.
    QStringList library; // what reaches the library
    int boxes;
};

} // namespace

TEST_F(MainWindowKeys, KeyCommandsObeyTheSenderRoleAndTheUsersAnswer)
{
    kn4& w = *window;
    // The fake library records the media code in decimal, so the expected text needs 1414550867
    // and not the hexadecimal form.
    const QString supt = QString::number(0x54505553u);
    const KeyRow rows[] = {
        {"revoke from a guest", false, "c:revokecontrol:" + kCarl, "", {}, 0},
        {"revoke from a moderator", true, "c:revokecontrol:" + kCarl, "", {"GrantControl(" + kCarl + ",0)"}, 0},
        {"support offer shares nothing yet", true, "c:remotesupport:" + kBob, "", {"SetQuality(2)"}, 0},
        {"support offer from a guest", false, "c:remotesupport:" + kBob, "", {}, 0},
        {"support offer naming another", true, "c:remotesupport:" + kCarl, "", {}, 0},
        {"support declined", false, "c:remotesupport:Reject", "",
         {"SetShareClipboard(0)", "GrantMedia(" + kBob + "," + supt + ",0)"}, 1},
        {"control asked for by a guest", false, "c:remotecontrol:" + kBob, "", {}, 0},
        {"control for nobody known", true, "c:remotecontrol:" + kCarl, "", {}, 0},
        {"control refused", true, "c:remotecontrol:" + kBob, "n", {"SendCommand(" + kBob + ",c:remotecontrol:reject)"}, 1},
        {"control granted", true, "c:remotecontrol:" + kBob, "y", {"GrantControl(" + kBob + ",1)"}, 1},
    };
    const QStringList watched{"GrantControl", "SetShareClipboard", "GrantMedia", "SetQuality", "SendCommand"};
    // All rows run on the same window, so the role is set anew for each of them and nothing else
    // is reset but the recorded calls and box texts.
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        SetBobModerator(row.moderator);
        // Cleared after the role change, so that anything the change itself sends or shows is not
        // counted for the command. Boxes() returns the texts since its last call, and calling it
        // here throws away the old ones.
        library.clear();
        Boxes();
        // The answers must be queued before the command goes in, because the box is shown and
        // answered inside the slot; the checks below run right after it returns, without waiting.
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
    // Declining is no error: the result is S_OK for both answers, so only the signal count tells
    // whether the chooser was asked for.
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
    // A second start report while playback is running is refused, and the running state stays set
    // rather than being toggled.
    EXPECT_EQ(w.PlaybackStarted(true), E_FAIL);
    EXPECT_TRUE(w.PlaybackRunning());
}

TEST_F(MainWindowKeys, ALocalBitmapAnswersACaptureOrShowsTheSnapshotScaledToAQuarterOfTheScreen)
{
    kn4& w = *window;
    QSignalSpy confirm(&w, &kn4::SignalCaptureConfirm);
    // The flag sends the next bitmap to the capture and is used up by it. That is why the same
    // image, delivered a second time below, opens the snapshot instead.
    w.SetCaptureAwaitsBitmap(true);
    QImage image(1600, 900, QImage::Format_RGB32);
    image.fill(Qt::blue);
    w.SlotLocalBitmap(image);
    EXPECT_EQ(confirm.size(), 1);
    EXPECT_EQ(w.SnapshotDialog(), nullptr) << "a capture opens no snapshot";

    w.SlotLocalBitmap(image);
    ASSERT_NE(w.SnapshotDialog(), nullptr);
    EXPECT_TRUE(w.SnapshotDialog()->isVisible());
    // A quarter of each side, so a sixteenth of the area. With 1920x1040 available the box is
    // 480x260, and the 1600x900 image fits as about 462x260: its height meets the box and its
    // width stays below. Which side meets depends on the screen, so the check accepts either one.
    const QSize box = QGuiApplication::primaryScreen()->availableGeometry().size() / 4;
    auto* label = w.SnapshotDialog()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    const QSize shown = label->pixmap().size();
    EXPECT_TRUE(shown.width() == box.width() || shown.height() == box.height()) << shown.width() << "x" << shown.height();
    EXPECT_LE(shown.width(), box.width());
    EXPECT_LE(shown.height(), box.height());
    w.SlotHideLocalBitmap();
    // Hiding gives up the dialog altogether; a dialog that was only made invisible would still be
    // returned here.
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
    // Nobody has made the local user a moderator yet, so the request must end without a box and
    // without any answer to the library, not even a refusal.
    w.SlotTLMediaRequested(kBob, supt, true);
    EXPECT_TRUE(library.callsOf(watched).isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());

    // From here on the local user is moderator, and the same request that was ignored above now
    // raises a box.
    kn4::SessionClient()->SlotOrvModeratorStatus(true, QString(), true);
    PushDialogTestAnswer(QMessageBox::No);
    w.SlotTLMediaRequested(kBob, supt, true);
    EXPECT_EQ(Boxes(), QStringList({"Provide remote support to Bob"}));
    // A refusal is sent out in full: the clipboard, the presentation and the media right are each
    // set to 0. Granting sends the same three calls in the same order with 1.
    EXPECT_EQ(library.callsOf(watched),
              QStringList({"SetShareClipboard(0)", "GrantPresentation(" + kBob + ",0)", "GrantMedia(" + kBob + "," + code + ",0)"}));
    EXPECT_TRUE(w.SupportedCallGuid().isEmpty());

    library.clear();
    PushDialogTestAnswer(QMessageBox::Yes);
    w.SlotTLMediaRequested(kBob, supt, true);
    EXPECT_EQ(library.callsOf(watched),
              QStringList({"SetShareClipboard(1)", "GrantPresentation(" + kBob + ",1)", "GrantMedia(" + kBob + "," + code + ",1)"}));
    // The supported call is remembered only after a yes; the refusal above left it empty.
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

namespace {

// The match is on the whole text, with the "&" of the mnemonic, and gives nullptr if no button has
// it. Some texts change with the state, such as "&Lock Session" to "Un&lock Session", so fetch the
// button once and keep the pointer instead of looking it up again.
ZbPushButton* ActionButton(kn4& w, const QString& text)
{
    for (ZbPushButton* b : w.ActionButtons())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST_F(MainWindowKeys, PresentationScaleAndControlActionsReachTheLibrary)
{
    kn4& w = *window;
    auto& form = w.Form();
    const QStringList watched{"StopPresentation", "SetScaled", "RequestControl"};

    // Pause while presenting stops; resume while not presenting asks the session client to share.
    kn4::SessionClient()->QEventMyStatusPresenter(true, true, false);
    ASSERT_TRUE(w.IsPresenting());
    QSignalSpy start(&w, &kn4::SignalTLStartPresentation);
    library.clear();
    // One action serves both ways and goes by whether the window is presenting now. The stop is
    // waited for, and the second trigger comes only after IsPresenting() has turned false;
    // otherwise it would not count as a resume.
    form.actionPausePresentation->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(library.callsOf(watched).contains("StopPresentation()"), 10000);
    EXPECT_FALSE(w.IsPresenting());
    EXPECT_EQ(start.size(), 0);
    form.actionPausePresentation->trigger();
    ASSERT_EQ(start.size(), 1);
    EXPECT_TRUE(start.first().value(0).toBool()) << "resuming shares at once, without the chooser";

    // Scaling follows the action's new check state, in the preference and the library.
    library.clear();
    // setChecked does not emit triggered, so this only fixes the starting point. The first trigger
    // then turns the action on and the second turns it off, which gives SetScaled(1) and
    // SetScaled(0).
    form.actionScale->setChecked(false);
    form.actionScale->trigger();
    // The default is the opposite of the expected value here and below, so a preference that was
    // never written fails the check.
    EXPECT_TRUE(Pref::GetBool(QStringLiteral("pref_scale"), false));
    form.actionScale->trigger();
    EXPECT_FALSE(Pref::GetBool(QStringLiteral("pref_scale"), true));
    EXPECT_EQ(library.callsOf({"SetScaled"}), QStringList({"SetScaled(1)", "SetScaled(0)"}));
    // A preference changed elsewhere is shown on the action.
    Pref::SetValue(QStringLiteral("pref_scale"), true, true, -1, false);
    w.SlotSetupChanged();
    EXPECT_TRUE(form.actionScale->isChecked());

    library.clear();
    form.actionRemoteControl->trigger();
    EXPECT_EQ(library.callsOf({"RequestControl"}), QStringList({"RequestControl(1)"}));

    // Enabled by hand first: a disabled action ignores trigger(), and the check below would then
    // pass without the action having done anything.
    form.actionLoadPresenterModule->setEnabled(true);
    form.actionLoadPresenterModule->trigger();
    EXPECT_FALSE(form.actionLoadPresenterModule->isEnabled());

    QSignalSpy chooser(&w, &kn4::SignalTLShowShareDialog);
    ZbPushButton* settings = ActionButton(w, QStringLiteral("Presentation Settin&gs"));
    ASSERT_NE(settings, nullptr);
    settings->click();
    EXPECT_EQ(chooser.size(), 1);
}

TEST_F(MainWindowKeys, TheLockReportsOfTheSessionAndTheWebServiceShowOnTheLockButton)
{
    kn4& w = *window;
    ZbPushButton* lock = ActionButton(w, QStringLiteral("&Lock Session"));
    ASSERT_NE(lock, nullptr);
    // QIcon has no comparison operator, so the cache key stands for the picture: a different key
    // after the lock means that another icon was set.
    const qint64 openKey = w.Form().actionLock->icon().cacheKey();

    // The signal may arrive through the event loop, so the text is waited for. The web service's
    // slots below are called directly, and their effect is checked at once.
    Q_EMIT kn4::SessionClient()->SignalLockStatus(true);
    QTRY_COMPARE_WITH_TIMEOUT(lock->text(), QStringLiteral("Un&lock Session"), 10000);
    EXPECT_NE(w.Form().actionLock->icon().cacheKey(), openKey);
    w.SlotOrvUnLock(false, QStringLiteral("123"));
    EXPECT_EQ(lock->text(), QStringLiteral("Un&lock Session")) << "a failed unlock keeps the lock shown";
    w.SlotOrvUnLock(true, QStringLiteral("123"));
    EXPECT_EQ(lock->text(), QStringLiteral("&Lock Session"));
    w.SlotOrvLock(false, QStringLiteral("123"));
    EXPECT_EQ(lock->text(), QStringLiteral("&Lock Session"));
    w.SlotOrvLock(true, QStringLiteral("123"));
    EXPECT_EQ(lock->text(), QStringLiteral("Un&lock Session"));
    // Dialing again resets the display.
    Q_EMIT kn4::SessionClient()->SignalLockStatus(false);
    QTRY_COMPARE_WITH_TIMEOUT(lock->text(), QStringLiteral("&Lock Session"), 10000);
}

TEST_F(MainWindowKeys, SettingsActionsOpenThePreferencesOnTheirPage)
{
    kn4& w = *window;
    ZbPushButton* network = ActionButton(w, QStringLiteral("Network Settings"));
    ZbPushButton* account = ActionButton(w, QStringLiteral("Account Settings"));
    ASSERT_NE(network, nullptr);
    ASSERT_NE(account, nullptr);

    // Without the preferences dialog the actions do nothing.
    ::Setup::SetInstance(nullptr);
    w.Form().actionPreferences->trigger();
    // There is nothing to compare for these two triggers; the test is that both return while no
    // dialog instance is set.
    network->click();

    QPointer<::Setup> setup = new ::Setup();
    ::Setup::SetInstance(setup);
    setup->Initialize();
    QSignalSpy prompt(&w, &kn4::SignalPromptForAccountInfo);
    account->click();
    EXPECT_EQ(prompt.size(), 1);

    // The account page is chosen beforehand to tell the two ways in apart: the general action
    // leaves the current page as it is, while the network button turns to its own.
    setup->Form().setupTabWidget->setCurrentWidget(setup->Form().tabAccount);
    w.Form().actionPreferences->trigger();
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->parentWidget(), &w);
    EXPECT_EQ(setup->Form().setupTabWidget->currentWidget(), setup->Form().tabAccount);
    setup->hide();
    network->click();
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->Form().setupTabWidget->currentWidget(), setup->Form().tabNetwork);

    ::Setup::SetInstance(nullptr);
    // Opening made the window the dialog's parent. Deleting the dialog here takes it out of the
    // window's children, and the instance was reset first so that it does not point to a deleted
    // object.
    delete setup.data();
}

namespace {
const QString kOwn = QStringLiteral("{0E0E0000-0000-4000-8000-000000000001}");
} // namespace

TEST_F(MainWindowKeys, ShiftEscTakesRemoteControlBackOnlyFromSomebodyElse)
{
    kn4& w = *window;
    TelarixClient* session = kn4::SessionClient();
    ASSERT_NE(session, nullptr);
    // The session must know its own call GUID before control is granted, because the hot key
    // compares the holder with it and hands control back to it.
    session->QEventConnected(kOwn, false);
    struct Row
    {
        const char* name;
        QString holder; // "" nobody
        QStringList library;
    } rows[] = {
        {"nobody holds control", QString(), {}},
        {"a participant holds it", kBob, {"GrantControl(" + kBob + ",0)", "GrantControl(" + kOwn + ",1)"}},
        {"the local user holds it", kOwn, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For the row with no holder, this takes the right from Bob instead of granting it, which
        // leaves nobody in control. Clearing the library comes after it, so only calls made by the
        // hot key are compared.
        session->QEventControlGranted(row.holder.isEmpty() ? kBob : row.holder, !row.holder.isEmpty());
        library.clear();
        w.SlotHotKey(2);
        EXPECT_EQ(library.callsOf({"GrantControl"}), row.library);
    }
}

TEST_F(MainWindowKeys, OptionEscOpensTheFirstSoundSettingsProgramOnThePathOrSaysThereIsNone)
{
    kn4& w = *window;
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString ran = bin.filePath(QStringLiteral("ran"));
    const QByteArray oldPath = qgetenv("PATH");
    // Writes a shell script that stores its word and its arguments in the file "ran". For
    // gnome-control-center the word is the part before the first dash, so a start with the
    // argument "sound" leaves "gnome sound".
    const auto writeTool = [&](const QString& name, const QString& word) {
        QFile tool(bin.filePath(name));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(QStringLiteral("#!/bin/sh\necho %1 \"$@\" > '%2'\n").arg(word, ran).toUtf8());
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // PATH is replaced, not extended, so programs installed on the machine cannot be found. The
    // scripts still run because they name /bin/sh in full and echo is built into the shell.
    qputenv("PATH", bin.path().toUtf8());
    struct Row
    {
        const char* tool; // written before the key, "" none
        const char* ran;  // what the started program saw, "" nothing started
        int boxes;
    } rows[] = {
        {"", "", 1},
        {"gnome-control-center", "gnome sound", 0},
        {"pavucontrol", "pavucontrol", 0}, // preferred over the desktop's panel
    };
    // The scripts stay in place from row to row. In the last row both programs exist, and that is
    // what shows which one is preferred.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        if (*row.tool)
            writeTool(QString::fromUtf8(row.tool), QString::fromUtf8(row.tool).section('-', 0, 0));
        // Without this, the wait below would be met at once by the file of the row before.
        QFile::remove(ran);
        Boxes();
        w.SlotHotKey(1);
        if (*row.ran) {
            QFile out(ran);
            // The shell creates the file before echo writes to it, so its existence alone is not
            // enough; the size must be above zero too.
            QTRY_VERIFY_WITH_TIMEOUT(out.exists() && out.size() > 0, 10000);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(out.readAll()).trimmed(), QString::fromUtf8(row.ran));
        }
        EXPECT_EQ(Boxes().size(), row.boxes);
    }
    // The environment belongs to the whole process, so the old value goes back for the tests that
    // follow.
    qputenv("PATH", oldPath);
}

TEST_F(MainWindowKeys, AnnotationCaptureWhilePresentingAsksOneFreshPictureFromTheLibrary)
{
    kn4& w = *window;
    QSignalSpy confirm(&w, &kn4::SignalCaptureConfirm);
    TelarixClient* session = kn4::SessionClient();
    session->QEventConnected(kOwn, false);
    session->QEventPresentationGranted(kOwn, true);
    session->QEventMyStatusPresenter(true, true, false);
    // Two separate states are needed: the right to present, granted to the own call, and the
    // presentation actually running.
    ASSERT_TRUE(w.IsPresenter() && w.IsPresenting());
    library.clear();
    // The second request comes while the first still waits for its picture, so it joins that wait
    // and asks for no further refresh.
    for (int i = 0; i < 2; ++i) {
        w.SetCapturePending(true);
        w.SlotCaptureRequestInternal();
    }
    EXPECT_EQ(library.callsOf({"RequestRefresh"}), QStringList({"RequestRefresh()"})) << "one refresh for both";
    EXPECT_EQ(confirm.size(), 0) << "the screen is not grabbed while presenting";
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::green);
    // One picture answers both requests with a single confirmation, passes on at its full 320x200
    // and ends the wait. The request after it finds nothing pending, as SetCapturePending was not
    // called again.
    w.SlotLocalBitmap(image);
    ASSERT_EQ(confirm.size(), 1);
    EXPECT_EQ(confirm.first().value(0).value<QPixmap>().size(), image.size());
    EXPECT_FALSE(w.CaptureAwaitsBitmap());
    w.SlotCaptureRequestInternal();
    EXPECT_EQ(confirm.size(), 1) << "nothing pending, nothing captured";
}

TEST_F(MainWindowKeys, QtWarningsReachTheLogFramedOnlyWhileRoutedThere)
{
    // The text shows only seconds and milliseconds as one number: 33 * 1000 + 456 = 33456, without
    // the hour and minute. The digit after "Qt" is the QtMsgType value, 0 for debug, 1 for warning
    // and 2 for critical.
    const QTime at(10, 20, 33, 456);
    const QString row(78, QLatin1Char('#'));
    struct TextRow
    {
        QtMsgType type;
        QString text;
    } texts[] = {
        {QtDebugMsg, "### Qt 0: 33456 hello ###"},
        {QtWarningMsg, "\n" + row + "\n### Qt 1: 33456 hello ###\n" + row},
        {QtCriticalMsg, "\n" + row + "\n### Qt 2: 33456 hello ###\n" + row},
    };
    for (const TextRow& t : texts)
        EXPECT_EQ(kn4::QtMessageText(t.type, at, QStringLiteral("hello")), t.text);

    // Level 99 lines are kept only with detailed debugging.
    log.reset();
    // The old capture is released by the reset before this one is built; a plain assignment would
    // build the new one first and have both alive for a moment.
    log = std::make_unique<telarix::test::LogCapture>(LogMinimum, true);
    // Runs the event loop before looking, since lines may reach the capture only from there. The
    // lambda reads log anew on each call and so sees the capture made just above.
    const auto logged = [this](const char* word) {
        QCoreApplication::processEvents();
        for (const QString& m : log->Messages())
            if (m.contains(QLatin1String(word)))
                return true;
        return false;
    };
    kn4::SetQtMessagesToLog(true);
    qWarning("routed-warning");
    qDebug("routed-debug");
    kn4::SetQtMessagesToLog(false);
    qWarning("unrouted-warning");
    QTRY_VERIFY_WITH_TIMEOUT(logged("routed-warning"), 10000);
    EXPECT_FALSE(logged("routed-debug"));
    EXPECT_FALSE(logged("unrouted-warning"));
}

TEST_F(MainWindowKeys, TrayHideAndRestoreKeepOutOfAWizardsWay)
{
    kn4& w = *window;
    w.show();
    w.HideToTray(false, false);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.IsHiddenByTray());
    w.RestoreFromTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.IsHiddenByTray());
    EXPECT_FALSE(w.IsMinimized());

    // Counted as minimised already: the tray's hide leaves the window as it is.
    w.SetMinimizedState(true);
    // The result 1 means that nothing was done, as opposed to 0 for a change; ClearMinimizedState
    // below answers in the same way, and only its first call emits the signal.
    EXPECT_EQ(w.HideWindowToTray(false, false), 1);
    EXPECT_TRUE(w.isVisible());
    QSignalSpy minimized(&w, &kn4::SignalIsMinimized);
    EXPECT_EQ(w.ClearMinimizedState(false), 0);
    EXPECT_EQ(w.ClearMinimizedState(false), 1) << "nothing left to clear";
    ASSERT_EQ(minimized.size(), 1);
    EXPECT_FALSE(minimized.first().value(0).toBool());

    // A wizard hides the window; a restore meanwhile is ignored; its end brings the window back.
    w.Form().dockSessions->SetSuppressed(true);
    // The sessions dock was suppressed just before, and the end of the wizard must lift that
    // together with showing the window, as the last check demands.
    w.SetHiddenForDialog(true);
    EXPECT_FALSE(w.isVisible());
    w.RestoreFromTray();
    EXPECT_FALSE(w.isVisible());
    w.SetHiddenForDialog(false);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.IsHiddenByTray());
    EXPECT_FALSE(w.Form().dockSessions->IsSuppressed());
}

namespace {
// Stands in for a loaded language: every text of the log window's context gets a marker.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Wrapping the context in a QByteArray compares the characters; two plain char pointers
        // would be compared by address.
        if (QByteArray(context) == "LogWindowClass")
            return QStringLiteral("PL: ") + QString::fromUtf8(source);
        // A null string tells Qt that this translator has no text, so the source text is used for
        // every other context.
        return QString();
    }
};
} // namespace

TEST_F(MainWindowKeys, ALanguageSwitchReachesTheLogWindow)
{
    kn4& w = *window;
    LogWindow* logWindow = w.findChild<LogWindow*>();
    ASSERT_NE(logWindow, nullptr);
    EXPECT_EQ(logWindow->ClearButton()->text(), QStringLiteral("Reset Logs"));
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    w.ApplyLanguageChange();
    EXPECT_EQ(logWindow->ClearButton()->text(), QStringLiteral("PL: Reset Logs"));
    EXPECT_EQ(logWindow->windowTitle(), QStringLiteral("PL: Log Window"));
    EXPECT_EQ(logWindow->UploadButton()->text(), QStringLiteral("PL: Upload Logs to Support Team"));
    // With the translator gone, the next switch must read the source texts again; a text built
    // from the one now shown would keep its "PL: " marker.
    QCoreApplication::removeTranslator(&translator);
    w.ApplyLanguageChange();
    EXPECT_EQ(logWindow->ClearButton()->text(), QStringLiteral("Reset Logs"));
}

namespace {
// Every text of the main window's actions, buttons and labels, and whether each label shows a
// picture: what a change of language into the same language must leave as it was.
QStringList ShownTexts(QWidget& window)
{
    // Objects without a name are left out, as their lines could not be told apart. A label with
    // only a picture gives a line such as "imageMic:  [picture]", so losing the picture shows up
    // as a changed text.
    QStringList texts;
    for (QAction* action : window.findChildren<QAction*>())
        if (!action->objectName().isEmpty())
            texts << action->objectName() + QStringLiteral(": ") + action->text();
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (!button->objectName().isEmpty())
            texts << button->objectName() + QStringLiteral(": ") + button->text();
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->objectName().isEmpty())
            texts << label->objectName() + QStringLiteral(": ") + label->text()
                    + (label->pixmap().isNull() ? QString() : QStringLiteral(" [picture]"));
    // Sorting makes the list independent of the order of the objects, so two lists can be compared
    // line by line.
    texts.sort();
    return texts;
}
} // namespace

TEST_F(MainWindowKeys, ALanguageSwitchKeepsTheTextsThatTellAState)
{
    kn4& w = *window;
    // The microphone is open, a host account shows VoIP as on.
    w.SlotVoipMicMuteChanged(false);
    w.UpdateVoipActions();
    ASSERT_EQ(w.Form().btnMute->text(), QStringLiteral("Mute"));
    const QStringList before = ShownTexts(w);
    // No translator is installed, so the switch reloads the very same language. A text set from
    // the form would fall back to its design value here unless the state is applied again
    // afterwards.
    w.ApplyLanguageChange();
    EXPECT_EQ(w.Form().btnMute->text(), QStringLiteral("Mute"));
    EXPECT_FALSE(w.Form().imageMic->pixmap().isNull());
    const QStringList after = ShownTexts(w);
    QStringList changed;
    // Stops at the shorter list, so a missing or added object cannot run past the end; the sizes
    // are compared separately.
    for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i)
        if (before.at(i) != after.at(i))
            changed << before.at(i) + QStringLiteral(" -> ") + after.at(i);
    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(changed.isEmpty()) << qPrintable(changed.join(QLatin1Char('\n')));
    // And back: muted again reads "Unmute" after the next switch too.
    w.SlotVoipMicMuteChanged(true);
    w.ApplyLanguageChange();
    EXPECT_EQ(w.Form().btnMute->text(), QStringLiteral("Unmute"));
}

TEST_F(MainWindowKeys, TheAlternateAnnotateToggleShowsTheWhiteboardOnlyToAccountsAllowedIt)
{
    kn4& w = *window;
    ZB::SharedWhiteBoard* whiteboard = w.Whiteboard();
    ASSERT_NE(whiteboard, nullptr);
    struct Row
    {
        const char* name;
        bool validated;
        bool staff;
        bool shown; // after one toggle from hidden
    } rows[] = {
        {"not validated", false, true, false},
        {"validated staff", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The slot toggles, so each row must start from a hidden whiteboard for "shown" to mean
        // that the account was let through.
        whiteboard->setWindowVisible(false);
        CAccountInfo account;
        account.validated = row.validated;
        account.st = row.staff;
        w.SlotOrvAccountInfo(account);
        w.SlotActionAnnotate(true);
        EXPECT_EQ(whiteboard->isVisible(), row.shown);
    }
    // The last row left the whiteboard shown, and this toggle depends on that; a row added at the
    // end must leave it shown too.
    w.SlotActionAnnotate(true);
    EXPECT_FALSE(whiteboard->isVisible()) << "a second toggle hides it again";
}

TEST_F(MainWindowKeys, ACaptureWithShiftHeldSendsTheWindowToTheTrayFirst)
{
    kn4& w = *window;
    w.show();
    // sendEvent delivers the key at once, so the held state can be checked on the next line
    // without waiting.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&w, &press);
    ASSERT_TRUE(w.IsShiftHeld());
    w.SlotCaptureRequest();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.IsHiddenByTray());
    EXPECT_FALSE(w.IsShiftHeld()) << "one capture per press";
}

TEST_F(MainWindowKeys, AccountInformationRefreshesTheLogWindowHeader)
{
    QSignalSpy refresh(ProgramLog::Instance(), &ProgramLog::SignalRefreshInfo);
    CAccountInfo account;
    account.validated = true;
    window->SlotOrvAccountInfo(account);
    // wait() counts only signals emitted after it starts. The refresh must therefore come from the
    // event loop, after the slot has returned; one sent directly from the slot would not satisfy
    // this check.
    EXPECT_TRUE(refresh.wait(10000));
}
