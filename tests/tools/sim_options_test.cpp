// The simulator's command line and its concentration walk.
#include "options.h"
#include "random_walk.h"

#include <QtTest>

#include <set>
#include <string>
#include <vector>

using co2sim::Options;

namespace {

co2sim::ParsedOptions parse(const QString &line)
{
    std::vector<std::string> words;
    for (const QString &word : line.split(' ', Qt::SkipEmptyParts))
        words.push_back(word.toStdString());
    const std::vector<std::string_view> args(words.begin(), words.end());
    return co2sim::parseOptions(args);
}

// The options as one comparable line.
QString summary(const Options &o)
{
    return QStringLiteral(
               "dir=%1 port=%2 address=%3 ppm=%4%5 upload=%6 corrupt=%7 delay=%8%9%10%11%12")
        .arg(QString::fromStdString(o.dir))
        .arg(o.port)
        .arg(o.address)
        .arg(o.ppm)
        .arg(o.fixedPpm ? " fixed" : "")
        .arg(o.uploadMs)
        .arg(o.corruptEvery)
        .arg(o.delayMs)
        .arg(o.mute ? " mute" : "")
        .arg(o.quiet ? " quiet" : "")
        .arg(o.help ? " help" : "")
        .arg(
            (o.exception ? QStringLiteral(" exception=%1").arg(o.exception) : QString()) +
            (o.replyAddress ? QStringLiteral(" reply-address=%1").arg(o.replyAddress) : QString()));
}

} // namespace

Q_DECLARE_METATYPE(std::optional<Language>)

class TestSimOptions : public QObject
{
    Q_OBJECT

  private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void language_data();
    void language();
    void walk_data();
    void walk();
};

void TestSimOptions::accepted_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("options");
    const QString defaults = "dir=. port=1 address=1 ppm=600 upload=0 corrupt=0 delay=0";
    QTest::newRow("none") << "" << defaults;
    QTest::newRow("everything")
        << "--dir /tmp/x --port 16 --address 247 --fixed-ppm 742 --upload-ms 500 "
           "--corrupt-every 3 --delay-ms 20 --mute --quiet"
        << "dir=/tmp/x port=16 address=247 ppm=742 fixed upload=500 corrupt=3 delay=20 mute quiet";
    QTest::newRow("name=value") << "--port=3 --ppm=1000"
                                << "dir=. port=3 address=1 ppm=1000 upload=0 corrupt=0 delay=0";
    QTest::newRow("ranges' ends")
        << "--port 255 --address 1 --ppm 65535 --delay-ms 60000"
        << "dir=. port=255 address=1 ppm=65535 upload=0 corrupt=0 delay=60000";
    QTest::newRow("help") << "--help" << defaults + " help";
    QTest::newRow("exception and reply address")
        << "--exception 4 --reply-address 9" << defaults + " exception=4 reply-address=9";
}

void TestSimOptions::accepted()
{
    QFETCH(QString, line);
    QFETCH(QString, options);
    const auto parsed = parse(line);
    QVERIFY2(parsed.options, parsed.error.c_str());
    QCOMPARE(summary(*parsed.options), options);
}

void TestSimOptions::refused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown") << "--baud 9600"
                             << "unknown option \"--baud\"";
    QTest::newRow("positional") << "COM1"
                                << "unknown option \"COM1\"";
    QTest::newRow("missing value") << "--port"
                                   << "option --port needs a value";
    QTest::newRow("port 0") << "--port 0"
                            << "--port takes a whole number from 1 to 255, not \"0\"";
    QTest::newRow("port 256") << "--port 256"
                              << "--port takes a whole number from 1 to 255, not \"256\"";
    QTest::newRow("address 0") << "--address 0"
                               << "--address takes a whole number from 1 to 247, not \"0\"";
    QTest::newRow("address 250") << "--address 250"
                                 << "--address takes a whole number from 1 to 247, not \"250\"";
    QTest::newRow("ppm too big") << "--ppm 65536"
                                 << "--ppm takes a whole number from 0 to 65535, not \"65536\"";
    QTest::newRow("exception 0") << "--exception 0"
                                 << "--exception takes a whole number from 1 to 255, not \"0\"";
    QTest::newRow("reply address 248")
        << "--reply-address 248"
        << "--reply-address takes a whole number from 1 to 247, not \"248\"";
    QTest::newRow("negative") << "--delay-ms -5"
                              << "--delay-ms takes a whole number from 0 to 60000, not \"-5\"";
    QTest::newRow("fraction") << "--upload-ms 1.5"
                              << "--upload-ms takes a whole number from 0 to 3600000, not \"1.5\"";
    QTest::newRow("trailing text") << "--port 1x"
                                   << "--port takes a whole number from 1 to 255, not \"1x\"";
    QTest::newRow("huge")
        << "--corrupt-every 99999999999999999999"
        << "--corrupt-every takes a whole number from 0 to 1000000, not \"99999999999999999999\"";
    QTest::newRow("empty value") << "--port="
                                 << "--port takes a whole number from 1 to 255, not \"\"";
    QTest::newRow("empty dir") << "--dir="
                               << "--dir needs a directory";
    QTest::newRow("flag with value") << "--mute=1"
                                     << "option --mute takes no value";
    QTest::newRow("language not spoken") << "--language fr"
                                         << "--language takes zh or en, not \"fr\"";
    QTest::newRow("language missing") << "--language"
                                      << "option --language needs a value";
}

void TestSimOptions::refused()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    const auto parsed = parse(line);
    QVERIFY(!parsed.options);
    QCOMPARE(QString::fromStdString(parsed.error), error);
}

void TestSimOptions::language_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<Language>>("language");
    QTest::newRow("none: the system's") << "--port 2" << std::optional<Language>();
    QTest::newRow("en") << "--language en --port 2" << std::optional(Language::English);
    QTest::newRow("zh=") << "--language=zh" << std::optional(Language::Chinese);
}

void TestSimOptions::language()
{
    QFETCH(QString, line);
    QFETCH(std::optional<Language>, language);
    const auto parsed = parse(line);
    QVERIFY2(parsed.options, parsed.error.c_str());
    QCOMPARE(parsed.options->language, language);
}

// The concentration moves a little at a time, stays near its centre and inside a register, and
// never reaches 65535, which the panel takes for "no value".
void TestSimOptions::walk_data()
{
    QTest::addColumn<int>("centre");
    QTest::newRow("600") << 600;
    QTest::newRow("0") << 0;
    QTest::newRow("65535") << 65535;
}

void TestSimOptions::walk()
{
    QFETCH(int, centre);
    co2sim::RandomWalk walk(std::uint16_t(centre), 7);
    int previous = walk.value();
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        const int value = walk.step();
        QVERIFY(std::abs(value - previous) <= co2sim::RandomWalk::kStep);
        QVERIFY(std::abs(value - centre) <= co2sim::RandomWalk::kSpread);
        QVERIFY(value != 65535);
        seen.insert(value);
        previous = value;
    }
    QVERIFY(seen.size() > 20);
}

QTEST_APPLESS_MAIN(TestSimOptions)
#include "sim_options_test.moc"
