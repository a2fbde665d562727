#pragma once

#include "line/exchange.h"
#include "protocol/frame.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What one address of a bus scan said to a read of register 0.
enum class ScanVerdict {
    Reading,   // a sensor answered with its concentration
    Exception, // something answered with a Modbus exception
    Spoiled,   // bytes came, but no whole answer with a good CRC: a disturbed line, two devices
               // at one address, or frames that answer something else
    Silent,    // nothing came
};

struct ScanResult
{
    std::uint8_t address = 0;
    ScanVerdict verdict = ScanVerdict::Silent;
    std::optional<int> ppm;         // Reading
    std::uint8_t exceptionCode = 0; // Exception
    bool mismatch = false;          // Spoiled: only whole frames that answer something else came
    QByteArray bytes;               // the answer, the exception, or what came
    qint64 elapsedMs = 0;           // of the last attempt
};

// The request of a scan: one register from register 0 with a read function (3 or 4).
RequestFrame scanRequest(std::uint8_t address, std::uint8_t function);

// The verdict on one address from how its request ended. `heardBefore` is what came in earlier
// attempts: bytes there make a silent last attempt spoiled, as something did answer.
ScanResult scanResult(std::uint8_t address, const ExchangeOutcome &outcome,
                      const QByteArray &heardBefore = {});

// The verdict as a stable word for scripts: reading, exception, spoiled or silent.
QString scanVerdictWord(ScanVerdict verdict);

// Whether anything answered at the address.
inline bool answered(const ScanResult &result)
{
    return result.verdict != ScanVerdict::Silent;
}
