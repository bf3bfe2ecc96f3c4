#pragma once
// The application's icon in the desktop's tray, with its pop-up menu of the main window's most
// used commands (show or hide the window, join, host a planned session, disconnect, annotate,
// present, quit) and the balloon messages of the rest of the application. Where the desktop has
// no tray the messages come as modal information boxes instead.
//
// It holds no session logic: each menu entry calls a main-window slot, and every state change
// arrives through the main window's signals (ConnectMainWindow). GUI thread only.

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QMenu;
class kn4;

class ZbSystemTray : public QWidget
{
    Q_OBJECT
public:
    // The process's tray while it exists, else null. The main window creates it.
    static ZbSystemTray* Instance();

    explicit ZbSystemTray(QWidget* parent);
    ~ZbSystemTray() override;

    // Keeps the window (not owned) and follows its state from now on. Returns 0.
    int ConnectMainWindow(kn4* window);
    // On the way to exit: the icon stops reacting, loses its menu and disappears.
    void Shutdown();

    // Logs "title: text", then shows a balloon of `seconds` or, without a tray, a modal box.
    int ShowMessage(QSystemTrayIcon::MessageIcon icon, int seconds, const QString& title, const QString& text);
    void ShowInfoMessage(const QString& title, const QString& text);
    void ShowCriticalMessage(const QString& title, const QString& text);
    void ShowNewUpdateMessage(const QString& title, const QString& text);

    // For tests and the screenshot: the objects the tray is made of.
    QSystemTrayIcon* Icon() const { return m_trayIcon; }
    QMenu* ContextMenu() const { return m_contextMenu; }
    QMenu* HostMenu() const { return m_hostMenu; }
    QAction* JoinAction() const { return m_joinAction; }
    QAction* DisconnectSelfAction() const { return m_disconnectSelfAction; }
    QAction* DisconnectAllAction() const { return m_disconnectAllAction; }
    QAction* AnnotateAction() const { return m_annotateAction; }
    QAction* ShowAction() const { return m_showAction; }
    QAction* HideAction() const { return m_hideAction; }
    QAction* StartPresentationAction() const { return m_startPresentationAction; }
    QAction* PausePresentationAction() const { return m_pausePresentationAction; }
    QAction* ResumePresentationAction() const { return m_resumePresentationAction; }
    QAction* QuitAction() const { return m_quitAction; }
    // The resource name of the icon shown now.
    QString IconName() const { return m_iconName; }

public Q_SLOTS:
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void messageClicked();
    void slotKn4IsMinimized(bool bIsMinimized);
    void slotKn4ConnectedCall(bool bConnected);
    void slotKn4AccountValidation(bool bValidAccount, bool bCanHost);
    void slotKn4MyStatusPresenter(bool bIsPresenter, bool bIsPresenting, bool bIAmPresentingDesktop);
    void slotKn4MyStatusPresenter(bool bIsPresenter, bool bIsPresenting);
    void slotActionShow();
    void slotActionHide();
    void slotActionExit();
    void slotActionJoin();
    void slotActionHostMenu();
    void slotActionHostSession();
    void slotActionDisconnectSelf();
    void slotActionDisconnectAll();
    void slotActionAnnotate();
    void slotActionPresentationStart();
    void slotActionPresentationPause();
    void slotActionPresentationResume();

protected:
    // A language chosen in the main window's menu: the tray's menu takes it at once.
    void changeEvent(QEvent* event) override;

private:
    QAction* addAction(const char* text, void (ZbSystemTray::*slot)());
    void setIconName(const QString& name);

    kn4* m_window = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_contextMenu = nullptr;
    QMenu* m_hostMenu = nullptr;                    // owned by the tray
    bool m_pendingUpdate = false;
    QAction* m_joinAction = nullptr;
    QAction* m_disconnectSelfAction = nullptr;
    QAction* m_disconnectAllAction = nullptr;
    QAction* m_annotateAction = nullptr;
    QAction* m_showAction = nullptr;
    QAction* m_hideAction = nullptr;
    QAction* m_startPresentationAction = nullptr;
    QAction* m_pausePresentationAction = nullptr;
    QAction* m_resumePresentationAction = nullptr;
    QAction* m_quitAction = nullptr;
    QList<QPair<QAction*, const char*>> m_actionTexts; // each menu entry's untranslated text
    QString m_iconName;
};
