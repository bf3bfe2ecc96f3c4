#include "capture/capturethread.h"

#include "capture/tile.h"
#include "capture/updatestream.h"
#include "core/callinterfaces.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/trace.h"
#include "core/utils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace ZB {

namespace {

// Threads whose owner let go while they were still ending their frame, each holding a reference
// on its own object until it is joined. Owner (GUI) thread only.
std::set<CaptureThread *> &Ending()
{
    static std::set<CaptureThread *> threads;
    return threads;
}

// How long the end of the application waits for such threads: a grab stuck in the X server must
// not keep a quitting program alive for good.
constexpr int kExitJoinMs = 10000;

void JoinEndingAtExit()
{
    if (CaptureThread::EndingCount() == 0)
        return;
    if (!CaptureThread::JoinEnding(QDeadlineTimer(kExitJoinMs)))
        qWarning("Capture: %d capture thread(s) did not end before the application did",
                 CaptureThread::EndingCount());
}

} // namespace

using namespace UpdateStream;

CaptureThread::CaptureThread(const QString &name)
    : QThread(nullptr), RefCountObject(name), CaptureConfig()
{
    RefCountObject::SetNamePrefix(QStringLiteral("CaptureThread"));
    CaptureConfig::Load();
    DisplayContext::UpdateDesktopBounds();
    ConnectScreens();
}

CaptureThread::~CaptureThread()
{
    // Whoever frees the object directly (not through its last reference) holds no running
    // thread apart from it: the join is due now.
    Shutdown(true);
    if (qApp)
        disconnect(qApp, nullptr, this, nullptr);
    DrainRequests();
    ReleaseBuffers();
}

void CaptureThread::ConnectScreens()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this,
                [this, screen] { SlotResized(int(QGuiApplication::screens().indexOf(screen))); });
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
        watch(screen);
        SlotResized(int(QGuiApplication::screens().indexOf(screen)));
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen *) { SlotResized(-1); });
}

qint64 CaptureThread::NowMs() const
{
    return m_clock ? m_clock() : CaptureEngine::MonotonicNowMs();
}

HRESULT CaptureThread::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_ICaptureEvent) {
        *out = static_cast<ICaptureEvent *>(this);
        AddRef();
        return S_OK;
    }
    return RefCountObject::QueryInterface(iid, out);
}

// --- Hub operations -------------------------------------------------------------------------

HRESULT CaptureThread::SetEventSink(ICaptureEvent *sink)
{
    m_bSinkSet = false;
    if (!sink)
        return E_FAIL;
    QMutexLocker lock(&m_sinkMutex);
    m_pEventSink = sink;
    m_bSinkSet = true;
    return S_OK;
}

HRESULT CaptureThread::SetNetworkContext(NetworkContext *context)
{
    m_pNetworkContext = context;
    if (!context)
        return S_OK;
    if (m_pPacketAllocator) {
        m_pPacketAllocator->Release();
        m_pPacketAllocator = nullptr;
    }
    return context->GetPacketAllocator(&m_pPacketAllocator);
}

HRESULT CaptureThread::SetCall(INetworkCall *call)
{
    if (call == m_pCall)
        return S_FALSE;
    if (m_pCall) {
        m_pCall->Release();
        m_pCall = nullptr;
    }
    if (m_pCallDelivery) {
        m_pCallDelivery->Release();
        m_pCallDelivery = nullptr;
    }
    if (m_pCallStatistics) {
        m_pCallStatistics->Release();
        m_pCallStatistics = nullptr;
    }
    if (!call)
        return S_FALSE;
    void *view = nullptr;
    HRESULT hr = call->QueryInterface(IID_INetworkCall, &view);
    if (FAILED(hr))
        return hr;
    m_pCall = static_cast<INetworkCall *>(view);
    hr = call->QueryInterface(IID_INetworkCallDelivery, &view);
    if (FAILED(hr))
        return hr;
    m_pCallDelivery = static_cast<INetworkCallDelivery *>(view);
    hr = call->QueryInterface(IID_INetworkCallStatistics, &view);
    if (FAILED(hr))
        return hr;
    m_pCallStatistics = static_cast<INetworkCallStatistics *>(view);
    return hr;
}

HRESULT CaptureThread::StartThread()
{
    if (!m_bSinkSet) {
        StopThread();
        return E_FAIL;
    }
    if (m_bRunning.load(std::memory_order_acquire))
        return S_FALSE;
    // The one thread object runs one engine at a time: a stopped thread still ending its frame
    // is joined first. Only a start that follows a stop at once meets one.
    if (m_bFinishing) {
        FinishStop();
        // A capture held for it may have started the thread again.
        if (m_bRunning.load(std::memory_order_acquire))
            return S_FALSE;
    }
    // A thread that ended on its own (failed open) is joined before it starts again.
    wait();
    {
        // The thread opens its engine at the size of the monitor shared now.
        CAutoLock lock(&m_geometryLock);
        DisplayContext::UpdateDesktopBounds();
    }
    m_nFramesPacked = 0;
    m_bLinkSampleDue = false;
    m_nLinkSampleBytes = 0;
    HRESULT result = S_OK;
    {
        QMutexLocker locker(&m_startMutex);
        m_bStartAnswered = false;
        m_startResult = S_OK;
        m_nRun.fetch_add(1, std::memory_order_acq_rel);
        start(QThread::InheritPriority);
        while (!m_bStartAnswered)
            m_startCondition.wait(&m_startMutex);
        result = m_startResult;
    }
    if (FAILED(result)) {
        // run has closed the engine and is ending.
        wait();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CaptureThread::StartCapture()
{
    if (CaptureConfig::IsNothingShared() == 1)
        return S_FALSE;
    if (m_bCapturing) {
        if (m_bRunning.load(std::memory_order_acquire)) {
            QCoreApplication::postEvent(this, new CustomEvent(EventPause, 0));
            QCoreApplication::postEvent(this, new CustomEvent(EventResume, 2000));
        }
        return S_FALSE;
    }
    if (m_bFinishing && m_bSinkSet) {
        // The stopped thread still ends its frame: capturing starts once it has (FinishStop), and
        // the presentation counts as going on meanwhile.
        CancelRestart();
        m_bCaptureQueued = true;
        m_bCapturing = true;
        return S_OK;
    }
    m_bFormatPending = true;
    m_bRegionForced = true;
    m_bEndPending = false;
    m_lastRegion = QRect();
    m_regionTime = NowMs();
    {
        CAutoLock lock(&m_queueLock);
        m_bFrameComplete = false;
    }
    const HRESULT hr = StartThread();
    if (FAILED(hr))
        return hr;
    // A pending restart would only repeat this start.
    CancelRestart();
    m_bCapturing = true;
    // The first capture comes 2000 ms after the start.
    QCoreApplication::postEvent(this, new CustomEvent(EventStart, 2000));
    return S_OK;
}

HRESULT CaptureThread::StopCapture()
{
    if (m_bRestartPending && m_bRestartCapture) {
        // The thread is already down and its EndOfPresentation sent; only the coming back
        // remains, and a stop must not be undone by it.
        CancelRestart();
        return S_OK;
    }
    if (!m_bCapturing)
        return S_FALSE;
    if (m_bCaptureQueued) {
        // It never started: the end of the presentation went with the stop before it.
        m_bCaptureQueued = false;
        m_bCapturing = false;
        return S_OK;
    }
    m_bEndPending = true;
    m_bCapturing = false;
    return StopThread();
}

HRESULT CaptureThread::StopThread()
{
    if (!m_bRunning.load(std::memory_order_acquire)) {
        if (m_bRestartPending) {
            // Down for a restart: stopping it means it does not come back.
            Trace(QStringLiteral("Stopping capture thread: its pending restart is cancelled"));
            CancelRestart();
            return S_OK;
        }
        Trace(QStringLiteral("Stopping capture thread IGNORED because NOT running!"));
        return S_FALSE;
    }
    m_bRunning.store(false, std::memory_order_release);
    {
        CAutoLock lock(&m_queueLock);
        if (CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire))
            CaptureEngine::PostEvent(engine, new CaptureEngine::CustomEvent(
                                                 CaptureEngine::EventStop, 0, NowMs()));
    }
    quit();
    // The thread ends the frame it is grabbing and closes its engine on its own time; its
    // EventFinished brings the join.
    m_bFinishing = true;
    // A tile packet left half full belongs to a frame that will not be completed, and neither
    // it nor the rest of that frame may follow the end of the presentation.
    ReleaseBuffers();
    DrainRequests();
    SendEndOfPresentation();
    Trace(QStringLiteral("Capture thread asked to stop"));
    return S_FALSE;
}

void CaptureThread::FinishStop()
{
    if (!m_bFinishing)
        return;
    // From EventFinished run has returned, and what is left is Qt's own end of the thread.
    wait();
    m_bFinishing = false;
    DrainRequests();
    Trace(QStringLiteral("Capture thread stopped"));
    Q_EMIT SignalStopped();
    if (m_bCaptureQueued) {
        m_bCaptureQueued = false;
        m_bCapturing = false;
        const HRESULT hr = StartCapture();
        if (FAILED(hr))
            Trace(QStringLiteral("Held start failed: 0x%1").arg(zbuint32(hr), 8, 16, QLatin1Char('0')));
    } else if (m_bRestartPending && !(m_pRestartTimer && m_pRestartTimer->isActive())) {
        // The restart's time came while the thread was still ending.
        FinishRestart();
    }
}

HRESULT CaptureThread::Restart()
{
    if (!m_bSinkSet || !m_pCall)
        return E_FAIL;
    if (!m_bRunning.load(std::memory_order_acquire))
        return S_FALSE;
    return StopForRestart();
}

HRESULT CaptureThread::StopForRestart(const std::function<void()> &whileStopped)
{
    const bool wasCapturing = m_bCapturing;
    const HRESULT hr = StopThread();
    if (FAILED(hr))
        return hr;
    m_bCapturing = false;
    if (whileStopped)
        whileStopped();
    // The thread comes back from a timer, so the owner thread never sleeps; until then the
    // restart is pending, and a stop cancels it.
    if (!m_pRestartTimer) {
        m_pRestartTimer = new QTimer(this);
        m_pRestartTimer->setSingleShot(true);
        connect(m_pRestartTimer, &QTimer::timeout, this, &CaptureThread::FinishRestart);
    }
    m_bRestartPending = true;
    m_bRestartCapture = wasCapturing;
    m_pRestartTimer->start(m_nRestartDelay);
    return S_OK;
}

void CaptureThread::CancelRestart()
{
    m_bRestartPending = false;
    m_bRestartCapture = false;
    if (m_pRestartTimer)
        m_pRestartTimer->stop();
}

void CaptureThread::FinishRestart()
{
    if (!m_bRestartPending)
        return;
    // The stopped thread has not ended yet: FinishStop comes back here once it has.
    if (m_bFinishing)
        return;
    const bool resumeCapture = m_bRestartCapture;
    CancelRestart();
    const HRESULT hr = StartThread();
    if (FAILED(hr)) {
        Trace(QStringLiteral("Restart failed: 0x%1").arg(zbuint32(hr), 8, 16, QLatin1Char('0')));
        return;
    }
    if (resumeCapture)
        StartCapture();
}

HRESULT CaptureThread::SetUseDriver(bool useDriver)
{
    if (useDriver == CaptureConfig::GetUseDriver())
        return S_FALSE;
    if (!m_bRunning.load(std::memory_order_acquire))
        return CaptureConfig::SetUseDriver(useDriver);
    // The new grabber is chosen when the thread opens its engine again; the setting is made while
    // the thread is down, at once, so that a later change before the restart cannot be undone.
    return StopForRestart([this, useDriver] { CaptureConfig::SetUseDriver(useDriver); });
}

HRESULT CaptureThread::ChooseShare(int window, const QString &title)
{
    Trace(QStringLiteral("(%1)").arg(title));
    CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire);
    // The engine of a stopped thread that still finishes is about to close.
    if (!engine || !m_bRunning.load(std::memory_order_acquire))
        return E_UNEXPECTED;
    const HRESULT r = engine->ChooseShare(window, title);
    if (CaptureConfig::IsNothingShared() == 1)
        return E_FAIL;
    return r;
}

HRESULT CaptureThread::RequestRefresh()
{
    CAutoLock lock(&m_queueLock);
    CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire);
    if (!engine)
        return E_FAIL;
    return engine->Refresh();
}

HRESULT CaptureThread::SetSendRate(int rate)
{
    Trace(QStringLiteral("(%1)").arg(rate));
    CAutoLock lock(&m_rateLock);
    if (rate == m_nSendRate)
        return S_FALSE;
    m_nSendRate = rate;
    return S_OK;
}

int CaptureThread::GetSendRate()
{
    CAutoLock lock(&m_rateLock);
    return m_nSendRate;
}

HRESULT CaptureThread::Uninitialize()
{
    return Shutdown(false);
}

HRESULT CaptureThread::Shutdown(bool join)
{
    CancelRestart();
    m_bCaptureQueued = false;
    m_bSinkSet = false;
    SetCall(nullptr);
    StopThread();
    {
        // The hub may go as soon as this returns, while the thread still ends its frame.
        QMutexLocker lock(&m_sinkMutex);
        m_pEventSink = nullptr;
    }
    if (m_bFinishing) {
        if (join || isFinished())
            FinishStop();
        else
            HoldUntilEnded();
    }
    if (!m_pPacketAllocator)
        return S_FALSE;
    m_pPacketAllocator->Release();
    m_pPacketAllocator = nullptr;
    return S_OK;
}

void CaptureThread::HoldUntilEnded()
{
    if (!Ending().insert(this).second)
        return;
    AddRef();
    static bool atExit = false;
    if (!atExit) {
        atExit = true;
        // While the application's objects are still whole when it runs an event loop; else, late,
        // from its destructor.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &JoinEndingAtExit);
        qAddPostRoutine(&JoinEndingAtExit);
    }
    Trace(QStringLiteral("Capture thread still ends its frame; it is joined when it has"));
}

void CaptureThread::ReleaseEnded(CaptureThread *thread)
{
    // Once only, whether the thread's own end or the application's end comes first.
    if (Ending().erase(thread) == 0)
        return;
    thread->Release();
}

bool CaptureThread::JoinEnding(QDeadlineTimer deadline)
{
    const std::vector<CaptureThread *> threads(Ending().begin(), Ending().end());
    for (CaptureThread *thread : threads) {
        if (!thread->wait(deadline))
            continue;
        thread->FinishStop();
        ReleaseEnded(thread);
    }
    return Ending().empty();
}

int CaptureThread::EndingCount()
{
    return int(Ending().size());
}

bool CaptureThread::IsFrameComplete()
{
    CAutoLock lock(&m_queueLock);
    return m_bFrameComplete;
}

int CaptureThread::GetRequestCount()
{
    CAutoLock lock(&m_queueLock);
    return int(m_requests.size());
}

// --- Capture thread -------------------------------------------------------------------------

void CaptureThread::run()
{
    QThread::setTerminationEnabled(false);
    const int run = m_nRun.load(std::memory_order_acquire);
    CaptureConfig::SetFormatChanged(false);
    int width = 0;
    int height = 0;
    {
        CAutoLock lock(&m_geometryLock);
        DisplayContext::GetDesktopRect(&m_screenRect);
        width = m_screenRect.width();
        height = m_screenRect.height();
    }

    auto *engine = new CaptureEngine(static_cast<CaptureConfig *>(this), static_cast<ICaptureEvent *>(this));
    engine->SetGrabberFactory(m_grabberFactory);
    engine->SetClock(m_clock);
    if (m_busyProbe)
        engine->SetBusyProbe(m_busyProbe);
    engine->AddRef();
    {
        CAutoLock lock(&m_queueLock);
        m_pEngine.store(engine, std::memory_order_release);
    }

    const HRESULT hr = engine->Open(0, 0, width, height);
    if (SUCCEEDED(hr)) {
        m_bRunning.store(true, std::memory_order_release);
        {
            QMutexLocker locker(&m_startMutex);
            m_startResult = S_OK;
            m_bStartAnswered = true;
            m_startCondition.wakeAll();
        }
        exec();
        engine->Stop();
        // Lets reports the grabber raised while stopping reach the queue before it is emptied.
        ZBSleep(50);
        DrainRequests();
    } else {
        Trace(QStringLiteral("capture engine failed to open: 0x%1").arg(zbuint32(hr), 8, 16, QLatin1Char('0')));
    }

    engine->Close();
    {
        CAutoLock lock(&m_queueLock);
        m_pEngine.store(nullptr, std::memory_order_release);
    }
    engine->Release();

    if (FAILED(hr)) {
        // The starter must not wait for an engine that never opened.
        QMutexLocker locker(&m_startMutex);
        m_startResult = hr;
        m_bStartAnswered = true;
        m_startCondition.wakeAll();
    }
    QCoreApplication::postEvent(this, new CustomEvent(EventFinished, run));
}

// --- ICaptureEvent --------------------------------------------------------------------------

HRESULT CaptureThread::OnRebootRequired(const QString &message)
{
    QMutexLocker lock(&m_sinkMutex);
    return m_pEventSink ? m_pEventSink->OnRebootRequired(message) : E_UNEXPECTED;
}

HRESULT CaptureThread::OnDriverDisabled(const QString &message)
{
    QMutexLocker lock(&m_sinkMutex);
    return m_pEventSink ? m_pEventSink->OnDriverDisabled(message) : E_UNEXPECTED;
}

HRESULT CaptureThread::OnDriverNotFound(const QString &message)
{
    QMutexLocker lock(&m_sinkMutex);
    return m_pEventSink ? m_pEventSink->OnDriverNotFound(message) : E_UNEXPECTED;
}

HRESULT CaptureThread::OnUsingDriver(bool usingDriver)
{
    QMutexLocker lock(&m_sinkMutex);
    return m_pEventSink ? m_pEventSink->OnUsingDriver(usingDriver) : E_UNEXPECTED;
}

HRESULT CaptureThread::OnLocalBitmap(const QImage &image)
{
    QMutexLocker lock(&m_sinkMutex);
    return m_pEventSink ? m_pEventSink->OnLocalBitmap(image) : E_UNEXPECTED;
}

HRESULT CaptureThread::OnDisplayChanged(const DisplayContext *frame)
{
    if (!frame)
        return E_POINTER;
    Request request;
    request.kind = 0;
    bool wasEmpty = false;
    {
        CAutoLock lock(&m_queueLock);
        m_displayContext.Copy(*frame);
        wasEmpty = m_requests.empty();
        m_requests.push_back(request);
    }
    if (!wasEmpty)
        return S_FALSE;
    QCoreApplication::postEvent(this, new CustomEvent(EventRequests, 0));
    return S_OK;
}

HRESULT CaptureThread::OnRegionChanged(const QRect *region)
{
    if (!region || region->right() < region->left() || region->bottom() < region->top())
        return E_UNEXPECTED;
    Request request;
    request.kind = 1;
    request.region = *region;
    return Queue(std::move(request));
}

HRESULT CaptureThread::OnTile(ITile *tile)
{
    if (!tile)
        return E_UNEXPECTED;
    tile->AddRef();
    Request request;
    request.kind = 2;
    request.tile = tile;
    return Queue(std::move(request));
}

HRESULT CaptureThread::Queue(Request &&request)
{
    bool wasEmpty = false;
    {
        CAutoLock lock(&m_queueLock);
        wasEmpty = m_requests.empty();
        m_requests.push_back(std::move(request));
    }
    if (!wasEmpty)
        return S_FALSE; // the event already posted takes this request too
    QCoreApplication::postEvent(this, new CustomEvent(EventRequests, 0));
    return S_OK;
}

// --- Owner thread: events, requests, records ------------------------------------------------

void CaptureThread::customEvent(QEvent *event)
{
    if (!event)
        return;
    const int type = int(event->type());
    if (type <= 1000 || type > 1006)
        return;
    auto *custom = dynamic_cast<CustomEvent *>(event);
    const int argument = custom ? custom->argument : 0;
    if (type == EventRequests) {
        ProcessRequests();
        return;
    }
    if (type == EventFinished) {
        // An earlier run's end (one that failed to open, joined by its starter) is no news.
        if (argument == m_nRun.load(std::memory_order_acquire))
            FinishStop();
        // An object whose owner let go lives on only until here; it goes from the event loop,
        // not from within its own event.
        if (Ending().count(this) != 0 && !m_bFinishing)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { ReleaseEnded(this); }, Qt::QueuedConnection);
        return;
    }
    // The engine of a stopped thread takes no more orders.
    if (m_bFinishing)
        return;
    static const char *const names[] = {"start", "pause", "resume", "stop"};
    Trace(QString::fromLatin1(names[type - 1001]));

    CAutoLock lock(&m_queueLock);
    CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire);
    if (!engine)
        return;
    const qint64 now = NowMs();
    int engineEvent = 0;
    bool schedule = false;
    switch (type) {
    case EventStart:
        engineEvent = CaptureEngine::EventStart;
        schedule = true;
        break;
    case EventPause:
        engineEvent = CaptureEngine::EventPause;
        break;
    case EventResume:
        engineEvent = CaptureEngine::EventResume;
        schedule = true;
        break;
    case EventStop:
        engineEvent = CaptureEngine::EventStop;
        break;
    }
    const HRESULT hr = CaptureEngine::PostEvent(engine, new CaptureEngine::CustomEvent(engineEvent, 0, now));
    if (schedule && SUCCEEDED(hr) && m_bCapturing) {
        Trace(QStringLiteral("Requesting tiles in %1ms").arg(argument));
        engine->ScheduleCapture(argument);
    }
}

HRESULT CaptureThread::ProcessRequests()
{
    if (m_bFinishing) {
        // What a stopped thread still reports belongs to a presentation that has ended.
        DrainRequests();
        return S_FALSE;
    }
    CAutoLock lock(&m_queueLock);
    CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire);
    if (!engine)
        return S_FALSE;
    engine->AddRef();
    HRESULT result = S_FALSE;
    DisplayContext format;
    while (!m_requests.empty()) {
        Request request = std::move(m_requests.front());
        m_requests.pop_front();
        if (request.kind == 0)
            format.Copy(m_displayContext);
        m_queueLock.Unlock();
        switch (request.kind) {
        case 0:
            result = SendDisplayFormat(&format);
            break;
        case 1:
            result = SendRegion(&request.region);
            break;
        case 2:
            result = PackTile(request.tile);
            request.tile->Release();
            break;
        default:
            break;
        }
        m_queueLock.Lock();
    }
    const bool complete = m_bFrameComplete;
    m_queueLock.Unlock();
    engine->Release();
    // The frame's last tile is packed: the next frame may come as soon as the link has taken it.
    if (complete)
        SlotTimeout();
    m_queueLock.Lock();
    return result;
}

HRESULT CaptureThread::SendSingleRecord(const zbuint8 *record, int length, bool flush)
{
    IPacket *packet = nullptr;
    HRESULT hr = m_pPacketAllocator->Allocate(&packet);
    if (FAILED(hr) || !packet)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    uchar *buffer = nullptr;
    int capacity = 0;
    hr = packet->GetPayloadBuffer(&buffer, &capacity);
    if (FAILED(hr) || capacity < kRecordOffset + length) {
        packet->Release();
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    WritePacketStart(buffer, kFlagRecordStart | kFlagRecordEnd, zbuint16(kRecordOffset + length));
    std::memcpy(buffer + kRecordOffset, record, size_t(length));
    if (flush)
        packet->SetFlush(true);
    hr = m_pCallDelivery->SendPacket(ChannelData, packet);
    packet->Release();
    return hr;
}

HRESULT CaptureThread::SendDisplayFormat(const DisplayContext *context)
{
    if (!m_bFormatPending)
        return S_FALSE;
    if (!context)
        return E_POINTER;
    if (!m_pPacketAllocator || !m_pCallDelivery)
        return E_UNEXPECTED;
    if (Tracing())
        Trace(QStringLiteral("%1 x %2 %3bpp @ %4X x %5Y = %6 tiles %7x%8 [%9x%10]")
                  .arg(context->GetWidth())
                  .arg(context->GetHeight())
                  .arg(context->GetBitsPerPixel())
                  .arg(context->GetTilesAcross())
                  .arg(context->GetTilesDown())
                  .arg(context->GetTiles())
                  .arg(context->GetTileWidth())
                  .arg(context->GetTileHeight())
                  .arg(context->GetLastColumnWidth())
                  .arg(context->GetLastRowHeight()));
    m_bFormatPending = false;
    zbuint8 record[kDisplayFormatBytes];
    const int length = WriteDisplayFormat(record, *context);
    return SendSingleRecord(record, length, true);
}

HRESULT CaptureThread::SendRegion(const QRect *rect)
{
    if (!rect)
        return E_POINTER;
    const qint64 now = NowMs();
    if (!m_bRegionForced) {
        if (*rect == m_lastRegion)
            return S_FALSE;
        if (now - m_regionTime <= 1000)
            return S_FALSE;
    }
    if (!m_pPacketAllocator || !m_pCallDelivery)
        return E_UNEXPECTED;
    Trace(QStringLiteral("[%1, %2] to [%3, %4]").arg(rect->left()).arg(rect->top()).arg(rect->right()).arg(rect->bottom()));
    m_bRegionForced = false;
    m_lastRegion = *rect;
    m_regionTime = now;
    zbuint8 record[kRegionBytes];
    const int length = WriteRegion(record, *rect);
    return SendSingleRecord(record, length, true);
}

HRESULT CaptureThread::SendEndOfPresentation()
{
    if (!m_pPacketAllocator || !m_pCallDelivery)
        return E_UNEXPECTED;
    zbuint8 record[1];
    const int length = WriteEndOfPresentation(record);
    return SendSingleRecord(record, length, false);
}

HRESULT CaptureThread::GetPacket(IPacket **out)
{
    *out = nullptr;
    if (m_pPacket) {
        m_pPacket->AddRef();
        *out = m_pPacket;
        return S_FALSE;
    }
    if (!m_pPacketAllocator)
        return E_FAIL;
    IPacket *packet = nullptr;
    HRESULT hr = m_pPacketAllocator->Allocate(&packet);
    if (FAILED(hr) || !packet)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    uchar *buffer = nullptr;
    int capacity = 0;
    hr = packet->GetPayloadBuffer(&buffer, &capacity);
    if (FAILED(hr) || capacity <= kRecordOffset) {
        packet->Release();
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    m_pPacket = packet;
    m_pPacketData = buffer;
    m_nPacketCapacity = std::min(capacity, kMaxPacketBytes);
    WritePacketStart(m_pPacketData, 0, 0);
    m_nPacketPos = kRecordOffset;
    m_nPacketRoom = m_nPacketCapacity - kRecordOffset;
    m_pPacket->AddRef();
    *out = m_pPacket;
    return S_OK;
}

HRESULT CaptureThread::SendPacket(IPacket **packet, bool startNext)
{
    if (!m_pCallDelivery || !packet || !*packet)
        return E_FAIL;
    if (m_nPacketPos > 4000)
        Trace(QStringLiteral("SENDING HUGE FRAME: %1 bytes").arg(m_nPacketPos));
    (*packet)->SetFlush(!startNext);
    const HRESULT r = m_pCallDelivery->SendPacket(ChannelData, *packet);
    if (FAILED(r)) {
        // The viewer misses these bytes: every tile has to come again.
        CAutoLock lock(&m_queueLock);
        if (CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire))
            engine->RequestFullFrame();
    }
    ReleaseBuffers();
    if (!startNext)
        return r;
    (*packet)->Release();
    *packet = nullptr;
    return GetPacket(packet);
}

HRESULT CaptureThread::PackTile(ITile *tile)
{
    if (!tile)
        return E_FAIL;
    int index = 0;
    int type = 0;
    const void *data = nullptr;
    zbuint32 length = 0;
    uchar first = 0;
    bool last = false;
    HRESULT result = tile->GetData(&index, &type, &data, &length, &first, &last);
    if (FAILED(result)) {
        // A tile whose encoding failed carries no data; when it closes its frame, pacing must
        // still go on.
        bool closesFrame = false;
        if (SUCCEEDED(tile->GetLast(&closesFrame)) && closesFrame) {
            CAutoLock lock(&m_queueLock);
            m_bFrameComplete = true;
        }
        return result;
    }
    const auto *payload = static_cast<const zbuint8 *>(data);
    zbuint32 remaining = length;

    IPacket *packet = nullptr;
    result = GetPacket(&packet);
    if (SUCCEEDED(result)) {
        if (m_nPacketPos > kRecordOffset && zbuint32(m_nPacketRoom) < length + kTileHeaderBytes) {
            SetPacketFlags(m_pPacketData, zbuint8(m_pPacketData[3] | kFlagRecordEnd));
            SetPacketLength(m_pPacketData, zbuint16(m_nPacketPos));
            result = SendPacket(&packet, true);
        }
    }
    if (SUCCEEDED(result) && packet) {
        if (m_nPacketPos == kRecordOffset)
            SetPacketFlags(m_pPacketData, zbuint8(m_pPacketData[3] | kFlagRecordStart));
        WriteTileHeader(m_pPacketData + m_nPacketPos, type, index, last, zbuint16(length));
        m_nPacketPos += kTileHeaderBytes;
        m_nPacketRoom -= kTileHeaderBytes;

        while (SUCCEEDED(result) && packet) {
            const zbuint32 n = std::min<zbuint32>(remaining, zbuint32(m_nPacketRoom));
            std::memcpy(m_pPacketData + m_nPacketPos, payload + (length - remaining), n);
            m_nPacketPos += int(n);
            m_nPacketRoom -= int(n);
            remaining -= n;
            const bool done = remaining == 0;
            const bool final = last && done;
            if (m_nPacketRoom == 0 || final) {
                SetPacketLength(m_pPacketData, zbuint16(m_nPacketPos));
                if (done)
                    SetPacketFlags(m_pPacketData, zbuint8(m_pPacketData[3] | kFlagRecordEnd));
                result = SendPacket(&packet, !final);
                if (final)
                    break;
            }
            if (done)
                break;
        }
    }
    if (remaining > 0 || (FAILED(result) && last)) {
        // Bytes of this tile never left: the viewer would keep stale tiles.
        CAutoLock lock(&m_queueLock);
        if (CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire))
            engine->RequestFullFrame();
    }
    if (packet)
        packet->Release();
    if (last) {
        ++m_nFramesPacked;
        m_bLinkSampleDue = true;
        CAutoLock lock(&m_queueLock);
        m_bFrameComplete = true;
    }
    return result;
}

HRESULT CaptureThread::ReleaseBuffers()
{
    const bool had = m_pPacket != nullptr;
    if (m_pPacket)
        m_pPacket->Release();
    m_pPacket = nullptr;
    m_pPacketData = nullptr;
    m_nPacketCapacity = 0;
    m_nPacketPos = 0;
    m_nPacketRoom = 0;
    return had ? S_OK : S_FALSE;
}

HRESULT CaptureThread::DrainRequests()
{
    CAutoLock lock(&m_queueLock);
    if (m_requests.empty())
        return S_FALSE;
    for (Request &request : m_requests)
        if (request.tile)
            request.tile->Release();
    m_requests.clear();
    return S_OK;
}

// --- Pacing and screen changes --------------------------------------------------------------

void CaptureThread::SlotTimeout()
{
    CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire);
    if (!engine || !m_pCallStatistics || !m_bRunning.load(std::memory_order_acquire))
        return;
    if (!m_bCapturing && !m_bEndPending)
        return;
    if (!IsFrameComplete())
        return;
    int packets = 0;
    int bytes = 0;
    const HRESULT hr = m_pCallStatistics->GetDataQueue(&packets, &bytes);
    const qint64 now = NowMs();
    if (m_bLinkSampleDue && SUCCEEDED(hr)) {
        m_bLinkSampleDue = false;
        m_nLinkSampleBytes = bytes >= kLinkSampleBytes ? bytes : 0;
        m_linkSampleAt = now;
    }
    if (FAILED(hr) || packets != 0 || bytes > 999) {
        // The link has not taken the frame yet.
        if (!m_pTimer) {
            m_pTimer = new QTimer(this);
            m_pTimer->setSingleShot(true);
            connect(m_pTimer, &QTimer::timeout, this, &CaptureThread::SlotTimeout);
        }
        if (!m_pTimer->isActive())
            m_pTimer->start(m_nPacingInterval);
        return;
    }
    if (m_nLinkSampleBytes > 0) {
        NoteLinkPace(m_nLinkSampleBytes, now - m_linkSampleAt);
        m_nLinkSampleBytes = 0;
    }
    {
        CAutoLock lock(&m_queueLock);
        if (!m_bFrameComplete)
            return;
        m_bFrameComplete = false;
        engine = m_pEngine.load(std::memory_order_acquire);
        if (m_bCapturing) {
            if (!engine)
                return;
            engine->ScheduleCapture(0);
            return;
        }
    }
    m_bEndPending = false;
    SendEndOfPresentation();
}

void CaptureThread::NoteLinkPace(qint64 sampleBytes, qint64 ms)
{
    // A queue gone within a clock step is a fast link: the whole share.
    m_nLinkBytesPerSecond = sampleBytes * 1000 / std::max<qint64>(ms, 1);
    const qint64 share = std::clamp<qint64>(m_nLinkBytesPerSecond * kRefineLinkMs / 1000, kRefineFloorBytes,
                                            CaptureEngine::kRefineBytes);
    CAutoLock lock(&m_queueLock);
    if (CaptureEngine *engine = m_pEngine.load(std::memory_order_acquire))
        engine->SetRefineBytes(zbuint32(share));
}

void CaptureThread::SlotResized(int iScreen)
{
    Trace(QStringLiteral("screen:%1").arg(iScreen));
    QRect bounds;
    if (SUCCEEDED(DisplayContext::GetScreenBounds(&bounds, nullptr, false)))
        ScreenChanged(bounds);
}

HRESULT CaptureThread::ScreenChanged(const QRect &bounds)
{
    if (!m_bRunning.load(std::memory_order_acquire))
        return S_FALSE;
    {
        CAutoLock lock(&m_geometryLock);
        QRect shared;
        DisplayContext::GetDesktopRect(&shared);
        if (bounds == shared)
            return S_OK;
        m_screenRect = bounds;
        DisplayContext::SetDesktopRect(bounds);
        CaptureConfig::SetFormatChanged(true);
    }
    return StopForRestart();
}

} // namespace ZB
