// Session packets: the pool's bookkeeping, the packet object, and every class's layout checked
// against an independent Python encoder/decoder (tests/fixtures/zbpacket.py) in both directions.

#include "core/packet.h"
#include "core/packetpool.h"
#include "core/refptr.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace ZB;
using telarix::test::runPython;

namespace {

using Bytes = std::vector<uchar>;

// toHex gives lower-case digits without separators, so results can be compared as plain strings
// with the expected prefixes and with the tool's output.
QByteArray Hex(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())).toHex();
}

QByteArray Hex(const QByteArray &b) { return b.toHex(); }

// Qt's fromHex skips characters that are not hex digits, so a damaged line gives wrong bytes and
// not an error. The comparisons that follow have to catch it.
Bytes FromHex(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

// Qt prints ids in lower case. Both sides of the JSON comparison use braces and upper case.
QString UidText(const zbuid &id) { return id.toString(QUuid::WithBraces).toUpper(); }

// Takes the most significant byte first: 0x4B4D5250 gives "KMRP".
QString CodeText(zbuint32 code)
{
    const char c[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(c, 4);
}

// The reverse of CodeText. A text that is not four characters long, including that of a missing
// key, gives 0.
zbuint32 CodeValue(const QString &text)
{
    const QByteArray b = text.toLatin1();
    return b.size() == 4 ? Wire::Get32(reinterpret_cast<const uchar *>(b.constData())) : 0;
}

// A missing key gives an empty text and so a null id, which lets descriptions leave out ids they
// do not care about.
zbuid Uid(const QJsonObject &o, const char *key) { return QUuid(o.value(key).toString()); }

// The "_hex" form wins when present, since it can carry any bytes. Otherwise the text goes out as
// UTF-8, so lengths count bytes: "é" is two, which makes the SSL golden case 58 + 2 + 2 = 62.
QByteArray TextField(const QJsonObject &o, const QString &key)
{
    if (o.contains(key + "_hex"))
        return QByteArray::fromHex(o.value(key + "_hex").toString().toLatin1());
    return o.value(key).toString().toUtf8();
}

// Fills the common fields of a description into a writer's fields.
void Common(const QJsonObject &d, PacketFields &f)
{
    f.id = Uid(d, "id");
    // Without a "target" key this is a null id, and the writers then produce the untargeted
    // layout, which is 16 bytes shorter.
    f.targetId = Uid(d, "target");
}

// Our C++ writers, driven by the same JSON description the Python encoder reads.
HRESULT CppEncode(const QJsonObject &d, Bytes *out)
{
    // Works in a zeroed scratch buffer that has to hold the largest golden packets of 4096 bytes.
    // It is cut to the real length at the end.
    Bytes buf(kPacketPayloadSize, 0);
    uint total = 0;
    // An unknown class reaches no writer, so this start value is what the caller gets back.
    HRESULT hr = E_INVALIDARG;
    const int cls = d.value("class").toInt();
    // Generic, so that each field struct selects its own WriteFields overload. Call it last in a
    // case, because it sends whatever the struct holds at that moment.
    auto write = [&](auto &f) {
        Common(d, f);
        hr = WriteFields(buf.data(), int(buf.size()), f, &total);
    };
    switch (cls) {
    case 1: {
        ConnectRequestFields f;
        f.clientId = Uid(d, "client");
        f.sessionId = Uid(d, "session");
        f.terminalType = zbuint16(d.value("terminal").toInt());
        f.userName = TextField(d, "name");
        f.password = TextField(d, "password");
        f.ssl = d.value("ssl").toBool();
        write(f);
        break;
    }
    case 2: {
        ConnectReplyFields f;
        f.status = zbuint16(d.value("status").toInt());
        f.clientId = Uid(d, "client");
        f.sessionId = Uid(d, "session");
        f.terminalType = zbuint16(d.value("terminal").toInt());
        f.userName = TextField(d, "name");
        write(f);
        break;
    }
    case 3: {
        OpenChannelFields f;
        f.channel = zbuint16(d.value("channel").toInt());
        write(f);
        break;
    }
    case 4: {
        ChannelReplyFields f;
        f.status = zbuint16(d.value("status").toInt());
        write(f);
        break;
    }
    case 5: {
        RateControlFields f;
        // Read as a double because toInt() gives 0 for values outside the int range, and the rate
        // is an unsigned 32-bit number.
        f.rate = zbuint32(d.value("rate").toDouble());
        write(f);
        break;
    }
    case 6: {
        ParticipantInfoFields f;
        f.clientId = Uid(d, "client");
        f.terminalType = zbuint16(d.value("terminal").toInt());
        f.userName = TextField(d, "name");
        write(f);
        break;
    }
    case 7: {
        // This class has no fields of its own, so only the common ones filled in by write() vary.
        ParticipantGoneFields f;
        write(f);
        break;
    }
    case 16:
    case 19:
        // Both classes carry a tag followed by data. Chat has an extra length before its text and
        // therefore its own writer.
        if (d.value("tag").toString() == "TAHC") {
            ChatFields f;
            f.text = TextField(d, "text");
            write(f);
        } else {
            ChannelDataFields f;
            f.packetClass = EPacketClass(cls);
            f.tag = CodeValue(d.value("tag").toString());
            // Without a "flags" key the packet is one complete record. A given value replaces both
            // bits, which is how the InputData case sends 0.
            f.flags = EPacketFlag::RecordStart | EPacketFlag::RecordEnd;
            if (d.contains("flags"))
                f.flags = zbuint8(d.value("flags").toInt());
            f.data = TextField(d, "data");
            write(f);
        }
        break;
    case 17: {
        KeepAliveFields f;
        write(f);
        break;
    }
    case 18: {
        WhiteboardChunkFields f;
        f.tag = CodeValue(d.value("tag").toString("ZBWB"));
        f.first = d.value("first").toBool();
        f.last = d.value("last").toBool();
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above the
        // sizes used here.
        f.messageSize = zbuint64(d.value("size").toDouble());
        f.data = TextField(d, "data");
        write(f);
        break;
    }
    case 32: {
        ModerationRequestFields f;
        f.code = CodeValue(d.value("code").toString());
        f.value = zbuint16(d.value("value").toInt());
        write(f);
        break;
    }
    case 35: {
        ModerationGrantFields f;
        f.subjectId = Uid(d, "subject");
        f.code = CodeValue(d.value("code").toString());
        f.revoke = zbuint16(d.value("revoke").toInt());
        write(f);
        break;
    }
    case 37: {
        ModerationStatusFields f;
        f.payload = TextField(d, "payload");
        write(f);
        break;
    }
    default:
        break;
    }
    // The output changes on success only, so after a failure the caller's vector is as it was. The
    // writer reports the total, and the unused rest of the buffer is dropped.
    if (SUCCEEDED(hr))
        out->assign(buf.begin(), buf.begin() + total);
    return hr;
}

void PutCommon(QJsonObject &o, const PacketFields &f, int cls)
{
    o["class"] = cls;
    o["flags"] = f.flags;
    o["total"] = f.totalLength;
    o["id"] = UidText(f.id);
    // The key is left out for an untargeted packet instead of being set to a null id, since the
    // two decoders' objects are compared whole and an extra key would count as a difference.
    if (f.hasTarget)
        o["target"] = UidText(f.targetId);
}

// Our C++ readers, answering in the schema of the Python decoder. The bytes are given in a buffer
// of exactly their size so that AddressSanitizer sees any read past them.
QJsonObject CppDecode(const Bytes &bytes, HRESULT *result = nullptr)
{
    // Reads the class byte, lets the matching reader check and parse the packet, and copies its
    // fields into JSON. The reader's result code goes out separately, so callers can test for a
    // certain failure.
    QJsonObject o;
    HRESULT hr = E_FAIL;
    const uchar *data = bytes.data();
    const size_t size = bytes.size();
    // The class is the third byte. A shorter input gets -1 and ends in the default branch, so an
    // empty vector is not read at all.
    const int cls = size >= 3 ? data[2] : -1;
    switch (cls) {
    case 1: {
        ConnectRequestFields f;
        // The assignment inside the condition keeps the reader's exact code, which the malformed
        // cases compare with E_FAIL or E_UNEXPECTED.
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["client"] = UidText(f.clientId);
            o["session"] = UidText(f.sessionId);
            o["terminal"] = f.terminalType;
            o["ssl"] = f.ssl;
            // Texts are reported as hex because they may be any bytes, and a cut at a byte limit
            // can split a UTF-8 character.
            o["name_hex"] = QString::fromLatin1(Hex(f.userName));
            o["password_hex"] = QString::fromLatin1(Hex(f.password));
        }
        break;
    }
    case 2: {
        ConnectReplyFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["status"] = f.status;
            o["client"] = UidText(f.clientId);
            o["session"] = UidText(f.sessionId);
            o["terminal"] = f.terminalType;
            o["name_hex"] = QString::fromLatin1(Hex(f.userName));
        }
        break;
    }
    case 3: {
        OpenChannelFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["channel"] = f.channel;
        }
        break;
    }
    case 4: {
        ChannelReplyFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["status"] = f.status;
        }
        break;
    }
    case 5: {
        RateControlFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            // A double holds every unsigned 32-bit value exactly, so nothing is lost on the way
            // through JSON.
            o["rate"] = double(f.rate);
        }
        break;
    }
    case 6: {
        ParticipantInfoFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["client"] = UidText(f.clientId);
            o["terminal"] = f.terminalType;
            o["name_hex"] = QString::fromLatin1(Hex(f.userName));
        }
        break;
    }
    case 7: {
        ParticipantGoneFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f)))
            PutCommon(o, f, cls);
        break;
    }
    case 16:
    case 19: {
        // Read first as plain tagged data to learn the tag. A chat packet is then read a second
        // time with the chat reader, which checks the inner text length.
        ChannelDataFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["tag"] = CodeText(f.tag);
            if (f.tag == TagChat) {
                ChatFields chat;
                // Chat is accepted in class 16 alone. With class 19 the code becomes a failure
                // after some keys were already set, and the return at the end drops those.
                hr = cls == 16 ? ReadFields(data, size, &chat) : E_UNEXPECTED;
                if (FAILED(hr))
                    break;
                o["text_hex"] = QString::fromLatin1(Hex(chat.text));
                // A chat message counts as private exactly when the packet has a target, and this
                // ties the two readers' views of the same bytes together.
                EXPECT_EQ(chat.isPrivate, f.hasTarget);
            } else {
                o["data_hex"] = QString::fromLatin1(Hex(f.data));
            }
        }
        break;
    }
    case 17: {
        KeepAliveFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f)))
            PutCommon(o, f, cls);
        break;
    }
    case 18: {
        WhiteboardChunkFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["tag"] = CodeText(f.tag);
            o["first"] = f.first;
            o["last"] = f.last;
            // The whole message size travels in the first chunk, so the other chunks report no
            // "size" key.
            if (f.first)
                o["size"] = double(f.messageSize);
            o["data_hex"] = QString::fromLatin1(Hex(f.data));
        }
        break;
    }
    case 32: {
        ModerationRequestFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["code"] = CodeText(f.code);
            o["value"] = f.value;
        }
        break;
    }
    case 35: {
        ModerationGrantFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["subject"] = UidText(f.subjectId);
            o["code"] = CodeText(f.code);
            o["revoke"] = f.revoke;
        }
        break;
    }
    case 37: {
        ModerationStatusFields f;
        if (SUCCEEDED(hr = ReadFields(data, size, &f))) {
            PutCommon(o, f, cls);
            o["payload_hex"] = QString::fromLatin1(Hex(f.payload));
        }
        break;
    }
    default:
        hr = E_FAIL;
        break;
    }
    if (result)
        *result = hr;
    // After a failure the partly filled object is thrown away. An empty object is the sign that
    // nothing was decoded.
    return SUCCEEDED(hr) ? o : QJsonObject{};
}

// Runs the Python tool once over many inputs (one per line).
QList<QByteArray> RunTool(const char *mode, const QList<QByteArray> &lines)
{
    // One process handles the whole batch, so the tests do not start Python for each packet.
    // Answers are matched to inputs by position, so the tool must print one line per input, in
    // order.
    QByteArray input;
    for (const QByteArray &l : lines)
        input += l + '\n';
    QByteArray out, err;
    const int rc = runPython(QStringLiteral("zbpacket.py"), {QString::fromLatin1(mode)}, &out, input,
                             60000, &err);
    EXPECT_EQ(rc, 0) << err.constData();
    QList<QByteArray> result = out.split('\n');
    // The output ends in a newline, so split() yields one empty entry too many.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    EXPECT_EQ(result.size(), lines.size()) << err.constData();
    // Fills up a short answer so that callers may index by input position. The filler is not JSON
    // and parses to an empty object, so the affected checks fail and nothing runs past the end of
    // the list.
    while (result.size() < lines.size())
        result.append(QByteArray("ERROR missing"));
    return result;
}

// A line that is not a JSON object gives an empty object, not an error, so callers look for the
// keys they need.
QJsonObject ParseJson(const QByteArray &line) { return QJsonDocument::fromJson(line).object(); }

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order the Python
// side wrote them in.
QByteArray Compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// ASCII filler: cut positions are then byte positions.
QByteArray Filler(int n, char first = 'a')
{
    // Runs through 26 letters from the given start and begins again: 28 bytes from 'a' end in
    // "zab". Starting at 'A' gives a second field that cannot be mistaken for the first.
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(first + i % 26);
    return b;
}

const char *const kCall = "{11223344-5566-7788-99AA-BBCCDDEEFF00}";
const char *const kTarget = "{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}";

// One row of the golden table, filled by position. A row that sets the cut members without a
// second filler has to write nullptr and 0 in between, as ParticipantInfoLongName does.
struct GoldenCase
{
    const char *name;
    const char *json;         // the description both encoders get
    // Counts the whole packet with its 22-byte header and, where present, the 16-byte target.
    int total;                // expected total length
    // Hex digits. Spaces are removed before the comparison, and an empty text matches any packet.
    const char *hexPrefix;    // expected leading bytes (may be empty)
    // filled-in long fields: key (e.g. "name_hex") and length of ASCII filler
    const char *fillKey = nullptr;
    int fillLength = 0;
    const char *fillKey2 = nullptr;
    int fillLength2 = 0;
    // expected decoded lengths of hex fields after cutting: key and bytes
    const char *cutKey = nullptr;
    // In bytes, so half the number of hex digits that come back.
    int cutLength = 0;
    const char *cutKey2 = nullptr;
    int cutLength2 = 0;
};

QJsonObject Describe(const GoldenCase &c)
{
    // Long fields are generated here so that the table stays readable. They are stored under
    // "_hex" keys, which TextField prefers to the plain ones.
    QJsonObject d = ParseJson(QByteArray(c.json));
    if (c.fillKey)
        d[c.fillKey] = QString::fromLatin1(Filler(c.fillLength).toHex());
    if (c.fillKey2)
        d[c.fillKey2] = QString::fromLatin1(Filler(c.fillLength2, 'A').toHex());
    return d;
}

// The layouts, with their sizes and leading bytes as the wire description and its examples give
// them. Ids: the header id is kCall unless stated.
const GoldenCase kGolden[] = {
    {"ConnectRequestPlain",
     R"({"class":1,"id":"{11223344-5566-7788-99AA-BBCCDDEEFF00}","client":"{00000000-0000-0000-0000-000000000001}","session":"{00000000-0000-0000-0000-000000000002}","terminal":1,"name":"Ann"})",
     61, "425a0100003d" "112233445566778899aabbccddeeff00" "00000000000000000000000000000001"
         "00000000000000000000000000000002" "0001" "0003" "416e6e"},
    {"ConnectRequestSslWithPassword",
     R"({"class":1,"client":"{00000000-0000-0000-0000-000000000001}","terminal":1,"name":"é","password":"pw","ssl":true})",
     62, "425a0120003e"},
    // 1000 name bytes carry 984; a 200-byte password is cut to 128.
    {"ConnectRequestCuts", R"({"class":1,"terminal":1})", 58 + 984 + 128, "425a01000492", "name_hex",
     1000, "password_hex", 200, "name_hex", 984, "password_hex", 128},
    {"ConnectReplyAccept",
     R"({"class":2,"id":"{11223344-5566-7788-99AA-BBCCDDEEFF00}","status":0,"client":"{00000000-0000-0000-0000-000000000003}","session":"{00000000-0000-0000-0000-000000000002}","terminal":1,"name":"Bob"})",
     63, "425a0200003f112233445566778899aabbccddeeff000000"},
    {"ConnectReplyReject", R"({"class":2,"status":1})", 60, "425a0200003c"},
    {"OpenChannelData", R"({"class":3,"channel":1})", 24,
     "425a0300001800000000000000000000000000000000" "0001"},
    {"ChannelReplyOpen", R"({"class":4,"status":0})", 24, "425a04000018"},
    {"ChannelReplyTls", R"({"class":4,"status":2})", 24, "425a04000018"},
    {"RateControl", R"({"class":5,"rate":3000000})", 26, "425a050000" "1a"},
    {"RateControlTargeted",
     R"({"class":5,"rate":7,"target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})", 42,
     "425a0501002a00000000000000000000000000000000a1a2a3a4b1b2c1c2d1d2d3d4d5d6d7d8" "00000007"},
    {"ParticipantInfo",
     R"({"class":6,"client":"{00000000-0000-0000-0000-000000000001}","terminal":1,"name":"Cy"})", 44,
     "425a0600002c"},
    // The shortest participant information: 20 payload bytes, empty name.
    {"ParticipantInfoEmptyName", R"({"class":6,"terminal":2})", 42, "425a0600002a"},
    // A 1000-byte participant name goes out as 984 bytes, 1026 in all.
    {"ParticipantInfoLongName", R"({"class":6,"terminal":1})", 1026, "425a06000402", "name_hex", 1000,
     nullptr, 0, "name_hex", 984},
    {"ParticipantGone", R"({"class":7,"id":"{EB340AA7-61C3-46B1-ABB2-95730DFE9C20}"})", 22,
     "425a07000016eb340aa761c346b1abb295730dfe9c20"},
    {"ChatPublic", R"({"class":16,"tag":"TAHC","text":"hi"})", 30,
     "425a100e001e00000000000000000000000000000000" "54414843" "0002" "6869"},
    {"ChatPrivate",
     R"({"class":16,"tag":"TAHC","text":" hey","target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})",
     48, "425a100f0030"},
    // The largest public and private chat texts fill exactly 4096 bytes.
    {"ChatPublicMax", R"({"class":16,"tag":"TAHC"})", 4096, "425a100e1000", "text_hex", 4068},
    {"ChatPrivateMax",
     R"({"class":16,"tag":"TAHC","target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})", 4096,
     "425a100f1000", "text_hex", 4052},
    {"PresentationRecord", R"({"class":16,"tag":"KMRP","flags":12,"data_hex":"0c"})", 27,
     "425a100c001b00000000000000000000000000000000" "4b4d5250" "0c"},
    {"InputData", R"({"class":16,"tag":"KMOI","flags":0,"data_hex":"01020304"})", 30, "425a1000001e"},
    // 3999 whiteboard bytes: one ChannelData packet of 4025 bytes.
    {"WhiteboardSingle", R"({"class":16,"tag":"ZBWB","flags":12})", 4025, "425a100c0fb9", "data_hex",
     3999},
    {"WhiteboardPrivate",
     R"({"class":16,"tag":"ZBWB","flags":13,"data_hex":"aabb","target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})",
     44, "425a100d002c"},
    {"WhiteboardHello", R"({"class":19,"tag":"ZBWB","flags":12,"data_hex":"00ff"})", 28,
     "425a130c001c"},
    {"KeepAlive", R"({"class":17})", 22, "425a110c0016"},
    // 4000 bytes: one WhiteboardBulk chunk with flags 12, 4034 bytes.
    {"WhiteboardBulkSingle", R"({"class":18,"tag":"ZBWB","first":true,"last":true,"size":4000})",
     4034, "425a120c0fc2" "00000000000000000000000000000000" "5a425742" "0000000000000fa0", "data_hex",
     4000},
    // 10000 bytes to everybody: 4062 + 4070 + 1868 data bytes, 4096/4096/1894 in all, flags 4/0/8.
    {"WhiteboardBulkFirst", R"({"class":18,"tag":"ZBWB","first":true,"size":10000})", 4096,
     "425a12041000" "00000000000000000000000000000000" "5a425742" "0000000000002710", "data_hex",
     4062},
    {"WhiteboardBulkMiddle", R"({"class":18,"tag":"ZBWB"})", 4096,
     "425a12001000" "00000000000000000000000000000000" "5a425742" "61", "data_hex", 4070},
    {"WhiteboardBulkLast", R"({"class":18,"tag":"ZBWB","last":true})", 1894, "425a12080766", "data_hex",
     1868},
    {"WhiteboardBulkPrivateFirst",
     R"({"class":18,"tag":"ZBWB","first":true,"size":5000,"target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})",
     4096, "425a12051000", "data_hex", 4046},
    {"ModerationRequestUntargeted", R"({"class":32,"code":"KMOI","value":0})", 28,
     "425a2002001c00000000000000000000000000000000" "4b4d4f49" "0000"},
    {"ModerationRequestTargeted",
     R"({"class":32,"code":"KMRP","value":1,"target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})", 44,
     "425a2001002c"},
    {"ModerationGrantUntargeted",
     R"({"class":35,"subject":"{11223344-5566-7788-99AA-BBCCDDEEFF00}","code":"KMRP","revoke":0})", 44,
     "425a2302002c00000000000000000000000000000000" "112233445566778899aabbccddeeff00" "4b4d5250"
     "0000"},
    {"ModerationGrantTargeted",
     R"({"class":35,"subject":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}","code":"KMOI","revoke":1,"target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})",
     60, "425a2301003c"},
    {"ModerationStatus", R"({"class":37,"payload_hex":"0102"})", 24, "425a25000018"},
};

// Encodes the golden table in Python and decodes our own packets there, once for the whole suite.
// The tests read the stored results, so they do not depend on each other's order.
class PacketGolden : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QList<QByteArray> descs;
        for (const GoldenCase &c : kGolden)
            descs.append(Compact(Describe(c)));
        s_pyEncoded = new QList<QByteArray>(RunTool("encode", descs));
        QList<QByteArray> cppHex;
        for (const GoldenCase &c : kGolden) {
            Bytes b;
            // After a failed encode b is empty, yet an entry is still added, so entry i keeps
            // belonging to kGolden[i]. The result code is asserted in the encoder test.
            CppEncode(Describe(c), &b);
            cppHex.append(Hex(b));
        }
        s_pyDecoded = new QList<QByteArray>(RunTool("decode", cppHex));
    }
    static void TearDownTestSuite()
    {
        delete s_pyEncoded;
        delete s_pyDecoded;
        // Cleared after the delete so that the static pointers do not dangle if the suite is set
        // up again.
        s_pyEncoded = s_pyDecoded = nullptr;
    }
    // Python's packets as hex, in the order of kGolden.
    static QList<QByteArray> *s_pyEncoded;
    // Python's JSON for the packets our writers made, in the same order.
    static QList<QByteArray> *s_pyDecoded;
};
QList<QByteArray> *PacketGolden::s_pyEncoded = nullptr;
QList<QByteArray> *PacketGolden::s_pyDecoded = nullptr;

// Compares a decoded packet with its description. The description may use plain texts and leave
// out keys, so it is first brought into the decoder's schema: texts become hex and ids get one
// spelling.
void CheckDecoded(const GoldenCase &c, const QJsonObject &desc, const QJsonObject &decoded,
                  const char *who)
{
    SCOPED_TRACE(std::string(c.name) + " decoded by " + who);
    // ASSERT returns from this helper and not from the calling test, so the remaining golden cases
    // are still checked.
    ASSERT_FALSE(decoded.isEmpty());
    EXPECT_FALSE(decoded.contains("error")) << decoded.value("error").toString().toStdString();
    EXPECT_EQ(decoded.value("total").toInt(), c.total);
    EXPECT_EQ(decoded.value("class").toInt(), desc.value("class").toInt());
    // Every field given in the description comes back, except the filled ones that were cut.
    for (auto it = desc.begin(); it != desc.end(); ++it) {
        QString key = it.key();
        QJsonValue want = it.value();
        if (key == "name" || key == "password" || key == "text") {
            want = QString::fromLatin1(want.toString().toUtf8().toHex());
            key += "_hex";
        }
        // A cut field cannot equal what was asked for. Its length and content are checked at the
        // end.
        if (key == c.cutKey || key == c.cutKey2)
            continue;
        // The round trip through QUuid puts the wanted id into the form UidText produces, whatever
        // the letter case in the table.
        if (key == "id" || key == "target" || key == "client" || key == "session" || key == "subject")
            want = QUuid(want.toString()).toString(QUuid::WithBraces).toUpper();
        const QJsonValue got = decoded.value(key);
        // Compared as doubles so that a number counts as equal whether it was parsed as whole or
        // as a fraction.
        if (got.isDouble() && want.isDouble()) {
            EXPECT_EQ(got.toDouble(), want.toDouble()) << key.toStdString();
        } else {
            EXPECT_EQ(got, want) << key.toStdString();
        }
    }
    // An id the description leaves out must arrive as the null id.
    if (!desc.contains("id")) {
        EXPECT_EQ(decoded.value("id").toString(), UidText(zbuid()));
    }
    const std::pair<const char *, int> cuts[] = {{c.cutKey, c.cutLength}, {c.cutKey2, c.cutLength2}};
    for (const auto &[key, length] : cuts) {
        if (!key)
            continue;
        const QByteArray got = decoded.value(key).toString().toLatin1();
        // Two hex digits stand for one byte: a name cut to 984 bytes comes back as 1968 digits.
        EXPECT_EQ(got.size() / 2, length) << key;
        // The result must be the beginning of what was sent, so bytes may be lost at the end but
        // not altered.
        EXPECT_TRUE(desc.value(key).toString().toLatin1().startsWith(got)) << key;
    }
}

TEST_F(PacketGolden, BothEncodersWriteTheSameBytes)
{
    // Counts along with the loop, since the Python results are matched by position.
    int i = 0;
    for (const GoldenCase &c : kGolden) {
        SCOPED_TRACE(c.name);
        Bytes cpp;
        ASSERT_EQ(CppEncode(Describe(c), &cpp), S_OK);
        EXPECT_EQ(int(cpp.size()), c.total);
        const QByteArray hex = Hex(cpp);
        // Checked against the table as well as against Python, so a mistake made alike in both
        // encoders would still show in these leading bytes.
        EXPECT_TRUE(hex.startsWith(QByteArray(c.hexPrefix).replace(" ", "")))
            << hex.left(80).constData();
        EXPECT_EQ(hex, s_pyEncoded->at(i)) << "python: " << s_pyEncoded->at(i).left(80).constData();
        ++i;
    }
}

TEST_F(PacketGolden, PythonDecodesWhatCppWrites)
{
    int i = 0;
    for (const GoldenCase &c : kGolden)
        CheckDecoded(c, Describe(c), ParseJson(s_pyDecoded->at(i++)), "python");
}

TEST_F(PacketGolden, CppDecodesWhatPythonWrites)
{
    int i = 0;
    for (const GoldenCase &c : kGolden) {
        const Bytes bytes = FromHex(s_pyEncoded->at(i));
        // Starts as a failure, so the S_OK expected below can only come from the reader.
        HRESULT hr = E_FAIL;
        const QJsonObject cpp = CppDecode(bytes, &hr);
        EXPECT_EQ(hr, S_OK) << c.name;
        CheckDecoded(c, Describe(c), cpp, "c++");
        // Both decoders agree on every field, not just the described ones.
        EXPECT_EQ(Compact(cpp), Compact(ParseJson(s_pyDecoded->at(i)))) << c.name;
        ++i;
    }
}

TEST_F(PacketGolden, EveryTruncationIsRejectedByBothDecoders)
{
    // Hundreds of rejections: keep their warnings out of the test log.
    const_cast<QLoggingCategory &>(lcZbPacket()).setEnabled(QtWarningMsg, false);
    // Turns the warnings back on when the test ends, including when it leaves early. The category
    // is shared by the whole process, so later tests would otherwise run silent.
    struct Restore
    {
        ~Restore() { const_cast<QLoggingCategory &>(lcZbPacket()).setEnabled(QtWarningMsg, true); }
    } restore;
    // Every proper prefix of every golden packet, in a buffer of exactly that size.
    QList<QByteArray> hexes;
    for (int i = 0; i < s_pyEncoded->size(); ++i) {
        const Bytes full = FromHex(s_pyEncoded->at(i));
        // Packets of up to 200 bytes are cut at every length. Longer ones go byte by byte up to 65
        // and then in steps of 97 (65, 162, 259), which covers the header and fixed fields fully
        // and samples the long data.
        for (size_t n = 0; n < full.size(); n += (full.size() > 200 && n > 64) ? 97 : 1) {
            const Bytes prefix(full.begin(), full.begin() + n);
            // Starts as success, so a missing result would fail the check and not pass by
            // accident.
            HRESULT hr = S_OK;
            CppDecode(prefix, &hr);
            EXPECT_TRUE(FAILED(hr)) << kGolden[i].name << " cut at " << n;
            // The empty prefix is tried on our reader alone, since for the line-based tool it
            // would be an empty input line.
            if (n > 0)
                hexes.append(Hex(prefix));
        }
    }
    const QList<QByteArray> py = RunTool("decode", hexes);
    for (int i = 0; i < py.size(); ++i)
        EXPECT_TRUE(ParseJson(py[i]).contains("error")) << hexes[i].left(60).constData();
}

// ---------------------------------------------------------------------------------------------
// Malformed lengths: each row is a valid packet with one field broken, read by both decoders.

struct MalformedCase
{
    const char *name;
    const char *baseJson;
    // Breaks the valid packet in place and may also change its size.
    std::function<void(Bytes &)> mutate;
    // The exact code wanted from our reader. The Python decoder merely has to report an error.
    HRESULT expected;
};

// Changes the length stated in bytes 4 and 5 and leaves the data alone, so the two can be made to
// disagree.
void SetTotal(Bytes &b, int total) { Wire::Put16(b.data() + 4, zbuint16(total)); }
// Keeps stated and real length equal, with zeros for added bytes. The packet then passes the check
// of the total, and the rule of its own class has to reject it.
void Resize(Bytes &b, int total)
{
    b.resize(size_t(total), 0);
    SetTotal(b, total);
}

TEST(PacketMalformed, LengthsThatDoNotFitAreRejected)
{
    // Most sizes sit one byte off a limit. A grant needs 16 + 4 + 2 = 22 bytes after the header,
    // and 43 - 22 leaves 21. A first bulk chunk needs 22 + 4 + 8 = 34 bytes and gets 33.
    const MalformedCase cases[] = {
        {"total 5121", R"({"class":7})", [](Bytes &b) { Resize(b, 5121); }, E_UNEXPECTED},
        {"total 21", R"({"class":17})", [](Bytes &b) { SetTotal(b, 21); }, E_FAIL},
        {"total past data", R"({"class":3,"channel":1})", [](Bytes &b) { SetTotal(b, 25); }, E_FAIL},
        {"bad magic", R"({"class":17})", [](Bytes &b) { b[1] = 0x5B; }, E_FAIL},
        {"connect request 57", R"({"class":1})", [](Bytes &b) { Resize(b, 57); }, E_FAIL},
        {"connect request name 985", R"({"class":1})",
         [](Bytes &b) {
             // The packet really has room for all 985 bytes, so the limit of 984 is the one thing
             // that can reject it.
             Resize(b, 58 + 985);
             // The name length follows the header, two ids and the terminal type: 22 + 16 + 16 + 2
             // = 56.
             Wire::Put16(b.data() + 56, 985);
         },
         E_FAIL},
        {"connect request name past end", R"({"class":1,"name":"abc"})",
         [](Bytes &b) { Wire::Put16(b.data() + 56, 4); }, E_FAIL},
        {"connect reply 59", R"({"class":2})", [](Bytes &b) { Resize(b, 59); }, E_UNEXPECTED},
        {"connect reply name 985", R"({"class":2})",
         [](Bytes &b) {
             Resize(b, 60 + 985);
             // Two bytes later than in the request, because the reply starts with a status.
             Wire::Put16(b.data() + 58, 985);
         },
         E_FAIL},
        {"connect reply name past end", R"({"class":2,"name":"abc"})",
         [](Bytes &b) { Wire::Put16(b.data() + 58, 4); }, E_FAIL},
        {"open channel 23", R"({"class":3})", [](Bytes &b) { Resize(b, 23); }, E_FAIL},
        {"channel reply 25", R"({"class":4})", [](Bytes &b) { Resize(b, 25); }, E_UNEXPECTED},
        {"channel reply 23", R"({"class":4})", [](Bytes &b) { Resize(b, 23); }, E_UNEXPECTED},
        {"rate 3 bytes", R"({"class":5})", [](Bytes &b) { Resize(b, 25); }, E_FAIL},
        {"rate target without room", R"({"class":5})", [](Bytes &b) { b[3] = 1; }, E_FAIL},
        {"rate target 3 bytes", R"({"class":5,"target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})",
         [](Bytes &b) { Resize(b, 41); }, E_FAIL},
        {"participant 19", R"({"class":6})", [](Bytes &b) { Resize(b, 41); }, E_FAIL},
        {"participant name 1 of 0", R"({"class":6})", [](Bytes &b) { Wire::Put16(b.data() + 40, 1); },
         E_FAIL},
        {"participant name 985", R"({"class":6})",
         [](Bytes &b) {
             Resize(b, 42 + 985);
             // Here a single id and the terminal type come before it: 22 + 16 + 2 = 40.
             Wire::Put16(b.data() + 40, 985);
         },
         E_FAIL},
        {"chat length over data", R"({"class":16,"tag":"TAHC","text":"abc"})",
         [](Bytes &b) { Wire::Put16(b.data() + 26, 4); }, E_FAIL},
        {"chat without length", R"({"class":16,"tag":"TAHC"})", [](Bytes &b) { Resize(b, 27); }, E_FAIL},
        {"data without tag", R"({"class":16,"tag":"KMRP"})", [](Bytes &b) { Resize(b, 25); }, E_FAIL},
        {"bulk first without size", R"({"class":18,"first":true})", [](Bytes &b) { Resize(b, 33); },
         E_FAIL},
        {"request 5 bytes", R"({"class":32,"code":"KMRP"})", [](Bytes &b) { Resize(b, 27); }, E_FAIL},
        {"request target without room", R"({"class":32,"code":"KMRP"})", [](Bytes &b) { b[3] = 1; },
         E_FAIL},
        {"grant 21 bytes", R"({"class":35,"code":"KMRP"})", [](Bytes &b) { Resize(b, 43); }, E_FAIL},
        {"grant target 21 bytes",
         R"({"class":35,"code":"KMRP","target":"{A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8}"})",
         [](Bytes &b) { Resize(b, 59); }, E_FAIL},
    };
    QList<QByteArray> hexes;
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        // The packet must be valid before it is changed, otherwise a rejection would say nothing
        // about the broken field.
        ASSERT_EQ(CppEncode(ParseJson(c.baseJson), &b), S_OK);
        c.mutate(b);
        HRESULT hr = S_OK;
        CppDecode(b, &hr);
        EXPECT_EQ(hr, c.expected);
        hexes.append(Hex(b));
    }
    const QList<QByteArray> py = RunTool("decode", hexes);
    for (int i = 0; i < py.size(); ++i)
        EXPECT_TRUE(ParseJson(py[i]).contains("error")) << cases[i].name;
}

TEST(PacketMalformed, ShortTaggedPacketWithTargetFlagIsReadAsPublic)
{
    // Flag 1 on a chat packet with fewer than 16 bytes after the header: the payload is read right
    // after the header and the message counts as public.
    Bytes b;
    ASSERT_EQ(CppEncode(ParseJson(R"({"class":16,"tag":"TAHC","text":"hi"})"), &b), S_OK);
    // Adds the target bit to the chat flags, 14 to 15. The payload is 4 tag + 2 length + 2 text
    // bytes = 8, too short to hold a 16-byte target.
    b[3] = 15;
    ChatFields chat;
    ASSERT_EQ(ReadFields(b.data(), b.size(), &chat), S_OK);
    EXPECT_FALSE(chat.isPrivate);
    EXPECT_EQ(chat.text, QByteArray("hi"));
    const QList<QByteArray> py = RunTool("decode", {Hex(b)});
    const QJsonObject o = ParseJson(py.value(0));
    EXPECT_EQ(o.value("text_hex").toString(), QStringLiteral("6869"));
    EXPECT_FALSE(o.contains("target"));
}

TEST(PacketMalformed, WrongClassGivesUnexpected)
{
    Bytes b;
    ASSERT_EQ(CppEncode(ParseJson(R"({"class":4,"status":0})"), &b), S_OK);
    ConnectReplyFields reply;
    // The packet is well formed but of class 4, so the refusal comes from the class check. A null
    // buffer is reported differently, as E_POINTER.
    EXPECT_EQ(ReadFields(b.data(), b.size(), &reply), E_UNEXPECTED);
    EXPECT_EQ(ReadFields(nullptr, 0, &reply), E_POINTER);
}

TEST(PacketWriters, OverlongPacketsAreRefusedAndWriteNothing)
{
    struct Row
    {
        const char *name;
        // Receives the buffer and its capacity and returns the writer's result.
        std::function<HRESULT(uchar *, int)> write;
    };
    // The oversized rows come to 4097 bytes, one more than allowed: a public chat has 28 bytes
    // before its text, so 28 + 4069.
    const Row rows[] = {
        {"chat 4069", [](uchar *b, int c) { ChatFields f; f.text = Filler(4069); return WriteFields(b, c, f); }},
        {"private chat 4053",
         [](uchar *b, int c) {
             ChatFields f;
             // The target takes 16 bytes more: 44 + 4053 = 4097.
             f.text = Filler(4053);
             f.targetId = QUuid(kTarget);
             return WriteFields(b, c, f);
         }},
        {"whiteboard 4071",
         [](uchar *b, int c) {
             ChannelDataFields f;
             f.tag = TagWhiteboard;
             // Header and tag take 26 bytes, and 26 + 4071 = 4097.
             f.data = Filler(4071);
             return WriteFields(b, c, f);
         }},
        {"bulk chunk over 4096",
         [](uchar *b, int c) {
             WhiteboardChunkFields f;
             f.first = true;
             // One byte more than a first, untargeted chunk can carry.
             f.data = Filler(WhiteboardChunkRoom(true, false) + 1);
             return WriteFields(b, c, f);
         }},
        {"small capacity", [](uchar *b, int) { OpenChannelFields f; return WriteFields(b, 23, f); }},
    };
    for (const Row &r : rows) {
        // The buffer is offered at full frame size, so the long packets are refused for their
        // length and not for lack of room. The last row ignores this capacity and passes 23, one
        // less than an open-channel packet needs.
        Bytes buf(kPacketFrameSize, 0);
        EXPECT_EQ(r.write(buf.data(), int(buf.size())), E_UNEXPECTED) << r.name;
        // A buffer that is still all zeros shows that the size was checked before the first header
        // byte was written.
        EXPECT_EQ(std::count(buf.begin(), buf.end(), 0), long(buf.size())) << r.name;
    }
    // The arguments are first chunk and targeted. From 4096 go 22 header and 4 tag bytes, 8 more
    // for the size in a first chunk and 16 for a target: 4096 - 34 = 4062 and 4096 - 26 = 4070.
    EXPECT_EQ(WhiteboardChunkRoom(true, false), 4062);
    EXPECT_EQ(WhiteboardChunkRoom(false, false), 4070);
    EXPECT_EQ(WhiteboardChunkRoom(true, true), 4046);
    EXPECT_EQ(WhiteboardChunkRoom(false, true), 4054);
}

TEST(PacketWire, IdsTravelInRfc4122Order)
{
    uchar b[16];
    Wire::PutUid(b, QUuid(QStringLiteral("{EB340AA7-61C3-46B1-ABB2-95730DFE9C20}")));
    // The bytes stand in the order in which the id is printed. Copying the integer fields from a
    // little-endian machine's memory would start with A7 0A 34 EB instead.
    const uchar expected[16] = {0xEB, 0x34, 0x0A, 0xA7, 0x61, 0xC3, 0x46, 0xB1,
                                0xAB, 0xB2, 0x95, 0x73, 0x0D, 0xFE, 0x9C, 0x20};
    EXPECT_EQ(std::memcmp(b, expected, 16), 0);
    EXPECT_EQ(Wire::GetUid(b), QUuid(QStringLiteral("{EB340AA7-61C3-46B1-ABB2-95730DFE9C20}")));
}

// ---------------------------------------------------------------------------------------------
// The pool and the packet object

class PacketPool : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so every test starts with its own fresh pool.
    RefPtr<PacketAllocator> pool{new PacketAllocator(QStringLiteral("PacketAllocator"))};

    // The caller must keep the returned vector, since dropping it gives the packets back to the
    // pool. Failures are reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::vector<RefPtr<IPacket>> AllocateMany(int n)
    {
        std::vector<RefPtr<IPacket>> held;
        for (int i = 0; i < n; ++i) {
            RefPtr<IPacket> p;
            EXPECT_EQ(pool->Allocate(p.put()), S_OK) << i;
            held.push_back(std::move(p));
        }
        return held;
    }
    int Availability()
    {
        // Starts at a value outside 0 to 100, so a call that did not write it would be noticed.
        zbint8 a = -1;
        EXPECT_EQ(pool->GetAvailability(&a), S_OK);
        return a;
    }
};

TEST_F(PacketPool, GrowsInBatchesOfTwentyUpToFiveHundred)
{
    EXPECT_EQ(pool->GetCreatedCount(), 20);
    EXPECT_EQ(pool->GetFreeCount(), 20);
    auto held = AllocateMany(20);
    EXPECT_EQ(pool->GetCreatedCount(), 20);
    // The first batch is used up, so this packet makes the pool grow: 40 created, 21 out, 19 free.
    held.push_back(AllocateMany(1).front());
    EXPECT_EQ(pool->GetCreatedCount(), 40);
    EXPECT_EQ(pool->GetFreeCount(), 19);

    auto rest = AllocateMany(500 - 21);
    EXPECT_EQ(pool->GetCreatedCount(), 500);
    // A bogus non-null value, there to show that a failed allocation clears the pointer.
    IPacket *none = reinterpret_cast<IPacket *>(0x1);
    EXPECT_EQ(pool->Allocate(&none), E_OUTOFMEMORY);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(pool->Grow(20), E_OUTOFMEMORY);

    // The one packet given back is the one handed out next.
    IPacket *returned = rest[100].get();
    rest[100] = nullptr;
    RefPtr<IPacket> again;
    EXPECT_EQ(pool->Allocate(again.put()), S_OK);
    EXPECT_EQ(again.get(), returned);
}

TEST_F(PacketPool, ReusesPacketsFirstInFirstOut)
{
    auto held = AllocateMany(20);
    // All 20 packets are out, so these three will be the only free ones. The order 7, 2, 11 is
    // neither sorted nor equal to its reverse, so a stack or a sorted list would fail.
    std::vector<IPacket *> order = {held[7].get(), held[2].get(), held[11].get()};
    held[7] = nullptr;
    held[2] = nullptr;
    held[11] = nullptr;
    for (IPacket *expected : order) {
        RefPtr<IPacket> p;
        ASSERT_EQ(pool->Allocate(p.put()), S_OK);
        EXPECT_EQ(p.get(), expected);
        // Held on to, because a packet dropped here would go back into the queue being tested.
        held.push_back(std::move(p));
    }
}

TEST_F(PacketPool, AvailabilityFollowsTheFormula)
{
    // Pairs of packets in use and expected percentage of the limit of 500, rounded down. With 6 in
    // use, 494 * 100 / 500 = 98.8 gives 98; with 499 in use, 0.2 gives 0.
    const std::pair<int, int> rows[] = {{0, 100}, {1, 99},   {5, 99},   {6, 98},  {10, 98},
                                        {351, 29}, {355, 29}, {356, 28}, {499, 0}, {500, 0}};
    std::vector<RefPtr<IPacket>> held;
    for (const auto &[inUse, expected] : rows) {
        // Adds packets without giving any back, so the rows must be in ascending order.
        while (int(held.size()) < inUse)
            held.push_back(AllocateMany(1).front());
        // Created counts in batches of 20 make free - created equal minus the packets in use.
        EXPECT_EQ(Availability(), expected) << inUse << " in use";
    }
}

TEST_F(PacketPool, PacketsComeBackZeroedWhetherSentOrNot)
{
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent ? "sent" : "written only");
        RefPtr<IPacket> p;
        ASSERT_EQ(pool->Allocate(p.put()), S_OK);
        uchar *buf = nullptr;
        int cap = 0;
        ASSERT_EQ(p->GetFrameBuffer(&buf, &cap), S_OK);
        // Dirties the whole frame, beyond the 100 bytes the header states in the next step.
        std::memset(buf, 0xA5, size_t(cap));
        Wire::Put16(buf + 4, 100);
        // Taking the buffer with its length stands for sending. Without that step the packet must
        // come back clean over its full capacity, although its header states just 100 bytes.
        if (sent) {
            uint len = 0;
            ASSERT_EQ(p->GetBuffer(&buf, &len), S_OK);
            std::memset(buf + 100, 0, size_t(cap - 100)); // a stream reads only the total
        }
        // Remembers the address. Nothing may be read through it until the pool has handed the same
        // packet out again.
        IPacket *raw = p.get();
        p = nullptr;
        // Hand out all packets until the same one comes round again.
        std::vector<RefPtr<IPacket>> held;
        // The returned packet queues behind the 19 others, so it is due at the 20th allocation at
        // the latest, before the pool would have to grow.
        for (int i = 0; i < 20; ++i) {
            held.push_back(AllocateMany(1).front());
            if (held.back().get() == raw)
                break;
        }
        ASSERT_EQ(held.back().get(), raw);
        ASSERT_EQ(raw->GetFrameBuffer(&buf, &cap), S_OK);
        EXPECT_EQ(std::count(buf, buf + cap, 0), cap);
    }
}

TEST_F(PacketPool, BufferOperations)
{
    RefPtr<IPacket> p;
    ASSERT_EQ(pool->Allocate(p.put()), S_OK);
    uchar *payload = nullptr, *frame = nullptr;
    int payloadCap = 0, frameCap = 0;
    EXPECT_EQ(p->GetPayloadBuffer(&payload, &payloadCap), S_OK);
    EXPECT_EQ(p->GetFrameBuffer(&frame, &frameCap), S_OK);
    EXPECT_EQ(payloadCap, 4096);
    EXPECT_EQ(frameCap, 5120);
    // Both calls give the same start and differ in capacity alone, so writing through one pointer
    // is visible through the other.
    EXPECT_EQ(payload, frame);

    // A header stating 5121 bytes: E_UNEXPECTED, with buffer and length given all the same.
    Wire::Put16(frame + 4, 5121);
    uchar *buf = nullptr;
    uint len = 0;
    EXPECT_EQ(p->GetBuffer(&buf, &len), E_UNEXPECTED);
    EXPECT_EQ(buf, frame);
    EXPECT_EQ(len, 5121u);
    // The limit is inclusive: 5120 is accepted where 5121 was not.
    Wire::Put16(frame + 4, 5120);
    EXPECT_EQ(p->GetBuffer(&buf, &len), S_OK);
    EXPECT_EQ(len, 5120u);

    // Class and sender are read straight from the header, at byte 2 and from byte 6 on, so poking
    // the bytes is enough to test the getters.
    frame[2] = 35;
    Wire::PutUid(frame + 6, QUuid(kCall));
    int cls = 0;
    QUuid sender;
    EXPECT_EQ(p->GetClass(&cls), S_OK);
    EXPECT_EQ(cls, 35);
    EXPECT_EQ(p->GetSenderId(&sender), S_OK);
    EXPECT_EQ(sender, QUuid(kCall));

    // Starts as true so that the false expected below must have been written by the call.
    bool flush = true;
    EXPECT_EQ(p->GetFlush(&flush), S_OK);
    EXPECT_FALSE(flush);
    // The setter tells a change from a repeat: S_FALSE when the flag already had that value, S_OK
    // when it changed.
    EXPECT_EQ(p->SetFlush(false), S_FALSE);
    EXPECT_EQ(p->SetFlush(true), S_OK);
    EXPECT_EQ(p->SetFlush(true), S_FALSE);
}

TEST_F(PacketPool, ReferencesAndInterfaces)
{
    // Taken as a baseline, so the checks are about the difference a packet makes.
    const zbint32 poolCount = pool->GetRefCount();
    IPacket *raw = nullptr;
    ASSERT_EQ(pool->Allocate(&raw), S_OK);
    auto *packet = static_cast<Packet *>(raw);
    EXPECT_EQ(packet->GetRefCount(), 1);
    EXPECT_EQ(pool->GetRefCount(), poolCount + 1); // an in-use packet holds its pool

    void *view = nullptr;
    EXPECT_EQ(raw->QueryInterface(IID_IPacket, &view), S_OK);
    EXPECT_EQ(view, static_cast<void *>(raw));
    EXPECT_EQ(raw->QueryInterface(IID_IBaseObject, &view), S_OK);
    EXPECT_EQ(packet->GetRefCount(), 3);
    // These two calls return the references taken by the successful queries and bring the count
    // from 3 back to 1.
    raw->Release();
    raw->Release();
    view = reinterpret_cast<void *>(0x1);
    // Packets refuse an unknown ID with E_NOINTERFACE, unlike the plain RefCountObject with its
    // E_NOTIMPL.
    EXPECT_EQ(raw->QueryInterface(IID_IPacketAllocator, &view), E_NOINTERFACE);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(raw->QueryInterface(IID_IPacket, nullptr), E_POINTER);

    // At count 0 the packet returns to its pool and also gives up its reference on the pool, so
    // both the free count and the pool's count are back where they started.
    EXPECT_EQ(raw->Release(), 0);
    EXPECT_EQ(pool->GetRefCount(), poolCount);
    EXPECT_EQ(pool->GetFreeCount(), 20);

    RefPtr<IPacketAllocator> alloc;
    EXPECT_EQ(pool->QueryInterface(IID_IPacketAllocator, alloc.putVoid()), S_OK);
    EXPECT_EQ(static_cast<IPacketAllocator *>(pool.get()), alloc.get());
}

TEST_F(PacketPool, PurgeKeepsPacketsInUse)
{
    auto held = AllocateMany(5);
    EXPECT_EQ(pool->Purge(), S_OK);
    EXPECT_EQ(pool->GetFreeCount(), 0);
    // Purging drops the 15 free packets and lowers the created count to the 5 in use. These still
    // come back to the pool when released.
    EXPECT_EQ(pool->GetCreatedCount(), 5);
    held.clear();
    EXPECT_EQ(pool->GetFreeCount(), 5);
    auto more = AllocateMany(6); // the sixth grows the pool again
    // Five allocations use the returned packets, and the sixth adds a batch: 5 + 20 = 25.
    EXPECT_EQ(pool->GetCreatedCount(), 25);
}

TEST(PacketPoolLifetime, PoolLivesWhilePacketsAreInUse)
{
    // Uses raw pointers so that the release order is explicit: the pool's owner lets go first (2
    // to 1) while a packet is still out.
    auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
    pool->AddRef();
    IPacket *packet = nullptr;
    ASSERT_EQ(pool->Allocate(&packet), S_OK);
    EXPECT_EQ(pool->Release(), 1); // the packet's reference keeps it
    packet->Release();             // last reference: pool and packets go (ASan checks the rest)
}

// A pool whose buffers cannot be allocated. The base constructor makes the first 20 packets with
// its own AllocBuffer, because a virtual call made there does not reach the override, so packets
// lack a buffer from the second batch on.
class FailingPool : public PacketAllocator
{
public:
    FailingPool() : PacketAllocator(QStringLiteral("FailingPool")) {}
    uchar *AllocBuffer(uint) override { return nullptr; }
};

TEST(PacketPoolFailure, PacketWithoutBufferIsHandedOutButUnusable)
{
    RefPtr<FailingPool> pool(new FailingPool);
    std::vector<RefPtr<IPacket>> held;
    // 21 allocations use up the first batch and force one packet out of the second. Allocation
    // itself still succeeds.
    for (int i = 0; i < 21; ++i) {
        RefPtr<IPacket> p;
        ASSERT_EQ(pool->Allocate(p.put()), S_OK);
        held.push_back(std::move(p));
    }
    IPacket *broken = held.back().get(); // from the second batch, made by the override
    uchar *buf = nullptr;
    int cap = 0;
    uint len = 0;
    int cls = 0;
    QUuid id;
    EXPECT_EQ(broken->GetPayloadBuffer(&buf, &cap), E_UNEXPECTED);
    EXPECT_EQ(broken->GetFrameBuffer(&buf, &cap), E_UNEXPECTED);
    // GetBuffer reports a missing buffer as E_POINTER where the other getters say E_UNEXPECTED,
    // and ReadPacket returns the same code as GetBuffer.
    EXPECT_EQ(broken->GetBuffer(&buf, &len), E_POINTER);
    EXPECT_EQ(broken->GetClass(&cls), E_UNEXPECTED);
    EXPECT_EQ(broken->GetSenderId(&id), E_UNEXPECTED);
    ChatFields chat;
    EXPECT_EQ(WritePacket(broken, chat), E_UNEXPECTED);
    EXPECT_EQ(ReadPacket(broken, &chat), E_POINTER);
}

TEST(PacketPoolThreads, ConcurrentAllocateAndReleaseKeepCounts)
{
    RefPtr<PacketAllocator> pool(new PacketAllocator(QStringLiteral("PacketAllocator")));
    // Failures are counted in the threads and checked after the join, so that the workers
    // themselves make no test assertions.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                // A thread holds at most two packets at a time, so four threads have no more than
                // 8 out at once.
                IPacket *a = nullptr, *b = nullptr;
                if (FAILED(pool->Allocate(&a)) || FAILED(pool->Allocate(&b))) {
                    ++failures;
                    continue;
                }
                a->Release();
                b->Release();
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // With all threads done and all packets returned, a difference would mean that one was lost or
    // counted twice.
    EXPECT_EQ(pool->GetFreeCount(), pool->GetCreatedCount());
    // A loose upper bound that catches a pool which keeps growing when it could reuse returned
    // packets.
    EXPECT_LE(pool->GetCreatedCount(), 20 * 3);
}

TEST_F(PacketPool, WriteAndReadThroughPackets)
{
    // Connect request with a 1000-byte name and a 200-byte password: 984 and 128 bytes travel.
    ConnectRequestFields req;
    req.id = QUuid(kCall);
    req.clientId = QUuid::createUuid();
    req.sessionId = QUuid::createUuid();
    req.terminalType = 1;
    req.userName = Filler(1000);
    req.password = Filler(200, 'A');
    req.ssl = true;
    RefPtr<IPacket> p;
    ASSERT_EQ(pool->Allocate(p.put()), S_OK);
    ASSERT_EQ(WritePacket(p.get(), req), S_OK);
    ConnectRequestFields back;
    // Read back from the same packet object, so the length comes from the header just written and
    // not from the test.
    ASSERT_EQ(ReadPacket(p.get(), &back), S_OK);
    // 58 fixed bytes plus the cut name and password make 1170, the 0x0492 in the golden case
    // ConnectRequestCuts.
    EXPECT_EQ(back.totalLength, 58 + 984 + 128);
    // The SSL request is carried as flag 32, the 0x20 in the golden SSL case.
    EXPECT_EQ(back.flags, 32);
    EXPECT_EQ(back.id, req.id);
    EXPECT_EQ(back.clientId, req.clientId);
    EXPECT_EQ(back.sessionId, req.sessionId);
    // Compared with the start of the original, so the cut must take bytes from the end. The
    // caller's own struct keeps its full 1000 bytes.
    EXPECT_EQ(back.userName, req.userName.left(984));
    EXPECT_EQ(back.password, req.password.left(128));
    EXPECT_TRUE(back.ssl);
}

} // namespace
