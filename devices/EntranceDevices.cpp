#include "devices/EntranceDevices.h"

namespace devices {
namespace {
class NoDisplays : public DisplayPorts {
public:
    bool open(int, int) override { return false; }
};
class NoPager : public PagerDevice {
public:
    bool open() override { return false; }
};
class NoScanners : public FingerprintScanners {
public:
    QStringList init(QString *) override { return {}; }
    void uninit() override {}
};

NoDisplays g_noDisplays;
NoPager g_noPager;
NoScanners g_noScanners;
DisplayPorts *g_displays = nullptr;
PagerDevice *g_pager = nullptr;
FingerprintScanners *g_scanners = nullptr;
} // namespace

DisplayPorts &displayPorts() { return g_displays ? *g_displays : g_noDisplays; }
void setDisplayPorts(DisplayPorts *ports) { g_displays = ports; }
PagerDevice &pagerDevice() { return g_pager ? *g_pager : g_noPager; }
void setPagerDevice(PagerDevice *pager) { g_pager = pager; }
FingerprintScanners &fingerprintScanners() { return g_scanners ? *g_scanners : g_noScanners; }
void setFingerprintScanners(FingerprintScanners *scanners) { g_scanners = scanners; }

} // namespace devices
