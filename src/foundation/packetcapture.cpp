/*
 * Runs one libpcap capture on a thread of its own and writes the packets to a file. StartCapture
 * stores the request and starts the thread; run calls CaptureLoop, which finds the adapter, opens
 * it, sets the filter, creates the file and then stays in pcap_loop, with OnPacket called for each
 * packet. The packet limit or StopCapture ends the loop through m_stop and pcap_breakloop.
 * m_running is a mark kept apart from the thread's own state, and MarkStopped closes the handles
 * before it clears that mark.
 */
#include "foundation/packetcapture.h"

#include "foundation/log.h"

#include <QFile>
#include <QMutexLocker>
#include <QNetworkInterface>

#include <pcap/pcap.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QHostAddress ToHostAddress(const sockaddr *address)
{
    // An adapter address may be missing or of a family other than IP, such as a link-layer
    // address; both give a null QHostAddress, which FindAdapter skips.
    if (!address)
        return {};
    if (address->sa_family == AF_INET || address->sa_family == AF_INET6)
        return QHostAddress(address);
    return {};
}

} // namespace

PacketCapture::PacketCapture(QObject *parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("QThread: PacketCapture"));
    RegisterZbMetaTypes();
}

PacketCapture::~PacketCapture()
{
    // A QThread must not be destroyed while it runs, so the thread is joined first. The
    // MarkStopped below covers a thread that has ended with its mark still set, as after a failed
    // adapter search.
    if (isRunning())
        StopCapture();
    MarkStopped();
}

HRESULT PacketCapture::StartCapture(const QHostAddress &local, const QString &filter, const QString &file,
                                    zbuint32 packetLimit, QObject *receiver)
{
    // The thread reads the fields below without a lock, so they are replaced only while it is not
    // running.
    if (isRunning())
        return MarkRunning();
    m_local = local;
    m_filter = filter;
    m_file = file;
    m_limit = packetLimit;
    m_receiver = receiver;
    // Cleared here rather than by the thread, so a stop that comes before the thread has opened
    // the adapter is not forgotten.
    m_stop = false;
    const HRESULT hr = MarkRunning();
    start();
    return hr;
}

HRESULT PacketCapture::StopCapture()
{
    // Set before the lock is taken: CaptureLoop reads m_stop under the same lock, so a stop is
    // either seen there or finds the open handle and breaks its loop.
    m_stop = true;
    {
        QMutexLocker lock(&m_handleLock);
        if (m_pcap)
            pcap_breakloop(m_pcap);
    }
    quit();
    // run has no event loop, so it is the break above, not quit, that ends it. The thread must be
    // gone before MarkStopped closes the handles it uses.
    wait();
    return MarkStopped();
}

HRESULT PacketCapture::MarkRunning()
{
    bool expected = false;
    return m_running.compare_exchange_strong(expected, true) ? S_OK : S_FALSE;
}

HRESULT PacketCapture::MarkStopped()
{
    if (!m_running.load())
        return S_FALSE;
    CloseHandles();
    m_running = false;
    return S_OK;
}

HRESULT PacketCapture::CloseHandles()
{
    // Only called when the loop is not running: by the capture thread after it returned, or by
    // the owner once the thread has finished.
    pcap *handle = nullptr;
    pcap_dumper *dumper = nullptr;
    {
        // Taking the pointers out under the lock leaves StopCapture with either an open handle or
        // null, never one that is being closed.
        QMutexLocker lock(&m_handleLock);
        handle = std::exchange(m_pcap, nullptr);
        dumper = std::exchange(m_dumper, nullptr);
    }
    if (!handle) {
        if (dumper)
            pcap_dump_close(dumper);
        return S_FALSE;
    }
    // S_OK is returned only when a file was open as well; a capture that failed before its file
    // was made closes the adapter and returns S_FALSE.
    HRESULT hr = S_FALSE;
    if (dumper) {
        m_stop = true;
        pcap_dump_close(dumper);
        hr = S_OK;
    }
    pcap_close(handle);
    return hr;
}

HRESULT PacketCapture::FindAdapter(const QHostAddress &local, QString *error)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t *devices = nullptr;
    if (pcap_findalldevs(&devices, errbuf) != 0) {
        *error = QString::fromLocal8Bit(errbuf);
        return E_FAIL;
    }
    bool found = false;
    for (pcap_if_t *device = devices; device && !found; device = device->next) {
        for (pcap_addr_t *address = device->addresses; address && !found; address = address->next) {
            const QHostAddress candidate = ToHostAddress(address->addr);
            if (candidate.isNull() || !candidate.isEqual(local))
                continue;
            found = true;
            m_local = local;
            m_adapterDevice = QByteArray(device->name);
            m_adapterName = QString::fromLocal8Bit(device->name);
            m_adapterDescription = device->description ? QString::fromLocal8Bit(device->description) : QString();
        }
    }
    pcap_freealldevs(devices);
    if (!found) {
        *error = QStringLiteral("no capture device owns %1").arg(local.toString());
        return E_FAIL;
    }
    // Stays in place when Qt lists no entry for the address; the mask only matters to filters that
    // test for IPv4 broadcast.
    m_netmask = QHostAddress(QStringLiteral("255.255.255.255"));
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().isEqual(local))
                m_netmask = entry.netmask();
        }
    }
    return S_OK;
}

void PacketCapture::ConnectReceiver()
{
    m_connections.clear();
    if (!m_receiver)
        return;
    const QMetaObject *meta = m_receiver->metaObject();
    m_connections << connect(this, SIGNAL(SignalPacketCaptureStart(zbuint32)), m_receiver,
                             SLOT(SlotPacketCaptureStart(zbuint32)), Qt::QueuedConnection);
    m_connections << connect(this, SIGNAL(SignalPacketCaptureProgress(zbuint32)), m_receiver,
                             SLOT(SlotPacketCaptureProgress(zbuint32)), Qt::QueuedConnection);
    // A receiver may take the error text or leave it out.
    if (meta->indexOfSlot("SlotPacketCaptureStop(zbuint32,zbuint32,QString)") >= 0)
        m_connections << connect(this, SIGNAL(SignalPacketCaptureStop(zbuint32, zbuint32, QString)), m_receiver,
                                 SLOT(SlotPacketCaptureStop(zbuint32, zbuint32, QString)), Qt::QueuedConnection);
    else
        m_connections << connect(this, SIGNAL(SignalPacketCaptureStop(zbuint32, zbuint32, QString)), m_receiver,
                                 SLOT(SlotPacketCaptureStop(zbuint32, zbuint32)), Qt::QueuedConnection);
}

void PacketCapture::DisconnectReceiver()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void PacketCapture::Fail(const QString &error)
{
    // Every failure comes before the start signal, so a receiver can get a stop without a start.
    LogMessage(QStringLiteral("Capture: %1").arg(error), LogMinimum);
    Q_EMIT SignalPacketCaptureStop(m_limit.load(), 0, error);
}

namespace {

// The capture holds the adapter's traffic: the file is the user's alone (0600), and is made
// anew. A previous capture (or whatever a link at the name points to) is removed by name, and
// the new file is created exclusively, so a link planted meanwhile is never followed.
pcap_dumper *OpenDumpFile(pcap *handle, const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    FILE *stream = ::fdopen(fd, "wb");
    // The error text is taken before the descriptor is closed, as close may change errno.
    if (!stream) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    // The dumper owns the stream from here on; pcap_dump_close closes it.
    pcap_dumper *dumper = pcap_dump_fopen(handle, stream);
    if (!dumper) {
        *error = QString::fromLocal8Bit(pcap_geterr(handle));
        std::fclose(stream);
    }
    return dumper;
}

} // namespace

HRESULT PacketCapture::CaptureLoop()
{
    m_count = 0;
    ConnectReceiver();
    // Only a failed adapter search returns E_FAIL, and run then leaves the running mark set until
    // StopCapture or the destructor clears it. The later failures return S_OK, so run closes what
    // was opened. The variables stand here because a goto may not jump over their initialisation.
    HRESULT hr = S_OK;
    QString error;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap *handle = nullptr;
    pcap_dumper *dumper = nullptr;
    bool stopped = false;

    if (FAILED(FindAdapter(m_local, &error))) {
        hr = E_FAIL;
        Fail(error);
        goto done;
    }
    handle = pcap_open_live(m_adapterDevice.constData(), kSnapLength, 0, kReadTimeoutMs, errbuf);
    if (!handle) {
        Fail(QStringLiteral("cannot open %1: %2").arg(m_adapterName, QString::fromLocal8Bit(errbuf)));
        goto done;
    }
    {
        QMutexLocker lock(&m_handleLock);
        m_pcap = handle;
    }
    if (!m_filter.isEmpty()) {
        bpf_program program{};
        const quint32 netmask = m_netmask.toIPv4Address();
        // toIPv4Address gives host byte order, and pcap_compile expects network order.
        if (pcap_compile(handle, &program, m_filter.toLocal8Bit().constData(), 1, htonl(netmask)) != 0) {
            Fail(QStringLiteral("filter: %1").arg(QString::fromLocal8Bit(pcap_geterr(handle))));
            goto done;
        }
        const int set = pcap_setfilter(handle, &program);
        pcap_freecode(&program);
        if (set != 0) {
            Fail(QStringLiteral("filter: %1").arg(QString::fromLocal8Bit(pcap_geterr(handle))));
            goto done;
        }
    }
    dumper = OpenDumpFile(handle, m_file, &error);
    if (!dumper) {
        Fail(QStringLiteral("cannot create %1: %2").arg(m_file, error));
        goto done;
    }
    {
        // A stop that came while the adapter was being opened found no handle to break.
        QMutexLocker lock(&m_handleLock);
        m_dumper = dumper;
        stopped = m_stop.load();
    }
    Q_EMIT SignalPacketCaptureStart(m_limit.load());
    if (!stopped) {
        const zbuint32 limit = m_limit.load();
        // pcap_loop takes -1 as no limit. A limit of 500 is passed as 500; one above INT_MAX is
        // cut to it, since the cast could make it negative and so unlimited.
        const int count = limit == 0 ? -1 : static_cast<int>(std::min<zbuint32>(limit, INT_MAX));
        pcap_loop(handle, count, &PacketCapture::OnPacket, reinterpret_cast<unsigned char *>(this));
    }
    // Flushed before the signal, so a receiver told of the stop finds the packets in the file.
    pcap_dump_flush(dumper);
    Q_EMIT SignalPacketCaptureStop(m_limit.load(), m_count, QString());

done:
    // Queued signals already posted still reach the receiver after the disconnect, the stop signal
    // among them.
    DisconnectReceiver();
    return hr;
}

void PacketCapture::OnPacket(unsigned char *user, const pcap_pkthdr *header, const unsigned char *data)
{
    auto *self = reinterpret_cast<PacketCapture *>(user);
    if (!self || !header || !data || !self->m_dumper)
        return;
    ++self->m_count;
    Q_EMIT self->SignalPacketCaptureProgress(self->m_count);
    pcap_dump(reinterpret_cast<unsigned char *>(self->m_dumper), header, data);
    const zbuint32 limit = self->m_limit.load();
    // With a limit of 3, the third packet is written, sets m_stop and breaks the loop; the test of
    // m_stop below also catches a stop requested between packets.
    if (limit != 0 && self->m_count >= limit)
        self->m_stop = true;
    if (self->m_stop.load())
        pcap_breakloop(self->m_pcap);
}

void PacketCapture::run()
{
    setPriority(QThread::HighPriority);
    setTerminationEnabled(false);
    if (!FAILED(CaptureLoop()))
        MarkStopped();
}
