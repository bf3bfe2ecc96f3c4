#pragma once

// Event sources and event containers: how library objects report to each other.
//
// An owner (an EventContainer) registers one EventSource per event interface it raises, normally
// in its constructor, and keeps the Dispatcher (sink table) it gets back:
//
//     AddEventSource(IID_INetworkStreamNotification, &m_pNetworkStreamMap, "Streamer.m_pNetworkStreamMap");
//
// A sink attaches with RefCountObject::AdviseSink(owner, sink, iid, &m_cookie) and detaches with
// RefCountObject::UnadviseSink(owner, iid, &m_cookie). The owner raises an operation on every sink:
//
//     Raise<INetworkStreamNotification>(m_pNetworkStreamMap, IID_INetworkStreamNotification,
//         [&](INetworkStreamNotification *sink) { return sink->OnPacket(packet); });
//
// Raising calls the sinks in the order they advised (ascending cookie), holds no lock while a sink
// runs (a sink may call back into the owner, advise, unadvise or drop references), fixes the
// number of calls when it starts, and stops at the first failing step (see RaiseEvent).

#include "core/baseobject.h"

#include <QList>

#include <map>
#include <type_traits>

namespace ZB {

class IEventSource;

class IEventSourceContainer : public virtual IBaseObject
{
public:
    // Not provided: E_NOTIMPL (a non-null out is set to null).
    virtual HRESULT EnumConnectionPoints(IBaseObject **out) = 0;
    // The source registered for eventIid as a referenced IEventSource view; E_FAIL and a null out
    // when there is none; E_POINTER for a null out.
    virtual HRESULT FindConnectionPoint(const GUID &eventIid, IEventSource **out) = 0;
};

class IEventSource : public virtual IBaseObject
{
public:
    // Copies this source's event interface ID; E_POINTER for a null out.
    virtual HRESULT GetConnectionInterface(GUID *out) = 0;
    // The owner as a referenced IEventSourceContainer view; E_POINTER for a null out or when the
    // owner is gone.
    virtual HRESULT GetConnectionPointContainer(IEventSourceContainer **out) = 0;
    // Registers sink (the table holds one reference on it) and returns its cookie: 1, 2, 3 ... in
    // registration order, never reused, never 0. E_POINTER for a null sink or cookie.
    virtual HRESULT Advise(IBaseObject *sink, zbuint32 *cookie) = 0;
    // Drops the sink under cookie (releasing the table's reference). E_POINTER for 0 or a cookie
    // not in the table; nothing changes then.
    virtual HRESULT Unadvise(zbuint32 cookie) = 0;
    // Not provided: E_NOTIMPL (a non-null out is set to null).
    virtual HRESULT EnumConnections(IBaseObject **out) = 0;
};

// The sink table of one event source: cookie -> sink, ordered by cookie. Each entry holds one
// reference on its sink. Its own lock (recursive) guards every read and change of the map; it is
// never held while a sink runs.
class Dispatcher : public RefCountObject
{
public:
    explicit Dispatcher(const QString &name);
    // Drops remaining entries without releasing them (sinks unadvise before their source goes);
    // entries left over are logged as a leak.
    ~Dispatcher() override;

    // Number of entries now.
    zbuint32 Count();
    // The sink at position index in ascending cookie order, with a new reference the caller
    // releases. E_FAIL (and a null out) when the table has index entries or fewer.
    HRESULT GetSinkAt(zbuint32 index, IBaseObject **out);
    // Cookies now in the table, ascending; for diagnostics and tests.
    QList<zbuint32> Cookies();

private:
    friend class EventSource;
    // Both called with the table's lock held by the event source.
    void Insert(zbuint32 cookie, IBaseObject *sink);
    HRESULT Remove(zbuint32 cookie);

    std::map<zbuint32, IBaseObject *> m_sinks;
};

class EventContainer;

// One event interface's registration point. Created and owned (one reference) by its container.
class EventSource : public RefCountObject, public IEventSource
{
public:
    // Named "EventSource.<name>"; its table "Dispatcher.<name>". Holds no reference on container.
    EventSource(EventContainer *container, const GUID &eventIid, const QString &name);
    ~EventSource() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;
    QString *Dump(QString &text) override;

    HRESULT GetConnectionInterface(GUID *out) override;
    HRESULT GetConnectionPointContainer(IEventSourceContainer **out) override;
    HRESULT Advise(IBaseObject *sink, zbuint32 *cookie) override;
    HRESULT Unadvise(zbuint32 cookie) override;
    HRESULT EnumConnections(IBaseObject **out) override;

    // The sink table; lives as long as this source.
    Dispatcher *GetDispatcher() { return &m_table; }
    zbuint32 GetLastCookie();

private:
    friend class EventContainer;
    // Called by the container when it lets go of this source, so a reference held elsewhere
    // cannot reach a destroyed container.
    void DetachContainer();

    const GUID m_eventIid;
    EventContainer *m_pContainer; // guarded by this source's own lock
    zbuint32 m_lastCookie = 0; // changes only under m_table's lock
    Dispatcher m_table;
};

// How a raise treats the result of the sinks' operation.
enum class RaiseMode {
    IgnoreSinkResults, // the usual: a failing event operation does not stop the raise
    SinkResultCounts, // the operation's result becomes the raise's result; a failure stops it
};

// Calls op(sink view) on every sink of table, in ascending cookie order:
//  1. AddRef on owner (a sink dropping the last outside reference cannot destroy it meanwhile);
//  2. no table -> E_FAIL;
//  3. n = number of entries now; result S_OK (an empty table gives S_OK);
//  4. for i < n while the result is not negative: take the sink at position i (E_FAIL when the
//     table shrank to i entries or fewer), QueryInterface it for eventIid (a failure becomes the
//     result and stops the raise), call op, release the view and the sink;
//  5. Release on owner; return the result.
// No lock is held while op runs. op returns HRESULT (or void).
template<class ISink, class Op>
HRESULT RaiseEvent(IBaseObject *owner, Dispatcher *table, const GUID &eventIid, Op &&op,
                   RaiseMode mode = RaiseMode::IgnoreSinkResults)
{
    if (owner)
        owner->AddRef();
    HRESULT hr = E_FAIL;
    if (table) {
        const zbuint32 n = table->Count();
        hr = S_OK;
        for (zbuint32 i = 0; i < n && SUCCEEDED(hr); ++i) {
            IBaseObject *sink = nullptr;
            hr = table->GetSinkAt(i, &sink);
            if (FAILED(hr))
                break;
            void *view = nullptr;
            hr = sink->QueryInterface(eventIid, &view);
            if (SUCCEEDED(hr) && view) {
                ISink *typed = static_cast<ISink *>(view);
                if constexpr (std::is_void_v<std::invoke_result_t<Op &, ISink *>>) {
                    op(typed);
                } else {
                    const HRESULT opResult = op(typed);
                    if (mode == RaiseMode::SinkResultCounts)
                        hr = opResult;
                }
                typed->Release();
            }
            sink->Release();
        }
    }
    if (owner)
        owner->Release();
    return hr;
}

// Base of every object that raises events.
class EventContainer : public RefCountObject, public IEventSourceContainer
{
public:
    // Named "EventContainer.<name>".
    explicit EventContainer(const QString &name);
    // Releases its reference on every source still registered.
    ~EventContainer() override;

    // Answers IID_IEventSourceContainer, then passes to RefCountObject.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    QString *Dump(QString &text) override;

    HRESULT EnumConnectionPoints(IBaseObject **out) override;
    HRESULT FindConnectionPoint(const GUID &eventIid, IEventSource **out) override;

    // Registers a new source for eventIid and gives its sink table in *out (a plain pointer, valid
    // until the source is removed). E_FAIL, with nothing changed and *out untouched, when eventIid
    // already has a source; E_POINTER for a null out.
    HRESULT AddEventSource(const GUID &eventIid, Dispatcher **out, const QString &name);
    // Drops the source for eventIid: *out = null and S_OK; E_FAIL (out untouched) when none.
    HRESULT RemoveEventSource(const GUID &eventIid, Dispatcher **out);
    // The sink table of eventIid's source, or E_FAIL and null.
    HRESULT GetDispatcher(const GUID &eventIid, Dispatcher **out);

    // RaiseEvent with this container as the owner.
    template<class ISink, class Op>
    HRESULT Raise(Dispatcher *table, const GUID &eventIid, Op &&op,
                  RaiseMode mode = RaiseMode::IgnoreSinkResults)
    {
        return RaiseEvent<ISink>(static_cast<IBaseObject *>(this), table, eventIid,
                                 std::forward<Op>(op), mode);
    }

private:
    std::map<GUID, EventSource *, GUIDLess> m_sources; // guarded by the container's own lock
};

} // namespace ZB
