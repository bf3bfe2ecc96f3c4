#pragma once

// Owner of the network manager. A library thread by type and name only: Start and Stop run the
// start and stop hooks directly in the calling thread and no thread is ever started, so the
// manager, its sockets, the calls and every notification live on the thread that starts the
// library (the GUI thread) and are driven by its event loop.

#include "core/networkmanager.h"
#include "core/thread.h"

namespace ZB {

class NetworkThread : public Thread
{
    Q_OBJECT

public:
    // Named "ZB TLNetwork Thread"; no manager until Start.
    NetworkThread();
    // Stops a manager that is still there (Stop should have run; a forgotten Stop must not leak
    // the manager, its listener and its call).
    ~NetworkThread() override;

    // OnThreadStart in the calling thread; its result.
    HRESULT Start() override;
    // OnThreadStop in the calling thread; its result.
    HRESULT Stop() override;

    // The manager's context, or null without manager.
    NetworkContext *GetNetworkContext();
    // The manager itself (no reference added), or null; the hub advises its sink through it.
    NetworkMgr *GetNetworkMgr() const { return m_pManager.get(); }

    // Forwarded to the manager; E_FAIL without manager.
    HRESULT StartListening(zbuint16 port);
    HRESULT StopListening();
    HRESULT GetProxy(QNetworkProxy *out);
    HRESULT SetProxy(const QNetworkProxy &proxy);
    HRESULT Connect(const QString &host, zbuint16 port, bool ssl, const QString &password);
    HRESULT AcceptCall(bool accept);
    HRESULT Disconnect();
    HRESULT GetCall(INetworkCall **out);

protected:
    // Creates the manager ("NetworkMgr") and initializes it; an Initialize failure is logged and
    // leaves the manager in place (its operations report their own errors). S_FALSE when a
    // manager exists already.
    HRESULT OnThreadStart() override;
    // Stops listening, uninitializes and releases the manager. S_OK, also without manager.
    HRESULT OnThreadStop() override;

private:
    RefPtr<NetworkMgr> m_pManager;
};

} // namespace ZB
