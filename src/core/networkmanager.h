#pragma once

// The presentation hub's one entry into the session network. The manager owns the network context
// (packet pool and local endpoint), the listener for direct calls and at most one current call,
// keeps the proxy for new calls, and forwards every notification of the listener, the call and the
// call's moderation to the sinks of its INetworkNotification source (the hub).
//
// Threads: everything runs on the thread that created the manager (the GUI thread), driven by its
// event loop; notifications reach the sinks synchronously there. Only the work queue is locked.

#include "core/callinterfaces.h"
#include "core/eventsource.h"
#include "core/listenerinterfaces.h"
#include "core/netcontext.h"
#include "core/refptr.h"

#include <QEvent>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace ZB {

class IPacket;
class Listener;

class INetworkMgr : public virtual IBaseObject
{
public:
    // Creates the packet pool (kept by the context) and the listener; starts from a clean manager.
    virtual HRESULT Initialize() = 0;
    // Ends the current call and drops the pool; the listener stays.
    virtual HRESULT Uninitialize() = 0;
    // S_FALSE when already listening; E_UNEXPECTED without a listener.
    virtual HRESULT StartListening(zbuint16 port) = 0;
    // S_FALSE when not listening.
    virtual HRESULT StopListening() = 0;
    virtual HRESULT GetProxy(QNetworkProxy *out) = 0;
    // Reaches the calls created afterwards, not the listener.
    virtual HRESULT SetProxy(const QNetworkProxy &proxy) = 0;
    // Ends the current call and starts a new one to host:port; its progress arrives as
    // OnCallState.
    virtual HRESULT Connect(const QString &host, zbuint16 port, bool ssl,
                            const QString &password) = 0;
    // false refuses the caller waiting at the listener; true ends the current call and makes the
    // accepted one current.
    virtual HRESULT AcceptCall(bool accept) = 0;
    // Closes and releases the current call; S_OK without one.
    virtual HRESULT Disconnect() = 0;
    // The current call with a reference for the caller; E_UNEXPECTED (out null) without one.
    virtual HRESULT GetCall(INetworkCall **out) = 0;

protected:
    ~INetworkMgr() = default;
};

// Implemented by the presentation hub; every call arrives on the GUI thread.
class INetworkNotification : public virtual IBaseObject
{
public:
    virtual HRESULT OnIncomingCall(const zbuid &call, const QString &name) = 0;
    virtual HRESULT OnCallState(int state, int error) = 0;
    virtual HRESULT OnPacket(int channel, IPacket *packet) = 0;
    virtual HRESULT OnMediaRequested(const zbuid &call, zbuint32 code, bool requested) = 0;
    virtual HRESULT OnMediaGranted(const zbuid &call, zbuint32 code, bool granted) = 0;
    virtual HRESULT OnRateControl(zbuint32 sendRate) = 0;
    virtual HRESULT OnParticipantEnter(const zbuid &call, const zbuid &client,
                                       ETerminalType terminalType, const QString &name) = 0;
    virtual HRESULT OnParticipantLeave(const zbuid &call) = 0;

protected:
    ~INetworkNotification() = default;
};

class NetworkMgr : public QObject,
                   public EventContainer,
                   public INetworkMgr,
                   public IListenerEvents,
                   public INetworkCallNotification,
                   public INetworkModerationNotification
{
    Q_OBJECT

public:
    // The QEvent type that drains the work queue.
    static constexpr int kWorkEventType = 1001;

    // The network thread names it "NetworkMgr". Also makes calls use the moderation classes.
    explicit NetworkMgr(const QString &name);
    // Releases the listener and a call still held (without closing it), removes the notification
    // source and drops queued work without running it.
    ~NetworkMgr() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;

    // INetworkMgr
    HRESULT Initialize() override;
    HRESULT Uninitialize() override;
    HRESULT StartListening(zbuint16 port) override;
    HRESULT StopListening() override;
    HRESULT GetProxy(QNetworkProxy *out) override;
    HRESULT SetProxy(const QNetworkProxy &proxy) override;
    HRESULT Connect(const QString &host, zbuint16 port, bool ssl, const QString &password) override;
    HRESULT AcceptCall(bool accept) override;
    HRESULT Disconnect() override;
    HRESULT GetCall(INetworkCall **out) override;

    // Forwarded to the INetworkNotification sinks with the same arguments (OnCallPacket as
    // OnPacket). A sink that does not answer INetworkNotification ends the raise with the query's
    // error; the sinks' own results are not looked at.
    HRESULT OnIncomingCall(const zbuid &call, const QString &name) override;
    HRESULT OnCallState(int state, int error) override;
    HRESULT OnCallPacket(int channel, IPacket *packet) override;
    HRESULT OnMediaRequested(const zbuid &call, zbuint32 code, bool requested) override;
    HRESULT OnMediaGranted(const zbuid &call, zbuint32 code, bool granted) override;
    HRESULT OnRateControl(zbuint32 sendRate) override;
    HRESULT OnParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType terminalType,
                               const QString &name) override;
    HRESULT OnParticipantLeave(const zbuid &call) override;

    NetworkContext *GetNetworkContext() { return &m_context; }
    // The listener (null before Initialize); for the owner and tests.
    Listener *GetListener() const { return m_pListener.get(); }
    bool IsListening() const { return m_listenerCookie != 0; }

    // Work items run on the manager's thread, in order, when a kWorkEventType event is delivered
    // (PostWork posts one). Nothing in the library queues work today.
    HRESULT PostWork(std::function<HRESULT()> item);
    // Runs the queued items: the result of the last one, S_FALSE when none ran.
    HRESULT DrainWork();

protected:
    void customEvent(QEvent *event) override;

private:
    HRESULT AdviseCall();

    NetworkContext m_context;
    RefPtr<Listener> m_pListener;
    zbuint32 m_listenerCookie = 0;
    RefPtr<INetworkCall> m_pCall;
    zbuint32 m_callCookie = 0;
    zbuint32 m_moderationCookie = 0;
    Dispatcher *m_pNetworkMap = nullptr;
    QString m_host;
    zbuint16 m_port = 0;
    bool m_bSsl = false;
    QNetworkProxy m_proxy;
    SimpleLock m_workLock; // guards m_workQueue
    std::deque<std::function<HRESULT()>> m_workQueue;
};

} // namespace ZB
