// What the dialog keeps of a guest (no user name, no password): a validation without
// credentials clears the account but keeps the service address the user gave.

#include "setup_testsupport.h"

using namespace setuptest;

namespace {

const QString kServer = QStringLiteral("http://own.example:8080");

} // namespace

TEST(SetupGuest, AValidationWithoutCredentialsKeepsTheServiceAddress)
{
    SetupEnvironment env;
    SettingsSetValue(QStringLiteral("custom_webserver_url"), kServer);
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    ASSERT_EQ(ui.editAuthenticationServer->text(), kServer);

    // Start-up, a validation asked for by hand and one after a failed network test: each finds
    // no credentials and clears the account only.
    for (const char* context : {"startup", "gui", "test"}) {
        SCOPED_TRACE(context);
        ui.editUserName->setText(QStringLiteral("ada@example.org")); // and no password
        setup->ValidateAccount(QString::fromLatin1(context));
        EXPECT_EQ(Stored("custom_webserver_url").toString(), kServer);
        EXPECT_EQ(ui.editAuthenticationServer->text(), kServer);
        EXPECT_EQ(OrvSetup::GetWebServerAddress(), kServer);
        EXPECT_TRUE(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()).isEmpty());
        EXPECT_TRUE(ui.editUserName->text().isEmpty());
    }

    // The Clear Account button is the user's own choice to forget the address as well.
    ui.btnClearAccount->click();
    EXPECT_TRUE(Stored("custom_webserver_url").toString().isEmpty());
    EXPECT_TRUE(ui.editAuthenticationServer->text().isEmpty());
}

TEST(SetupGuest, ANetworkTestEndingWhileTheUserTypesLeavesTheTypedAccountAlone)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    setup->ShowDialog(nullptr);
    const QString user = QStringLiteral("ada@example.org");
    QTest::keyClicks(ui.editUserName, user);

    // The start-up test, its retry and a failed test each end with a validation, which finds a
    // name and no password yet: the user's typing stays, and nothing is stored before Ok.
    for (const char* context : {"startup", "gui", "test"}) {
        SCOPED_TRACE(context);
        setup->ValidateAccount(QString::fromLatin1(context));
        EXPECT_EQ(ui.editUserName->text().toStdString(), user.toStdString());
    }
    QTest::keyClicks(ui.editUserName, QStringLiteral(".uk"));
    EXPECT_EQ(ui.editUserName->text().toStdString(), user.toStdString() + ".uk");
    EXPECT_TRUE(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()).isEmpty());

    // The user's own Validate without a password clears the account, as it always did.
    setup->SlotValidateAccount();
    EXPECT_TRUE(ui.editUserName->text().isEmpty());
}
