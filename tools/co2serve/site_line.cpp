/*
 * Ties one polled line to its metrics, broker and log. Each poll the sweep reports updates that
 * address's SensorState, and the handlers then pass on the reading, the diagnostics and any change
 * of availability. The gateway and the remote calibration send their requests through the same
 * sweep, so the line has one user at a time. Losing the line marks its sensors offline without
 * waiting for polls, and a new broker connection sends the known state again.
 */
#include "site_line.h"

#include "console.h"
#include "gateway_server.h"
#include "line/gateway_note.h"
#include "metrics.h"
#include "mqtt_client.h"
#include "mqtt_payloads.h"
#include "remote_calibration.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace {

// Used both to build the sweep and to estimate its longest duration, so the warning in the log is
// worked out from the same figures the sweep runs on.
SweepSettings sweepSettings(const ServeLine &l)
{
    SweepSettings s;
    s.port = l.line.port;
    s.settingsDir = l.line.settingsDir;
    s.baud = l.line.baud;
    s.function = l.line.function;
    s.addresses = l.addresses;
    s.intervalMs = l.intervalMs;
    s.timeoutMs = l.line.timeoutMs;
    s.retries = l.line.retries;
    return s;
}

QString resultText(PollResult result)
{
    switch (result) {
    case PollResult::Good: return SiteLine::tr("正常");
    case PollResult::NoReply: return SiteLine::tr("无应答");
    case PollResult::CrcError: return SiteLine::tr("CRC错误");
    case PollResult::Exception: return SiteLine::tr("异常应答");
    case PollResult::Mismatch: return SiteLine::tr("非本请求的应答");
    case PollResult::Implausible: return SiteLine::tr("读数超出有效范围");
    }
    return {};
}

QString addressList(const std::vector<std::uint8_t> &addresses)
{
    QStringList list;
    for (std::uint8_t a : addresses)
        list << QString::number(a);
    return list.join(',');
}

} // namespace

SiteLine::SiteLine(const ServeLine &line, const LineOutlets &outlets, QObject *parent)
    : QObject(parent), line_(line), out_(outlets), sweep_(sweepSettings(line))
{
    // The gap is counted in sweeps: with a 10000 ms interval, 300000 / 10000 gives 30. An interval
    // longer than 300000 ms would give 0, which is raised to 1. The interval must not be zero.
    const int longestGap = std::max(1, LongestOfflineGapMs / line_.intervalMs);
    for (std::uint8_t address : line_.addresses)
        sensors_.emplace(address, SensorState(line_.values, longestGap));
    clock_.start();
    // The sweep runs this test for each address as a sweep begins. at() finds every address
    // because sensors_ was filled from the same list the sweep was given.
    sweep_.setDue([this](std::uint8_t address) { return sensors_.at(address).dueThisSweep(); });
    connect(&sweep_, &Sweep::polled, this, &SiteLine::onPolled);
    connect(&sweep_, &Sweep::swept, this, &SiteLine::onSwept);
    connect(&sweep_, &Sweep::lineLost, this, &SiteLine::onLineLost);
    connect(&sweep_, &Sweep::lineBack, this, &SiteLine::onLineBack);
    if (out_.verbose)
        sweep_.setTrace([](bool sent, const QByteArray &bytes) {
            printTrace(traceLine(QDateTime::currentDateTime(), sent, bytes));
        });
    // This has to come before makeGateway(), which registers its own figures under metricsLine_.
    if (out_.metrics) {
        metricsLine_ = out_.metrics->addLine(out_.metricName, line_.line.port);
        for (std::uint8_t address : line_.addresses)
            out_.metrics->addSensor(metricsLine_, address);
    }
    if (out_.mqtt && out_.allowWrite)
        calibration_ = std::make_unique<RemoteCalibration>(
            out_.topicBase, line_.addresses, line_.line.function,
            [this](const RequestFrame &request, std::function<void(const ExchangeOutcome &)> done) {
                // No retry count is passed, so ask() uses its default of 0 and a calibration
                // request goes out once, whatever retries the polls are given.
                sweep_.ask(request, std::move(done));
            },
            [this](const QString &topic, const QByteArray &payload) {
                out_.mqtt->publish(topic, payload, false);
            },
            [this](const QString &text) { log(text); });
    if (!line_.gatewayListen.isEmpty())
        makeGateway();
}

SiteLine::~SiteLine()
{
    // Does nothing after stop(), which clears the path; this covers a line destroyed without being
    // stopped.
    if (!notedDevice_.isEmpty())
        removeGatewayNote(notedDevice_);
}

void SiteLine::makeGateway()
{
    GatewaySettings settings;
    settings.listen = line_.gatewayListen;
    settings.clients = line_.gatewayClients;
    settings.idleMs = line_.gatewayIdleSeconds * 1000;
    settings.allowWrite = line_.gatewayAllowWrite;
    settings.retries = line_.line.retries;
    settings.verbose = out_.verbose;
    // The gateway works on sweep_ by reference. sweep_ is declared before gateway_ and
    // calibration_, so it is destroyed after both; keep that order in the class.
    gateway_ = std::make_unique<GatewayServer>(settings, sweep_);
    connect(gateway_.get(), &GatewayServer::logLine, this, &SiteLine::log);
    if (!out_.metrics)
        return;
    out_.metrics->addGateway(metricsLine_, GatewayServer::results());
    out_.metrics->gatewayClients(metricsLine_, 0);
    connect(gateway_.get(), &GatewayServer::counted, this,
            [this](const QString &result) { out_.metrics->gatewayCounted(metricsLine_, result); });
    connect(gateway_.get(), &GatewayServer::clientsChanged, this,
            [this](int clients) { out_.metrics->gatewayClients(metricsLine_, clients); });
}

bool SiteLine::listenGateway()
{
    // A line without a gateway counts as success, so a caller can treat false as a real failure to
    // listen.
    if (!gateway_)
        return true;
    QString reason;
    if (!gateway_->listen(&reason)) {
        log(tr("无法在 %1 上提供 Modbus TCP 网关：%2").arg(line_.gatewayListen, reason));
        return false;
    }
    log(tr("Modbus TCP 网关: %1").arg(line_.gatewayListen));
    // Written only once listening has succeeded, so the note never points to an address that was
    // refused.
    leaveGatewayNote();
    return true;
}

// Beside the serial port's lock: a program refused the port is told where the line is served.
void SiteLine::leaveGatewayNote()
{
    if (sweep_.isNetworkLine())
        return;
    QString host = line_.gatewayListen.section(':', 0, -2);
    if (host == QLatin1String("0.0.0.0"))
        host = QStringLiteral("127.0.0.1");
    else if (host == QLatin1String("[::]"))
        host = QStringLiteral("[::1]");
    const QString portName =
        QStringLiteral("tcp://%1:%2").arg(host, line_.gatewayListen.section(':', -1));
    QString error;
    // Set before the write because the error message needs it, and cleared again on failure, so
    // that stop() and the destructor remove only a note this line has written.
    notedDevice_ = sweep_.devicePath();
    if (!writeGatewayNote(notedDevice_, portName, &error)) {
        log(tr("无法写 %1：%2").arg(gatewayNotePath(notedDevice_), error));
        notedDevice_.clear();
    }
}

bool SiteLine::open()
{
    QString reason;
    if (!sweep_.open(&reason)) {
        log(reason);
        return false;
    }
    // Set directly, not through setLineUp(), so nothing is published here; brokerConnected() sends
    // the line's status.
    lineUp_ = true;
    return true;
}

void SiteLine::sayStarted()
{
    log(tr("串口 %1 已打开（%2 波特），轮询地址 %3，每 %4 毫秒一轮")
            .arg(line_.line.port)
            .arg(line_.line.baud)
            .arg(addressList(line_.addresses))
            .arg(line_.intervalMs));
    sayIfSweepsOverrun();
}

void SiteLine::start()
{
    sweep_.start();
}

void SiteLine::stop()
{
    // The note goes first, so that no program is directed to a gateway about to close. The gateway
    // stops before the sweep, which drops its waiting requests without calling them back.
    if (!notedDevice_.isEmpty())
        removeGatewayNote(notedDevice_);
    notedDevice_.clear();
    if (gateway_)
        gateway_->stop();
    sweep_.stop();
}

// Once at the start: the figures of a sweep that cannot fit its interval.
void SiteLine::sayIfSweepsOverrun()
{
    const SweepSettings settings = sweepSettings(line_);
    // For example, 10 addresses with a 1000 ms time-out and one retry need 10 × 1000 × 2 = 20000
    // ms plus the wire time, which overruns a 10000 ms interval.
    const qint64 longest = longestSweepMs(settings);
    if (longest <= line_.intervalMs)
        return;
    log(tr("一轮最长可能需要 %1 毫秒（%2 个地址 × 超时 %3 毫秒 × %4 次 + 线上传输 %5 毫秒），"
           "超过轮询周期 %6 毫秒：不应答的传感器会使一轮超时")
            .arg(longest)
            .arg(settings.addresses.size())
            .arg(settings.timeoutMs)
            .arg(1 + settings.retries)
            .arg(wireMs(settings))
            .arg(line_.intervalMs));
}

void SiteLine::onSwept(qint64 ms)
{
    // Metrics take seconds: 12500 ms is passed as 12.5, and counts as an overrun if the interval
    // is 10000 ms. A sweep that takes exactly the interval does not.
    if (out_.metrics)
        out_.metrics->sweepDone(metricsLine_, double(ms) / 1000.0, ms > line_.intervalMs);
}

void SiteLine::onPolled(const Poll &poll)
{
    SensorState &state = sensors_.at(poll.address);
    const bool changed = state.take(poll);
    if (out_.metrics)
        out_.metrics->take(metricsLine_, poll.address, state);
    if (out_.mqtt) {
        if (state.newReading())
            publishReading(poll.address, state);
        const auto sent = diagnosticsSent_.find(poll.address);
        // The test for end() must precede the use of sent->second. With a poll every 4 s,
        // diagnostics sent at 0 s are skipped at 4 s and 8 s and go out again at 12 s, unless
        // availability changes sooner.
        if (changed || sent == diagnosticsSent_.end() ||
            clock_.elapsed() - sent->second >= DiagnosticsEveryMs)
            publishDiagnostics(poll.address, state);
    }
    // Past this point only a change of availability is handled, so a sensor that stays silent is
    // logged once and not at every poll.
    if (!changed)
        return;
    if (state.availability() == Availability::Online)
        log(tr("地址 %1 在线（%2 ppm）").arg(poll.address).arg(poll.ppm));
    else
        log(tr("地址 %1 离线：连续 %2 次没有正常应答（最近一次：%3）")
                .arg(poll.address)
                .arg(SensorState::OfflineAfter)
                .arg(resultText(state.lastResult())));
    availabilityChanged(poll.address, state);
}

void SiteLine::onLineLost(const QString &reason)
{
    setLineUp(false);
    if (sweep_.isNetworkLine())
        log(tr("线路 %1 断开：%2；所有地址离线，自动重连（%3 秒起，加倍到最长 %4 秒一次）")
                .arg(line_.line.port, reason)
                .arg(ReconnectBackoff::FirstMs / 1000)
                .arg(ReconnectBackoff::LongestMs / 1000));
    else
        log(tr("串口 %1 断开：%2；所有地址离线，每 %3 秒尝试重新打开")
                .arg(line_.line.port, reason)
                .arg(Sweep::ReopenMs / 1000));
    // lineLost() tells whether the state changed, so a sensor that was already offline is not
    // announced a second time.
    for (auto &[address, state] : sensors_)
        if (state.lineLost())
            availabilityChanged(address, state);
}

void SiteLine::onLineBack()
{
    // Sensors are not marked online here. The sweep starts again right after this signal, and each
    // sensor's next polls decide its state.
    setLineUp(true);
    log(tr("串口 %1 已恢复，继续轮询").arg(line_.line.port));
}

void SiteLine::availabilityChanged(std::uint8_t address, const SensorState &state)
{
    if (out_.metrics)
        out_.metrics->show(metricsLine_, address, state);
    if (out_.mqtt)
        out_.mqtt->publish(sensorTopic(out_.topicBase, address, StatusLeaf),
                           availabilityPayload(state.availability()));
}

void SiteLine::brokerConnected()
{
    // Needs a broker: out_.mqtt is used here and in restoreSensor() without a null test.
    out_.mqtt->publish(lineStatusTopic(out_.topicBase), lineUp_ ? OnlinePayload : OfflinePayload);
    // Makes the first sensor restored below send the service diagnostics too; the others find them
    // just sent and leave them out.
    lineDiagnosticsSent_ = -1;
    for (const auto &[address, state] : sensors_)
        restoreSensor(address, state);
    if (calibration_)
        for (const QString &topic : calibration_->topics())
            out_.mqtt->subscribe(topic);
}

bool SiteLine::takeMessage(const QString &topic, const QByteArray &payload, bool retained)
{
    return calibration_ && calibration_->take(topic, payload, retained);
}

// After a reconnection: the sensor's availability and diagnostics, and the reading taken while
// the broker was away if the sensor still answers.
void SiteLine::restoreSensor(std::uint8_t address, const SensorState &state)
{
    if (state.availability() != Availability::Unknown)
        out_.mqtt->publish(sensorTopic(out_.topicBase, address, StatusLeaf),
                           availabilityPayload(state.availability()));
    // A reading the broker already accepted is not repeated. The test of ppm() also protects
    // publishReading(), which dereferences it.
    if (state.availability() == Availability::Online && state.ppm() && readingUnsent_[address])
        publishReading(address, state);
    publishDiagnostics(address, state);
}

void SiteLine::publishReading(std::uint8_t address, const SensorState &state)
{
    // A publish that returns false leaves the reading marked unsent for restoreSensor(); a later
    // one that succeeds clears the mark.
    readingUnsent_[address] =
        !out_.mqtt->publish(sensorTopic(out_.topicBase, address, PpmLeaf),
                            readingPayload(*state.ppm(), state.readingTime(), out_.jsonPayload));
}

void SiteLine::publishDiagnostics(std::uint8_t address, const SensorState &state)
{
    out_.mqtt->publish(sensorTopic(out_.topicBase, address, DiagnosticsLeaf),
                       diagnosticsPayload(state));
    // The time is noted whatever publish() returned; after a reconnection brokerConnected() sends
    // the diagnostics again regardless of it.
    diagnosticsSent_[address] = clock_.elapsed();
    if (lineDiagnosticsSent_ < 0 || clock_.elapsed() - lineDiagnosticsSent_ >= DiagnosticsEveryMs) {
        out_.mqtt->publish(serviceDiagnosticsTopic(out_.topicBase),
                           serviceDiagnosticsPayload(sensors_));
        lineDiagnosticsSent_ = clock_.elapsed();
    }
}

void SiteLine::setLineUp(bool up)
{
    // Only a real change is published, so repeated calls with the same state are harmless.
    if (up == lineUp_)
        return;
    lineUp_ = up;
    if (out_.mqtt)
        out_.mqtt->publish(lineStatusTopic(out_.topicBase), up ? OnlinePayload : OfflinePayload);
}

void SiteLine::log(const QString &line)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the message text is
    // left as it is.
    emit logLine(out_.logName.isEmpty() ? line : QStringLiteral("[%1] %2").arg(out_.logName, line));
}
