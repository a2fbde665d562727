/*
 * Builds the SensorBus from the parsed options, one sensor per address. A twin address gets a
 * second sensor with the same faults, whose concentration alone differs.
 */
#include "line_up.h"

namespace co2sim {

namespace {

constexpr int kHighestReading = 65534; // 65535 reads as "no value" in the panel

SensorModel sensorAt(std::uint8_t address, std::uint16_t ppm, const Options &options)
{
    const bool raisesException =
        options.exceptionAddresses.empty() || options.exceptionAddresses.contains(address);
    SensorModel sensor(address);
    sensor.setConcentration(ppm);
    // An interval of 1 spoils every frame, so a listed address overrides --corrupt-every.
    sensor.setCorruptEvery(options.spoilAddresses.contains(address) ? 1 : options.corruptEvery);
    sensor.setMute(options.mute || options.mutedAddresses.contains(address));
    sensor.setExceptionCode(raisesException ? options.exception : 0);
    sensor.setReplyAddress(options.replyAddress);
    sensor.setStartReadings(options.startPpm, options.startReadings);
    return sensor;
}

std::uint16_t twinPpm(std::uint16_t ppm)
{
    // The sum is an int and cannot wrap: 600 gives 700, while 65500 would give 65600, above the
    // limit, and gives 65400 instead.
    return ppm + kTwinPpmApart <= kHighestReading ? std::uint16_t(ppm + kTwinPpmApart)
                                                  : std::uint16_t(ppm - kTwinPpmApart);
}

} // namespace

SensorBus lineUp(const Options &options)
{
    SensorBus bus;
    for (std::uint8_t address : options.addresses) {
        bus.add(sensorAt(address, options.ppm, options));
        if (options.twinAddresses.contains(address))
            bus.add(sensorAt(address, twinPpm(options.ppm), options));
    }
    return bus;
}

} // namespace co2sim
