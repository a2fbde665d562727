/*
 * Drives the bus, the line and the timers from a single loop. run() sleeps in ppoll() until input
 * or the nearest deadline, takeInput() turns received bytes into traced requests and queued
 * replies, and runClocks() adds uploads, moves the readings and sends what is due. Incoming bytes
 * gather in received_ until a whole request can be cut from them, and are dropped when the line's
 * peer changes. Outgoing frames pass through the transmitter, which hands them back in pieces, and
 * are traced once their last piece has been written.
 */
#include "simulator.h"

#include "line.h"
#include "line_up.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>

namespace co2sim {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWalkPeriod{1000};
// Upper bound of a sleep when no clock is running and nothing waits to be sent.
constexpr milliseconds kIdleWait{60000};

std::string hexText(const Bytes &bytes)
{
    std::string text;
    // Room for a space, two digits and the terminating zero.
    char hex[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

// What a trace line adds after the bytes: "  (2 个传感器同时发送)".
std::string note(const QString &text)
{
    return "  (" + text.toStdString() + ")";
}

} // namespace

Simulator::Simulator(const Options &options, Line &line)
    : options_(options), line_(line), bus_(lineUp(options)),
      transmitter_(options.paced ? options.baud : 0)
{
    // Each sensor its own walk around where it starts, so that their readings differ.
    const auto seed = std::uint32_t(Clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < bus_.size(); ++i)
        walks_.emplace_back(bus_.sensor(i).concentration(), seed + std::uint32_t(i) * 0x9E3779B9u);
    // One period is shared out among the sensors: 3000 ms with three of them gives an upload every
    // 1000 ms. The bus must hold at least one sensor.
    uploadTurn_ = Clock::duration(milliseconds(options.uploadMs)) / long(bus_.size());
    const auto now = Clock::now();
    nextWalk_ = now + kWalkPeriod;
    nextUpload_ = now + uploadTurn_;
}

int Simulator::run(const volatile sig_atomic_t &stop, const sigset_t &waitMask)
{
    while (!stop) {
        std::vector<pollfd> inputs;
        for (int fd : line_.waitFds())
            inputs.push_back(pollfd{fd, POLLIN, 0});
        const timespec timeout = untilNextDeadline();
        // The signal mask is swapped for the length of the wait only. If the caller keeps the stop
        // signals blocked otherwise, one that arrives just after `stop` was tested still
        // interrupts the wait instead of being slept through.
        const int ready = ppoll(inputs.data(), inputs.size(), &timeout, &waitMask);
        // Any event counts, not just POLLIN: hang-ups and errors are reported unasked, and reading
        // is what discovers them.
        const bool anything = std::any_of(inputs.begin(), inputs.end(),
                                          [](const pollfd &input) { return input.revents != 0; });
        if (ready > 0 && anything && !takeInput())
            return 1;
        runClocks();
    }
    return 0;
}

bool Simulator::takeInput()
{
    if (!line_.readAvailable(received_)) {
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        std::fprintf(stderr, "co2sim: %s: %s\n",
                     QCoreApplication::translate("Co2sim", "读取线路出错").toUtf8().constData(),
                     std::strerror(error));
        return false;
    }
    const MbapExchange exchange = judgeReceived();
    // An incomplete request at the end stays in the buffer and is judged again with the bytes that
    // follow.
    received_.erase(received_.begin(), received_.begin() + long(exchange.consumed));
    // A reply starts once the silence that ends the request is over, and any delay after it.
    const auto due = Clock::now() + transmitter_.silence() + milliseconds(options_.delayMs);
    for (const WireEvent &event : exchange.events) {
        if (event.kind == WireEvent::Kind::Reply)
            queue(due, event);
        else
            trace(event.kind == WireEvent::Kind::Request ? "<- " : "?? ", event.bytes);
    }
    // Must come before the peer check: hanging up can change the peer, and the check then clears
    // the rest of the refused bytes.
    if (exchange.refused)
        refuse(*exchange.refused);
    // What is left of a peer that has gone is never joined to the next one's bytes.
    if (line_.peer() != peer_) {
        if (!received_.empty())
            trace("?? ", received_,
                  note(QCoreApplication::translate("Co2sim", "丢弃: 连接已关闭")));
        received_.clear();
        peer_ = line_.peer();
    }
    runClocks(); // replies without delay go out at once
    return true;
}

MbapExchange Simulator::judgeReceived()
{
    if (options_.modbusTcp)
        return bus_.receiveMbap(received_);
    MbapExchange exchange;
    // RTU has no header to refuse, so just the shared base part is filled in.
    static_cast<Exchange &>(exchange) = bus_.receive(received_);
    return exchange;
}

void Simulator::refuse(const MbapHeader &header)
{
    const QString why =
        header.protocol != 0
            ? QCoreApplication::translate("Co2sim", "MBAP 协议标识为 %1，不是 0")
                  .arg(header.protocol)
            : QCoreApplication::translate("Co2sim", "MBAP 长度为 %1，不在 1 到 %2 之间")
                  .arg(header.length)
                  .arg(kMbapMaxLength);
    line_.hangUp(why.toStdString());
}

void Simulator::runClocks()
{
    auto now = Clock::now();
    if (options_.uploadMs > 0 && nextUpload_ <= now) {
        if (auto frame = bus_.uploadFrame())
            queue(now, WireEvent{WireEvent::Kind::Reply, std::move(*frame)});
        // Counting from the planned time avoids drift: with a turn of 500 ms, an upload due at
        // 1000 and sent at 1010 is followed by one at 1500. After a long stall the missed turns
        // shrink to one that is due immediately, not a burst.
        nextUpload_ = std::max(nextUpload_ + uploadTurn_, now);
    }
    if (!options_.fixedPpm && nextWalk_ <= now) {
        for (std::size_t i = 0; i < bus_.size(); ++i)
            bus_.sensor(i).setConcentration(walks_[i].step());
        nextWalk_ = std::max(nextWalk_ + kWalkPeriod, now);
    }
    transmit(now);
}

timespec Simulator::untilNextDeadline() const
{
    const auto now = Clock::now();
    auto next = now + kIdleWait;
    if (const auto bytesDue = transmitter_.nextTime())
        next = std::min(next, *bytesDue);
    if (options_.uploadMs > 0)
        next = std::min(next, nextUpload_);
    if (!options_.fixedPpm)
        next = std::min(next, nextWalk_);
    // A deadline already past gives zero, since ppoll() rejects a negative timeout. A wait of 1.5
    // s splits into 1 s and 500000000 ns.
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(next - now, Clock::duration::zero()));
    return timespec{time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
}

void Simulator::queue(Clock::time_point due, WireEvent frame)
{
    // Copied first, because the frame is moved away and a refused one still has to be traced.
    const Bytes bytes = frame.bytes;
    if (!transmitter_.queue(due, std::move(frame)))
        trace("-> ", bytes, note(QCoreApplication::translate("Co2sim", "丢失: 等待发送的帧太多")));
}

void Simulator::transmit(Clock::time_point now)
{
    for (Transmitter::Piece &piece : transmitter_.take(now)) {
        // The write stands on the left of the ||, so the remaining pieces are still sent after one
        // has failed. The flag gathers failures until the frame is finished.
        frameLost_ = !line_.write(piece.bytes) || frameLost_;
        if (!piece.finished)
            continue;
        std::string notes;
        if (piece.finished->senders > 1)
            notes += note(QCoreApplication::translate("Co2sim", "%1 个传感器同时发送")
                              .arg(piece.finished->senders));
        if (frameLost_)
            notes += note(QCoreApplication::translate("Co2sim", "丢失: 线路没有接收"));
        trace("-> ", piece.finished->bytes, notes);
        frameLost_ = false;
    }
}

void Simulator::trace(const char *prefix, const Bytes &bytes, const std::string &suffix) const
{
    if (options_.quiet)
        return;
    std::printf("%s%s%s\n", prefix, hexText(bytes).c_str(), suffix.c_str());
    // Shows each line immediately even when the output goes to a pipe or a file, where it would
    // otherwise be held back.
    std::fflush(stdout);
}

} // namespace co2sim
