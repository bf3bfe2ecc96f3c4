/*
 * Tests whether libpcap can open an adapter by activating the listed devices in turn until one
 * succeeds.
 */
#include "tools/aboutdialog.h"

#include <pcap/pcap.h>

bool ProbePacketCapture(QString* error)
{
    char buffer[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* devices = nullptr;
    if (pcap_findalldevs(&devices, buffer) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(buffer);
        return false;
    }
    QString lastError;
    bool opened = false;
    for (pcap_if_t* d = devices; d && !opened; d = d->next) {
        pcap_t* handle = pcap_create(d->name, buffer);
        if (!handle) {
            lastError = QString::fromLocal8Bit(buffer);
            continue;
        }
        const int activated = pcap_activate(handle);
        // Positive results of pcap_activate are warnings and the handle works all the same, so
        // only a negative one counts as failure.
        if (activated < 0)
            lastError = QString::fromLocal8Bit(pcap_geterr(handle));
        else
            opened = true;
        pcap_close(handle);
    }
    pcap_freealldevs(devices);
    // A device that failed before the one that opened leaves lastError set, so opened decides.
    if (!opened && error)
        *error = lastError.isEmpty() ? QStringLiteral("no capture device found") : lastError;
    return opened;
}
