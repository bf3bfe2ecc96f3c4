#pragma once

// A web proxy's refusal of a session connection, kept for the layer that learns of the failure
// only by a call's result code (the session's connections run on a thread of their own), as the
// refusal of a certificate is (tlsprepare.h). Any thread.

#include <QString>

struct ProxyRefusalNote
{
    // A sentence for the user that names the proxy and says why; empty when none was noted.
    QString text;
    // The proxy asked for credentials, or refused the ones it was given.
    bool wantsLogin = false;
};

void NoteProxyRefusal(const QString& text, bool wantsLogin);
// The most recent refusal noted; taking it empties it.
ProxyRefusalNote TakeProxyRefusal();
