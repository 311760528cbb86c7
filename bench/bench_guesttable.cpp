// Decoding stored record lines into a guest table: lines per second, peak memory, and the
// growth of the build with the number of lines.
#include "bench/BenchGuests.h"
#include "bench/BenchMain.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"
#include "register/GuestRegister.h"

#include <QList>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString StationId = u"TV3-1001"_s;

// The stored lines of the first `count` guests.
const QList<QByteArray> &storedLines(int count)
{
    static QList<QByteArray> lines;
    if (lines.size() >= count)
        return lines;
    int key = 0;
    auto drawKey = [&key] { return key = key % 9 + 1; };
    lines.reserve(count);
    for (int i = int(lines.size()); i < count; ++i) {
        coding::RecordFields f = benchGuestFields(i);
        f[10] = u"Roulette, Black Jack"_s;
        coding::EncodeRecordFields(f);
        f[0] = u"K%1%2"_s.arg(i).arg(f[5]).remove(u'.');
        const coding::StoredRecordResult r = coding::buildStoredRecordLine(f, StationId, drawKey);
        lines.append(r.line);
    }
    return lines;
}

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_BuildGuestTable(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<QByteArray> lines = storedLines(count).mid(0, count);
    for (auto _ : state) {
        QStringList table;
        const guestregister::BuildResult r =
            guestregister::appendGuestLines(lines, StationId, &table);
        benchmark::DoNotOptimize(table.data());
        if (r.added != count)
            state.SkipWithError("a generated line did not decode");
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["lines_per_second"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}

// The load's path: the data file's bytes in memory straight into a table and its folded search
// copy, each line read once.
void BM_LoadGuestFile(benchmark::State &state)
{
    const int count = int(state.range(0));
    QByteArray file;
    for (const QByteArray &line : storedLines(count).mid(0, count))
        file += line + "\r\n";
    for (auto _ : state) {
        guestregister::GuestSearchIndex index;
        guestregister::GuestFileLoader loader(StationId, &index);
        loader.expect(file.size());
        loader.feed(file);
        loader.finish();
        benchmark::DoNotOptimize(index.lines().constData());
        if (loader.built().added != count)
            state.SkipWithError("a generated line did not decode");
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * file.size());
    state.SetComplexityN(count);
    state.counters["lines_per_second"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char **argv)
{
    // From a tenth of the register's guests (TARVELO_BENCH_GUESTS) to all of them.
    const int guests = benchGuestCount();
    for (const auto &[name, function] : {std::pair{"BM_LoadGuestFile", &BM_LoadGuestFile},
                                         std::pair{"BM_BuildGuestTable", &BM_BuildGuestTable}}) {
        benchmark::RegisterBenchmark(name, function)
            ->RangeMultiplier(2)
            ->Range(std::max(1, guests / 10), guests)
            ->Unit(benchmark::kMillisecond)
            ->Complexity(benchmark::oN);
    }
    return runRegisteredBenchmarks(argc, argv);
}
