/*
 * Turns the program's arguments into a CommandLine that says what to do and with which settings.
 * Checks run in a fixed order, and the first problem, or a request for help or version, ends
 * parsing through finished with a text to show. Nothing is printed and the program is not ended
 * here; that is left to the caller.
 */
#include "command_line.h"

#include "protocol/line_timing.h"

#include <QCommandLineParser>

namespace {

const QString programName = QStringLiteral("co2panel");

// Takes the line by value, so settings filled in before the stop, such as the language, travel
// with the result.
CommandLine finished(CommandLine line, CommandLine::Action action, const QString &text)
{
    line.action = action;
    line.text = text;
    return line;
}

// The usage line names the program as it was called, among Qt's own words that may be
// translated; keep it to the program's name.
QString usageText(QString help)
{
    // QCoreApplication::arguments() needs an application object, so without one the help text
    // stays as it is.
    const QString called =
        QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : QString();
    // An empty name would be found at position 0, and the program name would then be inserted in
    // front of the text.
    const qsizetype at = called.isEmpty() ? -1 : help.indexOf(called);
    // Only a match in the first line is replaced; the same text further down, in an option's
    // description, is left alone.
    if (at >= 0 && at < help.indexOf('\n'))
        help.replace(at, called.size(), programName);
    return help;
}

// An option where a value is due is not one: "--csv --timeout 500" lacks its file.
bool isValue(const QString &text)
{
    // Empty text, as from "--csv=", fails too, while a value with a single dash, such as
    // "-out.csv", passes.
    return !text.isEmpty() && !text.startsWith(QLatin1String("--"));
}

} // namespace

QString versionText()
{
    return programName + ' ' + QStringLiteral(CO2_VERSION);
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    using Action = CommandLine::Action;
    QCommandLineParser parser;
    parser.setApplicationDescription(CommandLine::tr("CO2 传感器调试工具 (Modbus RTU)"));
    const QCommandLineOption help({"h", "help"}, CommandLine::tr("显示本帮助并退出。"));
    const QCommandLineOption version({"v", "version"}, CommandLine::tr("显示版本并退出。"));
    const QCommandLineOption settingsDir(
        "settings-dir", CommandLine::tr("用 DIR 存放 comm.set 和 COMn 链接，不按程序位置选择。"),
        "DIR");
    const QCommandLineOption listPorts(
        "list-ports", CommandLine::tr("列出找到的串口设备和 COM1–COM16 的映射，然后退出。"));
    const QCommandLineOption timeout(
        "timeout",
        CommandLine::tr("等待应答 MS 毫秒 (10–60000，默认 %1)，过后算作无应答。")
            .arg(linetiming::DefaultReplyTimeoutMs),
        "MS");
    const QCommandLineOption csv("csv", CommandLine::tr("把每个浓度读数追加到 CSV 文件 FILE。"),
                                 "FILE");
    const QCommandLineOption language(
        "language",
        CommandLine::tr("窗口和消息的语言: zh (中文) 或 en (英文)；默认按系统的语言设置。"),
        "zh|en");
    parser.addOptions({help, version, settingsDir, listPorts, timeout, csv, language});

    // parse() only reports failure, whereas process() would show the error or help and exit by
    // itself.
    const bool parsed = parser.parse(arguments);
    CommandLine line;
    // Read before the parse result is looked at, so that a failed line still carries the language
    // asked for.
    line.language = languageNamed(parser.value(language));
    if (!parsed)
        return finished(line, Action::Fail, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return finished(
            line, Action::Fail,
            CommandLine::tr("多余的参数: %1").arg(parser.positionalArguments().join(' ')));
    if (parser.isSet(help))
        return finished(line, Action::ShowHelp, usageText(parser.helpText()));
    if (parser.isSet(version))
        return finished(line, Action::ShowVersion, versionText());
    // Comes after help and version, so an unknown language does not keep either from being shown.
    if (parser.isSet(language) && !line.language)
        return finished(line, Action::Fail, languageProblem(parser.value(language)));

    line.settingsDir = parser.value(settingsDir);
    if (parser.isSet(settingsDir) && !isValue(line.settingsDir)) {
        // Cleared so that a failed result does not carry the next option's name as a folder.
        line.settingsDir.clear();
        return finished(line, Action::Fail, CommandLine::tr("--settings-dir 需要一个文件夹"));
    }
    if (parser.isSet(timeout)) {
        bool number = false;
        line.replyTimeoutMs = parser.value(timeout).toInt(&number);
        // Both ends are allowed: 10 and 60000 pass, 9 and 60001 fail. Text that is no whole number
        // fails through the flag.
        if (!number || line.replyTimeoutMs < 10 || line.replyTimeoutMs > 60000)
            return finished(line, Action::Fail,
                            CommandLine::tr("--timeout 需要 10 到 60000 之间的毫秒数"));
    }
    line.csvFile = parser.value(csv);
    if (parser.isSet(csv) && !isValue(line.csvFile)) {
        line.csvFile.clear();
        return finished(line, Action::Fail, CommandLine::tr("--csv 需要一个文件名"));
    }
    // Set last, so a bad timeout or file name fails even when only the port list was asked for,
    // and the listing gets the settings folder.
    if (parser.isSet(listPorts))
        line.action = Action::ListPorts;
    return line;
}
