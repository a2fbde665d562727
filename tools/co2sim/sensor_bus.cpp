/*
 * Hands each request to every sensor and merges what they send back into one event. RTU and MBAP
 * input differ just in how the bytes are split: both end in answer(), which passes the replies to
 * collide(). Uploads go round the sensors instead, with nextUpload_ holding whose turn it is.
 */
#include "sensor_bus.h"

#include <algorithm>

namespace co2sim {

void SensorBus::add(SensorModel sensor)
{
    sensors_.push_back(sensor);
}

Exchange SensorBus::receive(std::span<const std::uint8_t> received)
{
    return splitRequests(received, [this](const Bytes &request) { return answer(request); });
}

MbapExchange SensorBus::receiveMbap(std::span<const std::uint8_t> received)
{
    return splitMbapRequests(received, [this](const Bytes &request) { return answer(request); });
}

std::optional<WireEvent> SensorBus::answer(const Bytes &request)
{
    std::vector<Bytes> replies;
    for (SensorModel &sensor : sensors_)
        if (auto reply = sensor.answer(request))
            replies.push_back(std::move(*reply));
    if (replies.empty())
        return std::nullopt;
    return WireEvent{WireEvent::Kind::Reply, collide(replies), unsigned(replies.size())};
}

std::optional<Bytes> SensorBus::uploadFrame()
{
    if (sensors_.empty())
        return std::nullopt;
    SensorModel &sensor = sensors_[nextUpload_];
    // The turn moves on even when this sensor is muted, so its slot stays silent.
    nextUpload_ = (nextUpload_ + 1) % sensors_.size();
    return sensor.uploadFrame();
}

Bytes SensorBus::collide(const std::vector<Bytes> &frames)
{
    Bytes mix;
    for (const Bytes &frame : frames) {
        // Example: 03 0C and 05 0A 11 mix to 01 08 11.
        for (std::size_t i = 0; i < std::min(mix.size(), frame.size()); ++i)
            mix[i] &= frame[i];
        if (frame.size() > mix.size())
            mix.insert(mix.end(), frame.begin() + long(mix.size()), frame.end());
    }
    if (frames.size() > 1 && crcMatches(mix))
        mix.back() ^= 0xFF;
    return mix;
}

} // namespace co2sim
