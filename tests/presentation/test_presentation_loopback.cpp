// Two hubs with the real network stack over loopback: a direct call, chat both ways, the
// presentation and control rights handed over by the moderation, and the keep-alives.

#include "support/freeport.h"
#include "presentation/presentation.h"

#include "core/netcontext.h"
#include "core/packet.h"
#include "support/testsupport.h"
#include "test_presentation_fakes.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

using namespace ZB;
using namespace telarix::test;

using telarix::test::FreeListenPort;

namespace {

// The hub, noting which channel every received keep-alive came on.
class KeepAliveRecordingHub : public CPresentation
{
public:
    using CPresentation::CPresentation;

    HRESULT OnPacket(int channel, IPacket *packet) override
    {
        int packetClass = 0;
        if (packet && SUCCEEDED(packet->GetClass(&packetClass)) && packetClass == int(EPacketClass::KeepAlive))
            ++keepAlives[channel == ChannelData ? 1 : 0];
        return CPresentation::OnPacket(channel, packet);
    }

    // Keep-alives received on the control and on the data connection.
    int keepAlives[2] = {0, 0};
};

struct Peer
{
    explicit Peer(const char *name)
    {
        PresentationServices services;
        services.network = CreateNetworkThreadService();
        network = services.network.get();
        auto capture = std::make_unique<FakeCapture>();
        cap = capture.get();
        services.capture = std::move(capture);
        services.render = std::make_unique<FakeRender>();
        hub = new KeepAliveRecordingHub(nullptr, QString::fromLatin1(name), std::move(services));
        hub->AddRef();
        hub->SetEventSink(&sink);
    }
    ~Peer()
    {
        hub->Uninitialize();
        hub->SetEventSink(nullptr);
        hub->Release();
    }
    bool Saw(const QString &event) const { return sink.events.contains(event); }

    RecordingSink sink;
    IPresentationNetwork *network = nullptr;
    FakeCapture *cap = nullptr;
    KeepAliveRecordingHub *hub = nullptr;
};

// Both hubs initialised, the answering one listening and the calling one in an established direct
// call with it.
void EstablishDirectCall(Peer &answering, Peer &calling)
{
    const zbuint16 port = FreeListenPort();
    ASSERT_GE(port, 1024);
    answering.hub->SetPort(port);
    ASSERT_TRUE(SUCCEEDED(answering.hub->EnableListening(true)));
    calling.hub->SetServer(QStringLiteral("127.0.0.1"));
    calling.hub->SetPort(port);
    ASSERT_EQ(calling.hub->Connect(), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(!answering.sink.events.filter(QStringLiteral("Incoming(")).isEmpty(), 30000);
    ASSERT_TRUE(SUCCEEDED(answering.hub->AcceptCall(true)));
    QTRY_VERIFY_WITH_TIMEOUT(!answering.hub->OwnCallId().isNull() && !calling.hub->OwnCallId().isNull(), 30000);
}

} // namespace

TEST(HubLoopback, DirectCallChatAndRights)
{
    TempConfigHome config;
    const zbuint16 port = FreeListenPort();
    ASSERT_GE(port, 1024);

    Peer answering("Answering");
    Peer calling("Calling");
    ASSERT_EQ(answering.hub->Initialize(), S_OK);
    ASSERT_EQ(calling.hub->Initialize(), S_OK);
    answering.hub->SetUserName(QStringLiteral("Ann"));
    calling.hub->SetUserName(QStringLiteral("Carl"));

    answering.hub->SetPort(port);
    ASSERT_TRUE(SUCCEEDED(answering.hub->EnableListening(true)));
    calling.hub->SetServer(QStringLiteral("127.0.0.1"));
    calling.hub->SetPort(port);
    ASSERT_EQ(calling.hub->Connect(), S_OK);

    QTRY_VERIFY_WITH_TIMEOUT(!answering.sink.events.filter(QStringLiteral("Incoming(")).isEmpty(), 10000);
    EXPECT_TRUE(answering.sink.events.filter(QStringLiteral("Incoming(")).first().endsWith(QStringLiteral(",Carl)")));
    ASSERT_TRUE(SUCCEEDED(answering.hub->AcceptCall(true)));

    QTRY_VERIFY_WITH_TIMEOUT(!answering.hub->OwnCallId().isNull() && !calling.hub->OwnCallId().isNull(), 10000);
    const QUuid a = answering.hub->OwnCallId();
    const QUuid c = calling.hub->OwnCallId();
    EXPECT_TRUE(answering.Saw(QStringLiteral("Connected(%1,0)").arg(Id(a))));
    EXPECT_TRUE(calling.Saw(QStringLiteral("Connected(%1,0)").arg(Id(c))));

    // Chat both ways, one of them private.
    ASSERT_TRUE(SUCCEEDED(calling.hub->SendChat(QUuid(), QStringLiteral("hello Ann"))));
    ASSERT_TRUE(SUCCEEDED(answering.hub->SendChat(c, QStringLiteral("hi Carl"))));
    QTRY_VERIFY_WITH_TIMEOUT(answering.Saw(QStringLiteral("Chat(%1,hello Ann,0)").arg(Id(c))), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(calling.Saw(QStringLiteral("Chat(%1,hi Carl,1)").arg(Id(a))), 10000);

    // In a direct call nobody speaks for a server: a text claiming to come from one is dropped.
    answering.sink.clear();
    EXPECT_EQ(answering.hub->OnChat(QUuid(), QStringLiteral("lock"), false), S_FALSE);
    EXPECT_TRUE(answering.sink.events.isEmpty());

    // The calling side holds the rights of a direct call and hands presentation over.
    ASSERT_TRUE(SUCCEEDED(calling.hub->GrantPresentation(a, true)));
    QTRY_VERIFY_WITH_TIMEOUT(answering.Saw(QStringLiteral("PresentationGranted(%1,1)").arg(Id(a))), 10000);
    bool presenter = false;
    answering.hub->GetIAmPresenter(&presenter);
    EXPECT_TRUE(presenter);
    ASSERT_EQ(answering.hub->StartPresentation(true), S_OK);
    EXPECT_TRUE(answering.Saw(QStringLiteral("MyStatusPresenter(1,1,1)")));

    // The viewer asks for control and the presenter grants it.
    ASSERT_TRUE(SUCCEEDED(calling.hub->RequestControl(true)));
    QTRY_VERIFY_WITH_TIMEOUT(answering.Saw(QStringLiteral("ControlRequested(%1,1)").arg(Id(c))), 10000);
    calling.sink.clear();
    ASSERT_TRUE(SUCCEEDED(answering.hub->GrantControl(c, true)));
    // The calling side hears the presenter give up control, then its own grant, and holds control.
    QTRY_VERIFY_WITH_TIMEOUT(calling.Saw(QStringLiteral("ControlGranted(%1,1)").arg(Id(c))), 10000);
    EXPECT_EQ(calling.sink.events.filter(QStringLiteral("ControlGranted(")),
              (QStringList{QStringLiteral("ControlGranted(%1,0)").arg(Id(a)),
                           QStringLiteral("ControlGranted(%1,1)").arg(Id(c))}));
    bool control = false;
    calling.hub->GetIHaveControl(&control);
    EXPECT_TRUE(control);

    // Hanging up on one side ends the session on the other.
    calling.sink.clear();
    answering.hub->HangUp();
    QTRY_VERIFY_WITH_TIMEOUT(calling.Saw(QStringLiteral("Disconnected")), 10000);
    EXPECT_FALSE(calling.hub->InSession());
}

// A caller may declare any terminal type, a server's included: the answering side still takes no
// server command from an accepted call.
TEST(HubLoopback, AcceptedCallerPosingAsServer)
{
    TempConfigHome config;
    Peer answering("Answering");
    Peer calling("Calling");
    ASSERT_EQ(answering.hub->Initialize(), S_OK);
    ASSERT_EQ(calling.hub->Initialize(), S_OK);
    // Any type but a conference client's (1) and the recorder's (3).
    calling.network->GetNetworkContext()->GetLocalEndpoint()->SetTerminalType(0);
    EstablishDirectCall(answering, calling);
    if (::testing::Test::HasFatalFailure())
        return;

    answering.sink.clear();
    EXPECT_EQ(answering.hub->OnChat(QUuid(), QStringLiteral("lock"), false), S_FALSE);
    EXPECT_TRUE(answering.sink.events.isEmpty());
}

// The hub's keep-alive timer sends, through the call's and the chat channel's own senders, one
// keep-alive on each of the call's two connections.
TEST(HubLoopback, KeepAliveOnBothConnections)
{
    TempConfigHome config;
    Peer answering("Answering");
    Peer calling("Calling");
    ASSERT_EQ(answering.hub->Initialize(), S_OK);
    ASSERT_EQ(calling.hub->Initialize(), S_OK);
    EstablishDirectCall(answering, calling);
    if (::testing::Test::HasFatalFailure())
        return;

    ASSERT_EQ(calling.hub->SetKeepAliveInterval(20), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(answering.hub->keepAlives[0] >= 1 && answering.hub->keepAlives[1] >= 1, 30000);
    EXPECT_EQ(calling.hub->SetKeepAliveInterval(0), S_OK);
}
