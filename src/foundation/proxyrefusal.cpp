#include "foundation/proxyrefusal.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace {
QMutex g_proxyRefusalLock;
ProxyRefusalNote g_proxyRefusal;
} // namespace

void NoteProxyRefusal(const QString& text, bool wantsLogin)
{
    QMutexLocker locker(&g_proxyRefusalLock);
    g_proxyRefusal.text = text;
    g_proxyRefusal.wantsLogin = wantsLogin;
}

ProxyRefusalNote TakeProxyRefusal()
{
    QMutexLocker locker(&g_proxyRefusalLock);
    return std::exchange(g_proxyRefusal, ProxyRefusalNote());
}
