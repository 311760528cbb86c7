#include "fingerprint/FingerTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace fingerprint {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int Block = 16;
constexpr int HeaderSize = 10;
constexpr int MinutiaSize = 5 + 3 * NeighbourCount;
constexpr int MinMinutiae = 8;
const char Magic[4] = {'T', 'F', 'P', '2'};

// Turn in 256ths of a full circle, 0..255.
int toUnits(double radians)
{
    double turns = radians / (2 * Pi);
    turns -= std::floor(turns);
    return int(std::lround(turns * 256)) & 255;
}

// How far two neighbour distances (units of two pixels) may differ and still agree.
inline int distanceSlack(int distance)
{
    return 3 + distance / 8;
}

// A neighbour's place among 64 bins: eight of distance (16 px each, the last open) by eight of
// its direction relative to the minutia's own.
inline int neighbourBin(int distance, int turn)
{
    return std::min(distance >> 3, 7) * 8 + (turn >> 5);
}

// The same by its bearing, finer: four of distance (32 px each, the last open) by sixteen of
// bearing. Neighbours' directions differ little on most of a print; where they lie tells more.
inline int bearingBin(int distance, int bearing)
{
    return std::min(distance >> 4, 3) * 16 + (bearing >> 4);
}

// The bins a neighbour of another impression may fall in and still agree with this one.
quint64 neighbourReach(int distance, int turn)
{
    const int slack = distanceSlack(distance);
    const int low = std::min(std::max(0, distance - slack) >> 3, 7);
    const int high = std::min((distance + slack) >> 3, 7);
    quint64 mask = 0;
    for (int d = low; d <= high; ++d)
        for (int t = -1; t <= 1; ++t)
            mask |= quint64(1) << (d * 8 + (((turn >> 5) + t) & 7));
    return mask;
}

// The same for the bins by bearing.
quint64 bearingReach(int distance, int bearing)
{
    const int slack = distanceSlack(distance);
    const int low = std::min(std::max(0, distance - slack) >> 4, 3);
    const int high = std::min((distance + slack) >> 4, 3);
    quint64 mask = 0;
    for (int d = low; d <= high; ++d)
        for (int t = -1; t <= 1; ++t)
            mask |= quint64(1) << (d * 16 + (((bearing >> 4) + t) & 15));
    return mask;
}

// The smaller angle between two directions in 256ths, 0..128.
inline int circular(int a, int b)
{
    const int d = (a - b) & 255;
    return d > 128 ? 256 - d : d;
}

// The same for directions that may point either way along their ridge, 0..64: the same minutia
// shows as a ridge ending in one impression and as a fork of the furrow beside it in another,
// pressed harder or lighter, and its direction then points the other way.
inline int halfCircular(int a, int b)
{
    const int d = (a - b) & 127;
    return d > 64 ? 128 - d : d;
}

struct Plate {
    int width = 0, height = 0;
    std::vector<float> grey, gx, gy;

    float at(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return grey[size_t(y) * size_t(width) + size_t(x)];
    }
};

Plate plateOf(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    Plate p;
    p.width = gray.width();
    p.height = gray.height();
    const size_t n = size_t(p.width) * size_t(p.height);
    p.grey.resize(n);
    for (int y = 0; y < p.height; ++y) {
        const uchar *line = gray.constScanLine(y);
        for (int x = 0; x < p.width; ++x)
            p.grey[size_t(y) * size_t(p.width) + size_t(x)] = line[x];
    }
    // Gradients of a lightly smoothed copy, so that sensor noise does not decide directions.
    std::vector<float> smooth(n);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            float sum = 0;
            for (int v = -1; v <= 1; ++v)
                for (int u = -1; u <= 1; ++u)
                    sum += p.at(x + u, y + v);
            smooth[size_t(y) * size_t(p.width) + size_t(x)] = sum / 9;
        }
    p.gx.assign(n, 0);
    p.gy.assign(n, 0);
    for (int y = 1; y + 1 < p.height; ++y)
        for (int x = 1; x + 1 < p.width; ++x) {
            const size_t i = size_t(y) * size_t(p.width) + size_t(x);
            p.gx[i] = (smooth[i + 1] - smooth[i - 1]) / 2;
            p.gy[i] = (smooth[i + size_t(p.width)] - smooth[i - size_t(p.width)]) / 2;
        }
    return p;
}

struct Tensor {
    double xx = 0, yy = 0, xy = 0;
    // Ridge direction, modulo pi: across the mean gradient.
    double ridgeAngle() const { return 0.5 * std::atan2(2 * xy, xx - yy) + Pi / 2; }
    double coherence() const
    {
        const double sum = xx + yy;
        return sum > 0 ? std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy) / sum : 0;
    }
};

Tensor tensorOver(const Plate &p, int x0, int y0, int x1, int y1)
{
    Tensor t;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) {
            const size_t i = size_t(y) * size_t(p.width) + size_t(x);
            t.xx += double(p.gx[i]) * p.gx[i];
            t.yy += double(p.gy[i]) * p.gy[i];
            t.xy += double(p.gx[i]) * p.gy[i];
        }
    return t;
}

struct BlockInfo {
    bool foreground = false;
    bool good = false;
    double angle = 0;
};

// The wrapped difference of two ridge angles (modulo pi), -pi/2..pi/2.
double angleStep(double from, double to)
{
    double d = to - from;
    while (d > Pi / 2)
        d -= Pi;
    while (d <= -Pi / 2)
        d += Pi;
    return d;
}

void fillNeighbours(std::vector<Minutia> &minutiae)
{
    for (Minutia &m : minutiae) {
        std::vector<std::pair<int, const Minutia *>> near;
        for (const Minutia &other : minutiae) {
            const int dx = other.x - m.x, dy = other.y - m.y;
            const int d2 = dx * dx + dy * dy;
            if (&other != &m && d2 >= 64)
                near.push_back({d2, &other});
        }
        const size_t k = std::min<size_t>(NeighbourCount, near.size());
        std::partial_sort(near.begin(), near.begin() + qsizetype(k), near.end(),
                          [](const auto &a, const auto &b) { return a.first < b.first; });
        m.neighbourCount = int(k);
        for (size_t i = 0; i < k; ++i) {
            const Minutia &o = *near[i].second;
            Minutia::Neighbour &n = m.neighbours[i];
            n.distance = std::clamp(int(std::lround(std::sqrt(double(near[i].first)) / 2)), 4, 255);
            n.bearing =
                (toUnits(std::atan2(double(o.y - m.y), double(o.x - m.x))) - m.direction) & 255;
            n.turn = (o.direction - m.direction) & 255;
        }
    }
}

constexpr int MaxAnchors = 24;

// The indexes of the minutiae nearest the middle of the print's minutiae, at most MaxAnchors.
int middleMinutiae(const Decoded &d, int *out)
{
    const int n = int(d.minutiae.size());
    double cx = 0, cy = 0;
    for (const Minutia &m : d.minutiae) {
        cx += m.x;
        cy += m.y;
    }
    cx /= std::max(n, 1);
    cy /= std::max(n, 1);
    std::pair<double, int> byDistance[MaxMinutiae];
    for (int i = 0; i < n; ++i) {
        const double dx = d.minutiae[size_t(i)].x - cx, dy = d.minutiae[size_t(i)].y - cy;
        byDistance[i] = {dx * dx + dy * dy, i};
    }
    const int count = std::min(n, MaxAnchors);
    std::partial_sort(byDistance, byDistance + count, byDistance + n);
    for (int i = 0; i < count; ++i)
        out[i] = byDistance[i].second;
    return count;
}

} // namespace

Extraction extractTemplate(const QImage &image, const std::vector<QPoint> &positions, bool findCore)
{
    Extraction result;
    if (image.isNull() || image.width() < 4 * Block || image.height() < 4 * Block)
        return result;
    const Plate p = plateOf(image);
    const int bw = p.width / Block, bh = p.height / Block;
    std::vector<BlockInfo> blocks(size_t(bw) * size_t(bh));
    int foreground = 0, good = 0;
    double sumX = 0, sumY = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            double sum = 0, sum2 = 0;
            for (int y = by * Block; y < (by + 1) * Block; ++y)
                for (int x = bx * Block; x < (bx + 1) * Block; ++x) {
                    const double v = p.at(x, y);
                    sum += v;
                    sum2 += v * v;
                }
            const double count = Block * Block;
            const double mean = sum / count;
            const double deviation = std::sqrt(std::max(0.0, sum2 / count - mean * mean));
            const Tensor t = tensorOver(p, bx * Block - 4, by * Block - 4, (bx + 1) * Block + 4,
                                        (by + 1) * Block + 4);
            BlockInfo &b = blocks[size_t(by) * size_t(bw) + size_t(bx)];
            b.foreground = deviation >= 22 && mean <= 215;
            b.angle = t.ridgeAngle();
            b.good = b.foreground && t.coherence() >= 0.45;
            if (b.foreground) {
                ++foreground;
                sumX += (bx + 0.5) * Block;
                sumY += (by + 0.5) * Block;
            }
            if (b.good)
                ++good;
        }
    const int total = bw * bh;
    if (foreground < std::max(3, total / 20)) {
        result.placement = Placement::NoFinger;
        return result;
    }
    const double centreX = sumX / foreground, centreY = sumY / foreground;
    auto blockAt = [&](int bx, int by) -> const BlockInfo * {
        if (bx < 0 || by < 0 || bx >= bw || by >= bh)
            return nullptr;
        return &blocks[size_t(by) * size_t(bw) + size_t(bx)];
    };

    // Minutiae on clear ridges away from the print's edge, each with its ridge direction.
    std::vector<Minutia> minutiae;
    for (const QPoint &pos : positions) {
        const int bx = pos.x() / Block, by = pos.y() / Block;
        const BlockInfo *home = blockAt(bx, by);
        if (!home || !home->good)
            continue;
        bool inside = true;
        for (int v = -1; v <= 1 && inside; ++v)
            for (int u = -1; u <= 1 && inside; ++u) {
                const BlockInfo *b = blockAt(bx + u, by + v);
                inside = b && b->foreground;
            }
        if (!inside)
            continue;
        const Tensor t = tensorOver(p, pos.x() - 8, pos.y() - 8, pos.x() + 9, pos.y() + 9);
        double angle = t.ridgeAngle();
        // The ridge runs on towards the darker side: an ending along its ridge, a fork
        // along its stem.
        double ahead = 0, behind = 0;
        for (int step = 3; step <= 9; ++step) {
            const double dx = step * std::cos(angle), dy = step * std::sin(angle);
            ahead += p.at(int(std::lround(pos.x() + dx)), int(std::lround(pos.y() + dy)));
            behind += p.at(int(std::lround(pos.x() - dx)), int(std::lround(pos.y() - dy)));
        }
        if (behind < ahead)
            angle += Pi;
        Minutia m;
        m.x = pos.x();
        m.y = pos.y();
        m.direction = toUnits(angle);
        minutiae.push_back(m);
    }
    // The middle of the print is the part every impression shares.
    if (int(minutiae.size()) > MaxMinutiae) {
        std::nth_element(minutiae.begin(), minutiae.begin() + MaxMinutiae, minutiae.end(),
                         [&](const Minutia &a, const Minutia &b) {
                             return std::hypot(a.x - centreX, a.y - centreY) <
                                    std::hypot(b.x - centreX, b.y - centreY);
                         });
        minutiae.resize(MaxMinutiae);
    }
    std::sort(minutiae.begin(), minutiae.end(), [](const Minutia &a, const Minutia &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    fillNeighbours(minutiae);

    const double area = std::min(1.0, foreground / (0.5 * total));
    const double clarity = double(good) / foreground;
    const double detail = std::min(1.0, double(minutiae.size()) / 20);
    result.quality = std::clamp(int(std::lround(100 * area * clarity * detail)), 0, 100);
    result.minutiae = int(minutiae.size());

    if (int(minutiae.size()) < MinMinutiae) {
        result.placement = Placement::NoFinger;
        return result;
    }
    const double offsetX = (centreX - p.width / 2.0) / p.width;
    const double offsetY = (centreY - p.height / 2.0) / p.height;
    if (std::max(std::abs(offsetX), std::abs(offsetY)) > 0.2) {
        if (std::abs(offsetX) >= std::abs(offsetY))
            result.placement = offsetX > 0 ? Placement::MoveLeft : Placement::MoveRight;
        else
            result.placement = offsetY > 0 ? Placement::MoveUp : Placement::MoveDown;
        return result;
    }
    if (findCore) {
        // A core is where the ridge direction turns back by half a circle around a small ring
        // (walked here in the order of rising image angles); a delta turns it forward by half a
        // circle and says nothing about where the finger's middle is. A print is off-centre
        // when it shows cores and none near the middle of the plate; a plain arch has no core.
        static const int ringX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
        static const int ringY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
        bool anyCore = false, centredCore = false;
        for (int by = 1; by + 1 < bh && !centredCore; ++by)
            for (int bx = 1; bx + 1 < bw && !centredCore; ++bx) {
                bool clear = true;
                double index = 0;
                for (int k = 0; k < 8 && clear; ++k) {
                    const BlockInfo *a = blockAt(bx + ringX[k], by + ringY[k]);
                    const BlockInfo *b = blockAt(bx + ringX[(k + 1) % 8], by + ringY[(k + 1) % 8]);
                    clear = a->foreground && b->foreground;
                    index += angleStep(a->angle, b->angle);
                }
                if (!clear || std::abs(index + Pi) > Pi / 4)
                    continue;
                anyCore = true;
                const double cx = ((bx + 0.5) * Block - p.width / 2.0) / p.width;
                const double cy = ((by + 0.5) * Block - p.height / 2.0) / p.height;
                centredCore = std::max(std::abs(cx), std::abs(cy)) <= 0.3;
            }
        if (anyCore && !centredCore) {
            result.placement = Placement::OffCore;
            return result;
        }
    }
    Decoded decoded;
    decoded.width = p.width;
    decoded.height = p.height;
    decoded.quality = result.quality;
    decoded.minutiae = std::move(minutiae);
    result.templ = encodeTemplate(decoded);
    result.placement = Placement::Good;
    return result;
}

QByteArray encodeTemplate(const Decoded &templ)
{
    QByteArray out;
    const int count = std::min(int(templ.minutiae.size()), MaxMinutiae);
    out.reserve(HeaderSize + count * MinutiaSize);
    out.append(Magic, 4);
    auto put16 = [&](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    put16(templ.width);
    put16(templ.height);
    out.append(char(std::clamp(templ.quality, 0, 100)));
    out.append(char(count));
    for (int i = 0; i < count; ++i) {
        const Minutia &m = templ.minutiae[size_t(i)];
        put16(m.x);
        put16(m.y);
        out.append(char(m.direction));
        for (int k = 0; k < NeighbourCount; ++k) {
            const bool used = k < m.neighbourCount;
            out.append(char(used ? m.neighbours[size_t(k)].distance : 0));
            out.append(char(used ? m.neighbours[size_t(k)].bearing : 0));
            out.append(char(used ? m.neighbours[size_t(k)].turn : 0));
        }
    }
    return out;
}

bool decodeTemplate(const uchar *data, int size, Decoded *out, bool asProbe)
{
    if (!data || size < HeaderSize || std::memcmp(data, Magic, 4) != 0)
        return false;
    const int count = data[9];
    if (count > MaxMinutiae || size != HeaderSize + count * MinutiaSize)
        return false;
    auto get16 = [&](int at) { return int(data[at]) | int(data[at + 1]) << 8; };
    out->width = get16(4);
    out->height = get16(6);
    out->quality = data[8];
    if (out->width <= 0 || out->height <= 0 || out->quality > 100)
        return false;
    out->minutiae.resize(size_t(count));
    out->sortedByY = true;
    for (int i = 0; i < count; ++i) {
        const uchar *at = data + HeaderSize + i * MinutiaSize;
        Minutia &m = out->minutiae[size_t(i)];
        m.x = get16(int(at - data));
        m.y = get16(int(at - data) + 2);
        if (m.x >= out->width || m.y >= out->height)
            return false;
        if (i > 0 && m.y < out->minutiae[size_t(i - 1)].y)
            out->sortedByY = false;
        m.direction = at[4];
        m.neighbourCount = 0;
        m.bins = 0;
        m.bearingBins = 0;
        m.reach = {};
        m.reachBearing = {};
        for (int k = 0; k < NeighbourCount; ++k) {
            const uchar *n = at + 5 + 3 * k;
            if (n[0] == 0)
                break;
            m.neighbours[size_t(k)] = {n[0], n[1], n[2]};
            ++m.neighbourCount;
            m.bins |= quint64(1) << neighbourBin(n[0], n[2]);
            m.bearingBins |= quint64(1) << bearingBin(n[0], n[1]);
            if (asProbe) {
                m.reach[size_t(k)] = neighbourReach(n[0], n[2]);
                m.reachBearing[size_t(k)] = bearingReach(n[0], n[1]);
            }
        }
    }
    out->anchors.clear();
    if (asProbe) {
        int anchors[MaxMinutiae];
        out->anchors.assign(anchors, anchors + middleMinutiae(*out, anchors));
    }
    return true;
}

namespace {

// How many neighbours of the two minutiae agree in distance, bearing and direction; stops
// early once `needed` can no longer be reached. `flip` (0 or 128) turns the second minutia's
// own direction round. With `eitherWay` a neighbour whose direction points the other way
// agrees too, if it lies where the other's lies more closely.
int localAgreement(const Minutia &a, const Minutia &b, int needed, int flip = 0,
                   bool eitherWay = false)
{
    int agreed = 0;
    for (int i = 0; i < a.neighbourCount; ++i) {
        if (agreed + a.neighbourCount - i < needed)
            return agreed;
        const Minutia::Neighbour &na = a.neighbours[size_t(i)];
        const int slack = distanceSlack(na.distance);
        const int bearing = (na.bearing - flip) & 255;
        for (int j = 0; j < b.neighbourCount; ++j) {
            const Minutia::Neighbour &nb = b.neighbours[size_t(j)];
            const int apart = std::abs(na.distance - nb.distance);
            const int aside = circular(bearing, nb.bearing);
            if (apart > slack || aside > 14)
                continue;
            if (circular(na.turn, nb.turn) <= 18 ||
                (eitherWay && halfCircular(na.turn, nb.turn) <= 18 && aside <= 7 &&
                 apart <= 1 + na.distance / 16)) {
                ++agreed;
                break;
            }
        }
    }
    return agreed;
}

struct Seed {
    int agreement;
    int a, b;
};

constexpr int MaxSeeds = 5;
constexpr int MinSeeds = 2;
constexpr int SeedAgreement = 3;
constexpr int PairAgreement = 2;
// How far a finger may lie turned against its enrolment (60 degrees either way, in 256ths of a
// circle) plus the play of a minutia's direction.
constexpr int MaxTurn = 43 + 16;
constexpr int CloserLooks = 2;
// Alignments with fewer pairs than this are strangers anyway; finer turning does not pay.
constexpr int RefineFrom = 6;
constexpr int RefineRounds = 3;
// The minutiae of an overlap the points are counted per.
constexpr int SharedScale = 40;

// Whether a point lies on the print's plate, away from its border.
inline bool inside(const Decoded &d, double x, double y)
{
    return x >= 8 && y >= 8 && x < d.width - 8 && y < d.height - 8;
}

} // namespace

int matchScore(const Decoded &a, const Decoded &b)
{
    const int na = int(a.minutiae.size()), nb = int(b.minutiae.size());
    if (na == 0 || nb == 0)
        return 0;
    // Pairs that look alike from where they stand are the candidate anchors. Their surroundings
    // are measured from their own direction, so a finger turned on the plate still finds its
    // anchors; pairs further apart in direction than a finger turns are not tried. The anchors
    // of the first print come from its middle, the part every impression shares.
    int anchors[MaxMinutiae];
    int anchorCount = int(a.anchors.size());
    if (anchorCount > 0)
        std::copy(a.anchors.begin(), a.anchors.end(), anchors);
    else
        anchorCount = middleMinutiae(a, anchors);
    // The second print's directions and bins side by side, for the quick tests.
    int directionsB[MaxMinutiae];
    quint64 binsB[MaxMinutiae], bearingBinsB[MaxMinutiae];
    for (int j = 0; j < nb; ++j) {
        directionsB[j] = b.minutiae[size_t(j)].direction;
        binsB[j] = b.minutiae[size_t(j)].bins;
        bearingBinsB[j] = b.minutiae[size_t(j)].bearingBins;
    }
    Seed seeds[MaxSeeds];
    int seedCount = 0;
    for (int n = 0; n < anchorCount; ++n) {
        const int i = anchors[n];
        const Minutia &ma = a.minutiae[size_t(i)];
        if (ma.neighbourCount < SeedAgreement)
            continue;
        const quint64 r0 = ma.reach[0], r1 = ma.reach[1], r2 = ma.reach[2], r3 = ma.reach[3];
        const quint64 q0 = ma.reachBearing[0], q1 = ma.reachBearing[1], q2 = ma.reachBearing[2],
                      q3 = ma.reachBearing[3];
        for (int j = 0; j < nb; ++j) {
            if (circular(ma.direction, directionsB[j]) > MaxTurn)
                continue;
            const quint64 bins = binsB[j], bearings = bearingBinsB[j];
            const int possible = ((r0 & bins) != 0 && (q0 & bearings) != 0) +
                                 ((r1 & bins) != 0 && (q1 & bearings) != 0) +
                                 ((r2 & bins) != 0 && (q2 & bearings) != 0) +
                                 ((r3 & bins) != 0 && (q3 & bearings) != 0);
            if (possible < SeedAgreement)
                continue;
            const Minutia &mb = b.minutiae[size_t(j)];
            const int agreement = localAgreement(ma, mb, SeedAgreement);
            if (agreement < SeedAgreement)
                continue;
            if (seedCount < MaxSeeds) {
                seeds[seedCount++] = {agreement, i, j};
            } else {
                Seed *weakest =
                    std::min_element(seeds, seeds + MaxSeeds, [](const Seed &x, const Seed &y) {
                        return x.agreement < y.agreement;
                    });
                if (weakest->agreement < agreement)
                    *weakest = {agreement, i, j};
            }
        }
    }
    // A single anchor pair that looks alike is what two strangers show about once in three
    // comparisons; another impression of the same finger shows several. One alone is not worth
    // the alignment.
    if (seedCount < MinSeeds)
        return 0;
    // Counts the pairs that lie where the turn about a0 onto b0 puts them, noting them.
    char taken[MaxMinutiae];
    // Without `pairs` only the places are compared (a quick first count).
    auto count = [&](double ax0, double ay0, double bx0, double by0, double radians,
                     std::pair<int, int> *pairs, int *weightOut) {
        const int turn = toUnits(radians);
        const double c = std::cos(radians), sn = std::sin(radians);
        std::fill(taken, taken + nb, 0);
        int matched = 0, weight = 0;
        for (int i = 0; i < na; ++i) {
            const Minutia &ma = a.minutiae[size_t(i)];
            const double rx = ma.x - ax0, ry = ma.y - ay0;
            const double x = bx0 + c * rx - sn * ry;
            const double y = by0 + sn * rx + c * ry;
            // The skin stretches: the further from the anchor, the more room.
            const double reach = 6 + 0.05 * std::sqrt(rx * rx + ry * ry);
            const int direction = (ma.direction + turn) & 255;
            int pick = -1;
            double pickDistance = reach * reach;
            // Templates list their minutiae from top to bottom: only a band needs looking at.
            int from = 0, to = nb;
            if (b.sortedByY) {
                const auto row = [&](double limit) {
                    return int(
                        std::lower_bound(b.minutiae.begin(), b.minutiae.end(), limit,
                                         [](const Minutia &m, double v) { return m.y < v; }) -
                        b.minutiae.begin());
                };
                from = row(y - reach);
                to = row(y + reach + 1);
            }
            for (int j = from; j < to; ++j) {
                if (taken[j])
                    continue;
                const Minutia &mb = b.minutiae[size_t(j)];
                const double dx = mb.x - x, dy = mb.y - y;
                const double d2 = dx * dx + dy * dy;
                if (d2 <= pickDistance && halfCircular(direction, mb.direction) <= 16) {
                    pick = j;
                    pickDistance = d2;
                }
            }
            // A pair counts only when its neighbourhoods agree too: chance neighbours of
            // another finger lie close by often, their surroundings rarely, and hardly ever
            // all of them. So each further agreeing neighbour counts one point more.
            if (pick >= 0 && !pairs) {
                taken[pick] = 1;
                ++weight;
            } else if (pick >= 0) {
                taken[pick] = 1;
                const Minutia &mb = b.minutiae[size_t(pick)];
                const int flip = circular(direction, mb.direction) <= 64 ? 0 : 128;
                const int agreed = localAgreement(ma, mb, PairAgreement, flip, true);
                if (agreed >= PairAgreement) {
                    pairs[matched++] = {i, pick};
                    weight += agreed - 1;
                }
            }
        }
        *weightOut = weight;
        return matched;
    };

    // Every anchor pair is placed roughly first; the neighbourhoods are compared only for the
    // alignments that place the most minutiae.
    int placed[MaxSeeds];
    for (int s = 0; s < seedCount; ++s) {
        const Minutia &anchorA = a.minutiae[size_t(seeds[s].a)];
        const Minutia &anchorB = b.minutiae[size_t(seeds[s].b)];
        const double radians = ((anchorB.direction - anchorA.direction) & 255) * 2 * Pi / 256;
        count(anchorA.x, anchorA.y, anchorB.x, anchorB.y, radians, nullptr, &placed[s]);
    }
    int order[MaxSeeds];
    for (int s = 0; s < seedCount; ++s) {
        int at = s;
        for (; at > 0 && placed[order[at - 1]] < placed[s]; --at)
            order[at] = order[at - 1];
        order[at] = s;
    }
    int best = 0, bestCount = 0;
    // The best alignment: a's anchor, b's anchor, the turn.
    struct Alignment {
        double ax = 0, ay = 0, bx = 0, by = 0, radians = 0;
    } at;
    std::pair<int, int> pairs[MaxMinutiae], bestPairs[MaxMinutiae];
    for (int k = 0; k < std::min(seedCount, CloserLooks); ++k) {
        const Seed &seed = seeds[order[k]];
        const Minutia &anchorA = a.minutiae[size_t(seed.a)];
        const Minutia &anchorB = b.minutiae[size_t(seed.b)];
        const double radians = ((anchorB.direction - anchorA.direction) & 255) * 2 * Pi / 256;
        int weight = 0;
        const int matched =
            count(anchorA.x, anchorA.y, anchorB.x, anchorB.y, radians, pairs, &weight);
        if (weight > best) {
            best = weight;
            bestCount = matched;
            std::copy(pairs, pairs + matched, bestPairs);
            at = {double(anchorA.x), double(anchorA.y), double(anchorB.x), double(anchorB.y),
                  radians};
        }
    }
    // One anchor's direction is a rough measure of the turn; the pairs found give a better one,
    // taken about their middle, and the better alignment may find more pairs again.
    for (int round = 0; round < RefineRounds && bestCount >= RefineFrom; ++round) {
        const int n = bestCount;
        double ax = 0, ay = 0, bx = 0, by = 0;
        for (int k = 0; k < n; ++k) {
            ax += a.minutiae[size_t(bestPairs[k].first)].x;
            ay += a.minutiae[size_t(bestPairs[k].first)].y;
            bx += b.minutiae[size_t(bestPairs[k].second)].x;
            by += b.minutiae[size_t(bestPairs[k].second)].y;
        }
        ax /= n, ay /= n, bx /= n, by /= n;
        double cross = 0, dot = 0;
        for (int k = 0; k < n; ++k) {
            const Minutia &ma = a.minutiae[size_t(bestPairs[k].first)];
            const Minutia &mb = b.minutiae[size_t(bestPairs[k].second)];
            const double px = ma.x - ax, py = ma.y - ay, qx = mb.x - bx, qy = mb.y - by;
            cross += px * qy - py * qx;
            dot += px * qx + py * qy;
        }
        int weight = 0;
        const int matched = count(ax, ay, bx, by, std::atan2(cross, dot), pairs, &weight);
        if (weight <= best)
            break;
        at = {ax, ay, bx, by, std::atan2(cross, dot)};
        best = weight;
        bestCount = matched;
        std::copy(pairs, pairs + matched, bestPairs);
    }
    if (best == 0)
        return 0;
    // A large print offers a stranger's many minutiae more chances to fall on each other; a
    // finger shifted and turned far shares less with its enrolment. So the points count per
    // minutia the two prints could share where they overlap.
    const double c = std::cos(at.radians), sn = std::sin(at.radians);
    int overlap = 0;
    for (const Minutia &m : a.minutiae) {
        const double rx = m.x - at.ax, ry = m.y - at.ay;
        overlap += inside(b, at.bx + c * rx - sn * ry, at.by + sn * rx + c * ry);
    }
    for (const Minutia &m : b.minutiae) {
        const double rx = m.x - at.bx, ry = m.y - at.by;
        overlap += inside(a, at.ax + c * rx + sn * ry, at.ay - sn * rx + c * ry);
    }
    return int(std::lround(best * SharedScale / std::max(double(SharedScale), overlap / 2.0)));
}

int matchThreshold(int securityLevel)
{
    // From bench/fingercalibrate over 2,000 and 1,000 made-up fingers (seeds from 600000 and
    // 500000, probes turned up to 45 degrees, lists of 1,000 and 500): in 5 million comparisons
    // with strangers none reached 18 and 9 reached 16 or more; the same finger scored 19 and 22
    // at the lowest, once each in 3,000, and 25 or more otherwise. Level 3 stays seven points
    // above the best stranger seen.
    static constexpr int Thresholds[7] = {18, 21, 24, 27, 30, 34, 38};
    return Thresholds[std::clamp(securityLevel, 1, 7) - 1];
}

int minimumMinutiae(int securityLevel)
{
    // Another impression shares about six in ten of a template's minutiae, at about two points
    // each: below this even a good second impression stays under the threshold.
    return (matchThreshold(securityLevel) * 5 + 5) / 6;
}

} // namespace fingerprint
