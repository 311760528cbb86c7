// fingerstrangers make FIRST_SEED COUNT FILE [enrol|probe]
// fingerstrangers identify ENROLLED_FILE... -- STRANGER_FILE...
// Whether a stranger is identified as someone else when many guests are enrolled. `make`
// captures one impression of each of COUNT made-up fingers through libfprint's virtual reader
// into FILE (an enrolment, or a probe turned up to 45 degrees either way); several `make`s with
// separate seed ranges may run side by side. `identify` enrols the first files' fingers and
// puts every finger of the files after "--" through UFM_Identify at security level 3: none of
// them is enrolled, so every index it returns is a false match. It also prints the highest
// score any stranger reached against any enrolled finger.
#include "fingerprint/FingerTemplate.h"
#include "fingerprint/UFLibrary.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/VirtualScanner.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <random>
#include <vector>

namespace {

using testsupport::SyntheticFinger;

// One seed is one finger. The enrolment impression draws its placement from seed*10 and the probe
// from seed*10+1, so seed 7 gives impressions 70 and 71 of the same finger. A probe then takes its
// angle in [-45, 45) from a generator seeded with the seed XORed with a constant.
QImage impressionOf(quint32 seed, bool probe)
{
    const SyntheticFinger finger(seed);
    SyntheticFinger::Impression how =
        SyntheticFinger::randomImpression(seed * 10 + (probe ? 1 : 0));
    if (probe) {
        std::mt19937 rng(seed ^ 0x2545f491u);
        how.angleDegrees = std::uniform_real_distribution<double>(-45, 45)(rng);
    }
    return finger.impression(how);
}

// Captures count fingers, seeds firstSeed to firstSeed+count-1, through the virtual reader. A
// failed capture or extraction stores an empty entry, so entry f always belongs to seed
// firstSeed+f. Returns 1 when no reader starts or the file cannot be written.
int make(quint32 firstSeed, int count, const QString &file, bool probe)
{
    // The directory for the reader's sockets lives only until make returns.
    QTemporaryDir sockets;
    testsupport::VirtualScanner scanner(sockets.path());
    scanner.use();
    qint32 handle = 0;
    if (UFS_Init() != UF_OK || UFS_GetScannerHandle(0, &handle) != UF_OK) {
        std::fprintf(stderr, "no virtual reader\n");
        return 1;
    }
    QList<QByteArray> templates;
    // The next finger is made while this one is captured.
    std::future<QImage> next = std::async(std::launch::async, impressionOf, firstSeed, probe);
    int refused = 0;
    for (int f = 0; f < count; ++f) {
        // Waits for the impression started before; the next one is started at once so that it is
        // generated while this one is captured.
        const QImage image = next.get();
        // The last finger starts no further task, so next is never read again.
        if (f + 1 < count)
            next = std::async(std::launch::async, impressionOf, firstSeed + quint32(f + 1), probe);
        UF_STATUS status = scanner.put(image) ? UFS_CaptureSingleImage(handle) : UF_ERR_GENERAL;
        QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
        qint32 size = 0, quality = 0;
        if (status == UF_OK)
            status = UFS_Extract(handle, reinterpret_cast<uchar *>(templ.data()), &size, &quality);
        templates.push_back(status == UF_OK ? templ.left(size) : QByteArray());
        refused += status != UF_OK;
        // Progress every 500 fingers: f = 499 reports 500.
        if (f % 500 == 499)
            std::fprintf(stderr, "%s: %d fingers\n", qPrintable(file), f + 1);
    }
    UFS_Uninit();
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    QDataStream stream(&out);
    // The whole list goes out as one QDataStream value, which load reads back with the matching
    // operator.
    stream << templates;
    std::printf("%s: %d fingers from seed %u, %d without a template\n", qPrintable(file), count,
                firstSeed, refused);
    return 0;
}

// Joins the templates of every file in order. An unreadable file is reported and passed over, and
// empty entries are dropped, so a position in the result is not the seed offset.
std::vector<QByteArray> load(const std::vector<QString> &files)
{
    std::vector<QByteArray> all;
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
            continue;
        }
        QList<QByteArray> list;
        QDataStream stream(&file);
        stream >> list;
        for (const QByteArray &t : list)
            if (!t.isEmpty())
                all.push_back(t);
    }
    return all;
}

int identify(const std::vector<QString> &enrolledFiles, const std::vector<QString> &strangerFiles)
{
    const std::vector<QByteArray> enrolled = load(enrolledFiles);
    const std::vector<QByteArray> strangers = load(strangerFiles);
    std::printf("enrolled %zu, strangers %zu\n", enrolled.size(), strangers.size());
    // These pointers into the enrolled arrays stay valid because enrolled is constant and lives
    // through every UFM_Identify call.
    std::vector<const uchar *> addresses;
    std::vector<qint32> sizes;
    for (const QByteArray &t : enrolled) {
        addresses.push_back(reinterpret_cast<const uchar *>(t.constData()));
        sizes.push_back(qint32(t.size()));
    }
    qint32 matcher = 0;
    UFM_Create(&matcher);
    UFM_SetParameter(matcher, UFM_PARAM_SECURITY_LEVEL, 3);
    int identified = 0, failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (size_t s = 0; s < strangers.size(); ++s) {
        // A stranger counts as identified only when the call succeeds and sets a non-negative
        // index, which is a position in the joined enrolled list.
        qint32 index = -1;
        const UF_STATUS status =
            UFM_Identify(matcher, reinterpret_cast<const uchar *>(strangers[s].constData()),
                         qint32(strangers[s].size()), addresses.data(), sizes.data(),
                         qint32(addresses.size()), 0, &index);
        failed += status != UF_OK;
        if (status == UF_OK && index >= 0) {
            ++identified;
            std::printf("stranger %zu identified as enrolled %d\n", s, index);
        }
        if (s % 1000 == 999)
            std::fprintf(stderr, "%zu strangers, %d identified\n", s + 1, identified);
    }
    // Only the UFM_Identify loop is timed, and the max with 1 keeps the division defined when
    // there are no strangers.
    const double perProbe = double(clock.elapsed()) / double(std::max<size_t>(strangers.size(), 1));
    UFM_Delete(matcher);
    std::printf("level 3 threshold %d: %d of %zu strangers identified as someone else, %d "
                "failed; %.1f ms per probe\n",
                fingerprint::matchThreshold(3), identified, strangers.size(), failed, perProbe);

    // Every score, for the highest a stranger reaches; four threads share the strangers.
    std::vector<fingerprint::Decoded> gallery(enrolled.size());
    // The gallery is decoded once and then shared, read only, by the four threads.
    for (size_t g = 0; g < enrolled.size(); ++g)
        fingerprint::decodeTemplate(reinterpret_cast<const uchar *>(enrolled[g].constData()),
                                    int(enrolled[g].size()), &gallery[g], false);
    // Each next++ hands one stranger index to one thread, so every stranger is scored once. A
    // thread stops at the first index past the end.
    std::atomic<size_t> next = 0;
    std::vector<std::future<std::map<int, long long>>> work;
    for (int t = 0; t < 4; ++t)
        work.push_back(std::async(std::launch::async, [&] {
            std::map<int, long long> scores;
            fingerprint::Decoded probe;
            for (size_t s = next++; s < strangers.size(); s = next++) {
                fingerprint::decodeTemplate(
                    reinterpret_cast<const uchar *>(strangers[s].constData()),
                    int(strangers[s].size()), &probe);
                for (const fingerprint::Decoded &g : gallery)
                    ++scores[fingerprint::matchScore(probe, g)];
            }
            return scores;
        }));
    // Merges the four per-thread maps of score to count.
    std::map<int, long long> all;
    for (auto &w : work)
        for (const auto &[score, n] : w.get())
            all[score] += n;
    // total comes to strangers times enrolled.
    long long above = 0, total = 0;
    for (const auto &entry : all)
        total += entry.second;
    std::printf("stranger comparisons %lld, highest score %d; at least:", total,
                all.empty() ? 0 : all.rbegin()->first);
    // Walking down from the highest score, above counts the comparisons at or above each score.
    // Scores 12 once and 11 three times print " 12:1 11:4"; scores below 10 are counted but not
    // printed.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        above += it->second;
        if (it->first >= 10)
            std::printf(" %d:%lld", it->first, above);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Any fifth argument other than "probe", or none, makes enrolments.
    if (argc >= 5 && std::strcmp(argv[1], "make") == 0)
        return make(quint32(std::atoll(argv[2])), std::atoi(argv[3]),
                    QString::fromLocal8Bit(argv[4]),
                    argc > 5 && std::strcmp(argv[5], "probe") == 0);
    if (argc >= 4 && std::strcmp(argv[1], "identify") == 0) {
        std::vector<QString> enrolled, strangers;
        bool afterDashes = false;
        // Files before "--" are enrolled and files after it are strangers; a further "--" changes
        // nothing, and without any "--" there are no strangers.
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--") == 0)
                afterDashes = true;
            else
                (afterDashes ? strangers : enrolled).push_back(QString::fromLocal8Bit(argv[i]));
        }
        return identify(enrolled, strangers);
    }
    std::fprintf(stderr, "usage: fingerstrangers make FIRST_SEED COUNT FILE [enrol|probe]\n"
                         "       fingerstrangers identify ENROLLED_FILE... -- STRANGER_FILE...\n");
    return 2;
}
