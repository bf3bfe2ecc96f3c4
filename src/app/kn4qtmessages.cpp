// Qt's own diagnostics (warnings about layouts, signals, painters ...) routed into the program's
// log, where a support upload carries them.

#include "app/kn4.h"
#include "foundation/log.h"

#include <atomic>

namespace {

constexpr int kQtLogLevel = LogQt;

// Read from whichever thread Qt reports on.
std::atomic<bool> g_qtMessagesToLog{false};
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

} // namespace

QString kn4::QtMessageText(QtMsgType type, const QTime& now, const QString& message)
{
    const int msInMinute = now.second() * 1000 + now.msec();
    QString text = QStringLiteral("### Qt %1: %2 %3 ###").arg(int(type)).arg(msInMinute).arg(message);
    if (type != QtDebugMsg) {
        // Framed so that it stands out among the program's own lines.
        const QString row(78, QLatin1Char('#'));
        text = QStringLiteral("\n%1\n%2\n%1").arg(row, text);
    }
    return text;
}

void kn4::HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool serious = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (serious && g_qtMessagesToLog.load()) {
        LogMessage(QtMessageText(type, QTime::currentTime(), message), kQtLogLevel);
        return;
    }
    // Not for the log: where it went before, so a developer's console keeps Qt's warnings.
    if (QtMessageHandler previous = g_previousHandler.load())
        previous(type, context, message);
}

void kn4::InstallQtMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(&kn4::HandleQtMessage);
    if (previous != &kn4::HandleQtMessage)
        g_previousHandler.store(previous);
}

void kn4::RemoveQtMessageHandler()
{
    qInstallMessageHandler(g_previousHandler.exchange(nullptr));
}

void kn4::SetQtMessagesToLog(bool on)
{
    g_qtMessagesToLog.store(on);
}
