#include "foundation/devicechange.h"

#include <QFileSystemWatcher>
#include <QMediaDevices>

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
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, [this] { OnHardwarePropertyChanged(kDevicesProperty); });
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, [this] { OnHardwarePropertyChanged(kDevicesProperty); });
}

void Zb_MacDetectDeviceChange::RemoveListener()
{
    if (!m_listening)
        return;
    m_listening = false;
    delete m_watcher;
    m_watcher = nullptr;
    delete m_devices;
    m_devices = nullptr;
}

void Zb_MacDetectDeviceChange::OnHardwarePropertyChanged(quint32 property)
{
    if (property == kDevicesProperty && m_listening)
        Q_EMIT SignalMediaDeviceChanged();
}
