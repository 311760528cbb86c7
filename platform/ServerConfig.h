#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The central server's base address, "http://host[:port]" without a trailing slash: the
// environment variable TARVELO_SERVER, else cl.ini [server] ServerDataAddress, else the default.
QByteArray serverDataAddress();

// An extra CA certificate file (PEM) that HTTPS trusts beside the system's store: the
// environment variable TARVELO_CA_FILE, else cl.ini [server] CaFile (a station path), else none.
QString serverCaFile();

} // namespace platform
