// fingercalibrate [FINGERS] [FIRST_SEED] [CACHE_FILE]
// The score distributions the matcher's thresholds come from. Made-up fingers go through
// libfprint's virtual image reader; the first half is enrolled with one impression each, and two
// more impressions of every finger (turned by up to 45 degrees either way) are compared with
// every enrolled one. Prints how the same finger scores, how high a stranger gets, and for each
// security level the margin between them. The accuracy test uses other fingers and impressions.
// A cache file holds the templates of the fingers from FIRST_SEED; for each same-finger score
// it prints how many minutiae the two impressions share on the finger itself.
#include "fingerprint/FingerTemplate.h"
#include "fingerprint/UFLibrary.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/VirtualScanner.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <random>
#include <vector>

namespace {

using testsupport::SyntheticFinger;

std::map<UF_STATUS, int> g_statuses; // how the captures ended

QByteArray capture(testsupport::VirtualScanner &scanner, qint32 handle, const QImage &image)
{
    UF_STATUS status = UF_ERR_GENERAL;
    if (scanner.put(image))
        status = UFS_CaptureSingleImage(handle);
    QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
    qint32 size = 0, quality = 0;
    if (status == UF_OK)
        status = UFS_Extract(handle, reinterpret_cast<uchar *>(templ.data()), &size, &quality);
    ++g_statuses[status];
    return status == UF_OK ? templ.left(size) : QByteArray();
}

// How the finger lay for its enrolment and its two probes.
std::vector<SyntheticFinger::Impression> placementsOf(quint32 seed)
{
    std::vector<SyntheticFinger::Impression> placements;
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    std::uniform_real_distribution<double> turn(-45, 45);
    for (quint32 i = 0; i < 3; ++i) {
        SyntheticFinger::Impression how = SyntheticFinger::randomImpression(seed * 10 + i);
        if (i > 0)
            how.angleDegrees = turn(rng);
        placements.push_back(how);
    }
    return placements;
}

std::vector<QImage> impressionsOf(quint32 seed)
{
    const SyntheticFinger finger(seed);
    std::vector<QImage> images;
    for (const SyntheticFinger::Impression &how : placementsOf(seed))
        images.push_back(finger.impression(how));
    return images;
}

// How many minutiae of the probe lie, on the finger itself, within 10 px of one of the
// enrolment's: what any alignment could pair at best.
int sharedMinutiae(const fingerprint::Decoded &enrolled, const SyntheticFinger::Impression &how0,
                   const fingerprint::Decoded &probe, const SyntheticFinger::Impression &how)
{
    std::vector<QPointF> onFinger;
    for (const fingerprint::Minutia &m : enrolled.minutiae)
        onFinger.push_back(SyntheticFinger::fingerPoint(how0, QPointF(m.x, m.y)));
    std::vector<char> taken(onFinger.size(), 0);
    int shared = 0;
    for (const fingerprint::Minutia &m : probe.minutiae) {
        const QPointF p = SyntheticFinger::fingerPoint(how, QPointF(m.x, m.y));
        int pick = -1;
        double best = 100;
        for (size_t k = 0; k < onFinger.size(); ++k) {
            const QPointF d = onFinger[k] - p;
            const double d2 = d.x() * d.x() + d.y() * d.y();
            if (!taken[k] && d2 <= best) {
                best = d2;
                pick = int(k);
            }
        }
        if (pick >= 0) {
            taken[size_t(pick)] = 1;
            ++shared;
        }
    }
    return shared;
}

fingerprint::Decoded decoded(const QByteArray &t)
{
    fingerprint::Decoded d;
    fingerprint::decodeTemplate(reinterpret_cast<const uchar *>(t.constData()), int(t.size()), &d);
    return d;
}

void capture(std::vector<std::vector<QByteArray>> &templates, int fingers, quint32 firstSeed)
{
    QTemporaryDir sockets;
    testsupport::VirtualScanner scanner(sockets.path());
    scanner.use();
    qint32 handle = 0;
    if (UFS_Init() != UF_OK || UFS_GetScannerHandle(0, &handle) != UF_OK) {
        std::fprintf(stderr, "no virtual reader\n");
        return;
    }
    // Fingers are made two at a time beside the captures.
    std::vector<std::future<std::vector<QImage>>> made;
    const int ahead = 2;
    for (int f = 0; f < std::min(fingers, ahead); ++f)
        made.push_back(std::async(std::launch::async, impressionsOf, firstSeed + quint32(f)));
    for (int f = 0; f < fingers; ++f) {
        const std::vector<QImage> images = made[size_t(f)].get();
        if (f + ahead < fingers)
            made.push_back(
                std::async(std::launch::async, impressionsOf, firstSeed + quint32(f + ahead)));
        for (const QImage &image : images)
            templates[size_t(f)].push_back(capture(scanner, handle, image));
        if (f % 100 == 99)
            std::fprintf(stderr, "%d fingers\n", f + 1);
    }
    UFS_Uninit();
    std::printf("captures by status:");
    for (const auto &[status, n] : g_statuses)
        std::printf(" %d:%d", status, n);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    const int fingers = argc > 1 ? std::atoi(argv[1]) : 600;
    const quint32 firstSeed = argc > 2 ? quint32(std::atoll(argv[2])) : 500000u;
    // The templates of a former run with the same fingers, when a cache file is named: a change
    // of the matcher alone needs no new captures.
    const QString cacheFile = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    std::vector<std::vector<QByteArray>> templates(static_cast<size_t>(fingers));
    QFile cache(cacheFile);
    if (!cacheFile.isEmpty() && cache.open(QIODevice::ReadOnly)) {
        QDataStream in(&cache);
        for (auto &t : templates) {
            QList<QByteArray> list;
            in >> list;
            t.assign(list.begin(), list.end());
        }
    } else {
        capture(templates, fingers, firstSeed);
        if (!cacheFile.isEmpty() && cache.open(QIODevice::WriteOnly)) {
            QDataStream out(&cache);
            for (const auto &t : templates)
                out << QList<QByteArray>(t.begin(), t.end());
        }
    }

    const int enrolled = fingers / 2;
    std::vector<fingerprint::Decoded> gallery;
    std::vector<int> galleryFinger;
    std::map<int, int> minutiaeCounts;
    for (int f = 0; f < enrolled; ++f) {
        if (templates[size_t(f)][0].isEmpty())
            continue;
        gallery.push_back(decoded(templates[size_t(f)][0]));
        galleryFinger.push_back(f);
    }
    std::vector<int> genuine, bestStranger;
    std::vector<std::pair<int, int>> genuineByMinutiae; // minutiae of the probe, score
    int refused = 0;
    long long comparisons = 0;
    struct Probe {
        int finger = 0;
        int impression = 0;
        fingerprint::Decoded templ;
        int genuine = -1, stranger = 0;
        std::map<int, long long> strangerScores = {};
    };
    std::vector<Probe> probes;
    for (int f = 0; f < fingers; ++f)
        for (size_t p = 1; p < templates[size_t(f)].size(); ++p) {
            if (templates[size_t(f)][p].isEmpty()) {
                ++refused;
                continue;
            }
            probes.push_back({f, int(p), decoded(templates[size_t(f)][p])});
            ++minutiaeCounts[int(probes.back().templ.minutiae.size())];
        }
    comparisons = qint64(probes.size()) * qint64(gallery.size());
    // Processor time, which other programs on the machine change less than the clock's.
    const std::clock_t cpuStart = std::clock();
    // Four threads share the probes, as the identification shares the list.
    const int threads = 4;
    std::vector<std::future<void>> work;
    for (int t = 0; t < threads; ++t)
        work.push_back(std::async(std::launch::async, [&, t] {
            for (size_t i = size_t(t); i < probes.size(); i += threads) {
                Probe &probe = probes[i];
                for (size_t g = 0; g < gallery.size(); ++g) {
                    const int score = fingerprint::matchScore(probe.templ, gallery[g]);
                    if (galleryFinger[g] == probe.finger)
                        probe.genuine = score;
                    else {
                        probe.stranger = std::max(probe.stranger, score);
                        ++probe.strangerScores[score];
                    }
                }
            }
        }));
    for (auto &w : work)
        w.get();
    for (const Probe &probe : probes) {
        if (probe.genuine >= 0) {
            genuine.push_back(probe.genuine);
            genuineByMinutiae.push_back({int(probe.templ.minutiae.size()), probe.genuine});
        }
        bestStranger.push_back(probe.stranger);
    }
    const double perComparison =
        double(std::clock() - cpuStart) * 1e6 / CLOCKS_PER_SEC / double(comparisons);
    std::sort(genuine.begin(), genuine.end());
    std::sort(bestStranger.begin(), bestStranger.end());
    std::printf("fingers %d (seeds %u..), enrolled %zu, probes %zu, no template %d\n", fingers,
                firstSeed, gallery.size(), bestStranger.size(), refused);
    std::printf("%.2f us processor time per comparison\n", perComparison);
    auto histogram = [](const char *name, const std::vector<int> &scores) {
        std::map<int, int> h;
        for (int s : scores)
            ++h[s];
        std::printf("%s:", name);
        for (const auto &[score, count] : h)
            std::printf(" %d:%d", score, count);
        std::printf("\n");
    };
    histogram("same finger", genuine);
    histogram("best stranger per probe", bestStranger);
    // Every comparison with a stranger, for the tail a larger list would reach.
    std::map<int, long long> all;
    for (const Probe &probe : probes)
        for (const auto &[score, n] : probe.strangerScores)
            all[score] += n;
    std::printf("stranger comparisons %lld, at least:", comparisons - qint64(genuine.size()));
    long long above = 0;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        above += it->second;
        if (it->first >= 10)
            std::printf(" %d:%lld", it->first, above);
    }
    std::printf("\n");
    for (int level = 1; level <= 7; ++level) {
        const int threshold = fingerprint::matchThreshold(level);
        const auto lost =
            std::lower_bound(genuine.begin(), genuine.end(), threshold) - genuine.begin();
        const auto falseMatches =
            bestStranger.end() -
            std::lower_bound(bestStranger.begin(), bestStranger.end(), threshold);
        std::printf("level %d threshold %d: same finger missed %td of %zu, strangers matched %td "
                    "of %zu, margin %d\n",
                    level, threshold, lost, genuine.size(), falseMatches, bestStranger.size(),
                    threshold - (bestStranger.empty() ? 0 : bestStranger.back()));
    }
    // The same finger's lowest scores beside what the two impressions share at all.
    std::map<int, std::pair<int, int>> byShared; // shared minutiae -> (lowest score, probes)
    for (const Probe &probe : probes) {
        if (probe.genuine < 0)
            continue;
        const auto placements = placementsOf(firstSeed + quint32(probe.finger));
        const int shared =
            sharedMinutiae(decoded(templates[size_t(probe.finger)][0]), placements[0], probe.templ,
                           placements[size_t(probe.impression)]);
        auto &entry = byShared.try_emplace(shared, std::pair{1000, 0}).first->second;
        entry.first = std::min(entry.first, probe.genuine);
        ++entry.second;
        if (probe.genuine < fingerprint::matchThreshold(3) + 2)
            std::printf(
                "low: finger %d impression %d score %d shared %d of %zu/%zu, turn %.0f "
                "shift %.0f,%.0f\n",
                probe.finger, probe.impression, probe.genuine, shared, probe.templ.minutiae.size(),
                decoded(templates[size_t(probe.finger)][0]).minutiae.size(),
                placements[size_t(probe.impression)].angleDegrees - placements[0].angleDegrees,
                placements[size_t(probe.impression)].dx - placements[0].dx,
                placements[size_t(probe.impression)].dy - placements[0].dy);
    }
    std::printf("lowest same-finger score by shared minutiae:");
    for (const auto &[shared, entry] : byShared)
        std::printf(" %d:%d(%d)", shared, entry.first, entry.second);
    std::printf("\n");
    std::map<int, std::pair<int, int>> byCount; // minutiae -> (lowest score, probes)
    for (const auto &[count, score] : genuineByMinutiae) {
        auto &entry = byCount.try_emplace(count, std::pair{1000, 0}).first->second;
        entry.first = std::min(entry.first, score);
        ++entry.second;
    }
    std::printf("probes by minutiae:");
    for (const auto &[count, probesWith] : minutiaeCounts)
        std::printf(" %d:%d", count, probesWith);
    std::printf("\n");
    std::printf("lowest same-finger score by probe minutiae:");
    for (const auto &[count, entry] : byCount)
        if (count < 40)
            std::printf(" %d:%d(%d)", count, entry.first, entry.second);
    std::printf("\n");
    return 0;
}
