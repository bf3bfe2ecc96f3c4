// "Web Proxy Login": its form, what it hands back, and the prompter that shows it once per
// demand and passes what was saved to every proxy entry (offscreen); and on a real X server,
// where the keys a user types as it opens go.

#include "test_netsupport.h"

#include "net/proxylogindialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

using namespace nettest;

namespace {

// Runs `action` on the dialog once it is shown modally (from inside its event loop).
void WhenShown(ProxyLoginDialog* dialog, std::function<void()> action)
{
    auto* timer = new QTimer(dialog);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, action] {
        if (!dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(10);
}

TEST(ProxyLoginDialog, FormAndTexts)
{
    ProxyLoginDialog dialog;
    EXPECT_EQ(QStringLiteral("Web Proxy Login"), dialog.windowTitle());
    EXPECT_EQ(QSize(254, 110), dialog.minimumSize());
    EXPECT_EQ(254, dialog.maximumWidth());
    // Until a proxy is named, the form is as it always was.
    ASSERT_NE(nullptr, dialog.ProxyLabel());
    EXPECT_TRUE(dialog.ProxyLabel()->isHidden());
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(QLineEdit::Password, dialog.PasswordEdit()->echoMode());
    EXPECT_EQ(QStringLiteral("Save"), dialog.SaveButton()->text());
    EXPECT_TRUE(dialog.SaveButton()->isDefault());
    EXPECT_EQ(QStringLiteral("Cancel"), dialog.CancelButton()->text());
    auto* userLabel = dialog.findChild<QLabel*>(QStringLiteral("lbl"));
    ASSERT_NE(nullptr, userLabel);
    EXPECT_EQ(QStringLiteral("&User name"), userLabel->text());
    EXPECT_EQ(dialog.UserNameEdit(), userLabel->buddy());
    EXPECT_EQ(dialog.PasswordEdit(), dialog.findChild<QLabel*>(QStringLiteral("lblPassword"))->buddy());
}

TEST(ProxyLoginDialog, SaveTrimsTheUserNameOnlyAndCancelOrCloseGiveZero)
{
    ProxyLoginDialog dialog;
    WhenShown(&dialog, [&] {
        EXPECT_EQ(QStringLiteral("given"), dialog.UserNameEdit()->text());
        dialog.UserNameEdit()->setText(QStringLiteral("  carol  "));
        dialog.PasswordEdit()->setText(QStringLiteral("  pass word  "));
        dialog.SaveButton()->click();
    });
    EXPECT_EQ(1, dialog.Prompt(QStringLiteral("given"), QStringLiteral("x")));
    EXPECT_EQ(QStringLiteral("carol"), dialog.GetUserName());
    EXPECT_EQ(QStringLiteral("  pass word  "), dialog.GetPassword());
    EXPECT_FALSE(dialog.isVisible());

    WhenShown(&dialog, [&] { dialog.CancelButton()->click(); });
    EXPECT_EQ(0, dialog.Prompt(QString(), QString()));
    WhenShown(&dialog, [&] { dialog.close(); });
    EXPECT_EQ(0, dialog.Prompt(QString(), QString()));
}

TEST(ProxyCredentialPrompter, OnePromptHandsTheCredentialsToEveryProxyEntry)
{
    NetTestEnvironment env;
    ProxyCredentialPrompter prompter;
    ProxyCredentialPrompter::SetProcessPrompter(&prompter);
    std::unique_ptr<ZbProxyInfo> http(ZbProxyInfo::Create(2, QStringLiteral("a"), 1, false, QString(), QString()));
    std::unique_ptr<ZbProxyInfo> socks(ZbProxyInfo::Create(1, QStringLiteral("b"), 2, true, QString(), QString()));
    std::unique_ptr<ZbProxyInfo> direct(ZbProxyInfo::Create(0, QString(), 0, false, QString(), QString()));
    QSignalSpy saved(&prompter, &ProxyCredentialPrompter::SignalPromptHasNewCredentials);

    QSignalSpy requested(&prompter, &ProxyCredentialPrompter::SignalPromptRequested);
    int nestedCalls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &prompter, [&] {
        ProxyLoginDialog* dialog = prompter.Dialog();
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        // A second demand while the first prompt is open brings no second prompt.
        prompter.SlotPromptForCredentials();
        ++nestedCalls;
        EXPECT_TRUE(dialog->UserNameEdit()->text().isEmpty());
        dialog->UserNameEdit()->setText(QStringLiteral(" dave "));
        dialog->PasswordEdit()->setText(QStringLiteral("pw "));
        dialog->SaveButton()->click();
    });
    poll.start(10);
    // The prompt is queued, so the demand returns at once; a demand while it is queued adds none.
    prompter.SlotPromptForCredentials();
    EXPECT_TRUE(prompter.IsPrompting());
    EXPECT_EQ(nullptr, prompter.Dialog());
    prompter.SlotPromptForCredentials();
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, kWaitMs);
    QTest::qWait(50);
    EXPECT_EQ(3, requested.count());
    EXPECT_EQ(1, nestedCalls);
    ASSERT_EQ(1, saved.count());
    EXPECT_EQ(QStringLiteral("dave"), saved.at(0).at(0).toString());
    EXPECT_EQ(QStringLiteral("pw "), saved.at(0).at(1).toString());
    EXPECT_EQ(QStringLiteral("dave"), http->GetUser());
    EXPECT_EQ(QStringLiteral("pw "), socks->GetPassword());
    // A direct entry has no credentials, and an entry made after the prompt uses the
    // remembered ones.
    EXPECT_TRUE(direct->GetUser().isEmpty());
    std::unique_ptr<ZbProxyInfo> later(ZbProxyInfo::Create(2, QStringLiteral("c"), 3, false, QString(), QString()));
    EXPECT_EQ(QStringLiteral("dave"), later->GetUser());
    EXPECT_FALSE(prompter.IsPrompting());
}

// The standard output of xdotool, trimmed (empty when it failed).
QString Xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A user who types as soon as the prompt appears: the keys go through the X server to the window
// that has the focus, and the field the dialog put the keyboard in receives them. Without a
// known user name that is the user-name field; with one, the password field.
TEST(X11ProxyLogin, WhatIsTypedAsThePromptOpensLandsInTheFirstFieldToFill)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool (scripts/setup.sh)";
    struct Row
    {
        const char* knownUser;
        const char* typed;
        bool intoPassword;
    };
    for (const Row& row : {Row{"", "pat", false}, Row{"pat", "Pw-7", true}}) {
        SCOPED_TRACE(row.typed);
        ProxyLoginDialog dialog;
        QLineEdit* expected = row.intoPassword ? dialog.PasswordEdit() : dialog.UserNameEdit();
        QLineEdit* other = row.intoPassword ? dialog.UserNameEdit() : dialog.PasswordEdit();
        bool focused = false;
        WhenShown(&dialog, [&] {
            // Keys are typed only once the X server gives them to the dialog's window.
            const QString window = QString::number(dialog.winId());
            focused = QTest::qWaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}) == window; }, kWaitMs);
            if (focused) {
                Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                         QString::fromLatin1(row.typed)});
                (void)QTest::qWaitFor([&] { return expected->text() == QLatin1String(row.typed); }, kWaitMs / 3);
            }
            dialog.CancelButton()->click();
        });
        EXPECT_EQ(0, dialog.Prompt(QString::fromLatin1(row.knownUser), QString()));
        ASSERT_TRUE(focused) << "the prompt's window never had the focus";
        EXPECT_EQ(QString::fromLatin1(row.typed), expected->text());
        EXPECT_EQ(row.intoPassword ? QString::fromLatin1(row.knownUser) : QString(), other->text());
    }
}

} // namespace
