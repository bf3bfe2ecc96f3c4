/*
 * Builds the one-line account text for the dialogs and takes a transfer record back out of a
 * QVariant.
 */
#include "api/orvrecords.h"

#include <QCoreApplication>
#include <QVariant>

QString CAccountInfo::ToString() const
{
    // Shown in the preferences, support and about dialogs.
    if (!validated)
        return QCoreApplication::translate("CAccountInfo", "Not Validated");
    QString out;
    if (!skinLabel.isEmpty())
        out = skinLabel + QLatin1Char(' ');
    else if (!skin.isEmpty())
        out = skin + QLatin1Char(' ');
    // Later parts bring their own leading comma, so the role has to come first: skinLabel "Pro",
    // host, 5 seats and 2 queues give "Pro Host, 5 Seats, 2 Queues".
    out += host ? QCoreApplication::translate("CAccountInfo", "Host") : QCoreApplication::translate("CAccountInfo", "Guest");
    if (host && seats > 0)
        out += QCoreApplication::translate("CAccountInfo", ", %1 Seats").arg(seats);
    if (ge)
        out += QCoreApplication::translate("CAccountInfo", ", Zorbeth Employee");
    if (voipEnabled)
        out += QCoreApplication::translate("CAccountInfo", ", VoIP");
    if (queueCount > 0)
        out += QCoreApplication::translate("CAccountInfo", ", %1 Queues").arg(queueCount);
    return out;
}

CProgressInfo CProgressInfo::FromVariant(const QVariant& data)
{
    // The type must match exactly; the fallback record has success set to true.
    if (data.metaType() == QMetaType::fromType<CProgressInfo>())
        return data.value<CProgressInfo>();
    return CProgressInfo();
}
