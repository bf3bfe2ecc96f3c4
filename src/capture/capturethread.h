#pragma once

// The presenting side of a screen share. CaptureThread is a QThread whose run routine creates
// the capture engine inside the new thread and runs its event loop; the engine grabs and encodes
// there and reports through ICaptureEvent. The object itself lives in the thread that created
// it (the presentation hub's, the GUI thread): there it queues the engine's reports, packs them
// as screen update records (updatestream.h) into class-16 "KMRP" packets on the call's data
// channel and paces the engine - once a frame's last tile is packed and the call's data queue
// has drained, it asks the engine for the next frame at once (the engine grabs when the screen
// has changed, captureengine.h). The data queue is the link's back-pressure: while it holds a
// packet, no new frame is taken, so a slow link never gathers a backlog of old pictures - what
// changes meanwhile is in the next frame, the newest picture. A queue still full is looked at
// again after the pacing interval.
// The same queue tells the link's pace: the bytes a frame still had queued when its last tile was
// packed, and the time they took to drain (on the injected clock). From it the engine's share of
// tiles sent again to sharpen them is sized to about kRefineLinkMs of the link, so that on a slow
// line a fresh change waits little behind them; on a fast one the share stays whole.
// It is also the capture configuration and forwards the engine's status events to the hub.
//
// A tile packet that cannot be taken or sent loses bytes the viewer needed: the object then
// asks the engine for a full frame, so that no tile stays stale on the viewer.
//
// Threads:
//  - owner thread (GUI): every public operation, customEvent (and with it all packing and
//    sending), SlotTimeout, SlotResized.
//  - capture thread: run, the engine and the ICaptureEvent operations.
//  m_queueLock guards m_requests, m_bFrameComplete, m_displayContext and the use of m_pEngine
//  from the owner thread; m_geometryLock guards m_screenRect and the update of the shared
//  desktop bounds; m_rateLock guards m_nSendRate.
// StopThread only asks the capture thread to end: the thread ends the frame it is grabbing and
// closes its engine on its own, and its last act posts EventFinished, on which the owner joins it
// (FinishStop, then SignalStopped). Pausing or stopping therefore never waits for the thread, and
// what the stopped frame still reports is dropped, so nothing follows the end of the
// presentation. A StartCapture while the stopped thread finishes is held until it has ended, and
// counts as capturing meanwhile; StartThread, whose caller wants the engine at once, blocks the
// owner until the engine has opened (or failed to), and until a stopped thread still finishing has
// ended. Uninitialize does not wait either: a thread still ending its frame keeps its object
// alive (a reference of its own) and is joined when it has ended, or at the latest when the
// application ends (JoinEnding, with a bounded wait), so that quitting while presenting never
// holds the window. None of them sleeps.

#include "capture/captureconfig.h"
#include "capture/captureengine.h"
#include "capture/captureinterfaces.h"
#include "capture/displaycontext.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QMutex>
#include <QRect>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>

class QTimer;

namespace ZB {

class NetworkContext;
class INetworkCall;
class INetworkCallDelivery;
class INetworkCallStatistics;
class IPacket;
class IPacketAllocator;
class ITile;

class CaptureThread : public QThread, public RefCountObject, public ICaptureEvent, public CaptureConfig
{
    Q_OBJECT

public:
    // Events posted to the object (argument: a delay in ms for start and resume).
    enum EventType : int {
        EventStart = 1001,
        EventPause = 1002,
        EventResume = 1003,
        EventStop = 1004,
        EventRequests = 1005,
        // Posted by run as its last act; argument: the number of that run.
        EventFinished = 1006,
    };

    class CustomEvent : public QEvent
    {
    public:
        CustomEvent(int type, int argument) : QEvent(QEvent::Type(type)), argument(argument) {}
        int argument;
    };

    using Clock = CaptureEngine::Clock;

    explicit CaptureThread(const QString &name);
    ~CaptureThread() override;

    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    // --- Called by the presentation hub, in the owner thread ---
    HRESULT SetEventSink(ICaptureEvent *sink);
    HRESULT SetNetworkContext(NetworkContext *context);
    HRESULT SetCall(INetworkCall *call);
    HRESULT StartThread();
    HRESULT StartCapture();
    HRESULT StopCapture();
    // Stops the thread now and brings it back 50 ms later (a single-shot timer: the owner
    // thread never sleeps); S_OK once the stop is done and the start is scheduled. A StopCapture
    // before then cancels the coming back of a capturing thread (and answers S_OK).
    HRESULT Restart();
    virtual HRESULT SetUseDriver(bool useDriver);
    HRESULT ChooseShare(int window, const QString &title);
    HRESULT RequestRefresh();
    HRESULT SetSendRate(int rate);
    // Ends the library's use of the object: stops the thread without waiting for it, drops the
    // call and the hub's sink (no report reaches the hub afterwards), frees the packet pool. A
    // thread still ending keeps the object through a reference of its own, so an object whose
    // thread ran must live by its reference count (AddRef/Release), never on the stack.
    HRESULT Uninitialize();

    // Owner thread: joins every thread whose owner let go while it was still ending, waiting at
    // most until deadline, and frees the objects of those that ended; true when none is left. Runs
    // by itself at the end of the application.
    static bool JoinEnding(QDeadlineTimer deadline);
    // Owner thread: the number of such threads not yet joined.
    static int EndingCount();

    // --- ICaptureEvent, in the capture thread ---
    HRESULT OnRebootRequired(const QString &message) override;
    HRESULT OnDriverDisabled(const QString &message) override;
    HRESULT OnDriverNotFound(const QString &message) override;
    HRESULT OnUsingDriver(bool usingDriver) override;
    HRESULT OnLocalBitmap(const QImage &image) override;
    HRESULT OnDisplayChanged(const DisplayContext *frame) override;
    HRESULT OnRegionChanged(const QRect *region) override;
    HRESULT OnTile(ITile *tile) override;

    // --- Internal operations, public for tests; owner thread unless noted ---
    // While the thread is down for a restart, cancels its coming back (S_OK).
    HRESULT StopThread();
    HRESULT ProcessRequests();
    HRESULT SendDisplayFormat(const DisplayContext *context);
    HRESULT SendRegion(const QRect *rect);
    HRESULT SendEndOfPresentation();
    HRESULT PackTile(ITile *tile);
    HRESULT ReleaseBuffers();
    HRESULT DrainRequests();
    HRESULT ScreenChanged(const QRect &bounds);

    // --- Test seams (set before StartThread) ---
    // The engine's grabber factory; null keeps the engine's default.
    void SetGrabberFactory(CaptureEngine::GrabberFactory factory) { m_grabberFactory = factory; }
    // The clock of the region throttle and of the engine's scheduler; null = system clock.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // Whether the machine counts as busy for the engine's wait after a grab; null reads the load.
    void SetBusyProbe(std::function<bool()> probe) { m_busyProbe = std::move(probe); }
    // How soon a data queue still holding packets is looked at again (10 ms); tests make it long
    // and call SlotTimeout by hand.
    void SetPacingInterval(int ms) { m_nPacingInterval = ms; }
    // Delay before the thread comes back in Restart (50 ms).
    void SetRestartDelay(int ms) { m_nRestartDelay = ms; }

    // For diagnostics and tests.
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    bool IsCapturing() const { return m_bCapturing; }
    bool IsEndPending() const { return m_bEndPending; }
    bool IsRestartPending() const { return m_bRestartPending; }
    // A stopped thread is still ending its frame; it has not been joined yet.
    bool IsFinishing() const { return m_bFinishing; }
    // A StartCapture waits for a stopped thread to finish.
    bool IsStartQueued() const { return m_bCaptureQueued; }
    bool IsFrameComplete();
    int GetSendRate();
    // The engine while run runs, else null; no reference is added.
    CaptureEngine *GetEngine() const { return m_pEngine.load(std::memory_order_acquire); }
    int GetRequestCount();
    int GetPacketPosition() const { return m_nPacketPos; }
    // Smaller queues drain too quickly for their time to tell the link's pace.
    static constexpr int kLinkSampleBytes = 32 * 1024;
    // Refinement a frame carries, in milliseconds of the link's pace.
    static constexpr int kRefineLinkMs = 100;
    // The refinement share never falls below this: each frame costs a grab, so a slow link (or a
    // viewer slow to read on a loaded machine) still gets sharp in a bounded number of frames.
    static constexpr int kRefineFloorBytes = 32 * 1024;
    // The link's pace last measured, bytes a second; 0 while none was.
    qint64 GetLinkBytesPerSecond() const { return m_nLinkBytesPerSecond; }
    // Frames whose last tile was packed since the thread last started.
    int GetFramesPacked() const { return m_nFramesPacked; }
    bool HasOpenPacket() const { return m_pPacket != nullptr; }

signals:
    // A stopped thread has ended and was joined.
    void SignalStopped();

public slots:
    // Asks for the next frame when the last one is packed and the data queue has drained.
    void SlotTimeout();
    void SlotResized(int iScreen);

protected:
    void run() override;
    void customEvent(QEvent *event) override;

private:
    struct Request
    {
        int kind = 0; // 0 display format, 1 region, 2 tile
        ITile *tile = nullptr;
        QRect region;
        DisplayContext format;
    };

    HRESULT Queue(Request &&request);
    HRESULT GetPacket(IPacket **out);
    HRESULT SendPacket(IPacket **packet, bool startNext);
    HRESULT SendSingleRecord(const zbuint8 *record, int length, bool flush);
    // Stops the thread, runs whileStopped, and brings the thread back (capturing again when it
    // was) after the restart delay; a failed stop is returned and nothing is scheduled.
    HRESULT StopForRestart(const std::function<void()> &whileStopped = {});
    void FinishRestart();
    void CancelRestart();
    // Joins the stopped thread once run has returned (or, from the destructor and JoinEnding,
    // waits for that) and starts a capture that was held for it.
    void FinishStop();
    // Stops the thread; join: waits for it (the destructor), else a thread still ending is
    // handed to the application's list of ending threads.
    HRESULT Shutdown(bool join);
    void HoldUntilEnded();
    // Drops the object's own reference once its thread was joined.
    static void ReleaseEnded(CaptureThread *thread);
    qint64 NowMs() const;
    void ConnectScreens();
    // Owner thread: the queue drained of a sample of sampleBytes taken ms ago.
    void NoteLinkPace(qint64 sampleBytes, qint64 ms);

    // m_sinkMutex guards m_pEventSink: the capture thread reports through it while the owner
    // may drop it in Uninitialize.
    QMutex m_sinkMutex;
    ICaptureEvent *m_pEventSink = nullptr;
    std::atomic<CaptureEngine *> m_pEngine{nullptr};
    NetworkContext *m_pNetworkContext = nullptr;
    INetworkCall *m_pCall = nullptr;
    INetworkCallDelivery *m_pCallDelivery = nullptr;
    INetworkCallStatistics *m_pCallStatistics = nullptr;
    IPacketAllocator *m_pPacketAllocator = nullptr;
    // Owner thread: looks at a data queue that was still full again.
    QTimer *m_pTimer = nullptr;
    std::atomic<bool> m_bRunning{false};
    // The number of the latest run, read by run as it starts.
    std::atomic<int> m_nRun{0};
    // Owner thread only: a stopped thread not yet joined, and a StartCapture held until it is.
    bool m_bFinishing = false;
    bool m_bCaptureQueued = false;
    bool m_bSinkSet = false;
    bool m_bFormatPending = true;
    bool m_bRegionForced = true;
    bool m_bEndPending = false;
    bool m_bFrameComplete = false;
    bool m_bCapturing = false;
    int m_nFramesPacked = 0;
    // Owner thread: a frame's last tile was packed and its queue not yet looked at; the bytes
    // that queue held then (0: too few to time) and when.
    bool m_bLinkSampleDue = false;
    qint64 m_nLinkSampleBytes = 0;
    qint64 m_linkSampleAt = 0;
    qint64 m_nLinkBytesPerSecond = 0;
    int m_nSendRate = 512;
    SimpleLock m_rateLock;     // guards m_nSendRate
    SimpleLock m_geometryLock; // guards m_screenRect and the update of the shared desktop bounds
    QRect m_screenRect;
    QRect m_lastRegion;
    qint64 m_regionTime = 0;
    QMutex m_startMutex;
    QWaitCondition m_startCondition;
    bool m_bStartAnswered = false; // guarded by m_startMutex
    HRESULT m_startResult = S_OK;  // guarded by m_startMutex
    IPacket *m_pPacket = nullptr;
    zbuint8 *m_pPacketData = nullptr;
    int m_nPacketCapacity = 0;
    int m_nPacketPos = 0;
    int m_nPacketRoom = 0;
    DisplayContext m_displayContext;
    SimpleLock m_queueLock; // guards m_requests, m_bFrameComplete, m_displayContext, engine use
    std::deque<Request> m_requests;

    CaptureEngine::GrabberFactory m_grabberFactory = nullptr;
    std::function<bool()> m_busyProbe;
    Clock m_clock;
    int m_nPacingInterval = 10;
    int m_nRestartDelay = 50;
    // A restart stopped the thread and waits for m_pRestartTimer to bring it back; a stop cancels
    // it. m_bRestartCapture: capture resumes with the thread. Owner thread only.
    QTimer *m_pRestartTimer = nullptr;
    bool m_bRestartPending = false;
    bool m_bRestartCapture = false;
};

} // namespace ZB
