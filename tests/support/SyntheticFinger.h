#pragma once

#include <QImage>
#include <QPointF>
#include <QtGlobal>

#include <vector>

// Fingerprint images made up for tests and benchmarks: a finger's ridge pattern is grown from
// noise along an orientation field with cores and deltas, and each impression of it is a
// shifted, turned, elastically bent, pressed and noisy view of that pattern.
namespace testsupport {

enum class FingerClass { Loop, Whorl, Arch, TentedArch };

class SyntheticFinger {
public:
    // The same seed always gives the same finger.
    explicit SyntheticFinger(quint32 seed);

    FingerClass fingerClass() const { return m_class; }

    struct Impression {
        double dx = 0, dy = 0;   // shift in pixels
        double angleDegrees = 0; // turn about the print's centre
        double distortion = 0;   // amplitude of the elastic bend in pixels
        double pressure = 0;     // -0.4 (light, thin ridges) to 0.4 (heavy, thick ridges)
        double noise = 8;        // grey-level noise
        double size = 1.0;       // contact area relative to a whole fingertip
        double blur = 0;         // smear radius in pixels
        quint32 seed = 1;        // for the noise and the bend
    };

    // A random but plausible impression (shift up to 20 px, turn up to 10 degrees).
    static Impression randomImpression(quint32 seed);

    // An 8-bit grey image of Width x Height, dark ridges on a light plate.
    QImage impression(const Impression &how) const;

    // Where a point of an impression's image lies on the finger itself: two minutiae of two
    // impressions are the same when they lie at the same place of the finger.
    static QPointF fingerPoint(const Impression &how, QPointF imagePoint);

    static constexpr int Width = 256;
    static constexpr int Height = 320;

private:
    double ridgeAt(double x, double y) const;

    FingerClass m_class = FingerClass::Loop;
    int m_masterWidth = 0;
    int m_masterHeight = 0;
    std::vector<float> m_master; // ridge strength -1 (valley) to 1 (ridge)
};

// A plate with nothing on it.
QImage blankPlate(int grey = 235);

} // namespace testsupport
