#pragma once
// A main window on a temporary settings store, for the tests of the frame.

#include "app/kn4.h"
#include "foundation/zbtypes.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>

class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object registers the types of queued signals before any window exists.
        RegisterSignalTypes();
        ASSERT_EQ(SettingsInit(), 0);
    }
    void TearDown() override
    {
        window.reset();
        skin.reset();
        SettingsClose();
    }

    // Writes settings before the window reads them.
    void Store(const QString& key, const QVariant& value) { SettingsSetValue(key, value); }

    // The edition table as main creates it, after the settings fixture is in place.
    void MakeSkin() { skin = std::make_unique<Skin>(); }

    kn4& Make(const QString& dial = QString(), const QStringList& args = {QStringLiteral("telarix")})
    {
        window = std::make_unique<kn4>(nullptr);
        window->Initialize(dial, args, false);
        return *window;
    }

    telarix::test::TempConfigHome home;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<kn4> window;
};
