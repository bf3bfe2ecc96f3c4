#pragma once
// The annotation overlay: a top-level window over the primary monitor (what the screen grab
// takes) on which annotations are drawn. It paints a background (the captured screen, a white board or a loaded image) into
// its drawing image, into which the shape builder draws finished strokes; placed texts are
// frames of the text input. It selects the tool and cursor, repaints from the shape list,
// deletes shapes, clears the board and owns the pen.
//
// Owned by the tool window. GUI thread only.

#include <functional>
#include <memory>

#include <QImage>
#include <QPen>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "annotation/shapemaker.h"

namespace platform {
class X11LayoutWatcher;
}

class AnnotationToolbar;
class IAnnotationHost;
class TextInput;

class WhiteBoard : public QWidget
{
    Q_OBJECT
public:
    enum { BackgroundNone = 0, BackgroundPlain = 1, BackgroundScreen = 2, BackgroundFile = 3 };
    enum { EditDrawing = 0, EditSelecting = 1, EditDeleted = 2 };

    WhiteBoard(IAnnotationHost* host, AnnotationToolbar* toolbar);
    ~WhiteBoard() override;

    // waitForCapture: hide, ask for a new screen capture and show when it comes (or after
    // 10 s on the white board); otherwise show at once over the whole screen.
    void ShowBoard(bool waitForCapture);
    void HideBoard(bool reset);
    // Loads an image file as background; a relative name is taken in the working folder.
    // False when the image cannot be read (nothing changes then).
    bool LoadBackground(const QString& file);
    QPixmap WidthSample(int width) const;
    // What an accepted colour dialog does: pen, tool window and builder take the colour.
    void ApplyPenColor(const QColor& color);

    // The line the overlay shows over a blank board that stands in for a picture of the screen
    // the desktop did not give; empty otherwise.
    QString Notice() const { return m_notice; }
    void ClearNotice();

    // For the tool window and tests.
    ShapeMaker* Builder() const { return m_builder; }
    ShapeEditor* Editor() const { return m_editor; }
    TextInput* Text() const { return m_textInput; }
    int Tool() const { return m_tool; }
    int EditState() const { return m_editState; }
    int BackgroundKind() const { return m_backgroundKind; }
    const QPen& Pen() const { return m_pen; }
    QImage& DrawingImage() { return m_image; }
    // The clock of the Clear All double-click guard (tests step it instead of waiting).
    void SetClearClock(std::function<qint64()> clock);

Q_SIGNALS:
    void signalTextChanged(QString);
    void SignalWhiteBoardVisible(bool);
    void SignalCaptureRequest();
    // Escape was pressed while the overlay is shown and a window of the program is active.
    void SignalEscape();

public Q_SLOTS:
    void SlotClearAll();
    void SetEditMode();
    void DrawText();
    void DrawFreeHand();
    void drawStraightLine();
    void DrawArrow();
    void drawEllipse();
    void SlotDrawRectangle();
    void drawOctagon();
    void drawHighLight();
    void drawNothing() {}
    void SlotCaptureConfirm(QPixmap rScreen);
    void SlotCaptureTimeout();
    // No picture of the screen can be had (reason: for the log; refused: the desktop refused it,
    // and asks again at the next Annotate): the blank board, and the line that says why.
    void SlotCaptureFailed(const QString& reason, bool refused = false);
    void SlotShowPenColorDialog();
    void ShowPenWidthDialog();
    void SlotDeleteShape();
    void SlotLoadScreen() {}
    void SlotSaveScreen() {}
    void SlotSetPenWidth(int width);
    void SlotBackgroundPlain();
    void SlotBackgroundImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Reset();
    void SetMode(int tool);
    void UpdateCursor();
    void RedrawShapes();
    // To size logical pixels of dpr device pixels each, the old picture kept at the top left.
    static void ResizeImage(QImage* image, const QSize& size, qreal dpr);
    void CreateTextInput();
    void ShowFullScreen();
    // A monitor removed or made primary while shown: over the primary monitor again, with a
    // new picture of it when the old one showed another monitor.
    void SlotMonitorsChanged();

    IAnnotationHost* m_host;
    AnnotationToolbar* m_toolbar;
    bool m_backgroundDirty = true;
    int m_backgroundKind = BackgroundNone;
    QList<ShapeItem*>* m_shapes = nullptr;
    ShapeMaker* m_builder = nullptr;
    ShapeEditor* m_editor = nullptr;
    QPixmap m_snapshot;
    QPixmap m_plain;
    QPixmap* m_background = nullptr;
    int m_tool = ShapeFreeHand;
    QImage m_image;
    int m_editState = EditDrawing;
    QPen m_pen;
    TextInput* m_textInput = nullptr;
    std::function<qint64()> m_clock;
    qint64 m_clearStarted = 0;
    QTimer m_captureTimer;
    QString m_notice;
    bool m_monitorsChangeQueued = false;
    // While shown: the primary monitor it covers (device pixels), and the X server's monitor
    // changes, which Qt does not always report.
    QRect m_shownMonitor;
    std::unique_ptr<platform::X11LayoutWatcher> m_layout;
};
