#pragma once

// Frameless top-level frame of the remote-screen window: a panel border, the title bar above a
// content widget, and resizing by the edges and corners within optional bounds. GUI thread.

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace ZB {

class titlebar;

class customframe : public QFrame
{
    Q_OBJECT

public:
    // spareValue and buttonHeight go to the title bar (the window passes 50 and 34).
    customframe(int spareValue, int buttonHeight);

    // Area the frame stays in while resized or moved; a null rectangle means none.
    void SetBounds(const QRect &bounds);
    QRect Bounds() const { return m_bounds; }
    titlebar *TitleBar() const { return m_titleBar; }
    QWidget *Content() const { return m_content; }
    void SetTitle(const QString &text);
    void SetInfo(const QString &text);

    // Hover state, readable by tests.
    bool EdgeTop() const { return m_top; }
    bool EdgeLeft() const { return m_left; }
    bool EdgeRight() const { return m_right; }
    bool EdgeBottom() const { return m_bottom; }
    bool IsDragging() const { return m_dragging; }

Q_SIGNALS:
    void SignalResized(QSize sizeOld, QSize sizeNew);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_spareValue;
    int m_buttonHeight;
    QRect m_bounds;
    titlebar *m_titleBar = nullptr;
    QWidget *m_content = nullptr;
    QPoint m_pressPoint;
    bool m_dragging = false;
    bool m_top = false;
    bool m_left = false;
    bool m_right = false;
    bool m_bottom = false;
    // Layout margin; the edge zone that starts a resize is twice as wide.
    const int m_border = 5;
};

} // namespace ZB
