// The speed class, the upload speed measurement, the UDP port buttons and their converter, the
// SSL switch, the SIP flag and the details sent to the service.

#include "setup_testsupport.h"

#include "api/orv.h"
#include "capture/captureconfig.h"
#include "capture/grabberportal.h"
#include "foundation/logcapture.h"

using namespace setuptest;

// Drives the preferences dialog through its slots, widgets and static accessors, then checks what
// reached the settings store and the recording phone. Each test builds its SetupEnvironment first
// and the dialog after it, and any setting the dialog must find at start is written before
// MakeSetup. Several effects are checked in more than one place, because a choice can reach the
// phone at once but the store only on Apply, and the phone can get another number than the one
// stored. Comparing the settings file's bytes before and after a repeated call shows that nothing
// was written again.
TEST(SetupOptions, SpeedFromIndexAndMeasuredSpeed)
{
    struct Case {
        int index;
        qint64 bytesPerSecond;
        qint64 kbps;
        int speed;
    };
    // The rate is bytes * 8 / 1024, truncated: 40000 gives 312, and 16383 gives 127, just under
    // the next class. With index 0 the measurement decides: below 56 kbps is class 0, 56 to 127 is
    // class 1, from 128 on is class 2, and exactly 0, nothing measured, also gives 2. Indexes 1 to
    // 3 fix classes 0 to 2 whatever was measured, while 7 and -1 give the same results as index 0.
    const Case cases[] = {
        {0, 0, 0, 2},         {0, 40000, 312, 2}, {0, 7000, 54, 0},   {0, 7168, 56, 1},  {0, 16384, 128, 2},
        {0, 16383, 127, 1},   {0, -4096, -32, 0}, {1, 40000, 312, 0}, {2, 40000, 312, 1}, {2, 0, 0, 1},
        {3, 7000, 54, 2},     {7, 7000, 54, 0},   {-1, 0, 0, 2},
    };
    SetupEnvironment env;
    auto setup = MakeSetup();
    for (const Case& c : cases) {
        setup->SlotUploadSpeed(c.bytesPerSecond);
        EXPECT_EQ(Setup::GetUploadSpeedKbps(), c.kbps) << c.bytesPerSecond;
        EXPECT_EQ(Setup::SpeedFromIndex(c.index, c.kbps), c.speed) << c.index << " " << c.kbps;
        // GetNetworkSpeed depends on the combo box, so it is compared only for indexes 0 to 3; the
        // out-of-range ones test SpeedFromIndex alone.
        setup->Form().cmbNetSpeed->setCurrentIndex(c.index >= 0 && c.index < 4 ? c.index : 0);
        if (c.index >= 0 && c.index < 4)
            EXPECT_EQ(Setup::GetNetworkSpeed(), c.speed) << c.index << " " << c.kbps;
    }
}

TEST(SetupOptions, ASpeedIsStoredOnceAndLoggedEachTime)
{
    SetupEnvironment env;
    telarix::test::LogCapture log;
    auto setup = MakeSetup();
    setup->SlotUploadSpeed(7168);
    // The store keeps raw bytes per second; the 56 kbps in the log and the accessor is derived
    // from it (7168 * 8 / 1024).
    EXPECT_EQ(SettingsGetValue(QStringLiteral("pref_networkUploadSpeed"), 0, false).toLongLong(), 7168);
    const QByteArray stored = env.FileBytes();
    setup->SlotUploadSpeed(7168);
    EXPECT_EQ(env.FileBytes(), stored);
    EXPECT_EQ(log.Messages().count(QStringLiteral("Setup: Network Upload Speed Detected at approx 56 kbps")), 2);
    // A new dialog starts from the stored speed.
    setup.reset();
    Pref::Clear();
    setup = MakeSetup();
    EXPECT_EQ(Setup::GetUploadSpeedKbps(), 56);
}

TEST(SetupOptions, UdpPortButtonsAndConverter)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    StoreStartValues();
    Ui::SetupClass& ui = setup->Form();
    // Absent key: random, 0 in a disabled field.
    EXPECT_TRUE(ui.radioUdpPortRandom->isChecked());
    EXPECT_EQ(ui.editUdpPort->text(), QStringLiteral("0"));
    EXPECT_FALSE(ui.editUdpPort->isEnabled());

    struct Step {
        QRadioButton* button;
        const char* shown;
        bool enabled;
        // The port the phone is given, which differs from the stored one for the default choice:
        // -1 against 4569.
        int engine;
        QVariant stored; // after Apply; invalid: absent
    };
    // Random comes last on purpose: 4444 is in the store by then, so the absent key afterwards
    // shows that Apply removed it.
    const Step steps[] = {
        {ui.radioUdpPortDefault, "4569", false, -1, 4569},
        {ui.radioUdpPortSpecific, "4444", true, 4444, 4444},
        {ui.radioUdpPortRandom, "0", false, 0, QVariant()},
    };
    for (const Step& s : steps) {
        // Emptied before each click so that the last port seen below comes from this click, before
        // Apply is pressed.
        env.phone.ports.clear();
        QTest::mouseClick(s.button, Qt::LeftButton);
        ASSERT_TRUE(s.button->isChecked()) << s.shown;
        EXPECT_EQ(ui.editUdpPort->text(), QString::fromLatin1(s.shown));
        EXPECT_EQ(ui.editUdpPort->isEnabled(), s.enabled) << s.shown;
        ASSERT_FALSE(env.phone.ports.empty()) << s.shown;
        EXPECT_EQ(env.phone.ports.back(), s.engine) << s.shown;
        ui.buttonBox->button(QDialogButtonBox::Apply)->click();
        const QVariant stored = SettingsGetValue(QStringLiteral("pref_voipPort"), QVariant(), false);
        // An absent key would read as 0 through toInt, so validity is what tells "no key" from a
        // stored 0.
        if (s.stored.isValid())
            EXPECT_EQ(stored.toInt(), s.stored.toInt()) << s.shown;
        else
            EXPECT_FALSE(stored.isValid()) << s.shown;
    }
}

TEST(SetupOptions, UdpPortFieldTakesOnlyUdpPorts)
{
    SetupEnvironment env;
    SettingsSetValue(QStringLiteral("pref_voipPort"), -1);
    auto setup = MakeSetup();
    StoreStartValues();
    Ui::SetupClass& ui = setup->Form();
    // -1 shows as the default choice and is stored back as 4569.
    EXPECT_TRUE(ui.radioUdpPortDefault->isChecked());
    EXPECT_EQ(ui.editUdpPort->text(), QStringLiteral("4569"));
    ui.buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipPort"), 0, false), 4569);

    QTest::mouseClick(ui.radioUdpPortSpecific, Qt::LeftButton);
    ui.editUdpPort->clear();
    // Keys are checked one by one: 7000 is accepted, then the last 0 would make 70000, above
    // 65535, and is dropped.
    QTest::keyClicks(ui.editUdpPort, QStringLiteral("70000"));
    EXPECT_EQ(ui.editUdpPort->text(), QStringLiteral("7000"));
    ui.buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipPort"), 0, false), 7000);
    EXPECT_EQ(env.phone.ports.back(), 7000);

    // A field left without a port keeps the committed choice rather than turning random.
    ui.editUdpPort->clear();
    // Both a typed 0 and an empty field count as no port, so Apply leaves 7000 in the store each
    // time.
    QTest::keyClicks(ui.editUdpPort, QStringLiteral("0"));
    ui.buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipPort"), 0, false), 7000);
    ui.editUdpPort->clear();
    ui.buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipPort"), 0, false), 7000);
}

TEST(SetupOptions, SslSwitchAndSipFlag)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    QCheckBox* box = setup->Form().chkEncrypt;
    box->setChecked(true);
    EXPECT_TRUE(Setup::IsEncryptionEnabled());
    setup->SlotSslAvailable(false);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    // Availability coming back only re-enables the box; the tick lost when SSL went away is not
    // restored, so the user has to choose encryption again.
    setup->SlotSslAvailable(true);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());

    // Returns 0 when the flag changes and 1 when it already had that value, in which case the
    // settings file stays byte for byte the same.
    EXPECT_EQ(Setup::SetSipEnabled(true, false), 0);
    const QByteArray stored = env.FileBytes();
    EXPECT_EQ(Setup::SetSipEnabled(true, false), 1);
    EXPECT_EQ(env.FileBytes(), stored);
    EXPECT_TRUE(Setup::IsSipEnabled());
}

TEST(SetupOptions, DebugSwitchReachesThePhone)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Setup::SetDebug(true);
    EXPECT_TRUE(Setup::IsDebugEnabled());
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("custom_debug_to_log"), false, false));
    // Comparing the whole vector also shows that building the dialog sent no debug switch of its
    // own.
    EXPECT_EQ(env.phone.debug, std::vector<bool>{true});
    Setup::SetDebug(false);
    EXPECT_FALSE(Setup::IsDebugEnabled());
    // Switching debug off leaves no custom_debug key at all, rather than a stored false.
    EXPECT_FALSE(SettingsGetValue(QStringLiteral("custom_debug"), QVariant(), false).isValid());
}

TEST(SetupOptions, SendMyInfoCleansTheAliasAndSetsTheCallQuality)
{
    SetupEnvironment env;
    Orv orv;
    auto setup = MakeSetup();
    Pref::SetValue(QStringLiteral("pref_acctAlias"), QStringLiteral("<Ada#'s \"&> desk"), true, -1, false);
    setup->Form().cmbNetSpeed->setCurrentIndex(1);
    setup->SendMyInfo();
    // The characters < # ' " and & are dropped while > and the spaces stay; the cleaned alias
    // replaces both the field's text and the stored value.
    EXPECT_EQ(setup->Form().editAlias->text(), QStringLiteral("Adas > desk"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctAlias"), QString()), QStringLiteral("Adas > desk"));
    // Combo index 1 stands for speed class 0, and the phone is told exactly once.
    EXPECT_EQ(env.phone.speeds, std::vector<int>{0});
}

TEST(SetupOptions, UploadsStopWhileASessionIsLive)
{
    SetupEnvironment env;
    // Declared before the dialog, so it is destroyed after it and the pointer given to SetSession
    // stays valid for the dialog's whole life.
    FakeSession session;
    Setup::SetSession(&session);
    auto setup = MakeSetup();
    struct Case {
        SetupSessionState state;
        bool call;
        bool goOn;
    };
    // ProgressAdd returns false to stop an upload. The first flag stops it together with the
    // second or the third, but those two without the first do not. The fourth stops it only
    // together with the fifth, and a connected call is enough by itself.
    const Case cases[] = {
        {{}, false, true},
        {{true, true, false, false, false}, false, false},
        {{true, false, true, false, false}, false, false},
        {{false, true, true, false, false}, false, true},
        {{false, false, false, true, true}, false, false},
        {{false, false, false, true, false}, false, true},
        {{}, true, false},
    };
    for (const Case& c : cases) {
        session.state = c.state;
        env.phone.callConnected = c.call;
        EXPECT_EQ(setup->ProgressAdd(1000), c.goOn);
    }
}

// The screen a Wayland desktop's portal remembers for sharing is forgotten from the General page:
// the button clears the stored token, and is unavailable while none is stored.
TEST(SetupOptions, ForgetTheScreenChosenForSharing)
{
    SetupEnvironment env;
    const QString key = QLatin1String(ZB::CapturePortal::RestoreTokenKey());
    {
        // The token is written and synced before the dialog exists, since the button is expected
        // to be enabled from the start.
        ZB::CaptureSettingsStore store;
        store.setValue(key, QStringLiteral("restore-7"));
        store.sync();
    }
    auto setup = MakeSetup();
    QPushButton* forget = setup->Form().btnForgetScreen;
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->accessibleName(), QStringLiteral("Forget the screen chosen for sharing"));
    ASSERT_TRUE(forget->isEnabled());
    QTest::mouseClick(forget, Qt::LeftButton);
    EXPECT_TRUE(ZB::CaptureSettingsStore().value(key, QString()).toString().isEmpty());
    EXPECT_FALSE(forget->isEnabled());
    // A second dialog shows that the disabled state follows from the store and not just from the
    // click.
    setup.reset();
    setup = MakeSetup();
    EXPECT_FALSE(setup->Form().btnForgetScreen->isEnabled());
}
