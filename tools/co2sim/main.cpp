// co2sim: CO2 sensors on a virtual serial line, for trying co2panel and testing it without
// hardware. SensorModel holds the protocol, SensorBus the sensors sharing the line, Simulator
// the clocks, Transmitter the pace of the wire, VirtualLine the line, or TcpLine the line behind
// a serial server.

#include "language/translations.h"
#include "options.h"
#include "simulator.h"
#include "tcp_line.h"
#include "virtual_line.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// Stop signals stay blocked except while the simulator waits, so none slips in between its
// look at stopRequested and its wait. Returns the mask to wait with.
sigset_t catchStopSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&stopSignals, signal);
    }
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    return waitMask;
}

// The line on a pseudo-terminal linked as DIR/COMn; nothing when it cannot be made.
std::unique_ptr<co2sim::Line> serialLine(const co2sim::Options &options)
{
    auto line = std::make_unique<co2sim::VirtualLine>();
    if (!line->open(options.dir, options.port)) {
        std::fprintf(stderr, "co2sim: %s\n", line->errorString().c_str());
        return nullptr;
    }
    std::printf("co2sim: COM%d -> %s\n", options.port, line->devicePath().c_str());
    std::fflush(stdout);
    return line;
}

// The line on a TCP port; its connections are noted whatever --quiet says, since they are not
// the traffic.
std::unique_ptr<co2sim::Line> networkLine(const co2sim::Options &options)
{
    auto line = std::make_unique<co2sim::TcpLine>([](const QString &note) {
        std::printf("-- %s\n", note.toUtf8().constData());
        std::fflush(stdout);
    });
    if (!line->listen(*options.listen)) {
        std::fprintf(stderr, "co2sim: %s\n", line->errorString().c_str());
        return nullptr;
    }
    std::printf("co2sim: %s\n", line->url(options.modbusTcp ? "tcp" : "rtuovertcp").c_str());
    std::fflush(stdout);
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv); // for the translations
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // The line is read once for the language it asks for, then again in that language.
    useLanguage(chosenLanguage(co2sim::parseOptions(args).language));
    const co2sim::ParsedOptions parsed = co2sim::parseOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "co2sim: %s\n\n%s", parsed.error.c_str(), co2sim::usage().c_str());
        return 2;
    }
    const co2sim::Options &options = *parsed.options;
    if (options.help) {
        std::fputs(co2sim::usage().c_str(), stdout);
        return 0;
    }

    const sigset_t waitMask = catchStopSignals();
    const std::unique_ptr<co2sim::Line> line =
        options.listen ? networkLine(options) : serialLine(options);
    if (!line)
        return 1;
    co2sim::Simulator simulator(options, *line);
    return simulator.run(stopRequested, waitMask);
}
