#pragma once

#include <QString>

// Makes ready what the first TLS handshake of a run would otherwise make on the spot: the TLS
// backend and its defaults and, when caFile is not empty, the trusted authorities (see
// TrustedAuthorities: the system store takes seconds to parse on a busy machine). For a
// connection to call before it opens, so that a peer's time limit for the handshake is not spent
// on this side's set-up. Later calls cost a look at caFile's stamp.
void PrepareTls(const QString& caFile);
