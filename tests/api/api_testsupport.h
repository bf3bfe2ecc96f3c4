#pragma once

// Shared pieces of the web-service client tests: settings in a temporary folder, the fake
// service with its command endpoint and query log, a requester that records the replies it
// is given, and a listener that records every emission in order.

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/logcapture.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "net/zbconnection.h"
#include "net/zbproxy.h"
#include "net/zbsocket.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace apitest {

// Long enough for a sanitizer build on a busy machine; nothing waits this long normally.
constexpr int kWaitMs = 60000;

inline const QString kLoginGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Settings in a temporary folder, a clean proxy registry, the HTTP client's process switches
// as at start, a fixed client version.
class ApiEnvironment
{
public:
    ApiEnvironment()
    {
        SettingsInit();
        ZbProxyList::Reset();
        m_list = std::make_unique<ZbProxyList>();
        ZbConnection::SetInactivityTimeout(kWaitMs);
        ZbSocket::SetConnectTimeout(kWaitMs);
        ZbConnection::SetApplicationRunning(true);
        OrvSetup::SetVersionProvider([] { return QStringLiteral("4.3.8.7"); });
    }
    ~ApiEnvironment()
    {
        ZbConnection::DeleteReleasedConnections();
        m_list.reset();
        ZbProxyList::Reset();
        OrvSetup::SetVersionProvider(nullptr);
        SettingsClose();
    }

private:
    telarix::test::TempConfigHome m_home;
    std::unique_ptr<ZbProxyList> m_list;
};

// tests/fixtures/fakeservice.py serving the reply files of tests/fixtures/api, with scripted
// replies per command, scripted replies per path (`routes`, the fixture's --script), further
// fixture options and, when asked, a second listener on other loopback addresses.
class FakeApi
{
public:
    explicit FakeApi(const QJsonObject& commands = QJsonObject(), const QStringList& alsoBind = QStringList(),
                     const QJsonObject& routes = QJsonObject(), const QStringList& options = QStringList())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("log"));
        QStringList args{QStringLiteral("--log-dir"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("--replies"),
                         telarix::test::fixturePath(QStringLiteral("api"))};
        if (!commands.isEmpty()) {
            const QString path = m_dir.filePath(QStringLiteral("commands.json"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QJsonDocument(commands).toJson());
            args << QStringLiteral("--commands") << path;
        }
        if (!routes.isEmpty()) {
            const QString path = m_dir.filePath(QStringLiteral("script.json"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QJsonDocument(QJsonObject{{QStringLiteral("routes"), routes}}).toJson());
            args << QStringLiteral("--script") << path;
        }
        for (const QString& address : alsoBind)
            args << QStringLiteral("--also-bind") << address;
        args << options;
        m_fixture = std::make_unique<telarix::test::PythonFixture>(QStringLiteral("fakeservice.py"), args);
        m_started = m_fixture->start(kWaitMs);
    }

    bool started() const { return m_started; }
    quint16 port() const { return m_fixture->port(); }
    QUrl url(const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return NormalizeUrl(QStringLiteral("http://%1:%2").arg(host).arg(port()));
    }

    // The logged queries, "<address> <query>", once at least n are there (fewer on time-out).
    QStringList queries(int n = 0) const
    {
        QStringList lines;
        (void)QTest::qWaitFor(
            [&] {
                lines = ReadQueries();
                return lines.size() >= n;
            },
            n > 0 ? kWaitMs : 0);
        return lines;
    }

    // A file of the fixture's log folder, once it is there (empty on time-out).
    QByteArray logFile(const QString& name, int waitMs = kWaitMs) const
    {
        const QString path = m_dir.filePath(QStringLiteral("log/") + name);
        if (!QTest::qWaitFor([&] { return QFile::exists(path); }, waitMs))
            return QByteArray();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // How many times the command endpoint has been asked for `word` so far.
    int count(const QString& word) const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/counts.json")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(file.readAll()).object().value(word).toInt();
    }

private:
    QStringList ReadQueries() const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/queries.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<telarix::test::PythonFixture> m_fixture;
    bool m_started = false;
};

// A scripted reply for one command.
inline QJsonObject Body(const QString& body, int status = 200)
{
    return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}};
}
inline QJsonObject File(const QString& name)
{
    return QJsonObject{{QStringLiteral("file"), name}};
}

// The text of a reply file of tests/fixtures/api.
inline QString ReplyFile(const QString& name)
{
    QFile file(telarix::test::fixturePath(QStringLiteral("api/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A requester: one slot per reply signal, each recording what it was given.
class Requester : public QObject
{
    Q_OBJECT

public:
    struct Validation
    {
        int http;
        int server;
        CAccountInfo account;
        QString data;
    };
    struct Lookup
    {
        Orv::EOrvRsp response;
        QString reason;
        CActiveSession session;
    };
    std::vector<Validation> validations;
    std::vector<Lookup> lookups;
    std::vector<bool> myInfo;

    size_t total() const { return validations.size() + lookups.size() + myInfo.size(); }
    bool waitFor(size_t n) const
    {
        return QTest::qWaitFor([&] { return total() >= n; }, kWaitMs);
    }

public Q_SLOTS:
    void SlotOrvValidateAccount(int iHttpResponseCode, int iServerResponseCode, const CAccountInfo& rAccountInfo,
                                const QString& strData, const QString&)
    {
        validations.push_back({iHttpResponseCode, iServerResponseCode, rAccountInfo, strData});
    }
    void SlotOrvSessionGuid(Orv::EOrvRsp eResponse, const QString& strReason, const CActiveSession& rSession)
    {
        lookups.push_back({eResponse, strReason, rSession});
    }
    void SlotOrvSetMyInfo(bool bSuccess) { myInfo.push_back(bSuccess); }
};

// A lasting listener of every reply signal: names and a few values, in emission order.
class Listener : public QObject
{
public:
    explicit Listener(Orv& orv)
    {
        connect(&orv, &Orv::SignalOrvValidateAccount, this,
                [this](int http, int server, const CAccountInfo& account, const QString&) {
                    events << QStringLiteral("ValidateAccount %1 %2 q%3").arg(http).arg(server).arg(account.queueCount);
                });
        connect(&orv, &Orv::SignalOrvVoiceQueues, this, [this](const CAccountInfo& account, const CVoipQueueList& list) {
            events << QStringLiteral("VoiceQueues %1 q%2").arg(list.size()).arg(account.queueCount);
            queues = list;
        });
        connect(&orv, &Orv::SignalOrvAccountInfo, this, [this](const CAccountInfo& account) {
            events << QStringLiteral("AccountInfo q%1").arg(account.queueCount);
            accounts.push_back(account);
        });
        connect(&orv, &Orv::SignalOrvSessionGuid, this, [this](Orv::EOrvRsp response, const QString&, const CActiveSession&) {
            events << QStringLiteral("SessionGuid %1").arg(int(response));
        });
        connect(&orv, &Orv::SignalOrvSetMyInfo, this,
                [this](bool success) { events << QStringLiteral("SetMyInfo %1").arg(success); });
    }
    QStringList events;
    CVoipQueueList queues;
    std::vector<CAccountInfo> accounts;
};

// An Orv talking to `url`, with a login GUID.
inline std::unique_ptr<Orv> MakeOrv(const QUrl& url)
{
    auto orv = std::make_unique<Orv>();
    orv->SetWebServerUrl(url);
    orv->SetLoginGuid(kLoginGuid);
    return orv;
}

} // namespace apitest
