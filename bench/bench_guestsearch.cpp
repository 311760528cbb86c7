// The guest search over 100,000 guests (TARVELO_BENCH_GUESTS) for every query kind: one, two
// and three words (a miss, one hit, many hits), a birth date, a two-letter prefix, a word every
// guest has, and spellings read alike; each beside `grep -i -F` over the same guest lines
// written to a file (one grep per word, piped), a spelling read alike also beside grep of the
// spelling the lines hold. The guests are stored by the station's own
// record build and loaded as the station loads them. Also the folding of the table the search
// keeps beside it.
#include "bench/BenchGuests.h"
#include "bench/BenchMain.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"
#include "register/GuestRegister.h"
#include "register/GuestSearch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const int GuestCount = benchGuestCount();
constexpr int UniqueGuest = 77777;
const QString StationId = u"TV3-1001"_s;

// One guest (UniqueGuest) has a name no other guest has.
coding::RecordFields guestFields(int i)
{
    coding::RecordFields f = benchGuestFields(i);
    if (i == UniqueGuest) {
        f[1] = u"Kowalczyk"_s;
        f[2] = u"Wiesława"_s;
        f[5] = u"29.02.1964"_s;
        f[8] = u"Bielefeld"_s;
    }
    f[0] = u"K%1%2"_s.arg(i).arg(f[5]).remove(u'.');
    coding::EncodeRecordFields(f);
    return f;
}

// Guest i as the server stores it, written by the station's own record build.
QByteArray storedLine(int i)
{
    int key = i % 9;
    return coding::buildStoredRecordLine(guestFields(i), StationId,
                                         [&key] { return key = key % 9 + 1; })
        .line;
}

QString makeGuestLine(int i)
{
    return coding::restoreGermanLetters(coding::joinGuestLine(guestFields(i)));
}

guestregister::StationState station()
{
    guestregister::StationState state;
    state.tarveloID = StationId;
    state.OfflineMode = true;
    return state;
}

struct Fixture {
    guestregister::GuestRegister guestRegister;
    std::unique_ptr<guestregister::GuestSearch> search;
    QTemporaryDir dir;
    QByteArray tableFile; // the guest lines as UTF-8, one a line

    Fixture() : guestRegister(station())
    {
        // The stored lines through the station's own load, in pieces as a file is read.
        guestregister::GuestSearchIndex table;
        {
            guestregister::GuestFileLoader loader(StationId, &table);
            QByteArray piece;
            for (int i = 0; i < GuestCount; ++i) {
                piece += storedLine(i) + "\r\n";
                if (piece.size() > (1 << 20) || i + 1 == GuestCount) {
                    loader.feed(piece);
                    piece.clear();
                }
            }
            loader.finish();
        }
        for (const QString &line : table.lines())
            guestRegister.appendGuestLine(0, line);
        search = std::make_unique<guestregister::GuestSearch>(&guestRegister);
        tableFile = QFile::encodeName(dir.filePath(u"guests.txt"_s));
        std::FILE *out = std::fopen(tableFile.constData(), "wb");
        for (const QString &line : guestRegister.spielerdata(0)) {
            const QByteArray bytes = line.toUtf8() + '\n';
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
        }
        std::fclose(out);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

struct SearchCase {
    const char *name;
    QString typed;
    int expectedHits; // -1: many (more than 100)
    // For a spelling read alike: the spelling the guest lines hold, which grep finds too.
    QString plain = {};
};

const std::vector<SearchCase> &searchCases()
{
    static const std::vector<SearchCase> cases = {
        {"1word/miss", u"Zyxwvut"_s, 0},
        {"1word/onehit", u"kowalczyk"_s, 1},
        {"1word/manyhits", u"müller"_s, -1},
        {"2words/miss", u"müller zyxwvut"_s, 0},
        {"2words/onehit", u"wiesława kowalczyk"_s, 1},
        {"2words/manyhits", u"müller köln"_s, -1},
        {"3words/miss", u"müller hans zyxwvut"_s, 0},
        {"3words/onehit", u"kowalczyk wiesława 29.02.1964"_s, 1},
        {"3words/manyhits", u"ŞAHIN gökçe köln"_s, -1},
        {"birthdate/onehit", u"29.02.1964"_s, 1},
        {"birthdate/manyhits", u"01.01.1940"_s, -1},
        {"prefix/mü", u"mü"_s, -1},
        {"prefix/ha", u"ha"_s, -1},
        {"everyline/hauptstraße", u"hauptstraße"_s, -1},
        {"spelling/mueller", u"Mueller"_s, -1, u"Müller"_s},
        {"spelling/weissgerber", u"weissgerber"_s, -1, u"weißgerber"_s},
        {"spelling/sahin gokce", u"sahin gokce"_s, -1, u"şahin gökçe"_s},
    };
    return cases;
}

bool hitsAsExpected(const SearchCase &c, qsizetype hits)
{
    return c.expectedHits < 0 ? hits >= 20 * GuestCount / 100000 : hits == c.expectedHits;
}

QByteArray shellQuoted(const QByteArray &word)
{
    QByteArray quoted = word;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

// grep -i -F for each word, piped, over the table file; returns the lines found, -1 on failure.
long grepPipeline(const QString &codedText)
{
    const QStringList words = guestregister::searchWords(codedText);
    QByteArray command = "LC_ALL=C.UTF-8 grep -i -F -e ";
    bool first = true;
    for (const QString &word : words) {
        if (word.isEmpty())
            continue;
        if (!first)
            command += " | LC_ALL=C.UTF-8 grep -i -F -e ";
        command += shellQuoted(word.toUtf8());
        if (first)
            command += ' ' + shellQuoted(fixture().tableFile);
        first = false;
    }
    std::FILE *pipe = popen(command.constData(), "r");
    if (!pipe)
        return -1;
    long lines = 0;
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        lines += long(std::count(buffer, buffer + n, '\n'));
    const int status = pclose(pipe);
    // grep exits with 1 when nothing matched.
    return status == 0 || lines == 0 ? lines : -1;
}

double childCpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct GrepTimes {
    double wallUs = 0;
    double cpuUs = 0; // of every process of the pipeline
};

GrepTimes grepTimes(const QString &codedText)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < 5; ++i) {
        const double cpu = childCpuMicroseconds();
        QElapsedTimer timer;
        timer.start();
        grepPipeline(codedText);
        walls.push_back(double(timer.nsecsElapsed()) / 1000.0);
        cpus.push_back(childCpuMicroseconds() - cpu);
    }
    return {median(walls), median(cpus)};
}

void BM_Search(benchmark::State &state, const SearchCase &c)
{
    Fixture &f = fixture();
    const QString coded =
        guestregister::trimTrailingBlanks(guestregister::encodeSearchText(c.typed));
    f.search->SearchGuests(0, coded); // the table is folded once, before the first search
    qsizetype hits = 0;
    for (auto _ : state) {
        const QString text =
            guestregister::trimTrailingBlanks(guestregister::encodeSearchText(c.typed));
        const guestregister::HitLines found = f.search->SearchGuests(0, text);
        hits = found.size();
        benchmark::DoNotOptimize(found.size());
    }
    if (!hitsAsExpected(c, hits))
        state.SkipWithError("the case does not find what it is meant to find");
    state.counters["hits"] = double(hits);
    // The search timed by hand beside grep, both in this run: in wall time, and in processor
    // time, which a machine shared with other work does not blur.
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMicroseconds();
        benchmark::DoNotOptimize(f.search->SearchGuests(0, coded).size());
        cpus.push_back(threadCpuMicroseconds() - cpu);
        walls.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    const double searchUs = median(walls);
    const double searchCpuUs = median(cpus);
    const GrepTimes grep = grepTimes(coded);
    state.counters["search_us"] = searchUs;
    state.counters["grep_us"] = grep.wallUs;
    state.counters["grep_to_search_ratio"] = grep.wallUs / searchUs;
    state.counters["grep_to_search_cpu_ratio"] = grep.cpuUs / searchCpuUs;
    // grep finds nothing for a spelling read alike; beside it, grep of the stored spelling,
    // which finds the same guests.
    if (!c.plain.isEmpty()) {
        const QString plain =
            guestregister::trimTrailingBlanks(guestregister::encodeSearchText(c.plain));
        if (grepPipeline(plain) != hits)
            state.SkipWithError("grep of the stored spelling finds other guests");
        const GrepTimes grepPlain = grepTimes(plain);
        state.counters["grep_plain_us"] = grepPlain.wallUs;
        state.counters["grep_plain_to_search_ratio"] = grepPlain.wallUs / searchUs;
    }
}

// A search with an eighth of the guests as hits (12,500 of 100,000) as the window takes it: the
// count, the message and the first lines of the hit list (the rest follows while the window is
// idle), beside the scan alone.
void BM_HitList(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString typed = u"müller"_s;
    const QString coded = guestregister::trimTrailingBlanks(guestregister::encodeSearchText(typed));
    f.search->SearchGuests(0, coded);
    qsizetype hits = 0;
    for (auto _ : state) {
        const guestregister::SearchResult r = f.search->suchen(typed, {});
        const QStringList firstLines = r.Ergebnisse(0, 100);
        hits = r.suchenergebnis.size();
        benchmark::DoNotOptimize(firstLines.constData());
    }
    std::vector<double> scans;
    std::vector<double> lists;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(f.search->SearchGuests(0, coded).size());
        scans.push_back(double(timer.nsecsElapsed()) / 1000.0);
        timer.restart();
        const guestregister::SearchResult r = f.search->suchen(typed, {});
        benchmark::DoNotOptimize(r.Ergebnisse(0, 100).constData());
        lists.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(scans.begin(), scans.end());
    std::sort(lists.begin(), lists.end());
    if (hits != GuestCount / 8)
        state.SkipWithError("the search does not find an eighth of the guests");
    state.counters["hits"] = double(hits);
    state.counters["scan_us"] = scans[scans.size() / 2];
    state.counters["hit_list_us"] = lists[lists.size() / 2];
    state.counters["hit_list_to_scan_ratio"] = lists[lists.size() / 2] / scans[scans.size() / 2];
}

// Every hit line of an eighth of the guests, as the list holds them once the window has filled it.
void BM_HitListAllLines(benchmark::State &state)
{
    Fixture &f = fixture();
    const guestregister::SearchResult r = f.search->suchen(u"müller"_s, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Ergebnisse().constData());
    state.counters["hits"] = double(r.suchenergebnis.size());
}

void BM_Grep(benchmark::State &state, const SearchCase &c)
{
    const QString coded =
        guestregister::trimTrailingBlanks(guestregister::encodeSearchText(c.typed));
    long hits = 0;
    for (auto _ : state)
        hits = grepPipeline(coded);
    // grep knows no spellings read alike: its hits are not the search's there.
    const bool spelling = std::string_view(c.name).starts_with("spelling/");
    if (hits < 0)
        state.SkipWithError("grep failed");
    else if (!spelling && !hitsAsExpected(c, hits))
        state.SkipWithError("grep does not find what the case is meant to find");
    state.counters["hits"] = double(hits);
}

// The folded copy the search keeps: built once per table change, linear in its size.
void BM_FoldTable(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QStringList table = fixture().guestRegister.spielerdata(0).mid(0, count);
    for (auto _ : state) {
        guestregister::GuestSearchIndex index;
        index.sync(table);
        benchmark::DoNotOptimize(index.lines().constData());
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}

// A saved guest appended to the table: only the new line is folded.
void BM_SyncAfterAppend(benchmark::State &state)
{
    QStringList table = fixture().guestRegister.spielerdata(0);
    guestregister::GuestSearchIndex index;
    index.sync(table);
    int i = 0;
    for (auto _ : state) {
        table.append(makeGuestLine(GuestCount + i++));
        index.sync(table);
    }
}

} // namespace

int main(int argc, char **argv)
{
    for (const SearchCase &c : searchCases()) {
        benchmark::RegisterBenchmark((std::string("BM_Search/") + c.name).c_str(), BM_Search, c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_Grep/") + c.name).c_str(), BM_Grep, c)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_HitList", BM_HitList)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HitListAllLines", BM_HitListAllLines)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FoldTable", BM_FoldTable)
        ->RangeMultiplier(2)
        ->Range(12500, GuestCount)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
    benchmark::RegisterBenchmark("BM_SyncAfterAppend", BM_SyncAfterAppend)
        ->Unit(benchmark::kMicrosecond);
    return runRegisteredBenchmarks(argc, argv);
}
