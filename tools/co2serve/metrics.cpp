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
constexpr const char *kRequestTimeoutMs = "5000";
constexpr unsigned kCivetwebIpv6 = 8; // mg_check_feature's bit for IPv6

template <typename Builder>
auto &family(Builder builder, const char *name, const char *help, prometheus::Registry &registry)
{
    return builder.Name(name).Help(help).Register(registry);
}

} // namespace

Metrics::Metrics(const QString &port, const QString &version)
    : port_(port.toStdString()), registry_(std::make_shared<prometheus::Registry>())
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
                             "How long the last sweep of the line took", registry)
                          .Add({{"port", port_}});
    sweepOverruns_ = &family(prometheus::BuildCounter(), "co2_sweep_overrun_total",
                             "Sweeps of the line that took longer than the interval", registry)
                          .Add({{"port", port_}});
    family(prometheus::BuildGauge(), "co2_build_info", "co2ctl's version", registry)
        .Add({{"version", version.toStdString()}})
        .Set(1);
}

Metrics::~Metrics() = default;

bool Metrics::listen(const QString &address, QString *reason)
{
    if (address.startsWith('[') && mg_check_feature(kCivetwebIpv6) == 0) {
        *reason = QCoreApplication::translate(
            "Metrics", "这里的 civetweb（prometheus-cpp 的 HTTP 服务）不支持 IPv6，"
                       "请用 IPv4 地址");
        return false;
    }
    try {
        exposer_ = std::make_unique<prometheus::Exposer>(
            std::vector<std::string>{"listening_ports", address.toStdString(), "num_threads",
                                     kServerThreads, "request_timeout_ms", kRequestTimeoutMs});
    } catch (const std::exception &e) {
        *reason = QCoreApplication::translate("Metrics", "端口已被占用或地址不属于本机（%1）")
                      .arg(QString::fromUtf8(e.what()));
        return false;
    }
    exposer_->RegisterCollectable(registry_);
    return true;
}

std::map<std::string, std::string> Metrics::labels(std::uint8_t address) const
{
    return {{"port", port_}, {"address", std::to_string(address)}};
}

void Metrics::addSensor(std::uint8_t address)
{
    SensorMetrics &m = sensors_[address];
    for (std::size_t r = 0; r < PollResultCount; ++r) {
        auto labelSet = labels(address);
        labelSet.emplace("result", resultName(PollResult(r)));
        m.requests[r] = &requests_->Add(labelSet);
    }
    m.up = &up_->Add(labels(address));
}

void Metrics::take(std::uint8_t address, const SensorState &state)
{
    sensors_[address].requests[std::size_t(state.lastResult())]->Increment();
    show(address, state);
}

void Metrics::show(std::uint8_t address, const SensorState &state)
{
    SensorMetrics &m = sensors_[address];
    m.up->Set(state.availability() == Availability::Online ? 1 : 0);
    if (state.readingTime().isValid()) {
        if (!m.timestamp)
            m.timestamp = &timestamp_->Add(labels(address));
        m.timestamp->Set(double(state.readingTime().toMSecsSinceEpoch()) / 1000.0);
    }
    const auto ppm = state.currentPpm();
    if (ppm && !m.ppm)
        m.ppm = &ppm_->Add(labels(address));
    else if (!ppm && m.ppm) {
        ppm_->Remove(m.ppm);
        m.ppm = nullptr;
    }
    if (m.ppm)
        m.ppm->Set(*ppm);
}

void Metrics::sweepDone(double seconds, bool overrun)
{
    sweepDuration_->Set(seconds);
    if (overrun)
        sweepOverruns_->Increment();
}
