#pragma once

// Helpers shared by the library's socket-facing Qt objects (streamer, initiators, resolver).

#include "core/baseobject.h"

#include <QLoggingCategory>
#include <QMetaObject>

// Diagnostic texts of the transport (framing, connections, initiators, resolution). Debug
// texts are off unless the category is enabled; failures are logged as warnings.
Q_DECLARE_LOGGING_CATEGORY(lcZbNet)

namespace ZB {

// Holds a reference on a reference-counted QObject while one of its slots runs. Sinks called from
// the slot may drop every other reference; when the slot's own reference is the last one, its
// release is deferred to the event loop, so the object is never deleted while Qt is still
// dispatching a call to it.
template<class T>
class SlotReference
{
public:
    explicit SlotReference(T *object) : m_pObject(object) { m_pObject->AddRef(); }
    ~SlotReference()
    {
        if (m_pObject->GetRefCount() == 1) {
            T *object = m_pObject;
            QMetaObject::invokeMethod(
                object, [object]() { object->Release(); }, Qt::QueuedConnection);
        } else {
            m_pObject->Release();
        }
    }
    SlotReference(const SlotReference &) = delete;
    SlotReference &operator=(const SlotReference &) = delete;

private:
    T *m_pObject;
};

} // namespace ZB
