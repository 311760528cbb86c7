#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include <vector>

// The image-capturing fingerprint readers that libfprint drives. All libfprint work runs under
// one lock with the library's own GLib main context, so captures may run on any thread while
// the window keeps its own event loop.
namespace fingerprint::fprint {

// TooHot: the reader pauses to cool down (libfprint counts how long it has been waiting) and
// takes fingers again by itself. BadFrame: a frame of a size no reader delivers was refused.
enum class CaptureResult { Ok, NoFinger, TimedOut, Gone, Busy, TooHot, BadFrame };

struct Capture {
    CaptureResult result = CaptureResult::Gone;
    QImage image; // 8-bit grey
    std::vector<QPoint> minutiae;
    QString detail; // libfprint's message when it failed
};

// Opens every reader that can capture images; false with libfprint's message when none could
// be enumerated at all. A running set of readers is closed first. libfprint searches for
// readers at the first start of the program (FP_VIRTUAL_IMAGE is read then).
bool start(QString *error);
void stop();
int readerCount();
QString readerId(int index);
// Waits at most timeoutMs for a finger on the reader; the wait is cancelled at its end.
Capture capture(int index, int timeoutMs);
// Ends a waiting capture at once (it reports TimedOut).
void cancelCapture();

} // namespace fingerprint::fprint
