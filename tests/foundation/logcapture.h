#pragma once

// Stands in for the log window in tests: opens the program log with the given filter and
// collects the lines that reach it through the queued signal. Closes the log on destruction.

#include "foundation/log.h"

#include <QCoreApplication>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

namespace telarix::test {

class LogCapture : public QObject
{
public:
    explicit LogCapture(int level = LogAll, bool detailedDebugging = false)
    {
        ProgramLog* log = ProgramLog::Instance();
        connect(log, &ProgramLog::SignalAddMessage, this, [this](const QString& line) { m_lines.append(line); },
                Qt::QueuedConnection);
        log->Open(detailedDebugging, level);
    }
    ~LogCapture() override { ProgramLog::Instance()->Close(); }

    // Every line delivered so far, date lines included, with their time stamps.
    QStringList Lines()
    {
        QCoreApplication::sendPostedEvents(this);
        return m_lines;
    }

    // The logged texts without time stamps, date lines left out.
    QStringList Messages()
    {
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
        QStringList out;
        for (const QString& line : Lines()) {
            if (IsDateLine(line))
                continue;
            QString text = line;
            text.remove(stamp);
            out.append(text);
        }
        return out;
    }

    // Lines delivered so far without running the event loop.
    QStringList Delivered() const { return m_lines; }

    bool Has(const QString& message) { return Messages().contains(message); }
    void Clear()
    {
        QCoreApplication::sendPostedEvents(this);
        m_lines.clear();
    }

    static bool IsDateLine(const QString& line)
    {
        static const QRegularExpression date(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d Date: \\d{4}-\\d\\d-\\d\\d$"));
        return date.match(line).hasMatch();
    }

private:
    QStringList m_lines;
};

} // namespace telarix::test
