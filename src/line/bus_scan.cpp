/*
 * Takes one Exchange through a range of addresses. ask() starts a request, onJudged() passes
 * verdicts on and gathers stray bytes, and onFinished() reports the address and asks the next.
 * Listeners may stop the scan from a signal, so running_ guards each step.
 */
#include "bus_scan.h"

#include "line.h"

namespace {

// Enough of what came in earlier attempts to show it.
constexpr qsizetype kMostHeard = 256;

} // namespace

BusScan::BusScan(Line &line, QObject *parent)
    : QObject(parent), line_(line), exchange_(line, linetiming::DefaultScanTimeoutMs, 0)
{
    connect(&exchange_, &Exchange::judged, this, &BusScan::onJudged);
    connect(&exchange_, &Exchange::finished, this, &BusScan::onFinished);
    connect(&line_, &Line::lost, this, [this] {
        if (running_)
            end(ScanEnd::LineLost);
    });
}

void BusScan::start(const ScanSettings &settings)
{
    settings_ = settings;
    exchange_.setTimeout(settings.timeoutMs);
    exchange_.setRetries(settings.retries);
    address_ = settings.from;
    running_ = true;
    ask();
}

void BusScan::stop()
{
    if (running_)
        end(ScanEnd::Stopped);
}

void BusScan::ask()
{
    // Reset before the exchange starts, or the last address's bytes would count for this one.
    sent_ = false;
    heard_.clear();
    exchange_.start(scanRequest(std::uint8_t(address_), settings_.function));
}

// With 250 bytes already heard, 10 more add only 6.
void BusScan::onJudged(const Judgement &j)
{
    if (!running_)
        return;
    // Bytes before the address's first request belong to the address before.
    if (j.verdict == Verdict::Sent)
        sent_ = true;
    else if (sent_ && (j.verdict == Verdict::Spoiled || j.verdict == Verdict::Unasked) &&
             heard_.size() < kMostHeard)
        heard_.append(j.bytes.left(kMostHeard - heard_.size()));
    emit judged(j);
}

void BusScan::onFinished(const ExchangeOutcome &outcome)
{
    if (!running_)
        return;
    emit scanned(scanResult(std::uint8_t(address_), outcome, heard_));
    if (!running_) // stopped by whoever heard it
        return;
    if (address_ >= settings_.to) {
        end(ScanEnd::Completed);
        return;
    }
    ++address_;
    ask();
}

void BusScan::end(ScanEnd how)
{
    // Cleared before cancel(), so verdicts the cancelling may raise are ignored. finished() comes
    // last, when a listener can start a new scan.
    running_ = false;
    exchange_.cancel();
    emit finished(how);
}
