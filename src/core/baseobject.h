#pragma once

// The sharing library's object model: interfaces asked for by 16-byte ID at run time,
// reference-counted objects that delete themselves on their last Release, a recursive lock and a
// debug name in every object.
//
// How to write a library class:
//  - An interface derives `public virtual IBaseObject` (virtually, so that an object that combines
//    RefCountObject with several interfaces has exactly one QueryInterface/AddRef/Release, all
//    acting on one count) and adds pure virtual operations.
//  - A class derives RefCountObject (or EventContainer, which is one) plus its interfaces, and
//    overrides QueryInterface only: compare the IDs of the interfaces it adds, answer a match with
//    AnswerInterface(static_cast<IMine *>(this), out), and pass anything else to its base class.
//  - Out-parameters that hand out an interface carry a reference; hold such pointers in a
//    RefPtr (core/refptr.h) so that they are released on every path.
//
// Threads: AddRef/Release are atomic and lock-free, callable from any thread; the object is deleted
// in whichever thread drops the last reference. The object's own lock is taken only by its own
// operations.

#include "core/guid.h"
#include "core/hresult.h"
#include "core/iids.h"
#include "core/lock.h"

#include <QString>

#include <atomic>

namespace ZB {

// Root of every library interface.
class IBaseObject
{
public:
    // A null out gives E_POINTER. Otherwise *out is set to null first; on success *out is the
    // object's view as the asked interface and carries a new reference the caller releases.
    virtual HRESULT QueryInterface(const GUID &iid, void **out) = 0;
    // Return the reference count after the change.
    virtual zbint32 AddRef() = 0;
    virtual zbint32 Release() = 0;

protected:
    // Objects are destroyed by their last Release, never through an interface pointer.
    ~IBaseObject() = default;
};

// The debug name of an object. Names appear only in trace texts.
class DebugObject
{
public:
    explicit DebugObject(const QString &name);
    virtual ~DebugObject();

    // Name becomes "<prefix>.<old name>". Returns S_FALSE.
    HRESULT SetNamePrefix(const QString &prefix);
    // Name becomes "<old name>.<suffix>". Returns S_FALSE.
    HRESULT SetNameSuffix(const QString &suffix);
    const QString &GetDebugName() const { return m_debugName; }

    // Diagnostic hook. Nothing writes into the text; this base returns null, RefCountObject and
    // everything derived from it return &text.
    virtual QString *Dump(QString &text);

private:
    QString m_debugName;
};

// Base of every reference-counted library object. Its count is 0 after construction: whoever keeps
// the object adds the first reference (AddRef, or by handing it out through QueryInterface).
class RefCountObject : public virtual IBaseObject, public SimpleLock, public DebugObject
{
public:
    explicit RefCountObject(const QString &name);
    RefCountObject(const RefCountObject &) = delete;
    RefCountObject &operator=(const RefCountObject &) = delete;
    ~RefCountObject() override;

    // Answers IID_IBaseObject with the object itself; any other ID gives E_NOTIMPL.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override;
    // Deletes the object when the count reaches 0.
    zbint32 Release() override;
    // Returns &text unchanged; builds its diagnostic text only when tracing asks for it.
    QString *Dump(QString &text) override;

    // Current count, for diagnostics and tests; may be stale as soon as it is read.
    zbint32 GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

    // Registers sink with source's event source for eventIid. *cookie is 0 unless it succeeds.
    // A null source gives E_FAIL; a source that is no event container gives its QueryInterface
    // error. Uses no state of the object it is called on.
    static HRESULT AdviseSink(IBaseObject *source, IBaseObject *sink, const GUID &eventIid,
                              zbuint32 *cookie);
    // Unregisters the sink registered under *cookie. A cookie of 0 gives S_FALSE and calls nothing;
    // otherwise *cookie is 0 afterwards in every case, so detaching twice is harmless.
    static HRESULT UnadviseSink(IBaseObject *source, const GUID &eventIid, zbuint32 *cookie);

protected:
    // Hands out one view of this object: *out = view, AddRef through it, S_OK.
    template<class I>
    static HRESULT AnswerInterface(I *view, void **out)
    {
        *out = view;
        view->AddRef();
        return S_OK;
    }

private:
    std::atomic<zbint32> m_refCount{0};
};

} // namespace ZB

#include "core/refptr.h"

namespace ZB {

// QueryInterface into a holder: out holds the asked view (one reference) or is empty on failure.
// A null source gives E_POINTER.
template<class I, class S>
HRESULT QueryInterfaceTo(S *source, const GUID &iid, RefPtr<I> &out)
{
    out.reset();
    if (!source)
        return E_POINTER;
    void *view = nullptr;
    const HRESULT hr = source->QueryInterface(iid, &view);
    if (SUCCEEDED(hr) && view)
        out = RefPtr<I>::adopt(static_cast<I *>(view));
    return hr;
}

} // namespace ZB
