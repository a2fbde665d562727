#include "window/command_line.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Action = CommandLine::Action;
Q_DECLARE_METATYPE(CommandLine::Action)

// The program's options: what each asks for, and the lines it refuses.
class CommandLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void parse_data();
    void parse();
    void listPorts();
    void timeoutAndCsv_data();
    void timeoutAndCsv();
};

void CommandLineTest::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("settingsDir");
    QTest::addColumn<QString>("textHas"); // a piece of the printed text

    const QString version = QStringLiteral(CO2_VERSION);
    QTest::newRow("nothing") << "" << Action::Run << ""
                             << "";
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
    QTest::newRow("list ports") << "--list-ports" << Action::ListPorts << ""
                                << "";
    QTest::newRow("list ports of a folder")
        << "--list-ports --settings-dir /y" << Action::ListPorts << "/y"
        << "";
    QTest::newRow("help") << "--help" << Action::ShowHelp << ""
                          << "--settings-dir <DIR>";
    QTest::newRow("-h") << "-h" << Action::ShowHelp << ""
                        << "--list-ports";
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

    const CommandLine parsed =
        parseCommandLine(QStringList{"co2panel"} + line.split(' ', Qt::SkipEmptyParts));
    QCOMPARE(parsed.action, action);
    QCOMPARE(parsed.settingsDir, settingsDir);
    QVERIFY2(parsed.text.contains(textHas), qPrintable(parsed.text));
}

void CommandLineTest::timeoutAndCsv_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("csvFile");

    QTest::newRow("neither") << "" << Action::Run << 0 << "";
    QTest::newRow("timeout") << "--timeout 250" << Action::Run << 250 << "";
    QTest::newRow("timeout=") << "--timeout=60000" << Action::Run << 60000 << "";
    QTest::newRow("timeout too short") << "--timeout 9" << Action::Fail << 0 << "";
    QTest::newRow("timeout too long") << "--timeout 60001" << Action::Fail << 0 << "";
    QTest::newRow("timeout not a number") << "--timeout 1s" << Action::Fail << 0 << "";
    QTest::newRow("csv") << "--csv /tmp/readings.csv --timeout 500" << Action::Run << 500
                         << "/tmp/readings.csv";
    QTest::newRow("csv without name") << "--csv=" << Action::Fail << 0 << "";
}

void CommandLineTest::timeoutAndCsv()
{
    QFETCH(QString, line);
    QFETCH(Action, action);
    QFETCH(int, timeoutMs);
    QFETCH(QString, csvFile);
    QStringList arguments{"co2panel"};
    if (!line.isEmpty())
        arguments += line.split(' ');
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.action, action);
    if (action == Action::Run) {
        QCOMPARE(parsed.replyTimeoutMs, timeoutMs);
        QCOMPARE(parsed.csvFile, csvFile);
    }
}

void CommandLineTest::listPorts()
{
    // The program prints the table and ends, with no display, for a named settings folder.
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    QVERIFY(QFile::link("/dev/null", settings.filePath("COM3")));
    QVERIFY(QFile::link(settings.filePath("gone"), settings.filePath("COM4")));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    program.setProcessEnvironment(env);
    program.start(CO2PANEL, {"--list-ports", "--settings-dir", settings.path()});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(out.startsWith("串口设备:\n"), qPrintable(out));
    QVERIFY2(out.contains("COM 端口 (设置文件夹 " + settings.path() + "):"), qPrintable(out));
    QVERIFY2(out.contains("  COM3\t链接\t/dev/null\t存在\n"), qPrintable(out));
    QVERIFY2(out.contains("  COM4\t链接\t" + settings.filePath("gone") + "\t不存在\n"),
             qPrintable(out));
    QVERIFY2(out.contains("  COM16\t默认\t/dev/ttyS15\t"), qPrintable(out));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
