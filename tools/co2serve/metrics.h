#pragma once

#include "sensor_state.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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
//   co2_sensor_up{port,address}                 1 online (or suspect), 0 otherwise
//   co2_requests_total{port,address,result}     polls by result (good, no_reply, ...)
//   co2_last_reading_timestamp_seconds{port,address}
//   co2_sweep_duration_seconds{port}            how long the last sweep took
//   co2_sweep_overrun_total{port}               sweeps that took longer than the interval
//   co2_gateway_requests_total{port,result}     the gateway's requests by result
//   co2_gateway_clients{port}                   its connections open now
//   co2_build_info{version}                     1
// In a site of several lines every series of a line or its sensors also has the label "line".
class Metrics
{
  public:
    explicit Metrics(const QString &version);
    ~Metrics();
    Metrics(const Metrics &) = delete;
    Metrics &operator=(const Metrics &) = delete;

    // Serves /metrics at "127.0.0.1:9101" or "[::1]:9101"; false with a reason.
    bool listen(const QString &address, QString *reason);

    // A line's series, labelled with `name` unless it is empty (the one line of a service); the
    // line's number for the calls below.
    int addLine(const QString &name, const QString &port);
    void addSensor(int line, std::uint8_t address);
    // After the state has taken a poll: counts its result, and shows the state.
    void take(int line, std::uint8_t address, const SensorState &state);
    // Whether it is up, and its current reading.
    void show(int line, std::uint8_t address, const SensorState &state);
    void sweepDone(int line, double seconds, bool overrun);
    // The line's gateway, with a count of each of `results` from 0.
    void addGateway(int line, const QStringList &results);
    void gatewayCounted(int line, const QString &result);
    void gatewayClients(int line, int clients);

  private:
    struct SensorMetrics
    {
        std::array<prometheus::Counter *, PollResultCount> requests{};
        prometheus::Gauge *up = nullptr;
        prometheus::Gauge *ppm = nullptr;       // only while online with a reading
        prometheus::Gauge *timestamp = nullptr; // from the first reading on
    };

    struct LineMetrics
    {
        std::map<std::string, std::string> labels; // port, and line in a site of several
        prometheus::Gauge *sweepDuration = nullptr;
        prometheus::Counter *sweepOverruns = nullptr;
        std::map<QString, prometheus::Counter *> gatewayRequests;
        prometheus::Gauge *gatewayClients = nullptr;
    };

    using SensorKey = std::pair<int, std::uint8_t>; // line, address

    std::map<std::string, std::string> labels(int line, std::uint8_t address) const;

    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Gauge> *ppm_;
    prometheus::Family<prometheus::Gauge> *up_;
    prometheus::Family<prometheus::Counter> *requests_;
    prometheus::Family<prometheus::Gauge> *timestamp_;
    prometheus::Family<prometheus::Gauge> *sweepDuration_;
    prometheus::Family<prometheus::Counter> *sweepOverruns_;
    prometheus::Family<prometheus::Counter> *gatewayRequests_;
    prometheus::Family<prometheus::Gauge> *gatewayClients_;
    std::vector<LineMetrics> lines_;
    std::map<SensorKey, SensorMetrics> sensors_;
    std::unique_ptr<prometheus::Exposer> exposer_;
};
