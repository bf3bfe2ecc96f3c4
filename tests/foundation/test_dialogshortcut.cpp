/*
 * Drives the shortcut dialog through its own widgets: typed keys decide when Create is enabled,
 * clicking Create reduces the text to a name of letters and digits, and cancelling leaves that
 * name empty.
 */
#include "foundation/dialogshortcut.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(DialogShortcut, CreateIsEnabledOnlyForANameTypedByTheUser)
{
    DialogShortcut dialog;
    EXPECT_EQ("Create User Shortcut", dialog.windowTitle());
    EXPECT_TRUE(dialog.btnCreate->isEnabled()); // before any edit
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.editName->setFocus();
    QTest::keyClicks(dialog.editName, QStringLiteral("   "));
    EXPECT_FALSE(dialog.btnCreate->isEnabled());
    QTest::keyClicks(dialog.editName, QStringLiteral("a"));
    EXPECT_TRUE(dialog.btnCreate->isEnabled());
    // Deletes the "a" and leaves three spaces, which still count as no name.
    QTest::keyClick(dialog.editName, Qt::Key_Backspace);
    EXPECT_FALSE(dialog.btnCreate->isEnabled());
    dialog.editName->clear();
    QTest::keyClick(dialog.editName, Qt::Key_Backspace);
    EXPECT_FALSE(dialog.btnCreate->isEnabled());
}

TEST(DialogShortcut, CreateKeepsLettersAndDigitsOfAnyScript)
{
    // The Arabic-Indic digits in the third case stay as typed, not ASCII 3 and 4; the last case
    // keeps nothing, yet is still accepted.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("My Meeting #2"), QStringLiteral("MyMeeting2")},
        {QStringLiteral("  Caf\u00e9 \u00fcber-Run!  "), QStringLiteral("Caf\u00e9\u00fcberRun")},
        {QStringLiteral("\u4f1a\u8bae \u0663\u0664"), QStringLiteral("\u4f1a\u8bae\u0663\u0664")},
        {QStringLiteral("$%&/()= \u2022"), QString()},
    };
    for (const auto &[typed, expected] : cases) {
        DialogShortcut dialog;
        dialog.editName->setText(typed);
        // Has to exist before the click, since a spy records only signals emitted after its
        // construction.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.btnCreate->click();
        EXPECT_EQ(1, accepted.size()) << qPrintable(typed);
        EXPECT_EQ(expected, dialog.CreatedName()) << qPrintable(typed);
    }
}

TEST(DialogShortcut, CloseButtonClosesWithoutAName)
{
    DialogShortcut dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Filled in so that the empty result below comes from cancelling, not from an empty field.
    dialog.editName->setText(QStringLiteral("Name"));
    dialog.btnCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.CreatedName().isEmpty());
}

} // namespace
