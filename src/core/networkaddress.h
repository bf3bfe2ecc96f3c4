#pragma once

// Asynchronous host-name resolution: one host name, resolved once through Qt's host lookup and
// kept for the object's life, so the second connection of a call connects without a new lookup.
//
// Threads: used on the thread that runs the network objects; lookup results arrive on its event
// loop. The resolver lock guards the state, the host info and the lookup id, so GetState and
// GetHostInfo may be called from other threads. Sinks are called without that lock: they take
// the locks of the connection and the call, which those hold while they cancel a lookup.

#include "core/eventsource.h"

#include <QHostInfo>
#include <QObject>

namespace ZB {

enum EAddressState : int {
    AddressIdle = 0,      // nothing resolved; initial, and again after Cancel
    AddressResolving = 1, // Resolve started
    AddressResolved = 2,  // the host info is available; final for the object's life
    AddressFailed = 3,    // the host name was empty or the lookup returned an error
};

class INetworkAddress : public virtual IBaseObject
{
public:
    // S_FALSE when equal to the stored name, else stores it. Touches neither lock nor state.
    virtual HRESULT SetHostName(const QString &name) = 0;
    virtual HRESULT GetHostName(QString *out) = 0;
    // Copies the stored host info in every state; S_OK only when resolved, else E_FAIL.
    virtual HRESULT GetHostInfo(QHostInfo *out) = 0;
    virtual HRESULT GetState(int *state, int *error) = 0;
    // From AddressIdle only (else E_UNEXPECTED). A literal IP address resolves before Resolve
    // returns; a name starts a lookup whose result comes from the event loop.
    virtual HRESULT Resolve() = 0;
    // Back to AddressIdle unless resolved (S_FALSE then); aborts a running lookup.
    virtual HRESULT Cancel() = 0;

protected:
    ~INetworkAddress() = default;
};

// Sink of a resolver, implemented by the connector. Results are ignored.
class INetworkAddressNotification : public virtual IBaseObject
{
public:
    virtual HRESULT OnAddressState(int state, int error) = 0;
    // Right after OnAddressState(AddressResolved).
    virtual HRESULT OnAddressResolved(const QHostInfo &hostInfo) = 0;
    // Right after OnAddressState(AddressFailed).
    virtual HRESULT OnAddressError(int error) = 0;

protected:
    ~INetworkAddressNotification() = default;
};

class NetworkAddress : public QObject, public EventContainer, public INetworkAddress
{
    Q_OBJECT

public:
    explicit NetworkAddress(const QString &debugName);
    // Aborts a running lookup and removes the event source.
    ~NetworkAddress() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    HRESULT SetHostName(const QString &name) override;
    HRESULT GetHostName(QString *out) override;
    HRESULT GetHostInfo(QHostInfo *out) override;
    HRESULT GetState(int *state, int *error) override;
    HRESULT Resolve() override;
    HRESULT Cancel() override;

    // "Id:%1 name:'%2' addresses:%3 error:'%4'" for trace texts.
    static QString DescribeHostInfo(const QHostInfo &info);

Q_SIGNALS:
    void SignalHostInfo(QHostInfo rHostInfo);

private Q_SLOTS:
    void SlotHostInfo(QHostInfo rHostInfo);

private:
    // Stores the state under the resolver lock, then tells the sinks with no lock held; callers
    // must not hold the lock. S_FALSE when the state is unchanged.
    HRESULT SetState(int state, int error);
    void TraceState() const;

    int m_state = AddressIdle;
    int m_error = -2;
    QString m_hostName;
    QHostInfo m_hostInfo;
    int m_lookupId = -1;
    // Resolve took a reference that the result (or Cancel) gives back.
    bool m_resultPending = false;
    SimpleLock m_resolverLock;
    Dispatcher *m_pNetworkAddressMap = nullptr;
};

} // namespace ZB
