#pragma once

// Keys pressed on the test's X server as a keyboard presses them (XTEST, through xdotool), into a
// window of the test's own process: only once the X server says that window holds the input
// focus, so the key goes where the test means it to. Each call presses its keys once.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace telarix::test {

inline bool HaveXdotool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// xdotool run to its end on the test's display; its standard output, trimmed. The event loop
// runs meanwhile, so the test's own windows answer the X server.
inline QString Xdotool(const QStringList& args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    if (!QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000))
        xdotool.kill();
    xdotool.waitForFinished(10000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

// Waits until the X server gives `window` the input focus, asking for it again meanwhile (a
// window just mapped cannot take it yet). False when it never came.
inline bool WaitForInputFocus(QWidget* window, int timeoutMs = 60000)
{
    const QString id = QString::number(window->winId());
    return QTest::qWaitFor(
        [&] {
            if (Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}) == id)
                return true;
            window->activateWindow();
            return false;
        },
        timeoutMs);
}

// Presses `keys` (xdotool's names: "Tab", "shift+F10", "Escape") once, into `window` once it
// holds the input focus; false when it never did and nothing was pressed.
inline bool PressKeysIn(QWidget* window, const QString& keys)
{
    if (!WaitForInputFocus(window->window()))
        return false;
    Xdotool({QStringLiteral("key"), keys});
    return true;
}

} // namespace telarix::test
