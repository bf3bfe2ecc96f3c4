#include "foundation/devicechange.h"

#include <QFileSystemWatcher>
#include <QMediaDevices>
#include <QThread>

#include <vector>

namespace {

// Qt Multimedia's device lists come from the sound server, which its back end waits for without
// a limit: a hung server would hang the thread that asks. They are watched on a thread of their
// own; at the end it is given this long, then left to the process.
constexpr unsigned long kWatchEndWaitMs = 2000;

// Watch threads that did not end: kept reachable, never destroyed while they run.
std::vector<QThread *> &LeftBehind()
{
    static auto *threads = new std::vector<QThread *>;
    return *threads;
}

} // namespace

Zb_MacDetectDeviceChange::Zb_MacDetectDeviceChange(QObject *parent)
    : QObject(parent)
{
    AddListener();
}

Zb_MacDetectDeviceChange::Zb_MacDetectDeviceChange(const QString &deviceFolder, QObject *parent)
    : QObject(parent)
    , m_folder(deviceFolder)
{
    AddListener();
}

Zb_MacDetectDeviceChange::~Zb_MacDetectDeviceChange()
{
    RemoveListener();
}

void Zb_MacDetectDeviceChange::AddListener()
{
    if (m_listening)
        return;
    m_listening = true;
    if (!m_folder.isEmpty()) {
        m_watcher = new QFileSystemWatcher(QStringList{m_folder}, this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                [this] { OnHardwarePropertyChanged(kDevicesProperty); });
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("sound device watch"));
    auto *anchor = new QObject;
    anchor->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, anchor, &QObject::deleteLater);
    // The lists' signals reach this object through queued connections, on the GUI thread.
    connect(m_thread, &QThread::started, anchor, [this, anchor] {
        auto *devices = new QMediaDevices(anchor);
        connect(devices, &QMediaDevices::audioInputsChanged, this,
                [this] { OnHardwarePropertyChanged(kDevicesProperty); });
        connect(devices, &QMediaDevices::audioOutputsChanged, this,
                [this] { OnHardwarePropertyChanged(kDevicesProperty); });
    });
    m_thread->start();
}

void Zb_MacDetectDeviceChange::RemoveListener()
{
    if (!m_listening)
        return;
    m_listening = false;
    delete m_watcher;
    m_watcher = nullptr;
    if (m_thread) {
        m_thread->quit();
        if (m_thread->wait(kWatchEndWaitMs))
            delete m_thread;
        else
            LeftBehind().push_back(m_thread);
        m_thread = nullptr;
    }
}

void Zb_MacDetectDeviceChange::OnHardwarePropertyChanged(quint32 property)
{
    if (property == kDevicesProperty && m_listening)
        Q_EMIT SignalMediaDeviceChanged();
}
