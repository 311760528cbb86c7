#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace devices {

// One USB HID device at a time, found by its vendor and product identifiers. The pager talks
// through this, so tests can stand in for the radio transmitter.
class HidTransport {
public:
    virtual ~HidTransport() = default;
    // Opens the first present device with these identifiers for reading and writing; false
    // with the error when there is none or it cannot be opened.
    virtual bool open(quint16 vendorId, quint16 productId, QString *error) = 0;
    virtual void close() = 0;
    // Writes one output report whose byte 0 is the report identifier.
    virtual bool write(const QByteArray &report, QString *error) = 0;
    // Waits up to `timeoutMs` for one input report of at most `length` bytes; false with the
    // error when none came in time or the device failed.
    virtual bool read(QByteArray *report, int length, int timeoutMs, QString *error) = 0;
};

// The platform's HID access; on a build without it, one that never finds a device.
std::unique_ptr<HidTransport> createHidTransport();

} // namespace devices
