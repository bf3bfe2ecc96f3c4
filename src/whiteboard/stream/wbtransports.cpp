/*
 * Gives the message codec its media: a Qt signal for the live session, a device for files and a
 * byte array in memory, plus a stub. On the way in, bytes are cut into pieces of exactly the size
 * the message stream asks for, and each time Feed reports a complete message it goes to Decode.
 * The stream object outlives a single call, so a message begun in one can be finished in the next.
 */
#include "whiteboard/stream/wbtransports.h"

#include "foundation/log.h"

#include <QBuffer>
#include <QIODevice>

namespace ZB {

// ---- Session transport ----

WbNetworking::WbNetworking(IWbBoard *board, IZB_WhiteboardNetworkCallback *callback)
    : QObject(nullptr), WbNetworkImpl(board), m_incoming(std::make_unique<WbMessageStream>())
{
    // Virtual calls made during construction stop at this class, so an override of Listen or
    // DoListen in a class derived from it would not run here.
    Listen(callback);
}

WbNetworking::~WbNetworking() = default;

void WbNetworking::setCallState(bool bIsConnected, bool bAmIModerator, bool bHasAPresenter,
                                bool bIsPresenter)
{
    // Updated before the callback is told, so whatever it sends from OnCallState is already judged
    // by the new state. It is also kept when there is no callback.
    m_connected = bIsConnected;
    if (!m_callback)
        return;
    WbCallState state;
    // The fields are set by name because the parameters come in another order: bHasAPresenter
    // stands before bIsPresenter.
    state.connected = bIsConnected;
    state.moderator = bAmIModerator;
    state.presenter = bIsPresenter;
    state.hasPresenter = bHasAPresenter;
    m_callback->OnCallState(state);
}

bool WbNetworking::IsConnected()
{
    return m_connected;
}

bool WbNetworking::EmitPacket(const QByteArray &packet, bool bHelloPacket)
{
    // While disconnected a packet is dropped, not queued for later.
    if (!m_connected)
        return false;
    Q_EMIT SignalWhiteboardPacketSend(packet, bHelloPacket);
    return true;
}

bool WbNetworking::SendData(const QByteArray &packet)
{
    return EmitPacket(packet, false);
}

void WbNetworking::SendHello(const QString &clientInfo)
{
    WbMessageStream s;
    QVariantMap hello;
    hello.insert(QStringLiteral("tvc"), clientInfo);
    hello.insert(QStringLiteral("tvp"), 1);
    s.WriteUInt8(WbMsgHello).WriteVariantMap(hello);
    // Emitted directly, so a hello never waits in a batch and carries the hello flag that SendData
    // leaves off.
    EmitPacket(s.Framed(), true);
}

void WbNetworking::ResetIncoming()
{
    m_incoming = std::make_unique<WbMessageStream>();
}

void WbNetworking::PacketReceived(const QByteArray &packet)
{
    // Without word on the sender, every message is let through, including those reserved for the
    // presenter.
    PacketReceived(packet, true);
}

void WbNetworking::PacketReceived(const QByteArray &packet, bool senderMayPresent)
{
    if (packet.isEmpty())
        return;
    qsizetype at = 0;
    // A length left pending by the previous packet is honoured only when this packet holds the
    // whole body; otherwise it is dropped and the packet read from its first byte.
    if (m_incoming->HasPendingBody() && m_incoming->NeededBytes() > quint64(packet.size())) {
        LogMessage(QStringLiteral("Whiteboard: a message announced in the previous packet did not "
                                  "arrive; %1 bytes pending dropped")
                       .arg(m_incoming->NeededBytes()),
                   LogMore);
        // With 500 bytes pending and a packet of 40, the old length is forgotten and the 40 bytes
        // are read as the start of a new message.
        ResetIncoming();
    }
    for (;;) {
        const quint64 needed = m_incoming->NeededBytes();
        // Compared as quint64 before any narrowing, so a huge announced length ends the loop
        // instead of turning negative. Leftover bytes too few for the next piece are not kept; a
        // length already fed stays pending for the next packet.
        if (quint64(packet.size() - at) < needed)
            break;
        const QByteArray piece = packet.mid(at, qsizetype(needed));
        at += qsizetype(needed);
        // With 30 bytes pending and a packet of 50, the first piece completes that message and the
        // other 20 are read as what follows. An unknown type does not stop the loop, as the result
        // of Decode is not used.
        if (m_incoming->Feed(piece))
            Decode(*m_incoming, senderMayPresent);
    }
}

// ---- Reading from a device ----

void ReadFramedMessages(QIODevice *device, WbMessageStream &stream, WbNetworkImpl &codec)
{
    if (!device)
        return;
    for (;;) {
        const quint64 needed = stream.NeededBytes();
        // Checked before reading, so an incomplete tail stays unread in the device.
        if (quint64(device->bytesAvailable()) < needed)
            break;
        const QByteArray piece = device->read(qint64(needed));
        if (quint64(piece.size()) != needed)
            break;
        // Decoded with the default permission: stored messages are applied in full, whoever
        // presents now.
        if (stream.Feed(piece))
            codec.Decode(stream);
    }
}

// ---- File transport ----

WbSave2File::WbSave2File(IWbBoard *board, QIODevice *device)
    : QObject(nullptr), WbNetworkImpl(board), m_device(device)
{
}

WbSave2File::~WbSave2File() = default;

bool WbSave2File::SendData(const QByteArray &packet)
{
    // A missing device counts as -1 bytes written, which no packet size equals, so it takes the
    // same failure path.
    const qint64 written = m_device ? m_device->write(packet) : -1;
    if (written != packet.size()) {
        // Only the first failure is logged; later packets are still tried.
        if (!m_writeError)
            LogMessage(QStringLiteral("Whiteboard: writing to the file failed: %1")
                           .arg(m_device ? m_device->errorString() : QStringLiteral("no file")),
                       LogMinimum);
        m_writeError = true;
        return false;
    }
    return true;
}

void WbSave2File::Read(QIODevice *device)
{
    // Needs a callback set through Listen beforehand, as the constructor sets none and Decode
    // would then deliver nothing.
    if (!m_incoming)
        m_incoming = std::make_unique<WbMessageStream>();
    ReadFramedMessages(device, *m_incoming, *this);
}

// ---- Byte-array transport ----

WbSave2Array::WbSave2Array(IWbBoard *board) : QObject(nullptr), WbNetworkImpl(board) {}

WbSave2Array::WbSave2Array(IWbBoard *board, const QByteArray &bytes)
    : QObject(nullptr), WbNetworkImpl(board), m_data(bytes)
{
}

WbSave2Array::~WbSave2Array() = default;

bool WbSave2Array::SendData(const QByteArray &packet)
{
    m_data.append(packet);
    return true;
}

QByteArray WbSave2Array::TakeData()
{
    QByteArray out;
    // The swap leaves the array empty, so the next message starts a new one.
    out.swap(m_data);
    return out;
}

void WbSave2Array::Replay()
{
    if (!m_incoming)
        m_incoming = std::make_unique<WbMessageStream>();
    // Reading from a copy keeps the buffer unchanged if a callback sends through this transport
    // and appends to m_data. The data is not consumed: a second Replay delivers it again.
    QByteArray copy = m_data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ReadFramedMessages(&buffer, *m_incoming, *this);
}

// ---- Stub ----

WbPeer2Peer::WbPeer2Peer(IWbBoard *board) : QObject(nullptr), WbNetworkImpl(board) {}

WbPeer2Peer::~WbPeer2Peer() = default;

} // namespace ZB
