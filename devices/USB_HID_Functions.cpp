#include "devices/USB_HID_Functions.h"

using namespace Qt::StringLiterals;

namespace devices {

QByteArray PagerCallReport(int slot)
{
    QByteArray report(65, char(0));
    report[1] = char(0x01);
    report.replace(2, 6, "102030"_ba);
    report[8] = char(0x02);
    report.replace(9, 7, "0800010"_ba);
    if (slot >= 0 && slot <= 5)
        report[16] = char('1' + slot);
    report.replace(17, 10, "0122334100"_ba);
    report[27] = char(0x03);
    report[28] = char(0x04);
    return report;
}

USB_HID_Functions::USB_HID_Functions() : m_owned(createHidTransport()), m_transport(*m_owned) {}

USB_HID_Functions::USB_HID_Functions(HidTransport &transport) : m_transport(transport) {}

USB_HID_Functions::~USB_HID_Functions()
{
    if (m_found)
        m_transport.close();
}

bool USB_HID_Functions::open()
{
    // A search while the transmitter is open must not leave the old handle behind.
    if (m_found)
        m_transport.close();
    m_found = m_transport.open(VendorId, ProductId, nullptr);
    return m_found;
}

bool USB_HID_Functions::call(int slot, QString *error)
{
    // A report without a pager digit would page nobody; better to say so and send nothing.
    if (slot < 0 || slot > 5) {
        if (error)
            *error = u"Kein Pager für Platz %1"_s.arg(slot);
        return false;
    }
    if (!m_found && !open()) {
        if (error)
            *error = u"TARVELO-Pager nicht gefunden"_s;
        return false;
    }
    QString failure;
    QByteArray answer;
    if (m_transport.write(PagerCallReport(slot), &failure) &&
        m_transport.read(&answer, AnswerLength, AnswerTimeoutMs, &failure))
        return true;
    m_transport.close();
    m_found = false;
    if (error)
        *error = u"TARVELO-Pager: %1"_s.arg(failure);
    return false;
}

} // namespace devices
