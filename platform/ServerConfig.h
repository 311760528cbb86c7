#pragma once

#include <QByteArray>

namespace platform {

// The central server's base address, "http://host[:port]" without a trailing slash: the
// environment variable TARVELO_SERVER, else cl.ini [server] ServerDataAddress, else the default.
QByteArray serverDataAddress();

} // namespace platform
