// co2ctl: the CO2 sensor from the command line, on the same protocol pieces as co2panel.
#include "console.h"
#include "exit_codes.h"
#include "files/line_writer.h"
#include "language/translations.h"
#include "line/line_factory.h"
#include "options.h"
#include "ports/line_address.h"
#include "runner.h"
#include "scan_command.h"
#include "service_program.h"
#include "stop_signals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>

namespace {

// Runs a command (Runner, ScanCommand) until it ends or a stop signal ends it.
template <class Job> int run(Job &job, StopSignals &stopSignals)
{
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &job, &Job::stop);
    QObject::connect(&job, &Job::finished, qApp, &QCoreApplication::exit);
    // Stopped while starting: nothing is sent.
    if (StopSignals::pending())
        job.stop();
    else
        job.start();
    if (job.isDone() || outputLost())
        return statusAfterOutput(job.exitCode());
    return statusAfterOutput(QCoreApplication::exec());
}

// A network line connects in the background: waits for it (the line's own time limit ends the
// wait) while a stop signal is not there to end it.
void awaitConnection(Line &line, StopSignals &stopSignals)
{
    if (!line.isConnecting())
        return;
    QEventLoop loop;
    QObject::connect(&line, &Line::opened, &loop, &QEventLoop::quit);
    QObject::connect(&line, &Line::lost, &loop, &QEventLoop::quit);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &loop, [&line, &loop] {
        line.close();
        loop.quit();
    });
    if (!StopSignals::pending())
        loop.exec();
}

int usageError(const QString &message)
{
    printError(message);
    printText(stderr, usageText());
    return exitcode::BadUsage;
}

// `co2ctl serve …`: co2serve with the same arguments, in co2ctl's place, before co2ctl sets up
// anything of its own. A stop signal that comes meanwhile is held for co2serve to take. Returns
// only when co2serve cannot be run.
int serve(int argc, char *argv[])
{
    holdClosedStandardStreams(); // nothing opened now may become co2serve's standard output
    StopSignals::hold();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("co2ctl"));
    const QString installDir = QStringLiteral(CO2_INSTALL_BINDIR);
    const QString program = serviceProgram(QCoreApplication::applicationDirPath(), installDir);
    QString failure;
    if (!program.isEmpty())
        if (const auto status = runServiceProgram(program, argc, argv, 2, &failure))
            return *status;

    StopSignals::catchNow(); // a signal held back ends nothing now
    useLanguage(chosenLanguage(parseArguments(QCoreApplication::arguments().mid(1)).language));
    if (program.isEmpty())
        printError(QCoreApplication::translate("Co2ctl", "找不到 co2serve：%1 和 %2 中都没有")
                       .arg(QCoreApplication::applicationDirPath(), installDir));
    else
        printError(QCoreApplication::translate("Co2ctl", "无法运行 %1：%2").arg(program, failure));
    return exitcode::ServiceProgramMissing;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "serve") == 0)
        return serve(argc, argv);
    // First of all: a stop signal from now on waits for the loop, a reader that goes away fails
    // the write that meets it, and a write a stalled reader holds gives up on a stop signal.
    holdClosedStandardStreams(); // the port must never become standard output
    watchOutput(StopSignals::catchNow(), endForLostOutput);
    takeWriteFailuresAsErrors();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("co2ctl"));
    // The line is read once for the language it asks for, then again in that language.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    useLanguage(chosenLanguage(parseArguments(arguments).language));
    const ParsedArguments parsed = parseArguments(arguments);
    if (parsed.help) {
        printText(stdout, helpText());
        return statusAfterOutput(exitcode::Success);
    }
    if (parsed.version) {
        printLine(QStringLiteral("co2ctl " CO2CTL_VERSION));
        return statusAfterOutput(exitcode::Success);
    }
    if (!parsed.options)
        return usageError(parsed.error);
    // The port and its device as co2panel installed beside it would take them.
    Options options = *parsed.options;
    if (const QString problem = completeLineOptions(options, QCoreApplication::applicationDirPath(),
                                                    QStringLiteral(CO2_INSTALL_BINDIR));
        !problem.isEmpty())
        return usageError(problem);
    const QString device = portDevice(options.port, options.settingsDir);

    if (isNetworkName(device) && !lineAddress(device))
        return usageError(QCoreApplication::translate("Co2ctl", "端口 %1 不是有效的网络地址：%2")
                              .arg(device, networkAddressForm()));

    StopSignals stopSignals;
    const std::unique_ptr<Line> owned = makeLine(device);
    Line &line = *owned;
    if (options.verbose) {
        QObject::connect(&line, &Line::sent, [](const QByteArray &bytes) {
            printTrace(traceLine(QDateTime::currentDateTime(), true, bytes));
        });
        QObject::connect(&line, &Line::received, [](const QByteArray &bytes) {
            printTrace(traceLine(QDateTime::currentDateTime(), false, bytes));
        });
    }
    if (line.open(device, options.baud))
        awaitConnection(line, stopSignals);
    // The device it led to, by the name given and its own.
    const QString name = lineName(options.port, line.description());
    if (!line.isOpen()) {
        printError(line.failureText(name));
        return exitcode::PortError;
    }

    if (options.command == Command::Scan) {
        ScanCommand scan(options, line, name);
        return run(scan, stopSignals);
    }
    Runner runner(options, line, name);
    return run(runner, stopSignals);
}
