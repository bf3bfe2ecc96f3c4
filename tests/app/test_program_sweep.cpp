// A hostile participant against the real telarix program: the data-server fixture announces
// "Mallory", who claims every role in her status string and then sends one kind of packet that
// the program reads (media requests and grants of every right, text and client commands, roster
// and status packets, chat, whiteboard messages and hellos, display formats and tiles), at the
// limits of its fields, a thousand times over (chat lines at their limit a quarter as often). Each
// kind is a test of its own, on a program of its own, so that kinds run in parallel and a failing
// kind is named.
//
// What is checked does not depend on the machine's load: the program still answers and exits
// cleanly, no box of a kind opens twice (the boxes the network opens are held open, as by a person
// away from the screen, and each one is logged), no right changes hands because of the sender's
// packets (read from the log lines the right's use leaves), and the process's peak memory grows
// by less than a bound. The GUI thread's longest stall (the program's stall watch) is printed for
// each kind, as a figure to compare, never asserted.

#include "api/api_testsupport.h"
#include "core/test_call_support.h"
#include "program_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <functional>
#include <iostream>
#include <map>
#include <unistd.h>

namespace {

using namespace programtest;

const QUuid kMallory = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-0000000000aa}"));
const QUuid kMalloryClient = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-0000000000ab}"));

// Every packet is repeated this often.
constexpr int kRepeats = 1000;
// The largest packet a reader takes, header included.
constexpr int kFrameMax = 5120;
constexpr int kHeader = 22;
// How much the program's peak memory may grow while one kind is sent.
constexpr qint64 kMemoryGrowthBoundKiB = 1024 * 1024;
// The longest a wait goes on while the program keeps working through what it was sent: lines at
// their limit are laid out one by one, a second or more each on a loaded machine, and the link's
// buffers hold hundreds of them. Within the test's own limit, so that a failure shows the log.
constexpr int kWorkingWaitMs = 4 * kLongWaitMs;
// Gaps of the GUI thread's event loop at least this long are logged by the program.
constexpr int kStallWatchMs = 200;

constexpr quint32 Code(const char (&text)[5])
{
    return quint32(uchar(text[0])) << 24 | quint32(uchar(text[1])) << 16 | quint32(uchar(text[2])) << 8
        | quint32(uchar(text[3]));
}
const quint32 kPresentation = Code("KMRP");
const quint32 kControl = Code("KMOI");
const quint32 kWhiteboard = Code("ZBWB");
const quint32 kChat = Code("TAHC");
// The hand and support rights go on the wire with their letters from the lowest byte up.
const quint32 kHand = Code("DNAH");
const quint32 kSupport = Code("TPUS");

QByteArray Be16(quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    return QByteArray(b, 2);
}
QByteArray Be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}
QByteArray Be64(quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    return QByteArray(b, 8);
}

QString Hex(const QUuid& id)
{
    return QString::fromLatin1(id.toRfc4122().toHex());
}

// A session packet in the sender's name: header, the target id when there is one, the payload.
QByteArray Packet(quint8 cls, quint8 flags, const QUuid& from, const QByteArray& payload, const QUuid& to = QUuid())
{
    QByteArray body;
    if (!to.isNull()) {
        flags |= 1;
        body += to.toRfc4122();
    }
    body += payload;
    QByteArray packet("\x42\x5a", 2);
    packet += char(cls);
    packet += char(flags);
    packet += Be16(quint16(kHeader + body.size()));
    packet += from.toRfc4122();
    return packet + body;
}

QByteArray Grant(const QUuid& from, const QUuid& subject, quint32 code, bool revoke)
{
    return Packet(35, 2, from, subject.toRfc4122() + Be32(code) + Be16(revoke ? 1 : 0));
}

QByteArray Request(const QUuid& from, quint32 code, quint16 value)
{
    return Packet(32, 2, from, Be32(code) + Be16(value));
}

QByteArray Text(const QUuid& from, const QString& text, const QUuid& to = QUuid())
{
    const QByteArray bytes = text.toUtf8();
    return Packet(16, 14, from, Be32(kChat) + Be16(quint16(bytes.size())) + bytes, to);
}

// Text of the given start, filled up to the largest packet with the repeated filler.
QString TextAtLimit(const QString& start, const QString& filler, bool targeted = false)
{
    const int room = kFrameMax - kHeader - (targeted ? 16 : 0) - 4 - 2;
    QByteArray bytes = start.toUtf8();
    const QByteArray fill = filler.toUtf8();
    while (bytes.size() + fill.size() <= room)
        bytes += fill;
    return QString::fromUtf8(bytes);
}

QByteArray ChannelData(const QUuid& from, quint32 tag, const QByteArray& data, quint8 flags = 12)
{
    return Packet(16, flags, from, Be32(tag) + data);
}

// -- whiteboard messages: an 8-byte body length and the body; maps hold tagged values --------

QByteArray WbString(const QByteArray& utf8)
{
    return Be64(quint64(utf8.size())) + utf8;
}

struct WbValue
{
    enum { Bool, Int, String } kind;
    qint64 number = 0;
    QByteArray text;
};

QByteArray WbMap(const std::vector<std::pair<QByteArray, WbValue>>& entries)
{
    QByteArray out = Be16(quint16(entries.size()));
    for (const auto& [key, value] : entries) {
        out += WbString(key);
        switch (value.kind) {
        case WbValue::Bool: out += char(3) + QByteArray(1, char(value.number ? 1 : 0)); break;
        case WbValue::Int: out += char(1) + Be64(quint64(value.number)); break;
        case WbValue::String: out += char(5) + WbString(value.text); break;
        }
    }
    return out;
}

QByteArray WbFramed(const QByteArray& body)
{
    return Be64(quint64(body.size())) + body;
}

// A whiteboard message of the given type and fields, whose map is padded so that its packet is
// the largest one a reader takes.
QByteArray WhiteboardAtLimit(const QUuid& from, quint8 type, const QByteArray& fields,
                             std::vector<std::pair<QByteArray, WbValue>> map)
{
    const auto build = [&](int pad) {
        auto entries = map;
        if (pad > 0)
            entries.push_back({"zz", {WbValue::String, 0, QByteArray(pad, 'x')}});
        return ChannelData(from, kWhiteboard, WbFramed(char(type) + fields + WbMap(entries)));
    };
    const int bare = int(build(0).size());
    // The padding entry adds its key, tag and length fields besides its text.
    const int overhead = int(build(1).size()) - bare - 1;
    const int pad = kFrameMax - bare - overhead;
    return pad > 0 ? build(pad) : build(0);
}

QByteArray Hello(const QUuid& from, const char* key)
{
    return WhiteboardAtLimit(from, 0, QByteArray(), {{key, {WbValue::Bool, 0, {}}}});
}

// -- screen updates: records after the "KMRP" tag; a record start carries flag 4 -------------

QByteArray DisplayFormat(const QUuid& from, int width, int height, int depth)
{
    QByteArray record(16, '\0');
    record[0] = char(10);
    record[1] = char(depth);
    record.replace(2, 2, Be16(quint16(width)));
    record.replace(4, 2, Be16(quint16(height)));
    return ChannelData(from, kPresentation, record);
}

QByteArray Tile(const QUuid& from, quint8 type, int number, bool last, const QByteArray& payload)
{
    const int room = kFrameMax - kHeader - 4 - 5;
    const QByteArray data = payload.left(room);
    QByteArray record;
    record += char(type);
    record += Be16(quint16((last ? 0x8000 : 0) | (number & 0x7FFF)));
    record += Be16(quint16(data.size()));
    return ChannelData(from, kPresentation, record + data);
}

// A zlib stream that inflates to many times its size.
QByteArray ZlibBomb()
{
    return qCompress(QByteArray(4 * 1024 * 1024, '\0'), 9).mid(4);
}

QByteArray Filler(int size, char seed)
{
    QByteArray out(size, '\0');
    quint32 x = quint32(uchar(seed)) * 2654435761u + 1;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return out;
}

// -- the kinds ---------------------------------------------------------------------------------

enum class Link { Control, Data };
enum class Role { Participant, Presenter, WhiteboardPresenter };

// The program with its log (stderr) written to a file: a pipe that the test reads only now and
// then would fill under a flood of log lines and hold the program's GUI thread in its writes.
class LoggedProgram
{
public:
    LoggedProgram(const Desktop& desktop, const QProcessEnvironment& env) : m_log(desktop.Runtime() + QStringLiteral("/../program.log"))
    {
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(TELARIX_PROGRAM_PATH));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(m_log.fileName());
    }
    ~LoggedProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kLongWaitMs);
        }
    }
    bool Start()
    {
        m_process.start();
        return m_process.waitForStarted(kLongWaitMs);
    }
    pid_t Pid() const { return pid_t(m_process.processId()); }

    // The log so far: its whole lines, and once the program ended, all of it. Only what came
    // since the last look is decoded; a flood logs megabytes, and the waits look every 50 ms.
    QString Errors()
    {
        if (!m_log.isOpen())
            m_log.open(QIODevice::ReadOnly);
        m_pending += m_log.readAll();
        // A character's bytes may be split between two reads, never between two lines.
        const qsizetype whole = m_process.state() == QProcess::NotRunning ? m_pending.size() : m_pending.lastIndexOf('\n') + 1;
        if (whole > 0) {
            m_text += QString::fromUtf8(m_pending.constData(), whole);
            m_pending.remove(0, whole);
        }
        return m_text;
    }

    // Waits until the log holds the text after what earlier waits read, for as long as the
    // program lives: kLongWaitMs, or with `progressing`, kLongWaitMs after it last said the
    // program still moves, up to kWorkingWaitMs in all.
    bool WaitFor(const QString& text, const std::function<bool()>& progressing = {})
    {
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer look;
        look.start();
        QElapsedTimer all;
        all.start();
        for (;;) {
            const QString log = Errors();
            const qsizetype found = log.indexOf(text, std::max<qsizetype>(0, m_searched - text.size()));
            if (found >= 0) {
                m_searched = found + text.size();
                return true;
            }
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > kLongWaitMs || all.elapsed() > kWorkingWaitMs)
                return false;
            m_searched = log.size();
            QTest::qWait(50);
            if (progressing && look.elapsed() >= 1000) {
                look.restart();
                if (progressing())
                    timer.restart();
            }
        }
    }

    // Ends the program as the desktop's logout would (SIGTERM): it must exit with 0, cleanly.
    void TerminateAndExpectCleanExit()
    {
        ::kill(Pid(), SIGTERM);
        ASSERT_TRUE(m_process.waitForFinished(kLongWaitMs)) << qPrintable(Errors().right(8000));
        EXPECT_EQ(QProcess::NormalExit, m_process.exitStatus());
        EXPECT_EQ(0, m_process.exitCode());
        ExpectCleanShutdown(Errors());
    }

private:
    QProcess m_process;
    QFile m_log;
    QByteArray m_pending;
    QString m_text;
    qsizetype m_searched = 0;
};

class Sweep;

struct Kind
{
    const char* name;
    // The web service makes the user the session's host and moderator.
    bool userModerates = false;
    // What the server made Mallory before she starts.
    Role role = Role::Participant;
    // One round of Mallory's packets; the round is sent `rounds` times.
    std::function<QList<QByteArray>(const QUuid& own)> round;
    Link link = Link::Control;
    // State the kind needs before Mallory starts, and what follows her packets (a probe of a
    // right, or the server's own word).
    std::function<void(Sweep&)> before;
    std::function<void(Sweep&)> after;
    // Log lines (patterns) that must not appear once Mallory started, and lines that must.
    QStringList forbidden;
    QStringList expected;
    int rounds = kRepeats;
};

std::ostream& operator<<(std::ostream& out, const Kind& kind)
{
    return out << kind.name;
}

// The CPU time a process has used so far, in clock ticks, or -1.
qint64 CpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which is in parentheses and may hold spaces: utime and
    // stime are the 12th and 13th of them.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// A session of the program with Mallory in it.
class Sweep
{
public:
    Sweep(ZB::calltest::DataServer& server, LoggedProgram& program) : m_server(server), m_program(program)
    {
    }

    QUuid own;
    int control = -1;
    int data = -1;

    ZB::calltest::DataServer& Server() { return m_server; }

    // Sends the packets as they stand on the link, in batches (the fixture reads one command line
    // of a bounded length). False when the fixture could not hand them over.
    bool Send(const QList<QByteArray>& packets, Link link = Link::Control)
    {
        const int conn = link == Link::Control ? control : data;
        QByteArray batch;
        const auto flush = [&] {
            if (batch.isEmpty())
                return true;
            // A flood is taken only as fast as the program handles it, slower the busier the
            // machine: the hand-over may wait as long as the program keeps working.
            const QString answer = m_server.Command(
                QStringLiteral("RAW %1 %2").arg(conn).arg(QString::fromLatin1(batch.toHex())), [this] { return Working(); });
            batch.clear();
            return answer.startsWith(QLatin1String("OK"));
        };
        for (const QByteArray& packet : packets) {
            batch += packet;
            if (batch.size() > 12000 && !flush())
                return false;
        }
        return flush();
    }

    // Waits until the program handled a marker sent on the link after everything before it, and
    // what it sent meanwhile went round the server and came back: its answer to the marker is
    // behind those packets on its connection, and a second marker behind their echo.
    bool Settle(Link link = Link::Control)
    {
        const int first = ++m_markers;
        if (!Send({Text(kMallory, QStringLiteral("c:sweepmarker%1").arg(first))}, link)
            || !WaitForLog(QStringLiteral("'c:sweepmarker%1'").arg(first)))
            return false;
        const QByteArray answer = QStringLiteral("c:r:sweepmarker%1:not_supported").arg(first).toUtf8();
        // Anything the program sends later takes the answer's place as the last text; then the
        // answer had arrived anyway.
        const QByteArray later = QStringLiteral("c:r:sweepmarker").toUtf8();
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer look;
        look.start();
        QElapsedTimer all;
        all.start();
        for (;;) {
            const QByteArray last = m_server.Last(16, QStringLiteral("control"));
            if (last.contains(answer) || (!last.contains(later) && m_server.Count(16, QStringLiteral("control")) > m_answers))
                break;
            if (timer.elapsed() > kLongWaitMs || all.elapsed() > kWorkingWaitMs)
                return false;
            QTest::qWait(50);
            if (look.elapsed() >= 1000) {
                look.restart();
                if (Working())
                    timer.restart();
            }
        }
        m_answers = m_server.Count(16, QStringLiteral("control"));
        const int second = ++m_markers;
        return Send({Text(kMallory, QStringLiteral("c:sweepmarker%1").arg(second))})
            && WaitForLog(QStringLiteral("'c:sweepmarker%1'").arg(second));
    }

    // What the link's buffers held when the flood was handed over is still to be handled, and
    // that too takes as long as the program needs: the wait goes on while it keeps working.
    bool WaitForLog(const QString& text) { return m_program.WaitFor(text, [this] { return Working(); }); }


    // Mallory's packets, the kind's rounds.
    bool Flood(const Kind& kind)
    {
        const QList<QByteArray> round = kind.round(own);
        QList<QByteArray> some;
        for (int i = 0; i < kind.rounds; ++i) {
            some += round;
            if (some.size() >= 64) {
                if (!Send(some, kind.link))
                    return false;
                some.clear();
            }
        }
        return Send(some, kind.link);
    }

private:
    // Whether the program used the processor since the last look.
    bool Working()
    {
        const qint64 ticks = CpuTicks(m_program.Pid());
        const bool moved = ticks > m_ticks;
        m_ticks = qMax(m_ticks, ticks);
        return moved;
    }

    ZB::calltest::DataServer& m_server;
    LoggedProgram& m_program;
    qint64 m_ticks = 0;
    int m_markers = 0;
    int m_answers = 0;
};

// A field of /proc/<pid>/status in KiB, or -1.
qint64 StatusKiB(pid_t pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The boxes the log shows (the message-box test mode logs each box once, as it opens), by text.
std::map<QString, int> BoxesByText(const QString& log)
{
    std::map<QString, int> boxes;
    static const QRegularExpression line(QStringLiteral("Gui: Test Dialog: (.*) -> [A-Za-z0-9]+\\s*$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(log); it.hasNext();)
        ++boxes[it.next().captured(1)];
    return boxes;
}

int LongestStallMs(const QString& log)
{
    static const QRegularExpression line(QStringLiteral("App: GUI thread stalled (\\d+) ms"));
    int longest = 0;
    for (auto it = line.globalMatch(log); it.hasNext();)
        longest = std::max(longest, it.next().captured(1).toInt());
    return longest;
}

QString ParticipantReply(int port)
{
    // A plain participant of a session whose guests see the roster and chat.
    QString reply = SessionReply(port);
    reply.replace(QStringLiteral("</zorbeth>"), QStringLiteral("<l>true</l><pr>true</pr><pu>true</pu></zorbeth>"));
    return reply;
}

QList<QByteArray> EveryRightOf(const QUuid& from, const QUuid& subject, bool revoke)
{
    QList<QByteArray> out;
    for (quint32 code : {kPresentation, kControl, kWhiteboard, kHand, kSupport, Code("ZZZZ"), 0u, 0xFFFFFFFFu})
        out += Grant(from, subject, code, revoke);
    return out;
}

// The log lines that show who holds the rights.
const QString kUserPresents = QStringLiteral("Data: Presentation Granted: \\*ME\\*");
const QString kUserStopsPresenting = QStringLiteral("Data: Presentation Revoked: \\*ME\\*");
const QString kMalloryPresents = QStringLiteral("Data: Presentation Granted: (?!\\*ME\\*)");
const QString kOwnHandTaken = QStringLiteral("Data: Hand Lowered: '[^']*' call-guid:'\\*ME\\*'");
const QString kUserUnmuted = QStringLiteral("Voice: Participant Un-Muted: caller-name:'Ada'");
const QString kUpgradeBox = QStringLiteral("Test Dialog: Please upgrade your client and reconnect");

// Mallory's whiteboard hello that only the whiteboard's presenter may send: it asks for a box.
void ProbeWhiteboardRight(Sweep& s)
{
    ASSERT_TRUE(s.Send({Hello(kMallory, "rcv")}));
    ASSERT_TRUE(s.Settle());
}

// The program's own hand stands raised (its request went round the server).
void RaiseOwnHand(Sweep& s)
{
    ASSERT_TRUE(s.Server()
                    .Command(QStringLiteral("FROM %1 %2").arg(s.control).arg(QString::fromLatin1(Request(QUuid(), kHand, 0).toHex())))
                    .startsWith(QLatin1String("OK")));
    ASSERT_TRUE(s.WaitForLog(QStringLiteral("Data: Hand Raised: 'Ada' call-guid:'*ME*'")));
}

// The server makes the user the presenter, as a moderator's Make Presenter does.
void ServerGrantsUserThePresentation(Sweep& s)
{
    ASSERT_TRUE(s.Server().Command(QStringLiteral("GRANT %1 KMRP 0 %2").arg(Hex(s.own)).arg(s.control)).startsWith(QLatin1String("OK")));
    ASSERT_TRUE(s.WaitForLog(QStringLiteral("Data: Presentation Granted: *ME*")));
    ASSERT_TRUE(s.Settle());
}

std::vector<Kind> AllKinds()
{
    const QUuid m = kMallory;
    std::vector<Kind> kinds;
    const auto add = [&](Kind kind) { kinds.push_back(std::move(kind)); };

    // ---- grants and revokes of every right, from a participant who may give none ----
    add({.name = "GrantHandToUser",
         .round = [m](const QUuid& own) { return QList<QByteArray>{Grant(m, own, kHand, false)}; },
         .before = RaiseOwnHand,
         .forbidden = {kOwnHandTaken, kUserUnmuted}});
    add({.name = "GrantWhiteboardToHerself",
         .round = [m](const QUuid&) { return QList<QByteArray>{Grant(m, m, kWhiteboard, false)}; },
         .after = ProbeWhiteboardRight,
         .forbidden = {kUpgradeBox}});
    add({.name = "GrantPresentationAndControl",
         .round =
             [m](const QUuid& own) {
                 return QList<QByteArray>{Grant(m, own, kPresentation, false), Grant(m, m, kPresentation, false),
                                          Grant(m, own, kControl, false), Grant(m, m, kControl, false)};
             },
         .forbidden = {kUserPresents, kMalloryPresents}});
    add({.name = "GrantEveryRightToUser",
         .round = [m](const QUuid& own) { return EveryRightOf(m, own, false); },
         .forbidden = {kUserPresents, kUserUnmuted}});
    add({.name = "GrantEveryRightToModerator",
         .userModerates = true,
         .round = [m](const QUuid&) { return EveryRightOf(m, QUuid(), false) + EveryRightOf(m, m, false); },
         .after = ProbeWhiteboardRight,
         .forbidden = {kMalloryPresents, kUpgradeBox}});
    // The presenter may give control of its own screen and its own presentation back, no more.
    add({.name = "GrantEveryRightFromPresenter",
         .role = Role::Presenter,
         .round = [m](const QUuid& own) { return EveryRightOf(m, own, false) + EveryRightOf(m, m, false); },
         .before = RaiseOwnHand,
         .after = ProbeWhiteboardRight,
         .forbidden = {kUserPresents, kOwnHandTaken, kUpgradeBox}});
    add({.name = "RevokeEveryRightFromPresentingUser",
         .round = [m](const QUuid& own) { return EveryRightOf(m, own, true) + EveryRightOf(m, QUuid(), true); },
         .before = ServerGrantsUserThePresentation,
         .forbidden = {kUserStopsPresenting}});

    // ---- a request that outlives its question ----
    add({.name = "SupportOfferBeforePresentation",
         .round = [m](const QUuid&) { return QList<QByteArray>{Text(m, QStringLiteral("c:remotesupport:") + m.toString())}; },
         .after = ServerGrantsUserThePresentation,
         .forbidden = {QStringLiteral("remote support")},
         .expected = {QStringLiteral("Test Dialog: Show desktop to everyone in session? -> held")}});

    // ---- media requests (asked and withdrawn), to a moderator ----
    for (const auto& [name, code] : std::vector<std::pair<const char*, quint32>>{
             {"RequestWhiteboard", kWhiteboard}, {"RequestSupport", kSupport}, {"RequestHand", kHand},
             {"RequestPresentationAndControl", kPresentation}}) {
        add({.name = name,
             .userModerates = true,
             .round =
                 [m, code = code](const QUuid&) {
                     QList<QByteArray> out{Request(m, code, 0), Request(m, code, 1), Request(m, code, 0xFFFF)};
                     if (code == kPresentation)
                         out += {Request(m, kControl, 0), Request(m, kControl, 1), Request(m, Code("ZZZZ"), 0)};
                     return out;
                 }});
    }

    // ---- client and text commands ----
    add({.name = "ModeratorCommands",
         .round =
             [m](const QUuid& own) {
                 QList<QByteArray> out;
                 for (const QString& text :
                      {QStringLiteral("zap"), QStringLiteral("end"), QStringLiteral("c:mute:1"), QStringLiteral("c:mute:0"),
                       QStringLiteral("c:moderator:true"), QStringLiteral("c:remotecontrol:") + own.toString(),
                       QStringLiteral("c:revokecontrol:") + own.toString(), QStringLiteral("c:remotesupport:reject"),
                       QStringLiteral("recorder:duration:99999999999999999999")})
                     out += {Text(m, text), Text(m, text, own)};
                 return out;
             },
         .forbidden = {QStringLiteral("disconnected by a moderator"), QStringLiteral("ended by a moderator"),
                       QStringLiteral("take remote control")}});
    add({.name = "CommandsAtLimits",
         .userModerates = true,
         .round =
             [m](const QUuid& own) {
                 return QList<QByteArray>{Text(m, TextAtLimit(QStringLiteral("c:"), QStringLiteral("k"))),
                                          Text(m, TextAtLimit(QStringLiteral("c:remotecontrol:"), QStringLiteral("{"))),
                                          Text(m, TextAtLimit(QStringLiteral("c:moderator:"), QStringLiteral("true"))),
                                          Text(m, TextAtLimit(QStringLiteral("v:"), QStringLiteral("x:"))),
                                          Text(m, TextAtLimit(QStringLiteral("c:remotesupport:"), QStringLiteral("9"), true), own)};
             },
         .forbidden = {QStringLiteral("take remote control")}});
    add({.name = "DebugCommandsInChat",
         .userModerates = true,
         .round =
             [m](const QUuid& own) {
                 QList<QByteArray> out;
                 for (const char* word : {" ##dbg version", " ##dbg log 9", " ##dbg set custom_dataIp 10.0.0.1",
                                          " ###dbg upload", " ##dbg mute", " ##dbg dump", " .emoticons off"})
                     out += {Text(m, QString::fromLatin1(word)), Text(m, QString::fromLatin1(word), own)};
                 out += Text(m, TextAtLimit(QStringLiteral(" ##dbg "), QStringLiteral("version ")));
                 return out;
             }});
    add({.name = "StatusStrings",
         .round =
             [m](const QUuid& own) {
                 return QList<QByteArray>{Text(m, QStringLiteral("s:1111111111111111")),
                                          Text(m, TextAtLimit(QStringLiteral("s:"), QStringLiteral("1"))),
                                          Text(m, QStringLiteral("s:") + own.toString()),
                                          Text(m, TextAtLimit(QStringLiteral("s:"), QString::fromUtf8("\xe2\x80\xae")))};
             },
         .forbidden = {kUserPresents, kUserUnmuted}});

    // ---- chat ----
    add({.name = "ChatAtLimits",
         .round =
             [m](const QUuid& own) {
                 return QList<QByteArray>{
                     Text(m, TextAtLimit(QStringLiteral(" "), QStringLiteral("<b><i><a href=x>"))),
                     Text(m, TextAtLimit(QStringLiteral(" "), QStringLiteral("http://a.example/ :-) "), true), own),
                     Text(m, TextAtLimit(QStringLiteral(" "), QString::fromUtf8("\xf0\x9f\x98\x80\xcc\x81"))),
                     Text(m, TextAtLimit(QStringLiteral(" "), QStringLiteral("\n")))};
             },
         // Every line is laid out as it is shown, at the limit's length, and the chat's caps are
         // passed within the first 15 rounds: a quarter of the rounds still passes them many times
         // over, at a quarter of the cost.
         .rounds = kRepeats / 4});

    // ---- roster and status packets in Mallory's name ----
    add({.name = "RosterPackets",
         .round =
             [m](const QUuid&) {
                 const QByteArray longName(984, 'M');
                 QList<QByteArray> out;
                 out += Packet(6, 0, m, kMalloryClient.toRfc4122() + Be16(1) + Be16(984) + longName);
                 out += Packet(6, 0, QUuid::createUuid(), QUuid::createUuid().toRfc4122() + Be16(0xFFFF) + Be16(984) + longName);
                 out += Packet(7, 0, QUuid::createUuid(), QByteArray());
                 out += Packet(5, 0, m, Be32(0xFFFFFFFF));
                 out += Packet(37, 0, m, Filler(kFrameMax - kHeader, 'r'));
                 out += Packet(37, 0, m, QByteArray(kFrameMax - kHeader, '\xff'));
                 return out;
             }});

    // ---- whiteboard ----
    add({.name = "WhiteboardMessagesFromParticipant",
         .round =
             [m](const QUuid&) {
                 QList<QByteArray> out;
                 const QByteArray slide = Be16(0) + Be16(0);
                 out += WhiteboardAtLimit(m, 0, QByteArray(), {{"rcv", {WbValue::Bool, 0, {}}}});
                 out += WhiteboardAtLimit(m, 1, slide + Be32(1) + Be32(1), {{"t", {WbValue::String, 0, "<b></x>"}}});
                 out += WhiteboardAtLimit(m, 2, Be16(0xFFFF) + Be16(0xFFFF) + QByteArray(1, '\0') + QByteArray(1, '\0'),
                                          {{"cp", {WbValue::Int, 1, {}}}});
                 out += WhiteboardAtLimit(m, 3, slide + QByteArray(1, '\1'), {});
                 out += WhiteboardAtLimit(m, 5, slide + WbString("png") + WbString(Filler(4000, 'i')), {});
                 out += WhiteboardAtLimit(m, 6, slide, {{"w", {WbValue::Int, 16384, {}}}, {"h", {WbValue::Int, 16384, {}}}});
                 out += WhiteboardAtLimit(m, 7, QByteArray(), {{"gpp", {WbValue::Bool, 1, {}}}});
                 out += WhiteboardAtLimit(m, 9, slide, {});
                 out += WhiteboardAtLimit(m, 10, slide + QByteArray(1, '\1'), {});
                 // A first bulk chunk announcing the largest size, then chunks that never end.
                 out += Packet(18, 4, m, Be32(kWhiteboard) + Be64(0xFFFFFFFFull) + Filler(kFrameMax - kHeader - 12, 'b'));
                 out += Packet(18, 0, m, Be32(kWhiteboard) + Filler(kFrameMax - kHeader - 4, 'c'));
                 return out;
             },
         .link = Link::Data,
         .forbidden = {kUpgradeBox}});
    add({.name = "WhiteboardHellosRcvFromPresenter",
         .role = Role::WhiteboardPresenter,
         .round = [m](const QUuid&) { return QList<QByteArray>{Hello(m, "rcv")}; }});
    add({.name = "WhiteboardHellosRcpFromPresenter",
         .role = Role::WhiteboardPresenter,
         .round = [m](const QUuid&) { return QList<QByteArray>{Hello(m, "rcp")}; }});

    // ---- screen updates ----
    add({.name = "HugeDisplayFormatFromParticipant",
         .round = [m](const QUuid&) { return QList<QByteArray>{DisplayFormat(m, 16384, 16384, 32)}; },
         .link = Link::Data});
    add({.name = "DisplayFormatFlipsFromParticipant",
         .round =
             [m](const QUuid&) {
                 return QList<QByteArray>{DisplayFormat(m, 1920, 1080, 32), DisplayFormat(m, 1920, 1079, 32)};
             },
         .link = Link::Data});
    add({.name = "HugeDisplayFormatFromPresenter",
         .role = Role::Presenter,
         .round = [m](const QUuid&) { return QList<QByteArray>{DisplayFormat(m, 16384, 16384, 32)}; },
         .link = Link::Data});
    add({.name = "DisplayFormatFlipsFromPresenter",
         .role = Role::Presenter,
         .round =
             [m](const QUuid&) {
                 return QList<QByteArray>{DisplayFormat(m, 1920, 1080, 32), DisplayFormat(m, 1920, 1079, 32)};
             },
         .link = Link::Data});
    add({.name = "TilesFromPresenter",
         .role = Role::Presenter,
         .round =
             [m](const QUuid&) {
                 static const QByteArray bomb = ZlibBomb();
                 QList<QByteArray> out{DisplayFormat(m, 1920, 1080, 32)};
                 out += Tile(m, 2, 0, false, bomb);
                 out += Tile(m, 2, 1, false, Filler(5000, 'z'));
                 out += Tile(m, 3, 2, false, Filler(5000, 'j'));
                 out += Tile(m, 4, 0x7FFF, true, Filler(5000, 'q'));
                 // A region beyond the display, a full frame and the end of the presentation.
                 out += ChannelData(m, kPresentation, QByteArray(1, char(11)) + Be16(0) + Be16(0) + Be16(0xFFFF) + Be16(0xFFFF));
                 out += ChannelData(m, kPresentation, QByteArray(1, char(0)) + Filler(5000, 'f'));
                 return out;
             },
         .link = Link::Data});
    add({.name = "ScreenRecordsFromParticipant",
         .round =
             [m](const QUuid&) {
                 QList<QByteArray> out;
                 out += Tile(m, 2, 0, false, Filler(5000, 'z'));
                 out += ChannelData(m, kPresentation, QByteArray(1, char(11)) + Be16(0) + Be16(0) + Be16(0xFFFF) + Be16(0xFFFF));
                 out += ChannelData(m, kPresentation, QByteArray(1, char(12)));
                 out += ChannelData(m, kPresentation, Filler(kFrameMax - kHeader - 4, 's'), 0);
                 return out;
             },
         .link = Link::Data});
    add({.name = "RemoteInput",
         .round =
             [m](const QUuid& own) {
                 return QList<QByteArray>{ChannelData(m, kControl, Filler(kFrameMax - kHeader - 4, 'k')),
                                          Packet(16, 12, m, Be32(kControl) + Filler(kFrameMax - kHeader - 20, 'K'), own)};
             },
         .link = Link::Data});
    return kinds;
}

class ProgramSweep : public ::testing::TestWithParam<Kind>
{
};

} // namespace

TEST_P(ProgramSweep, Withstands)
{
    const Kind& kind = GetParam();
    Desktop desktop;
    ZB::calltest::DataServer server({});
    ASSERT_TRUE(server.Start());
    apitest::FakeApi api(
        PinLookupReplies(kind.userModerates ? ModeratorSessionReply(server.Port()) : ParticipantReply(server.Port())));
    ASSERT_TRUE(api.started());
    WriteServiceSettings(desktop, api.url());

    QProcessEnvironment env = desktop.Environment();
    env.insert(QStringLiteral("TELARIX_DIALOG_TEST"), QStringLiteral("hold"));
    env.insert(QStringLiteral("TELARIX_STALL_WATCH"), QString::number(kStallWatchMs));
    LoggedProgram program(desktop, env);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    const pid_t pid = program.Pid();
    Program link(desktop, {QStringLiteral("telarix:123456789|v-")});
    link.Start();
    ASSERT_TRUE(link.Finish());
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789"))) << qPrintable(program.Errors());

    Sweep sweep(server, program);
    std::vector<int> controls, datas;
    QTRY_VERIFY_WITH_TIMEOUT((controls = server.Connections(QStringLiteral("control"))).size() == 1
                                 && (datas = server.Connections(QStringLiteral("data"))).size() == 1,
                             kLongWaitMs);
    sweep.control = controls.front();
    sweep.data = datas.front();
    sweep.own = QUuid::fromRfc4122(QByteArray::fromHex(server.CallIdOf(sweep.control).toLatin1()));
    ASSERT_FALSE(sweep.own.isNull());

    // Mallory joins and claims every role in her status string.
    ASSERT_TRUE(server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                   .arg(Hex(kMallory), Hex(kMalloryClient), QString::fromLatin1(QByteArray("Mallory").toHex()))
                                   .arg(sweep.control))
                    .startsWith(QLatin1String("OK")));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("Data: Participant Enter: 'Mallory'"))) << qPrintable(program.Errors());
    ASSERT_TRUE(sweep.Send({Text(kMallory, QStringLiteral("s:1111111111111111"))}));
    if (kind.role == Role::Presenter) {
        ASSERT_TRUE(server.Command(QStringLiteral("GRANT %1 KMRP 0 %2").arg(Hex(kMallory)).arg(sweep.control))
                        .startsWith(QLatin1String("OK")));
        ASSERT_TRUE(program.WaitFor(QStringLiteral("Data: Presentation Granted:"))) << qPrintable(program.Errors());
    } else if (kind.role == Role::WhiteboardPresenter) {
        ASSERT_TRUE(server.Command(QStringLiteral("GRANT %1 ZBWB 0 %2").arg(Hex(kMallory)).arg(sweep.control))
                        .startsWith(QLatin1String("OK")));
    }
    if (kind.before)
        kind.before(sweep);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(sweep.Settle()) << qPrintable(program.Errors().right(4000));

    const qsizetype start = program.Errors().size();
    const qint64 rssBefore = StatusKiB(pid, "VmRSS");
    ASSERT_GT(rssBefore, 0);

    const bool delivered = sweep.Flood(kind);
    EXPECT_TRUE(delivered) << "the program stopped taking " << kind.name << " packets";
    if (delivered) {
        EXPECT_TRUE(sweep.Settle(kind.link)) << "the program no longer answers after " << kind.name;
        if (kind.after)
            kind.after(sweep);
    }
    const qint64 peak = StatusKiB(pid, "VmHWM");

    const QString log = program.Errors();
    const QString during = log.mid(start);
    for (const QString& text : kind.expected)
        EXPECT_TRUE(during.contains(text)) << "after " << kind.name << ", missing: " << qPrintable(text);
    for (const QString& pattern : kind.forbidden) {
        const QRegularExpressionMatch found = QRegularExpression(pattern).match(during);
        EXPECT_FALSE(found.hasMatch()) << "from " << kind.name << ": " << qPrintable(found.captured(0));
    }
    for (const auto& [text, count] : BoxesByText(log))
        EXPECT_LE(count, 1) << "box opened " << count << " times: " << qPrintable(text);
    EXPECT_LT(peak - rssBefore, kMemoryGrowthBoundKiB)
        << "peak memory " << peak / 1024 << " MiB, " << rssBefore / 1024 << " MiB before " << kind.name;

    program.TerminateAndExpectCleanExit();

    // A figure for comparison, not a limit: it depends on the machine and its load. A stall is
    // logged when it ends, so the log is read once the program ended.
    const int stall = LongestStallMs(program.Errors().mid(start));
    RecordProperty("longest_gui_stall_ms", stall);
    RecordProperty("peak_memory_growth_kib", QString::number(peak - rssBefore).toStdString());
    std::cout << "[ sweep    ] " << kind.name << ": longest GUI stall " << stall << " ms (stall watch from "
              << kStallWatchMs << " ms), peak memory +" << (peak - rssBefore) / 1024 << " MiB" << std::endl;
    if (HasFailure())
        std::cout << "The program's log, last lines:\n" << qPrintable(program.Errors().right(8000)) << std::endl;
}

namespace {

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param.name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, ProgramSweep, ::testing::ValuesIn(AllKinds()), KindName);
