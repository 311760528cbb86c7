// The hit list of a search as the window fills it: the first painted screen, the whole fill,
// and the longest stretch the window's events waited meanwhile. The rows take shares of the
// register (TARVELO_BENCH_GUESTS): at 1,000,000 guests 33,000 ("müller"), 143,000
// ("hauptstraße"), 409,000 ("ha") and every guest, beside the eighth of the guests that share a
// surname and its halves. A fill that grows no more than linearly with the hits keeps the cost
// per hit level from row to row; the first screen does not grow with the hits at all. The clear
// of the full list, as the next search does it, holds the window's thread for clear_ms.
#include "app/HitListFill.h"
#include "bench/BenchGuests.h"
#include "bench/BenchMain.h"
#include "bench/BenchMemory.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>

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

// Notes when the list's lines are first painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QListWidget *list) : m_list(list)
    {
        list->viewport()->installEventFilter(this);
    }
    void start()
    {
        m_painted = false;
        m_timer.start();
    }
    bool painted() const { return m_painted; }
    bool shown() const { return m_shown; }
    double ms() const { return m_ms; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            m_shown = true;
            if (!m_painted && m_timer.isValid() && m_list->count() > 0) {
                m_painted = true;
                m_ms = double(m_timer.nsecsElapsed()) / 1e6;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget *m_list;
    QElapsedTimer m_timer;
    bool m_painted = false;
    bool m_shown = false;
    double m_ms = 0;
};

void BM_HitListFill(benchmark::State &state)
{
    const int count = int(state.range(0));
    const guestregister::SearchResult result = hits(count);
    const int lines = int(result.Ergebnisse().size());
    double firstMs = 0;
    double fillMs = 0;
    double longestWaitMs = 0;
    double listBytes = 0;
    double clearMs = 0;
    for (auto _ : state) {
        const double residentBefore = residentMiB() * 1024.0 * 1024.0;
        QListWidget list;
        list.resize(600, 400);
        FirstPaint paint(&list);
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
        // The list on screen before the search, as the window has it.
        while (!paint.shown())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        paint.start();
        QElapsedTimer timer;
        timer.start();
        app::fillHitList(&list, result);
        const double returnedMs = double(timer.nsecsElapsed()) / 1e6;
        beat.start();
        heartbeat.start();
        while (list.count() < lines || !paint.painted())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        fillMs = double(timer.nsecsElapsed()) / 1e6;
        firstMs = paint.ms();
        heartbeat.stop();
        // What the full list holds beyond the hits themselves.
        listBytes = residentMiB() * 1024.0 * 1024.0 - residentBefore;
        longestWaitMs = std::max(longest, returnedMs);
        // The next search empties the full list on the window's thread.
        timer.restart();
        list.clear();
        clearMs = double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["hits"] = count;
    state.counters["first_screen_painted_ms"] = firstMs;
    state.counters["fill_ms"] = fillMs;
    state.counters["fill_us_per_hit"] = fillMs * 1000.0 / count;
    state.counters["longest_wait_ms"] = longestWaitMs;
    state.counters["list_bytes_per_hit"] = listBytes / count;
    state.counters["clear_ms"] = clearMs;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const long guests = benchGuestCount();
    std::set<long> counts;
    for (const long count : {15625L, 31250L, 62500L, 125000L}) {
        if (count <= guests)
            counts.insert(count);
    }
    for (const long perMille : {33L, 143L, 409L, 1000L})
        counts.insert(std::max(1L, guests * perMille / 1000));
    auto *bench = benchmark::RegisterBenchmark("BM_HitListFill", BM_HitListFill);
    for (const long count : counts)
        bench->Arg(count);
    bench->Iterations(1)->Unit(benchmark::kMillisecond);
    return runRegisteredBenchmarks(argc, argv);
}
