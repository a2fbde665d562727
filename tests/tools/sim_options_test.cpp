// The simulator's command line and its concentration walk. Its messages are checked in English,
// the translation the tests install; its Chinese source texts in the program's own test.
#include "language/translations.h"
#include "options.h"
#include "random_walk.h"

#include <QtTest>

#include <set>
#include <string>
#include <vector>

using co2sim::Options;

namespace {

// Splits at blanks and drops empty words, so no value in these tables can hold a blank. A word
// such as "--port=" survives whole, with its empty value after the sign.
co2sim::ParsedOptions parse(const QString &line)
{
    // Owns the characters that args merely views. The words are all in place before the views are
    // made, since a growing vector moves its strings and would leave earlier views pointing at
    // nothing. Both vectors outlive the call of parseOptions.
    std::vector<std::string> words;
    for (const QString &word : line.split(' ', Qt::SkipEmptyParts))
        words.push_back(word.toStdString());
    const std::vector<std::string_view> args(words.begin(), words.end());
    return co2sim::parseOptions(args);
}

// Joins the addresses in the set's own order; an empty set gives an empty text. QString::number
// takes the byte as an integer, so address 7 becomes "7" and not the character with that code.
QString listText(const co2sim::AddressSet &addresses)
{
    QStringList texts;
    for (std::uint8_t address : addresses)
        texts << QString::number(address);
    return texts.join(',');
}

// The options as one comparable line; what is at its default is left out, but for the first few.
QString summary(const Options &o)
{
    // Each arg() fills the lowest-numbered marker left, so the calls have to stay in the order of
    // the numbers.
    QString text =
        QStringLiteral("dir=%1 port=%2 address=%3 ppm=%4%5 upload=%6 corrupt=%7 delay=%8")
            .arg(QString::fromStdString(o.dir))
            .arg(o.port)
            .arg(listText(o.addresses))
            .arg(o.ppm)
            .arg(o.fixedPpm ? " fixed" : "")
            .arg(o.uploadMs)
            .arg(o.corruptEvery)
            .arg(o.delayMs);
    // The order here is the order of the words in the expected texts, whatever the order on the
    // command line: a new flag put in the middle would change rows that set its neighbours.
    const std::pair<const char *, bool> flags[] = {
        {"mute", o.mute}, {"quiet", o.quiet}, {"help", o.help}, {"paced", o.paced}};
    for (const auto &[name, set] : flags)
        if (set)
            text += QStringLiteral(" ") + name;
    // A baud rate of 9600 is left out, so "--paced" alone reads " paced" while "--paced --baud
    // 1200" reads " paced baud=1200".
    if (o.baud != 9600)
        text += QStringLiteral(" baud=%1").arg(o.baud);
    // Zero stands for no exception code and is left out; the parser refuses it as a value, so it
    // cannot be mistaken for a code asked for. The reply address below works the same way.
    if (o.exception)
        text += QStringLiteral(" exception=%1").arg(o.exception);
    if (o.replyAddress)
        text += QStringLiteral(" reply-address=%1").arg(o.replyAddress);
    // Tests whether there is a listening address at all, not its port: port 0 is a valid request
    // and must still show as "port 0".
    if (o.listen)
        text += QStringLiteral(" listen=%1 port %2")
                    .arg(QString::fromStdString(o.listen->host))
                    .arg(o.listen->port);
    if (o.modbusTcp)
        text += QStringLiteral(" modbus-tcp");
    // Points at the sets inside o, so nothing is copied. These come last in the line, which is why
    // an expected text has exception=2 well before exception-address=1.
    const std::pair<const char *, const co2sim::AddressSet *> lists[] = {
        {"mute-address", &o.mutedAddresses},
        {"exception-address", &o.exceptionAddresses},
        {"spoil-address", &o.spoilAddresses},
        {"twin-address", &o.twinAddresses}};
    for (const auto &[name, list] : lists)
        if (!list->empty())
            text += QStringLiteral(" %1=%2").arg(name, listText(*list));
    return text;
}

} // namespace

// Lets Qt Test carry the type in a data column and fetch it again. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace above.
Q_DECLARE_METATYPE(std::optional<Language>)

class TestSimOptions : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void helpNamesEveryOption();
    void language_data();
    void language();
    void walk_data();
    void walk();
};

// Qt Test calls this once before the other test functions. The error texts in refused_data are
// English, so the translation must be in place before parse makes the first message.
void TestSimOptions::initTestCase()
{
    useLanguage(Language::English);
}

// Pairs a command line with the whole summary expected of it. Because the full text is compared, a
// row also fails when an option disturbs a field it has no business with.
void TestSimOptions::accepted_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("options");
    // The summary of options nobody has touched. Rows append to it in the order in which summary
    // writes its parts, not in the order of the line.
    const QString defaults = "dir=. port=1 address=1 ppm=600 upload=0 corrupt=0 delay=0";
    QTest::newRow("none") << "" << defaults;
    // --fixed-ppm sets two things, the concentration and the mark that it is fixed, hence "ppm=742
    // fixed" with no --ppm on the line.
    QTest::newRow("everything")
        << "--dir /tmp/x --port 16 --address 247 --fixed-ppm 742 --upload-ms 500 "
           "--corrupt-every 3 --delay-ms 20 --mute --quiet"
        << "dir=/tmp/x port=16 address=247 ppm=742 fixed upload=500 corrupt=3 delay=20 mute quiet";
    QTest::newRow("name=value") << "--port=3 --ppm=1000"
                                << "dir=. port=3 address=1 ppm=1000 upload=0 corrupt=0 delay=0";
    // Values at the edge of their ranges are taken. The refused rows try the neighbours outside:
    // port 256 and ppm 65536.
    QTest::newRow("ranges' ends")
        << "--port 255 --address 1 --ppm 65535 --delay-ms 60000"
        << "dir=. port=255 address=1 ppm=65535 upload=0 corrupt=0 delay=60000";
    QTest::newRow("help") << "--help" << defaults + " help";
    QTest::newRow("exception and reply address")
        << "--exception 4 --reply-address 9" << defaults + " exception=4 reply-address=9";

    // Several sensors on one line
    const QString three = "dir=. port=1 address=1,2,3 ppm=600 upload=0 corrupt=0 delay=0";
    QTest::newRow("list") << "--address 1,2,5"
                          << "dir=. port=1 address=1,2,5 ppm=600 upload=0 corrupt=0 delay=0";
    QTest::newRow("range") << "--address 1-3" << three;
    QTest::newRow("range of one") << "--address 7-7"
                                  << "dir=. port=1 address=7 ppm=600 upload=0 corrupt=0 delay=0";
    // The items give 9, then 1, 2, 3, then 7, then 2 and 3 once more. Repeats fall together
    // without an error and the result is ascending: 1,2,3,7,9.
    QTest::newRow("mixed, out of order, twice")
        << "--address 9,1-3,7,2-3"
        << "dir=. port=1 address=1,2,3,7,9 ppm=600 upload=0 corrupt=0 delay=0";
    // Writes out 1 to 247 one by one, to show that the widest range allowed reaches both its ends.
    QStringList all;
    for (int address = 1; address <= 247; ++address)
        all << QString::number(address);
    QTest::newRow("all of them") << "--address=1-247"
                                 << "dir=. port=1 address=" + all.join(',') +
                                        " ppm=600 upload=0 corrupt=0 delay=0";
    // A later --address replaces the earlier one instead of adding to it: sensor 5 is gone from
    // the result.
    QTest::newRow("the last --address counts") << "--address 5 --address 1-3" << three;
    QTest::newRow("one muted") << "--address 1-3 --mute-address 2" << three + " mute-address=2";
    // Naming a sensor with --exception-address and giving no --exception sets the code to 2.
    // Sensor 2 is in two lists at once, which is allowed: the lists are independent of each other.
    QTest::newRow("faults of the line")
        << "--address 1-3 --exception-address 1 --spoil-address=2 --twin-address 2-3"
        << three + " exception=2 exception-address=1 spoil-address=2 twin-address=2,3";
    // The fault is named before the sensors are. This passes only if the check that sensor 3 is on
    // the line waits until the whole line has been read; checked at once, it would meet the
    // default line with sensor 1 alone. The code given here takes the place of 2.
    QTest::newRow("exception code for the list")
        << "--exception-address 3 --address 1-3 --exception 4"
        << three + " exception=4 exception-address=3";
    QTest::newRow("paced") << "--paced" << defaults + " paced";
    QTest::newRow("paced at 1200 baud") << "--paced --baud 1200" << defaults + " paced baud=1200";

    // On the network: loopback unless another address is asked for
    QTest::newRow("a port alone: loopback")
        << "--tcp-listen 4001" << defaults + " listen=127.0.0.1 port 4001";
    // Zero is a real value for this option, unlike for --port, and must not be taken for "not
    // listening".
    QTest::newRow("any free port") << "--tcp-listen=0" << defaults + " listen=127.0.0.1 port 0";
    QTest::newRow("IPv4 address") << "--tcp-listen 10.0.0.5:502"
                                  << defaults + " listen=10.0.0.5 port 502";
    QTest::newRow("all interfaces, asked for")
        << "--tcp-listen 0.0.0.0:65535" << defaults + " listen=0.0.0.0 port 65535";
    // The brackets keep the colons of the address apart from the one before the port; they are not
    // part of the host that is stored.
    QTest::newRow("IPv6 in brackets")
        << "--tcp-listen [::1]:4001" << defaults + " listen=::1 port 4001";
    QTest::newRow("a name") << "--tcp-listen localhost:4001"
                            << defaults + " listen=localhost port 4001";
    // Spoiled replies and pacing go together with Modbus TCP, whereas --upload-ms with it is
    // refused further down.
    QTest::newRow("Modbus TCP, with the faults of the line")
        << "--tcp-listen 502 --modbus-tcp --address 1-3 --spoil-address 2 --paced"
        << three + " paced listen=127.0.0.1 port 502 modbus-tcp spoil-address=2";
}

// Runs for each row of accepted_data.
void TestSimOptions::accepted()
{
    QFETCH(QString, line);
    QFETCH(QString, options);
    const auto parsed = parse(line);
    // Comes before the dereference below: on failure the macro returns from the function, printing
    // the parser's own message as the reason.
    QVERIFY2(parsed.options, parsed.error.c_str());
    QCOMPARE(summary(*parsed.options), options);
}

// Pairs a wrong line with its complete message. The value is quoted as it was typed, so the user
// can find it on the line.
void TestSimOptions::refused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown") << "--speed 9600"
                             << "unknown option \"--speed\"";
    // There are no positional arguments: a bare word gets the same message as an unknown option.
    QTest::newRow("positional") << "COM1"
                                << "unknown option \"COM1\"";
    // The line ends where the value should be. Compare "--port=" below, where a value is present
    // but empty, and the message is the one about the range.
    QTest::newRow("missing value") << "--port"
                                   << "option --port needs a value";
    QTest::newRow("port 0") << "--port 0"
                            << "--port takes a whole number from 1 to 255, not \"0\"";
    QTest::newRow("port 256") << "--port 256"
                              << "--port takes a whole number from 1 to 255, not \"256\"";
    QTest::newRow("ppm too big") << "--ppm 65536"
                                 << "--ppm takes a whole number from 0 to 65535, not \"65536\"";
    QTest::newRow("exception 0") << "--exception 0"
                                 << "--exception takes a whole number from 1 to 255, not \"0\"";
    QTest::newRow("reply address 248")
        << "--reply-address 248"
        << "--reply-address takes a whole number from 1 to 247, not \"248\"";
    // The word after an option that needs a value is taken as that value even when it starts with
    // a dash, so the complaint is about the range and not about an unknown option "-5".
    QTest::newRow("negative") << "--delay-ms -5"
                              << "--delay-ms takes a whole number from 0 to 60000, not \"-5\"";
    QTest::newRow("fraction") << "--upload-ms 1.5"
                              << "--upload-ms takes a whole number from 0 to 3600000, not \"1.5\"";
    QTest::newRow("trailing text") << "--port 1x"
                                   << "--port takes a whole number from 1 to 255, not \"1x\"";
    // Twenty nines do not fit in 64 bits. The number must be refused like any other that is too
    // big, not wrapped round into the range.
    QTest::newRow("huge")
        << "--corrupt-every 99999999999999999999"
        << "--corrupt-every takes a whole number from 0 to 1000000, not \"99999999999999999999\"";
    QTest::newRow("empty value") << "--port="
                                 << "--port takes a whole number from 1 to 255, not \"\"";
    QTest::newRow("empty dir") << "--dir="
                               << "--dir needs a directory";
    // A flag takes no value at all, not even one that would agree with it.
    QTest::newRow("flag with value") << "--mute=1"
                                     << "option --mute takes no value";
    QTest::newRow("paced with value") << "--paced=1200"
                                      << "option --paced takes no value";
    QTest::newRow("baud 0") << "--baud 0"
                            << "--baud takes a whole number from 50 to 4000000, not \"0\"";

    // Address lists
    const QString list = " takes addresses from 1 to 247 as in 1,2,5 or 1-10 or 1-3,7, not ";
    // One past the lower end of the range; a single address goes through the same list rules as a
    // longer list.
    QTest::newRow("address 0") << "--address 0"
                               << "--address" + list + "\"0\"";
    QTest::newRow("address 250") << "--address 250"
                                 << "--address" + list + "\"250\"";
    // One bad end refuses the whole value: 0-3 is not cut down to 1-3. The message quotes the full
    // text, not the item at fault.
    QTest::newRow("address list with 0") << "--address 0-3"
                                         << "--address" + list + "\"0-3\"";
    QTest::newRow("address list with 248") << "--address 1,248"
                                           << "--address" + list + "\"1,248\"";
    // A range has to run upwards, though 7-7 above is accepted as a range of one.
    QTest::newRow("range backwards") << "--address 3-1"
                                     << "--address" + list + "\"3-1\"";
    QTest::newRow("empty item") << "--address 1,,2"
                                << "--address" + list + "\"1,,2\"";
    QTest::newRow("trailing comma") << "--address 1,2,"
                                    << "--address" + list + "\"1,2,\"";
    // The fault lists follow the same syntax as --address, and the message starts with the option
    // that was really given.
    QTest::newRow("open range") << "--mute-address 2-"
                                << "--mute-address" + list + "\"2-\"";
    QTest::newRow("range of ranges") << "--address 1-2-3"
                                     << "--address" + list + "\"1-2-3\"";
    QTest::newRow("blank") << "--twin-address="
                           << "--twin-address" + list + "\"\"";
    QTest::newRow("words") << "--spoil-address all"
                           << "--spoil-address" + list + "\"all\"";
    QTest::newRow("no list") << "--exception-address"
                             << "option --exception-address needs a value";

    // A fault names a sensor on the line
    const QString none = " (sensors are put on the line with --address)";
    // Addresses 2 and 3 are on the line and 4 is not; the message names the missing one, not the
    // whole range.
    QTest::newRow("muted sensor not on the line")
        << "--address 1-3 --mute-address 2-4"
        << "--mute-address: no sensor at address 4" + none;
    // With no --address the line holds sensor 1 alone, so sensor 2 is missing.
    QTest::newRow("exception sensor not on the line")
        << "--exception-address 2"
        << "--exception-address: no sensor at address 2" + none;
    QTest::newRow("spoiling sensor not on the line")
        << "--spoil-address 9 --address 1-3"
        << "--spoil-address: no sensor at address 9" + none;
    QTest::newRow("twin not on the line") << "--address 5 --twin-address 6"
                                          << "--twin-address: no sensor at address 6" + none;
    QTest::newRow("language not spoken")
        << "--language fr"
        << "the value \"fr\" of option --language is not valid: zh or en is needed";
    QTest::newRow("language missing") << "--language"
                                      << "option --language needs a value";

    // The line on the network
    const QString listen = "--tcp-listen takes [address:]port, a port from 0 to 65535, an IPv6 "
                           "address in brackets, as in 4001, 127.0.0.1:4001 or [::1]:4001, not ";
    QTest::newRow("port too big") << "--tcp-listen 65536" << listen + "\"65536\"";
    QTest::newRow("no port") << "--tcp-listen 127.0.0.1:" << listen + "\"127.0.0.1:\"";
    // A colon promises an address. Without one the value is refused, not read as a bare port on
    // loopback.
    QTest::newRow("no address before the colon") << "--tcp-listen :502" << listen + "\":502\"";
    // Without a colon the whole value is taken as a port, and a name is no number.
    QTest::newRow("a name alone") << "--tcp-listen localhost" << listen + "\"localhost\"";
    // Unbracketed, "::1:502" could be an IPv6 address in its own right, so where the port begins
    // cannot be told.
    QTest::newRow("IPv6 without brackets") << "--tcp-listen ::1:502" << listen + "\"::1:502\"";
    QTest::newRow("IPv6 without its port") << "--tcp-listen [::1]" << listen + "\"[::1]\"";
    QTest::newRow("empty brackets") << "--tcp-listen []:502" << listen + "\"[]:502\"";
    QTest::newRow("empty") << "--tcp-listen=" << listen + "\"\"";
    QTest::newRow("Modbus TCP without a port") << "--modbus-tcp"
                                               << "--modbus-tcp needs --tcp-listen";
    // Conflicts with --tcp-listen because --port is on the line; the default port=1 that the
    // accepted network rows show is no conflict.
    QTest::newRow("a COMn port and the network")
        << "--tcp-listen 4001 --port 2"
        << "--port is for a COMn link, while --tcp-listen serves the line on the network: "
           "choose one";
    // Here the COMn option comes first and above it comes second: the clash is found in either
    // order.
    QTest::newRow("a COMn folder and the network")
        << "--dir /tmp --tcp-listen 4001"
        << "--dir is for a COMn link, while --tcp-listen serves the line on the network: "
           "choose one";
    QTest::newRow("uploads on Modbus TCP") << "--tcp-listen 502 --modbus-tcp --upload-ms 100"
                                           << "--upload-ms: Modbus TCP has no frames sent unasked";
}

// A refused line must yield no options at all, not a half-filled set, together with exactly the
// expected message.
void TestSimOptions::refused()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    const auto parsed = parse(line);
    QVERIFY(!parsed.options);
    QCOMPARE(QString::fromStdString(parsed.error), error);
}

void TestSimOptions::helpNamesEveryOption()
{
    const QString help = QString::fromStdString(co2sim::usage());
    // Kept by hand: an option added to the parser is covered only once it is added here. Each
    // piece carries the placeholder of its value where it has one. "--mute " ends in a blank
    // because "--mute" alone would also be found in "--mute-address".
    for (const char *name : {"--dir DIR",
                             "--port N",
                             "--address LIST",
                             "--ppm V",
                             "--fixed-ppm V",
                             "--upload-ms N",
                             "--corrupt-every N",
                             "--delay-ms N",
                             "--exception C",
                             "--reply-address A",
                             "--mute ",
                             "--mute-address LIST",
                             "--exception-address LIST",
                             "--spoil-address LIST",
                             "--twin-address LIST",
                             "--paced",
                             "--baud B",
                             "--quiet",
                             "--language zh|en",
                             "--tcp-listen [ADDR:]PORT",
                             "--modbus-tcp",
                             "--help"})
        QVERIFY2(help.contains(QLatin1String(name)), name);
}

// The language is known also from a line that is wrong elsewhere, so that what is wrong can be
// said in it.
void TestSimOptions::language_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<std::optional<Language>>("language");
    // An empty optional says that the line made no choice.
    QTest::newRow("none: the system's") << "--port 2" << true << std::optional<Language>();
    QTest::newRow("en") << "--language en --port 2" << true << std::optional(Language::English);
    QTest::newRow("zh=") << "--language=zh" << true << std::optional(Language::Chinese);
    // The language stands after the mistake, so a parser that gave up at the first error would
    // miss it. It is expected although the line gives no options.
    QTest::newRow("after a wrong value")
        << "--port 0 --language en" << false << std::optional(Language::English);
    QTest::newRow("after an unknown option")
        << "--speed 9600 --language=zh" << false << std::optional(Language::Chinese);
    // Here "--language" is the value of --dir, a folder of that name. A plain search for the word
    // would wrongly take "--port" for the language.
    QTest::newRow("the value of another option")
        << "--dir --language --port 2" << true << std::optional<Language>();
    QTest::newRow("one not spoken") << "--language fr" << false << std::optional<Language>();
}

void TestSimOptions::language()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(std::optional<Language>, language);
    const auto parsed = parse(line);
    // The language is compared whether or not the line is valid, since the two results are
    // independent.
    QCOMPARE(parsed.options.has_value(), valid);
    QCOMPARE(parsed.language, language);
}

// The concentration moves a little at a time, stays near its centre and inside a register, and
// never reaches 65535, which the panel takes for "no value".
void TestSimOptions::walk_data()
{
    // The centres at 0 and 65535 press the walk against the ends of a 16-bit register; with 65535
    // the centre itself is a value the walk may not give.
    QTest::addColumn<int>("centre");
    QTest::newRow("600") << 600;
    QTest::newRow("0") << 0;
    QTest::newRow("65535") << 65535;
}

void TestSimOptions::walk()
{
    QFETCH(int, centre);
    co2sim::RandomWalk walk(std::uint16_t(centre), 7);
    // Starts from the value before any step, so the first step is held to the same limit as the
    // later ones. The differences are taken as int: in 16 unsigned bits a step down would wrap to
    // a large number.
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
    // The limits above would also hold for a walk that stands still or swings between two values.
    // More than 20 different values in 5000 steps shows that it really wanders.
    QVERIFY(seen.size() > 20);
}

// Runs the tests with a core application and no display. The include below brings in the code moc
// makes for a Q_OBJECT class declared in a source file, so it has to follow the class.
QTEST_GUILESS_MAIN(TestSimOptions)
#include "sim_options_test.moc"
