#pragma once

#include <QStringList>

namespace platform {

// The network adapters of the PC as MAC texts (12 upper-case hex digits), loopback excluded,
// in the order the system lists them; an adapter without a readable address gives "".
class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    virtual QStringList adapterAddresses() = 0;
};

AdapterSource &adapterSource();
void setAdapterSource(AdapterSource *source); // nullptr restores the real one

} // namespace platform
