// How close a door pulse keeps to its setting: the time between the switch-on and the
// switch-off as the relay box (a loopback server) sees them, for a pulse of one second.
#include "devices/RelayBox.h"
#include "tests/support/LoopbackServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

void BM_DoorPulseLength(benchmark::State &state)
{
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    // The handler writes these on the server's thread while the benchmark reads them, hence the
    // mutex.
    struct Seen {
        std::mutex mutex;
        QElapsedTimer clock;
        qint64 on = 0;
        qint64 off = 0;
    } seen;
    seen.clock.start();
    box.setHandler("/outputaccess0"_ba, [&seen](const testsupport::RecordedRequest &request) {
        const std::lock_guard lock(seen.mutex);
        (request.query.contains("State=ON") ? seen.on : seen.off) = seen.clock.elapsed();
        testsupport::ScriptedReply reply;
        reply.body = "OK"_ba;
        return reply;
    });
    devices::RelaySettings settings;
    settings.firstOctet = u"127"_s;
    settings.secondOctet = u"0"_s;
    settings.thirdOctet = u"0"_s;
    settings.port = QString::number(box.port());
    settings.pulseSeconds = u"1"_s;
    settings.slotOctet[1] = u"2"_s;
    devices::RelayPulse pulse;
    double worst = 0;
    double total = 0;
    for (auto _ : state) {
        // A fresh loop per pulse ends on pulseEnded or after 5 s, whichever comes first.
        QEventLoop loop;
        QObject::connect(&pulse, &devices::RelayPulse::pulseEnded, &loop, &QEventLoop::quit);
        if (pulse.open(1, settings).outcome != devices::RelayPulse::OpenOutcome::Opened) {
            state.SkipWithError("the box did not switch on");
            return;
        }
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const std::lock_guard lock(seen.mutex);
        // On at 120 ms and off at 1135 ms gives an error of 15 ms.
        const double error = std::abs(double(seen.off - seen.on) - 1000.0);
        worst = std::max(worst, error);
        total += error;
    }
    // Mean over the 10 iterations; the worst is the largest single error.
    state.counters["mean_error_ms"] = total / double(state.iterations());
    state.counters["worst_error_ms"] = worst;
}
BENCHMARK(BM_DoorPulseLength)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
