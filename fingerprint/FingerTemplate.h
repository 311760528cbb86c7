#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QImage>
#include <QPoint>

#include <array>
#include <vector>

// Templates of finger images and their comparison. A template lists the print's minutiae
// (position and ridge direction) with, for each, its nearest neighbours as seen from it
// (distance, bearing and direction relative to its own), so that two prints can be compared
// without knowing how the finger lay on the plate.
namespace fingerprint {

inline constexpr int NeighbourCount = 4;
inline constexpr int MaxMinutiae = 58; // keeps a template within 1024 bytes

struct Minutia {
    int x = 0, y = 0;
    int direction = 0; // 0..255 for a full turn
    struct Neighbour {
        int distance = 0; // in units of two pixels
        int bearing = 0;  // 0..255, relative to the direction
        int turn = 0;     // the neighbour's direction relative to this one, 0..255
    };
    std::array<Neighbour, NeighbourCount> neighbours{};
    int neighbourCount = 0;
    // Distance bins of the neighbours, each widened by the matcher's slack, and the bins they
    // lie in: a quick first test of whether two minutiae can agree at all (decodeTemplate
    // fills them).
    std::array<quint64, NeighbourCount> reach{}, reachBearing{};
    quint64 bins = 0, bearingBins = 0; // by distance and turn; by distance and bearing
};

// Where the print lies when it lies badly; the word is part of the library's error text.
enum class Placement { Good, NoFinger, OffCore, MoveLeft, MoveRight, MoveUp, MoveDown };

struct Extraction {
    QByteArray templ; // empty when the print gave none
    int quality = 0;  // 0 to 100
    int minutiae = 0; // in the template
    Placement placement = Placement::NoFinger;
};

// Builds the template from the grey image and the minutiae positions found on it.
// `findCore` also asks that a core found on the print lies near the middle of the plate.
Extraction extractTemplate(const QImage &image, const std::vector<QPoint> &positions,
                           bool findCore);

struct Decoded {
    int width = 0, height = 0, quality = 0;
    std::vector<Minutia> minutiae;
    bool sortedByY = false; // top to bottom, as extraction writes them
    // A probe's minutiae nearest its middle, where the alignment search starts (decodeTemplate
    // fills them for a probe; matchScore finds them itself when they are missing).
    std::vector<int> anchors;
};

// `asProbe`: also the widened bins that matchScore needs of its first print only.
bool decodeTemplate(const uchar *data, int size, Decoded *out, bool asProbe = true);
QByteArray encodeTemplate(const Decoded &templ);
inline bool isTemplate(const QByteArray &templ)
{
    Decoded ignored;
    return decodeTemplate(reinterpret_cast<const uchar *>(templ.constData()), int(templ.size()),
                          &ignored);
}

// How well two prints agree under the best alignment found, however the finger was turned on
// the plate: every minutia they share counts one point for each of its neighbours beyond the
// first that agrees as well (1 to 3), counted per 40 minutiae of the overlap when the two prints
// could share more there.
int matchScore(const Decoded &a, const Decoded &b);
// The lowest score that counts as the same finger at security level 1 (lenient) to 7 (strict).
int matchThreshold(int securityLevel);
// The fewest minutiae a template needs so that another impression of the finger can still
// reach the level's threshold.
int minimumMinutiae(int securityLevel);

} // namespace fingerprint
