// The tools' windows for keyboard and screen-reader users: Support and the File Manager open
// with their first field taking the keys, Tab goes from field to field and out of the request's
// text and of the file table, and every control reads as what the eye sees.

#include "foundation/settings.h"
#include "support/accesssupport.h"
#include "support/testsupport.h"
#include "tools/aboutdialog.h"
#include "tools/filemanager.h"
#include "tools/supportdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

using telarix::test::SpokenName;
using telarix::test::EveryControlNamed;

namespace {

class ToolsAccess : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SettingsInit(), 0); }
    void TearDown() override { SettingsClose(); }
    telarix::test::TempConfigHome home;
};

class X11ToolsAccess : public ToolsAccess
{
protected:
    void SetUp() override
    {
        ToolsAccess::SetUp();
        ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    }
};

} // namespace

TEST_F(ToolsAccess, EveryControlOfSupportAboutAndTheFileManagerHasANameOfItsOwn)
{
    DialogSupport support(nullptr);
    EXPECT_EQ(SpokenName(support.SubjectField()), QStringLiteral("Subject"));
    EXPECT_EQ(SpokenName(support.DetailsField()), QStringLiteral("Details"));
    EXPECT_EQ(SpokenName(support.EmailField()), QStringLiteral("My Email"));
    EXPECT_TRUE(EveryControlNamed(&support));

    DialogAbout about(nullptr);
    EXPECT_TRUE(EveryControlNamed(&about));

    DialogFiles files(nullptr, nullptr);
    EXPECT_EQ(SpokenName(files.TypeBox()), QStringLiteral("File Location"));
    const QList<QDateEdit*> dates = files.findChildren<QDateEdit*>();
    ASSERT_EQ(dates.size(), 2);
    QStringList dateNames;
    for (QDateEdit* date : dates)
        dateNames << SpokenName(date);
    dateNames.sort();
    EXPECT_EQ(dateNames, QStringList({QStringLiteral("From Date"), QStringLiteral("To Date")}));
    EXPECT_EQ(SpokenName(files.findChild<QWidget*>(QStringLiteral("tableHidden"))), QStringLiteral("File Search Results"));
    EXPECT_TRUE(EveryControlNamed(&files));
}

// Support opened with no control focused, and its Details box took Tab as a character: Tab goes
// from Subject to Details to My Email.
TEST_F(X11ToolsAccess, SupportOpensOnTheSubjectAndTabLeavesTheDetails)
{
    DialogSupport support(nullptr);
    support.ShowAndActivate(nullptr);
    ASSERT_TRUE(telarix::test::WaitForInputFocus(&support));
    EXPECT_EQ(QApplication::focusWidget(), support.SubjectField());
    support.SubjectField()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(telarix::test::TabOnce(&support), support.DetailsField());
    EXPECT_EQ(telarix::test::TabOnce(&support), support.EmailField());
    EXPECT_TRUE(support.DetailsField()->toPlainText().isEmpty()) << "a tab went into the request";
}

// The File Manager opened with no control focused, and Tab walked its table cell by cell, through
// the hidden columns: it opens on its first field, and one Tab leaves the table.
TEST_F(X11ToolsAccess, TheFileManagerOpensOnItsFirstFieldAndTabLeavesTheTable)
{
    DialogFiles files(nullptr, nullptr);
    files.OpenFileManager();
    ASSERT_TRUE(telarix::test::WaitForInputFocus(&files));
    EXPECT_EQ(QApplication::focusWidget(), files.TypeBox());
    CArchiveList list;
    for (int i = 0; i < 2; ++i) {
        CArchive file;
        file.id = quint64(i + 1);
        file.name = file.fileName = QStringLiteral("report%1.txt").arg(i);
        list.append(file);
    }
    files.SlotLoadFiles();
    files.SlotOrvListMyFiles(true, list);
    ASSERT_EQ(files.Table()->model()->rowCount(), 2);
    files.Table()->setCurrentIndex(files.Table()->model()->index(0, 0));
    files.Table()->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), files.Table());
    QWidget* next = telarix::test::TabOnce(&files);
    EXPECT_NE(next, files.Table());
    EXPECT_FALSE(files.Table()->isAncestorOf(next));
}
