// Shared helpers of the recordings side.

#include "sessions/recordedsessionlist.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QUuid>

namespace recordings {

// Turns recording data and typed or received text into values the recordings side can show or act
// on, keeping no state between calls. Text that does not parse gives an empty key or false rather
// than a guess. A duration command passes two gates in AcceptDurationCommand: the sender's call id
// first, then the number.
QString RecordingLabel(const CRecordedSession& record)
{
    const QString& text = record.description.isEmpty() ? record.name : record.description;
    return QStringLiteral("\"%1\" (%2)").arg(text, record.key);
}

QString PlainMessage(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString MatchRecordingKey(const QString& text)
{
    // The greedy match takes a whole digit run, so "123456789" gives nine characters and an empty
    // result, not its first eight.
    static const QRegularExpression pattern(QStringLiteral("[1-9][0-9]+\\d{1,8}"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QString code = pattern.match(trimmed).captured(0);
    return code.size() == 8 ? code : QString();
}

qint64 ShownDuration(qint64 seconds)
{
    return seconds < 0 ? -1 : qMin(seconds, kMaxShownDuration);
}

bool ParseDurationCommand(const QString& command, qint64& seconds)
{
    static const QString prefix = QStringLiteral("recorder:duration:");
    if (!command.startsWith(prefix))
        return false;
    bool ok = false;
    const qint64 value = command.mid(prefix.size()).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    // Written only after a successful parse, so a rejected command leaves the caller's value
    // alone.
    seconds = value;
    return true;
}

bool IsPlayerOrRecorderCall(const QString& callGuid, const QString& playerCallGuid, const QString& recorderCallGuid)
{
    const QUuid from = QUuid::fromString(callGuid.trimmed());
    // Text that is no id parses to a null id, and two null ids would compare equal, hence both
    // null checks.
    auto same = [&from](const QString& other) {
        const QUuid id = QUuid::fromString(other.trimmed());
        return !from.isNull() && !id.isNull() && id == from;
    };
    return same(playerCallGuid) || same(recorderCallGuid);
}

bool AcceptDurationCommand(const QString& callGuid, const QString& command, const QString& playerCallGuid,
                           const QString& recorderCallGuid, qint64& seconds)
{
    return IsPlayerOrRecorderCall(callGuid, playerCallGuid, recorderCallGuid) && ParseDurationCommand(command, seconds);
}

} // namespace recordings
