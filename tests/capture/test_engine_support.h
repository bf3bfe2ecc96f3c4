#pragma once

// Doubles for the capture engine and capture thread tests: a screen held in memory and a grabber
// that reads it, a report sink that records the tiles it is handed, a call that records the
// packets it is asked to send, and a clock the test moves by hand.

#include "capture/capturebase.h"
#include "capture/captureconfig.h"
#include "capture/captureengine.h"
#include "capture/displaycontext.h"
#include "capture/tile.h"
#include "core/callinterfaces.h"
#include "core/packet.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace enginetest {

using namespace ZB;

// Runs the event loop until pred() holds or timeoutMs passed; returns pred().
inline bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A 24-bit BGR screen in memory, read by FakeGrabber in whichever thread it grabs.
struct FakeScreen
{
    std::mutex mutex; // guards everything below
    int width = 320;
    int height = 240;
    std::vector<zbuint8> pixels;
    bool markDirty = true; // the grab marks every tile dirty (as the X11 grabbers do)
    int failGrabs = 0;     // the next n grabs fail
    int opens = 0;
    int destroyed = 0;
    // While holdGrabs is set, a grab waits in the grabber (at most kHoldLimit) until it is
    // cleared: a frame stays in progress for as long as a test needs. grabbing: one waits now.
    static constexpr std::chrono::seconds kHoldLimit{60};
    bool holdGrabs = false;
    // Runs at each grab, on the grabbing thread (a test's work that takes time). Set while no
    // engine runs.
    std::function<void()> onGrab;
    bool grabbing = false;
    std::condition_variable released;

    void Reset(int w, int h, zbuint8 value = 0x40)
    {
        HoldGrabs(false);
        std::lock_guard<std::mutex> lock(mutex);
        width = w;
        height = h;
        pixels.assign(size_t(w) * size_t(h) * 3, value);
        markDirty = true;
        failGrabs = 0;
        onGrab = nullptr;
        opens = 0;
        destroyed = 0;
    }
    void HoldGrabs(bool hold)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holdGrabs = hold;
        }
        released.notify_all();
    }
    bool Grabbing()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return grabbing;
    }
    void Fill(const QRect &rect, zbuint8 b, zbuint8 g, zbuint8 r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                zbuint8 *p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
    }
};

inline FakeScreen &Screen()
{
    static FakeScreen screen;
    return screen;
}

class FakeGrabber : public CaptureBase
{
public:
    FakeGrabber(CaptureConfig *config, ICaptureEvent *sink, int *across, int *down)
        : CaptureBase(config, sink, across, down)
    {
    }
    ~FakeGrabber() override
    {
        std::lock_guard<std::mutex> lock(Screen().mutex);
        ++Screen().destroyed;
    }

    static HRESULT Create(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, bool *usingDriver,
                          int *across, int *down)
    {
        auto *g = new FakeGrabber(config, sink, across, down);
        g->AddRef();
        *grabber = g;
        *usingDriver = false;
        return S_OK;
    }
    static HRESULT CreateFailing(CaptureConfig *, ICaptureEvent *, ICapture **grabber, bool *, int *, int *)
    {
        *grabber = nullptr;
        return E_FAIL;
    }

    HRESULT Open(int, int, int, int) override
    {
        std::lock_guard<std::mutex> lock(Screen().mutex);
        ++Screen().opens;
        return m_displayContext.Initialize(24, zbuint32(Screen().width), zbuint32(Screen().height), 32, 32);
    }

    HRESULT CreateApplications(Applications **applications) override
    {
        *applications = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateWindows(WindowList **windows) override
    {
        *windows = nullptr;
        return E_OUTOFMEMORY;
    }

    HRESULT Capture(DisplayContext **context, QRect *dirty) override
    {
        FakeScreen &screen = Screen();
        if (screen.onGrab)
            screen.onGrab();
        std::unique_lock<std::mutex> lock(screen.mutex);
        if (screen.holdGrabs) {
            screen.grabbing = true;
            screen.released.wait_for(lock, FakeScreen::kHoldLimit, [&] { return !screen.holdGrabs; });
            screen.grabbing = false;
        }
        if (screen.failGrabs > 0) {
            --screen.failGrabs;
            return E_FAIL;
        }
        if (FAILED(m_displayContext.AllocateFrame()))
            return E_FAIL;
        std::memcpy(m_displayContext.GetFrame(), screen.pixels.data(),
                    std::min<size_t>(screen.pixels.size(), m_displayContext.GetOwnedBytes()));
        m_displayContext.SetFrameLength(m_displayContext.GetOwnedBytes());
        for (zbuint32 t = 0; t < m_displayContext.GetTiles(); ++t)
            m_displayContext.SetTileDirty(t, screen.markDirty);
        *dirty = QRect(0, 0, screen.width, screen.height);
        *context = &m_displayContext;
        return S_OK;
    }
};

struct HandedTile
{
    int index = -1;
    int type = 0;
    zbuint32 length = 0;
    bool first = false;
    bool last = false;
    bool hasData = false;
};

// The engine's sink: records the stream events; can keep the tiles it is handed.
class EngineRecorder : public CaptureEventIgnorer
{
public:
    ~EngineRecorder() { ReleaseHeld(); }
    HRESULT OnUsingDriver(bool usingDriver) override
    {
        usingDriverReports.push_back(usingDriver);
        return S_OK;
    }
    HRESULT OnDisplayChanged(const DisplayContext *frame) override
    {
        ++displayChanges;
        lastWidth = int(frame->GetWidth());
        return S_OK;
    }
    HRESULT OnRegionChanged(const QRect *region) override
    {
        regions.push_back(*region);
        return S_OK;
    }
    HRESULT OnTile(ITile *tile) override
    {
        HandedTile h;
        const void *data = nullptr;
        uchar first = 0;
        h.hasData = SUCCEEDED(tile->GetData(&h.index, &h.type, &data, &h.length, &first, &h.last));
        h.first = first != 0;
        if (!h.hasData)
            tile->GetLast(&h.last);
        tiles.push_back(h);
        if (h.last && watched)
            tilesSentAtLastTile = watched->GetTilesSent();
        if (keepTiles) {
            tile->AddRef();
            held.push_back(tile);
        }
        return S_OK;
    }
    void ReleaseHeld()
    {
        for (ITile *t : held)
            t->Release();
        held.clear();
    }

    std::vector<bool> usingDriverReports;
    int displayChanges = 0;
    int lastWidth = 0;
    std::vector<QRect> regions;
    std::vector<HandedTile> tiles;
    bool keepTiles = false;
    std::vector<ITile *> held;
    // When set, the engine's tiles-sent count as it hands over a frame's last tile.
    const CaptureEngine *watched = nullptr;
    int tilesSentAtLastTile = -1;
};

struct SentPacket
{
    QByteArray bytes;
    bool flush = false;
    int flags() const { return zbuint8(bytes.at(3)); }
    int total() const { return (zbuint8(bytes.at(4)) << 8) | zbuint8(bytes.at(5)); }
};

// A call that records what it is asked to send, with a data queue the test sets.
class FakeCall : public RefCountObject,
                 public INetworkCall,
                 public INetworkCallDelivery,
                 public INetworkCallStatistics
{
public:
    FakeCall() : RefCountObject(QStringLiteral("FakeCall")) {}

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCall)
            return AnswerInterface(static_cast<INetworkCall *>(this), out);
        if (iid == IID_INetworkCallDelivery)
            return AnswerInterface(static_cast<INetworkCallDelivery *>(this), out);
        if (iid == IID_INetworkCallStatistics)
            return AnswerInterface(static_cast<INetworkCallStatistics *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    HRESULT GetRemoteName(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    HRESULT GetAddress(INetworkAddress **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT GetState(int *state, int *error) override
    {
        *state = CallEstablished;
        *error = -2;
        return S_OK;
    }
    HRESULT Connect() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT GetCallId(zbuid *out) override
    {
        *out = zbuid();
        return S_OK;
    }
    HRESULT IsRemoteType2(bool *out) override
    {
        *out = false;
        return S_OK;
    }

    HRESULT SendPacket(int channel, IPacket *packet) override
    {
        if (failSends > 0) {
            --failSends;
            ++failed;
            return E_UNEXPECTED;
        }
        uchar *buffer = nullptr;
        uint length = 0;
        packet->GetBuffer(&buffer, &length);
        SentPacket p;
        p.bytes = QByteArray(reinterpret_cast<const char *>(buffer), int(length));
        packet->GetFlush(&p.flush);
        channels.push_back(channel);
        packets.push_back(p);
        return S_OK;
    }

    HRESULT GetControlQueue(int *packets, int *bytes) override
    {
        *packets = 0;
        *bytes = 0;
        return S_OK;
    }
    HRESULT GetDataQueue(int *p, int *b) override
    {
        *p = queuePackets;
        *b = queueBytes;
        return S_OK;
    }

    std::vector<int> channels;
    std::vector<SentPacket> packets;
    int queuePackets = 0;
    int queueBytes = 0;
    int failSends = 0;
    int failed = 0;
};

// A clock the test moves by hand, readable from any thread.
struct ManualClock
{
    std::atomic<qint64> now{1700000000000};
    std::function<qint64()> Get()
    {
        return [this] { return now.load(); };
    }
    void Advance(qint64 ms) { now += ms; }
};

inline void ConfigureForExactTiles(CaptureConfig &config)
{
    config.SetUseQep(true);
    config.SetQualityMask(15);
    config.SetQuality(8);
}

} // namespace enginetest
