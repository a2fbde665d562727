// co2ctl: the CO2 sensor from the command line, on the same protocol pieces as co2panel.
#include "console.h"
#include "exit_codes.h"
#include "link/port_names.h"
#include "link/serial_line.h"
#include "link/settings_folder.h"
#include "options.h"
#include "output_format.h"
#include "protocol/comm_settings_file.h"
#include "runner.h"
#include "serve/serve_main.h"
#include "stop_signals.h"

#include <QCoreApplication>
#include <QDateTime>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("serve"))
        return runServe(QCoreApplication::arguments().mid(2));
    const ParsedArguments parsed = parseArguments(QCoreApplication::arguments().mid(1));
    if (parsed.help) {
        printText(stdout, helpText());
        return exitcode::Success;
    }
    if (parsed.version) {
        printLine(QStringLiteral("co2ctl " CO2CTL_VERSION));
        return exitcode::Success;
    }
    if (!parsed.options) {
        printError(parsed.error);
        printText(stderr, usageText());
        return exitcode::BadUsage;
    }

    // The port and its device as co2panel installed beside it would take them.
    const QString settingsDir =
        settingsFolderFor(parsed.options->settingsDir, QCoreApplication::applicationDirPath(),
                          QStringLiteral(CO2_INSTALL_BINDIR))
            .path;
    const Options options = withStoredSettings(*parsed.options, readCommSet(settingsDir));
    if (options.port.isEmpty()) {
        printError(QStringLiteral("缺少 --port（设置文件夹中也没有可用的 comm.set）"));
        printText(stderr, usageText());
        return exitcode::BadUsage;
    }
    const auto comPort = comPortNumber(options.port);
    const QString device = comPort ? portDeviceName(*comPort, settingsDir) : options.port;

    StopSignals stopSignals;
    SerialLine line;
    if (options.verbose) {
        QObject::connect(&line, &SerialLine::sent, [](const QByteArray &bytes) {
            printTrace(traceLine(QDateTime::currentDateTime(), true, bytes));
        });
        QObject::connect(&line, &SerialLine::received, [](const QByteArray &bytes) {
            printTrace(traceLine(QDateTime::currentDateTime(), false, bytes));
        });
    }
    const bool opened = line.open(device, options.baud);
    // The device it led to, by the name given and its own.
    const QString name = line.device() == options.port
                             ? options.port
                             : QStringLiteral("%1（%2）").arg(options.port, line.device());
    if (!opened) {
        printError(openFailureText(line.openFailure(), name));
        return exitcode::PortError;
    }

    Runner runner(options, line, name);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &runner, &Runner::stop);
    QObject::connect(&runner, &Runner::finished, &app, &QCoreApplication::exit);
    runner.start();
    if (runner.isDone())
        return runner.exitCode();
    return QCoreApplication::exec();
}
