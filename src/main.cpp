#include "files/line_writer.h"
#include "language/translations.h"
#include "ports/port_survey.h"
#include "ports/settings_folder.h"
#include "window/command_line.h"
#include "window/main_window.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTextStream>

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace {

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

constexpr int kUsageError = 2;

// A settings folder named on the command line must be there: a mistyped name would quietly mean
// no settings, and the ports of /dev/ttyS*. Nothing when the line may go on.
std::optional<int> refuseUnusableSettingsDir(const CommandLine &line)
{
    const bool usesFolder =
        line.action == CommandLine::Action::Run || line.action == CommandLine::Action::ListPorts;
    if (!usesFolder || line.settingsDir.isEmpty())
        return std::nullopt;
    const QString problem = namedSettingsFolderProblem(line.settingsDir);
    if (problem.isEmpty())
        return std::nullopt;
    QTextStream(stderr) << problem << "\n";
    return kUsageError;
}

constexpr int kOutputFailed = 6;

// Help, version or the port list to standard output; a full disk or a reader gone is said, not
// passed over as success.
int printed(const QString &text)
{
    LineWriter out(STDOUT_FILENO);
    if (out.write(text.endsWith('\n') ? text.toUtf8() : (text + '\n').toUtf8()))
        return 0;
    QTextStream(stderr)
        << "co2panel: "
        << QCoreApplication::translate("Console", "无法写出到标准输出：%1").arg(out.error())
        << "\n";
    return kOutputFailed;
}

// Answers a command line that needs no window; nothing when the window should open.
std::optional<int> answer(const CommandLine &line, const QString &settingsDir)
{
    if (const auto refused = refuseUnusableSettingsDir(line))
        return refused;
    switch (line.action) {
    case CommandLine::Action::Run: return std::nullopt;
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion: return printed(line.text);
    case CommandLine::Action::ListPorts:
        return printed(portTableText(serialDevices(), portMappings(settingsDir), settingsDir));
    case CommandLine::Action::Fail: QTextStream(stderr) << line.text << "\n"; return kUsageError;
    }
    return std::nullopt;
}

// Qt's own options are single-dash words (-platform, -style, -geometry ...); the window's
// application takes them off the line.
bool mayHoldQtOptions(const QStringList &arguments)
{
    return std::any_of(arguments.begin() + 1, arguments.end(), [](const QString &a) {
        return a.size() > 2 && a.startsWith('-') && !a.startsWith(QLatin1String("--"));
    });
}

// The folder of comm.set and the COMn links: named, the program's own, or the user's.
QString settingsDirFor(const CommandLine &line)
{
    return settingsFolderFor(line.settingsDir, QCoreApplication::applicationDirPath(),
                             QStringLiteral(CO2_INSTALL_BINDIR))
        .path;
}

// The line read once for the language it asks for, then again in that language, for its texts.
CommandLine readInItsLanguage(const QStringList &arguments)
{
    useLanguage(chosenLanguage(parseCommandLine(arguments).language));
    return parseCommandLine(arguments);
}

} // namespace

int main(int argc, char *argv[])
{
    holdClosedStandardStreams(); // Qt's warnings must never go into the port or the CSV file
    takeWriteFailuresAsErrors(); // a file-size limit or a reader gone never ends the window
    // Help, version, the port list and a wrong line need no display. Qt's own options are not
    // known here; with them the window's application takes them off and the line is read again.
    const QStringList arguments = argumentList(argc, argv);
    const CommandLine early = parseCommandLine(arguments);
    const bool failed = early.action == CommandLine::Action::Fail;
    if (early.action != CommandLine::Action::Run && !(failed && mayHoldQtOptions(arguments))) {
        const QCoreApplication app(argc, argv);
        const CommandLine line = readInItsLanguage(QCoreApplication::arguments());
        return answer(line, settingsDirFor(line)).value_or(0);
    }
    if (!early.settingsDir.isEmpty()) { // checked before a display is needed, in its language
        const QCoreApplication app(argc, argv);
        if (const auto refused = refuseUnusableSettingsDir(readInItsLanguage(arguments)))
            return *refused;
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(
        QStringLiteral("io.github.co2panel.co2panel")); // icon on Wayland
    const CommandLine line = readInItsLanguage(QCoreApplication::arguments());
    if (const auto result = answer(line, settingsDirFor(line)))
        return *result;

    MainWindow window(settingsDirFor(line));
    if (line.replyTimeoutMs > 0)
        window.state().replyTimeoutMs = line.replyTimeoutMs;
    // A file that cannot be written is said on the status line, and here to whoever started it.
    if (!line.csvFile.isEmpty() && !window.diagnostics().startCsv(line.csvFile))
        QTextStream(stderr) << window.diagnostics().csvState() << "\n";
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           window.screen()->availableGeometry()));
    window.show();
    return app.exec();
}
