// The reset dialog, the history view's row reports and the whiteboard style.

#include "whiteboard/tools/resetdialog.h"
#include "whiteboard/tools/undoview.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Stands in for the board and appends one word per reset call, so a test can compare both which
// operations ran and in what order.
struct FakeBoard : IToolbarReset
{
    void resetColorToolBar() override { calls << "color"; }
    void resetToolbars() override { calls << "tools"; }
    void resetToolbarLocations() override { calls << "locations"; }
    QStringList calls;
};

TEST(ResetDialog, EachTickedOptionRunsItsOperationAtOk)
{
    const struct
    {
        bool all, locations;
        bool cancel;
        // The expected calls, in order. With both boxes ticked, "locations" appears twice: once
        // between "color" and "tools" as part of resetting all, and once more at the end for its
        // own box.
        QStringList calls;
    } rows[] = {
        {false, false, false, {}},
        {false, true, false, {"locations"}},
        {true, false, false, {"color", "locations", "tools"}},
        {true, true, false, {"color", "locations", "tools", "locations"}},
        {true, true, true, {}},
    };
    for (const auto &row : rows) {
        FakeBoard board;
        ResetDialog dialog(nullptr, &board);
        EXPECT_FALSE(dialog.resetColor()->isEnabled());
        EXPECT_FALSE(dialog.resetTools()->isEnabled());
        EXPECT_FALSE(dialog.resetHighlighter()->isEnabled());
        dialog.show();
        // The click goes 5 pixels in from the left edge at half height, onto the tick box itself,
        // because the centre of a wide check box can lie beyond its label.
        if (row.all)
            QTest::mouseClick(dialog.resetAll(), Qt::LeftButton, {}, QPoint(5, dialog.resetAll()->height() / 2));
        if (row.locations)
            QTest::mouseClick(dialog.resetAllLocations(), Qt::LeftButton, {},
                              QPoint(5, dialog.resetAllLocations()->height() / 2));
        EXPECT_EQ(dialog.resetAll()->isChecked(), row.all);
        EXPECT_FALSE(dialog.resetAllLocations()->isChecked() != row.locations); // independent boxes
        // The cancelled row has both boxes ticked, so its empty list shows that ticking alone runs
        // nothing.
        if (row.cancel)
            dialog.reject();
        else
            dialog.accept();
        EXPECT_EQ(board.calls, row.calls);
        EXPECT_EQ(dialog.result(), row.cancel ? QDialog::Rejected : QDialog::Accepted);
    }
    // Without a board, accepting must still close the dialog as accepted, even with a box ticked.
    ResetDialog orphan(nullptr, nullptr);
    orphan.resetAll()->setChecked(true);
    orphan.accept();
    EXPECT_EQ(orphan.result(), QDialog::Accepted);
}

TEST(UndoView, ReportsRowsOfTheCurrentEntry)
{
    QUndoStack stack;
    for (int i = 0; i < 3; ++i)
        stack.push(new QUndoCommand(QStringLiteral("c%1").arg(i)));
    UndoView view;
    view.setStack(&stack);
    QSignalSpy rows(&view, &UndoView::currentUndoItemChanged);
    view.setCurrentIndex(view.model()->index(0, 0));
    view.setCurrentIndex(view.model()->index(2, 0));
    // Row 0 is the view's entry for the empty stack, so three commands give rows 0 to 3. Only the
    // last report is pinned: new row 2, then previous row 0.
    ASSERT_GE(rows.count(), 2);
    EXPECT_EQ(rows.last().at(0).toInt(), 2);
    EXPECT_EQ(rows.last().at(1).toInt(), 0);
}

TEST(WhiteboardStyle, OnlyThePopupDelayChanges)
{
    ZbMacStyle style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolButton_PopupDelay), 200);
    QStyle *fusion = style.baseStyle();
    ASSERT_NE(fusion, nullptr);
    EXPECT_EQ(fusion->name().toLower(), QStringLiteral("fusion"));
    // These hints are compared with the base style's own answers rather than fixed numbers, so the
    // test holds whatever Fusion returns.
    for (QStyle::StyleHint hint : {QStyle::SH_Menu_SubMenuPopupDelay, QStyle::SH_ComboBox_Popup, QStyle::SH_DialogButtonLayout})
        EXPECT_EQ(style.styleHint(hint), fusion->styleHint(hint)) << hint;
}

} // namespace
