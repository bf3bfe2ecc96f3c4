// The main window and the state engine: the engine's 17 announcements reach the window's slots
// through queued connections, so they run on the GUI thread whatever thread emitted them.

#include "test_mainwindow_support.h"

#include "foundation/zbstateengine.h"
#include "foundation/zbtypes.h"

#include <QSignalSpy>
#include <QThread>

namespace {

// Counts the queued slot calls that reach the window and where they are delivered.
class MetaCallWatch : public QObject
{
public:
    explicit MetaCallWatch(QObject* target)
        : m_target(target)
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target && event->type() == QEvent::MetaCall) {
            ++calls;
            if (QThread::currentThread() != qApp->thread())
                ++offGuiThread;
        }
        return false;
    }
    int calls = 0;
    int offGuiThread = 0;

private:
    QObject* m_target;
};

const char* const kStateSignals[][2] = {
    {"SignalRunningAsAdmin(bool)", "SlotRunningAsAdmin(bool)"},
    {"SignalSslAvailable(bool)", "SlotSslAvailable(bool)"},
    {"SignalConnectedData(bool,bool,bool)", "SlotConnectedData(bool,bool,bool)"},
    {"SignalConnectedVoip(bool,bool,bool)", "SlotConnectedVoip(bool,bool,bool)"},
    {"SignalConnectedCall(bool)", "SlotConnectedCall(bool)"},
    {"SignalSessionAccessCode(QString)", "SlotSessionAccessCode(QString)"},
    {"SignalSessionTitle(QString)", "SlotSessionTitle(QString)"},
    {"SignalSessionDialInNumbers(QString,QString)", "SlotSessionDialInNumbers(QString,QString)"},
    {"SignalUnrecognizedMedia()", "SlotUnrecognizedMedia()"},
    {"SignalCorruptMedia(QString)", "SlotCorruptMedia(QString)"},
    {"SignalReBootRequired(QString)", "SlotReBootRequired(QString)"},
    {"SignalDriverDisabled(QString)", "SlotDriverDisabled(QString)"},
    {"SignalDriverNotFound(QString)", "SlotDriverNotFound(QString)"},
    {"SignalUsingDriver(bool)", "SlotUsingDriver(bool)"},
    {"SignalLocalBitmap(QImage)", "SlotLocalBitmap(QImage)"},
    {"SignalTryCloseWindow()", "SlotTryCloseWindow()"},
    {"SignalChatReset()", "SlotChatReset()"},
};

// Emits all 17 signals of the event object in its own thread; returns once they are emitted.
void EmitAllFromEngineThread(ZbEvent* events)
{
    QMetaObject::invokeMethod(
        events,
        [events] {
            Q_EMIT events->SignalRunningAsAdmin(true);
            Q_EMIT events->SignalSslAvailable(true);
            Q_EMIT events->SignalConnectedData(true, false, true);
            Q_EMIT events->SignalConnectedVoip(true, true, false);
            Q_EMIT events->SignalConnectedCall(true);
            Q_EMIT events->SignalSessionAccessCode("123456");
            Q_EMIT events->SignalSessionTitle("Weekly");
            Q_EMIT events->SignalSessionDialInNumbers("1", "2");
            Q_EMIT events->SignalUnrecognizedMedia();
            Q_EMIT events->SignalCorruptMedia("bad");
            Q_EMIT events->SignalReBootRequired("reboot");
            Q_EMIT events->SignalDriverDisabled("off");
            Q_EMIT events->SignalDriverNotFound("none");
            Q_EMIT events->SignalUsingDriver(true);
            Q_EMIT events->SignalLocalBitmap(QImage(4, 4, QImage::Format_RGB32));
            Q_EMIT events->SignalTryCloseWindow();
            Q_EMIT events->SignalChatReset();
        },
        Qt::BlockingQueuedConnection);
}

class MainWindowEngine : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        RegisterSignalTypes();
        MainWindowFixture::SetUp();
        engine = std::make_unique<ZbStateEngine>();
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        engine.reset();
    }
    // Initialize asks the engine for its first announcements 10 ms later; a test that ended
    // before then would leave that timer behind in the engine's thread.
    kn4& MakeAndSettle()
    {
        window = std::make_unique<kn4>(nullptr);
        EXPECT_TRUE(InitializeAndSettle(*window, *engine));
        return *window;
    }
    std::unique_ptr<ZbStateEngine> engine;
};

} // namespace

TEST_F(MainWindowEngine, TheEnginesSeventeenSignalsAreWiredQueuedInOrder)
{
    kn4& w = MakeAndSettle();
    ZbEvent* events = engine->Event();
    ASSERT_NE(events, nullptr) << "the window starts the engine before wiring";
    QVector<WiredConnection> fromEngine;
    for (const WiredConnection& c : w.Wiring())
        if (c.sender == events)
            fromEngine << c;
    ASSERT_EQ(fromEngine.size(), 17);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(kStateSignals[i][0]);
        EXPECT_EQ(fromEngine[i].signal, kStateSignals[i][0]);
        EXPECT_EQ(fromEngine[i].method, kStateSignals[i][1]);
        EXPECT_EQ(fromEngine[i].type, Qt::QueuedConnection);
        EXPECT_TRUE(fromEngine[i].made);
        EXPECT_EQ(fromEngine[i].receiver, &w);
    }
}

TEST_F(MainWindowEngine, SignalsFromTheEngineThreadRunTheSlotsOnTheGuiThread)
{
    kn4& w = MakeAndSettle();
    ZbEvent* events = engine->Event();
    ASSERT_NE(events, nullptr);
    ASSERT_NE(events->thread(), qApp->thread());
    MetaCallWatch watch(&w);
    // The GUI thread is blocked while the engine thread emits: a slot called directly would
    // run in the engine thread and never show up here as a queued call.
    EmitAllFromEngineThread(events);
    QTRY_VERIFY_WITH_TIMEOUT(watch.calls >= 17, 30000);
    EXPECT_EQ(watch.offGuiThread, 0);

    // On the way to exit the window takes the 17 connections back.
    EXPECT_EQ(w.DisconnectStateEvents(), 17);
    EXPECT_EQ(w.DisconnectStateEvents(), 0);
}
