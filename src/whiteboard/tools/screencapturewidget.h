#pragma once

// The screen-capture region selector: a frameless, translucent blue frame over the desktop that
// the user moves and resizes, then confirms (accept button, Return, double click) or cancels
// (cancel button, Escape). On confirming, the frame leaves the screen, and after a delay that
// lets the X server repaint what it covered, the area it covered is read from the root window
// into capturedPixmap() in device pixels (at a desktop scale of 200 %, twice the frame's logical
// size each way); closing() follows either way. The frame is shown and hidden, never
// run modally, and keeps its place and size between uses.
//
// Threads: the GUI thread only. The delay is a single-shot timer; the GUI thread never waits.

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QPushButton;
class QTimer;

namespace ZB {

// One of the eight square handles on the frame's corners and edge midpoints.
class ResizeHandle : public QWidget
{
    Q_OBJECT

public:
    // The position code (0 top-left, 1 top-middle, 2 top-right, 3 left-middle, 4 bottom-right,
    // 5 bottom-middle, 6 bottom-left, 7 right-middle) chooses only the cursor.
    ResizeHandle(int positionCode, QWidget *parent);

    int positionCode() const { return m_positionCode; }

Q_SIGNALS:
    // pos: the mouse in global coordinates; offset: where the button went down in the handle.
    void handleMoved(QPoint pos, QPoint offset);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_positionCode;
    bool m_pressed = false;
    QPoint m_pressOffset;
};

class ScreenCaptureWidget : public QDialog
{
    Q_OBJECT

public:
    // 450 by 450 with its top-left corner at pos (global coordinates).
    ScreenCaptureWidget(QWidget *parent, const QPoint &pos);
    ~ScreenCaptureWidget() override;

    // The last capture; null before the first, after a cancel and when the grab failed.
    QPixmap capturedPixmap() const { return m_lastCapture; }

    // Time between leaving the screen and reading it, in milliseconds (1000 by default).
    void setGrabDelay(int ms);

    ResizeHandle *handle(int positionCode) const;
    QPushButton *acceptButton() const { return m_acceptButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    // The pixels of a rectangle of the screen in device pixels of the X server's root window
    // (whatever the desktop's scale), read from the root window (Qt's grab of the screen as
    // fallback). Parts outside the screen are black. Null when nothing could be read.
    static QPixmap grabScreen(const QRect &area);

Q_SIGNALS:
    void closing();

public Q_SLOTS:
    void accept() override;
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void resizeHandleMoved(QPoint pos, QPoint offset);

private:
    void retranslate();
    void layoutButtons();
    void layoutHandles();
    void setControlsVisible(bool visible);
    void grabCoveredArea();

    bool m_dragging = false;
    QPoint m_pressPosition;
    ResizeHandle *m_handles[8] = {};
    QPushButton *m_acceptButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPixmap m_lastCapture;
    QTimer *m_grabTimer = nullptr;
    QRect m_captureRect;
};

} // namespace ZB
