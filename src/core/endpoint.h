#pragma once

// Identity of one end of a call. The network context keeps the local user's descriptor; every
// call keeps a copy of it and one describing the remote end.
//
// Not reference counted and not locked: descriptors are read and changed on the thread that runs
// the network objects (the GUI thread).

#include "core/baseobject.h"

#include <QString>

namespace ZB {

class EndpointDescriptor : public DebugObject
{
public:
    // All ids null, terminal type 0, empty user name.
    explicit EndpointDescriptor(const QString &debugName);
    ~EndpointDescriptor() override;

    EndpointDescriptor(const EndpointDescriptor &) = delete;
    EndpointDescriptor &operator=(const EndpointDescriptor &other) { return Assign(other); }

    // Getters copy the field into *out and give S_OK; a null out gives E_POINTER.
    HRESULT GetCallId(zbuid *out) const;
    HRESULT GetClientId(zbuid *out) const;
    HRESULT GetSessionId(zbuid *out) const;
    HRESULT GetTerminalType(int *out) const;
    HRESULT GetUserName(QString *out) const;

    // Setters give S_FALSE and change nothing when the value equals the stored one, else S_OK.
    HRESULT SetCallId(const zbuid &id);
    HRESULT SetClientId(const zbuid &id);
    HRESULT SetSessionId(const zbuid &id);
    HRESULT SetTerminalType(int type);
    HRESULT SetUserName(const QString &name);

    // Copies the five fields through the setters, in the order call id, client id, session id,
    // terminal type, user name.
    EndpointDescriptor &Assign(const EndpointDescriptor &other);
    // Through the setters: client id, call id, session id (all null), terminal type 0, empty
    // name. Always S_OK.
    HRESULT Clear();

private:
    zbuid m_callId;
    zbuid m_sessionId;
    zbuid m_clientId;
    int m_terminalType = 0; // ETerminalType: the kind of client at this end
    QString m_userName;
};

} // namespace ZB
