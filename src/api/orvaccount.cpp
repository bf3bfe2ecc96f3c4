// The account side of the web-service client: sign-in with the move to the account's own
// address, storing and reloading the account, the user's details and the voice queues.

#include "api/orv.h"

#include "api/orvsetup.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

// Starts a sign-in at the current address with a move count of 0. The HRESULT covers only building
// and sending; the outcome arrives later in HandleValidateLogin, which may call SendLogin again
// for another address before it reports. The context text is handed back unchanged in
// SignalOrvValidateAccount, so a caller can match the answer to its question.
HRESULT Orv::ValidateAccount(const QString& eMail, const QString& password, QObject* callback, const QString& context)
{
    return SendLogin(eMail, password, callback, context, 0);
}

HRESULT Orv::SendLogin(const QString& eMail, const QString& password, QObject* callback, const QString& context,
                       int moves)
{
    // A blank address means signing out. ClearAccount emits its signals before this call returns,
    // so a caller must be ready for the answer at once.
    if (eMail.trimmed().isEmpty()) {
        ClearAccount(context, callback);
        return S_OK;
    }
    // The credentials travel with the request because the reply handler needs them to repeat the
    // login at another address.
    CCredentials credentials;
    credentials.eMail = eMail.trimmed();
    credentials.password = password.trimmed();
    credentials.context = context;
    credentials.moves = moves;
    const QString params = QStringLiteral("&voip=") + (OrvSetup::IsVoipAvailable() ? QStringLiteral("1") : QStringLiteral("0"));
    QString path;
    const HRESULT built = BuildRequestWithEMail(path, eMail, QStringLiteral("validateLogin"), params);
    if (FAILED(built))
        return built;
    return SendRequest(path, eMail, password, CmdValidateLogin, callback, QVariant::fromValue(credentials));
}

QString Orv::ConnectionAddress(const ZbConnection* connection) const
{
    // The fallback uses port 443 whatever port m_webServerUrl has. With a connection, the route
    // text is cut at its first space, and a text without a space is returned whole.
    if (!connection) {
        // Only a raw-link address fails without a connection.
        return QStringLiteral("tcp://%1:443").arg(m_webServerUrl.host());
    }
    // The route text starts with "http[s]://host:port".
    const QString route = connection->GetRouteText();
    return route.section(QLatin1Char(' '), 0, 0);
}

// Decides whether a login reply may redirect the client. A move sends the e-mail address and
// password to the new host, so the reply must have come over https or the host must already be in
// m_serverIps.
bool Orv::MayMoveTo(const QUrl& target, const ZbConnection* connection, const QString& authurl, int moves) const
{
    if (authurl.trimmed().isEmpty() || !target.isValid() || target.host().isEmpty())
        return false;
    // The count grows by one with each repeated login. Without this bound, two servers that name
    // each other would keep the client moving between them endlessly.
    if (moves >= kMaxAddressMoves)
        return false;
    const bool overTls = connection && connection->GetRouteText().startsWith(QLatin1String("https://"));
    return overTls || m_serverIps.contains(target.host(), Qt::CaseInsensitive);
}

void Orv::HandleValidateLogin(const ZbConnection* connection, const Screening& screening, int returnCode,
                              const QString& response, QObject* requester, const QVariant& data)
{
    // A payload of another type gives empty credentials instead of a failed conversion.
    const CCredentials credentials =
        data.metaType() == QMetaType::fromType<CCredentials>() ? data.value<CCredentials>() : CCredentials();
    // The text repeats the parameter types of the signal emitted in the lambdas below. The
    // compiler does not compare the two, so a change to the signal has to be made here as well.
    static const char kSignature[] = "SignalOrvValidateAccount(int,int,CAccountInfo,QString,QString)";

    // Error -1 leaves m_account as it was. The signals carry a fresh record that holds only the
    // address of the connection, and the refusal text goes in the last argument.
    if (screening.errorCode == -1) {
        CAccountInfo record;
        record.authurl = ConnectionAddress(connection);
        Deliver(requester, kSignature, [&] {
            Q_EMIT SignalOrvValidateAccount(returnCode, -1, record, credentials.context, screening.Refusal());
        });
        Q_EMIT SignalOrvAccountInfo(record);
        return;
    }
    if (screening.errorCode != 0) {
        LogMessage(QStringLiteral("Orv: Validate Login failed '%1'").arg(screening.errorText), LogAll);
        // The account is reset before the signals go out, so receivers are given the emptied
        // record and not the previous user's.
        ResetAccount();
        Deliver(requester, kSignature, [&] {
            Q_EMIT SignalOrvValidateAccount(returnCode, screening.errorCode, m_account, credentials.context, QString());
        });
        Q_EMIT SignalOrvAccountInfo(m_account);
        return;
    }

    const QString authurl = GetElementText(QStringLiteral("authurl"), response, QString());
    QUrl target = NormalizeUrl(authurl);
    // Scheme and port are overwritten with the client's own before the comparison, so a reply that
    // differs only in those two never causes a move.
    target.setScheme(m_webServerUrl.scheme());
    target.setPort(m_webServerUrl.port());
    if (target != m_webServerUrl) {
        if (MayMoveTo(target, connection, authurl, credentials.moves)) {
            // What is kept for later starts is the address the client moves to, with the scheme
            // and port it keeps, not the reply's text: a reply naming "http://" or a bare host
            // must not turn the next start's requests, password and all, into plain HTTP.
            OrvSetup::ChangeWebServerUrl(OrvSetup::WebServerAddressText(target));
            SetWebServerUrl(target);
            // The repeat carries the same requester and context, and this reply emits no signal of
            // its own. The new address is set first so that it is in force when the request is
            // built.
            SendLogin(credentials.eMail, credentials.password, requester, credentials.context, credentials.moves + 1);
            return;
        }
        if (!authurl.isEmpty())
            LogMessage(QStringLiteral("Orv: Staying at %1: the login reply's address '%2' is not followed")
                           .arg(m_webServerUrl.host(), authurl),
                       LogMinimum);
    }

    auto text = [&](const char* name, const QString& fallback = QString()) {
        return GetElementText(QString::fromLatin1(name), response, fallback);
    };
    auto flag = [&](const char* name, bool fallback = false) {
        return GetElementBool(QString::fromLatin1(name), response, fallback);
    };
    auto number = [&](const char* name, int fallback = 0) {
        return GetElementInt(QString::fromLatin1(name), response, fallback);
    };

    CAccountInfo& a = m_account;
    // The whole record is replaced first, so nothing of an earlier account survives in a field
    // that the reply does not fill.
    a = CAccountInfo();
    a.validated = true;
    a.authurl = authurl;
    a.id = text("id");
    a.mid = text("mid");
    // The reply states the opposite, so a reply without the element makes the account a host.
    a.host = !flag("guestaccount");
    a.username = text("username");
    a.password = text("password");
    a.firstname = text("firstname");
    a.lastname = text("lastname");
    a.eMail = a.username;
    a.createAdhoc = flag("createAdhoc");
    a.st = flag("st");
    a.ge = flag("ge");
    // The fallback is the value just read into ge, so ge has to be read first.
    a.sal = flag("sal", a.ge);
    a.company = text("company");
    a.title = text("title");
    a.phone = text("phone");
    a.skin = text("skin", QStringLiteral("kn"));
    a.skinLabel = OrvSetup::BrandName(a.skin);
    a.voipMailbox = flag("voipMailbox");
    a.alias = text("alias");
    a.fixedAlias = text("fixedAlias");
    a.voipUser = text("voipUser");
    a.voipPassword = text("voipPassword");
    a.voipCallerid = text("voipCallerid");
    a.basic = text("basic");
    a.toll = text("toll");
    a.tollfree = text("tollfree");
    a.voipEnabled = flag("voipEnabled");
    a.voipTelephone = flag("voipTelephone");
    a.voipToll = flag("voipToll");
    a.voipTollfree = flag("voipTollfree");
    a.s = number("s");
    a.pr = flag("pr");
    a.l = flag("l");
    a.pu = flag("pu");
    a.seats = number("seats");
    a.fm = flag("fm");
    a.OS_ID = number("OS_ID");

    // The first server whose id equals OS_ID becomes the data server. Without a match the data
    // server in use stays.
    for (const CServer& server : m_closestServers) {
        if (server.id == a.OS_ID) {
            SetDataServer(server);
            break;
        }
    }
    // A fixed alias wins over everything. Next come the alias of the reply, the first name and
    // finally DefaultAlias().
    if (!a.fixedAlias.isEmpty())
        a.alias = a.fixedAlias;
    else if (a.alias.isEmpty())
        a.alias = a.firstname.isEmpty() ? DefaultAlias() : a.firstname;
    // Password and caller id mean nothing without a user. They are cleared before saving so that
    // blanks overwrite the stored values.
    if (a.voipUser.isEmpty()) {
        a.voipPassword.clear();
        a.voipCallerid.clear();
    }
    SaveAccountToSettings();
    Deliver(requester, kSignature,
            [&] { Q_EMIT SignalOrvValidateAccount(returnCode, 0, m_account, credentials.context, QString()); });

    CVoipQueueList queues;
    // Parsing also sets m_account.queueCount, so it has to run before the two signals below, which
    // carry the account.
    ParseVoiceQueues(response, queues);
    Q_EMIT SignalOrvVoiceQueues(m_account, queues);
    Q_EMIT SignalOrvAccountInfo(m_account);
}

int Orv::SaveAccountToSettings()
{
    // An account that is not validated leaves the stored values untouched.
    if (!m_account.validated)
        return S_OK;
    SettingsSetValue(QStringLiteral("file__host"), m_account.host);
    SettingsSetScrambledText(QStringLiteral("pref_voipUser"), m_account.voipUser);
    SettingsSetScrambledText(QStringLiteral("pref_voipPassword"), m_account.voipPassword);
    SettingsSetScrambledText(QStringLiteral("pref_voipCallerid"), m_account.voipCallerid);
    SettingsSetScrambledText(QStringLiteral("pref_voipFixedAlias"), m_account.fixedAlias);
    return S_OK;
}

int Orv::ResetAccount()
{
    m_account = CAccountInfo();
    SaveAccountToSettings();
    return S_OK;
}

// Signing out reports return code 0 and error 0. Error 0 is also what a successful login reports,
// so a receiver has to look at the account record to tell them apart. The data text takes the
// place of the login context.
int Orv::ClearAccount(const QString& data, QObject* callback)
{
    ResetAccount();
    Deliver(callback, "SignalOrvValidateAccount(int,int,CAccountInfo,QString,QString)",
            [&] { Q_EMIT SignalOrvValidateAccount(0, 0, m_account, data, QString()); });
    Q_EMIT SignalOrvAccountInfo(m_account);
    return S_OK;
}

void Orv::LoadAccountFromSettings()
{
    OrvSetup::ReadAccount(m_account);
    // Forgetting the last details sent lets the next SetMyInfo go out even when its values equal
    // those sent before the reload.
    m_lastMyInfo.clear();
}

QString Orv::SetAlias(const QString& name)
{
    // With a fixed alias the given name is ignored. The return value is the alias in force, which
    // callers should use instead of the name they passed.
    if (m_account.fixedAlias.trimmed().isEmpty()) {
        const QString alias = name.trimmed();
        m_account.alias = alias.isEmpty() ? DefaultAlias() : alias;
    }
    return m_account.alias;
}

QString Orv::SetEMail(const QString& eMail)
{
    // Only fills a missing address; one that is already set is kept and returned.
    if (m_account.eMail.trimmed().isEmpty())
        m_account.eMail = eMail.trimmed();
    return m_account.eMail;
}

HRESULT Orv::SetMyInfo(const QString& firstname, const QString& lastname, const QString& alias, const QString& company,
                       const QString& phone, const QString& title, qint64 us, bool pu, bool pr, bool l, int locationId,
                       bool fs, QObject* callback)
{
    // The alias is stored locally before the account is checked, so it changes even when the call
    // then returns E_FAIL.
    const QString sentAlias = SetAlias(alias);
    if (!HasAccount() || m_account.st)
        return E_FAIL;
    auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    const QString params = QStringLiteral("&fn=") + UrlEncode(firstname) + QStringLiteral("&ln=") + UrlEncode(lastname)
        + QStringLiteral("&a=") + UrlEncode(sentAlias) + QStringLiteral("&c=") + UrlEncode(company)
        + QStringLiteral("&p=") + UrlEncode(phone) + QStringLiteral("&t=") + UrlEncode(title)
        + QStringLiteral("&us=") + QString::number(us) + QStringLiteral("&pr=") + flag(pr) + QStringLiteral("&pu=")
        + flag(pu) + QStringLiteral("&l=") + flag(l) + QStringLiteral("&OS_ID=") + QString::number(locationId)
        + QStringLiteral("&fs=") + flag(fs);
    // The full parameter text serves as the fingerprint of the details. A second call with
    // identical values returns S_FALSE and sends nothing, while a change in a single field makes
    // the texts differ.
    if (params == m_lastMyInfo)
        return S_FALSE;
    m_lastMyInfo = params;
    QString path;
    const HRESULT built = BuildAccountRequest(path, QStringLiteral("setMyInfo"), params);
    if (FAILED(built))
        return built;
    return SendCommand(path, CmdSetMyInfo, callback, QVariant(0));
}

void Orv::HandleSetMyInfo(const Screening& screening, QObject* requester)
{
    Deliver(requester, "SignalOrvSetMyInfo(bool)", [&] { Q_EMIT SignalOrvSetMyInfo(screening.success); });
}

void Orv::ParseVoiceQueues(const QString& response, CVoipQueueList& queues)
{
    // The count is rebuilt from zero, so a reply without queues leaves 0 and one with two entries
    // leaves 2. New queues are appended to the caller's list, which is not cleared here.
    m_account.queueCount = 0;
    const QString container = GetElementRaw(QStringLiteral("qs"), response, QString());
    api::ElementCursor cursor(container);
    for (;;) {
        // The entry is a view that owns no text, which is why the container stays alive as a local
        // for the whole loop. The first empty entry ends the reading.
        const QStringView entry = cursor.Pop(u"q");
        if (entry.isEmpty())
            break;
        CVoipQueue queue;
        queue.i = api::ElementText(u"i", entry, QString());
        queue.d = api::ElementText(u"d", entry, QString());
        queue.n = api::ElementText(u"n", entry, QString());
        queue.vm = api::ElementText(u"vm", entry, QString());
        queue.ac = api::ElementInt(u"ac", entry, 0);
        queue.vc = api::ElementInt(u"vc", entry, 0);
        queue.vco = api::ElementInt(u"vco", entry, 0);
        queue.hc = api::ElementInt(u"hc", entry, 0);
        queue.l = api::ElementBool(u"l", entry, false);
        queues.append(queue);
        ++m_account.queueCount;
    }
}

// Replaces the queue count and announces the queues without SignalOrvAccountInfo. A text without
// queues announces an empty list.
void Orv::UpdateVoiceQueues(const QString& xml)
{
    CVoipQueueList queues;
    ParseVoiceQueues(xml, queues);
    Q_EMIT SignalOrvVoiceQueues(m_account, queues);
}
