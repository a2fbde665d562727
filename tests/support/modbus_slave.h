#pragma once

#include <QString>

#include <atomic>
#include <modbus.h>
#include <thread>

// libmodbus as the sensor: an RTU slave at address 1 on the far end of a pseudo-terminal of its
// own, answering from its register map in a thread of its own. Programs under test open
// `devicePath`. Read the map only after stop().
class ModbusSlave
{
  public:
    static constexpr int kHoldingRegisters = 0x0B01; // up to the address register 0x0B00
    static constexpr int kInputRegisters = 10;

    ModbusSlave();
    ~ModbusSlave();
    ModbusSlave(const ModbusSlave &) = delete;
    ModbusSlave &operator=(const ModbusSlave &) = delete;

    bool isServing() const { return server_.joinable(); }
    void stop();

    modbus_mapping_t *map = nullptr;
    QString devicePath;

  private:
    void serve();

    int master_ = -1; // both ends stay open, so no side sees a hang-up when a program closes
    int device_ = -1;
    modbus_t *context_ = nullptr;
    std::atomic<bool> stop_ = false;
    std::thread server_;
};
