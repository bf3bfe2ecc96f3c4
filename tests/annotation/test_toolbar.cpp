// The tool window (offscreen): remembered settings across a restart, the width box, saving
// through the capture handshake, the save and load helpers and showing and hiding.

#include "annotation/annotationtoolbar.h"
#include "annotation/whiteboard.h"
#include "annotation_helpers.h"
#include "support/accesssupport.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace annotationtest;

namespace {

// Drives the annotation tool window and the white board it holds, with settings kept in an ini
// file in a temporary folder. Apart from the menu button test, each test builds a FakeHost and
// then a toolbar on top of it, so the toolbar is destroyed before its host. Two toolbars over the
// same ini file share their stored values, which is how a restart is imitated. No real screen is
// grabbed: a test answers SignalCaptureRequest by handing a filled pixmap to SlotCaptureConfirm.
// Effects that arrive through the event loop are awaited with QTRY macros or processEvents().
class ToolbarTest : public ::testing::Test
{
protected:
    // The path stays the same throughout one test, so a second host built in that test finds what
    // the first one stored.
    QString Ini() const { return dir.filePath(QStringLiteral("settings.ini")); }
    // A test body has no event loop to return to, so objects given to deleteLater() would linger.
    // They are flushed here, while the fixture's folders still exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    telarix::test::TempConfigHome config;
    QTemporaryDir dir;
};

// The first toolbar is destroyed at the end of its block and a second one reads the same file. The
// raw read in between pins the stored format itself, which a plain round trip would not notice.
TEST_F(ToolbarTest, SettingsSurviveARestart)
{
    QByteArray geometry;
    {
        FakeHost host(Ini());
        AnnotationToolbar toolbar(&host, nullptr);
        QFont font;
        toolbar.GetFont(font);
        // The ini file does not exist yet, so these are the first-run defaults: 18 point, yellow,
        // width 7.
        EXPECT_EQ(font.pointSize(), 18);
        QColor color;
        toolbar.GetColor(color);
        EXPECT_EQ(color, QColor(Qt::yellow));
        EXPECT_EQ(toolbar.Width(), 7);
        // Rows count from 0, so width 7 sits at index 6.
        EXPECT_EQ(toolbar.WidthBox()->currentIndex(), 6);

        toolbar.SetFont(QFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold, true));
        toolbar.GetWhiteBoard()->ApplyPenColor(QColor(10, 200, 30, 255));
        toolbar.GetWhiteBoard()->SlotSetPenWidth(12);
        // The window is shown and moved before it is hidden, so that 120,140 is the position the
        // second toolbar has to come back to.
        toolbar.ShowToolbar(true);
        toolbar.move(120, 140);
        QCoreApplication::processEvents();
        toolbar.HideToolbar(false);
        geometry = toolbar.saveGeometry();
    }
    {
        // The stored values as the settings file holds them.
        QSettings raw(Ini(), QSettings::IniFormat);
        // The colour is one number, 0xAARRGGBB: alpha 255 is FF, then 10, 200 and 30 are 0A, C8
        // and 1E. It is read as 64 bits because the value is beyond a signed 32-bit integer.
        EXPECT_EQ(raw.value(QStringLiteral("mem_color_annotate")).toLongLong(), qint64(0xFF0AC81Eu));
        EXPECT_EQ(raw.value(QStringLiteral("mem_width_annotate")).toInt(), 12);
        EXPECT_FALSE(raw.value(QStringLiteral("mem_geometry_annotate")).toByteArray().isEmpty());
    }
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    QFont font;
    toolbar.GetFont(font);
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.pointSize(), 13);
    EXPECT_TRUE(font.italic());
    QColor color;
    toolbar.GetColor(color);
    EXPECT_EQ(color, QColor(10, 200, 30));
    EXPECT_EQ(toolbar.Width(), 12);
    EXPECT_EQ(toolbar.WidthBox()->currentIndex(), 14);  // "...": 12 is not offered
    EXPECT_EQ(toolbar.GetWhiteBoard()->Pen().width(), 12);
    toolbar.ShowToolbar(true);
    EXPECT_EQ(toolbar.pos(), QPoint(120, 140));
}

// Nothing is asserted about the font: the text with seventeen fields only has to be survived by
// the constructor. Width and colour are then checked value by value.
TEST_F(ToolbarTest, BadStoredValuesFallBack)
{
    {
        QSettings raw(Ini(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("mem_font_annotate"), QStringLiteral("not,a,font,at,all,x,y,z,w,q,r,s,t,u,v,w,x"));
        raw.setValue(QStringLiteral("mem_width_annotate"), QStringLiteral("wide"));
        // Decimal text of 0xFFFFFF00: alpha, red and green are 255 and blue is 0, hence the yellow
        // expected below.
        raw.setValue(QStringLiteral("mem_color_annotate"), QString::number(qint64(0xFFFFFF00u)));
    }
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    QColor color;
    toolbar.GetColor(color);
    EXPECT_EQ(color, QColor(255, 255, 0, 255));
    // A stored width that is no number reads as 0, not as the first-run width of 7.
    EXPECT_EQ(toolbar.Width(), 0);
}

TEST_F(ToolbarTest, WidthBoxOffersFourteenWidthsAndMore)
{
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    QComboBox* box = toolbar.WidthBox();
    ASSERT_EQ(box->count(), 15);
    EXPECT_EQ(box->itemText(14), QStringLiteral("..."));
    EXPECT_EQ(box->iconSize(), QSize(30, 43));
    // Emitting activated() by hand runs the toolbar's handler as a user's choice would, without
    // moving the box's current row.
    Q_EMIT box->activated(0);
    EXPECT_EQ(toolbar.Width(), 1);
    Q_EMIT box->activated(13);
    // Row 13 gives 30, so a row's width is not simply its index plus one, although row 0 gives 1
    // and row 6 gives 7.
    EXPECT_EQ(toolbar.Width(), 30);
    toolbar.GetWhiteBoard()->SlotSetPenWidth(0);  // ignored
    EXPECT_EQ(toolbar.Width(), 30);
    // The rows run from 0 to 14, so -1 and 15 lie just outside at either end and must leave the
    // width at 30.
    Q_EMIT box->activated(-1);
    Q_EMIT box->activated(15);
    EXPECT_EQ(toolbar.Width(), 30);
    const QPixmap sample = toolbar.GetWhiteBoard()->WidthSample(5);
    EXPECT_EQ(sample.size(), QSize(30, 6));
}

// Saving: the tool window hides, asks for a capture, writes the answer as PNG data whatever
// the extension and shows itself again.
TEST_F(ToolbarTest, SaveWritesTheConfirmedCaptureAsPng)
{
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    toolbar.SetWorkingDirectory(dir.filePath(QStringLiteral("work")));
    EXPECT_EQ(toolbar.WorkingDirectory(), dir.filePath(QStringLiteral("work")));
    // The working folder is also made the current directory, which holds for the whole process and
    // not just for this toolbar.
    EXPECT_EQ(QDir::currentPath(), dir.filePath(QStringLiteral("work")));
    // The suggested name is the prefix and two groups of three two-digit numbers, for example
    // Annotation_01-02-03_04.05.06.png.
    EXPECT_TRUE(QFileInfo(toolbar.SaveFileName())
                    .fileName()
                    .contains(QRegularExpression(QStringLiteral("^Annotation_\\d\\d-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\.png$"))));
    // An empty prefix does not end up in the names: the prefix still reads "Annotation".
    toolbar.ApplyFilePrefix(QString());
    EXPECT_EQ(toolbar.FilePrefix(), QStringLiteral("Annotation"));

    QPixmap screen(64, 48);
    screen.fill(QColor(20, 40, 60));
    // The answer has to be queued. It then runs from the event loop after SlotCaptureRequest() has
    // returned, so the check that the window is hidden is made before the confirmation shows it
    // again.
    QObject::connect(&toolbar, &AnnotationToolbar::SignalCaptureRequest, &toolbar,
                     [&] { toolbar.SlotCaptureConfirm(screen); }, Qt::QueuedConnection);
    QSignalSpy visible(&toolbar, &AnnotationToolbar::SignalAnnotationVisible);
    const QString target = dir.filePath(QStringLiteral("work/shot.jpg"));
    toolbar.SetSaveTarget(target);
    toolbar.SlotCaptureRequest();
    EXPECT_FALSE(toolbar.isVisible());
    QTRY_VERIFY(QFile::exists(target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The name ends in .jpg, so the eight bytes of the PNG signature prove that the extension did
    // not choose the format. For the same reason the image is read back with its format named.
    EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QImage back(target, "PNG");
    EXPECT_EQ(back.pixelColor(10, 10), QColor(20, 40, 60));
    EXPECT_TRUE(toolbar.isVisible());
    // The signal may come more than once on the way, so only its last value is pinned.
    ASSERT_GE(visible.size(), 1);
    EXPECT_TRUE(visible.last()[0].toBool());
    // The overlay took the capture as its background.
    QTRY_VERIFY(toolbar.GetWhiteBoard()->isVisible());
    EXPECT_EQ(toolbar.GetWhiteBoard()->BackgroundKind(), WhiteBoard::BackgroundScreen);
}

TEST_F(ToolbarTest, FailedSaveShowsAnError)
{
    LogCatcher log;
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    QPixmap screen(16, 16);
    screen.fill(Qt::red);
    // The parent folders do not exist and are not created for the save, which makes it fail.
    // Calling SlotCaptureConfirm() directly is enough to start it, without a request first.
    toolbar.SetSaveTarget(dir.filePath(QStringLiteral("missing/folder/out.png")));
    toolbar.SlotCaptureConfirm(screen);
    QTRY_VERIFY(log.Contains(QStringLiteral("Gui: Error Dialog: The annotation could not be saved")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/folder/out.png"))));
}

TEST_F(ToolbarTest, LoadMenuListsImagesOfTheWorkingFolder)
{
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    const QString work = dir.filePath(QStringLiteral("notes"));
    toolbar.SetWorkingDirectory(work);  // created when missing
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 10, 10));
    // Each file gets PNG data whatever its name, so a.gif being listed shows that the extension
    // decides and not the content.
    for (const char* name : {"b.png", "a.gif", "c.PNG"})
        image.save(work + QLatin1Char('/') + QLatin1String(name), "PNG");
    QFile notes(work + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("plain words\n");
    notes.close();
    // The list is sorted by name although b.png was written first. It leaves out notes.txt and
    // also c.PNG, whose extension is in capitals.
    EXPECT_EQ(toolbar.WorkingDirectoryImages(), (QStringList{QStringLiteral("a.gif"), QStringLiteral("b.png")}));
    // A bare name loads from the working folder; an unreadable one changes nothing.
    WhiteBoard* board = toolbar.GetWhiteBoard();
    EXPECT_FALSE(board->LoadBackground(QStringLiteral("notes.txt")));
    EXPECT_EQ(board->BackgroundKind(), WhiteBoard::BackgroundNone);
    EXPECT_TRUE(board->LoadBackground(QStringLiteral("b.png")));
    EXPECT_EQ(board->BackgroundKind(), WhiteBoard::BackgroundFile);
    EXPECT_TRUE(board->isVisible());
    QCoreApplication::processEvents();
    // repaint() paints at once instead of queueing, so the drawing image holds the background when
    // its pixel is read. The point 4,4 lies inside the 8 by 8 picture.
    board->repaint();
    EXPECT_EQ(board->DrawingImage().pixelColor(4, 4), QColor(200, 10, 10));
}

TEST_F(ToolbarTest, ShowingHidingAndToolAvailability)
{
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    EXPECT_EQ(toolbar.size(), QSize(50, 184));
    int requests = 0;
    QObject::connect(&toolbar, &AnnotationToolbar::SignalCaptureRequest, [&] { ++requests; });
    toolbar.SetAnnotationVisible(true, false);
    QTRY_COMPARE(requests, 1);  // the overlay asked through the tool window
    EXPECT_FALSE(toolbar.isVisible());
    QPixmap screen(32, 32);
    screen.fill(Qt::blue);
    // No save target was set in this test, so the confirmation only brings back the tool window
    // and shows the overlay.
    toolbar.SlotCaptureConfirm(screen);
    EXPECT_TRUE(toolbar.isVisible());
    QTRY_VERIFY(toolbar.GetWhiteBoard()->isVisible());
    auto* clear = toolbar.findChild<QToolButton*>(QStringLiteral("ClearAllButton"));
    // The button follows the overlay: enabled while it is shown and disabled after closing, each
    // time awaited because the change may come later.
    QTRY_VERIFY(clear->isEnabled());
    EXPECT_GE(host.shared, 2);

    toolbar.SetAnnotationVisible(true, false);  // already shown: nothing
    // Gives a queued second request the chance to arrive before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);

    // Created after the overlay was shown, so the spy holds the closing signal alone and its count
    // can be exact.
    QSignalSpy visible(&toolbar, &AnnotationToolbar::SignalAnnotationVisible);
    // Closing the window must act as hiding does: the overlay goes too, its background is reset to
    // none and false is reported once.
    toolbar.close();
    EXPECT_FALSE(toolbar.isVisible());
    EXPECT_FALSE(toolbar.GetWhiteBoard()->isVisible());
    EXPECT_EQ(toolbar.GetWhiteBoard()->BackgroundKind(), WhiteBoard::BackgroundNone);
    ASSERT_EQ(visible.size(), 1);
    EXPECT_FALSE(visible[0][0].toBool());
    QTRY_VERIFY(!clear->isEnabled());
    EXPECT_TRUE(toolbar.findChild<QToolButton*>(QStringLiteral("ToggleWhiteBoardButton"))->isEnabled());
}

TEST_F(ToolbarTest, MenuButtonSplitsPressesAtTheCorner)
{
    MenuToolButton button(nullptr, QStringLiteral(":/Images/Resources/camera2.png"));
    button.resize(24, 25);
    button.SetDropDown(true);
    QSignalSpy dropdown(&button, &MenuToolButton::signalMenuDropdownPressed);
    QSignalSpy pressed(&button, &MenuToolButton::signalMenuButtonPressed);
    // Of the three points on the 24 by 25 button only 20,20 is in the corner. 14,20 is too far
    // left and 20,16 too high, so each checks one edge and counts as a plain press.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(14, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(14, 20));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 16));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 16));
    EXPECT_EQ(dropdown.size(), 1);
    EXPECT_EQ(pressed.size(), 2);
}

TEST_F(ToolbarTest, WhiteBoardButtonTogglesAndKeepsTheDrawing)
{
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    WhiteBoard* board = toolbar.GetWhiteBoard();
    // The same slot shows the board when it is hidden and hides it when it is shown, hence the
    // three calls around one drawn stroke.
    board->SlotBackgroundPlain();
    EXPECT_TRUE(board->isVisible());
    board->DrawFreeHand();
    Drag(board, {10, 10}, {{60, 60}});
    QCoreApplication::processEvents();
    board->SlotBackgroundPlain();
    EXPECT_FALSE(board->isVisible());
    board->SlotBackgroundPlain();
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(board->Builder()->Shapes()->size(), 1);
    // "Draw On Screen" while shown hides; again clears and asks for a capture.
    int requests = 0;
    // Two calls of the image slot follow but one request is expected, because the first call only
    // hides the board and keeps the stroke.
    QObject::connect(board, &WhiteBoard::SignalCaptureRequest, [&] { ++requests; });
    board->SlotBackgroundImage();
    EXPECT_FALSE(board->isVisible());
    EXPECT_EQ(board->Builder()->Shapes()->size(), 1);
    board->SlotBackgroundImage();
    EXPECT_TRUE(board->Builder()->Shapes()->isEmpty());
    EXPECT_EQ(requests, 1);
    // No capture within the wait: the white board.
    board->SlotCaptureTimeout();
    EXPECT_EQ(board->BackgroundKind(), WhiteBoard::BackgroundPlain);
    EXPECT_TRUE(board->isVisible());
}

} // namespace

// Each of the tool window's picture-only buttons reads as its tool tip: none had a name.
TEST_F(ToolbarTest, EveryControlHasANameOfItsOwn)
{
    FakeHost host(Ini());
    AnnotationToolbar toolbar(&host, nullptr);
    int named = 0;
    for (QToolButton* button : toolbar.findChildren<QToolButton*>()) {
        // Only buttons with a tool tip and no text of their own are compared; others are left to
        // the general check at the end.
        if (button->text().isEmpty() && !button->toolTip().isEmpty()) {
            EXPECT_EQ(telarix::test::SpokenName(button), button->toolTip()) << qPrintable(button->objectName());
            ++named;
        }
    }
    // Without a lower bound the loop would also pass if it matched no button at all.
    EXPECT_GE(named, 14);
    EXPECT_TRUE(telarix::test::EveryControlNamed(&toolbar));
}
