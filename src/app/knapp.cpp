/*
 * Sets up the application-wide services in the constructor and afterwards passes their notices on
 * to whoever listens to the application object's signals. Close requests, hot keys and dock
 * positions come in through an event filter, a slot and an overridden callback, and each goes out
 * again as a signal. The single-instance calls go straight to m_instance. SetMainWindow relies on
 * ZbState already knowing whether this is the first instance, because the hot keys are created on
 * that instance alone; the destructor frees them.
 */
#include "app/knapp.h"

#include "app/zbstate.h"
#include "foundation/zbtypes.h"
#include "foundation/accessibility.h"
#include "foundation/devicechange.h"
#include "foundation/hotkeymgr.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/zbmac.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>

// The QApplication base is complete before the members are built, which TranslationsDir needs when
// it falls back to applicationDirPath.
knApp::knApp(int &argc, char **argv)
    : QApplication(argc, argv)
    , CAppBar()
    , m_instance(QString::fromLatin1(kApplicationId))
    , m_translations(TranslationsDir())
{
    m_deviceTimer.setSingleShot(true);
    connect(&m_deviceTimer, &QTimer::timeout, this, &knApp::MediaDeviceChangedFire);
    // A hand-over is a link that reached another process: it is cut as the desktop's links are.
    connect(&m_instance, &platform::SingleInstance::messageReceived, this,
            [this](const QString &message) { Q_EMIT messageReceived(ZbMac::CutUrl(message)); });

    RegisterSignalTypes();
    // Every text field of the program is the screen reader's focus itself, not its viewport.
    ReadViewportsAsTheirFields();

    LoadTranslation(QString());
    // The translator installed last is searched first.
    installTranslator(&m_translations.QtTranslator());
    installTranslator(&m_translations.ProgramTranslator());

    installEventFilter(this);

    m_deviceWatcher = new Zb_MacDetectDeviceChange(this);
    // Signal to signal: the watcher's notice is passed on at once, without the delay of
    // m_deviceTimer.
    connect(m_deviceWatcher, &Zb_MacDetectDeviceChange::SignalMediaDeviceChanged, this,
            &knApp::SignalMediaDeviceChanged);
}

knApp::~knApp()
{
    // HotKeyMgr is created without a parent, so it is freed here, while the members and the
    // QApplication base still exist.
    delete m_hotKeys;
    m_hotKeys = nullptr;
    delete m_deviceWatcher;
    m_deviceWatcher = nullptr;
}

bool knApp::isRunning()
{
    return m_instance.isRunning();
}

bool knApp::sendMessage(const QString &message, int timeoutMs)
{
    return m_instance.sendMessage(message, timeoutMs);
}

platform::SingleInstance::HandOver knApp::handOver(const QString &message, int timeoutMs)
{
    return m_instance.handOver(message, timeoutMs);
}

HRESULT knApp::SetMainWindow(QWidget *window)
{
    HRESULT hr = E_FAIL;
    if (window) {
        m_mainWindow = window;
        // Made once: a later call with another window changes the remembered pointer but keeps the
        // manager. The queued connection runs SlotHotKey from the event loop, after the emitting
        // code has moved on.
        if (ZbState::IsFirstInstance() && !m_hotKeys) {
            m_hotKeys = new HotKeyMgr();
            connect(m_hotKeys, &HotKeyMgr::SignalHotKey, this, &knApp::SlotHotKey, Qt::QueuedConnection);
        }
        hr = S_OK;
    }
    setStyleSheet(QStringLiteral("QLineEdit:disabled { background: lightgray; }"));
    return hr;
}

HRESULT knApp::ClearMainWindow()
{
    // m_mainWindow is a QPointer, so a window that was already destroyed also reads as null and
    // gives S_FALSE.
    if (!m_mainWindow)
        return S_FALSE;
    m_mainWindow = nullptr;
    return S_OK;
}

HRESULT knApp::DockAppBar(QWidget *window, int edge, const QRect &rect)
{
    const HRESULT hr = SetWindow(window);
    // Only negative results are failures; S_FALSE is 1 and goes on to the docking.
    if (hr < 0)
        return hr;
    // Dock gets a local copy, so the caller's rectangle stays as it was.
    QRect strip = rect;
    return Dock(edge, strip);
}

HRESULT knApp::ReleaseAppBar()
{
    return Release();
}

QString knApp::CurrentLanguage()
{
    return AppTranslations::CurrentLanguage();
}

QString knApp::TranslationsDir()
{
    // For an executable /opt/app/bin/prog this starts at /opt/app/bin, cdUp makes it /opt/app, and
    // the result is /opt/app/Translations/.
    QDir dir(QFileInfo(ZbState::ExecutablePath(true)).absolutePath());
    if (ZbState::ExecutablePath(true).isEmpty())
        dir = QDir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    return dir.absolutePath() + QStringLiteral("/Translations/");
}

bool knApp::LoadTranslation(const QString &language)
{
    const bool loaded = m_translations.Load(language);
    // Set, not left to Qt: Qt would take the direction from its own translation for the locale
    // and lay out texts the program shows in English right to left.
    setLayoutDirection(m_translations.LayoutDirection());
    LogMessage(QStringLiteral("App: language %1, %2 texts, laid out %3")
                   .arg(AppTranslations::CurrentLanguage(),
                        m_translations.ProgramTranslator().isEmpty() ? QStringLiteral("English") : QStringLiteral("translated"),
                        layoutDirection() == Qt::RightToLeft ? QStringLiteral("right to left") : QStringLiteral("left to right")),
               LogMinimum);
    return loaded;
}

bool knApp::eventFilter(QObject *object, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the
    // comparison. For a Close sent to the application itself, returning true stops delivery, so
    // the program ends only if a listener of SignalKn4Exit decides so.
    if (event && object == this) {
        if (event->type() == QEvent::Close) {
            Q_EMIT SignalKn4Exit();
            event->ignore();
            return true;
        }
        return false;
    }
    return QApplication::eventFilter(object, event);
}

HRESULT knApp::OnDockPosition(const QRect &rectDock)
{
    Q_EMIT SignalDockPosition(rectDock);
    return S_OK;
}

void knApp::SlotHotKey(int iHotKey)
{
    Q_EMIT SignalHotKey(iHotKey);
}

void knApp::MediaDeviceChanged()
{
    m_deviceTimer.stop();
    m_deviceTimer.start(kDeviceChangeDelayMs);
}

void knApp::MediaDeviceChangedFire()
{
    Q_EMIT SignalMediaDeviceChanged();
}
