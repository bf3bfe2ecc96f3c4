/*
 * Builds the translated sentences that tell the user how a proxy failed, and keeps one
 * process-wide note of the latest refusal. The two halves do not call each other: the functions in
 * the namespace only return text, and a caller passes a sentence on through NoteProxyRefusal.
 * TakeProxyRefusal hands the note out and leaves an empty one. A mutex covers both steps, so
 * noting and taking may happen on different threads.
 */
#include "foundation/proxyrefusal.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace {

QString RefusalTr(const char* text)
{
    return QCoreApplication::translate("ProxyRefusal", text);
}

// Guards both fields of the note below, so a reader cannot get the text of one refusal with the
// login flag of another.
QMutex g_proxyRefusalLock;
ProxyRefusalNote g_proxyRefusal;

} // namespace

namespace proxyrefusal {

QString Unreachable(const QString& proxy)
{
    return RefusalTr("The web proxy %1 could not be reached.").arg(proxy);
}

QString RefusedTunnel(const QString& proxy, const QString& target, int status)
{
    // Zero or less means that no status could be read, so the sentence leaves the number out.
    if (status <= 0)
        return RefusalTr("The web proxy %1 gave no usable answer to the request for a connection to %2.")
            .arg(proxy, target);
    return RefusalTr("The web proxy %1 refused the connection to %2 (HTTP status %3).")
        .arg(proxy, target, QString::number(status));
}

QString Login(const QString& proxy, bool sent)
{
    return (sent ? RefusalTr("The web proxy %1 did not accept the user name and password.")
                 : RefusalTr("The web proxy %1 asks for a user name and password."))
        .arg(proxy);
}

QString ClosedWithoutAnswer(const QString& proxy, const QString& target)
{
    return RefusalTr("The web proxy %1 closed the connection to %2 without an answer.").arg(proxy, target);
}

QString SilentToTunnelRequest(const QString& proxy, const QString& target)
{
    return RefusalTr("The web proxy %1 did not answer the request for a connection to %2.").arg(proxy, target);
}

QString CouldNotReach(const QString& proxy, const QString& target, int status)
{
    return RefusalTr("The web proxy %1 could not reach %2 (HTTP status %3).")
        .arg(proxy, target, QString::number(status));
}

QString NoAnswerThrough(const QString& proxy, const QString& target)
{
    // The markers are filled by number, not by position: the proxy is still the first argument
    // although %2 comes first in the sentence.
    return RefusalTr("No answer from %2 came through the web proxy %1.").arg(proxy, target);
}

QString Socks(QAbstractSocket::SocketError error, const QString& proxy, const QString& target, bool* wantsLogin)
{
    *wantsLogin = false;
    switch (error) {
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return RefusalTr("The SOCKS5 proxy %1 could not be reached.").arg(proxy);
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        *wantsLogin = true;
        return RefusalTr("The SOCKS5 proxy %1 did not accept the user name and password.").arg(proxy);
    // These errors can concern the far end as well as the proxy, so the sentence names both and
    // blames neither address alone.
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return RefusalTr("The SOCKS5 proxy %1 did not connect to %2.").arg(proxy, target);
    default:
        // Empty text tells the caller that the proxy is not known to be at fault, as with
        // SocketTimeoutError; wantsLogin is false then.
        return QString();
    }
}

} // namespace proxyrefusal

void NoteProxyRefusal(const QString& text, bool wantsLogin)
{
    QMutexLocker locker(&g_proxyRefusalLock);
    // A refusal that has not been taken yet is overwritten; there is no queue.
    g_proxyRefusal.text = text;
    g_proxyRefusal.wantsLogin = wantsLogin;
}

ProxyRefusalNote TakeProxyRefusal()
{
    QMutexLocker locker(&g_proxyRefusalLock);
    return std::exchange(g_proxyRefusal, ProxyRefusalNote());
}
