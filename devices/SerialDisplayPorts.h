#pragma once

#include "devices/EntranceDevices.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

class QSerialPort;

namespace devices {

inline constexpr int DisplayCount = 5;
inline constexpr int DisplayComPortCount = 9;

// The device behind COM port `comPort`: the environment variable TARVELO_COM<n> when set,
// else /dev/ttyS<n-1>.
QString displayComDevice(int comPort);

// The status displays on real serial ports, 9600 baud, no parity, 8 data bits, 1 stop bit.
// Each display holds at most one port and each port serves at most one display; the ports
// stay open until this object goes.
class SerialDisplayPorts : public DisplayPorts {
public:
    SerialDisplayPorts();
    ~SerialDisplayPorts() override;
    SerialDisplayPorts(const SerialDisplayPorts &) = delete;
    SerialDisplayPorts &operator=(const SerialDisplayPorts &) = delete;

    // Opens the port, initialises the display (FF B1, FF D7) and shows picture 7 on it. False,
    // with nothing sent, when the numbers are out of range, the display already holds a port,
    // another display holds this one, or the device is absent or in use.
    bool open(int display, int comPort) override;
    // False when no display holds `comPort` or the bytes could not be handed to the device.
    bool send(int comPort, const QByteArray &bytes) override;

    // The COM port display `display` holds, 0 when none.
    int portOf(int display) const;

private:
    struct Held {
        int comPort = 0;
        std::unique_ptr<QSerialPort> port;
    };
    QSerialPort *portFor(int comPort) const;
    static bool write(QSerialPort &port, const QByteArray &bytes);

    std::array<Held, DisplayCount> m_held;
};

} // namespace devices
