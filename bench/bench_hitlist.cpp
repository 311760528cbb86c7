// The hit list of a search with 125,000 hits (the eighth of 1,000,000 guests that share a
// surname), and of fewer, as the window fills it: the first lines, the whole fill, and the
// longest stretch the window's events waited meanwhile. A fill that grows no more than linearly
// with the hits keeps the cost per hit level from row to row.
#include "app/HitListFill.h"
#include "bench/BenchGuests.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

guestregister::SearchResult hits(int count)
{
    guestregister::SearchResult result;
    result.outcome = guestregister::SearchOutcome::SeveralHits;
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        coding::RecordFields f = benchGuestFields(i * 8);
        f[0] = u"K%1"_s.arg(i);
        coding::EncodeRecordFields(f);
        lines.append(coding::restoreGermanLetters(coding::joinGuestLine(f)));
    }
    result.suchenergebnis = guestregister::HitLines(lines);
    return result;
}

// The process's resident memory in bytes (0 where /proc is missing).
double residentBytes()
{
    long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(statm);
    }
    return double(pages) * double(sysconf(_SC_PAGESIZE));
}

void BM_HitListFill(benchmark::State &state)
{
    const int count = int(state.range(0));
    const guestregister::SearchResult result = hits(count);
    const int lines = int(result.Ergebnisse().size());
    double firstMs = 0;
    double fillMs = 0;
    double longestWaitMs = 0;
    double listBytes = 0;
    for (auto _ : state) {
        const double residentBefore = residentBytes();
        QListWidget list;
        list.resize(600, 400);
        list.show();
        // A heartbeat in the window's event loop: the longest time between two beats is how
        // long the window could not answer.
        QElapsedTimer beat;
        double longest = 0;
        QTimer heartbeat;
        heartbeat.setInterval(0);
        QObject::connect(&heartbeat, &QTimer::timeout, &list, [&] {
            longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
            beat.restart();
        });
        QElapsedTimer timer;
        timer.start();
        app::fillHitList(&list, result);
        firstMs = double(timer.nsecsElapsed()) / 1e6;
        beat.start();
        heartbeat.start();
        while (list.count() < lines)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        fillMs = double(timer.nsecsElapsed()) / 1e6;
        heartbeat.stop();
        // What the full list holds beyond the hits themselves.
        listBytes = residentBytes() - residentBefore;
        longestWaitMs = std::max(longest, firstMs);
    }
    state.counters["hits"] = count;
    state.counters["first_lines_ms"] = firstMs;
    state.counters["fill_ms"] = fillMs;
    state.counters["fill_us_per_hit"] = fillMs * 1000.0 / count;
    state.counters["longest_wait_ms"] = longestWaitMs;
    state.counters["list_bytes_per_hit"] = listBytes / count;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_HitListFill", BM_HitListFill)
        ->Arg(15625)
        ->Arg(31250)
        ->Arg(62500)
        ->Arg(125000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
