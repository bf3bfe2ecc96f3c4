/*
 * Provides the naming, lifetime and event registration shared by library objects. QueryInterface
 * here is the end of the chain that derived classes fall back to, and Release destroys the object
 * at zero, so it must have been created with new. AdviseSink and UnadviseSink both go from the
 * source to its container and on to the connection point for the event ID; the cookie links the
 * two calls.
 */
#include "core/baseobject.h"

#include "core/eventsource.h"
#include "core/trace.h"

namespace ZB {

DebugObject::DebugObject(const QString &name) : m_debugName(name) {}

DebugObject::~DebugObject() = default;

HRESULT DebugObject::SetNamePrefix(const QString &prefix)
{
    // The two-argument arg() replaces both markers in one pass, so a percent sequence inside a
    // name is not expanded.
    m_debugName = QStringLiteral("%1.%2").arg(prefix, m_debugName);
    return S_FALSE;
}

HRESULT DebugObject::SetNameSuffix(const QString &suffix)
{
    m_debugName = QStringLiteral("%1.%2").arg(m_debugName, suffix);
    return S_FALSE;
}

QString *DebugObject::Dump(QString &)
{
    return nullptr;
}

RefCountObject::RefCountObject(const QString &name) : DebugObject(name) {}

RefCountObject::~RefCountObject() = default;

HRESULT RefCountObject::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IBaseObject)
        return AnswerInterface(static_cast<IBaseObject *>(this), out);
    return E_NOTIMPL;
}

zbint32 RefCountObject::AddRef()
{
    // Relaxed order is enough for an increment, which publishes no data; Release needs the
    // stronger order so that earlier writes by other holders are visible before the delete.
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

zbint32 RefCountObject::Release()
{
    const zbint32 count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

QString *RefCountObject::Dump(QString &text)
{
    if (ZBTraceSettings::Instance().IsOn(2))
        ZBTrace(2, QStringLiteral("%1 refcount:%2").arg(GetDebugName()).arg(GetRefCount()));
    return &text;
}

HRESULT RefCountObject::AdviseSink(IBaseObject *source, IBaseObject *sink, const GUID &eventIid,
                                   zbuint32 *cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!source)
        return E_FAIL;
    RefPtr<IEventSourceContainer> container;
    HRESULT hr = QueryInterfaceTo(source, IID_IEventSourceContainer, container);
    if (FAILED(hr))
        return hr;
    RefPtr<IEventSource> point;
    hr = container->FindConnectionPoint(eventIid, point.put());
    if (FAILED(hr))
        return hr;
    // Advise writes into a local, so the caller's cookie stays 0 if it fails after storing
    // something.
    zbuint32 newCookie = 0;
    hr = point->Advise(sink, &newCookie);
    if (SUCCEEDED(hr))
        *cookie = newCookie;
    return hr;
}

HRESULT RefCountObject::UnadviseSink(IBaseObject *source, const GUID &eventIid, zbuint32 *cookie)
{
    if (!cookie)
        return E_POINTER;
    if (*cookie == 0)
        return S_FALSE;
    // Kept aside because Unadvise still needs the value after the caller's cookie is cleared.
    const zbuint32 registered = *cookie;
    // Cleared whatever happens next: the registration is over for the caller even when the
    // source has already gone.
    *cookie = 0;
    // A null source gives E_POINTER here but E_FAIL in AdviseSink.
    if (!source)
        return E_POINTER;
    RefPtr<IEventSourceContainer> container;
    HRESULT hr = QueryInterfaceTo(source, IID_IEventSourceContainer, container);
    if (FAILED(hr))
        return hr;
    RefPtr<IEventSource> point;
    hr = container->FindConnectionPoint(eventIid, point.put());
    if (FAILED(hr))
        return hr;
    // The cookie came from one connection point, so eventIid must be the ID that was passed to
    // AdviseSink.
    return point->Unadvise(registered);
}

} // namespace ZB
