#pragma once

#include "sensor_state.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

namespace prometheus {
class Counter;
class Exposer;
class Gauge;
template <typename T> class Family;
class Registry;
} // namespace prometheus

// The service's Prometheus metrics, served on /metrics by prometheus-cpp's Exposer (its own
// threads; the metrics themselves are safe to update from the event loop meanwhile):
//   co2_ppm{port,address}                       the last reading, while the sensor is online
//   co2_sensor_up{port,address}                 1 online, 0 otherwise
//   co2_requests_total{port,address,result}     polls by result (good, no_reply, ...)
//   co2_last_reading_timestamp_seconds{port,address}
//   co2_build_info{version}                     1
class Metrics
{
  public:
    Metrics(const QString &port, const QString &version);
    ~Metrics();
    Metrics(const Metrics &) = delete;
    Metrics &operator=(const Metrics &) = delete;

    // Serves /metrics at "127.0.0.1:9101" or "[::1]:9101"; false with a reason.
    bool listen(const QString &address, QString *reason);

    void addSensor(std::uint8_t address);
    // After the state has taken the poll.
    void take(const Poll &poll, const SensorState &state);
    void setAvailability(std::uint8_t address, Availability availability);

  private:
    struct SensorMetrics
    {
        std::array<prometheus::Counter *, PollResultCount> requests{};
        prometheus::Gauge *up = nullptr;
        prometheus::Gauge *ppm = nullptr;       // only while online with a reading
        prometheus::Gauge *timestamp = nullptr; // from the first reading on
        std::uint16_t lastPpm = 0;
    };

    std::map<std::string, std::string> labels(std::uint8_t address) const;

    std::string port_;
    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Gauge> *ppm_;
    prometheus::Family<prometheus::Gauge> *up_;
    prometheus::Family<prometheus::Counter> *requests_;
    prometheus::Family<prometheus::Gauge> *timestamp_;
    std::map<std::uint8_t, SensorMetrics> sensors_;
    std::unique_ptr<prometheus::Exposer> exposer_;
};
