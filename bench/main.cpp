// co2bench: runs the benchmarks, prints their tables and writes them to a results file.
//   co2bench [--out FILE] [--quick]
//            [--only round-trip|polling|start-up|traffic|traffic-memory|memory|co2ctl|serve|
//                    paced-click|scan|co2ctl-tcp|network|dead-sensors|two-lines|
//                    serve-memory|gateway]
// --quick makes every run short, to try the program out; --only runs one benchmark, to profile it.

#include "benchmarks.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

// Describes the machine and the command line at the top of the results. The processor's name stays
// empty when /proc/cpuinfo cannot be read or has no such line.
QString header(const QStringList &arguments)
{
    QFile cpuinfo("/proc/cpuinfo");
    QString cpu;
    if (cpuinfo.open(QIODevice::ReadOnly))
        for (const QByteArray &line : cpuinfo.readAll().split('\n'))
            if (line.startsWith("model name")) {
                // The entry is repeated for each core, so the first one is enough; the name is
                // what follows the colon.
                cpu = QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
    // All values go into one call of arg(), which fills the places in a single pass, so a "%2"
    // within the command line is not taken for a place of its own.
    return QString("# co2panel benchmarks\n\nMade by `make bench`, which runs `%1`, on %2 "
                   "(%3, %4 cores, %5), Qt %6, offscreen.\n\n")
        .arg(arguments.join(' '),
             QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm 'UTC'"), cpu,
             QString::number(QThread::idealThreadCount()), QSysInfo::prettyProductName(),
             qVersion());
}

} // namespace

int main(int argc, char *argv[])
{
    // The child modes return before any of the set-up below, so they print no header and this
    // function makes no QApplication for them.
    if (argc == 3 && qstrcmp(argv[1], "--startup-child") == 0)
        return startUpChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--traffic-memory-child") == 0)
        return trafficMemoryChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));

    // Has to come before the QApplication, which picks its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool quick = arguments.contains("--quick");
    // Absent gives -1 and index 0 is the program's name, so a test for more than 0 means that the
    // option was given.
    const int out = int(arguments.indexOf("--out"));
    const int only = int(arguments.indexOf("--only"));
    // If --only is the last argument, the name stays empty and every benchmark runs. A name that
    // matches none leaves just the header.
    const QString chosen =
        only > 0 && only + 1 < arguments.size() ? arguments[only + 1] : QString();
    const auto runs = [&](const char *name) { return chosen.isEmpty() || chosen == name; };
    // A path set by the caller is kept; otherwise the program beside this one is used. The
    // directory is known only once the application object exists.
    if (qEnvironmentVariableIsEmpty("CO2SIM"))
        qputenv("CO2SIM", QFile::encodeName(QCoreApplication::applicationDirPath() + "/co2sim"));
    if (qEnvironmentVariableIsEmpty("CO2CTL"))
        qputenv("CO2CTL", QFile::encodeName(QCoreApplication::applicationDirPath() + "/co2ctl"));

    QString results = header(arguments);
    // Each section is printed and flushed as soon as its benchmark ends, since a full run takes
    // long, and is also gathered for the results file.
    const auto section = [&](const QString &text) {
        std::fputs(text.toUtf8().constData(), stdout);
        std::fflush(stdout);
        results += text;
    };
    std::fputs(results.toUtf8().constData(), stdout);
    if (runs("round-trip"))
        section(benchRoundTrip(quick ? 200 : 2000));
    if (runs("polling"))
        section(benchPolling(quick ? 5 : 60));
    if (runs("start-up"))
        section(benchStartUp(QCoreApplication::applicationFilePath(), quick ? 3 : 10));
    if (runs("traffic"))
        section(benchTrafficWindows(quick ? 4 : 20));
    if (runs("traffic-memory"))
        section(benchTrafficMemory(QCoreApplication::applicationFilePath(), quick ? 2000 : 10000));
    if (runs("memory"))
        section(benchMemory(quick ? 1000 : 10000));
    if (runs("co2ctl"))
        section(benchBesideMbpoll(quick ? 5 : 50, quick ? 100 : 1000));
    if (runs("serve"))
        section(benchServe(quick ? 1000 : 10000));
    if (runs("paced-click"))
        section(benchPacedClick(quick ? 50 : 500));
    if (runs("scan"))
        section(benchBusScan());
    if (runs("co2ctl-tcp"))
        section(benchBesideMbpollTcp(quick ? 5 : 50));
    if (runs("network"))
        section(benchNetworkLine(quick ? 200 : 1000));
    if (runs("dead-sensors"))
        section(benchDeadSensors(quick ? 10 : 60));
    if (runs("two-lines"))
        section(benchTwoLines(quick ? 5 : 30));
    if (runs("serve-memory"))
        section(benchServeMemory(quick ? 10000 : 100000));
    if (runs("gateway"))
        section(benchGateway(quick ? 100 : 1000, quick ? 5 : 30));

    // The file is written once, after the last benchmark. If that fails, the exit code is 1, but
    // the tables have already gone to standard output.
    if (out > 0 && out + 1 < arguments.size()) {
        QFile file(arguments[out + 1]);
        if (!file.open(QIODevice::WriteOnly) || file.write(results.toUtf8()) < 0) {
            std::fprintf(stderr, "co2bench: cannot write %s\n", qPrintable(arguments[out + 1]));
            return 1;
        }
    }
    return 0;
}
