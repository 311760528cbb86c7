#include "register/ReleaseAside.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace guestregister {

namespace {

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

    void add(std::function<void()> release)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waiting.push_back(std::move(release));
        }
        m_work.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return !m_waiting.empty() || m_closing; });
            if (m_waiting.empty())
                return;
            std::function<void()> release = std::move(m_waiting.front());
            m_waiting.pop_front();
            lock.unlock();
            release();
            release = nullptr; // what it held goes here, off the caller's thread
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::function<void()>> m_waiting;
    bool m_closing = false;
    std::thread m_thread;
};

Releaser &releaser()
{
    static Releaser instance;
    return instance;
}

} // namespace

void releaseAside(std::function<void()> release)
{
    if (release)
        releaser().add(std::move(release));
}

void waitForReleases()
{
    std::promise<void> done;
    releaser().add([&done] { done.set_value(); });
    done.get_future().wait();
}

} // namespace guestregister
