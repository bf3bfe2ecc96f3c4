#include "core/deferred.h"

#include <QTimer>

namespace ZB {

void DeferredSignal::Arm(int ms)
{
    QTimer::singleShot(ms, this, &DeferredSignal::SlotDeferred);
}

void DeferredSignal::SlotDeferred()
{
    // The receiver is checked at firing time: it may have been destroyed while the timer ran.
    if (m_invoke && m_receiver)
        m_invoke(m_receiver.data(), m_args);
    deleteLater();
}

} // namespace ZB
