// The report at the head of the log window, as "Show Logs" shows it and an upload to support
// carries it: during a session it names the call, the account and the phone's devices.

#include "app_testsupport.h"
#include "mainwindow_fakes.h"
#include "test_mainwindow_support.h"

#include "api/orv.h"
#include "foundation/logwindow.h"
#include "session/test_session_fakes.h"

#include <QAction>
#include <QRegularExpression>

namespace {

class MainWindowReport : public MainWindowOverLibrary
{
protected:
    FakePhone phone;
};

TEST_F(MainWindowReport, ShowLogsDuringASessionNamesTheCallTheAccountAndTheDevices)
{
    // The log window's services live where the web-service client does.
    auto orv = std::make_unique<Orv>();
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    w.SetPhone(&phone);
    w.SetAccountInfoReceived(true);
    CAccountInfo account;
    account.validated = true;
    account.host = true;
    account.voipEnabled = true;
    account.password = QStringLiteral("s3cret-Passw0rd");
    w.SetAccountInfo(account);
    // A data session is connected.
    engine->SetConnection(QString(), QString(), 1, true, true, false);
    ASSERT_TRUE(engine->IsConnected(1));

    w.Form().actionShowLogWindow->trigger();
    auto* logWindow = w.findChild<LogWindow*>();
    ASSERT_NE(logWindow, nullptr);
    ASSERT_TRUE(logWindow->isVisible());
    logWindow->SlotRefreshInfo();
    const QString text = logWindow->LogText();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const auto line = [&](const QString& label) {
        const QStringList found = lines.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(label)));
        return found.value(0);
    };
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n- Current Call ---"))) << qPrintable(text);
    for (const char* label : {"Access Code:", "Data Server:", "Voice Server:"})
        EXPECT_FALSE(line(QLatin1String(label)).isEmpty()) << label << "\n" << qPrintable(text);
    EXPECT_TRUE(line(QStringLiteral("Account Info:")).startsWith(QStringLiteral("Account Info:     ") + kn4::AccountText(account)))
        << qPrintable(text);
    EXPECT_TRUE(line(QStringLiteral("Type:")).startsWith(QStringLiteral("Type:             Account: "))) << qPrintable(text);
    EXPECT_EQ(line(QStringLiteral("Mics:")), QStringLiteral("Mics:             Headset Mic; Built-in Mic"));
    EXPECT_EQ(line(QStringLiteral("Speakers:")), QStringLiteral("Speakers:         Headset"));
    EXPECT_FALSE(text.contains(account.password));

    // After the session the call section is gone again.
    engine->SetConnection(QString(), QString(), 1, false, true, false);
    logWindow->SlotRefreshInfo();
    EXPECT_FALSE(logWindow->LogText().contains(QStringLiteral("- Current Call "))) << qPrintable(logWindow->LogText());
    window.reset();
}

} // namespace
