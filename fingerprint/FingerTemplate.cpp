#include "fingerprint/FingerTemplate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fingerprint {

namespace {
constexpr int Grid = 16;
constexpr int CellCount = Grid * Grid;
const QByteArray Magic = QByteArrayLiteral("TFP1");
} // namespace

Extraction extractTemplate(const QImage &image)
{
    Extraction result;
    if (image.isNull() || image.width() < Grid || image.height() < Grid)
        return result;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    std::array<double, CellCount> cells{};
    std::array<int, CellCount> counts{};
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *line = gray.constScanLine(y);
        const int cy = y * Grid / gray.height();
        for (int x = 0; x < gray.width(); ++x) {
            const int cell = cy * Grid + x * Grid / gray.width();
            cells[cell] += line[x];
            ++counts[cell];
        }
    }
    double mean = 0;
    for (int i = 0; i < CellCount; ++i) {
        cells[i] /= counts[i];
        mean += cells[i];
    }
    mean /= CellCount;
    double variance = 0;
    for (double c : cells)
        variance += (c - mean) * (c - mean);
    const double deviation = std::sqrt(variance / CellCount);
    // A blank or evenly lit plate has no ridges to describe.
    if (deviation < 2.0)
        return result;
    result.templ = Magic;
    result.templ.reserve(Magic.size() + CellCount);
    for (double c : cells) {
        const double z = (c - mean) / deviation;
        result.templ.append(char(std::clamp(int(std::lround(128 + 40 * z)), 0, 255)));
    }
    result.quality = std::clamp(int(deviation * 100 / 48), 1, 100);
    return result;
}

bool isTemplate(const QByteArray &templ)
{
    return templ.size() == Magic.size() + CellCount && templ.startsWith(Magic);
}

double matchScore(const QByteArray &a, const QByteArray &b)
{
    if (!isTemplate(a) || !isTemplate(b))
        return -1;
    double sa = 0, sb = 0;
    for (int i = Magic.size(); i < a.size(); ++i) {
        sa += uchar(a[i]);
        sb += uchar(b[i]);
    }
    sa /= CellCount;
    sb /= CellCount;
    double ab = 0, aa = 0, bb = 0;
    for (int i = Magic.size(); i < a.size(); ++i) {
        const double da = uchar(a[i]) - sa;
        const double db = uchar(b[i]) - sb;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    if (aa <= 0 || bb <= 0)
        return -1;
    return ab / std::sqrt(aa * bb);
}

double matchThreshold(int securityLevel)
{
    return 0.70 + 0.04 * std::clamp(securityLevel, 1, 7);
}

} // namespace fingerprint
