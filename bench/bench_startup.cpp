// The start-up load of 100,000 stored guests (TARVELO_BENCH_GUESTS) and the first search after
// it, each beside its baseline measured in the same run: reading the same data file into
// memory, and a later search over the same table. The peak memory of a load is taken from a fresh
// process that does nothing else, as is the peak of an online reload against a loopback server,
// beside a reload that builds the new table next to the old one.
#include "bench/BenchGuests.h"
#include "bench/BenchMain.h"
#include "bench/BenchServer.h"
#include "platform/WinPath.h"
#include "register/GuestRegister.h"
#include "register/GuestSearch.h"
#include "register/ReleaseAside.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const int GuestCount = benchGuestCount();
const QString StationId = u"TV3-1001"_s;
const QString BranchFile = u"bench"_s;

// A station folder with the branch's local copy of 100,000 guests, offline.
struct Station {
    QTemporaryDir root;
    QString dataFile; // host path of data\bench.ini
    qint64 bytes = 0;

    Station()
    {
        qputenv("TARVELO_ROOT", root.path().toLocal8Bit());
        dataFile = platform::dataPath(u"data\\"_s + BranchFile + u".ini"_s);
        QDir().mkpath(QFileInfo(dataFile).absolutePath());
        QSaveFile out(dataFile);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(dataFile));
        for (int i = 0; i < GuestCount; ++i)
            out.write(benchStoredLine(i, StationId) + "\r\n");
        out.commit();
        bytes = QFileInfo(dataFile).size();
    }
};

Station &station()
{
    static Station s;
    return s;
}

guestregister::StationState offlineState()
{
    guestregister::StationState state;
    state.tarveloID = StationId;
    state.tarveloverz = u"bench"_s;
    state.OfflineMode = true;
    return state;
}

template <typename Work> double medianMicroseconds(int runs, Work &&work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Processor time in microseconds: of this thread alone, or of every thread of the program.
// A machine shared with other work takes the processor away now and then; time spent
// waiting for it does not count here.
double cpuMicroseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double readFileMicroseconds(int runs)
{
    return medianMicroseconds(runs, [] {
        QFile file(station().dataFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray all = file.readAll();
        benchmark::DoNotOptimize(all.constData());
    });
}

// The peak resident memory of a process that loads the table and ends: this program run again
// with --load-once, so that nothing of this run counts.
double loadPeakMiB()
{
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        execl(self.constData(), self.constData(), "--load-once", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

guestregister::StationState onlineState()
{
    guestregister::StationState state = offlineState();
    state.OfflineMode = false;
    state.flicstoload = {u"0---"_s + BranchFile + u"---Filiale"_s};
    return state;
}

// The peak resident memory of a station process that starts online on its local copy and then
// takes the server's file as a reload does: the new table is built while the old one answers,
// then takes its place. This program again with --reload-once, the server in a process of its
// own.
double reloadPeakMiB(bool beside)
{
    station();
    const BenchServer server(station().dataFile);
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    double peak = -1;
    if (!server.address.isEmpty()) {
        qputenv("TARVELO_SERVER", server.address);
        const pid_t child = fork();
        if (child == 0) {
            execl(self.constData(), self.constData(), "--reload-once",
                  beside ? "beside" : "in-place", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0)
            peak = double(usage.ru_maxrss) / 1024.0;
        qunsetenv("TARVELO_SERVER");
    }
    return peak;
}

// The station's reload: the files fetched while the old table answers, then the new table built
// in its place. With `beside`, the new table is built next to the old one, as a reload did
// before: the baseline.
int reloadOnce(bool beside)
{
    guestregister::GuestRegister reg(onlineState());
    if (!reg.hasLocalCopies() || reg.LoadGuestTable0FromCopies().guests != GuestCount)
        return 1;
    if (beside) {
        guestregister::GuestRegister::FreshTable fresh = reg.loadTable0Aside();
        if (!fresh.load.complete || fresh.load.guests != GuestCount)
            return 2;
        reg.adoptTable0(std::move(fresh));
    } else {
        guestregister::GuestRegister::FetchedFiles fetched = reg.fetchTable0Aside();
        if (!fetched.load.complete || !reg.takeFetchedTable0(std::move(fetched)).complete)
            return 2;
    }
    guestregister::waitForReleases();
    QFile::remove(platform::dataPath(u"clientdata.ini"_s));
    return reg.spielerdata(0).size() == GuestCount ? 0 : 3;
}

void BM_StartupLoad(benchmark::State &state)
{
    Station &s = station();
    int guests = 0;
    for (auto _ : state) {
        guestregister::GuestRegister reg(offlineState());
        const guestregister::LoadResult r = reg.LoadGuestTable0(BranchFile);
        guests = r.guests;
        benchmark::DoNotOptimize(reg.spielerdata(0).constData());
        state.PauseTiming(); // the table's release is no part of the load
        reg = guestregister::GuestRegister();
        state.ResumeTiming();
    }
    if (guests != GuestCount)
        state.SkipWithError("not every guest was loaded");
    // The load again, timed by hand, in turns with reading the file, so that both meet the
    // same machine; the medians are compared.
    std::vector<double> loads;
    std::vector<double> reads;
    std::vector<double> loadCpus;
    std::vector<double> readCpus;
    for (int round = 0; round < 7; ++round) {
        double cpu = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        reads.push_back(readFileMicroseconds(1));
        readCpus.push_back(cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        guestregister::GuestRegister reg(offlineState());
        QElapsedTimer timer;
        timer.start();
        cpu = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        reg.LoadGuestTable0(BranchFile);
        loadCpus.push_back(cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        loads.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    const double loadUs = median(loads);
    const double readUs = median(reads);
    state.counters["load_cpu_ms"] = median(loadCpus) / 1000.0;
    state.counters["read_file_cpu_ms"] = median(readCpus) / 1000.0;
    state.counters["load_to_read_cpu_ratio"] = median(loadCpus) / median(readCpus);
    state.counters["file_MB"] = double(s.bytes) / 1e6;
    state.counters["read_file_ms"] = readUs / 1000.0;
    state.counters["load_ms"] = loadUs / 1000.0;
    state.counters["load_to_read_ratio"] = loadUs / readUs;
    state.counters["peak_rss_MiB"] = loadPeakMiB();
}

// An online reload's peak beside the start-up load's.
void BM_OnlineReload(benchmark::State &state)
{
    double peak = -1;
    for (auto _ : state)
        peak = reloadPeakMiB(false);
    if (peak < 0)
        state.SkipWithError("the reload did not take every guest");
    state.counters["guests"] = GuestCount;
    state.counters["reload_peak_rss_MiB"] = peak;
    state.counters["load_peak_rss_MiB"] = loadPeakMiB();
    const double beside = reloadPeakMiB(true);
    state.counters["table_beside_table_peak_rss_MiB"] = beside;
    state.counters["reload_to_beside_ratio"] = peak / beside;
}

// The baseline on its own: the data file read into memory.
void BM_ReadDataFile(benchmark::State &state)
{
    station();
    for (auto _ : state) {
        QFile file(station().dataFile);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("data file missing");
        const QByteArray all = file.readAll();
        benchmark::DoNotOptimize(all.constData());
    }
}

struct SearchKind {
    const char *name;
    QString typed;
    QString other; // another search of the same kind, as staff type next
};

const std::vector<SearchKind> &searchKinds()
{
    static const std::vector<SearchKind> kinds = {
        {"one_word", u"Weißgerber"_s, u"Dvořák"_s},
        {"two_words", u"yılmaz köln"_s, u"kaya essen"_s},
        {"birth_date", u"26.09.1985"_s, u"01.01.1940"_s},
        {"no_hit", u"Zyxwvut"_s, u"Qwertzu"_s},
    };
    return kinds;
}

// The first search after a load, timed alone, beside a later search of the same text.
void BM_FirstSearch(benchmark::State &state, const SearchKind &kind)
{
    station();
    const QString coded =
        guestregister::trimTrailingBlanks(guestregister::encodeSearchText(kind.typed));
    qsizetype hits = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto reg = std::make_unique<guestregister::GuestRegister>(offlineState());
        reg->LoadGuestTable0(BranchFile);
        guestregister::GuestSearch search(reg.get());
        state.ResumeTiming();
        hits = search.SearchGuests(0, coded).size();
        state.PauseTiming();
        reg.reset();
        state.ResumeTiming();
    }
    // By hand, in rounds, in processor time: a fresh load, its first search, the next one,
    // then the same search over and over; the medians are compared. The next search is what
    // a station sees: the machine has done other work in between. Searches repeated back to
    // back run faster still, as the processor's caches learn the table (the same bytes are
    // scanned by the same code, without a page fault), and are reported beside. A later
    // search of another text of the same kind, between the two, compares with what staff meet:
    // the lines it compares are new to the caches as the first search's were.
    const QString other =
        guestregister::trimTrailingBlanks(guestregister::encodeSearchText(kind.other));
    std::vector<double> laters;
    qsizetype otherHits = -1;
    qsizetype lastHits = -1;
    std::vector<double> firsts;
    std::vector<double> nexts;
    std::vector<double> repeated;
    for (int round = 0; round < 5; ++round) {
        auto reg = std::make_unique<guestregister::GuestRegister>(offlineState());
        reg->LoadGuestTable0(BranchFile);
        guestregister::GuestSearch search(reg.get());
        const auto once = [&](const QString &text) {
            const double start = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
            lastHits = search.SearchGuests(0, text).size();
            return cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - start;
        };
        firsts.push_back(once(coded));
        laters.push_back(once(other));
        otherHits = lastHits;
        nexts.push_back(once(coded));
        for (int i = 0; i < 4; ++i)
            once(coded);
        repeated.push_back(once(coded));
    }
    const double first = median(firsts);
    const double next = median(nexts);
    const double warm = median(repeated);
    state.counters["hits"] = double(hits);
    state.counters["first_us"] = first;
    state.counters["next_us"] = next;
    state.counters["first_to_next_ratio"] = first / next;
    state.counters["repeated_us"] = warm;
    state.counters["first_to_repeated_ratio"] = first / warm;
    state.counters["other_hits"] = double(otherHits);
    state.counters["later_other_us"] = median(laters);
    state.counters["first_to_later_other_ratio"] = first / median(laters);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // For a profiler: --write-station fills $TARVELO_ROOT with the data file, --load-once
    // loads it once (the peak memory measurement runs it too).
    if (argc > 1 && std::strcmp(argv[1], "--write-station") == 0) {
        Station s;
        s.root.setAutoRemove(false);
        std::printf("TARVELO_ROOT=%s\n", qPrintable(s.root.path()));
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[1], "--serve") == 0)
        return serveBranchFile(BranchFile, argv[2], std::atoi(argv[3]));
    if (argc > 2 && std::strcmp(argv[1], "--reload-once") == 0)
        return reloadOnce(std::strcmp(argv[2], "beside") == 0);
    if (argc > 1 && std::strcmp(argv[1], "--load-once") == 0) {
        guestregister::GuestRegister reg(offlineState());
        return reg.LoadGuestTable0(BranchFile).guests == GuestCount ? 0 : 1;
    }
    benchmark::RegisterBenchmark("BM_StartupLoad", BM_StartupLoad)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_ReadDataFile", BM_ReadDataFile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OnlineReload", BM_OnlineReload)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    for (const SearchKind &kind : searchKinds())
        benchmark::RegisterBenchmark((std::string("BM_FirstSearch/") + kind.name).c_str(),
                                     BM_FirstSearch, kind)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(3);
    return runRegisteredBenchmarks(argc, argv);
}
