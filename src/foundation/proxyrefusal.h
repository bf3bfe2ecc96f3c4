#pragma once

// What a web proxy's refusal is told as: one sentence for the user that names the proxy
// ("address:port") and says why, the same for the program's web requests and for the session's
// connections. And the refusal of a session connection, kept for the layer that learns of the
// failure only by a call's result code (the session's connections run on a thread of their own),
// as the refusal of a certificate is (tlsprepare.h). Any thread.

#include <QAbstractSocket>
#include <QString>

namespace proxyrefusal {

QString Unreachable(const QString& proxy);
// Any answer but 200 to CONNECT (status 0: none that could be read).
QString RefusedTunnel(const QString& proxy, const QString& target, int status);
// A 407, or a 401 to CONNECT: asked for credentials, or refused the ones sent.
QString Login(const QString& proxy, bool sent);
QString ClosedWithoutAnswer(const QString& proxy, const QString& target);
QString SilentToTunnelRequest(const QString& proxy, const QString& target);
// A gateway status (502, 504) to a request in absolute form.
QString CouldNotReach(const QString& proxy, const QString& target, int status);
QString NoAnswerThrough(const QString& proxy, const QString& target);
// What an error of Qt's SOCKS5 engine before the link came up says about the proxy; empty when
// it may as well be the far end's (a TLS failure, a time-out). wantsLogin: it refused the
// credentials.
QString Socks(QAbstractSocket::SocketError error, const QString& proxy, const QString& target, bool* wantsLogin);

} // namespace proxyrefusal

struct ProxyRefusalNote
{
    // The sentence; empty when none was noted.
    QString text;
    // The proxy asked for credentials, or refused the ones it was given.
    bool wantsLogin = false;
};

void NoteProxyRefusal(const QString& text, bool wantsLogin);
// The most recent refusal noted; taking it empties it.
ProxyRefusalNote TakeProxyRefusal();
