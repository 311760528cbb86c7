/*
 * Keeps the installed entrance devices as raw pointers and hands out each one. When none is set,
 * it hands out a built-in fallback that finds no device. Also builds the byte frames that show a
 * stored picture on a status display.
 */
#include "devices/EntranceDevices.h"

using namespace Qt::StringLiterals;

namespace devices {
namespace {
class NoDisplays : public DisplayPorts {
public:
    bool open(int, int) override { return false; }
    bool send(int, const QByteArray &) override { return false; }
};
class NoCamera : public NetworkCamera {
public:
    bool connected() const override { return false; }
    QByteArray currentJpeg() override { return {}; }
};
class NoPager : public PagerDevice {
public:
    bool open() override { return false; }
    // Of the fallbacks, only the pager writes an error text, so a caller can show that the pager
    // is missing.
    bool call(int, QString *error) override
    {
        if (error)
            *error = u"TARVELO-Pager nicht gefunden"_s;
        return false;
    }
};
class NoScanners : public FingerprintScanners {
public:
    QStringList init(QString *) override { return {}; }
    void uninit() override {}
};

NoDisplays g_noDisplays;
NoPager g_noPager;
NoScanners g_noScanners;
NoCamera g_noCamera;
// Not owned. Each setter stores the pointer as given, and nullptr returns to the fallback.
NetworkCamera *g_camera = nullptr;
DisplayPorts *g_displays = nullptr;
PagerDevice *g_pager = nullptr;
FingerprintScanners *g_scanners = nullptr;
} // namespace

DisplayPorts &displayPorts()
{
    return g_displays ? *g_displays : g_noDisplays;
}
void setDisplayPorts(DisplayPorts *ports)
{
    g_displays = ports;
}
PagerDevice &pagerDevice()
{
    return g_pager ? *g_pager : g_noPager;
}
void setPagerDevice(PagerDevice *pager)
{
    g_pager = pager;
}
NetworkCamera &networkCamera()
{
    return g_camera ? *g_camera : g_noCamera;
}
void setNetworkCamera(NetworkCamera *camera)
{
    g_camera = camera;
}
FingerprintScanners &fingerprintScanners()
{
    return g_scanners ? *g_scanners : g_noScanners;
}
void setFingerprintScanners(FingerprintScanners *scanners)
{
    g_scanners = scanners;
}

QByteArray displayImageFrames(int picture)
{
    QByteArray frames;
    // A number the display does not store selects nothing; the draw frame still goes.
    if (picture >= 0 && picture <= 14) {
        // Pictures 0 to 12 start at picture × 65, so picture 5 starts at sector 325. Pictures 13
        // and 14 take the fixed sectors 910 and 975.
        const int sector = picture <= 12 ? picture * 65 : picture == 13 ? 910 : 975;
        frames.append(char(0xFF)).append(char(0xB8)).append(char(0)).append(char(0));
        // The sector is sent high byte first: 325 goes out as 0x01, 0x45.
        frames.append(char((sector >> 8) & 0xFF)).append(char(sector & 0xFF));
    }
    // This six-byte frame follows every select frame. It is sent alone when the picture number is
    // out of range.
    frames.append(char(0xFF)).append(char(0xB3)).append(4, char(0));
    return frames;
}

} // namespace devices
