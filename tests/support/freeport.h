#pragma once

// A loopback port for a test's own listener.

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QTcpServer>

namespace telarix::test {

// The port a listener on port 0 gets comes from the range the kernel also draws the source ports of
// outgoing connections from, so another test's client could take it between this probe and the
// listener the test then opens on it. A port below that range is taken only by a listener that
// asks for it by number, so one drawn at random there stays free.
inline quint16 FreeListenPort()
{
    int ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int low = range.readAll().simplified().split(' ').value(0).toInt(&ok);
        if (ok)
            ephemeralLow = low;
    }
    constexpr int kFirst = 10000;
    for (int attempt = 0; ephemeralLow > kFirst + 100 && attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(kFirst, ephemeralLow));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace telarix::test
