/*
 * Runs the numbered parts of a job across a pool of detached threads and the calling thread.
 * runParallel loops alone when there is one part or one core; otherwise run publishes the job
 * under the mutex and bumps the generation to wake the workers. Every thread then draws part
 * numbers from one atomic counter, so each part runs on exactly one thread. run returns only after
 * every worker has counted itself idle.
 */
#include "register/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace guestregister {

namespace {

class WorkerPool {
public:
    explicit WorkerPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            std::thread([this] { serve(); }).detach();
        m_workers = workers;
    }

    void run(int parts, const std::function<void(int)> &work)
    {
        // Serialises whole runs: the shared fields hold one job at a time.
        const std::lock_guard oneRun(m_runMutex);
        {
            const std::lock_guard lock(m_mutex);
            m_work = &work;
            m_parts = parts;
            m_next = 0;
            m_idle = 0;
            ++m_generation;
        }
        m_start.notify_all();
        takeParts(work, parts);
        std::unique_lock lock(m_mutex);
        // The workers call through a pointer to the caller's function, so run must not return
        // while any of them may still use it.
        m_done.wait(lock, [this] { return m_idle == m_workers; });
        m_work = nullptr;
    }

private:
    void takeParts(const std::function<void(int)> &work, int parts)
    {
        for (int part = m_next++; part < parts; part = m_next++)
            work(part);
    }

    void serve()
    {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        while (true) {
            // seen starts at 0, so a new thread sleeps until the first run bumps the generation.
            m_start.wait(lock, [&] { return m_generation != seen; });
            seen = m_generation;
            const std::function<void(int)> *work = m_work;
            const int parts = m_parts;
            lock.unlock();
            takeParts(*work, parts);
            lock.lock();
            // Only the last worker to finish wakes run.
            if (++m_idle == m_workers)
                m_done.notify_one();
        }
    }

    std::mutex m_runMutex;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void(int)> *m_work = nullptr;
    int m_parts = 0;
    std::atomic<int> m_next{0};
    int m_idle = 0;
    int m_workers = 0;
    std::uint64_t m_generation = 0;
};

WorkerPool &pool()
{
    // Never destroyed: its threads wait until the program ends.
    static WorkerPool *const instance = new WorkerPool(parallelParts() - 1);
    return *instance;
}

} // namespace

int parallelParts()
{
    // For example, 16 hardware threads give 8 parts; a count of 0 (unknown) gives 1.
    static const int parts = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    return parts;
}

void runParallel(int parts, const std::function<void(int)> &work)
{
    if (parts <= 1 || parallelParts() <= 1) {
        for (int part = 0; part < parts; ++part)
            work(part);
        return;
    }
    pool().run(parts, work);
}

} // namespace guestregister
