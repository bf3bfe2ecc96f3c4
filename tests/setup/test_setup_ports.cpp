// The port fields of the preferences: the proxy port fields take only ports (as the UDP port
// field does), a stored number that is no port reaches the proxy list as no port, and after OK
// the UDP port buttons show the choice that was stored.

#include "setup_testsupport.h"

#include "net/zbproxy.h"

using namespace setuptest;

TEST(SetupPorts, ProxyPortFieldsTakeOnlyPortsAndAStoredNonPortIsNoPort)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {{"99999", "9999"}, {"65536", "6553"}, {"65535", "65535"}, {"8080", "8080"}};
    {
        SetupEnvironment env;
        auto setup = MakeSetup();
        Ui::SetupClass& ui = setup->Form();
        for (QLineEdit* field : {ui.editProxyHttpPort, ui.editProxyHttpsPort}) {
            field->setEnabled(true);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.typed);
                field->clear();
                QTest::keyClicks(field, QString::fromLatin1(c.typed));
                EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << field->objectName().toStdString();
            }
        }
    }

    // A settings file edited by hand: a number above 65535 reaches the proxy list as no port,
    // not as the port it would wrap to (99999 would be 34463).
    SetupEnvironment env;
    SettingsSetValue(QStringLiteral("pref_proxyConfig"), 2);
    SettingsSetValue(QStringLiteral("pref_proxyHttpAddress"), QStringLiteral("proxy.example"));
    SettingsSetValue(QStringLiteral("pref_proxyHttpPort"), 99999);
    SettingsSetValue(QStringLiteral("pref_proxyHttpsAddress"), QStringLiteral("proxy.example:70000"));
    auto setup = MakeSetup();
    setup->ApplyProxySettings();
    for (bool https : {false, true}) {
        ZbProxyInfo* entry = nullptr;
        ASSERT_EQ(ZbProxyList::GetManualProxy(https, &entry), S_OK);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetAddress(), QStringLiteral("proxy.example")) << https;
        EXPECT_EQ(entry->GetPort(), 0) << https;
    }
}

TEST(SetupPorts, AfterOkTheUdpPortButtonsShowTheStoredChoice)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    StoreStartValues();
    Ui::SetupClass& ui = setup->Form();
    ASSERT_TRUE(ui.radioUdpPortRandom->isChecked());

    // "Specific" with its field emptied: the store keeps "Random"...
    QTest::mouseClick(ui.radioUdpPortSpecific, Qt::LeftButton);
    ui.editUdpPort->clear();
    ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(Stored("pref_voipPort").isValid());
    // ...and the dialog, opened again, says so.
    setup->show();
    EXPECT_TRUE(ui.radioUdpPortRandom->isChecked());
    EXPECT_FALSE(ui.radioUdpPortSpecific->isChecked());
    EXPECT_EQ(ui.editUdpPort->text(), QStringLiteral("0"));
    EXPECT_FALSE(ui.editUdpPort->isEnabled());

    // A specific port that was taken stays shown as it is.
    QTest::mouseClick(ui.radioUdpPortSpecific, Qt::LeftButton);
    ui.editUdpPort->clear();
    QTest::keyClicks(ui.editUdpPort, QStringLiteral("5004"));
    ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(Stored("pref_voipPort").toInt(), 5004);
    EXPECT_TRUE(ui.radioUdpPortSpecific->isChecked());
    EXPECT_EQ(ui.editUdpPort->text(), QStringLiteral("5004"));
    setup->hide();
}
