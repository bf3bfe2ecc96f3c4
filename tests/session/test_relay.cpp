// The library's events raised from several threads arrive as the client's signals on the GUI
// thread, each thread's events in the order it raised them, with ids as upper-case braced text.

#include "foundation/test_stateengine_support.h"
#include "foundation/zbstateengine.h"
#include "session/telarixclient.h"
#include "test_session_fakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QSet>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace sessiontest;

namespace {

// The relay needs nothing of the settings store: the preferences come from a fake setup.
struct RelayEnvironment
{
    // The tests declare the environment ahead of the client that receives a pointer to this setup,
    // so it outlives the client.
    FakeSetup setup;
};

// A call id whose text has lower-case hex digits when printed the usual way.
QUuid TagId(int tag)
{
    // The tag is added to the first field, so different tags give different ids. Tag 1000 is
    // 0x3e8, and the first field becomes abcdf2e8.
    return QUuid(0xabcdef00u + uint(tag), 0xabcd, 0xef01, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x0a, 0x0b);
}

QString TagText(int tag)
{
    // QUuid prints lower-case digits, and the client's signals must carry upper-case ones. For tag
    // 1000 the text is {ABCDF2E8-ABCD-EF01-AABB-CCDDEEFF0A0B}. Without letters in the id, a
    // missing conversion would go unnoticed.
    return TagId(tag).toString().toUpper();
}

// Records every public signal of the client as one line, and whether it ran on the GUI thread.
class SignalLog : public QObject
{
public:
    // There is no lock on the list: the connections below name this object as receiver, so Qt runs
    // their slots on the thread the log lives on. Tests read it from that same thread.
    QStringList lines;
    std::atomic<int> offGuiThread{0};

    explicit SignalLog(TelarixClient* c)
    {
        auto add = [this](const QString& line) {
            if (QThread::currentThread() != qApp->thread())
                ++offGuiThread;
            lines << line;
        };
        // The wording of these lines is repeated in the list RaiseAll returns and compared letter
        // for letter, so the two have to be changed together. Booleans are printed as 1 or 0.
        connect(c, &TelarixClient::SignalDisplayChanged, this,
                [add](zbuint32 x, zbuint32 y, zbuint32 b) { add(QStringLiteral("Display %1 %2 %3").arg(x).arg(y).arg(b)); });
        connect(c, &TelarixClient::SignalROIChanged, this, [add](zbint32 l, zbint32 t, zbint32 r, zbint32 b) {
            add(QStringLiteral("ROI %1 %2 %3 %4").arg(l).arg(t).arg(r).arg(b));
        });
        connect(c, &TelarixClient::SignalIncoming, this,
                [add](QString call, QString name) { add(QStringLiteral("Incoming %1 %2").arg(call, name)); });
        connect(c, &TelarixClient::SignalResolving, this, [add] { add(QStringLiteral("Resolving")); });
        connect(c, &TelarixClient::SignalConnecting, this, [add] { add(QStringLiteral("Connecting")); });
        connect(c, &TelarixClient::SignalConnected, this,
                [add](QString call, bool e) { add(QStringLiteral("Connected %1 %2").arg(call).arg(e)); });
        connect(c, &TelarixClient::SignalDisconnected, this, [add] { add(QStringLiteral("Disconnected")); });
        // The result is printed as its number, followed by the reason text, which is where the
        // raised error code ends up.
        connect(c, &TelarixClient::SignalConnectionFailed, this,
                [add](EKn4Result r, QString reason) { add(QStringLiteral("Failed %1 %2").arg(r).arg(reason)); });
        connect(c, &TelarixClient::SignalPresentationRequested, this,
                [add](QString call, bool b) { add(QStringLiteral("PresReq %1 %2").arg(call).arg(b)); });
        connect(c, &TelarixClient::SignalControlRequested, this,
                [add](QString call, bool b) { add(QStringLiteral("CtrlReq %1 %2").arg(call).arg(b)); });
        connect(c, &TelarixClient::SignalMediaRequested, this, [add](QString call, zbuint32 code, bool b) {
            add(QStringLiteral("MediaReq %1 %2 %3").arg(call).arg(code).arg(b));
        });
        connect(c, &TelarixClient::SignalMyStatusPresenter, this, [add](bool a, bool b, bool d) {
            add(QStringLiteral("MyStatus %1 %2 %3").arg(a).arg(b).arg(d));
        });
        connect(c, &TelarixClient::SignalPresentationVisible, this,
                [add](bool v, bool m) { add(QStringLiteral("Visible %1 %2").arg(v).arg(m)); });
        connect(c, &TelarixClient::SignalPresentationGranted, this,
                [add](QString call, bool b) { add(QStringLiteral("PresGrant %1 %2").arg(call).arg(b)); });
        connect(c, &TelarixClient::SignalControlGranted, this,
                [add](QString call, bool b) { add(QStringLiteral("CtrlGrant %1 %2").arg(call).arg(b)); });
        connect(c, &TelarixClient::SignalMediaGranted, this, [add](QString call, zbuint32 code, bool b) {
            add(QStringLiteral("MediaGrant %1 %2 %3").arg(call).arg(code).arg(b));
        });
        connect(c, &TelarixClient::SignalRateControl, this,
                [add](zbuint32 rate) { add(QStringLiteral("Rate %1").arg(rate)); });
        connect(c, &TelarixClient::SignalParticipantEnter, this,
                [add](QString call, QString client, ZB::ETerminalType type, QString name) {
                    add(QStringLiteral("Enter %1 %2 %3 %4").arg(call, client).arg(type).arg(name));
                });
        connect(c, &TelarixClient::SignalParticipantLeave, this,
                [add](QString call) { add(QStringLiteral("Leave %1").arg(call)); });
        connect(c, &TelarixClient::SignalServerCommandReceived, this,
                [add](QString cmd, bool p) { add(QStringLiteral("Server %1 %2").arg(cmd).arg(p)); });
        connect(c, &TelarixClient::SignalChatReceived, this, [add](QString call, QString msg, bool p) {
            add(QStringLiteral("Chat %1 %2 %3").arg(call, msg).arg(p));
        });
        // Reads the bytes as Latin-1, matching the toLatin1 with which RaiseAll writes its tag
        // into the buffer.
        connect(c, &TelarixClient::SignalWhiteboardDataReceived, this, [add](QString call, QByteArray buf, bool p) {
            add(QStringLiteral("Board %1 %2 %3").arg(call, QString::fromLatin1(buf)).arg(p));
        });
        connect(c, &TelarixClient::SignalClientCommandReceived, this, [add](QString call, QString cmd, bool p) {
            add(QStringLiteral("Client %1 %2 %3").arg(call, cmd).arg(p));
        });
    }
};

// Raises events 0 to 25 once, each carrying the tag where it has a value to carry it, and
// returns the lines the signals must show for it (the events without a value to tag are
// counted instead).
QStringList RaiseAll(ITelarixEvents* sink, int tag)
{
    const QString id = TagText(tag);
    const QString t = QString::number(tag);
    const zbuint32 u = zbuint32(tag);
    // The tag shifts both sides, so tag 1003 gives "Display 2003 3003 32". Every event needs its
    // own size, because the client drops a display report that repeats the last one.
    sink->EventDisplayChanged(1000 + u, 2000 + u, 32);
    sink->EventROIChanged(tag, tag + 1, tag + 2, tag + 3);
    sink->EventIncoming(TagId(tag), t);
    sink->EventResolving();
    sink->EventConnecting();
    sink->EventConnected(TagId(tag), true);
    sink->EventDisconnected();
    // Codes from 100000 up are unknown to the client, which puts the number into a general message
    // and reports result 900. Tag 1003 must give the text with 101003 in brackets, including the
    // two spaces before "Please".
    sink->EventConnectionFailed(100000 + tag);
    sink->EventPresentationRequested(TagId(tag), true);
    sink->EventControlRequested(TagId(tag), false);
    sink->EventMediaRequested(TagId(tag), u, true);
    // This event and the visibility event after it carry only booleans, so their lines could not
    // be traced to a thread; the returned list leaves them out.
    sink->EventMyStatusPresenter(true, tag % 2 == 0, false);
    sink->EventPresentationVisible(tag % 2 == 0, false);
    sink->EventPresentationGranted(TagId(tag), false);
    sink->EventControlGranted(TagId(tag), false);
    sink->EventMediaGranted(TagId(tag), u, false);
    sink->EventRateControl(u);
    // The client id is taken from the next tag, so that call and client id differ and a mix-up of
    // the two would be seen.
    sink->EventParticipantEnter(TagId(tag), TagId(tag + 1), 1, t);
    sink->EventParticipantLeave(TagId(tag));
    sink->EventServerCommandReceived(QStringLiteral("cmd") + t, true);
    sink->EventChatReceived(TagId(tag), QStringLiteral("hi") + t, false);
    sink->EventWhiteboardDataReceived(TagId(tag), t.toLatin1(), true);
    sink->EventClientCommandReceived(TagId(tag), QStringLiteral("c:x:") + t, true);
    sink->EventEndOfPresentation();
    sink->EventPausePresentation();
    // Starts at a value other than 0, so the check can tell an answer of 0 from no answer. The
    // event writes through a pointer to this local variable, so it has to be answered before the
    // call returns and cannot be queued.
    WId window = 5;
    sink->EventGetAppWindow(&window);
    // On a wrong answer the single line returned makes the list too short. The size check in the
    // test then fails and can print this line as the reason.
    if (window != 0)
        return {QStringLiteral("app window answered %1").arg(window)};

    // These 18 lines stand in the order the events were raised, and the test relies on both the
    // number and the order.
    return {
        QStringLiteral("Display %1 %2 32").arg(1000 + tag).arg(2000 + tag),
        QStringLiteral("ROI %1 %2 %3 %4").arg(tag).arg(tag + 1).arg(tag + 2).arg(tag + 3),
        QStringLiteral("Incoming %1 %2").arg(id, t),
        QStringLiteral("Connected %1 1").arg(id),
        QStringLiteral("Failed 900 Unknown Data Server Error (%1).  Please try again.").arg(100000 + tag),
        QStringLiteral("PresReq %1 1").arg(id),
        QStringLiteral("CtrlReq %1 0").arg(id),
        QStringLiteral("MediaReq %1 %2 1").arg(id).arg(tag),
        QStringLiteral("PresGrant %1 0").arg(id),
        QStringLiteral("CtrlGrant %1 0").arg(id),
        QStringLiteral("MediaGrant %1 %2 0").arg(id).arg(tag),
        QStringLiteral("Rate %1").arg(tag),
        QStringLiteral("Enter %1 %2 1 %3").arg(id, TagText(tag + 1), t),
        QStringLiteral("Leave %1").arg(id),
        QStringLiteral("Server cmd%1 1").arg(t),
        QStringLiteral("Chat %1 hi%2 0").arg(id, t),
        QStringLiteral("Board %1 %2 1").arg(id, t),
        QStringLiteral("Client %1 c:x:%2 1").arg(id, t),
    };
}

TEST(SessionRelay, EventsFromSeveralThreadsArriveOnTheGuiThreadInOrder)
{
    RelayEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetSetup(&env.setup);
    // The client registers itself as event sink while it is being constructed, so events can be
    // raised from here on.
    ASSERT_EQ(fake.sink, static_cast<ITelarixEvents*>(&client));
    SignalLog log(&client);

    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    // Every thread has its own element, created before any thread starts. They write to different
    // elements and the vector does not grow while they run, so no lock is needed.
    std::vector<QStringList> expected(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable changes; the rest is
        // captured by reference and stays alive until after the join. Thread 2 in round 7 uses tag
        // 2007.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                expected[t] << RaiseAll(&client, t * 1000 + round);
        });
    }
    // One thread more: the GUI thread itself, whose events are queued as well.
    QStringList guiExpected;
    // Tags from 900000 on stay clear of those of the other threads, which end at 3024.
    for (int round = 0; round < kRounds; ++round)
        guiExpected << RaiseAll(&client, 900000 + round);
    // The GUI thread handles no events while it waits here. That works only because the relay
    // queues its events; one that waited for the GUI thread would hang at this point.
    for (std::thread& thread : threads)
        thread.join();
    // Appended only after the join, since growing the vector earlier could move the elements the
    // threads are writing to.
    expected.push_back(guiExpected);

    const int perRound = 18;
    // Five sources with 25 rounds each, so 125 of every event that is counted.
    const int total = (kThreads + 1) * kRounds;
    QTRY_COMPARE_WITH_TIMEOUT(log.lines.count(QStringLiteral("Disconnected")), total, 60000);
    // The client command is the last logged event of a round. As each thread's events arrive in
    // order, all lines raised before it are there once 125 of these have come.
    QTRY_VERIFY_WITH_TIMEOUT(log.lines.filter(QStringLiteral("Client ")).size() == total, 60000);

    EXPECT_EQ(log.offGuiThread.load(), 0);
    EXPECT_EQ(log.lines.count(QStringLiteral("Resolving")), total);
    EXPECT_EQ(log.lines.count(QStringLiteral("Connecting")), total);
    for (size_t t = 0; t < expected.size(); ++t) {
        // 25 rounds of 18 lines make 450. Stopping here keeps a short list from being compared any
        // further.
        ASSERT_EQ(expected[t].size(), kRounds * perRound) << expected[t].value(0).toStdString();
        // The lines this thread's tags produced, in the order they arrived.
        const QSet<QString> mine(expected[t].cbegin(), expected[t].cend());
        QStringList seen;
        const int base = t < kThreads ? int(t) * 1000 : 900000;
        for (const QString& line : log.lines)
            if (mine.contains(line))
                seen << line;
        EXPECT_EQ(seen, expected[t]) << "thread tag base " << base;
    }
}

// Events 26 to 34 (capture, driver, bitmap, close and chat-reset notices) go straight to the state
// engine on the raising thread; its own signals bring them to the GUI thread in order.
TEST(SessionRelay, CaptureNoticesFromSeveralThreadsReachTheStateEngine)
{
    RelayEnvironment env;
    ZbStateEngine engine;
    // The engine is started and the recorder attached before any thread raises a notice, so that
    // none is missed.
    engine.Start();
    telarix::test::StateRecorder recorder(engine);
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, &engine, FactoryOf(&fake));
    client.SetSetup(&env.setup);

    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&client, t] {
            for (int round = 0; round < kRounds; ++round) {
                const QString tag = QStringLiteral("%1-%2").arg(t).arg(round);
                ITelarixEvents* sink = &client;
                // Carries no value, so it cannot be told which thread raised it, and it is only
                // counted at the end. The same holds for the close notice, and the driver notice
                // has just a boolean.
                sink->EventUnrecognizedMedia();
                sink->EventCorruptMedia(QStringLiteral("c") + tag);
                sink->EventReBootRequired(QStringLiteral("r") + tag);
                sink->EventDriverDisabled(QStringLiteral("d") + tag);
                sink->EventDriverNotFound(QStringLiteral("n") + tag);
                sink->EventUsingDriver(t % 2 == 0);
                // The size serves as the tag: thread 2 in round 7 gives a bitmap of 3 by 8. One is
                // added to both sides because an image with a side of 0 would be a null image.
                sink->EventLocalBitmap(QImage(t + 1, round + 1, QImage::Format_RGB32));
                sink->EventTryCloseWindow();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Taken after the join, when all notices have been raised, and only once, so every check below
    // works on the same list.
    const QStringList lines = recorder.Take();
    for (int t = 0; t < kThreads; ++t) {
        QStringList expected;
        QStringList seen;
        for (int round = 0; round < kRounds; ++round) {
            const QString tag = QStringLiteral("%1-%2").arg(t).arg(round);
            // The five notices with a value, in the order the thread raises them. They have to
            // match the recorder's wording letter by letter.
            expected << QStringLiteral("CorruptMedia(c%1)").arg(tag) << QStringLiteral("ReBootRequired(r%1)").arg(tag)
                     << QStringLiteral("DriverDisabled(d%1)").arg(tag) << QStringLiteral("DriverNotFound(n%1)").arg(tag)
                     << QStringLiteral("LocalBitmap(%1x%2)").arg(t + 1).arg(round + 1);
        }
        const QSet<QString> mine(expected.cbegin(), expected.cend());
        for (const QString& line : lines)
            if (mine.contains(line))
                seen << line;
        EXPECT_EQ(seen, expected) << "thread " << t;
    }
    // Four threads with ten rounds each, so 40 of every notice without a tag.
    EXPECT_EQ(lines.count(QStringLiteral("UnrecognizedMedia()")), kThreads * kRounds);
    EXPECT_EQ(lines.count(QStringLiteral("TryCloseWindow()")), kThreads * kRounds);
    // Filtered by the start of the line, because even and odd threads report different values.
    EXPECT_EQ(lines.filter(QStringLiteral("UsingDriver(")).size(), kThreads * kRounds);
    EXPECT_TRUE(engine.HasDriverProblem());

    // The chat-reset notice as well (the recorder's end mark is one, so it is counted apart).
    client.EventChatReset();
    EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("ChatReset()")});
}

TEST(SessionRelay, LibraryStatusOfTheOwnPresentationReachesTheClient)
{
    RelayEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetSetup(&env.setup);
    QSignalSpy status(&client, &TelarixClient::SignalMyStatusPresenter);

    // Presenting whole desktop, reported by the library: the client and the receivers of its
    // signal (the own roster entry) learn of it.
    fake.iAmPresenting = true;
    client.EventMyStatusPresenter(true, true, true);
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 60000);
    EXPECT_EQ(status.at(0), (QVariantList{true, true, true}));
    EXPECT_TRUE(client.iAmPresenting());
    EXPECT_TRUE(client.iAmPresentingDesktop());

    // The same report again changes nothing; stopping reports the end once.
    client.EventMyStatusPresenter(true, true, true);
    // The repeated report is queued like the others. Unless it is delivered first, the count would
    // still be 1 even if the client passed the repeat on.
    QCoreApplication::processEvents();
    EXPECT_EQ(status.size(), 1);
    fake.iAmPresenting = false;
    // The stop comes before the library's last report. That report is raised with true as its
    // first value, yet the signal must carry false, since the own presentation is over by then.
    client.SlotStopPresentation();
    client.EventMyStatusPresenter(true, false, false);
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 60000);
    // One more pass, so that a second report of the end, from either the stop or the event, would
    // be counted before the size is checked again.
    QCoreApplication::processEvents();
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status.at(1), (QVariantList{false, false, false}));
    EXPECT_FALSE(client.iAmPresentingDesktop());
}

TEST(SessionRelay, DisplayAndVisibilityRepeatsAreDroppedUntilThePresentationEnds)
{
    RelayEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetSetup(&env.setup);
    QSignalSpy display(&client, &TelarixClient::SignalDisplayChanged);
    QSignalSpy visible(&client, &TelarixClient::SignalPresentationVisible);

    // The second of two equal reports is dropped, for the size as well as for the visibility. The
    // end of the presentation forgets the size, so the same 800 by 600 counts as new afterwards,
    // which makes two display signals out of three reports.
    client.EventDisplayChanged(800, 600, 32);
    client.EventDisplayChanged(800, 600, 32);
    client.EventPresentationVisible(true, false);
    client.EventPresentationVisible(true, false);
    client.EventEndOfPresentation();
    client.EventDisplayChanged(800, 600, 32);
    client.EventPresentationVisible(false, false);
    // The visibility event was raised last, so by the time its second signal arrives the display
    // signals have been delivered too, and their count can be checked without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(visible.size(), 2, 60000);
    EXPECT_EQ(display.size(), 2);
    // The end of the presentation hides the view between the two sizes. The last call shows it
    // again although the visibility reported after the second size is false, so showing goes with
    // the new size and not with that report.
    EXPECT_EQ(fake.callsOf({QStringLiteral("SetViewerSize"), QStringLiteral("ShowPresentation")}),
              (QStringList{QStringLiteral("SetViewerSize(800,600)"), QStringLiteral("ShowPresentation(1)"),
                           QStringLiteral("ShowPresentation(0)"), QStringLiteral("SetViewerSize(800,600)"),
                           QStringLiteral("ShowPresentation(1)")}));
}

TEST(SessionRelay, WithoutALibraryEveryForwarderFailsAndDisconnectAnswersOnce)
{
    RelayEnvironment env;
    {
        // A factory that yields no library: the comma expression clears the output pointer and
        // then returns the failure code.
        TelarixClient client(nullptr, nullptr, nullptr,
                             [](QWidget*, ITelarix** out) { return *out = nullptr, HRESULT(0x8007000E); });
        client.SetSetup(&env.setup);
        // Both start as true, so finding them false proves that the call wrote to them even though
        // it has no library to ask.
        bool visible = true, minimized = true;
        EXPECT_EQ(client.GetPresentationVisible(visible, minimized), S_FALSE);
        EXPECT_FALSE(visible || minimized);
        EXPECT_FALSE(client.CanPresent());
        // The forwarders do not share one failure code: PlayRecording answers E_UNEXPECTED and
        // SetUseQep E_FAIL. The same pair is expected again below, once a working client has
        // disconnected.
        EXPECT_EQ(client.PlayRecording(true), E_UNEXPECTED);
        EXPECT_EQ(client.SetUseQep(true), E_FAIL);
        EXPECT_EQ(client.Disconnect(), S_FALSE);
    }
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    client.SetSetup(&env.setup);
    // The cast goes through ITelarixEvents first, because the interface part of an object with
    // several bases can lie at another address than the object itself. Casting the client straight
    // to void* could compare the wrong address.
    EXPECT_EQ(client.qt_metacast("ITelarixEvents"), static_cast<void*>(static_cast<ITelarixEvents*>(&client)));
    EXPECT_EQ(client.qt_metacast("TelarixClient"), static_cast<void*>(&client));
    EXPECT_EQ(fake.refs, 1);
    // The first call gives up the client's one reference and detaches it from the library. The
    // second finds no library any more and answers S_FALSE, just as the client that never had one.
    EXPECT_EQ(client.Disconnect(), S_OK);
    EXPECT_EQ(client.Disconnect(), S_FALSE);
    EXPECT_EQ(fake.refs, 0);
    EXPECT_EQ(fake.sink, nullptr);
    EXPECT_EQ(client.PlayRecording(true), E_UNEXPECTED);
    EXPECT_EQ(client.SetUseQep(true), E_FAIL);
    // The library is shut down while the client is still its sink, and only then is the sink
    // removed. Each call appears once, so the second Disconnect reached the library with neither
    // of them.
    EXPECT_EQ(fake.callsOf({QStringLiteral("Uninitialize"), QStringLiteral("SetEventSink")}),
              (QStringList{QStringLiteral("SetEventSink(sink)"), QStringLiteral("Uninitialize()"),
                           QStringLiteral("SetEventSink(null)")}));
}

} // namespace
