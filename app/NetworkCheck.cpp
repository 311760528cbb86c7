/*
 * Returns the platform's adapter addresses, or one "No Network found" line when it lists none.
 */
#include "app/NetworkCheck.h"

#include "platform/AdapterSource.h"

using namespace Qt::StringLiterals;

QStringList FindNetworkAdapterList()
{
    QStringList list = platform::adapterSource().adapterAddresses();
    if (list.isEmpty())
        list.append(u"No Network found"_s);
    return list;
}
