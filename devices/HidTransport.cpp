/*
 * Chooses the HID implementation at build time. With TARVELO_HAVE_HIDAPI defined it uses hidapi.
 * Otherwise it uses a transport whose open fails with a not-supported message and whose reads and
 * writes report that no device is open.
 */
#include "devices/HidTransport.h"

#ifdef TARVELO_HAVE_HIDAPI
#include "devices/HidApiTransport.h"
#endif

using namespace Qt::StringLiterals;

namespace devices {
namespace {
class NoHidTransport : public HidTransport {
public:
    bool open(quint16, quint16, QString *error) override
    {
        if (error)
            *error = u"USB-HID wird auf diesem System nicht unterstützt"_s;
        return false;
    }
    void close() override {}
    bool write(const QByteArray &, QString *error) override
    {
        if (error)
            *error = u"Kein USB-HID-Gerät geöffnet"_s;
        return false;
    }
    bool read(QByteArray *, int, int, QString *error) override
    {
        if (error)
            *error = u"Kein USB-HID-Gerät geöffnet"_s;
        return false;
    }
};
} // namespace

// Each call returns a new transport, owned by the caller, with no device open.
std::unique_ptr<HidTransport> createHidTransport()
{
#ifdef TARVELO_HAVE_HIDAPI
    return std::make_unique<HidApiTransport>();
#else
    return std::make_unique<NoHidTransport>();
#endif
}

} // namespace devices
