#pragma once

// The capture engine: the worker that the capture thread creates inside its own thread. It owns
// the screen grabber, runs the grabber's operations and the screen captures from a scheduler of
// timed events driven by a 50 ms timer, finds the tiles of each frame whose bytes changed (a
// CRC-32 per tile number), has each changed tile encoded within the frame's byte budget into a
// pooled tile and hands the frame's geometry, its dirty rectangle and the tiles to its sink.
//
// A tile's checksum is remembered only once the tile has been handed over with data: a tile
// whose copy, allocation, encoding or filling failed is examined again by the next frame, so
// the viewer never keeps stale content because one send went wrong. RequestFullFrame (any
// thread) makes the next frame resend every tile, for losses further down the line.
//
// Most frames change few tiles, so each examined tile's bytes are also kept beside the CRC-32
// they gave. A tile whose bytes in the new frame equal the kept ones has that CRC-32 without
// being copied out or summed again; the comparison with the stored checksum is then the same
// as for a tile that went the long way, so a tile whose checksum was forgotten is still sent.
//
// When a frame is taken: the capture thread asks for one (ScheduleCapture) once the link has
// taken the previous frame. The engine then grabs as soon as the screen has changed: where the
// grabber hears of changes (ICaptureChanges, the X server's damage reports) it waits for one
// without reading the screen at all, elsewhere it reads the screen every kPollMs and looks for
// changed tiles. Two ceilings hold whatever the screen does: at most one grab every
// kMinFrameMs, and where the machine is busy (a load average of a task per core or more) a grab
// waits as long again as the previous grab and encoding took, so that the engine then keeps at
// most about half a core.
//
// A large change is encoded on a small pool of threads (encoderpool.h), a tile per job: each
// tile's payload stands alone, and the tiles are handed to the sink in the order the serial loop
// would hand them, with the same records, so the stream on the wire does not depend on how many
// threads encoded it. On a busy machine the wait after a grab also grows by twice the CPU time
// the other threads spent on it, so that the ceiling of about half a core still holds.
//
// A settled screen gets sharp: a tile sent as JPEG whose pixels then stay the same for kSettleMs
// is sent again exactly (zlib) when that fits the tile's byte budget, else as the best JPEG that
// fits; at most kRefineBytes of such tiles go with one frame, and the rest with the next ones.
// The engine asks for no frame of its own for that: it waits for the link as for any frame. A
// slow link lowers that share (SetRefineBytes), so that a fresh change never waits long behind
// tiles that are only being sharpened.
//
// The scheduler runs a due event from a timer set to its time, and looks again every 50 ms while
// events are pending; with none pending (an untouched screen with damage reports) it does not
// wake at all.
//
// Threads: the engine is a QObject of the capture thread. Its timer, SlotTimeout, customEvent
// and every event it runs (all grabbing and encoding) execute there; it has no lock of its own.
// While EncodeFrame runs, the pool's threads run EncodeJob: they read the frame and write only
// their job and the kept bytes and entries of its tile, which no other job shares; the pool's
// lock orders them with the engine's thread, which alone hands tiles over and updates the tables.
// ScheduleCapture, Refresh, PostEvent and RequestFullFrame only post or flag and may be called
// from any thread. ChooseShare runs in its caller's thread (the grabber shows a modal dialog).

#include "capture/captureinterfaces.h"
#include "capture/encodingchoice.h"

#include <QEvent>
#include <QObject>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace ZB {

class CaptureConfig;
class DisplayContext;
class EncoderPool;
class TileAllocator;

class CaptureEngine : public QObject, public RefCountObject, public ICapture
{
    Q_OBJECT

public:
    // Event types of the scheduler.
    enum EventType : int {
        EventStart = 1001,   // Start
        EventStop = 1002,    // discards every pending event, then Stop
        EventPause = 1003,   // Pause
        EventResume = 1004,  // Start
        EventCapture = 1005, // the capture step
        EventRefresh = 1006, // the grabber's Refresh
    };

    class CustomEvent : public QEvent
    {
    public:
        CustomEvent(int type, int delayMs, qint64 executeTime)
            : QEvent(QEvent::Type(type)), delay(delayMs), executeTime(executeTime)
        {
        }
        CustomEvent(const CustomEvent &other)
            : QEvent(other.type()), delay(other.delay), executeTime(other.executeTime)
        {
        }
        int delay;
        // When the event is due, on the scheduler's clock (NowMs).
        qint64 executeTime;
    };

    // The grabber factory: CaptureMac::CreateInstance unless replaced (tests, other back ends).
    using GrabberFactory = HRESULT (*)(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber,
                                       bool *usingDriver, int *tilesAcross, int *tilesDown);
    // No two grabs closer than this (about 30 frames a second).
    static constexpr int kMinFrameMs = 33;
    // Without change reports, an unchanged screen is read again after this.
    static constexpr int kPollMs = 100;
    // A grab or an encoding that failed is tried again after this.
    static constexpr int kRetryMs = 500;
    // A tile sent lossy is sent again once its pixels stayed the same this long.
    static constexpr int kSettleMs = 300;
    // Bytes of tiles sent again, at most, in one frame: a settled 1080p photograph (about 3 MB
    // at full colour resolution and quality 100) gets sharp in a dozen frames, within a second
    // or two where the link keeps up.
    static constexpr zbuint32 kRefineBytes = 256 * 1024;

    // Milliseconds on a monotonic clock; the scheduler's notion of "now". A wall clock set back
    // by hours would hold every event that long.
    using Clock = std::function<qint64()>;

    // Neither pointer is owned; sink must not be null and both outlive the engine.
    CaptureEngine(CaptureConfig *config, ICaptureEvent *sink);
    ~CaptureEngine() override;

    // Set before Open; null restores the default.
    void SetGrabberFactory(GrabberFactory factory) { m_grabberFactory = factory; }
    // Set before the engine runs; null restores the monotonic clock.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // Whether the machine counts as busy; null reads the load average.
    void SetBusyProbe(std::function<bool()> probe) { m_busyProbe = std::move(probe); }
    // Whether the one-minute load average has reached the number of cores.
    static bool LoadAtLeastCores();
    // Threads that encode beside the engine's own: -1 (the default) picks by the machine's cores,
    // 0 encodes every tile in the engine's thread. Set while no frame is being encoded.
    void SetEncodeWorkers(int workers);
    // Threads, the engine's own included, that examined or encoded the most recent frame's tiles
    // (1 when the engine's thread did it alone).
    int GetEncodeThreads() const { return m_nEncodeThreads; }
    // The default clock: milliseconds of std::chrono::steady_clock.
    static qint64 MonotonicNowMs();

    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    // ICapture, engine side.
    HRESULT Open(int tilesAcross, int tilesDown, int width, int height) override;
    HRESULT Close() override;
    HRESULT ChooseShare(int window, const QString &title) override;
    HRESULT Start() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT ProcessEvents() override;
    HRESULT SetDisplayContext(const DisplayContext *context) override;
    HRESULT GetDisplayContext(DisplayContext **context) override;
    // Posts a capture-step event due delayMs from now: the link can take a frame. The step grabs
    // once the screen changed, within the ceilings.
    HRESULT ScheduleCapture(int delayMs) override;
    // Posts an event that runs the grabber's Refresh.
    HRESULT Refresh() override;

    // Posts event to target (which takes ownership). E_FAIL for a null event.
    static HRESULT PostEvent(QObject *target, CustomEvent *event);
    // Any thread: the next frame examines and resends every tile.
    void RequestFullFrame() { m_fullFrameRequested.store(true, std::memory_order_release); }

    // Scheduler timer: 0 stops and deletes it. S_FALSE when unchanged.
    HRESULT SetTimerInterval(int ms);
    // The capture step (event 1005): grabs now, or later when the ceilings or the wait for a
    // change say so. S_FALSE when it did not grab now.
    HRESULT CaptureWhenChanged();
    // Grabs and encodes a frame now: S_FALSE when nothing was sent, negative on failure.
    HRESULT CaptureFrame();
    HRESULT EncodeFrame(DisplayContext *frame, int *tilesSent);

    // Tiles the most recent frame handed to the sink; read by the capture thread for pacing.
    int GetTilesSent() const { return m_nTilesSent.load(std::memory_order_acquire); }

    // For diagnostics and tests.
    bool IsRunning() const { return m_bRunning; }
    bool IsOpen() const { return m_pCapture != nullptr; }
    int GetTimerInterval() const { return m_nTimerInterval; }
    int GetPendingEventCount() const { return int(m_events.size()); }
    // Types and delays of the pending events, earliest first.
    std::list<CustomEvent> GetPendingEvents() const;
    bool IsTileCrcValid(int tile) const { return tile >= 0 && tile < kTableSize && m_tileCrcValid[tile]; }
    zbuint32 GetTileEncodedBytes(int tile) const { return tile >= 0 && tile < kTableSize ? m_tileEncodedBytes[tile] : 0; }
    TileEncodingChoice &GetEncodingChoice() { return m_encoding; }
    int GetTickCount() const { return m_nTicks.load(std::memory_order_acquire); }
    // Capture steps that grabbed, counted once each step has ended.
    int GetCaptureCount() const { return m_nCaptures.load(std::memory_order_acquire); }
    // The link asked for a frame and the engine waits for the screen to change.
    bool IsWaitingForChange() const { return m_bWaitingForChange; }
    // The grabber reports changes: no polling.
    bool HearsChanges() const { return m_pChangeNotifier != nullptr; }
    // Tiles sent lossy and not yet sent again.
    int GetTilesToRefine() const;
    // Tiles the most recent frame sent again to sharpen them.
    int GetTilesRefined() const { return m_nTilesRefined; }
    // Any thread: bytes of tiles sent again, at most, in each coming frame (kRefineBytes at most,
    // 1 at least: a frame that refines at all sends one tile). Read as a frame starts.
    void SetRefineBytes(zbuint32 bytes)
    {
        m_refineBytes.store(std::clamp<zbuint32>(bytes, 1, kRefineBytes), std::memory_order_release);
    }
    zbuint32 GetRefineBytes() const { return m_refineBytes.load(std::memory_order_acquire); }

public slots:
    // One scheduler tick: runs at most one due event.
    void SlotTimeout();

protected:
    void customEvent(QEvent *event) override;

private:
    static constexpr int kTableSize = 1024;

    // One examined tile of the frame being encoded. Made in order by the engine's thread; the
    // encoding fields are written by whichever thread encodes the job, read back in order by the
    // engine's thread once that job is done.
    struct TileJob
    {
        int tile = 0;
        zbuint32 col = 0;
        zbuint32 row = 0;
        // Settled since it was sent lossy; whether it is sent again depends on the bytes the
        // tiles before it sent again.
        bool refineDue = false;
        // Its bytes equal the kept ones, whose checksum is the valid one: sent only to refine it.
        bool keptUnchanged = false;
        // Results.
        bool loaded = false;
        bool unchanged = false;
        bool refineTried = false;
        zbuint32 crc = 0;
        zbuint32 rawBytes = 0;
        HRESULT hr = E_UNEXPECTED;
        int type = 0;
        zbuint32 length = 0;
        int jpegQuality = 0;
        int paletteMode = 0;
    };

    qint64 NowMs() const;
    void RunEvent(const CustomEvent &event);
    // Sets the timers for the earliest pending event; stops them when none is pending.
    void ArmScheduler();
    // When the ceilings let the next grab happen.
    qint64 EarliestCapture() const;
    bool MachineBusy() const;
    // The grabber's change reports arrived on its descriptor.
    void OnChangesReported();
    void WatchChanges(bool watch);
    // Waits for the next change, for the time a tile sent lossy will have settled, and for the
    // grab the grabber wants although nothing changes.
    void WaitForChange();
    // When the first tile sent lossy will have settled; -1 when there is none.
    qint64 NextRefineAt() const;
    bool RefineDue(int t, qint64 now) const;
    TileCodecSettings CodecSettings() const;
    // Where tile (col, row) of frame starts and its row length, when CopyTileOut would copy it.
    static bool TileInFrame(const DisplayContext *frame, zbuint32 col, zbuint32 row, const zbuint8 **first,
                            std::size_t *rowBytes);
    // The CRC-32 of tile t of frame when its bytes equal those kept from an earlier frame.
    bool KeptTileCrc(const DisplayContext *frame, zbuint32 col, zbuint32 row, int t, zbuint32 *crc) const;
    // Slots of slotBytes for the kept tiles; a new size forgets them all.
    void ReserveKeptTiles(zbuint32 slotBytes);
    // Keeps the bytes of tile t just loaded into the tile buffer, and their CRC-32.
    void KeepTile(int t, const zbuint8 *data, zbuint32 length, zbuint32 crc);
    void FreeKeptTiles();
    // Loads and, where it may be sent, encodes job i of m_jobs with choice (any encoding thread);
    // false when the job needed nothing of the tile.
    bool EncodeJob(TileEncodingChoice &choice, int i, const DisplayContext *frame, zbuint32 budget,
                   zbuint32 largest, const TileCodecSettings &settings, bool intervalFrame);
    int WorkersWanted() const;

    CaptureConfig *m_pConfig;
    ICaptureEvent *m_pEventSink;
    ICapture *m_pCapture = nullptr;
    ICaptureInternal *m_pCaptureInternal = nullptr;
    TileAllocator *m_pTileAllocator = nullptr;
    bool m_bRunning = false;
    bool m_bForceFullFrame = true;
    std::atomic<int> m_nTilesSent{0};
    bool m_bUsingDriver = false;
    int m_nCaptureCount = 0;
    QTimer *m_pTimer = nullptr;
    int m_nTimerInterval = 0;
    // Fires when the earliest pending event is due.
    QTimer *m_pDueTimer = nullptr;
    ICaptureChanges *m_pChanges = nullptr;
    QSocketNotifier *m_pChangeNotifier = nullptr;
    // The screen changed (or may have) since the last grab.
    bool m_bChangePending = true;
    bool m_bWaitingForChange = false;
    // When the grabber wants a grab whatever the reports say (scheduler clock); -1 for never.
    qint64 m_grabWantedAt = -1;
    bool m_bCaptured = false;
    qint64 m_lastCaptureAt = 0;
    qint64 m_lastWorkMs = 0;
    std::function<bool()> m_busyProbe;
    mutable qint64 m_busyCheckedAt = 0;
    mutable bool m_bBusy = false;
    // A frame with tiles went to the sink and the link has not asked for the next one yet.
    std::atomic<bool> m_bFrameUnasked{false};
    // JPEG quality each tile was last sent at (0: exact, or sent again already) and when.
    zbuint8 m_tileSentQuality[kTableSize] = {};
    qint64 m_tileSentAt[kTableSize] = {};
    int m_nTilesRefined = 0;
    std::list<CustomEvent> m_events;
    zbuint32 m_tileCrc[kTableSize] = {};
    zbuint8 m_tileCrcValid[kTableSize] = {};
    zbuint32 m_tileEncodedBytes[kTableSize] = {};
    TileEncodingChoice m_encoding;
    // The frame's examined tiles and, job by job, room for a budget's bytes of each one's payload.
    std::vector<TileJob> m_jobs;
    std::vector<uchar> m_jobBytes;
    // The frame's bytes of tiles sent again reached the share: encoders stop refining.
    std::atomic<bool> m_refineClosed{false};
    std::atomic<zbuint32> m_refineBytes{kRefineBytes};
    std::unique_ptr<EncoderPool> m_pEncoderPool;
    int m_nEncodeWorkers = -1;
    int m_nEncodeThreads = 1;
    // CPU time the pool's threads spent on the last frame's tiles, per unit of the time the
    // encoding took (the busy machine's ceiling). A ratio, so that it applies to the scheduler's
    // clock whatever that is.
    double m_workersCpuShare = 0;
    // Packed bytes of each tile number as last examined (one slot of m_nKeptSlot bytes each),
    // their length (0: none kept) and their CRC-32.
    std::unique_ptr<zbuint8[]> m_pKeptTiles;
    zbuint32 m_nKeptSlot = 0;
    zbuint32 m_keptLength[kTableSize] = {};
    zbuint32 m_keptCrc[kTableSize] = {};

    GrabberFactory m_grabberFactory = nullptr;
    Clock m_clock;
    std::atomic<bool> m_fullFrameRequested{false};
    std::atomic<int> m_nTicks{0};
    std::atomic<int> m_nCaptures{0};
};

} // namespace ZB
