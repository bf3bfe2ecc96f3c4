// Event sources and containers: registration and cookies, lookup, the one-call advise helpers,
// and the raise algorithm (order, sinks changing the table during a raise, early stops).

#include "core/eventsource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace ZB;

namespace {

// The two IDs differ only in their last byte, 8 against 9, so a lookup that compared less than the
// whole GUID would mix them up. Owner registers only the first by itself; the second stands for a
// source that is missing or added later.
inline constexpr GUID IID_ITestEvents = {0xA0A0A0A0, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr GUID IID_IOtherEvents = {0xA0A0A0A0, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 9}};

// The virtual base lets an implementer take reference counting from RefCountObject, as Sink does:
// it defines only QueryInterface and OnEvent itself.
class ITestEvents : public virtual IBaseObject
{
public:
    virtual HRESULT OnEvent(int value) = 0;
};

// An owner with one event source, registered and removed as owners do.
class Owner : public EventContainer
{
public:
    // The flag is optional and is written from the destructor, so a bool passed here must outlive
    // the owner.
    explicit Owner(bool *destroyed = nullptr) : EventContainer(QStringLiteral("Owner")), m_destroyed(destroyed)
    {
        // The container writes the new dispatcher through the address of m_pTestMap. The field's
        // own initializer has run before this body, so it does not overwrite the result.
        AddEventSource(IID_ITestEvents, &m_pTestMap, QStringLiteral("Owner.m_pTestMap"));
    }
    ~Owner() override
    {
        // Removal takes the same ID and field address as registration, and is done here while the
        // field still exists; the base destructor runs after the members are gone.
        RemoveEventSource(IID_ITestEvents, &m_pTestMap);
        if (m_destroyed)
            *m_destroyed = true;
    }

    HRESULT Fire(int value, RaiseMode mode = RaiseMode::IgnoreSinkResults)
    {
        // A sink may drop the last outside reference during the raise, and then this owner is
        // destroyed before Raise returns. Nothing after the call may touch a member; value is
        // captured by copy for the sinks' calls.
        return Raise<ITestEvents>(m_pTestMap, IID_ITestEvents,
                                  [value](ITestEvents *sink) { return sink->OnEvent(value); }, mode);
    }
    // Passes a null table although the owner has one, to reach the path of a raise with nothing to
    // walk.
    HRESULT FireWithoutTable()
    {
        return Raise<ITestEvents>(nullptr, IID_ITestEvents, [](ITestEvents *sink) { return sink->OnEvent(0); });
    }
    // Hands out the bare field without taking a reference, so callers must not release it.
    Dispatcher *Table() const { return m_pTestMap; }

private:
    Dispatcher *m_pTestMap = nullptr;
    bool *m_destroyed;
};

// A sink that logs its calls and runs an optional action inside them.
class Sink : public RefCountObject, public ITestEvents
{
public:
    // With answersEvents false the sink can still be advised but refuses ITestEvents when the
    // raise asks for it. A null log turns logging off.
    Sink(int id, std::vector<int> *log, bool answersEvents = true)
        : RefCountObject(QStringLiteral("Sink%1").arg(id)), m_id(id), m_log(log), m_answers(answersEvents)
    {
    }

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The cast matters because the result travels as a void pointer: the caller will use it as
        // an ITestEvents, so it has to point at that base and not at the start of the Sink. A sink
        // that does not answer falls through to the base class, which reports E_NOTIMPL.
        if (m_answers && iid == IID_ITestEvents)
            return AnswerInterface(static_cast<ITestEvents *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    // The call is logged before the action runs, so it is recorded even when the action removes
    // this very sink. The log has no lock, so sinks that share one must be called from one thread
    // at a time.
    HRESULT OnEvent(int) override
    {
        if (m_log)
            m_log->push_back(m_id);
        if (action)
            action();
        return result;
    }

    // 0 means not advised. AdviseSink fills it in and UnadviseSink sets it back to 0, which makes
    // repeated clean-up harmless.
    zbuint32 cookie = 0;
    std::function<void()> action;
    HRESULT result = S_OK;

private:
    int m_id;
    std::vector<int> *m_log;
    bool m_answers;
};

} // namespace

TEST(EventSource, CookiesCountUpAndAreNeverReused)
{
    RefPtr<Owner> owner(new Owner);
    RefPtr<IEventSource> source;
    ASSERT_EQ(owner->FindConnectionPoint(IID_ITestEvents, source.put()), S_OK);
    std::vector<int> log;
    RefPtr<Sink> sink(new Sink(1, &log));

    zbuint32 c1 = 0, c2 = 0, c3 = 0;
    EXPECT_EQ(source->Advise(sink.get(), &c1), S_OK);
    // Advising the same sink twice makes two independent entries, each with its own cookie and its
    // own reference.
    EXPECT_EQ(source->Advise(sink.get(), &c2), S_OK);
    EXPECT_EQ(c1, 1u);
    EXPECT_EQ(c2, 2u);
    // Two entries plus the RefPtr in this test make 3.
    EXPECT_EQ(sink->GetRefCount(), 3); // one per table entry
    EXPECT_EQ(source->Unadvise(c1), S_OK);
    EXPECT_EQ(sink->GetRefCount(), 2);
    EXPECT_EQ(source->Advise(sink.get(), &c3), S_OK);
    // The freed cookie 1 is not handed out again, so a caller still holding it cannot remove
    // somebody else's entry.
    EXPECT_EQ(c3, 3u);
    EXPECT_EQ(owner->Table()->Cookies(), (QList<zbuint32>{2, 3}));

    // Bad arguments change nothing.
    zbuint32 untouched = 77;
    EXPECT_EQ(source->Advise(nullptr, &untouched), E_POINTER);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(source->Advise(sink.get(), nullptr), E_POINTER);
    // Cookies start at 1, which leaves 0 free to mean that nothing is advised.
    EXPECT_EQ(source->Unadvise(0), E_POINTER);
    EXPECT_EQ(source->Unadvise(c1), E_POINTER); // already removed
    EXPECT_EQ(source->Unadvise(99), E_POINTER); // never given
    EXPECT_EQ(owner->Table()->Cookies(), (QList<zbuint32>{2, 3}));
    // The RefPtr and entries 2 and 3 again make 3, so the refused calls neither leaked nor dropped
    // a reference.
    EXPECT_EQ(sink->GetRefCount(), 3);

    EXPECT_EQ(source->Unadvise(c2), S_OK);
    EXPECT_EQ(source->Unadvise(c3), S_OK);
    EXPECT_EQ(sink->GetRefCount(), 1);
    // The next cookie continues after the highest ever given.
    zbuint32 c4 = 0;
    EXPECT_EQ(source->Advise(sink.get(), &c4), S_OK);
    EXPECT_EQ(c4, 4u);
    EXPECT_EQ(source->Unadvise(c4), S_OK);
}

TEST(EventSource, SourceQueriesAndNotProvidedOperations)
{
    RefPtr<Owner> owner(new Owner);
    RefPtr<IEventSource> source;
    ASSERT_EQ(owner->FindConnectionPoint(IID_ITestEvents, source.put()), S_OK);

    GUID id{};
    EXPECT_EQ(source->GetConnectionInterface(nullptr), E_POINTER);
    EXPECT_EQ(source->GetConnectionInterface(&id), S_OK);
    EXPECT_TRUE(id == IID_ITestEvents);

    RefPtr<IEventSourceContainer> container;
    EXPECT_EQ(source->GetConnectionPointContainer(nullptr), E_POINTER);
    ASSERT_EQ(source->GetConnectionPointContainer(container.put()), S_OK);
    EXPECT_EQ(container.get(), static_cast<IEventSourceContainer *>(owner.get()));

    // Starts as a valid pointer so that the null check after the call proves the output was
    // cleared, not merely left alone.
    IBaseObject *enumerator = static_cast<IBaseObject *>(owner.get());
    EXPECT_EQ(source->EnumConnections(&enumerator), E_NOTIMPL);
    EXPECT_EQ(enumerator, nullptr);
    enumerator = static_cast<IBaseObject *>(owner.get());
    EXPECT_EQ(container->EnumConnectionPoints(&enumerator), E_NOTIMPL);
    EXPECT_EQ(enumerator, nullptr);

    // The source answers its own view and the root; anything else is E_NOTIMPL.
    void *out = nullptr;
    EXPECT_EQ(source->QueryInterface(IID_IEventSourceContainer, &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    container.reset();

    // A source still held after its owner is gone no longer reaches the owner.
    bool destroyed = false;
    // A raw pointer with a hand-made reference lets the test choose the moment of destruction:
    // AddRef brings the count to 1 and the Release below ends it. The source held in orphan does
    // not keep its owner alive.
    auto *gone = new Owner(&destroyed);
    gone->AddRef();
    RefPtr<IEventSource> orphan;
    ASSERT_EQ(gone->FindConnectionPoint(IID_ITestEvents, orphan.put()), S_OK);
    gone->Release();
    ASSERT_TRUE(destroyed);
    IEventSourceContainer *stale = nullptr;
    EXPECT_EQ(orphan->GetConnectionPointContainer(&stale), E_POINTER);
    EXPECT_EQ(stale, nullptr);
}

TEST(EventContainer, RegistrationLookupAndRemoval)
{
    RefPtr<Owner> owner(new Owner);
    EXPECT_TRUE(owner->GetDebugName().startsWith(QStringLiteral("EventContainer.")));

    // A second source for the same ID is refused and the first stays.
    Dispatcher *second = reinterpret_cast<Dispatcher *>(quintptr(0x10));
    EXPECT_EQ(owner->AddEventSource(IID_ITestEvents, &second, QStringLiteral("dup")), E_FAIL);
    EXPECT_EQ(second, reinterpret_cast<Dispatcher *>(quintptr(0x10)));
    Dispatcher *found = nullptr;
    EXPECT_EQ(owner->GetDispatcher(IID_ITestEvents, &found), S_OK);
    EXPECT_EQ(found, owner->Table());
    EXPECT_EQ(found->GetDebugName(), QStringLiteral("Dispatcher.Owner.m_pTestMap"));

    RefPtr<IEventSource> source;
    EXPECT_EQ(owner->FindConnectionPoint(IID_ITestEvents, nullptr), E_POINTER);
    EXPECT_EQ(owner->FindConnectionPoint(IID_IOtherEvents, source.put()), E_FAIL);
    EXPECT_FALSE(source);
    EXPECT_EQ(owner->GetDispatcher(IID_IOtherEvents, &found), E_FAIL);
    // The variable still held the first table from the lookup above, so null here means that a
    // failed lookup clears its output, unlike a refused registration.
    EXPECT_EQ(found, nullptr);

    Dispatcher *other = nullptr;
    ASSERT_EQ(owner->AddEventSource(IID_IOtherEvents, &other, QStringLiteral("Owner.m_pOtherMap")), S_OK);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(owner->FindConnectionPoint(IID_IOtherEvents, source.put()), S_OK);
    // The concrete class is needed to check that the source found by ID is tied to the same
    // dispatcher that registration wrote into the local variable.
    auto *concrete = dynamic_cast<EventSource *>(source.get());
    ASSERT_NE(concrete, nullptr);
    EXPECT_EQ(concrete->GetDebugName(), QStringLiteral("EventSource.Owner.m_pOtherMap"));
    EXPECT_EQ(concrete->GetDispatcher(), other);

    EXPECT_EQ(owner->RemoveEventSource(IID_IOtherEvents, &other), S_OK);
    EXPECT_EQ(other, nullptr);
    // A copy of a live pointer: a removal that fails must not null the variable it was given.
    Dispatcher *keep = owner->Table();
    EXPECT_EQ(owner->RemoveEventSource(IID_IOtherEvents, &keep), E_FAIL);
    EXPECT_EQ(keep, owner->Table());
    // The removed source was still referenced by this test, but that does not keep it findable in
    // the container.
    EXPECT_EQ(owner->FindConnectionPoint(IID_IOtherEvents, source.put()), E_FAIL);

    void *view = nullptr;
    ASSERT_EQ(owner->QueryInterface(IID_IEventSourceContainer, &view), S_OK);
    EXPECT_EQ(view, static_cast<IEventSourceContainer *>(owner.get()));
    // The successful query handed out a reference, which has to be given back by hand because a
    // void pointer has no RefPtr around it.
    static_cast<IEventSourceContainer *>(view)->Release();
}

TEST(EventSource, AdviseAndUnadviseSinkHelpers)
{
    RefPtr<Owner> owner(new Owner);
    std::vector<int> log;
    RefPtr<Sink> sink(new Sink(1, &log));

    ASSERT_EQ(RefCountObject::AdviseSink(owner.get(), sink.get(), IID_ITestEvents, &sink->cookie), S_OK);
    EXPECT_EQ(sink->cookie, 1u);
    EXPECT_EQ(owner->Fire(5), S_OK);
    EXPECT_EQ(log, std::vector<int>{1});

    EXPECT_EQ(RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &sink->cookie), S_OK);
    EXPECT_EQ(sink->cookie, 0u);
    EXPECT_EQ(sink->GetRefCount(), 1);
    // A second detach is harmless.
    EXPECT_EQ(RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &sink->cookie), S_FALSE);
    // A cookie of 0 settles the answer even with no source at all. With a cookie of 1 the same
    // null source gives E_POINTER, as checked further down.
    EXPECT_EQ(RefCountObject::UnadviseSink(nullptr, IID_ITestEvents, &sink->cookie), S_FALSE);

    // A cookie that is not in the table is still cleared.
    zbuint32 stale = 42;
    EXPECT_EQ(RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &stale), E_POINTER);
    EXPECT_EQ(stale, 0u);
    // So is one whose source is gone.
    stale = 1;
    EXPECT_EQ(RefCountObject::UnadviseSink(owner.get(), IID_IOtherEvents, &stale), E_FAIL);
    EXPECT_EQ(stale, 0u);
    stale = 1;
    EXPECT_EQ(RefCountObject::UnadviseSink(nullptr, IID_ITestEvents, &stale), E_POINTER);
    EXPECT_EQ(stale, 0u);

    // Failures of AdviseSink leave the cookie 0.
    zbuint32 cookie = 9;
    // The cookie is set to 9 before each failing call, so the 0 afterwards comes from that call.
    // The result tells the cases apart: E_FAIL for no source object or no source for the ID,
    // E_NOTIMPL for an object that is no container, E_POINTER for a null sink.
    EXPECT_EQ(RefCountObject::AdviseSink(nullptr, sink.get(), IID_ITestEvents, &cookie), E_FAIL);
    EXPECT_EQ(cookie, 0u);
    RefPtr<RefCountObject> notAContainer(new RefCountObject(QStringLiteral("plain")));
    cookie = 9;
    EXPECT_EQ(RefCountObject::AdviseSink(notAContainer.get(), sink.get(), IID_ITestEvents, &cookie), E_NOTIMPL);
    EXPECT_EQ(cookie, 0u);
    cookie = 9;
    EXPECT_EQ(RefCountObject::AdviseSink(owner.get(), sink.get(), IID_IOtherEvents, &cookie), E_FAIL);
    EXPECT_EQ(cookie, 0u);
    cookie = 9;
    EXPECT_EQ(RefCountObject::AdviseSink(owner.get(), nullptr, IID_ITestEvents, &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    // None of the failed attempts left an entry behind.
    EXPECT_EQ(owner->Table()->Count(), 0u);
}

// What a sink does inside its call, for the raise table.
enum class Behaviour { Plain, NoInterface, UnadviseSelf, UnadviseNext, UnadviseFirst, AdviseNew, Fails };

// One row of the raise table. The sink at index i gets id i + 1 and, since each case starts with a
// fresh owner, also cookie i + 1, so the called ids and the remaining cookies can be read against
// each other.
struct RaiseCase
{
    const char *name;
    std::vector<Behaviour> sinks;
    RaiseMode mode;
    std::vector<int> calls; // sink ids called, in order
    HRESULT result;
    // Taken right after the raise, before the test detaches what is left.
    QList<zbuint32> cookiesAfter;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RaiseCase &c, std::ostream *os)
{
    *os << c.name;
}

class RaiseOrder : public ::testing::TestWithParam<RaiseCase>
{
};

TEST_P(RaiseOrder, CallsAndResult)
{
    const RaiseCase &c = GetParam();
    RefPtr<Owner> owner(new Owner);
    std::vector<int> log;
    std::vector<RefPtr<Sink>> sinks;
    // Advised only by an AdviseNew action. Its id 99 would show up in the log if the running raise
    // reached it.
    RefPtr<Sink> late(new Sink(99, &log));
    for (size_t i = 0; i < c.sinks.size(); ++i) {
        RefPtr<Sink> sink(new Sink(int(i) + 1, &log, c.sinks[i] != Behaviour::NoInterface));
        // Advising must succeed even for a sink that lacks the interface; the refusal only comes
        // to light when the event is raised.
        ASSERT_EQ(RefCountObject::AdviseSink(owner.get(), sink.get(), IID_ITestEvents, &sink->cookie), S_OK);
        sinks.push_back(sink);
    }
    // A second pass, because an action may need a pointer to the following sink, which does not
    // exist until all are created.
    for (size_t i = 0; i < sinks.size(); ++i) {
        Sink *self = sinks[i].get();
        switch (c.sinks[i]) {
        case Behaviour::UnadviseSelf:
            // The action holds a plain pointer to its own sink. A RefPtr here would make the sink
            // keep itself alive and spoil the final reference count; the vector owns the sinks
            // meanwhile.
            self->action = [&owner, self] {
                RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &self->cookie);
            };
            break;
        case Behaviour::UnadviseNext:
            // Valid only for a sink that has a successor, so a row must not give this behaviour to
            // its last sink.
            self->action = [&owner, next = sinks[i + 1].get()] {
                RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &next->cookie);
            };
            break;
        case Behaviour::UnadviseFirst:
            self->action = [&owner, first = sinks[0].get()] {
                RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &first->cookie);
            };
            break;
        case Behaviour::AdviseNew:
            self->action = [&owner, &late] {
                RefCountObject::AdviseSink(owner.get(), late.get(), IID_ITestEvents, &late->cookie);
            };
            break;
        case Behaviour::Fails:
            self->result = E_UNEXPECTED;
            break;
        case Behaviour::Plain:
        case Behaviour::NoInterface:
            break;
        }
    }

    EXPECT_EQ(owner->Fire(1, c.mode), c.result);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(owner->Table()->Cookies(), c.cookiesAfter);

    // Sinks that were already detached during the raise have cookie 0, for which this call does
    // nothing.
    for (auto &sink : sinks)
        RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &sink->cookie);
    RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &late->cookie);
    for (auto &sink : sinks)
        EXPECT_EQ(sink->GetRefCount(), 1) << "the table released every sink";
}

using B = Behaviour;
constexpr auto kIgnore = RaiseMode::IgnoreSinkResults;
// The rows fix the raise algorithm: the number of positions is taken at the start, but each
// position is looked up in the table as it is then. With three sinks where the first removes
// itself, position 0 calls sink 1, the table becomes {2, 3}, position 1 calls sink 3, and position
// 2 is past the end, giving E_FAIL. The last sink may remove itself without harm, as no position
// follows. An entry added during the raise lies beyond the counted positions and is not called.
INSTANTIATE_TEST_SUITE_P(
    EventRaise, RaiseOrder,
    ::testing::Values(
        RaiseCase{"NoSinks", {}, kIgnore, {}, S_OK, {}},
        RaiseCase{"AscendingCookieOrder", {B::Plain, B::Plain, B::Plain}, kIgnore, {1, 2, 3}, S_OK, {1, 2, 3}},
        // The second moves into position 0 and is skipped; position 2 is past the end.
        RaiseCase{"FirstUnadvisesItself", {B::UnadviseSelf, B::Plain, B::Plain}, kIgnore, {1, 3}, E_FAIL, {2, 3}},
        RaiseCase{"LastUnadvisesItself", {B::Plain, B::Plain, B::UnadviseSelf}, kIgnore, {1, 2, 3}, S_OK, {1, 2}},
        RaiseCase{"FirstUnadvisesTheNext", {B::UnadviseNext, B::Plain, B::Plain}, kIgnore, {1, 3}, E_FAIL, {1, 3}},
        RaiseCase{"LaterSinkUnadvisesTheFirst", {B::Plain, B::UnadviseFirst, B::Plain}, kIgnore, {1, 2}, E_FAIL, {2, 3}},
        RaiseCase{"FirstWithoutInterfaceStops", {B::NoInterface, B::Plain, B::Plain}, kIgnore, {}, E_NOTIMPL, {1, 2, 3}},
        RaiseCase{"MiddleWithoutInterfaceStops", {B::Plain, B::NoInterface, B::Plain}, kIgnore, {1}, E_NOTIMPL, {1, 2, 3}},
        RaiseCase{"SinkAdvisedDuringRaiseNotCalled", {B::AdviseNew, B::Plain}, kIgnore, {1, 2}, S_OK, {1, 2, 3}},
        RaiseCase{"FailingOperationDoesNotStop", {B::Fails, B::Plain}, kIgnore, {1, 2}, S_OK, {1, 2}},
        RaiseCase{"FailingOperationStopsWhenItCounts", {B::Plain, B::Fails, B::Plain}, RaiseMode::SinkResultCounts,
                  {1, 2}, E_UNEXPECTED, {1, 2, 3}}),
    [](const ::testing::TestParamInfo<RaiseCase> &info) { return std::string(info.param.name); });

TEST(EventRaise, NoTableFails)
{
    RefPtr<Owner> owner(new Owner);
    EXPECT_EQ(owner->FireWithoutTable(), E_FAIL);
    // The failing path must not leave behind a reference on the owner.
    EXPECT_EQ(owner->GetRefCount(), 1);
}

TEST(EventRaise, OwnerSurvivesASinkDroppingTheLastReference)
{
    bool destroyed = false;
    auto *owner = new Owner(&destroyed);
    owner->AddRef();
    std::vector<int> log;
    RefPtr<Sink> first(new Sink(1, &log));
    RefPtr<Sink> second(new Sink(2, &log));
    RefCountObject::AdviseSink(owner, first.get(), IID_ITestEvents, &first->cookie);
    RefCountObject::AdviseSink(owner, second.get(), IID_ITestEvents, &second->cookie);
    bool aliveInSecond = false;
    // Everything is captured by reference, so the locals must outlive the raise. Reading the flag
    // after Release is fine because it lives in the test, not in the owner.
    first->action = [&] {
        // Detach both sinks, then drop the only outside reference on the owner.
        RefCountObject::UnadviseSink(owner, IID_ITestEvents, &second->cookie);
        RefCountObject::UnadviseSink(owner, IID_ITestEvents, &first->cookie);
        owner->Release();
        // Set inside the first sink's action, right after the release; the second sink is not
        // called at all. Only the reference taken by the raise keeps the owner alive at this
        // point.
        aliveInSecond = !destroyed;
    };
    // The owner is gone once this returns, so its pointer must not be used below.
    EXPECT_EQ(owner->Fire(1), E_FAIL); // the table is empty when position 1 is reached
    EXPECT_TRUE(aliveInSecond);
    EXPECT_TRUE(destroyed); // the raise's own reference was the last
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST(EventRaise, NoLockIsHeldWhileASinkRuns)
{
    RefPtr<Owner> owner(new Owner);
    std::vector<int> log;
    RefPtr<Sink> sink(new Sink(1, &log));
    RefPtr<Sink> other(new Sink(2, &log));
    RefCountObject::AdviseSink(owner.get(), sink.get(), IID_ITestEvents, &sink->cookie);
    bool finishedInTime = false;
    // Declared outside the action so that the thread can be joined after the raise. The owner and
    // the other sink, which it captures by reference, are declared earlier and outlive it.
    std::thread helper;
    sink->action = [&] {
        // Another thread advises and unadvises while this sink runs; it must not wait for the raise.
        // It is joined only after the raise, so a lock held here would fail the test, not hang it.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        // The thread keeps its own share of the promise: if the wait below times out, the action
        // returns while the thread has yet to set the value.
        helper = std::thread([&owner, &other, done] {
            zbuint32 cookie = 0;
            RefCountObject::AdviseSink(owner.get(), other.get(), IID_ITestEvents, &cookie);
            RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &cookie);
            done->set_value();
        });
        finishedInTime = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    // The raise counted one position, and that was reached before the helper changed anything, so
    // its extra entry is neither called nor able to cause E_FAIL.
    EXPECT_EQ(owner->Fire(1), S_OK);
    helper.join();
    EXPECT_TRUE(finishedInTime);
    RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &sink->cookie);
}

TEST(EventRaise, RaiseWhileAnotherThreadChangesTheTable)
{
    RefPtr<Owner> owner(new Owner);
    std::vector<int> ignored;
    std::atomic<int> calls{0};
    RefPtr<Sink> steady(new Sink(1, &ignored));
    steady->action = [&] { calls.fetch_add(1); };
    // Advised before the other thread starts, so it holds position 0 throughout; the transient
    // entries come and go behind it.
    RefCountObject::AdviseSink(owner.get(), steady.get(), IID_ITestEvents, &steady->cookie);

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        RefPtr<Sink> transient(new Sink(2, nullptr)); // called from the raising thread: logs nothing
        while (!stop.load()) {
            zbuint32 cookie = 0;
            RefCountObject::AdviseSink(owner.get(), transient.get(), IID_ITestEvents, &cookie);
            RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &cookie);
        }
    });
    // The checks in this loop are non-fatal on purpose: a fatal one would return with the thread
    // still joinable, and destroying such a std::thread terminates the program.
    for (int i = 0; i < 2000; ++i) {
        const HRESULT hr = owner->Fire(i);
        // Either both entries were there, or the transient one left before its position was reached.
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << hr;
    }
    stop = true;
    // The loop tests the flag only between rounds, so the thread finishes its last removal before
    // it ends. That is why the table can be expected empty once the steady sink is detached.
    churn.join();
    EXPECT_EQ(calls.load(), 2000); // the first (oldest) sink is never skipped
    RefCountObject::UnadviseSink(owner.get(), IID_ITestEvents, &steady->cookie);
    EXPECT_EQ(owner->Table()->Count(), 0u);
}
