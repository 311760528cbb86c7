#pragma once

#include <QSize>

// libfprint finds the minutiae of every frame a reader delivers before the capture ends, and a
// frame of a few pixels crashes that search while a very large one holds it for minutes. A real
// reader delivers frames of its own fixed size; libfprint's virtual image reader takes whatever
// its socket is sent. The guard stands on that socket in front of the reader and passes on only
// frames of a size a reader can deliver; any other frame ends the waiting capture at once.
namespace fingerprint::fprint {

inline constexpr int MinFrameSide = 64;
inline constexpr int MaxFrameSide = 640;

inline bool frameSizeFits(int width, int height)
{
    return width >= MinFrameSide && height >= MinFrameSide && width <= MaxFrameSide &&
           height <= MaxFrameSide;
}

// When FP_VIRTUAL_IMAGE names a socket: listens there itself and points libfprint at a socket
// beside it. Call once, before libfprint looks for its readers.
void installFrameGuard();
// Whether a frame was refused since the last call (its size in `size`), and forgets it.
bool takeRefusedFrame(QSize *size = nullptr);

} // namespace fingerprint::fprint
