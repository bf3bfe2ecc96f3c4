// Dialing and joining: every way of starting a call ends in DialNumber.

#include "app/kn4.h"

#include "foundation/log.h"

void kn4::DialNumber(const QString& number, bool voice, bool data, bool remember)
{
    Q_UNUSED(number);
    Q_UNUSED(voice);
    Q_UNUSED(data);
    Q_UNUSED(remember);
}

void kn4::SlotBrowserDial(const QString& text)
{
    // The text itself stays out of the log: it may carry a session's access code.
    LogMessage(text == QLatin1String("qxel") ? QStringLiteral("Main window: another start asked for the window")
                                             : QStringLiteral("Main window: a dial string arrived from another start or a link"),
               LogMinimum);
    SlotDial(text);
}

void kn4::SlotCommandLineDial(const QString&)
{
}

void kn4::SlotDial(const QString& text)
{
    // "qxel" is a start without a number: it only brings the window forward.
    if (text == QLatin1String("qxel"))
        SlotRestoreWindow();
}

void kn4::SlotDialNow()
{
}

void kn4::SlotDialNumberInGui()
{
}

void kn4::SlotUpdatePlannedSessions()
{
}

void kn4::on_editNumber_returnPressed()
{
}

void kn4::on_btnDial_clicked()
{
}

void kn4::SlotActionJoinSession()
{
}
