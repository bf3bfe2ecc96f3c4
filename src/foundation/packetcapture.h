#pragma once

// Recording the client's network traffic into a libpcap capture file for support: the adapter
// that owns the client's local address is opened with libpcap, optionally restricted by a filter
// expression, and every captured packet is written to the file until the packet limit is reached
// or the capture is stopped. Start, progress and stop reach a receiver through queued signals.
//
// Opening a capture device needs CAP_NET_RAW (root, or `setcap cap_net_raw,cap_net_admin+eip` on
// the binary); without it the open fails and the stop signal says so.
//
// Threads: StartCapture, StopCapture and the destructor run in the owner's (GUI) thread; run,
// FindAdapter, CaptureLoop and OnPacket run in the capture thread. The only call another thread
// makes on the libpcap handles while the loop runs is pcap_breakloop, under m_handleLock; the
// handles are closed only after the loop has returned.

#include "foundation/zbtypes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

struct pcap;
struct pcap_dumper;
struct pcap_pkthdr;

class PacketCapture : public QThread
{
    Q_OBJECT
public:
    static constexpr zbuint32 kDefaultLimit = 500;
    static constexpr int kSnapLength = 65536;
    // How long libpcap waits for packets before the loop looks at a break request.
    static constexpr int kReadTimeoutMs = 1000;

    explicit PacketCapture(QObject *parent = nullptr);
    // Stops a capture that still runs (breaking the loop and waiting for the thread), then
    // closes what is open.
    ~PacketCapture() override;

    // Stores the values, marks the object running and starts the thread. 0, or 1 when it was
    // marked running already (the thread is started either way; a start while it runs does
    // nothing to it). packetLimit 0 captures until StopCapture. receiver is not owned; it gets
    // the signals through queued connections to its slots SlotPacketCaptureStart(zbuint32),
    // SlotPacketCaptureProgress(zbuint32) and SlotPacketCaptureStop(zbuint32, zbuint32[, QString]).
    HRESULT StartCapture(const QHostAddress &local, const QString &filter, const QString &file, zbuint32 packetLimit,
                         QObject *receiver);
    // Breaks the loop, waits for the thread, then closes what is still open. 1 when idle.
    HRESULT StopCapture();

    HRESULT MarkRunning();
    HRESULT MarkStopped();
    bool IsMarkedRunning() const { return m_running.load(); }

    // The adapter chosen by the last FindAdapter (capture thread; read once it has finished).
    QString AdapterName() const { return m_adapterName; }
    QHostAddress Netmask() const { return m_netmask; }

Q_SIGNALS:
    void SignalPacketCaptureStart(zbuint32 ulRequested);
    // ulActual is the number of packets written; error is empty after a capture and holds
    // libpcap's text when the adapter could not be found or opened, the filter not compiled or
    // set, or the file not created (ulActual is 0 then).
    void SignalPacketCaptureStop(zbuint32 ulRequested, zbuint32 ulActual, const QString &error);
    void SignalPacketCaptureProgress(zbuint32 ulCaptured);

protected:
    void run() override;

private:
    HRESULT CloseHandles();
    HRESULT FindAdapter(const QHostAddress &local, QString *error);
    HRESULT CaptureLoop();
    void Fail(const QString &error);
    void ConnectReceiver();
    void DisconnectReceiver();
    static void OnPacket(unsigned char *user, const pcap_pkthdr *header, const unsigned char *data);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<zbuint32> m_limit{kDefaultLimit};

    // Written by StartCapture before the thread starts, read by the thread.
    QHostAddress m_local;
    QString m_filter;
    QString m_file;
    QObject *m_receiver = nullptr;

    // Capture thread only (until it has finished).
    QHostAddress m_netmask;
    QString m_adapterName;
    QByteArray m_adapterDevice; // the name exactly as libpcap gave it
    QString m_adapterDescription;
    zbuint32 m_count = 0;
    QList<QMetaObject::Connection> m_connections;

    // Guards the two handle pointers: the capture thread publishes and clears them, the owner's
    // StopCapture breaks the loop through them.
    QMutex m_handleLock;
    pcap *m_pcap = nullptr;
    pcap_dumper *m_dumper = nullptr;
};
