// The service's endpoints: where the web address comes from, the file and test server URLs,
// the setters that answer 1 when nothing changes, and moving the client to another address.

#include "setup_testsupport.h"

#include "api/orv.h"

using namespace setuptest;

namespace {

// One store content with the two forms expected from it: the address as text and the parsed URL.
struct AddressCase {
    const char* name;
    // Key and value pairs written to an otherwise fresh store, in this order; empty means that the
    // built-in address applies.
    std::vector<std::pair<const char*, const char*>> stored;
    const char* address;
    // The URL has a lower-case host and an explicit port: the one written in the address, or else
    // 443 for https and 80 for http.
    const char* url;
};

} // namespace

TEST(SetupEndpoints, WebAddressPrecedenceAndNormalisation)
{
    const AddressCase cases[] = {
        {"empty store: the built-in https address", {}, "https://www.telarix.example", "https://www.telarix.example:443"},
        // A host alone, as an edition, a link or the start file stores it, is the secure service.
        {"start file host", {{"file__orv", "web.example"}}, "https://web.example", "https://web.example:443"},
        {"account server before start file",
         {{"file__orv", "web.example"}, {"pref_acctServer", "acct.example:8080"}},
         "https://acct.example:8080",
         "https://acct.example:8080"},
        {"own address first",
         {{"pref_acctServer", "acct.example"}, {"custom_webserver_url", "https://own.example/x"}},
         "https://own.example/x",
         "https://own.example:443/x"},
        {"capital scheme is a scheme", {{"custom_webserver_url", "HTTPS://Own.Example"}}, "HTTPS://Own.Example",
         "https://own.example:443"},
        {"host and port", {{"custom_webserver_url", "own.example:8443"}}, "https://own.example:8443",
         "https://own.example:8443"},
        // Plain HTTP only where an address says so itself.
        {"http written out", {{"custom_webserver_url", "http://own.example"}, {"file__orv", "web.example"}},
         "http://own.example", "http://own.example:80"},
    };
    for (const AddressCase& c : cases) {
        // A new store for each row, since a key left from an earlier one could win over the key
        // under test.
        SetupEnvironment env;
        for (const auto& [key, value] : c.stored)
            SettingsSetValue(QString::fromLatin1(key), QString::fromLatin1(value));
        EXPECT_EQ(Setup::GetWebServerAddress(), QString::fromLatin1(c.address)) << c.name;
        // QUrl tells a URL with a written port from one without, so the default port must really
        // be filled in for this to match.
        EXPECT_EQ(Setup::GetWebServerUrl(), QUrl(QString::fromLatin1(c.url))) << c.name;
    }
}

TEST(SetupEndpoints, FileAndTestServerUrls)
{
    SetupEnvironment env;
    EXPECT_EQ(Setup::GetFileServerUrl(), QUrl(QStringLiteral("http://files.telarix.example:80")));
    EXPECT_EQ(Setup::GetTestServerUrl(), QUrl(QStringLiteral("tcp://test.telarix.example:443")));
    // The IP address stands in only while the host name reads empty.
    SettingsSetValue(QStringLiteral("custom_testserver_ip"), QStringLiteral("10.1.2.3"));
    SettingsSetValue(QStringLiteral("custom_fileserver_ip"), QStringLiteral("10.4.5.6"));
    // Both IP addresses are stored by now, yet the host name still wins.
    EXPECT_EQ(Setup::GetTestServerUrl().host(), QStringLiteral("test.telarix.example"));
    SettingsSetValue(QStringLiteral("custom_testserver_dns"), QString());
    SettingsSetValue(QStringLiteral("custom_fileserver_dns"), QString());
    // Only the file server's port is changed, so the test URL below must keep 443 while the file
    // URL moves to 8080.
    SettingsSetValue(QStringLiteral("custom_fileserver_port"), 8080);
    EXPECT_EQ(Setup::GetTestServerUrl(), QUrl(QStringLiteral("tcp://10.1.2.3:443")));
    EXPECT_EQ(Setup::GetFileServerUrl(), QUrl(QStringLiteral("http://10.4.5.6:8080")));
}

TEST(SetupEndpoints, SettersAnswerOneWhenNothingChanges)
{
    // A setter call, its expected answer (0 for a change, 1 for none) and what its key must hold
    // afterwards.
    struct SetterCase {
        const char* name;
        std::function<int()> call;
        int result;
        const char* key;
        QVariant stored; // invalid: the key is absent
    };
    // One store serves all rows, so their order is part of the test: "test port again" answers 1
    // only because the row before it stored 8443.
    SetupEnvironment env;
    // "Nothing changes" is judged against the value in effect: setting 443 on an empty store
    // answers 1 and leaves the key absent. Host names are trimmed, so " t.example " is stored as
    // "t.example" and setting that again answers 1. Clearing a stored host removes its key.
    const SetterCase cases[] = {
        {"test port default", [] { return Setup::SetTestServerPort(443); }, 1, "custom_testserver_port", QVariant()},
        {"test port new", [] { return Setup::SetTestServerPort(8443); }, 0, "custom_testserver_port", 8443},
        {"test port again", [] { return Setup::SetTestServerPort(8443); }, 1, "custom_testserver_port", 8443},
        {"file port default", [] { return Setup::SetFileServerPort(80); }, 1, "custom_fileserver_port", QVariant()},
        {"file port new", [] { return Setup::SetFileServerPort(8080); }, 0, "custom_fileserver_port", 8080},
        {"test host default", [] { return Setup::SetTestServerDns(QStringLiteral("test.telarix.example")); }, 1,
         "custom_testserver_dns", QVariant()},
        {"test host new", [] { return Setup::SetTestServerDns(QStringLiteral(" t.example ")); }, 0,
         "custom_testserver_dns", QStringLiteral("t.example")},
        {"test host same text", [] { return Setup::SetTestServerDns(QStringLiteral("t.example")); }, 1,
         "custom_testserver_dns", QStringLiteral("t.example")},
        {"test host cleared", [] { return Setup::SetTestServerDns(QString()); }, 0, "custom_testserver_dns", QVariant()},
        {"test ip empty", [] { return Setup::SetTestServerIp(QString()); }, 1, "custom_testserver_ip", QVariant()},
        {"test ip new", [] { return Setup::SetTestServerIp(QStringLiteral("10.0.0.1")); }, 0, "custom_testserver_ip",
         QStringLiteral("10.0.0.1")},
        {"file host default", [] { return Setup::SetFileServerDns(QStringLiteral("files.telarix.example")); }, 1,
         "custom_fileserver_dns", QVariant()},
        {"file host new", [] { return Setup::SetFileServerDns(QStringLiteral("f.example")); }, 0,
         "custom_fileserver_dns", QStringLiteral("f.example")},
        {"file ip new", [] { return Setup::SetFileServerIp(QStringLiteral("10.0.0.2")); }, 0, "custom_fileserver_ip",
         QStringLiteral("10.0.0.2")},
        {"file ip same", [] { return Setup::SetFileServerIp(QStringLiteral("10.0.0.2")); }, 1, "custom_fileserver_ip",
         QStringLiteral("10.0.0.2")},
    };
    for (const SetterCase& c : cases) {
        // Taken before each call, so that an answer of 1 can be held to having written nothing at
        // all.
        const QByteArray before = env.FileBytes();
        EXPECT_EQ(c.call(), c.result) << c.name;
        // The invalid default makes an absent key distinguishable from one that is stored with
        // some value.
        const QVariant stored = SettingsGetValue(QString::fromLatin1(c.key), QVariant(), false);
        if (c.stored.isValid())
            EXPECT_EQ(stored.toString(), c.stored.toString()) << c.name;
        else
            EXPECT_FALSE(stored.isValid()) << c.name;
        if (c.result == 1)
            EXPECT_EQ(env.FileBytes(), before) << c.name;
    }
    // With the store closed a new value cannot be saved; 9443 differs from the stored 8443, so the
    // call cannot end early with 1.
    SettingsClose();
    EXPECT_EQ(Setup::SetTestServerPort(9443), int(E_FAIL));
}

TEST(SetupEndpoints, SetWebServerUrlMovesTheClientAndTheField)
{
    SetupEnvironment env;
    Orv orv;
    auto setup = MakeSetup();
    const QString url = QStringLiteral("https://moved.example");
    EXPECT_EQ(setup->SetWebServerUrl(url), 0);
    // The client gets the normalised URL with its port, while the field keeps the text exactly as
    // given.
    EXPECT_EQ(orv.WebServerUrl(), QUrl(QStringLiteral("https://moved.example:443")));
    EXPECT_EQ(setup->Form().editAuthenticationServer->text(), url);
    // The host is stored apart from the address, without its scheme.
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_webserver_dns"), QString(), false), QStringLiteral("moved.example"));
    // The same address a second time is no change, hence 1 instead of 0.
    EXPECT_EQ(setup->SetWebServerUrl(url), 1);

    // An empty text keeps the client where it is: the old address stands in for the host.
    EXPECT_EQ(setup->SetWebServerUrl(QString()), 1);
    // Emptying the address removes its key rather than storing an empty text.
    EXPECT_FALSE(SettingsGetValue(QStringLiteral("custom_webserver_url"), QVariant(), false).isValid());
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_webserver_dns"), QString(), false), url);
    EXPECT_TRUE(setup->Form().editAuthenticationServer->text().isEmpty());
    EXPECT_EQ(orv.WebServerUrl(), QUrl(QStringLiteral("https://moved.example:443")));

    // The client's own move (a sign-in reply naming another address) goes through the dialog.
    EXPECT_EQ(OrvSetup::ChangeWebServerUrl(QStringLiteral("other.example")), 0);
    // The static call reached the living dialog, whose field shows the bare host as it was passed.
    EXPECT_EQ(setup->Form().editAuthenticationServer->text(), QStringLiteral("other.example"));
    // With the dialog gone, the next move has no field to update but must still succeed and be
    // stored.
    setup.reset();
    EXPECT_EQ(OrvSetup::ChangeWebServerUrl(QStringLiteral("third.example")), 0);
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_webserver_url"), QString(), false), QStringLiteral("third.example"));
}

TEST(SetupEndpoints, AdvancedButtonUnlocksAndLocksTheServerField)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    QLineEdit* field = setup->Form().editAuthenticationServer;
    // The button toggles, so the checks below hold only if the field starts locked.
    ASSERT_FALSE(field->isEnabled());
    setup->Form().btnAdvancedAccount->click();
    EXPECT_TRUE(field->isEnabled());
    // Unlocking selects the whole text, so that typing replaces the address.
    EXPECT_EQ(field->selectedText(), field->text());
    setup->Form().btnAdvancedAccount->click();
    EXPECT_FALSE(field->isEnabled());
    // Locking again also drops the selection, which would otherwise stay marked in a disabled
    // field.
    EXPECT_FALSE(field->hasSelectedText());
}
