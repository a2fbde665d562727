#include "bench_support.h"

#include "support/message_recorder.h"

#include "link/comm_control.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>

Spread spreadOf(std::vector<qint64> nanoseconds)
{
    if (nanoseconds.empty())
        return {};
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const auto at = [&](double share) {
        const auto i = std::size_t(share * double(nanoseconds.size() - 1) + 0.5);
        return double(nanoseconds[i]) / 1000.0;
    };
    return {at(0.5), at(0.99)};
}

bool WindowOnSim::open(const QStringList &simOptions)
{
    if (!sim.start(simOptions + QStringList{"--quiet"}))
        return false;
    QFile commSet(dir.filePath("comm.set"));
    if (!commSet.open(QIODevice::WriteOnly))
        return false;
    commSet.write(QByteArray::number(kBenchPort) + ",9600\r\n");
    commSet.close();
    window = std::make_unique<MainWindow>(dir.path(), nullptr, std::make_unique<MessageRecorder>());
    return window->comm().PortOpen();
}

bool waitForReply(MainWindow &window, const std::function<void()> &request, int timeoutMs)
{
    QEventLoop loop;
    bool replied = false;
    // Connected after the window's own receive handler, so this runs once it has decoded.
    const auto connection = QObject::connect(&window.comm(), &CommControl::OnComm, &loop, [&] {
        replied = window.comm().CommEvent() == CommControl::EvReceive;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    request();
    loop.exec();
    QObject::disconnect(connection);
    return replied;
}

qint64 peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
