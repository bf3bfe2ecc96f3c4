#pragma once

// Shared pieces of the HTTP client tests: settings in a temporary folder with a clean proxy
// registry, a receiver of replies, the fake service fixture with its request log, test
// certificates made by openssl, and a progress sink that records what it is told.

#include "foundation/settings.h"
#include "foundation/progressupdate.h"
#include "net/proxycredentials.h"
#include "net/proxylogindialog.h"
#include "net/zbconnection.h"
#include "net/zbproxy.h"
#include "net/zbsocket.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace nettest {

// Long enough for a sanitizer build on a busy machine; nothing here waits this long normally.
constexpr int kWaitMs = 60000;

// Settings in a temporary folder for the test's lifetime; the proxy registry and the remembered
// proxy credentials start as at program start.
class NetTestEnvironment
{
public:
    NetTestEnvironment()
    {
        SettingsInit();
        Reset();
        m_list = std::make_unique<ZbProxyList>();
    }
    ~NetTestEnvironment()
    {
        m_list.reset();
        Reset();
        ZbConnection::DeleteReleasedConnections();
        SettingsClose();
    }
    static void Reset()
    {
        ZbProxyList::Reset();
        ZbProxyInfo::ForgetRememberedCredentials();
        // Generous time-outs: a TLS handshake with a Python peer under a sanitizer on a loaded
        // machine can take longer than the product's 10 s. Tests that need a time-out to
        // happen set a short one themselves.
        ZbConnection::SetInactivityTimeout(kWaitMs);
        ZbSocket::SetConnectTimeout(kWaitMs);
        ZbConnection::SetApplicationRunning(true);
        ZbConnection::SetTransferTimeStamper(nullptr);
        ZbConnection::SetVersionProvider(nullptr);
        ProxyCredentialPrompter::SetProcessPrompter(nullptr);
    }

private:
    telarix::test::TempConfigHome m_home;
    std::unique_ptr<ZbProxyList> m_list;
};

struct Reply
{
    const ZbConnection* connection = nullptr;
    QString socketInfo;
    int returnCode = -2;
    QString response;
    int cmd = 0;
    QObject* callback = nullptr;
    QVariant data;
    QString certificateRefusal; // the connection's, when the reply came
    QString proxyRefusal;       // the same
};

// The receiver every connection needs: keeps the replies in arrival order.
class ReplyRecorder : public QObject
{
    Q_OBJECT

public:
    std::vector<Reply> replies;
    std::function<void(const Reply&)> onReply;

public Q_SLOTS:
    void SlotConnectionResponse(const ZbConnection* pConnection, const QString& strSocketInfo, const int iReturnCode,
                                const QString& strResponse, const int iCmd, QObject* pCallBack, const QVariant& vData)
    {
        replies.push_back({pConnection, strSocketInfo, iReturnCode, strResponse, iCmd, pCallBack, vData,
                           pConnection ? pConnection->GetCertificateRefusal() : QString(),
                           pConnection ? pConnection->GetProxyRefusal() : QString()});
        if (onReply)
            onReply(replies.back());
    }
};

// Records every progress call in order; answers ProgressAdd with `keepGoing(total so far)`.
class ProgressRecorder : public IProgressUpdate
{
public:
    struct Start
    {
        qint64 total;
        QString from;
        QString to;
    };
    std::vector<Start> starts;
    std::vector<qint64> totals;
    std::vector<int> done;
    std::vector<qint64> adds;
    std::vector<QString> messages;
    qint64 added = 0;
    std::function<bool(qint64)> keepGoing;

    void ProgressStart(qint64 total, const QString& from, const QString& to) override
    {
        starts.push_back({total, from, to});
    }
    void ProgressTotal(qint64 total) override { totals.push_back(total); }
    void ProgressDone(int result) override { done.push_back(result); }
    bool ProgressAdd(qint64 bytes) override
    {
        adds.push_back(bytes);
        added += bytes;
        return keepGoing ? keepGoing(added) : true;
    }
    void ProgressMessage(const QString& text) override { messages.push_back(text); }
    std::vector<QString> reasons;
    void ProgressFailureReason(const QString& reason) override { reasons.push_back(reason); }
};

// tests/fixtures/fakeservice.py with a request log (and a script, presence replies, TLS, a
// tunnelling proxy's credentials) as asked.
class FakeService
{
public:
    struct Options
    {
        Options() = default;
        explicit Options(QJsonObject scriptedRoutes) : routes(std::move(scriptedRoutes)) {}

        QJsonObject routes;
        QJsonArray presence;
        QString tlsCert;
        QString tlsKey;
        QString tlsCiphers; // keeps the server to TLS 1.2 and these OpenSSL ciphers
        QString proxyAuth;
        QString storeDir;
    };

    // Scripted routes and nothing else: FakeService service({routes}).
    explicit FakeService(const QJsonObject& routes) : FakeService(Options(routes)) {}

    explicit FakeService(const Options& options = Options())
    {
        QStringList args{QStringLiteral("--log-dir"), m_dir.filePath(QStringLiteral("log"))};
        QDir(m_dir.path()).mkpath(QStringLiteral("log"));
        if (!options.routes.isEmpty()) {
            const QString script = m_dir.filePath(QStringLiteral("script.json"));
            WriteJson(script, QJsonDocument(QJsonObject{{QStringLiteral("routes"), options.routes}}));
            args << QStringLiteral("--script") << script;
        }
        if (!options.presence.isEmpty()) {
            const QString presence = m_dir.filePath(QStringLiteral("presence.json"));
            WriteJson(presence, QJsonDocument(options.presence));
            args << QStringLiteral("--presence") << presence;
        }
        if (!options.tlsCert.isEmpty())
            args << QStringLiteral("--tls-cert") << options.tlsCert << QStringLiteral("--tls-key") << options.tlsKey;
        if (!options.tlsCiphers.isEmpty())
            args << QStringLiteral("--tls-ciphers") << options.tlsCiphers;
        if (!options.proxyAuth.isEmpty())
            args << QStringLiteral("--proxy-auth") << options.proxyAuth;
        args << QStringLiteral("--store-dir")
             << (options.storeDir.isEmpty() ? m_dir.filePath(QStringLiteral("store")) : options.storeDir);
        QDir(m_dir.path()).mkpath(QStringLiteral("store"));
        m_fixture = std::make_unique<telarix::test::PythonFixture>(QStringLiteral("fakeservice.py"), args);
        m_started = m_fixture->start(30000);
    }

    bool started() const { return m_started; }
    QString error() const { return m_fixture->errorString(); }
    quint16 port() const { return m_fixture->port(); }
    QString logPath(const QString& name) const { return m_dir.filePath(QStringLiteral("log/") + name); }
    QString storePath(const QString& name) const { return m_dir.filePath(QStringLiteral("store/") + name); }

    // The raw head of request n (1-based), once logged; empty when it did not come in time.
    QByteArray requestHead(int n, int waitMs = kWaitMs) const
    {
        return ReadWhenThere(logPath(QStringLiteral("request-%1.head").arg(n)), waitMs);
    }
    QJsonObject requestSummary(int n, int waitMs = kWaitMs) const
    {
        return QJsonDocument::fromJson(ReadWhenThere(logPath(QStringLiteral("request-%1.json").arg(n)), waitMs))
            .object();
    }
    QByteArray tunnelBytes(int n, int waitMs = kWaitMs) const
    {
        return ReadWhenThere(logPath(QStringLiteral("tunnel-%1.bin").arg(n)), waitMs);
    }
    // How many connections came from `address` so far (a proxy's own address for those that
    // came through it).
    int connectionsFrom(const QString& address) const
    {
        QFile file(logPath(QStringLiteral("peers.json")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(file.readAll()).object().value(address).toInt();
    }
    int requestCount() const
    {
        return QDir(m_dir.filePath(QStringLiteral("log"))).entryList({QStringLiteral("request-*.head")}).size();
    }

    static QByteArray ReadWhenThere(const QString& path, int waitMs)
    {
        if (!QTest::qWaitFor([&] { return QFile::exists(path); }, waitMs))
            return QByteArray();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

private:
    static void WriteJson(const QString& path, const QJsonDocument& document)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(document.toJson());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<telarix::test::PythonFixture> m_fixture;
    bool m_started = false;
};

// A route of the fake service that plays the given steps.
inline QJsonArray Steps(std::initializer_list<QJsonObject> steps)
{
    QJsonArray array;
    for (const QJsonObject& step : steps)
        array.append(step);
    return array;
}
inline QJsonObject Send(const QString& text, int chunk = 0, double delay = 0)
{
    QJsonObject step{{QStringLiteral("send"), text}};
    if (chunk > 0)
        step.insert(QStringLiteral("chunk"), chunk);
    if (delay > 0)
        step.insert(QStringLiteral("delay"), delay);
    return step;
}
inline QJsonObject SendHex(const QByteArray& bytes)
{
    return QJsonObject{{QStringLiteral("send_hex"), QString::fromLatin1(bytes.toHex())}};
}
inline QJsonObject Sleep(double seconds) { return QJsonObject{{QStringLiteral("sleep"), seconds}}; }
inline QJsonObject Hold(double seconds) { return QJsonObject{{QStringLiteral("hold"), seconds}}; }
inline QJsonObject Close() { return QJsonObject{{QStringLiteral("close"), true}}; }
// The text again and again until the client goes away; the count of bytes written lands in
// the log as sent-<request number>.txt.
inline QJsonObject Endless(const QString& text) { return QJsonObject{{QStringLiteral("endless"), text}}; }

// A test CA, a server certificate it signed for 127.0.0.1 and localhost, and three it does not
// vouch for: a self-signed one for the same names that nobody trusts ("rogue"), one the CA signed
// that has expired ("expired"), and one the CA signed for another host ("elsewhere").
class TestCertificates
{
public:
    TestCertificates()
    {
        QFile ext(path(QStringLiteral("server.ext")));
        if (!m_dir.isValid() || !ext.open(QIODevice::WriteOnly))
            return;
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        QFile otherExt(path(QStringLiteral("elsewhere.ext")));
        if (!otherExt.open(QIODevice::WriteOnly))
            return;
        otherExt.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                       "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:elsewhere.invalid\n");
        otherExt.close();
        const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        m_ok = Run(QStringList{"req", "-x509"} + key
                   + QStringList{"-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "30", "-subj",
                                 "/CN=Telarix HTTP Test CA"})
            && Run(QStringList{"req"} + key
                   + QStringList{"-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=localhost"})
            && Run({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                    "-CAcreateserial", "-out", path("server.pem"), "-days", "30", "-extfile", path("server.ext")})
            && Run(QStringList{"req", "-x509"} + key
                   + QStringList{"-keyout", path("rogue.key"), "-out", path("rogue.pem"), "-days", "30", "-subj",
                                 "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"})
            // A validity that ended a day before it was signed.
            && Signed(QStringLiteral("expired"), QStringLiteral("server.ext"), QStringLiteral("-1"))
            && Signed(QStringLiteral("elsewhere"), QStringLiteral("elsewhere.ext"), QStringLiteral("30"));
    }
    bool ok() const { return m_ok; }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    // A key and a certificate for it that the CA signed with the extensions and validity given.
    bool Signed(const QString& name, const QString& extensions, const QString& days) const
    {
        const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        return Run(QStringList{"req"} + key
                   + QStringList{"-keyout", path(name + ".key"), "-out", path(name + ".csr"), "-subj", "/CN=" + name})
            && Run({"x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                    "-CAcreateserial", "-out", path(name + ".pem"), "-days", days, "-extfile", path(extensions)});
    }
    static bool Run(const QStringList& args)
    {
        QProcess process;
        process.start(QStringLiteral("openssl"), args);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// A fake service's options with the self-signed certificate nobody trusts: a service whose
// certificate the client refuses. The certificates must outlive the service.
inline FakeService::Options UntrustedOptions(const TestCertificates& certificates)
{
    FakeService::Options options;
    options.tlsCert = certificates.path(QStringLiteral("rogue.pem"));
    options.tlsKey = certificates.path(QStringLiteral("rogue.key"));
    return options;
}

// Answers every "Web Proxy Login" that appears, as a user would: fills and saves it, or, without
// a user name to give, cancels it. Counts the prompts and notes what the last one showed.
class LoginFiller : public QObject
{
public:
    LoginFiller(const QString& user, const QString& password)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, user, password] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ProxyLoginDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                ++shown;
                title = dialog->windowTitle();
                fieldsEmptyOnShow = dialog->UserNameEdit()->text().isEmpty() && dialog->PasswordEdit()->text().isEmpty();
                if (user.isEmpty()) {
                    dialog->CancelButton()->click();
                    continue;
                }
                dialog->UserNameEdit()->setText(user);
                dialog->PasswordEdit()->setText(password);
                dialog->SaveButton()->click();
            }
        });
        m_timer.start(20);
    }
    int shown = 0;
    QString title;
    bool fieldsEmptyOnShow = false;

private:
    QTimer m_timer;
};

// Waits until the recorder holds n replies.
inline bool WaitForReplies(const ReplyRecorder& recorder, size_t n, int waitMs = kWaitMs)
{
    return QTest::qWaitFor([&] { return recorder.replies.size() >= n; }, waitMs);
}

// One GET through a new connection; the reply, or a reply with return code -2 on time-out.
inline Reply Get(const QString& host, quint16 port, const QString& path, bool tls = false,
                 const QString& eMail = QString(), const QString& password = QString())
{
    ReplyRecorder recorder;
    ZbConnection* connection = ZbConnection::Create(&recorder, host, port, tls, false, nullptr, QVariant());
    if (!connection)
        return Reply();
    connection->SetCredentials(eMail, password);
    connection->SendRequest(path, 1, nullptr, QVariant());
    if (!WaitForReplies(recorder, 1))
        return Reply();
    return recorder.replies.front();
}

} // namespace nettest
