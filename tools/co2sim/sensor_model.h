#pragma once

#include "frames.h"

#include <cstdint>
#include <optional>
#include <span>

namespace co2sim {

// The sensor as a Modbus RTU slave, without any I/O: requests in, replies out.
//
// Registers (functions 3 and 4, from 0): 0 concentration in ppm, 1 temperature x 10,
// 2 relative humidity x 10, 3..8 reserved (read as 0), 9 the CO2 correction value.
// Function 6 writes the correction at 0x0A09 and the device address at 0x0B00.
// Function 0x25 sent to address 250 (any device) reads the address.
class SensorModel
{
  public:
    static constexpr std::uint8_t kAnyDevice = 250;
    static constexpr std::uint8_t kBroadcast = 0;
    static constexpr std::uint16_t kRegisterCount = 10;
    static constexpr std::uint16_t kCorrectionRegister = 9;
    static constexpr std::uint16_t kCorrectionWrite = 0x0A09;
    static constexpr std::uint16_t kAddressWrite = 0x0B00;

    explicit SensorModel(std::uint8_t address = 1);

    // The sensor alone on its line: splits the received bytes into requests and answers them.
    Exchange receive(std::span<const std::uint8_t> received);

    // Acts on one request with a correct CRC, whoever it is for; returns what the sensor sends
    // back, if anything.
    std::optional<Bytes> answer(const Bytes &request);

    // The frame sent unasked in active-upload mode: the three readings as a function-3 reply.
    // Nothing while muted.
    std::optional<Bytes> uploadFrame();

    std::uint8_t address() const { return address_; }
    std::uint16_t concentration() const { return registers_[0]; }
    std::uint16_t correction() const { return registers_[kCorrectionRegister]; }
    void setConcentration(std::uint16_t ppm) { registers_[0] = ppm; }

    // Every nth frame sent goes out with a spoiled CRC; 0 never.
    void setCorruptEvery(unsigned n) { corruptEvery_ = n; }
    // Requests are still taken in and acted on, but nothing is sent.
    void setMute(bool mute) { mute_ = mute; }
    // Every request to its address is answered with this exception code; 0 never.
    void setExceptionCode(std::uint8_t code) { exceptionCode_ = code; }
    // Frames go out with this address in place of its own; 0 its own.
    void setReplyAddress(std::uint8_t address) { replyAddress_ = address; }
    // The first `count` reads of the concentration give `ppm` instead.
    void setStartReadings(std::uint16_t ppm, unsigned count)
    {
        startPpm_ = ppm;
        startReadings_ = count;
    }

  private:
    std::optional<Bytes> answerOwn(const Bytes &request);
    Bytes readRegisters(std::uint8_t function, std::uint16_t start, std::uint16_t count) const;
    std::optional<Bytes> writeRegister(const Bytes &request, std::uint16_t reg,
                                       std::uint16_t value);
    Bytes addressReply() const;
    Bytes exception(std::uint8_t function, std::uint8_t code) const;
    std::optional<Bytes> send(Bytes frame);

    std::uint8_t address_;
    std::uint16_t registers_[kRegisterCount] = {};
    unsigned corruptEvery_ = 0;
    unsigned framesSent_ = 0;
    bool mute_ = false;
    std::uint8_t exceptionCode_ = 0;
    std::uint8_t replyAddress_ = 0;
    std::uint16_t startPpm_ = 0;
    unsigned startReadings_ = 0;
};

} // namespace co2sim
