#pragma once
// A main window on a temporary settings store, for the tests of the frame.

#include "app/kn4.h"
#include "foundation/zbstateengine.h"
#include "foundation/zbtypes.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include <memory>

// Initialises a window whose state engine runs, and waits for the engine's first announcement
// (asked for 10 ms into Initialize). On a loaded machine it may come while Initialize still runs.
inline bool InitializeAndSettle(kn4& window, ZbStateEngine& engine, int timeoutMs = 30000)
{
    ZbEvent* events = engine.Event();
    if (!events)
        return false;
    QSignalSpy ready(events, &ZbEvent::SignalSslAvailable);
    window.Initialize(QString(), {QStringLiteral("telarix")}, false);
    // The announcement comes from the engine's thread: a wait that started after it came would
    // miss it, so the count is polled.
    return QTest::qWaitFor([&] { return !ready.isEmpty(); }, timeoutMs);
}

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
