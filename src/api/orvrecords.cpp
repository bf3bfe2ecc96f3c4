#include "api/orvrecords.h"

#include <QVariant>

QString CAccountInfo::ToString() const
{
    if (!validated)
        return QStringLiteral("Not Validated");
    QString out;
    if (!skinLabel.isEmpty())
        out = skinLabel + QLatin1Char(' ');
    else if (!skin.isEmpty())
        out = skin + QLatin1Char(' ');
    out += host ? QStringLiteral("Host") : QStringLiteral("Guest");
    if (host && seats > 0)
        out += QStringLiteral(", %1 Seats").arg(seats);
    if (ge)
        out += QStringLiteral(", Zorbeth Employee");
    if (voipEnabled)
        out += QStringLiteral(", VoIP");
    if (queueCount > 0)
        out += QStringLiteral(", %1 Queues").arg(queueCount);
    return out;
}

CProgressInfo CProgressInfo::FromVariant(const QVariant& data)
{
    if (data.metaType() == QMetaType::fromType<CProgressInfo>())
        return data.value<CProgressInfo>();
    return CProgressInfo();
}
