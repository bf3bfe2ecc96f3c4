// Moderation and voice-bridge commands, caller lookup, invitations, support requests and the
// files an account keeps on the service.

#include "api/orv.h"
#include "api/orvfields.h"

#include "foundation/log.h"
#include "foundation/utils.h"

#include <QLocale>

using orvfields::Flag;
using orvfields::Unsigned;
using orvfields::kInvalidArgument;

namespace {

// Puts the year first and pads month and day to two digits, so the fifth of March ends in
// "-03-05". An invalid date becomes empty text.
QString IsoDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// "&t=", "&a=", "&df=", "&dt=" of the file commands, the dates in ISO form and always present.
QString FileFilter(int type, int archiveFilter, const QDate& from, const QDate& to)
{
    // Type 1 and filter 2 with two invalid dates give "&t=1&a=2&df=&dt=". The values are not
    // URL-encoded, which digits and hyphens do not need.
    return QStringLiteral("&t=%1&a=%2&df=%3&dt=%4").arg(type).arg(archiveFilter).arg(IsoDate(from), IsoDate(to));
}

// Writes the key before each value, so "&did=" with the values 7 and 9 gives "&did=7&did=9". The
// key must bring its own "&" and "=", and an empty list adds nothing at all.
QString Repeated(const char* key, const QStringList& values)
{
    QString out;
    for (const QString& value : values)
        out += QLatin1String(key) + Orv::UrlEncode(value);
    return out;
}

// The whole text has to be a decimal number: "12" gives 12, while "12 KB", an empty text and a
// number too large for 64 bits all give 0. A caller cannot tell such a 0 from a real one.
qint64 Signed(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString CArchive::ToString() const
{
    // Each arg() call works on its own literal before the parts are joined. A file or owner name
    // that contains "%1" is therefore shown as it is and not taken for a placeholder.
    return QStringLiteral(" [Owner:%1").arg(ownerId) + QStringLiteral(" '") + ownerName + QStringLiteral("'")
        + QStringLiteral(" FullName: '") + ownerFullName + QStringLiteral("'") + QStringLiteral(" UserName: '")
        + ownerUserName + QStringLiteral("']") + QStringLiteral(" [Guest:%1").arg(guestId) + QStringLiteral(" Pins: ")
        + pins.join(QStringLiteral(", ")) + QStringLiteral("]") + QStringLiteral(" [File:%1").arg(id)
        + QStringLiteral(" '") + name + QStringLiteral("'") + QStringLiteral(" %1 bytes ").arg(size)
        + QStringLiteral(" ") + date + QStringLiteral(" Remote: '") + handle + QStringLiteral("'")
        + QStringLiteral(" Local: '") + fileName + QStringLiteral("']");
}

// The common path of the commands below: build the request for the account, then send it. When
// building fails, nothing is sent and no reply follows, so the caller has to check the HRESULT.
// The data value stays with the request and comes back in HandleCommandReply, where each command
// expects the type its sender put in.
HRESULT Orv::SendAccountCommand(const QString& command, const QString& params, int cmd, QObject* callback,
                                const QVariant& data)
{
    QString path;
    const HRESULT built = BuildAccountRequest(path, command, params);
    if (FAILED(built))
        return built;
    return SendCommand(path, cmd, callback, data);
}

// ---------------------------------------------------------------------------------------------
// Moderation and the voice bridge

HRESULT Orv::AddModerator(const QString& clientGuid, const QString& session, QObject* callback)
{
    // The identifier goes along as data because the reply signal names the participant, and
    // HandleCommandReply takes that name from data and not from the response.
    return SendAccountCommand(QStringLiteral("addModerator"),
                              QStringLiteral("&guid=") + UrlEncode(clientGuid) + QStringLiteral("&session=")
                                  + UrlEncode(session),
                              CmdAddModerator, callback, QVariant(clientGuid));
}

HRESULT Orv::RemoveModerator(const QString& clientGuid, const QString& session, QObject* callback)
{
    // Shares its reply case with addModerator; the command number alone tells the signal which of
    // the two was asked for.
    return SendAccountCommand(QStringLiteral("removeModerator"),
                              QStringLiteral("&guid=") + UrlEncode(clientGuid) + QStringLiteral("&session=")
                                  + UrlEncode(session),
                              CmdRemoveModerator, callback, QVariant(clientGuid));
}

// Needs both a session and a participant. The data is the requested state, so the reply signal
// says whether muting or unmuting was asked for but not for whom.
HRESULT Orv::Mute(const QString& session, const QString& clientGuid, bool bMute, QObject* callback)
{
    if (session.isEmpty() || clientGuid.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("mute"),
                              QStringLiteral("&guid=") + UrlEncode(clientGuid) + QStringLiteral("&session=")
                                  + UrlEncode(session) + QStringLiteral("&b=") + Flag(bMute),
                              CmdMute, callback, QVariant(bMute));
}

HRESULT Orv::MuteAll(const QString& session, bool bMute, bool bAlsoModerators, const QStringList& exclude,
                     QObject* callback)
{
    if (session.isEmpty())
        return kInvalidArgument;
    // The excluded identifiers are joined with commas and then encoded as one value, unlike the
    // file commands, which repeat the key for each id. An empty list still sends "&exclude=" with
    // nothing after it.
    return SendAccountCommand(QStringLiteral("muteAll"),
                              QStringLiteral("&session=") + UrlEncode(session) + QStringLiteral("&b=") + Flag(bMute)
                                  + QStringLiteral("&moderators=") + Flag(bAlsoModerators)
                                  + QStringLiteral("&exclude=") + UrlEncode(exclude.join(QLatin1Char(','))),
                              CmdMuteAll, callback, QVariant(bMute));
}

HRESULT Orv::Zap(const QString& clientGuid, QObject* callback)
{
    if (clientGuid.isEmpty())
        return kInvalidArgument;
    // An identifier that starts with "{" is paired with the session id, and any other with the
    // access code. Without a current session the value is empty and the command is still sent.
    const QString session = !m_currentSession ? QString()
        : clientGuid.startsWith(QLatin1Char('{')) ? m_currentSession->CurrentSessionId()
                                                  : m_currentSession->CurrentAccessCode();
    return SendAccountCommand(QStringLiteral("zap"),
                              QStringLiteral("&guid=") + UrlEncode(clientGuid) + QStringLiteral("&session=")
                                  + UrlEncode(session),
                              CmdZap, callback, QVariant(clientGuid));
}

namespace {

// lock, unlock and closeSession address the session the user is in now.
struct CurrentCodes
{
    QString accessCode;
    QString sessionId;
};

// Takes both codes in one step for the three commands below. A null session gives two empty texts,
// and those commands are then sent with empty values.
CurrentCodes ReadCurrent(const ICurrentSession* session)
{
    if (!session)
        return {};
    // The order has to match the member order of CurrentCodes. Both members are strings, so
    // swapping them would compile and silently send the id as the pin.
    return {session->CurrentAccessCode(), session->CurrentSessionId()};
}

} // namespace

// The session is addressed by its id and its access code together. The access code read now is
// also kept as data, so the reply signal names the session that was locked even if the user has
// joined another one in the meantime.
HRESULT Orv::Lock(QObject* callback)
{
    const CurrentCodes now = ReadCurrent(m_currentSession);
    return SendAccountCommand(QStringLiteral("lock"),
                              QStringLiteral("&session=") + UrlEncode(now.sessionId) + QStringLiteral("&pin=")
                                  + UrlEncode(now.accessCode),
                              CmdLock, callback, QVariant(now.accessCode));
}

// Mirrors Lock, with the access code taken when the request is sent.
HRESULT Orv::UnLock(QObject* callback)
{
    const CurrentCodes now = ReadCurrent(m_currentSession);
    return SendAccountCommand(QStringLiteral("unlock"),
                              QStringLiteral("&session=") + UrlEncode(now.sessionId) + QStringLiteral("&pin=")
                                  + UrlEncode(now.accessCode),
                              CmdUnLock, callback, QVariant(now.accessCode));
}

// The user may have left by the time the reply arrives, so the access code for the signal has to
// be captured here.
HRESULT Orv::EndSession(QObject* callback)
{
    const CurrentCodes now = ReadCurrent(m_currentSession);
    return SendAccountCommand(QStringLiteral("closeSession"),
                              QStringLiteral("&session=") + UrlEncode(now.sessionId) + QStringLiteral("&pin=")
                                  + UrlEncode(now.accessCode),
                              CmdEndSession, callback, QVariant(now.accessCode));
}

// HandleCommandReply has no case for joining or leaving a queue and returns false for both, so
// neither gets a signal from there. The data value 0 is only a filler.
HRESULT Orv::JoinQueue(const QString& queue, QObject* callback)
{
    if (queue.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("asterisk.joinQ"), QStringLiteral("&q=") + UrlEncode(queue), CmdJoinQueue,
                              callback, QVariant(0));
}

HRESULT Orv::LeaveQueue(const QString& queue, QObject* callback)
{
    if (queue.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("asterisk.leaveQ"), QStringLiteral("&q=") + UrlEncode(queue),
                              CmdLeaveQueue, callback, QVariant(0));
}

// An empty pin is refused before anything is sent. The callers found come back through
// ParseVoiceParticipants.
HRESULT Orv::GetVoiceParticipants(const QString& pin, QObject* callback)
{
    if (pin.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("asterisk.getParticipants"), QStringLiteral("&pin=") + UrlEncode(pin),
                              CmdVoiceParticipants, callback, QVariant(0));
}

void Orv::ParseVoiceParticipants(const QString& response, CVoiceParticipantList& list)
{
    // PopElement shortens the text it reads from, so the loop works on a copy and the response
    // stays whole. An empty item ends the loop, and callers are appended to whatever the list
    // already holds.
    QString rest = response;
    for (;;) {
        const QString item = PopElement(QStringLiteral("p"), rest);
        if (item.isEmpty())
            break;
        CVoiceParticipant p;
        p.channel = GetElementText(QStringLiteral("c"), item, QString());
        p.callerId = GetElementText(QStringLiteral("i"), item, QString());
        p.callerName = GetElementText(QStringLiteral("n"), item, QString());
        p.muted = GetElementBool(QStringLiteral("m"), item, false);
        // Text that is not a valid identifier gives a null QUuid, which the next check treats like
        // a missing one.
        p.clientGuid = QUuid::fromString(GetElementText(QStringLiteral("g"), item, QString()));
        if (p.clientGuid.isNull()) {
            // A caller who dialled in from the data session is named by its client identifier.
            const QUuid named = QUuid::fromString(p.callerName);
            // A caller name that parses as an identifier moves into clientGuid, and the name
            // becomes the marker "$:". An ordinary name parses to null and is kept. When the reply
            // gave an identifier of its own, the name is not examined at all.
            if (!named.isNull()) {
                p.clientGuid = named;
                p.callerName = QStringLiteral("$:");
            }
        }
        list.append(p);
    }
}

// ---------------------------------------------------------------------------------------------
// Caller lookup, invitations and support requests

HRESULT Orv::Four11Lookup(const QString& number, bool quick, const QVariant& lookupKey, QObject* callback)
{
    if (number.isEmpty())
        return kInvalidArgument;
    // The lookup key is not sent to the service. It is handed back in SignalOrvFour11 so that the
    // caller can match the answer to its question, and it is read there as text, so it should be a
    // value that converts to a string.
    return SendAccountCommand(QStringLiteral("four11.lookup"),
                              QStringLiteral("&number=") + UrlEncode(number) + QStringLiteral("&quick=") + Flag(quick),
                              CmdFour11, callback, lookupKey);
}

HRESULT Orv::SendEmailInvite(const QString& accessCode, const QString& addresses, bool ask, bool conf, bool support,
                             QObject* callback)
{
    // Both an access code and at least some address text are required. The addresses go out as one
    // encoded value and are not split or checked here.
    if (accessCode.isEmpty() || addresses.isEmpty())
        return kInvalidArgument;
    return SendAccountCommand(QStringLiteral("emailInvite"),
                              QStringLiteral("&ac=") + UrlEncode(accessCode) + QStringLiteral("&e=")
                                  + UrlEncode(addresses) + QStringLiteral("&ask=") + Flag(ask)
                                  + QStringLiteral("&conf=") + Flag(conf) + QStringLiteral("&support=") + Flag(support),
                              CmdEmailInvite, callback, QVariant(accessCode));
}

// There is no callback parameter, so the request is sent with a null requester. The subject and
// details are encoded, which lets them contain "&" or line breaks without ending the parameter
// early.
HRESULT Orv::SupportRequest(int type, const QString& eMail, const QString& subject, const QString& details)
{
    return SendAccountCommand(QStringLiteral("supportRequest"),
                              QStringLiteral("&t=%1").arg(type) + QStringLiteral("&e=") + UrlEncode(eMail)
                                  + QStringLiteral("&s=") + UrlEncode(subject) + QStringLiteral("&d=")
                                  + UrlEncode(details),
                              CmdSupportRequest, nullptr, QVariant(0));
}

// Returns a copy, so later changes to the choices do not reach the caller. A QHash keeps no order;
// a caller that shows the options in a fixed order has to sort them by key.
QHash<int, QString> Orv::GetSupportOptions() const
{
    QHash<int, QString> out;
    for (auto it = m_supportChoices.cbegin(); it != m_supportChoices.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Opens a page of the current web server with the user's language and name in the query. The page
// text is inserted without encoding, so it has to be a plain path such as "recordings". The return
// value is 0 whether or not a page opened.
int Orv::OpenServicePage(const QString& page)
{
    // A language function that has been set takes precedence over the system locale.
    const QString language = m_language ? m_language() : QLocale::system().name();
    const QString address = m_webServerUrl.toString() + QLatin1Char('/') + page + QStringLiteral("?kn4=true")
        + QStringLiteral("&locale=") + UrlEncode(language) + QStringLiteral("&eMail=") + UrlEncode(m_account.username);
    // An installed opener replaces the system's handler completely; the two are never both used.
    if (m_pageOpener)
        m_pageOpener(address);
    else
        OpenWithSystem(address);
    return 0;
}

int Orv::OpenMyRecordingsPage()
{
    return OpenServicePage(QStringLiteral("recordings"));
}

int Orv::OpenAccountPage()
{
    return OpenServicePage(QStringLiteral("account"));
}

// ---------------------------------------------------------------------------------------------
// Files on the service

HRESULT Orv::ListAllMyFiles(QObject* callback)
{
    // Sends the same command as ListMyFiles but without filter parameters. Both use
    // CmdListMyFiles, so their replies arrive through the same signal and cannot be told apart
    // there.
    return SendAccountCommand(QStringLiteral("file.list"), QString(), CmdListMyFiles, callback, QVariant());
}

HRESULT Orv::ListMyFiles(int type, int archiveFilter, const QDate& from, const QDate& to, QObject* callback)
{
    // Invalid dates are allowed and are sent as empty values, so the filter parameters are present
    // in every request from here.
    return SendAccountCommand(QStringLiteral("file.list"), FileFilter(type, archiveFilter, from, to), CmdListMyFiles,
                              callback, QVariant());
}

HRESULT Orv::FileVisibleTo(int type, int archiveFilter, const QDate& from, const QDate& to, const QStringList& fileIds,
                           const QStringList& meetingIds, QObject* callback)
{
    // Without files there is nothing to share: S_FALSE comes back, no request goes out and no
    // signal follows. A caller that waits for the signal has to check for this value.
    if (fileIds.isEmpty())
        return S_FALSE;
    QString params = QStringLiteral("&t=%1&a=%2").arg(type).arg(archiveFilter);
    // The start date decides for both dates. If it is invalid, neither parameter is sent, even
    // when the end date is valid; if only the end date is invalid, "&dt=" is sent empty.
    // FileFilter differs in that it sends both every time.
    if (from.isValid()) {
        // Sharing takes the dates in the text form, named in the system's language.
        const QLocale locale = QLocale::system();
        auto text = [&](const QDate& date) {
            return date.isValid() ? locale.toString(date, QStringLiteral("ddd MMM d yyyy")) : QString();
        };
        // This date form contains spaces and may contain letters outside ASCII in the system's
        // language, so it has to be encoded, unlike the ISO form.
        params += QStringLiteral("&df=") + UrlEncode(text(from)) + QStringLiteral("&dt=") + UrlEncode(text(to));
    }
    // Files 3 and 4 with meeting 8 give "&did=3&did=4&mid=8". Without meetings the "&mid=" part is
    // missing altogether.
    params += Repeated("&did=", fileIds) + Repeated("&mid=", meetingIds);
    return SendAccountCommand(QStringLiteral("file.share"), params, CmdFileVisibleTo, callback, QVariant());
}

// The counterpart of FileVisibleTo, but with the dates in ISO form and present even when invalid.
// The two cannot share one parameter builder without changing what is sent.
HRESULT Orv::FileHiddenFrom(int type, int archiveFilter, const QDate& from, const QDate& to, const QStringList& fileIds,
                            const QStringList& meetingIds, QObject* callback)
{
    if (fileIds.isEmpty())
        return S_FALSE;
    return SendAccountCommand(QStringLiteral("file.unshare"),
                              FileFilter(type, archiveFilter, from, to) + Repeated("&did=", fileIds)
                                  + Repeated("&mid=", meetingIds),
                              CmdFileHiddenFrom, callback, QVariant());
}

// One command covers both directions, and the flag says which. The flag is not kept as data, so
// the reply signal does not tell whether files were archived or brought back.
HRESULT Orv::FileArchive(int type, int archiveFilter, const QDate& from, const QDate& to, bool archive,
                         const QStringList& fileIds, QObject* callback)
{
    if (fileIds.isEmpty())
        return S_FALSE;
    return SendAccountCommand(QStringLiteral("file.archive"),
                              FileFilter(type, archiveFilter, from, to) + QStringLiteral("&b=") + Flag(archive)
                                  + Repeated("&did=", fileIds),
                              CmdFileArchive, callback, QVariant());
}

// Returns S_FALSE for an empty list of files before any request is built, so a delete command
// never goes out from here with only the filter to select files.
HRESULT Orv::FileDelete(int type, int archiveFilter, const QDate& from, const QDate& to, const QStringList& fileIds,
                        QObject* callback)
{
    if (fileIds.isEmpty())
        return S_FALSE;
    return SendAccountCommand(QStringLiteral("file.delete"),
                              FileFilter(type, archiveFilter, from, to) + Repeated("&did=", fileIds), CmdFileDelete,
                              callback, QVariant());
}

HRESULT Orv::FileEditInfo(quint64 fileId, const QString& handle, const QString& name, const QString& description,
                          QObject* callback)
{
    // The record holds just the four submitted values, with everything else at its default, such
    // as size 0 and no pins. It comes back in the reply signal, so a receiver should merge these
    // four into its own entry and not replace the entry with the record.
    CArchive record;
    record.id = fileId;
    record.handle = handle;
    record.name = name;
    record.description = description;
    return SendAccountCommand(QStringLiteral("file.edit"),
                              QStringLiteral("&did=%1").arg(fileId) + QStringLiteral("&h=") + UrlEncode(handle)
                                  + QStringLiteral("&n=") + UrlEncode(name) + QStringLiteral("&desc=")
                                  + UrlEncode(description),
                              CmdFileEditInfo, callback, QVariant::fromValue(record));
}

void Orv::ParseArchiveList(const QString& response, CArchiveList& list)
{
    // Only the content of "records" is searched. A response without it gives an empty text, and
    // the list stays as it was.
    QString rest = GetElementRaw(QStringLiteral("records"), response, QString());
    for (;;) {
        const QString item = PopElement(QStringLiteral("record"), rest);
        if (item.isEmpty())
            break;
        CArchive a;
        // The helper reads from the current item and not from the whole response, so a value
        // missing in one record cannot be picked up from the next.
        auto text = [&](const char* name) { return GetElementText(QLatin1String(name), item, QString()); };
        a.id = Unsigned(text("id"));
        a.handle = text("h");
        a.ownerId = Unsigned(text("oid"));
        a.guestId = Unsigned(text("gid"));
        a.ownerName = text("on");
        a.ownerFullName = text("of");
        a.ownerUserName = text("ou");
        a.name = text("n");
        a.fileName = text("fn");
        // The size goes through Signed, so a missing or malformed value shows as 0 bytes.
        a.size = Signed(text("s"));
        a.description = text("desc");
        a.date = text("date");
        // The pins are nested one level deeper and need a loop of their own with its own remaining
        // text. Two entries holding 12 and 34 give the pins 12 and 34 in that order, and an empty
        // entry ends the reading.
        QString codes = GetElementRaw(QStringLiteral("ms"), item, QString());
        for (;;) {
            const QString code = PopElement(QStringLiteral("mac"), codes);
            if (code.isEmpty())
                break;
            a.pins.append(code);
        }
        list.append(a);
    }
}

// ---------------------------------------------------------------------------------------------
// Replies

bool Orv::HandleCommandReply(int cmd, const Screening& screening, const QString& response, QObject* requester,
                             const QVariant& data)
{
    // A failed command still emits its signal, so the requester hears about it. In most cases the
    // flag also decides whether the response is parsed, and the record or list is otherwise left
    // at its starting value.
    const bool ok = screening.success;
    switch (cmd) {
    case CmdAddModerator:
    case CmdRemoveModerator: {
        // The request may succeed while the service still denies the change, so both the flag and
        // the "result" element have to be true. A missing element counts as denied.
        const bool granted = ok && GetElementBool(QStringLiteral("result"), response, false);
        const QString guid = data.toString();
        const bool moderator = cmd == CmdAddModerator;
        Deliver(requester, "SignalOrvModeratorStatus(bool,QString,bool)",
                [&] { Q_EMIT SignalOrvModeratorStatus(granted, guid, moderator); });
        return true;
    }
    // The payload has to be read as the type its sender stored: a bool for the mute commands, text
    // for zap, lock, unlock and closing a session. QVariant converts without complaint, so a
    // change in a sender that is not followed here would go unnoticed.
    case CmdMute:
        Deliver(requester, "SignalOrvMute(bool,bool)", [&] { Q_EMIT SignalOrvMute(ok, data.toBool()); });
        return true;
    case CmdMuteAll:
        Deliver(requester, "SignalOrvMuteAll(bool,bool)", [&] { Q_EMIT SignalOrvMuteAll(ok, data.toBool()); });
        return true;
    case CmdZap:
        Deliver(requester, "SignalOrvZap(bool,QString)", [&] { Q_EMIT SignalOrvZap(ok, data.toString()); });
        return true;
    case CmdLock:
        Deliver(requester, "SignalOrvLock(bool,QString)", [&] { Q_EMIT SignalOrvLock(ok, data.toString()); });
        return true;
    case CmdUnLock:
        Deliver(requester, "SignalOrvUnLock(bool,QString)", [&] { Q_EMIT SignalOrvUnLock(ok, data.toString()); });
        return true;
    case CmdEndSession:
        Deliver(requester, "SignalOrvEndSession(bool,QString)",
                [&] { Q_EMIT SignalOrvEndSession(ok, data.toString()); });
        return true;
    case CmdVoiceParticipants: {
        CVoiceParticipantList list;
        // An empty list means either no callers or a failed request; only the flag in the signal
        // tells which.
        if (ok)
            ParseVoiceParticipants(response, list);
        Deliver(requester, "SignalOrvVoiceParticipants(bool,CVoiceParticipantList)",
                [&] { Q_EMIT SignalOrvVoiceParticipants(ok, list); });
        return true;
    }
    case CmdFour11: {
        CFour11 r;
        if (ok) {
            auto text = [&](const char* name) { return GetElementText(QLatin1String(name), response, QString()); };
            r.id = text("id");
            r.number = text("number");
            r.company = text("company");
            r.fname = text("fname");
            r.lname = text("lname");
            r.cnam = text("cnam");
            r.type = text("type");
            r.city = text("city");
            r.state = text("state");
            r.zip = text("zip");
            r.country = text("country");
            r.show = text("show");
        }
        // The key comes from the request and is delivered on failure too, so the caller can close
        // the matching lookup.
        const QString key = data.toString();
        Deliver(requester, "SignalOrvFour11(bool,QString,CFour11)", [&] { Q_EMIT SignalOrvFour11(ok, key, r); });
        return true;
    }
    case CmdEmailInvite:
        Deliver(requester, "SignalOrvSendEmailInvite(bool)", [&] { Q_EMIT SignalOrvSendEmailInvite(ok); });
        return true;
    case CmdSupportRequest:
        // The support dialog shows this on success and its own text on failure.
        Deliver(requester, "SignalOrvSupportRequest(bool,QString)", [&] {
            Q_EMIT SignalOrvSupportRequest(ok, tr("Thank You.  Your submission was successful."));
        });
        return true;
    // The response is passed on unparsed, and also when the command failed.
    case CmdGet:
        Deliver(requester, "SignalOrvGet(bool,QString)", [&] { Q_EMIT SignalOrvGet(ok, response); });
        return true;
    case CmdFileVisibleTo:
    case CmdFileHiddenFrom:
    case CmdListMyFiles:
    case CmdFileDelete:
    case CmdFileArchive: {
        // The five file commands are answered in the same form, so they share the parsing and
        // differ only in the signal. A file command added to the cases above also needs its own
        // branch below, or the final else reports it as archiving.
        CArchiveList list;
        if (ok)
            ParseArchiveList(response, list);
        if (cmd == CmdFileVisibleTo)
            Deliver(requester, "SignalOrvFileVisibleTo(bool,CArchiveList)",
                    [&] { Q_EMIT SignalOrvFileVisibleTo(ok, list); });
        else if (cmd == CmdFileHiddenFrom)
            Deliver(requester, "SignalOrvFileHiddenFrom(bool,CArchiveList)",
                    [&] { Q_EMIT SignalOrvFileHiddenFrom(ok, list); });
        else if (cmd == CmdListMyFiles)
            Deliver(requester, "SignalOrvListMyFiles(bool,CArchiveList)",
                    [&] { Q_EMIT SignalOrvListMyFiles(ok, list); });
        else if (cmd == CmdFileDelete)
            Deliver(requester, "SignalOrvFileDelete(bool,CArchiveList)", [&] { Q_EMIT SignalOrvFileDelete(ok, list); });
        else
            Deliver(requester, "SignalOrvFileArchive(bool,CArchiveList)",
                    [&] { Q_EMIT SignalOrvFileArchive(ok, list); });
        return true;
    }
    case CmdGetSessions: {
        CPlannedSessionVector list;
        if (ok)
            ParsePlannedSessions(response, list);
        Deliver(requester, "SignalOrvGetSessions(bool,CPlannedSessionVector)",
                [&] { Q_EMIT SignalOrvGetSessions(ok, list); });
        return true;
    }
    case CmdUpdateSession:
    case CmdAddSession:
    case CmdRemoveSession: {
        // Starts from the session stored with the request, so the receiver gets the submitted
        // values back. A payload of another type gives a default record.
        CPlannedSession m = data.metaType() == QMetaType::fromType<CPlannedSession>() ? data.value<CPlannedSession>()
                                                                                       : CPlannedSession();
        // On success both values are replaced by those of the reply, even when it lacks them, so a
        // missing "pin" leaves an empty access code. On failure the submitted values remain.
        if (ok) {
            m.id = Unsigned(GetElementText(QStringLiteral("id"), response, QString()));
            m.accessCode = GetElementText(QStringLiteral("pin"), response, QString());
        }
        if (cmd == CmdUpdateSession)
            Deliver(requester, "SignalOrvUpdateSession(bool,CPlannedSession)",
                    [&] { Q_EMIT SignalOrvUpdateSession(ok, m); });
        else if (cmd == CmdAddSession)
            Deliver(requester, "SignalOrvAddSession(bool,CPlannedSession)", [&] { Q_EMIT SignalOrvAddSession(ok, m); });
        else
            Deliver(requester, "SignalOrvRemoveSession(bool,CPlannedSession)",
                    [&] { Q_EMIT SignalOrvRemoveSession(ok, m); });
        return true;
    }
    case CmdGetVideos:
    case CmdGetRecordings: {
        // Videos and recordings have the same record form and one parser; only the signal differs.
        CRecordedSessionVector list;
        if (ok)
            ParseRecordings(response, list);
        if (cmd == CmdGetVideos)
            Deliver(requester, "SignalOrvGetVideos(bool,CRecordedSessionVector)",
                    [&] { Q_EMIT SignalOrvGetVideos(ok, list); });
        else
            Deliver(requester, "SignalOrvGetRecordings(bool,CRecordedSessionVector)",
                    [&] { Q_EMIT SignalOrvGetRecordings(ok, list); });
        return true;
    }
    case CmdStartRecording:
    case CmdStopRecording:
    case CmdDeleteRecording:
    case CmdUpdateRecording: {
        // All fields except the key are those stored with the request. A reply without a key
        // empties the submitted one.
        CRecordedSession r = data.metaType() == QMetaType::fromType<CRecordedSession>()
            ? data.value<CRecordedSession>()
            : CRecordedSession();
        // The key comes from the reply whatever its outcome.
        r.key = GetElementText(QStringLiteral("key"), response, QString());
        if (cmd == CmdStartRecording)
            Deliver(requester, "SignalOrvStartRecording(bool,CRecordedSession)",
                    [&] { Q_EMIT SignalOrvStartRecording(ok, r); });
        else if (cmd == CmdStopRecording)
            Deliver(requester, "SignalOrvStopRecording(bool,CRecordedSession)",
                    [&] { Q_EMIT SignalOrvStopRecording(ok, r); });
        else if (cmd == CmdDeleteRecording)
            Deliver(requester, "SignalOrvDeleteRecording(bool,CRecordedSession)",
                    [&] { Q_EMIT SignalOrvDeleteRecording(ok, r); });
        else
            Deliver(requester, "SignalOrvUpdateRecording(bool,CRecordedSession)",
                    [&] { Q_EMIT SignalOrvUpdateRecording(ok, r); });
        return true;
    }
    case CmdUpdateRecordingDurations: {
        // Reports back the flag the request was sent with, not something read from the response.
        const bool all = data.toBool();
        Deliver(requester, "SignalOrvUpdateRecordingDurations(bool,bool)",
                [&] { Q_EMIT SignalOrvUpdateRecordingDurations(ok, all); });
        return true;
    }
    case CmdPlayRecordingIntoSession: {
        // The code comes from the request and the key from the response, whether or not the
        // command succeeded.
        const QString code = data.toString();
        const QString key = GetElementText(QStringLiteral("key"), response, QString());
        Deliver(requester, "SignalOrvPlayRecordingIntoSession(bool,QString,QString)",
                [&] { Q_EMIT SignalOrvPlayRecordingIntoSession(ok, code, key); });
        return true;
    }
    case CmdFileEditInfo: {
        // The response is not read: the signal returns the submitted values, on failure as well,
        // so a receiver should take them over only when the flag is true.
        const CArchive record = data.metaType() == QMetaType::fromType<CArchive>() ? data.value<CArchive>() : CArchive();
        Deliver(requester, "SignalOrvFileEditInfo(bool,CArchive)", [&] { Q_EMIT SignalOrvFileEditInfo(ok, record); });
        return true;
    }
    default:
        // False means that the command has no case here, not that it failed; the cases above
        // return true for failed commands too. CmdValidateLogin and CmdSetMyInfo end up here as
        // well, since they have handlers of their own.
        return false;
    }
}
