/*
 * Keeps the identity fields of one end of a call and tells through the HRESULT what each access
 * did. The getters share CopyOut and the setters share StoreIfChanged; Assign and Clear go through
 * the setters instead of writing the fields themselves, so a field is written in one place, after
 * the equality test. No lock is taken.
 */
#include "core/endpoint.h"

namespace ZB {

EndpointDescriptor::EndpointDescriptor(const QString &debugName) : DebugObject(debugName) {}

EndpointDescriptor::~EndpointDescriptor() = default;

namespace {

template<class T>
HRESULT CopyOut(const T &value, T *out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

template<class T>
HRESULT StoreIfChanged(T &field, const T &value)
{
    // S_FALSE is not negative, so SUCCEEDED holds for it too; a caller that must know whether the
    // field changed has to compare with S_OK. Setting terminal type 1 twice on a fresh descriptor
    // gives S_OK, then S_FALSE.
    if (field == value)
        return S_FALSE;
    field = value;
    return S_OK;
}

} // namespace

HRESULT EndpointDescriptor::GetCallId(zbuid *out) const { return CopyOut(m_callId, out); }
HRESULT EndpointDescriptor::GetClientId(zbuid *out) const { return CopyOut(m_clientId, out); }
HRESULT EndpointDescriptor::GetSessionId(zbuid *out) const { return CopyOut(m_sessionId, out); }
HRESULT EndpointDescriptor::GetTerminalType(int *out) const { return CopyOut(m_terminalType, out); }
HRESULT EndpointDescriptor::GetUserName(QString *out) const { return CopyOut(m_userName, out); }

HRESULT EndpointDescriptor::SetCallId(const zbuid &id) { return StoreIfChanged(m_callId, id); }
HRESULT EndpointDescriptor::SetClientId(const zbuid &id) { return StoreIfChanged(m_clientId, id); }
HRESULT EndpointDescriptor::SetSessionId(const zbuid &id) { return StoreIfChanged(m_sessionId, id); }
HRESULT EndpointDescriptor::SetTerminalType(int type) { return StoreIfChanged(m_terminalType, type); }
HRESULT EndpointDescriptor::SetUserName(const QString &name) { return StoreIfChanged(m_userName, name); }

EndpointDescriptor &EndpointDescriptor::Assign(const EndpointDescriptor &other)
{
    if (&other == this)
        return *this;
    // The results are dropped on purpose of the flow: S_FALSE from a field that was already equal
    // is no error.
    SetCallId(other.m_callId);
    SetClientId(other.m_clientId);
    SetSessionId(other.m_sessionId);
    SetTerminalType(other.m_terminalType);
    SetUserName(other.m_userName);
    return *this;
}

HRESULT EndpointDescriptor::Clear()
{
    SetClientId(zbuid());
    SetCallId(zbuid());
    SetSessionId(zbuid());
    SetTerminalType(0);
    SetUserName(QString());
    return S_OK;
}

} // namespace ZB
