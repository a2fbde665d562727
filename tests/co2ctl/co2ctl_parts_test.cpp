// co2ctl's pure parts: the command line with the window's number rules, the frames it sends,
// how the one reply matcher judges the replies to them, and the CSV line.
#include "options.h"
#include "output_format.h"
#include "protocol/frame.h"
#include "protocol/reading_csv.h"
#include "protocol/reply_matcher.h"
#include "requests.h"
#include "scan_output.h"
#include "support/frames.h"

#include <QTimeZone>
#include <QtTest>

namespace {

QString frameText(const RequestFrame &frame)
{
    // echoText's line is trimmed at both ends, so the expected frames in the rows can be written
    // as bare hex without outer blanks or a line end.
    return echoText(frame).trimmed();
}

// The first verdict that settles the request among the judgements, as an exchange takes it.
std::optional<Verdict> settling(const ReplyMatcher::Judgements &judgements)
{
    // Sent and Unasked leave the request open, so they are passed over. Any other verdict ends the
    // search, which makes the order of the judgements matter when one chunk yields several.
    for (const Judgement &j : judgements)
        if (j.verdict != Verdict::Sent && j.verdict != Verdict::Unasked)
            return j.verdict;
    // Also reached with an empty list: nothing has been decided and the request is still waiting.
    return std::nullopt;
}

} // namespace

// QTest::addColumn and QFETCH carry row values through Qt's meta-type system, which has to know
// this type. The macro must stand outside any namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(std::optional<Language>)

class TestCo2ctlParts : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test calls the private slots in this order and pairs each test with the slot of the same
    // name ending in _data. A test renamed without its partner loses its rows.
    void framesOfTheCommands_data();
    void framesOfTheCommands();
    void badUsageNamesWhatIsWrong_data();
    void badUsageNamesWhatIsWrong();
    void languageKnownWhateverElseIsAsked_data();
    void languageKnownWhateverElseIsAsked();
    void settingsFromCommSet_data();
    void settingsFromCommSet();
    void repliesAreJudgedAgainstTheRequest_data();
    void repliesAreJudgedAgainstTheRequest();
    void csvLineHasIsoTimeWithOffset();
    void scanOptions_data();
    void scanOptions();
    void scanLines_data();
    void scanLines();
};

// Each row holds a command line and the whole frame expected for it, with the CRC as the last two
// bytes, low byte first. The expected bytes are written out, not computed, so an error in the CRC
// code shows as well.
void TestCo2ctlParts::framesOfTheCommands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("frame");
    QTest::newRow("read, defaults") << QStringList{"read"} << "01 03 00 00 00 01 84 0A";
    // The rules differ by option: address 2.9 is floored to 2 and registers 24.9 to 24 (hex 18),
    // while function 3.5 is rounded half to even and becomes 4.
    QTest::newRow("read, numbers floored and rounded half to even")
        << QStringList{"read", "--address", "2.9", "--function", "3.5", "--registers", "24.9"}
        << "02 04 00 00 00 18 F0 33";
    QTest::newRow("read, value after =")
        << QStringList{"read", "--start=9", "--function=4"} << "01 04 00 09 00 01 E1 C8";
    // With the default start of 0 the register read is 0 + 9, and the count is one register.
    QTest::newRow("cal get reads start + 9")
        << QStringList{"cal", "get", "--address", "2"} << "02 03 00 09 00 01 54 3B";
    // The function option reaches cal get too: only the second byte and the CRC differ from the
    // row before.
    QTest::newRow("cal get, function 4")
        << QStringList{"cal", "get", "--address", "2", "--function", "4"}
        << "02 04 00 09 00 01 E1 FB";
    // The value is written with function 6 to register 0A09; 500 is hex 01F4.
    QTest::newRow("cal set 500") << QStringList{"cal", "set", "500", "--address", "2"}
                                 << "02 06 0A 09 01 F4 5A 34";
    // A negative value has 65536 added: -1 becomes 65535, hex FFFF. The word -1 is taken as the
    // value here, not as an option.
    QTest::newRow("cal set -1 goes out as 65535")
        << QStringList{"cal", "set", "-1", "--address", "2"} << "02 06 0A 09 FF FF 5B 93";
    QTest::newRow("cal set -0.6 is 65535.4 and goes out as 65535")
        << QStringList{"cal", "set", "-0.6", "--address", "2"} << "02 06 0A 09 FF FF 5B 93";
    // 500.5 lies midway and goes to the even 500, so the frame equals that of "cal set 500". The
    // row also shows that options may come before the command words.
    QTest::newRow("cal set 500.5 rounds to even")
        << QStringList{"--address", "2", "cal", "set", "500.5"} << "02 06 0A 09 01 F4 5A 34";
    // The bare -- ends the options, so what follows is a value even with its leading minus. -65535
    // + 65536 leaves 1, and without --address the frame goes to address 1.
    QTest::newRow("cal set -65535")
        << QStringList{"cal", "set", "--", "-65535"} << "01 06 0A 09 00 01 9B D0";
    // The 7 given as address appears nowhere in this frame, which starts with FA instead.
    QTest::newRow("addr get") << QStringList{"addr", "get", "--address", "7"}
                              << "FA 25 02 00 00 01 99 FE";
    QTest::newRow("addr set 2") << QStringList{"addr", "set", "2"} << "01 06 0B 00 00 02 0A 2F";
    // 35 is hex 23. It is the upper end of what is accepted: 36 is refused among the bad-usage
    // rows.
    QTest::newRow("addr set 35") << QStringList{"addr", "set", "35"} << "01 06 0B 00 00 23 CA 37";
    // The two addresses have separate places: the present one, 35 (hex 23), leads the frame, and
    // the new one, 1, is the value written to register 0B00.
    QTest::newRow("addr set from 35")
        << QStringList{"addr", "set", "1", "--address", "35"} << "23 06 0B 00 00 01 4C AC";
}

void TestCo2ctlParts::framesOfTheCommands()
{
    QFETCH(QStringList, args);
    QFETCH(QString, frame);
    const ParsedArguments parsed = parseArguments(args);
    // Stops the row with the parser's own message; the next line dereferences the options and
    // needs them to be there.
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    QCOMPARE(frameText(requestFor(*parsed.options)), frame);
}

// Most rows sit just outside a limit, so a limit that moves by one is noticed. The second column
// is only the part of the message that must name the culprit, which leaves the rest of the wording
// free.
void TestCo2ctlParts::badUsageNamesWhatIsWrong_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named"); // the message names this
    QTest::newRow("no command") << QStringList{"--port", "COM1"} << "缺少命令";
    QTest::newRow("unknown command") << QStringList{"write"} << "\"write\"";
    QTest::newRow("unknown option") << QStringList{"read", "--speed", "9600"} << "--speed";
    QTest::newRow("value missing") << QStringList{"read", "--port"} << "--port";
    // A word that starts like an option is not swallowed as the value of the one before it, so the
    // message names --port and not --csv.
    QTest::newRow("an option where the value is due")
        << QStringList{"read", "--port", "--csv"} << "--port";
    QTest::newRow("flag with value") << QStringList{"read", "--csv=1"} << "--csv";
    QTest::newRow("extra word") << QStringList{"read", "now"} << "\"now\"";
    QTest::newRow("cal without get or set") << QStringList{"cal"} << "cal";
    QTest::newRow("cal set without value") << QStringList{"cal", "set"} << "cal set";
    QTest::newRow("registers 0") << QStringList{"read", "--registers", "0"} << "--registers";
    QTest::newRow("registers 25") << QStringList{"read", "--registers", "25"} << "--registers";
    QTest::newRow("registers -3") << QStringList{"read", "--registers", "-3"} << "--registers";
    // A comma is not a decimal sign here, whatever the locale of the machine.
    QTest::newRow("registers not a number")
        << QStringList{"read", "--registers", "1,5"} << "--registers";
    QTest::newRow("address 0.5 floors to 0")
        << QStringList{"read", "--address", "0.5"} << "--address";
    QTest::newRow("address 248") << QStringList{"read", "--address", "248"} << "--address";
    // 2.5 lies midway and goes to the even 2, which is refused, whereas 3.5 goes to 4 and passes
    // in the frame rows.
    QTest::newRow("function 2.5 rounds to 2")
        << QStringList{"read", "--function", "2.5"} << "--function";
    // 5.5 is in the list because it rounds to 6 and must be caught after rounding, not before.
    // These rows look for the words about write functions rather than the option's name.
    for (const char *write : {"5", "6", "15", "16", "22", "23", "5.5"})
        QTest::addRow("write function %s", write)
            << QStringList{"read", "--function", write} << "写功能码";
    QTest::newRow("start 256") << QStringList{"read", "--start", "256"} << "--start";
    // 247 alone is a valid start, but cal get reads start + 9, here 256, one past the last
    // register allowed.
    QTest::newRow("cal get past register 255")
        << QStringList{"cal", "get", "--start", "247"} << "--start";
    QTest::newRow("interval 9") << QStringList{"read", "--interval", "9"} << "--interval";
    QTest::newRow("interval 60001") << QStringList{"read", "--interval", "60001"} << "--interval";
    QTest::newRow("timeout 0") << QStringList{"read", "--timeout", "0"} << "--timeout";
    QTest::newRow("count -1") << QStringList{"read", "--count", "-1"} << "--count";
    QTest::newRow("retries 101") << QStringList{"read", "--retries", "101"} << "--retries";
    QTest::newRow("baud the link cannot take") << QStringList{"read", "--baud", "9601"} << "--baud";
    QTest::newRow("port COM0") << QStringList{"read", "--port", "COM0"} << "--port";
    QTest::newRow("port COM256") << QStringList{"read", "--port", "com256"} << "--port";
    QTest::newRow("port empty") << QStringList{"read", "--port="} << "--port";
    QTest::newRow("cal set 65536") << QStringList{"cal", "set", "65536"} << "cal set";
    // 65535.5 lies midway between 65535 and 65536 and goes to the even one, 65536, which no longer
    // fits 16 bits.
    QTest::newRow("cal set 65535.5") << QStringList{"cal", "set", "65535.5"} << "cal set";
    QTest::newRow("cal set -65536") << QStringList{"cal", "set", "-65536"} << "cal set";
    // -0.3 + 65536 is 65535.7, which rounds to 65536. Compare -0.6, which gives 65535.4 and is
    // accepted as 65535.
    QTest::newRow("cal set -0.3 rounds to 65536") << QStringList{"cal", "set", "-0.3"} << "cal set";
    // The window's rule: 65536 is added before rounding, and 65535.5 goes to the even 65536.
    QTest::newRow("cal set -0.5 rounds to 65536") << QStringList{"cal", "set", "-0.5"} << "cal set";
    // "nan" can be read as a floating-point number, yet it compares false with every limit, so
    // range checks alone might not stop it.
    QTest::newRow("cal set not a number") << QStringList{"cal", "set", "nan"} << "cal set";
    QTest::newRow("addr set 0.5") << QStringList{"addr", "set", "0.5"} << "addr set";
    QTest::newRow("addr set 36") << QStringList{"addr", "set", "36"} << "addr set";
    QTest::newRow("language not spoken") << QStringList{"read", "--language", "fr"} << "--language";
    QTest::newRow("language empty") << QStringList{"read", "--language="} << "--language";
    QTest::newRow("scan from 0") << QStringList{"scan", "--from", "0"} << "--from";
    QTest::newRow("scan to 248") << QStringList{"scan", "--to", "248"} << "--to";
    // Each end is valid by itself; only the pair is wrong, and the message names --from.
    QTest::newRow("scan backwards") << QStringList{"scan", "--from", "9", "--to", "3"} << "--from";
    QTest::newRow("scan timeout 9") << QStringList{"scan", "--timeout", "9"} << "--timeout";
    for (const char *option : {"--from=2", "--to=9", "--all"})
        QTest::addRow("%s outside scan", option) << QStringList{"read", option} << "只用于 scan";
}

// The language the line asks for, known also with --help and with an error, so that they can be
// said in it.
void TestCo2ctlParts::languageKnownWhateverElseIsAsked_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::optional<Language>>("language");
    QTest::addColumn<bool>("runs");
    QTest::newRow("none") << QStringList{"read"} << std::optional<Language>() << true;
    QTest::newRow("en") << QStringList{"read", "--language", "en"}
                        << std::optional(Language::English) << true;
    QTest::newRow("zh=") << QStringList{"listen", "--language=zh"}
                         << std::optional(Language::Chinese) << true;
    // Help yields no options to run, just as an error does, but the language must still come
    // through.
    QTest::newRow("with help") << QStringList{"--help", "--language", "en"}
                               << std::optional(Language::English) << false;
    // The language stands after the unknown option, so parsing must not lose what follows the
    // first error.
    QTest::newRow("with an error") << QStringList{"read", "--bogus", "--language", "en"}
                                   << std::optional(Language::English) << false;
    // A language that is not supported leaves the field empty instead of falling back to one of
    // the known ones.
    QTest::newRow("not spoken") << QStringList{"read", "--language", "fr"}
                                << std::optional<Language>() << false;
}

void TestCo2ctlParts::languageKnownWhateverElseIsAsked()
{
    QFETCH(QStringList, args);
    QFETCH(std::optional<Language>, language);
    QFETCH(bool, runs);
    const ParsedArguments parsed = parseArguments(args);
    QCOMPARE(parsed.language, language);
    QCOMPARE(parsed.options.has_value(), runs);
}

void TestCo2ctlParts::badUsageNamesWhatIsWrong()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    const ParsedArguments parsed = parseArguments(args);
    QVERIFY(!parsed.options);
    QVERIFY2(parsed.error.contains(named), qPrintable(parsed.error));
    // The message must stay on a single line.
    QVERIFY(!parsed.error.contains('\n'));
}

void TestCo2ctlParts::settingsFromCommSet_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("storedPort"); // 0: no comm.set
    QTest::addColumn<int>("storedRate");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::newRow("neither") << QStringList{"read"} << 0 << 0 << "" << 9600;
    QTest::newRow("from comm.set") << QStringList{"read"} << 3 << 19200 << "COM3" << 19200;
    // Port and rate are judged separately: 1234 is replaced by the default 9600 while COM3 is
    // kept.
    QTest::newRow("a rate the link cannot take")
        << QStringList{"read"} << 3 << 1234 << "COM3" << 9600;
    QTest::newRow("command line first")
        << QStringList{"read", "--port", "/dev/ttyUSB0", "--baud", "4800"} << 3 << 19200
        << "/dev/ttyUSB0" << 4800;
}

void TestCo2ctlParts::settingsFromCommSet()
{
    QFETCH(QStringList, args);
    QFETCH(int, storedPort);
    QFETCH(int, storedRate);
    QFETCH(QString, port);
    QFETCH(int, baud);
    std::optional<StoredPortSettings> stored;
    if (storedPort)
        stored = StoredPortSettings{std::int16_t(storedPort), std::int16_t(storedRate)};
    // The rows of this test must hold command lines that parse, since the options are taken out
    // directly.
    Options options = *parseArguments(args).options;
    // Comes after parsing, because the stored settings may only fill in what the command line left
    // open.
    takeStoredSettings(options, stored);
    QCOMPARE(options.port, port);
    QCOMPARE(options.baud, baud);
}

// A pending row expects -1 after its chunks and is then judged by atTimeout. In a row that settles
// earlier, atTimeout is not looked at and its 0 is a filler.
void TestCo2ctlParts::repliesAreJudgedAgainstTheRequest_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("chunks"); // hex, as they arrive
    QTest::addColumn<int>("verdict");        // after the last chunk
    QTest::addColumn<int>("atTimeout");      // when still pending then
    const QStringList read{"read"};
    const int pending = -1;
    const int answered = int(Verdict::Answer);
    // The reply carries two data bytes, 0264, which is 612.
    QTest::newRow("answer") << read << QStringList{"0103020264B8CF"} << answered << 0;
    QTest::newRow("answer in two pieces")
        << read << QStringList{"010302", "0264B8CF"} << answered << 0;
    // A cut-off frame is no verdict yet, since the rest may still come; only the time-out makes it
    // Spoiled.
    QTest::newRow("half an answer")
        << read << QStringList{"010302"} << pending << int(Verdict::Spoiled);
    QTest::newRow("nothing") << read << QStringList{} << pending << int(Verdict::NoReply);
    // Only the last CRC byte differs from the good answer (CE for CF). The frame has its full
    // length, so it is judged at once without waiting for the time-out.
    QTest::newRow("spoiled CRC") << read << QStringList{"0103020264B8CE"} << int(Verdict::Spoiled)
                                 << 0;
    QTest::newRow("exception") << read << QStringList{"018302C0F1"} << int(Verdict::Exception) << 0;
    // An intact frame from address 2 does not settle a request to address 1, as the right answer
    // may still follow. At the time-out it makes the difference between Mismatch and NoReply.
    QTest::newRow("from another address")
        << read << QStringList{"0203020264FCCF"} << pending << int(Verdict::Mismatch);
    // The first frame has the right address and function but six data bytes, where a request for
    // one register is answered with two. It must not be taken for the answer.
    QTest::newRow("an upload, then the answer")
        << read << QStringList{"01030602640000000051 5F", "0103020264B8CF"} << answered << 0;
    QTest::newRow("a noise byte, then the answer")
        << read << QStringList{"FF0103020264B8CF"} << answered << 0;
    QTest::newRow("write echoed") << QStringList{"cal", "set", "500", "--address", "2"}
                                  << QStringList{"02060A0901F45A34"} << answered << 0;
    // The reply's value is 01F5, 501, where 500 was sent, so it does not confirm the write.
    QTest::newRow("write echoed with another value")
        << QStringList{"cal", "set", "500", "--address", "2"} << QStringList{"02060A0901F59BF4"}
        << pending << int(Verdict::Mismatch);
    // The request went to address 1, but the reply comes from 2, the address just set. Matching on
    // the request's own address would miss it.
    QTest::newRow("address change answered from the new address")
        << QStringList{"addr", "set", "2"} << QStringList{"022501029006"} << answered << 0;
    QTest::newRow("address change answered from another address")
        << QStringList{"addr", "set", "2"} << QStringList{"07250107 50C9"} << pending
        << int(Verdict::Mismatch);
}

void TestCo2ctlParts::repliesAreJudgedAgainstTheRequest()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, chunks);
    QFETCH(int, verdict);
    QFETCH(int, atTimeout);
    ReplyMatcher matcher;
    // Time is passed in as plain numbers: sent at 0, chunks at 10, expiry at 1000. No row has to
    // wait, and the results do not depend on the machine's speed.
    matcher.sent(requestFor(*parseArguments(args).options), 0, 1000);
    std::optional<Verdict> last;
    // Keeps the first settled verdict, though later chunks are still fed to the matcher.
    for (const QString &chunk : chunks)
        if (const auto settled = settling(matcher.received(hex(chunk), 10)); settled && !last)
            last = settled;
    QCOMPARE(last ? int(*last) : -1, verdict);
    // If expiry settles nothing, Sent stands in; no pending row expects that, so the comparison
    // fails instead of passing unnoticed.
    if (!last)
        QCOMPARE(int(settling(matcher.expire(1000)).value_or(Verdict::Sent)), atTimeout);
}

void TestCo2ctlParts::csvLineHasIsoTimeWithOffset()
{
    // A fixed offset of 28800 seconds gives +08:00 on every machine, whatever its own time zone.
    const QDateTime time(QDate(2026, 12, 15), QTime(10, 0, 0, 123), QTimeZone(8 * 3600));
    QCOMPARE(readingCsvLine(time, "COM1", 1, {612}),
             QString("2026-12-15T10:00:00.123+08:00,COM1,1,612"));
    // A port name with a comma and a quote has to be enclosed in quotes with the inner quote
    // doubled, or the columns would shift. Each further register adds a column.
    QCOMPARE(readingCsvLine(time, "/dev/odd,\"name", 2, {612, 235}),
             QString("2026-12-15T10:00:00.123+08:00,\"/dev/odd,\"\"name\",2,612,235"));
    QCOMPARE(csvHeader(2), QString("time,port,address,co2_ppm,register_2"));
}

// The range, the time-out (short by default: most addresses do not answer) and --all.
void TestCo2ctlParts::scanOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("all");
    QTest::newRow("defaults") << QStringList{"scan"} << 1 << 247 << 100 << false;
    // 2.7 is floored to 2, as with --address.
    QTest::newRow("a range, floored")
        << QStringList{"scan", "--from", "2.7", "--to=12"} << 2 << 12 << 100 << false;
    // Equal ends are a valid range of one address; only a start above the end is refused.
    QTest::newRow("one address") << QStringList{"scan", "--from", "5", "--to", "5"} << 5 << 5 << 100
                                 << false;
    QTest::newRow("time-out and all")
        << QStringList{"scan", "--timeout", "30", "--all"} << 1 << 247 << 30 << true;
}

void TestCo2ctlParts::scanOptions()
{
    QFETCH(QStringList, args);
    const ParsedArguments parsed = parseArguments(args);
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    QCOMPARE(parsed.options->command, Command::Scan);
    QTEST(parsed.options->scanFrom, "from");
    QTEST(parsed.options->scanTo, "to");
    QTEST(parsed.options->timeoutMs, "timeout");
    QTEST(parsed.options->all, "all");
    // Other commands keep their own time-out.
    QCOMPARE(parseArguments({"read"}).options->timeoutMs, 1000);
}

// Each verdict as a CSV line and as a line of the table, lined up for a terminal.
void TestCo2ctlParts::scanLines_data()
{
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("ppm"); // -1: none
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("mismatch");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("table");
    // The reply's first byte, hex 12, is the address 18 set in the test, and 0264 is 612. For a
    // reading the bytes are not printed; the table gives the elapsed time instead.
    QTest::newRow("reading") << int(ScanVerdict::Reading) << 612 << 0 << false
                             << "12 03 02 02 64 00 00"
                             << "18,reading,612,"
                             << "  18  读数            612  应答 12 ms";
    // The CSV detail is the bare code, 2, while the table writes it as two digits and adds its
    // meaning.
    QTest::newRow("exception") << int(ScanVerdict::Exception) << -1 << 2 << false
                               << "12 83 02 00 00"
                               << "18,exception,,2"
                               << "  18  异常应答          -  异常应答 02 非法数据地址";
    QTest::newRow("spoiled") << int(ScanVerdict::Spoiled) << -1 << 0 << false << "12 03 02 02"
                             << "18,spoiled,,crc: 12 03 02 02"
                             << "  18  应答损坏          -  CRC 错误或不完整（线路干扰，或两台设备"
                                "同用此地址）: 12 03 02 02";
    // Same verdict as the row before; the mismatch flag alone changes the detail. The bytes start
    // with hex 11, address 17, and not 18.
    QTest::newRow("mismatch")
        << int(ScanVerdict::Spoiled) << -1 << 0 << true << "11 03 02 02 64 00 00"
        << "18,spoiled,,mismatch: 11 03 02 02 64 00 00"
        << "  18  应答损坏          -  只收到回答其他请求的帧: 11 03 02 02 64 "
           "00 00";
    // A Chinese character fills two terminal columns, so the padding cannot count characters: 6
    // columns of text, 12 blanks and the dash end at the same column as 8, 10 and the dash above.
    QTest::newRow("silent") << int(ScanVerdict::Silent) << -1 << 0 << false << ""
                            << "18,silent,,"
                            << "  18  无应答            -";
}

void TestCo2ctlParts::scanLines()
{
    QFETCH(int, verdict);
    QFETCH(int, ppm);
    QFETCH(int, code);
    QFETCH(bool, mismatch);
    QFETCH(QString, bytes);
    ScanResult r;
    r.address = 18;
    r.verdict = ScanVerdict(verdict);
    // For -1 the field is left as constructed, which must come out as an empty CSV column and as a
    // dash in the table.
    if (ppm >= 0)
        r.ppm = ppm;
    r.exceptionCode = std::uint8_t(code);
    r.mismatch = mismatch;
    // fromHex skips the blanks between the bytes, and an empty string gives an empty array for the
    // silent row.
    r.bytes = QByteArray::fromHex(bytes.toLatin1());
    r.elapsedMs = 12;
    QTEST(scanCsvLine(r), "csv");
    QTEST(scanTableLine(r), "table");
    QCOMPARE(scanCsvHeader(), QString("address,result,co2_ppm,detail"));
    QCOMPARE(scanTableHeader(), QString("地址  结果      浓度(ppm)  说明"));
}

// No application object is created: these tests need neither an event loop nor a display.
QTEST_APPLESS_MAIN(TestCo2ctlParts)
#include "co2ctl_parts_test.moc"
