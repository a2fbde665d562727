// co2serve: polls the CO2 sensors of a serial line and publishes their readings to MQTT (with
// Home Assistant discovery) and Prometheus, until it is stopped.
#include "config_file.h"
#include "console.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "files/line_writer.h"
#include "language/translations.h"
#include "serve_options.h"
#include "service.h"
#include "stop_signals.h"
#include "tls_files.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {

int badUsage(const QString &message)
{
    printError(message);
    printText(stderr, QCoreApplication::translate("ServeMain", "完整说明: co2serve --help") + '\n');
    return exitcode::BadUsage;
}

// The options from the configuration file and the command line, with the port and baud rate of
// comm.set where neither gives them; nothing after a message.
std::optional<ServeOptions> serveOptions(const QStringList &arguments, int *exitCode)
{
    *exitCode = exitcode::BadUsage;
    QList<GivenOption> fromFile;
    if (const QString path = configFileArgument(arguments); !path.isEmpty()) {
        const ConfigFileOptions config = readConfigFile(path, serveFileKinds());
        if (!config.error.isEmpty()) {
            badUsage(config.error);
            return std::nullopt;
        }
        fromFile = config.options;
    }
    const ServeArguments parsed =
        parseServeArguments(fromFile, arguments, QSysInfo::machineHostName());
    if (parsed.help) {
        printText(stdout, serveHelpText());
        *exitCode = statusAfterOutput(exitcode::Success);
        return std::nullopt;
    }
    if (parsed.version) {
        printLine(QStringLiteral("co2serve " CO2SERVE_VERSION));
        *exitCode = statusAfterOutput(exitcode::Success);
        return std::nullopt;
    }
    if (!parsed.options) {
        badUsage(parsed.error);
        return std::nullopt;
    }
    ServeOptions options = *parsed.options;
    if (const QString problem =
            completeLineOptions(options.line, QCoreApplication::applicationDirPath(),
                                QStringLiteral(CO2_INSTALL_BINDIR));
        !problem.isEmpty()) {
        badUsage(problem);
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    // First of all: a stop signal from now on waits for the loop, a reader that goes away fails
    // the write that meets it, and a write a stalled reader holds gives up on a stop signal.
    holdClosedStandardStreams(); // the port must never become standard output
    watchOutput(StopSignals::catchNow(), endForLostOutput);
    takeWriteFailuresAsErrors();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("co2serve"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The line is read once for the language it asks for, then again in that language.
    useLanguage(chosenLanguage(parseServeArguments({}, arguments, {}).language));

    int exitCode = exitcode::Success;
    const std::optional<ServeOptions> options = serveOptions(arguments, &exitCode);
    if (!options)
        return exitCode;
    Secret password;
    if (!options->mqtt.passwordFile.isEmpty()) {
        password = readPasswordFile(options->mqtt.passwordFile);
        if (!password.error.isEmpty())
            return badUsage(password.error);
    }
    if (const QString problem = tlsFileProblem(options->mqtt); !problem.isEmpty())
        return badUsage(problem);

    // A broker that goes away mid-write fails that write: main() has SIGPIPE ignored.
    StopSignals stopSignals;
    if (StopSignals::pending())
        return exitcode::Success; // stopped while starting: nothing opened, nothing sent
    Service service(*options, password.value);
    password.value.fill('\0');
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &service, &Service::stop);
    QObject::connect(&service, &Service::finished, QCoreApplication::instance(),
                     &QCoreApplication::exit, Qt::QueuedConnection);
    exitCode = service.start();
    if (exitCode != exitcode::Success)
        return exitCode;
    return QCoreApplication::exec();
}
