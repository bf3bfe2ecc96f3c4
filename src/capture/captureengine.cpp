#include "capture/captureengine.h"

#include "capture/captureconfig.h"
#include "capture/displaycontext.h"
#include "capture/encoderpool.h"
#include "capture/grabbermac.h"
#include "capture/tile.h"
#include "core/trace.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ZB {

CaptureEngine::CaptureEngine(CaptureConfig *config, ICaptureEvent *sink)
    : QObject(nullptr), RefCountObject(QStringLiteral("CaptureEngine")), m_pConfig(config), m_pEventSink(sink)
{
}

CaptureEngine::~CaptureEngine()
{
    Close();
    m_events.clear();
}

qint64 CaptureEngine::NowMs() const
{
    return m_clock ? m_clock() : MonotonicNowMs();
}

qint64 CaptureEngine::MonotonicNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HRESULT CaptureEngine::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_ICapture)
        return AnswerInterface(static_cast<ICapture *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

HRESULT CaptureEngine::Open(int tilesAcross, int tilesDown, int width, int height)
{
    Close();

    int across = tilesAcross;
    int down = tilesDown;
    m_bUsingDriver = false;
    GrabberFactory factory = m_grabberFactory ? m_grabberFactory : &CaptureMac::CreateInstance;
    ICapture *grabber = nullptr;
    HRESULT hr = factory(m_pConfig, m_pEventSink, &grabber, &m_bUsingDriver, &across, &down);
    if (FAILED(hr))
        return hr;
    if (!grabber)
        return E_UNEXPECTED;
    m_pCapture = grabber;

    void *internal = nullptr;
    hr = m_pCapture->QueryInterface(IID_ICaptureInternal, &internal);
    if (FAILED(hr))
        return hr;
    m_pCaptureInternal = static_cast<ICaptureInternal *>(internal);
    m_pChanges = dynamic_cast<ICaptureChanges *>(m_pCapture);

    const int tiles = std::max(1, across) * std::max(1, down);
    m_pTileAllocator = new (std::nothrow) TileAllocator(tiles, QStringLiteral("TileAllocator"));
    if (!m_pTileAllocator)
        return E_OUTOFMEMORY;
    m_pTileAllocator->AddRef();

    hr = m_pCapture->Open(tilesAcross, tilesDown, width, height);
    if (SUCCEEDED(hr)) {
        m_pEventSink->OnUsingDriver(m_bUsingDriver);
        SetTimerInterval(50);
    }
    return hr;
}

HRESULT CaptureEngine::Close()
{
    SetTimerInterval(0);
    Stop();
    m_pEncoderPool.reset();
    m_encoding.FreeBuffers();
    HRESULT hr = E_UNEXPECTED;
    if (m_pCapture)
        hr = m_pCapture->Close();
    if (m_pCaptureInternal) {
        m_pCaptureInternal->Release();
        m_pCaptureInternal = nullptr;
    }
    m_pChanges = nullptr;
    if (m_pCapture) {
        m_pCapture->Release();
        m_pCapture = nullptr;
    }
    if (m_pTileAllocator) {
        m_pTileAllocator->Release();
        m_pTileAllocator = nullptr;
    }
    FreeKeptTiles();
    return hr;
}

HRESULT CaptureEngine::ChooseShare(int window, const QString &title)
{
    if (!m_pCapture) {
        const HRESULT hr = Open(0, 0, 0, 0);
        if (FAILED(hr))
            return hr;
    }
    const HRESULT hr = m_pCapture->ChooseShare(window, title);
    // What is shared or kept green (HideMe) may have changed with nothing drawn on the screen: the
    // next frame is grabbed whatever the change reports say.
    Refresh();
    return hr;
}

HRESULT CaptureEngine::Start()
{
    if (!m_pCapture)
        return E_UNEXPECTED;
    m_bForceFullFrame = true;
    m_bChangePending = true;
    m_bFrameUnasked.store(false, std::memory_order_release);
    std::memset(m_tileCrcValid, 0, sizeof(m_tileCrcValid));
    std::memset(m_tileSentQuality, 0, sizeof(m_tileSentQuality));
    const HRESULT hr = m_pCapture->Start();
    if (SUCCEEDED(hr)) {
        m_bRunning = true;
        WatchChanges(true);
    }
    return hr;
}

void CaptureEngine::WatchChanges(bool watch)
{
    const int descriptor = watch && m_pChanges ? m_pChanges->ChangeDescriptor() : -1;
    if (m_pChangeNotifier && (descriptor < 0 || int(m_pChangeNotifier->socket()) != descriptor)) {
        delete m_pChangeNotifier;
        m_pChangeNotifier = nullptr;
    }
    if (descriptor < 0 || m_pChangeNotifier)
        return;
    m_pChangeNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_pChangeNotifier, &QSocketNotifier::activated, this, &CaptureEngine::OnChangesReported);
    // Whatever was drawn before the watch began is in the first, whole frame.
    m_pChanges->TakeChanges();
}

void CaptureEngine::OnChangesReported()
{
    if (!m_pChanges)
        return;
    if (m_bChangePending) {
        // Already known: what is drawn until the grab is gathered by the server meanwhile.
        m_pChanges->SkipReports();
    } else if (m_pChanges->TakeChanges()) {
        m_bChangePending = true;
    }
    if (m_bChangePending && m_bWaitingForChange && m_bRunning) {
        m_bWaitingForChange = false;
        const qint64 now = NowMs();
        const qint64 due = std::max(now, EarliestCapture());
        PostEvent(this, new CustomEvent(EventCapture, int(due - now), due));
    }
}

HRESULT CaptureEngine::Pause()
{
    if (!m_pCapture)
        return E_UNEXPECTED;
    m_bRunning = false;
    m_bWaitingForChange = false;
    return m_pCapture->Pause();
}

HRESULT CaptureEngine::Stop()
{
    m_bRunning = false;
    m_bWaitingForChange = false;
    // The grabber closes the descriptor as it stops.
    WatchChanges(false);
    if (!m_pCapture)
        return E_UNEXPECTED;
    const HRESULT hr = m_pCapture->Stop();
    if (hr != S_OK)
        return hr;
    // One whole screen at each tile number's most recent encoded size.
    zbuint64 sum = 0;
    for (zbuint32 &bytes : m_tileEncodedBytes) {
        sum += bytes;
        bytes = 0;
    }
    if (Tracing())
        Trace(QStringLiteral("1 screen = %1 tiles = %2 compressed bytes").arg(kTableSize).arg(sum));
    return S_OK;
}

HRESULT CaptureEngine::ProcessEvents()
{
    return m_pCapture ? m_pCapture->ProcessEvents() : E_UNEXPECTED;
}

HRESULT CaptureEngine::SetDisplayContext(const DisplayContext *context)
{
    return m_pCapture ? m_pCapture->SetDisplayContext(context) : E_UNEXPECTED;
}

HRESULT CaptureEngine::GetDisplayContext(DisplayContext **context)
{
    return m_pCapture ? m_pCapture->GetDisplayContext(context) : E_UNEXPECTED;
}

HRESULT CaptureEngine::ScheduleCapture(int delayMs)
{
    m_bFrameUnasked.store(false, std::memory_order_release);
    return PostEvent(this, new CustomEvent(EventCapture, delayMs, NowMs() + delayMs));
}

HRESULT CaptureEngine::Refresh()
{
    return PostEvent(this, new CustomEvent(EventRefresh, 0, NowMs()));
}

HRESULT CaptureEngine::PostEvent(QObject *target, CustomEvent *event)
{
    if (!event)
        return E_FAIL;
    QCoreApplication::postEvent(target, event);
    return S_OK;
}

std::list<CaptureEngine::CustomEvent> CaptureEngine::GetPendingEvents() const
{
    std::list<CustomEvent> sorted = m_events;
    sorted.sort([](const CustomEvent &a, const CustomEvent &b) { return a.executeTime < b.executeTime; });
    return sorted;
}

// --- Scheduler ------------------------------------------------------------------------------

HRESULT CaptureEngine::SetTimerInterval(int ms)
{
    if (ms == m_nTimerInterval)
        return S_FALSE;
    m_nTimerInterval = ms;
    if (ms != 0) {
        if (!m_pTimer) {
            m_pTimer = new (std::nothrow) QTimer;
            if (!m_pTimer)
                return E_OUTOFMEMORY;
            m_pTimer->setSingleShot(false);
            connect(m_pTimer, &QTimer::timeout, this, &CaptureEngine::SlotTimeout);
        }
        m_pTimer->setInterval(ms);
        ArmScheduler();
    } else {
        if (m_pTimer) {
            disconnect(m_pTimer, nullptr, this, nullptr);
            m_pTimer->stop();
            delete m_pTimer;
            m_pTimer = nullptr;
        }
        delete m_pDueTimer;
        m_pDueTimer = nullptr;
    }
    return S_OK;
}

void CaptureEngine::ArmScheduler()
{
    if (m_events.empty() || m_nTimerInterval == 0) {
        if (m_pTimer)
            m_pTimer->stop();
        if (m_pDueTimer)
            m_pDueTimer->stop();
        return;
    }
    if (m_pTimer && !m_pTimer->isActive())
        m_pTimer->start();
    qint64 due = m_events.front().executeTime;
    for (const CustomEvent &event : m_events)
        due = std::min(due, event.executeTime);
    if (!m_pDueTimer) {
        m_pDueTimer = new (std::nothrow) QTimer;
        if (!m_pDueTimer)
            return;
        m_pDueTimer->setSingleShot(true);
        connect(m_pDueTimer, &QTimer::timeout, this, &CaptureEngine::SlotTimeout);
    }
    const qint64 wait = std::clamp<qint64>(due - NowMs(), 0, m_nTimerInterval);
    m_pDueTimer->start(int(wait));
}

void CaptureEngine::customEvent(QEvent *event)
{
    if (!event || event->type() <= 1000)
        return;
    auto *custom = dynamic_cast<CustomEvent *>(event);
    // A frame asked for before a pause is not taken: the resume asks anew.
    if (int(event->type()) == EventPause)
        m_events.remove_if([](const CustomEvent &e) { return int(e.type()) == EventCapture; });
    if (custom)
        m_events.push_back(*custom);
    else
        m_events.emplace_back(int(event->type()), 0, NowMs());
    ArmScheduler();
}

void CaptureEngine::SlotTimeout()
{
    m_nTicks.fetch_add(1, std::memory_order_acq_rel);
    if (m_events.empty()) {
        ArmScheduler();
        return;
    }
    // Stable: two events due at the same moment run in the order they were posted.
    m_events.sort([](const CustomEvent &a, const CustomEvent &b) { return a.executeTime < b.executeTime; });
    const CustomEvent &first = m_events.front();
    if (NowMs() < first.executeTime) {
        ArmScheduler();
        return;
    }
    const CustomEvent event = first;
    m_events.pop_front();
    if (Tracing())
        Trace(QStringLiteral("event:%1 delay:%2 execute:%3")
                  .arg(int(event.type()))
                  .arg(event.delay)
                  .arg(event.executeTime));
    RunEvent(event);
    ArmScheduler();
}

void CaptureEngine::RunEvent(const CustomEvent &event)
{
    switch (int(event.type())) {
    case EventStart:
    case EventResume:
        Start();
        break;
    case EventStop:
        m_events.clear();
        Stop();
        break;
    case EventPause:
        Pause();
        break;
    case EventCapture: {
        const HRESULT hr = CaptureWhenChanged();
        if (hr > 0)
            Trace(QStringLiteral("No sharable tiles have changed"));
        else if (hr < 0)
            Trace(QStringLiteral("Fail to get frame from driver !!!"));
        break;
    }
    case EventRefresh:
        if (m_pCapture)
            m_pCapture->Refresh();
        // The local bitmap comes with the next grab, changed screen or not.
        m_bChangePending = true;
        if (m_bWaitingForChange) {
            m_bWaitingForChange = false;
            const qint64 now = NowMs();
            const qint64 due = std::max(now, EarliestCapture());
            PostEvent(this, new CustomEvent(EventCapture, int(due - now), due));
        }
        break;
    default:
        break;
    }
}

// --- Capture step ---------------------------------------------------------------------------

qint64 CaptureEngine::EarliestCapture() const
{
    if (!m_bCaptured)
        return 0;
    // On a busy machine the next grab also waits as long as the last one took.
    // What the pool's threads spent beside it counts twice: the engine still keeps about half a
    // core on average, however many threads encoded.
    const qint64 rest = MachineBusy() ? qint64(double(m_lastWorkMs) * (1.0 + 2.0 * m_workersCpuShare)) : 0;
    return m_lastCaptureAt + std::max<qint64>(kMinFrameMs, m_lastWorkMs + rest);
}

bool CaptureEngine::MachineBusy() const
{
    if (m_busyProbe)
        return m_busyProbe();
    // The load average moves over a minute: read it once a second at most.
    const qint64 now = MonotonicNowMs();
    if (m_busyCheckedAt == 0 || now - m_busyCheckedAt >= 1000) {
        m_busyCheckedAt = now;
        m_bBusy = LoadAtLeastCores();
    }
    return m_bBusy;
}

bool CaptureEngine::LoadAtLeastCores()
{
    double load = 0;
    const int cores = std::max(1, QThread::idealThreadCount());
    return getloadavg(&load, 1) == 1 && load >= double(cores);
}

int CaptureEngine::GetTilesToRefine() const
{
    int n = 0;
    for (int t = 0; t < kTableSize; ++t)
        n += m_tileSentQuality[t] != 0 && m_tileCrcValid[t] ? 1 : 0;
    return n;
}

bool CaptureEngine::RefineDue(int t, qint64 now) const
{
    return m_tileSentQuality[t] != 0 && m_tileCrcValid[t] == 1 && now - m_tileSentAt[t] >= kSettleMs;
}

qint64 CaptureEngine::NextRefineAt() const
{
    qint64 next = -1;
    for (int t = 0; t < kTableSize; ++t)
        if (m_tileSentQuality[t] != 0 && m_tileCrcValid[t] == 1
            && (next < 0 || m_tileSentAt[t] + kSettleMs < next))
            next = m_tileSentAt[t] + kSettleMs;
    return next;
}

void CaptureEngine::WaitForChange()
{
    m_bWaitingForChange = true;
    // The link's request is being answered: any other capture step still pending is one too many.
    m_events.remove_if([](const CustomEvent &e) { return int(e.type()) == EventCapture; });
    const qint64 now = NowMs();
    const qint64 wantedIn = m_pChanges ? m_pChanges->NextGrabWantedIn() : -1;
    m_grabWantedAt = wantedIn >= 0 ? now + wantedIn : -1;
    qint64 wake = NextRefineAt();
    if (m_grabWantedAt >= 0 && (wake < 0 || m_grabWantedAt < wake))
        wake = m_grabWantedAt;
    if (wake < 0)
        return;
    const qint64 due = std::max({now, wake, EarliestCapture()});
    PostEvent(this, new CustomEvent(EventCapture, int(due - now), due));
}

HRESULT CaptureEngine::CaptureWhenChanged()
{
    if (!m_bRunning || !m_pCaptureInternal)
        return CaptureFrame();
    // A frame still on its way: the link asks for the next one when it has taken it (an event
    // of a change or of settled tiles that comes meanwhile is one too many).
    if (m_bFrameUnasked.load(std::memory_order_acquire))
        return S_FALSE;
    m_bWaitingForChange = false;
    const qint64 now = NowMs();
    const qint64 earliest = EarliestCapture();
    if (now < earliest) {
        PostEvent(this, new CustomEvent(EventCapture, int(earliest - now), earliest));
        return S_FALSE;
    }
    const bool wholeFrame = m_bForceFullFrame || m_fullFrameRequested.load(std::memory_order_acquire);
    if (m_pChangeNotifier) {
        // Read right before the grab: whatever is drawn after it is reported again.
        if (m_pChanges->TakeChanges())
            m_bChangePending = true;
        const qint64 refineAt = NextRefineAt();
        const bool refine = refineAt >= 0 && refineAt <= now;
        const bool wanted = m_grabWantedAt >= 0 && m_grabWantedAt <= now;
        if (!m_bChangePending && !wholeFrame && !refine && !wanted) {
            WaitForChange();
            return S_FALSE;
        }
    }
    m_bChangePending = false;
    m_grabWantedAt = -1;
    const HRESULT hr = CaptureFrame();
    if (FAILED(hr))
        m_bChangePending = true;
    return hr;
}

HRESULT CaptureEngine::CaptureFrame()
{
    if (!m_pCaptureInternal || !m_pEventSink || !m_bRunning)
        return E_UNEXPECTED;
    const qint64 started = NowMs();
    m_bCaptured = true;
    m_lastCaptureAt = started;
    // The count goes up once the step has done everything, the next step's scheduling included.
    struct WorkTimer {
        CaptureEngine *engine;
        qint64 started;
        ~WorkTimer()
        {
            engine->m_lastWorkMs = std::max<qint64>(0, engine->NowMs() - started);
            engine->m_nCaptures.fetch_add(1, std::memory_order_acq_rel);
        }
    } workTimer{this, started};

    DisplayContext *frame = nullptr;
    QRect dirty;
    HRESULT hr = m_pCaptureInternal->Capture(&frame, &dirty);
    if (FAILED(hr)) {
        Trace(QStringLiteral("pCapture->CaptureScreen failed"));
        ScheduleCapture(kRetryMs);
        return hr;
    }

    // What is shared is the frame the grabber took, in its own (device) pixels: the dirty
    // rectangle, and with it the region the viewers show, never reaches beyond it.
    const QRect shared = frame ? QRect(0, 0, int(frame->GetWidth()), int(frame->GetHeight())) : QRect();
    dirty = dirty.intersected(shared);

    m_pEventSink->OnDisplayChanged(frame);
    m_pEventSink->OnRegionChanged(&dirty);

    int sent = 0;
    hr = EncodeFrame(frame, &sent);
    m_nTilesSent.store(sent, std::memory_order_release);
    if (hr < 0) {
        Trace(QStringLiteral("Compression Failure.. capturing again in %1ms").arg(kRetryMs));
        ScheduleCapture(kRetryMs);
    } else if (sent == 0) {
        // The link still waits for a frame: the next change (or poll) brings it.
        if (m_pChangeNotifier) {
            WaitForChange();
        } else {
            // The poll interval runs from this grab, not from the end of its work.
            const qint64 due = std::max(NowMs(), started + kPollMs);
            Trace(QStringLiteral("Nothing changed.. capturing again at %1").arg(due));
            m_bFrameUnasked.store(false, std::memory_order_release);
            PostEvent(this, new CustomEvent(EventCapture, kPollMs, due));
        }
    }
    return hr;
}

TileCodecSettings CaptureEngine::CodecSettings() const
{
    TileCodecSettings settings;
    if (m_pConfig) {
        settings.useQep = m_pConfig->GetUseQep();
        settings.quality = m_pConfig->GetQuality();
        settings.paletteType = m_pConfig->GetQepPaletteType();
        settings.sourceBits = m_pConfig->GetQepSourceBits();
        settings.channelBits = m_pConfig->GetQepChannelBits();
        settings.mode = m_pConfig->GetQepMode();
    }
    return settings;
}

bool CaptureEngine::TileInFrame(const DisplayContext *frame, zbuint32 col, zbuint32 row, const zbuint8 **first,
                                std::size_t *rowBytes)
{
    // The same bounds CopyTileOut applies: where it would copy nothing, nothing is compared.
    if (!frame->GetFrame() || frame->GetFrameLength() == 0)
        return false;
    const auto [width, height] = frame->GetTileSize(col, row);
    if (width == 0 || height == 0)
        return false;
    const zbuint64 bits = frame->GetBitsPerPixel();
    const zbuint64 stride = frame->GetStride();
    const zbuint64 start = zbuint64(row) * stride * frame->GetTileHeight()
                           + ((zbuint64(col) * frame->GetTileWidth() * bits) >> 3);
    const zbuint64 length = (zbuint64(width) * bits) >> 3;
    const zbuint64 end = start + (height - 1) * stride + length;
    if (frame->GetOwnedBytes() && end > frame->GetOwnedBytes())
        return false;
    *first = frame->GetFrame() + start;
    *rowBytes = std::size_t(length);
    return true;
}

bool CaptureEngine::KeptTileCrc(const DisplayContext *frame, zbuint32 col, zbuint32 row, int t, zbuint32 *crc) const
{
    const zbuint32 kept = m_keptLength[t];
    if (kept == 0 || !m_pKeptTiles)
        return false;
    const zbuint8 *from = nullptr;
    std::size_t rowBytes = 0;
    if (!TileInFrame(frame, col, row, &from, &rowBytes) || rowBytes == 0)
        return false;
    const zbuint32 rows = frame->GetTileSize(col, row).second;
    if (zbuint64(rowBytes) * rows != kept)
        return false;
    const std::size_t stride = frame->GetStride();
    const zbuint8 *to = m_pKeptTiles.get() + std::size_t(t) * m_nKeptSlot;
    for (zbuint32 r = 0; r < rows; ++r, from += stride, to += rowBytes)
        if (std::memcmp(from, to, rowBytes) != 0)
            return false;
    *crc = m_keptCrc[t];
    return true;
}

void CaptureEngine::ReserveKeptTiles(zbuint32 slotBytes)
{
    if (slotBytes == m_nKeptSlot && m_pKeptTiles)
        return;
    // A new geometry: every kept tile is forgotten. Without room the engine merely works slower.
    FreeKeptTiles();
    // Beyond an 8K screen's worth the copy is not worth doubling the frame's memory.
    constexpr std::size_t kMaxKeptBytes = std::size_t(256) << 20;
    if (slotBytes == 0 || std::size_t(slotBytes) * kTableSize > kMaxKeptBytes)
        return;
    m_pKeptTiles.reset(new (std::nothrow) zbuint8[std::size_t(slotBytes) * kTableSize]);
    if (m_pKeptTiles)
        m_nKeptSlot = slotBytes;
}

void CaptureEngine::KeepTile(int t, const zbuint8 *data, zbuint32 length, zbuint32 crc)
{
    if (!m_pKeptTiles || length == 0 || length > m_nKeptSlot) {
        m_keptLength[t] = 0;
        return;
    }
    std::memcpy(m_pKeptTiles.get() + std::size_t(t) * m_nKeptSlot, data, length);
    m_keptLength[t] = length;
    m_keptCrc[t] = crc;
}

void CaptureEngine::FreeKeptTiles()
{
    m_pKeptTiles.reset();
    m_nKeptSlot = 0;
    std::memset(m_keptLength, 0, sizeof(m_keptLength));
}

void CaptureEngine::SetEncodeWorkers(int workers)
{
    m_nEncodeWorkers = workers;
    m_pEncoderPool.reset();
}

int CaptureEngine::WorkersWanted() const
{
    if (m_nEncodeWorkers >= 0)
        return m_nEncodeWorkers;
    // Three beside the engine's thread take a 1080p change from about a quarter of a second to
    // under a tenth; more would mostly take cores from the rest of the desktop.
    return std::clamp(QThread::idealThreadCount() - 1, 0, 3);
}

bool CaptureEngine::EncodeJob(TileEncodingChoice &choice, int i, const DisplayContext *frame, zbuint32 budget,
                              zbuint32 largest, const TileCodecSettings &settings, bool intervalFrame)
{
    TileJob &job = m_jobs[std::size_t(i)];
    const int t = job.tile;
    // A tile the kept bytes vouch for is only worth the work when it may be sent again sharper.
    const bool mayRefine = job.refineDue && !m_refineClosed.load(std::memory_order_acquire);
    if (job.keptUnchanged && !mayRefine)
        return false;
    choice.ReserveFrame(largest);
    TileBuffer &buffer = choice.GetTileBuffer();
    if (FAILED(buffer.Load(frame, job.col, job.row)) || buffer.GetLength() == 0)
        return true;
    job.loaded = true;
    const zbuint32 crc = zbuint32(crc32(crc32(0L, Z_NULL, 0), buffer.GetData(), buffer.GetLength()));
    buffer.SetChecksum(crc);
    // Slot t and its entries belong to this job alone.
    KeepTile(t, buffer.GetData(), buffer.GetLength(), crc);
    job.crc = crc;
    job.rawBytes = zbuint32(buffer.GetStride()) * zbuint32(buffer.GetHeight());
    // Only this tile's own entries are read; the engine's thread writes them once the job is done.
    job.unchanged = m_tileCrcValid[t] == 1 && m_tileCrc[t] == crc;

    const uchar *data = nullptr;
    if (job.unchanged && mayRefine) {
        job.refineTried = true;
        job.hr = choice.RefineTile(frame, t, budget, m_tileSentQuality[t], &job.type, &job.length, &data);
    } else if (!job.unchanged || intervalFrame) {
        job.hr = choice.EncodeTile(frame, t, budget, settings, &job.type, &job.length, &data);
        job.jpegQuality = choice.GetLastJpegQuality();
        job.paletteMode = choice.GetLastMode();
    } else {
        return true; // unchanged, and no interval frame sends it anyway
    }
    if (SUCCEEDED(job.hr) && data && job.length <= budget)
        std::memcpy(m_jobBytes.data() + std::size_t(i) * budget, data, job.length);
    else if (SUCCEEDED(job.hr))
        job.hr = E_OUTOFMEMORY;
    return true;
}

HRESULT CaptureEngine::EncodeFrame(DisplayContext *frame, int *tilesSent)
{
    if (!tilesSent)
        return E_POINTER;
    *tilesSent = 0;
    if (!m_pEventSink || !m_pTileAllocator || !frame)
        return E_UNEXPECTED;

    zbuint32 dirty = frame->CountDirtyTiles();

    bool intervalFrame = false;
    const int interval = m_pConfig ? m_pConfig->GetFullFrameInterval() : 0;
    ++m_nCaptureCount;
    if (interval > 0 && m_nCaptureCount >= interval) {
        intervalFrame = true;
        dirty = frame->GetTiles();
        m_nCaptureCount = 0;
    }

    // A loss further down (a tile packet that could not be sent) asks for every tile again.
    if (m_fullFrameRequested.exchange(false, std::memory_order_acq_rel)) {
        std::memset(m_tileCrcValid, 0, sizeof(m_tileCrcValid));
        m_bForceFullFrame = true;
    }
    bool forced = false;
    if (m_bForceFullFrame) {
        forced = true;
        m_bForceFullFrame = false;
        dirty = frame->GetTiles();
    }
    if (dirty == 0)
        return S_FALSE;

    const zbuint32 largest = frame->GetMaxTileBytes();
    const zbuint32 budget = std::min<zbuint32>(largest - largest / 8, 3996);
    m_encoding.ReserveFrame(largest);
    ReserveKeptTiles(largest);
    const TileCodecSettings settings = CodecSettings();
    const qint64 now = NowMs();

    // The examined tiles in stream order. Whether a settled tile is sent again depends on what
    // the tiles before it sent again, so that is decided when the tiles are handed over; the
    // encoders refine such a tile while the frame's refinement budget is still open.
    m_jobs.clear();
    const zbuint32 across = frame->GetTilesAcross();
    const zbuint32 down = frame->GetTilesDown();
    for (zbuint32 row = 0; row < down; ++row) {
        for (zbuint32 col = 0; col < across; ++col) {
            const int t = int(row * across + col);
            if (t >= kTableSize)
                continue;
            if (!forced && !frame->IsTileDirty(zbuint32(t)))
                continue;
            TileJob job;
            job.tile = t;
            job.col = col;
            job.row = row;
            // Sent lossy, settled since: this frame may send it again, sharper.
            job.refineDue = !intervalFrame && RefineDue(t, now);
            // Bytes equal to the kept ones give the kept CRC-32: an unchanged tile needs neither
            // the copy nor the sum. Anything else (an interval frame, a forgotten checksum) takes
            // the long way, which the encoders need anyway.
            zbuint32 keptCrc = 0;
            job.keptUnchanged = !intervalFrame && m_tileCrcValid[t] == 1 && KeptTileCrc(frame, col, row, t, &keptCrc)
                                && m_tileCrc[t] == keptCrc;
            m_jobs.push_back(job);
        }
    }
    m_jobBytes.resize(m_jobs.size() * budget);
    m_refineClosed.store(false, std::memory_order_release);

    HRESULT result = E_UNEXPECTED;
    zbuint32 refineBytes = 0;
    const zbuint32 refineLimit = m_refineBytes.load(std::memory_order_acquire);
    m_nTilesRefined = 0;
    bool first = true;
    ITile *pending = nullptr;
    int pendingNumber = -1;
    zbuint64 rawTotal = 0;
    zbuint64 encodedTotal = 0;
    const int examined = int(m_jobs.size());
    bool handedOver = false;

    // Hands job i over as the serial loop would have, in the engine's thread.
    auto handOver = [&](int i) {
        const TileJob &job = m_jobs[std::size_t(i)];
        const int t = job.tile;
        const bool refine = job.refineDue && refineBytes < refineLimit;
        if (job.keptUnchanged && !refine) {
            result = S_OK;
            return;
        }
        if (!job.loaded) {
            result = E_OUTOFMEMORY;
            m_tileCrcValid[t] = 0;
            return;
        }
        const bool unchanged = job.unchanged;
        int type = job.type;
        const zbuint32 length = job.length;
        const uchar *data = m_jobBytes.data() + std::size_t(i) * budget;
        const bool refining = unchanged && refine;
        if (refining) {
            // Nothing sharper fits: the tile stays as the viewers have it.
            m_tileSentQuality[t] = 0;
            if (!job.refineTried || FAILED(job.hr)) {
                result = S_OK;
                return;
            }
            refineBytes += length;
            ++m_nTilesRefined;
            if (refineBytes >= refineLimit)
                m_refineClosed.store(true, std::memory_order_release);
        } else if (unchanged && !intervalFrame) {
            result = S_OK;
            return;
        }
        // Whatever happens below, the checksum only becomes valid once the tile carries data
        // towards the sink.
        m_tileCrcValid[t] = 0;

        if (pending) {
            if (!handedOver && Tracing())
                Trace(QStringLiteral("compressed %1 FIRST TILE").arg(pendingNumber));
            handedOver = true;
            m_pEventSink->OnTile(pending);
            pending->Release();
            pending = nullptr;
        }

        ITile *tile = nullptr;
        result = m_pTileAllocator->Allocate(&tile);
        if (FAILED(result) || !tile)
            return;
        pending = tile;
        pendingNumber = t;
        pending->Reserve(budget);

        if (!refining) {
            result = job.hr;
            if (FAILED(result))
                return;
            // A palette whose colours were merged is lossy too; a JPEG from 90 up betters it.
            int quality = 0;
            if (type == TileTypeJpeg)
                quality = job.jpegQuality;
            else if (type == TileTypeQep && settings.paletteType < 0 && job.paletteMode > 0)
                quality = 90;
            m_tileSentQuality[t] = zbuint8(quality);
            m_tileSentAt[t] = now;
        }

        m_tileEncodedBytes[t] = length;
        result = pending->SetData(t, type, data, length, first ? 1 : 0, false);
        if (FAILED(result))
            return;

        m_tileCrc[t] = job.crc;
        m_tileCrcValid[t] = 1;
        rawTotal += job.rawBytes;
        encodedTotal += length;
        ++*tilesSent;
        first = false;
    };

    // Most frames change a tile or two among many the grabber marked: those are not worth waking
    // the pool for.
    int worth = 0;
    for (const TileJob &job : m_jobs)
        worth += job.keptUnchanged && !job.refineDue ? 0 : 1;
    const int workers = worth > 1 ? WorkersWanted() : 0;
    if (workers > 0 && (!m_pEncoderPool || m_pEncoderPool->Workers() == 0))
        m_pEncoderPool = std::make_unique<EncoderPool>(workers);
    const auto encode = [&](TileEncodingChoice &choice, int i) {
        return EncodeJob(choice, i, frame, budget, largest, settings, intervalFrame);
    };
    m_workersCpuShare = 0;
    if (workers > 0 && m_pEncoderPool) {
        const auto started = std::chrono::steady_clock::now();
        m_nEncodeThreads = std::max(1, m_pEncoderPool->Run(examined, m_encoding, encode, handOver));
        const qint64 tookNs = qint64(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
        m_workersCpuShare = double(m_pEncoderPool->LastWorkerCpuNs()) / double(std::max<qint64>(tookNs, 1));
    } else {
        for (int i = 0; i < examined; ++i) {
            encode(m_encoding, i);
            handOver(i);
        }
        m_nEncodeThreads = 1;
    }

    if (pending) {
        if (Tracing())
            Trace(QStringLiteral("compressed %1 LAST TILE").arg(pendingNumber));
        // The owner paces the next capture by this frame's count as soon as it has packed the
        // last tile, which may be before this thread returns: the count is published first.
        m_nTilesSent.store(*tilesSent, std::memory_order_release);
        m_bFrameUnasked.store(true, std::memory_order_release);
        pending->SetLast(true);
        m_pEventSink->OnTile(pending);
        pending->Release();
    }

    if (rawTotal != 0 && Tracing())
        Trace(QStringLiteral("Totals:  %1 of %2 tiles sent: %3 raw bytes, %4 encoded bytes, %%5")
                  .arg(*tilesSent)
                  .arg(examined)
                  .arg(rawTotal)
                  .arg(encodedTotal)
                  .arg(qint64(rawTotal - encodedTotal) * 100 / qint64(rawTotal)));
    return result;
}

} // namespace ZB
