/*
 * Resizes a slide with a live preview and settles the result when the dialog closes. The
 * percentage, preset and fit choices all write into the width and height boxes, whose change
 * signals lead through sizeChanged() to preview(), so those two boxes hold the size in force. The
 * preview alters the scene directly without an undo step; accept() therefore records the change
 * against the size remembered at opening, and reject() puts that size back. An adapter lets a
 * Workbook serve as the slide set when the choice is applied to all slides.
 */
#include "whiteboard/tools/resizecanvasdialog.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/stream/workbook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace ZB {

namespace {

// The entry at index 0 must stay the custom one: a size that is not listed gives indexOf() -1,
// which is raised to 0. The others must be spelled exactly as sizeText() writes them, or they are
// not found.
const QStringList kPresets = {QStringLiteral("Custom"), QStringLiteral("480x320"), QStringLiteral("640x480"),
                              QStringLiteral("800x600"), QStringLiteral("1024x768"), QStringLiteral("1280x1024")};

// Slides whose contents reach no farther keep their size when fitted.
constexpr double kMinFitWidth = 24;
// Both limits are inclusive and either one is enough: contents of 300 by 16 leave the slide alone,
// 300 by 17 do not.
constexpr double kMinFitHeight = 16;

// Supplies the dialog's parent while the base class is being constructed, before m_scene is set,
// which is why it takes the scene as an argument. Without a scene or a GraphicsView the dialog has
// no parent.
QWidget *firstViewOf(GraphicsScene *scene)
{
    return scene ? qobject_cast<GraphicsView *>(scene->firstView()) : nullptr;
}

// A workbook's slides as the dialog walks them.
class WorkbookSlides : public ISlideSet
{
public:
    // The workbook is borrowed and must outlive the adapter; accept() keeps the adapter only for
    // its own duration.
    explicit WorkbookSlides(Workbook *workbook) : m_workbook(workbook) {}
    void resizeAllSlides(const QRectF &oldRect, const QRectF &newRect) override
    {
        m_workbook->resizeAllSlides(oldRect, newRect);
    }
    QList<GraphicsScene *> slideScenes() const override
    {
        QList<GraphicsScene *> scenes;
        for (GraphicsView *view : m_workbook->slideViews())
            scenes << view->graphicsScene();
        return scenes;
    }
    GraphicsScene *currentSlideScene() const override { return m_workbook->currentScene(); }

private:
    Workbook *m_workbook;
};

bool sameRect(const QRectF &a, const QRectF &b)
{
    // qFuzzyCompare() is relative, so 0 against 0.0000000000001 would count as different. Adding 1
    // to both sides makes such a pair equal, which matters because slides normally start at 0.
    return qFuzzyCompare(a.x() + 1, b.x() + 1) && qFuzzyCompare(a.y() + 1, b.y() + 1)
        && qFuzzyCompare(a.width() + 1, b.width() + 1) && qFuzzyCompare(a.height() + 1, b.height() + 1);
}

} // namespace

// Gives for example "800x600". The preset lookup and the parsing in sizeComboBoxValueChanged()
// both rely on this form, so the separator cannot be changed here alone.
QString ResizeCanvasDialog::sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

ResizeCanvasDialog::ResizeCanvasDialog(GraphicsScene *scene, const QSize &currentSize)
    : QDialog(firstViewOf(scene)), m_scene(scene)
{
    const QRectF slide = scene ? scene->sceneRect() : QRectF();
    // Rounds to the nearest whole pixel, 799.6 to 800 and 800.4 to 800. These values stay fixed
    // while the dialog is open, as the base for percentages and as the size to go back to.
    m_initialWidth = int(std::floor(slide.width() + 0.5));
    m_initialHeight = int(std::floor(slide.height() + 0.5));

    setWindowTitle(tr("Resize Canvas"));
    setWindowIcon(QIcon(QStringLiteral(":/wb/Resources/zorbeth-new-logo.png")));
    resize(279, 338);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *outer = new QGroupBox(this);
    auto *outerLayout = new QVBoxLayout(outer);
    auto *resizeBox = new QGroupBox(tr("Resize"), outer);
    outerLayout->addWidget(resizeBox);
    auto *grid = new QGridLayout(resizeBox);
    m_fit = new QRadioButton(tr("Fit to Whiteboard Contents"), resizeBox);
    grid->addWidget(m_fit, 0, 0, 1, 3);
    m_byPercentage = new QRadioButton(tr("By Percentage:"), resizeBox);
    m_percentage = new QSpinBox(resizeBox);
    m_percentage->setRange(1, 400);
    m_percentage->setSingleStep(5);
    m_percentage->setValue(100);
    grid->addWidget(m_byPercentage, 1, 0);
    grid->addWidget(m_percentage, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), resizeBox), 1, 2);
    m_bySize = new QRadioButton(tr("By Size:"), resizeBox);
    m_presets = new QComboBox(resizeBox);
    m_presets->addItems(kPresets);
    // The first entry, a size of the user's own, is the one shown translated.
    m_presets->setItemText(0, tr("Custom"));
    grid->addWidget(m_bySize, 2, 0);
    grid->addWidget(m_presets, 2, 1);
    grid->addWidget(new QLabel(tr("pixels"), resizeBox), 2, 2);
    m_width = new QSpinBox(resizeBox);
    // setValue() clamps to these ranges, so they also bound computed sizes: 1 percent of 800x600
    // is 8x6, which becomes 16x8.
    m_width->setRange(16, 16000);
    m_width->setSingleStep(16);
    m_width->setValue(800);
    grid->addWidget(new QLabel(tr("Width:"), resizeBox), 3, 0);
    grid->addWidget(m_width, 3, 1);
    grid->addWidget(new QLabel(tr("pixels"), resizeBox), 3, 2);
    m_height = new QSpinBox(resizeBox);
    m_height->setRange(8, 8000);
    m_height->setSingleStep(8);
    m_height->setValue(600);
    grid->addWidget(new QLabel(tr("Height:"), resizeBox), 4, 0);
    grid->addWidget(m_height, 4, 1);
    grid->addWidget(new QLabel(tr("pixels"), resizeBox), 4, 2);
    m_applyToAll = new QCheckBox(tr("Apply to All Slides"), resizeBox);
    m_makeDefault = new QPushButton(tr("Make Default"), resizeBox);
    QFont font = m_makeDefault->font();
    font.setPointSize(12);
    m_makeDefault->setFont(font);
    // Push buttons in a dialog are auto-default; turning this off keeps the Enter key from storing
    // a default by accident.
    m_makeDefault->setAutoDefault(false);
    grid->addWidget(m_applyToAll, 5, 0, 1, 2);
    grid->addWidget(m_makeDefault, 5, 2);
    auto *summary = new QGroupBox(tr("Summary"), outer);
    outerLayout->addWidget(summary);
    auto *summaryGrid = new QGridLayout(summary);
    const QString placeholder = QStringLiteral("800x600");
    m_originalValue = new QLabel(placeholder, summary);
    m_newValue = new QLabel(placeholder, summary);
    m_defaultValue = new QLabel(placeholder, summary);
    summaryGrid->addWidget(new QLabel(tr("Original Size:"), summary), 0, 0);
    summaryGrid->addWidget(m_originalValue, 0, 1);
    summaryGrid->addWidget(new QLabel(tr("New Size:"), summary), 1, 0);
    summaryGrid->addWidget(m_newValue, 1, 1);
    summaryGrid->addWidget(new QLabel(tr("Default Size:"), summary), 2, 0);
    summaryGrid->addWidget(m_defaultValue, 2, 1);
    layout->addWidget(outer);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ResizeCanvasDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ResizeCanvasDialog::reject);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    m_group->addButton(m_fit, 0);
    m_group->addButton(m_byPercentage, 1);
    m_group->addButton(m_bySize, 2);

    m_bySize->setChecked(true);
    m_width->setValue(m_initialWidth);
    m_height->setValue(m_initialHeight);
    m_originalValue->setText(sizeText(QSize(m_initialWidth, m_initialHeight)));
    m_newValue->setText(sizeText(QSize(m_initialWidth, m_initialHeight)));
    m_presets->setCurrentIndex(std::max(0, int(kPresets.indexOf(sizeText(currentSize)))));

    // Connected only after the starting values are in place. Earlier, setting the width would
    // already have previewed it together with the placeholder height of 600 on the slide.
    connect(m_presets, &QComboBox::currentIndexChanged, this, &ResizeCanvasDialog::sizeComboBoxValueChanged);
    connect(m_width, &QSpinBox::valueChanged, this, &ResizeCanvasDialog::spinboxWidthChanged);
    connect(m_height, &QSpinBox::valueChanged, this, &ResizeCanvasDialog::spinboxHeightChanged);
    connect(m_percentage, &QSpinBox::valueChanged, this, &ResizeCanvasDialog::spinboxPercentageChanged);
    // Only a press by the user emits idPressed, so the setChecked() calls in the slots do not come
    // back through currentRadioButtonChanged().
    connect(m_group, &QButtonGroup::idPressed, this, &ResizeCanvasDialog::currentRadioButtonChanged);
    connect(m_makeDefault, &QPushButton::clicked, this, &ResizeCanvasDialog::setCurrentValuesAsDefault);

    // Matches the "By Size" choice made above, since setChecked() does not run
    // updateWidgetStates().
    m_percentage->setEnabled(false);
    m_presets->setEnabled(true);
    m_width->setEnabled(true);
    m_height->setEnabled(true);
    m_defaultValue->setText(sizeText(scene ? scene->defaultCanvasSize() : QSize()));
}

ResizeCanvasDialog::~ResizeCanvasDialog() = default;

QString ResizeCanvasDialog::newSizeText() const
{
    return m_newValue->text();
}

QString ResizeCanvasDialog::defaultSizeText() const
{
    return m_defaultValue->text();
}

// Applies the boxes' size to the scene first, then to its first view, and sets the background
// image again from its unchanged key once the new rectangle is in place.
void ResizeCanvasDialog::preview()
{
    if (!m_scene)
        return;
    const QRectF r(0, 0, m_width->value(), m_height->value());
    m_scene->setSlideRect(r);
    if (auto *view = m_scene->firstView())
        view->setSceneRect(r);
    m_scene->setBackgroundImage(m_scene->backgroundImageKey());
}

void ResizeCanvasDialog::sizeChanged(int width, int height)
{
    const QString text = sizeText(QSize(width, height));
    m_newValue->setText(text);
    // Changing the index emits a signal. Without this flag, sizeComboBoxValueChanged() would
    // switch a percentage or fit choice to "By Size", and an unlisted size would pull the focus to
    // the width box while the height is being typed.
    m_updatingSizeBox = true;
    m_presets->setCurrentIndex(std::max(0, int(kPresets.indexOf(text))));
    m_updatingSizeBox = false;
    preview();
}

void ResizeCanvasDialog::spinboxWidthChanged(int width)
{
    sizeChanged(width, m_height->value());
}

void ResizeCanvasDialog::spinboxHeightChanged(int height)
{
    sizeChanged(m_width->value(), height);
}

void ResizeCanvasDialog::sizeComboBoxValueChanged(int index)
{
    if (m_updatingSizeBox)
        return;
    m_bySize->setChecked(true);
    // The text must be read before the boxes are set. Going from 800x600 to "1024x768", the new
    // width first gives 1024x600, which moves the list to "Custom"; the height still comes from
    // this copy, and the list then returns to 1024x768.
    const QString text = m_presets->itemText(index);
    // The custom entry holds no numbers to parse, so the current size stays and the user is led to
    // the width box.
    if (index == 0) {
        m_width->setFocus();
        m_width->selectAll();
        return;
    }
    // For "1024x768" the separator is at 4, giving 1024 on its left and 768 from position 5.
    const int x = int(text.indexOf(QLatin1Char('x')));
    m_width->setValue(text.left(x).toInt());
    m_height->setValue(text.mid(x + 1).toInt());
}

void ResizeCanvasDialog::spinboxPercentageChanged(int percentage)
{
    m_byPercentage->setChecked(true);
    // Counts from the size at opening, not the current one, so steps do not add up and 100
    // restores the start. Integer division drops the fraction: 33 percent of 1025 gives 338. Each
    // box that changes previews by itself, so halving 800x600 passes through 400x600.
    m_width->setValue(percentage * m_initialWidth / 100);
    m_height->setValue(percentage * m_initialHeight / 100);
}

bool ResizeCanvasDialog::hasShapes(GraphicsScene *scene)
{
    const QList<QGraphicsItem *> all = scene->items();
    // Stops at the first graphics item the scene can map to a shape; an empty scene gives false.
    return std::any_of(all.cbegin(), all.cend(), [scene](QGraphicsItem *g) { return scene->toItem(g) != nullptr; });
}

QRectF ResizeCanvasDialog::fittedRect(GraphicsScene *scene)
{
    // Shapes decide, not a count of graphics items (handles and labels are items too).
    if (!hasShapes(scene))
        return QRectF(QPointF(0, 0), QSizeF(scene->defaultCanvasSize()));
    return scene->contentsRect();
}

void ResizeCanvasDialog::currentRadioButtonChanged(int id)
{
    // Works from the pressed id, because a button is not yet checked when it is pressed. Choosing
    // "By Size" leaves the numbers as they are.
    QAbstractButton *button = m_group->button(id);
    if (button == m_byPercentage) {
        m_width->setValue(m_initialWidth * m_percentage->value() / 100);
        m_height->setValue(m_initialHeight * m_percentage->value() / 100);
    } else if (button == m_fit && m_scene) {
        const QRectF fit = fittedRect(m_scene);
        m_width->setValue(int(std::floor(fit.width() + 0.5)));
        m_height->setValue(int(std::floor(fit.height() + 0.5)));
    }
    updateWidgetStates(id);
}

void ResizeCanvasDialog::updateWidgetStates(int id)
{
    QAbstractButton *button = m_group->button(id);
    // An id outside the group yields a null button and changes nothing. For the fit choice all
    // four inputs end up disabled, as the contents decide the size.
    if (button != m_byPercentage && button != m_fit && button != m_bySize)
        return;
    m_percentage->setEnabled(button == m_byPercentage);
    const bool bySize = button == m_bySize;
    m_presets->setEnabled(bySize);
    m_width->setEnabled(bySize);
    m_height->setEnabled(bySize);
}

void ResizeCanvasDialog::setCurrentValuesAsDefault()
{
    // Takes whatever size the boxes show, however it was reached; the slide itself is not touched.
    const QSize size(m_width->value(), m_height->value());
    if (m_scene)
        m_scene->setDefaultCanvasSize(size);
    const QString text = sizeText(size);
    QToolTip::showText(mapToGlobal(m_makeDefault->pos() + QPoint(0, 15)), tr("Default canvas size set to ") + text);
    m_defaultValue->setText(text);
}

void ResizeCanvasDialog::accept()
{
    if (!m_scene) {
        done(Accepted);
        return;
    }
    // Built from the remembered size because the preview has already changed the scene's
    // rectangle; reading it now would make the undo step lead back to the previewed size.
    const QRectF oldRect(0, 0, m_initialWidth, m_initialHeight);
    const QRectF newRect(0, 0, m_width->value(), m_height->value());
    m_scene->setSlideRect(newRect);
    // A workbook that is itself an ISlideSet is used directly, and a plain Workbook is wrapped.
    // With neither, slides stays null and only this slide is resized, even if "Apply to All
    // Slides" is ticked.
    auto *slides = dynamic_cast<ISlideSet *>(m_scene->workbook());
    // Declared outside the if block so that the adapter lives as long as slides points to it.
    std::unique_ptr<WorkbookSlides> workbookSlides;
    if (auto *workbook = dynamic_cast<Workbook *>(m_scene->workbook()); workbook && !slides) {
        workbookSlides = std::make_unique<WorkbookSlides>(workbook);
        slides = workbookSlides.get();
    }
    if (!m_applyToAll->isChecked() || !slides) {
        UndoStack *stack = m_scene->undoStack();
        stack->push(new SetBackgroundRectCommand(m_scene, oldRect, newRect, true, stack->count()));
        m_scene->setBackgroundImage(m_scene->backgroundImageKey());
    } else if (!m_fit->isChecked()) {
        slides->resizeAllSlides(oldRect, newRect);
    } else {
        GraphicsScene *current = slides->currentSlideScene();
        for (GraphicsScene *slide : slides->slideScenes()) {
            if (!slide)
                continue;
            // Each slide is fitted to its own contents, so the width and height boxes play no part
            // here.
            const QRectF target = fittedRect(slide);
            // Only the current slide was previewed, so its earlier size has to come from oldRect;
            // the others still hold theirs.
            const QRectF before = slide == current ? oldRect : slide->sceneRect();
            // Skipping a slide that already fits avoids an undo step that changes nothing.
            if (sameRect(before, target) || target.width() <= kMinFitWidth || target.height() <= kMinFitHeight)
                continue;
            // The command goes on the slide's own stack, so each slide is undone separately.
            UndoStack *stack = slide->undoStack();
            stack->push(new SetBackgroundRectCommand(slide, before, target, true, stack->count()));
            slide->setBackgroundImage(slide->backgroundImageKey());
        }
    }
    done(Accepted);
}

// QDialog also comes here for Escape and the window's close button, so every way of cancelling
// removes the preview. No command was pushed, so there is nothing to undo.
void ResizeCanvasDialog::reject()
{
    const QRectF oldRect(0, 0, m_initialWidth, m_initialHeight);
    if (m_scene) {
        m_scene->setSlideRect(oldRect);
        if (auto *view = m_scene->firstView())
            view->setSceneRect(oldRect);
        m_scene->setBackgroundImage(m_scene->backgroundImageKey());
    }
    done(Rejected);
}

} // namespace ZB
