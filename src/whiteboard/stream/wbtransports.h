#pragma once

// The media of the whiteboard message stream, each a QObject and a WbNetworkImpl codec:
//  - WbNetworking: the conference session. Outgoing packets leave as a signal the main window
//    relays into the session's whiteboard channel; received packets are cut into framed
//    messages and decoded into the callback. It also holds whether the client is connected.
//  - WbSave2File: writes packets to a QIODevice (workbook files) and reads them back.
//  - WbSave2Array: collects packets in memory and replays them (clipboard data, the pause
//    buffer of a slide, a slide being duplicated).
//  - WbPeer2Peer: a stub without a medium; what is sent to it is lost.
//
// Threads: the whiteboard window's thread only.

#include "whiteboard/stream/wbmessagestream.h"
#include "whiteboard/stream/wbnetworkimpl.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QIODevice;

namespace ZB {

class WbNetworking : public QObject, public WbNetworkImpl
{
    Q_OBJECT

public:
    // Disconnected, with a fresh incoming stream; decodes into the callback (not owned).
    WbNetworking(IWbBoard *board, IZB_WhiteboardNetworkCallback *callback);
    ~WbNetworking() override;

    // One call-state report of the main window, in its order. Sets the connected flag and
    // passes every report on to the callback as a WbCallState (connected, moderator,
    // presenter, has a presenter).
    void setCallState(bool bIsConnected, bool bAmIModerator, bool bHasAPresenter,
                      bool bIsPresenter);
    bool IsConnected() override;
    // Emits the packet when connected; false (nothing emitted) otherwise.
    bool EmitPacket(const QByteArray &packet, bool bHelloPacket);
    // The hello: type 0 and the map {"tvc": clientInfo, "tvp": 1}, emitted as a hello packet.
    void SendHello(const QString &clientInfo) override;

    // Decodes every whole framed message of a received packet. A body length announced by a
    // header at the very end of a packet is taken from the start of the next packet only; if
    // that packet cannot complete the body, the length is forgotten and the packet is parsed
    // from its start, so a corrupt header costs at most the packet after it. Bytes that do
    // not complete a message are dropped. Without a sender right from the session every
    // message is accepted.
    void PacketReceived(const QByteArray &packet);
    // The same, for a packet whose sender the session named: when the sender does not hold the
    // whiteboard presenter right, only what any participant may send is applied.
    void PacketReceived(const QByteArray &packet, bool senderMayPresent);
    // Forgets a half-received message and a pending length (the window does it on every
    // call-state change).
    void ResetIncoming();

Q_SIGNALS:
    void SignalWhiteboardPacketSend(const QByteArray &packet, bool bHelloPacket);

protected:
    bool SendData(const QByteArray &packet) override;

private:
    bool m_connected = false;
    std::unique_ptr<WbMessageStream> m_incoming;
};

class WbSave2File : public QObject, public WbNetworkImpl
{
    Q_OBJECT

public:
    // The device is not owned; the caller opens and closes it.
    WbSave2File(IWbBoard *board, QIODevice *device);
    ~WbSave2File() override;

    // Decodes every whole framed message the device still holds from its current position;
    // a trailing partial message stays unread (a pending length is kept for the next call).
    // The callback must have been set with ConnectToServer.
    void Read(QIODevice *device);
    // Whether some packet could not be written whole. The codec's send operations answer true
    // whatever the device did, so a saver asks here before it commits the file.
    bool HasWriteError() const { return m_writeError; }

protected:
    // Writes the packet in one write; false (and HasWriteError) when not every byte was taken.
    bool SendData(const QByteArray &packet) override;

private:
    std::unique_ptr<WbMessageStream> m_incoming;
    QIODevice *m_device;
    bool m_writeError = false;
};

class WbSave2Array : public QObject, public WbNetworkImpl
{
    Q_OBJECT

public:
    explicit WbSave2Array(IWbBoard *board);
    WbSave2Array(IWbBoard *board, const QByteArray &bytes);
    ~WbSave2Array() override;

    QByteArray Data() const { return m_data; }
    bool IsEmpty() const { return m_data.isEmpty(); }
    // The collected bytes; the collection is empty afterwards.
    QByteArray TakeData();
    // Decodes every whole framed message of the collected bytes from the first byte; the bytes
    // stay. The callback must have been set with ConnectToServer.
    void Replay();

protected:
    bool DoListen() override { return true; }
    bool DoConnectToServer() override { return true; }
    bool SendData(const QByteArray &packet) override;

private:
    std::unique_ptr<WbMessageStream> m_incoming;
    QByteArray m_data;
};

class WbPeer2Peer : public QObject, public WbNetworkImpl
{
    Q_OBJECT

public:
    explicit WbPeer2Peer(IWbBoard *board);
    ~WbPeer2Peer() override;

    bool IsConnected() override { return m_connected; }

public Q_SLOTS:
    void ConnectedToServer() {}
    void ConnectionFromClient() {}
    void ReadFromSocket() {}

protected:
    bool DoListen() override { return false; }
    bool DoConnectToServer() override { return true; }
    bool SendData(const QByteArray &) override { return false; }

private:
    bool m_connected = false;
};

// The reading loop shared by the file and byte-array transports: feeds the stream every piece
// the device holds whole and decodes each completed body.
void ReadFramedMessages(QIODevice *device, WbMessageStream &stream, WbNetworkImpl &codec);

} // namespace ZB
