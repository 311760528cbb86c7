#include "register/ReleaseAside.h"

#include <malloc.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace guestregister {

namespace {

// Blocks from this size on get pages of their own, which go back to the system when freed.
constexpr int OwnPagesFrom = 256 * 1024;

class Releaser {
public:
    Releaser() : m_thread([this] { run(); }) {}
    ~Releaser()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_work.notify_one();
        m_thread.join();
    }

    // A release, or (`release` empty) a mark whose `reached` runs once everything before it has
    // run and what it freed has gone back.
    void add(std::function<void()> release, std::function<void()> reached = {})
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waiting.push_back({std::move(release), std::move(reached)});
        }
        m_work.notify_one();
    }

private:
    struct Job {
        std::function<void()> release;
        std::function<void()> reached;
    };

    void run()
    {
        bool freed = false; // released since the memory last went back
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return !m_waiting.empty() || m_closing; });
            if (m_waiting.empty())
                return;
            Job job = std::move(m_waiting.front());
            m_waiting.pop_front();
            lock.unlock();
            if (job.release) {
                job.release();
                job.release = nullptr; // what it held goes here, off the caller's thread
                freed = true;
            }
            lock.lock();
            // The allocator keeps what was freed for its own reuse, in pools of the threads
            // that allocated it: a table built on one thread and freed on this one would stay
            // with the program. Given back once no other release waits, not after each.
            if (freed && (m_waiting.empty() || job.reached)) {
                lock.unlock();
                malloc_trim(0);
                freed = false;
                lock.lock();
            }
            if (job.reached) {
                lock.unlock();
                job.reached();
                lock.lock();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<Job> m_waiting;
    bool m_closing = false;
    std::thread m_thread;
};

Releaser &releaser()
{
    static Releaser instance;
    return instance;
}

} // namespace

void prepareMemoryRelease()
{
    // A fixed threshold also keeps the allocator from raising it, and the free end it keeps
    // with it, to tens of megabytes per pool after large blocks were freed.
    mallopt(M_MMAP_THRESHOLD, OwnPagesFrom);
}

void releaseAside(std::function<void()> release)
{
    if (release)
        releaser().add(std::move(release));
}

void waitForReleases()
{
    std::promise<void> done;
    releaser().add({}, [&done] { done.set_value(); });
    done.get_future().wait();
}

} // namespace guestregister
