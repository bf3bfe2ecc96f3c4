/*
 * Creates, holds and tears down one NetworkMgr and forwards calls to it. Start and Stop go
 * straight to the two hooks, and m_pManager being set is the only sign of a started state: the
 * forwarding methods test it and answer E_FAIL, or null for the context, before Start and after
 * Stop.
 */
#include "core/networkthread.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcZbNetworkThread, "telarix.core.networkthread", QtWarningMsg)

namespace ZB {

NetworkThread::NetworkThread() : Thread(QStringLiteral("ZB TLNetwork Thread")) {}

NetworkThread::~NetworkThread()
{
    if (m_pManager) {
        qCWarning(lcZbNetworkThread, "network thread destroyed without Stop; stopping now");
        // Inside a destructor this virtual call resolves to this class's own version, so an
        // override in a derived class would not run.
        OnThreadStop();
    }
}

HRESULT NetworkThread::Start()
{
    return OnThreadStart();
}

HRESULT NetworkThread::Stop()
{
    return OnThreadStop();
}

HRESULT NetworkThread::OnThreadStart()
{
    if (m_pManager)
        return S_FALSE;
    RefPtr<NetworkMgr> manager(new (std::nothrow) NetworkMgr(QStringLiteral("NetworkMgr")));
    if (!manager)
        return E_FAIL;
    const HRESULT hr = manager->Initialize();
    // Only logged: the manager is kept and the result is still S_OK, so a successful Start does
    // not prove that a listener or pool exists.
    if (FAILED(hr))
        qCWarning(lcZbNetworkThread, "network manager not initialized (0x%08x)", unsigned(hr));
    m_pManager = std::move(manager);
    return S_OK;
}

HRESULT NetworkThread::OnThreadStop()
{
    if (!m_pManager)
        return S_OK;
    // Uninitialize ends the call but leaves the listener running, so listening is stopped
    // separately, and first, before the call is closed.
    m_pManager->StopListening();
    m_pManager->Uninitialize();
    m_pManager.reset();
    return S_OK;
}

NetworkContext *NetworkThread::GetNetworkContext()
{
    return m_pManager ? m_pManager->GetNetworkContext() : nullptr;
}

HRESULT NetworkThread::StartListening(zbuint16 port)
{
    return m_pManager ? m_pManager->StartListening(port) : E_FAIL;
}

HRESULT NetworkThread::StopListening()
{
    return m_pManager ? m_pManager->StopListening() : E_FAIL;
}

HRESULT NetworkThread::GetProxy(QNetworkProxy *out)
{
    return m_pManager ? m_pManager->GetProxy(out) : E_FAIL;
}

HRESULT NetworkThread::SetProxy(const QNetworkProxy &proxy)
{
    return m_pManager ? m_pManager->SetProxy(proxy) : E_FAIL;
}

HRESULT NetworkThread::Connect(const QString &host, zbuint16 port, bool ssl,
                               const QString &password)
{
    return m_pManager ? m_pManager->Connect(host, port, ssl, password) : E_FAIL;
}

HRESULT NetworkThread::AcceptCall(bool accept)
{
    return m_pManager ? m_pManager->AcceptCall(accept) : E_FAIL;
}

HRESULT NetworkThread::Disconnect()
{
    return m_pManager ? m_pManager->Disconnect() : E_FAIL;
}

HRESULT NetworkThread::GetCall(INetworkCall **out)
{
    return m_pManager ? m_pManager->GetCall(out) : E_FAIL;
}

} // namespace ZB
