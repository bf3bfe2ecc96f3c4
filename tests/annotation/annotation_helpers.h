#pragma once
// Shared pieces of the annotation tests: a host with a real settings file, mouse events sent
// straight to a widget, and a catcher of the program log's lines.

#include "annotation/annotationhost.h"
#include "foundation/log.h"
#include "foundation/logcapture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace annotationtest {

// The settings store of one "run" lives in an INI file that outlives the host, so a second
// host on the same file is the next run of the program.
class FakeHost : public IAnnotationHost
{
public:
    explicit FakeHost(const QString& iniFile)
        : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
    {
    }
    bool ShareWindow(WId window, bool share) override
    {
        if (share)
            ++shared;
        lastWindow = window;
        return true;
    }
    QSettings* GetSettings() override { return m_settings.get(); }

    int shared = 0;
    WId lastWindow = 0;

private:
    std::unique_ptr<QSettings> m_settings;
};

inline void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A press at `from`, moves through `via`, a release at the last point.
inline void Drag(QWidget* widget, const QPoint& from, const QList<QPoint>& via)
{
    SendMouse(widget, QEvent::MouseButtonPress, from);
    for (const QPoint& p : via)
        SendMouse(widget, QEvent::MouseMove, p);
    SendMouse(widget, QEvent::MouseButtonRelease, via.isEmpty() ? from : via.last());
}

// The shared log capture at the user's level, asked whether any line holds a text.
class LogCatcher : public telarix::test::LogCapture
{
public:
    LogCatcher() : telarix::test::LogCapture(3) {}
    bool Contains(const QString& text)
    {
        for (const QString& line : Lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
};

} // namespace annotationtest
