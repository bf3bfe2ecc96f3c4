/*
 * Tests a dock widget's help panel, its saved floating geometry and its suppression. The help
 * panel test uses a dock without a parent and a plain host widget. The others share a fixture that
 * opens the settings, puts a dock into a shown main window and closes the settings afterwards.
 * Some effects arrive only once events have run, so the tests poll or wait for them, and
 * FloatAndSettle waits out a pending restore before a test goes on.
 */
#include "foundation/settings.h"
#include "foundation/zbdockwidget.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(ZbHelpPanel, KindsTextsAndButton)
{
    ZbDockWidget dock(nullptr, QStringLiteral("chat"));
    // Before a host is attached nothing is stored.
    dock.SetHelpPanel(eHelpPanelAccountSetup, QString(), QString());
    EXPECT_EQ(dock.HelpPanel(), eHelpPanelNone);

    QWidget host;
    dock.AttachHelpPanel(&host);
    ZbHelpPanel* panel = dock.Panel();
    EXPECT_FALSE(panel->Label()->isVisibleTo(&host));
    EXPECT_EQ(panel->Label()->alignment(), Qt::AlignCenter);

    // An empty text or button string selects the default for that kind, separately for the two:
    // the second row replaces the text but keeps "Setup My Account", the third does the reverse.
    struct Case { EHelpPanel kind; QString text, button, shownText, shownButton; };
    const Case cases[] = {
        {eHelpPanelAccountSetup, {}, {}, "Please Complete Account Setup.", "Setup My Account"},
        {eHelpPanelAccountSetup, "Finish first.", {}, "Finish first.", "Setup My Account"},
        {eHelpPanelCreateSession, {}, "Go", "Please Create a Session.", "Go"},
    };
    for (const Case& c : cases) {
        dock.SetHelpPanel(c.kind, c.text, c.button);
        EXPECT_EQ(dock.HelpPanel(), c.kind);
        EXPECT_TRUE(panel->Label()->isVisibleTo(&host));
        EXPECT_EQ(panel->Label()->text(), c.shownText);
        EXPECT_EQ(panel->Button()->text(), c.shownButton);
    }

    QSignalSpy spy(&dock, &ZbDockWidget::SignalHelpPanel);
    panel->Button()->click();
    // The wait succeeds only for a signal that arrives while it runs, so this also requires the
    // signal to come through the event loop, after click() has returned.
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(spy.at(0).at(0).value<EHelpPanel>(), eHelpPanelCreateSession);

    dock.SetHelpPanel(eHelpPanelNone, QString(), QString());
    EXPECT_FALSE(panel->Label()->isVisibleTo(&host));
    EXPECT_FALSE(panel->Button()->isVisibleTo(&host));
    // With the kind back at none a click has nothing to announce. Running the events first lets a
    // queued signal arrive, so an unwanted one would raise the count to 2.
    panel->SlotButtonClicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

class ZbDockWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
        dock = new ZbDockWidget(&window, QStringLiteral("plist"));
        dock->setWidget(new QLabel(QStringLiteral("contents")));
        window.setCentralWidget(new QWidget);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { SettingsClose(); }

    void FloatAndSettle()
    {
        dock->setFloating(true);
        dock->show();
        QTRY_VERIFY_WITH_TIMEOUT(!dock->IsRestorePending(), 30000);
    }

    telarix::test::TempConfigHome config;
    QMainWindow window;
    ZbDockWidget* dock = nullptr; // owned by the window
};

TEST_F(ZbDockWidgetTest, GeometryIsSavedOnlyWhileFloating)
{
    dock->resize(150, 200);
    EXPECT_FALSE(SettingsObject()->contains(dock->GeometryKey()));
    EXPECT_EQ(dock->GeometryKey(), QStringLiteral("pref_geometry_plist"));

    FloatAndSettle();
    dock->setGeometry(QRect(300, 200, 240, 180));
    QTRY_VERIFY_WITH_TIMEOUT(SettingsObject()->contains(dock->GeometryKey()), 30000);
    const QByteArray saved = SettingsObject()->value(dock->GeometryKey()).toByteArray();

    // Closing a floating dock docks it again and keeps it visible.
    dock->close();
    EXPECT_FALSE(dock->isFloating());
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->IsRestorePending());
    dock->resize(90, 90);
    // The dock is docked again, so this resize must leave the stored floating geometry byte for
    // byte as it was.
    EXPECT_EQ(SettingsObject()->value(dock->GeometryKey()).toByteArray(), saved);
}

TEST_F(ZbDockWidgetTest, FloatingDockThatIsHiddenComesBack)
{
    FloatAndSettle();
    dock->hide();
    QTRY_VERIFY_WITH_TIMEOUT(dock->isVisible(), 30000);
}

TEST_F(ZbDockWidgetTest, SuppressionRemembersTheFirstState)
{
    FloatAndSettle();
    dock->SetSuppressed(true);
    EXPECT_FALSE(dock->isVisible());
    // The dock is already hidden by the first call. If this one recorded the visibility again, it
    // would store "hidden" and the dock would not come back below.
    dock->SetSuppressed(true);
    dock->SetSuppressed(false);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->isFloating());

    // A dock hidden when suppressed stays hidden afterwards.
    dock->setFloating(false);
    dock->hide();
    dock->SetSuppressed(true);
    dock->SetSuppressed(false);
    EXPECT_FALSE(dock->isVisible());
    // Not suppressed: false simply shows it.
    dock->SetSuppressed(false);
    EXPECT_TRUE(dock->isVisible());
}

} // namespace
