#include "command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

const QString programName = QStringLiteral("co2panel");

CommandLine finished(CommandLine::Action action, const QString &text)
{
    CommandLine line;
    line.action = action;
    line.text = text;
    return line;
}

// An option where a value is due is not one: "--csv --timeout 500" lacks its file.
bool isValue(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1String("--"));
}

} // namespace

QString versionText()
{
    return programName + ' ' + QStringLiteral(CO2_VERSION);
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("CO2 传感器调试工具 (Modbus RTU)");
    const QCommandLineOption help({"h", "help"}, "显示本帮助并退出。");
    const QCommandLineOption version({"v", "version"}, "显示版本并退出。");
    const QCommandLineOption settingsDir(
        "settings-dir", "用 DIR 存放 comm.set 和 COMn 链接，不按程序位置选择。", "DIR");
    const QCommandLineOption listPorts("list-ports",
                                       "列出找到的串口设备和 COM1–COM16 的映射，然后退出。");
    const QCommandLineOption timeout(
        "timeout", "等待应答 MS 毫秒 (10–60000，默认 1000)，过后算作无应答。", "MS");
    const QCommandLineOption csv("csv", "把每个浓度读数追加到 CSV 文件 FILE。", "FILE");
    parser.addOptions({help, version, settingsDir, listPorts, timeout, csv});

    if (!parser.parse(arguments))
        return finished(CommandLine::Action::Fail, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return finished(CommandLine::Action::Fail,
                        "多余的参数: " + parser.positionalArguments().join(' '));
    if (parser.isSet(help)) {
        QString usage = parser.helpText();
        // The usage line names the program as it was called; keep it to the program's name.
        usage.replace(QRegularExpression(R"(^(\S+:?\s)\S+)"), "\\1" + programName);
        return finished(CommandLine::Action::ShowHelp, usage);
    }
    if (parser.isSet(version))
        return finished(CommandLine::Action::ShowVersion, versionText());

    CommandLine line;
    line.settingsDir = parser.value(settingsDir);
    if (parser.isSet(settingsDir) && !isValue(line.settingsDir))
        return finished(CommandLine::Action::Fail, "--settings-dir 需要一个文件夹");
    if (parser.isSet(timeout)) {
        bool number = false;
        line.replyTimeoutMs = parser.value(timeout).toInt(&number);
        if (!number || line.replyTimeoutMs < 10 || line.replyTimeoutMs > 60000)
            return finished(CommandLine::Action::Fail, "--timeout 需要 10 到 60000 之间的毫秒数");
    }
    line.csvFile = parser.value(csv);
    if (parser.isSet(csv) && !isValue(line.csvFile))
        return finished(CommandLine::Action::Fail, "--csv 需要一个文件名");
    if (parser.isSet(listPorts))
        line.action = CommandLine::Action::ListPorts;
    return line;
}
