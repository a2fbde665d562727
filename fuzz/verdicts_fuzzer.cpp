// The same request and the same bytes, in the same pieces, through the window's path (its serial
// component and the requests waiting on it) and through the exchange that co2ctl, the service and
// the bus scan use: both must come to the same verdict on the request, with the same answer.
//
// Input: the request's kind and a parameter (2 bytes), the size of the pieces (1 byte), then the
// bytes that come back.

#include "fuzz_check.h"
#include "line/exchange.h"
#include "panel/pending_requests.h"
#include "support/fake_comm.h"
#include "support/fake_line.h"

#include <QCoreApplication>

#include <optional>

namespace {

constexpr std::size_t kHeaderLength = 3;
constexpr int kNoTimeOut = 600000; // nothing here waits for a time-out

RequestFrame requestOf(std::uint8_t kind, std::uint8_t parameter)
{
    switch (kind % 6) {
    case 0: return withCrc({1, 3, 0, 0, 0, std::uint8_t(parameter % 24 + 1)});
    case 1: return withCrc({1, 4, 0, 0, 0, std::uint8_t(parameter % 24 + 1)});
    case 2: return withCrc({1, 3, 0, 9, 0, 1});
    case 3: return withCrc({1, 6, 0x0A, 9, parameter, parameter});
    case 4: return withCrc({0xFA, 0x25, 2, 0, 0, 1});
    default: return withCrc({1, 6, 0x0B, 0, 0, std::uint8_t(parameter % 35 + 1)});
    }
}

struct Settled
{
    Verdict verdict;
    QByteArray bytes;
};

bool settles(Verdict verdict)
{
    return verdict == Verdict::Answer || verdict == Verdict::Exception ||
           verdict == Verdict::Spoiled;
}

void checkBothPaths(const std::uint8_t *data, std::size_t size)
{
    const RequestFrame request = requestOf(data[0], data[1]);
    const QByteArray frame(reinterpret_cast<const char *>(request.data()),
                           qsizetype(request.size()));
    const qsizetype piece = data[2] % 16 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + kHeaderLength),
                           qsizetype(size - kHeaderLength));

    FakeComm comm;
    comm.open = true;
    const int timeout = kNoTimeOut;
    PendingRequests pending(comm, timeout);
    std::optional<Settled> window;
    QObject::connect(&pending, &PendingRequests::judged, [&](const Judgement &j) {
        if (!window && j.newest && settles(j.verdict))
            window = Settled{j.verdict, j.bytes};
    });

    FakeLine line;
    Exchange exchange(line, kNoTimeOut, 0);
    std::optional<Settled> exchanged;
    QObject::connect(&exchange, &Exchange::finished, [&](const ExchangeOutcome &outcome) {
        exchanged = Settled{outcome.verdict, outcome.reply};
    });

    comm.setOutput(frame);
    exchange.start(request);
    require(line.sentFrames.size() == 1 && line.sentFrames.first() == frame,
            "the exchange sends the request as the window does");
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        comm.deliver(bytes.mid(at, piece));
        line.deliver(bytes.mid(at, piece));
    }
    require(window.has_value() == exchanged.has_value(), "both settle, or neither");
    if (window) {
        require(window->verdict == exchanged->verdict, "both come to the same verdict");
        require(window->bytes == exchanged->bytes, "both take the same frame");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    static int argc = 1;
    static char *args[] = {(*argv)[0], nullptr};
    static QCoreApplication app(argc, args);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size >= kHeaderLength)
        checkBothPaths(data, size);
    return 0;
}
