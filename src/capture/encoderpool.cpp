#include "capture/encoderpool.h"

#include <system_error>

#include <time.h>

namespace ZB {

namespace {

// The calling thread's CPU time: what a worker spent, whatever else the machine runs.
qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

EncoderPool::EncoderPool(int workers)
{
    // Every worker's coders exist before the first thread starts: a thread reads its entry while
    // the next ones are started, so the vector must not move.
    for (int i = 0; i < workers; ++i)
        m_choices.push_back(std::make_unique<TileEncodingChoice>());
    for (int i = 0; i < workers; ++i) {
        try {
            m_threads.emplace_back([this, i] { WorkerLoop(i); });
        } catch (const std::system_error &) {
            // Without another thread the jobs are encoded by those there are.
            break;
        }
    }
}

EncoderPool::~EncoderPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bQuit = true;
    }
    m_workCv.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void EncoderPool::WorkerLoop(int index)
{
    TileEncodingChoice &choice = *m_choices[std::size_t(index)];
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_workCv.wait(lock, [&] { return m_bQuit || m_generation != seen; });
        if (m_bQuit)
            return;
        seen = m_generation;
        ++m_nActive;
        // A worker that wakes after its run ended finds no job left: m_nCount is 0 between runs.
        while (m_nNext < m_nCount) {
            const int job = m_nNext++;
            const Work *work = m_pWork;
            lock.unlock();
            const qint64 cpuBefore = ThreadCpuNs();
            const bool encoded = (*work)(choice, job);
            const qint64 cpu = ThreadCpuNs() - cpuBefore;
            lock.lock();
            m_nWorkerCpuNs += cpu;
            if (encoded)
                m_workerTookPart[std::size_t(index)] = 1;
            m_done[std::size_t(job)] = 1;
            m_doneCv.notify_one();
        }
        --m_nActive;
        m_doneCv.notify_one();
    }
}

int EncoderPool::Run(int count, TileEncodingChoice &own, const Work &work, const Done &done)
{
    m_nWorkerCpuNs = 0;
    if (count <= 0)
        return 0;
    if (m_threads.empty() || count == 1) {
        bool encoded = false;
        for (int job = 0; job < count; ++job) {
            encoded = work(own, job) || encoded;
            done(job);
        }
        return encoded ? 1 : 0;
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    m_pWork = &work;
    m_nCount = count;
    m_nNext = 0;
    m_done.assign(std::size_t(count), 0);
    m_workerTookPart.assign(m_threads.size(), 0);
    m_nWorkerCpuNs = 0;
    ++m_generation;
    m_workCv.notify_all();

    bool ownTookPart = false;
    int next = 0;
    while (next < count) {
        // Handing over comes first: the link can start on a tile while the rest are encoded.
        if (m_done[std::size_t(next)]) {
            lock.unlock();
            done(next);
            lock.lock();
            ++next;
            continue;
        }
        if (m_nNext < m_nCount) {
            const int job = m_nNext++;
            lock.unlock();
            ownTookPart = work(own, job) || ownTookPart;
            lock.lock();
            m_done[std::size_t(job)] = 1;
            continue;
        }
        m_doneCv.wait(lock);
    }
    // The work function lives on the caller's stack: no worker may still hold it.
    m_doneCv.wait(lock, [&] { return m_nActive == 0; });
    m_pWork = nullptr;
    m_nCount = 0;
    m_nNext = 0;
    int threads = ownTookPart ? 1 : 0;
    for (char took : m_workerTookPart)
        threads += took ? 1 : 0;
    return threads;
}

} // namespace ZB
