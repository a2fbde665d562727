/*
 * Checks the panel program's command line at two levels. Some tests hand a line to
 * parseCommandLine within this process and compare the fields of the result; the others start the
 * real program, CO2PANEL, and judge its exit status and what it writes to standard output and
 * standard error. The texts depend on the language, so most runs get an environment built by
 * withLanguageSettings, and Chinese is expected unless the line or that environment leads to
 * English. The statuses expected are 0 for success, 2 for a wrong line and 6 for output that
 * cannot be written.
 */
#include "support/language_environment.h"
#include "window/command_line.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Action = CommandLine::Action;
// Lets the enumeration travel through the data columns. Action is an alias of the same type, so
// columns and fetches may use the short name.
Q_DECLARE_METATYPE(CommandLine::Action)
Q_DECLARE_METATYPE(std::optional<Language>)

namespace {

// What one finished run left behind. The exit code starts at -1, which no test expects, so a
// default Run fails the first comparison of its caller.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// co2panel with the language settings of `environment` (NAME=value words) and no others.
Run co2panel(const QStringList &arguments, const QStringList &environment)
{
    QProcess program;
    program.setProcessEnvironment(withLanguageSettings(environment));
    program.start(CO2PANEL, arguments);
    // False both when ten seconds pass and when the program could not be started. It is then
    // killed and waited for, so that no process outlives its QProcess, and the caller gets a Run
    // with exit code -1.
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    // Read after the end, so both texts are complete.
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

} // namespace

// The program's options: what each asks for, and the lines it refuses.
class CommandLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void parse_data();
    void parse();
    void language_data();
    void language();
    void helpInTheChosenLanguage_data();
    void helpInTheChosenLanguage();
    void wrongLineInTheChosenLanguage_data();
    void wrongLineInTheChosenLanguage();
    void listPorts_data();
    void listPorts();
    void namedSettingsFolderMustExist_data();
    void namedSettingsFolderMustExist();
    void csvOnAPipeDoesNotHoldTheStart();
    void unwritableOutputIsAnError_data();
    void unwritableOutputIsAnError();
    void timeoutAndCsv_data();
    void timeoutAndCsv();
};

void CommandLineTest::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("settingsDir");
    // An empty piece is contained in every text, so rows that leave it empty make no demand on
    // what is printed.
    QTest::addColumn<QString>("textHas"); // a piece of the printed text

    // QStringLiteral needs a literal, so the build has to define CO2_VERSION as a quoted string.
    const QString version = QStringLiteral(CO2_VERSION);
    QTest::newRow("nothing") << "" << Action::Run << ""
                             << "";
    // The test splits its line at blanks, so "b" arrives as a stray argument. The line fails and
    // the folder already read is not handed out: settingsDir stays empty.
    QTest::newRow("settings dir") << "--settings-dir /tmp/a b" << Action::Fail << ""
                                  << "b";
    QTest::newRow("settings dir=") << "--settings-dir=/tmp/a" << Action::Run << "/tmp/a"
                                   << "";
    QTest::newRow("settings dir, then value") << "--settings-dir /x" << Action::Run << "/x"
                                              << "";
    QTest::newRow("settings dir without value") << "--settings-dir" << Action::Fail << ""
                                                << "settings-dir";
    QTest::newRow("empty settings dir") << "--settings-dir=" << Action::Fail << ""
                                        << "settings-dir";
    // A word that starts like an option is not taken as the folder's name. Otherwise a forgotten
    // value would swallow --list-ports and the window would open instead.
    QTest::newRow("settings dir followed by an option")
        << "--settings-dir --list-ports" << Action::Fail << ""
        << "settings-dir";
    QTest::newRow("list ports") << "--list-ports" << Action::ListPorts << ""
                                << "";
    QTest::newRow("list ports of a folder")
        << "--list-ports --settings-dir /y" << Action::ListPorts << "/y"
        << "";
    QTest::newRow("help") << "--help" << Action::ShowHelp << ""
                          << "--settings-dir <DIR>";
    QTest::newRow("-h") << "-h" << Action::ShowHelp << ""
                        << "--list-ports";
    // Help is shown although the port list was asked for first: the order of the two does not
    // decide.
    QTest::newRow("help wins") << "--list-ports --help" << Action::ShowHelp << ""
                               << "--version";
    QTest::newRow("version") << "--version" << Action::ShowVersion << ""
                             << "co2panel " + version;
    QTest::newRow("-v") << "-v" << Action::ShowVersion << "" << version;
    QTest::newRow("unknown option") << "--bogus" << Action::Fail << ""
                                    << "bogus";
    QTest::newRow("stray argument") << "COM3" << Action::Fail << ""
                                    << "COM3";
}

void CommandLineTest::parse()
{
    QFETCH(QString, line);
    QFETCH(Action, action);
    QFETCH(QString, settingsDir);
    QFETCH(QString, textHas);

    // The list begins with the program's name, as the arguments of a process do. Empty words are
    // skipped, so the empty line leaves the name alone.
    const CommandLine parsed =
        parseCommandLine(QStringList{"co2panel"} + line.split(' ', Qt::SkipEmptyParts));
    QCOMPARE(parsed.action, action);
    QCOMPARE(parsed.settingsDir, settingsDir);
    QVERIFY2(parsed.text.contains(textHas), qPrintable(parsed.text));
}

void CommandLineTest::language_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<std::optional<Language>>("language");

    QTest::newRow("none") << "" << Action::Run << std::optional<Language>();
    QTest::newRow("en") << "--language en" << Action::Run << std::optional(Language::English);
    QTest::newRow("zh=") << "--language=zh" << Action::Run << std::optional(Language::Chinese);
    QTest::newRow("with help") << "--help --language en" << Action::ShowHelp
                               << std::optional(Language::English);
    // The mistake comes first, yet the language after it is still reported, so that the error can
    // be said in it.
    QTest::newRow("known when the line is wrong")
        << "--bogus --language en" << Action::Fail << std::optional(Language::English);
    QTest::newRow("stray argument too")
        << "COM3 --language en" << Action::Fail << std::optional(Language::English);
    QTest::newRow("one not spoken") << "--language fr" << Action::Fail << std::optional<Language>();
    // The option takes the two short names and no locale: en_US is not shortened to en, though
    // LANG=en_US.UTF-8 does lead to English.
    QTest::newRow("a locale") << "--language en_US" << Action::Fail << std::optional<Language>();
    QTest::newRow("no value") << "--language" << Action::Fail << std::optional<Language>();
}

void CommandLineTest::language()
{
    QFETCH(QString, line);
    QFETCH(Action, action);
    QFETCH(std::optional<Language>, language);
    const CommandLine parsed =
        parseCommandLine(QStringList{"co2panel"} + line.split(' ', Qt::SkipEmptyParts));
    QCOMPARE(parsed.action, action);
    QCOMPARE(parsed.language, language);
    // Asked just of lines that fail over --language itself. Those that fail over --bogus or COM3
    // have something else to report and need not mention it.
    if (action == Action::Fail && line.startsWith("--language"))
        QVERIFY2(parsed.text.contains("language"), qPrintable(parsed.text));
}

// --language first, then the system's settings as Qt reads them: LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG. The usage line is Qt's own text, in Chinese from Qt's translations.
void CommandLineTest::helpInTheChosenLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("english");

    const QStringList help{"--help"};
    QTest::newRow("LANG=en_US.UTF-8") << help << QStringList{"LANG=en_US.UTF-8"} << true;
    QTest::newRow("LANG=zh_CN.UTF-8") << help << QStringList{"LANG=zh_CN.UTF-8"} << false;
    // The C locale names no language, and the program then speaks Chinese, as it does with nothing
    // set or with a language it has no texts for.
    QTest::newRow("LANG=C.UTF-8") << help << QStringList{"LANG=C.UTF-8"} << false;
    QTest::newRow("LANG=POSIX") << help << QStringList{"LANG=POSIX"} << false;
    QTest::newRow("nothing set") << help << QStringList{} << false;
    QTest::newRow("LANG=de_DE.UTF-8: neither") << help << QStringList{"LANG=de_DE.UTF-8"} << false;
    // LANGUAGE is a list in order of preference: French is not spoken, so English, next in the
    // list, is taken. German from LANG no longer counts.
    QTest::newRow("LANGUAGE=fr:en")
        << help << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=fr:en"} << true;
    QTest::newRow("LANGUAGE=en over LANG")
        << help << QStringList{"LANG=zh_CN.UTF-8", "LANGUAGE=en"} << true;
    QTest::newRow("LC_ALL over LANG")
        << help << QStringList{"LANG=zh_CN.UTF-8", "LC_ALL=en_US.UTF-8"} << true;
    // The overriding setting wins even when it names no language: the English of LANG is not
    // fallen back on, and the help is Chinese.
    QTest::newRow("LC_ALL=C over LANG")
        << help << QStringList{"LANG=en_US.UTF-8", "LC_ALL=C.UTF-8"} << false;
    QTest::newRow("LC_MESSAGES over LANG")
        << help << QStringList{"LANG=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"} << true;
    QTest::newRow("--language zh over LANG=en_US")
        << QStringList{"--language", "zh", "--help"} << QStringList{"LANG=en_US.UTF-8"} << false;
    // The option is honoured after --help as well as before it; the row above has it in front.
    QTest::newRow("--language=en over LANG=zh_CN")
        << QStringList{"--help", "--language=en"} << QStringList{"LANG=zh_CN.UTF-8"} << true;
    QTest::newRow("--language en over LANG=C")
        << QStringList{"--language", "en", "--help"} << QStringList{"LANG=C"} << true;
}

void CommandLineTest::helpInTheChosenLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, english);
    const Run run = co2panel(arguments, environment);
    QCOMPARE(run.exitCode, 0);
    // Names and placeholders of options stay the same in either language, so this holds for both.
    QVERIFY2(run.out.contains("--language <zh|en>"), qPrintable(run.out));
    // English help may hold no Chinese character anywhere, which catches a single untranslated
    // text. The Chinese help cannot be tested the same way round, since its option names are
    // Latin; its first line and one description are looked for instead.
    if (english) {
        QVERIFY2(run.out.startsWith("Usage: co2panel [options]\n"), qPrintable(run.out));
        QVERIFY2(!hasChinese(run.out), qPrintable(run.out));
    } else {
        QVERIFY2(run.out.startsWith("用法：co2panel [选项]\n"), qPrintable(run.out));
        QVERIFY2(run.out.contains("显示本帮助并退出"), qPrintable(run.out));
    }
}

// What is wrong with a line is said in the language the line asks for, Qt's own words too.
void CommandLineTest::wrongLineInTheChosenLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("error");

    // The system is Chinese and the option comes after the mistake, yet the message is English:
    // the language has to be settled before the error is worded.
    QTest::newRow("unknown option, English asked for")
        << QStringList{"--bogus", "--language", "en"} << QStringList{"LANG=zh_CN.UTF-8"}
        << "Unknown option 'bogus'.";
    QTest::newRow("unknown option, Chinese asked for")
        << QStringList{"--language=zh", "--bogus"} << QStringList{"LANG=en_US.UTF-8"}
        << "未知选项“bogus”。";
    // A refused language cannot be used for its own error message, so the system's settings
    // decide. The next row has the same line on a Chinese system.
    QTest::newRow("a language not spoken, English system")
        << QStringList{"--language", "fr"} << QStringList{"LANG=en_US.UTF-8"}
        << "the value \"fr\" of option --language is not valid: zh or en is needed";
    QTest::newRow("a language not spoken, Chinese system")
        << QStringList{"--language", "fr"} << QStringList{"LANG=zh_CN.UTF-8"}
        << "选项 --language 的值 \"fr\" 无效，应为 zh 或 en";
    QTest::newRow("bad timeout in English")
        << QStringList{"--language", "en", "--timeout", "5"} << QStringList{}
        << "--timeout needs a number of milliseconds from 10 to 60000";
}

void CommandLineTest::wrongLineInTheChosenLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, error);
    const Run run = co2panel(arguments, environment);
    QCOMPARE(run.exitCode, 2);
    // The whole of standard error is compared: one line, with no usage text after it. Standard
    // output stays empty, so a script reading it gets nothing to mistake for a result.
    QCOMPARE(run.err, error + "\n");
    QCOMPARE(run.out, QString());
}

void CommandLineTest::timeoutAndCsv_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("csvFile");

    // Zero in replyTimeoutMs means that the line gave no timeout; it cannot be asked for, as the
    // least value accepted is 10.
    QTest::newRow("neither") << "" << Action::Run << 0 << "";
    QTest::newRow("timeout") << "--timeout 250" << Action::Run << 250 << "";
    // The upper end of the range, 60000, is accepted; 60001 below is refused, as is 9, one under
    // the lower end.
    QTest::newRow("timeout=") << "--timeout=60000" << Action::Run << 60000 << "";
    QTest::newRow("timeout too short") << "--timeout 9" << Action::Fail << 0 << "";
    QTest::newRow("timeout too long") << "--timeout 60001" << Action::Fail << 0 << "";
    QTest::newRow("timeout not a number") << "--timeout 1s" << Action::Fail << 0 << "";
    QTest::newRow("csv") << "--csv /tmp/readings.csv --timeout 500" << Action::Run << 500
                         << "/tmp/readings.csv";
    QTest::newRow("csv without name") << "--csv=" << Action::Fail << 0 << "";
    // The next option is not taken for a file name; otherwise readings would go to a file called
    // "--timeout" and 500 would be left over.
    QTest::newRow("csv followed by an option") << "--csv --timeout 500" << Action::Fail << 0 << "";
}

void CommandLineTest::timeoutAndCsv()
{
    QFETCH(QString, line);
    QFETCH(Action, action);
    QFETCH(int, timeoutMs);
    QFETCH(QString, csvFile);
    QStringList arguments{"co2panel"};
    // This split keeps empty parts, and an empty text would give one empty word. Without the test
    // the first row would pass a stray empty argument and not a bare command line.
    if (!line.isEmpty())
        arguments += line.split(' ');
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.action, action);
    // The values are compared for lines that are accepted; a failed line promises nothing about
    // them.
    if (action == Action::Run) {
        QCOMPARE(parsed.replyTimeoutMs, timeoutMs);
        QCOMPARE(parsed.csvFile, csvFile);
    }
}

// The table in each language; DIR stands for the settings folder.
void CommandLineTest::listPorts_data()
{
    QTest::addColumn<QStringList>("language"); // --language, or nothing
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("said"); // the table's first line, then lines it holds

    // One entry per line of the table, with tabs between the columns. COM3 to COM11 are the
    // entries listPorts creates; COM16 has none and shows the default device, numbered one lower.
    // Its line stops at the last tab, leaving the state open, because that depends on the machine.
    const QStringList chinese{
        "串口设备:",
        "COM 端口 (设置文件夹 DIR):",
        "  端口\t方式\t目标\t状态",
        "  COM3\t链接\t/dev/null\t存在",
        "  COM4\t链接\tDIR/gone\t不存在",
        "  COM5\t文件\tDIR/COM5\t不是设备（文件）",
        "  COM6\t文件夹\tDIR/COM6\t不是设备（文件夹）",
        "  COM7\t管道\tDIR/COM7\t不是设备（管道）",
        "  COM8\t链接\t/etc/passwd\t不是设备（文件）",
        "  COM9\t链接\t/dev/\\x1b[31mred\\x0aline\t不存在",
        "  COM10\t网络\trtuovertcp://127.0.0.1:4001\t连接时检查",
        "  COM11\t网络\ttcp://gateway\t地址无效",
        "  COM16\t默认\t/dev/ttyS15\t",
    };
    // The same entries in English. Paths, addresses and escaped names are identical in both
    // tables; the words alone differ.
    const QStringList english{
        "Serial devices:",
        "COM ports (settings folder DIR):",
        "  Port\tEntry\tTarget\tState",
        "  COM3\tlink\t/dev/null\texists",
        "  COM4\tlink\tDIR/gone\tmissing",
        "  COM5\tfile\tDIR/COM5\tno device (file)",
        "  COM6\tfolder\tDIR/COM6\tno device (folder)",
        "  COM7\tFIFO\tDIR/COM7\tno device (FIFO)",
        "  COM8\tlink\t/etc/passwd\tno device (file)",
        "  COM9\tlink\t/dev/\\x1b[31mred\\x0aline\tmissing",
        "  COM10\tnetwork\trtuovertcp://127.0.0.1:4001\tchecked on connecting",
        "  COM11\tnetwork\ttcp://gateway\tinvalid address",
        "  COM16\tdefault\t/dev/ttyS15\t",
    };
    QTest::newRow("LANG=C.UTF-8") << QStringList{} << QStringList{"LANG=C.UTF-8"} << chinese;
    QTest::newRow("LANG=zh_CN.UTF-8")
        << QStringList{} << QStringList{"LANG=zh_CN.UTF-8"} << chinese;
    QTest::newRow("LANG=en_US.UTF-8")
        << QStringList{} << QStringList{"LANG=en_US.UTF-8"} << english;
    QTest::newRow("--language en over LANG=zh_CN")
        << QStringList{"--language", "en"} << QStringList{"LANG=zh_CN.UTF-8"} << english;
    QTest::newRow("--language zh over LANG=en_US")
        << QStringList{"--language", "zh"} << QStringList{"LANG=en_US.UTF-8"} << chinese;
}

void CommandLineTest::listPorts()
{
    // The program prints the table and ends, with no display, for a named settings folder: what
    // each COMn entry is, where it leads as the system resolves it, and names that could play
    // with a terminal escaped.
    QFETCH(QStringList, language);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, said);
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    // The path of a COMn entry in the temporary folder. The entries made below must agree with the
    // lines listed in listPorts_data.
    const auto entry = [&](int port) { return settings.filePath(QString("COM%1").arg(port)); };
    QVERIFY(QFile::link("/dev/null", entry(3)));
    // The target is never created, so this link leads nowhere.
    QVERIFY(QFile::link(settings.filePath("gone"), entry(4)));
    QFile plain(entry(5));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QVERIFY(QDir(settings.path()).mkdir("COM6"));
    // Nobody opens the other end of this pipe. A program that opened the entry to see what it is
    // could block there, and the wait for its end would then fail.
    QCOMPARE(::mkfifo(QFile::encodeName(entry(7)).constData(), 0600), 0);
    // Climbs from the settings folder to the root with two steps to spare. For a folder /tmp/x
    // there are two slashes, so four times "../"; at the root a further ".." stays there. The
    // table must show the resolved /etc/passwd and not this relative text.
    const QString above = QString("../").repeated(settings.path().count('/') + 2);
    QVERIFY(QFile::link(above + "etc/passwd", entry(8)));
    // A link may point at any text, here one with an escape character and a line break. Printed
    // raw, it would colour the terminal and split the table's line.
    QVERIFY(QFile::link("/dev/\x1b[31mred\nline", entry(9)));
    // A network address is kept as the target of a link too, though no such file exists. It must
    // be recognised by its text and not reported as missing.
    QVERIFY(QFile::link("rtuovertcp://127.0.0.1:4001", entry(10)));
    QVERIFY(QFile::link("tcp://gateway", entry(11))); // no port
    QProcess program;
    QProcessEnvironment env = withLanguageSettings(environment);
    // With neither a platform nor a display named, a listing that first set up a window would have
    // nothing to show it on.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    program.setProcessEnvironment(env);
    program.start(CO2PANEL,
                  QStringList{"--list-ports", "--settings-dir", settings.path()} + language);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    // The folder's name is known only now, so it is put in for DIR here. This changes the fetched
    // copy, not the row.
    said.replaceInStrings("DIR", settings.path());
    QVERIFY2(out.startsWith(said.first() + '\n'), qPrintable(out));
    for (const QString &line : said)
        QVERIFY2(out.contains(line), qPrintable(line + "\nin\n" + out));
    // Works in both directions: an English table with one Chinese word left in fails, and so does
    // a Chinese table without any.
    QCOMPARE(hasChinese(out), said.first().startsWith("串口"));
    QVERIFY(!out.contains(QChar(0x1b)));
    // Every line is a line of the table: none is broken by a name.
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith("  ") || line.endsWith(':'), qPrintable(line));
}

void CommandLineTest::namedSettingsFolderMustExist_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");

    // The texts are complete, line break included, since the test compares all of standard error.
    QTest::newRow("window, folder missing")
        << QStringList{"--settings-dir", "/nonexistent/co2panel"}
        << "设置文件夹 /nonexistent/co2panel 不存在\n";
    QTest::newRow("port list, folder missing")
        << QStringList{"--list-ports", "--settings-dir", "/nonexistent/co2panel"}
        << "设置文件夹 /nonexistent/co2panel 不存在\n";
    // Something exists at this path, so "does not exist" would mislead; the message says what is
    // there instead.
    QTest::newRow("window, a device in place of the folder")
        << QStringList{"--settings-dir", "/dev/null"}
        << "设置文件夹 /dev/null 不是文件夹（是字符设备）\n";
    QTest::newRow("window, folder missing, in English")
        << QStringList{"--language", "en", "--settings-dir", "/nonexistent/co2panel"}
        << "The settings folder /nonexistent/co2panel does not exist\n";
    QTest::newRow("port list, folder missing, in English")
        << QStringList{"--list-ports", "--settings-dir", "/nonexistent/co2panel", "--language",
                       "en"}
        << "The settings folder /nonexistent/co2panel does not exist\n";
}

// A mistyped folder is said and ends the program as any wrong command line does, before any
// window (here: without a display).
void CommandLineTest::namedSettingsFolderMustExist()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    QProcess program;
    // The language settings are the ones this test was started with, so rows without --language
    // rely on surroundings that lead to Chinese.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    program.setProcessEnvironment(env);
    program.start(CO2PANEL, args);
    QVERIFY(program.waitForFinished(10000));
    // Checked before the code, because an exit code has a meaning only after a normal end and not
    // after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), said);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

// What the program prints and nobody can take (a full disk, a reader gone) is an error, status 6,
// said on standard error: never a success.
void CommandLineTest::unwritableOutputIsAnError_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("readerGone"); // standard output a pipe whose reader closed it
    QTest::addColumn<QString>("said");

    // Writing to /dev/full fails as on a disk with no room left, so the reason can be given in
    // full.
    const QString full = "co2panel: 无法写出到标准输出：磁盘已满\n";
    QTest::newRow("--help to /dev/full") << QStringList{"--help"} << false << full;
    QTest::newRow("--version to /dev/full") << QStringList{"--version"} << false << full;
    QTest::newRow("--list-ports to /dev/full") << QStringList{"--list-ports"} << false << full;
    // The expected text stops before the reason, and the test asks only that standard error starts
    // with it.
    QTest::newRow("--list-ports, reader gone")
        << QStringList{"--list-ports"} << true << "co2panel: 无法写出到标准输出：";
}

void CommandLineTest::unwritableOutputIsAnError()
{
    QFETCH(QStringList, args);
    QFETCH(bool, readerGone);
    QFETCH(QString, said);
    QProcess program;
    program.setProcessEnvironment(withLanguageSettings({"LANG=C.UTF-8"}));
    int pipeEnds[2] = {-1, -1};
    if (readerGone) {
        QCOMPARE(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]); // no reader from the start
        // The number is copied into the function below, which runs in the child just before the
        // program is loaded. There it puts the pipe in place of standard output.
        const int writeEnd = pipeEnds[1];
        program.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    } else {
        program.setStandardOutputFile("/dev/full");
    }
    program.start(CO2PANEL, args);
    QVERIFY(program.waitForFinished(10000));
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends a process. That
    // would count as a crash here, so the program has to survive the failed write to report it.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The parent's own copy, kept open until now because the child takes its copy when it starts.
    if (readerGone)
        ::close(pipeEnds[1]);
    QCOMPARE(program.exitCode(), 6);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // Exactly one line break: the failure is said once, with nothing else beside it.
    QVERIFY2(err.startsWith(said) && err.count('\n') == 1, qPrintable(err));
}

// `--csv` naming a pipe: refused at once and said; the window comes up all the same.
void CommandLineTest::csvOnAPipeDoesNotHoldTheStart()
{
    QTemporaryDir settings;
    const QString fifo = settings.filePath("readings.csv");
    // No reader ever opens this pipe, so a plain opening for writing would wait for one without
    // end and the window would never appear.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess program;
    program.start(CO2PANEL, {"--settings-dir", settings.path(), "--csv", fifo});
    QVERIFY(program.waitForStarted(10000));
    // This program does not end by itself. The guard stops it however the function is left, a
    // failed check included, and being declared after the process it runs before that is
    // destroyed. It asks first and kills after ten seconds.
    const auto stop = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished();
    });
    const QString said = "CSV 无法写入 " + fifo + ": 不是普通文件（是管道）\n";
    QString err; // Qt may have words of its own there too
    // The condition is evaluated again and again, and each reading takes away what has arrived.
    // Adding to err keeps the earlier pieces, so a message that comes in two parts is still found.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromUtf8(program.readAllStandardError())).contains(said), 20000);
    // Gives the program time to end if the refused file were going to end it; it must still be
    // running afterwards.
    QTest::qWait(200);
    QCOMPARE(program.state(), QProcess::Running);
}

// The test itself needs no display; the window of the last test belongs to the program it starts.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
