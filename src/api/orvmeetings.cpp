// Planned sessions (meetings) of the account.

#include "api/orv.h"
#include "api/orvfields.h"

using orvfields::Flag;
using orvfields::Unsigned;

namespace {

// The parameters add and update share, after the id.
QString MeetingParameters(const CPlannedSession& m)
{
    // Each arg() call works on its own short literal before the pieces are joined. Run over the
    // joined string, it could take an escape such as %20 in the encoded text for a place marker.
    // The text fields go through UrlEncode, so an & in a name can't start a new parameter.
    return QStringLiteral("&vtn=%1").arg(m.voiceType) + QStringLiteral("&unmuteSelf=") + Flag(m.unmuteSelf)
        + QStringLiteral("&l=") + Flag(m.guestsSeeParticipants) + QStringLiteral("&pr=") + Flag(m.guestsPrivateChat)
        + QStringLiteral("&pu=") + Flag(m.guestsPublicChat) + QStringLiteral("&s=%1").arg(m.s) + QStringLiteral("&n=")
        + Orv::UrlEncode(m.name) + QStringLiteral("&vp=") + Orv::UrlEncode(m.moderatorPin) + QStringLiteral("&vn=")
        + Orv::UrlEncode(m.dialInNumber) + QStringLiteral("&vg=") + Orv::UrlEncode(m.guestPin)
        + QStringLiteral("&vf=") + Orv::UrlEncode(m.voiceOptions);
}

} // namespace

// Without an Orv instance the three account numbers count as empty. A session with its own dial-in
// service still gets its text, since that comes from the session's fields.
void CPlannedSession::UpdateDialInInfo()
{
    const Orv* orv = Orv::Instance();
    if (!orv) {
        UpdateDialInInfo(QString(), QString(), QString());
        return;
    }
    const CAccountInfo& account = orv->GetAccount();
    UpdateDialInInfo(account.basic, account.toll, account.tollfree);
}

// Rebuilds the dial-in fields from the bits of voiceType. Basic wins over the own service, and
// both win over toll and toll-free, which can be combined. guestCodeText isn't cleared here: the
// toll branch doesn't set it, so an earlier value stays.
void CPlannedSession::UpdateDialInInfo(const QString& basic, const QString& toll, const QString& tollfree)
{
    dialInText.clear();
    dialInAvailable = false;
    voip = (voiceType & VoiceVoip) != 0;
    moderatorCodeText.clear();
    moderatorPinText.clear();
    if (voiceType & VoiceBasic) {
        voip = false;
        dialInText = basic;
        // An access code of 123456 gives 123456#, for moderator and guests alike.
        moderatorCodeText = QStringLiteral("%1#").arg(accessCode);
        guestCodeText = moderatorCodeText;
    } else if (voiceType & VoiceOwnService) {
        voip = false;
        dialInText = dialInNumber;
        moderatorCodeText = moderatorPin;
        guestCodeText = guestPin;
    } else {
        auto add = [&](const QString& number) {
            // If toll and toll-free hold the same number, it is shown once. The test looks for a
            // substring, so a number contained in the text so far is left out too.
            if (number.isEmpty() || dialInText.contains(number))
                return;
            if (!dialInText.isEmpty())
                dialInText += QStringLiteral(" or ");
            dialInText += number;
        };
        if (voiceType & VoiceToll)
            add(toll);
        if (voiceType & VoiceTollFree)
            add(tollfree);
    }
    dialInAvailable = !dialInText.isEmpty();
}

HRESULT Orv::GetSessions(QObject* callback)
{
    return SendAccountCommand(QStringLiteral("getMeetings"), QString(), CmdGetSessions, callback, QVariant(0));
}

// The id goes in front of the shared parameters. The variant holds a copy of the session, so the
// caller's object may change after the call.
HRESULT Orv::UpdateSession(const CPlannedSession& session, QObject* callback)
{
    return SendAccountCommand(QStringLiteral("updateMeeting"),
                              QStringLiteral("&i=%1").arg(session.id) + MeetingParameters(session), CmdUpdateSession,
                              callback, QVariant::fromValue(session));
}

// The id isn't part of this request, whatever the session holds there.
HRESULT Orv::AddSession(const CPlannedSession& session, QObject* callback)
{
    return SendAccountCommand(QStringLiteral("addMeeting"), MeetingParameters(session), CmdAddSession, callback,
                              QVariant::fromValue(session));
}

HRESULT Orv::RemoveSession(const CPlannedSession& session, QObject* callback)
{
    return SendAccountCommand(QStringLiteral("removeMeeting"), QStringLiteral("&i=%1").arg(session.id),
                              CmdRemoveSession, callback, QVariant::fromValue(session));
}

// Appends to the list without clearing it, so a caller who wants only this reply's sessions must
// pass an empty one.
void Orv::ParsePlannedSessions(const QString& response, CPlannedSessionVector& list)
{
    QString rest = response;
    for (;;) {
        const QString item = PopElement(QStringLiteral("r"), rest);
        // The loop's only way out: a blank element ends the parse, even if others follow it.
        if (item.trimmed().isEmpty())
            break;
        CPlannedSession m;
        auto text = [&](const char* name) { return GetElementText(QLatin1String(name), item, QString()); };
        auto flag = [&](const char* name) { return GetElementBool(QLatin1String(name), item, false); };
        auto number = [&](const char* name) { return GetElementInt(QLatin1String(name), item, 0); };
        m.pn = flag("pn");
        m.guestsSeeParticipants = flag("l");
        m.guestsPrivateChat = flag("pr");
        m.guestsPublicChat = flag("pu");
        m.unmuteSelf = flag("unmuteSelf");
        m.o = flag("o");
        m.ce = flag("ce");
        m.cd = flag("cd");
        m.s = number("s");
        m.voip = flag("v");
        m.voiceType = number("vtn");
        m.vi = number("vi");
        // Goes through Unsigned to keep 64 bits: 5000000000 survives, while 12x becomes 0.
        m.id = Unsigned(text("i"));
        m.name = text("n");
        m.accessCode = text("p");
        m.d = text("d");
        m.voiceOptions = text("vf");
        m.moderatorPin = text("vp");
        m.dialInNumber = text("vn");
        m.guestPin = text("vg");
        m.dialInText = text("cvn");
        m.guestCodeText = text("cvg");
        // Must come after the fields above, as it reads voiceType, the access code, the pins and
        // the dial-in number. It replaces the voip and dialInText just read; the guest code from
        // cvg stays unless the basic or own-service bit is set.
        m.UpdateDialInInfo();
        list.append(m);
    }
}
