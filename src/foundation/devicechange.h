#pragma once

// Notice of a change in the list of audio devices (a headset plugged in or removed), so that the
// phone can look at its devices again: every change of the list emits SignalMediaDeviceChanged
// on the GUI thread. Debouncing is the receiver's business.
//
// The source is Qt Multimedia's device lists (QMediaDevices, backed by PulseAudio or
// PipeWire), read on a thread of their own, since a hung sound server hangs whoever asks it.
// Where no sound server runs, a folder of device nodes (/dev/snd) can be watched instead; tests
// use that with a folder of their own.
//
// Threads: GUI thread; the object lives as long as the application object. RemoveListener
// waits a bounded time for the watch thread and leaves it behind past that.

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QThread;

class Zb_MacDetectDeviceChange : public QObject
{
    Q_OBJECT
public:
    // The property that means "the device list changed" (the four characters "dev#").
    static constexpr quint32 kDevicesProperty = 0x64657623u;

    // Listens to the sound server's device lists.
    explicit Zb_MacDetectDeviceChange(QObject *parent = nullptr);
    // Listens to changes of the entries of deviceFolder.
    Zb_MacDetectDeviceChange(const QString &deviceFolder, QObject *parent);
    ~Zb_MacDetectDeviceChange() override;

    void AddListener();
    void RemoveListener();
    bool IsListening() const { return m_listening; }

    // Emits SignalMediaDeviceChanged for kDevicesProperty; any other property is ignored.
    virtual void OnHardwarePropertyChanged(quint32 property);

Q_SIGNALS:
    void SignalMediaDeviceChanged();

private:
    QString m_folder;
    QThread *m_thread = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_listening = false;
};
