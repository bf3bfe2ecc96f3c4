/*
 * Builds the small tool window of the annotation feature and drives the drawing board it owns:
 * button clicks go straight to board slots, while this class keeps the pen, the folders, the file
 * prefix and the saving. Every picture of the screen takes one path: SlotCaptureRequest hides the
 * toolbar and emits SignalCaptureRequest, and the receiver answers through SlotCaptureConfirm or
 * SlotCaptureFailed, which show the toolbar again. A save uses that same path, marked by
 * m_savePending, which the next answer consumes. Font, color and width are read once at
 * construction and written at destruction; the window's geometry is stored on hiding and restored
 * on showing.
 */
#include "annotation/annotationtoolbar.h"

#include "annotation/annotationhost.h"
#include "annotation/whiteboard.h"
#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/utils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QSettings>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>
#include <QWindow>

// Stands outside any namespace because Q_INIT_RESOURCE declares an external function, which would
// otherwise be looked up inside the namespace and not be found by the linker. The call keeps the
// icons available even when they are linked in from a static library.
static void registerAnnotationResources()
{
    Q_INIT_RESOURCE(annotation);
}

namespace {

const QString kFontKey = QStringLiteral("mem_font_annotate");
const QString kColorKey = QStringLiteral("mem_color_annotate");
const QString kWidthKey = QStringLiteral("mem_width_annotate");
const QString kGeometryKey = QStringLiteral("mem_geometry_annotate");
constexpr int kMoreWidthsIndex = 14;  // the "..." entry after the fourteen widths
constexpr int kSaveAsDelayMs = 250;   // lets the file dialog vanish before the grab

// Qt takes the first family in the list that is installed. ReadSettings replaces this font when
// the settings hold one that can be parsed.
QFont DefaultAnnotationFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Utopia"), QStringLiteral("Liberation Serif")});
    font.setPointSize(18);
    return font;
}

} // namespace

// Does nothing without a host or a widget. winId() creates the native window if there is none yet,
// so a caller that must not create it early has to test internalWinId() first.
void ShareAnnotationWindow(IAnnotationHost* host, QWidget* widget, bool share)
{
    if (!host || !widget)
        return;
    // A child shares the window it lies in; asking a child for its id would make it native.
    host->ShareWindow(widget->window()->winId(), share);
}

// ---- MenuToolButton

MenuToolButton::MenuToolButton(QWidget* parent, const QString& iconPath)
    : QToolButton(parent), m_icon(iconPath)
{
    // Both states are rendered once here and drawn by paintEvent. The icon is not handed to
    // QToolButton, so the base class paints just the button's frame and background.
    m_normal = m_icon.pixmap(m_size, QIcon::Active, QIcon::Off);
    m_disabled = m_icon.pixmap(m_size, QIcon::Disabled, QIcon::Off);
}

void MenuToolButton::SetDropDown(bool on)
{
    m_dropDown = on;
    repaint();
}

// In drop-down mode the press is not passed to the base class, so clicked() is not emitted for it
// and the button acts on press instead of release. A press counts as the drop-down when it lies
// both right of and below m_corner; anywhere else it is the main action.
void MenuToolButton::mousePressEvent(QMouseEvent* event)
{
    if (!m_dropDown) {
        QToolButton::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (pos.x() > m_corner.x() && pos.y() > m_corner.y())
        Q_EMIT signalMenuDropdownPressed(event->globalPosition().toPoint());
    else
        Q_EMIT signalMenuButtonPressed();
}

// The picture moves down 2 pixels while the button is held down. The triangle has its right angle
// at the bottom right, 7 pixels from m_corner each way, so it marks the area that mousePressEvent
// tests, though that test also accepts presses above the slanted side.
void MenuToolButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    const int top = isDown() ? 2 : 0;
    painter.drawPixmap(QRect(QPoint(2, top), m_size), isEnabled() ? m_normal : m_disabled);
    if (m_dropDown) {
        const QPolygon triangle = QPolygon({QPoint(0, 7), QPoint(7, 7), QPoint(7, 0)}).translated(m_corner);
        painter.setPen(QColor(77, 77, 77));
        painter.setBrush(QColor(194, 190, 190));
        painter.drawPolygon(triangle);
    }
}

// ---- AnnotationToolbar

AnnotationToolbar::AnnotationToolbar(IAnnotationHost* host, QWidget* parent)
    : QWidget(parent), m_host(host), m_prefix(tr("Annotation")), m_font(DefaultAnnotationFont()),
      m_loadDirectory(DataDirectoryPath()), m_workingDirectory(DataDirectoryPath())
{
    // Must come before the first icon is loaded, or the ":/Images" paths may not resolve.
    registerAnnotationResources();
    // Runs before the width box is built, so that SlotDrawComboBox below selects the stored width
    // and not the default one.
    ReadSettings();
    m_whiteBoard = new WhiteBoard(host, this);
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("centralWidget"));
    m_central->setGeometry(0, 0, 50, 184);

    const QIcon logo(QStringLiteral(":Images/Resources/zorbeth-new-logo2.png"));
    m_whiteBoard->setWindowIcon(logo);
    // The capture and visibility signals are queued: the receiving slot runs from the event loop,
    // after the emitting function has returned. Hiding and showing windows therefore doesn't
    // happen in the middle of the sender's work. SignalEscape below is a direct call, as both
    // objects live on the GUI thread.
    connect(m_whiteBoard, &WhiteBoard::SignalWhiteBoardVisible, this, &AnnotationToolbar::SlotWhiteBoardVisible,
            Qt::QueuedConnection);
    connect(m_whiteBoard, &WhiteBoard::SignalCaptureRequest, this, &AnnotationToolbar::SlotCaptureRequest,
            Qt::QueuedConnection);
    connect(this, &AnnotationToolbar::SignalCaptureConfirm, m_whiteBoard, &WhiteBoard::SlotCaptureConfirm,
            Qt::QueuedConnection);
    connect(m_whiteBoard, &WhiteBoard::SignalEscape, this, [this] { CloseAnnotation(true); });

    // One row of the button table. The tip is the untranslated source text, marked by QT_TR_NOOP
    // and translated in Retranslate; the member pointer lets one connect() call serve every row.
    struct Plain {
        const char* name;
        QRect rect;
        const char* icon;
        const char* tip;
        void (WhiteBoard::*slot)();
        bool drawing;  // enabled only while the overlay is shown
    };
    const Plain plain[] = {
        {"ToggleScreenBoardButton", {2, 2, 24, 20}, "monitor_brush.png", QT_TR_NOOP("Draw On Screen"),
         &WhiteBoard::SlotBackgroundImage, false},
        {"ToggleWhiteBoardButton", {25, 2, 24, 20}, "document_plain_new.png", QT_TR_NOOP("Draw On White Board"),
         &WhiteBoard::SlotBackgroundPlain, false},
        {"ClearAllButton", {2, 47, 24, 20}, "garbage.png", QT_TR_NOOP("Clear All"), &WhiteBoard::SlotClearAll, true},
        {"DeleteButton", {25, 47, 24, 20}, "undo.png", QT_TR_NOOP("Delete"), &WhiteBoard::SlotDeleteShape, true},
        {"NewPenColorButton", {2, 67, 24, 20}, "colorwheel.png", QT_TR_NOOP("Set Pen Color"),
         &WhiteBoard::SlotShowPenColorDialog, true},
        {"TextButton", {25, 67, 24, 20}, "texttype.png", QT_TR_NOOP("Add Text"), &WhiteBoard::DrawText, true},
        {"ScribbleButton", {2, 87, 24, 25}, "graph_edge_curved.png", QT_TR_NOOP("Draw Freehand"),
         &WhiteBoard::DrawFreeHand, true},
        {"LineButton", {25, 87, 24, 25}, "graph_edge.png", QT_TR_NOOP("Draw Straight Lines"),
         &WhiteBoard::drawStraightLine, true},
        {"ArrowButton", {2, 112, 24, 25}, "graph_edge_directed.png", QT_TR_NOOP("Draw Pointing Arrow"),
         &WhiteBoard::DrawArrow, true},
        {"HighlighterButton", {25, 112, 24, 25}, "Highlighter.png", QT_TR_NOOP("Highlight"),
         &WhiteBoard::drawHighLight, true},
        {"EllipseButton", {2, 137, 24, 20}, "shape_ellipse.png", QT_TR_NOOP("Draw Ellipse/Circle"),
         &WhiteBoard::drawEllipse, true},
        {"RectangleButton", {25, 137, 24, 20}, "shape_rectangle.png", QT_TR_NOOP("Draw Rectangle/Square"),
         &WhiteBoard::SlotDrawRectangle, true},
    };
    for (const Plain& entry : plain) {
        auto* button = SetupToolButton(QString::fromLatin1(entry.name), new QToolButton(m_central));
        button->setGeometry(entry.rect);
        button->setIcon(QIcon(QStringLiteral(":/Images/Resources/") + QString::fromLatin1(entry.icon)));
        m_texts.append({button, entry.tip});
        connect(button, &QToolButton::clicked, m_whiteBoard, entry.slot);
        // Slots run in the order they were connected, so the board's color slot goes first and the
        // width box is rebuilt after it, with new sample pictures from the board.
        if (qstrcmp(entry.name, "NewPenColorButton") == 0)
            connect(button, &QToolButton::clicked, this, &AnnotationToolbar::SlotDrawComboBox);
        if (entry.drawing)
            m_drawButtons.append(button);
    }

    // The two menu buttons are children of the toolbar itself and are made after m_central, which
    // covers the same area. Later siblings are stacked on top; made earlier, they would lie under
    // m_central and get no clicks.
    m_saveButton = new MenuToolButton(this, QStringLiteral(":/Images/Resources/camera2.png"));
    m_saveButton->setObjectName(QStringLiteral("SaveBGButton"));
    m_saveButton->setGeometry(2, 22, 24, 25);
    m_texts.append({m_saveButton, QT_TR_NOOP("Save Annotation")});
    m_loadButton = new MenuToolButton(this, QStringLiteral(":/Images/Resources/folder_blue.png"));
    m_loadButton->setObjectName(QStringLiteral("LoadBGButton"));
    m_loadButton->setGeometry(25, 22, 24, 25);
    m_texts.append({m_loadButton, QT_TR_NOOP("Load Annotation")});
    // Needs all the buttons in m_texts by now: it gives them their first tooltips and accessible
    // names.
    Retranslate();
    for (MenuToolButton* button : {m_saveButton, m_loadButton}) {
        button->setIconSize(QSize(25, 20));
        button->setAutoRaise(true);
        button->SetDropDown(true);
    }
    connect(m_saveButton, &MenuToolButton::signalMenuButtonPressed, this, &AnnotationToolbar::SlotSaveFile);
    connect(m_saveButton, &MenuToolButton::signalMenuDropdownPressed, this, &AnnotationToolbar::SlotSaveFileMenu);
    connect(m_loadButton, &MenuToolButton::signalMenuButtonPressed, this, &AnnotationToolbar::SlotLoadFileDialog);
    connect(m_loadButton, &MenuToolButton::signalMenuDropdownPressed, this,
            &AnnotationToolbar::SlotLoadFileListMenu);

    // The heights of the seven button rows, 155 pixels together, are added to the starting value
    // of m_row. The width box goes directly below, so a change to a row in the table above has to
    // be made here too.
    for (int step : {20, 25, 20, 20, 25, 25, 20})
        m_row += step;
    // The number of widths must stay equal to kMoreWidthsIndex: the "..." entry is added right
    // after them, and WidthIndex and SlotIndexToPenWidth find it by that constant.
    m_widths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30};
    SlotDrawComboBox();

    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("AnnotationToolBar"));
    setWindowIcon(logo);
    setWindowTitle(QStringLiteral(" "));
    // 27 is the height that SlotDrawComboBox gives the width box, the lowest control in the
    // window.
    setFixedSize(50, m_row + 27);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAcceptDrops(false);
}

// The settings are reached through m_host, so a host that was given must still be alive here. The
// board is deleted while this object's members still exist, since its signals are connected to
// slots that use them.
AnnotationToolbar::~AnnotationToolbar()
{
    WriteSettings();
    delete m_whiteBoard;
    m_whiteBoard = nullptr;
}

// Each value is read on its own, and a missing or blank one keeps the default. A font text that
// cannot be parsed is cleared in the store, so it is not tried again at the next start.
void AnnotationToolbar::ReadSettings()
{
    QSettings* settings = m_host ? m_host->GetSettings() : nullptr;
    if (!settings)
        return;
    const QString font = settings->value(kFontKey).toString().trimmed();
    if (!font.isEmpty()) {
        QFont parsed;
        if (parsed.fromString(font))
            m_font = parsed;
        else
            settings->setValue(kFontKey, QString());
    }
    const QString color = settings->value(kColorKey).toString().trimmed();
    // The color is stored as an unsigned 32-bit number in decimal: opaque red, 0xFFFF0000, is
    // 4294901760. That is too large for an int, hence the 64-bit parse before narrowing to QRgb.
    if (!color.isEmpty())
        m_color = QColor::fromRgba(QRgb(color.toLongLong()));
    const QString width = settings->value(kWidthKey).toString().trimmed();
    if (!width.isEmpty())
        m_width = width.toInt();
}

void AnnotationToolbar::WriteSettings()
{
    QSettings* settings = m_host ? m_host->GetSettings() : nullptr;
    if (!settings)
        return;
    settings->setValue(kFontKey, m_font.toString());
    // Going through quint32 keeps the number positive; an opaque color stored as a signed int
    // would come out negative. ReadSettings reverses this.
    settings->setValue(kColorKey, qint64(quint32(m_color.rgba())));
    settings->setValue(kWidthKey, m_width);
    settings->sync();
}

QToolButton* AnnotationToolbar::SetupToolButton(const QString& name, QToolButton* button)
{
    button->setObjectName(name);
    button->setIconSize(QSize(32, 32));
    button->setAutoRaise(true);
    return button;
}

// Fills in the caller's pen from the remembered color and width. The square cap extends a line by
// half its width at each end, so a 10 pixel line reaches 5 pixels past its end points.
void AnnotationToolbar::GetPen(QPen& pen) const
{
    pen.setColor(m_color);
    pen.setWidth(m_width);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
}

// The source texts are kept so that tr() can look them up again in whatever language is installed
// now. The width box is handled apart from m_texts because SlotDrawComboBox deletes and replaces
// it, which would leave a dangling pointer in the list.
void AnnotationToolbar::Retranslate()
{
    for (const auto& [widget, source] : std::as_const(m_texts))
        SetToolTipAndName(widget, tr(source));
    if (m_widthBox)
        SetToolTipAndName(m_widthBox, tr("Pen Width"));
}

void AnnotationToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

// Gives the row to select for the current width: 10 is row 9, while 12 is not in the list and
// gives 14, the "..." row.
int AnnotationToolbar::WidthIndex() const
{
    const int index = m_widths.indexOf(m_width);
    return index < 0 ? kMoreWidthsIndex : index;
}

// Builds the width box anew instead of updating it, so the old box is deleted and any pointer to
// it becomes invalid. The enabled state comes from m_drawEnabled, since the new box knows nothing
// of the old one's state.
void AnnotationToolbar::SlotDrawComboBox()
{
    delete m_widthBox;
    m_widthBox = new QComboBox(m_central);
    m_widthBox->setGeometry(0, m_row, 50, 27);
    // Its rows are pictures of the widths.
    SetToolTipAndName(m_widthBox, tr("Pen Width"));
    for (int width : m_widths)
        m_widthBox->addItem(QIcon(m_whiteBoard->WidthSample(width)), QString());
    m_widthBox->addItem(QStringLiteral("..."));
    m_widthBox->setIconSize(QSize(30, 43));
    // activated() fires on the user's choice alone, so the setCurrentIndex() below does not come
    // back as a width change. It also fires when the selected row is picked again, which lets
    // "..." open its dialog a second time.
    connect(m_widthBox, qOverload<int>(&QComboBox::activated), this, &AnnotationToolbar::SlotIndexToPenWidth);
    m_widthBox->setCurrentIndex(WidthIndex());
    m_widthBox->setEnabled(m_drawEnabled);
    m_widthBox->show();
    // The box lies in the tool window. Before the tool window was ever shown it has no native
    // window yet, and making one here (at start-up) would create it early for nothing:
    // ShowToolbar shares it.
    if (internalWinId())
        ShareAnnotationWindow(m_host, m_widthBox);
}

// Rows 0 to 13 are widths, row 10 for example being 15 pixels, and row 14 opens the dialog for
// other widths. An index outside the box is ignored.
void AnnotationToolbar::SlotIndexToPenWidth(int index)
{
    if (index < 0 || !m_widthBox || index >= m_widthBox->count())
        return;
    if (index == kMoreWidthsIndex)
        m_whiteBoard->ShowPenWidthDialog();
    else if (index < m_widths.size())
        m_whiteBoard->SlotSetPenWidth(m_widths[index]);
}

// The time is written with dots because Windows does not allow colons in file names. It is exact
// to the second, so two saves within one second get the same name. The three parts are filled in
// by a single arg() call, so a "%2" typed into the prefix stays as it is.
QString AnnotationToolbar::SaveFileName() const
{
    return QStringLiteral("%1/%2%3.png")
        .arg(m_workingDirectory, m_prefix,
             QDateTime::currentDateTime().toString(QStringLiteral("_dd-MM-yy_hh.mm.ss")));
}

// Marks the next capture answer as a save. There is a single slot: a second call before the answer
// replaces the first target.
void AnnotationToolbar::SetSaveTarget(const QString& file)
{
    m_saveTarget = file;
    m_savePending = true;
}

void AnnotationToolbar::SlotSaveFile()
{
    SetSaveTarget(SaveFileName());
    // The saved picture is the screen as shown: without the line about a missing picture.
    m_whiteBoard->ClearNotice();
    SlotCaptureRequest();
}

// Shared by the save actions and the board's own requests for a background; m_savePending tells
// them apart when the answer arrives. The toolbar is hidden first so that it does not appear in
// the picture.
void AnnotationToolbar::SlotCaptureRequest()
{
    HideToolbar(true);
    Q_EMIT SignalCaptureRequest();
}

bool AnnotationToolbar::WritePng(const QPixmap& image, const QString& file)
{
    // PNG data whatever the extension; written whole or not at all.
    QSaveFile out(file);
    // The steps stop at the first failure. Without a successful commit() QSaveFile discards its
    // temporary file, so an existing file of that name keeps its old contents.
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        const QString reason = out.errorString();
        ShowErrorDialog(tr("The annotation could not be saved to %1: %2").arg(QDir::toNativeSeparators(file), reason),
                        this, false);
        return false;
    }
    return true;
}

// A saved picture also goes on to the board, the same way as one the board asked for.
void AnnotationToolbar::SlotCaptureConfirm(QPixmap rScreen)
{
    if (m_savePending) {
        // Cleared before writing, so that a failed write does not turn the next capture into a
        // save.
        m_savePending = false;
        WritePng(rScreen, m_saveTarget);
    }
    ShowToolbar(true);
    Q_EMIT SignalCaptureConfirm(rScreen);
    Q_EMIT SignalAnnotationVisible(true);
}

// The failure counterpart of SlotCaptureConfirm. A failed save is reported to the user here, and
// the board is not told; for a capture the board asked for, the reason is passed on and the board
// decides what to do.
void AnnotationToolbar::SlotCaptureFailed(QString reason, bool refused)
{
    if (m_savePending) {
        // A save: the board stays as it is; only the file is not written.
        m_savePending = false;
        ShowToolbar(true);
        ShowErrorDialog(tr("The annotation could not be saved: no picture of the screen could be had on this desktop."),
                        this, false);
        return;
    }
    ShowToolbar(true);
    m_whiteBoard->SlotCaptureFailed(reason, refused);
    Q_EMIT SignalAnnotationVisible(true);
}

void AnnotationToolbar::SlotSaveFileMenu(QPoint globalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("saveBgButtonMenu"));
    menu.setTitle(tr("saveBgButtonMenu"));
    QAction* saveAs = menu.addAction(tr("Save As"), this, &AnnotationToolbar::SlotSaveFileDialog);
    saveAs->setObjectName(QStringLiteral("actionSaveAs"));
    QFont bold = saveAs->font();
    bold.setWeight(QFont::Bold);
    saveAs->setFont(bold);
    menu.addAction(tr("Set Working Directory"), this, &AnnotationToolbar::SlotDirectoryDialog)
        ->setObjectName(QStringLiteral("actionSaveWorkFolder"));
    menu.addAction(tr("Set Filename Prefix"), this, &AnnotationToolbar::SlotFileNamePrefixDialog)
        ->setObjectName(QStringLiteral("actionFileNamePrefix"));
    // Sharing asks for the menu's window id, which creates its native window, so the menu is
    // already shared when it appears. exec() blocks until it closes; the sharing is then undone
    // while the menu object and its id still exist.
    ShareAnnotationWindow(m_host, &menu, true);
    menu.exec(globalPos);
    ShareAnnotationWindow(m_host, &menu, false);
}

void AnnotationToolbar::SlotSaveFileDialog()
{
    if (!m_host)
        return;
    QFileDialog dialog(this, tr("Save Annotation To File"), SaveFileName(), QStringLiteral("*.png"));
    dialog.setViewMode(QFileDialog::List);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    ShareAnnotationWindow(m_host, &dialog, true);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog.hide();
    ShareAnnotationWindow(m_host, &dialog, false);
    const QStringList files = dialog.selectedFiles();
    if (accepted && !files.isEmpty() && !files.first().isEmpty()) {
        SetSaveTarget(files.first());
        // The target is already set while the delay runs; the capture itself starts later from the
        // event loop, after this dialog object is gone.
        QTimer::singleShot(kSaveAsDelayMs, this, &AnnotationToolbar::SlotCaptureRequest);
    }
}

void AnnotationToolbar::SlotDirectoryDialog()
{
    QFileDialog dialog(this, tr("Choose Working Directory"), m_workingDirectory, QString());
    dialog.setViewMode(QFileDialog::List);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    ShareAnnotationWindow(m_host, &dialog, true);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ShareAnnotationWindow(m_host, &dialog, false);
    const QStringList paths = dialog.selectedFiles();
    if (accepted && !paths.isEmpty() && !paths.first().isEmpty()) {
        QString path = paths.first();
        if (!path.endsWith(QLatin1Char('/')))
            path += QDir::separator();
        SetWorkingDirectory(path);
    }
}

// Returns the absolute path of the folder, creating it and any missing parents, or an empty string
// if it still does not exist afterwards. A relative path is completed from the process's current
// directory: "shots" with "/data" current gives "/data/shots".
static QString EnsureFolder(const QString& path)
{
    QString absolute = path;
    if (QDir::isRelativePath(absolute))
        absolute = QStringLiteral("%1%2%3").arg(QDir::currentPath(), QDir::separator(), path);
    QDir dir(absolute);
    if (!dir.exists())
        QDir().mkpath(absolute);
    if (!dir.exists())
        return QString();
    return dir.absolutePath();
}

// A folder that cannot be made leaves the old one in use.
void AnnotationToolbar::SetWorkingDirectory(const QString& path)
{
    const QString folder = EnsureFolder(path);
    if (folder.isEmpty())
        return;
    m_workingDirectory = folder;
    // This changes the current directory of the whole process, so relative paths anywhere in the
    // program are resolved from here on against this folder, including those EnsureFolder
    // completes.
    QDir::setCurrent(folder);
}

// Unlike SetWorkingDirectory, this leaves the process's current directory alone; the folder is
// just where the load dialog opens.
void AnnotationToolbar::SetLoadDirectory(const QString& path)
{
    const QString folder = EnsureFolder(path);
    if (!folder.isEmpty())
        m_loadDirectory = folder;
}

// An empty prefix is ignored, and the previous one stays.
void AnnotationToolbar::ApplyFilePrefix(const QString& text)
{
    if (!text.isEmpty())
        m_prefix = text;
}

void AnnotationToolbar::SlotFileNamePrefixDialog()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, tr("Enter File Prefix"), tr("Text:"), QLineEdit::Normal, m_prefix, &ok);
    if (ok)
        ApplyFilePrefix(text);
}

void AnnotationToolbar::SlotLoadFileDialog()
{
    QFileDialog dialog(this, tr("Load Annotation From File"), m_loadDirectory,
                       tr("Images: *.png *.gif *.jpg *.jpeg *.bmp"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    ShareAnnotationWindow(m_host, &dialog, true);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ShareAnnotationWindow(m_host, &dialog, false);
    const QStringList files = dialog.selectedFiles();
    if (!accepted || files.isEmpty() || files.first().isEmpty())
        return;
    const QString file = files.first();
    const QString folder = QFileInfo(file).absolutePath();
    // Remembers the folder of the chosen file, so the next load dialog opens there.
    if (folder != m_loadDirectory)
        SetLoadDirectory(folder);
    m_loadFile = file;
    m_whiteBoard->LoadBackground(file);
}

void AnnotationToolbar::SlotSetNewLoadPath(QString path)
{
    if (!path.isEmpty())
        SetLoadDirectory(QFileInfo(path).absoluteFilePath());
}

// Lists the picture files by name. The endings are compared case-sensitively, so "a.png" is listed
// and "a.PNG" is not.
QStringList AnnotationToolbar::WorkingDirectoryImages() const
{
    QStringList names;
    const QDir dir(m_workingDirectory);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        for (const char* ext : {".png", ".gif", ".jpg", ".jpeg", ".bmp"}) {
            if (name.endsWith(QLatin1String(ext), Qt::CaseSensitive)) {
                names.append(name);
                break;
            }
        }
    }
    return names;
}

// Offers the pictures of the working directory, not of the load directory. Each entry's text is
// the bare file name, which SlotLoadFileSelected reads back from the action, so a change to the
// text shown would change the file that is loaded.
void AnnotationToolbar::SlotLoadFileListMenu(QPoint globalPos)
{
    if (!QDir(m_workingDirectory).exists())
        return;
    QMenu menu(this);
    menu.setTitle(tr("Working Directory"));
    for (const QString& name : WorkingDirectoryImages())
        menu.addAction(name);
    ShareAnnotationWindow(m_host, &menu, true);
    connect(&menu, &QMenu::triggered, this, &AnnotationToolbar::SlotLoadFileSelected);
    menu.exec(globalPos);
    disconnect(&menu, &QMenu::triggered, this, &AnnotationToolbar::SlotLoadFileSelected);
    ShareAnnotationWindow(m_host, &menu, false);
}

void AnnotationToolbar::SlotLoadFileSelected(QAction* action)
{
    if (!action)
        return;
    m_loadFile = action->text().trimmed();
    m_whiteBoard->LoadBackground(m_loadFile);
}

// The return value repeats the output parameter: false means the toolbar is hidden, not that the
// call failed.
bool AnnotationToolbar::GetVisible(bool& out) const
{
    out = isVisible();
    return out;
}

// Gives 0 while the board has no native window. Calling winId() straight away would create one
// just by asking.
WId AnnotationToolbar::WhiteBoardWinId() const
{
    return m_whiteBoard && m_whiteBoard->internalWinId() ? m_whiteBoard->winId() : 0;
}

// Without force, asking for the state the toolbar already has does nothing. Showing starts with
// the board alone; the toolbar is not shown from here, but by ShowToolbar, which the capture
// answers call.
void AnnotationToolbar::SetAnnotationVisible(bool show, bool force)
{
    if (!force && isVisible() == show)
        return;
    if (!show) {
        CloseAnnotation(true);
        return;
    }
    m_whiteBoard->ShowBoard(true);
    if (m_host) {
        // Windows without a native id yet are shared when they are shown.
        if (WId board = WhiteBoardWinId())
            m_host->ShareWindow(board, true);
        if (WId own = internalWinId())
            m_host->ShareWindow(own, true);
    }
}

void AnnotationToolbar::SlotToggleToolbar()
{
    SetAnnotationVisible(!isVisible(), false);
}

void AnnotationToolbar::SetStaysOnTop(bool on)
{
    SetStaysOnTopInPlace(this, on);
}

void AnnotationToolbar::RaiseAboveBoard()
{
    if (!isVisible())
        return;
    // The owner's native window may have been replaced since this window was shown (a flag
    // change on it, or it was hidden and shown again); an X window manager keeps a transient
    // window above its owner only while the transient hint names the live window.
    if (QWindow* handle = windowHandle()) {
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QWindow* ownerHandle = owner ? owner->windowHandle() : nullptr;
        if (ownerHandle) {
            // Cleared first so the hint is written again even when the owner object is the same.
            handle->setTransientParent(nullptr);
            handle->setTransientParent(ownerHandle);
        }
    }
    raise();
}

// Also called after each capture, where it brings the toolbar back to the place HideToolbar
// stored. With force it goes through all the steps even when the window is already visible.
void AnnotationToolbar::ShowToolbar(bool force)
{
    if (!force && isVisible())
        return;
    QSettings* settings = m_host ? m_host->GetSettings() : nullptr;
    if (settings) {
        const QByteArray geometry = settings->value(kGeometryKey).toByteArray();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    // A stored position can lie off the top or left, for example at -1200 after a monitor on the
    // left was removed. The frame is tested, not the contents, so that the title bar stays within
    // reach.
    if (frameGeometry().left() < 0 || frameGeometry().top() < 0)
        move(0, 0);
    SetStaysOnTop(true);
    showNormal();
    raise();
    activateWindow();
    ShareAnnotationWindow(m_host, this);
}

// The geometry is stored only if the toolbar is visible, so a forced hide of a hidden window does
// not overwrite the last position the user saw.
void AnnotationToolbar::HideToolbar(bool force)
{
    const bool shown = isVisible();
    if (shown) {
        QSettings* settings = m_host ? m_host->GetSettings() : nullptr;
        if (settings) {
            settings->setValue(kGeometryKey, saveGeometry());
            settings->sync();
        }
    }
    if (shown || force)
        hide();
}

// The common end for Escape, closing the window and SetAnnotationVisible(false).
// SignalAnnotationVisible comes last, when both windows have been told to hide.
void AnnotationToolbar::CloseAnnotation(bool reset)
{
    HideToolbar(true);
    m_whiteBoard->HideBoard(reset);
    Q_EMIT SignalAnnotationVisible(false);
}

// The close event arrives while the window is still visible, so HideToolbar can still store its
// geometry.
void AnnotationToolbar::closeEvent(QCloseEvent* event)
{
    event->accept();
    CloseAnnotation(true);
}

void AnnotationToolbar::SlotWhiteBoardVisible(bool visible)
{
    // Kept as a member because SlotDrawComboBox can rebuild the width box at any later time and
    // must give the new one the same state.
    m_drawEnabled = visible;
    for (QToolButton* button : m_drawButtons)
        button->setEnabled(visible);
    if (m_widthBox)
        m_widthBox->setEnabled(visible);
}
