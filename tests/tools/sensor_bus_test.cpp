// Several simulated sensors on one line, as the command line puts them there: who answers,
// who keeps quiet, and what goes on the wire when two answer at once.
#include "hex_bytes.h"
#include "line_up.h"
#include "options.h"

#include <QtTest>

#include <string>
#include <vector>

using co2sim::Bytes;
using co2sim::SensorBus;
using co2sim::WireEvent;

namespace {

// Builds simulated lines from co2sim option strings and compares what comes back over serial and
// over Modbus TCP with tables of expected text. An option string goes through busFor(), the
// requests go into the bus as raw bytes, and the events that come out are turned back into hex
// text so that a table row reads like a trace. The bus keeps its state between calls and between
// the requests of one call, so a row can change an address first and read at the new one next. A
// collision is checked both through the bus and on bare frames.
SensorBus busFor(const QString &line)
{
    // The strings have to be complete before the views are taken: a later push_back could move
    // them and leave the views dangling. They also have to live until the options have been used.
    std::vector<std::string> words;
    for (const QString &word : line.split(' ', Qt::SkipEmptyParts))
        words.push_back(word.toStdString());
    const std::vector<std::string_view> args(words.begin(), words.end());
    const auto parsed = co2sim::parseOptions(args);
    // qFatal ends the program, so a typo in a table row stops the run with the parser's message,
    // and the dereference below is reached with options present.
    if (!parsed.options)
        qFatal("bad options in the test: %s", parsed.error.c_str());
    return co2sim::lineUp(*parsed.options);
}

// Requests written without their CRC, " | " between them, as the bytes of the line.
Bytes requestBytes(const QString &requests)
{
    // Each request gets a CRC of its own and the frames follow each other without a gap, so the
    // bus has to find the boundaries itself.
    Bytes bytes;
    for (const QString &request : requests.split(" | ", Qt::SkipEmptyParts)) {
        const Bytes frame = co2sim::withCrc(hexBytes(request));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// A reply as the table reads it: its bytes without the CRC, then "bad CRC" when the CRC is
// wrong and how many sensors sent it when more than one did.
QString described(const WireEvent &reply)
{
    // The last two bytes are taken to be the CRC, so a reply must have at least two bytes; a
    // shorter one would put the end before the beginning.
    QString text = hexText(Bytes(reply.bytes.begin(), reply.bytes.end() - 2));
    if (!co2sim::crcMatches(reply.bytes))
        text += " bad CRC";
    if (reply.senders > 1)
        text += QStringLiteral(" from %1").arg(reply.senders);
    return text;
}

// Sends all requests in one receive() and returns the replies as one line in the order they were
// sent. The bus is taken by reference, so address changes and corrections outlast the call.
QString repliesTo(SensorBus &bus, const QString &requests)
{
    const Bytes bytes = requestBytes(requests);
    const auto exchange = bus.receive(bytes);
    QStringList texts;
    // Requests and discarded bytes are events too; they are skipped here because the tables list
    // replies alone.
    for (const WireEvent &event : exchange.events)
        if (event.kind == WireEvent::Kind::Reply)
            texts << described(event);
    // Leftover bytes become part of the text, so a row that expects no reply still fails when the
    // bus left some of its input unread.
    if (exchange.consumed != bytes.size())
        texts << "(not all taken)";
    return texts.join(" | ");
}

} // namespace

// Each test that needs a bus makes a fresh one from its row's options, so no address, correction
// or frame count leaks from one row into the next.
class TestSensorBus : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs the private slots. One whose name ends in _data fills the rows for the slot of
    // the same name without the ending, so both have to be renamed together.
    void answers_data();
    void answers();
    void mutedSensorStillActs();
    void collisionIsTheAndOfTheFrames_data();
    void collisionIsTheAndOfTheFrames();
    void uploadsTakeTurns_data();
    void uploadsTakeTurns();
    void modbusTcp_data();
    void modbusTcp();
};

// One receive() on a fresh line. At 742 ppm a reading is 02 E6; a twin reads 842 (03 4A), and
// the mix of the two is 02 42.
void TestSensorBus::answers_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("requests");
    QTest::addColumn<QString>("replies");

    const QString three = "--address 1-3 --fixed-ppm 742";
    const QString readAt2 = "02 03 00 00 00 01";

    // Each at its own address
    QTest::newRow("the middle one") << three << readAt2 << "02 03 02 02 E6";
    // Replies follow the order of the requests, 3, 1, 2 here, not the order of the addresses.
    QTest::newRow("each in turn") << three
                                  << "03 03 00 00 00 01 | 01 04 00 00 00 01 | 02 03 00 00 00 01"
                                  << "03 03 02 02 E6 | 01 04 02 02 E6 | 02 03 02 02 E6";
    QTest::newRow("no sensor at 4") << three << "04 03 00 00 00 01"
                                    << "";
    // "1,5" is a list, not a range: nobody sits at 3, so that request passes in silence.
    QTest::newRow("a list with a gap") << "--address 1,5 --fixed-ppm 742"
                                       << "05 03 00 00 00 01 | 03 03 00 00 00 01"
                                       << "05 03 02 02 E6";
    QTest::newRow("one sensor, as before") << "--fixed-ppm 742"
                                           << "01 03 00 00 00 01 | 02 03 00 00 00 01"
                                           << "01 03 02 02 E6";

    // Faults of one sensor
    QTest::newRow("muted") << three + " --mute-address 2"
                           << "01 03 00 00 00 01 | 02 03 00 00 00 01 | 03 03 00 00 00 01"
                           << "01 03 02 02 E6 | 03 03 02 02 E6";
    QTest::newRow("all muted") << three + " --mute"
                               << "01 03 00 00 00 01 | 02 03 00 00 00 01"
                               << "";
    // An exception reply carries the function code with its high bit set: 03 becomes 83 and 06
    // becomes 86. The fault hits reads and writes of sensor 2 and leaves sensor 1 alone.
    QTest::newRow("exception, code 2 by default")
        << three + " --exception-address 2"
        << "01 03 00 00 00 01 | 02 03 00 00 00 01 | 02 06 0A 09 02 EE"
        << "01 03 02 02 E6 | 02 83 02 | 02 86 02";
    QTest::newRow("exception with its code") << three + " --exception-address 2,3 --exception 4"
                                             << "03 04 00 00 00 01 | 01 03 00 00 00 01"
                                             << "03 84 04 | 01 03 02 02 E6";
    QTest::newRow("exception for all") << three + " --exception 4"
                                       << "01 03 00 00 00 01 | 03 03 00 00 00 01"
                                       << "01 83 04 | 03 83 04";
    QTest::newRow("spoiling") << three + " --spoil-address 3"
                              << "03 03 00 00 00 01 | 03 03 00 00 00 01 | 01 03 00 00 00 01"
                              << "03 03 02 02 E6 bad CRC | 03 03 02 02 E6 bad CRC | "
                                 "01 03 02 02 E6";
    // The count is kept per sensor. One count for the whole line would spoil the second and fourth
    // frames, both from sensor 2; here the third and fourth are spoiled, the second frame of each
    // sensor.
    QTest::newRow("every second frame of each sensor spoiled")
        << three + " --corrupt-every 2"
        << "01 03 00 00 00 01 | 02 03 00 00 00 01 | 01 03 00 00 00 01 | 02 03 00 00 00 01"
        << "01 03 02 02 E6 | 02 03 02 02 E6 | 01 03 02 02 E6 bad CRC | 02 03 02 02 E6 bad CRC";
    QTest::newRow("all reply from 9") << three + " --reply-address 9"
                                      << "01 03 00 00 00 01 | 03 03 00 00 00 01"
                                      << "09 03 02 02 E6 | 09 03 02 02 E6";

    // Two sensors at one address
    QTest::newRow("twins garble each other")
        << three + " --twin-address 2" << readAt2 << "02 03 02 02 42 bad CRC from 2";
    // A collision stays with the request that caused it: addresses 1 and 3 have one sensor each
    // and answer with a good CRC.
    QTest::newRow("the others still answer") << three + " --twin-address 2"
                                             << "01 03 00 00 00 01 | 03 03 00 00 00 01"
                                             << "01 03 02 02 E6 | 03 03 02 02 E6";
    // Both twins send the same bytes, and 02 83 02 mixed with itself is still 02 83 02. The CRC
    // has to be spoiled on purpose, or the two would pass for one sensor.
    QTest::newRow("twins' equal exceptions still garbled")
        << three + " --twin-address 2 --exception-address 2" << readAt2
        << "02 83 02 bad CRC from 2";
    // A twin 100 ppm higher would need 65600, more than the 65535 that a 16-bit register holds, so
    // it reads 100 lower instead. DC and 78 mix to 58.
    QTest::newRow("twins near the top of the range")
        << "--fixed-ppm 65500 --twin-address 1"
        << "01 03 00 00 00 01"
        << "01 03 02 FF 58 bad CRC from 2"; // 65500 (FF DC) and 65400 (FF 78)
    QTest::newRow("muted twins") << "--address 1,5 --twin-address 5 --mute-address 5"
                                 << "05 03 00 00 00 01"
                                 << "";

    // The address read, to any device
    const QString readAddress = "FA 25 02 00 00 01";
    QTest::newRow("address read, one sensor") << "--address 7" << readAddress << "07 25 01 07";
    // All three answer at once. 01, 02 and 03 have no bit in common, so both the address byte and
    // the value come out as 00.
    QTest::newRow("address read, three sensors")
        << "--address 1-3" << readAddress << "00 25 01 00 bad CRC from 3";
    // Muted sensors don't count as senders and add nothing to the mix, so the reply of sensor 2
    // arrives whole.
    QTest::newRow("address read, the others muted")
        << "--address 1-3 --mute-address 1,3" << readAddress << "02 25 01 02";
    QTest::newRow("address read, every sensor muted")
        << "--address 1-3 --mute" << readAddress << "";

    // Broadcasts: all act, none answers
    QTest::newRow("broadcast correction, then each reads it")
        << three << "00 06 0A 09 00 64 | 01 03 00 09 00 01 | 02 03 00 09 00 01 | 03 03 00 09 00 01"
        << "01 03 02 00 64 | 02 03 02 00 64 | 03 03 02 00 64";
    // The broadcast moves all three to address 5. The read at 1 finds nobody, and the read at 5
    // gets three equal replies, whose bytes survive while the CRC does not.
    QTest::newRow("broadcast address 5: all three there")
        << three << "00 06 0B 00 00 05 | 01 03 00 00 00 01 | 05 03 00 00 00 01"
        << "05 03 02 02 E6 bad CRC from 3";

    // Address change on a shared line
    QTest::newRow("2 moves to 9, the others stay")
        << three << "02 06 0B 00 00 09 | 02 03 00 00 00 01 | 09 03 00 00 00 01 | 03 03 00 00 00 01"
        << "09 25 01 09 | 09 03 02 02 E6 | 03 03 02 02 E6";
    // The change was sent to address 1, so the mover confirms it alone, already from address 3,
    // and that frame is good. The next read reaches both sensors there.
    QTest::newRow("1 moves onto 3: both answer there")
        << three << "01 06 0B 00 00 03 | 03 03 00 00 00 01"
        << "03 25 01 03 | 03 03 02 02 E6 bad CRC from 2";
    // Muting belongs to the sensor and not to the address: after the move it says nothing at 9
    // either.
    QTest::newRow("a muted sensor moves and stays muted") << three + " --mute-address 2"
                                                          << "02 06 0B 00 00 09 | 09 03 00 00 00 01"
                                                          << "";
    // Both twins take the new address, and each keeps its own reading: 742 and 842 still mix to 02
    // 42 at address 9.
    QTest::newRow("twins move together")
        << three + " --twin-address 2"
        << "02 06 0B 00 00 09 | 09 03 00 00 00 01"
        << "09 25 01 09 bad CRC from 2 | 09 03 02 02 42 bad CRC from 2";
}

// A row's requests all go into a single receive(), so effects such as an address change must
// already hold for the next request in the same bytes.
void TestSensorBus::answers()
{
    QFETCH(QString, options);
    QFETCH(QString, requests);
    QFETCH(QString, replies);
    SensorBus bus = busFor(options);
    QCOMPARE(repliesTo(bus, requests), replies);
}

// A muted sensor takes requests in and acts on them; unmuted, it would show it.
void TestSensorBus::mutedSensorStillActs()
{
    SensorBus bus = busFor("--address 1-3 --mute-address 2");
    QCOMPARE(repliesTo(bus, "02 06 0A 09 02 EE | 02 06 0B 00 00 07"), QString());
    // sensor() counts from 0 in the order of the line, not by address. Index 1 is the sensor that
    // started at 2, and it keeps that index after moving to 7. 02 EE is 750.
    QCOMPARE(bus.sensor(1).correction(), 750);
    QCOMPARE(bus.sensor(1).address(), 7);
    // The neighbour still has the default correction, so the write did not reach it.
    QCOMPARE(bus.sensor(0).correction(), 500);
}

// Whole frames with their CRCs, given to collide() directly. A 0 bit wins over a 1 bit, as on a
// line that any sender can pull low.
void TestSensorBus::collisionIsTheAndOfTheFrames_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("wire");
    QTest::newRow("one frame passes as it is") << "01 03 02 02 E6 38 AE"
                                               << "01 03 02 02 E6 38 AE";
    // F0 with 3C gives 30, 0F with 3C gives 0C, and 55 with AA gives 00.
    QTest::newRow("low wins") << "F0 0F 55 | 3C 3C AA"
                              << "30 0C 00";
    // After the short frame ends, the long one is alone and its last bytes, 38 AE, pass unchanged,
    // as if the missing bytes were FF.
    QTest::newRow("the longer frame's tail alone") << "01 83 02 C0 F1 | 01 03 02 02 E6 38 AE"
                                                   << "01 03 02 00 E0 38 AE";
    QTest::newRow("three at once") << "01 25 01 01 D0 43 | 02 25 01 02 90 06 | 03 25 01 03 50 3A"
                                   << "00 25 01 00 10 02";
    // The same two frames at once would read as one; the mix must not pass its CRC.
    QTest::newRow("equal frames") << "01 03 02 02 E6 38 AE | 01 03 02 02 E6 38 AE"
                                  << "01 03 02 02 E6 38 51";
}

void TestSensorBus::collisionIsTheAndOfTheFrames()
{
    QFETCH(QString, frames);
    QFETCH(QString, wire);
    std::vector<Bytes> sent;
    // The separator splits the row into one entry per sender; a row without it gives a single
    // frame.
    for (const QString &frame : frames.split(" | "))
        sent.push_back(hexBytes(frame));
    QCOMPARE(hexText(SensorBus::collide(sent)), wire);
}

// Uploads: one sensor after the other, each once a round; a muted one keeps its turn silent.
void TestSensorBus::uploadsTakeTurns_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("uploads"); // the address of each of six, "-" for none
    QTest::newRow("one sensor") << "--address 4"
                                << "4 4 4 4 4 4";
    // Six uploads are two rounds of three sensors, which shows that the turn goes back to the
    // first.
    QTest::newRow("three") << "--address 1-3"
                           << "1 2 3 1 2 3";
    QTest::newRow("one muted") << "--address 1-3 --mute-address 2"
                               << "1 - 3 1 - 3";
    // Twins share an address but not a turn, so their uploads never collide: address 2 shows up
    // twice a round, each time with a good CRC.
    QTest::newRow("twins each in their own turn") << "--address 1-2 --twin-address 2"
                                                  << "1 2 2 1 2 2";
}

void TestSensorBus::uploadsTakeTurns()
{
    QFETCH(QString, options);
    QFETCH(QString, uploads);
    SensorBus bus = busFor(options + " --fixed-ppm 742");
    QStringList seen;
    for (int i = 0; i < 6; ++i) {
        const auto frame = bus.uploadFrame();
        // The first byte of an upload is the sender's address. No frame means that the sensor
        // whose turn it was is muted.
        seen << (frame ? QString::number((*frame)[0]) : QStringLiteral("-"));
        if (frame)
            QVERIFY(co2sim::crcMatches(*frame));
    }
    QCOMPARE(seen.join(' '), uploads);
}

// The same line behind a Modbus TCP gateway: MBAP frames in, MBAP frames out, read as co2sim
// traces them; "refused" names a header that closes the connection, "(n left)" the bytes that
// wait for the rest of their frame.
void TestSensorBus::modbusTcp_data()
{
    // An MBAP frame starts with a transaction id, a protocol id and a length of two bytes each.
    // The length counts the unit id and the PDU after it, so a read has 6 and its one-register
    // reply 5. There is no CRC.
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("events");

    const QString three = "--address 1-3 --fixed-ppm 742";
    // The transaction ids differ between the three requests, so a reply that carries the wrong one
    // shows up in the text.
    const QString readAt1 = "00 05 00 00 00 06 01 03 00 00 00 01";
    const QString readAt2 = "01 02 00 00 00 06 02 03 00 00 00 01";
    const QString readAt1Again = "00 06 00 00 00 06 01 03 00 00 00 01";

    QTest::newRow("a read") << three << readAt1
                            << "<- " + readAt1 + " | -> 00 05 00 00 00 05 01 03 02 02 E6";
    QTest::newRow("two in one segment, each with its transaction id")
        << three << readAt1 + " " + readAt2
        << "<- " + readAt1 + " | -> 00 05 00 00 00 05 01 03 02 02 E6 | <- " + readAt2 +
               " | -> 01 02 00 00 00 05 02 03 02 02 E6";
    QTest::newRow("input registers") << three << "00 06 00 00 00 06 03 04 00 00 00 01"
                                     << "<- 00 06 00 00 00 06 03 04 00 00 00 01 | "
                                        "-> 00 06 00 00 00 05 03 04 02 02 E6";
    QTest::newRow("exception") << three + " --exception-address 2" << readAt2
                               << "<- " + readAt2 + " | -> 01 02 00 00 00 03 02 83 02";
    QTest::newRow("muted") << three + " --mute-address 2" << readAt2 << "<- " + readAt2;
    QTest::newRow("no sensor at the unit id") << "--address 3" << readAt2 << "<- " + readAt2;
    // Without a CRC to spoil, the fault goes into the transaction id, which is inverted: 00 05
    // becomes FF FA. The rest of the reply stays as it was.
    QTest::newRow("spoiled: a transaction id not the request's")
        << three + " --spoil-address 1" << readAt1
        << "<- " + readAt1 + " | -> FF FA 00 00 00 05 01 03 02 02 E6";
    // The third reply is the second of sensor 1 and so the spoiled one; sensor 2 has sent just one
    // frame.
    QTest::newRow("every second frame of each sensor spoiled")
        << three + " --corrupt-every 2" << readAt1 + " " + readAt2 + " " + readAt1Again
        << "<- " + readAt1 + " | -> 00 05 00 00 00 05 01 03 02 02 E6 | <- " + readAt2 +
               " | -> 01 02 00 00 00 05 02 03 02 02 E6 | <- " + readAt1Again +
               " | -> FF F9 00 00 00 05 01 03 02 02 E6";
    // The twins' data mixes as on the serial line, E6 with 4A to 42. One frame comes out, with the
    // inverted transaction id, FE FD for 01 02.
    QTest::newRow("twins garble each other")
        << three + " --twin-address 2" << readAt2
        << "<- " + readAt2 + " | -> FE FD 00 00 00 05 02 03 02 02 42 from 2";
    QTest::newRow("reply from another address")
        << three + " --reply-address 9" << readAt1
        << "<- " + readAt1 + " | -> 00 05 00 00 00 05 09 03 02 02 E6";
    // Unit id 0 is the broadcast: the write gets no reply, and the read that follows finds 02 EE
    // at sensor 3.
    QTest::newRow("a broadcast write acted on, unanswered")
        << three << "00 01 00 00 00 06 00 06 0A 09 02 EE 00 02 00 00 00 06 03 03 00 09 00 01"
        << "<- 00 01 00 00 00 06 00 06 0A 09 02 EE | <- 00 02 00 00 00 06 03 03 00 09 00 01 | "
           "-> 00 02 00 00 00 05 03 03 02 02 EE";
    QTest::newRow("the address read") << "--address 7"
                                      << "00 03 00 00 00 06 FA 25 02 00 00 01"
                                      << "<- 00 03 00 00 00 06 FA 25 02 00 00 01 | "
                                         "-> 00 03 00 00 00 04 07 25 01 07";
    QTest::newRow("a write of several registers gets its exception")
        << three << "00 08 00 00 00 09 01 10 00 00 00 01 02 00 05"
        << "<- 00 08 00 00 00 09 01 10 00 00 00 01 02 00 05 | -> 00 08 00 00 00 03 01 90 01";
    // Length 2 leaves a single byte for the PDU. The frame is whole, so it is taken off the input
    // and shown as discarded instead of waiting for more.
    QTest::newRow("a PDU too short for a request") << three << "00 09 00 00 00 02 01 03"
                                                   << "?? 00 09 00 00 00 02 01 03";
    // The length still tells where the useless frame ends, so the good one right behind it is
    // found and answered.
    QTest::newRow("a unit id alone")
        << three << "00 09 00 00 00 01 01 " + readAt1
        << "?? 00 09 00 00 00 01 01 | <- " + readAt1 + " | -> 00 05 00 00 00 05 01 03 02 02 E6";

    // Frames in pieces
    QTest::newRow("half a header waits") << three << "00 0A 00 00 00"
                                         << "(5 left)";
    // Length 6 makes a frame of 12 bytes. With 9 there, none is consumed, not even the complete
    // header.
    QTest::newRow("half a PDU waits") << three << "00 0A 00 00 00 06 01 03 00"
                                      << "(9 left)";
    // FE, 254, is the largest length accepted: one unit id and 253 bytes of PDU. The row for 255
    // below holds the other side of the limit.
    QTest::newRow("the longest length waits") << three << "00 0A 00 00 00 FE 01 03"
                                              << "(8 left)";
    QTest::newRow("a read, then the start of the next")
        << three << readAt1 + " 00 06 00 00"
        << "<- " + readAt1 + " | -> 00 05 00 00 00 05 01 03 02 02 E6 | (4 left)";

    // Headers no server takes
    QTest::newRow("protocol id 1") << three << "00 01 00 01 00 06 01 03 00 00 00 01"
                                   << "refused: protocol 1, length 6 | (12 left)";
    // A refused header is not consumed, so all 7 bytes count as left. Length 0 has no room even
    // for the unit id.
    QTest::newRow("length 0") << three << "00 01 00 00 00 00 01"
                              << "refused: protocol 0, length 0 | (7 left)";
    QTest::newRow("length 255") << three << "00 01 00 00 00 FF 01"
                                << "refused: protocol 0, length 255 | (7 left)";
    // Frames ahead of the bad header are handled first. 12 34 is 4660 in decimal, and the 12 bytes
    // from that header on stay unread.
    QTest::newRow("a good frame before a bad one is answered")
        << three << readAt1 + " 00 01 12 34 00 06 01 03 00 00 00 01"
        << "<- " + readAt1 +
               " | -> 00 05 00 00 00 05 01 03 02 02 E6 | refused: protocol 4660, length 6 | "
               "(12 left)";
}

void TestSensorBus::modbusTcp()
{
    QFETCH(QString, options);
    QFETCH(QString, received);
    QFETCH(QString, events);
    SensorBus bus = busFor(options);
    // The table's bytes go in as they are; requestBytes() would add a CRC, which has no place in
    // these frames.
    const Bytes bytes = hexBytes(received);
    const co2sim::MbapExchange exchange = bus.receiveMbap(bytes);
    QStringList seen;
    for (const WireEvent &event : exchange.events) {
        const char *prefix = event.kind == WireEvent::Kind::Request ? "<- "
                             : event.kind == WireEvent::Kind::Reply ? "-> "
                                                                    : "?? ";
        seen << prefix + hexText(event.bytes) +
                    (event.senders > 1 ? QStringLiteral(" from %1").arg(event.senders) : "");
    }
    // A refusal is not one of the events, so it is added after them, and the leftover count comes
    // last. The table's texts depend on this order.
    if (exchange.refused)
        seen << QStringLiteral("refused: protocol %1, length %2")
                    .arg(exchange.refused->protocol)
                    .arg(exchange.refused->length);
    if (exchange.consumed != bytes.size())
        seen << QStringLiteral("(%1 left)").arg(bytes.size() - exchange.consumed);
    QCOMPARE(seen.join(" | "), events);
}

// The class is declared in a .cpp file, so the code that moc generates for it has to be included
// below, after the class.
QTEST_APPLESS_MAIN(TestSensorBus)
#include "sensor_bus_test.moc"
