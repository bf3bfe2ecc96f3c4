#pragma once

// The whiteboard message codec: turns each whiteboard operation into one message of the
// message stream, holds the messages of one slide or workbook back while a batch is open so
// they leave as one packet, hands packets to its medium, and decodes received messages into
// calls on a callback. It is the second base of every whiteboard transport (session, file,
// byte array, stub); a transport supplies SendData and may override a few hooks.
//
// Wire facts: the first byte of a body is the message type (WbMessageType); workbook, slide and
// image ids are signed 16-bit, item id and undo index signed 32-bit, the pointer id one byte,
// flags one byte. The batch key of a message is "wb:slide", or "wb" alone for slide id -1.
//
// Threads: the whiteboard window's thread only; no locks.

#include "whiteboard/model/boardservices.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <map>

namespace ZB {

class IWbBoard;
class WbMessageStream;

enum WbMessageType : quint8 {
    WbMsgHello = 0,
    WbMsgCommand = 1,
    WbMsgPointer = 2,
    WbMsgCurrentSlide = 3,
    WbMsgUndoIndex = 4,
    WbMsgImage = 5,
    WbMsgInfo = 6,
    WbMsgMap = 7,
    WbMsgImageReference = 8,
    WbMsgRemove = 9,
    WbMsgBatch = 10,
};
constexpr int kLastWbMessageType = WbMsgBatch;
// The pointer byte sent in a position message for a participant whose id's low byte is 0
// (which receivers would take for their own slide pointer).
constexpr quint8 kZeroPointerSubstitute = 0xFF;

// The whiteboard's call state as the transport reports it: four bytes, each 0 or 1.
struct WbCallState
{
    quint8 connected = 0;
    quint8 moderator = 0;
    quint8 presenter = 0;    // the local participant presents the whiteboard
    quint8 hasPresenter = 0; // somebody presents the whiteboard
};

// Receives decoded messages. Ids arrive as signed 16-bit values widened to int. Maps, strings
// and byte arrays live only during the call.
class IZB_WhiteboardNetworkCallback
{
public:
    virtual void OnCallState(WbCallState state) = 0;
    virtual void OnHello(const QVariantMap &map) = 0;
    virtual void OnCommand(short workbookId, short slideId, int itemId, int undoIndex,
                           const QVariantMap &map) = 0;
    virtual void OnPointer(short workbookId, short slideId, signed char pointerId, bool shown,
                           const QVariantMap &map) = 0;
    virtual void OnCurrentSlide(short workbookId, short slideId, bool flag) = 0;
    virtual void OnRemove(short workbookId, short slideId) = 0;
    virtual void OnUndoIndex(short workbookId, short slideId, int undoIndex, bool flag) = 0;
    virtual void OnImage(short workbookId, short imageId, const QString &format,
                         const QByteArray &bytes) = 0;
    virtual void OnInfo(short workbookId, short slideId, const QVariantMap &map) = 0;
    virtual void OnMap(const QVariantMap &map) = 0;
    virtual void OnImageReference(short workbookId, short slideId, short imageId, bool add) = 0;
    virtual void OnBatch(short workbookId, short slideId, bool begin) = 0;
    virtual ~IZB_WhiteboardNetworkCallback() = default;
};

class WbNetworkImpl : public IWbMessageWriter
{
public:
    // The board is not owned and may be null (tests, tools).
    explicit WbNetworkImpl(IWbBoard *board);
    // Open batches are discarded unsent.
    ~WbNetworkImpl() override;
    WbNetworkImpl(const WbNetworkImpl &) = delete;
    WbNetworkImpl &operator=(const WbNetworkImpl &) = delete;

    // Set the callback decoded messages go to (not owned).
    virtual bool Listen(IZB_WhiteboardNetworkCallback *callback);
    // Whether the session can be reached through this transport; false for all but the
    // connected session transport.
    virtual bool IsConnected();
    virtual bool ConnectToServer(IZB_WhiteboardNetworkCallback *callback);

    // Send operations: each encodes one message and always answers true (whether the medium
    // took it is the transport's business; callers ask IsConnected beforehand).
    bool SendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                     const QVariantMap &map) override;
    virtual void SendHello(const QString &clientInfo);
    // The pointer id travels as its low byte; a position message never carries byte 0.
    virtual bool SendPointer(int workbookId, int slideId, int pointerId, bool flag,
                             const QVariantMap &map);
    virtual bool SendCurrentSlide(int workbookId, int slideId, bool flag);
    virtual bool SendRemove(int workbookId, int slideId);
    bool SendUndoIndex(int workbookId, int slideId, int undoIndex, bool flag) override;
    virtual bool SendImage(int workbookId, int imageId, const QString &format,
                           const QByteArray &bytes);
    bool SendImageReference(int workbookId, int slideId, int imageId, bool add) override;
    virtual bool SendInfo(int workbookId, int slideId, const QVariantMap &map);
    virtual bool SendMap(const QVariantMap &map);
    virtual bool SendBatch(int workbookId, int slideId, bool begin);

    static QString BatchKey(int workbookId, int slideId);
    // Hands already framed messages (a pause buffer's bytes) to the medium as one packet.
    bool SendPacket(const QByteArray &packet) { return SendData(packet); }

    // Decodes the stream's current message into one callback call; false for an unknown type
    // (nothing is called). senderMayPresent false drops what only the whiteboard presenter may
    // send (hello replies, commands, slide changes, images, information, removals, pointer
    // settings) and keeps what anyone may (pointer positions and the settings request, batch
    // frames).
    bool Decode(WbMessageStream &stream, bool senderMayPresent = true);

    IZB_WhiteboardNetworkCallback *callback() const { return m_callback; }
    IWbBoard *board() const { return m_board; }
    // Number of batches open now.
    int OpenBatchCount() const { return int(m_batches.size()); }

protected:
    virtual bool DoListen() { return true; }
    virtual bool DoConnectToServer() { return true; }
    // Hands one packet (framed messages back to back) to the medium.
    virtual bool SendData(const QByteArray &packet) = 0;
    // Routes one encoded message: into the open batch of its key, else to the medium at once.
    void Transmit(int workbookId, int slideId, const QByteArray &packet);

    IZB_WhiteboardNetworkCallback *m_callback = nullptr;

private:
    IWbBoard *m_board;
    // Open batches by key; ordered so nothing depends on hash order.
    std::map<QString, QByteArray> m_batches;
};

} // namespace ZB
