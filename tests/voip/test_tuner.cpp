// The audio tuning wizard against the scripted IAX2 telephone, which plays audio to calls for
// "svraudtst" and echoes calls for "svrmictst": the three tests pass with Yes, "No" moves on
// or repeats as the wizard says, and closing it hangs up.

#include "phonetestsupport.h"
#include "test_iax2support.h"

#include "foundation/zbslider.h"
#include "voip/dialogvoiptuner.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

// The main window's part: dials the test numbers at the scripted telephone.
class FakeHost : public IVoipTunerHost
{
public:
    FakeHost(knphone& phone, const QString& server) : m_phone(phone), m_server(server) {}
    void DialNumber(const QString& number) override
    {
        dialled << number;
        m_phone.Dial(QString(), number, m_server, eSpeedHigh, false);
    }
    void HangUpCall(int call) override
    {
        ++hangUps;
        m_phone.HangUp(call);
    }
    void SetHiddenForDialog(bool hidden) override { this->hidden = hidden; }
    void SpeedTest() override { ++speedTests; }
    void TestNetworkAtStartup() override { ++networkTests; }

    QStringList dialled;
    int hangUps = 0;
    int speedTests = 0;
    int networkTests = 0;
    bool hidden = false;

private:
    knphone& m_phone;
    QString m_server;
};

bool peerSaid(Peer& peer, const QString& text)
{
    return QTest::qWaitFor([&] { return peer.lines().join('\n').contains(text); }, 60000);
}

} // namespace

TEST(VoipTuner, ThreeTestsPassAgainstTheServerTestNumbers)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Peer peer({}, "iax2_phone_peer.py");
    FakeHost host(*h.phone, QStringLiteral("127.0.0.1:%1").arg(peer.port));
    QWidget mainWindow;
    DialogVoipTuner tuner(&mainWindow, h.phone.get(), &host);
    EXPECT_EQ(host.speedTests, 1);
    tuner.ShowTuner(&mainWindow);
    EXPECT_TRUE(host.hidden);
    EXPECT_FALSE(tuner.groupQuestion->isEnabled()) << "no question before the tests start";
    QTest::mouseClick(tuner.btnYes, Qt::LeftButton);
    EXPECT_EQ(tuner.CurrentTest(), 0);

    QTest::mouseClick(tuner.btnStart, Qt::LeftButton);
    EXPECT_EQ(tuner.CurrentTest(), 1);
    EXPECT_EQ(tuner.lblSpeakerResult->text(), "Testing...");
    EXPECT_EQ(tuner.lblQuestion->text(), "Do you hear audio from the correct device?");
    EXPECT_FALSE(tuner.btnStart->isEnabled());

    // Speaker test passed: the server plays audio to the "svraudtst" call.
    QTest::mouseClick(tuner.btnYes, Qt::LeftButton);
    EXPECT_EQ(tuner.lblSpeakerResult->text(), "PASSED");
    EXPECT_EQ(tuner.CurrentTest(), 2);
    ASSERT_TRUE(peerSaid(peer, "CALLED svraudtst"));
    QTRY_COMPARE_WITH_TIMEOUT(tuner.lblServerResult->text(), QStringLiteral("Testing..."), 10000);
    EXPECT_EQ(tuner.lblQuestion->text(), "Do you still hear audio?");
    EXPECT_TRUE(expectCalls(h.calls, {"OutRinging 0", "Connected 0 out"}, 60000));
    // The server's audio moves the speaker meter.
    QTRY_VERIFY_WITH_TIMEOUT(tuner.sliderSpeaker->VolumeLevel() > 0 && tuner.sliderSpeaker->VolumeLevel() < 30, 60000);

    // Server test passed: the wizard hangs up and, two seconds later, calls the echo number.
    QTest::mouseClick(tuner.btnYes, Qt::LeftButton);
    EXPECT_EQ(tuner.lblServerResult->text(), "PASSED");
    EXPECT_EQ(tuner.CurrentTest(), 3);
    EXPECT_TRUE(tuner.sliderMic->isEnabled());
    ASSERT_TRUE(peerSaid(peer, "CALLED svrmictst"));
    QTRY_COMPARE_WITH_TIMEOUT(tuner.lblMicResult->text(), QStringLiteral("Testing..."), 10000);
    EXPECT_EQ(tuner.lblQuestion->text(), "Do you hear your voice when you speak?");
    QTRY_VERIFY_WITH_TIMEOUT(h.calls.count("Connected 0 out") == 2, 60000);

    QTest::mouseClick(tuner.btnYes, Qt::LeftButton);
    EXPECT_EQ(tuner.lblMicResult->text(), "PASSED");
    EXPECT_TRUE(tuner.btnStart->isEnabled());
    EXPECT_FALSE(tuner.btnCancel->isEnabled());
    EXPECT_EQ(host.dialled, QStringList({"svraudtst", "svrmictst"}));
    QTRY_VERIFY_WITH_TIMEOUT(h.calls.count("Disconnected 0 out") == 2, 60000);
    EXPECT_FALSE(h.phone->IsCallConnected(-1));
}

TEST(VoipTuner, ServerAudioNotHeardWithoutACallTestsTheNetworkAndDialsAgain)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    // The peer never answers: the call does not connect.
    Peer peer({"--mute"}, "iax2_phone_peer.py");
    FakeHost host(*h.phone, QStringLiteral("127.0.0.1:%1").arg(peer.port));
    DialogVoipTuner tuner(nullptr, h.phone.get(), &host);
    QTest::mouseClick(tuner.btnStart, Qt::LeftButton);
    QTest::mouseClick(tuner.btnYes, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(tuner.lblServerResult->text(), QStringLiteral("Testing..."), 10000);
    QTest::mouseClick(tuner.btnNo, Qt::LeftButton);
    EXPECT_EQ(host.networkTests, 1);
    EXPECT_EQ(tuner.CurrentTest(), 2);
    EXPECT_EQ(host.dialled, QStringList({"svraudtst", "svraudtst"}));

    // Closing the window hangs up, shows the main window again and keeps the wizard.
    const int hangUps = host.hangUps;
    tuner.close();
    EXPECT_GT(host.hangUps, hangUps);
    EXPECT_FALSE(host.hidden);
    EXPECT_FALSE(tuner.isVisible());
    EXPECT_FALSE(tuner.btnCancel->isEnabled());
}

TEST(VoipTuner, EngineGainReportsMoveTheSlidersWithoutEchoingBack)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    FakeHost host(*h.phone, QString());
    DialogVoipTuner tuner(nullptr, h.phone.get(), &host);
    QSignalSpy sent(h.phone.get(), &knphone::SignalVoipSetMicGain);
    tuner.SlotVoipMicGainChanged(70);
    EXPECT_EQ(tuner.sliderMic->value(), 70);
    EXPECT_EQ(sent.size(), 0) << "a gain the engine reported is not sent back to it";
    tuner.sliderMic->setValue(40);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][0].toInt(), 40);
}
