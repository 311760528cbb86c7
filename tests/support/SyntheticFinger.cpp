/*
 * Generates fingerprint images that depend only on seeds. The constructor picks a pattern class,
 * places cores and deltas, and quantises a ridge direction for every pixel of a master image 128
 * pixels larger than the output in each dimension. It then grows ridges by filtering noise six
 * times with Gabor kernels matched to each pixel's direction and clamping the result. impression
 * samples that master through a shift, turn, wave distortion and elliptic contact mask, then
 * applies pressure, optional blur and noise. fingerPoint repeats the same geometric mapping for a
 * single point, and randomImpression draws the impression parameters from a seed.
 */
#include "SyntheticFinger.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace testsupport {

namespace {

constexpr double Pi = std::numbers::pi;
// The half turn is split into 24 direction bins of 7.5 degrees each.
constexpr int Orientations = 24;
constexpr int KernelRadius = 6;
// Each kernel covers a 13 by 13 pixel window.
constexpr int KernelSide = 2 * KernelRadius + 1;

struct Singularities {
    std::vector<std::pair<double, double>> cores;
    std::vector<std::pair<double, double>> deltas;
};

// Ridge direction (radians, modulo pi) from the cores and deltas: each delta turns the field
// by half its angle, each core back by half its angle.
double poleAngle(const Singularities &s, double x, double y)
{
    double angle = 0;
    for (const auto &[dx, dy] : s.deltas)
        angle += 0.5 * std::atan2(y - dy, x - dx);
    for (const auto &[cx, cy] : s.cores)
        angle -= 0.5 * std::atan2(y - cy, x - cx);
    // The sum is not wrapped; the caller folds it into one half turn.
    return angle;
}

using Kernel = std::array<float, KernelSide * KernelSide>;

// An even Gabor filter across ridges of the given direction; zero mean, unit gain on a ridge
// pattern of that period.
Kernel gaborKernel(double ridgeAngle, double period)
{
    Kernel k{};
    // Sigma grows with the period: a period of 9 gives a sigma of 3.78, so the 6-pixel radius
    // reaches about 1.6 sigma.
    const double sigma = period * 0.42;
    // (nx, ny) is the normal to the ridge direction, so the cosine varies across ridges and stays
    // constant along them.
    const double nx = -std::sin(ridgeAngle), ny = std::cos(ridgeAngle);
    double sum = 0;
    for (int v = -KernelRadius; v <= KernelRadius; ++v)
        for (int u = -KernelRadius; u <= KernelRadius; ++u) {
            const double g = std::exp(-(u * u + v * v) / (2 * sigma * sigma));
            const double value = g * std::cos(2 * Pi * (u * nx + v * ny) / period);
            k[size_t((v + KernelRadius) * KernelSide + u + KernelRadius)] = float(value);
            sum += value;
        }
    // Removing the mean makes the kernel sum to zero, so a flat field gives no response and only
    // striped patterns are reinforced.
    const double mean = sum / (KernelSide * KernelSide);
    double gain = 0;
    for (int v = -KernelRadius; v <= KernelRadius; ++v)
        for (int u = -KernelRadius; u <= KernelRadius; ++u) {
            float &value = k[size_t((v + KernelRadius) * KernelSide + u + KernelRadius)];
            value = float(value - mean);
            // The gain is the zero-mean kernel's response to an ideal cosine ridge pattern;
            // dividing by it gives unit gain.
            gain += value * std::cos(2 * Pi * (u * nx + v * ny) / period);
        }
    for (float &value : k)
        value = float(value / gain);
    return k;
}

} // namespace

SyntheticFinger::SyntheticFinger(quint32 seed)
{
    // Every later random draw comes from this one generator in a fixed order, so the same seed
    // always gives the same finger, and any change to the order of draws changes every seeded
    // finger.
    std::mt19937 rng(seed * 2654435761u + 17u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto jitter = [&](double range) { return (unit(rng) * 2 - 1) * range; };

    // This leaves a 64-pixel margin on every side for impression shifts, turns and warping.
    // Samples that still fall outside read as -1 in ridgeAt.
    m_masterWidth = Width + 128;
    m_masterHeight = Height + 128;
    const double cx = m_masterWidth / 2.0, cy = m_masterHeight / 2.0;
    const double pick = unit(rng);
    // The cumulative thresholds give 50 % loops, 30 % whorls, 10 % arches and 10 % tented arches.
    m_class = pick < 0.5   ? FingerClass::Loop
              : pick < 0.8 ? FingerClass::Whorl
              : pick < 0.9 ? FingerClass::Arch
                           : FingerClass::TentedArch;

    Singularities s;
    switch (m_class) {
    case FingerClass::Loop: {
        const double side = unit(rng) < 0.5 ? -1 : 1;
        s.cores.push_back({cx + jitter(25), cy - 35 + jitter(25)});
        s.deltas.push_back({cx + side * (70 + jitter(20)), cy + 75 + jitter(20)});
        break;
    }
    case FingerClass::Whorl: {
        const double tilt = jitter(12);
        s.cores.push_back({cx - 14 + jitter(6), cy - 30 + tilt});
        s.cores.push_back({cx + 14 + jitter(6), cy - 30 - tilt});
        s.deltas.push_back({cx - 95 + jitter(15), cy + 80 + jitter(15)});
        s.deltas.push_back({cx + 95 + jitter(15), cy + 80 + jitter(15)});
        break;
    }
    case FingerClass::TentedArch:
        s.cores.push_back({cx + jitter(15), cy - 20 + jitter(15)});
        s.deltas.push_back({cx + jitter(15), cy + 45 + jitter(15)});
        break;
    case FingerClass::Arch:
        // An arch has no cores or deltas; its direction field comes from the formula in the pixel
        // loop instead.
        break;
    }
    // These values are drawn for every class, although only arches use archHeight.
    const double archHeight = 0.8 + unit(rng) * 0.6;
    const double waveA = jitter(Pi), waveB = jitter(Pi), waveAmp = 0.08 + unit(rng) * 0.1;
    const double period = 8.6 + unit(rng) * 1.4;

    // Quantised direction of every master pixel.
    const size_t count = size_t(m_masterWidth) * size_t(m_masterHeight);
    std::vector<quint8> bins(count);
    for (int y = 0; y < m_masterHeight; ++y)
        for (int x = 0; x < m_masterWidth; ++x) {
            double angle = 0;
            if (m_class == FingerClass::Arch) {
                const double rx = (x - cx) / m_masterWidth, ry = (y - cy) / m_masterHeight;
                // The arch angle is zero on the vertical centre line and tilts with rx. The factor
                // exp(-6 ry²) flattens the tilt away from the horizontal centre line.
                angle = -std::atan(archHeight * 2.2 * rx * std::exp(-ry * ry * 6));
            } else {
                angle = poleAngle(s, x, y);
            }
            // A slow wave bends the field by 0.08 to 0.18 radians at most.
            angle += waveAmp * std::sin(x / 70.0 + waveA) * std::cos(y / 85.0 + waveB);
            double turns = angle / Pi;
            // The angle is folded into [0, 1) half turns. For example, -0.25 pi gives -0.25, then
            // 0.75, then bin 18; values that round up to 24 wrap to bin 0 through the modulo.
            turns -= std::floor(turns);
            bins[size_t(y) * size_t(m_masterWidth) + size_t(x)] =
                quint8(int(std::lround(turns * Orientations)) % Orientations);
        }
    std::vector<Kernel> kernels;
    for (int i = 0; i < Orientations; ++i)
        kernels.push_back(gaborKernel(i * Pi / Orientations, period));

    // Grow ridges from noise: each pass filters along the field and saturates.
    std::vector<float> field(count), next(count);
    for (float &value : field)
        value = float(unit(rng) * 2 - 1);
    // Each pass filters with the kernel for that pixel's bin, then scales by 2.5 and clamps to
    // [-1, 1], which pushes the field towards crisp ridges and valleys. Neighbours beyond the
    // border are read from the nearest edge pixel.
    for (int pass = 0; pass < 6; ++pass) {
        for (int y = 0; y < m_masterHeight; ++y)
            for (int x = 0; x < m_masterWidth; ++x) {
                const Kernel &k = kernels[bins[size_t(y) * size_t(m_masterWidth) + size_t(x)]];
                float sum = 0;
                for (int v = -KernelRadius; v <= KernelRadius; ++v) {
                    const int yy = std::clamp(y + v, 0, m_masterHeight - 1);
                    const float *row = &field[size_t(yy) * size_t(m_masterWidth)];
                    const float *krow = &k[size_t((v + KernelRadius) * KernelSide)];
                    for (int u = -KernelRadius; u <= KernelRadius; ++u) {
                        const int xx = std::clamp(x + u, 0, m_masterWidth - 1);
                        sum += row[xx] * krow[u + KernelRadius];
                    }
                }
                next[size_t(y) * size_t(m_masterWidth) + size_t(x)] =
                    std::clamp(sum * 2.5f, -1.0f, 1.0f);
            }
        // After the swap `next` serves as scratch space, so after the last pass `field` holds the
        // final result.
        field.swap(next);
    }
    m_master = std::move(field);
}

double SyntheticFinger::ridgeAt(double x, double y) const
{
    // Returns -1, a valley, outside the master. The upper bound stays just below the last index,
    // so ix + 1 and iy + 1 remain inside for the bilinear blend.
    if (x < 0 || y < 0 || x > m_masterWidth - 1.001 || y > m_masterHeight - 1.001)
        return -1;
    const int ix = int(x), iy = int(y);
    const double fx = x - ix, fy = y - iy;
    const float *row = &m_master[size_t(iy) * size_t(m_masterWidth) + size_t(ix)];
    const float *below = row + m_masterWidth;
    return (row[0] * (1 - fx) + row[1] * fx) * (1 - fy) +
           (below[0] * (1 - fx) + below[1] * fx) * fy;
}

SyntheticFinger::Impression SyntheticFinger::randomImpression(quint32 seed)
{
    // The same seed always gives the same parameters: shifts of ±20 px, a turn of ±10°, distortion
    // of 1 to 4 px, pressure of ±0.25, noise of 6 to 14 grey levels and a size of 0.95 to 1.10.
    std::mt19937 rng(seed * 40503u + 11u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto jitter = [&](double range) { return (unit(rng) * 2 - 1) * range; };
    Impression how;
    how.dx = jitter(20);
    how.dy = jitter(20);
    how.angleDegrees = jitter(10);
    how.distortion = 1 + unit(rng) * 3;
    how.pressure = jitter(0.25);
    how.noise = 6 + unit(rng) * 8;
    how.size = 0.95 + unit(rng) * 0.15;
    how.seed = seed;
    return how;
}

QPointF SyntheticFinger::fingerPoint(const Impression &how, QPointF imagePoint)
{
    // The same draws as impression() makes before its pixels.
    std::mt19937 rng(how.seed * 69069u + 5u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // If this order of draws drifts from impression's, the mapped points no longer match the
    // image.
    const double phaseA = unit(rng) * 2 * Pi, phaseB = unit(rng) * 2 * Pi;
    const double waveA = 150 + unit(rng) * 100, waveB = 150 + unit(rng) * 100;
    const double turn = how.angleDegrees * Pi / 180;
    const double c = std::cos(-turn), s = std::sin(-turn);
    const double qx = imagePoint.x() - Width / 2.0 - how.dx;
    const double qy = imagePoint.y() - Height / 2.0 - how.dy;
    // The point is shifted relative to the image centre and the impression offset, then turned by
    // -turn.
    const double px = c * qx - s * qy, py = s * qx + c * qy;
    // Each axis is displaced using the other axis's undistorted coordinate, just as in impression,
    // so the result is relative to the master's centre.
    return {px + how.distortion * std::sin(2 * Pi * py / waveA + phaseA),
            py + how.distortion * std::sin(2 * Pi * px / waveB + phaseB)};
}

QImage SyntheticFinger::impression(const Impression &how) const
{
    std::mt19937 rng(how.seed * 69069u + 5u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double phaseA = unit(rng) * 2 * Pi, phaseB = unit(rng) * 2 * Pi;
    const double waveA = 150 + unit(rng) * 100, waveB = 150 + unit(rng) * 100;
    const double turn = how.angleDegrees * Pi / 180;
    const double c = std::cos(-turn), s = std::sin(-turn);
    // The contact ellipse has semi-axes of 112 by 150 pixels scaled by size, and its centre sits
    // 10 pixels lower.
    const double axisX = 112 * how.size, axisY = 150 * how.size;

    std::vector<double> grey(size_t(Width) * size_t(Height));
    for (int v = 0; v < Height; ++v)
        for (int u = 0; u < Width; ++u) {
            const double qx = u - Width / 2.0 - how.dx, qy = v - Height / 2.0 - how.dy;
            double px = c * qx - s * qy, py = s * qx + c * qy;
            const double bx = how.distortion * std::sin(2 * Pi * py / waveA + phaseA);
            const double by = how.distortion * std::sin(2 * Pi * px / waveB + phaseB);
            const double ex = px / axisX, ey = (py - 10) / axisY;
            const double edge = std::sqrt(ex * ex + ey * ey);
            // Contact is 1 inside the ellipse and falls linearly to 0 over the outer 8 % of its
            // radius; for example, an edge of 0.96 gives 0.5.
            const double contact = std::clamp((1 - edge) / 0.08, 0.0, 1.0);
            px += bx;
            py += by;
            const double ridge = ridgeAt(px + m_masterWidth / 2.0, py + m_masterHeight / 2.0);
            // Pressure shifts the ridge value before tanh, so positive pressure inks more. For
            // example, ridge -1 with pressure 0 gives about 0.0025.
            const double ink = 0.5 + 0.5 * std::tanh(3 * (ridge + how.pressure));
            // Grey runs from 232 with no ink or contact down to 47 with full ink and full contact.
            grey[size_t(v) * size_t(Width) + size_t(u)] = 232 - 185 * ink * contact;
        }
    if (how.blur > 0) {
        // A separable box blur of radius round(blur) runs horizontally and then vertically. At the
        // edges n counts only the pixels inside, so the average is not darkened by missing
        // neighbours.
        const int r = int(std::lround(how.blur));
        std::vector<double> tmp(grey.size());
        for (int v = 0; v < Height; ++v)
            for (int u = 0; u < Width; ++u) {
                double sum = 0;
                int n = 0;
                for (int k = -r; k <= r; ++k) {
                    const int uu = u + k;
                    if (uu >= 0 && uu < Width) {
                        sum += grey[size_t(v) * size_t(Width) + size_t(uu)];
                        ++n;
                    }
                }
                tmp[size_t(v) * size_t(Width) + size_t(u)] = sum / n;
            }
        for (int v = 0; v < Height; ++v)
            for (int u = 0; u < Width; ++u) {
                double sum = 0;
                int n = 0;
                for (int k = -r; k <= r; ++k) {
                    const int vv = v + k;
                    if (vv >= 0 && vv < Height) {
                        sum += tmp[size_t(vv) * size_t(Width) + size_t(u)];
                        ++n;
                    }
                }
                grey[size_t(v) * size_t(Width) + size_t(u)] = sum / n;
            }
    }
    QImage image(Width, Height, QImage::Format_Grayscale8);
    for (int v = 0; v < Height; ++v) {
        uchar *line = image.scanLine(v);
        for (int u = 0; u < Width; ++u) {
            // The noise continues the same generator after its four geometric draws, so for a
            // given seed it is reproducible pixel for pixel.
            const double value =
                grey[size_t(v) * size_t(Width) + size_t(u)] + how.noise * gauss(rng);
            // The value is rounded and clamped into the 0 to 255 range of the 8-bit format.
            line[u] = uchar(std::clamp(int(std::lround(value)), 0, 255));
        }
    }
    return image;
}

QImage blankPlate(int grey)
{
    QImage image(SyntheticFinger::Width, SyntheticFinger::Height, QImage::Format_Grayscale8);
    // QColor takes the grey level in 0 to 255 for each channel.
    image.fill(QColor(grey, grey, grey));
    return image;
}

} // namespace testsupport
