#pragma once

// Shared pieces of the preferences dialog tests: settings in a temporary folder, a fresh
// preference registry, a phone controller double and the dialog itself.

#include "api/orvsetup.h"
#include "foundation/pref.h"
#include "foundation/zblineedit.h"
#include "foundation/settings.h"
#include "setup/setup.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>

#include <memory>
#include <vector>

namespace setuptest {

class FakePhone : public ISetupPhone
{
public:
    void SetSourcePort(int port) override { ports.push_back(port); }
    void SetVoipDebug(bool on) override { debug.push_back(on); }
    void SetPreferredSpeed(int speed) override { speeds.push_back(speed); }
    bool IsCallConnected(int) override { return callConnected; }
    void SetOutgoingOnly(bool on) override { outgoingOnly.push_back(on); }
    void RequestVoipRestart() override { ++restarts; }

    std::vector<int> ports;
    std::vector<bool> outgoingOnly;
    int restarts = 0;
    std::vector<bool> debug;
    std::vector<int> speeds;
    bool callConnected = false;
};

class FakeWindow : public ISetupWindow
{
public:
    void SetValidateActionEnabled(bool on) override { validateEnabled = on; }
    bool IsSpeakerPhoneChecked() override { return speakerphone; }
    bool IsFirstInstance() override { return firstInstance; }
    bool validateEnabled = false;
    bool speakerphone = false;
    bool firstInstance = true;
};

class FakeSession : public ISetupSession
{
public:
    SetupSessionState SessionState() override { return state; }
    SetupSessionState state;
};

// A temporary settings folder with the store open; the registry and the dialog's process-wide
// pointers are cleared at the end.
class SetupEnvironment
{
public:
    SetupEnvironment()
    {
        SettingsClose();
        Pref::Clear();
        SettingsInit();
        Setup::SetPhone(&phone);
    }
    ~SetupEnvironment()
    {
        Setup::SetPhone(nullptr);
        Setup::SetSession(nullptr);
        Pref::Clear();
        SettingsClose();
    }
    QByteArray FileBytes() const
    {
        QFile file(SettingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    telarix::test::TempConfigHome config;
    FakePhone phone;
};

// The dialog as the main window makes it: constructed, registered as the one instance and
// initialised.
inline std::unique_ptr<Setup> MakeSetup()
{
    auto setup = std::make_unique<Setup>();
    Setup::SetInstance(setup.get());
    setup->Initialize();
    return setup;
}

// The texts of a combo box's rows, in order.
inline QStringList ComboTexts(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// What the main window's network initialisation at start commits (a proxy setting never
// configured becomes "no proxy"), so a later Ok meets no pending proxy change.
inline void StoreStartValues()
{
    Pref::SaveAll();
}

// A setting as the store holds it, unscrambled.
inline QVariant Stored(const char* key)
{
    return SettingsGetValue(QString::fromLatin1(key), QVariant(), false);
}

} // namespace setuptest
