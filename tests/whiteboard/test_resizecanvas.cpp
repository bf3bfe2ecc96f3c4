// The canvas size dialog: the size it offers, the live preview on the slide and its view, and
// the commands OK leaves for one slide or for all of a workbook's slides.

#include "wbfakes.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/tools/resizecanvasdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Drives ResizeCanvasDialog through its widgets, on a slide with a view but with a fake window and
// workbook. A rig wires these together and open() builds a dialog from the slide's current
// rectangle. A test then sets values or clicks, accepts or rejects, and reads the outcome from the
// slide, its view, its undo stack or the recorded workbook call. SlideSet just notes a request to
// resize all slides and leaves them as they are, so a test sees what was asked for, not its
// effect.
struct SlideSet : wbtest::FakeWorkbook, ISlideSet
{
    void resizeAllSlides(const QRectF &oldRect, const QRectF &newRect) override
    {
        resized << qMakePair(oldRect, newRect);
    }
    QList<GraphicsScene *> slideScenes() const override { return slides; }
    GraphicsScene *currentSlideScene() const override { return current; }
    QList<QPair<QRectF, QRectF>> resized;
    QList<GraphicsScene *> slides;
    GraphicsScene *current = nullptr;
};

struct CanvasRig
{
    explicit CanvasRig(const QSizeF &size)
        : slide(&window, &set, QRectF(QPointF(0, 0), size))
    {
        // The default canvas size: the dialog reports it as 640x480 and falls back to it when it
        // fits a slide without shapes.
        window.canvas = QSize(640, 480);
        view = std::make_unique<GraphicsView>(&window, &set, &slide, QStringLiteral("Slide"));
        set.slides = {&slide};
        set.current = &slide;
    }
    std::unique_ptr<ResizeCanvasDialog> open()
    {
        // The dialog takes whole pixels, so a fractional slide rectangle is rounded to the
        // nearest.
        const QRectF r = slide.sceneRect();
        return std::make_unique<ResizeCanvasDialog>(&slide, QSize(qRound(r.width()), qRound(r.height())));
    }
    void addEllipse(const QRectF &r)
    {
        // push() runs the command at once, so the ellipse is on the slide when this returns, and
        // the undo count the tests compare has gone up by one.
        slide.undoStack()->push(new AddShapeCommand(&slide, new Ellipse(-1, Item::StyleOutline, &slide, r), false, 0));
    }
    // Members are built in this order and destroyed in reverse: the window and the set exist
    // before the slide that takes their addresses, and the view goes before the slide it shows.
    wbtest::FakeWindow window;
    SlideSet set;
    wbtest::Slide slide;
    std::unique_ptr<GraphicsView> view;
};

TEST(CanvasDialog, OffersTheSlideSizeAndPresets)
{
    CanvasRig rig(QSizeF(800, 600));
    auto dialog = rig.open();
    EXPECT_EQ(dialog->presetBox()->currentText(), QStringLiteral("800x600"));
    EXPECT_TRUE(dialog->sizeButton()->isChecked());
    EXPECT_FALSE(dialog->percentageBox()->isEnabled());
    EXPECT_EQ(dialog->defaultSizeText(), QStringLiteral("640x480"));

    // No preset is 1000 by 700, so the box shows Custom.
    CanvasRig odd(QSizeF(1000, 700));
    EXPECT_EQ(odd.open()->presetBox()->currentText(), QStringLiteral("Custom"));

    // The size is 800 by 768 after this step; the 1024x768 preset matches once the width has
    // followed.
    dialog->heightBox()->setValue(768);
    dialog->widthBox()->setValue(1024);
    EXPECT_EQ(dialog->presetBox()->currentText(), QStringLiteral("1024x768"));
    EXPECT_EQ(rig.slide.sceneRect(), QRectF(0, 0, 1024, 768)); // previewed
    EXPECT_EQ(rig.view->sceneRect(), QRectF(0, 0, 1024, 768));
    // The link also works the other way: picking a preset fills both boxes.
    dialog->presetBox()->setCurrentText(QStringLiteral("480x320"));
    EXPECT_EQ(dialog->widthBox()->value(), 480);
    EXPECT_EQ(dialog->heightBox()->value(), 320);
    EXPECT_EQ(dialog->newSizeText(), QStringLiteral("480x320"));
}

TEST(CanvasDialog, PercentagesTruncateAndClamp)
{
    // 1 % of 800 by 600 is 8 by 6, raised to the least size of 16 by 8. 33 % of 1000 by 750 is 330
    // by 247.5, and the half is cut off, not rounded up to 248.
    const struct
    {
        QSizeF slide;
        int percent;
        QSize expected;
    } rows[] = {{{800, 600}, 1, {16, 8}}, {{800, 600}, 400, {3200, 2400}}, {{1000, 750}, 33, {330, 247}}};
    for (const auto &row : rows) {
        CanvasRig rig(row.slide);
        auto dialog = rig.open();
        dialog->percentageBox()->setValue(row.percent);
        EXPECT_TRUE(dialog->percentageButton()->isChecked());
        EXPECT_EQ(QSize(dialog->widthBox()->value(), dialog->heightBox()->value()), row.expected) << row.percent;
    }
}

TEST(CanvasDialog, FitCancelAndOk)
{
    CanvasRig rig(QSizeF(800, 600));
    auto dialog = rig.open();
    // The click lands near the left edge because a radio button reacts just on its indicator and
    // label, which the centre of a wide one can miss.
    QTest::mouseClick(dialog->fitButton(), Qt::LeftButton, {}, QPoint(5, dialog->fitButton()->height() / 2));
    EXPECT_EQ(dialog->newSizeText(), QStringLiteral("640x480")); // no shapes: the default size
    EXPECT_FALSE(dialog->widthBox()->isEnabled());
    // The fitted size runs from the slide's origin to the far corner of the shapes: 100 + 300.4 =
    // 400.4 and 50 + 199.6 = 249.6, rounded to 400 by 250.
    rig.addEllipse(QRectF(100, 50, 300.4, 199.6));
    QTest::mouseClick(dialog->fitButton(), Qt::LeftButton, {}, QPoint(5, dialog->fitButton()->height() / 2));
    EXPECT_EQ(dialog->newSizeText(), QStringLiteral("400x250"));
    QTest::mouseClick(dialog->makeDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(rig.window.canvas, QSize(400, 250));
    dialog->reject();
    EXPECT_EQ(rig.slide.sceneRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(rig.view->sceneRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(rig.window.canvas, QSize(400, 250)); // the default survives Cancel
    // The one command is the ellipse's: previews and Cancel put nothing on the undo stack.
    EXPECT_EQ(rig.slide.undoStack()->count(), 1);

    auto again = rig.open();
    again->accept(); // unchanged, still one command
    ASSERT_EQ(rig.slide.undoStack()->count(), 2);
    EXPECT_EQ(rig.slide.undoStack()->command(1)->id(), int(CmdSetBackgroundRect));
}

TEST(CanvasDialog, ApplyToAllSlides)
{
    CanvasRig rig(QSizeF(800, 600));
    wbtest::Slide fitted(&rig.window, &rig.set, QRectF(0, 0, 400, 250));
    fitted.undoStack()->push(
        new AddShapeCommand(&fitted, new Ellipse(-1, Item::StyleOutline, &fitted, QRectF(0, 0, 400, 250)), false, 0));
    wbtest::Slide tiny(&rig.window, &rig.set, QRectF(0, 0, 500, 500));
    tiny.undoStack()->push(
        new AddShapeCommand(&tiny, new Ellipse(-1, Item::StyleOutline, &tiny, QRectF(0, 0, 10, 10)), false, 0));
    rig.set.slides = {&rig.slide, &fitted, &tiny};
    rig.addEllipse(QRectF(0, 0, 300, 200));

    auto sized = rig.open();
    sized->widthBox()->setValue(1024);
    sized->applyToAll()->setChecked(true);
    sized->accept();
    ASSERT_EQ(rig.set.resized.size(), 1);
    // The old rectangle is the one the dialog opened with, not a size previewed since.
    EXPECT_EQ(rig.set.resized[0].first, QRectF(0, 0, 800, 600));
    EXPECT_EQ(rig.set.resized[0].second, QRectF(0, 0, 1024, 600));

    // open() reads the scene rectangle, so the slide must be back at 800 by 600 for the second
    // dialog to start from there.
    rig.slide.setSlideRect(QRectF(0, 0, 800, 600));
    auto fit = rig.open();
    QTest::mouseClick(fit->fitButton(), Qt::LeftButton, {}, QPoint(5, fit->fitButton()->height() / 2));
    fit->applyToAll()->setChecked(true);
    // Counted after the first dialog and the reset, so that the difference below belongs to the
    // fit alone.
    const int before = rig.slide.undoStack()->count();
    fit->accept();
    EXPECT_EQ(rig.slide.undoStack()->count(), before + 1);
    // With fit chosen, each slide is measured by its own contents; the single command here is the
    // ellipse pushed above.
    EXPECT_EQ(fitted.undoStack()->count(), 1); // already its fitted size
    EXPECT_EQ(tiny.undoStack()->count(), 1);   // contents of 24 by 16 or less
    EXPECT_EQ(rig.slide.sceneRect(), QRectF(0, 0, 300, 200));
}

} // namespace
