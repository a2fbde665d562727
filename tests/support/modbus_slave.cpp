/*
 * Opens a pseudo-terminal pair and has libmodbus answer on the master end while programs open the
 * other end by its path. The constructor starts the thread last, once the map and the context
 * exist; after an earlier failure there is no thread and isServing() stays false. The destructor
 * joins the thread before it frees what serve() uses.
 */
#include "modbus_slave.h"

#include <cerrno>
#include <cstdint>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

ModbusSlave::ModbusSlave()
{
    char name[256] = {};
    if (::openpty(&master_, &device_, name, nullptr, nullptr) != 0)
        return;
    // Outside raw mode the terminal would echo bytes and translate some of them, which binary
    // frames do not survive.
    termios raw{};
    ::tcgetattr(device_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(device_, TCSANOW, &raw);
    devicePath = QString::fromLocal8Bit(name);
    map = modbus_mapping_new(0, 0, kHoldingRegisters, kInputRegisters);
    context_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1); // never connected: see below
    if (!map || !context_)
        return;
    modbus_set_slave(context_, 1);
    modbus_set_socket(context_, master_);              // serve the terminal's far end
    modbus_set_indication_timeout(context_, 0, 50000); // lets serve() look at stop_
    server_ = std::thread([this] { serve(); });
}

ModbusSlave::~ModbusSlave()
{
    stop();
    if (context_)
        modbus_free(context_);
    if (map)
        modbus_mapping_free(map);
    for (int fd : {master_, device_})
        if (fd >= 0)
            ::close(fd);
}

void ModbusSlave::stop()
{
    stop_ = true;
    if (server_.joinable())
        server_.join();
}

void ModbusSlave::serve()
{
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop_) {
        const int length = modbus_receive(context_, request);
        // A timeout only leads back to the stop_ check; after other errors the pending bytes are
        // dropped.
        if (length > 0)
            modbus_reply(context_, request, length, map);
        else if (length < 0 && errno != ETIMEDOUT)
            modbus_flush(context_);
    }
}
