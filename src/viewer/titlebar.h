#pragma once

// The title bar that the remote-screen window's frameless frame carries: a menu button with the
// logo, minimise, maximise/restore and close. It moves the frame when dragged, maximises it by
// resizing to the frame's maximum size, and lets its owner fill the top of its menu. GUI thread.

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSpacerItem;
class QToolButton;

namespace ZB {

class titlebar : public QWidget
{
    Q_OBJECT

public:
    // frame is the parent that the bar moves, resizes and closes; every button is buttonHeight
    // high and the bar 4 pixels higher. spareValue is kept for the caller only.
    titlebar(QWidget *frame, int spareValue, int buttonHeight);

    void SetTitle(const QString &text);
    void SetInfo(const QString &text);
    void SetActive(bool active);
    void SetStretch(bool on);
    // The owner may insert its own widgets into the layout at *index (right after the menu button).
    QHBoxLayout *GetLayout(int *index);
    // Area the frame's top-left corner must stay in while moved; a null rectangle means none.
    void SetBounds(const QRect &bounds) { m_bounds = bounds; }

    // For tests and the owner.
    bool IsMaximized() const { return m_maximized; }
    bool IsActive() const { return m_active; }
    bool HasStretch() const { return m_stretchOn; }
    QString Title() const { return m_title; }
    QString Info() const { return m_info; }
    QToolButton *MenuButton() const { return m_btnMenu; }
    QToolButton *MinimizeButton() const { return m_btnMinimize; }
    QToolButton *RestoreButton() const { return m_btnRestore; }
    QToolButton *CloseButton() const { return m_btnClose; }
    // Builds the menu SlotBtnMenu would show, without running it (the caller owns it).
    QMenu *BuildMenu();
    // Carries out a chosen menu entry as SlotBtnMenu does after the menu returns.
    void ExecuteMenuChoice(QMenu *menu, QAction *chosen);

Q_SIGNALS:
    void SignalAddMenuAction(QMenu *pMenu);
    void SignalExecuteMenuAction(const QAction *pAction);

public Q_SLOTS:
    void SlotBtnMenu();
    void SlotBtnMinimize();
    void SlotBtnRestore();
    void SlotParentResized(QSize sizeOld, QSize sizeNew);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The restore button shows what a click does: maximise, or give the frame its size back.
    void ShowRestoreButtonFor(bool maximized);
    QWidget *m_frame;
    QSize m_savedSize;
    int m_spareValue;
    int m_buttonHeight;
    QRect m_bounds;
    QHBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr; // never created: texts go to the menu and the tool tip
    bool m_stretchOn = false;
    QSpacerItem *m_stretch = nullptr;
    QToolButton *m_btnMenu = nullptr;
    QToolButton *m_btnMinimize = nullptr;
    QToolButton *m_btnRestore = nullptr;
    QToolButton *m_btnClose = nullptr;
    QIcon m_logo;
    QPixmap m_pixMinimize;
    QPixmap m_pixMaximize;
    QPixmap m_pixNormal;
    QPixmap m_pixClose;
    bool m_active = false;
    bool m_doubleClickRestores = true;
    bool m_maximized = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QString m_title;
    QString m_info;
};

} // namespace ZB
