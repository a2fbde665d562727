/*
 * Turns MQTT messages into one checked write of the calibration register. take() sorts a message
 * by its topic and hands it to arm() or confirm(); a matching confirm sends the write through
 * ask_, whose outcome leads to written(), then to a read request and readBack(). What is waiting
 * for its confirm lives in armed_, at most one value per address. Refusals, failures and success
 * are each published as a state and logged.
 */
#include "remote_calibration.h"

#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "protocol/parameter_value.h"
#include "protocol/reply_decoding.h"
#include "protocol/request_frames.h"

#include <algorithm>

namespace {

const QString kCalibration = QStringLiteral("calibration");

} // namespace

std::optional<std::uint16_t> calibrationCommandValue(const QByteArray &payload)
{
    // Set and confirm both pass through here, so confirm() compares register values, not the text
    // as typed.
    const auto typed = parseSingle(QString::fromUtf8(payload).trimmed());
    if (!typed || !inParameterRange(*typed))
        return std::nullopt;
    return parameterWireValue(modbus::CalibrationRow, *typed, std::nullopt);
}

RemoteCalibration::RemoteCalibration(const QString &base,
                                     const std::vector<std::uint8_t> &addresses,
                                     std::uint8_t function, Ask ask, Publish publish, Log log,
                                     int confirmWithinMs)
    : base_(base), addresses_(addresses), function_(function), ask_(std::move(ask)),
      publish_(std::move(publish)), log_(std::move(log)), confirmWithinMs_(confirmWithinMs)
{
}

QStringList RemoteCalibration::topics() const
{
    // The + matches any address, so commands for unpolled addresses arrive too and take() has to
    // sort them out.
    return {QStringLiteral("%1/+/%2/set").arg(base_, kCalibration),
            QStringLiteral("%1/+/%2/confirm").arg(base_, kCalibration)};
}

bool RemoteCalibration::take(const QString &topic, const QByteArray &payload, bool retained)
{
    if (!topic.startsWith(base_ + '/'))
        return false;
    // With the base co2panel/pi, the topic co2panel/pi/3/calibration/set leaves the parts 3,
    // calibration and set. The state topic that answer() publishes on has another ending and gives
    // false.
    const QStringList parts = topic.mid(base_.size() + 1).split('/');
    if (parts.size() != 3 || parts[1] != kCalibration ||
        (parts[2] != QLatin1String("set") && parts[2] != QLatin1String("confirm")))
        return false;
    // From here on the topic is the calibration's, so even an ignored message returns true.
    if (retained) {
        log_(tr("忽略保留的校准命令（%1）").arg(topic));
        return true;
    }
    bool number = false;
    const uint address = parts[0].toUInt(&number);
    // The address is compared as a uint before it is narrowed: 300 cast to eight bits would be 44,
    // which may be a polled address.
    if (!number || std::find(addresses_.begin(), addresses_.end(), address) == addresses_.end()) {
        log_(tr("忽略校准命令：地址 %1 不在轮询之列（%2）").arg(parts[0], topic));
        return true;
    }
    if (parts[2] == QLatin1String("set"))
        arm(std::uint8_t(address), payload, topic);
    else
        confirm(std::uint8_t(address), payload, topic);
    return true;
}

void RemoteCalibration::arm(std::uint8_t address, const QByteArray &payload, const QString &from)
{
    const auto value = calibrationCommandValue(payload);
    if (!value) {
        refuse(address, QStringLiteral("value"), from);
        return;
    }
    // A second set replaces the value and starts the time anew. A set without a usable value has
    // returned above and leaves an earlier armed value as it was.
    armed_[address] = {*value, QDeadlineTimer(confirmWithinMs_)};
    answer(address, "armed " + QByteArray::number(*value));
    log_(tr("地址 %1 的校准值 %2 等待确认（%3）").arg(address).arg(*value).arg(from));
}

void RemoteCalibration::confirm(std::uint8_t address, const QByteArray &payload,
                                const QString &from)
{
    const auto armed = armed_.find(address);
    if (armed == armed_.end()) {
        refuse(address, QStringLiteral("not armed"), from);
        return;
    }
    // Copied because the erase below destroys the entry.
    const Armed was = armed->second;
    armed_.erase(armed); // one confirm, right or wrong: a write never goes twice
    if (was.until.hasExpired()) {
        fail(address, "timed out", from);
        return;
    }
    const auto value = calibrationCommandValue(payload);
    // After set 400, a confirm of 500 is refused here with the value already disarmed, so a
    // following confirm of 400 is answered with "not armed".
    if (!value || *value != was.value) {
        refuse(address, QStringLiteral("confirm names another value"), from);
        return;
    }
    // The callback holds copies of the value and the topic but a plain pointer to this object,
    // which must still exist when the outcome comes.
    ask_(parameterWriteRequest(address, modbus::CalibrationRow, was.value),
         [this, address, value = was.value, from](const ExchangeOutcome &outcome) {
             written(address, value, from, outcome);
         });
}

void RemoteCalibration::written(std::uint8_t address, std::uint16_t value, const QString &from,
                                const ExchangeOutcome &outcome)
{
    switch (outcome.verdict) {
    case Verdict::Answer: break;
    case Verdict::Exception:
        fail(address, "exception " + QByteArray::number(outcome.exceptionCode), from);
        return;
    // A write whose reply was lost also ends here, so "no answer" does not prove that the register
    // kept its old value.
    default: fail(address, "no answer", from); return;
    }
    ask_(calibrationReadRequest(address, function_, 0),
         [this, address, value, from](const ExchangeOutcome &read) {
             readBack(address, value, from, read);
         });
}

void RemoteCalibration::readBack(std::uint8_t address, std::uint16_t value, const QString &from,
                                 const ExchangeOutcome &outcome)
{
    const auto read =
        outcome.verdict == Verdict::Answer ? parameterRegister(outcome.reply) : std::nullopt;
    if (!read) {
        fail(address, "no answer", from);
        return;
    }
    if (*read != value) {
        fail(address, "read-back differs: " + QByteArray::number(*read), from);
        return;
    }
    answer(address, "written " + QByteArray::number(value));
    log_(tr("地址 %1 的校准值 %2 已写入并读回（%3）").arg(address).arg(value).arg(from));
}

void RemoteCalibration::answer(std::uint8_t address, const QByteArray &state)
{
    publish_(QStringLiteral("%1/%2/%3/state").arg(base_).arg(address).arg(kCalibration), state);
}

void RemoteCalibration::refuse(std::uint8_t address, const QString &why, const QString &from)
{
    answer(address, "refused: " + why.toUtf8());
    log_(tr("地址 %1 的校准命令被拒绝：%2（%3）").arg(address).arg(why, from));
}

void RemoteCalibration::fail(std::uint8_t address, const QByteArray &state, const QString &from)
{
    answer(address, state);
    log_(tr("地址 %1 的校准没有完成：%2（%3）").arg(address).arg(QString::fromUtf8(state), from));
}
