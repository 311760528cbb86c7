#pragma once

#include "devices/EntranceDevices.h"
#include "devices/HidTransport.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace devices {

// The output report that calls the pager of entrance slot `slot` (0 the counter, 1 to 5 the
// gates): 65 bytes, report identifier 0 first, the slot's pager digit "1" to "6" in byte 16.
// Any other slot leaves that byte 0.
QByteArray PagerCallReport(int slot);

// The USB radio transmitter that calls the staff's pagers. It is searched at start and again
// by the next call after an exchange failed; a call blocks until the answer or the time-out.
class USB_HID_Functions : public PagerDevice {
public:
    static constexpr quint16 VendorId = 0x20A0;
    static constexpr quint16 ProductId = 0x4102;
    static constexpr int AnswerLength = 64;
    static constexpr int AnswerTimeoutMs = 5000;

    USB_HID_Functions(); // through the platform's HID access
    explicit USB_HID_Functions(HidTransport &transport);
    ~USB_HID_Functions() override;
    USB_HID_Functions(const USB_HID_Functions &) = delete;
    USB_HID_Functions &operator=(const USB_HID_Functions &) = delete;

    // Searches the transmitter anew; true when it was found and opened.
    bool open() override;
    // Sends the call of `slot` and waits for the answer; false with the error when the slot
    // has no pager, no transmitter is there or the exchange failed (the transmitter is then
    // closed and searched again by the next call).
    bool call(int slot, QString *error) override;
    bool found() const { return m_found; }

private:
    std::unique_ptr<HidTransport> m_owned;
    HidTransport &m_transport;
    bool m_found = false;
};

} // namespace devices
