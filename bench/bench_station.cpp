// The station's window while a register of TARVELO_BENCH_GUESTS guests comes in: the longest
// stall of the window's event loop (a ping every 100 ms, as staff would notice) during an online
// start on the local copy, and during the reload that replaces the copy's table with the server's
// file, and the station's peak memory. The central server is a loopback server in a process of
// its own; it sends the file once the station has been up for a while. The baseline is the
// ping's own interval.
#include "app/ProgramEnd.h"
#include "app/cMain.h"
#include "app/start.h"
#include "bench/BenchGuests.h"
#include "bench/BenchMain.h"
#include "bench/BenchServer.h"
#include "platform/AdapterSource.h"
#include "platform/ProgramStarter.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr int PingMs = 100;
const QString StationId = u"TV3-1001"_s;

class OneAdapter : public platform::AdapterSource {
public:
    QStringList adapterAddresses() override { return {u"02-00-00-00-00-01"_s}; }
};

class NoPrograms : public platform::ProgramStarter {
public:
    bool start(const QString &, const QStringList &) override { return true; }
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

bool busy()
{
    return QGuiApplication::overrideCursor() &&
           QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

void BM_StationStartAndSwap(benchmark::State &state)
{
    const int guests = benchGuestCount();
    QTemporaryDir root;
    qputenv("TARVELO_ROOT", root.path().toLocal8Bit());
    const QString data = root.path() + u"/ProgramData/Vantro/tarvelo"_s;
    QDir().mkpath(data + u"/data"_s);
    {
        QSaveFile cl(data + u"/cl.ini"_s);
        cl.open(QIODevice::WriteOnly);
        cl.write("[start]\r\nFL=10001\r\nlog=1\r\nID=" + StationId.toLatin1() +
                 "\r\n[station]\r\nverz=bench\r\n[flicstoload]\r\n0=x---10001---y\r\n");
        QSaveFile copy(data + u"/data/10001.ini"_s);
        copy.open(QIODevice::WriteOnly);
        for (int i = 0; i < guests; ++i)
            copy.write(benchStoredLine(i, StationId) + "\r\n");
        if (!cl.commit() || !copy.commit()) {
            state.SkipWithError("station folder not written");
            return;
        }
    }
    // The server's file: the same guests, in a file of its own.
    const QString served = root.path() + u"/served.ini"_s;
    QFile::copy(data + u"/data/10001.ini"_s, served);

    const BenchServer server(served);
    if (server.address.isEmpty()) {
        state.SkipWithError("no server");
        return;
    }
    qputenv("TARVELO_SERVER", server.address);

    OneAdapter adapters;
    platform::setAdapterSource(&adapters);
    NoPrograms programs;
    platform::setProgramStarter(&programs);
    app::setProgramEndHandler([](int) {});

    double startStallMs = 0;
    double swapStallMs = 0;
    double startMs = 0;
    double swapMs = 0;
    for (auto _ : state) {
        // The ping: how late each one comes is how long the window did not answer.
        QElapsedTimer clock;
        clock.start();
        qint64 lastPing = 0;
        // Starting until the window has answered a second on its own; then the reload, which
        // fetches beside the work and swaps the table, until a second after the new table is in.
        enum Phase { Starting, Reloading, Done } phase = Starting;
        qint64 since = -1;
        quint64 generation = 0;
        QTimer ping;
        ping.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ping, &QTimer::timeout, &ping, [&] {
            const qint64 now = clock.elapsed();
            const double stall = double(now - lastPing - PingMs);
            lastPing = now;
            if (phase == Starting)
                startStallMs = std::max(startStallMs, stall);
            else if (phase == Reloading)
                swapStallMs = std::max(swapStallMs, stall);
        });
        // Watches the phases; the table is read only while no held wait works on it.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            const qint64 now = clock.elapsed();
            cMain *main = cMain::instance();
            if (busy() || !main || !main->isVisible()) {
                if (phase == Starting)
                    since = -1;
                return;
            }
            if (phase == Starting) {
                if (since < 0)
                    since = now;
                if (now - since >= 1000) {
                    phase = Reloading;
                    startMs = double(since);
                    generation = main->guestRegister().tableGeneration(0);
                    since = -1;
                }
            } else if (phase == Reloading) {
                if (since < 0 && main->guestRegister().tableGeneration(0) != generation)
                    since = now;
                if (since >= 0 && now - since >= 1000) {
                    phase = Done;
                    swapMs = double(since) - startMs;
                }
            }
        });
        watch.start(5);
        ping.start(PingMs);
        auto *window = new start;
        QTimer::singleShot(0, window, [window] { window->Form_Load(); });
        QElapsedTimer limit;
        limit.start();
        while (phase != Done && limit.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (phase != Done)
            state.SkipWithError("the reload did not replace the table");
        ping.stop();
        delete cMain::instance();
        delete window;
    }
    platform::setAdapterSource(nullptr);
    state.counters["guests"] = guests;
    state.counters["start_ms"] = startMs;
    state.counters["start_longest_stall_ms"] = startStallMs;
    state.counters["reload_ms"] = swapMs;
    state.counters["reload_and_swap_longest_stall_ms"] = swapStallMs;
    state.counters["ping_ms"] = PingMs;
    // The whole station's peak, the reload included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["station_peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    // The file comes once the station is up on its copy, so that its swap stands alone.
    if (argc > 3 && std::strcmp(argv[1], "--serve") == 0)
        return serveBranchFile(u"10001"_s, argv[2], std::atoi(argv[3]), std::chrono::seconds(4),
                               serverPages());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No serial port of this PC is written.
    for (int n = 1; n <= 9; ++n)
        qputenv(("TARVELO_COM" + QByteArray::number(n)).constData(),
                "/nonexistent/tarvelo-bench-com");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::RegisterBenchmark("BM_StationStartAndSwap", BM_StationStartAndSwap)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return runRegisteredBenchmarks(argc, argv);
}
