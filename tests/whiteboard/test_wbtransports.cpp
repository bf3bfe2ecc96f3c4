// The whiteboard transports: the session transport's packets, hello, call state and
// reassembly; the file and byte-array transports; the stub.

#include "wbrecording.h"

#include "whiteboard/stream/wbtransports.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryFile>

using namespace ZB;
using wbtest::RecordingCallback;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Gives one framed message of 13 bytes, an 8-byte header and a 5-byte body; the tests below cut it
// at these places.
QByteArray removeMessage(int wb, int slide)
{
    WbSave2Array a(nullptr);
    a.SendRemove(wb, slide);
    return a.Data();
}

} // namespace

TEST(WbSession, PacketsLeaveOnlyWhileConnected)
{
    RecordingCallback cb;
    WbNetworking net(nullptr, &cb);
    QSignalSpy sent(&net, &WbNetworking::SignalWhiteboardPacketSend);
    EXPECT_FALSE(net.IsConnected());
    net.SendHello("KN1 on Linux");
    // The call answers true even though no packet leaves, so the result does not show whether
    // there is a connection.
    EXPECT_TRUE(net.SendCommand(0, 0, 1, 0, {}));
    EXPECT_EQ(sent.count(), 0);

    net.setCallState(true, false, true, false);
    EXPECT_TRUE(net.IsConnected());
    EXPECT_EQ(cb.lines, QStringList{"callstate 1001"});

    // The literal is split after \xa9 because "b" is a hexadecimal digit and would otherwise be
    // read as part of the escape.
    const QString info = QString::fromUtf8("KN5 on D\xc3\xa9" "bian");
    net.SendHello(info);
    ASSERT_EQ(sent.count(), 1);
    const QByteArray hello = sent[0][0].toByteArray();
    // 43 is one type byte, a 16-bit count, and two entries of 20 bytes: key length 8, key 3, tag
    // 1, and 8 for the integer or the text length. The text is added in UTF-8, where the accented
    // letter takes two bytes.
    EXPECT_EQ(hello.size(), 8 + 43 + info.toUtf8().size());
    // The signal's second argument is true for a hello and false for the remove message below.
    EXPECT_TRUE(sent[0][1].toBool());
    EXPECT_EQ(hello.mid(8, 3), hex("00 0002"));

    net.SendRemove(2, 5);
    ASSERT_EQ(sent.count(), 2);
    EXPECT_EQ(sent[1][0].toByteArray(), hex("0000000000000005 09 0002 0005"));
    EXPECT_FALSE(sent[1][1].toBool());
}

TEST(WbSession, ReassemblyOfReceivedPackets)
{
    RecordingCallback cb;
    WbNetworking net(nullptr, &cb);
    const QByteArray one = removeMessage(1, 2), two = removeMessage(3, 4);

    net.PacketReceived(one + two);
    EXPECT_EQ(cb.lines, (QStringList{"remove 1 2", "remove 3 4"}));
    cb.lines.clear();

    // A header at the very end of a packet: its body comes with the next packet (an empty
    // packet in between changes nothing).
    net.PacketReceived(one.left(8));
    net.PacketReceived(QByteArray());
    net.PacketReceived(one.mid(8));
    EXPECT_EQ(cb.lines, QStringList{"remove 1 2"});
    cb.lines.clear();

    // Header and two body bytes: the two bytes are dropped, the next packet is the body.
    net.PacketReceived(one.left(10));
    net.PacketReceived(one.mid(8));
    EXPECT_EQ(cb.lines, QStringList{"remove 1 2"});
    cb.lines.clear();

    net.PacketReceived(QByteArray());
    EXPECT_TRUE(cb.lines.isEmpty());
}

TEST(WbSession, ACorruptLengthCostsOnlyTheNextPacket)
{
    RecordingCallback cb;
    WbNetworking net(nullptr, &cb);
    // A header announcing far more than any packet holds.
    net.PacketReceived(hex("00000000ffffffff"));
    // The next packet cannot complete it: the length is dropped and the packet read whole.
    net.PacketReceived(removeMessage(7, 1));
    net.PacketReceived(removeMessage(7, 2));
    EXPECT_EQ(cb.lines, (QStringList{"remove 7 1", "remove 7 2"}));
}

TEST(WbSession, SenderRightGatesWhatIsApplied)
{
    RecordingCallback cb;
    WbNetworking net(nullptr, &cb);
    WbSave2Array packet(nullptr);
    packet.SendRemove(-1, -1);
    packet.SendPointer(0, 0, 4, true, {{"p", QPointF(2, 3)}});
    // The refused remove message is skipped by itself; the pointer after it in the same packet is
    // still applied.
    net.PacketReceived(packet.Data(), false);
    EXPECT_EQ(cb.lines, QStringList{"pointer 0 0 4 1 {p=QPointF:}"});
    net.PacketReceived(packet.Data(), true);
    // One line from the first pass and two from the second, where the remove message counts as
    // well.
    EXPECT_EQ(cb.lines.size(), 3);
}

TEST(WbFile, WritesAndReadsBackSkippingStrayBytes)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    WbSave2File writer(nullptr, &file);
    writer.SendRemove(1, 1);
    writer.SendInfo(0, -1, {{"fileName", "a.zbd"}});
    writer.SendUndoIndex(0, 1, 3, false);
    EXPECT_FALSE(writer.HasWriteError());
    // Five bytes are fewer than a header needs, so they cannot form another message at the end of
    // the file.
    file.write("\x01\x02\x03\x04\x05", 5);
    // Writing left the position at the end, and the reader uses the same open file.
    file.seek(0);

    RecordingCallback cb;
    WbSave2File reader(nullptr, &file);
    // The callback has to be connected before Read, which delivers the messages as it goes.
    reader.ConnectToServer(&cb);
    reader.Read(&file);
    EXPECT_EQ(cb.lines, (QStringList{"remove 1 1", "info 0 -1 {fileName=QString:a.zbd}",
                                     "undo 0 1 3 0"}));
}

TEST(WbFile, AFailedWriteIsReported)
{
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    WbSave2File writer(nullptr, &readOnly);
    EXPECT_TRUE(writer.SendRemove(1, 1)); // the codec still answers true
    // The device refuses the write, and HasWriteError is where this shows, so a caller has to ask
    // for it after sending.
    EXPECT_TRUE(writer.HasWriteError());
}

TEST(WbArray, TakeReplayAndBatches)
{
    WbSave2Array a(nullptr);
    a.SendRemove(1, 1);
    a.SendRemove(1, 2);
    RecordingCallback cb;
    a.ConnectToServer(&cb);
    a.Replay();
    a.Replay();
    // Replay leaves the data in place: two messages played twice give four lines. TakeData below
    // hands the bytes over and empties the array.
    EXPECT_EQ(cb.lines.size(), 4);
    EXPECT_EQ(a.TakeData(), removeMessage(1, 1) + removeMessage(1, 2));
    EXPECT_TRUE(a.TakeData().isEmpty());
    EXPECT_TRUE(a.IsEmpty());

    a.SendBatch(2, 3, true);
    a.SendCommand(2, 3, 1, 0, {});
    // Messages of an open batch are not yet part of the data; they appear there when the batch
    // ends.
    EXPECT_TRUE(a.IsEmpty());
    a.SendBatch(2, 3, false);
    EXPECT_FALSE(a.IsEmpty());

    // Made with bytes: a paste.
    WbSave2Array paste(nullptr, removeMessage(9, 9));
    RecordingCallback pcb;
    paste.ConnectToServer(&pcb);
    paste.Replay();
    EXPECT_EQ(pcb.lines, QStringList{"remove 9 9"});
}

TEST(WbStub, DropsEverything)
{
    WbPeer2Peer stub(nullptr);
    EXPECT_FALSE(stub.IsConnected());
    // Sending succeeds without a connection, so callers need no special case for the stub.
    EXPECT_TRUE(stub.SendRemove(1, 1));
    stub.SendBatch(1, 1, true);
    stub.SendRemove(1, 1);
    // Batches are still tracked although nothing is sent, so this one stays open until its end
    // marker comes.
    EXPECT_EQ(stub.OpenBatchCount(), 1);
    RecordingCallback cb;
    EXPECT_FALSE(stub.Listen(&cb));
    EXPECT_TRUE(stub.ConnectToServer(&cb));
}
