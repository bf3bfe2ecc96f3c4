#pragma once
// The annotation tool window: a small always-on-top palette whose buttons pick the overlay's
// tools and backgrounds, save the annotated screen as PNG and load images as background. It
// owns the overlay and keeps the drawing settings (font, pen colour and width, remembered in
// the settings store) that the overlay, the shape builder and the text tool read.
//
// Screen captures come from the application: SignalCaptureRequest asks for one, and the
// answer arrives at SlotCaptureConfirm (both queued).
//
// GUI thread only.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

class IAnnotationHost;
class QComboBox;
class QImage;
class QMenu;
class WhiteBoard;

// A tool button that paints its own 20 x 20 picture and, with its drop-down corner on,
// reports presses in that corner separately.
class MenuToolButton : public QToolButton
{
    Q_OBJECT
public:
    MenuToolButton(QWidget* parent, const QString& iconPath);
    void SetDropDown(bool on);

Q_SIGNALS:
    void triggered();
    void signalMenuDropdownPressed(QPoint globalPos);
    void signalMenuButtonPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
    QPixmap m_normal;
    QPixmap m_disabled;
    QSize m_size{20, 20};
    QPoint m_corner{14, 16};
    bool m_dropDown = false;
};

class AnnotationToolbar : public QWidget
{
    Q_OBJECT
public:
    // Restacks the tool window above the overlay and its owner, renewing its transient owner.
    void RaiseAboveBoard();
    AnnotationToolbar(IAnnotationHost* host, QWidget* parent);
    ~AnnotationToolbar() override;

    bool GetVisible(bool& out) const;
    void SetAnnotationVisible(bool show, bool force);
    void ShowToolbar(bool force);
    void HideToolbar(bool force);
    void CloseAnnotation(bool reset);

    void GetPen(QPen& pen) const;
    void GetFont(QFont& font) const { font = m_font; }
    void SetFont(const QFont& font) { m_font = font; }
    void GetColor(QColor& color) const { color = m_color; }
    void SetColor(const QColor& color) { m_color = color; }
    void SetWidth(int width) { m_width = width; }
    int Width() const { return m_width; }
    WhiteBoard* GetWhiteBoard() const { return m_whiteBoard; }
    QImage* GetImage() const { return m_image; }
    void SetImage(QImage* image) { m_image = image; }
    QString WorkingDirectory() const { return m_workingDirectory; }
    QString LoadDirectory() const { return m_loadDirectory; }
    void SetWorkingDirectory(const QString& path);
    void SetLoadDirectory(const QString& path);
    QString SaveFileName() const;
    int WidthIndex() const;
    QComboBox* WidthBox() const { return m_widthBox; }
    QString FilePrefix() const { return m_prefix; }
    // What the prefix dialog does with its text: an empty text keeps the prefix.
    void ApplyFilePrefix(const QString& text);
    // The image files of the working folder the load menu offers, sorted by name.
    QStringList WorkingDirectoryImages() const;
    // Save target and pending flag, as Save As sets them.
    void SetSaveTarget(const QString& file);

Q_SIGNALS:
    void SignalCaptureRequest();
    void SignalCaptureConfirm(QPixmap);
    void SignalAnnotationVisible(bool);

public Q_SLOTS:
    void SlotToggleToolbar();
    void SlotCaptureRequest();
    void SlotCaptureConfirm(QPixmap rScreen);
    // No picture of the screen can be had: the tool window and the blank board, which says so.
    // refused: the desktop refused the picture (the next Annotate asks it again).
    void SlotCaptureFailed(QString reason, bool refused = false);

private Q_SLOTS:
    void SlotWhiteBoardVisible(bool visible);
    void SlotDrawComboBox();
    void SlotIndexToPenWidth(int index);
    void SlotLoadFileDialog();
    void SlotSetNewLoadPath(QString path);
    void SlotLoadFileListMenu(QPoint globalPos);
    void SlotLoadFileSelected(QAction* action);
    void SlotSaveFile();
    void SlotDirectoryDialog();
    void SlotFileNamePrefixDialog();
    void SlotSaveFileMenu(QPoint globalPos);
    void SlotSaveFileDialog();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    void SetStaysOnTop(bool on);
    QToolButton* SetupToolButton(const QString& name, QToolButton* button);
    WId WhiteBoardWinId() const;
    void ReadSettings();
    void WriteSettings();
    bool WritePng(const QPixmap& image, const QString& file);

    IAnnotationHost* m_host;
    WhiteBoard* m_whiteBoard = nullptr;
    QWidget* m_central = nullptr;
    QList<QToolButton*> m_drawButtons;  // the buttons the overlay's visibility enables
    MenuToolButton* m_saveButton = nullptr;
    MenuToolButton* m_loadButton = nullptr;
    // The buttons' tool tips, untranslated, for a language chosen while running.
    QList<std::pair<QWidget*, const char*>> m_texts;
    int m_row = 2;
    QList<int> m_widths;
    QComboBox* m_widthBox = nullptr;
    QString m_loadFile;
    QString m_saveTarget;
    bool m_savePending = false;
    QString m_prefix;
    QFont m_font;
    QColor m_color = Qt::yellow;
    int m_width = 7;
    QImage* m_image = nullptr;
    QString m_loadDirectory;
    QString m_workingDirectory;
    bool m_drawEnabled = true;
};
