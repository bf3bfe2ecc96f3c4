/*
 * Draws a full-screen annotation board from one image, m_image, which holds the background and the
 * finished shapes and is copied to the window on each paint. A changed background or a deletion
 * sets a state that makes the next paint rebuild the image from the background and the shape list,
 * which builder, editor and board share. Screen pictures arrive asynchronously: ShowBoard(true)
 * hides the board and emits a request, and SlotCaptureConfirm, SlotCaptureFailed or the timeout
 * brings it back. Reset empties the drawing and returns to the free-hand tool; the builder and the
 * editor must exist before it can do so.
 */
#include "annotation/whiteboard.h"

#include "annotation/annotationhost.h"
#include "annotation/annotationtoolbar.h"
#include "annotation/textinput.h"
#include "foundation/log.h"
#include "foundation/utils.h"
#include "platform/screengeometry.h"
#include "platform/x11layoutwatcher.h"

#include <QColorDialog>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include <chrono>

namespace {

constexpr int kCaptureWaitMs = 10000;  // after this the board falls back to white
constexpr int kClearGuardMs = 1500;    // a second Clear All within this only shows the board
constexpr int kImageMargin = 128;      // the drawing image grows beyond the window by this

QCursor ToolCursor(const QString& resource)
{
    // The hot spot (0, 0) is the picture's top left corner: that pixel marks where a press lands,
    // whatever the image shows.
    return QCursor(QPixmap(resource), 0, 0);
}

} // namespace

WhiteBoard::WhiteBoard(IAnnotationHost* host, AnnotationToolbar* toolbar)
    : QWidget(nullptr), m_host(host), m_toolbar(toolbar),
      m_clock([] {
          // A steady clock does not follow changes of the system time, so the interval
          // SlotClearAll measures cannot turn negative or jump.
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      })
{
    connect(&m_captureTimer, &QTimer::timeout, this, &WhiteBoard::SlotCaptureTimeout);
    // The guard also runs from construction: a Clear All in the first 1500 ms shows the board
    // instead of resetting it.
    m_clearStarted = m_clock();
    // Mouse drags still reach the overlay; it only never becomes the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    if (m_toolbar) {
        // The toolbar gets the address of m_image, not a copy. ResizeImage therefore assigns into
        // the same object, and the destructor takes the address back.
        m_toolbar->SetImage(&m_image);
        m_toolbar->GetPen(m_pen);
    }
    // Escape closes the overlay from whichever window of the program has the keyboard (the
    // overlay itself never takes it): the shortcut lives only while the overlay is shown, and a
    // modal dialog of the program still gets its own Escape.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::ApplicationShortcut);
    connect(escape, &QShortcut::activated, this, &WhiteBoard::SignalEscape);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenRemoved, this, &WhiteBoard::SlotMonitorsChanged);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &WhiteBoard::SlotMonitorsChanged);
    }
    // The order matters: CreateTextInput connects to m_builder, and Reset uses the editor as soon
    // as a builder exists.
    m_editor = new ShapeEditor(host, toolbar, this);
    m_builder = new ShapeMaker(host, toolbar, this);
    CreateTextInput();
    Reset();
}

WhiteBoard::~WhiteBoard()
{
    // Must come first: with reset set it ends an open text edit, clears the shapes and passes the
    // list to the editor, so all three helpers still have to be alive.
    HideBoard(true);
    delete m_textInput;
    m_textInput = nullptr;
    delete m_builder;
    m_builder = nullptr;
    delete m_editor;
    m_editor = nullptr;
    if (m_toolbar)
        m_toolbar->SetImage(nullptr);
}

void WhiteBoard::SetClearClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    // The old start was read from the previous clock, and a difference between two clocks would
    // mean nothing.
    m_clearStarted = m_clock();
}

void WhiteBoard::CreateTextInput()
{
    if (m_textInput)
        return;
    m_textInput = new TextInput(m_host, m_toolbar, nullptr);
    // Queued, so the builder handles the text from the event loop, after the text input's own code
    // that emitted the signal has returned.
    connect(m_textInput, &TextInput::signalTextReady, m_builder, &ShapeMaker::SlotSetText, Qt::QueuedConnection);
    connect(m_textInput, &TextInput::signalTextDelete, m_builder, &ShapeMaker::SlotDeleteText, Qt::QueuedConnection);
}

void WhiteBoard::ShowFullScreen()
{
    // Over the primary monitor, whose picture the screen grab takes, through the Qt screen that
    // shows it. Without a window manager (a bare X server) full-screen state is never honoured:
    // the geometry is set to the monitor's explicitly.
    const platform::SharedMonitor monitor = platform::PrimaryMonitor();
    // SlotMonitorsChanged compares against this rectangle to tell whether the primary monitor is
    // still the one covered.
    m_shownMonitor = monitor.device;
    if (!m_layout) {
        m_layout = std::make_unique<platform::X11LayoutWatcher>();
        connect(m_layout.get(), &platform::X11LayoutWatcher::SignalLayoutChanged, this, &WhiteBoard::SlotMonitorsChanged);
    }
    const QRect covering = platform::CoveringRect(monitor);
    if (monitor.screen)
        setScreen(monitor.screen);
    setGeometry(covering);
    // The grab's picture holds the monitor's device pixels: drawn one for one, not magnified by
    // the desktop's scale.
    if (m_backgroundKind == BackgroundScreen && !m_snapshot.isNull()
        && !qFuzzyCompare(m_snapshot.devicePixelRatio(), monitor.dpr)) {
        // A picture 3840 pixels wide at a ratio of 2 is drawn 1920 logical pixels wide and fills
        // the monitor; left at 1 it would spread over 3840 logical pixels, half of them outside.
        m_snapshot.setDevicePixelRatio(monitor.dpr);
        m_backgroundDirty = true;
    }
    showFullScreen();
    if (geometry() != covering)
        setGeometry(covering);
    raise();
    // The overlay never takes the focus: a focused full-screen window is stacked by a window
    // manager above every other one, the tool window included. The tool window is raised
    // again since nothing else keeps it above the overlay just mapped.
    if (m_toolbar)
        m_toolbar->RaiseAboveBoard();
}

// The waiting branch returns before anything is shown. The capture's answer calls this method
// again with false, and that second call maps the window and emits SignalWhiteBoardVisible(true).
void WhiteBoard::ShowBoard(bool waitForCapture)
{
    if (waitForCapture) {
        // Undone by SlotCaptureConfirm or SlotCaptureFailed; the timeout goes through the latter.
        ShowBusyCursor(true);
        if (isVisible())
            hide();
        if (m_textInput && m_textInput->isVisible())
            m_textInput->SlotDoneTextEdit();
        m_captureTimer.setSingleShot(true);
        // Started before the request is emitted: a receiver connected directly may answer inside
        // the emit, and its answer must find the timer running to stop it. Started afterwards, the
        // timer would later replace a good picture with the blank board.
        m_captureTimer.start(kCaptureWaitMs);
        Q_EMIT SignalCaptureRequest();
        return;
    }
    ShowFullScreen();
    ShareAnnotationWindow(m_host, this);
    Q_EMIT SignalWhiteBoardVisible(true);
}

void WhiteBoard::SlotMonitorsChanged()
{
    if (!isVisible() || m_monitorsChangeQueued)
        return;
    // After Qt has moved its windows off a removed screen and every signal of the change is in.
    m_monitorsChangeQueued = true;
    // One change can raise several signals; the flag folds them into a single pass. With this as
    // context, the call is dropped if the board is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a change that arrives while the board is being moved queues
        // a pass of its own.
        m_monitorsChangeQueued = false;
        if (!isVisible() || platform::PrimaryMonitor().device == m_shownMonitor)
            return;
        if (m_backgroundKind == BackgroundScreen) {
            // The picture is of the monitor that was shared; the board now stands on another.
            LogMessage(QStringLiteral("Annotation: the monitors changed; a new picture of the primary monitor"),
                       LogMinimum);
            // The shapes stay, since Reset is not called: they are redrawn over the new picture.
            m_snapshot = QPixmap();
            m_backgroundDirty = true;
            ShowBoard(true);
            return;
        }
        ShowFullScreen();
    });
}

void WhiteBoard::HideBoard(bool reset)
{
    // Ends the watch for monitor changes; the next ShowFullScreen creates a new watcher.
    m_layout.reset();
    m_notice.clear();
    hide();
    if (m_textInput && m_textInput->isVisible())
        m_textInput->SlotDoneTextEdit();
    // Without reset the shapes and the background survive, so the board can come back as it was.
    // With it the kind becomes BackgroundNone, which makes the next SlotBackgroundPlain set the
    // background anew.
    if (reset) {
        Reset();
        m_backgroundKind = BackgroundNone;
    }
    Q_EMIT SignalWhiteBoardVisible(false);
}

void WhiteBoard::SlotCaptureConfirm(QPixmap rScreen)
{
    ShowBusyCursor(false);
    m_captureTimer.stop();
    m_notice.clear();
    m_snapshot = rScreen;
    // Set here as well as in SlotBackgroundImage, because the kind may have changed while the
    // picture was awaited.
    m_backgroundKind = BackgroundScreen;
    m_background = &m_snapshot;
    m_backgroundDirty = true;
    ShowBoard(false);
}

void WhiteBoard::SlotCaptureTimeout()
{
    SlotCaptureFailed(QStringLiteral("no picture came in %1 s").arg(kCaptureWaitMs / 1000));
}

void WhiteBoard::ClearNotice()
{
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    update();
}

void WhiteBoard::SlotCaptureFailed(const QString& reason, bool refused)
{
    ShowBusyCursor(false);
    m_captureTimer.stop();
    LogMessage(QStringLiteral("Annotation: no picture of the screen (%1); the blank board instead").arg(reason),
               LogMinimum);
    m_notice = refused ? tr("This desktop refused a picture of the screen: you are drawing on a blank board. Annotate "
                            "again and allow the picture when the desktop asks.")
                       : tr("No picture of the screen could be had on this desktop: you are drawing on a blank board.");
    m_backgroundKind = BackgroundPlain;
    // m_plain is a null pixmap, so RedrawShapes fills the image with white and draws no picture
    // over it.
    m_background = &m_plain;
    m_backgroundDirty = true;
    ShowBoard(false);
    // Needed when the board was already visible: showing it again need not cause a paint, and the
    // notice would not appear.
    update();
}

void WhiteBoard::SlotBackgroundImage()
{
    // Works as a toggle: a visible board is hidden with its drawing kept, while a hidden one
    // starts afresh with no shapes and a new capture.
    if (isVisible()) {
        HideBoard(false);
        return;
    }
    m_background = &m_snapshot;
    m_backgroundKind = BackgroundScreen;
    m_backgroundDirty = true;
    Reset();
    ShowBoard(true);
}

void WhiteBoard::SlotBackgroundPlain()
{
    // Coming from another background, the board turns white and keeps its shapes. If it is already
    // plain, the call just hides or shows it.
    if (m_backgroundKind != BackgroundPlain) {
        m_backgroundKind = BackgroundPlain;
        m_background = &m_plain;
        m_backgroundDirty = true;
        ShowBoard(false);
    } else if (isVisible()) {
        HideBoard(false);
    } else {
        ShowBoard(false);
    }
}

bool WhiteBoard::LoadBackground(const QString& file)
{
    if (file.isEmpty())
        return false;
    QString path = file;
    if (QDir::isRelativePath(path) && m_toolbar)
        path = m_toolbar->WorkingDirectory() + QDir::separator() + path;
    // Loaded into a local pixmap first, so a file that cannot be read leaves the current picture
    // and drawing untouched.
    QPixmap loaded;
    if (!loaded.load(path))
        return false;
    m_snapshot = loaded;
    Reset();
    m_backgroundKind = BackgroundFile;
    m_background = &m_snapshot;
    m_backgroundDirty = true;
    ShowBoard(false);
    return true;
}

void WhiteBoard::Reset()
{
    if (m_textInput) {
        // An open edit is finished before the frames are removed, so that its text is cleared
        // along with the others.
        if (m_textInput->isVisible())
            m_textInput->SlotDoneTextEdit();
        m_textInput->RemoveAllFrames();
    }
    m_image.fill(Qt::white);
    m_backgroundDirty = true;
    if (m_builder) {
        // Board and editor hold the builder's own list, not copies; a shape removed through one is
        // gone for all.
        m_shapes = m_builder->Shapes();
        // Clears the current shape before the records go.
        m_builder->ClearShapes();
        m_editor->SetShapes(m_shapes);
        m_builder->SetPen(m_pen);
    }
    SetMode(ShapeFreeHand);
    update();
}

void WhiteBoard::SetMode(int tool)
{
    // Set before UpdateCursor, which would otherwise show the selection arrow or, after a
    // deletion, leave the cursor alone.
    m_editState = EditDrawing;
    m_tool = tool;
    UpdateCursor();
    if (tool == ShapeText) {
        // With the text tool the builder stands still and the text frames can be moved; a drawing
        // tool fixes the frames and starts the builder, after its shape type is set.
        if (m_builder)
            m_builder->StopDrawing();
        if (m_textInput)
            m_textInput->SetFramesMovable();
    } else if (m_builder) {
        if (m_textInput)
            m_textInput->SetFramesFixed();
        m_builder->SetShapeType(tool);
        m_builder->StartDrawing();
    }
}

void WhiteBoard::SetEditMode()
{
    if (m_builder)
        m_builder->StopDrawing();
    // m_tool keeps the last drawing tool; it is the edit state that makes paintEvent draw the
    // editor's selection.
    m_editState = EditSelecting;
    UpdateCursor();
}

void WhiteBoard::UpdateCursor()
{
    // This state lasts until the next paint, where SetMode picks the tool and its cursor.
    if (m_editState == EditDeleted)
        return;
    if (m_editState == EditSelecting) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    QString resource = QStringLiteral(":/Images/Resources/brush1.png");
    switch (m_tool) {
    case ShapeEllipse:
    case ShapeStraightLine:
    case ShapeRectangle:
    case ShapeArrow:
        resource = QStringLiteral(":/Images/Resources/pen_blue.png");
        break;
    case ShapeText:
        resource = QStringLiteral(":/Images/Resources/textcursor.png");
        break;
    case ShapeHighLight:
        resource = QStringLiteral(":/Images/Resources/HighlighterPen.png");
        break;
    default:
        break;
    }
    setCursor(ToolCursor(resource));
}

void WhiteBoard::DrawText() { SetMode(ShapeText); }
void WhiteBoard::DrawFreeHand() { SetMode(ShapeFreeHand); }
void WhiteBoard::drawStraightLine() { SetMode(ShapeStraightLine); }
void WhiteBoard::DrawArrow() { SetMode(ShapeArrow); }
void WhiteBoard::drawEllipse() { SetMode(ShapeEllipse); }
void WhiteBoard::SlotDrawRectangle() { SetMode(ShapeRectangle); }
void WhiteBoard::drawOctagon() { SetMode(ShapeOctagon); }
void WhiteBoard::drawHighLight() { SetMode(ShapeHighLight); }

void WhiteBoard::mousePressEvent(QMouseEvent* event)
{
    // A press opens an editor at that point unless one is already open.
    if (m_tool == ShapeText && m_textInput && !m_textInput->isVisible())
        m_textInput->showTextEditor(event->position().toPoint());
}

void WhiteBoard::paintEvent(QPaintEvent*)
{
    if (m_backgroundDirty) {
        // A rebuild for a new background also covers a pending deletion, so the image is redrawn
        // once, not twice.
        m_backgroundDirty = false;
        RedrawShapes();
    } else if (m_editState == EditDeleted) {
        RedrawShapes();
    }
    QPainter painter(this);
    // Finished strokes are already in the image, so an ordinary paint is a plain copy and does not
    // walk the shape list.
    painter.drawImage(0, 0, m_image);
    if (!m_notice.isEmpty()) {
        // Over the board, never into the drawing image: a saved annotation does not hold it.
        const QRect line(0, 0, width(), fontMetrics().height() * 2);
        painter.fillRect(line, QColor(255, 244, 200));
        painter.setPen(Qt::black);
        painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, m_notice);
    }
    // The editor paints on the window, not into m_image, so selection marks do not become part of
    // the drawing. After a deletion, the state returns to drawing with the free-hand tool once the
    // image has been rebuilt.
    if (m_editState == EditSelecting)
        m_editor->Paint(&painter);
    else if (m_editState == EditDeleted)
        SetMode(ShapeFreeHand);
}

// A stroke merged into the image cannot be taken out of it, so a deletion means repainting the
// background and then the remaining shapes in list order, later ones on top.
void WhiteBoard::RedrawShapes()
{
    if (m_image.isNull())
        return;
    if (m_backgroundKind == BackgroundPlain)
        m_image.fill(Qt::white);
    QPainter painter(&m_image);
    if (m_background && !m_background->isNull())
        painter.drawPixmap(0, 0, *m_background);
    if (!m_shapes)
        return;
    for (const ShapeItem* shape : *m_shapes) {
        painter.setPen(shape->pen);
        painter.setBrush(Qt::NoBrush);
        switch (shape->type) {
        case ShapeFreeHand:
        case ShapeHighLight:
            // A click without a drag leaves a path of one element, a bare starting point that
            // drawPath would not show; drawPoint makes it a dot.
            if (shape->path.elementCount() == 1 && !shape->points.isEmpty())
                painter.drawPoint(shape->points.first());
            else
                painter.drawPath(shape->path);
            break;
        case ShapeEllipse:
        case ShapeRectangle:
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.drawPath(shape->path);
            painter.setRenderHint(QPainter::Antialiasing, false);
            break;
        case ShapeStraightLine:
        case ShapeArrow:
            // Both ends are read by index below, so a record with fewer than two points is
            // skipped.
            if (shape->points.size() < 2)
                break;
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.drawLine(shape->points[0], shape->points[1]);
            if (shape->type == ShapeArrow)
                ShapeMaker::DrawArrowHead(&painter, shape);
            painter.setRenderHint(QPainter::Antialiasing, false);
            break;
        // Text records end here: their text is shown by the text input's frames and not drawn into
        // the image.
        default:
            break;
        }
    }
}

void WhiteBoard::resizeEvent(QResizeEvent* event)
{
    // The drawing image holds the overlay's device pixels (strokes are drawn in logical ones), so
    // that the screen's picture keeps every pixel at a desktop scale above 100 %.
    const qreal dpr = devicePixelRatioF();
    const QSize logical = m_image.isNull() ? QSize() : m_image.deviceIndependentSize().toSize();
    // The image grows but does not shrink. A 1920 x 1080 window gets 2048 x 1208 logical pixels,
    // so growing to 2000 x 1100 needs no new image. A null image counts as too small, and a
    // changed pixel ratio forces a new one.
    if (logical.width() < width() || logical.height() < height() || !qFuzzyCompare(m_image.devicePixelRatio(), dpr)) {
        ResizeImage(&m_image, QSize(qMax(logical.width(), width() + kImageMargin),
                                    qMax(logical.height(), height() + kImageMargin)), dpr);
        m_backgroundDirty = true;
        update();
    }
    QWidget::resizeEvent(event);
}

void WhiteBoard::ResizeImage(QImage* image, const QSize& size, qreal dpr)
{
    if (image->deviceIndependentSize().toSize() == size && qFuzzyCompare(image->devicePixelRatio(), dpr))
        return;
    // Device pixels: 2048 x 1208 at a ratio of 1.5 allocates 3072 x 1812.
    QImage grown(size * dpr, QImage::Format_RGB32);
    grown.setDevicePixelRatio(dpr);
    grown.fill(Qt::white);
    QPainter painter(&grown);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawImage(0, 0, *image);
    // QImage makes a deep copy of an image that is still being painted on; ending the painter
    // first lets the assignment share the pixels.
    painter.end();
    *image = grown;
}

void WhiteBoard::SlotDeleteShape()
{
    if (!m_shapes || m_shapes->isEmpty() || !m_builder)
        return;
    if (m_builder->IsDrawing())
        m_builder->StopDrawing();
    ShapeItem* shape = nullptr;
    // While selecting, the selected shape goes, provided the list still holds it; while drawing,
    // the last one drawn. In the EditDeleted state nothing is chosen, so a second call before the
    // repaint does nothing.
    if (m_editState == EditSelecting) {
        ShapeItem* selected = m_editor->SelectedShape();
        if (selected && m_shapes->contains(selected))
            shape = selected;
    } else if (m_editState == EditDrawing) {
        shape = m_shapes->last();
    }
    if (!shape)
        return;
    // No shape stays current after a deletion: a current record would be previewed (and, for
    // the one just removed, used after it was destroyed).
    m_builder->ClearCurrentShape();
    // The list holds bare pointers, so the record is taken out first, its textNumber read for the
    // frame, and only then is it destroyed.
    m_shapes->removeOne(shape);
    if (shape->type == ShapeText && m_textInput)
        m_textInput->RemoveFrame(shape->textNumber);
    delete shape;
    m_editState = EditDeleted;
    update();
}

void WhiteBoard::SlotClearAll()
{
    const qint64 now = m_clock();
    // Example: after a press at 5000, presses at 6000 and 7400 just show the board, as each
    // restarts the 1500 ms; the next one that resets comes at 8901 or later.
    if (now - m_clearStarted <= kClearGuardMs)
        ShowBoard(false);
    else
        Reset();
    m_clearStarted = now;
}

void WhiteBoard::ApplyPenColor(const QColor& color)
{
    // The pen's colour is kept here, in the toolbar and in the builder; changing one alone would
    // let them drift apart.
    m_pen.setColor(color);
    if (m_toolbar)
        m_toolbar->SetColor(color);
    if (m_builder)
        m_builder->SetPenColor(color);
}

void WhiteBoard::SlotShowPenColorDialog()
{
    const QColor color = QColorDialog::getColor(m_pen.color(), this);
    // A cancelled dialog returns an invalid colour, which leaves the pen as it is.
    if (color.isValid())
        ApplyPenColor(color);
}

void WhiteBoard::SlotSetPenWidth(int width)
{
    // Zero would select Qt's cosmetic pen, one pixel wide at any scale; the current width is kept
    // instead.
    if (width == 0)
        return;
    m_pen.setWidth(width);
    if (m_toolbar)
        m_toolbar->SetWidth(width);
    if (m_builder)
        m_builder->SetPenWidth(width);
}

void WhiteBoard::ShowPenWidthDialog()
{
    bool ok = false;
    const int width = QInputDialog::getInt(this, tr("Set Pen Size"), tr("Select pen size between 1 and 50:"),
                                           m_pen.width(), 1, 50, 1, &ok);
    if (ok)
        SlotSetPenWidth(width);
}

QPixmap WhiteBoard::WidthSample(int width) const
{
    // One row more than the pen is wide: width 5 gives a 30 x 6 pixmap with the line at y = 2, and
    // width 0 still gives a pixmap one row high.
    QPixmap sample(30, width + 1);
    sample.fill(Qt::transparent);
    QPainter painter(&sample);
    QPen pen(m_pen.color());
    pen.setWidth(width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(0, width / 2, 30, width / 2);
    return sample;
}
