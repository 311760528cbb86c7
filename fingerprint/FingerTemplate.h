#pragma once

#include <QByteArray>
#include <QImage>

// The template of a finger image and the score of two templates. The image is cut into a
// 16 x 16 grid; each cell's mean brightness, normalised over the whole image, is one byte.
namespace fingerprint {

struct Extraction {
    QByteArray templ; // empty when no finger could be found
    int quality = 0;  // 0 to 100
};

Extraction extractTemplate(const QImage &image);
bool isTemplate(const QByteArray &templ);
// Correlation of the two templates, -1 to 1; 1 for the same image.
double matchScore(const QByteArray &a, const QByteArray &b);
// The lowest score that counts as a match at security level 1 (lenient) to 7 (strict).
double matchThreshold(int securityLevel);

} // namespace fingerprint
