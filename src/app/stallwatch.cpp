#include "app/stallwatch.h"

#include "foundation/log.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace {
constexpr int kTickMs = 10;
} // namespace

void StartStallWatch(QObject* parent)
{
    bool ok = false;
    const int limitMs = qEnvironmentVariableIntValue("TELARIX_STALL_WATCH", &ok);
    if (!ok || limitMs <= 0)
        return;
    // A short timer: when its turns come further apart than the limit, the loop was held up.
    auto* timer = new QTimer(parent);
    timer->setTimerType(Qt::PreciseTimer);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [clock, limitMs] {
        const qint64 gap = clock->restart() - kTickMs;
        if (gap >= limitMs)
            LogMessage(QStringLiteral("App: GUI thread stalled %1 ms").arg(gap), LogMinimum);
    });
    timer->start(kTickMs);
}
