// The network thread and its manager: life cycle, listening, proxies, forwarding rules, and whole
// sessions on loopback — two managers in a direct call (moderation, chat, whiteboard) and two
// managers joined through the data-server fixture's relay (chat, whiteboard by size).

#include "core/chatchannel.h"
#include "core/listener.h"
#include "core/moderation.h"
#include "core/networkthread.h"
#include "core/trace.h"
#include "core/whiteboardchannel.h"
#include "test_call_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

using namespace ZB;
using namespace ZB::calltest;

namespace {

QString Code(zbuint32 code)
{
    // Readable names let the tests compare whole event lists as text. Another code shows up in
    // hex, so a failed comparison still tells its value.
    if (code == kRightPresentation)
        return QStringLiteral("KMRP");
    if (code == kRightControl)
        return QStringLiteral("KMOI");
    return QString::number(code, 16);
}

// Plays the presentation hub: attaches chat and whiteboard to the established call, routes
// received data packets by tag as the hub does, and records everything it is told.
class TestHub : public RefCountObject,
                public INetworkNotification,
                public IChatEvents,
                public IWhiteboardEvents
{
public:
    explicit TestHub(NetworkThread *thread)
        : RefCountObject(QStringLiteral("TestHub")),
          m_pThread(thread),
          chat(new ChatMgr(QStringLiteral("ChatMgr"))),
          whiteboard(new WhiteboardMgr(QStringLiteral("WhiteboardMgr")))
    {
        // The thread must have been started before a hub is built, since its context is null until
        // then and both the context and the manager are used here. The cookies filled in below are
        // what Unadvise() needs to undo each registration.
        chat->SetNetworkContext(thread->GetNetworkContext());
        whiteboard->SetNetworkContext(thread->GetNetworkContext());
        RefCountObject::AdviseSink(static_cast<INetworkMgr *>(thread->GetNetworkMgr()),
                                   static_cast<INetworkNotification *>(this), IID_INetworkNotification,
                                   &m_networkCookie);
        RefCountObject::AdviseSink(static_cast<IChatEvents *>(chat.get()), static_cast<IChatEvents *>(this),
                                   IID_IChatEvents, &m_chatCookie);
        RefCountObject::AdviseSink(static_cast<IWhiteboardEvents *>(whiteboard.get()),
                                   static_cast<IWhiteboardEvents *>(this), IID_IWhiteboardEvents,
                                   &m_whiteboardCookie);
    }
    // Call before the thread stops.
    void Unadvise()
    {
        chat->Detach();
        whiteboard->Detach();
        // The check covers a thread that has no manager any more. The chat and whiteboard objects
        // are held by the hub itself, so their sinks can be removed in either case.
        if (m_pThread->GetNetworkMgr())
            RefCountObject::UnadviseSink(static_cast<INetworkMgr *>(m_pThread->GetNetworkMgr()),
                                         IID_INetworkNotification, &m_networkCookie);
        RefCountObject::UnadviseSink(static_cast<IChatEvents *>(chat.get()), IID_IChatEvents, &m_chatCookie);
        RefCountObject::UnadviseSink(static_cast<IWhiteboardEvents *>(whiteboard.get()),
                                     IID_IWhiteboardEvents, &m_whiteboardCookie);
    }

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkNotification)
            return AnswerInterface(static_cast<INetworkNotification *>(this), out);
        if (iid == IID_IChatEvents)
            return AnswerInterface(static_cast<IChatEvents *>(this), out);
        if (iid == IID_IWhiteboardEvents)
            return AnswerInterface(static_cast<IWhiteboardEvents *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }

    HRESULT OnIncomingCall(const zbuid &call, const QString &name) override
    {
        incoming.push_back({call, name});
        return S_OK;
    }
    HRESULT OnCallState(int state, int) override
    {
        states.push_back(state);
        // The event carries only a state, so the call is fetched from the thread. callId is filled
        // in the same callback that records the state, which lets tests read it as soon as
        // Established() is true.
        if (state == CallEstablished || state == CallEstablishedEncrypted) {
            RefPtr<INetworkCall> call;
            if (SUCCEEDED(m_pThread->GetCall(call.put()))) {
                call->GetCallId(&callId);
                chat->Attach(call.get());
                whiteboard->Attach(call.get());
            }
        } else if (state == CallDisconnected || state > 99) {
            // Intermediate states leave the channels as they are; only a disconnect or a state
            // above 99 gets here. Unadvise() detaches once more later, so Detach() is also called
            // with no call attached.
            chat->Detach();
            whiteboard->Detach();
        }
        return S_OK;
    }
    HRESULT OnPacket(int channel, IPacket *packet) override
    {
        int cls = 0;
        packet->GetClass(&cls);
        // Recorded before the class is filtered, so packets that are not routed, such as the class
        // 37 status packet, can still be found by a test.
        packetsSeen.push_back({channel, cls});
        if (cls != 16 && cls != 18)
            return S_OK;
        uchar *buffer = nullptr;
        uint length = 0;
        // The tag is four bytes long and starts at offset 22 at the earliest, so 22 + 4 = 26 bytes
        // is the least that can hold it.
        if (FAILED(packet->GetBuffer(&buffer, &length)) || length < 26)
            return E_INVALIDARG;
        // Bit 0 of byte 3 moves the tag 16 bytes on, from 22 to 38, which takes 38 + 4 = 42 bytes.
        // If the bit is set but the packet has only 30 bytes, the tag is read at 22, so the read
        // stays inside the buffer either way.
        const uint at = (buffer[3] & 1) && length >= 42 ? 38 : 22;
        const zbuint32 tag = Wire::Get32(buffer + at);
        if (tag == TagChat)
            return chat->ParseChatPacket(packet);
        if (tag == TagWhiteboard)
            return whiteboard->ParseWhiteboardPacket(packet);
        return E_INVALIDARG;
    }
    HRESULT OnMediaRequested(const zbuid &call, zbuint32 code, bool requested) override
    {
        // The details are the code and a 0 or 1, so that Media() can print an entry such as
        // "requested(peer,KMRP,1)".
        media.push_back({QStringLiteral("requested"), call, Code(code) + QLatin1Char(',') + QString::number(int(requested))});
        return S_OK;
    }
    HRESULT OnMediaGranted(const zbuid &call, zbuint32 code, bool granted) override
    {
        media.push_back({QStringLiteral("granted"), call, Code(code) + QLatin1Char(',') + QString::number(int(granted))});
        return S_OK;
    }
    HRESULT OnRateControl(zbuint32) override { return S_OK; }
    HRESULT OnParticipantEnter(const zbuid &call, const zbuid &, ETerminalType type,
                               const QString &name) override
    {
        // The first id is the one kept, because Name() compares against call ids; the second
        // parameter is not recorded. Type 1 and the name Alice become "1,Alice".
        media.push_back({QStringLiteral("enter"), call, QString::number(type) + QLatin1Char(',') + name});
        return S_OK;
    }
    HRESULT OnParticipantLeave(const zbuid &) override { return S_OK; }

    HRESULT OnChat(const zbuid &sender, const QString &text, bool bPrivate) override
    {
        chats.push_back({sender, text, bPrivate});
        return S_OK;
    }
    HRESULT OnWhiteboardData(const zbuid &sender, const QByteArray &data, bool bPrivate) override
    {
        boards.push_back({sender, data, bPrivate});
        return S_OK;
    }

    bool Established() const
    {
        // Looks at the whole history rather than the latest state, so it remains true after a
        // disconnect. A test that waits for a second call has to clear states first.
        for (int s : states)
            if (s == CallEstablished || s == CallEstablishedEncrypted)
                return true;
        return false;
    }
    // "me" for this side's call id, "peer" for the one named by peerId.
    QString Name(const zbuid &id) const
    {
        // Both ids are null until they are set, and a null id then matches one of them. "0" can
        // therefore appear only once callId and peerId are both filled in.
        if (id == callId)
            return QStringLiteral("me");
        if (id == peerId)
            return QStringLiteral("peer");
        return id.isNull() ? QStringLiteral("0") : id.toString();
    }

    // Moderation notifications as "kind(who,details)", ids named when read.
    QStringList Media() const
    {
        QStringList out;
        // Events are stored with raw ids because they can arrive before the test has set peerId.
        // Naming them at this point lets those early entries read as "peer" too.
        for (const MediaEvent &e : media)
            out << QStringLiteral("%1(%2,%3)").arg(e.kind, Name(e.id), e.details);
        return out;
    }

    struct MediaEvent
    {
        QString kind;
        zbuid id;
        QString details;
    };
    struct Incoming
    {
        zbuid call;
        QString name;
    };
    struct Chat
    {
        zbuid sender;
        QString text;
        bool isPrivate;
    };
    struct Board
    {
        zbuid sender;
        QByteArray data;
        bool isPrivate;
    };

    // Not owned: the thread has to outlive the hub. Endpoint sees to that by declaring the thread
    // first, so it is destroyed last.
    NetworkThread *m_pThread;
    RefPtr<ChatMgr> chat;
    RefPtr<WhiteboardMgr> whiteboard;
    zbuint32 m_networkCookie = 0, m_chatCookie = 0, m_whiteboardCookie = 0;
    zbuid callId;
    // The hub never sets this; a test copies it from the callId of the other side once both calls
    // are established.
    zbuid peerId;
    std::vector<int> states;
    std::vector<std::pair<int, int>> packetsSeen; // channel, class
    std::vector<Incoming> incoming;
    std::vector<MediaEvent> media;
    std::vector<Chat> chats;
    std::vector<Board> boards;
};

// A started network thread with its hub.
struct Endpoint
{
    explicit Endpoint(const QString &user)
    {
        // Everything below needs a started thread, the hub included. EXPECT is used because the
        // ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_EQ(thread.Start(), S_OK);
        EndpointDescriptor *local = thread.GetNetworkContext()->GetLocalEndpoint();
        local->SetClientId(QUuid::createUuid());
        // Endpoints in this process share one session id, while each gets a client id of its own.
        local->SetSessionId(session());
        local->SetUserName(user);
        hub.reset(new TestHub(&thread));
    }
    ~Endpoint()
    {
        // The order matters: Unadvise() still needs the manager, so it has to run before the
        // thread stops. The hub itself is released after this body and before the thread member
        // goes.
        hub->Unadvise();
        thread.Stop();
    }
    static zbuid session()
    {
        // Created on the first call and kept for the rest of the process, which is what makes the
        // id common to all endpoints.
        static const zbuid id = QUuid::createUuid();
        return id;
    }
    RefPtr<INetworkModeration> Moderation()
    {
        RefPtr<INetworkCall> call;
        RefPtr<INetworkModeration> moderation;
        // Looked up afresh each time, so the result belongs to the current call even after a
        // replacement. Without a call the pointer comes back empty, and since the tests
        // dereference it directly, they must have an established call first.
        if (SUCCEEDED(thread.GetCall(call.put())))
            QueryInterfaceTo(call.get(), IID_INetworkModeration, moderation);
        return moderation;
    }

    NetworkThread thread;
    RefPtr<TestHub> hub;
};

QByteArray Pattern(int n, int seed)
{
    QByteArray bytes(n, Qt::Uninitialized);
    // The i / 253 term adds one every 253 bytes, so the data does not simply repeat after 256.
    // With seed 1, byte 0 is 13, but byte 256 is (13 + 1792 + 1) & 0xFF = 14, so blocks shifted by
    // 256 bytes would not compare equal.
    for (int i = 0; i < n; ++i)
        bytes[i] = char((seed * 13 + i * 7 + i / 253) & 0xFF);
    return bytes;
}

// Records notifications; answers INetworkNotification or, with `mute`, nothing at all.
class PlainSink : public RefCountObject, public INetworkNotification
{
public:
    explicit PlainSink(bool mute) : RefCountObject(QStringLiteral("PlainSink")), m_bMute(mute) {}
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Muting affects only this query. The sink can still be advised with S_OK, and the refusal
        // shows up later, when the manager raises an event.
        if (iid == IID_INetworkNotification && !m_bMute)
            return AnswerInterface(static_cast<INetworkNotification *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    HRESULT OnIncomingCall(const zbuid &, const QString &) override { return Count(); }
    HRESULT OnCallState(int, int) override { return Count(); }
    HRESULT OnPacket(int, IPacket *) override { return Count(); }
    HRESULT OnMediaRequested(const zbuid &, zbuint32, bool) override { return Count(); }
    HRESULT OnMediaGranted(const zbuid &, zbuint32, bool) override { return Count(); }
    HRESULT OnRateControl(zbuint32) override { return Count(); }
    HRESULT OnParticipantEnter(const zbuid &, const zbuid &, ETerminalType, const QString &) override
    {
        return Count();
    }
    HRESULT OnParticipantLeave(const zbuid &) override { return Count(); }
    int calls = 0;

private:
    HRESULT Count()
    {
        // One counter serves all notifications, so a test learns how many arrived but not which
        // ones.
        ++calls;
        return E_FAIL; // the manager does not look at it
    }
    bool m_bMute;
};

} // namespace

// Takes one object through its stages in order: not started, started, listening, stopped. S_FALSE
// marks a call that found nothing to do, such as a second Start(), E_FAIL a thread that is not
// running, and E_UNEXPECTED a missing call or caller.
TEST(NetworkThread, LifeCycle)
{
    NetworkThread thread;
    EXPECT_EQ(thread.GetName(), QStringLiteral("ZB TLNetwork Thread"));
    QNetworkProxy proxy;
    RefPtr<INetworkCall> call;
    EXPECT_EQ(thread.GetNetworkContext(), nullptr);
    EXPECT_EQ(thread.StartListening(0), E_FAIL);
    EXPECT_EQ(thread.Connect(QStringLiteral("127.0.0.1"), 1, false, QString()), E_FAIL);

    ASSERT_EQ(thread.Start(), S_OK);
    EXPECT_EQ(thread.Start(), S_FALSE);
    ASSERT_NE(thread.GetNetworkContext(), nullptr);
    int type = 0;
    thread.GetNetworkContext()->GetLocalEndpoint()->GetTerminalType(&type);
    EXPECT_EQ(type, 1);
    RefPtr<IPacketAllocator> pool;
    EXPECT_EQ(thread.GetNetworkContext()->GetPacketAllocator(pool.put()), S_OK);
    EXPECT_FALSE(thread.IsRunning()) << "no system thread is started";

    EXPECT_EQ(thread.StopListening(), S_FALSE);
    EXPECT_EQ(thread.StartListening(0), S_OK);
    EXPECT_EQ(thread.StartListening(0), S_FALSE);
    // Port 0 asks the system for any free port, so the test can only expect that the port read
    // back is not zero.
    EXPECT_NE(thread.GetNetworkMgr()->GetListener()->GetListeningPort(), 0);
    EXPECT_EQ(thread.StopListening(), S_OK);
    EXPECT_EQ(thread.StopListening(), S_FALSE);
    EXPECT_EQ(thread.GetCall(call.put()), E_UNEXPECTED);
    EXPECT_EQ(call.get(), nullptr);
    EXPECT_EQ(thread.Disconnect(), S_OK);
    EXPECT_EQ(thread.AcceptCall(true), E_UNEXPECTED) << "nobody is waiting";

    // Gives up the test's own reference to the allocator before the thread that provided it is
    // stopped.
    pool.reset();
    EXPECT_EQ(thread.Stop(), S_OK);
    EXPECT_EQ(thread.GetNetworkContext(), nullptr);
    // The eight calls run from left to right while the list is built, and the loop then checks
    // their results. After Stop() they all answer as on a thread that was never started.
    for (HRESULT hr : {thread.StartListening(0), thread.StopListening(), thread.GetProxy(&proxy),
                       thread.SetProxy(proxy), thread.Connect(QStringLiteral("x"), 1, false, QString()),
                       thread.AcceptCall(true), thread.Disconnect(), thread.GetCall(call.put())})
        EXPECT_EQ(hr, E_FAIL);
    // Unlike a second Start(), which gives S_FALSE, a second Stop() gives S_OK.
    EXPECT_EQ(thread.Stop(), S_OK);
}

TEST(NetworkMgr, ForwardingRulesAndWorkQueue)
{
    RefPtr<NetworkMgr> manager(new NetworkMgr(QStringLiteral("NetworkMgr")));
    // No sink: S_OK.
    EXPECT_EQ(manager->OnRateControl(5), S_OK);

    RefPtr<PlainSink> first(new PlainSink(false));
    RefPtr<PlainSink> mute(new PlainSink(true));
    RefPtr<PlainSink> last(new PlainSink(false));
    zbuint32 cookies[3] = {};
    // The mute sink sits in the middle on purpose: only with a sink after it can the test tell a
    // raise that stops there from one that skips it.
    PlainSink *sinks[3] = {first.get(), mute.get(), last.get()};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RefCountObject::AdviseSink(static_cast<INetworkMgr *>(manager.get()),
                                             static_cast<INetworkNotification *>(sinks[i]),
                                             IID_INetworkNotification, &cookies[i]),
                  S_OK);
    // The sinks' own failures are ignored; a sink without the interface stops the raise.
    EXPECT_TRUE(FAILED(manager->OnParticipantLeave(zbuid())));
    // The first sink was called and the raise ended at the mute one, so the third got nothing.
    // This also shows that sinks are served in the order they were advised.
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(last->calls, 0);
    RefCountObject::UnadviseSink(static_cast<INetworkMgr *>(manager.get()), IID_INetworkNotification,
                                 &cookies[1]);
    // With the mute sink gone both others are reached, which takes the counts from 1 and 0 to 2
    // and 1.
    EXPECT_EQ(manager->OnMediaGranted(zbuid(), kRightControl, true), S_OK);
    EXPECT_EQ(first->calls, 2);
    EXPECT_EQ(last->calls, 1);
    for (zbuint32 &cookie : cookies)
        RefCountObject::UnadviseSink(static_cast<INetworkMgr *>(manager.get()), IID_INetworkNotification,
                                     &cookie);

    // Work items run in order on delivery of the work event; other event types do nothing.
    QStringList ran;
    // The lambdas hold ran by reference, so they have to run before the test returns. PostWork()
    // answers for the queueing only: the second item returns S_FALSE, yet S_OK is expected.
    EXPECT_EQ(manager->PostWork([&] { ran << "a"; return S_OK; }), S_OK);
    EXPECT_EQ(manager->PostWork([&] { ran << "b"; return S_FALSE; }), S_OK);
    QCoreApplication::postEvent(manager.get(), new QEvent(QEvent::Type(1002)));
    // Delivers the manager's posted events right here, without an event loop, so ran can be
    // checked on the next line. The event of type 1002 must not add anything to it.
    QCoreApplication::sendPostedEvents(manager.get());
    EXPECT_EQ(ran, QStringList({"a", "b"}));
    // S_FALSE says that the queue was empty, so each item ran only once.
    EXPECT_EQ(manager->DrainWork(), S_FALSE);
}

TEST(NetworkMgr, ProxyReachesNewCallsOnly)
{
    TestSettings settings;
    Endpoint end(QStringLiteral("Proxy"));
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128);
    EXPECT_EQ(end.thread.SetProxy(proxy), S_OK);
    QNetworkProxy read;
    EXPECT_EQ(end.thread.GetProxy(&read), S_OK);
    EXPECT_EQ(read, proxy);
    // Setting the proxy must leave the listener's own configuration alone; it is only meant for
    // calls made afterwards.
    EXPECT_NE(end.thread.GetNetworkMgr()->GetListener()->GetProxy(), proxy);
    // An address that answers nothing: only the call's configuration is looked at.
    ASSERT_TRUE(SUCCEEDED(end.thread.Connect(QStringLiteral("127.0.0.1"), 9, false, QString())));
    RefPtr<INetworkCall> call;
    ASSERT_EQ(end.thread.GetCall(call.put()), S_OK);
    EXPECT_EQ(static_cast<Call *>(call.get())->GetProxy(), proxy);
    // The test lets go of its reference before the call is ended.
    call.reset();
    EXPECT_EQ(end.thread.Disconnect(), S_OK);
}

// One call to the relay replaces the other: the old one reports its end, then falls silent.
TEST(NetworkMgr, ConnectReplacesTheCurrentCall)
{
    TestSettings settings;
    // With port 0 the number is not known in advance, so the test reads it back through
    // server.Port() once the server has started.
    DataServer server({QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.Start());
    Endpoint end(QStringLiteral("Replacer"));
    ASSERT_TRUE(SUCCEEDED(end.thread.Connect(QStringLiteral("127.0.0.1"), server.Port(), false, QString())));
    ASSERT_TRUE(WaitUntil([&] { return end.hub->Established(); }));
    const zbuid firstId = end.hub->callId;
    // Established() searches the whole history, so without this it would already be true from the
    // first call and the wait below would end at once.
    end.hub->states.clear();

    ASSERT_TRUE(SUCCEEDED(end.thread.Connect(QStringLiteral("127.0.0.1"), server.Port(), false, QString())));
    // The test runs no event loop between Connect() and this check, so the end of the old call has
    // to be reported from within Connect() itself.
    ASSERT_FALSE(end.hub->states.empty());
    EXPECT_EQ(end.hub->states.front(), CallDisconnected) << "the old call's end is seen first";
    ASSERT_TRUE(WaitUntil([&] { return end.hub->Established(); }));
    EXPECT_NE(end.hub->callId, firstId);
    // The count is taken once the new call is up. RunFor(300) then leaves time for late reports
    // from the old call, which would make the list longer.
    const size_t seen = end.hub->states.size();
    RunFor(300);
    EXPECT_EQ(end.hub->states.size(), seen);
    EXPECT_EQ(end.thread.Disconnect(), S_OK);
    EXPECT_EQ(end.hub->states.back(), CallDisconnected);
}

// A direct call: B calls A; B is the master. Rights, chat and whiteboard over it.
TEST(NetworkMgr, DirectCallModerationChatAndWhiteboard)
{
    TestSettings settings;
    Endpoint a(QStringLiteral("Alice"));
    Endpoint b(QStringLiteral("Bob"));
    ASSERT_EQ(a.thread.StartListening(0), S_OK);
    const zbuint16 port = a.thread.GetNetworkMgr()->GetListener()->GetListeningPort();
    ASSERT_NE(port, 0);

    ASSERT_TRUE(SUCCEEDED(b.thread.Connect(QStringLiteral("127.0.0.1"), port, false, QString())));
    // AcceptCall() fails while nobody is waiting, so the incoming call must have been seen before
    // it is accepted.
    ASSERT_TRUE(WaitUntil([&] { return !a.hub->incoming.empty(); }));
    EXPECT_EQ(a.hub->incoming[0].name, QStringLiteral("Bob"));
    ASSERT_EQ(a.thread.AcceptCall(true), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return a.hub->Established() && b.hub->Established(); }));
    // Each hub knows only its own call id. The ids are exchanged before Media() is read, so that
    // the other side shows as "peer" instead of a raw id.
    a.hub->peerId = b.hub->callId;
    b.hub->peerId = a.hub->callId;
    // The master announced itself and took presentation and control.
    ASSERT_TRUE(WaitUntil([&] { return a.hub->media.size() >= 3; }));
    // Only Alice's list is waited for, since Bob takes the rights on his own side and she hears of
    // it from him. Both lists describe the same two grants: what reads "me" for Bob reads "peer"
    // for Alice.
    EXPECT_EQ(b.hub->Media(), QStringList({"enter(peer,1,Alice)", "granted(me,KMRP,1)", "granted(me,KMOI,1)"}));
    EXPECT_EQ(a.hub->Media(), QStringList({"enter(peer,1,Bob)", "granted(peer,KMRP,1)", "granted(peer,KMOI,1)"}));

    // Alice asks to present; Bob grants it; then Bob stops her again. Both agree at each step.
    a.hub->media.clear();
    // The waits below count entries, so each step has to begin with empty lists.
    b.hub->media.clear();
    ASSERT_TRUE(SUCCEEDED(a.Moderation()->RequestPresentation(true)));
    ASSERT_TRUE(WaitUntil([&] { return !b.hub->media.empty(); }));
    // A request by itself changes no rights: Bob sees only the question, and no grant entry comes
    // with it.
    EXPECT_EQ(b.hub->Media(), QStringList({"requested(peer,KMRP,1)"}));
    b.hub->media.clear();
    ASSERT_TRUE(SUCCEEDED(b.Moderation()->GrantPresentation(a.hub->callId, true)));
    ASSERT_TRUE(WaitUntil([&] { return a.hub->media.size() >= 4; }));
    // The old holder loses both rights before the new one gets them, so two revokes for Bob come
    // ahead of two grants for Alice.
    EXPECT_EQ(a.hub->Media(), QStringList({"granted(peer,KMRP,0)", "granted(peer,KMOI,0)",
                                         "granted(me,KMRP,1)", "granted(me,KMOI,1)"}));
    a.hub->media.clear();
    b.hub->media.clear();
    ASSERT_TRUE(SUCCEEDED(b.Moderation()->GrantPresentation(a.hub->callId, false)));
    // Checked without a wait, because Bob's hub is told during his own GrantPresentation() call.
    // Only Alice's list has to come over the network.
    EXPECT_EQ(b.hub->Media(), QStringList({"granted(peer,KMRP,0)", "granted(peer,KMOI,0)"}));
    ASSERT_TRUE(WaitUntil([&] { return a.hub->media.size() >= 3; }));
    // The revoke of control is expected twice on Alice's side, which is why the wait is for three
    // entries and not two.
    EXPECT_EQ(a.hub->Media(), QStringList({"granted(me,KMRP,0)", "granted(me,KMOI,0)", "granted(me,KMOI,0)"}));
    // And Alice may ask again.
    EXPECT_TRUE(SUCCEEDED(a.Moderation()->RequestPresentation(true)));

    // Chat both ways.
    ASSERT_TRUE(SUCCEEDED(a.hub->chat->SendChat(zbuid(), QStringLiteral(" hello Bob"), false)));
    // Alice writes to the null id, meaning everybody, and Bob to her call id with the private
    // flag. The symbol lies outside Latin-1, so the text would not survive being narrowed to one
    // byte per character.
    ASSERT_TRUE(SUCCEEDED(b.hub->chat->SendChat(a.hub->callId, QStringLiteral(" hi Alice ☺"), true)));
    ASSERT_TRUE(WaitUntil([&] { return !a.hub->chats.empty() && !b.hub->chats.empty(); }));
    EXPECT_EQ(b.hub->chats[0].text, QStringLiteral(" hello Bob"));
    EXPECT_EQ(b.hub->chats[0].sender, a.hub->callId);
    EXPECT_FALSE(b.hub->chats[0].isPrivate);
    EXPECT_EQ(a.hub->chats[0].text, QStringLiteral(" hi Alice ☺"));
    EXPECT_TRUE(a.hub->chats[0].isPrivate);

    // Whiteboard, small and large.
    const QByteArray small = Pattern(3999, 1);
    const QByteArray large = Pattern(10000, 2);
    ASSERT_TRUE(SUCCEEDED(a.hub->whiteboard->SendWhiteboardData(zbuid(), small, false, false)));
    ASSERT_TRUE(SUCCEEDED(a.hub->whiteboard->SendWhiteboardData(b.hub->callId, large, false, true)));
    ASSERT_TRUE(WaitUntil([&] { return b.hub->boards.size() >= 2; }));
    // Either order of arrival is accepted, since single packets and chunks can take different
    // connections. The boards differ in length, so one cannot be mistaken for the other.
    EXPECT_TRUE(b.hub->boards[0].data == small || b.hub->boards[1].data == small);
    EXPECT_TRUE(b.hub->boards[0].data == large || b.hub->boards[1].data == large);

    // Rejecting a caller that does not exist leaves the current call alone.
    EXPECT_TRUE(FAILED(a.thread.AcceptCall(false)));
    RefPtr<INetworkCall> current;
    EXPECT_EQ(a.thread.GetCall(current.put()), S_OK);
}

// Two clients joined through the data server's relay: chat both ways, whiteboard by size, to
// everybody and privately.
TEST(NetworkMgr, RelayedChatAndWhiteboard)
{
    TestSettings settings;
    DataServer server({QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.Start());
    Endpoint a(QStringLiteral("Alice"));
    Endpoint b(QStringLiteral("Bob"));
    ASSERT_TRUE(SUCCEEDED(a.thread.Connect(QStringLiteral("127.0.0.1"), server.Port(), false, QString())));
    ASSERT_TRUE(SUCCEEDED(b.thread.Connect(QStringLiteral("127.0.0.1"), server.Port(), false, QString())));
    ASSERT_TRUE(WaitUntil([&] { return a.hub->Established() && b.hub->Established(); }));
    // Both joined at the relay before anything is sent.
    ASSERT_TRUE(WaitUntil([&] {
        int joined = 0;
        const QString conns = server.Command(QStringLiteral("CONNS"));
        // The first three characters of the reply are skipped and the rest is split at spaces.
        // Each item that ends in ":1" adds one, as a true bool counts as 1.
        for (const QString &item : conns.mid(3).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            joined += item.endsWith(QLatin1String(":1"));
        // Two clients with a control and a data connection each make 2 * 2 = 4 entries. Sending
        // earlier could lose a message to a peer that has not joined yet.
        return joined >= 4;
    }));

    ASSERT_TRUE(SUCCEEDED(a.hub->chat->SendChat(zbuid(), QStringLiteral(" to all"), false)));
    ASSERT_TRUE(SUCCEEDED(b.hub->chat->SendChat(a.hub->callId, QStringLiteral(" to Alice"), true)));
    ASSERT_TRUE(WaitUntil([&] { return !a.hub->chats.empty() && !b.hub->chats.empty(); }));
    EXPECT_EQ(b.hub->chats[0].text, QStringLiteral(" to all"));
    EXPECT_FALSE(b.hub->chats[0].isPrivate);
    EXPECT_EQ(a.hub->chats[0].text, QStringLiteral(" to Alice"));
    EXPECT_TRUE(a.hub->chats[0].isPrivate);
    EXPECT_EQ(a.hub->chats[0].sender, b.hub->callId);

    int seed = 0;
    // The sizes lie on both sides of the chunk limit: 3999 fits a single packet, 4000 is the first
    // to go out as a chunk, and 10000 needs three.
    for (int size : {3999, 4000, 10000}) {
        for (bool isPrivate : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (isPrivate ? " private" : " public"));
            // Emptied so that the wait below is for this round's board. The seed also grows each
            // time, so data left from another round would not match.
            b.hub->boards.clear();
            const QByteArray data = Pattern(size, ++seed);
            ASSERT_TRUE(SUCCEEDED(a.hub->whiteboard->SendWhiteboardData(
                isPrivate ? b.hub->callId : zbuid(), data, false, isPrivate)));
            ASSERT_TRUE(WaitUntil([&] { return !b.hub->boards.empty(); }));
            // Exactly one entry is expected even for 10000 bytes: the three chunks have to reach
            // the hub as one board.
            EXPECT_EQ(b.hub->boards.size(), 1u);
            EXPECT_TRUE(b.hub->boards[0].data == data);
            EXPECT_EQ(b.hub->boards[0].isPrivate, isPrivate);
            EXPECT_EQ(b.hub->boards[0].sender, a.hub->callId);
        }
    }
    // Chunks went out on the data connection, single packets on the control connection.
    EXPECT_EQ(server.Count(18, QStringLiteral("data")), 1 + 1 + 3 + 3);
    // The two chat messages and the two boards of 3999 bytes, 4 in all.
    EXPECT_EQ(server.Count(16, QStringLiteral("control")), 2 + 2);

    // The control channel's keep-alive reaches the server.
    ASSERT_TRUE(SUCCEEDED(a.hub->chat->SendKeepAlive()));
    ASSERT_TRUE(WaitUntil([&] { return server.Count(17, QStringLiteral("control")) == 1; }));

    // A status packet passes the moderation untouched and reaches the hub on channel 0.
    ASSERT_TRUE(server.Command(QStringLiteral("STATUS37 0102")).startsWith(QLatin1String("OK")));
    const auto seen37 = [&] {
        // The first packet of class 37 decides. If it came in on another channel, the answer stays
        // false and the wait fails.
        for (const auto &[channel, cls] : a.hub->packetsSeen)
            if (cls == 37)
                return channel == ChannelControl;
        return false;
    };
    ASSERT_TRUE(WaitUntil(seen37));
}

namespace {

// A Qt message handler is a plain function pointer and cannot capture anything, so the lines have
// to be collected in a global.
QStringList g_traceLines;

void CaptureTrace(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    // The category may be null, so it is tested before it is compared. The prefix keeps messages
    // of other categories out of the list.
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("telarix.zb")))
        g_traceLines << text;
}

} // namespace

// The connect trace says whether a password was given, never what it is.
TEST(NetworkMgr, ConnectTraceHidesThePassword)
{
    TestSettings settings;
    Endpoint end(QStringLiteral("Tracer"));
    g_traceLines.clear();
    ZBTraceHelper &trace = ZBTraceSettings::Instance();
    // Kept so that the helper's level mask can be put back at the end, as its settings are shared
    // by the whole process.
    const int mask = trace.GetLevelMask();
    trace.Configure(QStringLiteral("test"), true, 0x1E);
    QLoggingCategory::setFilterRules(QStringLiteral("telarix.zb.debug=true"));
    // No ASSERT stands between here and the point where the handler is put back: a failing one
    // would leave the test with the handler still installed. The checks therefore come after the
    // cleanup.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureTrace);

    // The results are ignored because only the trace lines matter. Disconnecting after each
    // attempt keeps the two calls apart.
    end.thread.Connect(QStringLiteral("127.0.0.1"), 9, true, QStringLiteral("hunter2-secret"));
    end.thread.Disconnect();
    end.thread.Connect(QStringLiteral("127.0.0.1"), 9, false, QString());
    end.thread.Disconnect();

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    trace.Configure(QStringLiteral("test"), false, mask);

    const QString all = g_traceLines.join(QLatin1Char('\n'));
    // Only the first part of the password is searched for, so a shortened form of it in the trace
    // would be caught as well.
    EXPECT_FALSE(all.contains(QLatin1String("hunter2")));
    // The third argument of Connect() chooses between ssl and tcp, and the marker in angle
    // brackets stands in place of the password.
    EXPECT_TRUE(all.contains(QLatin1String("(ssl://127.0.0.1:9 <set>)"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QLatin1String("(tcp://127.0.0.1:9 <empty>)"))) << qPrintable(all);
}

// A direct call in which the answering side (the participant) presents and hands control of its
// screen to the caller (the master), then takes it back. The caller must hear the grant under its
// own call id.
TEST(NetworkMgr, DirectCallPresenterGrantsControlToTheCaller)
{
    TestSettings settings;
    Endpoint a(QStringLiteral("Alice"));
    Endpoint b(QStringLiteral("Bob"));
    ASSERT_EQ(a.thread.StartListening(0), S_OK);
    const zbuint16 port = a.thread.GetNetworkMgr()->GetListener()->GetListeningPort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(SUCCEEDED(b.thread.Connect(QStringLiteral("127.0.0.1"), port, false, QString())));
    ASSERT_TRUE(WaitUntil([&] { return !a.hub->incoming.empty(); }));
    ASSERT_EQ(a.thread.AcceptCall(true), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return a.hub->Established() && b.hub->Established(); }));
    a.hub->peerId = b.hub->callId;
    b.hub->peerId = a.hub->callId;
    // Name() tries callId first, so with equal ids every event would read "me" and the lists below
    // would prove nothing.
    ASSERT_NE(a.hub->callId, b.hub->callId);
    ASSERT_TRUE(WaitUntil([&] { return a.hub->media.size() >= 3; }));
    // Drops the entries from the opening of the call, so that the lists below hold only what this
    // test sets off.
    a.hub->media.clear();
    b.hub->media.clear();

    // Bob (the master) hands presentation to Alice. He names her as presenter and, as presenter,
    // controller; setting the controller again after the presenter is seen as a revoke and a
    // grant of control for Alice: those are about her, not a grant to Bob.
    ASSERT_TRUE(SUCCEEDED(b.Moderation()->GrantPresentation(a.hub->callId, true)));
    // Bob loses both rights, Alice gains both, and then her control is revoked and granted again.
    // That last pair is seen on Bob's side only: Alice's list has four entries.
    EXPECT_EQ(b.hub->Media(), QStringList({"granted(me,KMRP,0)", "granted(me,KMOI,0)", "granted(peer,KMRP,1)",
                                         "granted(peer,KMOI,1)", "granted(peer,KMOI,0)", "granted(peer,KMOI,1)"}));
    ASSERT_TRUE(WaitUntil([&] { return a.hub->media.size() >= 4; }));
    EXPECT_EQ(a.hub->Media(), QStringList({"granted(peer,KMRP,0)", "granted(peer,KMOI,0)", "granted(me,KMRP,1)",
                                         "granted(me,KMOI,1)"}));
    a.hub->media.clear();
    b.hub->media.clear();

    // Bob asks for control; Alice grants it to him by his call id.
    ASSERT_TRUE(SUCCEEDED(b.Moderation()->RequestControl(true)));
    ASSERT_TRUE(WaitUntil([&] { return !a.hub->media.empty(); }));
    EXPECT_EQ(a.hub->Media(), QStringList({"requested(peer,KMOI,1)"}));
    a.hub->media.clear();
    // Bob's hub is not told of his own request. By now Alice has received it, so an entry would
    // already have been made.
    EXPECT_TRUE(b.hub->media.empty());
    ASSERT_EQ(a.Moderation()->GrantControl(b.hub->callId, true), S_OK);
    // Control leaves Alice and goes to Bob, and then the request he had open is withdrawn, which
    // is the final "requested" entry with 0.
    EXPECT_EQ(a.hub->Media(), QStringList({"granted(me,KMOI,0)", "granted(peer,KMOI,1)", "requested(peer,KMOI,0)"}));
    ASSERT_TRUE(WaitUntil([&] { return b.hub->media.size() >= 2; }));
    // Bob sees the same move from his side, with himself as "me". The withdrawn request is not
    // reported to him.
    EXPECT_EQ(b.hub->Media(), QStringList({"granted(peer,KMOI,0)", "granted(me,KMOI,1)"}));
    // Asking again while in control changes nothing.
    EXPECT_EQ(b.Moderation()->RequestControl(true), S_OK);
    a.hub->media.clear();
    b.hub->media.clear();

    // Alice takes control back: only the revoke travels (she never tells herself).
    EXPECT_EQ(a.Moderation()->GrantControl(b.hub->callId, false), kGrantToSelfSuppressed);
    // Taking control from Bob returns it to Alice, the presenter. Her own hub hears of both steps,
    // although the result says that the grant to herself was not sent.
    EXPECT_EQ(a.hub->Media(), QStringList({"granted(peer,KMOI,0)", "granted(me,KMOI,1)"}));
    ASSERT_TRUE(WaitUntil([&] { return !b.hub->media.empty(); }));
    // The wait ends with the first entry, so the loop runs a little longer to let a second one
    // arrive. Bob must be left with the revoke alone.
    RunFor(100);
    EXPECT_EQ(b.hub->Media(), QStringList({"granted(me,KMOI,0)"}));
    EXPECT_EQ(b.thread.Disconnect(), S_OK);
}
