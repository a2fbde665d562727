// Holds a serial port from a second process, as another program would.
//   port_holder <device>           opens the device with QSerialPort
//   port_holder <directory> <n>    opens port n as co2panel does from that directory
// Prints "opened" or "failed", then keeps the port until its input closes.
#include "line/serial_comm.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2)
        return 2;

    QSerialPort port;
    SerialComm comm(args.value(0));
    bool opened = false;
    if (args.size() == 1) {
        port.setPortName(args[0]);
        opened = port.open(QIODevice::ReadWrite);
    } else {
        opened = comm.setCommPort(args[1].toInt()) && comm.setPortOpen(true);
    }
    std::printf(opened ? "opened\n" : "failed\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
