// Object model: interface IDs, reference counting, QueryInterface conventions, locks, debug names
// and the reference holder.

#include "core/baseobject.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <atomic>
#include <thread>
#include <vector>

using namespace ZB;

namespace {

// An interface and an object that follow the library's QueryInterface convention.
inline constexpr GUID IID_ITestCounter = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
// Differs from IID_ITestCounter in the last byte alone (0xBC against 0xBB), so a comparison that
// stopped early would hand out the wrong interface.
inline constexpr GUID IID_ITestName = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBC}};

// The virtual base leaves Probe with a single IBaseObject, so AddRef and Release reach the same
// count from either interface and the cast from Probe to IBaseObject is unambiguous.
class ITestCounter : public virtual IBaseObject
{
public:
    virtual int Next() = 0;
};

class ITestName : public virtual IBaseObject
{
public:
    virtual QString Name() = 0;
};

// Test object whose destruction can be watched from outside: the flag passed in is set by the
// destructor, so it must outlive the last reference.
class Probe : public RefCountObject, public ITestCounter, public ITestName
{
public:
    explicit Probe(bool *destroyed = nullptr) : RefCountObject(QStringLiteral("Probe")), m_destroyed(destroyed) {}
    ~Probe() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    // Checks the out pointer, clears it, then compares IDs. Clearing first means that a failed
    // query leaves null and not a stale address for the caller to release.
    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The cast picks the interface's own sub-object before the type is lost in the void
        // pointer. The caller turns that pointer straight back into an ITestCounter, so passing
        // plain this could give it the wrong address.
        if (iid == IID_ITestCounter)
            return AnswerInterface(static_cast<ITestCounter *>(this), out);
        if (iid == IID_ITestName)
            return AnswerInterface(static_cast<ITestName *>(this), out);
        // IDs not handled here, the root ID among them, fall through to the base class, which is
        // where the E_NOTIMPL expected by the tests comes from.
        return RefCountObject::QueryInterface(iid, out);
    }
    int Next() override { return ++m_value; }
    QString Name() override { return GetDebugName(); }

private:
    bool *m_destroyed;
    // Shared by all views of one Probe. Next() increments before returning, so the first call
    // gives 1.
    int m_value = 0;
};

// A non-null marker that is compared or overwritten but not dereferenced. If an out parameter
// still holds it after a call, the call failed to write there.
void *const kGarbage = reinterpret_cast<void *>(quintptr(0x1234));

} // namespace

TEST(ObjectModelIds, TableValuesMatchTheirTextForm)
{
    struct Row
    {
        const GUID &id;
        const char *text;
    };
    const Row rows[] = {
        {IID_IBaseObject, "{00000000-0000-0000-C000-000000000046}"},
        {IID_IEventSourceContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IEventSource, "{B196B286-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IEnumEventSources, "{B196B285-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IEnumConnections, "{B196B287-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IConnection, "{43121209-B31F-4936-87A9-F1DF39431F50}"},
        {IID_IConnectionEvents, "{015FBA10-02CC-4543-8F4A-208D7F6DB681}"},
        {IID_IConnector, "{E3397729-D600-4875-A8CF-7B19457DF529}"},
        {IID_IConnectorEvents, "{F5684301-6DA4-4177-B64C-61F3AAAFA32E}"},
        {IID_IListener, "{3E885312-7524-4DBF-B0BB-0B6B56A571F3}"},
        {IID_IListenerEvents, "{3463BD47-380D-4F63-9D0A-222E89FD345D}"},
        {IID_IServerConnectionNotification, "{91CF314E-000B-407C-8450-299F4D88B2CA}"},
        {IID_INetworkAddress, "{81B0F5FC-427E-415A-AE7A-21BCE7F2E678}"},
        {IID_INetworkAddressNotification, "{DC5E88E0-ACEF-4896-B702-FD818A39D573}"},
        {IID_INetworkStream, "{B7E3731F-EDF0-4E66-BC3B-315DF55E1880}"},
        {IID_INetworkStreamNotification, "{93F41A2C-1301-4477-8F4F-4236A16C93A3}"},
        {IID_INetworkStreamStatistics, "{E115C43B-C4D8-4192-8FEA-1739B7373953}"},
        {IID_IPacket, "{EB340AA7-61C3-46B1-ABB2-95730DFE9C20}"},
        {IID_IPacketAllocator, "{BB3B0677-B484-4443-B0EB-F7E68B09B43D}"},
        {IID_INetworkCall, "{7012035C-4A24-4980-AC11-6700B78FE796}"},
        {IID_INetworkCallInternal, "{C6718C02-2DD4-440B-8CDD-5CDD5B41A116}"},
        {IID_INetworkModeration, "{1C6A328A-C379-428B-A5EC-43DB66FC7CD8}"},
        {IID_INetworkCallDelivery, "{77E6DBA6-F33D-4E90-AFE9-1DFC474E5609}"},
        {IID_INetworkCallStatistics, "{D884C41F-8CE3-4FD9-8722-D1210515BE99}"},
        {IID_INetworkCallNotification, "{706A8E1F-2CD2-4F87-88E4-4EEF10192491}"},
        {IID_INetworkModerationNotification, "{E5AEB361-FF70-41BD-865B-D28F03DA18D9}"},
        {IID_INetworkMgr, "{D13C8DAD-7124-4238-97FB-4CDD4F733C85}"},
        {IID_INetworkNotification, "{A5E49358-CD45-4F78-AE8D-911101664720}"},
        {IID_IChatEvents, "{05EF4E2E-E236-403B-992D-F2A670B1038E}"},
        {IID_IWhiteboardEvents, "{E408B0FF-D114-4C55-BE21-AABB247AF1B6}"},
        {IID_ICapture, "{64E274FB-D06A-4DB3-9E95-344A237FB7B5}"},
        {IID_ICaptureInternal, "{57BA6FA5-B21C-4ABC-AEB4-3DC53C68B129}"},
        {IID_ICaptureEvent, "{F1393C0B-74D0-4FAF-ABD0-99CC5CDEFF47}"},
        {IID_ITileAllocator, "{840F313D-3F98-46E1-8835-6FAFDC668C28}"},
        {IID_ITile, "{98830EF9-9E1A-4B48-934F-F90BD69E4258}"},
        {IID_ITelarix, "{90F17540-7C91-4CFA-B347-8ED6662BCD63}"},
    };
    // The text comparison is exact, so GuidToString has to produce braces and upper-case digits.
    // The two QUuid checks that follow compare values.
    for (const Row &row : rows) {
        EXPECT_EQ(GuidToString(row.id), QString::fromLatin1(row.text));
        // The QUuid form at the Qt boundary carries the same 16 bytes both ways.
        const QUuid uuid(QString::fromLatin1(row.text));
        EXPECT_EQ(ToQUuid(row.id), uuid) << row.text;
        EXPECT_TRUE(IsEqualGUID(FromQUuid(uuid), row.id)) << row.text;
    }
    // No two entries share a value.
    for (const Row &a : rows) {
        for (const Row &b : rows) {
            // Rows are told apart by address, not by ID. Comparing IDs here would skip the very
            // duplicates the loop looks for.
            if (&a != &b) {
                EXPECT_FALSE(a.id == b.id) << a.text << " " << b.text;
            }
        }
    }
}

TEST(ObjectModelIds, EqualityLooksAtEveryField)
{
    const GUID base = IID_IEventSource;
    GUID other = base;
    EXPECT_TRUE(IsEqualGUID(base, other));
    other.Data1 ^= 1;
    EXPECT_FALSE(IsEqualGUID(base, other));
    // Starts again from a clean copy before each change, so that the two IDs differ in one bit and
    // a field left out of the comparison cannot hide behind another.
    other = base;
    other.Data2 ^= 0x8000;
    EXPECT_FALSE(IsEqualGUID(base, other));
    other = base;
    other.Data3 ^= 1;
    EXPECT_FALSE(IsEqualGUID(base, other));
    for (int i = 0; i < 8; ++i) {
        other = base;
        other.Data4[i] ^= 0x40;
        EXPECT_FALSE(IsEqualGUID(base, other)) << i;
        // For two different IDs an ordering must hold in exactly one direction. If both calls gave
        // false, an ordered container would treat the IDs as the same key.
        EXPECT_NE(GUIDLess()(base, other), GUIDLess()(other, base)) << i;
    }
}

TEST(ObjectModel, CountStartsAtZeroAndLastReleaseDeletes)
{
    bool destroyed = false;
    // A raw pointer, because a new object has count 0 and belongs to nobody until the first
    // AddRef. After the Release that returns 0 it must not be used again.
    auto *probe = new Probe(&destroyed);
    EXPECT_EQ(probe->GetRefCount(), 0);
    EXPECT_EQ(probe->AddRef(), 1);
    EXPECT_EQ(probe->AddRef(), 2);
    EXPECT_EQ(probe->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(probe->Release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(ObjectModel, QueryInterfaceAnswersAndFailures)
{
    // The holder takes the first reference, 0 to 1, which is the baseline for the counts below.
    RefPtr<Probe> probe(new Probe);
    ASSERT_EQ(probe->GetRefCount(), 1);

    // Null out: E_POINTER, nothing changes.
    EXPECT_EQ(probe->QueryInterface(IID_IBaseObject, nullptr), E_POINTER);
    EXPECT_EQ(probe->GetRefCount(), 1);

    // An ID outside the list: E_NOTIMPL (not E_NOINTERFACE), and a null out.
    void *out = kGarbage;
    EXPECT_EQ(probe->QueryInterface(IID_IPacket, &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(probe->GetRefCount(), 1);

    // The root ID gives the object itself (its primary view) with one more reference.
    out = kGarbage;
    ASSERT_EQ(probe->QueryInterface(IID_IBaseObject, &out), S_OK);
    EXPECT_EQ(out, static_cast<IBaseObject *>(probe.get()));
    EXPECT_EQ(probe->GetRefCount(), 2);
    // The query's reference sits in a raw pointer, so it has to be given back by hand. Without
    // this the count would stay at 2 and the holder could not destroy the object.
    static_cast<IBaseObject *>(out)->Release();

    // A plain RefCountObject answers the root ID and E_NOTIMPL for the rest.
    RefPtr<RefCountObject> plain(new RefCountObject(QStringLiteral("plain")));
    // Here out still holds the non-null address from the earlier query, so the null check
    // afterwards does show that the failed call reset it.
    EXPECT_EQ(plain->QueryInterface(IID_IEventSourceContainer, &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
}

TEST(ObjectModel, AllViewsShareOneCount)
{
    bool destroyed = false;
    auto *probe = new Probe(&destroyed);
    RefPtr<ITestCounter> counter;
    // The object starts at count 0, so this query's reference is the first one. The next query
    // goes from one view to the other and brings the count to 2.
    ASSERT_EQ(QueryInterfaceTo(static_cast<IBaseObject *>(probe), IID_ITestCounter, counter), S_OK);
    RefPtr<ITestName> name;
    ASSERT_EQ(QueryInterfaceTo(counter.get(), IID_ITestName, name), S_OK);
    EXPECT_EQ(probe->GetRefCount(), 2);
    // The views are the interfaces' sub-objects and reach the same state.
    EXPECT_EQ(counter->Next(), 1);
    // Gives 2 because the call through the counter view already moved the same m_value to 1.
    EXPECT_EQ(probe->Next(), 2);
    EXPECT_EQ(name->Name(), QStringLiteral("Probe"));
    // A reference taken through one view is dropped through another.
    EXPECT_EQ(name->AddRef(), 3);
    // The count goes from 3 to 2 here, to 1 with counter.reset() and to 0 with name.reset(), which
    // is why the object survives the first reset and not the second.
    EXPECT_EQ(counter->Release(), 2);
    counter.reset();
    EXPECT_FALSE(destroyed);
    name.reset();
    EXPECT_TRUE(destroyed);
}

TEST(ObjectModel, CountIsAtomicAcrossThreads)
{
    bool destroyed = false;
    RefPtr<Probe> probe(new Probe(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Captures the bare pointer so that the lambda adds no reference of its own. The holder
        // outside keeps the count at 1 or more, so no Release in the loop can reach 0 and delete
        // the object.
        threads.emplace_back([p = probe.get()] {
            for (int i = 0; i < 20000; ++i) {
                p->AddRef();
                p->Release();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    // 80000 AddRef and Release pairs have to cancel out. A single lost update would leave a number
    // other than 1 or destroy the object early.
    EXPECT_EQ(probe->GetRefCount(), 1);
    probe.reset();
    EXPECT_TRUE(destroyed);
}

TEST(ObjectModel, LockIsRecursiveAndExclusive)
{
    RefPtr<Probe> probe(new Probe);
    {
        CAutoLock outer(probe.get());
        CAutoLock inner(probe.get()); // the same thread again: must not block
    }

    SimpleLock lock;
    // Two Lock calls by one thread need two Unlock calls. The first Unlock below merely lowers the
    // depth, and the second lets the other thread in.
    EXPECT_EQ(lock.Lock(), S_OK);
    EXPECT_EQ(lock.Lock(), S_OK);
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        CAutoLock guard(&lock);
        acquired = true;
    });
    EXPECT_EQ(lock.Unlock(), S_OK);
    // Still held once by this thread, so the other cannot be past its guard.
    EXPECT_FALSE(acquired.load());
    EXPECT_EQ(lock.Unlock(), S_OK);
    // Joining first makes the last check certain: by then the other thread has taken the lock, set
    // the flag and released its guard.
    other.join();
    EXPECT_TRUE(acquired.load());

    CAutoLock none(nullptr); // a null lock is ignored
}

TEST(ObjectModel, DebugNamesAndDump)
{
    DebugObject named(QStringLiteral("Streamer"));
    // S_FALSE is still a success code, and the name does change. The setters add to the current
    // name with a dot between, so a second call extends what the first one built.
    EXPECT_EQ(named.SetNamePrefix(QStringLiteral("EventSource")), S_FALSE);
    EXPECT_EQ(named.GetDebugName(), QStringLiteral("EventSource.Streamer"));
    EXPECT_EQ(named.SetNameSuffix(QStringLiteral("ClientConnection")), S_FALSE);
    EXPECT_EQ(named.GetDebugName(), QStringLiteral("EventSource.Streamer.ClientConnection"));

    // The dot is added even when there is no name to join, which gives "P." for a prefix and ".S"
    // for a suffix.
    DebugObject empty{QString()};
    empty.SetNamePrefix(QStringLiteral("P"));
    EXPECT_EQ(empty.GetDebugName(), QStringLiteral("P."));
    DebugObject empty2{QString()};
    empty2.SetNameSuffix(QStringLiteral("S"));
    EXPECT_EQ(empty2.GetDebugName(), QStringLiteral(".S"));

    QString text = QStringLiteral("unchanged");
    // The plain debug object returns null while Probe returns the address of the string it was
    // given. Neither touches the text.
    EXPECT_EQ(named.Dump(text), nullptr);
    RefPtr<Probe> probe(new Probe);
    EXPECT_EQ(probe->Dump(text), &text);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
}

TEST(ObjectModel, RefPtrHoldsExactlyOneReference)
{
    bool destroyed = false;
    auto *probe = new Probe(&destroyed);
    {
        RefPtr<Probe> a(probe);
        EXPECT_EQ(probe->GetRefCount(), 1);
        RefPtr<Probe> b = a;
        EXPECT_EQ(probe->GetRefCount(), 2);
        // The move passes b's reference to c, so the count stays at 2 and b is left empty.
        RefPtr<Probe> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(probe->GetRefCount(), 2);
        c = a; // self-equal object: count unchanged
        EXPECT_EQ(probe->GetRefCount(), 2);
        RefPtr<IBaseObject> base = a; // converting copy
        EXPECT_EQ(probe->GetRefCount(), 3);

        // put() drops what it held before the callee fills it.
        RefPtr<IBaseObject> slot(static_cast<IBaseObject *>(probe));
        EXPECT_EQ(probe->GetRefCount(), 4);
        // The slot lets go of its reference first (4 to 3) and the query adds one (back to 4).
        // Without the release the count would be 5 and one reference would leak.
        EXPECT_EQ(probe->QueryInterface(IID_IBaseObject, slot.putVoid()), S_OK);
        EXPECT_EQ(probe->GetRefCount(), 4);

        IBaseObject *raw = nullptr;
        slot.copyTo(&raw);
        EXPECT_EQ(probe->GetRefCount(), 5);
        // copyTo added a reference for raw, 4 to 5. adopt takes over that one without adding
        // another, and detach hands it back the same way, so the explicit Release is needed to get
        // to 4.
        RefPtr<IBaseObject> adopted = RefPtr<IBaseObject>::adopt(raw);
        EXPECT_EQ(probe->GetRefCount(), 5);
        IBaseObject *detached = adopted.detach();
        EXPECT_EQ(probe->GetRefCount(), 5);
        detached->Release();
        c = nullptr;
        // The three references left belong to a, base and slot. They go at the closing brace,
        // which destroys the object.
        EXPECT_EQ(probe->GetRefCount(), 3);
    }
    EXPECT_TRUE(destroyed);

    RefPtr<ITestName> none;
    // The cast gives the null pointer a type for the template. A null source is reported as
    // E_POINTER and the target holder stays empty.
    EXPECT_EQ(QueryInterfaceTo(static_cast<IBaseObject *>(nullptr), IID_ITestName, none), E_POINTER);
    EXPECT_FALSE(none);
}
