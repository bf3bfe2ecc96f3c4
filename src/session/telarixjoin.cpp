// TelarixClient: from an access code to a running session (lookup, voice leg, data connection),
// hang-up and the call-state reset.

#include "session/telarixclient.h"

#include "foundation/zbstateengine.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/pref.h"
#include "foundation/proxyrefusal.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

#include <QUrl>

namespace {
// Stands for the client id of the test data session ("custom_dataGuid").
const QString kTestClientId = QStringLiteral("{22000000-0000-0000-0000-000000000002}");
// Completed with a single character: "5" gives an id that ends in 0005. ConnectDataSession
// therefore uses it only when the setting is exactly one character long.
const QString kTestSessionPattern = QStringLiteral("{00000000-0000-0000-0000-00000000000%1}");
// Access codes of 31 characters or more are refused; a scheme prefix must end before index 15.
constexpr int kMaxAccessCode = 30;
constexpr int kMaxPrefixColon = 15;
// A failure that the callee has already reported: the caller must not report it again.
constexpr HRESULT E_REPORTED = static_cast<HRESULT>(0x80004004u);

void Log(const QString& line)
{
    LogMessage(line, LogMinimum);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The lookup object

session::SessionLookup::SessionLookup(TelarixClient* client, quint64 token)
    : QObject(client), m_client(client), m_token(token)
{
}

// Each lookup object carries the token it was made with, so its reply can be matched to the call
// it belongs to.
void session::SessionLookup::SlotOrvSessionGuid(Orv::EOrvRsp eResponse, QString strReason,
                                                CActiveSession rActiveSession)
{
    m_client->HandleLookupReply(m_token, eResponse, strReason, rActiveSession);
}

// Lets a reply through only if a lookup is pending and the token is that of the latest one. If
// call 1 timed out and call 2 is waiting, a reply with token 1 is dropped and cannot start the
// wrong session.
void TelarixClient::HandleLookupReply(quint64 token, Orv::EOrvRsp eResponse, const QString& strReason,
                                      const CActiveSession& rActiveSession)
{
    if (!m_lookupPending || !m_lookup || token != m_lookupToken) {
        Log(QStringLiteral("Orv: Ignoring Late Session Details"));
        return;
    }
    // Deleted later because this runs inside a slot of that very object.
    m_lookup->deleteLater();
    m_lookup = nullptr;
    SlotOrvSessionGuid(eResponse, strReason, rActiveSession);
}

// Clearing m_lookupPending is what makes HandleLookupReply ignore a reply that is still on its
// way. May be called when no lookup is running.
void TelarixClient::CancelLookup()
{
    m_lookupPending = false;
    m_callTimer->stop();
    if (m_lookup) {
        m_lookup->deleteLater();
        m_lookup = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Access codes

HRESULT TelarixClient::ParseAccessCode(const QString& input, QString& number, QString& fullNumber, bool numericOnly)
{
    if (input.size() > kMaxAccessCode)
        return E_FAIL;
    // Set before the parsing, so after a later E_FAIL both outputs hold the raw input and not a
    // parsed code.
    number = input;
    fullNumber = input;
    // A leading backtick means "take the rest as it is": "`abc" gives the number "abc", with no
    // digit rules applied. fullNumber keeps the mark, by which StartVoiceOnlyCall recognises such
    // a code again.
    if (input.startsWith(QChar(0x60))) {
        number = input.mid(1);
        return S_OK;
    }
    QString s = input;
    // The mark is set aside so that the prefix and digits can be read, and is put back in front at
    // the end. SlotOrvSessionGuid looks for it when choosing the voice server.
    const bool bang = s.startsWith(QLatin1Char('!'));
    if (bang)
        s.remove(0, 1);
    s = s.trimmed();

    QString prefix;
    const int colon = s.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // A colon at index 14 is still accepted, one at 15 is not. The prefix "telarix:" is
        // dropped; any other is kept, but only in fullNumber. A second colon is refused.
        if (colon >= kMaxPrefixColon)
            return E_FAIL;
        prefix = s.left(colon + 1);
        s = s.mid(colon + 1);
        if (prefix.compare(QLatin1String("telarix:"), Qt::CaseInsensitive) == 0)
            prefix.clear();
        if (s.contains(QLatin1Char(':')))
            return E_FAIL;
    }

    const int semicolon = s.indexOf(QLatin1Char(';'));
    if (semicolon >= 0) {
        // The part after the semicolon goes into a member and not into the outputs.
        // "telarix:5551234567;9999" gives the number "15551234567" and leaves "9999" in
        // m_pendingOtp for SlotCallNow.
        m_pendingOtp = s.mid(semicolon + 1);
        s = s.left(semicolon);
    }

    const bool plus = s.startsWith(QLatin1Char('+'));
    QString digits;
    for (const QChar c : std::as_const(s))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // Counted before the "1" is added, so the limits below apply to what was typed. Ten digits
    // with no plus sign get the leading 1; "+5551234567" stays as it is.
    const int count = digits.size();
    if (count == 10 && !plus)
        digits.prepend(QLatin1Char('1'));
    // With 4 to 15 digits, only the digits remain: "abc1234" becomes "1234". With fewer or more,
    // the text itself is kept, so "room12" stays "room12", unless numericOnly is set, which leaves
    // it empty.
    if (count < 4 || count > 15)
        digits.clear();
    if (numericOnly || !digits.isEmpty())
        s = (plus ? QStringLiteral("+") : QString()) + digits;

    if (bang) {
        number = QLatin1Char('!') + s;
        fullNumber = QLatin1Char('!') + prefix + s;
    } else {
        number = s;
        fullNumber = prefix + s;
    }
    return S_OK;
}

int TelarixClient::SetPinAndVoice(const QString& code, bool voice)
{
    m_accessCode = code;
    m_prefVoice = voice;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Placing a call

HRESULT TelarixClient::SlotCallNow(QString strAccessCode, bool useAudioIfPossible)
{
    // Tested before anything of the present state is touched, so a refused call resets nothing.
    if (m_updateRequired && m_updateRequired()) {
        Q_EMIT SEventConnectionFailed(Kn4UpdateRequired, QString());
        return E_FAIL;
    }
    if (strAccessCode.isEmpty())
        return E_FAIL;
    if (m_lookupPending || m_dataConnecting) {
        // A peer's session link comes here too: one box at a time.
        OpenNetworkBox(QStringLiteral("call-in-progress"), QMessageBox::Critical, tr("Call Already In Progress"),
                       MainWindowWidget());
        return E_FAIL;
    }
    // ParseAccessCode may already have stored the password for this very call, and ResetCallState
    // clears it, so it is carried across the reset.
    const QString otp = m_pendingOtp;
    ResetCallState();
    m_pendingOtp = otp;
    m_accessCode = strAccessCode;
    if (m_stateEngine)
        m_stateEngine->SetSessionAccessCode(strAccessCode);
    m_useAudio = useAudioIfPossible;
    // Set before the request goes out, because HandleLookupReply drops replies while no lookup is
    // pending. The timer started next bounds the wait.
    m_lookupPending = true;
    m_callTimer->start();

    // The new number makes replies to earlier lookups recognisable as late.
    m_lookup = new session::SessionLookup(this, ++m_lookupToken);
    if (!m_orv)
        return E_FAIL;
    return m_orv->GetSessionGuid(strAccessCode, m_pendingOtp, m_lookup);
}

HRESULT TelarixClient::SlotCallTimedOut()
{
    // The lookup ends here: a reply after the user was told of the time-out must not start the
    // session behind the user's back.
    CancelLookup();
    Q_EMIT SEventConnectionFailed(Kn4CallTimeout, QString());
    return 0;
}

HRESULT TelarixClient::SlotOrvSessionGuid(Orv::EOrvRsp eResponse, QString strReason, CActiveSession rActiveSession)
{
    const EKn4Result mapped = EKn4Result(Orv::ToSessionResponse(eResponse));
    m_activeSession = rActiveSession;
    m_sessionGuid = m_activeSession.guid;

    Log(QStringLiteral("++++++++++"));
    const QString details = QStringLiteral("\"%1\" (%2)").arg(m_activeSession.title, m_activeSession.pin);
    if (eResponse == 0)
        Log(QStringLiteral("Orv: Session Details: %1").arg(details));
    else
        Log(QStringLiteral("Orv: Session Details: %1 [Error: %2]").arg(details).arg(int(eResponse)));

    // The lookup is over whatever the answer was; from here on, a second call is held off by
    // m_dataConnecting instead.
    m_lookupPending = false;
    m_voiceServer = m_activeSession.voipip;
    // A requested code that begins with "!" uses the test voice server, if one is set. Otherwise
    // the session's own server stays.
    if (m_activeSession.requestedPin.startsWith(QLatin1Char('!'))) {
        const QString test = SettingsGetText(QStringLiteral("custom_voipTestServerAddress"), QString(), false);
        if (!test.isEmpty())
            m_voiceServer = test;
    }

    HRESULT r = 0;
    // Response 0 starts the session and 100 places a plain voice call. Everything else ends the
    // attempt and is reported as a failed connection.
    switch (int(eResponse)) {
    case 0:
        r = StartSession();
        if (SUCCEEDED(r) && m_stateEngine) {
            m_stateEngine->SetSessionTitle(m_activeSession.title);
            m_stateEngine->SetSessionDialInNumbers(m_activeSession.cvn, m_activeSession.cvn2);
        }
        break;
    case 100:
        if (m_stateEngine)
            m_stateEngine->ClearSessionAccessCode();
        r = StartVoiceOnlyCall();
        if (SUCCEEDED(r)) {
            if (m_stateEngine)
                m_stateEngine->SetSessionTitle(tr("Voice Call"));
            SetViewerTitle(tr("Voice Call"));
        }
        break;
    default:
        if (int(eResponse) == 411) {
            // The one-time password itself stays out of the log, which goes to support.
            Log(QStringLiteral("Orv: Invalid OTP for Session '%1'").arg(m_activeSession.pin));
        }
        if (m_stateEngine)
            m_stateEngine->ClearSessionAccessCode();
        Q_EMIT SEventConnectionFailed(mapped, strReason);
        // The failure has been reported by the signal, so the caller gets 0.
        r = 0;
        break;
    }
    // The password is meant for one lookup; it is dropped here whether or not the call was
    // started.
    m_pendingOtp.clear();
    return r;
}

// Copies the reply into the client's own fields, settles alias and role, then starts voice, data
// or both. The fields are filled first because the later steps and EmitActiveSession read them.
HRESULT TelarixClient::StartSession()
{
    CActiveSession& s = m_activeSession;
    // A session not marked for voice still gets it when the user wants audio and there is a
    // dial-in number. This must precede the copy to m_prefVoice below.
    if (m_useAudio && !s.v && (!s.cvn.isEmpty() || !s.cvn2.isEmpty()))
        s.v = true;

    m_hasData = true;
    m_pointToPoint = s.cid;
    m_playback = s.rec;
    m_accountType = s.userType;
    m_isHost = s.host;
    m_isModerator = s.mod;
    m_prefVoice = s.v;
    m_guestParticipantList = s.l;
    m_guestPrivateChat = s.pr;
    m_guestPublicChat = s.pu;
    // The slower of the two counts: neither the user's network setting nor the session's limit is
    // exceeded.
    m_speed = qMin(Setup().GetNetworkSpeed(), ESpeed(s.s));

    const QString aliasKey = QStringLiteral("pref_acctAlias");
    // An alias in the reply is stored as the new preference. With none in the reply, a stored one
    // is used for this session, and only if that is missing too is the default stored.
    if (!s.alias.isEmpty()) {
        Pref::SetValue(aliasKey, s.alias, true, -1, false);
    } else if (Pref::GetText(aliasKey, true).isEmpty()) {
        Pref::SetValue(aliasKey, DefaultAlias(), true, -1, false);
    } else {
        s.alias = Pref::GetText(aliasKey, true);
    }

    if (!s.clientGuid.isEmpty()) {
        if (m_ownClientGuid != kTestClientId)
            m_ownClientGuid = session::NormalizeGuidText(s.clientGuid);
        // The own client id is set just above, so this call takes the own branch of
        // SlotOrvModeratorStatus. A host therefore ends up as moderator even if the reply did not
        // mark it as one.
        if (m_isHost || m_isModerator)
            SlotOrvModeratorStatus(true, m_ownClientGuid, true);
    }

    HRESULT r;
    // A point-to-point call with audio begins with voice alone, so the call timer stops here. A
    // conference dials first and then connects the data. Without voice, only the data connection
    // is made.
    if (m_useAudio && s.v) {
        if (s.cid) {
            m_callTimer->stop();
            r = StartPointToPointVoice();
        } else {
            r = StartConferenceVoice(Setup().GetNetworkSpeed());
            if (SUCCEEDED(r))
                r = ConnectDataSession();
        }
    } else {
        r = ConnectDataSession();
    }
    // E_REPORTED means that ConnectDataSession has already sent its own, more exact message; a
    // second signal would tell the user twice.
    if (FAILED(r) && r != E_REPORTED)
        Q_EMIT SEventConnectionFailed(Kn4DataCallError, QString());
    return r;
}

HRESULT TelarixClient::StartPointToPointVoice()
{
    Log(QStringLiteral("VoIP: Point-To-Point Call to '%1'").arg(m_activeSession.pin));
    m_dataConnecting = false;
    m_voiceStarted = true;
    if (m_phone)
        m_phone->Dial(m_ownCallGuid, m_activeSession.voippin, m_voiceServer, m_speed, false);
    EmitActiveSession();
    return 0;
}

// For a conference the phone dials with the client id from the reply. StartPointToPointVoice uses
// the own call id instead.
HRESULT TelarixClient::StartConferenceVoice(ESpeed speed)
{
    const CActiveSession& s = m_activeSession;
    if (!s.v)
        return E_FAIL;
    Log(QStringLiteral("VoIP: Conference/MEETME Call to '%1'").arg(s.voippin));
    m_pointToPoint = false;
    m_speed = qMin(speed, ESpeed(s.s));
    m_voiceStarted = true;
    if (m_stateEngine)
        m_stateEngine->SetConnecting(0, true);
    if (m_phone)
        m_phone->Dial(s.clientGuid, s.voippin, m_voiceServer, m_speed, s.moj && !s.host);
    EmitActiveSession();
    return 0;
}

HRESULT TelarixClient::ConnectDataSession()
{
    const CActiveSession& s = m_activeSession;
    Log((s.cid ? QStringLiteral("Data: Point-To-Point Call to '%1'") : QStringLiteral("Data: Conference Call to '%1'"))
            .arg(s.pin));
    if (!m_library)
        return E_FAIL;

    // A refusal some earlier call's connection noted is not this call's.
    (void)TakeProxyRefusal();
    // The address comes from the session unless a custom one is set, which wins over both forms.
    QString host = m_useIpAddress ? s.ip : s.ipdns;
    const QString customHost = SettingsGetText(QStringLiteral("custom_dataIp"), QString(), false);
    if (!customHost.isEmpty()) {
        host = customHost;
        Log(QStringLiteral("Data: Using Custom Data Server: %1").arg(host));
    }
    if (host.isEmpty()) {
        const QString reason = QStringLiteral("Data: Error: No Data Server Specified!");
        Q_EMIT SEventConnectionFailed(Kn4DataServerError, reason);
        Log(reason);
        return E_REPORTED;
    }

    const QString customGuid = SettingsGetText(QStringLiteral("custom_dataGuid"), QString(), false);
    // With a test session both ids are replaced, the session's and the client's. Otherwise a new
    // client id is made only when the reply brought none, since the library needs one to connect.
    if (customGuid.size() == 1) {
        m_sessionGuid = kTestSessionPattern.arg(customGuid);
        m_ownClientGuid = kTestClientId;
        Log(QStringLiteral("Data: Using Custom Data Session: %1").arg(m_sessionGuid));
    } else if (m_ownClientGuid.isEmpty()) {
        m_ownClientGuid = session::CallGuidText(QUuid::createUuid());
    }

    // Everything the library needs is set before Connect is called.
    m_library->SetServer(host);
    m_library->SetPort(zbuint16(s.port));
    m_library->SetUseSsl(s.encryption);
    m_library->SetUserName(s.alias);
    m_library->SetApplicationName(QStringLiteral("KN4"));
    m_library->SetClientGuid(session::GuidFromText(m_ownClientGuid));
    m_library->SetSessionGuid(session::GuidFromText(m_sessionGuid));
    m_library->SetScaled(Pref::GetBool(QStringLiteral("pref_scale"), false));
    m_library->SetPlaybackMode(s.rec);

    Log(QStringLiteral("Data: Connecting to Data Server '%1:%2' Session:%3").arg(host).arg(s.port).arg(m_sessionGuid));
    // Set before Connect, so that SlotCallNow already refuses a second call while this one is
    // being set up. QEventConnected and QEventConnectionFailed clear it.
    m_dataConnecting = true;
    if (m_stateEngine)
        m_stateEngine->SetConnecting(1, true);
    const HRESULT r = m_library->Connect();
    if (SUCCEEDED(r)) {
        m_hasData = true;
        SetViewerTitle(tr("Presenter View: %1").arg(s.title));
        EmitActiveSession();
    }
    return r;
}

// Places a call with no data session. The state left from the lookup is replaced by that of a
// point-to-point call with this client as host, and no ids remain.
HRESULT TelarixClient::StartVoiceOnlyCall()
{
    m_dataConnecting = false;
    m_hasData = false;
    m_callTimer->stop();
    if (!m_useAudio) {
        Q_EMIT SEventConnectionFailed(Kn4DataCallError, QString());
        return E_FAIL;
    }

    m_prefVoice = true;
    m_hasData = false;
    m_guestParticipantList = m_guestPrivateChat = m_guestPublicChat = true;
    m_speed = Setup().GetNetworkSpeed();
    m_pointToPoint = true;
    m_playback = false;
    m_useAudio = true;
    m_isHost = true;
    m_isModerator = false;
    m_accountType = 0;
    m_accessCode = m_activeSession.pin;
    m_voiceServer.clear();
    m_pendingOtp.clear();
    m_ownCallGuid.clear();
    m_ownClientGuid.clear();
    m_sessionGuid.clear();
    ClearPresentationState();

    // Copied because m_activeSession is replaced below. Of the lookup's reply only the pin, the
    // requested code and the encryption setting live on.
    const QString requested = m_activeSession.requestedPin;
    CActiveSession s;
    s.pin = m_activeSession.pin;
    s.requestedPin = requested;
    s.voippin = m_accessCode;
    s.port = 0;
    s.cid = true;
    s.rec = false;
    s.l = s.pr = s.pu = true;
    s.s = m_speed;
    s.host = true;
    s.mod = false;
    s.v = true;
    s.moj = false;
    s.userType = 0;
    s.encryption = m_activeSession.encryption;
    m_activeSession = s;

    // After a backtick the rest is dialled as it is. Otherwise a code shorter than 8 characters
    // that contains a digit is refused: "1234" fails, while "bob" and "15551234567" are dialled.
    // During an incoming call the refusal is not signalled.
    if (requested.startsWith(QChar(0x60))) {
        m_activeSession.voippin = requested.mid(1);
    } else if (requested.size() < 8 && std::any_of(requested.cbegin(), requested.cend(), [](QChar c) {
                   return c >= QLatin1Char('0') && c <= QLatin1Char('9');
               })) {
        if (!(m_phone && m_phone->IsIncomingCall()))
            Q_EMIT SEventConnectionFailed(Kn4InvalidAccessCode, QString());
        return E_FAIL;
    }

    const HRESULT r = StartPointToPointVoice();
    if (FAILED(r))
        Q_EMIT SEventConnectionFailed(Kn4DataCallError, QString());
    return r;
}

// Adds voice to a running conference. Refused when voice is not wanted, a call is already up, or
// the session is point-to-point.
HRESULT TelarixClient::SlotAddVoiceToDataCall()
{
    if (!m_prefVoice || (m_phone && m_phone->IsCallConnected(-1)) || m_pointToPoint)
        return E_FAIL;
    // Host and moderator dial with another prefix than the rest: with access code 1234, a host
    // dials 8891234 and a guest 8881234.
    const QString number =
        (m_isHost || m_isModerator ? QStringLiteral("889") : QStringLiteral("888")) + m_accessCode;
    if (m_phone)
        m_phone->Dial(m_ownClientGuid, number, m_voiceServer, m_speed, m_activeSession.moj && !m_activeSession.host);
    if (m_roster) {
        if (CParticipant* own = m_roster->OwnParticipant())
            m_roster->SetParticipantFlag(own, 0, true);
    }
    return 0;
}

// Returns 1 when the text is not taken as a session link and 0 when a call was attempted for it.
HRESULT TelarixClient::SlotCheckForSessionInformation(QString strText)
{
    if (!strText.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !strText.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return 1;
    const int equals = strText.lastIndexOf(QLatin1Char('='));
    // The "=" found must be the last character of "/join?p=", which is 8 long, so the match begins
    // 7 places before it. The test for less than 7 keeps that start from being negative.
    if (equals < 7 || strText.mid(equals - 7, 8) != QLatin1String("/join?p="))
        return 1;
    if (m_connected || m_dataConnecting)
        return 1;
    const QString code = strText.mid(equals + 1);
    if (code.isEmpty())
        return 1;
    // The text comes from the voice peer: only a link to our own web service, during a
    // point-to-point voice call that is up, may start a data session.
    const QString serviceHost = Setup().GetWebServerUrl().host();
    const QString linkHost = QUrl(strText).host();
    if (serviceHost.isEmpty() || linkHost.compare(serviceHost, Qt::CaseInsensitive) != 0) {
        Log(QStringLiteral("Data: Ignoring Session Link to Another Host: %1").arg(linkHost));
        return 1;
    }
    if (!m_pointToPoint || !m_phone || !m_phone->IsCallConnected(-1)) {
        Log(QStringLiteral("Data: Ignoring Session Link without a Point-To-Point Voice Call"));
        return 1;
    }
    Log(QStringLiteral("Data: Adding Data to Point-To-Point Voice Session: %1").arg(code));
    // Audio is off because the voice call is already up; StartSession then goes straight to the
    // data connection.
    SlotCallNow(code, false);
    return 0;
}

// An empty code stands for the current call's code. Code 1234 with support and without member
// gives "/join?p=1234&support&guest" after the server address.
QString TelarixClient::BuildJoinUrl(bool member, bool support, bool, const QString& code)
{
    const QString pin = code.isEmpty() ? m_accessCode : code;
    if (pin.isEmpty())
        return QString();
    const QUrl url = Setup().GetWebServerUrl();
    QUrl::FormattingOptions options = QUrl::StripTrailingSlash;
    // A port is removed only when 80 is written out in the address; without one, port() gives -1
    // and nothing needs removing.
    if (url.port() == 80)
        options |= QUrl::RemovePort;
    QString link = QStringLiteral("%1/join?p=%2").arg(url.toString(options), pin);
    if (support)
        link += QStringLiteral("&support");
    if (!member)
        link += QStringLiteral("&guest");
    Log(QStringLiteral("Data: Data Url: '%1'").arg(link));
    return link;
}

// The presentation is ended first, while the library is still in the session. The ids and the
// other call data stay until ResetCallState, which QEventDisconnected calls.
HRESULT TelarixClient::SlotHangUp()
{
    EndPresenting();
    ClearPresentationState();
    m_isModerator = false;
    m_isHost = false;
    m_accountType = 0;
    m_connected = false;
    m_encrypted = false;
    // A lookup still under way belongs to the call the user just ended.
    CancelLookup();
    if (!m_library)
        return E_FAIL;
    return m_library->HangUp();
}

// Clears the local state only. Nothing is sent to the library and no signal is emitted, so whoever
// needs listeners informed calls EmitPresentationInformation afterwards, as QEventDisconnected
// does.
void TelarixClient::ClearPresentationState()
{
    m_presenterCall.clear();
    m_controllerCall.clear();
    EndDesktopControl();
    m_hasPresenter = false;
    m_iAmPresenter = false;
    m_iAmPresenting = false;
    m_iAmPresentingDesktop = false;
    m_someoneHasControl = false;
    m_iHaveControl = false;
}

// Brings the call's data back to its defaults, before a new call as well as after a failed or
// ended one. Anything meant for the next call must be saved beforehand, as SlotCallNow does with
// the password.
int TelarixClient::ResetCallState()
{
    CancelLookup();
    m_accessCode.clear();
    m_pendingOtp.clear();
    m_voiceServer.clear();
    m_ownCallGuid.clear();
    m_ownClientGuid.clear();
    m_sessionGuid.clear();
    // Published right after clearing, so that roles conferred in this call do not carry over into
    // the next.
    m_conferredModerators.clear();
    PublishConferredModerators();
    m_dataConnecting = false;
    m_connected = false;
    m_encrypted = false;
    m_locked = false;
    m_pointToPoint = false;
    m_playback = false;
    m_useAudio = true;
    m_prefVoice = false;
    m_hasData = false;
    m_guestParticipantList = m_guestPrivateChat = m_guestPublicChat = false;
    m_speed = ESpeed(2);
    m_accountType = 0;
    m_isHost = false;
    m_isModerator = false;
    m_voiceStarted = false;
    m_useIpAddress = false;
    ClearPresentationState();
    m_lastPublicStatus.clear();
    m_presentationVisible = false;
    m_presentationMinimized = false;
    m_presenterModulePending = false;
    m_displayWidth = m_displayHeight = m_displayBpp = 0;
    m_reportedPresenting = m_reportedDesktop = false;
    return 0;
}

// Sends the client's own fields, not the lookup reply, so they must be up to date first. A
// conference with voice sends this twice, once after dialling and again when the data connection
// has been started.
void TelarixClient::EmitActiveSession()
{
    Q_EMIT SignalActiveSession(EAccountType(m_accountType), m_isHost, m_isModerator, m_pointToPoint, m_prefVoice,
                               m_hasData, m_guestParticipantList, m_guestPrivateChat, m_guestPublicChat, m_speed);
}
