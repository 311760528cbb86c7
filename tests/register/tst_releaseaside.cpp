// Releases handed aside run off the caller's thread, one after another in the order they were
// handed over; a wait for them returns only once those handed over before it have run.
#include "register/ReleaseAside.h"

#include <QSemaphore>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

class TestReleaseAside : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void releasesRunAsideInTheirOrder();
    void waitReturnsOnlyOnceEarlierReleasesRan();
    void objectIsDestroyedAside();
};

void TestReleaseAside::releasesRunAsideInTheirOrder()
{
    std::mutex mutex;
    std::vector<int> order;
    bool onCaller = false;
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i) {
        guestregister::releaseAside([&, i] {
            const std::lock_guard lock(mutex);
            order.push_back(i);
            onCaller = onCaller || std::this_thread::get_id() == caller;
        });
    }
    guestregister::waitForReleases();
    const std::lock_guard lock(mutex);
    std::vector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    QVERIFY(order == expected);
    QVERIFY(!onCaller);
}

void TestReleaseAside::waitReturnsOnlyOnceEarlierReleasesRan()
{
    const auto gate = std::make_shared<QSemaphore>();
    const auto open = qScopeGuard([gate] { gate->release(); });
    std::atomic<bool> released{false};
    guestregister::releaseAside([gate, &released] {
        gate->acquire();
        released = true;
    });
    std::atomic<bool> returned{false};
    std::atomic<bool> releasedFirst{false};
    std::thread waiter([&] {
        guestregister::waitForReleases();
        releasedFirst = released.load();
        returned = true;
    });
    // A wait that did not wait for the release would be back by now.
    QTest::qWait(100);
    QVERIFY(!returned);
    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
    waiter.join();
    QVERIFY(releasedFirst);
}

void TestReleaseAside::objectIsDestroyedAside()
{
    // Made in place: a temporary copy would be destroyed on this thread too.
    struct Watched {
        explicit Watched(std::atomic<std::thread::id> *on) : destroyedOn(on) {}
        ~Watched() { *destroyedOn = std::this_thread::get_id(); }
        std::atomic<std::thread::id> *destroyedOn;
    };
    std::atomic<std::thread::id> destroyedOn{};
    guestregister::releaseAside(std::make_unique<Watched>(&destroyedOn));
    guestregister::waitForReleases();
    QVERIFY(destroyedOn.load() != std::thread::id());
    QVERIFY(destroyedOn.load() != std::this_thread::get_id());
}

QTEST_GUILESS_MAIN(TestReleaseAside)
#include "tst_releaseaside.moc"
