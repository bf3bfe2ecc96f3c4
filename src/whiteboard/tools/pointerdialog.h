#pragma once

// The floating "Pointers" panel: how the local pointer follows the mouse and, for the
// presenter, how guests' pointers behave (allowed, named, relayed to everyone, cleared,
// locked), and the stored defaults of these choices. Each control calls the whiteboard window,
// which owns the pointer table and sends the pointer messages.
//
// Threads: the GUI thread only.

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QPushButton;
class QRadioButton;

namespace ZB {

// What the panel asks of the whiteboard window.
class IPointerPanelOwner
{
public:
    virtual ~IPointerPanelOwner() = default;
    virtual void setPointerMode(int mode) = 0;
    virtual void sendPointerNamesShown(bool shown) = 0;
    // Repaints the current slide so names appear or vanish at once (nothing without one).
    virtual void repaintCurrentSlide() = 0;
    virtual void setGuestPointersAllowed(bool allowed) = 0;
    virtual void clearPointers(bool all) = 0;
    virtual void sendClearPointers(bool all) = 0;
    virtual void sendAllPointers() = 0;
    virtual void sendPointersLocked(bool locked) = 0;
    virtual void leavePointerMode() = 0;
    virtual bool isClosing() const = 0;
    virtual bool isPresenter() const = 0;
    // The window's top-left position on the screen.
    virtual QPoint windowPosition() const = 0;
};

class PointerDialog : public QWidget
{
    Q_OBJECT

public:
    // parent: the window's widget; owner: the window (not owned).
    PointerDialog(QWidget *parent, IPointerPanelOwner *owner, bool presenterControls);
    ~PointerDialog() override;

    // Applies the stored defaults; only the first call does anything.
    void readDefaultSettings();
    // Shows the mode (0 follows the mouse, 1 click to point) without telling the window.
    void setPointerState(int mode);
    void setPointerNamesShown(bool shown);
    void showPresenterControls(bool shown);
    void resetPosition();

    int pointerState() const { return m_pointerState; }
    bool namesShown() const { return m_namesShown; }
    bool pointersVisibleToOthers() const { return m_pointersVisibleToOthers; }
    bool isLocked() const { return m_locked; }

    // The controls, for tests.
    QCheckBox *guestPointers() const { return m_guestPointers; }
    QCheckBox *visibleToOthers() const { return m_visibleToOthers; }
    QRadioButton *clickToPoint() const { return m_clickToPoint; }
    QRadioButton *followsMouse() const { return m_followsMouse; }
    QRadioButton *hideNames() const { return m_hideNames; }
    QRadioButton *showNames() const { return m_showNames; }
    QPushButton *lockButton() const { return m_lock; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *setDefaultButton() const { return m_setDefault; }
    QPushButton *restoreDefaultsButton() const { return m_restoreDefaults; }
    QFrame *guestFrame() const { return m_guestFrame; }

protected:
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void slotLockPointersTriggered();
    void slotPointerStateChanged(QAbstractButton *button);
    void slotGuestPointersToggled(bool b);
    void slotGuestPointerNamesShown(QAbstractButton *button);
    void slotPointersVisibleToOthers(bool b);
    void slotClearPointers();
    void slotWriteDefaultSettings();
    void slotResetToDefaultSettings();

private:
    void showLockIcon();
    void keepBelowTop();
    void fixSize();

    IPointerPanelOwner *m_owner;
    bool m_locked = false;
    bool m_presenterControls = false;
    int m_pointerState = 1;
    bool m_namesShown = false;
    bool m_settingsRead = false;
    bool m_pointersVisibleToOthers = false;
    QRadioButton *m_clickToPoint = nullptr;
    QRadioButton *m_followsMouse = nullptr;
    QButtonGroup *m_pointerGroup = nullptr;
    QFrame *m_guestFrame = nullptr;
    QCheckBox *m_guestPointers = nullptr;
    QCheckBox *m_visibleToMe = nullptr;
    QCheckBox *m_visibleToOthers = nullptr;
    QRadioButton *m_hideNames = nullptr;
    QRadioButton *m_showNames = nullptr;
    QButtonGroup *m_namesGroup = nullptr;
    QFrame *m_buttonFrame = nullptr;
    QPushButton *m_lock = nullptr;
    QPushButton *m_clear = nullptr;
    QFrame *m_defaultFrame = nullptr;
    QPushButton *m_setDefault = nullptr;
    QPushButton *m_restoreDefaults = nullptr;
};

} // namespace ZB
