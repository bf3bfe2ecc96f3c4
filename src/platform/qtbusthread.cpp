#include "platform/qtbusthread.h"

#include <QDBusConnection>
#include <QString>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TELARIX_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TELARIX_LEAK_CHECKED)
#define TELARIX_LEAK_CHECKED 1
#endif

#ifdef TELARIX_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

void platform::StartQtBusThreadOutsideLeakChecks()
{
#ifdef TELARIX_LEAK_CHECKED
    // What is allocated on this thread meanwhile, the thread's own data among it, and all that
    // memory reaches, is not reported.
    __lsan::ScopedDisabler unchecked;
    // An address that leads nowhere: the attempt makes the thread, and no bus is looked for or
    // launched.
    const QString name = QStringLiteral("telarix-bus-thread");
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/telarix-bus-thread"), name);
    QDBusConnection::disconnectFromBus(name);
#endif
}
