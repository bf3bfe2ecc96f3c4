// Text annotation (offscreen): the pop-up's placement, confirm and cancel, re-editing, text
// numbers and their records in the shape builder, and the font bar.

#include "annotation/annotationtoolbar.h"
#include "annotation/shapemaker.h"
#include "annotation/texteditool.h"
#include "annotation/textinput.h"
#include "annotation/whiteboard.h"
#include "annotation_helpers.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

using namespace annotationtest;

namespace {

// Fixture that drives the text tool through real widgets: a mouse press on the board opens the
// pop-up, SlotDoneTextEdit confirms it, and tests then compare the placed frames with the text
// records in the shape builder's list. SetUp leaves the text tool chosen, so a test can click
// straight away.
class TextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The toolbar is handed a raw pointer to this host, so the host has to exist first and
        // stay alive longer. The INI file sits in the fixture's own temporary directory, which
        // keeps settings stored by one test out of the next.
        host = std::make_unique<FakeHost>(dir.filePath(QStringLiteral("settings.ini")));
        toolbar = std::make_unique<AnnotationToolbar>(host.get(), nullptr);
        QFont font(QStringLiteral("DejaVu Sans"), 12);
        toolbar->SetFont(font);
        board = toolbar->GetWhiteBoard();
        board->ShowBoard(false);
        // Choosing the text tool here is what makes a later press on the board open the pop-up
        // instead of starting a stroke.
        board->DrawText();
        text = board->Text();
        shapes = board->Builder()->Shapes();
    }
    void TearDown() override
    {
        // The toolbar goes while its host still exists. Objects it handed to deleteLater are then
        // destroyed by hand, since no event loop is running that would do it before the test ends.
        toolbar.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs queued calls first, then destroys objects waiting in deleteLater. Both steps are
    // needed, in this order: processEvents leaves deferred deletions pending outside an event
    // loop, and a queued call may itself schedule one.
    void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicks the overlay with the text tool, types and confirms.
    TextDisplayFrame* Place(const QPoint& at, const QString& words)
    {
        SendMouse(board, QEvent::MouseButtonPress, at);
        EXPECT_TRUE(text->isVisible());
        text->Editor()->insertPlainText(words);
        // Taken while the edit is still open. The returned pointer owns nothing and dangles once
        // the frame is deleted, so tests that expect a deletion watch it with a QPointer. The
        // words must not be empty, because confirming an empty new text places no frame.
        TextDisplayFrame* frame = text->CurrentFrame();
        text->SlotDoneTextEdit();
        Settle();
        return frame;
    }
    // Numbers of the text records in list order, other shapes skipped. Comparisons against it
    // therefore check the order of the records as well as which ones are left.
    QList<int> RecordNumbers() const
    {
        QList<int> numbers;
        for (const ShapeItem* shape : *shapes) {
            if (shape->type == ShapeText)
                numbers.append(shape->textNumber);
        }
        return numbers;
    }

    telarix::test::TempConfigHome config;
    QTemporaryDir dir;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<AnnotationToolbar> toolbar;
    // These three are borrowed from the toolbar's objects and must not be used after TearDown
    // resets it.
    WhiteBoard* board = nullptr;
    TextInput* text = nullptr;
    QList<ShapeItem*>* shapes = nullptr;
};

TEST_F(TextTest, PopUpOpensAboveTheClickOrAtTheOrigin)
{
    SendMouse(board, QEvent::MouseButtonPress, {200, 300});
    ASSERT_TRUE(text->isVisible());
    const int rowWidth = qMax(text->ButtonRow()->minimumWidth(), text->ButtonRow()->minimumSizeHint().width());
    // The pop-up opens 27 pixels above the click: y 300 gives 273. Its width is the button row's
    // minimum plus 300, computed from the live row because that depends on font and style.
    EXPECT_EQ(text->geometry(), QRect(200, 273, rowWidth + 300, 312));
    text->Editor()->insertPlainText(QStringLiteral("x"));
    text->SlotDoneTextEdit();

    // Clicks with the pop-up open do not start a second text.
    SendMouse(board, QEvent::MouseButtonPress, {200, 20});
    // 27 pixels above y 20 would be -7, so the pop-up goes to the origin, dropping x 200 too. The
    // frame below still lands at the clicked point, not at the pop-up's corner.
    EXPECT_EQ(text->geometry().topLeft(), QPoint(0, 0));
    text->Editor()->insertPlainText(QStringLiteral("top"));
    TextDisplayFrame* frame = text->CurrentFrame();
    text->SlotDoneTextEdit();
    Settle();
    EXPECT_EQ(frame->geometry().topLeft(), QPoint(200, 20));
    EXPECT_EQ(frame->parentWidget(), board);
    EXPECT_TRUE(frame->IsMovable());
}

TEST_F(TextTest, FrameSizeFollowsTheAlignmentRule)
{
    SendMouse(board, QEvent::MouseButtonPress, {100, 100});
    text->Editor()->insertPlainText(QStringLiteral("Left aligned"));
    QTextDocument copy;
    copy.setDefaultFont(text->Editor()->document()->defaultFont());
    TextDisplayFrame* left = text->CurrentFrame();
    const QTextDocument* doc = text->Editor()->document();
    // Left-aligned text shrinks to its ideal width, truncated, plus 5: an ideal width of 80.7
    // gives 85. The size is measured before the confirm, while the editor still holds this text.
    const QSize expectLeft(int(doc->idealWidth()) + 5, qRound(doc->size().height()));
    text->SlotDoneTextEdit();
    EXPECT_EQ(left->size(), expectLeft);

    SendMouse(board, QEvent::MouseButtonPress, {100, 300});
    text->FontBar()->findChild<QToolButton*>(QStringLiteral("pushButtonCenter"))->click();
    text->Editor()->insertPlainText(QStringLiteral("Centred"));
    TextDisplayFrame* centred = text->CurrentFrame();
    // Centred text keeps the document's full layout width instead of the ideal width, rounded
    // rather than truncated and with no extra 5.
    const QSizeF full = text->Editor()->document()->size();
    text->SlotDoneTextEdit();
    EXPECT_EQ(centred->size(), QSize(qRound(full.width()), qRound(full.height())));
}

// Numbers come from a counter: removing a frame never lets a later one repeat a number still
// in use, and every deletion reaches the right frame and the right record.
TEST_F(TextTest, NumbersStayUniqueAcrossDeletions)
{
    QSignalSpy deleted(text, &TextInput::signalTextDelete);
    TextDisplayFrame* a = Place({50, 100}, QStringLiteral("a"));
    TextDisplayFrame* b = Place({50, 200}, QStringLiteral("b"));
    TextDisplayFrame* c = Place({50, 300}, QStringLiteral("c"));
    EXPECT_EQ(a->Number(), 0);
    EXPECT_EQ(b->Number(), 1);
    EXPECT_EQ(c->Number(), 2);
    EXPECT_EQ(RecordNumbers(), (QList<int>{0, 1, 2}));

    // "Delete" in a's menu: the frame goes later, never inside its own action.
    QPointer<TextDisplayFrame> watchA(a);
    a->Menu()->findChild<QAction*>(QStringLiteral("actionDelete"))->trigger();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0][0].toInt(), 0);
    EXPECT_FALSE(watchA.isNull());  // still there while its action runs
    // Hidden at once but destroyed only when Settle delivers the deferred deletion; its record is
    // gone by then too.
    EXPECT_FALSE(a->isVisible());
    Settle();
    EXPECT_TRUE(watchA.isNull());
    EXPECT_EQ(RecordNumbers(), (QList<int>{1, 2}));

    TextDisplayFrame* d = Place({50, 400}, QStringLiteral("d"));
    // Two frames are left at this point, so a number taken from the count would be 2 and collide
    // with c. The counter gives 3.
    EXPECT_EQ(d->Number(), 3);
    EXPECT_EQ(RecordNumbers(), (QList<int>{1, 2, 3}));
    d->Menu()->findChild<QAction*>(QStringLiteral("actionDelete"))->trigger();
    Settle();
    EXPECT_EQ(RecordNumbers(), (QList<int>{1, 2}));
    ASSERT_EQ(text->Frames().size(), 2);
    EXPECT_EQ(text->Frames()[0], b);
    EXPECT_EQ(text->Frames()[1], c);

    // The overlay's Delete removes the newest record with its frame.
    board->SlotDeleteShape();
    Settle();
    EXPECT_EQ(RecordNumbers(), QList<int>{1});
    EXPECT_EQ(text->Frames(), QList<TextDisplayFrame*>{b});
    EXPECT_EQ(board->Builder()->CurrentShape(), nullptr);
}

// The editor edits a copy: cancel leaves the frame's own text, confirm copies the edit in,
// and nothing is shared between the two (ASan checks the ownership).
TEST_F(TextTest, ReEditCancelReEditConfirm)
{
    TextDisplayFrame* frame = Place({80, 120}, QStringLiteral("first"));
    const QPoint position = frame->pos();

    frame->SlotGetEditor();
    EXPECT_FALSE(frame->isVisible());
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->Editor()->toPlainText(), QStringLiteral("first"));
    // Different document objects, so typing below cannot reach the frame's text before a confirm.
    EXPECT_NE(text->Editor()->document(), frame->Document());
    text->Editor()->selectAll();
    text->Editor()->insertPlainText(QStringLiteral("changed"));
    EXPECT_EQ(frame->Document()->toPlainText(), QStringLiteral("first"));
    // Escape goes to the pop-up, not the board: it cancels the edit and brings the hidden frame
    // back with its text, place and angle unchanged.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->Document()->toPlainText(), QStringLiteral("first"));
    EXPECT_EQ(frame->pos(), position);
    EXPECT_EQ(frame->Angle(), 0);

    frame->SlotGetEditor();
    text->Editor()->selectAll();
    text->Editor()->insertPlainText(QStringLiteral("second text"));
    text->SlotDoneTextEdit();
    Settle();
    EXPECT_EQ(frame->Document()->toPlainText(), QStringLiteral("second text"));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->Number(), 0);
    // Confirming a re-edit keeps the frame's number and leaves one record, so the old record is
    // replaced rather than joined by a second.
    EXPECT_EQ(RecordNumbers(), QList<int>{0});

    // A new text after the re-edit starts from an empty editor.
    SendMouse(board, QEvent::MouseButtonPress, {300, 300});
    EXPECT_TRUE(text->Editor()->document()->isEmpty());
    text->SlotDoneTextEdit();  // empty: places nothing
    Settle();
    EXPECT_EQ(text->Frames().size(), 1);
}

TEST_F(TextTest, ReEditedFrameConfirmedEmptyIsRemoved)
{
    // A QPointer, because the confirm below destroys the frame and a plain pointer could not show
    // that.
    QPointer<TextDisplayFrame> frame = Place({80, 120}, QStringLiteral("gone soon"));
    frame->SlotGetEditor();
    text->Editor()->clear();
    // Confirming an emptied re-edit counts as a deletion: the frame and its record both go.
    text->SlotDoneTextEdit();
    Settle();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(text->Frames().isEmpty());
    EXPECT_TRUE(RecordNumbers().isEmpty());
}

TEST_F(TextTest, FramesAreMovableOnlyWithTheTextToolAndResetRemovesThem)
{
    TextDisplayFrame* frame = Place({80, 120}, QStringLiteral("drag me"));
    EXPECT_TRUE(frame->IsMovable());
    board->DrawFreeHand();
    EXPECT_FALSE(frame->IsMovable());
    board->DrawText();
    EXPECT_TRUE(frame->IsMovable());

    // Double-click edits the frame again, but only while the text tool is chosen.
    board->DrawFreeHand();
    SendMouse(frame, QEvent::MouseButtonDblClick, {4, 4});
    EXPECT_FALSE(text->isVisible());
    board->DrawText();
    SendMouse(frame, QEvent::MouseButtonDblClick, {4, 4});
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->CurrentFrame(), frame);
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(frame->isVisible());
    // A right-click shows the frame's menu.
    SendMouse(frame, QEvent::MouseButtonPress, {4, 4}, Qt::RightButton);
    // Polls while events run, so the menu may appear after the press has returned. It is hidden
    // again before the drag, as an open pop-up menu takes the mouse.
    QTRY_VERIFY(frame->Menu()->isVisible());
    frame->Menu()->hide();

    // Dragging the frame moves it and remembers the new place.
    SendMouse(frame, QEvent::MouseButtonPress, {2, 2});
    SendMouse(frame, QEvent::MouseMove, {32, 42});
    SendMouse(frame, QEvent::MouseButtonRelease, {32, 42});
    // Mouse positions are relative to the frame. Grabbed at (2, 2) and moved to (32, 42), it
    // shifts by (30, 40), from (80, 120) to (110, 160); the release adds nothing.
    EXPECT_EQ(frame->Position(), QPoint(110, 160));

    QPointer<TextDisplayFrame> watch(frame);
    qint64 now = 0;
    board->SetClearClock([&now] { return now; });
    // Moves the fake clock well past the guard time in which a repeated Clear All keeps the
    // drawing, so this call really clears.
    now += 5000;
    board->SlotClearAll();
    Settle();
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(shapes->isEmpty());
}

TEST_F(TextTest, FontBarSizesAndExclusiveAlignment)
{
    QFont odd(QStringLiteral("DejaVu Sans"), 13);
    toolbar->SetFont(odd);
    TextEditTool bar(host.get(), toolbar.get(), text);
    // Size 13 has no entry in the box, so nothing is selected rather than the nearest size.
    EXPECT_EQ(bar.SizeBox()->currentIndex(), -1);
    QSignalSpy fonts(&bar, &TextEditTool::signalNewFont);
    bar.SizeBox()->setCurrentIndex(bar.SizeBox()->findText(QStringLiteral("14")));
    ASSERT_EQ(fonts.size(), 1);
    EXPECT_EQ(fonts[0][0].value<QFont>().pointSize(), 14);

    auto* left = bar.findChild<QToolButton*>(QStringLiteral("pushButtonLJustify"));
    auto* centre = bar.findChild<QToolButton*>(QStringLiteral("pushButtonCenter"));
    auto* bold = bar.findChild<QToolButton*>(QStringLiteral("pushButtonBold"));
    EXPECT_TRUE(left->isChecked());
    // Clicking the alignment already chosen neither unchecks it nor announces a font; the
    // alignment buttons behave as an exclusive group.
    left->click();
    EXPECT_TRUE(left->isChecked());
    EXPECT_EQ(fonts.size(), 1);
    centre->click();
    EXPECT_FALSE(left->isChecked());
    EXPECT_EQ(bar.CurrentAlignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    bold->click();
    EXPECT_EQ(fonts.last()[0].value<QFont>().weight(), QFont::Bold);
    bold->click();
    EXPECT_EQ(fonts.last()[0].value<QFont>().weight(), QFont::Normal);

    // The pop-up applies a font change to the editor and remembers it in the tool window.
    text->SlotFontChanged(fonts.last()[0].value<QFont>());
    QFont stored;
    toolbar->GetFont(stored);
    EXPECT_EQ(stored.pointSize(), 14);
}

} // namespace
