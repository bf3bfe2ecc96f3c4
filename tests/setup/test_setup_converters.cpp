// The converters between stored values and widgets for the audio device names and the data
// server location (attached once the device and server lists are known), and the live web
// address while the server field is being edited.

#include "setup_testsupport.h"

#include "api/orv.h"

using namespace setuptest;

namespace {

// Gives a device preference its list and ConvertDeviceName as its callback, then reloads it. The
// order matters: Reload comes last so that the stored name is shown against the finished list and
// through the converter.
void AttachDeviceConverter(Setup& setup, const QString& key, const QStringList& devices)
{
    Pref* pref = Pref::Find(key);
    // A failed ASSERT leaves only this helper, which keeps the null pointer from being used below.
    ASSERT_NE(pref, nullptr);
    pref->SetComboItems(devices);
    Pref::SetCallbackFor(key, new TCallback<Setup>(&setup, &Setup::ConvertDeviceName));
    pref->Reload();
}

} // namespace

TEST(SetupConverters, DeviceNamesAreStoredByNameAndAMissingDeviceKeepsItsName)
{
    struct Case {
        const char* stored; // null: absent
        int row;
        const char* saved; // null: absent
    };
    const Case cases[] = {
        {nullptr, 0, "Mic A"}, // an empty name shows the first device; saving names it
        {"Mic B", 1, "Mic B"},
        {"Unplugged Mic", -1, "Unplugged Mic"},
    };
    const QString key = QStringLiteral("pref_voiceInputdevice");
    for (const Case& c : cases) {
        // Each case gets its own store. The dialog is declared later in the loop body, so it is
        // destroyed before this environment.
        SetupEnvironment env;
        if (c.stored)
            SettingsSetValue(key, QString::fromLatin1(c.stored));
        auto setup = MakeSetup();
        AttachDeviceConverter(*setup, key, {QStringLiteral("Mic A"), QStringLiteral("Mic B")});
        // Row -1 is a combo box without a current item: "Unplugged Mic" matches neither of the two
        // devices.
        EXPECT_EQ(setup->Form().cmbMic->currentIndex(), c.row) << c.saved;
        // No widget is touched before saving, so this checks the plain round trip: an absent name
        // becomes "Mic A" from row 0, while "Unplugged Mic" survives although no row is selected.
        Pref::SaveAll();
        EXPECT_EQ(SettingsGetText(key, QString(), false), QString::fromLatin1(c.saved));
    }
}

TEST(SetupConverters, AnUnknownLocationShowsAutomaticAndReadingItChoosesTheAutomaticServer)
{
    SetupEnvironment env;
    SettingsSetValue(QStringLiteral("pref_location"), QStringLiteral("Atlantis"));
    Orv orv;
    auto setup = MakeSetup();
    Pref::SetCallbackFor(QStringLiteral("pref_location"), new TCallback<::Setup>(setup.get(), &::Setup::ConvertLocation));
    Pref::Find(QStringLiteral("pref_location"))->Reload();
    EXPECT_EQ(setup->Form().cmbDataServer->currentIndex(), 0);
    EXPECT_EQ(setup->Form().cmbDataServer->currentText(), QStringLiteral("Automatic"));

    // The read has to give the text of the row shown, not the stored "Atlantis", with id 0 and the
    // client's data server to match.
    EXPECT_EQ(Pref::GetText(QStringLiteral("pref_location"), false), QStringLiteral("Automatic"));
    EXPECT_EQ(Pref::GetInt(QStringLiteral("pref_locationId"), true), 0);
    EXPECT_EQ(Pref::GetText(QStringLiteral("pref_locationDesc"), true), QStringLiteral("Automatic"));
    EXPECT_EQ(orv.GetDataServer().name, QStringLiteral("Automatic"));
}

TEST(SetupConverters, TheWebAddressFollowsTheServerFieldUntilCancel)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    QLineEdit* field = setup->Form().editAuthenticationServer;
    // The field starts locked; this click enables it and selects its text, so the typed address
    // replaces the old one instead of being appended.
    setup->Form().btnAdvancedAccount->click();
    QTest::keyClicks(field, QStringLiteral("https://typed.example"));
    EXPECT_EQ(Setup::GetWebServerAddress(), QStringLiteral("https://typed.example"));
    // The typed text names no port, so 443 follows from its https scheme.
    EXPECT_EQ(Setup::GetWebServerUrl().port(), 443);
    setup->reject();
    EXPECT_EQ(Setup::GetWebServerAddress(), QStringLiteral("https://www.telarix.example"));
    EXPECT_EQ(field->text(), QStringLiteral("https://www.telarix.example"));
}
