/*
 * Lists the PC's network adapters as MAC texts through a replaceable source. adapterSource returns
 * the one set by setAdapterSource, or else a real one built on QNetworkInterface.
 */
#include "platform/AdapterSource.h"

#include <QNetworkInterface>

namespace platform {

namespace {

class NetworkInterfaceAdapterSource : public AdapterSource {
public:
    QStringList adapterAddresses() override
    {
        QStringList addresses;
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &adapter : interfaces) {
            const QNetworkInterface::InterfaceFlags flags = adapter.flags();
            // Adapters that are down are skipped as well as loopback ones.
            if (flags.testFlag(QNetworkInterface::IsLoopBack) ||
                !flags.testFlag(QNetworkInterface::IsUp))
                continue;
            // An address that macText rejects still adds an empty string, so each listed adapter
            // keeps its place.
            addresses.append(macText(adapter.hardwareAddress()));
        }
        return addresses;
    }

    // "aa:bb:cc:dd:ee:ff" -> "AABBCCDDEEFF"; anything that is not six bytes has no MAC text.
    static QString macText(const QString &hardwareAddress)
    {
        QString digits = hardwareAddress;
        digits.remove(u':');
        digits.remove(u'-');
        // "aa-bb-cc-dd-ee-ff" becomes "AABBCCDDEEFF"; fewer or more digits, or a non-hex
        // character, give an empty text.
        digits = digits.toUpper();
        if (digits.size() != 12)
            return {};
        for (const QChar c : std::as_const(digits)) {
            if ((c < u'0' || c > u'9') && (c < u'A' || c > u'F'))
                return {};
        }
        return digits;
    }
};

AdapterSource *s_source = nullptr;

} // namespace

AdapterSource &adapterSource()
{
    // Built on first use.
    static NetworkInterfaceAdapterSource real;
    return s_source ? *s_source : real;
}

void setAdapterSource(AdapterSource *source)
{
    s_source = source;
}

} // namespace platform
