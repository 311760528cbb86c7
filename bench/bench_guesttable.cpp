// Decoding stored record lines into a guest table: lines per second, peak memory, and the
// growth of the build with the number of lines.
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"
#include "register/GuestRegister.h"

#include <QList>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QString StationId = u"TV3-1001"_s;

// Deterministic guests with German and Turkish names, so that tokens occur as in real files.
const QList<QByteArray> &storedLines(int count)
{
    static QList<QByteArray> lines;
    if (lines.size() >= count)
        return lines;
    const QStringList surnames = {u"Müller"_s, u"Şahin"_s,      u"Öztürk"_s, u"Schmidt"_s,
                                  u"Yılmaz"_s, u"Weißgerber"_s, u"Kaya"_s,   u"Dvořák"_s};
    const QStringList firstNames = {u"Ayşe"_s,    u"Hans-Jürgen"_s, u"Gökçe"_s, u"Anna"_s,
                                    u"İbrahim"_s, u"Łukasz"_s,      u"Zoë"_s};
    const QStringList towns = {u"Köln"_s, u"Dortmund"_s, u"Frankfurt am Main"_s, u"Essen"_s,
                               u"München"_s};
    int key = 0;
    auto drawKey = [&key] { return key = key % 9 + 1; };
    lines.reserve(count);
    for (int i = int(lines.size()); i < count; ++i) {
        coding::RecordFields f;
        f[1] = surnames[i % surnames.size()];
        f[2] = firstNames[(i / 3) % firstNames.size()];
        auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
        f[5] = twoDigits(1 + i % 28) + u'.' + twoDigits(1 + (i / 28) % 12) + u'.' +
               QString::number(1940 + i % 60);
        f[6] = towns[(i / 7) % towns.size()];
        f[7] = QString::number(10000 + (i * 37) % 89999);
        f[8] = towns[i % towns.size()];
        f[9] = u"Hauptstraße"_s;
        f[10] = u"Roulette, Black Jack"_s;
        f[11] = QString::number(1 + i % 200);
        f[12] = u"Personalausweis"_s;
        f[15] = u"01.02.2024;0815;0"_s;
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

BENCHMARK(BM_LoadGuestFile)
    ->RangeMultiplier(2)
    ->Range(10000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_BuildGuestTable)
    ->RangeMultiplier(2)
    ->Range(10000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
