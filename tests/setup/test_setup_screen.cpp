// Preferences on a screen smaller than its pages: at Qt's scale factor 2 (set as a user sets it,
// QT_SCALE_FACTOR, in a process of its own) on the test's X server, whose 900 pixels are then 450,
// the dialog asked for 570 and stood 1140 pixels tall, OK, Cancel and Apply below the screen's
// edge. The pages scroll instead and the dialog with its buttons stays on the screen.

#include "setup_testsupport.h"

#include "foundation/windowfit.h"

#include <QDialogButtonBox>
#include <QProcess>
#include <QScrollArea>

using namespace setuptest;

namespace {

constexpr char kChildSwitch[] = "TELARIX_SETUP_SCALED_CHILD";

} // namespace

TEST(X11SetupScreen, AtScaleTwoPreferencesAndTheirButtonsStayOnTheScreen)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QString::fromLatin1(kChildSwitch), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=X11SetupScaled.*")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const bool finished = QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 240000);
    if (!finished) {
        child.kill();
        child.waitForFinished(30000);
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// The scaled process's part of the test above; skipped when run on its own.
TEST(X11SetupScaled, PreferencesAndTheirButtonsInsideTheScreen)
{
    if (!qEnvironmentVariableIsSet(kChildSwitch))
        GTEST_SKIP() << "runs in the scaled process of X11SetupScreen";
    ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
    SetupEnvironment environment;
    // As the program does for every window.
    std::unique_ptr<QObject> placement(PlaceWindowsInView(qApp));
    std::unique_ptr<::Setup> setup = MakeSetup();
    setup->ShowDialog(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setup.get(), 60000));

    const QRect area = setup->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(setup->frameGeometry()))
        << setup->frameGeometry().width() << "x" << setup->frameGeometry().height() << " at " << setup->frameGeometry().y()
        << " on " << area.width() << "x" << area.height();
    for (QAbstractButton* button : setup->Form().buttonBox->buttons()) {
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(button->isVisible() && area.contains(place)) << button->text().toStdString();
    }
    // The page shown is there in full, to be scrolled through.
    EXPECT_GE(setup->Form().setupTabWidget->height(), setup->Form().setupTabWidget->minimumSizeHint().height());
    setup->reject();
}
