#pragma once

#include "devices/HidTransport.h"

struct hid_device_;

namespace devices {

// HID access through hidapi; built only where the library is installed.
class HidApiTransport : public HidTransport {
public:
    HidApiTransport() = default;
    ~HidApiTransport() override;
    HidApiTransport(const HidApiTransport &) = delete;
    HidApiTransport &operator=(const HidApiTransport &) = delete;

    bool open(quint16 vendorId, quint16 productId, QString *error) override;
    void close() override;
    bool write(const QByteArray &report, QString *error) override;
    bool read(QByteArray *report, int length, int timeoutMs, QString *error) override;

private:
    hid_device_ *m_device = nullptr;
};

} // namespace devices
