// The incoming-call dialog and the phone dock: the caller line and the lookup page from the
// ringing report, the dock's keys, and, under Xvfb, a call from the scripted IAX2 telephone
// that rings in the dialog, is answered with its Answer button, moves the level meters with
// the caller's audio and ends with the Hang Up button.

#include "phonetestsupport.h"
#include "test_iax2support.h"

#include "foundation/zbslider.h"
#include "voip/incomingdialog.h"
#include "voip/phonedockwidget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

// Each test gets its own fixture object. m_home is built before SetUp runs and destroyed after
// TearDown, so the settings are both opened and closed while it exists.
class VoipIncomingDialog : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no dialog is tried without open
    // settings.
    void SetUp() override { ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK); }
    void TearDown() override { SettingsClose(); }
    telarix::test::TempConfigHome m_home;
};

} // namespace

TEST_F(VoipIncomingDialog, CallerLineNamesCallerAndCalledParty)
{
    struct Case
    {
        QString remoteName, callerId, localName, localContext, line;
    };
    // A prefix before a colon in the remote name moves to the front in capitals: "sales:Jane"
    // gives "SALES: " and the caller 'Jane'. The called party is quoted when it has a name and
    // bracketed when only the context is known. An empty part drops out with its label, down to
    // the bare "InComing Call: ".
    const Case cases[] = {
        {"sales:Jane", "555", "Support", "", "SALES: InComing Call:  from 'Jane' [caller-id 555] to 'Support'"},
        {"Jane", "", "", "office", "InComing Call:  from 'Jane' to [office]"},
        {"", "", "", "", "InComing Call: "},
        {"", "5550100", "", "", "InComing Call:  from [caller-id 5550100]"},
    };
    // One dialog serves all the cases, so each report must also clear what the previous one left;
    // the third case would otherwise still show Jane or the office.
    InComingDialog dialog;
    for (const Case& c : cases) {
        dialog.ShowIncomingCall(0, true, c.remoteName, c.callerId, c.localName, c.localContext);
        EXPECT_EQ(dialog.CallerLine(), c.line);
        EXPECT_TRUE(dialog.isVisible());
    }
    // The second argument tells whether the call is ringing; the same slot therefore both shows
    // and hides the dialog.
    dialog.ShowIncomingCall(0, false, QString(), QString(), QString(), QString());
    EXPECT_FALSE(dialog.isVisible()) << "a report that the ringing stopped hides it";
}

TEST_F(VoipIncomingDialog, DirectoryAnswerForTheCurrentNumberOnlyReplacesTheLine)
{
    InComingDialog dialog;
    dialog.ShowIncomingCall(0, true, QStringLiteral("Jane"), QStringLiteral("5550100"), QString(), QString());
    CFour11 record;
    record.show = QStringLiteral("Jane Doe, Springfield");
    // The number is what ties an answer to a call. This one succeeds but carries another number,
    // so the line must stay.
    dialog.SlotOrvFour11(true, QStringLiteral("5559999"), record);
    EXPECT_EQ(dialog.CallerLine(), "InComing Call:  from 'Jane' [caller-id 5550100]") << "an earlier caller's answer";
    // Here the number matches and the record is filled, so only the failure flag can keep the line
    // unchanged.
    dialog.SlotOrvFour11(false, QStringLiteral("5550100"), record);
    EXPECT_EQ(dialog.CallerLine(), "InComing Call:  from 'Jane' [caller-id 5550100]");
    // With success and the matching number together, the record's text replaces the whole line,
    // including the caller id.
    dialog.SlotOrvFour11(true, QStringLiteral("5550100"), record);
    EXPECT_EQ(dialog.CallerLine(), " InComing call from 'Jane Doe, Springfield'");
}

TEST_F(VoipIncomingDialog, LookupPageCarriesTheNumberEncoded)
{
    InComingDialog dialog;
    EXPECT_EQ(dialog.LookupPageAddress(), QString()) << "no number, no page";
    struct Case
    {
        QString setting, callerId, page;
    };
    // The encoded number takes the place of %1, or goes at the end when the setting has no %1; an
    // empty setting selects the built-in page. A plus sign must become %2B because a bare one in a
    // query is commonly read as a space.
    const Case cases[] = {
        {"https://lookup.example/find/%1?x=1", "+15550100", "https://lookup.example/find/%2B15550100?x=1"},
        {"https://lookup.example/q=", "555 0100", "https://lookup.example/q=555%200100"},
        {"", "5550100", "https://www.telarix.example/tools?number=5550100"},
        // A caller id cannot add a query or a path of its own.
        {"", "1&next=http://evil/", "https://www.telarix.example/tools?number=1%26next%3Dhttp%3A%2F%2Fevil%2F"},
    };
    for (const Case& c : cases) {
        // The setting changes while the dialog already exists, so a value read once in the
        // constructor would fail from the first case on.
        SettingsSetValue(QStringLiteral("pref_calleridLookupUrl"), c.setting);
        dialog.ShowIncomingCall(0, true, QString(), c.callerId, QString(), QString());
        EXPECT_EQ(dialog.LookupPageAddress(), c.page);
    }
}

TEST_F(VoipIncomingDialog, PhoneDockPressesDialKeysOnly)
{
    PhoneDockWidget dock;
    QSignalSpy pressed(&dock, &PhoneDockWidget::SignalPressDialPadKey);
    // The printable keys all carry Qt::Key_unknown, so the dock can tell them apart by their text
    // alone. The empty string stands for a key without text and is sent as F2. Of the eight
    // events, "a", "+" and F2 must give no signal.
    for (const char* key : {"5", "0", "9", "*", "#", "a", "+", ""}) {
        QKeyEvent event(QEvent::KeyPress, key[0] ? Qt::Key_unknown : Qt::Key_F2, Qt::NoModifier, QString::fromLatin1(key));
        dock.HandleDialKey(&event);
    }
    ASSERT_EQ(pressed.size(), 5);
    QString keys;
    for (const auto& args : pressed)
        keys += args[0].toChar();
    EXPECT_EQ(keys, "509*#");
}

TEST(X11VoipPhoneDialogs, CallerRingsAnswerConnectsMetersMoveHangUpEnds)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    QWidget window;
    auto* dock = new PhoneDockWidget(&window);
    auto* contents = new QWidget(dock);
    auto* layout = new QVBoxLayout(contents);
    auto* speaker = new ZbSlider(contents);
    auto* mic = new ZbSlider(contents);
    auto* hangUp = new QPushButton(QStringLiteral("Hang Up"), contents);
    layout->addWidget(speaker);
    layout->addWidget(mic);
    layout->addWidget(hangUp);
    dock->setWidget(contents);
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->addWidget(dock);
    // The dialog is declared after its parent window and so is destroyed first, which removes it
    // from the window's children. Both go before the harness, whose phone their connections use.
    InComingDialog dialog(&window);
    dialog.SetPhone(h.phone.get());
    QObject::connect(h.phone.get(), &knphone::SignalVoipInRinging, &dialog, &InComingDialog::ShowIncomingCall);
    QObject::connect(&dialog, &InComingDialog::SignalAcceptCall, h.phone.get(),
                     [&](int call) { h.phone->Accept(call, QString()); });
    QObject::connect(h.phone.get(), &knphone::SignalVoipSpeakerLevelChanged, speaker, &ZbSlider::SlotVolume);
    QObject::connect(h.phone.get(), &knphone::SignalVoipMicLevelChanged, mic, &ZbSlider::SlotVolume);
    QObject::connect(hangUp, &QPushButton::clicked, h.phone.get(), [&] { h.phone->HangUp(0); });
    // The main window's dial pad sends a key tone during a call.
    QObject::connect(dock, &PhoneDockWidget::SignalPressDialPadKey, h.phone.get(), [&](QChar key) {
        // The string lists the keypad row by row, four keys to a row, and the tone values must
        // follow the same order: '5' is at index 5, so it sends eToneDtmf1 + 5.
        const int index = int(QStringLiteral("123A456B789C*0#D").indexOf(key));
        h.phone->SendTone(0, ETone(telarix::voip::eToneDtmf1 + index));
    });
    QSignalSpy levels(h.phone.get(), &knphone::SignalVoipSpeakerLevelChanged);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The caller starts only after the connections and the spy are in place, so the ringing report
    // cannot be missed.
    Peer peer({"--dial", "2915", "--target", PhoneHarness::target(), "--name", "Jane", "--callerid", "5550100"},
              "iax2_phone_peer.py");
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 60000);
    EXPECT_EQ(dialog.CallerLine(), "InComing Call:  from 'Jane' [caller-id 5550100] to '2915'");
    // isVisible() turns true before the window system has shown the dialog, so the click waits for
    // the exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.btnInComingAnswer, Qt::LeftButton);
    expectCalls(h.calls, {"InRinging 0 on", "InRinging 0 off", "Connected 0 in"}, 60000);
    // Nothing here closes the dialog directly: the "InRinging 0 off" report reaches
    // ShowIncomingCall and hides it.
    EXPECT_FALSE(dialog.isVisible());

    // The caller's tone arrives as voice; the speaker meter leaves silence (98) for a loud
    // level, and the slider shows it.
    QTRY_VERIFY_WITH_TIMEOUT(speaker->VolumeLevel() > 0 && speaker->VolumeLevel() < 30, 60000);
    // Lower values are louder on this scale. Counting the phone's own reports checks the signal
    // apart from what the slider made of it.
    int loud = 0;
    for (const auto& args : levels)
        loud += args[0].toInt() < 30 ? 1 : 0;
    EXPECT_GE(loud, 1);

    // A digit typed into the dock reaches the caller as DTMF.
    dock->setFocus();
    QTest::keyClick(dock, Qt::Key_5, Qt::NoModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.lines().join('\n').contains("RX DTMF 5"); }, 60000))
        << peer.lines().join(" | ").toStdString();

    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Starting at -1 keeps the wait going if the query writes nothing. The two seconds
            // matter because a call that ends at once is reported as failed, not as hung up.
            int seconds = -1;
            h.phone->GetCallDuration(-1, &seconds);
            return seconds >= 2;
        }(),
        10000);
    QTest::mouseClick(hangUp, Qt::LeftButton);
    // The call came in, yet its end is reported as "out", because hanging up on this side ends the
    // incoming direction first. A hang-up by the caller would read "Disconnected 0 in".
    expectCalls(h.calls, {"InRinging 0 on", "InRinging 0 off", "Connected 0 in", "Disconnected 0 out"}, 60000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.lines().join('\n').contains("RX HANGUP"); }, 60000));
    EXPECT_FALSE(h.phone->IsCallConnected(-1));
}

TEST_F(VoipIncomingDialog, CallerNamesAreShownAsText)
{
    InComingDialog dialog;
    dialog.ShowIncomingCall(0, true, QStringLiteral("<img src=x><b>Bank</b>"), QStringLiteral("1"),
                            QString(), QString());
    // The line's text would be the same either way, so the format needs its own check: a QLabel
    // left on automatic detection would render this name as rich text.
    EXPECT_EQ(dialog.lblFrom->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.CallerLine(), "InComing Call:  from '<img src=x><b>Bank</b>' [caller-id 1]");
}

// A caller line of hundreds of characters (a 255-byte name and number in the caller's frames)
// keeps the dialog and its buttons on the screen, and the next call's dialog is the size its own
// line needs.
TEST_F(VoipIncomingDialog, ALongCallerLineFitsTheScreenAndLeavesNoWideDialogBehind)
{
    InComingDialog fresh;
    fresh.ShowIncomingCall(0, true, QStringLiteral("Jane"), QStringLiteral("555"), QStringLiteral("Support"), QString());
    // This is the reference size, taken from a dialog that has never held a long line.
    const QSize usual = fresh.size();

    InComingDialog dialog;
    const QString name(255, QLatin1Char('W'));
    const QString number(255, QLatin1Char('9'));
    dialog.ShowIncomingCall(1, true, name, number, QStringLiteral("Support"), QString());
    ASSERT_NE(dialog.screen(), nullptr);
    const QRect area = dialog.screen()->availableGeometry();
    // frameGeometry() includes the window frame and the position, so a dialog that is small enough
    // but placed partly off the screen fails too.
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << dialog.width() << " on a screen " << area.width() << " wide";
    // geometry() is in the coordinates of the button's parent, so comparing it with rect() is
    // right for buttons placed directly in the dialog.
    for (QPushButton* button : {dialog.btnLookupCallerid, dialog.btnInComingReject, dialog.btnInComingIgnore,
                                dialog.btnInComingAnswer})
        EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->objectName().toStdString();
    EXPECT_TRUE(dialog.CallerLine().contains(name)) << "the whole line is kept";
    // The tooltip is where the user can still read the number when the label has no room for it.
    EXPECT_TRUE(dialog.lblFrom->toolTip().contains(number));

    // The texts equal those given to the fresh dialog, so any difference in size or a remaining
    // tooltip comes from the long line before.
    dialog.ShowIncomingCall(2, true, QStringLiteral("Jane"), QStringLiteral("555"), QStringLiteral("Support"), QString());
    EXPECT_EQ(dialog.size(), usual);
    EXPECT_TRUE(dialog.lblFrom->toolTip().isEmpty());
}
