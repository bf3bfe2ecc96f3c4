#pragma once

// The whiteboard window: one per application, created by the main window and kept for the whole
// run. It holds the open workbooks (the workbook bar), the form's actions and tool bars, the
// transports to the session and the callback that applies received messages, and it decides
// what leaves for the session: the presenter (the participant holding the session's "ZBWB"
// right) publishes its slides, changes and pictures; a viewer receives them into a read-only
// workbook. It also opens, saves and prints workbooks.
//
// The window implements what the slides (IWhiteboardWindow) and the message layer and workbooks
// (IWbBoard) ask of it. The drawing tools, palette, text bar and dialogs plug in through
// narrow seams (setTextEditorFactory) where they exist.
//
// Threads: the GUI thread only.

#include "whiteboard/model/boardservices.h"
#include "whiteboard/tools/colorpicker.h"
#include "whiteboard/tools/pointerdialog.h"
#include "whiteboard/tools/resetdialog.h"
#include "whiteboard/stream/wbboard.h"

#include <QBrush>
#include <QByteArray>
#include <QDir>
#include <QMainWindow>
#include <QMap>
#include <QPen>
#include <QPointer>
#include <QPrinter>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QColor;
class QColorDialog;
class QComboBox;
class QCursor;
class QFrame;
class QLabel;
class QPushButton;
class QShortcut;
class QSpinBox;
class QToolBar;
class QTextCharFormat;
class QUndoCommand;
class QUndoView;
class Ui_WhiteBoardWindow;

namespace ZB {

class BpmnToolBar;
class DocumentToolBar;
class ScreenCaptureWidget;
class Item;
class WbNetworking;
class WbPeer2Peer;
class WbSave2Array;
class WhiteboardNetworkCallback;
class WorkbookBar;

class SharedWhiteBoard : public QMainWindow,
                         public IWhiteboardWindow,
                         public IWbBoard,
                         public IPointerPanelOwner,
                         public IColorPickerOwner,
                         public IToolbarReset
{
    Q_OBJECT

public:
    // The in-place text editor of the slides; without a factory slides edit no text.
    using TextEditorFactory = std::function<ITextEditor *(QWidget *window)>;
    static void setTextEditorFactory(TextEditorFactory factory);
    // Where file dialogs get their answer (tests answer themselves). Arguments: window, caption,
    // folder or proposed path, filter; an empty answer is a cancel.
    using FilePrompt = std::function<QString(QWidget *, const QString &, const QString &,
                                             const QString &)>;
    static void setOpenFilePrompt(FilePrompt prompt);
    static void setSaveFilePrompt(FilePrompt prompt);
    // The print dialog: adjusts the printer and answers whether to print (tests answer
    // themselves). The default is a QPrintDialog.
    using PrintPrompt = std::function<bool(QWidget *, QPrinter *, int slideCount)>;
    static void setPrintPrompt(PrintPrompt prompt);

    // A top-level window; parent is not used as the Qt parent.
    SharedWhiteBoard(QWidget *parent, bool standAlone, const QString &clientInfo);
    ~SharedWhiteBoard() override;

    // Attaches the window to the main window's whiteboard signals and slots (by their
    // signatures) and creates the session transport.
    void connectToSession(QObject *mainWindow);
    void setWindowVisible(bool visible);

    Ui_WhiteBoardWindow *form() const { return m_ui; }
    WorkbookBar *workbookBar() const { return m_workbookBar; }
    WbNetworking *networking() const { return m_networking; }
    QComboBox *scaleCombo() const { return m_scaleCombo; }
    QToolBar *propertiesToolbar() const { return m_propertiesToolbar; }
    QToolBar *colorsToolbar() const { return m_colorsToolbar; }
    bool isConnected() const { return m_connected; }
    bool isModerator() const { return m_moderator; }
    bool hasPresenter() const { return m_hasPresenter; }
    bool isConnectMenuShown() const { return m_connectMenuShown; }
    // The pause buffer of a slide (created on first use); null for an unknown slide.
    WbSave2Array *pauseBuffer(GraphicsScene *scene);
    // The undo index of the latest command sent or buffered (-1 until one is).
    static int lastSentUndoIndex();

    // ---- Accessors other parts call ----
    Document *currentDocument() const;
    // Whether the user may change the document now: its view exists and takes input.
    static bool viewAcceptsInput(Document *document);
    GraphicsScene *currentScene() const;
    void setScaleIndex(int index);
    int scaleCount() const;
    QVariant scaleItemData(int index) const;
    QString scaleText() const;
    void removeLastScaleItem();
    void addScaleItem(const QString &text, const QVariant &data);
    void setIgnoreLineWidth(bool ignore) { m_ignoreLineWidth = ignore; }
    void moveSlideTab(int workbookId, QWidget *slideView, int position);

    // ---- Slides and workbooks ----
    GraphicsScene *newSlide(bool bPropagate, int workbookId, int slideId, int kind) override;
    void removeSlide(int workbookId, int slideId) override;
    void removeWorkbook(int workbookId) override;
    void removeSharedWorkbooks() override;

    // ---- Sending (each with its gates) ----
    void sendInfo(int workbookId, int slideId, const QVariantMap &map);
    void sendRemoveSlide(int workbookId, int slideId) override;
    void sendCurrentSlide(int workbookId, int slideId, bool flag, bool publish) override;
    bool sendImage(int workbookId, int imageId, const QString &format,
                   const QByteArray &bytes) override;
    void sendImageReference(int workbookId, int slideId, int imageId, bool add) override;
    void publishSlide(Workbook *workbook, GraphicsScene *scene) override;
    void publishCurrentSlide();
    void sendUndoIndex(int workbookId, int slideId, int index, bool flag);
    void showNotConnected();

    // ---- IWbBoard ----
    IWhiteboardWindow *slideServices() override { return this; }
    Workbook *findWorkbook(int workbookId) override;
    Document *findDocument(int workbookId, int slideId) override;
    GraphicsScene *findScene(int workbookId, int slideId) override;
    QUndoGroup *undoGroup() override { return m_undoGroup; }
    bool isPresenting() const override { return m_presenter; }
    void callStateChanged(WbCallState state) override;
    void checkHelloReply(const QVariantMap &map) override;
    void setGuestPointersAllowed(bool allowed) override;
    void setHistoryVisibility(bool visible) override;
    void setWorkbookInfo(const QVariantMap &map) override { m_workbookProperties = map; }
    void sendPointerSettings() override;
    void setSuppressPublish(bool suppress) override { m_suppressPublish = suppress; }
    QPointF pasteOffset() const override { return m_pasteOffset; }
    void updateRemotePointer(int workbookId, int slideId, int pointerId, const QPointF &position,
                             const QString &name, bool shown, bool presenter) override;
    void sendPointerNamesShown(bool shown) override;
    void sendPointersLocked(bool locked) override;
    void setPointersLocked(bool locked) override;
    void setPointerNamesShown(bool shown) override;
    bool isPointerOn() const override { return m_pointerOn; }
    void setWorkbookActionsEnabled(bool enable) override;

    // ---- IWhiteboardWindow ----
    QSize defaultCanvasSize() const override { return m_defaultCanvasSize; }
    void setDefaultCanvasSize(const QSize &size) override { m_defaultCanvasSize = size; }
    bool isPresenter() const override { return m_presenter; }
    bool isPointerModeOn() const override { return m_pointerOn; }
    QList<WbPointerRecord> pointers() const override;
    bool pointerNamesShown() const override { return m_pointerDialog->namesShown(); }
    int zoomCount() const override { return scaleCount(); }
    QVariant zoomData(int index) const override { return scaleItemData(index); }
    QString zoomCurrentText() const override { return scaleText(); }
    void zoomRemoveLast() override { removeLastScaleItem(); }
    void zoomAppend(const QString &text, const QVariant &data) override
    {
        addScaleItem(text, data);
    }
    void zoomSetCurrent(int index) override { setScaleIndex(index); }
    void moveSlideTab(int workbookId, int slideId, int position) override;
    void renameSlide(int workbookId, int slideId, const QString &name) override;
    void sendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                     const QVariantMap &map) override;
    int cacheImage(int workbookId, int slideId, const QPixmap &picture) override;
    int cacheImageFile(int workbookId, int slideId, const QString &fileName) override;
    bool arePointersLocked() const override { return m_pointersLocked; }
    bool isStandAlone() const override { return m_standAlone; }
    bool areGuestPointersAllowed() const override { return m_guestPointersAllowed; }
    bool isPresentationPaused() const override { return m_presentationPaused; }
    bool isLoadingDocument() const override { return m_loadingDocument; }
    QString pointerName() const override { return m_pointerName; }
    quint8 pointerId() const override { return quint8(m_pointerId); }
    void setPointerMode(int mode) override;
    void leavePointerMode() override;
    void clearPointers(bool all) override;
    void sendClearPointers(bool all) override;
    void applyToolSettings(int tool) override;
    void applyFillStyle(int style) override;
    void selectShape(bool) override;
    void setFontControlsEnabled(bool enabled) override;
    void setLineWidthSuppressed(bool suppressed) override { m_ignoreLineWidth = suppressed; }
    void stepLineWidth(int step) override;
    void pickPrimaryColor(int digit, int row) override;
    void pickSecondaryColor(int digit, int row) override;
    void showColorShortcuts(bool firstRow) override;
    void captureScreen() override;
    void addImage() override;
    void sendPointer(quint16 workbookId, quint16 slideId, quint8 pointerId, bool flag,
                     const QVariantMap &map) override;
    ITextEditor *createTextEditor() override;

    // ---- Shared pointers ----
    // The account holder's name and identifier; an identifier that is no number gives a
    // random pointer id.
    void setUserInfo(const QString &name, const QString &idText);
    int localPointerId() const { return m_pointerId; }
    bool pointersLocked() const { return m_pointersLocked; }
    // The pointer panel's settings: the pointer state (0 follows the mouse, 1 click to point)
    // and "Visible to others" (the presenter passes the guests' pointers on). The panel calls
    // these; relaying starts with the pointers known at that moment.
    int pointerState() const { return m_pointerDialog->pointerState(); }
    bool isRelayingPointers() const { return m_pointerDialog->pointersVisibleToOthers(); }
    PointerDialog *pointerDialog() const { return m_pointerDialog; }
    void relayPointers();
    void stopRelayingPointers() {}
    // ---- IPointerPanelOwner (the rest is shared with the interfaces above) ----
    void repaintCurrentSlide() override;
    void sendAllPointers() override { relayPointers(); }
    bool isClosing() const override { return m_closing; }
    QPoint windowPosition() const override { return pos(); }
    // The full table of the other participants' pointers, by pointer id.
    QMap<int, WbPointerRecord> pointerTable() const { return m_pointers; }

    // ---- Current drawing state the palette and the tool bar feed ----
    QColor primaryColor() const;
    QColor secondaryColor() const;
    bool isSecondaryTransparent() const { return m_colorPicker->secondaryShowsNoFill(); }
    ColorPicker *colorPicker() const { return m_colorPicker; }
    DocumentToolBar *documentToolBar() const { return m_documentToolBar; }
    // Null until the first process-diagram slide is made.
    BpmnToolBar *bpmnToolBar() const { return m_bpmnToolBar; }
    ScreenCaptureWidget *screenCaptureWidget() const { return m_screenCaptureWidget; }
    // ---- IColorPickerOwner (setCurrentSecondaryColor is a slot below) ----
    bool isUpdatingControls() const override { return m_ignoreColor; }
    QComboBox *fillStyleCombo() const { return m_fillStyleCombo; }
    QSpinBox *lineWidthSpin() const { return m_lineWidthSpin; }
    QSpinBox *sidesSpin() const { return m_sidesSpin; }
    QComboBox *fontFamilyCombo() const { return m_fontFamilyCombo; }
    QComboBox *fontSizeCombo() const { return m_fontSizeCombo; }
    QPushButton *boldButton() const { return m_boldButton; }
    QPushButton *alignCenterButton() const { return m_alignCenterButton; }
    // The process-wide offset that keeps repeated z-order steps apart.
    static double zOrderOffset();
    bool isHighlighterPalette() const { return m_colorPicker->isHighlighterPalette(); }
    void setToolCursor(int tool);
    // A cursor from a picture by its resource name, scaled to side (0: as it is).
    static QCursor pictureCursor(const QString &name, int side, int hotX, int hotY);

Q_SIGNALS:
    void SignalWhiteboardRequestPresenter(bool bRequested);

public Q_SLOTS:
    void SlotWhiteboardCallState(bool bIsConnected, bool bAmIModerator, bool bHasAPresenter,
                                 bool bIsPresenter);
    void SlotWhiteboardRequestPresenterResponse(bool bGranted);
    void SlotWhiteboardPacketReceived(QByteArray buf);
    // A packet whose sender the session named, with whether that sender holds the right.
    void SlotWhiteboardPacketReceivedFrom(QByteArray buf, bool senderMayPresent);
    void updateActions();
    void openDocument();
    bool saveDocument(bool saveAs);
    bool saveDocument(int workbookId) override;
    void saveAsDocument();
    void closeCurrentDocument();
    void newDocument();
    int newWorkbook(bool bPropagate, int wId, const QString &workbookName, bool enable) override;
    int newWorkbook(bool bPropagate, int wId, const QString &workbookName);
    int newWorkbook(bool bPropagate, int wId);
    int newWorkbook(bool bPropagate);
    int newWorkbook();
    void fitToWindow();
    void showGrid(bool b);
    void tabChanged(Workbook *workbook, Document *pDocument) override;
    void snapToGrid(bool pSnapToGrid);
    void addBookmark() {}
    void removeBookmark() {}
    void bookmarkItemChange() {}
    void editBookmark() {}
    void renameBookmark() {}
    void bookmarkClicked(QPoint) {}
    void setCanvasSize();
    void resetSettings();
    void listenForClients();
    void connectToLocalHost();
    // The reset dialog offers these two, but the tool bars have nothing to reset.
    void resetColorToolBar() override {}
    void resetToolbars() override {}
    void resetToolbarLocations() override;
    void setBookmarksVisibility(bool) {}
    void duplicateSlide(int workbookIndex, int slideIndex) override;
    void duplicateCurrentSlide();
    void setWorkbookName() override;
    void showViewerWorkbook(bool bVisible, int sharedWorkbookId) override;
    void showViewerWorkbook(bool bVisible);
    void setCurrentDocument(int workbookId, int slideId) override;
    void addBpmnSlide();
    void slotPrintCurrentSlide();
    void slotAddMovieShape() {}

    // Clipboard.
    void cut();
    void copy();
    void paste();
    void pasteIntoNew();
    void clipboardDataChanged();
    // Pictures and background.
    void backgroundFromFile();
    void backgroundFromClipboard();
    void backgroundStyleChanged();
    void clearBackGroundImage();
    void setImageOriginalSize();
    void changeBackground();
    void saveCurrentSlideAsImage();
    void screenCaptureWidgetClosing();
    // Shape actions.
    void selectAll();
    void deselectAll();
    void removeShape();
    void mirrorShapeHorizontally();
    void mirrorShapeVertically();
    void setShapeZOrderLevel();
    void rotateShape();
    void setPolygonClosedOpen();
    void ngonpoly(int sides);
    void slotSetSidesFromItemStyle(int style);
    // Colours, width, fill style, opacity.
    void setCurrentPrimaryColor(const QColor &color);
    void setCurrentSecondaryColor(const QColor &color) override;
    void getColorFromDialog(Qt::MouseButton button);
    void lineWidthChanged(int value);
    void styleChanged(int index);
    void opacitySliderPressed();
    void opacitySliderMoved(int value);
    void opacitySliderReleased();
    // Text format.
    void fontFamilyChanged(const QString &family);
    void fontSizeChanged(const QString &size);
    void fontStyleChanged(QAbstractButton *button);
    void fontAlignmentChanged(QAbstractButton *button);
    void setFontControlsVisible(bool visible);
    // Undo and history.
    void undo();
    void redo();
    void removeAll();
    void slotAddUnkownCommand();
    // Selection refresh.
    void updateShapeActions();
    // Pointers.
    void pointerTriggered(bool on);
    void teacherPointerTriggered(bool on);
    void slotPointerDialogTriggered();
    void slotAllowStudentPointers(bool allowed);

private Q_SLOTS:
    void zoom();
    void scaleComboBoxIndexChanged(int index);
    void scaleComboBoxTextChanged(QString text);
    void pausePresentation();
    void stopPresentation();
    void promoteToPresenter();
    void makeMePresenter();
    void makeMeModerator();
    void loseConnection();
    void takePresentation();
    void outlineShortcutPressed() {}
    void filledShortcutPressed() {}
    void solidShortcutPressed() {}
    void showHideConnectMenu();
    void undoItemChanged(int currentIndex);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createConnections();
    // The edit, shape, colour, text and pointer actions of the form.
    void createEditConnections();
    void pushOnCurrent(QUndoCommand *command);
    // The drawing tool bar of ordinary slides, made for the first one, announces its tools to
    // every ordinary slide.
    void connectDocumentToolBar(Document *document);
    void connectBpmnToolBar(GraphicsScene *scene);
    // The left tool-bar area holds the tool bar of the current slide's kind, never both, and
    // the current slide's history is the one Undo and Redo act on.
    void showSlideToolBar();
    void watchWorkbook(Workbook *workbook);
    // Makes the undo stack of that slide the undo group's active one, without publishing.
    void followCurrentSlideHistory(GraphicsScene *scene);
    // A process-diagram slide became current: published and announced when presenting.
    void diagramSlideShown(Workbook *workbook, GraphicsScene *scene);
    // The file dialogs, or the answers tests set.
    QString askOpenFile(const QString &caption, const QString &folder, const QString &filter);
    QString askSaveFile(const QString &caption, const QString &folder, const QString &filter);
    // The selected whiteboard items of the current slide, in selection order.
    QList<Item *> selectedShapes() const;
    void applyCharFormat(const QTextCharFormat &format);
    void showTextFormat(Item *text);
    void showOneShape(Item *item);
    void showSeveralShapes(const QList<Item *> &items);
    void selectFillStyle(int style);
    // The eight text-format widgets, always shown, hidden, enabled or disabled together.
    QList<QWidget *> fontControls() const;
    // Asks for a picture file; a null picture when cancelled or when the file is no picture.
    QPixmap askPicture(const QString &caption, QString *fileName);
    void swapColors();
    void setToDefaultColors();
    void createShortcuts();
    void createToolbars();
    void createTextFormatControls();
    void createPaintPropertyControls();
    void readSettings();
    void writeSettings();
    // The session transport while it exists and is connected, else the stub.
    WbNetworkImpl *activeTransport() const;
    bool activeConnected() const;
    // The sharing action's picture (kept when empty) and its texts, untranslated.
    void setSharingAction(const QString &icon, const char *toolTip, const char *text);
    void retranslateSharingAction();
    // The texts the window sets beside its form's.
    void retranslateWindow();
    void retranslateControls();
    void applyCallState(bool connected, bool moderator, bool presenter, bool hasPresenter);
    double fitScale(GraphicsScene *scene, const QString &mode) const;
    // "Window", "Width" or "Height": a zoom that follows the view's size.
    static bool isFitMode(const QString &text);
    // The fit mode of a zoom box text as shown (translated); empty for any other text.
    static QString fitModeShown(const QString &shown);
    // Writes the current workbook into the file; false with the reason in *error.
    bool writeWorkbookFile(Workbook *workbook, const QString &path, QString *error);

    Ui_WhiteBoardWindow *m_ui;
    QUndoView *m_undoView = nullptr;
    QString m_clientInfo;
    bool m_standAlone;
    bool m_connected = false;
    bool m_moderator = false;
    bool m_presenter = false;
    bool m_hasPresenter = false;
    QUndoGroup *m_undoGroup = nullptr;
    bool m_ignoreLineWidth = false;
    bool m_presentationPaused = false;
    bool m_loadingDocument = true;
    const char *m_sharingToolTip = "";
    const char *m_sharingText = "";
    bool m_duplicatingSlide = false;
    bool m_closing = false;
    QComboBox *m_scaleCombo;
    QByteArray m_defaultToolbarState;
    WorkbookBar *m_workbookBar = nullptr;
    QDir m_documentsDir;
    QDir m_picturesDir;
    QVariantMap m_workbookProperties;
    WhiteboardNetworkCallback *m_networkCallback;
    WbNetworking *m_networking = nullptr;
    WbPeer2Peer *m_peerToPeer = nullptr;
    QPointF m_pasteOffset;
    bool m_suppressPublish = false;
    QShortcut *m_outlineShortcut = nullptr;
    QShortcut *m_filledShortcut = nullptr;
    QShortcut *m_solidShortcut = nullptr;
    QSize m_defaultCanvasSize{640, 480};
    QShortcut *m_connectMenuShortcut = nullptr;
    QShortcut *m_connectMenuMetaShortcut = nullptr;
    bool m_connectMenuShown = false;
    bool m_guestPointersAllowed = false;
    QString m_pointerName;
    int m_pointerId = 0;
    int m_pointerMode = 1;
    bool m_pointerOn = false;
    bool m_pointersLocked = false;
    bool m_pointerNamesShown = false;
    PointerDialog *m_pointerDialog = nullptr;
    QMap<int, WbPointerRecord> m_pointers;
    ColorPicker *m_colorPicker = nullptr;
    DocumentToolBar *m_documentToolBar = nullptr;
    BpmnToolBar *m_bpmnToolBar = nullptr;
    ScreenCaptureWidget *m_screenCaptureWidget = nullptr;
    QColorDialog *m_colorDialog = nullptr;
    // The standard set's colours and width, parked while the highlighter set is shown.
    QPen m_pen{QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    QBrush m_brush{Qt::white};
    bool m_ignoreColor = false;
    bool m_ignoreFillStyle = false;
    bool m_ignoreSides = false;
    bool m_ignoreOpacity = false;
    bool m_ignoreFont = false;
    QPrinter m_printer{QPrinter::HighResolution};
    // Built in code; the palette, the tools and the text editor drive them.
    QToolBar *m_colorsToolbar = nullptr;
    QToolBar *m_propertiesToolbar = nullptr;
    QFrame *m_textFormatFrame = nullptr;
    QLabel *m_fontFamilyLabel = nullptr;
    QComboBox *m_fontFamilyCombo = nullptr;
    QLabel *m_fontSizeLabel = nullptr;
    QComboBox *m_fontSizeCombo = nullptr;
    QLabel *m_fontStyleLabel = nullptr;
    QFrame *m_fontStyleFrame = nullptr;
    QLabel *m_alignmentLabel = nullptr;
    QFrame *m_alignmentFrame = nullptr;
    QPushButton *m_boldButton = nullptr;
    QPushButton *m_italicButton = nullptr;
    QPushButton *m_underlineButton = nullptr;
    QPushButton *m_strikeOutButton = nullptr;
    QPushButton *m_alignLeftButton = nullptr;
    QPushButton *m_alignCenterButton = nullptr;
    QPushButton *m_alignRightButton = nullptr;
    QPushButton *m_alignJustifyButton = nullptr;
    QLabel *m_lineWidthLabel = nullptr;
    QSpinBox *m_lineWidthSpin = nullptr;
    QFrame *m_lineWidthFrame = nullptr;
    QLabel *m_sidesLabel = nullptr;
    QSpinBox *m_sidesSpin = nullptr;
    QFrame *m_sidesFrame = nullptr;
    QLabel *m_fillStyleLabel = nullptr;
    QComboBox *m_fillStyleCombo = nullptr;
    QFrame *m_fillStyleFrame = nullptr;
    // One pause buffer per slide, dropped with the slide.
    std::map<GraphicsScene *, std::unique_ptr<WbSave2Array>> m_pauseBuffers;
};

} // namespace ZB
