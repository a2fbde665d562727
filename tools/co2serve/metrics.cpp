/*
 * Keeps one Prometheus registry and raw pointers to the series in it, so that an event is counted
 * by finding a line or sensor and setting or incrementing through its pointer. The constructor
 * registers the metric families, addLine gives the number that the other calls take, and addSensor
 * or addGateway must come before updates of that sensor or gateway. Scrapes read the same registry
 * through the exposer that listen opens.
 */
#include "metrics.h"

#include <QCoreApplication>

#include <civetweb.h>
#include <exception>
#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

namespace {

// A connection holds one of the server's threads until its request is whole, or for at most
// kRequestTimeoutMs: so many threads that a few dozen slow or idle clients leave one for a
// scrape, and a time limit that frees them.
constexpr const char *kServerThreads = "64";
// Text, like the thread count, because civetweb takes its options as a list of alternating names
// and values.
constexpr const char *kRequestTimeoutMs = "5000";
constexpr unsigned kCivetwebIpv6 = 8; // mg_check_feature's bit for IPv6

// The registry owns the family returned, so its address may be kept for as long as registry_
// lives.
template <typename Builder>
auto &family(Builder builder, const char *name, const char *help, prometheus::Registry &registry)
{
    return builder.Name(name).Help(help).Register(registry);
}

} // namespace

Metrics::Metrics(const QString &version) : registry_(std::make_shared<prometheus::Registry>())
{
    auto &registry = *registry_;
    ppm_ = &family(prometheus::BuildGauge(), "co2_ppm",
                   "CO2 concentration in ppm, last reading of a sensor that answers", registry);
    up_ = &family(prometheus::BuildGauge(), "co2_sensor_up",
                  "1 when the sensor answers, 0 when it does not (or not yet)", registry);
    requests_ = &family(prometheus::BuildCounter(), "co2_requests_total",
                        "Polls of the sensor by result", registry);
    timestamp_ = &family(prometheus::BuildGauge(), "co2_last_reading_timestamp_seconds",
                         "Unix time of the sensor's last good reading", registry);
    sweepDuration_ = &family(prometheus::BuildGauge(), "co2_sweep_duration_seconds",
                             "How long the last sweep of the line took", registry);
    sweepOverruns_ = &family(prometheus::BuildCounter(), "co2_sweep_overrun_total",
                             "Sweeps of the line that took longer than the interval", registry);
    gatewayRequests_ = &family(prometheus::BuildCounter(), "co2_gateway_requests_total",
                               "Requests of the line's Modbus TCP gateway by result", registry);
    gatewayClients_ = &family(prometheus::BuildGauge(), "co2_gateway_clients",
                              "Connections to the line's Modbus TCP gateway", registry);
    family(prometheus::BuildGauge(), "co2_build_info", "co2ctl's version", registry)
        .Add({{"version", version.toStdString()}})
        .Set(1);
}

// Defined where Exposer is a complete type, as unique_ptr needs. exposer_ is the last member and
// so is destroyed first, which ends its threads before the registry goes.
Metrics::~Metrics() = default;

bool Metrics::listen(const QString &address, QString *reason)
{
    if (address.startsWith('[') && mg_check_feature(kCivetwebIpv6) == 0) {
        *reason = QCoreApplication::translate(
            "Metrics", "这里的 civetweb（prometheus-cpp 的 HTTP 服务）不支持 IPv6，"
                       "请用 IPv4 地址");
        return false;
    }
    // The Exposer opens the port in its constructor and reports failure by throwing; exposer_ is
    // then left as it was.
    try {
        exposer_ = std::make_unique<prometheus::Exposer>(
            std::vector<std::string>{"listening_ports", address.toStdString(), "num_threads",
                                     kServerThreads, "request_timeout_ms", kRequestTimeoutMs});
    } catch (const std::exception &e) {
        *reason = QCoreApplication::translate("Metrics", "端口已被占用或地址不属于本机（%1）")
                      .arg(QString::fromUtf8(e.what()));
        return false;
    }
    // The exposer holds the registry only weakly; registry_ is what keeps the series alive.
    exposer_->RegisterCollectable(registry_);
    return true;
}

int Metrics::addLine(const QString &name, const QString &port)
{
    LineMetrics line;
    line.labels.emplace("port", port.toStdString());
    if (!name.isEmpty())
        line.labels.emplace("line", name.toStdString());
    line.sweepDuration = &sweepDuration_->Add(line.labels);
    line.sweepOverruns = &sweepOverruns_->Add(line.labels);
    // Copying the struct, or moving it when the vector grows, leaves its pointers good: they point
    // into the registry.
    lines_.push_back(line);
    return int(lines_.size()) - 1;
}

// Works on a copy, so the line's own labels stay without an address. The address is written as a
// number: 0x0A gives "10".
std::map<std::string, std::string> Metrics::labels(int line, std::uint8_t address) const
{
    auto labelSet = lines_.at(std::size_t(line)).labels;
    labelSet.emplace("address", std::to_string(address));
    return labelSet;
}

void Metrics::addSensor(int line, std::uint8_t address)
{
    SensorMetrics &m = sensors_[{line, address}];
    for (std::size_t r = 0; r < PollResultCount; ++r) {
        // A fresh set for each result, since emplace would not replace the "result" already there.
        auto labelSet = labels(line, address);
        labelSet.emplace("result", resultName(PollResult(r)));
        m.requests[r] = &requests_->Add(labelSet);
    }
    m.up = &up_->Add(labels(line, address));
}

// The sensor must have been added, or at() throws.
void Metrics::take(int line, std::uint8_t address, const SensorState &state)
{
    sensors_.at({line, address}).requests[std::size_t(state.lastResult())]->Increment();
    show(line, address, state);
}

void Metrics::show(int line, std::uint8_t address, const SensorState &state)
{
    SensorMetrics &m = sensors_.at({line, address});
    m.up->Set(state.availability() == Availability::Online ? 1 : 0);
    if (state.readingTime().isValid()) {
        // Made at the first reading, since a series at 0 would claim a reading in 1970. It stays
        // when the sensor goes offline, so the reading's age can still be told.
        if (!m.timestamp)
            m.timestamp = &timestamp_->Add(labels(line, address));
        // Milliseconds to seconds with the fraction kept: 1500 becomes 1.5.
        m.timestamp->Set(double(state.readingTime().toMSecsSinceEpoch()) / 1000.0);
    }
    const auto ppm = state.currentPpm();
    if (ppm && !m.ppm)
        m.ppm = &ppm_->Add(labels(line, address));
    else if (!ppm && m.ppm) {
        // Without a current reading the series is taken away, so that a scrape does not show an
        // old value as current. Remove destroys the gauge, so the pointer must be cleared with it.
        ppm_->Remove(m.ppm);
        m.ppm = nullptr;
    }
    // Here the gauge exists exactly when ppm has a value.
    if (m.ppm)
        m.ppm->Set(*ppm);
}

void Metrics::sweepDone(int line, double seconds, bool overrun)
{
    LineMetrics &l = lines_.at(std::size_t(line));
    l.sweepDuration->Set(seconds);
    if (overrun)
        l.sweepOverruns->Increment();
}

// Call it once the line is added and before the two calls below, which use the pointers stored
// here.
void Metrics::addGateway(int line, const QStringList &results)
{
    LineMetrics &l = lines_.at(std::size_t(line));
    for (const QString &result : results) {
        auto labelSet = l.labels;
        labelSet.emplace("result", result.toStdString());
        l.gatewayRequests[result] = &gatewayRequests_->Add(labelSet);
    }
    l.gatewayClients = &gatewayClients_->Add(l.labels);
}

// A result that was not in addGateway's list makes at() throw; no series is made for it here.
void Metrics::gatewayCounted(int line, const QString &result)
{
    lines_.at(std::size_t(line)).gatewayRequests.at(result)->Increment();
}

void Metrics::gatewayClients(int line, int clients)
{
    lines_.at(std::size_t(line)).gatewayClients->Set(clients);
}
