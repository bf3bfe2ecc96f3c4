/*
 * Drives the log window with a fake service layer and checks what it keeps, shows and uploads. A
 * logged line travels through ProgramLog and the event loop into the text returned by LogText(),
 * and is copied to the view only while the window is shown. An upload hands that text to
 * FakeServices, which plays the transfer back into the progress window, and the progress window
 * reports the outcome to FakeServices again as a confirmation. The fixture installs this reporter
 * for ZbProgressBar globally, so it has to be removed after each test.
 */
#include "foundation/log.h"
#include "foundation/logwindow.h"
#include "foundation/zbprogressbar.h"
#include "foundation/zbtextbrowser.h"
#include "support/accesssupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Plays the layers above: the system report, the debug switch, and a web service whose
// transfers report to the progress window the way a connection does.
class FakeServices : public ILogWindowServices, public IUploadOutcomeReporter
{
public:
    struct Upload { QString fileName, source, description, text; };
    QList<Upload> uploads;
    QList<bool> debugSet;
    // Gets one entry for each UploadFileSuccess() call, so its size reveals a repeated
    // confirmation.
    QList<QPair<QString, bool>> confirmations;
    bool debug = false;
    // When false, an upload is recorded but its progress window hears nothing, as with a transfer
    // that hangs.
    bool finishTransfers = true;

    QStringList SystemInformation() override { return {QStringLiteral("OS: Test"), QStringLiteral("CPU: 2")}; }
    bool IsDebugEnabled() override { return debug; }
    void SetDebug(bool enabled) override { debugSet.append(enabled); }
    // Plays a complete transfer before returning, so callers can check the outcome without
    // waiting. The size is counted in UTF-8 bytes, not in characters. The record is appended
    // before the remote name is built from the list size, so the first upload is "/upload/1".
    void UploadLogForSupport(const QString& fileName, const QString& source, const QString& description,
                             const QString& text, IProgressUpdate* progress) override
    {
        uploads.append({fileName, source, description, text});
        if (!finishTransfers)
            return;
        const qint64 size = text.toUtf8().size();
        progress->ProgressStart(size, QString(), QStringLiteral("/upload/%1").arg(uploads.size()));
        progress->ProgressAdd(size);
        progress->ProgressTotal(20);
        progress->ProgressMessage(QStringLiteral("<status>ok</status>"));
    }
    void UploadScreenshotForSupport(const QString&, const QString&, const QString&, const QPixmap&,
                                    IProgressUpdate*) override
    {
    }
    void UploadFileSuccess(const QString& remote, bool success, ZbProgressBar*) override
    {
        confirmations.append({remote, success});
    }
};

class LogWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reporter is in place before the window exists and is withdrawn in TearDown() only
        // after the window is gone, so the window does not outlive it. Forgetting the date makes
        // the first line a test logs bring a date line with it.
        ZbProgressBar::SetUploadReporter(&services);
        ProgramLog::Instance()->ForgetLastDate();
        window = std::make_unique<LogWindow>(nullptr, &services);
    }
    void TearDown() override
    {
        window.reset();
        ZbProgressBar::SetUploadReporter(nullptr);
    }

    // Logs a line and runs the event loop until the window has stored it. Pass a text that has not
    // been logged before in the test, since an earlier occurrence would end the wait at once.
    void LogAndWait(const QString& message)
    {
        LogMessage(message, LogMinimum);
        QTRY_VERIFY_WITH_TIMEOUT(window->LogText().contains(message), 30000);
    }

    FakeServices services;
    std::unique_ptr<LogWindow> window;
};

// The same fixture under its own suite name, so that the test needing an X server and synthetic
// key presses can be selected or left out with a test filter.
class X11LogWindow : public LogWindowTest
{
};

TEST_F(LogWindowTest, UploadHoldsLinesLoggedWhileHiddenWithCrLfEnds)
{
    EXPECT_FALSE(window->isVisible());
    LogAndWait(QStringLiteral("first <b>not bold</b>"));
    // This message has a bare line feed and the next one a CR LF pair. In the upload both must end
    // up as a single CR LF: the bare feed gains its carriage return, and the existing pair must
    // not become "\r\r\n".
    LogAndWait(QStringLiteral("two\nlines"));
    LogAndWait(QStringLiteral("already\r\nsplit"));
    // The hidden view is not touched line by line.
    EXPECT_TRUE(window->View()->toPlainText().isEmpty());

    window->DescriptionEdit()->setText(QStringLiteral("  slow audio  "));
    window->UploadButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(services.uploads.size(), 1, 30000);
    const auto& up = services.uploads[0];
    EXPECT_EQ(up.fileName, QStringLiteral("logs.txt"));
    EXPECT_EQ(up.source, QStringLiteral("LogWindow"));
    EXPECT_EQ(up.description, QStringLiteral("slow audio"));
    EXPECT_TRUE(up.text.startsWith(QStringLiteral("OS: Test\r\nCPU: 2\r\n"))) << up.text.toStdString();
    EXPECT_TRUE(up.text.contains(QStringLiteral(" first <b>not bold</b>\r\n")));
    EXPECT_TRUE(up.text.contains(QStringLiteral(" two\r\nlines\r\n")));
    EXPECT_TRUE(up.text.contains(QStringLiteral(" already\r\nsplit\r\n")));
    EXPECT_FALSE(up.text.contains(QStringLiteral("\r\r")));
    // Equal counts mean that each line feed in the upload, header included, has a carriage return
    // before it.
    EXPECT_EQ(up.text.count(QStringLiteral("\n")), up.text.count(QStringLiteral("\r\n")));
}

TEST_F(LogWindowTest, ViewCatchesUpWhenShownAndAppendsWhileVisible)
{
    LogAndWait(QStringLiteral("while hidden"));
    window->SlotRefreshInfo();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->View()->toPlainText().startsWith(QStringLiteral("OS: Test")));
    EXPECT_TRUE(window->View()->toPlainText().contains(QStringLiteral("while hidden")));
    // LogAndWait() only watches LogText(), and the view is checked right after it, so the view has
    // to be updated together with the kept text. The tags must show up literally instead of being
    // rendered.
    LogAndWait(QStringLiteral("while <i>shown</i>"));
    EXPECT_TRUE(window->View()->toPlainText().contains(QStringLiteral("while <i>shown</i>")));
}

// Join and leave, again and again, over a long run: each call adds its lines and refreshes the
// header twice. The kept log and the view stay within a bound however many calls there were,
// hold whole lines and the newest ones, and a hidden view keeps no copy at all.
TEST_F(LogWindowTest, LogOfManyCallsStaysBounded)
{
    // 150 calls of 200 lines with 80 characters of padding make 2,400,000 characters, above the
    // 2,200,000 that the assertion after the loop demands, so a log that was not trimmed could not
    // stay within kBound.
    constexpr int kCalls = 150;
    constexpr int kLinesPerCall = 200;
    constexpr qsizetype kBound = 1100000; // the kept megabyte, the header and one line's slack
    const QString padding(80, QLatin1Char('x'));
    auto call = [&](int n) {
        window->SlotRefreshInfo();
        // Calls the slot directly instead of logging, which needs no event loop for 30,000 lines
        // and adds no date line.
        for (int i = 0; i < kLinesPerCall; ++i)
            window->SlotAddMessage(QStringLiteral("12:00:00 call %1 line %2 %3").arg(n).arg(i).arg(padding));
        window->SlotRefreshInfo();
    };
    qsizetype largestLog = 0;
    int largestHiddenView = 0;
    for (int n = 0; n < kCalls; ++n) {
        call(n);
        largestLog = std::max(largestLog, window->LogText().size());
        largestHiddenView = std::max(largestHiddenView, window->View()->document()->characterCount());
    }
    // Far more than the bound went through the log.
    ASSERT_GT(qsizetype(kCalls) * kLinesPerCall * padding.size(), 2 * kBound);
    EXPECT_LE(largestLog, kBound);
    // An empty QTextDocument already counts one character, its final paragraph separator, so 1
    // means that the hidden view holds no text.
    EXPECT_LE(largestHiddenView, 1);
    const QString text = window->LogText();
    // Trimming has to spare the header and cut at a line boundary: right after the two system
    // lines comes the beginning of a line, not the remainder of one.
    EXPECT_TRUE(text.startsWith(QStringLiteral("OS: Test\r\nCPU: 2\r\n12:00:00 call "))) << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("call %1 line %2 %3\r\n").arg(kCalls - 1).arg(kLinesPerCall - 1).arg(padding)));

    // Shown, the view follows the kept log and stays within the same bound.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    int largestShownView = 0;
    for (int n = kCalls; n < kCalls + 30; ++n) {
        call(n);
        largestShownView = std::max(largestShownView, window->View()->document()->characterCount());
    }
    EXPECT_LE(largestShownView, kBound);
    EXPECT_TRUE(window->View()->toPlainText().contains(
        QStringLiteral("call %1 line %2 ").arg(kCalls + 29).arg(kLinesPerCall - 1)));
    EXPECT_LE(window->LogText().size(), kBound);
}

TEST_F(LogWindowTest, ResetKeepsTheDate)
{
    LogAndWait(QStringLiteral("before reset"));
    EXPECT_TRUE(window->LogText().contains(QStringLiteral("Date: ")));
    window->ClearButton()->click();
    // The date line goes with the rest of the text. ProgramLog still remembers that date, however,
    // so the line logged after the reset brings no new date line, as the last check shows.
    QTRY_VERIFY_WITH_TIMEOUT(!window->LogText().contains(QStringLiteral("before reset")), 30000);
    EXPECT_EQ(window->View()->toPlainText(), QStringLiteral("OS: Test\nCPU: 2\n"));
    LogAndWait(QStringLiteral("after reset"));
    EXPECT_FALSE(window->LogText().contains(QStringLiteral("Date: ")));
}

TEST_F(LogWindowTest, CrashLogsAreNamedAfterTheFirstReport)
{
    window->UploadCrashLogs({});
    EXPECT_TRUE(services.uploads.isEmpty());
    window->DescriptionEdit()->setText(QStringLiteral("x"));
    // Two paths give one upload, named after the first: the directory is dropped and the last
    // suffix replaced, so "/tmp/a/report.crash.log" becomes "report.crash.txt".
    window->UploadCrashLogs({QStringLiteral("/tmp/a/report.crash.log"), QStringLiteral("/tmp/b.log")});
    ASSERT_EQ(services.uploads.size(), 1);
    EXPECT_EQ(services.uploads[0].fileName, QStringLiteral("report.crash.txt"));
    EXPECT_EQ(services.uploads[0].description, QStringLiteral("Logs to accompany crashx"));
}

TEST_F(LogWindowTest, OneConfirmationPerUploadEvenWhenOkIsPressedEarly)
{
    // The fake finishes the transfer inside this call, so the confirmation is already recorded on
    // return. The buttons stay locked until the answer to that confirmation arrives. The fake does
    // not send one, so the test delivers it below through SlotOrvUploadFileSuccess().
    window->UploadLogs(QStringLiteral("logs.txt"), QString());
    EXPECT_FALSE(window->UploadButton()->isEnabled());
    ASSERT_EQ(services.confirmations.size(), 1);
    EXPECT_EQ(services.confirmations[0], qMakePair(QStringLiteral("/upload/1"), true));

    // Pressing OK and closing before the answer must neither confirm a second time nor unlock the
    // upload button.
    window->ProgressWindow()->OkButton()->click();
    window->ProgressWindow()->close();
    EXPECT_EQ(services.confirmations.size(), 1);
    EXPECT_FALSE(window->UploadButton()->isEnabled());

    window->ProgressWindow()->SlotOrvUploadFileSuccess(true);
    QTRY_VERIFY_WITH_TIMEOUT(window->UploadButton()->isEnabled(), 30000);
    EXPECT_TRUE(window->ScreenshotButton()->isEnabled());
    EXPECT_EQ(services.confirmations.size(), 1);
}

TEST_F(LogWindowTest, CompletionOfAnUploadReEnablesAndDeletesTheTemporaryFile)
{
    QTemporaryDir dir;
    const QString temp = dir.filePath(QStringLiteral("shot.png"));
    {
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Disabled by hand to stand for an upload in progress, so the slot's effect on the button can
    // be seen without a transfer.
    window->UploadButton()->setEnabled(false);
    window->SlotFileComplete(true, QStringLiteral("/r"), temp, false);
    EXPECT_FALSE(window->UploadButton()->isEnabled());
    EXPECT_TRUE(QFile::exists(temp));
    window->SlotFileComplete(false, QStringLiteral("/r"), temp, true);
    EXPECT_TRUE(window->UploadButton()->isEnabled());
    EXPECT_FALSE(QFile::exists(temp));
}

TEST(LogWindow, DebugSwitchIsStoredOnlyWhenTheUserChangesIt)
{
    // Built without the fixture because debug has to be true before the window's constructor reads
    // it; the fixture's window would already have seen false.
    FakeServices services;
    services.debug = true;
    LogWindow window(nullptr, &services);
    EXPECT_TRUE(window.DebugCheckBox()->isChecked());
    // Gives a store request queued by the constructor the chance to run, so the empty list proves
    // that setting the box initially is not taken for a user's change.
    QCoreApplication::processEvents();
    EXPECT_TRUE(services.debugSet.isEmpty());
    window.DebugCheckBox()->setChecked(false);
    QTRY_COMPARE_WITH_TIMEOUT(services.debugSet.size(), 1, 30000);
    EXPECT_FALSE(services.debugSet[0]);
}

// Every control of the window has a name for a screen reader (the log's view had none).
TEST_F(LogWindowTest, EveryControlHasAName)
{
    EXPECT_TRUE(telarix::test::EveryControlNamed(window.get()));
}

// The accessible nodes under `node` that say they have the keyboard.
void Focused(QAccessibleInterface* node, QList<QAccessibleInterface*>& found)
{
    if (!node)
        return;
    if (node->state().focused)
        found << node;
    // The search goes on below a focused node. A viewport that claimed the focus along with its
    // field would thus be a second entry, and the caller's check for exactly one would fail.
    for (int i = 0; i < node->childCount(); ++i)
        Focused(node->child(i), found);
}

// A screen reader is told that the focus is on the named text field: the log's view, and a chat
// line (ZbTextEdit), not the unnamed "filler" that draws their text (Qt calls it focused with them).
TEST_F(LogWindowTest, TheFocusIsTheNamedTextFieldNotItsViewport)
{
    auto* log = window->findChild<QPlainTextEdit*>(QStringLiteral("editText"));
    ASSERT_TRUE(log);
    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    auto* line = new ZbTextEdit(&other);
    line->setAccessibleName(QStringLiteral("Chat line"));
    layout->addWidget(line);
    struct Case {
        QWidget* top;
        QAbstractScrollArea* field;
        const char* name;
    };
    for (const Case& c : {Case{window.get(), log, "Log"}, Case{&other, line, "Chat line"}}) {
        QWidget* top = c.top;
        QAbstractScrollArea* field = c.field;
        const char* name = c.name;
        SCOPED_TRACE(name);
        top->show();
        top->activateWindow();
        // A widget gets the keyboard focus only in the active window, so activation has to be
        // complete before hasFocus() can become true.
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QList<QAccessibleInterface*> focused;
        Focused(QAccessible::queryAccessibleInterface(top), focused);
        ASSERT_EQ(focused.size(), 1);
        EXPECT_EQ(focused.first()->object(), field);
        EXPECT_EQ(focused.first()->text(QAccessible::Name).toStdString(), name);
        // The viewport, still in the tree, reads by its field's name.
        QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(field->viewport());
        ASSERT_TRUE(viewport);
        EXPECT_FALSE(viewport->state().focused);
        EXPECT_EQ(viewport->text(QAccessible::Name).toStdString(), name);
        top->hide();
    }
}

// Escape, from the keyboard through the X server, closes the log window as it closes a dialog;
// it did nothing.
TEST_F(X11LogWindow, EscapeClosesIt)
{
    ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    window->show();
    // With the focus in a child line edit, Escape has to take effect for the window even when
    // another widget receives the key first.
    window->DescriptionEdit()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(telarix::test::PressKeysIn(window.get(), QStringLiteral("Escape")));
    // The key press arrives through the X server as an event, so the window closes only once the
    // event loop has run.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
}

} // namespace
