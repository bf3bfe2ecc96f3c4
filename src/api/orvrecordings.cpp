// Recordings of the account and the service's how-to videos.

#include "api/orv.h"
#include "api/orvfields.h"

using orvfields::kInvalidArgument;

HRESULT Orv::GetVideos(QObject* callback)
{
    return SendAccountCommand(QStringLiteral("getVideos"), QString(), CmdGetVideos, callback, QVariant(0));
}

// Takes no parameters, so a plain 0 is passed along in place of a recording.
HRESULT Orv::GetRecordings(QObject* callback)
{
    return SendAccountCommand(QStringLiteral("recorder.myRecordings"), QString(), CmdGetRecordings, callback,
                              QVariant(0));
}

HRESULT Orv::StartRecording(const CRecordedSession& session, QObject* callback)
{
    // Returns before anything is sent, so a caller has to check the result as well as wait for the
    // callback.
    if (session.accessCode.isEmpty())
        return kInvalidArgument;
    // Name and description are free text. Unencoded, a name like Q&A would be cut at the & and the
    // rest read as another parameter.
    return SendAccountCommand(QStringLiteral("recorder.record"),
                              QStringLiteral("&p=") + UrlEncode(session.accessCode) + QStringLiteral("&d=")
                                  + UrlEncode(session.description) + QStringLiteral("&n=") + UrlEncode(session.name),
                              CmdStartRecording, callback, QVariant::fromValue(session));
}

// Uses the same service command as StartRecording. The request differs by carrying recordingkey
// instead of a name and description, and CmdStopRecording marks it as a stop on this side.
HRESULT Orv::StopRecording(const CRecordedSession& session, QObject* callback)
{
    // A stop goes out whatever is known, so a recording is never left running.
    return SendAccountCommand(QStringLiteral("recorder.record"),
                              QStringLiteral("&p=") + UrlEncode(session.accessCode) + QStringLiteral("&recordingkey=")
                                  + UrlEncode(session.key),
                              CmdStopRecording, callback, QVariant::fromValue(session));
}

HRESULT Orv::DeleteRecording(const CRecordedSession& session, QObject* callback)
{
    // The key alone picks the recording to delete, so an empty one is refused before sending.
    if (session.key.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("recorder.deleteRecording"), QStringLiteral("&k=") + UrlEncode(session.key),
                              CmdDeleteRecording, callback, QVariant::fromValue(session));
}

// Name and description are both sent each time. To change just one, the caller must still fill in
// the other, or it goes out empty.
HRESULT Orv::UpdateRecording(const CRecordedSession& session, QObject* callback)
{
    if (session.key.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("recorder.updateRecording"),
                              QStringLiteral("&k=") + UrlEncode(session.key) + QStringLiteral("&n=")
                                  + UrlEncode(session.name) + QStringLiteral("&d=") + UrlEncode(session.description),
                              CmdUpdateRecording, callback, QVariant::fromValue(session));
}

HRESULT Orv::UpdateRecordingDurations(bool all, QObject* callback)
{
    // This command gets the words true and false, not the 1 and 0 that Flag writes. The same value
    // is passed along as the variant.
    return SendAccountCommand(QStringLiteral("recorder.updateDurations"),
                              QStringLiteral("&all=") + (all ? QStringLiteral("true") : QStringLiteral("false")),
                              CmdUpdateRecordingDurations, callback, QVariant(all));
}

HRESULT Orv::PlayRecordingIntoSession(const QString& accessCode, const QString& key, QObject* callback)
{
    // Both are needed: the access code names the session to play into, the key the recording to
    // play.
    if (accessCode.isEmpty() || key.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("recorder.play"),
                              QStringLiteral("&p=") + UrlEncode(accessCode) + QStringLiteral("&k=") + UrlEncode(key),
                              CmdPlayRecordingIntoSession, callback, QVariant(accessCode));
}

void Orv::ParseRecordings(const QString& reply, CRecordedSessionVector& list)
{
    // Unwraps the outer element first, then takes the entries out one by one. If the reply has no
    // records element, the fallback is empty, the loop doesn't run and the list stays as it was.
    QString rest = GetElementRaw(QStringLiteral("records"), reply, QString());
    while (!rest.isEmpty()) {
        const QString item = PopElement(QStringLiteral("record"), rest);
        // The rest can be non-empty and still hold no further record, for instance just line
        // breaks. Without this exit the loop might not end.
        if (item.trimmed().isEmpty())
            break;
        CRecordedSession r;
        auto text = [&](const char* name) { return GetElementText(QLatin1String(name), item, QString()); };
        auto flag = [&](const char* name, bool fallback) { return GetElementBool(QLatin1String(name), item, fallback); };
        // The key arrives as h, but the requests above send it as k or recordingkey.
        r.key = text("h");
        r.name = text("n");
        r.description = text("d");
        r.u = text("u");
        r.pw = text("pw");
        r.accessCode = text("ac");
        r.created = text("cr");
        bool numeric = false;
        const qint64 length = text("t").toLongLong(&numeric, 10);
        // A length of 95 is kept as 95; a missing one, or text such as 1:35, gives 0.
        r.duration = numeric ? length : 0;
        r.au = flag("au", false);
        r.o = flag("o", false);
        r.mp = flag("mp", false);
        // These two fall back to true, unlike the flags above, so a reply that omits them turns
        // them on.
        r.hd = flag("hd", true);
        r.hv = flag("hv", true);
        list.append(r);
    }
}
