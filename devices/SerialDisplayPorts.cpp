#include "devices/SerialDisplayPorts.h"

#include <QSerialPort>

using namespace Qt::StringLiterals;

namespace devices {

QString displayComDevice(int comPort)
{
    const QString variable = u"TARVELO_COM"_s + QString::number(comPort);
    const QString named = qEnvironmentVariable(variable.toLatin1().constData());
    return named.isEmpty() ? u"/dev/ttyS"_s + QString::number(comPort - 1) : named;
}

SerialDisplayPorts::SerialDisplayPorts() = default;
SerialDisplayPorts::~SerialDisplayPorts() = default;

bool SerialDisplayPorts::open(int display, int comPort)
{
    if (display < 1 || display > DisplayCount || comPort < 1 || comPort > DisplayComPortCount)
        return false;
    Held &held = m_held[display - 1];
    if (held.port || portFor(comPort))
        return false;

    auto port = std::make_unique<QSerialPort>(displayComDevice(comPort));
    // Nothing the display sends is read, so the port is opened for writing only.
    if (!port->open(QIODevice::WriteOnly))
        return false;
    if (!port->setBaudRate(QSerialPort::Baud9600) || !port->setParity(QSerialPort::NoParity) ||
        !port->setDataBits(QSerialPort::Data8) || !port->setStopBits(QSerialPort::OneStop) ||
        !port->setFlowControl(QSerialPort::NoFlowControl))
        return false;
    if (!write(*port, "\xFF\xB1"_ba) || !write(*port, "\xFF\xD7"_ba))
        return false;
    // The display counts as set once it is initialised; the greeting picture may still fail.
    write(*port, displayImageFrames(7));
    held.comPort = comPort;
    held.port = std::move(port);
    return true;
}

bool SerialDisplayPorts::send(int comPort, const QByteArray &bytes)
{
    QSerialPort *port = portFor(comPort);
    return port && write(*port, bytes);
}

int SerialDisplayPorts::portOf(int display) const
{
    if (display < 1 || display > DisplayCount)
        return 0;
    return m_held[display - 1].port ? m_held[display - 1].comPort : 0;
}

QSerialPort *SerialDisplayPorts::portFor(int comPort) const
{
    for (const Held &held : m_held)
        if (held.port && held.comPort == comPort)
            return held.port.get();
    return nullptr;
}

bool SerialDisplayPorts::write(QSerialPort &port, const QByteArray &bytes)
{
    if (port.write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the driver now rather than at the next turn of the event loop: the
    // start-up opens the ports before the loop runs, and frames must leave in order.
    port.flush();
    return true;
}

} // namespace devices
