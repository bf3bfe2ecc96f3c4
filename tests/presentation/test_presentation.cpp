// The presentation hub against fake neighbours: session event sequences, packet routing, chat
// texts, rights, recorder commands, the remote-screen window and the capture settings.

#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "core/call.h"
#include "foundation/settings.h"
#include "support/testsupport.h"
#include "test_presentation_fakes.h"
#include "viewer/outline.h"
#include "viewer/remoteinput.h"
#include "viewer/remoteinputinjector.h"
#include "viewer/remotescreenwindow.h"
#include "viewer/viewerframe.h"
#include "viewer/test_inputsupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace ZB;
using namespace telarix::test;

namespace {

const QUuid kMe = QUuid::fromString(QStringLiteral("{11111111-0000-0000-0000-000000000001}"));
const QUuid kOther = QUuid::fromString(QStringLiteral("{22222222-0000-0000-0000-000000000002}"));

class HubTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        PresentationServices services;
        auto network = std::make_unique<FakeNetwork>();
        auto capture = std::make_unique<FakeCapture>();
        auto render = std::make_unique<FakeRender>();
        auto desktop = std::make_unique<inputtest::FakeDesktop>();
        net = network.get();
        cap = capture.get();
        ren = render.get();
        desk = desktop.get();
        services.network = std::move(network);
        services.capture = std::move(capture);
        services.render = std::move(render);
        services.injection = std::move(desktop);
        hub = new CPresentation(nullptr, QStringLiteral("CPresentation"), std::move(services));
        hub->AddRef();
        hub->SetEventSink(&sink);
        ASSERT_EQ(hub->Initialize(), S_OK);
    }

    // As the program lets go of a hub: uninitialised first, for the chat, whiteboard and network
    // sources hold a reference to it until it unadvises them.
    void TearDown() override
    {
        hub->Uninitialize();
        hub->SetEventSink(nullptr);
        hub->Release();
    }

    // Connect and let the call become established with the given own call id.
    void Establish(const QUuid &own = kMe, int state = 7)
    {
        net->call = RefPtr<FakeCall>(new FakeCall(own, QStringLiteral("Peer")));
        ASSERT_EQ(hub->Connect(), S_OK);
        hub->OnCallState(state, 0);
    }

    HRESULT Route(int packetClass, int flags, const QByteArray &afterHeader, int totalOverride = -1,
                  const QUuid &sender = kOther)
    {
        RefPtr<IPacket> packet =
            MakePacket(net->Pool(), BuildPacket(packetClass, flags, sender, afterHeader, totalOverride));
        return hub->OnPacket(0, packet.get());
    }

    // One remote input message as the hub receives it from the network.
    HRESULT RouteInput(const InputMessage &message)
    {
        RefPtr<IPacket> packet = MakePacket(net->Pool(), inputtest::MessageBytes(message));
        return hub->OnPacket(0, packet.get());
    }

    // A click of the other participant aimed at this client, at a point never used before (so it
    // is no repeat); what the desktop was asked to post for it.
    QStringList ClickFromTheOther()
    {
        desk->log.clear();
        ++m_clickX;
        RouteInput(inputtest::Mouse(kOther, kMe, MouseLeftDown, m_clickX, 20));
        RouteInput(inputtest::Mouse(kOther, kMe, MouseLeftUp, m_clickX, 20));
        return desk->log;
    }

    TempConfigHome config;
    RecordingSink sink;
    FakeNetwork *net = nullptr;
    FakeCapture *cap = nullptr;
    FakeRender *ren = nullptr;
    inputtest::FakeDesktop *desk = nullptr;
    CPresentation *hub = nullptr;
    int m_clickX = 10;
};

// ---------------------------------------------------------------------------------------------
// Session: exact event sequences

struct SessionCase
{
    const char *name;
    std::function<void(HubTest &)> prepare;
    std::function<HRESULT(HubTest &)> act;
    HRESULT expectedResult;
    QStringList expected;
};

} // namespace

TEST_F(HubTest, SessionEventSequences)
{
    const QString me = Id(kMe);
    const std::vector<SessionCase> cases = {
        {"failure code 105 during a session", [](HubTest &t) { t.Establish(); },
         [](HubTest &t) { return t.hub->OnCallState(105, 3); }, S_OK,
         {"MyStatusPresenter(0,0,0)", "Disconnected", "ConnectionFailed(105)"}},
        {"state 9 during a session", [](HubTest &t) { t.Establish(); },
         [](HubTest &t) { return t.hub->OnCallState(9, 0); }, S_OK,
         {"MyStatusPresenter(0,0,0)", "Disconnected", "Disconnected"}},
        {"failure while the session is only being set up", [](HubTest &t) { t.hub->Connect(); },
         [](HubTest &t) { return t.hub->OnCallState(200, 0); }, S_OK,
         {"MyStatusPresenter(0,0,0)", "Disconnected", "ConnectionFailed(200)"}},
        {"failure after hang-up", [](HubTest &t) { t.Establish(); t.hub->HangUp(); },
         [](HubTest &t) { return t.hub->OnCallState(105, 3); }, S_OK, {}},
        {"state 9 without a session", [](HubTest &) {}, [](HubTest &t) { return t.hub->OnCallState(9, 0); },
         S_OK, {}},
        {"hang-up without a session", [](HubTest &) {}, [](HubTest &t) { return t.hub->HangUp(); }, S_FALSE, {}},
        {"second hang-up", [](HubTest &t) { t.Establish(); t.hub->HangUp(); },
         [](HubTest &t) { return t.hub->HangUp(); }, S_FALSE, {}},
        {"connect during a session", [](HubTest &t) { t.hub->Connect(); },
         [](HubTest &t) { return t.hub->Connect(); }, S_OK, {"MyStatusPresenter(0,0,0)", "Disconnected"}},
        {"connect that cannot start", [](HubTest &t) { t.net->connectResult = E_FAIL; },
         [](HubTest &t) { return t.hub->Connect(); }, S_FALSE, {"ConnectionFailed(200)"}},
        {"progress states", [](HubTest &) {},
         [](HubTest &t) {
             for (int s : {0, 1, 2, 3, 4, 5, 6, 10, 99, -1})
                 t.hub->OnCallState(s, 0);
             return S_OK;
         },
         S_OK, {"Resolving", "Connecting"}},
        {"established over TLS", [](HubTest &t) { t.net->call = RefPtr<FakeCall>(new FakeCall(kMe, "Peer")); t.hub->Connect(); },
         [](HubTest &t) { return t.hub->OnCallState(8, 0); }, S_OK, {QStringLiteral("Connected(%1,1)").arg(Id(kMe))}},
        {"established, remote name unreadable",
         [](HubTest &t) {
             t.net->call = RefPtr<FakeCall>(new FakeCall(kMe, "Peer"));
             t.net->call->nameResult = E_FAIL;
             t.hub->Connect();
         },
         [](HubTest &t) { return t.hub->OnCallState(7, 0); }, S_OK, {}},
        {"established without a call", [](HubTest &t) { t.hub->Connect(); },
         [](HubTest &t) { return t.hub->OnCallState(7, 0); }, S_OK, {}},
    };
    for (const SessionCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare(*this);
        sink.clear();
        EXPECT_EQ(c.act(*this), c.expectedResult);
        EXPECT_EQ(sink.events, c.expected);
    }
}

TEST_F(HubTest, ConnectUsesStoredSettingsAndTheSessionFlagGuardsAccept)
{
    hub->SetServer(QStringLiteral("relay.example"));
    EXPECT_EQ(hub->SetPort(5001), S_OK);
    EXPECT_EQ(hub->SetPort(5001), S_FALSE);
    EXPECT_EQ(hub->SetUseSsl(true), S_OK);
    EXPECT_EQ(hub->SetUseSsl(true), S_FALSE);
    hub->SetPassword(QStringLiteral("pw"));
    EXPECT_EQ(hub->Connect(), S_OK);
    EXPECT_TRUE(net->calls.contains(QStringLiteral("Connect(relay.example,5001,1,pw)")));
    EXPECT_TRUE(hub->InSession());
    EXPECT_EQ(hub->AcceptCall(true), E_FAIL);
    hub->HangUp();
    EXPECT_EQ(hub->AcceptCall(false), S_OK);
    EXPECT_TRUE(hub->InSession()); // set whatever the answer
    EXPECT_TRUE(net->calls.contains(QStringLiteral("AcceptCall(0)")));
}

TEST_F(HubTest, EstablishedCallAttachesChannelsAndHangUpDetaches)
{
    Establish();
    EXPECT_EQ(hub->OwnCallId(), kMe);
    EXPECT_TRUE(hub->Chat()->IsAttached());
    EXPECT_EQ(hub->InputManager()->GetOwnCallId(), kMe);
    EXPECT_EQ(sink.events.last(), QStringLiteral("Connected(%1,0)").arg(Id(kMe)));
    EXPECT_EQ(hub->HangUp(), S_OK);
    EXPECT_FALSE(hub->Chat()->IsAttached());
    EXPECT_TRUE(hub->OwnCallId().isNull());
    EXPECT_TRUE(net->calls.contains(QStringLiteral("Disconnect")));
}

TEST_F(HubTest, IncomingCallAndParticipants)
{
    EXPECT_EQ(hub->OnIncomingCall(kOther, QStringLiteral("Ann")), S_OK);
    hub->SetEventSink(nullptr);
    EXPECT_EQ(hub->OnIncomingCall(kOther, QStringLiteral("Ann")), S_FALSE);
    hub->SetEventSink(&sink);
    hub->OnParticipantEnter(kOther, QUuid::createUuid(), 1, QStringLiteral("Bob"));
    EXPECT_EQ(sink.events, QStringList({QStringLiteral("Incoming(%1,Ann)").arg(Id(kOther)),
                                        QStringLiteral("ParticipantEnter(%1,1,Bob)").arg(Id(kOther))}));
    EXPECT_TRUE(hub->RecorderCallId().isNull());
}

TEST_F(HubTest, LifecycleAdvisesAndUnadvisesSinks)
{
    EXPECT_EQ(net->SinkCount(), 1);
    EXPECT_TRUE(ren->started);
    EXPECT_EQ(ren->draw, static_cast<IRemoteDrawEvent *>(hub));
    EXPECT_EQ(hub->KeepAliveInterval(), CPresentation::kKeepAliveMs);
    ASSERT_NE(hub->OutlineOverlay(), nullptr);
    QString name;
    EXPECT_EQ(hub->GetUserName(&name), S_OK);
    EXPECT_EQ(name, QStringLiteral("zorbeth client!!!"));
    QUuid client;
    hub->GetClientGuid(&client);
    EXPECT_FALSE(client.isNull());
    EXPECT_EQ(hub->AdviseSinks(), S_OK); // re-advising replaces, never doubles
    EXPECT_EQ(net->SinkCount(), 1);

    EXPECT_EQ(hub->Uninitialize(), S_OK);
    EXPECT_EQ(hub->KeepAliveTimer(), nullptr);
    EXPECT_FALSE(ren->started);
    EXPECT_TRUE(cap->calls.contains(QStringLiteral("Uninitialize")));
    EXPECT_EQ(hub->UnadviseSinks(), S_FALSE);
    EXPECT_EQ(hub->GetUserName(&name), E_UNEXPECTED);
}

TEST(HubLifecycle, FailedNetworkStartFailsInitialize)
{
    TempConfigHome config;
    PresentationServices services;
    auto network = std::make_unique<FakeNetwork>();
    network->startResult = E_OUTOFMEMORY;
    services.network = std::move(network);
    services.capture = std::make_unique<FakeCapture>();
    services.render = std::make_unique<FakeRender>();
    auto *hub = new CPresentation(nullptr, QStringLiteral("CPresentation"), std::move(services));
    hub->AddRef();
    EXPECT_EQ(hub->Initialize(), E_OUTOFMEMORY);
    QString name;
    EXPECT_EQ(hub->GetUserName(&name), E_UNEXPECTED);
    EXPECT_EQ(hub->SetApplicationName(QStringLiteral("x")), E_UNEXPECTED);
    hub->Release();
}

TEST(HubLifecycle, SessionPasswordComesFromTheCallsSetting)
{
    TempConfigHome config;
    ASSERT_EQ(SettingsInit(), S_OK);
    {
        auto *hub = new CPresentation(nullptr, QStringLiteral("CPresentation"), [] {
            PresentationServices s;
            s.network = std::make_unique<FakeNetwork>();
            s.capture = std::make_unique<FakeCapture>();
            s.render = std::make_unique<FakeRender>();
            return s;
        }());
        hub->AddRef();
        QString password;
        hub->GetPassword(&password);
        EXPECT_EQ(password, Call::kDefaultSessionPassword);
        hub->Release();
    }
    SettingsSetText(Call::kSessionPasswordKey, QStringLiteral("own-secret"));
    auto *hub = new CPresentation(nullptr, QStringLiteral("CPresentation"), [] {
        PresentationServices s;
        s.network = std::make_unique<FakeNetwork>();
        s.capture = std::make_unique<FakeCapture>();
        s.render = std::make_unique<FakeRender>();
        return s;
    }());
    hub->AddRef();
    QString password;
    hub->GetPassword(&password);
    EXPECT_EQ(password, QStringLiteral("own-secret"));
    hub->Release();
    SettingsClose();
}

TEST_F(HubTest, ConnectionSettings)
{
    QUuid before = QUuid::createUuid();
    EXPECT_EQ(hub->SetSessionGuid(before), S_OK);
    EXPECT_EQ(hub->SetSessionGuid(QUuid()), E_INVALIDARG);
    QUuid session;
    hub->GetSessionGuid(&session);
    EXPECT_EQ(session, before);
    zbuid endpointSession;
    net->Context()->GetLocalEndpoint()->GetSessionId(&endpointSession);
    EXPECT_EQ(endpointSession, before);

    QUuid first, second;
    hub->SetClientGuid(QUuid());
    hub->GetClientGuid(&first);
    hub->SetClientGuid(QUuid());
    hub->GetClientGuid(&second);
    EXPECT_FALSE(first.isNull());
    EXPECT_NE(first, second);

    EXPECT_EQ(hub->SetProxy(5, QStringLiteral("proxy"), 3128, QStringLiteral("u"), QStringLiteral("p")), S_OK);
    int type = 0;
    QString host, user, password;
    zbuint16 port = 0;
    EXPECT_EQ(hub->GetProxy(&type, &host, &port, &user, &password), S_OK);
    EXPECT_EQ(type, -1);
    hub->SetProxy(1, QStringLiteral("socks"), 1080, QString(), QString());
    hub->GetProxy(&type, &host, &port, &user, &password);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(host, QStringLiteral("socks"));
    EXPECT_EQ(port, 1080);

    void *view = nullptr;
    EXPECT_EQ(hub->QueryInterface(IID_ITelarix, &view), E_NOTIMPL);
    EXPECT_EQ(hub->QueryInterface(IID_INetworkNotification, nullptr), E_POINTER);
    ASSERT_EQ(hub->QueryInterface(IID_IChatEvents, &view), S_OK);
    static_cast<IChatEvents *>(view)->Release();

    bool flag = false;
    EXPECT_EQ(hub->GetConnected(&flag), E_NOTIMPL);
    EXPECT_EQ(hub->GetReady(&flag), S_OK);
    EXPECT_TRUE(flag);
    QString text;
    EXPECT_EQ(hub->GetInfoText(&text), S_FALSE);
}

TEST_F(HubTest, ListeningUsesThePortAndReportsFailure)
{
    EXPECT_EQ(hub->EnableListening(true), S_OK);
    EXPECT_TRUE(net->calls.contains(QStringLiteral("StartListening(443)")));
    net->listenResult = E_FAIL;
    EXPECT_EQ(hub->EnableListening(true), E_FAIL);
    EXPECT_EQ(hub->EnableListening(false), S_OK);
}

// The keep-alive timer that Initialize starts: each tick sends the call's own keep-alive (data
// connection), then the chat channel's header-only class-17 packet (control connection).
TEST_F(HubTest, KeepAlive)
{
    QTimer *timer = hub->KeepAliveTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), CPresentation::kKeepAliveMs);
    EXPECT_EQ(hub->SetKeepAliveInterval(CPresentation::kKeepAliveMs), S_FALSE);
    // One tick of the hub's own timer, through the hub's own connection to it.
    const auto tick = [this] {
        ASSERT_TRUE(QMetaObject::invokeMethod(hub->KeepAliveTimer(), "timeout"));
        QCoreApplication::sendPostedEvents(hub, QEvent::MetaCall);
    };

    tick(); // without a call there is nothing to keep alive
    Establish();
    tick();
    EXPECT_EQ(net->call->trace, QStringList({"call keep-alive", "packet channel 0 class 17"}));
    ASSERT_EQ(net->call->sent.size(), 1u);
    const QByteArray &chat = net->call->sent[0].bytes;
    ASSERT_EQ(chat.size(), 22) << "a header only";
    EXPECT_EQ(chat.mid(2, 4).toHex(), QByteArray("110c0016")) << "class 17, flags 12, total length 22";

    // The timer runs by itself at the interval set.
    EXPECT_EQ(hub->SetKeepAliveInterval(20), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(net->call->keepAlives >= 2, 30000);

    // A tick already queued when the timer is stopped sends nothing.
    const int sent = net->call->keepAlives;
    ASSERT_TRUE(QMetaObject::invokeMethod(hub->KeepAliveTimer(), "timeout"));
    EXPECT_EQ(hub->SetKeepAliveInterval(0), S_OK);
    EXPECT_EQ(hub->KeepAliveTimer(), nullptr);
    QCoreApplication::sendPostedEvents(hub, QEvent::MetaCall);
    EXPECT_EQ(net->call->keepAlives, sent);
}

// ---------------------------------------------------------------------------------------------
// Routing of received packets

TEST_F(HubTest, PacketRouting)
{
    Establish();
    // The presenter's cursor, so that a KMOI packet shows where it went.
    hub->OnMediaGranted(kOther, CPresentation::kTagPresentation, true);
    sink.clear();

    EXPECT_EQ(hub->OnPacket(0, nullptr), E_POINTER);
    // Too short for the tag: 25 bytes.
    EXPECT_EQ(Route(16, 12, QByteArray("TAHC"), 25), E_INVALIDARG);
    // 26 bytes with TAHC reaches the chat manager (which finds no text in it).
    EXPECT_EQ(Route(16, 12, QByteArray("TAHC"), 26), S_OK);
    // With a target id the tag is read at 38: a packet whose bytes at 22 read TAHC but at 38 KMRP.
    QByteArray targeted = QByteArray("TAHC") + QByteArray(12, '\0') + QByteArray("KMRP") + QByteArray(4, 'x');
    EXPECT_EQ(Route(16, 13, targeted), S_OK);
    EXPECT_EQ(ren->queued.size(), 1u);
    EXPECT_EQ(Route(16, 13, QByteArray(16, '\0') + QByteArray("KM")), E_INVALIDARG); // 40 < 42
    // Frame data goes to the render queue, which keeps its own reference.
    EXPECT_EQ(Route(16, 4, QByteArray("KMRP") + QByteArray(16, '\0')), S_OK);
    EXPECT_EQ(ren->queued.size(), 2u);
    // Class 18 accepts only whiteboard data.
    EXPECT_EQ(Route(18, 0, QByteArray("KMRP") + QByteArray(8, '\0')), E_INVALIDARG);
    EXPECT_EQ(Route(18, 0, QByteArray("ZBWB") + QByteArray(8, '\0')), S_OK);
    // Classes the hub does not route.
    EXPECT_EQ(Route(17, 12, QByteArray()), S_OK);
    EXPECT_EQ(Route(19, 12, QByteArray("ZBWBhello")), S_OK);
    // An unknown tag.
    EXPECT_EQ(Route(16, 12, QByteArray("XXXX") + QByteArray(4, '\0')), E_INVALIDARG);
    EXPECT_EQ(ren->queued.size(), 2u);
    EXPECT_TRUE(sink.events.isEmpty());

    // Chat text.
    EXPECT_EQ(Route(16, 14, ChatBody(QStringLiteral(" hello"))), S_OK);
    // Whiteboard data.
    EXPECT_EQ(Route(16, 12, QByteArray("ZBWBboard")), S_OK);
    EXPECT_EQ(sink.events, QStringList({QStringLiteral("Chat(%1,hello,0)").arg(Id(kOther)),
                                        QStringLiteral("Whiteboard(%1,board,0)").arg(Id(kOther))}));

    // Remote input: the presenter's cursor reaches the window through the input manager.
    InputMessage cursor;
    cursor.sender = kOther;
    cursor.type = EInputType::Cursor;
    cursor.shape = 3;
    cursor.x = 100;
    cursor.y = 50;
    uchar buffer[kCursorMessageSize + 16] = {};
    uint total = 0;
    ASSERT_EQ(WriteInputMessage(buffer, int(sizeof(buffer)), cursor, &total), S_OK);
    RefPtr<IPacket> packet =
        MakePacket(net->Pool(), QByteArray(reinterpret_cast<const char *>(buffer), int(total)));
    EXPECT_EQ(hub->OnPacket(0, packet.get()), S_OK);
    EXPECT_EQ(hub->Viewer()->CursorShape(), 3);
}

// Screen updates are the presenter's: a display format from anybody else would open the window
// and size its pictures although nobody presents. The server's own word counts where a server
// stands behind the call.
TEST_F(HubTest, ScreenUpdatesCountOnlyFromThePresenter)
{
    const QUuid third = QUuid::fromString(QStringLiteral("{33333333-0000-0000-0000-000000000003}"));
    // A display format of 1920 x 1080 at 32 bits.
    const QByteArray format = QByteArray("KMRP") + QByteArray::fromHex("0A200780043800000000000000000000");
    // The end of a presentation, which a presenter that stops sends after giving it back.
    const QByteArray end = QByteArray("KMRP") + QByteArray::fromHex("0C");
    struct Row
    {
        const char *name;
        bool directCall;
        QUuid presenter;   // null: nobody presents
        QUuid revoked;     // granted and taken back again before the packet
        QUuid sender;
        QByteArray data;
        bool shown;
    };
    const Row rows[] = {
        {"a participant while nobody presents", false, QUuid(), QUuid(), kOther, format, false},
        {"a participant while another presents", false, kOther, QUuid(), third, format, false},
        {"a presenter whose presentation was taken back", false, QUuid(), kOther, kOther, format, false},
        {"the presenter", false, kOther, QUuid(), kOther, format, true},
        {"the server", false, QUuid(), QUuid(), QUuid(), format, true},
        {"a null sender in a direct call", true, kOther, QUuid(), QUuid(), format, false},
        {"the presenter of a direct call", true, kOther, QUuid(), kOther, format, true},
        {"the end from a presenter whose presentation was taken back", false, QUuid(), kOther, kOther, end, true},
        {"the end from a participant while nobody presents", false, QUuid(), QUuid(), kOther, end, false},
        {"the end from a former presenter once another presents", false, third, kOther, kOther, end, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        hub->HangUp();
        if (row.directCall) {
            net->call = RefPtr<FakeCall>(new FakeCall(kMe, QStringLiteral("Caller")));
            ASSERT_EQ(hub->AcceptCall(true), S_OK);
            hub->OnCallState(7, 0);
        } else {
            Establish();
        }
        if (!row.revoked.isNull()) {
            hub->OnMediaGranted(row.revoked, CPresentation::kTagPresentation, true);
            hub->OnMediaGranted(row.revoked, CPresentation::kTagPresentation, false);
        }
        if (!row.presenter.isNull())
            hub->OnMediaGranted(row.presenter, CPresentation::kTagPresentation, true);
        ren->queued.clear();
        EXPECT_EQ(Route(16, 4, row.data, -1, row.sender), row.shown ? S_OK : S_FALSE);
        EXPECT_EQ(ren->queued.size(), row.shown ? 1u : 0u);
    }
}

// The server sends a grant on the control connection and relays the new presenter's stream on the
// data connection: the stream's beginning, its display format and its only full frame, can come
// before the grant. Once the grant names the sender, that beginning is shown, in its order.
TEST_F(HubTest, ScreenUpdatesThatCameBeforeTheGrantAreShownOnceItComes)
{
    const QUuid third = QUuid::fromString(QStringLiteral("{33333333-0000-0000-0000-000000000003}"));
    const QByteArray format = QByteArray("KMRP") + QByteArray::fromHex("0A200780043800000000000000000000");
    const auto tile = [](char mark) { return QByteArray("KMRP") + QByteArray::fromHex("02000100") + QByteArray(40, mark); };
    const auto more = [](char mark) { return QByteArray("KMRP") + QByteArray(40, mark); };
    struct Update
    {
        QUuid sender;
        int flags;
        QByteArray data;
    };
    // A full frame of about 9 MiB: more than is kept for anybody before its grant.
    std::vector<Update> huge{{kOther, 4, format}};
    for (int i = 0; i < 2400; ++i)
        huge.push_back({kOther, 0, more('h') + QByteArray(3900, 'h')});
    struct Row
    {
        const char *name;
        bool iPresented;            // this client held the presentation (paused) until the grant
        std::vector<Update> before; // what came before the grant
        std::function<void(HubTest &)> between;
        QUuid granted;
        std::vector<int> shown;     // indices into before, in the order the render queue got them
    };
    const std::vector<Row> rows = {
        {"the beginning of the new presenter's stream", true,
         {{kOther, 4, format}, {kOther, 4, tile('a')}, {kOther, 0, more('b')}}, nullptr, kOther, {0, 1, 2}},
        {"the same while nobody presented", false,
         {{kOther, 4, format}, {kOther, 4, tile('a')}}, nullptr, kOther, {0, 1}},
        {"a stream joined after its display format", false,
         {{kOther, 4, tile('a')}, {kOther, 0, more('b')}}, nullptr, kOther, {}},
        {"a second beginning replaces the first", false,
         {{kOther, 4, format}, {kOther, 4, tile('a')}, {kOther, 4, format}, {kOther, 4, tile('c')}}, nullptr, kOther,
         {2, 3}},
        {"two senders, one granted", false,
         {{third, 4, format}, {kOther, 4, format}, {third, 4, tile('t')}, {kOther, 4, tile('a')}}, nullptr, kOther,
         {1, 3}},
        {"somebody else is granted", false, {{kOther, 4, format}, {kOther, 4, tile('a')}}, nullptr, third, {}},
        {"the sender left before its grant", false, {{kOther, 4, format}, {kOther, 4, tile('a')}},
         [](HubTest &t) { t.hub->OnParticipantLeave(kOther); }, kOther, {}},
        {"the call ended before the grant", false, {{kOther, 4, format}},
         [](HubTest &t) {
             t.hub->HangUp();
             t.Establish();
         },
         kOther, {}},
        {"more than is kept before a grant", false, huge, nullptr, kOther, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        hub->HangUp();
        Establish();
        if (row.iPresented)
            hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, true);
        ren->queued.clear();
        for (const Update &update : row.before)
            EXPECT_EQ(Route(16, update.flags, update.data, -1, update.sender), S_FALSE);
        EXPECT_TRUE(ren->queued.empty());
        if (row.between)
            row.between(*this);
        if (row.iPresented)
            hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, false);
        hub->OnMediaGranted(row.granted, CPresentation::kTagPresentation, true);
        // What the presenter sends after its grant follows what it sent before.
        if (row.granted == kOther)
            EXPECT_EQ(Route(16, 4, tile('z')), S_OK);
        // Each packet the render queue got, named by its place among those sent ("after" for the
        // one sent after the grant).
        std::vector<std::string> got;
        for (const RefPtr<IPacket> &packet : ren->queued) {
            uchar *buffer = nullptr;
            uint length = 0;
            ASSERT_EQ(packet->GetBuffer(&buffer, &length), S_OK);
            const QByteArray bytes(reinterpret_cast<const char *>(buffer), int(length));
            std::string name = bytes == BuildPacket(16, 4, kOther, tile('z')) ? "after" : "unknown";
            for (size_t i = 0; i < row.before.size(); ++i) {
                const Update &update = row.before[i];
                if (bytes == BuildPacket(16, update.flags, update.sender, update.data))
                    name = std::to_string(i);
            }
            got.push_back(name);
        }
        std::vector<std::string> wanted;
        for (int index : row.shown)
            wanted.push_back(std::to_string(index));
        if (row.granted == kOther)
            wanted.push_back("after");
        EXPECT_EQ(got, wanted);
        // Nothing is kept for later once a grant has settled who presents.
        ren->queued.clear();
        hub->OnMediaGranted(row.granted, CPresentation::kTagPresentation, false);
        hub->OnMediaGranted(third, CPresentation::kTagPresentation, true);
        EXPECT_TRUE(ren->queued.empty());
    }
}

TEST_F(HubTest, ChatTextKinds)
{
    struct Row
    {
        QUuid sender;
        QString text;
        HRESULT result;
        QString event;
    };
    const QString other = Id(kOther);
    const std::vector<Row> rows = {
        {kOther, QStringLiteral(" hi there"), S_OK, QStringLiteral("Chat(%1,hi there,1)").arg(other)},
        {kOther, QStringLiteral(" "), S_OK, QStringLiteral("Chat(%1,,1)").arg(other)},
        {kOther, QStringLiteral("recorder:duration:90"), S_OK,
         QStringLiteral("ClientCommand(%1,recorder:duration:90,1)").arg(other)},
        {QUuid(), QStringLiteral("lock"), S_OK, QStringLiteral("ServerCommand(lock,1)")},
        {kOther, QString(), E_FAIL, QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        sink.clear();
        EXPECT_EQ(hub->OnChat(row.sender, row.text, true), row.result);
        EXPECT_EQ(sink.events, row.event.isEmpty() ? QStringList() : QStringList({row.event}));
    }
    hub->SetEventSink(nullptr);
    EXPECT_EQ(hub->OnChat(kOther, QStringLiteral(" x"), false), E_FAIL);
    EXPECT_EQ(hub->OnWhiteboardData(kOther, QByteArray("x"), false), E_FAIL);
}

TEST_F(HubTest, SendingChatCommandsAndWhiteboard)
{
    EXPECT_EQ(hub->SendChat(QUuid(), QStringLiteral("x")), E_FAIL); // not attached
    Establish();
    ASSERT_EQ(hub->SendChat(QUuid(), QStringLiteral("hello")), S_OK);
    ASSERT_EQ(hub->SendChat(kOther, QStringLiteral("psst")), S_OK);
    ASSERT_EQ(hub->SendCommand(kOther, QStringLiteral("cmd")), S_OK);
    ASSERT_EQ(net->call->sent.size(), 3u);
    const QByteArray &pub = net->call->sent[0].bytes;
    EXPECT_EQ(int(pub[3]), 14);
    EXPECT_EQ(pub.mid(22), ChatBody(QStringLiteral(" hello")));
    const QByteArray &priv = net->call->sent[1].bytes;
    EXPECT_EQ(int(priv[3]), 15);
    EXPECT_EQ(priv.mid(22, 16), kOther.toRfc4122());
    EXPECT_EQ(priv.mid(38), ChatBody(QStringLiteral(" psst")));
    EXPECT_EQ(net->call->sent[2].bytes.mid(38), ChatBody(QStringLiteral("cmd")));

    // 4068 text bytes to everybody (the chat's own leading space included), 4052 privately.
    net->call->sent.clear();
    EXPECT_EQ(hub->SendChat(QUuid(), QString(4067, QLatin1Char('a'))), S_OK);
    EXPECT_EQ(hub->SendChat(QUuid(), QString(4068, QLatin1Char('a'))), E_UNEXPECTED);
    EXPECT_EQ(hub->SendCommand(kOther, QString(4052, QLatin1Char('a'))), S_OK);
    EXPECT_EQ(hub->SendCommand(kOther, QString(4053, QLatin1Char('a'))), E_UNEXPECTED);
    EXPECT_EQ(net->call->sent.size(), 2u);

    net->call->sent.clear();
    EXPECT_EQ(hub->SendWhiteboardData(kOther, QByteArray("wb"), false), S_OK);
    ASSERT_EQ(net->call->sent.size(), 1u);
    EXPECT_EQ(int(net->call->sent[0].bytes[3]) & 1, 1);
}

TEST_F(HubTest, ServerCommandsFromTheServerSideOnly)
{
    // A fake call is no direct call to another client: the null sender stands for the server.
    Establish();
    EXPECT_EQ(hub->OnChat(QUuid(), QStringLiteral("mute"), false), S_OK);
    EXPECT_EQ(sink.events.last(), QStringLiteral("ServerCommand(mute,0)"));
}

// The caller of a direct call declares its own terminal type; whatever it declares, an accepted
// call has nobody but the caller behind it, so nothing in it speaks for a server.
TEST_F(HubTest, AcceptedCallCarriesNoServerCommands)
{
    net->call = RefPtr<FakeCall>(new FakeCall(kMe, QStringLiteral("Caller")));
    ASSERT_EQ(hub->AcceptCall(true), S_OK);
    hub->OnCallState(7, 0);
    sink.clear();
    EXPECT_EQ(hub->OnChat(QUuid(), QStringLiteral("lock"), false), S_FALSE);
    EXPECT_TRUE(sink.events.isEmpty());
    // A peer that repeats it gets a few log lines and a summary, not a line each.
    static int s_lines;
    s_lines = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (text.contains(QLatin1String("server command")))
            ++s_lines;
    });
    for (int i = 0; i < 3200; ++i)
        hub->OnChat(QUuid(), QStringLiteral("lock"), false);
    qInstallMessageHandler(previous);
    EXPECT_LE(s_lines, 10);
    EXPECT_TRUE(sink.events.isEmpty());
    // Chat and commands of the caller itself still arrive.
    EXPECT_EQ(hub->OnChat(kOther, QStringLiteral(" hi"), false), S_OK);
    EXPECT_EQ(sink.events, QStringList({QStringLiteral("Chat(%1,hi,0)").arg(Id(kOther))}));

    // The next session, placed by this client, has a server again.
    hub->HangUp();
    Establish();
    sink.clear();
    EXPECT_EQ(hub->OnChat(QUuid(), QStringLiteral("lock"), false), S_OK);
    EXPECT_EQ(sink.events, QStringList({"ServerCommand(lock,0)"}));
}

// ---------------------------------------------------------------------------------------------
// Rights, presenting, control

// Started without sharing, the presentation waits for the share chooser: the controller sees
// nothing yet, so nothing it sends is posted. The chooser's answer starts the sending.
TEST_F(HubTest, ControllerInputWaitsForTheShareChooser)
{
    Establish();
    hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, true);
    hub->OnMediaGranted(kOther, CPresentation::kTagInput, true);
    ASSERT_EQ(hub->StartPresentation(false), S_OK);
    EXPECT_TRUE(ClickFromTheOther().isEmpty());
    EXPECT_FALSE(hub->InputManager()->IsPresenting());

    ASSERT_EQ(hub->ChooseShare(), S_OK);
    EXPECT_EQ(ClickFromTheOther(), QStringList({"move 12 20", "button 1 down", "move 12 20", "button 1 up"}));
}

// A revoke while the presentation waits for the share chooser ends it as a revoke while sending
// does: the capture thread stops, the cursor poll ends, the application hears it, and the
// controller's input goes nowhere.
TEST_F(HubTest, RevokeWhileWaitingForTheShareChooserStopsThePresentation)
{
    Establish();
    hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, true);
    hub->OnMediaGranted(kOther, CPresentation::kTagInput, true);
    ASSERT_EQ(hub->StartPresentation(false), S_OK);
    ASSERT_TRUE(cap->running);
    sink.clear();
    hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, false);
    EXPECT_FALSE(cap->running);
    EXPECT_EQ(hub->Viewer()->Injector()->GetCursorPollInterval(), 0);
    EXPECT_EQ(sink.events, QStringList({"MyStatusPresenter(0,0,0)",
                                        QStringLiteral("PresentationGranted(%1,0)").arg(Id(kMe))}));
    EXPECT_TRUE(ClickFromTheOther().isEmpty());
    // Nothing is left to stop.
    sink.clear();
    EXPECT_EQ(hub->StopPresentation(), S_OK);
    EXPECT_TRUE(sink.events.isEmpty());
}

// Control belongs to one session: after a hang-up no key or mouse message leaves without a new
// control grant, even once somebody presents again.
TEST_F(HubTest, HangUpEndsControl)
{
    Establish();
    hub->OnMediaGranted(kOther, CPresentation::kTagPresentation, true);
    hub->OnMediaGranted(kMe, CPresentation::kTagInput, true);
    ASSERT_EQ(hub->StartControl(), S_OK);
    ASSERT_EQ(hub->InputManager()->SendKey(1, 'a', 1, 'A'), S_OK);
    hub->HangUp();
    EXPECT_FALSE(hub->InputManager()->GetControlActive());

    Establish();
    hub->OnMediaGranted(kOther, CPresentation::kTagPresentation, true);
    EXPECT_EQ(hub->InputManager()->SendKey(1, 'b', 1, 'B'), S_FALSE);
    EXPECT_EQ(hub->InputManager()->SendMouse(MouseLeftDown, 5, 5, 0), S_FALSE);
    EXPECT_TRUE(net->call->sent.empty());
}

TEST_F(HubTest, RequestsAndGrantsGoToTheModeration)
{
    EXPECT_EQ(hub->RequestPresentation(true), E_UNEXPECTED); // no call
    Establish();
    hub->RequestPresentation(true);
    hub->GrantPresentation(kOther, false);
    hub->RequestControl(false);
    hub->GrantControl(kOther, true);
    hub->RequestMedia(CPresentation::kTagWhiteboard, true);
    net->call->moderationResult = E_UNEXPECTED;
    EXPECT_EQ(hub->GrantMedia(kOther, CPresentation::kTagWhiteboard, true), E_UNEXPECTED);
    const QString other = Id(kOther);
    EXPECT_EQ(net->call->moderation,
              QStringList({"RequestPresentation(1)", QStringLiteral("GrantPresentation(%1,0)").arg(other),
                           "RequestControl(0)", QStringLiteral("GrantControl(%1,1)").arg(other),
                           "RequestMedia(5a425742,1)", QStringLiteral("GrantMedia(%1,5a425742,1)").arg(other)}));
}

TEST_F(HubTest, RequestAnnouncements)
{
    hub->OnMediaRequested(kOther, CPresentation::kTagPresentation, true);
    hub->OnMediaRequested(kOther, CPresentation::kTagInput, false);
    hub->OnMediaRequested(kOther, CPresentation::kTagWhiteboard, true);
    const QString other = Id(kOther);
    EXPECT_EQ(sink.events, QStringList({QStringLiteral("PresentationRequested(%1,1)").arg(other),
                                        QStringLiteral("ControlRequested(%1,0)").arg(other),
                                        QStringLiteral("MediaRequested(%1,5a425742,1)").arg(other)}));
}

TEST_F(HubTest, PresentingFollowsTheRightAndTheCaptureThread)
{
    EXPECT_EQ(hub->StartPresentation(true), E_FAIL); // no right
    EXPECT_EQ(hub->ChooseShare(), E_FAIL);
    Establish();
    sink.clear();
    EXPECT_EQ(hub->StopPresentation(), S_OK); // neither presenter nor sending
    EXPECT_TRUE(sink.events.isEmpty());

    hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, true);
    bool flag = false;
    hub->GetIAmPresenter(&flag);
    EXPECT_TRUE(flag);

    // Capture failure: returned, nothing changes.
    cap->startResult = E_FAIL;
    sink.clear();
    EXPECT_EQ(hub->StartPresentation(true), E_FAIL);
    EXPECT_TRUE(sink.events.isEmpty());
    EXPECT_FALSE(hub->InputManager()->IsPresenting());
    cap->startResult = S_OK;

    // Without auto-share the thread runs but does not capture.
    EXPECT_EQ(hub->StartPresentation(false), S_OK);
    EXPECT_EQ(sink.events, QStringList({"MyStatusPresenter(1,0,1)"}));
    EXPECT_TRUE(cap->calls.contains(QStringLiteral("StartThread")));
    EXPECT_EQ(hub->GetIAmPresenting(&flag), S_FALSE);
    EXPECT_FALSE(flag);

    sink.clear();
    EXPECT_EQ(hub->StartPresentation(true), S_OK);
    EXPECT_EQ(sink.events, QStringList({"MyStatusPresenter(1,1,1)"}));
    EXPECT_EQ(hub->GetIAmPresenting(&flag), S_OK);
    EXPECT_TRUE(hub->InputManager()->IsPresenting());

    // The capture thread stopped by itself: no longer presenting although still presenter.
    cap->capturing = false;
    EXPECT_EQ(hub->GetIAmPresenting(&flag), S_FALSE);
    cap->capturing = true;

    // Revoking the presentation right of another participant stops sending and controlling.
    hub->OnMediaGranted(kMe, CPresentation::kTagInput, true);
    hub->StartControl();
    sink.clear();
    hub->OnMediaGranted(kOther, CPresentation::kTagPresentation, false);
    EXPECT_EQ(sink.events, QStringList({"MyStatusPresenter(1,0,0)",
                                        QStringLiteral("PresentationGranted(%1,0)").arg(Id(kOther))}));
    EXPECT_TRUE(cap->calls.contains(QStringLiteral("StopCapture")));
    EXPECT_FALSE(hub->InputManager()->IsPresenting());
    EXPECT_FALSE(hub->InputManager()->GetControlActive());
}

TEST_F(HubTest, ShareChooserFailureStopsThePresentation)
{
    Establish();
    hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, true);
    cap->chooseResult = E_FAIL;
    hub->SetApplicationName(QStringLiteral("Telarix"));
    sink.clear();
    EXPECT_EQ(hub->ChooseShare(), E_FAIL);
    EXPECT_TRUE(cap->calls.contains(QStringLiteral("ChooseShare(Telarix)")));
    EXPECT_EQ(sink.events, QStringList({"MyStatusPresenter(1,0,0)"}));

    // A presenter already sending keeps sending whatever the chooser says.
    cap->chooseResult = S_OK;
    EXPECT_EQ(hub->ChooseShare(), S_OK);
    cap->chooseResult = S_FALSE;
    sink.clear();
    EXPECT_EQ(hub->ChooseShare(), S_OK);
    EXPECT_EQ(sink.events, QStringList({"MyStatusPresenter(1,1,1)"}));
}

TEST_F(HubTest, ControlRight)
{
    Establish();
    EXPECT_EQ(hub->StartControl(), E_UNEXPECTED);
    hub->OnMediaGranted(kMe, CPresentation::kTagInput, true);
    EXPECT_EQ(hub->StartControl(), S_OK);
    EXPECT_TRUE(hub->InputManager()->GetControlActive());
    EXPECT_EQ(hub->InputManager()->GetControllerId(), kMe);

    // Control granted to somebody else ends this client's control.
    sink.clear();
    hub->OnMediaGranted(kOther, CPresentation::kTagInput, true);
    bool control = true;
    hub->GetIHaveControl(&control);
    EXPECT_FALSE(control);
    EXPECT_FALSE(hub->InputManager()->GetControlActive());
    EXPECT_EQ(sink.events, QStringList({QStringLiteral("ControlGranted(%1,1)").arg(Id(kOther))}));

    // Another code changes no flag.
    hub->OnMediaGranted(kMe, CPresentation::kTagPresentation, true);
    sink.clear();
    hub->OnMediaGranted(kMe, CPresentation::kTagWhiteboard, false);
    bool presenter = false;
    hub->GetIAmPresenter(&presenter);
    EXPECT_TRUE(presenter);
    EXPECT_EQ(sink.events, QStringList({QStringLiteral("MediaGranted(%1,5a425742,0)").arg(Id(kMe))}));

    // Hang-up clears both rights.
    hub->HangUp();
    hub->GetIAmPresenter(&presenter);
    EXPECT_FALSE(presenter);
}

// ---------------------------------------------------------------------------------------------
// Recorder commands

TEST_F(HubTest, RecorderCommands)
{
    Establish();
    const QUuid recorder = QUuid::createUuid();
    sink.clear();
    EXPECT_EQ(hub->JumpTo(90), E_FAIL);
    EXPECT_EQ(hub->PlayRecording(true), E_FAIL);
    EXPECT_TRUE(net->call->sent.empty());
    EXPECT_TRUE(sink.events.isEmpty());

    hub->OnParticipantEnter(recorder, QUuid::createUuid(), CPresentation::kRecorderTerminalType,
                            QStringLiteral("Recorder"));
    sink.clear();
    EXPECT_EQ(hub->JumpTo(90), S_OK);
    EXPECT_EQ(sink.events, QStringList({"ChatReset"}));
    EXPECT_EQ(hub->SetDedicatedRecorder(true), S_OK);
    EXPECT_EQ(hub->SetDedicatedRecorder(false), S_OK);
    EXPECT_EQ(hub->PlayChat(true), S_OK);
    EXPECT_EQ(hub->StepPlayback(false), S_OK);
    ASSERT_EQ(net->call->sent.size(), 5u);
    const QByteArray &jump = net->call->sent[0].bytes;
    EXPECT_EQ(jump.mid(22, 16), recorder.toRfc4122());
    EXPECT_EQ(jump.mid(38), ChatBody(QStringLiteral("recorder:jumpto:90")));
    EXPECT_EQ(net->call->sent[1].bytes.mid(38), ChatBody(QStringLiteral("recorder:dedicated")));
    EXPECT_EQ(net->call->sent[2].bytes.mid(38), ChatBody(QStringLiteral("recorder:dedicated")));
    EXPECT_EQ(net->call->sent[3].bytes.mid(38), ChatBody(QStringLiteral("recorder:playchat:1")));
    EXPECT_EQ(net->call->sent[4].bytes.mid(38), ChatBody(QStringLiteral("recorder:jumpback")));

    hub->OnParticipantLeave(recorder);
    EXPECT_EQ(hub->RequestDuration(), E_FAIL);

    EXPECT_EQ(hub->SetPlaybackDuration(0), S_FALSE);
    EXPECT_EQ(hub->SetPlaybackMode(true), S_OK);
    EXPECT_TRUE(hub->Viewer()->IsPlaybackMode());
}

// ---------------------------------------------------------------------------------------------
// Window, media events and capture settings

TEST_F(HubTest, DrawingNotifications)
{
    const QSize size(1280, 800);
    EXPECT_EQ(hub->OnDisplayChanged(&size, 16, 32, 32, 40, 25, 40, 25), S_OK);
    EXPECT_EQ(sink.events, QStringList({"GetAppWindow", "DisplayChanged(1280,800,16)"}));
    EXPECT_EQ(hub->ApplicationWindow(), WId(77));
    EXPECT_EQ(hub->RemoteDesktopSize(), size);

    sink.clear();
    const QRect region(QPoint(10, 20), QPoint(109, 219));
    hub->OnRegionChanged(&region);
    hub->OnEndOfPresentation();
    EXPECT_EQ(sink.events, QStringList({"ROIChanged(10,20,109,219)", "EndOfPresentation"}));

    EXPECT_EQ(hub->SetViewerSize(4000, 300), S_OK);
    EXPECT_EQ(hub->Viewer()->size(), QSize(1280, 300));
    int w = 1, h = 1;
    EXPECT_EQ(hub->GetViewerSize(&w, &h), S_FALSE);
    EXPECT_EQ(w + h, 0);

    sink.clear();
    EXPECT_EQ(hub->SetFullScreen(true), S_OK);
    EXPECT_EQ(hub->SetFullScreen(true), S_OK);
    EXPECT_EQ(sink.events, QStringList({"GetAppWindow"}));
    EXPECT_EQ(hub->SetViewerSize(100, 100), S_FALSE);
    EXPECT_EQ(hub->Viewer()->size(), QSize(1280, 300));
    EXPECT_EQ(hub->LeaveFullScreen(), S_OK);
    EXPECT_EQ(hub->LeaveFullScreen(), S_FALSE);

    EXPECT_EQ(hub->ShowPresentation(false), S_OK);
    EXPECT_EQ(hub->ApplicationWindow(), WId(0));
}

TEST_F(HubTest, StatusNotificationsNeedASink)
{
    cap->sink->OnRebootRequired(QStringLiteral("r"));
    cap->sink->OnUsingDriver(true);
    hub->OnDecodeError(QStringLiteral("bad tile"));
    hub->OnUnsupportedData();
    EXPECT_EQ(hub->OnRateControl(300), S_OK);
    EXPECT_EQ(sink.events, QStringList({"ReBootRequired(r)", "UsingDriver(1)", "CorruptMedia(bad tile)",
                                        "UnrecognizedMedia", "RateControl(300)"}));
    EXPECT_TRUE(cap->calls.contains(QStringLiteral("SetSendRate(300)")));
    EXPECT_EQ(cap->sink->OnTile(nullptr), S_FALSE);
    EXPECT_EQ(cap->sink->OnRegionChanged(nullptr), S_FALSE);
    hub->SetEventSink(nullptr);
    EXPECT_EQ(hub->OnDecodeError(QStringLiteral("x")), E_UNEXPECTED);
    EXPECT_EQ(cap->sink->OnDriverNotFound(QStringLiteral("x")), E_UNEXPECTED);
}

TEST_F(HubTest, CaptureSettings)
{
    zbuint32 bpp = 0;
    EXPECT_EQ(hub->SetBitsPerPixel(16), S_OK);
    EXPECT_EQ(hub->SetBitsPerPixel(32), E_INVALIDARG);
    hub->GetBitsPerPixel(&bpp);
    EXPECT_EQ(bpp, 16u);
    EXPECT_EQ(hub->SetQuality(3), E_INVALIDARG);
    EXPECT_EQ(hub->SetQuality(8), S_OK);
    EXPECT_EQ(hub->SetColorTolerance(5), S_OK);
    zbuint32 tolerance = 0;
    hub->GetColorTolerance(&tolerance);
    EXPECT_EQ(tolerance, zbuint32(cap->config.GetQepMode()));
    EXPECT_EQ(hub->SetUseDriver(false), S_OK);
    EXPECT_TRUE(cap->calls.contains(QStringLiteral("SetUseDriver(0)")));
    hub->SetShareClipboard(false);
    EXPECT_FALSE(cap->config.GetClipboard());
    EXPECT_EQ(hub->RestartCapture(), S_OK);
    EXPECT_EQ(hub->RequestRefresh(), S_OK);
    bool yes = false;
    EXPECT_EQ(hub->GetCanPresent(&yes), S_OK);
    EXPECT_TRUE(yes);
}

TEST_F(HubTest, OutlineFollowsTheStatusAndTheOption)
{
    Overlay *overlay = hub->OutlineOverlay();
    ASSERT_NE(overlay, nullptr);
    cap->config.SetOutline(true);
    hub->ShowOutline(true, true, true);
    EXPECT_TRUE(overlay->IsShown());
    hub->ShowOutline(true, false, false);
    EXPECT_FALSE(overlay->IsShown());
    cap->config.SetOutline(false);
    hub->ShowOutline(true, true, true);
    EXPECT_FALSE(overlay->IsShown());
}

// ---------------------------------------------------------------------------------------------
// The library's own capture thread as the hub uses it

namespace {

using QuietCaptureSink = CaptureEventIgnorer;

} // namespace

// A presentation started without sharing runs the capture thread without capturing; stopping the
// presentation must end that thread too.
TEST_F(HubTest, RemoteScreenWindowCarriesTheSessionTitle)
{
    ASSERT_NE(hub->Viewer(), nullptr);
    // Named before the call is up, as the session client does right after Connect.
    EXPECT_EQ(hub->SetViewerTitle(QStringLiteral("Presenter View: Weekly")), S_OK);
    Establish();
    EXPECT_EQ(hub->Viewer()->Frame()->windowTitle(), QStringLiteral("Presenter View: Weekly"));
    // Named while the call is up.
    EXPECT_EQ(hub->SetViewerTitle(QStringLiteral("Voice Call")), S_OK);
    EXPECT_EQ(hub->Viewer()->Frame()->windowTitle(), QStringLiteral("Voice Call"));
}

TEST_F(HubTest, WithoutASessionTitleTheRemoteNameStandsIn)
{
    Establish();
    EXPECT_EQ(hub->Viewer()->Frame()->windowTitle(), QStringLiteral("Peer"));
}

TEST(X11CaptureService, StopEndsAThreadStartedWithoutCapturing)
{
    TempConfigHome config;
    QuietCaptureSink sink;
    std::unique_ptr<IPresentationCapture> capture = CreateCaptureThreadService();
    ASSERT_EQ(capture->SetEventSink(&sink), S_OK);
    ASSERT_EQ(capture->StartThread(), S_OK);
    EXPECT_TRUE(capture->IsRunning());
    EXPECT_FALSE(capture->IsCapturing());
    capture->StopCapture();
    EXPECT_FALSE(capture->IsRunning());
    capture->Uninitialize();
}

// The same thread down for a restart (here a change of the capture method) when the hub stops
// it: it does not come back when the restart's time has come.
TEST(X11CaptureService, StopDuringAPendingRestartOfAnIdleThreadIsNotLost)
{
    TempConfigHome config;
    QuietCaptureSink sink;
    std::unique_ptr<IPresentationCapture> capture = CreateCaptureThreadService();
    ASSERT_EQ(capture->SetEventSink(&sink), S_OK);
    ASSERT_EQ(capture->StartThread(), S_OK);
    ASSERT_FALSE(capture->IsCapturing());
    ASSERT_EQ(capture->SetUseDriver(!capture->Config()->GetUseDriver()), S_OK);
    ASSERT_FALSE(capture->IsRunning());
    EXPECT_EQ(capture->StopCapture(), S_OK);
    // A timer started after the restart's, with a longer delay, fires after it would have.
    QTimer probe;
    probe.setSingleShot(true);
    QSignalSpy fired(&probe, &QTimer::timeout);
    probe.start(500);
    ASSERT_TRUE(fired.wait(30000));
    EXPECT_FALSE(capture->IsRunning());
    capture->Uninitialize();
}
