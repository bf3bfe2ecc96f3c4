#pragma once

// The interfaces of a session call: what its creator and its users call on it, and the two event
// interfaces through which it reports (call states and unconsumed packets; moderation, rate and
// participant events). The network manager is their one sink in the program.

#include "core/baseobject.h"

#include <QString>

namespace ZB {

class INetworkAddress;
class IPacket;

// A call's state as OnCallState reports it. Values from 100 up are failure results; the
// presentation hub treats any state above 99 as a failed connection.
enum ECallState : int {
    CallIdle = 0,                 // constructed; an accepted call waits here for its data channel
    CallResolving = 1,            // control connection resolving the host name
    CallResolved = 2,             // host name resolved
    CallConnecting = 3,           // control connection connecting
    CallRequesting = 4,           // connect request sent, waiting for the connect reply
    CallAccepted = 5,             // connect request accepted; data connection opening
    CallOpeningChannel = 6,       // open-channel request sent, waiting for the channel reply
    CallEstablished = 7,          // both connections up
    CallEstablishedEncrypted = 8, // both connections up, each of them under TLS
    CallDisconnected = 9,         // Disconnect, or a connection reported that it disconnected
    CallRejected = 101,           // connect reply status 1
    CallInvalidSession = 102,     // status 7
    CallServerFull = 103,         // status 8
    CallSessionFull = 104,        // status 2
    CallSessionLocked = 105,      // status 3
    CallPasswordRequired = 106,   // status 4 while the call has no password
    CallInvalidPassword = 107,    // status 5, or status 4 again after the password was sent
    CallProviderUnreachable = 108, // status 9 or 10
    CallCertificateRefused = 109, // the server's certificate did not verify
    CallEncryptionUnavailable = 110, // TLS failed, or a call that asked for TLS would run without it
    CallFailed = 200,             // any other failure
};

// The two connections of a call.
enum EChannel : int {
    ChannelControl = 0,
    ChannelData = 1,
};

// The kind of client at one end of a call (1 for this program's conference client).
using ETerminalType = int;

class INetworkCall : public virtual IBaseObject
{
public:
    // The remote user name when known, else the host name given to the resolver, else "".
    virtual HRESULT GetRemoteName(QString *out) = 0;
    // The shared resolver with a reference; E_FAIL (out null) when the call has none.
    virtual HRESULT GetAddress(INetworkAddress **out) = 0;
    virtual HRESULT GetState(int *state, int *error) = 0;
    // Starts the outgoing handshake; does nothing (S_OK) unless the call is idle.
    virtual HRESULT Connect() = 0;
    // Ends the call: CallDisconnected, both connections closed and released. S_OK.
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT Close() = 0;
    // The local call id, stamped into every packet the call sends.
    virtual HRESULT GetCallId(zbuid *out) = 0;
    // True when the remote end has terminal type 2.
    virtual HRESULT IsRemoteType2(bool *out) = 0;

protected:
    ~INetworkCall() = default;
};

class INetworkCallInternal : public virtual IBaseObject
{
public:
    // A header-only keep-alive packet (class 17, flags 12) on the data connection.
    virtual HRESULT SendKeepAlive() = 0;

protected:
    ~INetworkCallInternal() = default;
};

// Rights of the call's participants, forwarded to the call's moderation object; E_UNEXPECTED
// while the call has none (before establishment, after Disconnect).
class INetworkModeration : public virtual IBaseObject
{
public:
    virtual HRESULT RequestPresentation(bool bRequest) = 0;
    virtual HRESULT GrantPresentation(const zbuid &client, bool bGrant) = 0;
    virtual HRESULT RequestControl(bool bRequest) = 0;
    virtual HRESULT GrantControl(const zbuid &client, bool bGrant) = 0;
    virtual HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest) = 0;
    virtual HRESULT GrantMedia(const zbuid &client, zbuint32 ulFourCC, bool bGrant) = 0;

protected:
    ~INetworkModeration() = default;
};

class INetworkCallDelivery : public virtual IBaseObject
{
public:
    // Stamps the call id into the packet's header and queues it on the connection of channel
    // (0 control, 1 data). The caller keeps its own reference. E_UNEXPECTED, packet untouched,
    // for another channel or when that connection does not exist.
    virtual HRESULT SendPacket(int channel, IPacket *packet) = 0;

protected:
    ~INetworkCallDelivery() = default;
};

class INetworkCallStatistics : public virtual IBaseObject
{
public:
    // Packets and bytes accepted for a connection and not yet written by its socket.
    virtual HRESULT GetControlQueue(int *packets, int *bytes) = 0;
    virtual HRESULT GetDataQueue(int *packets, int *bytes) = 0;

protected:
    ~INetworkCallStatistics() = default;
};

// Raised by a call; the call does not look at the results.
class INetworkCallNotification : public virtual IBaseObject
{
public:
    virtual HRESULT OnCallState(int state, int error) = 0;
    // A packet the call did not consume itself (channel 0 control, 1 data). A sink that keeps
    // it takes its own reference.
    virtual HRESULT OnCallPacket(int channel, IPacket *packet) = 0;

protected:
    ~INetworkCallNotification() = default;
};

// Raised by a call for its moderation object and its control channel.
class INetworkModerationNotification : public virtual IBaseObject
{
public:
    virtual HRESULT OnMediaRequested(const zbuid &call, zbuint32 fourCC, bool bRequested) = 0;
    virtual HRESULT OnMediaGranted(const zbuid &call, zbuint32 fourCC, bool bGranted) = 0;
    virtual HRESULT OnRateControl(zbuint32 uSendRate) = 0;
    virtual HRESULT OnParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                       const QString &name) = 0;
    virtual HRESULT OnParticipantLeave(const zbuid &call) = 0;

protected:
    ~INetworkModerationNotification() = default;
};

} // namespace ZB
