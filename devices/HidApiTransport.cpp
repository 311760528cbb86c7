/*
 * Implements HidTransport on hidapi with one device handle. open replaces the handle, close
 * releases it, and the destructor closes it. Each failure sets the optional error text and adds
 * hidapi's own message when it gives one.
 */
#include "devices/HidApiTransport.h"

#include <hidapi.h>

using namespace Qt::StringLiterals;

namespace devices {
namespace {
QString deviceError(hid_device *device, const QString &what)
{
    const wchar_t *text = hid_error(device);
    // hid_error may give no text, and then only the caller's text is used.
    return text ? what + u": "_s + QString::fromWCharArray(text) : what;
}
} // namespace

HidApiTransport::~HidApiTransport()
{
    close();
}

bool HidApiTransport::open(quint16 vendorId, quint16 productId, QString *error)
{
    // Any device already open is closed first, so at most one handle is held.
    close();
    m_device = hid_open(vendorId, productId, nullptr);
    if (!m_device && error)
        *error = deviceError(
            nullptr, u"USB-Gerät %1:%2 nicht gefunden"_s.arg(vendorId, 4, 16, QLatin1Char('0'))
                         .arg(productId, 4, 16, QLatin1Char('0'))
                         .toUpper());
    return m_device != nullptr;
}

void HidApiTransport::close()
{
    if (m_device)
        hid_close(m_device);
    m_device = nullptr;
}

bool HidApiTransport::write(const QByteArray &report, QString *error)
{
    if (!m_device) {
        if (error)
            *error = u"Kein USB-HID-Gerät geöffnet"_s;
        return false;
    }
    // hid_write returns the number of bytes written, or a negative value on failure. Only the
    // negative case counts as an error here.
    const int written =
        hid_write(m_device, reinterpret_cast<const unsigned char *>(report.constData()),
                  size_t(report.size()));
    if (written < 0) {
        if (error)
            *error = deviceError(m_device, u"Senden an das USB-Gerät fehlgeschlagen"_s);
        return false;
    }
    return true;
}

bool HidApiTransport::read(QByteArray *report, int length, int timeoutMs, QString *error)
{
    if (!m_device) {
        if (error)
            *error = u"Kein USB-HID-Gerät geöffnet"_s;
        return false;
    }
    // The buffer is sized to `length`, so at most that many bytes of a report are taken.
    QByteArray buffer(length, char(0));
    const int got = hid_read_timeout(m_device, reinterpret_cast<unsigned char *>(buffer.data()),
                                     size_t(buffer.size()), timeoutMs);
    if (got < 0) {
        if (error)
            *error = deviceError(m_device, u"Lesen vom USB-Gerät fehlgeschlagen"_s);
        return false;
    }
    // Zero bytes means the timeout passed with no report, and that gets its own error text.
    if (got == 0) {
        if (error)
            *error = u"Keine Antwort vom USB-Gerät innerhalb von %1 ms"_s.arg(timeoutMs);
        return false;
    }
    // The reply keeps only the bytes received. `report` may be null when the caller only needs the
    // outcome.
    buffer.truncate(got);
    if (report)
        *report = buffer;
    return true;
}

} // namespace devices
