// The phone controller and its IAX2 engine against the scripted IAX2 telephone
// (tests/fixtures/iax2_phone_peer.py) and against iaxmodem: the order of the SignalVoip*
// reports for each kind of call, which follows the call-state table of the engine.

#include "phonetestsupport.h"
#include "test_iax2support.h"

#include <QSignalSpy>

#include <csignal>
#include <sys/types.h>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

constexpr int kCallWaitMs = 60000;

// Whether the peer has printed a line containing `text`, waiting while the event loop runs
// (the engine's requests and reports travel through it).
bool peerSaid(Peer& peer, const QString& text, int timeoutMs = kCallWaitMs)
{
    const bool said = QTest::qWaitFor([&] { return peer.lines().join('\n').contains(text); }, timeoutMs);
    if (!said)
        ADD_FAILURE() << "peer never said " << text.toStdString() << "; it said: " << peer.lines().join(" | ").toStdString();
    return said;
}

QString server(const Peer& peer)
{
    return QStringLiteral("127.0.0.1:%1").arg(peer.port);
}

// Waits until the call has lasted long enough that its end counts as a hang-up, not as an
// immediate disconnect (which the engine reports as a failed call).
void waitPastFirstSecond(knphone& phone)
{
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int seconds = -1;
            phone.GetCallDuration(-1, &seconds);
            return seconds >= 2;
        }(),
        10000);
}

// A call the peer reports busy ends at once; the fast busy sounds, and ends by itself after
// 5000 ms although its call is gone.
void expectBusy(PhoneHarness& h)
{
    expectCalls(h.calls, QStringList({"Disconnected 0 out"}), kCallWaitMs);
    int state = 0;
    EXPECT_LT(h.engine()->GetCallState(0, &state), 0) << "the record is gone";
    EXPECT_TRUE(h.engine()->IsToneTimerActive()) << "the fast busy repeats";
    QTRY_VERIFY_WITH_TIMEOUT(!h.engine()->IsToneTimerActive(), 20000);
    h.phone->HangUp(0);
}

// A connected call whose peer has gone quiet: the text sent now is never acknowledged, and the
// library gives up after its retransmissions (about half a minute).
void expectTimesOut(PhoneHarness& h)
{
    Q_EMIT h.phone->SignalVoipSendText(0, QStringLiteral("are you there"));
    expectCalls(h.calls, QStringList({"OutRinging 0", "Connected 0 out", "Disconnected 0 out"}), 90000);
    EXPECT_TRUE(h.engine()->IsToneTimerActive()) << "a timed-out call sounds the fast busy";
}

// iaxmodem on its own folder and port; its process can be stopped, resumed or killed by the pid
// the helper reports, to play a peer that hangs or dies.
struct Modem
{
    explicit Modem(const QStringList& extra = {"--quiet"})
        : peer(QStringList({"--server-port", QString::number(PhoneHarness::port()), "--codec", "ulaw"}) + extra,
               "iaxmodem_peer.py")
    {
        pid = peer.waitLine("PID ").mid(4).toInt();
        EXPECT_GT(pid, 0);
    }
    // A stopped modem is resumed before the helper stops it, so it can end.
    ~Modem() { signal(SIGCONT); }
    void signal(int sig) const
    {
        if (pid > 0)
            ::kill(pid, sig);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(peer.port); }

    Peer peer;
    pid_t pid = 0;
};

// Our call to the modem, answered by its owner.
void dialAndAnswer(PhoneHarness& h, Modem& modem)
{
    h.phone->Dial(QString(), QStringLiteral("100"), modem.address(), eSpeedHigh, false);
    ASSERT_TRUE(peerSaid(modem.peer, "PTY RING"));
    expectCalls(h.calls, QStringList({"OutRinging 0"}), kCallWaitMs);
    modem.peer.send("ATA");
    expectCalls(h.calls, QStringList({"OutRinging 0", "Connected 0 out"}), kCallWaitMs);
}

// Nothing came back for the call: it is reported blocked, then ended, without a tone.
void expectBlocked(PhoneHarness& h)
{
    expectCalls(h.calls, QStringList({"OutBlocked 0", "Disconnected 0 out"}), 90000);
    EXPECT_FALSE(h.engine()->IsToneTimerActive());
}

} // namespace

TEST(VoipPhone, OutgoingCallRingsConnectsAndHangsUp)
{
    PhoneHarness h;
    ASSERT_TRUE(h.opened);
    ASSERT_GE(h.started, 0);
    Peer peer({}, "iax2_phone_peer.py");
    h.phone->Dial(QString(), QStringLiteral("ring"), server(peer), eSpeedHigh, false);
    EXPECT_TRUE(peerSaid(peer, "CALLED ring"));
    expectCalls(h.calls, QStringList({"OutRinging 0"}), kCallWaitMs);
    EXPECT_TRUE(h.engine()->IsToneTimerActive()) << "the ring-back sounds";
    peer.send("answer");
    expectCalls(h.calls, QStringList({"OutRinging 0", "Connected 0 out"}), kCallWaitMs);
    EXPECT_TRUE(h.phone->IsCallConnected(-1));
    EXPECT_FALSE(h.phone->IsIncomingCall());
    waitPastFirstSecond(*h.phone);
    h.phone->HangUp(0);
    expectCalls(h.calls, QStringList({"OutRinging 0", "Connected 0 out", "Disconnected 0 out"}),
                              kCallWaitMs);
    EXPECT_TRUE(peerSaid(peer, "RX HANGUP"));
    EXPECT_EQ(h.state.log,
              QStringList({"connecting 0", "connection 0 up out plain", "connection 0 down out plain"}));
    EXPECT_FALSE(h.phone->IsCallConnected(-1));
}

TEST(VoipPhone, BusyLineFailsWithFastBusyThatStopsItself)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Peer peer({}, "iax2_phone_peer.py");
    h.phone->Dial(QString(), QStringLiteral("busy"), server(peer), eSpeedHigh, false);
    expectBusy(h);
}

TEST(VoipPhone, IncomingCallRingsIsAnsweredAndEndedByTheCaller)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    QSignalSpy ringing(h.phone.get(), &knphone::SignalVoipInRinging);
    Peer peer({"--dial", "2915", "--target", PhoneHarness::target(), "--name", "Jane", "--callerid", "15551234567"},
              "iax2_phone_peer.py");
    expectCalls(h.calls, QStringList({"InRinging 0 on"}), kCallWaitMs);
    ASSERT_EQ(ringing.size(), 1);
    EXPECT_EQ(ringing[0][2].toString(), "Jane");
    EXPECT_EQ(ringing[0][3].toString(), "15551234567");
    EXPECT_EQ(ringing[0][4].toString(), "2915");
    EXPECT_TRUE(h.phone->IsIncomingCall());
    EXPECT_EQ(h.phone->GetRemoteNumber(), "(555) 123-4567");
    EXPECT_TRUE(h.engine()->IsToneTimerActive()) << "no session is connected, so the ring tone sounds";

    ASSERT_TRUE(h.phone->Accept(0, QStringLiteral("https://www.telarix.example/join?p=123")));
    expectCalls(h.calls, QStringList({"InRinging 0 on", "InRinging 0 off", "Connected 0 in"}),
                              kCallWaitMs);
    EXPECT_FALSE(h.engine()->IsToneTimerActive());
    EXPECT_TRUE(peerSaid(peer, "ANSWERED"));
    EXPECT_TRUE(peerSaid(peer, "RX TEXT https://www.telarix.example/join?p=123"));
    waitPastFirstSecond(*h.phone);
    peer.send("hangup");
    expectCalls(h.calls,
                              QStringList({"InRinging 0 on", "InRinging 0 off", "Connected 0 in", "Disconnected 0 in"}),
                              kCallWaitMs);
    EXPECT_FALSE(h.phone->IsIncomingCall());
    EXPECT_EQ(h.state.log, QStringList({"connecting 0", "connection 0 up in plain", "connection 0 down in plain"}));
}

TEST(VoipPhone, RingingCallDuringASessionPlaysNoRingTone)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    h.state.connectedChannel[1] = true;
    Peer peer({"--dial", "2915", "--target", PhoneHarness::target()}, "iax2_phone_peer.py");
    expectCalls(h.calls, QStringList({"InRinging 0 on"}), kCallWaitMs);
    EXPECT_FALSE(h.engine()->IsToneTimerActive());
    // Rejecting hangs up, which ends the call's incoming direction at once.
    h.phone->Reject(0);
    EXPECT_TRUE(peerSaid(peer, "RX REJECT"));
    expectCalls(h.calls, QStringList({"InRinging 0 on", "Disconnected 0 out"}), kCallWaitMs);
    EXPECT_EQ(h.engineCalls.join(", "), "InRinging 0 on, Disconnected 0 in");
}

// The peer answers and then falls silent: the text sent afterwards is never acknowledged, and
// the library gives up after its retransmissions (about half a minute).
TEST(VoipPhoneTimeOut, AnsweredCallWhosePeerStopsRespondingTimesOut)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Peer peer({}, "iax2_phone_peer.py");
    h.phone->Dial(QString(), QStringLiteral("stall"), server(peer), eSpeedHigh, false);
    expectCalls(h.calls, QStringList({"OutRinging 0", "Connected 0 out"}), kCallWaitMs);
    expectTimesOut(h);
}

// Nothing ever comes back from the peer: the call is reported blocked, then ended.
TEST(VoipPhoneNoResponse, CallThatNoFrameAnswersIsReportedBlocked)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Peer peer({"--mute"}, "iax2_phone_peer.py");
    h.phone->Dial(QString(), QStringLiteral("100"), server(peer), eSpeedHigh, false);
    EXPECT_TRUE(peerSaid(peer, "IGNORED NEW"));
    expectBlocked(h);
}

TEST(VoipPhoneModem, OurCallToIaxmodemAndTheModemsCallToUs)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Modem modem(QStringList{});
    ASSERT_GT(modem.peer.port, 0);

    dialAndAnswer(h, modem);
    waitPastFirstSecond(*h.phone);
    h.phone->HangUp(0);
    expectCalls(h.calls, QStringList({"OutRinging 0", "Connected 0 out", "Disconnected 0 out"}),
                              kCallWaitMs);
    EXPECT_TRUE(peerSaid(modem.peer, "PTY NO CARRIER"));

    h.calls.clear();
    modem.peer.send("ATDT2915");
    expectCalls(h.calls, QStringList({"InRinging 0 on"}), kCallWaitMs);
    ASSERT_TRUE(h.phone->Accept(0, QString()));
    expectCalls(h.calls, QStringList({"InRinging 0 on", "InRinging 0 off", "Connected 0 in"}),
                              kCallWaitMs);
    waitPastFirstSecond(*h.phone);
    h.phone->HangUp(0);
    expectCalls(h.calls,
                              QStringList({"InRinging 0 on", "InRinging 0 off", "Connected 0 in", "Disconnected 0 out"}),
                              kCallWaitMs);
    EXPECT_EQ(h.engineCalls.mid(3).join(", "), "InRinging 0 on, InRinging 0 off, Connected 0 in, Disconnected 0 in");
}

// A repeating tone's period is pending when VoIP is re-initialised: the old engine is deleted
// with its period, and nothing reaches it afterwards (AddressSanitizer would report it).
TEST(VoipPhone, ReinitialisingWhileARepeatingToneIsPendingIsSafe)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    QPointer<voip> first = h.phone->Engine();
    // The ringer is made by its thread; the first tone waits for it.
    QTRY_COMPARE(h.engine()->PlayTone(0, telarix::voip::eToneFastBusy, false, true, 0), 0);
    ASSERT_TRUE(h.engine()->IsToneTimerActive());
    ASSERT_GE(h.phone->ReInitializeVoIP(false), 0);
    EXPECT_TRUE(first.isNull());
    QTRY_COMPARE(h.engine()->PlayTone(0, telarix::voip::eToneBusy, false, true, 0), 0);
    // Longer than the old period (500 ms): it must not fire on the deleted engine, and the new
    // engine's own period keeps its tone going.
    QTest::qWait(1200);
    EXPECT_TRUE(h.engine()->IsToneTimerActive());
    EXPECT_EQ(h.engine()->StopTone(0), 0);
    EXPECT_FALSE(h.engine()->IsToneTimerActive());
}

// A ringing incoming call is answered first and transferred once the answer is out.
TEST(VoipPhone, TransferOfARingingCallAnswersThenTransfers)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Peer peer({"--dial", "2915", "--target", PhoneHarness::target()}, "iax2_phone_peer.py");
    expectCalls(h.calls, QStringList({"InRinging 0 on"}), kCallWaitMs);
    h.phone->Transfer(0, QStringLiteral("2000"));
    EXPECT_TRUE(peerSaid(peer, "ANSWERED"));
    // TRANSFER (IAX subclass 34) names the new number in its called-number element (1).
    EXPECT_TRUE(peerSaid(peer, "RX 34 oseq="));
    EXPECT_TRUE(peerSaid(peer, "1=32303030"));
    h.phone->HangUp(0);
}

// The dial waits for the hang-up before it without sleeping; a hang-up asked for in that time
// still comes after the dial, so no call is placed.
TEST(VoipPhone, HangUpRightAfterDialPlacesNoCall)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Peer peer({}, "iax2_phone_peer.py");
    h.phone->Dial(QString(), QStringLiteral("100"), server(peer), eSpeedHigh, false);
    h.phone->HangUp(0);
    QTRY_VERIFY(!h.engine()->IsDialPending());
    // Longer than the dial's wait: the call must not go out late.
    QTest::qWait(1000);
    EXPECT_FALSE(peer.lines().join('\n').contains("CALLED")) << peer.lines().join(" | ").toStdString();

    h.phone->Dial(QString(), QStringLiteral("100"), server(peer), eSpeedHigh, false);
    EXPECT_TRUE(peerSaid(peer, "CALLED 100"));
    h.phone->HangUp(0);
}

// The modem has one line: while another caller holds it, the modem refuses our call with a
// REJECT whose cause is "Busy" (it sends no BUSY control frame).
TEST(VoipPhoneModemBusy, CallToAModemWhoseLineIsInUseIsBusy)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Modem modem({"--answer"});
    Peer other({"--dial", "100", "--target", modem.address()}, "iax2_phone_peer.py");
    ASSERT_TRUE(peerSaid(other, "ANSWERED"));
    h.phone->Dial(QString(), QStringLiteral("100"), modem.address(), eSpeedHigh, false);
    expectBusy(h);
    EXPECT_TRUE(peerSaid(modem.peer, "Subclass: REJECT"));
    EXPECT_FALSE(other.lines().join('\n').contains("RX HANGUP")) << "the other call goes on";
}

// The modem dies mid-call: nothing acknowledges our frames any more.
TEST(VoipPhoneModemTimeOut, CallWhoseModemIsKilledTimesOut)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Modem modem;
    dialAndAnswer(h, modem);
    modem.signal(SIGKILL);
    EXPECT_TRUE(peerSaid(modem.peer, "modem exited"));
    expectTimesOut(h);
}

// The modem is stopped before our call reaches it and resumed once the call has been given up.
TEST(VoipPhoneModemNoResponse, CallToAStoppedModemIsReportedBlocked)
{
    PhoneHarness h;
    ASSERT_GE(h.started, 0);
    Modem modem;
    modem.signal(SIGSTOP);
    h.phone->Dial(QString(), QStringLiteral("100"), modem.address(), eSpeedHigh, false);
    expectBlocked(h);
    modem.signal(SIGCONT);
}
