// fingercalibrate [FINGERS] [FIRST_SEED]
// The score distributions the matcher's thresholds come from. Made-up fingers go through
// libfprint's virtual image reader; the first half is enrolled with one impression each, and two
// more impressions of every finger (turned by up to 45 degrees either way) are compared with
// every enrolled one. Prints how the same finger scores, how high a stranger gets, and for each
// security level the margin between them. The accuracy test uses other fingers and impressions.
#include "fingerprint/FingerTemplate.h"
#include "fingerprint/UFLibrary.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/VirtualScanner.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <random>
#include <vector>

namespace {

using testsupport::SyntheticFinger;

QByteArray capture(testsupport::VirtualScanner &scanner, qint32 handle, const QImage &image)
{
    if (!scanner.put(image) || UFS_CaptureSingleImage(handle) != UF_OK)
        return {};
    QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
    qint32 size = 0, quality = 0;
    if (UFS_Extract(handle, reinterpret_cast<uchar *>(templ.data()), &size, &quality) != UF_OK)
        return {};
    return templ.left(size);
}

// The enrolment impression and two probes of one finger.
std::vector<QImage> impressionsOf(quint32 seed)
{
    const SyntheticFinger finger(seed);
    std::vector<QImage> images;
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    std::uniform_real_distribution<double> turn(-45, 45);
    for (quint32 i = 0; i < 3; ++i) {
        SyntheticFinger::Impression how = SyntheticFinger::randomImpression(seed * 10 + i);
        if (i > 0)
            how.angleDegrees = turn(rng);
        images.push_back(finger.impression(how));
    }
    return images;
}

fingerprint::Decoded decoded(const QByteArray &t)
{
    fingerprint::Decoded d;
    fingerprint::decodeTemplate(reinterpret_cast<const uchar *>(t.constData()), int(t.size()), &d);
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    const int fingers = argc > 1 ? std::atoi(argv[1]) : 600;
    const quint32 firstSeed = argc > 2 ? quint32(std::atoll(argv[2])) : 500000u;
    QTemporaryDir sockets;
    testsupport::VirtualScanner scanner(sockets.path());
    scanner.use();
    qint32 handle = 0;
    if (UFS_Init() != UF_OK || UFS_GetScannerHandle(0, &handle) != UF_OK) {
        std::fprintf(stderr, "no virtual reader\n");
        return 1;
    }
    // Fingers are made two at a time beside the captures.
    std::vector<std::vector<QByteArray>> templates(static_cast<size_t>(fingers));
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
    QElapsedTimer clock;
    clock.start();
    for (int f = 0; f < fingers; ++f)
        for (size_t p = 1; p < templates[size_t(f)].size(); ++p) {
            if (templates[size_t(f)][p].isEmpty()) {
                ++refused;
                continue;
            }
            const fingerprint::Decoded probe = decoded(templates[size_t(f)][p]);
            ++minutiaeCounts[int(probe.minutiae.size())];
            int stranger = 0;
            comparisons += qint64(gallery.size());
            for (size_t g = 0; g < gallery.size(); ++g) {
                const int score = fingerprint::matchScore(probe, gallery[g]);
                if (galleryFinger[g] == f) {
                    genuine.push_back(score);
                    genuineByMinutiae.push_back({int(probe.minutiae.size()), score});
                } else {
                    stranger = std::max(stranger, score);
                }
            }
            bestStranger.push_back(stranger);
        }
    const double perComparison = 1000.0 * double(clock.nsecsElapsed()) / 1e6 / double(comparisons);
    std::sort(genuine.begin(), genuine.end());
    std::sort(bestStranger.begin(), bestStranger.end());
    std::printf("fingers %d (seeds %u..), enrolled %zu, probes %zu, no template %d\n", fingers,
                firstSeed, gallery.size(), bestStranger.size(), refused);
    std::printf("%.2f us per comparison (one thread)\n", perComparison);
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
    std::map<int, std::pair<int, int>> byCount; // minutiae -> (lowest score, probes)
    for (const auto &[count, score] : genuineByMinutiae) {
        auto &entry = byCount.try_emplace(count, std::pair{1000, 0}).first->second;
        entry.first = std::min(entry.first, score);
        ++entry.second;
    }
    std::printf("lowest same-finger score by probe minutiae:");
    for (const auto &[count, entry] : byCount)
        if (count < 30)
            std::printf(" %d:%d(%d)", count, entry.first, entry.second);
    std::printf("\n");
    return 0;
}
