#pragma once

#include "line/exchange.h"
#include "protocol/frame.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The calibration value written from afar, over MQTT, in two steps so that a stray message
// cannot write it: BASE/<address>/calibration/set names a value and arms the write;
// BASE/<address>/calibration/confirm naming the same value within the confirmation time writes
// it, once, between polls, and reads it back. Each step is answered on
// BASE/<address>/calibration/state (not retained):
//   armed V · written V · refused: <why> · no answer · exception N · read-back differs: V ·
//   timed out
// A retained command is ignored (it was not sent now). The address change is never offered.
class RemoteCalibration
{
    Q_DECLARE_TR_FUNCTIONS(RemoteCalibration)

  public:
    static constexpr int ConfirmWithinMs = 60000;

    using Ask =
        std::function<void(const RequestFrame &, std::function<void(const ExchangeOutcome &)>)>;
    using Publish = std::function<void(const QString &topic, const QByteArray &payload)>;
    using Log = std::function<void(const QString &line)>;

    RemoteCalibration(const QString &base, const std::vector<std::uint8_t> &addresses,
                      std::uint8_t function, Ask ask, Publish publish, Log log,
                      int confirmWithinMs = ConfirmWithinMs);

    // The topics to subscribe to.
    QStringList topics() const;
    // Takes a message; false when the topic is none of the calibration's.
    bool take(const QString &topic, const QByteArray &payload, bool retained);

  private:
    struct Armed
    {
        std::uint16_t value = 0;
        QDeadlineTimer until;
    };

    void arm(std::uint8_t address, const QByteArray &payload, const QString &from);
    void confirm(std::uint8_t address, const QByteArray &payload, const QString &from);
    void written(std::uint8_t address, std::uint16_t value, const QString &from,
                 const ExchangeOutcome &outcome);
    void readBack(std::uint8_t address, std::uint16_t value, const QString &from,
                  const ExchangeOutcome &outcome);
    void answer(std::uint8_t address, const QByteArray &state);
    void refuse(std::uint8_t address, const QString &why, const QString &from);
    void fail(std::uint8_t address, const QByteArray &state, const QString &from);

    QString base_;
    std::vector<std::uint8_t> addresses_;
    std::uint8_t function_;
    Ask ask_;
    Publish publish_;
    Log log_;
    int confirmWithinMs_;
    std::map<std::uint8_t, Armed> armed_;
};

// The register value a calibration command names; nothing when it names none.
std::optional<std::uint16_t> calibrationCommandValue(const QByteArray &payload);
