// What the dialog keeps of a guest (no user name, no password): a validation without
// credentials clears the account but keeps the service address the user gave; a user name
// without its password is kept, and the password asked for.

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

    // Start-up and a validation after a failed network test find a user name without its
    // password: the account stays, and the password is asked for. A validation asked for by hand
    // finds no credentials and clears the account only.
    for (const char* context : {"startup", "test", "by hand"}) {
        SCOPED_TRACE(context);
        const bool byHand = qstrcmp(context, "by hand") == 0;
        ui.editUserName->setText(QStringLiteral("ada@example.org")); // and no password
        if (byHand)
            setup->SlotValidateAccount();
        else
            setup->ValidateAccount(QString::fromLatin1(context));
        EXPECT_EQ(Stored("custom_webserver_url").toString(), kServer);
        EXPECT_EQ(ui.editAuthenticationServer->text(), kServer);
        EXPECT_EQ(OrvSetup::GetWebServerAddress(), kServer);
        EXPECT_EQ(ui.editUserName->text().isEmpty(), byHand);
        if (byHand)
            EXPECT_TRUE(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()).isEmpty());
        else
            EXPECT_FALSE(ui.editPassword->placeholderText().isEmpty()) << "the password is asked for";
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
