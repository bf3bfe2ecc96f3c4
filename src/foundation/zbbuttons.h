#pragma once

// Push and tool buttons that carry a menu without a separate arrow button: a press in the
// small menu area in a corner asks for the menu at once, and holding the left button for
// 1000 ms anywhere else asks for it too. A release reports a click with SignalTriggered(bAlt),
// bAlt meaning Shift was held or another mouse button was used. The buttons only emit signals;
// their owners build and show the menus. GUI thread only.
//
// From the keyboard, a focused button acts as Qt's buttons do: Space, Enter or Return press it
// down and their release clicks it (SignalTriggered, with Shift as the alternative click), and
// the menu key or Shift+F10 asks for its menu below the button.

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QToolButton>

class QTimer;

// The press-and-hold timer. The buttons own one on a QTimer; tests put in one they fire
// themselves, so that no test depends on how long a hold really took.
class ZbHoldTimer : public QObject
{
    Q_OBJECT
public:
    explicit ZbHoldTimer(QObject* parent = nullptr);
    virtual void Start(int ms);
    virtual void Stop();
    virtual bool IsActive() const;

Q_SIGNALS:
    void Expired();

private:
    QTimer* m_timer = nullptr;
};

class ZbPushButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kHoldMs = 1000;

    ZbPushButton(QWidget* parent, int width, int height, const QIcon& icon, bool menuEnabled, bool emitTriggered,
                 const QString& text);

    void SetMenuEnabled(bool enabled);
    bool MenuHover() const { return m_menuHover; }
    // Replaces the hold timer; the button takes ownership.
    void SetHoldTimer(ZbHoldTimer* timer);
    bool InMenuArea(const QPoint& p) const;

Q_SIGNALS:
    void SignalTriggered(bool bAlt);
    void SignalMenuSelected(QPushButton* pButton, QPoint pntGlobalPos);

protected Q_SLOTS:
    void SlotClickTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The key that pressed the button down, 0 while no key holds it.
    int m_keyDown = 0;
    int m_width;
    int m_height;
    int m_arrowSize = 8;
    bool m_menuEnabled;
    bool m_emitTriggered;
    bool m_menuHover = false;
    ZbHoldTimer* m_holdTimer = nullptr;
    QPoint m_menuPoint;
};

class ZbToolButton : public QToolButton
{
    Q_OBJECT
public:
    static constexpr int kHoldMs = 1000;

    ZbToolButton(QWidget* parent, const QSize& iconSize, const QIcon& icon, bool menuEnabled);

    void SetMenuEnabled(bool enabled);
    void SetMenuAlert(bool alert);
    void SetButtonIcon(const QIcon& icon);
    bool MenuHover() const { return m_menuHover; }
    // Replaces the hold timer; the button takes ownership.
    void SetHoldTimer(ZbHoldTimer* timer);
    bool InMenuArea(const QPoint& p) const;
    // Whether the button offers a menu: its corner's, or all of it when only the menu is wanted.
    bool HasMenu() const;
    // What a click of the keyboard does (the menu, for a button that is only a menu), and the
    // menu asked for below the button: for the keys and a screen reader's actions alike.
    void Click(bool alternative);
    void AskForMenu();

Q_SIGNALS:
    void SignalTriggered(bool bAlt);
    void SignalMenuSelected(QToolButton* pButton, QPoint pntGlobalPos);

protected Q_SLOTS:
    void SlotClickTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The key that pressed the button down, 0 while no key holds it.
    int m_keyDown = 0;
    int m_iconWidth;
    int m_iconHeight;
    int m_arrowSize = 7;
    int m_menuAreaSize = 10;
    bool m_menuEnabled;
    bool m_menuHover = false;
    ZbHoldTimer* m_holdTimer = nullptr;
    QPoint m_menuPoint;
    QIcon m_icon;
    QPixmap m_activePixmap;
    QPixmap m_disabledPixmap;
    bool m_menuAlert = false;
};
