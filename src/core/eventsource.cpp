/*
 * Registers sinks with the objects that raise events and hands out the tables that raises walk. A
 * container maps an event interface ID to one source; the source gives each advised sink a cookie
 * and stores it in its dispatcher, whose pointer the owner keeps for raising. References run
 * downwards, from container to source and from table to sink, while the way back from source to
 * container is a plain pointer that has to be cleared before the container goes. The container's
 * lock guards its map, the source's lock the back pointer, and the table's lock the sinks and the
 * cookie counter.
 */
#include "core/eventsource.h"

#include "core/trace.h"

#include <QtDebug>

#include <iterator>

namespace ZB {

// ---- Dispatcher

Dispatcher::Dispatcher(const QString &name) : RefCountObject(name)
{
    SetNamePrefix(QStringLiteral("Dispatcher"));
}

Dispatcher::~Dispatcher()
{
    CAutoLock lock(this);
    if (!m_sinks.empty()) {
        // Sinks are expected to unadvise before their source goes; releasing them here could call
        // back into an owner that is half destroyed, so the references are left as they are.
        qWarning("ZB::Dispatcher %s: destroyed with %zu sink(s) still advised",
                 qPrintable(GetDebugName()), m_sinks.size());
    }
}

zbuint32 Dispatcher::Count()
{
    CAutoLock lock(this);
    return zbuint32(m_sinks.size());
}

HRESULT Dispatcher::GetSinkAt(zbuint32 index, IBaseObject **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CAutoLock lock(this);
    if (m_sinks.size() <= index)
        return E_FAIL;
    // A position is found by walking the map from its start, so it holds only for this moment:
    // with cookies 1, 2 and 3 in the table, removing 1 makes cookie 2 the entry at position 0.
    IBaseObject *sink = std::next(m_sinks.begin(), index)->second;
    // The reference is taken while the lock is still held. After that an Unadvise may release the
    // table's own reference, and without this one the sink could be gone before the caller uses
    // it.
    sink->AddRef();
    *out = sink;
    return S_OK;
}

QList<zbuint32> Dispatcher::Cookies()
{
    CAutoLock lock(this);
    QList<zbuint32> cookies;
    cookies.reserve(qsizetype(m_sinks.size()));
    for (const auto &entry : m_sinks)
        cookies.append(entry.first);
    return cookies;
}

void Dispatcher::Insert(zbuint32 cookie, IBaseObject *sink)
{
    sink->AddRef();
    m_sinks.emplace(cookie, sink);
}

HRESULT Dispatcher::Remove(zbuint32 cookie)
{
    const auto it = m_sinks.find(cookie);
    if (it == m_sinks.end())
        return E_POINTER;
    // Unadvise still holds the table's lock here. The lock is recursive, so a sink whose
    // destructor calls back into this table on the same thread does not block itself.
    IBaseObject *sink = it->second;
    m_sinks.erase(it);
    // Released after the entry is gone, so a sink destroyed here never sees itself in the table.
    sink->Release();
    return S_OK;
}

// ---- EventSource

EventSource::EventSource(EventContainer *container, const GUID &eventIid, const QString &name)
    : RefCountObject(name), m_eventIid(eventIid), m_pContainer(container), m_table(name)
{
    SetNamePrefix(QStringLiteral("EventSource"));
}

EventSource::~EventSource() = default;

HRESULT EventSource::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IEventSource)
        return AnswerInterface(static_cast<IEventSource *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

QString *EventSource::Dump(QString &text)
{
    if (ZBTraceSettings::Instance().IsEnabled()) {
        bool hasContainer;
        {
            // This lock is let go before GetLastCookie takes the table's, so the two are not held
            // together here.
            CAutoLock lock(this);
            hasContainer = m_pContainer != nullptr;
        }
        ZBTrace(2, QStringLiteral("  guid:%1  container:%2  lastcookie:%3")
                       .arg(GuidToString(m_eventIid),
                            hasContainer ? QStringLiteral("<non-null>") : QStringLiteral("<*NULL*>"))
                       .arg(GetLastCookie()));
    }
    return &text;
}

HRESULT EventSource::GetConnectionInterface(GUID *out)
{
    if (!out)
        return E_POINTER;
    *out = m_eventIid;
    return S_OK;
}

HRESULT EventSource::GetConnectionPointContainer(IEventSourceContainer **out)
{
    if (!out)
        return E_POINTER;
    // The lock spans both the test and the query. DetachContainer needs it too, so the pointer
    // cannot be cleared between them.
    CAutoLock lock(this);
    if (!m_pContainer)
        return E_POINTER;
    *out = nullptr;
    void *view = nullptr;
    const HRESULT hr =
        static_cast<IBaseObject *>(m_pContainer)->QueryInterface(IID_IEventSourceContainer, &view);
    if (SUCCEEDED(hr))
        *out = static_cast<IEventSourceContainer *>(view);
    return hr;
}

HRESULT EventSource::Advise(IBaseObject *sink, zbuint32 *cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    CAutoLock lock(&m_table);
    // Counter and entry change under one hold of the table's lock, so ascending cookies are also
    // the order of registration, which raises follow. The first sink gets 1, which leaves 0 free
    // to mean that nothing is registered.
    ++m_lastCookie;
    *cookie = m_lastCookie;
    m_table.Insert(m_lastCookie, sink);
    return S_OK;
}

HRESULT EventSource::Unadvise(zbuint32 cookie)
{
    if (cookie == 0)
        return E_POINTER;
    CAutoLock lock(&m_table);
    return m_table.Remove(cookie);
}

HRESULT EventSource::EnumConnections(IBaseObject **out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

zbuint32 EventSource::GetLastCookie()
{
    CAutoLock lock(&m_table);
    return m_lastCookie;
}

void EventSource::DetachContainer()
{
    CAutoLock lock(this);
    m_pContainer = nullptr;
}

// ---- EventContainer

EventContainer::EventContainer(const QString &name) : RefCountObject(name)
{
    SetNamePrefix(QStringLiteral("EventContainer"));
}

EventContainer::~EventContainer()
{
    CAutoLock lock(this);
    for (auto &entry : m_sources) {
        // A source can outlive its container through a reference held elsewhere, so its back
        // pointer is cleared before the container gives up its own reference.
        entry.second->DetachContainer();
        entry.second->Release();
    }
    m_sources.clear();
}

HRESULT EventContainer::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IEventSourceContainer)
        return AnswerInterface(static_cast<IEventSourceContainer *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

QString *EventContainer::Dump(QString &text)
{
    return &text;
}

HRESULT EventContainer::EnumConnectionPoints(IBaseObject **out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT EventContainer::FindConnectionPoint(const GUID &eventIid, IEventSource **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CAutoLock lock(this);
    const auto it = m_sources.find(eventIid);
    if (it == m_sources.end())
        return E_FAIL;
    void *view = nullptr;
    const HRESULT hr = it->second->QueryInterface(IID_IEventSource, &view);
    if (SUCCEEDED(hr))
        *out = static_cast<IEventSource *>(view);
    return hr;
}

HRESULT EventContainer::AddEventSource(const GUID &eventIid, Dispatcher **out, const QString &name)
{
    if (!out)
        return E_POINTER;
    CAutoLock lock(this);
    // Checked before anything is created, so a second registration leaves the first source and its
    // sinks as they are.
    if (m_sources.count(eventIid) != 0)
        return E_FAIL;
    auto *source = new EventSource(this, eventIid, name);
    source->AddRef();
    m_sources.emplace(eventIid, source);
    *out = source->GetDispatcher();
    return S_OK;
}

HRESULT EventContainer::RemoveEventSource(const GUID &eventIid, Dispatcher **out)
{
    CAutoLock lock(this);
    const auto it = m_sources.find(eventIid);
    if (it == m_sources.end())
        return E_FAIL;
    if (out)
        *out = nullptr;
    EventSource *source = it->second;
    // Taken out of the map first, so a lookup made while the source is being released no longer
    // finds it. The sink table is part of the source: a dispatcher pointer kept from
    // AddEventSource is dead once the last reference on the source goes.
    m_sources.erase(it);
    source->DetachContainer();
    source->Release();
    return S_OK;
}

HRESULT EventContainer::GetDispatcher(const GUID &eventIid, Dispatcher **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CAutoLock lock(this);
    const auto it = m_sources.find(eventIid);
    if (it == m_sources.end())
        return E_FAIL;
    *out = it->second->GetDispatcher();
    return S_OK;
}

} // namespace ZB
