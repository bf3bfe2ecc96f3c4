// The proxy registry's rules (descriptions, keys, rotation, trials, settings) and requests
// through real proxies: tinyproxy demanding Basic credentials, which the "Web Proxy Login"
// supplies and the settings remember; a list whose first proxy refuses; a CONNECT tunnel to an
// echo server; and routes that stay as they were chosen.

#include "support/freeport.h"
#include "test_netsupport.h"

#include "foundation/secretstore.h"

#include <QApplication>
#include <QLabel>
#include <QMutex>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

using namespace nettest;
using telarix::test::PythonFixture;

namespace {

// Turns the registry's getters, which answer through an out parameter, into an expression that
// fits inside an expectation. The HRESULT is dropped, so a test that cares about it calls the
// getter directly. The entry starts as null, which is what comes back if a getter writes nothing.
// The pointer is borrowed: no test here deletes it.
ZbProxyInfo* Proxy(bool https, HRESULT (*getter)(bool, ZbProxyInfo**))
{
    ZbProxyInfo* entry = nullptr;
    getter(https, &entry);
    return entry;
}

// Writes one list entry to the settings under keys that end in the index, so index 1 gives
// proxyType1, proxyAddress1 and so on. The type is fixed at 2, an HTTP proxy; a test that wants
// another type overwrites the key afterwards. The registry sees nothing of this until proxy_count
// covers the index and LoadSettings runs.
void StoreListEntry(int index, const QString& address, quint16 port, bool https, const QString& user = QString(),
                    const QString& password = QString())
{
    const QString i = QString::number(index);
    SettingsSetValue(QStringLiteral("proxyType") + i, 2);
    SettingsSetValue(QStringLiteral("proxyAddress") + i, address);
    SettingsSetValue(QStringLiteral("proxyPort") + i, int(port));
    SettingsSetValue(QStringLiteral("proxyIsHttps") + i, https);
    // The user name and password go through the scrambled setter, unlike the other fields, so the
    // settings file does not hold them as plain text.
    SettingsSetScrambledText(QStringLiteral("proxyUsername") + i, user);
    SettingsSetScrambledText(QStringLiteral("proxyPassword") + i, password);
}

// A loopback port with nobody listening on it, which no other test's client takes meanwhile.
quint16 ClosedPort()
{
    return telarix::test::FreeListenPort();
}

QByteArray SettingsFileBytes()
{
    // Values that are set but not yet written must reach the disk first, because the callers
    // search these bytes for a password. A file that cannot be opened reads as empty.
    SettingsSync();
    QFile file(SettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// Registry rules

TEST(ProxyRegistry, DescriptionsNameTheUserButNeverThePassword)
{
    NetTestEnvironment env;
    struct Row
    {
        int type;
        QString address;
        quint16 port;
        bool https;
        QString user;
        QString password;
        QString description;
    };
    // The rows cover what each part of the text depends on. Type 0 drops address, port and user
    // altogether; port 0 leaves out the colon and the number; a user is appended last, with or
    // without a password; type -1 shows nothing but the kind; an unlisted type such as 7 still
    // shows address and port.
    const Row rows[] = {
        {0, "ignored", 8080, false, "u1", "Pw-Row-1", "DIRECT for http"},
        {2, "proxy.example", 3128, true, "", "", "Http Proxy proxy.example:3128 for https"},
        {2, "proxy.example", 0, false, "", "", "Http Proxy proxy.example for http"},
        {1, "socks.example", 1080, false, "bob", "Pw-Row-4", "Socks5 Proxy socks.example:1080 for http bob"},
        {2, "own.example", 8080, false, "eve", "", "Http Proxy own.example:8080 for http eve"},
        {-1, "x", 1, false, "bob", "Pw-Row-6", "<invalid> for http"},
        {7, "odd.example", 9, true, "", "", "<unknown> odd.example:9 for https"},
    };
    for (const Row& row : rows) {
        // No remembered credentials from an earlier row.
        SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), QString());
        SettingsSetScrambledText(QStringLiteral("mem_proxyPassword"), QString());
        ZbProxyInfo::ForgetRememberedCredentials();
        std::unique_ptr<ZbProxyInfo> entry(
            ZbProxyInfo::Create(row.type, row.address, row.port, row.https, row.user, row.password));
        EXPECT_EQ(row.description, entry->GetDescription());
        // Each password in the table starts with "Pw-", so this one search covers all rows,
        // including the direct and the invalid one, where the user is left out too.
        EXPECT_FALSE(entry->GetDescription().contains(QStringLiteral("Pw-")));
    }
}

TEST(ProxyRegistry, KeysIdentifyEntriesAndTravelWithCopies)
{
    NetTestEnvironment env;
    std::unique_ptr<ZbProxyInfo> a(ZbProxyInfo::Create(2, "p", 1, false, "", ""));
    std::unique_ptr<ZbProxyInfo> b(ZbProxyInfo::Create(2, "p", 1, false, "", ""));
    // Two entries alike in every field are still two entries.
    EXPECT_EQ(a->GetDescription(), b->GetDescription());
    // The key is given per created entry and not computed from its fields; otherwise these two
    // would share one.
    EXPECT_NE(a->GetKey(), b->GetKey());
    bool lastOk = true;
    // Passing true counts a refusal. The copy made below therefore reports one refusal and a last
    // result that was not ok.
    a->CountResult(true, lastOk);
    ZbProxyInfo copy;
    // Assignment takes over the key together with the counters, so a copy still stands for the
    // entry it came from and is not a new entry.
    copy = *a;
    EXPECT_EQ(a->GetKey(), copy.GetKey());
    EXPECT_EQ(1, copy.RefusalCount());
    EXPECT_FALSE(copy.LastResultOk());
    // The direct entry has a key of its own, and it is not 0.
    EXPECT_NE(ZbProxyInfo::GetDirectEntry()->GetKey(), 0u);

    ZbProxyInfo* found = nullptr;
    // The direct entry can be found by key although no list has been loaded in this test.
    EXPECT_EQ(S_OK, ZbProxyList::FindProxyByKey(ZbProxyInfo::GetDirectEntry()->GetKey(), &found));
    EXPECT_EQ(ZbProxyInfo::GetDirectEntry(), found);
    // An entry made with Create alone does not belong to the registry, so its key is not found.
    // The pointer still held the direct entry from the lookup before; the failed lookup sets it to
    // null.
    EXPECT_EQ(E_FAIL, ZbProxyList::FindProxyByKey(a->GetKey(), &found));
    EXPECT_EQ(nullptr, found);
    // An empty description is answered as a failure, while the direct entry is found by the text
    // that GetDescription gives for it.
    EXPECT_EQ(E_FAIL, ZbProxyList::FindProxy(QString(), &found));
    EXPECT_EQ(S_OK, ZbProxyList::FindProxy(QStringLiteral("DIRECT for http"), &found));
    EXPECT_EQ(ZbProxyInfo::GetDirectEntry(), found);
}

TEST(ProxyRegistry, RotationWalksEntriesOfTheRequestedKind)
{
    // Two http entries with an https entry between them: a rotation that ignored the kind would
    // hand out b.example to an http request.
    NetTestEnvironment env;
    StoreListEntry(0, "a.example", 1, false);
    StoreListEntry(1, "b.example", 2, true);
    StoreListEntry(2, "c.example", 3, false);
    SettingsSetValue(QStringLiteral("proxy_count"), 3);
    ASSERT_EQ(S_OK, ZbProxyList::LoadSettings(ZbProxyList::ModeRotate));
    EXPECT_EQ(3, ZbProxyList::ListSize());

    // Right after loading, new connections of each kind get the first entry of that kind.
    EXPECT_EQ(QStringLiteral("a.example"), Proxy(false, ZbProxyList::GetProxy)->GetAddress());
    // GetProxy only reads the current position. Asking a second time gives the same entry, and the
    // http index is still 0 afterwards.
    EXPECT_EQ(QStringLiteral("a.example"), Proxy(false, ZbProxyList::GetProxy)->GetAddress());
    EXPECT_EQ(0, ZbProxyList::RotationIndex(false));
    // Each call of GetConnectionProxy here moves on before it answers. From index 0 it skips the
    // https entry at 1 and gives c.example at 2, then wraps round to a.example at 0, then reaches
    // c.example again.
    const char* httpOrder[] = {"c.example", "a.example", "c.example"};
    for (const char* expected : httpOrder)
        EXPECT_EQ(QLatin1String(expected), Proxy(false, ZbProxyList::GetConnectionProxy)->GetAddress());
    // With a single https entry the next one is that entry itself, however often the rotation is
    // asked to move on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QStringLiteral("b.example"), Proxy(true, ZbProxyList::GetNextProxy)->GetAddress());
}

TEST(ProxyRegistry, WithoutEntriesOfAKindTheConnectionGoesDirect)
{
    NetTestEnvironment env;
    ZbProxyInfo* entry = nullptr;
    // Nothing has been stored, not even proxy_count. Loading still succeeds and leaves an empty
    // list.
    EXPECT_EQ(S_OK, ZbProxyList::LoadSettings(ZbProxyList::ModeRotate));
    EXPECT_EQ(S_OK, ZbProxyList::GetProxy(true, &entry));
    EXPECT_EQ(ZbProxyInfo::GetDirectEntry(), entry);
    // An index of -1 means that the list holds no entry of that kind; 0 would be the first entry.
    EXPECT_EQ(-1, ZbProxyList::RotationIndex(true));
    EXPECT_EQ(-1, ZbProxyList::RotationIndex(false));

    StoreListEntry(0, "only-http.example", 1, false);
    SettingsSetValue(QStringLiteral("proxy_count"), 1);
    // The registry was loaded above from empty settings. It is reset so that the next load starts
    // from the entry stored since.
    ZbProxyList::Reset();
    ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
    // The list is not empty now, but its one entry is for http. An https request goes direct and
    // does not borrow an entry of the other kind.
    EXPECT_EQ(ZbProxyInfo::GetDirectEntry(), Proxy(true, ZbProxyList::GetNextProxy));
    // Mode 2 without a pair entry has no fallback.
    ZbProxyList::Reset();
    EXPECT_EQ(S_OK, ZbProxyList::LoadSettings(ZbProxyList::ModeNone));
    // Starts at a value that no expectation here accepts, so the check below also shows that
    // GetProxyMode wrote its result.
    int mode = -1;
    ZbProxyList::GetProxyMode(mode);
    EXPECT_EQ(0, mode);
}

TEST(ProxyRegistry, LoadedEntriesAndTheRememberedCredentials)
{
    NetTestEnvironment env;
    // No port stored reads as 65535; an absent pair entry loads as a direct one.
    SettingsSetValue(QStringLiteral("proxyType0"), 2);
    SettingsSetValue(QStringLiteral("proxyAddress0"), QStringLiteral("noport.example"));
    SettingsSetValue(QStringLiteral("proxy_count"), 1);
    SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), QStringLiteral("remembered"));
    SettingsSetScrambledText(QStringLiteral("mem_proxyPassword"), QStringLiteral("rpass"));
    // The entry is loaded while the remembered credentials are already in the settings, so the
    // order of the stores above matters: the load comes last.
    ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
    ZbProxyInfo* entry = Proxy(false, ZbProxyList::GetProxy);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(65535, entry->GetPort());
    // The entry was stored without credentials of its own, so it answers with the remembered ones.
    // Its description names the same user, though the settings hold none for this entry.
    EXPECT_EQ(QStringLiteral("remembered"), entry->GetUser());
    EXPECT_EQ(QStringLiteral("rpass"), entry->GetPassword());
    EXPECT_EQ(QStringLiteral("Http Proxy noport.example:65535 for http remembered"), entry->GetDescription());
    EXPECT_EQ(ZbProxyInfo::Direct, Proxy(false, ZbProxyList::GetManualProxy)->GetType());

    // An entry stored with both credentials replaces the remembered ones when it loads.
    StoreListEntry(1, "own.example", 8080, false, QStringLiteral("owner"), QStringLiteral("opass"));
    SettingsSetValue(QStringLiteral("proxy_count"), 2);
    // The registry and the remembered credentials are dropped separately. Both have to go, so that
    // the second load works from the settings as a new start of the program would.
    ZbProxyList::Reset();
    ZbProxyInfo::ForgetRememberedCredentials();
    ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
    // Read back from the settings and not from an entry: the load itself wrote "owner" and "opass"
    // over "remembered" and "rpass".
    EXPECT_EQ(QStringLiteral("owner"), SettingsGetScrambledText(QStringLiteral("mem_proxyUsername"), QString()));
    EXPECT_EQ(QStringLiteral("opass"), SettingsGetScrambledText(QStringLiteral("mem_proxyPassword"), QString()));
}

TEST(ProxyRegistry, TrialSettingsAndTheirAcceptance)
{
    NetTestEnvironment env;
    QObject receiver;
    // Starts a trial: the values lie over the manual pair until AcceptProxyChange settles them.
    // The https half gets an empty address and port 0, which makes it answer as direct.
    ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("trial.example"), 3128, QString(), 0);
    int mode = -1;
    ZbProxyList::GetProxyMode(mode);
    EXPECT_EQ(ZbProxyList::ModeManual, mode);
    // Both pointers are kept for the rest of the test. The pair entries stay the same objects
    // through trial, rejection and acceptance, and only their answers change.
    ZbProxyInfo* http = Proxy(false, ZbProxyList::GetManualProxy);
    ZbProxyInfo* https = Proxy(true, ZbProxyList::GetManualProxy);
    EXPECT_EQ(QStringLiteral("trial.example"), http->GetAddress());
    EXPECT_EQ(3128, http->GetPort());
    EXPECT_EQ(ZbProxyInfo::Direct, https->GetType());
    EXPECT_EQ(0, https->GetPort());

    // The registry's functions are static, but a signal needs an object to come from. The instance
    // made here is the one through which the static AcceptProxyChange reports.
    std::unique_ptr<ZbProxyList> list = std::make_unique<ZbProxyList>();
    QSignalSpy updated(list.get(), &ZbProxyList::SignalNetworkProxyUpdated);
    // False rejects the trial. The mode falls back to the one before it, ModeNone, and the http
    // entry loses the address it was trying.
    EXPECT_EQ(S_OK, ZbProxyList::AcceptProxyChange(false));
    EXPECT_EQ(1, updated.count());
    ZbProxyList::GetProxyMode(mode);
    EXPECT_EQ(ZbProxyList::ModeNone, mode);
    EXPECT_EQ(QString(), http->GetAddress()); // a fresh pair entry never had an address

    // The same trial once more, this time accepted, so that the two outcomes can be compared on
    // the same entries.
    ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("trial.example"), 3128, QString(), 0);
    EXPECT_EQ(S_OK, ZbProxyList::AcceptProxyChange(true));
    EXPECT_EQ(QStringLiteral("trial.example"), http->GetAddress());
    EXPECT_EQ(ZbProxyInfo::Direct, https->GetType());
    // Accepting with nothing pending leaves an invalid entry.
    EXPECT_EQ(S_OK, http->AcceptOverride(true));
    EXPECT_EQ(ZbProxyInfo::Invalid, http->GetType());
    EXPECT_EQ(QStringLiteral("<invalid> for http"), http->GetDescription());

    // Destroying the instance ends the registry: even the direct entry can no longer be had, and
    // the out pointer is set to null. The http and https pointers from above are not used after
    // this.
    list.reset();
    ZbProxyInfo* direct = nullptr;
    EXPECT_EQ(E_FAIL, ZbProxyList::GetDirectProxy(&direct));
    EXPECT_EQ(nullptr, direct);
}

TEST(ProxyRegistry, ATrialWithoutProxyOnAProxyEntryAndItsRejectionOrAcceptance)
{
    NetTestEnvironment env;
    std::unique_ptr<ZbProxyList> list = std::make_unique<ZbProxyList>();
    QSignalSpy updated(list.get(), &ZbProxyList::SignalNetworkProxyUpdated);
    ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("h.example"), 8080,
                                  QStringLiteral("s.example"), 8443);
    // Settles h.example:8080 and s.example:8443 as the values that a rejection further down has to
    // bring back.
    ASSERT_EQ(S_OK, ZbProxyList::AcceptProxyChange(true));
    ZbProxyInfo* http = Proxy(false, ZbProxyList::GetManualProxy);
    ZbProxyInfo* https = Proxy(true, ZbProxyList::GetManualProxy);
    ASSERT_EQ(ZbProxyInfo::Http, http->GetType());

    // While the trial runs, an empty address makes the HTTP proxy entry answer as direct, and
    // the trial's mode is in force.
    const auto tryNoHttpProxy = [&] {
        // Port 3128 is passed along with the empty address on purpose. The entry must answer port
        // 0, because a direct entry has no port. The https half changes to a new address in the
        // same trial, so each half is seen to follow its own values.
        ZbProxyList::SetManualProxies(ZbProxyList::ModeRotate, QString(), 3128, QStringLiteral("s2.example"), 9443);
        int mode = -1;
        ZbProxyList::GetProxyMode(mode);
        EXPECT_EQ(ZbProxyList::ModeRotate, mode);
        EXPECT_EQ(ZbProxyInfo::Direct, http->GetType());
        EXPECT_EQ(QString(), http->GetAddress());
        EXPECT_EQ(0, http->GetPort());
        EXPECT_EQ(QStringLiteral("s2.example"), https->GetAddress());
        EXPECT_EQ(9443, https->GetPort());
    };
    tryNoHttpProxy();

    // Rejected: the earlier mode, addresses and ports come back, and listeners still hear of it.
    const int before = updated.count();
    EXPECT_EQ(S_OK, ZbProxyList::AcceptProxyChange(false));
    // Compared with the count taken just before, because the acceptance in the setup may already
    // have been reported to the spy.
    EXPECT_EQ(before + 1, updated.count());
    int mode = -1;
    ZbProxyList::GetProxyMode(mode);
    EXPECT_EQ(ZbProxyList::ModeManual, mode);
    // The entry is an HTTP proxy again, so the direct answer during the trial came from the
    // trial's values and had not overwritten the settled ones.
    EXPECT_EQ(ZbProxyInfo::Http, http->GetType());
    EXPECT_EQ(QStringLiteral("h.example"), http->GetAddress());
    EXPECT_EQ(8080, http->GetPort());
    EXPECT_EQ(QStringLiteral("s.example"), https->GetAddress());
    EXPECT_EQ(8443, https->GetPort());

    // Accepted: the entry is direct for good, also once a later trial is rejected.
    tryNoHttpProxy();
    // The same trial as before, but accepted. The direct answer is now the settled value, and
    // h.example:8080 is gone.
    EXPECT_EQ(S_OK, ZbProxyList::AcceptProxyChange(true));
    EXPECT_EQ(ZbProxyInfo::Direct, http->GetType());
    EXPECT_EQ(QString(), http->GetAddress());
    // A trial can also put a proxy over an entry that is settled as direct; the address shows
    // while the trial lasts.
    ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("later.example"), 80, QString(), 0);
    EXPECT_EQ(QStringLiteral("later.example"), http->GetAddress());
    EXPECT_EQ(S_OK, ZbProxyList::AcceptProxyChange(false));
    // The rejection goes back to the last accepted state, which is direct, and not to
    // h.example:8080 from the start of the test.
    EXPECT_EQ(ZbProxyInfo::Direct, http->GetType());
    EXPECT_EQ(0, http->GetPort());
}

TEST(ProxyRegistry, SavedSettingsRoundTripWithoutClearPasswords)
{
    NetTestEnvironment env;
    StoreListEntry(0, "saved.example", 3128, true, QStringLiteral("su"), QStringLiteral("Saved-Pass-1"));
    SettingsSetValue(QStringLiteral("proxy_count"), 1);
    EXPECT_EQ(E_FAIL, ZbProxyList::SaveSettings()); // no pair before the first load or trial
    ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
    // This trial is never accepted, and the save follows while it is still pending. The reload
    // below finds h.example and port 443 in the pair, so saving writes the values in force at that
    // moment.
    ZbProxyList::SetManualProxies(ZbProxyList::ModeRotate, QStringLiteral("h.example"), 80, QStringLiteral("s.example"), 443);
    EXPECT_EQ(S_OK, ZbProxyList::SaveSettings());
    EXPECT_FALSE(SettingsFileBytes().contains("Saved-Pass-1"));

    // Empties what is held in memory, so that the values checked below can only come from the
    // settings that were saved.
    ZbProxyList::Reset();
    ZbProxyInfo::ForgetRememberedCredentials();
    ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
    EXPECT_EQ(1, ZbProxyList::ListSize());
    ZbProxyInfo* loaded = Proxy(true, ZbProxyList::GetProxy);
    EXPECT_EQ(QStringLiteral("saved.example"), loaded->GetAddress());
    // The password comes back whole, although the check above found no clear copy of it in the
    // file. Stored form and loaded value differ.
    EXPECT_EQ(QStringLiteral("Saved-Pass-1"), loaded->GetPassword());
    EXPECT_EQ(QStringLiteral("h.example"), Proxy(false, ZbProxyList::GetManualProxy)->GetAddress());
    EXPECT_EQ(443, Proxy(true, ZbProxyList::GetManualProxy)->GetPort());
}

// ---------------------------------------------------------------------------------------------
// Through real proxies

class Tinyproxy
{
public:
    // Starts the wrapper script at once, so an object of this class is either a running proxy or
    // one whose started() is false. A test asserts started() before it uses port(). Without
    // arguments the proxy asks for no login; --user and --password make it demand one, and
    // --connect-port names the port it will tunnel to.
    explicit Tinyproxy(const QStringList& args)
        : m_fixture(QStringLiteral("tinyproxy_wrapper.py"), args)
    {
        m_started = m_fixture.start(60000);
    }
    bool started() const { return m_started; }
    quint16 port() const { return m_fixture.port(); }
    // Joins the fixture's own message with what the process wrote to its error output, so a failed
    // assertion shows the reason the proxy gave.
    QString error() { return m_fixture.errorString() + QString::fromUtf8(m_fixture.readErrors()); }

private:
    PythonFixture m_fixture;
    bool m_started = false;
};

TEST(ProxyThroughTinyproxy, LoginIsAskedOnceRememberedAndUsed)
{
    NetTestEnvironment env;
    ProxyCredentialPrompter prompter;
    // The prompter is registered for the process before the first request, because the refusal of
    // that request is what has to find it.
    ProxyCredentialPrompter::SetProcessPrompter(&prompter);
    Tinyproxy proxy({QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--password"),
                     QStringLiteral("S3cret-Proxy")});
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    FakeService service({QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nvia!")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();

    // The keys ending in Http belong to the manual pair. They are separate from the numbered keys
    // of the rotation list and are the ones used in ModeManual.
    SettingsSetValue(QStringLiteral("proxyTypeHttp"), 2);
    SettingsSetValue(QStringLiteral("proxyAddressHttp"), QStringLiteral("localhost"));
    SettingsSetValue(QStringLiteral("proxyPortHttp"), int(proxy.port()));
    ZbProxyList::LoadSettings(ZbProxyList::ModeManual);

    // The name is typed with blanks around it. The settings are expected to hold "alice" further
    // down, so the dialog's value is trimmed before it is used and stored.
    LoginFiller filler(QStringLiteral("  alice "), QStringLiteral("S3cret-Proxy"));
    const Reply first = Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control"));
    // No credentials are known yet, so the proxy refuses. The caller gets the 407 as its reply;
    // the request is not held back until the user has answered the prompt.
    EXPECT_EQ(407, first.returnCode);
    // The prompt follows the 407 reply from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(filler.shown, 1, kWaitMs);
    EXPECT_EQ(QStringLiteral("Web Proxy Login"), filler.title);
    EXPECT_TRUE(filler.fieldsEmptyOnShow);
    // The refusal came from the proxy alone: the service has not seen a request yet.
    EXPECT_EQ(0, service.requestCount());

    // Remembered (keyring or the scrambled fallback), never in clear in the settings file.
    EXPECT_EQ(QStringLiteral("alice"), SettingsGetScrambledText(QStringLiteral("mem_proxyUsername"), QString()));
    EXPECT_EQ(QStringLiteral("S3cret-Proxy"), SettingsGetScrambledText(QStringLiteral("mem_proxyPassword"), QString()));
    EXPECT_FALSE(SettingsFileBytes().contains("S3cret-Proxy"));

    // The same request again. It now carries the login typed into the prompt and reaches the
    // service.
    const Reply second = Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control"));
    EXPECT_EQ(200, second.returnCode);
    EXPECT_EQ(QStringLiteral("via!"), second.response);
    // For a proxied request the socket info names the proxy first and then the full URL, the same
    // absolute form that is sent to the proxy.
    EXPECT_EQ(QStringLiteral("[proxy localhost:%1] http://127.0.0.1:%2/Control").arg(proxy.port()).arg(service.port()),
              second.socketInfo);
    EXPECT_EQ(1, filler.shown);
    // The proxy's credentials stop at the proxy.
    EXPECT_FALSE(service.requestHead(1).contains("Proxy-Authorization"));

    // A later start reads the remembered credentials from the settings.
    ZbProxyList::Reset();
    // Without this the login could still come from memory, and the 200 below would say nothing
    // about the settings.
    ZbProxyInfo::ForgetRememberedCredentials();
    ZbProxyList::LoadSettings(ZbProxyList::ModeManual);
    EXPECT_EQ(200, Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control")).returnCode);
    // Still the one prompt from the first request: the login read back from the settings was
    // accepted at once.
    EXPECT_EQ(1, filler.shown);
}

// tinyproxy answers a tunnel request with wrong credentials 401, not 407: the prompt opens again
// all the same, since whatever answers CONNECT is the proxy. A 401 of the service itself, which
// comes through the open tunnel or back from a request in absolute form, is no proxy's and
// opens nothing.
TEST(ProxyThroughTinyproxy, ARefusedLoginAsksAgainButTheServicesOwn401DoesNot)
{
    NetTestEnvironment env;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    // The service uses a certificate made for the tests. Its authority has to be trusted first, or
    // the TLS requests would fail before an HTTP status could be compared.
    SettingsSetValue(QStringLiteral("custom_trustedCaFile"), certificates.path(QStringLiteral("ca.pem")));
    ProxyCredentialPrompter prompter;
    ProxyCredentialPrompter::SetProcessPrompter(&prompter);
    // Both services answer the same paths, so the loop at the end can ask for /Private over TLS
    // and in plain and expect the same 401.
    const QJsonObject routes{
        {"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")})},
        {"/Private", Steps({Send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"service\"\r\n"
                                 "Content-Length: 0\r\n\r\n")})}};
    FakeService::Options tls(routes);
    tls.tlsCert = certificates.path(QStringLiteral("server.pem"));
    tls.tlsKey = certificates.path(QStringLiteral("server.key"));
    FakeService secure(tls);
    FakeService plain(routes);
    ASSERT_TRUE(secure.started()) << secure.error().toStdString();
    ASSERT_TRUE(plain.started()) << plain.error().toStdString();
    // The proxy starts after the TLS service because it is told to tunnel to that service's port,
    // which is known only once the service runs.
    Tinyproxy proxy({QStringLiteral("--user"), QStringLiteral("pat"), QStringLiteral("--password"),
                     QStringLiteral("Proxy-Pw"), QStringLiteral("--connect-port"), QString::number(secure.port())});
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    // The right name with a wrong password: the proxy gets a login to refuse, which is a different
    // case from getting none.
    SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), QStringLiteral("pat"));
    SettingsSetScrambledText(QStringLiteral("mem_proxyPassword"), QStringLiteral("wrong"));
    // Both kinds go through the same proxy. The https entry serves the CONNECT tunnel, the http
    // entry the requests in absolute form.
    ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("localhost"), proxy.port(),
                                  QStringLiteral("localhost"), proxy.port());
    LoginFiller filler(QStringLiteral("pat"), QStringLiteral("Proxy-Pw"));
    // Counts the requests for a prompt, apart from the dialogs that the filler sees. A prompt that
    // was asked for but not yet shown would be noticed here.
    QSignalSpy requested(&prompter, &ProxyCredentialPrompter::SignalPromptRequested);

    const Reply refused = Get(QStringLiteral("127.0.0.1"), secure.port(), QStringLiteral("/Control"), true);
    EXPECT_EQ(401, refused.returnCode);
    EXPECT_EQ(QStringLiteral("The web proxy localhost:%1 did not accept the user name and password.").arg(proxy.port()),
              refused.proxyRefusal);
    QTRY_COMPARE_WITH_TIMEOUT(filler.shown, 1, kWaitMs);
    // The refusal ended the attempt before a tunnel existed, so the 401 cannot be the service's.
    EXPECT_EQ(0, secure.requestCount());

    const Reply passed = Get(QStringLiteral("127.0.0.1"), secure.port(), QStringLiteral("/Control"), true);
    EXPECT_EQ(200, passed.returnCode);
    EXPECT_EQ(QStringLiteral("ok"), passed.response);
    // An empty refusal text is how a caller tells that the status came from the service. The loop
    // below relies on the same mark for the service's own 401.
    EXPECT_TRUE(passed.proxyRefusal.isEmpty());

    // The two ways a service's 401 can arrive: over TLS it comes through the tunnel, in plain it
    // is passed on by the proxy as the answer to a request in absolute form. In the second case
    // only the content of the reply can tell whose it is.
    for (const bool overTls : {true, false}) {
        SCOPED_TRACE(overTls);
        const quint16 port = overTls ? secure.port() : plain.port();
        const Reply own = Get(QStringLiteral("127.0.0.1"), port, QStringLiteral("/Private"), overTls);
        EXPECT_EQ(401, own.returnCode);
        EXPECT_TRUE(own.proxyRefusal.isEmpty()) << own.proxyRefusal.toStdString();
    }
    // A request is answered after its prompt was asked for: none was.
    EXPECT_EQ(1, requested.count());
    EXPECT_EQ(1, filler.shown);
}

// A keyring that answers at once from its entries, except reads under one service, which it
// holds until Release: a prompt of the keyring that nobody has answered yet, about another
// profile's password.
class KeyringHoldingOneService : public SecretBackend
{
public:
    explicit KeyringHoldingOneService(QString held) : m_heldService(std::move(held)) {}
    void Read(const QString& service, const QString& key, SecretDone done) override
    {
        // The answer is given while the lock is held, so the callback must not call back into this
        // object: the mutex is not recursive and the thread would block on itself.
        QMutexLocker locker(&m_lock);
        // The held service is checked before the entries are looked up. The callback is only
        // stored here, so the reader stays without an answer until Release.
        if (service == m_heldService && !m_released) {
            m_held.push_back(std::move(done));
            return;
        }
        // Entries are filed under service and key joined by a slash, for example
        // "Telarix/mem_proxyPassword". The same key under another service is another entry.
        const auto it = m_entries.constFind(service + QLatin1Char('/') + key);
        done(it == m_entries.constEnd() ? SecretAnswer{SecretStatus::NotFound, QString(), QString()}
                                        : SecretAnswer{SecretStatus::Ok, *it, QString()});
    }
    void Write(const QString& service, const QString& key, const QString& value, SecretDone done) override
    {
        QMutexLocker locker(&m_lock);
        m_entries.insert(service + QLatin1Char('/') + key, value);
        done(SecretAnswer{SecretStatus::Ok, QString(), QString()});
    }
    void Remove(const QString& service, const QString& key, SecretDone done) override
    {
        QMutexLocker locker(&m_lock);
        // The result of the removal tells whether the entry existed, so removing an absent key is
        // answered with NotFound and not with Ok.
        const bool had = m_entries.remove(service + QLatin1Char('/') + key) > 0;
        done(SecretAnswer{had ? SecretStatus::Ok : SecretStatus::NotFound, QString(), QString()});
    }
    // Places an entry before the settings are opened, without going through Write and its
    // callback. It files under the service "Telarix", under which the settings are expected to
    // look for it.
    void Put(const QString& key, const QString& value)
    {
        QMutexLocker locker(&m_lock);
        m_entries.insert(QStringLiteral("Telarix/") + key, value);
    }
    void Release()
    {
        // The callbacks are moved out under the lock and called after it is given up, so that one
        // of them may read from the keyring again. The flag is set in the same locked step: a read
        // that arrives in between is answered directly and cannot be left behind in the emptied
        // list.
        std::vector<SecretDone> held;
        {
            QMutexLocker locker(&m_lock);
            m_released = true;
            held.swap(m_held);
        }
        // Every held read is answered with NotFound, without looking at the entries.
        for (SecretDone& done : held)
            done(SecretAnswer{SecretStatus::NotFound, QString(), QString()});
    }

private:
    QMutex m_lock; // guards the members below
    const QString m_heldService;
    QHash<QString, QString> m_entries;
    // Callbacks that are still owed an answer. Release empties this; destroying the object without
    // it would leave the readers waiting.
    std::vector<SecretDone> m_held;
    bool m_released = false;
};

// The user name was stored, and the password in the keyring is wrong or missing, while the keyring
// holds back an answer about something else. The proxy is offered the login it has and is asked
// again at once, without waiting for the unrelated answer. "Web Proxy Login" names the proxy,
// keeps the user name and has the keyboard in the password field; what is typed there goes
// through.
TEST(ProxyThroughTinyproxy, TheSecondPromptKeepsTheUserNameAndNoUnrelatedKeyringAnswerHoldsItBack)
{
    struct Row
    {
        const char* name;
        QString storedPassword; // in the keyring; empty: none
    };
    const Row rows[] = {{"a wrong password stored", QStringLiteral("wrong")}, {"no password stored", QString()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NetTestEnvironment env;
        // The held service has a different name from the one Put files under, so reads of the
        // proxy password are answered at once and only the unrelated read hangs.
        auto keyring = std::make_shared<KeyringHoldingOneService>(QStringLiteral("Telarix-elsewhere"));
        if (!row.storedPassword.isEmpty())
            keyring->Put(QStringLiteral("mem_proxyPassword"), row.storedPassword);
        SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), QStringLiteral("pat"));
        // The settings are closed before the backend is exchanged and opened again below, so that
        // their secrets are read from this keyring and not carried over from the one before.
        SettingsClose();
        SecretStoreSetBackend(keyring);
        // Undoes the exchange of the keyring when the row ends, also when a failed ASSERT returns
        // from the test early. The destructor first answers the held reads, then closes the
        // settings, takes the keyring away and opens the settings again, the reverse of the setup.
        // It forgets the credentials last, so that the next row does not start with this row's
        // password.
        struct Restore {
            std::shared_ptr<KeyringHoldingOneService> keyring;
            ~Restore()
            {
                keyring->Release();
                SettingsClose();
                SecretStoreSetBackend(nullptr);
                SettingsInit();
                ZbProxyInfo::ForgetRememberedCredentials();
            }
        } restore{keyring};
        ASSERT_EQ(SettingsInit(), S_OK);
        // Waits for the reads that opening the settings has started. Afterwards nothing is
        // pending, so the next pending read can only be the one made on purpose.
        ASSERT_TRUE(QTest::qWaitFor([] { return !SettingsSecretsPending(); }, kWaitMs));
        // The unanswered question about another store.
        SecretStorePreload(QStringLiteral("Telarix-elsewhere"), {QStringLiteral("pref_acctPassword")});
        // Confirms that the read really hangs; without that the rest of the row would not test
        // waiting at all.
        ASSERT_TRUE(SettingsSecretsPending());
        // Drops a login that may have been remembered before the keyring was exchanged, so that
        // the name and password offered to the proxy come from this row's stores.
        ZbProxyInfo::ForgetRememberedCredentials();

        ProxyCredentialPrompter prompter;
        ProxyCredentialPrompter::SetProcessPrompter(&prompter);
        // Through a CONNECT tunnel, where tinyproxy's refusal of a login is told as the proxy's.
        TestCertificates certificates;
        ASSERT_TRUE(certificates.ok());
        // As the request runs over TLS through the tunnel, the test authority has to be trusted
        // for the second request to succeed.
        SettingsSetValue(QStringLiteral("custom_trustedCaFile"), certificates.path(QStringLiteral("ca.pem")));
        FakeService::Options tls(
            QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nvia!")})}});
        tls.tlsCert = certificates.path(QStringLiteral("server.pem"));
        tls.tlsKey = certificates.path(QStringLiteral("server.key"));
        FakeService service(tls);
        ASSERT_TRUE(service.started()) << service.error().toStdString();
        Tinyproxy proxy({QStringLiteral("--user"), QStringLiteral("pat"), QStringLiteral("--password"),
                         QStringLiteral("Proxy-Pw"), QStringLiteral("--connect-port"), QString::number(service.port())});
        ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
        ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("localhost"), proxy.port(),
                                      QStringLiteral("localhost"), proxy.port());

        int shown = 0;
        QString userOnShow;
        QString passwordOnShow;
        bool passwordFocused = false;
        QString proxyLine;
        QTimer poll;
        // The dialog opens from the event loop while the test waits, so a timer looks for it and
        // plays the user. The lambda refers to the locals above; the timer is declared after them
        // and is destroyed first, so it cannot fire on variables that are gone.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            ProxyLoginDialog* dialog = prompter.Dialog();
            if (!dialog || !dialog->isVisible())
                return;
            // Counts the ticks that find the dialog open. Save is clicked within the same tick, so
            // one prompt counts once, and a prompt that opened again would raise the count to 2.
            ++shown;
            // What the dialog shows is recorded before the test types into it; read after setText,
            // the password field would hold the new password.
            userOnShow = dialog->UserNameEdit()->text();
            passwordOnShow = dialog->PasswordEdit()->text();
            passwordFocused = dialog->focusWidget() == dialog->PasswordEdit();
            // A label that is not visible is recorded as empty, so text that is set but hidden
            // would fail the comparison below.
            proxyLine = dialog->ProxyLabel()->isVisible() ? dialog->ProxyLabel()->text() : QString();
            // The user types the password only.
            dialog->PasswordEdit()->setText(QStringLiteral("Proxy-Pw"));
            dialog->SaveButton()->click();
        });
        poll.start(20);

        const Reply refused = Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control"), true);
        // The proxy turned the login down before opening the tunnel, so nothing has arrived at the
        // service.
        EXPECT_EQ(0, service.requestCount());
        // The login it had was offered: the stored name, with the stored password or none.
        EXPECT_EQ(QStringLiteral("The web proxy localhost:%1 did not accept the user name and password.").arg(proxy.port()),
                  refused.proxyRefusal);
        QTRY_COMPARE_WITH_TIMEOUT(shown, 1, kWaitMs);
        EXPECT_EQ(QStringLiteral("pat"), userOnShow);
        // Empty in both rows: the wrong password that was stored in the first row is not put into
        // the field again.
        EXPECT_TRUE(passwordOnShow.isEmpty());
        EXPECT_TRUE(passwordFocused);
        EXPECT_EQ(QStringLiteral("The web proxy localhost:%1 asks for a user name and password.").arg(proxy.port()),
                  proxyLine);
        // The unrelated read is still unanswered at this point. The prompt has opened and been
        // filled in all the same, so it cannot have waited for it.
        EXPECT_TRUE(SettingsSecretsPending());

        const Reply passed = Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control"), true);
        EXPECT_EQ(200, passed.returnCode);
        EXPECT_EQ(QStringLiteral("via!"), passed.response);
        EXPECT_EQ(1, shown);
        // The name was never typed in this test. It went from the settings into the dialog and
        // back, and is stored together with the new password.
        EXPECT_EQ(QStringLiteral("pat"), SettingsGetScrambledText(QStringLiteral("mem_proxyUsername"), QString()));
        EXPECT_EQ(QStringLiteral("Proxy-Pw"), SettingsGetScrambledText(QStringLiteral("mem_proxyPassword"), QString()));
    }
}

// Through a proxy a request in absolute form gets the proxy's answer or, through it, the
// service's: a gateway's 502 and a close before any answer are told as the proxy's, naming it.
TEST(ProxyRefusal, AnAbsoluteFormRequestThatEndsAtTheProxyNamesIt)
{
    NetTestEnvironment env;
    // Nobody listens on the target port, and nobody needs to: each request ends at the proxy. The
    // number only has to appear in the URL and in the messages.
    const quint16 service = ClosedPort();
    // The fake services play the proxy here. Their route is the whole URL, because that is what a
    // client writes as its request target when it talks to a proxy.
    const QString target = QStringLiteral("http://127.0.0.1:%1/Control").arg(service);
    FakeService gateway(QJsonObject{{target, Steps({Send("HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")})}});
    FakeService closing(QJsonObject{{target, Steps({Close()})}});
    ASSERT_TRUE(gateway.started()) << gateway.error().toStdString();
    ASSERT_TRUE(closing.started()) << closing.error().toStdString();
    struct Row
    {
        const char* name;
        quint16 proxyPort;
        int returnCode;
        QString refusal;
    };
    // The three ways to end at the proxy have different codes: an HTTP answer keeps its status,
    // here 502; a connection closed without an answer gives 0; a proxy that could not be reached
    // gives -1.
    const Row rows[] = {
        {"bad gateway", gateway.port(), 502,
         QStringLiteral("The web proxy localhost:%1 could not reach 127.0.0.1:%2 (HTTP status 502).")
             .arg(gateway.port())
             .arg(service)},
        {"closed", closing.port(), 0,
         QStringLiteral("The web proxy localhost:%1 closed the connection to 127.0.0.1:%2 without an answer.")
             .arg(closing.port())
             .arg(service)},
        {"unreachable", ClosedPort(), -1, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("localhost"), row.proxyPort, QString(), 0);
        const Reply reply = Get(QStringLiteral("127.0.0.1"), service, QStringLiteral("/Control"));
        EXPECT_EQ(row.returnCode, reply.returnCode);
        // The unreachable row picks its port inside the table, where the text cannot refer to it.
        // It leaves the text empty, and the message is built here from the row's port.
        const QString refusal = row.refusal.isEmpty()
            ? QStringLiteral("The web proxy localhost:%1 could not be reached.").arg(row.proxyPort)
            : row.refusal;
        EXPECT_EQ(refusal, reply.proxyRefusal);
    }
}

// Preferences sets HTTP proxies only, but an entry of the stored list may be a SOCKS5 proxy: the
// web requests speak SOCKS5 to it, with its credentials, and HTTP to the service through it, in
// origin form, as they would directly.
TEST(ProxyThroughSocks5, AWebRequestSpeaksSocks5ToASocks5Entry)
{
    NetTestEnvironment env;
    FakeService service(QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")})}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    // The proxy demands a login, so the request can only pass if the entry's credentials are used
    // in the SOCKS5 handshake.
    PythonFixture socks(QStringLiteral("socks5_proxy.py"),
                        {QStringLiteral("--user"), QStringLiteral("sam"), QStringLiteral("--password"),
                         QStringLiteral("Socks-Pw")});
    ASSERT_TRUE(socks.start(kWaitMs)) << socks.errorString().toStdString();
    StoreListEntry(0, QStringLiteral("localhost"), socks.port(), false, QStringLiteral("sam"), QStringLiteral("Socks-Pw"));
    // This has to follow StoreListEntry, which has just written type 2 under the same key.
    SettingsSetValue(QStringLiteral("proxyType0"), int(ZbProxyInfo::Socks5));
    SettingsSetValue(QStringLiteral("proxy_count"), 1);
    // The SOCKS5 entry is in the numbered list, so the list has to be in use: ModeRotate and not
    // ModeManual.
    ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);

    const Reply reply = Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control"));
    EXPECT_EQ(200, reply.returnCode);
    EXPECT_EQ(QStringLiteral("ok"), reply.response);
    EXPECT_EQ(QStringLiteral("[proxy localhost:%1] http://127.0.0.1:%2/Control").arg(socks.port()).arg(service.port()),
              reply.socketInfo);
    // The SOCKS5 proxy only carries bytes, so the service must see the request line with the bare
    // path and no header meant for a proxy.
    const QByteArray head = service.requestHead(1);
    EXPECT_TRUE(head.startsWith("GET /Control HTTP/1.0\r\n")) << head.constData();
    EXPECT_FALSE(head.contains("Proxy-"));
    QByteArray said;
    // The proxy's output may arrive in pieces. Each attempt adds what is new to the text read so
    // far, so a line split between two reads is still found, and the text stays whole for the
    // check after it.
    QTRY_VERIFY_WITH_TIMEOUT((said += socks.readOutput()).contains("CONNECT 127.0.0.1:"), kWaitMs);
    EXPECT_TRUE(said.contains("AUTH sam ok")) << said.constData();
}

TEST(ProxyThroughTinyproxy, RefusedProxyMovesTheRotationToTheNextOne)
{
    NetTestEnvironment env;
    Tinyproxy proxy({});
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    FakeService service({QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    const quint16 refused = ClosedPort();
    // The closed port comes first and the working proxy second, so the first request must fail and
    // the second can only pass if the rotation has moved.
    StoreListEntry(0, "localhost", refused, false);
    StoreListEntry(1, "localhost", proxy.port(), false);
    SettingsSetValue(QStringLiteral("proxy_count"), 2);
    ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
    // The pointer is kept because the refusal is counted on this entry, while GetProxy would give
    // the next one once the rotation has moved.
    ZbProxyInfo* first = Proxy(false, ZbProxyList::GetProxy);
    ASSERT_EQ(refused, first->GetPort());

    const Reply failed = Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control"));
    // The failed request is reported to its caller and not repeated through the second proxy; the
    // move from index 0 to 1 helps only later requests.
    EXPECT_EQ(-1, failed.returnCode);
    EXPECT_EQ(1, first->RefusalCount());
    EXPECT_EQ(1, ZbProxyList::RotationIndex(false));
    // The failed reply names the proxy the next connection will take.
    EXPECT_TRUE(failed.socketInfo.startsWith(QStringLiteral("[proxy localhost:%1] ").arg(proxy.port())));

    const Reply passed = Get(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("/Control"));
    EXPECT_EQ(200, passed.returnCode);
    EXPECT_EQ(QStringLiteral("ok"), passed.response);
    EXPECT_TRUE(passed.socketInfo.startsWith(QStringLiteral("[proxy localhost:%1] ").arg(proxy.port())));
}

TEST(ProxyRegistry, AfterARefusalTheNextProxyPortDefaultsByKind)
{
    NetTestEnvironment env;
    struct Row
    {
        bool tls;
        quint16 port;
    };
    // The same steps for both kinds: without a port of its own the next proxy is taken to listen
    // on 80 for http and on 443 for https.
    for (const Row& row : {Row{false, 80}, Row{true, 443}}) {
        SCOPED_TRACE(row.tls);
        ZbProxyList::Reset();
        StoreListEntry(0, "localhost", ClosedPort(), row.tls);
        // A stored port of 0 stands for the default of the kind. A port that is absent from the
        // settings is a different case and loads as 65535.
        StoreListEntry(1, "next.invalid", 0, row.tls);
        SettingsSetValue(QStringLiteral("proxyPort1"), 0);
        SettingsSetValue(QStringLiteral("proxy_count"), 2);
        ZbProxyList::LoadSettings(ZbProxyList::ModeRotate);
        // Nothing has to answer on port 9, nor does next.invalid have to resolve: the request ends
        // at the closed port of the first proxy, and only the name of the next one is compared.
        const Reply reply = Get(QStringLiteral("127.0.0.1"), 9, QStringLiteral("/Control"), row.tls);
        EXPECT_EQ(-1, reply.returnCode);
        EXPECT_TRUE(reply.socketInfo.startsWith(QStringLiteral("[proxy next.invalid:%1] ").arg(row.port)))
            << reply.socketInfo.toStdString();
    }
}

// The client side of a raw connection. It sends four letters once connected, collects what comes
// back, and on close notes the refusal and releases the connection. After OnClosed a test must
// therefore not touch its connection pointer, while a test that ends with the connection open has
// to release it itself.
class EchoClient : public IConnectionNotify
{
public:
    QByteArray received;
    int connectedCalls = 0;
    int closedCalls = 0;
    void OnReadyRead(ZbConnection* connection, const QVariant&) override
    {
        char buffer[64];
        qint64 count = 0;
        // One notification can stand for more than the 64 bytes of the buffer, so reading goes on
        // until a read fails or brings nothing.
        while (SUCCEEDED(connection->ReadRaw(buffer, 0, sizeof(buffer), count)) && count > 0)
            received.append(buffer, count);
    }
    void OnConnected(ZbConnection* connection, const QVariant&) override
    {
        ++connectedCalls;
        connection->WriteText(QStringLiteral("QXEL"));
    }
    void OnClosed(ZbConnection* connection, const QVariant&) override
    {
        ++closedCalls;
        // The text has to be fetched before the release, since the connection must not be used
        // afterwards.
        refusal = connection->GetProxyRefusal();
        ZbConnection::Release(connection);
    }
    QString refusal; // the connection's proxy refusal when it closed
};

TEST(ProxyThroughTinyproxy, RawTunnelToAnEchoServer)
{
    NetTestEnvironment env;
    const quint16 echoPort = ClosedPort();
    QProcess echo;
    // With fork, socat serves each connection in a child process and goes on listening. Without it
    // the probe below would use up the one connection, and the tunnel would find nobody. EXEC:cat
    // sends back what it receives.
    echo.start(QStringLiteral("socat"), {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(echoPort),
                                         QStringLiteral("EXEC:cat")});
    ASSERT_TRUE(echo.waitForStarted(30000));
    // A started process need not be listening yet, so the port is tried until it accepts. The
    // lambda is called anew for each attempt and uses a new socket each time.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 QTcpSocket probe;
                                 probe.connectToHost(QHostAddress::LocalHost, echoPort);
                                 return probe.waitForConnected(1000);
                             }()),
                             kWaitMs);
    Tinyproxy proxy({QStringLiteral("--connect-port"), QString::number(echoPort)});
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    // Only the https half of the pair gets a proxy. The check of UsesProxy below shows that a raw
    // connection takes its route from that half.
    ASSERT_EQ(S_OK, ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QString(), 0, QStringLiteral("localhost"),
                                                  proxy.port()));

    EchoClient client;
    ReplyRecorder recorder;
    ZbConnection* connection =
        ZbConnection::Create(&recorder, QStringLiteral("127.0.0.1"), echoPort, false, true, &client, QVariant(5));
    EXPECT_TRUE(connection->UsesProxy());
    connection->Start();
    // The text is sent from OnConnected, so its return proves both directions of the tunnel, and
    // that the proxy's answer to CONNECT did not end up among the data.
    QTRY_COMPARE_WITH_TIMEOUT(client.received, QByteArray("QXEL"), kWaitMs);
    EXPECT_EQ(1, client.connectedCalls);
    // On a raw connection the data goes to the client object; the recorder for HTTP replies must
    // stay empty.
    EXPECT_TRUE(recorder.replies.empty());
    // The tunnel is still open, so OnClosed has not released the connection, and the test does it.
    ZbConnection::Release(connection);
    echo.terminate();
    echo.waitForFinished(10000);
}

TEST(ProxyThroughTinyproxy, RawTunnelRefusedByTheProxyNeverConnects)
{
    NetTestEnvironment env;
    const quint16 echoPort = ClosedPort();
    QProcess echo;
    echo.start(QStringLiteral("socat"), {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(echoPort),
                                         QStringLiteral("EXEC:cat")});
    // The echo server does run in this test, so a missing server cannot be the reason why the
    // connection fails.
    ASSERT_TRUE(echo.waitForStarted(30000));
    // The proxy tunnels to another port only, so it answers this CONNECT with an error page.
    Tinyproxy proxy({QStringLiteral("--connect-port"), QString::number(ClosedPort())});
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    ASSERT_EQ(S_OK, ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QString(), 0, QStringLiteral("localhost"),
                                                  proxy.port()));

    EchoClient client;
    ReplyRecorder recorder;
    ZbConnection* connection =
        ZbConnection::Create(&recorder, QStringLiteral("127.0.0.1"), echoPort, false, true, &client, QVariant(5));
    connection->Start();
    // The close is the only sign of the refusal that the client gets as a call. OnClosed releases
    // the connection as well, which is why no release follows here, unlike in the test before.
    QTRY_COMPARE_WITH_TIMEOUT(client.closedCalls, 1, kWaitMs);
    // The proxy's error page is neither taken for an open tunnel nor handed to the client as data.
    EXPECT_EQ(0, client.connectedCalls);
    EXPECT_TRUE(client.received.isEmpty());
    // The link's client learns whose refusal it was before it hears of the close.
    EXPECT_EQ(QStringLiteral("The web proxy localhost:%1 refused the connection to 127.0.0.1:%2 (HTTP status 403).")
                  .arg(proxy.port())
                  .arg(echoPort),
              client.refusal);
    echo.terminate();
    echo.waitForFinished(10000);
}

TEST(ProxyRoute, ChosenOnceAtCreation)
{
    NetTestEnvironment env;
    // This proxy asks for no login, so the second half can pass whatever credentials are
    // remembered.
    Tinyproxy proxy({});
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    FakeService service({QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();

    // Direct when created; a trial proxy with credentials appears before the request is written:
    // the request still goes straight to the server and carries nothing for a proxy.
    SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), QStringLiteral("trial-user"));
    SettingsSetScrambledText(QStringLiteral("mem_proxyPassword"), QStringLiteral("trial-pass"));
    {
        ReplyRecorder recorder;
        ZbConnection* connection =
            ZbConnection::Create(&recorder, QStringLiteral("127.0.0.1"), service.port(), false, false, nullptr, {});
        // Placed between Create and SendRequest on purpose: the connection already has its route,
        // and the request has not been written.
        ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("localhost"), proxy.port(), QString(), 0);
        connection->SendRequest(QStringLiteral("/Control"), 1, nullptr, {});
        ASSERT_TRUE(WaitForReplies(recorder, 1));
        EXPECT_EQ(200, recorder.replies[0].returnCode);
        // Origin form shows that the request was written for the server itself; for a proxy the
        // line would hold the full URL. The remembered trial login must not show up either.
        const QByteArray head = service.requestHead(1);
        EXPECT_TRUE(head.startsWith("GET /Control HTTP/1.0\r\n"));
        EXPECT_FALSE(head.contains("Proxy-"));
    }
    // Through the proxy when created; the trial ends in a direct setting before the request is
    // written: the request still goes to the proxy, in the proxy's form.
    {
        ReplyRecorder recorder;
        ZbConnection* connection =
            ZbConnection::Create(&recorder, QStringLiteral("127.0.0.1"), service.port(), false, false, nullptr, {});
        // The trial begun in the block above is still in force, so this connection gets the proxy
        // without further setup.
        EXPECT_TRUE(connection->UsesProxy());
        // Takes the proxy out of the settings in the same gap between Create and SendRequest, the
        // opposite change to the one in the first block.
        ZbProxyList::SetManualProxies(ZbProxyList::ModeNone, QString(), 0, QString(), 0);
        connection->SendRequest(QStringLiteral("/Control"), 1, nullptr, {});
        ASSERT_TRUE(WaitForReplies(recorder, 1));
        // A request written in origin form would not tell the proxy where to go, so the 200 shows
        // that route and form still belong together after the change.
        EXPECT_EQ(200, recorder.replies[0].returnCode);
        EXPECT_EQ(QStringLiteral("ok"), recorder.replies[0].response);
    }
}

} // namespace
