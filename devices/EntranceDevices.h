#pragma once

#include <QString>
#include <QStringList>

// The entrance hardware the main window's load opens: serial status displays, the USB pager
// and the fingerprint scanners. Each sits behind one interface; the fallback reports that no
// device is there, so a station without hardware starts as usual.
namespace devices {

class DisplayPorts {
public:
    virtual ~DisplayPorts() = default;
    // Opens COM port `comPort` (1 to 9) for display `display` (1 to 5); false when the port is
    // absent, in use or already held.
    virtual bool open(int display, int comPort) = 0;
};

class PagerDevice {
public:
    virtual ~PagerDevice() = default;
    virtual bool open() = 0;
};

class FingerprintScanners {
public:
    virtual ~FingerprintScanners() = default;
    // Starts the scanner library; the serial numbers of the connected scanners, or an error.
    virtual QStringList init(QString *error) = 0;
    virtual void uninit() = 0;
};

DisplayPorts &displayPorts();
void setDisplayPorts(DisplayPorts *ports); // nullptr restores the fallback
PagerDevice &pagerDevice();
void setPagerDevice(PagerDevice *pager);
FingerprintScanners &fingerprintScanners();
void setFingerprintScanners(FingerprintScanners *scanners);

} // namespace devices
