// The smaller transport pieces: host-name resolution, the initiators' state rules, the endpoint
// descriptor and the network context.

#include "test_netsupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

using namespace ZB;
using namespace ZB::testnet;

namespace {

// Ties one address to a recorder for a test's lifetime. The sink is registered after SetHostName,
// so recorded events start with whatever the test itself triggers.
struct Resolver
{
    explicit Resolver(const QString &name)
    {
        address.reset(new NetworkAddress(QStringLiteral("NetworkAddress")));
        recorder.reset(new Recorder);
        address->SetHostName(name);
        RefCountObject::AdviseSink(static_cast<INetworkAddress *>(address.get()),
                                   static_cast<INetworkAddressNotification *>(recorder.get()),
                                   IID_INetworkAddressNotification, &cookie);
    }
    ~Resolver()
    {
        // Unregister before Cancel: a cancelled lookup reports a state change, and the recorder is
        // destroyed before the address because members go in reverse order of declaration.
        RefCountObject::UnadviseSink(static_cast<INetworkAddress *>(address.get()), IID_INetworkAddressNotification,
                                     &cookie);
        address->Cancel();
    }
    int State()
    {
        // Neither start value can pass for a result: the states seen in these tests run from 0 to
        // 3, and an error left at 0 would fail the check for -2.
        int state = -1, error = 0;
        address->GetState(&state, &error);
        EXPECT_EQ(-2, error);
        return state;
    }
    RefPtr<NetworkAddress> address;
    RefPtr<Recorder> recorder;
    zbuint32 cookie = 0;
};

// Builds the complete expected log, so comparing it with addressEvents checks order and count as
// well as text. An entry such as "state 2 -2" is the new state followed by the error value.
std::vector<QString> Events(std::initializer_list<const char *> texts)
{
    std::vector<QString> v;
    for (const char *t : texts)
        v.push_back(QString::fromUtf8(t));
    return v;
}

} // namespace

// There is no waiting here: a literal address needs no lookup, so all three events must be in the
// log by the time Resolve returns.
TEST(NetworkAddress, LiteralResolvesInsideResolve)
{
    Resolver r(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(S_OK, r.address->Resolve());
    EXPECT_EQ(Events({"state 1 -2", "state 2 -2", "resolved 127.0.0.1 127.0.0.1"}), r.recorder->addressEvents);
    QHostInfo info;
    EXPECT_EQ(S_OK, r.address->GetHostInfo(&info));
    // ASSERT rather than EXPECT, because the next line indexes the first element.
    ASSERT_EQ(1, info.addresses().size());
    EXPECT_EQ(QHostAddress(QStringLiteral("127.0.0.1")), info.addresses()[0]);
    // Resolved is final: Resolve is refused, Cancel changes nothing, a new name keeps the old info.
    EXPECT_EQ(E_UNEXPECTED, r.address->Resolve());
    EXPECT_EQ(S_FALSE, r.address->Cancel());
    EXPECT_EQ(S_OK, r.address->SetHostName(QStringLiteral("10.1.2.3")));
    EXPECT_EQ(S_FALSE, r.address->SetHostName(QStringLiteral("10.1.2.3")));
    EXPECT_EQ(AddressResolved, r.State());
    EXPECT_EQ(S_OK, r.address->GetHostInfo(&info));
    EXPECT_EQ(QStringLiteral("127.0.0.1"), info.hostName());
}

TEST(NetworkAddress, EmptyNameFailsAtOnce)
{
    // The braces matter: with parentheses, Resolver r(QString()) would be parsed as the
    // declaration of a function.
    Resolver r{QString()};
    EXPECT_EQ(E_FAIL, r.address->Resolve());
    // Even an immediate failure passes through the resolving state (1) before it reaches failed
    // (3), and the error event comes after both state changes.
    EXPECT_EQ(Events({"state 1 -2", "state 3 -2", "error -2"}), r.recorder->addressEvents);
    QHostInfo info;
    EXPECT_EQ(E_FAIL, r.address->GetHostInfo(&info));
    // From failure, Cancel returns to idle and a new attempt may run.
    EXPECT_EQ(S_OK, r.address->Cancel());
    EXPECT_EQ(AddressIdle, r.State());
    // An IPv6 literal takes the same immediate path as an IPv4 one, so the state can be checked
    // without waiting.
    r.address->SetHostName(QStringLiteral("::1"));
    EXPECT_EQ(S_OK, r.address->Resolve());
    EXPECT_EQ(AddressResolved, r.State());
}

// A name that is not a literal makes Resolve return S_OK while still in the resolving state. The
// outcome arrives later, so the test has to wait for the state to change.
TEST(NetworkAddress, LookupResolvesFromTheEventLoop)
{
    Resolver r(QStringLiteral("localhost"));
    EXPECT_EQ(S_OK, r.address->Resolve());
    EXPECT_EQ(AddressResolving, r.State());
    EXPECT_EQ(E_UNEXPECTED, r.address->Resolve());
    ASSERT_TRUE(WaitFor([&] { return r.State() != AddressResolving; }));
    EXPECT_EQ(AddressResolved, r.State());
    // The same three steps as for a literal: resolving, resolved, then the result.
    EXPECT_EQ(3u, r.recorder->addressEvents.size());
    EXPECT_TRUE(r.recorder->addressEvents.back().startsWith(QStringLiteral("resolved localhost ")));
}

TEST(NetworkAddress, LookupErrorFails)
{
    // The .invalid top-level domain is reserved and never resolves, so the failure does not depend
    // on some real host being absent.
    Resolver r(QStringLiteral("no-such-host.invalid"));
    // S_OK says only that the lookup has started; its failure shows up later in the state and the
    // error event.
    EXPECT_EQ(S_OK, r.address->Resolve());
    ASSERT_TRUE(WaitFor([&] { return r.State() != AddressResolving; }));
    EXPECT_EQ(AddressFailed, r.State());
    EXPECT_EQ(QStringLiteral("error -2"), r.recorder->addressEvents.back());
    QHostInfo info;
    EXPECT_EQ(E_FAIL, r.address->GetHostInfo(&info));
    // GetHostInfo fills in the info even when it returns E_FAIL. A default QHostInfo reports
    // NoError, so a different value proves that it was written.
    EXPECT_NE(QHostInfo::NoError, info.error());
}

TEST(NetworkAddress, CancelDuringLookupDropsTheResult)
{
    Resolver r(QStringLiteral("localhost"));
    ASSERT_EQ(S_OK, r.address->Resolve());
    // Taken while the lookup is pending, when the count includes a reference held for it. Cancel
    // has to give that one back, hence the check for one less below.
    const zbint32 countDuringLookup = r.address->GetRefCount();
    EXPECT_EQ(S_OK, r.address->Cancel());
    EXPECT_EQ(AddressIdle, r.State());
    EXPECT_EQ(countDuringLookup - 1, r.address->GetRefCount());
    // Gives a late lookup result time to arrive. The exact event list below then shows that
    // nothing was reported after the return to idle.
    Spin(300);
    EXPECT_EQ(AddressIdle, r.State());
    EXPECT_EQ(Events({"state 1 -2", "state 0 -2"}), r.recorder->addressEvents);
    // A new Resolve starts a new lookup.
    ASSERT_EQ(S_OK, r.address->Resolve());
    ASSERT_TRUE(WaitFor([&] { return r.State() == AddressResolved; }));
}

// ---------------------------------------------------------------------------------------------

namespace {

// One complete packet of 22 bytes, 6 from the hex text and 16 zeros. The acceptor test counts each
// write of it as one packet on the receiving stream.
QByteArray KeepAliveBytes()
{
    return QByteArray::fromHex("425a110c0016") + QByteArray(16, '\0');
}

// Records the state changes of a Connector or an Acceptor. The constructor is a template so that
// either converts to the IConnector pointer under which the sink is registered.
struct Watched
{
    template<class T>
    explicit Watched(T *initiator) : target(static_cast<IConnector *>(initiator))
    {
        recorder.reset(new Recorder);
        RefCountObject::AdviseSink(target, static_cast<IConnectorEvents *>(recorder.get()), IID_IConnectorEvents,
                                   &cookie);
    }
    ~Watched() { RefCountObject::UnadviseSink(target, IID_IConnectorEvents, &cookie); }
    // A plain pointer that holds no reference. Declare a Watched after the RefPtr to its
    // initiator, so that it is destroyed first and can still unregister.
    IConnector *target;
    RefPtr<Recorder> recorder;
    zbuint32 cookie = 0;
};

} // namespace

TEST(Connector, ResolvedResolverConnectsWithoutRegistering)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    RefPtr<NetworkAddress> address(new NetworkAddress(QStringLiteral("NetworkAddress")));
    address->SetHostName(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(S_OK, address->Resolve());
    // Baseline count, before the connector has seen the address; later checks are relative to it.
    const zbint32 before = address->GetRefCount();

    RefPtr<Connector> connector(new Connector(QStringLiteral("Connector")));
    Watched watch(connector.get());
    EXPECT_EQ(S_FALSE, connector->SetAddress(nullptr)); // unchanged: there is none yet
    EXPECT_EQ(S_OK, connector->SetAddress(static_cast<INetworkAddress *>(address.get())));
    // Null returns E_POINTER here but still removes the address: the count falls back to the
    // baseline, and setting the same address again counts as a change.
    EXPECT_EQ(E_POINTER, connector->SetAddress(nullptr));
    EXPECT_EQ(before, address->GetRefCount());
    EXPECT_EQ(S_OK, connector->SetAddress(static_cast<INetworkAddress *>(address.get())));
    EXPECT_EQ(S_FALSE, connector->SetAddress(static_cast<INetworkAddress *>(address.get())));
    EXPECT_EQ(S_OK, connector->SetPort(listener.serverPort()));
    EXPECT_EQ(S_FALSE, connector->SetPort(listener.serverPort()));
    // Keeps a proxy configured for the machine or application out of this loopback connection.
    connector->SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_EQ(S_OK, connector->Open());
    // The opening and resolving states are skipped because the address was resolved beforehand.
    // The next test shows the sequence with a lookup.
    EXPECT_EQ(std::vector<int>({ConnectorResolved, ConnectorConnecting}), watch.recorder->connectorStates);
    // Only the connector's own reference was added: it did not register on the resolver.
    EXPECT_EQ(before + 1, address->GetRefCount());
    ASSERT_TRUE(WaitFor([&] { return watch.recorder->connectorStates.back() == ConnectorConnected; }));

    RefPtr<INetworkStream> stream;
    EXPECT_EQ(S_OK, connector->CreateStream(stream.put(), true));
    EXPECT_TRUE(stream);
    // The single connected socket went to the first stream, so there is nothing left to build a
    // second one from.
    EXPECT_EQ(E_UNEXPECTED, connector->CreateStream(stream.put(), true));
    EXPECT_EQ(S_FALSE, connector->Abort()); // no socket left: the stream owns it
    EXPECT_EQ(ConnectorIdle, watch.recorder->connectorStates.back());
}

TEST(Connector, CloseDuringLookupCancelsIt)
{
    RefPtr<NetworkAddress> address(new NetworkAddress(QStringLiteral("NetworkAddress")));
    address->SetHostName(QStringLiteral("localhost"));
    RefPtr<Connector> connector(new Connector(QStringLiteral("Connector")));
    Watched watch(connector.get());
    connector->SetAddress(static_cast<INetworkAddress *>(address.get()));
    // Nothing has to listen on this port, as Close comes before the lookup ends and no connection
    // is tried.
    connector->SetPort(1);
    ASSERT_EQ(S_OK, connector->Open());
    EXPECT_EQ(std::vector<int>({ConnectorOpening, ConnectorResolving}), watch.recorder->connectorStates);
    // Close returns S_FALSE here even though it stops the lookup, so the effect is checked through
    // the states instead.
    EXPECT_EQ(S_FALSE, connector->Close());
    EXPECT_EQ(ConnectorIdle, watch.recorder->connectorStates.back());
    int state = -1, error = 0;
    address->GetState(&state, &error);
    EXPECT_EQ(AddressIdle, state);
    Spin(200);
    EXPECT_EQ(ConnectorIdle, watch.recorder->connectorStates.back());
    // Only the test's own reference remains. The connector is still alive, but closing made it let
    // go of the address, and the cancelled lookup's reference is gone too.
    EXPECT_EQ(1, address->GetRefCount());
}

TEST(Connector, BaseRefusesOpenAndStreamsOnlyWhenConnected)
{
    RefPtr<Connector> connector(new Connector(QStringLiteral("Connector")));
    RefPtr<INetworkStream> stream;
    EXPECT_EQ(E_UNEXPECTED, connector->CreateStream(stream.put(), false));
    // The qualified name bypasses virtual dispatch and runs the base class version, which has no
    // way of opening by itself.
    EXPECT_EQ(E_NOTIMPL, connector->ConnectionInitiator::Open());
    RefPtr<IConnector> view;
    EXPECT_EQ(S_OK, connector->QueryInterface(IID_IConnector, view.putVoid()));
    RefPtr<INetworkAddressNotification> sinkView;
    EXPECT_EQ(S_OK, connector->QueryInterface(IID_INetworkAddressNotification, sinkView.putVoid()));
    // Without a resolver of its own, Open makes one; an empty host name fails it.
    Watched watch(connector.get());
    // The failure comes back from Open directly because an empty name fails inside Resolve. The
    // connector passes through failed and is idle again before Open returns.
    EXPECT_EQ(E_FAIL, connector->Open());
    EXPECT_EQ(std::vector<int>({ConnectorOpening, ConnectorResolving, ConnectorFailed, ConnectorIdle}),
              watch.recorder->connectorStates);
}

TEST(Acceptor, ListensAcceptsAndHandsOver)
{
    // Declared before the acceptor so that it outlives it, since the acceptor is given the plain
    // address of its context.
    ContextWithPool ctx;
    RefPtr<Acceptor> acceptor(new Acceptor(QStringLiteral("Acceptor")));
    Watched watch(acceptor.get());
    acceptor->SetNetworkContext(&ctx.context);
    ASSERT_EQ(S_OK, acceptor->Open());
    // No port was set, so the system picks a free one and the clients below must ask for it.
    const quint16 port = acceptor->GetListeningPort();
    ASSERT_NE(0, port);

    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitFor([&] { return watch.recorder->connectorStates.back() == ConnectorConnected; }));
    // The first bytes reach the stream, not some other socket object on the same descriptor.
    first.write(KeepAliveBytes());
    RefPtr<INetworkStream> stream;
    ASSERT_EQ(S_OK, acceptor->CreateStream(stream.put(), true));
    // Handing over the socket puts the acceptor back to listening, which lets the second client
    // connect. Until then there is no connection to take, so CreateStream is refused.
    EXPECT_EQ(ConnectorListening, watch.recorder->connectorStates.back());
    RefPtr<INetworkStream> none;
    EXPECT_EQ(E_UNEXPECTED, acceptor->CreateStream(none.put(), true));

    {
        RefPtr<INetworkStream> s2;
        second.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(WaitFor([&] { return watch.recorder->connectorStates.back() == ConnectorConnected; }));
        ASSERT_EQ(S_OK, acceptor->CreateStream(s2.put(), false));
        RefPtr<Recorder> streamEvents(new Recorder);
        zbuint32 cookie = 0;
        // The sink is registered before Open, so no packet can arrive unrecorded.
        ASSERT_EQ(S_OK, RefCountObject::AdviseSink(s2.get(), static_cast<INetworkStreamNotification *>(streamEvents.get()),
                                                   IID_INetworkStreamNotification, &cookie));
        ASSERT_EQ(S_OK, s2->Open());
        second.write(KeepAliveBytes());
        ASSERT_TRUE(WaitFor([&] { return streamEvents->packets.size() == 1; }));
        // Closing the acceptor leaves handed-over sockets alone.
        acceptor->Close();
        EXPECT_EQ(ConnectorIdle, watch.recorder->connectorStates.back());
        second.write(KeepAliveBytes());
        ASSERT_TRUE(WaitFor([&] { return streamEvents->packets.size() == 2; }));
        // Neither opening the stream nor closing the acceptor reported a stream state, so the
        // single entry expected below can come only from the peer's disconnect.
        EXPECT_TRUE(streamEvents->streamStates.empty());
        // The peer closing its end is the stream's state 0.
        second.disconnectFromHost();
        ASSERT_TRUE(WaitFor([&] { return !streamEvents->streamStates.empty(); }));
        EXPECT_EQ(std::vector<int>({StreamDisconnected}), streamEvents->streamStates);
        // Unregister before closing: the recorder is declared after the stream and is destroyed
        // first at the end of this block.
        RefCountObject::UnadviseSink(s2.get(), IID_INetworkStreamNotification, &cookie);
        s2->Close();
    }
    stream->Close();
}

TEST(Acceptor, SecondOpenStopsListening)
{
    RefPtr<Acceptor> acceptor(new Acceptor(QStringLiteral("Acceptor")));
    Watched watch(acceptor.get());
    ASSERT_EQ(S_OK, acceptor->Open());
    // A second Open does more than refuse: it also ends the listening that was under way, so the
    // state goes to idle and the port reads 0.
    EXPECT_EQ(E_FAIL, acceptor->Open());
    EXPECT_EQ(std::vector<int>({ConnectorListening, ConnectorIdle}), watch.recorder->connectorStates);
    EXPECT_EQ(0, acceptor->GetListeningPort());
}

TEST(Acceptor, PortInUseFails)
{
    QTcpServer holder;
    // Occupies a port chosen by the system, which the acceptor is then told to use.
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    RefPtr<Acceptor> acceptor(new Acceptor(QStringLiteral("Acceptor")));
    Watched watch(acceptor.get());
    EXPECT_EQ(S_OK, acceptor->SetPort(holder.serverPort()));
    EXPECT_EQ(S_FALSE, acceptor->SetPort(holder.serverPort()));
    EXPECT_EQ(E_FAIL, acceptor->Open());
    // A failed Open reports no state at all, because the acceptor never left idle; Close then has
    // nothing to do and returns S_FALSE.
    EXPECT_TRUE(watch.recorder->connectorStates.empty());
    EXPECT_EQ(S_FALSE, acceptor->Close());
}

// ---------------------------------------------------------------------------------------------

TEST(EndpointDescriptor, SettersReportChanges)
{
    EndpointDescriptor d(QStringLiteral("EndpointDescriptor"));
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(S_OK, d.SetCallId(id));
    EXPECT_EQ(S_FALSE, d.SetCallId(id));
    EXPECT_EQ(S_OK, d.SetClientId(id));
    EXPECT_EQ(S_FALSE, d.SetClientId(id));
    EXPECT_EQ(S_OK, d.SetSessionId(id));
    EXPECT_EQ(S_FALSE, d.SetSessionId(id));
    EXPECT_EQ(S_OK, d.SetTerminalType(2));
    EXPECT_EQ(S_FALSE, d.SetTerminalType(2));
    // The non-ASCII letter checks that the name survives storing, comparing and copying unchanged.
    EXPECT_EQ(S_OK, d.SetUserName(QStringLiteral("Zoë")));
    EXPECT_EQ(S_FALSE, d.SetUserName(QStringLiteral("Zoë")));

    EndpointDescriptor copy(QStringLiteral("Copy"));
    copy.Assign(d);
    QUuid value;
    QString name;
    int type = 0;
    copy.GetCallId(&value);
    EXPECT_EQ(id, value);
    copy.GetSessionId(&value);
    EXPECT_EQ(id, value);
    copy.GetTerminalType(&type);
    EXPECT_EQ(2, type);
    copy.GetUserName(&name);
    EXPECT_EQ(QStringLiteral("Zoë"), name);

    EXPECT_EQ(S_OK, copy.Clear());
    // The variable still holds the id read above, so a null value proves that Clear reset the
    // field and that the getter wrote it.
    copy.GetClientId(&value);
    EXPECT_TRUE(value.isNull());
    copy.GetTerminalType(&type);
    EXPECT_EQ(0, type);
    copy.GetUserName(&name);
    EXPECT_TRUE(name.isEmpty());
    // Unlike the setters, Clear returns S_OK even when there is nothing left to change.
    EXPECT_EQ(S_OK, copy.Clear());
    EXPECT_EQ(E_POINTER, copy.GetCallId(nullptr));
}

TEST(NetworkContext, AllocatorReferenceAndLocalEndpoint)
{
    NetworkContext context(QStringLiteral("NetworkContext"));
    int type = 0;
    context.GetLocalEndpoint()->GetTerminalType(&type);
    // A new context gives its own endpoint type 1, whereas a cleared descriptor has type 0.
    EXPECT_EQ(1, type);
    QUuid id;
    context.GetLocalEndpoint()->GetCallId(&id);
    EXPECT_TRUE(id.isNull());
    // A deliberately bogus non-null pointer, never dereferenced: it shows that a failing getter
    // sets the output to null instead of leaving it alone.
    IPacketAllocator *out = reinterpret_cast<IPacketAllocator *>(1);
    EXPECT_EQ(E_FAIL, context.GetPacketAllocator(&out));
    EXPECT_EQ(nullptr, out);

    RefPtr<PacketAllocator> pool(new PacketAllocator(QStringLiteral("PacketAllocator")));
    IPacketAllocator *p = static_cast<IPacketAllocator *>(pool.get());
    EXPECT_EQ(S_OK, context.SetPacketAllocator(p));
    // One reference is the test's and one the context's. Setting the same allocator again must not
    // add a third.
    EXPECT_EQ(2, pool->GetRefCount());
    EXPECT_EQ(S_FALSE, context.SetPacketAllocator(p));
    EXPECT_EQ(2, pool->GetRefCount());
    EXPECT_EQ(S_OK, context.GetPacketAllocator(&out));
    EXPECT_EQ(p, out);
    // The getter adds a reference for its caller, which is why the Release below is needed to
    // return to 2.
    EXPECT_EQ(3, pool->GetRefCount());
    out->Release();
    // Clearing returns S_FALSE although it does drop the context's reference, so the count of 1 is
    // what proves the change.
    EXPECT_EQ(S_FALSE, context.SetPacketAllocator(nullptr));
    EXPECT_EQ(1, pool->GetRefCount());
    EXPECT_EQ(S_FALSE, context.SetPacketAllocator(nullptr));
}
