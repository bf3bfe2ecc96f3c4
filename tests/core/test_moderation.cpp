// Moderation between a master and a participant, wired back to back through fake calls: every
// packet one side sends is checked on the wire and handed to the other side as the call would,
// and the notifications of both sides are recorded.

#include "core/endpoint.h"
#include "core/moderation.h"
#include "core/packet.h"
#include "core/packetpool.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>

using namespace ZB;

namespace {

const zbuid kMasterId = QUuid::fromString(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));
const zbuid kSlaveId = QUuid::fromString(QStringLiteral("{22222222-2222-4222-8222-222222222222}"));
const zbuid kThirdId = QUuid::fromString(QStringLiteral("{33333333-3333-4333-8333-333333333333}"));
const zbuid kMasterClient = QUuid::fromString(QStringLiteral("{44444444-4444-4444-8444-444444444444}"));
const zbuid kFourthId = QUuid::fromString(QStringLiteral("{55555555-5555-4555-8555-555555555555}"));
// The data server's call id, from its connect reply.
const zbuid kServerId = QUuid::fromString(QStringLiteral("{66666666-6666-4666-8666-666666666666}"));
constexpr zbuint32 kWhiteboardCode = 0x5A425742; // "ZBWB"

QString Who(const zbuid &id)
{
    if (id.isNull())
        return QStringLiteral("0");
    if (id == kMasterId)
        return QStringLiteral("M");
    if (id == kSlaveId)
        return QStringLiteral("S");
    if (id == kThirdId)
        return QStringLiteral("T");
    if (id == kFourthId)
        return QStringLiteral("F");
    if (id == kServerId)
        return QStringLiteral("D");
    return id.toString();
}

QString Code(zbuint32 code)
{
    if (code == kRightPresentation)
        return QStringLiteral("KMRP");
    if (code == kRightControl)
        return QStringLiteral("KMOI");
    return QString::number(code, 16);
}

// One side's call: records what is sent and raised; sends carry the local call id as a call
// would stamp it.
class FakeCall : public IModerationHost
{
public:
    FakeCall(IPacketAllocator *pool, const zbuid &own, const zbuid &remote, int remoteType)
        : m_pool(pool),
          local(QStringLiteral("Local")),
          remoteEndpoint(QStringLiteral("Remote"))
    {
        local.SetCallId(own);
        local.SetClientId(own == kMasterId ? kMasterClient : QUuid::createUuid());
        local.SetTerminalType(1);
        local.SetUserName(own == kMasterId ? QStringLiteral("Master") : QStringLiteral("Slave"));
        remoteEndpoint.SetCallId(remote);
        remoteEndpoint.SetTerminalType(remoteType);
        remoteEndpoint.SetUserName(QStringLiteral("Peer"));
    }

    EndpointDescriptor *GetLocalEndpoint() override { return &local; }
    EndpointDescriptor *GetRemoteEndpoint() override { return &remoteEndpoint; }
    HRESULT SendPacket(int channel, IPacket *packet) override
    {
        EXPECT_EQ(channel, 0) << "moderation speaks on the control channel only";
        uchar *buffer = nullptr;
        uint length = 0;
        HRESULT hr = packet->GetBuffer(&buffer, &length);
        if (FAILED(hr))
            return hr;
        zbuid own;
        local.GetCallId(&own);
        Wire::PutUid(buffer + 6, own);
        sent.push_back(QByteArray(reinterpret_cast<const char *>(buffer), int(length)));
        return sendResult;
    }
    HRESULT RaiseMediaRequested(const zbuid &call, zbuint32 code, bool requested) override
    {
        events << QStringLiteral("requested(%1,%2,%3)").arg(Who(call), Code(code)).arg(int(requested));
        return S_OK;
    }
    HRESULT RaiseMediaGranted(const zbuid &call, zbuint32 code, bool granted) override
    {
        events << QStringLiteral("granted(%1,%2,%3)").arg(Who(call), Code(code)).arg(int(granted));
        return S_OK;
    }
    HRESULT RaiseParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                  const QString &name) override
    {
        events << QStringLiteral("enter(%1,%2,%3)").arg(Who(call)).arg(type).arg(name);
        Q_UNUSED(client);
        return S_OK;
    }

    // Builds a received packet from bytes, as the connection would hand it to the call.
    RefPtr<IPacket> Received(const QByteArray &bytes)
    {
        RefPtr<IPacket> packet;
        m_pool->Allocate(packet.put());
        uchar *buffer = nullptr;
        int capacity = 0;
        packet->GetFrameBuffer(&buffer, &capacity);
        memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        uint length = 0;
        packet->GetBuffer(&buffer, &length);
        return packet;
    }

    IPacketAllocator *m_pool;
    EndpointDescriptor local;
    EndpointDescriptor remoteEndpoint;
    std::vector<QByteArray> sent;
    QStringList events;
    HRESULT sendResult = S_OK;
};

// Describes a sent moderation packet and checks its layout.
QString Describe(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const int cls = bytes.size() > 2 ? data[2] : -1;
    if (cls == int(EPacketClass::ModerationGrant)) {
        ModerationGrantFields f;
        EXPECT_EQ(ReadFields(data, size_t(bytes.size()), &f), S_OK);
        const bool directed = f.hasTarget;
        EXPECT_EQ(f.flags, directed ? 1 : 2);
        EXPECT_EQ(f.totalLength, directed ? 60 : 44);
        if (directed) {
            EXPECT_EQ(f.targetId, f.subjectId) << "a directed grant goes to its subject";
        }
        return QStringLiteral("%1(%2,%3,%4)")
            .arg(f.revoke ? QStringLiteral("revoke") : QStringLiteral("grant"), Who(f.subjectId),
                 Code(f.code), directed ? QStringLiteral("d") : QStringLiteral("nd"));
    }
    if (cls == int(EPacketClass::ModerationRequest)) {
        ModerationRequestFields f;
        EXPECT_EQ(ReadFields(data, size_t(bytes.size()), &f), S_OK);
        EXPECT_EQ(f.flags, f.hasTarget ? 1 : 2);
        EXPECT_EQ(f.totalLength, f.hasTarget ? 44 : 28);
        return QStringLiteral("%1(%2,%3)")
            .arg(f.value ? QStringLiteral("withdraw") : QStringLiteral("request"),
                 f.hasTarget ? Who(f.targetId) : QStringLiteral("*"), Code(f.code));
    }
    if (cls == int(EPacketClass::ParticipantInfo))
        return QStringLiteral("info");
    return QStringLiteral("class %1").arg(cls);
}

// A master and a participant connected back to back.
struct Pair
{
    Pair()
        : pool(new PacketAllocator(QStringLiteral("PacketAllocator"))),
          masterCall(Pool(), kMasterId, kSlaveId, 1),
          slaveCall(Pool(), kSlaveId, kMasterId, 1),
          master(&masterCall, QStringLiteral("ModerationMaster")),
          slave(&slaveCall, QStringLiteral("ModerationSlave"))
    {
        master.SetPacketAllocator(Pool());
        slave.SetPacketAllocator(Pool());
    }
    IPacketAllocator *Pool() { return static_cast<IPacketAllocator *>(pool.get()); }

    // Hands every packet sent so far to the other side; returns their descriptions in order.
    QStringList Deliver()
    {
        QStringList wire;
        bool any = true;
        while (any) {
            any = false;
            for (auto [from, to, toModeration] :
                 {std::tuple{&masterCall, &slaveCall, static_cast<Moderation *>(&slave)},
                  std::tuple{&slaveCall, &masterCall, static_cast<Moderation *>(&master)}}) {
                std::vector<QByteArray> packets;
                packets.swap(from->sent);
                for (const QByteArray &bytes : packets) {
                    any = true;
                    wire << (from == &masterCall ? QStringLiteral("M>") : QStringLiteral("S>"))
                            + Describe(bytes);
                    RefPtr<IPacket> packet = to->Received(bytes);
                    const int cls = uchar(bytes[2]);
                    if (cls == int(EPacketClass::ModerationRequest)) {
                        EXPECT_EQ(toModeration->OnRequestPacket(packet.get()), S_OK);
                    } else if (cls == int(EPacketClass::ModerationGrant)) {
                        EXPECT_EQ(toModeration->OnGrantPacket(packet.get()), S_OK);
                    } else if (cls == int(EPacketClass::ParticipantInfo)) {
                        // The call announces the participant itself.
                        ParticipantInfoFields f;
                        EXPECT_EQ(ReadPacket(packet.get(), &f), S_OK);
                        to->RaiseParticipantEnter(f.id, f.clientId, f.terminalType,
                                                  QString::fromUtf8(f.userName));
                    }
                }
            }
        }
        return wire;
    }
    void ClearLogs()
    {
        Deliver();
        masterCall.events.clear();
        slaveCall.events.clear();
    }
    // Both sides initialized as a call does it, logs cleared.
    void Start()
    {
        EXPECT_EQ(master.Initialize(), S_OK);
        EXPECT_EQ(slave.Initialize(), S_OK);
        ClearLogs();
    }

    RefPtr<PacketAllocator> pool;
    FakeCall masterCall;
    FakeCall slaveCall;
    ModerationMaster master;
    ModerationSlave slave;
};

struct Scenario
{
    const char *name;
    // Runs from a started pair (master presents); only the last step is recorded.
    std::function<void(Pair &)> prepare;
    std::function<HRESULT(Pair &)> step;
    HRESULT result;
    QStringList wire;
    QStringList masterEvents;
    QStringList slaveEvents;
    // Presenter and controller on each side afterwards: master's then participant's.
    QString masterState;
    QString slaveState;
};

QString State(const Moderation &m)
{
    return Who(m.GetPresenter()) + QLatin1Char('/') + Who(m.GetController());
}

void GiveSlavePresentation(Pair &p)
{
    EXPECT_EQ(p.master.GrantPresentation(kSlaveId, true), S_OK);
    p.ClearLogs();
}

} // namespace

TEST(Moderation, MasterInitializeAnnouncesAndPresents)
{
    Pair p;
    EXPECT_EQ(p.master.Initialize(), S_OK);
    EXPECT_EQ(p.masterCall.events,
              QStringList({"enter(S,1,Peer)", "granted(M,KMRP,1)", "granted(M,KMOI,1)"}));
    EXPECT_EQ(p.Deliver(), QStringList({"M>info", "M>grant(M,KMRP,nd)"}));
    EXPECT_EQ(p.slaveCall.events,
              QStringList({"enter(M,1,Master)", "granted(M,KMRP,1)", "granted(M,KMOI,1)"}));
    EXPECT_EQ(State(p.master), "M/M");
    EXPECT_EQ(State(p.slave), "M/M");
}

TEST(Moderation, Scenarios)
{
    const std::vector<Scenario> scenarios = {
        // The master sets the new presenter's control twice (once through the presenter, once
        // directly), so its hub hears a revoke and a grant of control for the participant last.
        {"master hands presentation to the participant", nullptr,
         [](Pair &p) { return p.master.GrantPresentation(kSlaveId, true); }, S_OK,
         {"M>revoke(M,KMRP,nd)", "M>revoke(M,KMOI,d)", "M>grant(S,KMRP,nd)", "M>grant(S,KMOI,d)"},
         {"granted(M,KMRP,0)", "granted(M,KMOI,0)", "granted(S,KMRP,1)", "granted(S,KMOI,1)",
          "granted(S,KMOI,0)", "granted(S,KMOI,1)"},
         {"granted(M,KMRP,0)", "granted(M,KMOI,0)", "granted(S,KMRP,1)", "granted(S,KMOI,1)"},
         "S/S", "S/S"},
        // The revoke names the presenter that stops, so the participant forgets it too.
        {"master stops presenting", nullptr,
         [](Pair &p) { return p.master.RequestPresentation(false); }, S_OK,
         {"M>revoke(M,KMRP,nd)"}, {"granted(M,KMRP,0)", "granted(M,KMOI,0)"},
         {"granted(M,KMRP,0)"}, "0/0", "0/M"},
        {"master revokes the participant's presentation", GiveSlavePresentation,
         [](Pair &p) { return p.master.GrantPresentation(kSlaveId, false); }, S_OK,
         {"M>revoke(S,KMRP,nd)", "M>revoke(S,KMOI,d)"},
         {"granted(S,KMRP,0)", "granted(S,KMOI,0)"},
         {"granted(S,KMRP,0)", "granted(S,KMOI,0)", "granted(S,KMOI,0)"}, "0/0", "0/0"},
        {"master takes presentation back", GiveSlavePresentation,
         [](Pair &p) { return p.master.RequestPresentation(true); }, S_OK,
         {"M>revoke(S,KMRP,nd)", "M>grant(M,KMRP,nd)"},
         {"granted(S,KMRP,0)", "granted(M,KMRP,1)", "granted(S,KMOI,0)", "granted(M,KMOI,1)",
          "granted(M,KMOI,0)", "granted(M,KMOI,1)"},
         {"granted(S,KMRP,0)", "granted(S,KMOI,0)", "granted(M,KMRP,1)", "granted(M,KMOI,1)"},
         "M/M", "M/M"},
        {"participant asks to present", nullptr,
         [](Pair &p) { return p.slave.RequestPresentation(true); }, S_OK,
         {"S>request(*,KMRP)"}, {"requested(S,KMRP,1)"}, {}, "M/M", "M/M"},
        {"master declines the presentation request",
         [](Pair &p) {
             p.slave.RequestPresentation(true);
             p.ClearLogs();
         },
         [](Pair &p) { return p.master.GrantPresentation(kSlaveId, false); }, S_OK,
         {"M>revoke(S,KMRP,nd)"}, {}, {"granted(S,KMRP,0)"}, "M/M", "M/M"},
        // A participant that does not present is already "not presenting".
        {"participant withdraws its presentation request",
         [](Pair &p) {
             p.slave.RequestPresentation(true);
             p.ClearLogs();
         },
         [](Pair &p) { return p.slave.RequestMedia(kRightPresentation, false); }, S_FALSE, {}, {},
         {}, "M/M", "M/M"},
        {"participant withdraws its control request",
         [](Pair &p) {
             p.slave.RequestControl(true);
             p.ClearLogs();
         },
         [](Pair &p) { return p.slave.RequestMedia(kRightControl, false); }, S_OK,
         {"S>withdraw(M,KMOI)"}, {"requested(S,KMOI,0)"}, {}, "M/M", "M/M"},
        {"participant asks for control", nullptr,
         [](Pair &p) { return p.slave.RequestControl(true); }, S_OK, {"S>request(M,KMOI)"},
         {"requested(S,KMOI,1)"}, {}, "M/M", "M/M"},
        {"master grants control",
         [](Pair &p) {
             p.slave.RequestControl(true);
             p.ClearLogs();
         },
         [](Pair &p) { return p.master.GrantControl(kSlaveId, true); }, S_OK,
         {"M>revoke(M,KMOI,d)", "M>grant(S,KMOI,d)"},
         {"granted(M,KMOI,0)", "granted(S,KMOI,1)", "requested(S,KMOI,0)"},
         {"granted(M,KMOI,0)", "granted(S,KMOI,1)"}, "M/S", "M/S"},
        // Control returns to the presenter; its own grant is not sent, hence 2.
        {"master takes control back",
         [](Pair &p) {
             p.master.GrantControl(kSlaveId, true);
             p.ClearLogs();
         },
         [](Pair &p) { return p.master.GrantControl(kSlaveId, false); }, kGrantToSelfSuppressed,
         {"M>revoke(S,KMOI,d)"}, {"granted(S,KMOI,0)", "granted(M,KMOI,1)"},
         {"granted(S,KMOI,0)"}, "M/M", "M/0"},
        {"participant presenting grants control to the master",
         [](Pair &p) {
             GiveSlavePresentation(p);
             p.master.RequestControl(true);
             p.ClearLogs();
         },
         [](Pair &p) { return p.slave.GrantControl(kMasterId, true); }, S_OK,
         {"S>revoke(S,KMOI,d)", "S>grant(M,KMOI,d)"},
         {"granted(S,KMOI,0)", "granted(M,KMOI,1)"},
         {"granted(S,KMOI,0)", "granted(M,KMOI,1)", "requested(M,KMOI,0)"}, "S/M", "S/M"},
        {"master grants presentation to a third id", nullptr,
         [](Pair &p) { return p.master.GrantPresentation(kThirdId, true); }, E_FAIL, {}, {}, {},
         "M/M", "M/M"},
        {"master grants control to a third id", nullptr,
         [](Pair &p) { return p.master.GrantControl(kThirdId, true); }, E_FAIL, {}, {}, {},
         "M/M", "M/M"},
        {"master revokes control of a third id", nullptr,
         [](Pair &p) { return p.master.GrantControl(kThirdId, false); }, E_FAIL, {}, {}, {},
         "M/M", "M/M"},
        {"master declines a third id's presentation", nullptr,
         [](Pair &p) { return p.master.GrantPresentation(kThirdId, false); }, S_OK,
         {"M>revoke(T,KMRP,nd)"}, {}, {"granted(S,KMRP,0)"}, "M/M", "M/M"},
        {"participant grants control without presenting", nullptr,
         [](Pair &p) { return p.slave.GrantControl(kMasterId, true); }, E_FAIL, {}, {}, {},
         "M/M", "M/M"},
        {"participant grants control to an id that never asked", GiveSlavePresentation,
         [](Pair &p) { return p.slave.GrantControl(kMasterId, true); }, E_FAIL,
         {"S>revoke(S,KMOI,d)", "S>grant(M,KMOI,d)"},
         {"granted(S,KMOI,0)", "granted(M,KMOI,1)"}, {"granted(S,KMOI,0)", "granted(M,KMOI,1)"},
         "S/M", "S/M"},
        {"master's request for a media code is not carried", nullptr,
         [](Pair &p) { return p.master.RequestMedia(0x5A425742, true); }, S_OK, {}, {}, {},
         "M/M", "M/M"},
        {"participant requests and grants another media code", nullptr,
         [](Pair &p) {
             HRESULT hr = p.slave.RequestMedia(0x5A425742, true);
             if (SUCCEEDED(hr))
                 hr = p.slave.GrantMedia(kThirdId, 0x5A425742, true);
             return hr;
         },
         S_OK, {"S>request(*,5a425742)", "S>grant(T,5a425742,nd)"}, {}, {}, "M/M", "M/M"},
        {"participant already presenting asks again", GiveSlavePresentation,
         [](Pair &p) { return p.slave.RequestPresentation(true); }, S_FALSE, {}, {}, {}, "S/S",
         "S/S"},
    };

    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        Pair p;
        p.Start();
        if (s.prepare)
            s.prepare(p);
        EXPECT_EQ(s.step(p), s.result);
        EXPECT_EQ(p.Deliver(), s.wire);
        EXPECT_EQ(p.masterCall.events, s.masterEvents);
        EXPECT_EQ(p.slaveCall.events, s.slaveEvents);
        EXPECT_EQ(State(p.master), s.masterState);
        EXPECT_EQ(State(p.slave), s.slaveState);
    }
}

// After the master took its presentation away, the participant can ask again: it does not
// believe that it still presents.
TEST(Moderation, ParticipantCanAskAgainAfterItsPresentationWasRevoked)
{
    Pair p;
    p.Start();
    GiveSlavePresentation(p);
    ASSERT_EQ(p.master.GrantPresentation(kSlaveId, false), S_OK);
    p.ClearLogs();
    EXPECT_EQ(p.slave.RequestPresentation(true), S_OK);
    EXPECT_EQ(p.Deliver(), QStringList({"S>request(*,KMRP)"}));
    EXPECT_EQ(p.masterCall.events, QStringList({"requested(S,KMRP,1)"}));
}

// A revoke naming nobody (as older masters send it) also ends the presentation.
TEST(Moderation, ParticipantClearsPresenterOnNullRevoke)
{
    Pair p;
    p.Start();
    ModerationGrantFields f;
    f.id = kMasterId;
    f.code = kRightPresentation;
    f.revoke = 1;
    RefPtr<IPacket> packet;
    p.Pool()->Allocate(packet.put());
    ASSERT_EQ(WritePacket(packet.get(), f), S_OK);
    EXPECT_EQ(p.slave.OnGrantPacket(packet.get()), S_OK);
    EXPECT_EQ(p.slaveCall.events, QStringList({"granted(M,KMRP,0)"}));
    EXPECT_TRUE(p.slave.GetPresenter().isNull());
    EXPECT_EQ(p.slave.RequestPresentation(true), S_OK);
}

TEST(Moderation, ParticipantControlQueue)
{
    Pair p;
    p.Start();
    GiveSlavePresentation(p);
    // Twice from the same sender: one entry, one notification.
    EXPECT_EQ(p.slave.OnRequest(kThirdId, kRightControl, 0), S_OK);
    EXPECT_EQ(p.slave.OnRequest(kThirdId, kRightControl, 0), S_OK);
    EXPECT_EQ(p.slave.GetRequestCount(), 1u);
    EXPECT_EQ(p.slaveCall.events, QStringList({"requested(T,KMOI,1)"}));
    // Declining settles it.
    p.slaveCall.events.clear();
    EXPECT_EQ(p.slave.GrantControl(kThirdId, false), S_OK);
    EXPECT_EQ(p.slave.GetRequestCount(), 0u);
    EXPECT_EQ(p.slaveCall.events, QStringList({"requested(T,KMOI,0)"}));
    EXPECT_EQ(p.Deliver(), QStringList({"S>revoke(T,KMOI,d)"}));
    // Declining again: sent, but nobody had asked.
    EXPECT_EQ(p.slave.GrantControl(kThirdId, false), E_FAIL);
    // A withdrawal of a request that is not queued raises nothing.
    p.slaveCall.events.clear();
    EXPECT_EQ(p.slave.OnRequest(kThirdId, kRightControl, 1), S_OK);
    EXPECT_TRUE(p.slaveCall.events.isEmpty());
    // A presentation grant to somebody else empties the queue.
    p.slave.OnRequest(kThirdId, kRightControl, 0);
    EXPECT_EQ(p.slave.OnGrant(kMasterId, kRightPresentation, 0), S_OK);
    EXPECT_EQ(p.slave.GetRequestCount(), 0u);
    EXPECT_EQ(State(p.slave), "M/M");
}

TEST(Moderation, ParticipantIgnoresControlRequestsWhileNotPresenting)
{
    Pair p;
    p.Start();
    EXPECT_EQ(p.slave.OnRequest(kThirdId, kRightControl, 0), S_OK);
    EXPECT_EQ(p.slave.GetRequestCount(), 0u);
    EXPECT_TRUE(p.slaveCall.events.isEmpty());
    // A control revoke for an id that does not control: "not granted" for the own id.
    EXPECT_EQ(p.slave.OnGrant(kThirdId, kRightControl, 1), S_OK);
    EXPECT_EQ(p.slaveCall.events, QStringList({"granted(S,KMOI,0)"}));
    EXPECT_EQ(State(p.slave), "M/M");
}

TEST(Moderation, SetControllerAgainRaisesBoth)
{
    Pair p;
    p.Start();
    EXPECT_EQ(p.master.SetController(kMasterId), S_OK);
    EXPECT_EQ(p.masterCall.events, QStringList({"granted(M,KMOI,0)", "granted(M,KMOI,1)"}));
}

TEST(Moderation, DirectedControlGrantToSelfIsNeverSent)
{
    Pair p;
    EXPECT_EQ(p.master.SendGrant(kMasterId, kRightControl, 0, true), kGrantToSelfSuppressed);
    EXPECT_EQ(p.master.SendGrant(kMasterId, kRightControl, 1, true), S_OK);
    EXPECT_EQ(p.Deliver(), QStringList({"M>revoke(M,KMOI,d)"}));
}

TEST(Moderation, LongUserNameIsCut)
{
    Pair p;
    p.masterCall.local.SetUserName(QString(1000, QLatin1Char('n')));
    ASSERT_EQ(p.master.SendParticipantInfo(), S_OK);
    ASSERT_EQ(p.masterCall.sent.size(), 1u);
    const QByteArray &bytes = p.masterCall.sent[0];
    EXPECT_EQ(bytes.size(), 1026);
    ParticipantInfoFields f;
    ASSERT_EQ(ReadFields(reinterpret_cast<const uchar *>(bytes.constData()), size_t(bytes.size()), &f),
              S_OK);
    EXPECT_EQ(f.userName.size(), 984);
    EXPECT_EQ(f.clientId, kMasterClient);
    EXPECT_EQ(f.terminalType, 1);
    // A multi-byte character is never split: 984 is not a multiple of 3.
    p.masterCall.sent.clear();
    p.masterCall.local.SetUserName(QString(400, QChar(0x20AC)));
    ASSERT_EQ(p.master.SendParticipantInfo(), S_OK);
    ASSERT_EQ(ReadFields(reinterpret_cast<const uchar *>(p.masterCall.sent[0].constData()),
                         size_t(p.masterCall.sent[0].size()), &f),
              S_OK);
    EXPECT_EQ(f.userName.size(), 984 / 3 * 3);
    EXPECT_EQ(QString::fromUtf8(f.userName), QString(328, QChar(0x20AC)));
}

TEST(Moderation, FailuresAndMissingCollaborators)
{
    Pair p;
    // Status packets are not consumed.
    RefPtr<IPacket> status;
    p.Pool()->Allocate(status.put());
    ModerationStatusFields sf;
    sf.payload = QByteArray("xyz");
    ASSERT_EQ(WritePacket(status.get(), sf), S_OK);
    EXPECT_EQ(p.master.OnStatusPacket(status.get()), S_FALSE);
    EXPECT_EQ(p.slave.OnStatusPacket(status.get()), S_FALSE);

    // A grant packet too short for its fields is dropped.
    RefPtr<IPacket> shortGrant = p.slaveCall.Received(QByteArray::fromHex("425a2302001a") + QByteArray(16, '\0')
                                                      + QByteArray(4, '\x4b'));
    EXPECT_TRUE(FAILED(p.slave.OnGrantPacket(shortGrant.get())));
    EXPECT_TRUE(p.slaveCall.events.isEmpty());

    // Without an allocator every send is refused; without a call the setters are.
    ModerationMaster lone(static_cast<IModerationHost *>(nullptr), QStringLiteral("ModerationMaster"));
    EXPECT_EQ(lone.Initialize(), E_UNEXPECTED);
    EXPECT_EQ(lone.SetPresenter(kMasterId), E_UNEXPECTED);
    EXPECT_EQ(lone.OnRequest(kSlaveId, kRightPresentation, 0), E_UNEXPECTED);
    ModerationSlave noPool(&p.slaveCall, QStringLiteral("ModerationSlave"));
    EXPECT_EQ(noPool.Initialize(), E_UNEXPECTED);
    EXPECT_EQ(noPool.SendRequest(zbuid(), kRightPresentation, true), E_UNEXPECTED);
    EXPECT_EQ(noPool.SetPacketAllocator(nullptr), E_FAIL);

    // A failing send is returned; the steps taken before it stay.
    p.Start();
    p.masterCall.sendResult = E_FAIL;
    EXPECT_EQ(p.master.GrantPresentation(kSlaveId, true), E_FAIL);
    EXPECT_EQ(State(p.master), "S/S");
}

namespace {

// A class-35 packet as it arrives: sender in the header, directed for "KMOI" as writers send it.
RefPtr<IPacket> GrantFrom(IPacketAllocator *pool, const zbuid &sender, const zbuid &subject,
                          zbuint32 code, zbuint16 revoke)
{
    ModerationGrantFields f;
    f.id = sender;
    if (code == kRightControl)
        f.targetId = subject;
    f.subjectId = subject;
    f.code = code;
    f.revoke = revoke;
    RefPtr<IPacket> packet;
    pool->Allocate(packet.put());
    EXPECT_EQ(WritePacket(packet.get(), f), S_OK);
    return packet;
}

// Collects the warnings written while it lives.
class WarningCapture
{
public:
    WarningCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&WarningCapture::Handle); }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    int Count(const QString &part) const
    {
        int n = 0;
        for (const QString &line : s_lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Only the server, the remote end of the call, a moderator the web service conferred and (for
// control, and for giving its own presentation back) the presenter change rights: a third
// participant of a relayed session cannot take the presenter role or hand out control.
TEST(Moderation, RightsChangeOnlyFromSendersWithTheRole)
{
    struct Row
    {
        const char *name;
        zbuid sender;
        zbuid subject;
        zbuint32 code;
        zbuint16 revoke;
        bool honoured;
        QString state; // presenter/controller afterwards
        bool fourthIsModerator = false; // the web service made F moderator
    };
    // A participant (S) of a relayed session whose connect request the data server (D) answered;
    // the server made T presenter. F is any other participant.
    const Row rows[] = {
        {"server grants presentation", zbuid(), kSlaveId, kRightPresentation, 0, true, "S/S"},
        // A revoke of another participant's presentation leaves its control as it stands.
        {"data server's own id ends presentation", kServerId, kThirdId, kRightPresentation, 1, true, "0/T"},
        {"presenter grants control", kThirdId, kSlaveId, kRightControl, 0, true, "T/S"},
        {"presenter hands presentation on", kThirdId, kFourthId, kRightPresentation, 0, false, "T/T"},
        // A presenter who declines to show its screen, or stops, gives the presentation back.
        {"presenter gives its presentation back", kThirdId, kThirdId, kRightPresentation, 1, true, "0/T"},
        {"presenter ends another's presentation", kThirdId, kFourthId, kRightPresentation, 1, false, "T/T"},
        {"participant gives back what it does not hold", kFourthId, kFourthId, kRightPresentation, 1, false, "T/T"},
        {"participant takes presentation", kFourthId, kFourthId, kRightPresentation, 0, false, "T/T"},
        {"participant gives us presentation", kFourthId, kSlaveId, kRightPresentation, 0, false, "T/T"},
        {"participant ends presentation", kFourthId, kThirdId, kRightPresentation, 1, false, "T/T"},
        {"participant grants control", kFourthId, kSlaveId, kRightControl, 0, false, "T/T"},
        {"participant revokes control", kFourthId, kThirdId, kRightControl, 1, false, "T/T"},
        {"own id on a packet from outside", kSlaveId, kSlaveId, kRightPresentation, 0, false, "T/T"},
        {"participant takes a media right", kFourthId, kFourthId, kWhiteboardCode, 0, false, "T/T"},
        {"moderator makes us presenter", kFourthId, kSlaveId, kRightPresentation, 0, true, "S/S", true},
        {"moderator ends presentation", kFourthId, kThirdId, kRightPresentation, 1, true, "0/T", true},
        {"moderator grants control", kFourthId, kSlaveId, kRightControl, 0, true, "T/S", true},
        {"moderator no more", kFourthId, kSlaveId, kRightPresentation, 0, false, "T/T", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RefPtr<PacketAllocator> pool(new PacketAllocator(QStringLiteral("PacketAllocator")));
        FakeCall call(pool.get(), kSlaveId, kServerId, 0);
        ModerationSlave slave(&call, QStringLiteral("ModerationSlave"));
        slave.SetPacketAllocator(pool.get());
        ASSERT_EQ(slave.Initialize(), S_OK);
        RefPtr<IPacket> start = GrantFrom(pool.get(), zbuid(), kThirdId, kRightPresentation, 0);
        ASSERT_EQ(slave.OnGrantPacket(start.get()), S_OK);
        ASSERT_EQ(State(slave), "T/T");
        call.events.clear();

        RefPtr<IPacket> packet = GrantFrom(pool.get(), row.sender, row.subject, row.code, row.revoke);
        WarningCapture warnings;
        ConferredModerators::Set(row.fourthIsModerator ? QSet<zbuid>{kFourthId} : QSet<zbuid>{});
        const HRESULT handled = slave.OnGrantPacket(packet.get());
        ConferredModerators::Set({});
        EXPECT_EQ(handled, row.honoured ? S_OK : kGrantSenderRefused);
        EXPECT_EQ(State(slave), row.state);
        EXPECT_EQ(call.events.isEmpty(), !row.honoured) << call.events.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(warnings.Count(QStringLiteral("that sender may not give it")), row.honoured ? 0 : 1);
        EXPECT_TRUE(call.sent.empty());
    }

    // The master of a direct call that does not present takes control changes from its peer only.
    Pair p;
    p.Start();
    GiveSlavePresentation(p);
    RefPtr<IPacket> forged = GrantFrom(p.Pool(), kThirdId, kMasterId, kRightControl, 0);
    EXPECT_EQ(p.master.OnGrantPacket(forged.get()), kGrantSenderRefused);
    EXPECT_EQ(State(p.master), "S/S");
    EXPECT_TRUE(p.masterCall.events.isEmpty());
    RefPtr<IPacket> real = GrantFrom(p.Pool(), kSlaveId, kMasterId, kRightControl, 0);
    EXPECT_EQ(p.master.OnGrantPacket(real.get()), S_OK);
    EXPECT_EQ(State(p.master), "S/M");
}

// The same rule holds for every right, the media rights that the application acts on (a raised
// hand opens the microphone, the whiteboard right makes its holder the one whose drawing everyone
// sees) as much as presentation and control. A participant's claim to a role (its status string)
// never makes it a conferred moderator, so it counts as any participant here; the own id comes
// in only on a forged packet, since the relay never sends a participant's grant back to it.
TEST(Moderation, EveryRightChangesOnlyFromSendersWithTheRole)
{
    const zbuid kParticipantId = QUuid::fromString(QStringLiteral("{77777777-7777-4777-8777-777777777777}"));
    constexpr zbuint32 kHand = 0x444E4148;    // "HAND"
    constexpr zbuint32 kSupport = 0x54505553; // "SUPT"
    constexpr zbuint32 kOther = 0x4B4D5858;   // "KMXX", a code nobody uses yet
    const zbuint32 codes[] = {kRightPresentation, kRightControl, kWhiteboardCode, kHand, kSupport, kOther};
    struct Row
    {
        const char *sender;
        zbuid id;
        // Per code in the order above: a grant to this side, then a revoke of the presenter's
        // right (T presents and controls); 'y' when it takes effect.
        const char *honoured;
    };
    const Row rows[] = {
        {"server", zbuid(), "yy yy yy yy yy yy"},
        {"data server", kServerId, "yy yy yy yy yy yy"},
        {"conferred moderator", kFourthId, "yy yy yy yy yy yy"},
        {"presenter", kThirdId, "-y yy -- -- -- --"},
        {"participant claiming every role", kParticipantId, "-- -- -- -- -- --"},
        {"the program itself", kSlaveId, "-- -- -- -- -- --"},
    };
    for (const Row &row : rows) {
        const QString expected = QString::fromLatin1(row.honoured).remove(QLatin1Char(' '));
        ASSERT_EQ(expected.size(), 2 * int(std::size(codes)));
        for (int i = 0; i < expected.size(); ++i) {
            const zbuint32 code = codes[i / 2];
            const bool revoke = i % 2 == 1;
            const bool honoured = expected[i] == QLatin1Char('y');
            SCOPED_TRACE(QStringLiteral("%1: %2 of %3")
                             .arg(QLatin1String(row.sender), QLatin1String(revoke ? "revoke" : "grant"), Code(code))
                             .toStdString());
            RefPtr<PacketAllocator> pool(new PacketAllocator(QStringLiteral("PacketAllocator")));
            FakeCall call(pool.get(), kSlaveId, kServerId, 0);
            ModerationSlave slave(&call, QStringLiteral("ModerationSlave"));
            slave.SetPacketAllocator(pool.get());
            ASSERT_EQ(slave.Initialize(), S_OK);
            RefPtr<IPacket> start = GrantFrom(pool.get(), zbuid(), kThirdId, kRightPresentation, 0);
            ASSERT_EQ(slave.OnGrantPacket(start.get()), S_OK);
            call.events.clear();

            RefPtr<IPacket> packet =
                GrantFrom(pool.get(), row.id, revoke ? kThirdId : kSlaveId, code, revoke ? 1 : 0);
            WarningCapture warnings;
            ConferredModerators::Set({kFourthId});
            const HRESULT handled = slave.OnGrantPacket(packet.get());
            ConferredModerators::Set({});
            EXPECT_EQ(handled, honoured ? S_OK : kGrantSenderRefused);
            EXPECT_EQ(call.events.isEmpty(), !honoured) << call.events.join(QLatin1Char(' ')).toStdString();
            if (!honoured)
                EXPECT_EQ(State(slave), "T/T");
            EXPECT_EQ(warnings.Count(QStringLiteral("that sender may not give it")), honoured ? 0 : 1);
            EXPECT_TRUE(call.sent.empty());
        }
    }
}

// Requests under made-up ids cannot grow the presenter's queue without end: it keeps
// kMaxControlRequests, each with its one notification; the rest are refused, and the log says so
// without a line per packet.
TEST(Moderation, ControlRequestQueueIsBounded)
{
    Pair p;
    p.Start();
    GiveSlavePresentation(p);
    const size_t flood = 20000;
    std::vector<zbuid> ids;
    WarningCapture warnings;
    for (size_t i = 0; i < flood; ++i) {
        ids.push_back(QUuid::createUuid());
        RefPtr<IPacket> request = p.slaveCall.Received(QByteArray());
        ModerationRequestFields f;
        f.id = ids.back();
        f.code = kRightControl;
        ASSERT_EQ(WritePacket(request.get(), f), S_OK);
        ASSERT_EQ(p.slave.OnRequestPacket(request.get()), S_OK);
    }
    EXPECT_EQ(p.slave.GetRequestCount(), kMaxControlRequests);
    EXPECT_EQ(size_t(p.slaveCall.events.size()), kMaxControlRequests);
    const int refusals = warnings.Count(QStringLiteral("control request of"));
    EXPECT_GE(refusals, 1);
    EXPECT_LE(refusals, RepeatWarning::kDefaultBurst);

    // The first ones queued are the ones kept; answering one makes room for the next asker.
    EXPECT_TRUE(p.slave.HasRequest(ids.front()));
    EXPECT_TRUE(p.slave.HasRequest(ids[kMaxControlRequests - 1]));
    EXPECT_FALSE(p.slave.HasRequest(ids[kMaxControlRequests]));
    EXPECT_EQ(p.slave.GrantControl(ids.front(), false), S_OK);
    EXPECT_EQ(p.slave.AddRequest(ids.back()), S_OK);
    EXPECT_EQ(p.slave.AddRequest(ids.back()), E_FAIL);
    EXPECT_EQ(p.slave.AddRequest(ids[kMaxControlRequests]), E_OUTOFMEMORY);
    EXPECT_EQ(p.slave.RemoveRequest(ids[1]), S_OK);
    EXPECT_EQ(p.slave.RemoveRequest(ids[1]), E_FAIL);
    EXPECT_EQ(p.slave.GetRequestCount(), kMaxControlRequests - 1);
    // A new presenter starts with an empty queue.
    EXPECT_EQ(p.slave.OnGrant(kMasterId, kRightPresentation, 0), S_OK);
    EXPECT_EQ(p.slave.GetRequestCount(), 0u);
    EXPECT_FALSE(p.slave.HasRequest(ids.back()));
}

namespace {

RefPtr<IPacket> RequestPacket(Pair &p, const zbuid &sender, zbuint32 code, zbuint16 value = 0)
{
    RefPtr<IPacket> request = p.slaveCall.Received(QByteArray());
    ModerationRequestFields f;
    f.id = sender;
    f.code = code;
    f.value = value;
    EXPECT_EQ(WritePacket(request.get(), f), S_OK);
    return request;
}

constexpr zbuint32 kOtherRight = 0x4B4D5858; // "KMXX"

} // namespace

// Made-up ids fill only their own share of the queue: the call's peer and announced participants
// still get in, and leave again as before.
TEST(Moderation, KnownParticipantsAlwaysHaveRoomInTheControlQueue)
{
    Pair p;
    p.Start();
    GiveSlavePresentation(p);
    for (size_t i = 0; i < kMaxControlRequests + 10; ++i) {
        RefPtr<IPacket> request = RequestPacket(p, QUuid::createUuid(), kRightControl);
        ASSERT_EQ(p.slave.OnRequestPacket(request.get()), S_OK);
    }
    EXPECT_EQ(p.slave.GetRequestCount(), kMaxControlRequests);
    p.slaveCall.events.clear();

    // The peer of the call.
    RefPtr<IPacket> fromPeer = RequestPacket(p, kMasterId, kRightControl);
    EXPECT_EQ(p.slave.OnRequestPacket(fromPeer.get()), S_OK);
    EXPECT_TRUE(p.slave.HasRequest(kMasterId));
    // A participant announced by its participant information.
    EXPECT_EQ(p.slave.AddRequest(kThirdId), E_OUTOFMEMORY);
    p.slave.OnParticipant(kThirdId, true);
    RefPtr<IPacket> fromThird = RequestPacket(p, kThirdId, kRightControl);
    EXPECT_EQ(p.slave.OnRequestPacket(fromThird.get()), S_OK);
    EXPECT_TRUE(p.slave.HasRequest(kThirdId));
    EXPECT_EQ(p.slaveCall.events, QStringList({"requested(M,KMOI,1)", "requested(T,KMOI,1)"}));
    EXPECT_EQ(p.slave.GetRequestCount(), kMaxControlRequests + 2);
    // Their answers free their own places, not the unknown ids' share.
    EXPECT_EQ(p.slave.GrantControl(kThirdId, false), S_OK);
    EXPECT_EQ(p.slave.AddRequest(QUuid::createUuid()), E_OUTOFMEMORY);
}

// Requests of other rights reach the application once per change of a known participant's
// request, never once per packet, and not at all from ids nobody announced.
TEST(Moderation, OtherRightRequestsRaiseOncePerChange)
{
    Pair p;
    p.Start();
    WarningCapture warnings;
    for (int i = 0; i < 1000; ++i) {
        RefPtr<IPacket> made = RequestPacket(p, QUuid::createUuid(), kOtherRight);
        ASSERT_EQ(p.slave.OnRequestPacket(made.get()), S_OK);
        RefPtr<IPacket> peer = RequestPacket(p, kMasterId, kOtherRight);
        ASSERT_EQ(p.slave.OnRequestPacket(peer.get()), S_OK);
    }
    EXPECT_EQ(p.slaveCall.events, QStringList({"requested(M,4b4d5858,1)"}));
    EXPECT_LE(warnings.Count(QStringLiteral("request of")), RepeatWarning::kDefaultBurst);
    RefPtr<IPacket> withdrawn = RequestPacket(p, kMasterId, kOtherRight, 1);
    EXPECT_EQ(p.slave.OnRequestPacket(withdrawn.get()), S_OK);
    EXPECT_EQ(p.slaveCall.events, QStringList({"requested(M,4b4d5858,1)", "requested(M,4b4d5858,0)"}));
}

// Whoever leaves holds no right, whether or not a revoke follows: a presenter that leaves presents
// and controls no more, a controller that leaves gives control back to the presenter, and neither
// waits for control any more.
TEST(Moderation, AParticipantWhoLeavesHoldsNoRight)
{
    struct Row
    {
        const char *name;
        std::function<void(Pair &)> prepare;
        QStringList events;
        QString state;
    };
    const QList<Row> rows = {
        {"the presenter leaves",
         [](Pair &p) { EXPECT_EQ(p.slave.OnGrant(kThirdId, kRightPresentation, 0), S_OK); },
         {"granted(T,KMRP,0)", "granted(T,KMOI,0)"},
         "0/0"},
        {"the controller of this side's screen leaves",
         [](Pair &p) {
             GiveSlavePresentation(p);
             p.slave.OnParticipant(kThirdId, true);
             RefPtr<IPacket> request = RequestPacket(p, kThirdId, kRightControl);
             EXPECT_EQ(p.slave.OnRequestPacket(request.get()), S_OK);
             p.slave.GrantControl(kThirdId, true);
         },
         {"granted(T,KMOI,0)", "granted(S,KMOI,1)"},
         "S/S"},
        {"someone without a right leaves", [](Pair &p) { GiveSlavePresentation(p); }, {}, "S/S"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Pair p;
        p.Start();
        row.prepare(p);
        p.ClearLogs();
        p.slave.OnParticipant(kThirdId, false);
        EXPECT_EQ(p.slaveCall.events, row.events);
        EXPECT_EQ(State(p.slave), row.state);
        EXPECT_FALSE(p.slave.HasRequest(kThirdId));
    }
}
