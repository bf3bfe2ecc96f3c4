#pragma once

// Waiting for the keyring in a test: settings calls on the GUI thread never wait for it, so a
// test that needs its answers runs the event loop until they are in.

#include "foundation/secretstore.h"

#include <QTest>

namespace telarix::test {

// Runs this thread's events until no password read waits for the keyring; false after the limit.
inline bool SettleKeyring(int milliseconds = 60000)
{
    return QTest::qWaitFor([] { return !SecretStoreReadsPending(); }, milliseconds);
}

// Whether a keyring answers, once the keyring has said so one way or the other.
inline bool KeyringAnswers()
{
    SecretStoreAvailable();
    SettleKeyring();
    return SecretStoreAvailable();
}

} // namespace telarix::test
