/*
 * Sends the same read request over a serial or network line again and again, either timing each
 * one or counting the answers in a given time. The exchange reports its end by a signal, so both
 * functions run a local event loop to wait for it. One starts each request from a plain loop after
 * a pause; the other starts the next from the signal's handler until a timer quits the loop.
 */
#include "line_round_trips.h"

#include "line/exchange.h"
#include "line/line.h"
#include "line/line_factory.h"
#include "protocol/request_frames.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

constexpr int kWarmUp = 20;
constexpr int kBaud = 9600;

// Waits in an event loop and not in a sleep, so that the line's own events are still handled
// during the pause.
void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits for a network line to connect (a serial device is there at once).
bool connected(Line &line)
{
    // The loop ends on success, on loss or after 3 s; the line's state afterwards tells which, so
    // a timeout yields false.
    if (line.isConnecting()) {
        QEventLoop loop;
        QObject::connect(&line, &Line::opened, &loop, &QEventLoop::quit);
        QObject::connect(&line, &Line::lost, &loop, &QEventLoop::quit);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return line.isOpen();
}

} // namespace

void roundTrips(const QString &name, int count, int pauseMs, std::vector<qint64> &samples,
                int &lost)
{
    const std::unique_ptr<Line> line = makeLine(name);
    if (!line->open(name, kBaud) || !connected(*line)) {
        lost += count;
        return;
    }
    Exchange exchange(*line, 1000, 0);
    QEventLoop loop;
    ExchangeOutcome last;
    QObject::connect(&exchange, &Exchange::finished, &loop, [&](const ExchangeOutcome &outcome) {
        last = outcome;
        loop.quit();
    });
    const RequestFrame request = readRequest(1, 4, 0, 1);
    QElapsedTimer clock;
    // Negative turns are the warm-up: for a count of 1000, i runs from -20 to 999. Their times are
    // dropped, but a warm-up request without an answer still counts as lost.
    for (int i = -kWarmUp; i < count; ++i) {
        runLoopFor(pauseMs);
        clock.start();
        exchange.start(request);
        loop.exec();
        const qint64 elapsed = clock.nsecsElapsed();
        if (last.verdict != Verdict::Answer)
            ++lost;
        else if (i >= 0)
            samples.push_back(elapsed);
    }
    line->close();
}

int answersWithin(const QString &name, int ms)
{
    const std::unique_ptr<Line> line = makeLine(name);
    if (!line->open(name, kBaud) || !connected(*line))
        return 0;
    Exchange exchange(*line, 1000, 0);
    const RequestFrame request = readRequest(1, 4, 0, 1);
    int answers = 0;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QObject::connect(&exchange, &Exchange::finished, &loop, [&](const ExchangeOutcome &outcome) {
        if (outcome.verdict == Verdict::Answer)
            ++answers;
        exchange.start(request);
    });
    exchange.start(request);
    loop.exec();
    // Ends the request still under way when the time is up, before its line is closed.
    exchange.cancel();
    line->close();
    return answers;
}
