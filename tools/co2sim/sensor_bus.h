#pragma once

#include "sensor_model.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace co2sim {

// Several sensors on one RS-485 line, without any I/O. Every request reaches all of them and
// each acts on what is meant for it. When more than one answers, both drivers are on the line
// at once and what goes out is a mix of their replies (see collide()).
class SensorBus
{
  public:
    void add(SensorModel sensor);

    Exchange receive(std::span<const std::uint8_t> received);
    // The same line behind a Modbus TCP gateway: MBAP frames in and out.
    MbapExchange receiveMbap(std::span<const std::uint8_t> received);

    // The next sensor's reading frame, the sensors taking turns; nothing when it is muted.
    std::optional<Bytes> uploadFrame();

    std::size_t size() const { return sensors_.size(); }
    SensorModel &sensor(std::size_t i) { return sensors_[i]; }
    const SensorModel &sensor(std::size_t i) const { return sensors_[i]; }

    // Frames sent at the same moment as they arrive: a line held low by either driver reads
    // low, so byte by byte the bitwise AND, and where the shorter frame ends the longer one
    // alone. A mix that still carries a right CRC by chance is spoiled further: two replies at
    // once must never pass for one.
    static Bytes collide(const std::vector<Bytes> &frames);

  private:
    std::optional<WireEvent> answer(const Bytes &request);

    std::vector<SensorModel> sensors_;
    std::size_t nextUpload_ = 0;
};

} // namespace co2sim
