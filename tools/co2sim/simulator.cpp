#include "simulator.h"

#include "virtual_line.h"

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <string>

namespace co2sim {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWalkPeriod{1000};
constexpr milliseconds kIdleWait{60000};

std::string hexText(const Bytes &bytes)
{
    std::string text;
    char hex[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

} // namespace

Simulator::Simulator(const Options &options, VirtualLine &line)
    : options_(options), line_(line), model_(options.address),
      walk_(options.ppm, std::uint32_t(Clock::now().time_since_epoch().count()))
{
    model_.setConcentration(options.ppm);
    model_.setCorruptEvery(options.corruptEvery);
    model_.setMute(options.mute);
    model_.setExceptionCode(options.exception);
    model_.setReplyAddress(options.replyAddress);
    const auto now = Clock::now();
    nextWalk_ = now + kWalkPeriod;
    nextUpload_ = now + milliseconds(options.uploadMs);
}

int Simulator::run(const volatile sig_atomic_t &stop, const sigset_t &waitMask)
{
    while (!stop) {
        pollfd input{line_.fd(), POLLIN, 0};
        const timespec timeout = untilNextDeadline();
        const int ready = ppoll(&input, 1, &timeout, &waitMask);
        if (ready > 0 && (input.revents & POLLIN) && !takeInput())
            return 1;
        runClocks();
    }
    return 0;
}

bool Simulator::takeInput()
{
    if (!line_.readAvailable(received_)) {
        std::perror("co2sim: reading the line");
        return false;
    }
    const Exchange exchange = model_.receive(received_);
    received_.erase(received_.begin(), received_.begin() + long(exchange.consumed));
    const auto due = Clock::now() + milliseconds(options_.delayMs);
    for (const WireEvent &event : exchange.events) {
        if (event.kind == WireEvent::Kind::Reply)
            outgoing_.push_back({due, event.bytes});
        else
            trace(event.kind == WireEvent::Kind::Request ? "<- " : "?? ", event.bytes);
    }
    runClocks(); // replies without delay go out at once
    return true;
}

void Simulator::runClocks()
{
    const auto now = Clock::now();
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        send(outgoing_.front().frame);
        outgoing_.pop_front();
    }
    if (options_.uploadMs > 0 && nextUpload_ <= now) {
        if (const auto frame = model_.uploadFrame())
            send(*frame);
        nextUpload_ = std::max(nextUpload_ + milliseconds(options_.uploadMs), now);
    }
    if (!options_.fixedPpm && nextWalk_ <= now) {
        model_.setConcentration(walk_.step());
        nextWalk_ = std::max(nextWalk_ + kWalkPeriod, now);
    }
}

timespec Simulator::untilNextDeadline() const
{
    const auto now = Clock::now();
    auto next = now + kIdleWait;
    if (!outgoing_.empty())
        next = std::min(next, outgoing_.front().due);
    if (options_.uploadMs > 0)
        next = std::min(next, nextUpload_);
    if (!options_.fixedPpm)
        next = std::min(next, nextWalk_);
    const auto wait = std::max(next - now, Clock::duration::zero());
    const auto ms = std::chrono::ceil<milliseconds>(wait).count();
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000L};
}

void Simulator::send(const Bytes &frame)
{
    if (line_.write(frame))
        trace("-> ", frame);
    else
        trace("-> ", frame, "  (lost: the line did not take it)");
}

void Simulator::trace(const char *prefix, const Bytes &bytes, const char *suffix) const
{
    if (options_.quiet)
        return;
    std::printf("%s%s%s\n", prefix, hexText(bytes).c_str(), suffix);
    std::fflush(stdout);
}

} // namespace co2sim
