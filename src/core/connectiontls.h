#pragma once

namespace ZB {

// Makes ready what starting TLS on a connection needs (see PrepareTls): for the calling side the
// trusted authorities of the settings, for the accepting side its certificate and key. Called
// before connections that may start TLS open: the other side may ask for TLS once connected, and
// a listener's time limit for a caller's handshake runs from the moment it takes the connection.
void PrepareConnectionTls(bool accepting);

} // namespace ZB
