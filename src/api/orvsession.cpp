// Session lookup by access code.

#include "api/orv.h"

#include "api/orvsetup.h"
#include "foundation/log.h"

#include <QUuid>

HRESULT Orv::GetSessionGuid(const QString& pin, const QString& otp, QObject* callback)
{
    // An empty code is refused before a request is built, so the callback hears nothing and the
    // caller must look at the result.
    if (pin.isEmpty()) {
        LogMessage(QStringLiteral("Orv: Empty Pin in GetSessionGuid"), LogMinimum);
        return static_cast<HRESULT>(0x80070057u);
    }
    // One leading "!" is left out of the request: "!12345" is sent as pin=12345. The untouched
    // text travels as the request's data, and HandleSessionGuid returns it as requestedPin.
    QString code = pin;
    if (code.startsWith(QLatin1Char('!')))
        code.remove(0, 1);
    QString params = QStringLiteral("&pin=") + UrlEncode(code);
    if (!m_account.username.isEmpty())
        params += QStringLiteral("&fn=") + UrlEncode(m_account.username);
    if (!m_account.eMail.isEmpty())
        params += QStringLiteral("&e=") + UrlEncode(m_account.eMail);
    if (!otp.isEmpty())
        params += QStringLiteral("&otp=") + UrlEncode(otp);
    QString path;
    const HRESULT built = BuildAccountRequest(path, QStringLiteral("getSessionGuidFromPin"), params);
    if (FAILED(built))
        return built;
    return SendCommand(path, CmdSessionGuid, callback, QVariant(pin));
}

// Translates a service code into the session client's numbering. A code without a case, such as
// 412, becomes 900, which HandleSessionGuid takes as the sign of an unknown answer.
int Orv::ToSessionResponse(EOrvRsp eResponse)
{
    switch (int(eResponse)) {
    case 0: return 0;
    case -1: return 700;
    case -2: return 809;
    case 100: return 701;
    case 101: return 702;
    case 102: return 703;
    case 103: return 704;
    case 403: return 705;
    case 410: return 706;
    case 411: return 707;
    case 413: return 709;
    case 414: return 802;
    case 415: return 711;
    case 416: return 712;
    case 417: return 713;
    default: return 900;
    }
}

void Orv::HandleSessionGuid(const Screening& screening, int returnCode, const QString& response, QObject* requester,
                            const QVariant& data)
{
    // `s` is the member itself, emptied before the outcome is looked at, so that nothing of the
    // previous session survives a failed lookup.
    CActiveSession& s = m_activeSession;
    s = CActiveSession();
    const QString requested = data.toString();
    s.requestedPin = requested;
    if (screening.errorCode == 0) {
        // Missing elements read as empty, false or 0. A successful reply without "s" therefore
        // leaves 0 there, not the 2 a new record starts with.
        auto text = [&](const char16_t* name) { return api::ElementText(name, response, QString()); };
        auto flag = [&](const char16_t* name) { return api::ElementBool(name, response, false); };
        auto number = [&](const char16_t* name) { return api::ElementInt(name, response, 0); };
        s.pin = text(u"pin");
        s.voippin = text(u"voippin");
        s.title = text(u"title");
        s.cid = flag(u"cid");
        s.ar = flag(u"ar");
        s.rec = flag(u"rec");
        s.app = text(u"app");
        s.voipip = text(u"voipip");
        s.ipdns = text(u"ipdns");
        s.natip = text(u"natip");
        s.ip = text(u"ip");
        s.ip2 = text(u"ip2");
        s.port = number(u"port");
        s.guid = text(u"guid");
        s.l = flag(u"l");
        s.pr = flag(u"pr");
        s.pu = flag(u"pu");
        s.fm = flag(u"fm");
        s.s = number(u"s");
        s.userType = number(u"userType");
        s.host = flag(u"host");
        s.mod = flag(u"mod");
        s.clientGuid = text(u"clientGuid");
        s.alias = text(u"alias");
        s.cvn = text(u"cvn");
        s.cvn2 = text(u"cvn2");
        s.cvg = text(u"cvg");
        s.vp = text(u"vp");
        s.vf = text(u"vf");
        s.v = flag(u"v");
        s.moj = flag(u"moj");
        s.unmuteSelf = flag(u"unmuteSelf");
        s.vt = number(u"vt");
        s.adv = flag(u"adv");
        // A text that is no GUID, or the null GUID, is replaced by a fresh random one in braces,
        // so a found session has a usable client GUID.
        if (QUuid::fromString(s.clientGuid).isNull())
            s.clientGuid = QUuid::createUuid().toString(QUuid::WithBraces);
        s.spareFlag = false;
        // Comes from the user's own preference, not from the reply.
        s.encryption = OrvSetup::IsEncryptionEnabled();
        // Same element as userType above; the two members hold the same number.
        s.accountType = number(u"userType");
    } else if (returnCode == -1 || screening.errorCode == OrvRspVoiceOnly) {
        // The access code stands in for the session when the connection never came up (or
        // failed) and for a voice-only session.
        s.pin = requested.startsWith(QLatin1Char('!')) ? requested.mid(1) : requested;
    }
    QString reason = screening.errorText;
    // A refused certificate is no time-out, and neither is a proxy's refusal: the user is told
    // which certificate, or which proxy, and why.
    const EOrvRsp code = screening.certificateRefused ? OrvRspCertificateRefused
        : screening.proxyRefused                      ? OrvRspProxyRefused
                                                      : EOrvRsp(screening.errorCode);
    // A text from the service wins. Code 412 without one gives "Unknown Server Response (412).
    // Please try again."
    if (ToSessionResponse(code) == 900 && reason.isEmpty())
        reason = tr("Unknown Server Response (%1).  Please try again.").arg(screening.errorCode);
    // Sent for failures too; the record then holds little more than requestedPin, plus the pin in
    // the cases above.
    Deliver(requester, "SignalOrvSessionGuid(Orv::EOrvRsp,QString,CActiveSession)",
            [&] { Q_EMIT SignalOrvSessionGuid(code, reason, m_activeSession); });
}
