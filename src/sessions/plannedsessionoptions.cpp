/*
 * Turns the four conference choices into option letters and back; only a count set together with
 * silence is lost on the way.
 */
#include "sessions/plannedsessionoptions.h"

QString EncodeConferenceOptions(const ConferenceOptions& options)
{
    // Count with mute on entry gives "Mwcm"; count with silence gives "Mw1q".
    QString letters = QStringLiteral("Mw");
    // Silencing every chime includes the head count announcement.
    letters += options.count && !options.silence ? QLatin1Char('c') : QLatin1Char('1');
    if (options.muteOnEntry)
        letters += QLatin1Char('m');
    if (options.silence)
        letters += QLatin1Char('q');
    if (options.disconnect)
        letters += QLatin1Char('x');
    return letters;
}

ConferenceOptions DecodeConferenceOptions(const QString& letters)
{
    ConferenceOptions o;
    o.silence = letters.contains(QLatin1Char('q'), Qt::CaseSensitive);
    o.count = !o.silence && letters.contains(QLatin1Char('c'), Qt::CaseSensitive);
    o.muteOnEntry = letters.contains(QLatin1Char('m'), Qt::CaseSensitive);
    o.disconnect = letters.contains(QLatin1Char('x'), Qt::CaseSensitive);
    return o;
}

QRegularExpression ModeratorPinPattern()
{
    // The pattern has no anchors, so a plain match() also finds it inside longer text.
    return QRegularExpression(QStringLiteral("[1-9]\\d{3,9}"));
}
