// fake_finger SOCKET FINGER [IMPRESSION]
// Puts impression IMPRESSION (default 1) of made-up finger FINGER on the virtual reader whose
// socket libfprint listens on (the FP_VIRTUAL_IMAGE of the running station).
#include "SyntheticFinger.h"
#include "VirtualScanner.h"

#include <QFileInfo>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOCKET FINGER [IMPRESSION]\n", argv[0]);
        return 2;
    }
    const QString socket = QString::fromLocal8Bit(argv[1]);
    const quint32 finger = quint32(QByteArray(argv[2]).toUInt());
    const quint32 impression = argc > 3 ? quint32(QByteArray(argv[3]).toUInt()) : 1;
    const testsupport::SyntheticFinger made(finger);
    const QImage image =
        made.impression(testsupport::SyntheticFinger::randomImpression(finger * 1000 + impression));
    testsupport::VirtualScanner scanner(QFileInfo(socket).absolutePath());
    scanner.setSocketPath(socket);
    if (!scanner.put(image)) {
        std::fprintf(stderr, "no reader listens on %s\n", argv[1]);
        return 1;
    }
    // The reader reads the image while the station waits for a finger.
    QThread::sleep(2);
    return 0;
}
