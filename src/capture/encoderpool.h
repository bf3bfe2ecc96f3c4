#pragma once

// A small pool of threads that encode a frame's changed tiles side by side. Each tile's payload is
// a complete stream of its own (nothing carries over from one tile to the next), so tiles can be
// encoded in any order on any thread; what must stay in order is their hand-over to the sink,
// which decides the records and packets on the wire. Run therefore hands each finished job back
// to its caller in job order, as soon as that job and every one before it are done, so the first
// tiles reach the link while the later ones are still being encoded.
//
// Each worker owns a TileEncodingChoice of its own (coders, buffers, palette tables); the caller
// brings one for the jobs it takes itself. With no workers Run is the plain serial loop.
//
// Threads: the pool is made, run and deleted by one owner thread (the capture thread). The
// workers only ever run the work function, on jobs they claimed under m_mutex; the done function
// runs in the owner thread only. The destructor ends and joins the workers.

#include "capture/encodingchoice.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ZB {

class EncoderPool
{
public:
    // Encodes job `job` with `choice`; must touch only what belongs to that job. True when it
    // encoded anything (a job may find nothing to do).
    using Work = std::function<bool(TileEncodingChoice &choice, int job)>;
    // Takes finished job `job`, in the owner thread, in job order.
    using Done = std::function<void(int job)>;

    // Starts `workers` threads (none when 0 or less; threads that cannot be started are left out).
    explicit EncoderPool(int workers);
    EncoderPool(const EncoderPool &) = delete;
    EncoderPool &operator=(const EncoderPool &) = delete;
    ~EncoderPool();

    int Workers() const { return int(m_threads.size()); }

    // Runs work for jobs 0 .. count-1 on the workers and on the calling thread (with own), and
    // done for each in order. Returns once every job is done and no worker holds work any more.
    // Returns the number of threads, the caller's included, whose work encoded anything.
    int Run(int count, TileEncodingChoice &own, const Work &work, const Done &done);
    // CPU time the workers (not the caller) spent on the last Run's jobs, in nanoseconds.
    qint64 LastWorkerCpuNs() const { return m_nWorkerCpuNs; }

private:
    void WorkerLoop(int index);

    std::vector<std::unique_ptr<TileEncodingChoice>> m_choices; // one per worker
    std::vector<std::thread> m_threads;

    // m_mutex guards everything below. m_workCv wakes the workers for a new run or the end;
    // m_doneCv wakes the owner when a job is done or a worker has left a run.
    std::mutex m_mutex;
    std::condition_variable m_workCv;
    std::condition_variable m_doneCv;
    bool m_bQuit = false;
    unsigned m_generation = 0;
    const Work *m_pWork = nullptr;
    int m_nCount = 0;
    int m_nNext = 0;
    int m_nActive = 0; // workers inside the current run
    std::vector<char> m_done;
    std::vector<char> m_workerTookPart;
    qint64 m_nWorkerCpuNs = 0;
};

} // namespace ZB
