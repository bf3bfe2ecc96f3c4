#pragma once

#include <QString>

// Makes ready what the first TLS handshake of a run would otherwise make on the spot: the TLS
// backend and its defaults and, when caFile is not empty, the trusted authorities (see
// TrustedAuthorities: the system store takes seconds to parse on a busy machine). For a
// connection to call before it opens, so that a peer's time limit for the handshake is not spent
// on this side's set-up. Later calls cost a look at caFile's stamp.
void PrepareTls(const QString& caFile);

#include <QList>
#include <QSslError>

// Why the certificate the server at `host` showed was refused, in words for the user and the
// log ("The certificate of host was refused: it is not trusted."): not trusted, expired or not
// valid yet, made out for another host, revoked, or Qt's own words for anything else. Empty
// when the list holds no error. Any thread.
QString CertificateRefusalText(const QString& host, const QList<QSslError>& errors);

// The most recent refusal a connection noted, for a layer that learns of the failure only by a
// result code (the session's data-server calls run on their own thread). Take empties it. Any
// thread.
void NoteCertificateRefusal(const QString& text);
QString TakeCertificateRefusal();
