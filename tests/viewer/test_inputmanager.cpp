// The input manager: the exact bytes of the remote input messages, who may send and receive
// what, throttles and repeats, the clipboard exchange within the control pair, and input aimed
// at windows the controller cannot see.

#include "test_inputsupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace ZB;
using namespace ZB::inputtest;

namespace {

// Fixed ids make the sender and target fields of a message predictable. kSelf is the call this
// client runs in. kController is the other end in both roles, so in the controller tests it is the
// one that presents. kThird takes no part until a test gives it a role.
const QUuid kSelf("{11111111-2222-3333-4444-555555555555}");
const QUuid kController("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
const QUuid kThird("{99999999-8888-7777-6666-555555555555}");

// Fixture that puts the manager between fakes on both sides. Incoming messages are turned into
// packets by Receive, checked by OnInputPacket and, when accepted, logged as text in
// m_window.calls. Outgoing messages are collected in m_call->sent. Time moves when a test changes
// m_now, so the throttles can be checked to the millisecond. The fakes passed to the manager's
// constructor are declared before it and outlive it.
class InputMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pool = RefPtr<PacketAllocator>(new PacketAllocator(QStringLiteral("pool")));
        m_context.SetPacketAllocator(m_pool.get());
        m_mgr.SetNetworkContext(&m_context);
        m_mgr.SetInternalEvents(&m_window);
        m_mgr.SetClock([this] { return m_now; });
        m_call = RefPtr<FakeCall>(new FakeCall(kSelf));
    }
    void TearDown() override
    {
        // The clipboard belongs to the whole process, so it is cleared for the next test. The
        // manager stops first and is already detached when that change happens.
        m_mgr.Stop();
        QGuiApplication::clipboard()->clear();
    }

    // This client presents; the other call controls.
    void BecomePresenter()
    {
        // Start has to come first, since it forgets the rights of the previous call; grants made
        // before it would be lost.
        ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
        m_mgr.SetPresentationGranted(kSelf, true);
        m_mgr.SetControlGranted(kController, true);
        m_mgr.OnPresentationStarted();
    }
    // This client controls the other call's presentation.
    void BecomeController()
    {
        // The same order applies here: both the grants and the active control belong to a call and
        // have to be set after Start.
        ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
        m_mgr.SetPresentationGranted(kController, true);
        m_mgr.SetControlGranted(kSelf, true);
        m_mgr.SetControlActive(true);
    }
    // Takes raw bytes so that a test can pass damaged messages. The local reference keeps the
    // packet alive until OnInputPacket has returned.
    HRESULT Receive(const QByteArray &bytes)
    {
        RefPtr<IPacket> packet = MakePacket(m_pool.get(), bytes);
        return m_mgr.OnInputPacket(packet.get());
    }
    HRESULT Receive(const InputMessage &m) { return Receive(MessageBytes(m)); }

    FakeConfig m_config;
    FakeDesktop m_desktop;
    FakeWindow m_window;
    RefPtr<PacketAllocator> m_pool;
    NetworkContext m_context{QStringLiteral("ctx")};
    InputMgr m_mgr{&m_config, QStringLiteral("InputMgr"), &m_desktop};
    RefPtr<FakeCall> m_call;
    qint64 m_now = 1000;
};

TEST_F(InputMgrTest, CursorMessageBytes)
{
    ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
    ASSERT_EQ(S_OK, m_mgr.SendCursor(0, 300, 200));
    ASSERT_EQ(1u, m_call->sent.size());
    const Sent &s = m_call->sent[0];
    EXPECT_EQ(0, s.channel);
    // 22 bytes of header and 10 of body make 32. The length field must agree with the size of the
    // packet.
    EXPECT_EQ(32, s.bytes.size());
    EXPECT_EQ(32, s.Total());
    // The lowest bit marks a target id behind the header. A cursor goes to every viewer and has
    // none, so the value is 12; messages for one call carry 13.
    EXPECT_EQ(12, s.Flags());
    EXPECT_EQ(16, uchar(s.bytes.at(2)));
    // After the four tag bytes come type 0 and the cursor number 0, then both positions with the
    // high byte first: 0x012C is 300 and 0x00C8 is 200.
    EXPECT_EQ("4B 4D 4F 49 00 00 01 2C 00 C8", s.Hex(22, 10));
    // The sender's id takes the 16 bytes from offset 6 and so ends the header at 22.
    EXPECT_EQ(kSelf, Wire::GetUid(reinterpret_cast<const uchar *>(s.bytes.constData()) + 6));
}

TEST_F(InputMgrTest, KeyMessageBytes)
{
    BecomeController();
    ASSERT_EQ(S_OK, m_mgr.SendKey(1, 0x41, 0x0011, 0x41));
    ASSERT_EQ(1u, m_call->sent.size());
    const Sent &s = m_call->sent[0];
    // 22 bytes of header, 16 of target id and 10 of body make 48, so the body starts at 38.
    EXPECT_EQ(48, s.bytes.size());
    EXPECT_EQ(48, s.Total());
    EXPECT_EQ(13, s.Flags());
    // Behind the tag and type 3 stand the message, the character, the flags in two bytes and the
    // key code, in the order of the SendKey arguments.
    EXPECT_EQ("4B 4D 4F 49 03 01 41 00 11 41", s.Hex(38, 10));
    // The target id right behind the header names the presenter.
    EXPECT_EQ(kController, Wire::GetUid(reinterpret_cast<const uchar *>(s.bytes.constData()) + 22));
}

TEST_F(InputMgrTest, ClipboardMessageBytes)
{
    BecomeController();
    ASSERT_EQ(S_OK, m_mgr.SendClipboardText(QStringLiteral("abc")));
    ASSERT_EQ(1u, m_call->sent.size());
    const Sent &s = m_call->sent[0];
    EXPECT_EQ(52, s.bytes.size());
    EXPECT_EQ(52, s.Total());
    EXPECT_EQ(13, s.Flags());
    // Type 1 is followed by a four-byte value of 1, the text length in two bytes and the text
    // itself. The length sits at offsets 47 and 48, which the test of malformed messages relies
    // on.
    EXPECT_EQ("4B 4D 4F 49 01 00 00 00 01 00 03 61 62 63", s.Hex(38, 14));
}

TEST_F(InputMgrTest, MouseMessageBytes)
{
    BecomeController();
    ASSERT_EQ(S_OK, m_mgr.SendMouse(MouseWheel, 0x1234, 0x0102, -120));
    ASSERT_EQ(1u, m_call->sent.size());
    const Sent &s = m_call->sent[0];
    EXPECT_EQ(52, s.Total());
    EXPECT_EQ(13, s.Flags());
    // Positions take two bytes each and the wheel delta four. As a 32-bit two's complement number
    // -120 is FF FF FF 88.
    EXPECT_EQ("4B 4D 4F 49 02 02 12 34 01 02 FF FF FF 88", s.Hex(38, 14));
}

// Every one of these reaches the presenter and must change nothing there.
TEST_F(InputMgrTest, DropsMalformedAndUnauthorisedMessages)
{
    // Presentation and both grants are in place, so a row is dropped for its own fault and not
    // because input is switched off.
    BecomePresenter();
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));

    const QByteArray goodMouse = MessageBytes(Mouse(kController, kSelf, MouseLeftDown, 10, 10));
    // Writes the total into bytes 4 and 5 and cuts the packet to the same size. Header and packet
    // still agree, so the short body is the one thing wrong with it. For 51 the two bytes are 00
    // 33.
    auto withTotal = [](QByteArray b, int total) {
        b[4] = char(total >> 8);
        b[5] = char(total);
        return b.left(total);
    };
    // Changes the text length alone, while the three text bytes and the packet total stay. Both 2
    // and 4 must be rejected, because the length has to match the remaining bytes exactly.
    auto clipboardWithLength = [&](int n) {
        QByteArray b = MessageBytes(Clipboard(kController, kSelf, "abc"));
        b[47] = char(n >> 8);
        b[48] = char(n);
        return b;
    };
    QByteArray wrongClass = goodMouse;
    wrongClass[2] = char(17);
    QByteArray wrongMagic = goodMouse;
    wrongMagic[0] = 'X';
    QByteArray unknownType = goodMouse;
    // The type follows the header, the target id and the tag: 22 + 16 + 4 = 42. Type 4 is one past
    // the last of the four known types, 0 to 3.
    unknownType[42] = char(4);
    // Target flag set, but too short for a target id: read without one, then too short anyway.
    QByteArray shortTargeted = MessageBytes(Cursor(kController, 0, 1, 2));
    // A target id would reach from byte 22 to byte 38, but a cursor message ends at 32.
    shortTargeted[3] = char(13);

    const struct
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"mouse from a third participant", MessageBytes(Mouse(kThird, kSelf, MouseLeftDown, 1, 1))},
        {"key from a third participant", MessageBytes(Key(kThird, kSelf, 1, 'a', 1, 'A'))},
        {"mouse from the presenter itself", MessageBytes(Mouse(kSelf, kSelf, MouseLeftDown, 1, 1))},
        {"mouse aimed at another call", MessageBytes(Mouse(kController, kThird, MouseLeftDown, 1, 1))},
        {"key aimed at another call", MessageBytes(Key(kController, kThird, 1, 'a', 1, 'A'))},
        {"mouse without a target id", MessageBytes(Mouse(kController, QUuid(), MouseLeftDown, 1, 1))},
        {"key without a target id", MessageBytes(Key(kController, QUuid(), 1, 'a', 1, 'A'))},
        {"cursor from the controller", MessageBytes(Cursor(kController, 0, 5, 5))},
        {"cursor from nobody", MessageBytes(Cursor(QUuid(), 0, 5, 5))},
        {"clipboard from a third participant", MessageBytes(Clipboard(kThird, kSelf, "evil"))},
        {"clipboard aimed at another call", MessageBytes(Clipboard(kController, kThird, "evil"))},
        {"clipboard length one short", clipboardWithLength(2)},
        {"clipboard length one long", clipboardWithLength(4)},
        {"clipboard without its length field", withTotal(MessageBytes(Clipboard(kController, kSelf, "")), 48)},
        {"mouse body one byte short", withTotal(goodMouse, 51)},
        {"key body one byte short", withTotal(MessageBytes(Key(kController, kSelf, 1, 'a', 1, 'A')), 47)},
        {"cursor body one byte short", withTotal(MessageBytes(Cursor(kSelf, 0, 5, 5)), 31)},
        {"only the tag", withTotal(goodMouse, 42)},
        {"tag cut short", withTotal(goodMouse, 40)},
        {"header only", withTotal(goodMouse, 22)},
        {"shorter than a header", withTotal(goodMouse, 21)},
        {"unknown type 4", unknownType},
        {"class 17", wrongClass},
        {"wrong magic", wrongMagic},
        {"target flag on a short packet", shortTargeted},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const HRESULT hr = Receive(row.bytes);
        // Dropping a message is not an error for the caller, so a success code is expected even
        // for garbage.
        EXPECT_TRUE(SUCCEEDED(hr)) << hr;
    }
    // Lets queued work run first; otherwise an effect that arrives late would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window.calls.isEmpty()) << m_window.calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QStringLiteral("untouched"), QGuiApplication::clipboard()->text());

    // The same packet as the first rows, from the controller, is taken: the table dropped only
    // what it had to.
    EXPECT_EQ(S_OK, Receive(goodMouse));
    // The window logs event, x, y and wheel delta, and a left press has event number 3.
    EXPECT_EQ(QStringList{QStringLiteral("mouse 3 10 10 0")}, m_window.calls);
}

TEST_F(InputMgrTest, AcceptedMessagesReachTheWindow)
{
    BecomePresenter();
    EXPECT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseWheel, 7, 8, -120)));
    EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 1, '!', 0x11, 49)));
    // The cursor of a presenter is shown by every viewer; here this client is the viewer.
    m_mgr.SetPresentationGranted(kController, true);
    EXPECT_EQ(S_OK, Receive(Cursor(kController, 3, 640, 480)));
    // The numbers arrive unchanged and are logged in decimal: '!' is 33 and 0x11 is 17.
    EXPECT_EQ((QStringList{QStringLiteral("mouse 2 7 8 -120"), QStringLiteral("key 1 33 17 49"),
                           QStringLiteral("cursor 3 640 480")}),
              m_window.calls);

    // Without a window the same messages are read and dropped.
    m_window.calls.clear();
    // The window may be taken away while a call runs. Messages still return S_OK, so a missing
    // window does not look like a broken packet.
    m_mgr.SetInternalEvents(nullptr);
    EXPECT_EQ(S_OK, Receive(Cursor(kController, 3, 641, 480)));
    EXPECT_TRUE(m_window.calls.isEmpty());
}

TEST_F(InputMgrTest, InjectsOnlyWhilePresentingWithinTheCall)
{
    BecomePresenter();
    const InputMessage click = Mouse(kController, kSelf, MouseLeftDown, 1, 2);

    // The rights stay granted here, so the stopped presentation alone keeps the click out.
    m_mgr.OnPresentationStopped();
    Receive(click);
    EXPECT_TRUE(m_window.calls.isEmpty()) << "not presenting";

    m_mgr.OnPresentationStarted();
    Receive(click);
    EXPECT_EQ(1, m_window.calls.size());

    // A new call forgets the rights of the old one: the old controller is nobody now.
    ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
    EXPECT_TRUE(m_mgr.GetControllerId().isNull());
    EXPECT_TRUE(m_mgr.GetPresenterId().isNull());
    // Presenting again does not bring the rights back. The click is still refused, because nobody
    // has been granted control in this call.
    m_mgr.OnPresentationStarted();
    Receive(click);
    EXPECT_EQ(1, m_window.calls.size()) << "controller of the previous call";

    // Detached: no own call id, so nothing is aimed at this client.
    m_mgr.SetControlGranted(kController, true);
    EXPECT_EQ(S_OK, m_mgr.Stop());
    // Stopping twice is harmless, and S_FALSE says that there was nothing left to detach.
    EXPECT_EQ(S_FALSE, m_mgr.Stop());
    EXPECT_TRUE(m_mgr.GetControllerId().isNull());
    // Grants are accepted without a call too. With control and presentation set, what still blocks
    // the click is that its target matches no own call id.
    m_mgr.SetControlGranted(kController, true);
    m_mgr.OnPresentationStarted();
    Receive(click);
    EXPECT_EQ(1, m_window.calls.size()) << "detached";

    // A revoke clears an id only when it names the same call.
    EXPECT_EQ(S_FALSE, m_mgr.SetControlGranted(kThird, false));
    EXPECT_EQ(kController, m_mgr.GetControllerId());
    EXPECT_EQ(S_FALSE, m_mgr.SetControlGranted(kController, false));
    EXPECT_TRUE(m_mgr.GetControllerId().isNull());
}

TEST_F(InputMgrTest, SendingNeedsCallControlAndPresenter)
{
    // The conditions are met one after another: call, active control, presenter. Until the last
    // one holds a send returns S_FALSE, which means not sent rather than failed.
    EXPECT_EQ(S_FALSE, m_mgr.SendMouse(MouseLeftDown, 1, 1, 0)) << "detached";
    EXPECT_EQ(S_FALSE, m_mgr.SendCursor(0, 1, 1)) << "detached";
    ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
    EXPECT_EQ(S_FALSE, m_mgr.SendMouse(MouseLeftDown, 1, 1, 0)) << "control not active";
    m_mgr.SetControlActive(true);
    EXPECT_EQ(S_FALSE, m_mgr.SendKey(1, 'a', 1, 'A')) << "no presenter";
    m_mgr.SetPresentationGranted(kController, true);
    EXPECT_EQ(S_OK, m_mgr.SendKey(1, 'a', 1, 'A'));
    EXPECT_EQ(S_OK, m_mgr.SendMouse(MouseLeftDown, 1, 1, 0));
    EXPECT_EQ(2u, m_call->sent.size());

    // An error of the call itself is passed on to the caller unchanged, so it can be told from a
    // message that was held back.
    m_call->sendResult = E_UNEXPECTED;
    EXPECT_EQ(E_UNEXPECTED, m_mgr.SendKey(2, 'a', 2, 'A'));
}

// Control belongs to one call, as the rights do: the next call starts with control off.
TEST_F(InputMgrTest, ControlEndsWithTheCall)
{
    BecomeController();
    EXPECT_EQ(S_OK, m_mgr.SendKey(1, 'a', 1, 'A'));
    EXPECT_EQ(S_OK, m_mgr.Stop());
    EXPECT_FALSE(m_mgr.GetControlActive());
    ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
    // The presenter is set again on purpose, so that the missing control is the one reason left
    // for S_FALSE.
    m_mgr.SetPresentationGranted(kController, true);
    EXPECT_EQ(S_FALSE, m_mgr.SendKey(1, 'b', 1, 'B'));
    EXPECT_EQ(S_FALSE, m_mgr.SendMouse(MouseLeftDown, 1, 1, 0));
    EXPECT_EQ(1u, m_call->sent.size());
}

TEST_F(InputMgrTest, BareModifierRule)
{
    BecomeController();
    // Key code, flags and message decide together. Code 16 with flags 3 is refused as a press, but
    // it passes as message 3 or with flags 1.
    EXPECT_EQ(E_FAIL, m_mgr.SendKey(1, 0, 3, 16));
    EXPECT_EQ(E_FAIL, m_mgr.SendKey(2, 0, 3, 165));
    EXPECT_TRUE(m_call->sent.empty());
    EXPECT_EQ(S_OK, m_mgr.SendKey(3, 0, 3, 16));
    EXPECT_EQ(S_OK, m_mgr.SendKey(1, 0, 1, 16));
    EXPECT_EQ(2u, m_call->sent.size());
    // The rule holds even without a call.
    m_mgr.Stop();
    // Without a call other sends give S_FALSE. E_FAIL here shows that the modifier rule is checked
    // before the state of the call.
    EXPECT_EQ(E_FAIL, m_mgr.SendKey(1, 0, 3, 93));
}

TEST_F(InputMgrTest, MouseThrottleAndRepeats)
{
    BecomeController();
    // The first move passes at once, at time 1000. The later moves are measured from it.
    EXPECT_EQ(S_OK, m_mgr.SendMouse(MouseMove, 10, 10, 0));
    m_now += 30;
    EXPECT_EQ(S_FALSE, m_mgr.SendMouse(MouseMove, 11, 10, 0)) << "move 30 ms later";
    // Buttons are not throttled, since a lost press or release would leave the two ends
    // disagreeing about what is held.
    EXPECT_EQ(S_OK, m_mgr.SendMouse(MouseLeftDown, 11, 10, 0)) << "button at the same moment";
    m_now += 20; // 50 ms after the sent move: not yet more than 50
    EXPECT_EQ(S_FALSE, m_mgr.SendMouse(MouseMove, 12, 10, 0));
    m_now += 1;
    // The time is now 1051, which is 51 ms after the sent move but just 21 ms after the button and
    // the refused move. Neither of those restarts the interval.
    EXPECT_EQ(S_OK, m_mgr.SendMouse(MouseMove, 12, 10, 0));
    m_now += 100;
    // 100 ms have passed, so the throttle would let this through; it is dropped because it equals
    // the last message sent.
    EXPECT_EQ(S_FALSE, m_mgr.SendMouse(MouseMove, 12, 10, 0)) << "exact repeat";
    EXPECT_EQ(S_OK, m_mgr.SendMouse(MouseLeftUp, 12, 10, 0));
    // A repeat is judged against the last message sent, which is now the release. Time has not
    // moved since the dropped repeat, and the last sent move is 100 ms old.
    EXPECT_EQ(S_OK, m_mgr.SendMouse(MouseMove, 12, 10, 0)) << "the same move after another message";
    EXPECT_EQ(5u, m_call->sent.size());
}

TEST_F(InputMgrTest, CursorThrottleRepeatsAndRestart)
{
    ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
    EXPECT_EQ(S_OK, m_mgr.SendCursor(0, 1, 1));
    m_now += 10;
    EXPECT_EQ(S_FALSE, m_mgr.SendCursor(0, 2, 1)) << "within 50 ms of the last that passed";
    m_now += 41;
    // The time is 1051, more than 50 ms after the cursor sent at 1000. The one dropped at 1010
    // does not count, or this one would come 10 ms too early.
    EXPECT_EQ(S_OK, m_mgr.SendCursor(0, 2, 1));
    m_now += 100;
    EXPECT_EQ(S_FALSE, m_mgr.SendCursor(0, 2, 1)) << "unchanged";
    // A new call: the first cursor passes at once, even at the same position.
    m_now += 1;
    ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
    // Without the new call this would be dropped as unchanged, so Start has to forget the last
    // cursor.
    EXPECT_EQ(S_OK, m_mgr.SendCursor(0, 2, 1));
    EXPECT_EQ(3u, m_call->sent.size());
}

TEST_F(InputMgrTest, StartFailuresLeaveItDetached)
{
    // A manager of its own, without the network context that SetUp gives to m_mgr.
    InputMgr bare(&m_config);
    EXPECT_EQ(E_POINTER, bare.SetNetworkContext(nullptr));
    EXPECT_EQ(E_FAIL, bare.Start(m_call.get())) << "no network context";
    EXPECT_EQ(S_OK, bare.SetNetworkContext(&m_context));
    // Setting the same context again is accepted and reported as no change.
    EXPECT_EQ(S_FALSE, bare.SetNetworkContext(&m_context));

    // Start can fail at two points, when the call refuses to deliver input and when it cannot name
    // its id. After both, SendCursor must behave as if Start had not been called.
    m_call->refuseDelivery = true;
    EXPECT_TRUE(FAILED(bare.Start(m_call.get())));
    EXPECT_EQ(S_FALSE, bare.SendCursor(0, 1, 1));
    m_call->refuseDelivery = false;
    m_call->failCallId = true;
    EXPECT_EQ(E_FAIL, bare.Start(m_call.get()));
    EXPECT_EQ(S_FALSE, bare.SendCursor(0, 1, 1));
    // S_FALSE shows that the failed starts left nothing half attached that Stop would have to
    // undo.
    EXPECT_EQ(S_FALSE, bare.Stop());
}

TEST_F(InputMgrTest, ClipboardTargetWithinTheControlPair)
{
    ASSERT_EQ(S_OK, m_mgr.Start(m_call.get()));
    // The text goes to the other end of the control pair, and just when this client is one of the
    // two. With the same call in both roles there is no other end, so nothing is sent.
    const struct
    {
        const char *name;
        QUuid presenter;
        QUuid controller;
        QUuid expected; // null: nothing sent
    } rows[] = {
        {"controller sends to presenter", kThird, kSelf, kThird},
        {"presenter sends to controller", kSelf, kThird, kThird},
        {"uninvolved viewer sends nothing", kController, kThird, QUuid()},
        {"presenter controls itself", kSelf, kSelf, QUuid()},
        {"no presenter", QUuid(), kSelf, QUuid()},
        {"no controller", kSelf, QUuid(), QUuid()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        m_call->sent.clear();
        m_mgr.SetPresentationGranted(row.presenter, !row.presenter.isNull());
        // Granting with a null id does not clear the role left by the row before. A revoke has to
        // name the present holder, so the id is read back first and then revoked.
        if (row.presenter.isNull())
            m_mgr.SetPresentationGranted(m_mgr.GetPresenterId(), false);
        m_mgr.SetControlGranted(row.controller, !row.controller.isNull());
        // The controller needs the same treatment, otherwise the last row would still find the
        // controller of an earlier one.
        if (row.controller.isNull())
            m_mgr.SetControlGranted(m_mgr.GetControllerId(), false);
        const HRESULT hr = m_mgr.SendClipboardText(QStringLiteral("secret"));
        if (row.expected.isNull()) {
            EXPECT_EQ(S_FALSE, hr);
            EXPECT_TRUE(m_call->sent.empty());
        } else {
            ASSERT_EQ(S_OK, hr);
            ASSERT_EQ(1u, m_call->sent.size());
            // The target is read back from the sent bytes, so the check covers the message itself
            // and not just the manager's choice.
            EXPECT_EQ(row.expected, m_call->sent[0].Read().target);
        }
    }
}

TEST_F(InputMgrTest, ClipboardSizeLimit)
{
    BecomeController();
    EXPECT_EQ(S_OK, m_mgr.SendClipboardText(QString(kMaxClipboardBytes, QLatin1Char('x'))));
    ASSERT_EQ(1u, m_call->sent.size());
    // The text of a clipboard message is preceded by 49 bytes, as the 52 bytes for "abc" show. A
    // total of 4096 therefore leaves 4047 for the text.
    EXPECT_EQ(4096, m_call->sent[0].Total());
    // One byte more is refused as a whole; the text is not cut to fit.
    EXPECT_EQ(E_UNEXPECTED, m_mgr.SendClipboardText(QString(kMaxClipboardBytes + 1, QLatin1Char('x'))));
    // Two-byte characters count as two.
    EXPECT_EQ(E_UNEXPECTED, m_mgr.SendClipboardText(QString(kMaxClipboardBytes / 2 + 1, QChar(0xE9))));
    // Half of 4047 plus one is 2024 characters, but 4048 bytes in UTF-8. The limit is on bytes,
    // and the count here confirms that neither long text went out.
    EXPECT_EQ(1u, m_call->sent.size());
}

TEST_F(InputMgrTest, ReceivedClipboardIsAppliedWithoutEcho)
{
    BecomePresenter();
    QClipboard *clipboard = QGuiApplication::clipboard();

    // The option is looked at when a message arrives, so changing it after Start takes effect.
    // With it off the message is taken without an error and its text ignored.
    m_config.clipboard = false;
    EXPECT_EQ(S_OK, Receive(Clipboard(kController, kSelf, "off")));
    EXPECT_NE(QStringLiteral("off"), clipboard->text());

    m_config.clipboard = true;
    EXPECT_EQ(S_OK, Receive(Clipboard(kController, kSelf, QStringLiteral("Grüße").toUtf8())));
    EXPECT_EQ(QStringLiteral("Grüße"), clipboard->text());
    // The watcher is back on, but the applied text did not go back to where it came from.
    QTest::qWait(20);
    // As presenter this client sends clipboard changes to the controller, so an echo would appear
    // in this list. The wait before it gives a queued notification time to arrive.
    EXPECT_TRUE(m_call->sent.empty());

    // Another format is ignored.
    InputMessage other = Clipboard(kController, kSelf, "rtf");
    other.format = 2;
    // An unknown format is no error either, and the text applied before stays in place.
    EXPECT_EQ(S_OK, Receive(other));
    EXPECT_EQ(QStringLiteral("Grüße"), clipboard->text());
}

TEST_F(InputMgrTest, LocalClipboardChangeGoesToTheOtherEnd)
{
    // This has to be set before BecomeController, because Start decides whether the clipboard is
    // watched.
    m_config.clipboard = true;
    BecomeController();
    QGuiApplication::clipboard()->setText(QStringLiteral("copied here"));
    // Delivered through the queued watcher.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_call->sent.empty(); }, 2000));
    // One change must give exactly one message, even if the clipboard signals more than once.
    EXPECT_EQ(1u, m_call->sent.size());
    const InputMessage m = m_call->sent[0].Read();
    EXPECT_EQ(EInputType::Clipboard, m.type);
    EXPECT_EQ(kController, m.target);
    EXPECT_EQ(QByteArray("copied here"), m.text);

    // Without the option at Start the clipboard is not watched.
    m_config.clipboard = false;
    // Start runs again in here and picks up the option that is now off.
    BecomeController();
    // The message from the first half is still in the list and would make the last check fail.
    m_call->sent.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("not sent"));
    QTest::qWait(20);
    EXPECT_TRUE(m_call->sent.empty());
}

TEST_F(InputMgrTest, KeyDownsRefusedOutsideSharedWindows)
{
    BecomePresenter();
    // With chosen windows shared instead of the desktop, a key press needs the focus in one of
    // them. Window 42 is shared and window 7 is not.
    m_config.shareDesktop = false;
    m_config.shared = {42};
    m_desktop.focus = 7;

    EXPECT_EQ(E_FAIL, Receive(Key(kController, kSelf, 1, 'a', 1, 'A')));
    // Releases and the reset pass whatever has the focus. Refusing them could leave a key held
    // down on the presenter's side after the focus has moved away.
    EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 2, 'a', 2, 'A')));
    EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 3, 0, 0, 0)));
    EXPECT_EQ(E_FAIL, Receive(Key(kController, kSelf, 4, 0, 0, 0)));
    m_desktop.focus = 42;
    EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 1, 'b', 1, 'B')));
    // The refused press of 'a' and the unknown message 4 are missing here, while the release of
    // 'a' arrives even though its press did not.
    EXPECT_EQ((QStringList{QStringLiteral("key 2 97 2 65"), QStringLiteral("key 3 0 0 0"),
                           QStringLiteral("key 1 98 1 66")}),
              m_window.calls);
}

TEST_F(InputMgrTest, MousePressesRefusedOutsideSharedWindows)
{
    BecomePresenter();
    m_config.shareDesktop = false;
    m_config.shared = {42};
    // Three kinds of place are tested: the shared window at 10,10, a window that is not shared at
    // 20,20, and 30,30, where the fake desktop has no window.
    m_desktop.windowsAt[{10, 10}] = 42;
    m_desktop.windowsAt[{20, 20}] = 7;

    // A wheel turn counts as a press here, because it acts on the window below the pointer.
    const int refused[] = {MouseLeftDown, MouseLeftDouble, MouseMiddleDown, MouseMiddleDouble,
                           MouseRightDown, MouseRightDouble, MouseWheel};
    for (int event : refused) {
        SCOPED_TRACE(event);
        EXPECT_EQ(E_FAIL, Receive(Mouse(kController, kSelf, event, 20, 20, 120)));
        EXPECT_EQ(E_FAIL, Receive(Mouse(kController, kSelf, event, 30, 30, 120))) << "over no window";
    }
    EXPECT_TRUE(m_window.calls.isEmpty());

    // Moves and releases pass anywhere; presses on a shared window pass.
    for (int event : {int(MouseMove), int(MouseLeftUp), int(MouseMiddleUp), int(MouseRightUp)})
        EXPECT_EQ(S_OK, Receive(Mouse(kController, kSelf, event, 20, 20)));
    EXPECT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseLeftDown, 10, 10)));
    // Four moves and releases from the loop and one press on the shared window.
    EXPECT_EQ(5, m_window.calls.size());
    EXPECT_EQ(QStringLiteral("mouse 3 10 10 0"), m_window.calls.last());
}

// Positions are those of the shared picture: with the primary output away from the desktop's
// origin the window is looked up where the press lands on the desktop.
TEST_F(InputMgrTest, SharedWindowLookedUpOnThePrimaryOutput)
{
    BecomePresenter();
    m_config.shareDesktop = false;
    m_config.shared = {42};
    // The lookup has to add the output's corner: 10,10 in the picture is 810,110 on the desktop.
    m_desktop.primaryOutput = QRect(800, 100, 640, 480);
    m_desktop.windowsAt[{810, 110}] = 42;
    m_desktop.windowsAt[{10, 10}] = 42;
    // 9000,9000 is clamped to the last point of the output, 800 + 640 - 1 and 100 + 480 - 1,
    // before the window is looked up.
    m_desktop.windowsAt[{1439, 579}] = 42;
    EXPECT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseLeftDown, 10, 10)));
    EXPECT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseRightDown, 9000, 9000))) << "kept on the output";
    // A shared window still lies at 10,10 on the desktop. The next press must fail all the same,
    // which shows that the untranslated position is not used.
    m_desktop.windowsAt.erase({810, 110});
    EXPECT_EQ(E_FAIL, Receive(Mouse(kController, kSelf, MouseMiddleDown, 10, 10)));
    EXPECT_EQ(2, m_window.calls.size());
}

// With the whole desktop shared, windows the picture keeps out (solid green to the controller)
// take no press, wheel turn or key of the controller; what they hold stays the presenter's. A key
// goes where the keyboard is: an open menu's grab first, else the focus window.
TEST_F(InputMgrTest, InputAimedAtHiddenWindowsIsRefused)
{
    BecomePresenter();
    m_config.hidden = {7};
    m_desktop.windowsAt[{20, 20}] = 7;
    m_desktop.windowsAt[{10, 10}] = 42;

    // A grab of 0 means that no menu holds the keyboard, so the focus window decides. The last
    // field says whether the message reaches the window.
    struct Case {
        const char *name;
        InputMessage message;
        quint64 focus;
        zbuint32 grab;
        bool injected;
    };
    // The mouse rows set the focus against the expected result: it is 42 where the press is
    // refused and 7 where the message passes. A check that looked at the focus for mouse messages
    // would fail them. No window below the pointer and no focus both count as not hidden.
    const Case cases[] = {
        {"left press on a hidden window", Mouse(kController, kSelf, MouseLeftDown, 20, 20), 42, 0, false},
        {"double click on it", Mouse(kController, kSelf, MouseLeftDouble, 20, 20), 42, 0, false},
        {"middle press on it", Mouse(kController, kSelf, MouseMiddleDown, 20, 20), 42, 0, false},
        {"right press on it", Mouse(kController, kSelf, MouseRightDown, 20, 20), 42, 0, false},
        {"wheel over it", Mouse(kController, kSelf, MouseWheel, 20, 20, 120), 42, 0, false},
        {"move over it", Mouse(kController, kSelf, MouseMove, 20, 20), 7, 0, true},
        {"release over it", Mouse(kController, kSelf, MouseLeftUp, 20, 20), 7, 0, true},
        {"press on a window shown", Mouse(kController, kSelf, MouseLeftDown, 10, 10), 7, 0, true},
        {"press over the bare desktop", Mouse(kController, kSelf, MouseRightDown, 30, 30), 7, 0, true},
        {"key down, focus in a hidden window", Key(kController, kSelf, 1, 'a', 1, 'A'), 7, 0, false},
        {"key down, focus in a window shown", Key(kController, kSelf, 1, 'b', 1, 'B'), 42, 0, true},
        {"key down, focus shown, a hidden menu holds the keys", Key(kController, kSelf, 1, 'c', 1, 'C'), 42, 7, false},
        {"key down, focus hidden, a shown menu holds the keys", Key(kController, kSelf, 1, 'd', 1, 'D'), 7, 42, true},
        {"key down, no focus", Key(kController, kSelf, 1, 'e', 1, 'E'), 0, 0, true},
        {"key up, focus in a hidden window", Key(kController, kSelf, 2, 'b', 2, 'B'), 7, 0, true},
        {"reset, focus in a hidden window", Key(kController, kSelf, 3, 0, 0, 0), 7, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_window.calls.clear();
        m_desktop.focus = c.focus;
        m_config.grab = c.grab;
        // A refusal has to show twice, as E_FAIL to the caller and as an empty call list.
        EXPECT_EQ(c.injected ? S_OK : E_FAIL, Receive(c.message));
        EXPECT_EQ(c.injected ? 1 : 0, m_window.calls.size());
    }

    // Nothing hidden (HideMe off): the same press and key pass.
    m_config.hidden.clear();
    // The last row of the table was injected and is still in the list.
    m_window.calls.clear();
    m_desktop.focus = 7;
    EXPECT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseLeftDown, 20, 20)));
    EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 1, 'f', 1, 'F')));
    EXPECT_EQ(2, m_window.calls.size());
}

// While only chosen windows are shared, a hidden window is refused even when it is also listed
// as shared: being kept out of the picture wins.
TEST_F(InputMgrTest, HiddenWinsOverSharedWhileWindowsAreShared)
{
    BecomePresenter();
    m_config.shareDesktop = false;
    // Window 7 is in both lists, so the two rules disagree about it; window 42 is shared and not
    // hidden.
    m_config.shared = {7, 42};
    m_config.hidden = {7};
    m_desktop.windowsAt[{20, 20}] = 7;
    m_desktop.windowsAt[{10, 10}] = 42;
    m_desktop.focus = 7;
    EXPECT_EQ(E_FAIL, Receive(Mouse(kController, kSelf, MouseLeftDown, 20, 20)));
    EXPECT_EQ(E_FAIL, Receive(Key(kController, kSelf, 1, 'a', 1, 'A')));
    // The focus moves to the window that is just shared, so the following press and key prove that
    // sharing still works beside the hidden list.
    m_desktop.focus = 42;
    EXPECT_EQ(S_OK, Receive(Mouse(kController, kSelf, MouseLeftDown, 10, 10)));
    EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 1, 'b', 1, 'B')));
}

// The controller learns why once per grant of control, whichever rule refused, and not at all
// while its input passes.
TEST_F(InputMgrTest, ControllerIsToldOncePerGrant)
{
    QList<QUuid> told;
    // The reason is left out here, since this test counts who is told and how often.
    m_mgr.SetRefusalNotifier([&](const QUuid &controller, InputRefusal) { told << controller; });
    BecomePresenter();
    m_config.hidden = {7};
    m_desktop.windowsAt[{20, 20}] = 7;
    m_desktop.focus = 42;

    EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 1, 'a', 1, 'A')));
    EXPECT_TRUE(told.isEmpty());
    m_desktop.focus = 7;
    // Six refusals of two kinds lead to one notice. The releases in between pass, and they must
    // not make the manager ready to tell again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(E_FAIL, Receive(Key(kController, kSelf, 1, 'a', 1, 'A')));
        EXPECT_EQ(E_FAIL, Receive(Mouse(kController, kSelf, MouseLeftDown, 20, 20)));
        EXPECT_EQ(S_OK, Receive(Key(kController, kSelf, 2, 'a', 2, 'A')));
    }
    EXPECT_EQ(told, QList<QUuid>{kController});
    // A message refused for what it is, not for where it goes, tells nothing.
    m_config.shareDesktop = false;
    m_config.hidden.clear();
    m_desktop.focus = 0;
    EXPECT_EQ(E_FAIL, Receive(Key(kController, kSelf, 4, 0, 0, 0)));

    // Control given again (to somebody else): told again, once.
    m_mgr.SetControlGranted(kThird, true);
    // The window at 20,20 is no longer hidden, but it is not shared either. The grant to kThird
    // has cleared the memory of the earlier notice.
    EXPECT_EQ(E_FAIL, Receive(Mouse(kThird, kSelf, MouseWheel, 20, 20, -120)));
    EXPECT_EQ(E_FAIL, Receive(Key(kThird, kSelf, 1, 'b', 1, 'B')));
    EXPECT_EQ(told, (QList<QUuid>{kController, kThird}));
    // A new call forgets it.
    m_mgr.Stop();
    // Grants control to kController again in a new call, so the same controller appears in the
    // list a second time.
    BecomePresenter();
    EXPECT_EQ(E_FAIL, Receive(Key(kController, kSelf, 1, 'c', 1, 'C')));
    EXPECT_EQ(told, (QList<QUuid>{kController, kThird, kController}));
}

// A pointer position the desktop refused after it was posted (a portal's late answer) is told to
// the controller once per grant, apart from the refusals of hidden windows; nothing is told while
// nobody controls, and the manager stops listening when it goes.
TEST_F(InputMgrTest, DesktopRefusalIsToldOncePerGrant)
{
    // Keeps the reason as well, because the two kinds of refusal are counted separately.
    QList<QPair<QUuid, InputRefusal>> told;
    m_mgr.SetRefusalNotifier([&](const QUuid &controller, InputRefusal why) { told.append({controller, why}); });
    // This must hold before the callback is invoked below, so a failure ends the test here.
    ASSERT_TRUE(m_desktop.refused) << "the manager listens to its desktop";
    // Stands in for the desktop's late answer. There is no controller yet and so nobody to tell.
    m_desktop.refused();
    EXPECT_TRUE(told.isEmpty()) << "nobody controls";

    BecomePresenter();
    m_config.hidden = {7};
    m_desktop.windowsAt[{20, 20}] = 7;
    EXPECT_EQ(E_FAIL, Receive(Mouse(kController, kSelf, MouseLeftDown, 20, 20)));
    for (int i = 0; i < 3; ++i)
        m_desktop.refused();
    // The notice about the hidden window does not use up the one about the position: each reason
    // is told once, in the order in which it first occurred.
    const QList<QPair<QUuid, InputRefusal>> once{{kController, InputRefusal::HiddenWindow},
                                                  {kController, InputRefusal::DesktopPosition}};
    EXPECT_EQ(told, once);

    // A new grant makes the manager ready to tell again, so two more refusals add one entry and
    // make three.
    m_mgr.SetControlGranted(kThird, true);
    m_desktop.refused();
    m_desktop.refused();
    EXPECT_EQ(told.size(), 3);
    // value() gives a default pair when the entry is missing, so a short list fails the comparison
    // instead of reading past its end.
    EXPECT_EQ(told.value(2), (QPair<QUuid, InputRefusal>{kThird, InputRefusal::DesktopPosition}));
}

// The desktop outlives the manager here, as it may in use. The inner block destroys the manager
// while the desktop is still alive; a callback left behind would then call into an object that no
// longer exists.
TEST(InputMgrDesktop, StopsListeningWhenGone)
{
    FakeConfig config;
    FakeDesktop desktop;
    {
        InputMgr manager(&config, QStringLiteral("InputMgr"), &desktop);
        EXPECT_TRUE(desktop.refused);
    }
    EXPECT_FALSE(desktop.refused);
}

} // namespace
