#pragma once

// The program's application object. main makes exactly one, on its stack, after the start
// options (see ZbState). It carries the single-instance identity shared by every instance of
// one user, registers the types that queued signals carry, loads the translations, turns the
// platform's close request into SignalKn4Exit for the main window to answer, relays the global
// hot keys and audio-device changes, and docks the main window to a screen edge (CAppBar).
//
// The desktop's "reopen" notice of the original platform has no X11 counterpart: starting the
// program again hands "qxel" to this instance, which brings the main window forward.
//
// Threads: GUI thread only.

#include "app/apptranslations.h"
#include "foundation/appbar.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class HotKeyMgr;
class Zb_MacDetectDeviceChange;

class knApp : public QApplication, public CAppBar
{
    Q_OBJECT

public:
    // The identity every instance shares; the single-instance files are named from it and the
    // user id.
    static constexpr char kApplicationId[] = "Telarix Client";
    static constexpr int kDeviceChangeDelayMs = 2000;

    // argc must stay valid for the object's life (QApplication keeps a reference).
    knApp(int &argc, char **argv);
    ~knApp() override;

    // ---- Single instance (same shape as the usual single-application class)
    // Whether another instance runs; when none does, this one becomes it and listens.
    bool isRunning();
    // Hands message to the running instance; false when it was not acknowledged in timeoutMs.
    bool sendMessage(const QString &message, int timeoutMs);
    // The same with the reason of a failure (see platform::SingleInstance::HandOver).
    platform::SingleInstance::HandOver handOver(const QString &message, int timeoutMs);
    platform::SingleInstance &singleInstance() { return m_instance; }

    // ---- Main window
    // Remembers the window and, on the first instance, takes the global hot keys. 0, or E_FAIL
    // for a null window. Sets the application's style sheet either way.
    HRESULT SetMainWindow(QWidget *window);
    // 1 when no window is set, else forgets it and returns 0.
    HRESULT ClearMainWindow();
    QWidget *MainWindow() const { return m_mainWindow; }
    HotKeyMgr *HotKeys() const { return m_hotKeys; }

    HRESULT DockAppBar(QWidget *window, int edge, const QRect &rect);
    HRESULT ReleaseAppBar();

    // ---- Translations
    static QString CurrentLanguage();
    // Stores a non-empty language as pref_translation (an empty one reads it, defaulting to the
    // system locale) and loads "qt_" and "lang_" files for it from TranslationsDir(); Qt's own
    // texts fall back to Qt's translation folder. The layout then takes the direction of the
    // program's texts (AppTranslations::LayoutDirection). True when already current, else whether
    // the program's file loaded.
    bool LoadTranslation(const QString &language);
    // <folder above the executable's>/Translations/
    static QString TranslationsDir();

    bool eventFilter(QObject *object, QEvent *event) override;
    HRESULT OnDockPosition(const QRect &rectDock) override;

public Q_SLOTS:
    void SlotHotKey(int iHotKey);

Q_SIGNALS:
    void SignalMediaDeviceChanged();
    void SignalHotKey(int iHotKey);
    void SignalDockPosition(QRect rectDock);
    void SignalKn4Restore();
    void SignalKn4Exit();
    // A later instance's hand-over text, cut as a link from the desktop is
    // (ZbMac::kMaxUrlBytes).
    void messageReceived(const QString &message);

private Q_SLOTS:
    void MediaDeviceChanged();
    void MediaDeviceChangedFire();

private:
    platform::SingleInstance m_instance;
    QTimer m_deviceTimer;
    QPointer<QWidget> m_mainWindow;
    HotKeyMgr *m_hotKeys = nullptr;
    AppTranslations m_translations;
    QWidget m_hidden;
    Zb_MacDetectDeviceChange *m_deviceWatcher = nullptr;
};
