// A first start on an empty store writes exactly the installation identifier and key, the
// never-configured proxy mark and the effective web address; a second start changes nothing.

#include "setup_testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace setuptest;

namespace {

// Lets a Python script read the store file and parses the JSON it prints, so the checks do not
// depend on the program's own settings functions. If the script fails, the expectation records it,
// and output that is not JSON gives an empty object.
QJsonObject DescribeStore(const QString& file)
{
    QByteArray out;
    EXPECT_EQ(telarix::test::runPython(QStringLiteral("setup_firstrun.py"), {file}, &out),
              0);
    return QJsonDocument::fromJson(out).object();
}

} // namespace

TEST(SetupFirstRun, WritesExactlyTheFirstRunKeysAndASecondRunNothing)
{
    SetupEnvironment env;
    const QString file = SettingsFilePath();
    // Creating the dialog and destroying it at once is the whole first start; nothing is shown or
    // saved by hand.
    MakeSetup().reset();
    // The store is closed before another process reads its file.
    SettingsClose();

    const QJsonObject first = DescribeStore(file);
    QStringList keys;
    for (const QJsonValue& key : first.value(QStringLiteral("keys")).toArray())
        keys << key.toString();
    // The start-up set-up records the SIP flag it applied.
    EXPECT_EQ(keys, (QStringList{"custom_webserver_url", "pref_enableSip", "pref_loginGuid", "pref_loginKey",
                                 "pref_proxyConfig"}));
    const QJsonObject values = first.value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("pref_proxyConfig")).toString(), QStringLiteral("-1"));
    EXPECT_EQ(values.value(QStringLiteral("custom_webserver_url")).toString(), QStringLiteral("https://www.telarix.example"));
    EXPECT_TRUE(first.value(QStringLiteral("guidValid")).toBool()) << first.value(QStringLiteral("loginGuid")).toString().toStdString();
    // A GUID in braces has 32 hex digits, 4 hyphens and 2 braces: 38 characters.
    EXPECT_EQ(first.value(QStringLiteral("loginGuid")).toString().size(), 38);
    const qint64 loginKey = first.value(QStringLiteral("loginKey")).toVariant().toLongLong();
    EXPECT_GT(loginKey, 0);
    // The key is positive and below 2147483648, so it fits a signed 32-bit integer. The shift is
    // done in 64 bits because 1 << 31 does not fit an int.
    EXPECT_LT(loginKey, qint64(1) << 31);

    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    SettingsInit();
    // Drops the preferences left from the first start, so that the second one has to load them
    // from the reopened store.
    Pref::Clear();
    MakeSetup().reset();
    SettingsClose();
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Equal bytes mean that the identifier and the key were read back and not generated anew.
    EXPECT_EQ(after.readAll(), bytes);
    // Opens the store again, so it is open when the environment is destroyed at the end of the
    // test.
    SettingsInit();
}

TEST(SetupFirstRun, AStoredProxyConfigOf999CountsAsAbsent)
{
    SetupEnvironment env;
    SettingsSetValue(QStringLiteral("pref_proxyConfig"), 999);
    // The start alone must replace the stored 999 with -1, the same mark an empty store receives.
    MakeSetup().reset();
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_proxyConfig"), QString(), false), QStringLiteral("-1"));
}

TEST(SetupFirstRun, EmptyStoreShowsAutomaticAndHidesTheManageButton)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    // The dialog is never shown here, so isVisible() would be false for any of its widgets;
    // isHidden() tells that this one was hidden explicitly.
    EXPECT_TRUE(ui.btnManageOnline->isHidden());
    EXPECT_EQ(ui.setupTabWidget->currentWidget(), ui.tabAccount);
    EXPECT_FALSE(ui.editAuthenticationServer->isEnabled());
    EXPECT_EQ(ui.editAuthenticationServer->text(), QStringLiteral("https://www.telarix.example"));
    // The capture box is relabelled for the X11 grabbers; its key is unchanged.
    EXPECT_EQ(ui.chkUseGdiCapture->text(), QStringLiteral("Use Plain X11 Capture (XGetImage)"));
    EXPECT_TRUE(Setup::IsGdiCaptureOff());
    // The answer is the opposite of the box and follows it at once: nothing is saved between the
    // click and the check.
    ui.chkUseGdiCapture->setChecked(true);
    EXPECT_FALSE(Setup::IsGdiCaptureOff());
}
