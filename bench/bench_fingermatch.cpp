// UFM_Identify of one probe against 1,000 and 10,000 templates. The templates come from made-up
// fingers put on libfprint's virtual image reader, as a guest's finger comes from a real one; a
// few dozen distinct fingers are repeated to fill the list (the cost depends on the minutiae,
// not on who they belong to). The probe is a finger that is not in the list, so that every
// template is compared.
#include "fingerprint/UFLibrary.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/VirtualScanner.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Gallery {
    std::vector<QByteArray> distinct;
    QByteArray probe;
    bool ok = false;
};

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

const Gallery &gallery()
{
    static const Gallery g = [] {
        Gallery made;
        QTemporaryDir sockets;
        testsupport::VirtualScanner scanner(sockets.path());
        scanner.use();
        qint32 handle = 0;
        if (UFS_Init() != UF_OK || UFS_GetScannerHandle(0, &handle) != UF_OK)
            return made;
        for (quint32 finger = 1; finger <= 40; ++finger) {
            const QByteArray templ =
                capture(scanner, handle,
                        testsupport::SyntheticFinger(finger).impression(
                            testsupport::SyntheticFinger::randomImpression(finger * 100)));
            if (!templ.isEmpty())
                made.distinct.push_back(templ);
        }
        made.probe = capture(scanner, handle,
                             testsupport::SyntheticFinger(4711).impression(
                                 testsupport::SyntheticFinger::randomImpression(7)));
        UFS_Uninit();
        made.ok = !made.distinct.empty() && !made.probe.isEmpty();
        return made;
    }();
    return g;
}

void BM_Identify(benchmark::State &state)
{
    const Gallery &g = gallery();
    if (!g.ok) {
        state.SkipWithError("no templates from the virtual reader");
        return;
    }
    const auto count = size_t(state.range(0));
    std::vector<const uchar *> addresses(count);
    std::vector<qint32> sizes(count);
    for (size_t i = 0; i < count; ++i) {
        const QByteArray &t = g.distinct[i % g.distinct.size()];
        addresses[i] = reinterpret_cast<const uchar *>(t.constData());
        sizes[i] = qint32(t.size());
    }
    qint32 matcher = 0;
    UFM_Create(&matcher);
    UFM_SetParameter(matcher, UFM_PARAM_SECURITY_LEVEL, 3);
    qint32 index = 0;
    for (auto _ : state) {
        UFM_Identify(matcher, reinterpret_cast<const uchar *>(g.probe.constData()),
                     qint32(g.probe.size()), addresses.data(), sizes.data(), qint32(count), 5000,
                     &index);
        benchmark::DoNotOptimize(index);
    }
    UFM_Delete(matcher);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Identify)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
