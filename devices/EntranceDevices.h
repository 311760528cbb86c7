#pragma once

#include <QByteArray>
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
    // Sends bytes to the display on `comPort`; false when they could not be sent.
    virtual bool send(int comPort, const QByteArray &bytes) = 0;
};

// The frames that show stored picture `picture` (0 to 14) on a status display: select the
// picture's start sector, then show it. For any other number only the show frame.
QByteArray displayImageFrames(int picture);

// The network camera of the hall; a snapshot is its current picture as JPEG.
class NetworkCamera {
public:
    virtual ~NetworkCamera() = default;
    virtual bool connected() const = 0;
    virtual QByteArray currentJpeg() = 0;
};

class PagerDevice {
public:
    virtual ~PagerDevice() = default;
    // Searches the pager's transmitter; true when it was found.
    virtual bool open() = 0;
    // Calls the pager of entrance slot `slot` (0 the counter, 1 to 5 the gates).
    virtual bool call(int slot, QString *error) = 0;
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
NetworkCamera &networkCamera();
void setNetworkCamera(NetworkCamera *camera);
FingerprintScanners &fingerprintScanners();
void setFingerprintScanners(FingerprintScanners *scanners);

} // namespace devices
