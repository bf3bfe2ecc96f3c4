// The main window's support path: the support action, the way from the support dialog to the
// packet-capture dialog, and the crash-report check that runs at most once per run.

#include "test_mainwindow_support.h"

#include "foundation/dialogs.h"
#include "foundation/utils.h"
#include "tools/aboutdialog.h"
#include "tools/supportdialog.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

using MainWindowSupportTools = MainWindowFixture;

TEST_F(MainWindowSupportTools, SupportLeadsToPacketCaptureAndCrashReportsAreCheckedOnce)
{
    kn4& w = Make();
    DialogSupport* support = w.SupportDialog();
    DialogAbout* capture = w.PacketCaptureDialog();
    ASSERT_NE(support, nullptr);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(support->parentWidget(), &w);

    w.SlotActionSupport();
    EXPECT_TRUE(support->isVisible());
    support->CaptureButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(capture->isVisible(), 30000);
    EXPECT_FALSE(support->isVisible());

    // Discard: the archive goes, the check reports nothing uploaded, and a second request in
    // the run does nothing.
    const QString archive = DataDirectory() + QStringLiteral("/KN4-old.zip");
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("crash");
    }
    QSignalSpy complete(capture, &DialogAbout::SignalCrashSendComplete);
    PushDialogTestAnswer(QMessageBox::Discard);
    w.SendCrashReports(true);
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 30000);
    EXPECT_FALSE(QFile::exists(archive));
    w.SendCrashReports(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(complete.size(), 1);
}
