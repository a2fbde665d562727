// The options co2ctl and co2serve share, each declared once: taken apart from a command line or a
// configuration file, then checked by the one declaration, with the one message, wherever given.
#include "config_file.h"
#include "given_options.h"
#include "line_options.h"
#include "option_table.h"

#include <QtTest>

namespace {

// The line's options and one address, as co2ctl holds them.
struct LineAndAddress
{
    LineOptions line;
    // The same 1 stands in the text of defaults(); change both together.
    std::uint8_t address = 1;
};

const OptionTable<LineAndAddress> &table()
{
    // Built on the first call and then shared by all tests. Each lambda returns a reference to its
    // part of the whole, so options declared for LineOptions or for a bare address write straight
    // into one LineAndAddress.
    static const OptionTable<LineAndAddress> options{
        optionsOfPart<LineAndAddress, LineOptions>(
            lineOptions(), [](LineAndAddress &o) -> LineOptions & { return o.line; }),
        optionsOfPart<LineAndAddress, std::uint8_t>(
            {addressOption()}, [](LineAndAddress &o) -> std::uint8_t & { return o.address; }),
    };
    return options;
}

// The options as a line of text; the language as zh, en or -.
QString described(const LineAndAddress &o)
{
    const LineOptions &l = o.line;
    // The language is optional. "-" keeps "not given" apart from a chosen Chinese, so a test can
    // see that nothing was set.
    const QString language = !l.language                        ? QStringLiteral("-")
                             : *l.language == Language::English ? QStringLiteral("en")
                                                                : QStringLiteral("zh");
    // Names and order must match the text in defaults(); a new option has to be added to both, or
    // every comparison built on them fails.
    return QStringLiteral("port=%1|baud=%2|dir=%3|address=%4|function=%5|timeout=%6|retries=%7|"
                          "verbose=%8|language=%9")
        .arg(l.port)
        .arg(l.baud)
        .arg(l.settingsDir)
        .arg(o.address)
        .arg(l.function)
        .arg(l.timeoutMs)
        .arg(l.retries)
        .arg(l.verbose ? 1 : 0)
        .arg(language);
}

// The defaults with some values changed: "port=COM3|baud=19200".
QString defaults(const QString &changes)
{
    // These are the values a LineAndAddress has before any option is taken, spelled out here so
    // that a changed default shows up as a failure.
    QStringList fields = QStringLiteral("port=|baud=0|dir=|address=1|function=3|timeout=1000|"
                                        "retries=0|verbose=0|language=-")
                             .split('|');
    // Skipping empty parts lets defaults("") stand for no change. Only the part before the first
    // "=" is compared, so "baud=19200" replaces "baud=0". A name that is not among the fields
    // changes nothing.
    for (const QString &change : changes.split('|', Qt::SkipEmptyParts))
        for (QString &field : fields)
            if (field.section('=', 0, 0) == change.section('=', 0, 0))
                field = change;
    return fields.join('|');
}

// The command line's options, then the file's text before them; the first message, or the
// options described.
QString taken(const QStringList &arguments, const QString &fileText = {})
{
    // Goes through the three steps in turn: file text, command line, then values. The first that
    // fails ends it, and its message is returned in place of the options.
    const ConfigFileOptions file = configFileOptions(fileText, "f.conf", table().inFiles());
    if (!file.error.isEmpty())
        return file.error;
    const SplitCommandLine line = splitCommandLine(arguments, table().onCommandLine());
    if (!line.error.isEmpty())
        return line.error;
    LineAndAddress options;
    // The order of the sum is what gives the command line precedence: the later of two values for
    // a name wins, and both are still checked.
    const QString problem = table().take(options, file.options + line.options);
    return problem.isEmpty() ? described(options) : problem;
}

QString givenText(const QList<GivenOption> &options)
{
    // A flag has an empty value and so appears as "verbose=".
    QStringList text;
    for (const GivenOption &o : options)
        text << o.name + '=' + o.value;
    return text.join('|');
}

} // namespace

// The good and bad values run through taken(), from the text to the finished options. The two
// tests of taking apart look at one splitter alone, before any value has been checked.
class TestOptions : public QObject
{
    Q_OBJECT

  private slots:
    void goodValues_data();
    void goodValues();
    void badValuesNameTheOption_data();
    void badValuesNameTheOption();
    void commandLineWinsOverTheFile();
    void commandLineTakenApart_data();
    void commandLineTakenApart();
    void configFileTakenApart_data();
    void configFileTakenApart();
};

void TestOptions::goodValues_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    // Without arguments nothing may differ from the defaults.
    QTest::newRow("none") << QStringList{} << defaults("");
    // The name is accepted in small letters and kept as typed, not turned into COM255.
    QTest::newRow("port COMn, any case")
        << QStringList{"--port", "com255"} << defaults("port=com255");
    QTest::newRow("port a device path") << QStringList{"--port=/dev/serial/by-id/usb-x"}
                                        << defaults("port=/dev/serial/by-id/usb-x");
    // A fraction is cut off, and the whole part must be a rate the port supports: 4800.9 gives
    // 4800.
    QTest::newRow("baud, whole part") << QStringList{"--baud", "4800.9"} << defaults("baud=4800");
    QTest::newRow("settings folder")
        << QStringList{"--settings-dir", "/tmp"} << defaults("dir=/tmp");
    QTest::newRow("address, whole part")
        << QStringList{"--address", "2.9"} << defaults("address=2");
    QTest::newRow("highest address") << QStringList{"--address=247"} << defaults("address=247");
    // Unlike the other numbers this one is rounded, not cut: 3.5 lies between 3 and 4 and goes to
    // the even 4, where cutting would give 3.
    QTest::newRow("function rounded half to even")
        << QStringList{"--function", "3.5"} << defaults("function=4");
    // Both limits belong to the range: 10 for the time-out and 100 for the retries.
    QTest::newRow("time-out and retries at their ends")
        << QStringList{"--timeout", "10", "--retries", "100"} << defaults("timeout=10|retries=100");
    // Cut to 60000 before the range is checked, so a value slightly above the limit still passes.
    QTest::newRow("longest time-out")
        << QStringList{"--timeout", "60000.7"} << defaults("timeout=60000");
    QTest::newRow("verbose") << QStringList{"--verbose"} << defaults("verbose=1");
    QTest::newRow("language") << QStringList{"--language=en"} << defaults("language=en");
    // A name given twice is no error on the command line, unlike in a configuration file.
    QTest::newRow("the last of a name wins")
        << QStringList{"--language", "en", "--language", "zh"} << defaults("language=zh");
}

void TestOptions::goodValues()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    // Compares all options at once, so a value that lands in the wrong option fails too.
    QCOMPARE(taken(args), expected);
}

// Each bad value said in one line that names the option; from a configuration file, the same
// line after the file's name and the line's number. The language is the command line's alone.
void TestOptions::badValuesNameTheOption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("said"); // a part of the message
    // COM0 and COM256 lie just outside the range of 1 to 255, and neither may pass as a device
    // path instead.
    QTest::newRow("port COM0") << "port"
                               << "COM0"
                               << "应为 COM1-COM255 或设备路径";
    QTest::newRow("port COM256") << "port"
                                 << "COM256"
                                 << "\"COM256\" 无效";
    QTest::newRow("port empty") << "port"
                                << ""
                                << "--port";
    // A number alone is not enough; the rate must be one the serial port supports.
    QTest::newRow("baud the port cannot take") << "baud"
                                               << "9601"
                                               << "不是串口支持的速率";
    QTest::newRow("baud not a number") << "baud"
                                       << "fast"
                                       << "--baud 的值 \"fast\" 无效";
    QTest::newRow("settings folder blank") << "settings-dir"
                                           << " "
                                           << "需要一个文件夹";
    // Cut to 0, which is below 1. The message quotes the text as typed, 0.5, and not the 0 made of
    // it.
    QTest::newRow("address 0.5 is 0") << "address"
                                      << "0.5"
                                      << "--address 的值 \"0.5\" 无效，应为 1-247";
    QTest::newRow("address 248") << "address"
                                 << "248"
                                 << "应为 1-247";
    // A write function gets a message of its own, while 2 below only gets the list of accepted
    // codes.
    QTest::newRow("a write function") << "function"
                                      << "6"
                                      << "--function 的值 \"6\" 是写功能码";
    QTest::newRow("function 2") << "function"
                                << "2"
                                << "应为 3 或 4";
    QTest::newRow("time-out 9") << "timeout"
                                << "9"
                                << "--timeout 的值 \"9\" 无效，应为 10-60000";
    QTest::newRow("time-out 60001") << "timeout"
                                    << "60001"
                                    << "应为 10-60000";
    QTest::newRow("retries 101") << "retries"
                                 << "101"
                                 << "--retries 的值 \"101\" 无效，应为 0-100";
    QTest::newRow("retries not a number") << "retries"
                                          << "once"
                                          << "--retries";
    QTest::newRow("language not spoken") << "language"
                                         << "fr"
                                         << "--language 的值 \"fr\" 无效";
    // Only the two short names count; a locale that begins with one of them is refused.
    QTest::newRow("language a locale") << "language"
                                       << "en_US"
                                       << "应为 zh 或 en";
}

void TestOptions::badValuesNameTheOption()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, said);
    // Written with "=" as one argument, so that the empty and the blank value also reach the
    // option.
    const QString fromCommandLine = taken({"--" + name + '=' + value});
    QVERIFY2(fromCommandLine.contains(said), qPrintable(fromCommandLine));
    QVERIFY2(fromCommandLine.contains("--" + name), qPrintable(fromCommandLine));
    QVERIFY(!fromCommandLine.contains('\n'));

    const QString fromFile = taken({}, "# settings\n" + name + " = " + value + "\n");
    // The file's table has no language, so there the key itself is unknown and its value is never
    // looked at.
    if (name == "language")
        QCOMPARE(fromFile, "配置文件 f.conf 第 2 行: 未知的键 \"language\"");
    else
        QCOMPARE(fromFile, "配置文件 f.conf 第 2 行: " + fromCommandLine);
}

// Both read, the file first: a value on the command line wins, and every value given is
// checked, the file's too.
void TestOptions::commandLineWinsOverTheFile()
{
    // "verbose = false" gives no option at all, so it cannot undo a --verbose on the command line.
    const QString file = "port = /dev/a\nbaud = 4800\ntimeout = 100\nverbose = false\n";
    // Port and time-out come from the command line, 200 replacing 100, while the baud rate of 4800
    // is left from the file.
    QCOMPARE(taken({"--port", "/dev/b", "--timeout=200"}, file),
             defaults("port=/dev/b|baud=4800|timeout=200"));
    QCOMPARE(taken({"--verbose"}, file), defaults("port=/dev/a|baud=4800|timeout=100|verbose=1"));
    // 5 is below the lower limit of 10 and is reported with its place in the file, although 200
    // would have replaced it.
    QCOMPARE(taken({"--timeout", "200"}, "timeout = 5\n"),
             "配置文件 f.conf 第 1 行: 选项 --timeout 的值 \"5\" 无效，应为 10-60000");
}

void TestOptions::commandLineTakenApart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("error"); // a part of it; empty: none
    // Both ways of giving a value may be mixed. What belongs to no option is a word, and words
    // keep their order, even around options.
    QTest::newRow("value after a blank or =")
        << QStringList{"read", "--port", "COM1", "--baud=9600", "now"} << "read|now"
        << "port=COM1|baud=9600"
        << "";
    // Nothing after "=" is a given, empty value, not a missing one. Whether an option may be empty
    // is decided later.
    QTest::newRow("an empty value after =") << QStringList{"--port="} << ""
                                            << "port="
                                            << "";
    QTest::newRow("-h is --help") << QStringList{"-h"} << ""
                                  << "help="
                                  << "";
    // Here -1 is only attached to its option; the range of 0 to 100 is checked when the table
    // takes the values.
    QTest::newRow("a negative number is a value") << QStringList{"--retries", "-1"} << ""
                                                  << "retries=-1"
                                                  << "";
    // After the bare -- even known options are plain words, and the -- itself is dropped.
    QTest::newRow("words only after --")
        << QStringList{"cal", "--", "--verbose", "-h"} << "cal|--verbose|-h"
        << ""
        << "";
    // The next option is not swallowed as the value: --port is reported, and --verbose is still
    // taken.
    QTest::newRow("an option where the value is due") << QStringList{"--port", "--verbose"} << ""
                                                      << "verbose="
                                                      << "选项 --port 缺少值";
    QTest::newRow("value missing at the end") << QStringList{"--port"} << ""
                                              << ""
                                              << "缺少值";
    // The flag is still listed, without the value, so the error alone tells that something was
    // wrong.
    QTest::newRow("a flag with a value") << QStringList{"--verbose=1"} << ""
                                         << "verbose="
                                         << "选项 --verbose 不带值";
    // A mistyped name may carry a password, so the message names the option but not what follows
    // it. The options after it are still read.
    QTest::newRow("unknown, its value never shown")
        << QStringList{"--mqtt-pasword=s3cret", "--language", "en"} << ""
        << "language=en"
        << "未知选项 --mqtt-pasword";
    // A refused option takes its value along. Otherwise "s3cret" would be left over as a word and
    // could turn up in a message about words. Splitting reports no error here.
    QTest::newRow("refused, its value taken with it")
        << QStringList{"--secret", "s3cret", "--verbose"} << ""
        << "secret=s3cret|verbose="
        << "";
}

void TestOptions::commandLineTakenApart()
{
    QFETCH(QStringList, args);
    QFETCH(QString, words);
    QFETCH(QString, options);
    QFETCH(QString, error);
    // A copy of the shared table with two more kinds, since neither a flag for help nor a refused
    // option is among the line's options.
    OptionKinds kinds = table().onCommandLine();
    kinds.insert("help", OptionKind::Flag);
    kinds.insert("secret", OptionKind::Refused);
    const SplitCommandLine line = splitCommandLine(args, kinds);
    QCOMPARE(line.words.join('|'), words);
    QCOMPARE(givenText(line.options), options);
    QVERIFY2(error.isEmpty() ? line.error.isEmpty() : line.error.contains(error),
             qPrintable(line.error));
    // Checked for every row, whether an error is expected or not.
    QVERIFY(!line.error.contains("s3cret"));
}

void TestOptions::configFileTakenApart_data()
{
    QTest::addColumn<QString>("text");
    // The line counts from 1; the brackets are empty for keys above the first section.
    QTest::addColumn<QString>("options"); // name=value@line[section]
    QTest::addColumn<QString>("error");
    QTest::newRow("comments, sections, quotes, CR LF")
        << "# line\r\n; note\r\nport = /dev/ttyUSB0\r\n[line north]\r\naddress=\"1\"\r\n"
           "settings-dir = \"/a b\"\r\n"
        << "port=/dev/ttyUSB0@3[]|address=1@5[line north]|settings-dir=/a b@6[line north]"
        << "";
    // Becomes the same empty-valued option that --verbose gives on the command line, so both
    // sources can be checked alike.
    QTest::newRow("a flag on") << "\nverbose = yes\n"
                               << "verbose=@2[]"
                               << "";
    QTest::newRow("a flag off: left out") << "verbose = off\n"
                                          << ""
                                          << "";
    // Sections do not separate the keys. The good first line is dropped too: a file with an error
    // gives no options at all.
    QTest::newRow("a key twice, in two sections") << "verbose = 1\n[b]\nverbose = 1\n"
                                                  << ""
                                                  << "第 3 行: 键 \"verbose\" 已在第 1 行给出";
    // Split at the first "=" only; the rest belongs to the value.
    QTest::newRow("a value with = in it") << "port = /dev/a=b\n"
                                          << "port=/dev/a=b@1[]"
                                          << "";
    QTest::newRow("unknown key") << "\nspeed = 9600\n"
                                 << ""
                                 << "配置文件 f.conf 第 2 行: 未知的键 \"speed\"";
    QTest::newRow("no =") << "verbose\n"
                          << ""
                          << "第 1 行: 应为 键 = 值";
    QTest::newRow("a flag neither on nor off") << "verbose = maybe\n"
                                               << ""
                                               << "verbose 的值应为 true 或 false";
}

void TestOptions::configFileTakenApart()
{
    QFETCH(QString, text);
    QFETCH(QString, options);
    QFETCH(QString, error);
    // The text is handed over directly and no file is opened; "f.conf" serves only as the name in
    // messages and origins.
    const ConfigFileOptions file = configFileOptions(text, "f.conf", table().inFiles());
    QStringList got;
    for (const GivenOption &o : file.options) {
        QCOMPARE(o.origin.file, "f.conf");
        got << QStringLiteral("%1=%2@%3[%4]")
                   .arg(o.name, o.value)
                   .arg(o.origin.line)
                   .arg(o.origin.section);
    }
    QCOMPARE(got.join('|'), options);
    // Where no error is expected, any message fails the row and is printed.
    QVERIFY2(error.isEmpty() ? file.error.isEmpty() : file.error.contains(error),
             qPrintable(file.error));
}

// Only text is handled here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestOptions)
#include "options_test.moc"
