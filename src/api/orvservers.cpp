// The service's servers (test, file and data servers, support choices, versions) and the
// descriptions of downloadable modules.

#include "api/orv.h"
#include "api/orvsetup.h"

#include "foundation/pref.h"
#include "foundation/settings.h"

// Reads a decimal port: "65535" gives 65535, while "65536", "-1", "abc" and an empty text give 0.
// Without the range test the cast would wrap, turning 65537 into port 1.
quint16 Orv::PortFromText(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    return ok && value <= 65535 ? quint16(value) : quint16(0);
}

HRESULT Orv::GetClosestServers(const QString& server, const QString& context)
{
    // The outcome of an earlier connectivity test no longer counts once servers are asked for
    // again. The context travels as the request's data and reaches HandleClosestServers as `data`.
    m_networkTestResult = false;
    return SendAccountCommand(QStringLiteral("getNearestServer"), QStringLiteral("&server=") + UrlEncode(server),
                              CmdNearestServer, nullptr, QVariant(context));
}

void Orv::HandleClosestServers(const ZbConnection* connection, const Screening& screening, const QString& response,
                               const QVariant& data)
{
    const QString context = data.toString();
    m_networkTestResult = false;
    QString error;
    if (!screening.success) {
        // The data-server error came from a service that did answer, so it gets its own text;
        // other failures name the address that was tried.
        if (screening.errorCode == OrvRspDataServerError)
            error = tr("No Data Servers Available");
        else
            error = tr("Could Not Connect to the Web Server") + QStringLiteral("\n'%1'").arg(ConnectionAddress(connection));
        // A refused certificate, or a proxy's refusal, is no network fault: the text says whose
        // and why.
        if (!screening.Refusal().isEmpty())
            error += QStringLiteral("\n\n") + screening.Refusal();
    } else {
        // The present value is handed in as the default, so a reply without the element leaves
        // that endpoint as it was. The version limits and the NAT address default to empty instead
        // and do not outlast a reply that omits them.
        m_testServerDns = GetElementText(QStringLiteral("ipdns"), response, m_testServerDns);
        m_testServerIp = GetElementText(QStringLiteral("ip"), response, m_testServerIp);
        // The current port goes in as text so that it survives a missing element. An element that
        // is there but is not a valid port gives 0, not the earlier port.
        m_testServerPort
            = PortFromText(GetElementText(QStringLiteral("port"), response, QString::number(m_testServerPort)));
        m_minimumVersion = GetElementText(QStringLiteral("minversion"), response, QString());
        m_recommendedVersion = GetElementText(QStringLiteral("recversion"), response, QString());
        m_natAddress = GetElementText(QStringLiteral("natip"), response, QString());
        m_fileServerDns = GetElementText(QStringLiteral("fsDns"), response, m_fileServerDns);
        m_fileServerIp = GetElementText(QStringLiteral("fsIp"), response, m_fileServerIp);
        m_fileServerPort
            = PortFromText(GetElementText(QStringLiteral("fsPort"), response, QString::number(m_fileServerPort)));

        // Keeps the endpoints for the next start. A setter whose value is already current writes
        // nothing, so an unchanged reply leaves the store alone.
        OrvSetup::SetTestServerDns(m_testServerDns);
        OrvSetup::SetTestServerIp(m_testServerIp);
        OrvSetup::SetTestServerPort(m_testServerPort);
        OrvSetup::SetFileServerDns(m_fileServerDns);
        OrvSetup::SetFileServerIp(m_fileServerIp);
        OrvSetup::SetFileServerPort(m_fileServerPort);

        // Both lists are rebuilt on success alone; after a failed request the earlier entries
        // stay. The raw text is taken because the inner elements must still be there for
        // PopElement, which takes one from the text at each pass. The first empty result ends the
        // loop.
        m_supportChoices.clear();
        QString options = GetElementRaw(QStringLiteral("supportOptions"), response, QString());
        for (;;) {
            const QString option = PopElement(QStringLiteral("supportOption"), options);
            if (option.isEmpty())
                break;
            m_supportChoices.insert(GetElementInt(QStringLiteral("id"), option, 0),
                                    GetElementText(QStringLiteral("reason"), option, QString()));
        }

        // Entries keep the order of the reply. The signal below carries this list after a failure
        // too, so a listener then sees the servers of the last good reply beside success = false.
        m_closestServers.clear();
        QString servers = GetElementRaw(QStringLiteral("servers"), response, QString());
        for (;;) {
            const QString item = PopElement(QStringLiteral("server"), servers);
            if (item.isEmpty())
                break;
            CServer entry;
            entry.id = GetElementInt(QStringLiteral("OS_ID"), item, 0);
            entry.name = GetElementText(QStringLiteral("OS_NAME"), item, QString());
            entry.displayName = GetElementText(QStringLiteral("OS_NAMESHOW"), item, QString());
            m_closestServers.append(entry);
        }

        // Unlike the two lists above, the addresses are replaced only when the reply brings some;
        // a reply without "ips" keeps the known ones.
        QString addresses = GetElementRaw(QStringLiteral("ips"), response, QString());
        if (!addresses.isEmpty()) {
            m_serverIps.clear();
            for (;;) {
                const QString address = PopElement(QStringLiteral("ip"), addresses);
                if (address.isEmpty())
                    break;
                m_serverIps.append(address);
            }
        }
        // The limits are passed on before the signal goes out, so listeners run after the callback
        // has seen the new versions.
        if (m_versionLimits)
            m_versionLimits(m_minimumVersion, m_recommendedVersion);
    }
    // Lasting listeners only: the request had no requester.
    Q_EMIT SignalOrvGetClosestServers(screening.success, m_closestServers, context, error, screening.Refusal());
}

QString Orv::ModuleParameters(const QString& module, const QString& skin) const
{
    // Preview modules are asked for at update level 2 alone; other levels send preview=0.
    const bool preview = Pref::GetInt(QStringLiteral("pref_miscUpdateLevel"), false) == 2;
    return QStringLiteral("&module=") + UrlEncode(module) + QStringLiteral("&skin=") + UrlEncode(skin)
        + QStringLiteral("&host=") + (m_account.host ? QStringLiteral("1") : QStringLiteral("0"))
        + QStringLiteral("&preview=") + (preview ? QStringLiteral("1") : QStringLiteral("0"));
}

HRESULT Orv::GetModuleInfo(const QString& module, const QString& skin, QObject* callback)
{
    // The record travels with the request, so that after a failure HandleModuleInfo can still
    // report which module was asked for.
    CFileInfo info;
    info.fileName = module;
    return SendAccountCommand(QStringLiteral("getModuleDetails"), ModuleParameters(module, skin), CmdModuleDetails,
                              callback, QVariant::fromValue(info));
}

void Orv::HandleModuleInfo(const Screening& screening, const QString& response, QObject* requester,
                           const QVariant& data)
{
    CFileInfo info = data.metaType() == QMetaType::fromType<CFileInfo>() ? data.value<CFileInfo>() : CFileInfo();
    if (screening.success) {
        // PopElement consumes the text it reads, so it works on a copy; the version limits below
        // are looked up in the untouched response. On success the reply's file name replaces the
        // requested one.
        QString rest = response;
        info.fileName = PopElement(QStringLiteral("filename"), rest);
        info.version = PopElement(QStringLiteral("version"), rest);
        info.lastModified = PopElement(QStringLiteral("last-modified"), rest);
        bool ok = false;
        const int size = PopElement(QStringLiteral("size"), rest).toInt(&ok, 10);
        // A size that does not read as a number is reported as 0.
        info.size = ok ? qint64(size) : 0;
        info.minVersion = GetElementText(QStringLiteral("minversion"), response, QString());
        info.recVersion = GetElementText(QStringLiteral("recversion"), response, QString());
        // These are the same members HandleClosestServers fills: the latest reply of either kind
        // decides, and one without the elements empties them.
        m_minimumVersion = info.minVersion;
        m_recommendedVersion = info.recVersion;
        if (m_versionLimits)
            m_versionLimits(m_minimumVersion, m_recommendedVersion);
    } else {
        info.failure = screening.Refusal();
    }
    Deliver(requester, "SignalOrvModuleInfo(bool,CFileInfo)", [&] { Q_EMIT SignalOrvModuleInfo(screening.success, info); });
}

// ---------------------------------------------------------------------------------------------
// Connectivity test

namespace {

constexpr char kTestMarker[] = "QXEL";
// Given separately because the array also holds a terminating zero: sizeof would say 5 and the
// test would wait for a byte that is not sent.
constexpr qsizetype kTestMarkerSize = 4;

} // namespace

// Creates the link without starting it; the caller starts it. On failure *out is null and
// m_testConnection is left as it was.
HRESULT Orv::CreateTestConnection(const QString& context, ZbConnection** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const QString host = m_testServerDns.isEmpty() ? m_testServerIp : m_testServerDns;
    ZbConnection* connection = ZbConnection::Create(this, host, m_testLinkPort, false, true, this, QVariant(context));
    if (!connection)
        return E_FAIL;
    // Recorded before the link is started, since the callbacks below drop reports from a
    // connection that is not m_testConnection.
    m_testConnection = connection;
    *out = connection;
    return S_OK;
}

HRESULT Orv::TestNetwork(const QString& context, QObject* requester)
{
    // A test still running is abandoned: its link goes, and whatever it reports later is
    // ignored because it is no longer the test connection.
    if (m_testConnection) {
        ZbConnection* old = m_testConnection;
        // Cleared before the release, so that a report made during Release is already ignored.
        m_testConnection = nullptr;
        ZbConnection::Release(old);
    }
    m_testRequester = requester;
    // Bytes left from an abandoned test would otherwise count towards the new marker.
    m_testReceived.clear();
    // Only the marker coming back makes the test pass.
    m_networkTestResult = false;
    ZbConnection* connection = nullptr;
    const HRESULT created = CreateTestConnection(context, &connection);
    // A link that cannot be created is reported by the result alone; no signal follows.
    if (FAILED(created))
        return created;
    connection->Start();
    return S_OK;
}

void Orv::OnConnected(ZbConnection* connection, const QVariant&)
{
    if (!connection || connection != m_testConnection)
        return;
    // The far end is expected to send these four characters back; OnReadyRead collects and
    // compares them.
    connection->WriteText(QLatin1String(kTestMarker));
}

void Orv::OnReadyRead(ZbConnection* connection, const QVariant& data)
{
    if (!connection || connection != m_testConnection)
        return;
    char buffer[kTestMarkerSize];
    // Asks for just the missing bytes: with "QX" received, 2 are wanted. The buffer therefore
    // cannot overflow and m_testReceived does not grow past four bytes.
    const qint64 wanted = kTestMarkerSize - m_testReceived.size();
    qint64 count = 0;
    // A failed or empty read does not decide the test; a later read or OnClosed does.
    if (FAILED(connection->ReadRaw(buffer, 0, wanted, count)) || count <= 0)
        return;
    m_testReceived.append(buffer, qsizetype(count));
    if (m_testReceived.size() < kTestMarkerSize)
        return;
    m_networkTestResult = m_testReceived == QByteArray(kTestMarker, kTestMarkerSize);
    FinishNetworkTest(connection, data);
}

void Orv::OnClosed(ZbConnection* connection, const QVariant& data)
{
    if (!connection)
        return;
    if (connection != m_testConnection) {
        // A link of an earlier test reporting late: it acts on nothing.
        return;
    }
    // Closed, refused or timed out before the whole marker came back.
    FinishNetworkTest(connection, data);
}

void Orv::FinishNetworkTest(ZbConnection* connection, const QVariant& data)
{
    // Cleared first, so a close reported while the signal or the release below runs does not
    // finish the test twice. A slot may also start a new test: TestNetwork then finds no old link,
    // and this one is released once, at the end.
    m_testConnection = nullptr;
    QObject* requester = m_testRequester.data();
    if (requester) {
        bool retry = false;
        const QString host = m_testServerDns.isEmpty() ? m_testServerIp : m_testServerDns;
        QString error = m_networkTestResult
            ? QString()
            : tr("Failed Initial Connectivity Test to Server %1.")
                  .arg(QStringLiteral("tcp://%1:%2").arg(host).arg(m_testLinkPort));
        const QString proxyRefusal = connection ? connection->GetProxyRefusal() : QString();
        if (!m_networkTestResult && !proxyRefusal.isEmpty())
            error += QStringLiteral("\n\n") + proxyRefusal;
        const QString context = data.toString();
        // Copied because a slot that starts another test resets the member while the signal is
        // still being delivered.
        const bool result = m_networkTestResult;
        Deliver(requester, "SignalOrvTestNetwork(bool,QString,QString,bool&)",
                [&] { Q_EMIT SignalOrvTestNetwork(result, error, context, retry); });
        // The slot sets retry to stay the requester, for instance when it has started another test
        // itself; without it the requester is dropped here. The comparison spares a different
        // requester that a test started from the slot has put in place.
        if (!retry && m_testRequester == requester)
            m_testRequester = nullptr;
    }
    // Runs with or without a requester, and last, because the proxy's refusal is still read from
    // the connection above.
    ZbConnection::Release(connection);
}
