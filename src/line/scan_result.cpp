/*
 * Builds the one-register read sent to a scanned address and turns the way that exchange ended
 * into a ScanResult. An answer, exception, spoiled reply or mismatch in the last attempt settles
 * the verdict by itself. With any other outcome, bytes from earlier attempts decide between
 * spoiled and silent.
 */
#include "scan_result.h"

#include "protocol/modbus.h"
#include "protocol/reply_decoding.h"
#include "protocol/request_frames.h"

RequestFrame scanRequest(std::uint8_t address, std::uint8_t function)
{
    return readRequest(address, function, 0, 1);
}

ScanResult scanResult(std::uint8_t address, const ExchangeOutcome &outcome,
                      const QByteArray &heardBefore)
{
    ScanResult r;
    r.address = address;
    r.bytes = outcome.reply;
    r.elapsedMs = outcome.elapsedMs;
    switch (outcome.verdict) {
    case Verdict::Answer: {
        // The 1 is the register count scanRequest() asks for, so the two must change together.
        const auto registers = measurementRegisters(outcome.reply, modbus::readReplyLength(1));
        if (!registers.empty()) {
            r.verdict = ScanVerdict::Reading;
            r.ppm = registers.front();
            return r;
        }
        r.verdict = ScanVerdict::Spoiled; // an answer without its register is no answer
        return r;
    }
    case Verdict::Exception:
        r.verdict = ScanVerdict::Exception;
        r.exceptionCode = outcome.exceptionCode;
        return r;
    case Verdict::Spoiled: r.verdict = ScanVerdict::Spoiled; return r;
    case Verdict::Mismatch:
        // Something is on the line at this address or near it: a device answering from
        // another address, or one slower than the time-out answering the address before.
        r.verdict = ScanVerdict::Spoiled;
        r.mismatch = true;
        return r;
    default: break;
    }
    // Reached only when the last attempt settled nothing: a good answer after a disturbed attempt
    // stays a Reading. Here the earlier bytes replace the last reply, while elapsedMs stays that
    // of the last attempt.
    if (!heardBefore.isEmpty()) {
        r.verdict = ScanVerdict::Spoiled;
        r.bytes = heardBefore;
        return r;
    }
    r.verdict = ScanVerdict::Silent;
    // Drops the reply copied at the top, so a Silent result carries no bytes.
    r.bytes.clear();
    return r;
}

QString scanVerdictWord(ScanVerdict verdict)
{
    switch (verdict) {
    case ScanVerdict::Reading: return QStringLiteral("reading");
    case ScanVerdict::Exception: return QStringLiteral("exception");
    case ScanVerdict::Spoiled: return QStringLiteral("spoiled");
    // Leaves the switch for the final return, which also covers a value outside the enumerators.
    case ScanVerdict::Silent: break;
    }
    return QStringLiteral("silent");
}
