// What the whiteboard window shows must be whole and reachable: the reset dialog's options in
// full, the text formatting bar on the screen wherever the editor opens, the colour swatches
// filled with their colours, and the palette's Shift labels gone once the keys are up, even
// when a dialog the keys opened took the release.

#include "wbwindowenv.h"

#include "whiteboard/tools/colorpicker.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/tools/resetdialog.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "whiteboard/tools/textedit.h"
#include "whiteboard/tools/textminitoolbar.h"
#include "whiteboard/window/wbwindowform.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsView>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// The colours a swatch shows inside its frame.
QSet<QRgb> insideColours(QWidget *swatch)
{
    const QImage image = swatch->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

} // namespace

TEST(WbWindowFit, TheResetDialogShowsEveryOptionWhole)
{
    ResetDialog dialog(nullptr, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
    for (QCheckBox *box : {dialog.resetColor(), dialog.resetHighlighter(), dialog.resetTools(),
                           dialog.resetAllLocations(), dialog.resetAll()}) {
        SCOPED_TRACE(box->text().toStdString());
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_GE(box->height(), box->sizeHint().height());
        const QRect inDialog(box->mapTo(&dialog, QPoint(0, 0)), box->size());
        EXPECT_TRUE(dialog.rect().contains(inDialog));
    }
}

TEST(WbWindowFit, TheTextFormattingBarStaysOnTheScreen)
{
    TextEdit editor(nullptr, QString());
    const QRect area = editor.screen()->availableGeometry();
    editor.resize(200, 120);
    const struct
    {
        const char *where;
        QPoint at;
    } cases[] = {
        {"left edge", area.topLeft() + QPoint(10, 40)},
        {"middle", area.center() - QPoint(100, 60)},
        {"bottom right", area.bottomRight() - QPoint(150, 50)},
        {"top", QPoint(area.center().x(), area.top() - 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        editor.move(c.at);
        editor.setContent(QStringLiteral("text"), false, QFont(), Qt::AlignLeft);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, 30000));
        QWidget *bar = editor.toolbar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(area.contains(bar->frameGeometry())) << bar->frameGeometry().x() << "," << bar->frameGeometry().y();
        // Beside the editor, not over it, when there is room on either side.
        if (bar->width() + editor.width() <= area.width())
            EXPECT_FALSE(bar->frameGeometry().intersects(editor.frameGeometry()));
        editor.reject();
    }
    // Moving the open editor to the edge takes the bar along, still on the screen.
    editor.move(area.center());
    editor.setContent(QStringLiteral("text"), false, QFont(), Qt::AlignLeft);
    editor.move(area.left(), area.center().y());
    EXPECT_TRUE(area.contains(editor.toolbar()->frameGeometry()));
    EXPECT_FALSE(editor.toolbar()->frameGeometry().intersects(editor.frameGeometry()));
    editor.reject();
}

TEST(WbWindowFit, TheColourSwatchesAreFilledWithTheirColours)
{
    wbtest::WindowEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    ColorPicker *palette = window.colorPicker();
    ASSERT_TRUE(palette);
    // At start: black on white.
    EXPECT_EQ(insideColours(palette->primarySwatch()), QSet<QRgb>{qRgb(0, 0, 0)});
    EXPECT_EQ(insideColours(palette->secondarySwatch()), QSet<QRgb>{qRgb(255, 255, 255)});
    palette->setPrimaryColor(QColor(200, 30, 40));
    palette->setSecondaryColor(QColor(10, 120, 250), false);
    EXPECT_EQ(insideColours(palette->primarySwatch()), QSet<QRgb>{qRgb(200, 30, 40)});
    EXPECT_EQ(insideColours(palette->secondarySwatch()), QSet<QRgb>{qRgb(10, 120, 250)});
    // No fill: the checkerboard, not one flat colour.
    palette->pickPrimaryByShortcut(0, 0);
    ASSERT_TRUE(palette->secondaryShowsNoFill());
    EXPECT_GE(insideColours(palette->secondarySwatch()).size(), 2);
}

TEST(WbWindowFit, ShiftLabelsGoWhenTheKeysAreReleasedInTheCanvasDialog)
{
    wbtest::WindowEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    ColorPicker *palette = window.colorPicker();
    ASSERT_TRUE(palette && window.currentScene());
    QGraphicsView *view = window.currentScene()->views().value(0);
    ASSERT_TRUE(view);
    view->setFocus();

    // Ctrl+Shift held over the slide: the bottom row carries the digits.
    QTest::keyPress(view, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(palette->cellAt(1, 4)->text(), QStringLiteral("5"));
    ASSERT_EQ(palette->cellAt(0, 4)->text(), QString());

    // Ctrl+Shift+R opens the canvas dialog; the keys come up while it is open.
    bool seen = false;
    QTimer::singleShot(0, &window, [&seen] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        seen = true;
        // The Shift key's release, then Control's with no modifier left.
        QTest::keyRelease(dialog, Qt::Key_Shift, Qt::ControlModifier);
        QMetaObject::invokeMethod(dialog, "reject");
    });
    window.form()->actionSet_Canvas_Size->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(palette->cellAt(0, 4)->text(), QStringLiteral("5"));
    EXPECT_EQ(palette->cellAt(1, 4)->text(), QString());
    EXPECT_EQ(palette->moreColorsCell()->text(), QStringLiteral("..."));
}
