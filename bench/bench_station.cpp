// The station while a register of TARVELO_BENCH_GUESTS guests comes in, with its real threads.
//
// BM_StationStartAndSwap: the longest stall of the window's event loop (a ping every 10 ms, so
// that a stall shows within that of its length) during an online start on the local copy, and
// during the reload that replaces the copy's table with the server's file, with the stalls over
// 100 ms, which staff notice; on an idle PC and on a busy one, where other processes spin on
// every core and write to the disk meanwhile. The baseline is the ping's own interval. With
// first_start the station starts in a folder that holds only its settings and its copy of the
// guests, as after its installation, and makes its own files (the log's reserve first of all)
// while the PC is busy.
//
// BM_StationMemory: what the station holds resident after its start, after each of three
// reloads (the second and third while every guest is listed), after a dozen searches and after
// listing every guest following each reload, and at the end with the list cleared, each with its
// peak; in a process of its own, so that nothing else of this program counts.
//
// The central server is a loopback server in a process of its own; it sends the file once the
// station has been up for a while.
#include "app/Main.h"
#include "app/ProgramEnd.h"
#include "app/cMain.h"
#include "app/start.h"
#include "bench/BenchGuests.h"
#include "bench/BenchMain.h"
#include "bench/BenchMemory.h"
#include "bench/BenchServer.h"
#include "platform/AdapterSource.h"
#include "platform/ProgramStarter.h"
#include "register/ReleaseAside.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int PingMs = 10;
// A stall staff notice as a window that hangs.
constexpr int NoticedStallMs = 100;
constexpr int Reloads = 3;
const QString StationId = u"TV3-1001"_s;

class OneAdapter : public platform::AdapterSource {
public:
    QStringList adapterAddresses() override { return {u"02-00-00-00-00-01"_s}; }
};

class NoPrograms : public platform::ProgramStarter {
public:
    bool start(const QString &, const QStringList &) override { return true; }
};

// The station's outside world while it lives: one network adapter, no program started, no end
// of this process.
class StationHooks {
public:
    StationHooks()
    {
        platform::setAdapterSource(&m_adapters);
        platform::setProgramStarter(&m_programs);
        app::setProgramEndHandler([](int) {});
    }
    ~StationHooks()
    {
        platform::setAdapterSource(nullptr);
        platform::setProgramStarter(nullptr);
    }
    StationHooks(const StationHooks &) = delete;
    StationHooks &operator=(const StationHooks &) = delete;

private:
    OneAdapter m_adapters;
    NoPrograms m_programs;
};

// The server's pages beside the branch's file: the settings, no update.
const std::vector<BenchPage> &serverPages()
{
    static const std::vector<BenchPage> pages = {
        {"/tarvelo/update/filial_n.ini", QString::fromUtf16(start::Bvers).toStdString()},
        {"/tarvelo/DATA/bench/x10001.ini", "[settings],abj=0,[clients],"},
    };
    return pages;
}

// The station's folder with its local copy of the branch's guests and the server with the same
// guests in a file of its own, made once for the run; TARVELO_ROOT and TARVELO_SERVER name them.
struct StationFolder {
    QTemporaryDir root;
    std::unique_ptr<BenchServer> server;
    QString error;

    StationFolder()
    {
        qputenv("TARVELO_ROOT", root.path().toLocal8Bit());
        const QString data = root.path() + u"/ProgramData/Vantro/tarvelo"_s;
        QDir().mkpath(data + u"/data"_s);
        QSaveFile cl(data + u"/cl.ini"_s);
        cl.open(QIODevice::WriteOnly);
        cl.write("[start]\r\nFL=10001\r\nlog=1\r\nID=" + StationId.toLatin1() +
                 "\r\n[station]\r\nverz=bench\r\n[flicstoload]\r\n0=x---10001---y\r\n");
        QSaveFile copy(data + u"/data/10001.ini"_s);
        copy.open(QIODevice::WriteOnly);
        for (int i = 0, guests = benchGuestCount(); i < guests; ++i)
            copy.write(benchStoredLine(i, StationId) + "\r\n");
        if (!cl.commit() || !copy.commit()) {
            error = u"station folder not written"_s;
            return;
        }
        const QString served = root.path() + u"/served.ini"_s;
        QFile::copy(data + u"/data/10001.ini"_s, served);
        server = std::make_unique<BenchServer>(served);
        if (server->address.isEmpty())
            error = u"no server"_s;
        qputenv("TARVELO_SERVER", server->address);
    }
};

StationFolder &stationFolder()
{
    static StationFolder folder;
    return folder;
}

// A station's folder as the installer leaves it before the first start: the station's settings
// and its copy of the branch's guests, none of the files the station makes for itself (the log's
// reserve and outbox, its lists). TARVELO_ROOT names it while the object lives; then the shared
// folder again.
struct FirstStartFolder {
    QTemporaryDir root;
    bool ok = false;

    explicit FirstStartFolder(const StationFolder &shared)
        : root(shared.root.path() + u"/first-start-XXXXXX"_s)
    {
        const QString from = shared.root.path() + u"/ProgramData/Vantro/tarvelo"_s;
        const QString data = root.path() + u"/ProgramData/Vantro/tarvelo"_s;
        ok = root.isValid() && QDir().mkpath(data + u"/data"_s) &&
             QFile::copy(from + u"/cl.ini"_s, data + u"/cl.ini"_s) &&
             QFile::copy(from + u"/data/10001.ini"_s, data + u"/data/10001.ini"_s);
        qputenv("TARVELO_ROOT", root.path().toLocal8Bit());
    }
    ~FirstStartFolder() { qputenv("TARVELO_ROOT", m_shared); }
    FirstStartFolder(const FirstStartFolder &) = delete;
    FirstStartFolder &operator=(const FirstStartFolder &) = delete;

private:
    QByteArray m_shared = qgetenv("TARVELO_ROOT");
};

// This program again with `arguments`; -1 where it did not start.
pid_t startSelf(const std::vector<QByteArray> &arguments)
{
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    std::vector<char *> argv{const_cast<char *>(self.constData())};
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(self.constData(), argv.data());
        _exit(127);
    }
    return child;
}

// Other work beside the station for as long as it lives: a process spinning on every core and
// two that write to the disk and sync, over and over (a small file synced then waits tens of
// milliseconds, now and then more than a hundred).
class BusyMachine {
public:
    explicit BusyMachine(const QString &folder)
    {
        for (unsigned core = 0; core < std::max(1U, std::thread::hardware_concurrency()); ++core)
            m_children.push_back(startSelf({"--spin"}));
        for (const char *file : {"/busy-disk-1", "/busy-disk-2"})
            m_children.push_back(startSelf({"--write-disk", QFile::encodeName(folder) + file}));
    }
    ~BusyMachine()
    {
        for (const pid_t child : m_children) {
            if (child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    }
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

private:
    std::vector<pid_t> m_children;
};

[[noreturn]] void spin()
{
    for (unsigned long turn = 0;; ++turn)
        benchmark::DoNotOptimize(turn);
}

// 64 MiB written to `path` and synced, again and again; the exit code where it cannot.
int writeDisk(const char *path)
{
    const std::vector<char> block(1 << 20, 'x');
    for (;;) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return 1;
        for (int n = 0; n < 64; ++n) {
            if (write(fd, block.data(), block.size()) < 0)
                return 1;
        }
        fsync(fd);
        close(fd);
    }
}

bool busyCursor()
{
    return QGuiApplication::overrideCursor() &&
           QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// A ping every PingMs in the window's event loop: how late each one comes is how long the
// window did not answer.
class StallProbe {
public:
    struct Stalls {
        double longestMs = 0;
        int noticed = 0; // over NoticedStallMs
    };

    StallProbe()
    {
        m_clock.start();
        m_ping.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ping, &QTimer::timeout, &m_ping, [this] {
            const qint64 now = m_clock.elapsed();
            const double stall = double(now - m_last - PingMs);
            m_last = now;
            m_stalls.longestMs = std::max(m_stalls.longestMs, stall);
            if (stall > NoticedStallMs)
                ++m_stalls.noticed;
        });
        m_ping.start(PingMs);
    }

    // The stalls since the last take.
    Stalls take() { return std::exchange(m_stalls, {}); }

private:
    QElapsedTimer m_clock;
    QTimer m_ping;
    qint64 m_last = 0;
    Stalls m_stalls;
};

// Watches the station from its start on: since when its window has been up and free (no held
// wait, no busy cursor), and table 0's generation as last seen while it was.
class StationWatch {
public:
    StationWatch()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { look(); });
        m_timer.start(5);
    }

    qint64 now() const { return m_clock.elapsed(); }
    // Since when the window has been free without a break; -1 while it is not.
    qint64 freeSince() const { return m_freeSince; }
    bool freeFor(qint64 ms) const { return m_freeSince >= 0 && now() - m_freeSince >= ms; }
    // The generation of table 0 first seen free, and now; 0 before the window was free.
    quint64 firstGeneration() const { return m_firstGeneration; }
    quint64 generation() const { return m_generation; }

private:
    void look()
    {
        cMain *main = cMain::instance();
        if (busyCursor() || !main || !main->isVisible()) {
            m_freeSince = -1;
            return;
        }
        if (m_freeSince < 0)
            m_freeSince = now();
        m_generation = main->guestRegister().tableGeneration(0);
        if (m_firstGeneration == 0)
            m_firstGeneration = m_generation;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_freeSince = -1;
    quint64 m_firstGeneration = 0;
    quint64 m_generation = 0;
};

// Runs the window's events until `done`; false when `limitMs` passed first.
bool processUntil(const std::function<bool()> &done, qint64 limitMs = 600000)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        // Sleeps until the next event, as the station's own loop does (the watch's timer comes
        // every few milliseconds): a loop that spun would take a core from the station.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The start window of a station, loaded as the program does it, and gone with the object.
struct RunningStation {
    StationHooks hooks;
    start *window = new start;

    RunningStation()
    {
        QTimer::singleShot(0, window, [w = window] { w->Form_Load(); });
    }
    ~RunningStation()
    {
        delete cMain::instance();
        delete window;
    }
    RunningStation(const RunningStation &) = delete;
    RunningStation &operator=(const RunningStation &) = delete;
};

void BM_StationStartAndSwap(benchmark::State &state)
{
    StationFolder &folder = stationFolder();
    if (!folder.error.isEmpty()) {
        state.SkipWithError(qPrintable(folder.error));
        return;
    }
    const bool busyPc = state.range(0) != 0;
    // A first start: a folder of its own every time, in which the station makes its files.
    const bool firstStart = state.range(1) != 0;
    StallProbe::Stalls startStalls;
    StallProbe::Stalls swapStalls;
    double startMs = 0;
    double swapMs = 0;
    for (auto _ : state) {
        std::unique_ptr<FirstStartFolder> fresh;
        if (firstStart) {
            state.PauseTiming();
            fresh = std::make_unique<FirstStartFolder>(folder);
            state.ResumeTiming();
            if (!fresh->ok) {
                state.SkipWithError("first start folder not written");
                return;
            }
        }
        std::unique_ptr<BusyMachine> busy;
        if (busyPc)
            busy = std::make_unique<BusyMachine>(folder.root.path());
        // Starting until the window has answered a second on its own; then the reload, which
        // fetches beside the work and swaps the table, until a second after the new table is in.
        enum Phase { Starting, Reloading, Done } phase = Starting;
        const StationWatch watch;
        StallProbe probe;
        quint64 generation = 0;
        const RunningStation station;
        const bool done = processUntil([&] {
            if (phase == Starting && watch.freeFor(1000)) {
                phase = Reloading;
                startStalls = probe.take();
                startMs = double(watch.freeSince());
                generation = watch.firstGeneration();
            }
            if (phase == Reloading && watch.generation() != generation && watch.freeFor(1000)) {
                phase = Done;
                swapStalls = probe.take();
                swapMs = double(watch.freeSince()) - startMs;
            }
            return phase == Done;
        });
        if (!done)
            state.SkipWithError("the reload did not replace the table");
    }
    state.counters["guests"] = benchGuestCount();
    state.counters["start_ms"] = startMs;
    state.counters["start_longest_stall_ms"] = startStalls.longestMs;
    state.counters["start_stalls_over_100ms"] = startStalls.noticed;
    state.counters["reload_ms"] = swapMs;
    state.counters["reload_and_swap_longest_stall_ms"] = swapStalls.longestMs;
    state.counters["reload_stalls_over_100ms"] = swapStalls.noticed;
    state.counters["ping_ms"] = PingMs;
}

// What staff search for between two reloads: names, towns, birth dates, two words.
const QStringList &searchTexts()
{
    static const QStringList texts = {
        u"Müller"_s,
        u"Şahin"_s,
        u"Öztürk"_s,
        u"Schmidt"_s,
        u"Yılmaz"_s,
        u"Weißgerber"_s,
        u"Kaya"_s,
        u"Dvořák"_s,
        u"Ayşe"_s,
        u"Hans-Jürgen"_s,
        u"Gökçe"_s,
        u"Anna"_s,
        u"İbrahim"_s,
        u"Łukasz"_s,
        u"Zoë"_s,
        u"Köln"_s,
        u"Dortmund"_s,
        u"Frankfurt"_s,
        u"Essen"_s,
        u"München"_s,
        u"yılmaz köln"_s,
        u"kaya essen"_s,
        u"müller anna"_s,
        u"26.09.1985"_s,
        u"01.01.1940"_s,
        u"15.06.1970"_s,
        u"Roulette"_s,
        u"Black Jack"_s,
        u"şahin gökçe"_s,
        u"dvořák zoë"_s,
        u"schmidt ayşe"_s,
        u"öztürk łukasz"_s,
        u"Zyxwvut"_s,
        u"weißgerber essen"_s,
        u"k%1"_s.arg(benchGuestCount() / 2),
    };
    return texts;
}

// Types `text` into the search field, searches, and waits until the hit list holds every hit;
// the list's lines.
int searchAndList(cMain *main, const QString &text)
{
    auto *field = main->findChild<QLineEdit *>(u"suchfeld"_s);
    auto *list = main->findChild<QListWidget *>(u"Ergebnisse"_s);
    field->setText(text);
    main->suchen_Click();
    // The list fills a piece at a time while the window is free: until it stops growing.
    int count = -1;
    QElapsedTimer still;
    still.start();
    processUntil([&] {
        if (list->count() != count) {
            count = list->count();
            still.restart();
        }
        return still.elapsed() >= 300;
    });
    return count;
}

// The station in a process of its own: started, then through `Reloads` reloads, each followed by
// a share of searchTexts() and a listing of every guest that stays on screen into the next
// reload. What it holds resident after each step, once what the step let go of is released, and
// at most during the step go to `reportFd` as "counter value" lines, with the window's longest
// stall after the start. The exit code says whether it got through.
int stationMemoryRun(int reportFd)
{
    const auto report = [reportFd](const std::string &name, double value) {
        dprintf(reportFd, "%s %.1f\n", name.c_str(), value);
    };
    const auto stepDone = [&](const std::string &step) {
        guestregister::waitForReleases();
        QElapsedTimer pause;
        pause.start();
        processUntil([&] { return pause.elapsed() >= 500; });
        report(step + "_rss_MiB", residentMiB());
        report(step + "_peak_rss_MiB", peakResidentMiB());
        resetPeakResident();
    };
    StallProbe probe;
    const StationWatch watch;
    const RunningStation station;
    if (!processUntil([&] { return watch.freeFor(1000); }))
        return 1;
    stepDone("start");
    probe.take();
    cMain *main = cMain::instance();
    // The reloads after the first come when the bench asks for them.
    auto *stamps = main->findChild<QTimer *>(u"TimerStamps"_s);
    if (!stamps)
        return 2;
    stamps->stop();
    stamps->setSingleShot(true);
    quint64 generation = watch.firstGeneration();
    const QStringList &texts = searchTexts();
    qsizetype nextText = 0;
    for (int reload = 1; reload <= Reloads; ++reload) {
        const std::string number = std::to_string(reload);
        // From the second on, the reload comes while every guest is listed, as staff leave a
        // list on screen.
        if (reload > 1)
            stamps->start(0);
        if (!processUntil([&] { return watch.generation() != generation && watch.freeFor(1000); }))
            return 3;
        generation = watch.generation();
        stepDone("reload" + number);
        const qsizetype until = texts.size() * reload / Reloads;
        for (; nextText < until; ++nextText)
            searchAndList(main, texts.at(nextText));
        main->clearfields();
        stepDone("searches" + number);
        if (searchAndList(main, u"Hauptstraße"_s) < benchGuestCount())
            return 4;
        stepDone("list_all" + number);
    }
    main->clearfields();
    stepDone("cleared");
    report("window_longest_stall_ms", probe.take().longestMs);
    return 0;
}

void BM_StationMemory(benchmark::State &state)
{
    StationFolder &folder = stationFolder();
    if (!folder.error.isEmpty()) {
        state.SkipWithError(qPrintable(folder.error));
        return;
    }
    std::map<std::string, double> counters;
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = startSelf({"--station-memory", QByteArray::number(pipeFds[1])});
        close(pipeFds[1]);
        QByteArray lines;
        char piece[256];
        for (ssize_t got; (got = read(pipeFds[0], piece, sizeof piece)) > 0;)
            lines.append(piece, got);
        close(pipeFds[0]);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            const std::string why = "the station did not get through its reloads (exit " +
                                    std::to_string(WEXITSTATUS(status)) + ")";
            state.SkipWithError(why.c_str());
            return;
        }
        for (const QByteArray &line : lines.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                counters[parts[0].toStdString()] = parts[1].toDouble();
        }
    }
    state.counters["guests"] = benchGuestCount();
    double peak = 0;
    for (const auto &[name, value] : counters) {
        state.counters[name] = value;
        if (name.ends_with("rss_MiB"))
            peak = std::max(peak, value);
    }
    state.counters["station_peak_rss_MiB"] = peak;
}

} // namespace

int main(int argc, char **argv)
{
    // The file comes once the station is up on its copy, so that its swap stands alone.
    if (argc > 3 && std::strcmp(argv[1], "--serve") == 0)
        return serveBranchFile(u"10001"_s, argv[2], std::atoi(argv[3]), std::chrono::seconds(4),
                               serverPages());
    if (argc > 1 && std::strcmp(argv[1], "--spin") == 0)
        spin();
    if (argc > 2 && std::strcmp(argv[1], "--write-disk") == 0)
        return writeDisk(argv[2]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No serial port of this PC is written.
    for (int n = 1; n <= 9; ++n)
        qputenv(("TARVELO_COM" + QByteArray::number(n)).constData(),
                "/nonexistent/tarvelo-bench-com");
    app::prepareStationProcess(); // the allocator set up as the station's own start does
    QApplication application(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--station-memory") == 0)
        return stationMemoryRun(std::atoi(argv[2]));
    benchmark::RegisterBenchmark("BM_StationStartAndSwap", BM_StationStartAndSwap)
        ->ArgNames({"busy_pc", "first_start"})
        ->Args({0, 0})
        ->Args({1, 0})
        ->Args({1, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_StationMemory", BM_StationMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return runRegisteredBenchmarks(argc, argv);
}
