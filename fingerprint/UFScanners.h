#pragma once

#include "devices/EntranceDevices.h"

namespace fingerprint {

// The station's scanners through the fingerprint library, for devices::setFingerprintScanners.
class UFScanners : public devices::FingerprintScanners {
public:
    // Whether init switches on core detection (setting "FPC").
    void setCoreDetection(bool on) { m_coreDetection = on; }

    // Starts the library, gives each scanner the capture time-out of 5000 ms (and core
    // detection when set) and returns the serial numbers in handle order; empty with the
    // library's text in `error` when it cannot start.
    QStringList init(QString *error) override;
    void uninit() override;

private:
    bool m_coreDetection = false;
};

} // namespace fingerprint
