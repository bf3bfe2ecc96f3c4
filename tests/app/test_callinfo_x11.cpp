// Call Information on a real X server with openbox. Held to 500x200, at most 600x200, it cut
// its own texts ("Teleconference Optic…") and a long title without an ellipsis, and it opened
// with no control focused. It takes the size its texts need, elides the service's title, opens
// with its first control focused, and the keys pressed on the X server move and close it.

#include "program_support.h"

#include "app/dialoginfo.h"
#include "support/drawntext.h"
#include "support/x11keys.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

class X11CallInformation : public programtest::WindowManagerSuite
{
};

TEST_F(X11CallInformation, OwnTextsWholeALongTitleElidedAndTheKeysWork)
{
    if (!telarix::test::HaveXdotool())
        GTEST_SKIP() << "needs xdotool";
    DialogInfo info(nullptr, [] { return true; });
    const QString title = QStringLiteral("Quarterly planning of the regional offices with every team lead ").repeated(4);
    info.SlotSessionTitle(title);
    info.SlotSessionAccessCode(QStringLiteral("123 456 789"));
    info.SlotSessionDialInNumbers(QStringLiteral("+1 555 0100"), QStringLiteral("+1 555 0101"));
    info.SlotConnectedData(true, true, false);
    info.ShowAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info, 60000));

    const QRect area = info.screen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(area.contains(info.frameGeometry()), 30000);
    for (QLabel* own : {info.lblMeetingTitle, info.lblAccessCode, info.lblTeleconferenceOptions, info.lblNumber1,
                        info.lblNumber2, info.lblDialNow, info.lblDialNowExplain}) {
        const int needed = QFontMetrics(own->font()).horizontalAdvance(own->text());
        EXPECT_LE(needed, own->contentsRect().width()) << own->text().toStdString();
    }
    EXPECT_EQ(info.editTitle->text(), title);
    const QString shownTitle = telarix::test::DrawnText(info.editTitle);
    EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026))) << shownTitle.toStdString();
    EXPECT_EQ(telarix::test::DrawnText(info.txtNumber1), QStringLiteral("+1 555 0100"));

    // The first control has the focus; Tab goes on to the next, Escape closes the dialog.
    ASSERT_TRUE(telarix::test::WaitForInputFocus(&info));
    EXPECT_EQ(QApplication::focusWidget(), info.btnCopyAccessCode);
    ASSERT_TRUE(info.btnDialNow->isEnabled());
    ASSERT_TRUE(telarix::test::PressKeysIn(&info, QStringLiteral("Tab")));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), info.btnDialNow, 30000);
    ASSERT_TRUE(telarix::test::PressKeysIn(&info, QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!info.isVisible(), 30000);
}

} // namespace
