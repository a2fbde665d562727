#pragma once

#include "options.h"
#include "sensor_bus.h"

#include <cstdint>

namespace co2sim {

// How far apart the two sensors at a twin address read, so that their replies always differ.
constexpr std::uint16_t kTwinPpmApart = 100;

// The sensors the command line puts on the line, in address order (the second of a twin right
// after the first), each with its faults and at its starting concentration.
SensorBus lineUp(const Options &options);

} // namespace co2sim
