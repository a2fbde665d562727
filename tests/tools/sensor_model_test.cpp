// The simulated sensor's protocol, as pure functions over bytes.
#include "hex_bytes.h"
#include "sensor_model.h"

#include <QtTest>

using co2sim::Bytes;
using co2sim::SensorModel;
using co2sim::WireEvent;

// Feeds one simulated sensor with raw bytes and compares its replies, its uploads and the number
// of bytes consumed with known frames. SensorModel::receive() takes whatever has arrived, returns
// a trace of events with the replies among them, and reports how much was used; the caller keeps
// the rest and hands it in again. Address, correction and the count of sent frames live in the
// sensor, so the order of requests within a test matters. Most frames here are written out with
// their CRCs, so the CRC code is checked against fixed values too.
class TestSensorModel : public QObject
{
    Q_OBJECT

  private slots:
    void crcKnownValues_data();
    void crcKnownValues();
    void answers_data();
    void answers();
    void splitRequest_data();
    void splitRequest();
    void traceOfGarbageAndRequests();
    void corruptEvery_data();
    void corruptEvery();
    void muteActsButSendsNothing();
    void uploadFrame();
    void exceptionAndReplyAddress_data();
    void exceptionAndReplyAddress();
};

void TestSensorModel::crcKnownValues_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<int>("crc");
    // The ASCII digits 1 to 9, the usual check string for CRCs.
    QTest::newRow("check string") << "31 32 33 34 35 36 37 38 39" << 0x4B37;
    // On the wire the low byte goes first: 0x0A84 is the 84 0A at the end of the read requests
    // below.
    QTest::newRow("read one") << "01 03 00 00 00 01" << 0x0A84;
    QTest::newRow("station 2") << "02 03 00 00 00 01" << 0x3984;
    // A CRC that started from 0 would stay 0 over zero bytes; this value shows that it starts from
    // something else.
    QTest::newRow("zeros") << "00 00 00 00 00 00" << 0x1B00;
    QTest::newRow("ones") << "FF FF FF FF FF FF" << 0x9401;
}

void TestSensorModel::crcKnownValues()
{
    QFETCH(QString, bytes);
    QFETCH(int, crc);
    QCOMPARE(co2sim::crc16(hexBytes(bytes)), crc);
}

// One call of receive() on a fresh sensor (address 1, 600 ppm, 23.5 degrees, 45.0 %, correction
// 500): the replies in order, and the bytes used up.
void TestSensorModel::answers_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("replies");
    QTest::addColumn<int>("consumed");

    // Reads
    QTest::newRow("ppm, function 3") << "01 03 00 00 00 01 84 0A"
                                     << "01 03 02 02 58 B8 DE" << 8;
    // Readings are 16-bit with the high byte first, and tenths where there is a decimal: 02 58 is
    // 600 ppm, 00 EB is 235 for 23.5 degrees, 01 C2 is 450 for 45.0 %.
    QTest::newRow("three readings") << "01 03 00 00 00 03 05 CB"
                                    << "01 03 06 02 58 00 EB 01 C2 F1 6F" << 8;
    // Ten registers make 20 data bytes, hence the 14. Registers 3 to 8 read as zero and register 9
    // is the correction, 01 F4 for 500.
    QTest::newRow("whole map, function 4")
        << "01 04 00 00 00 0A 70 0D"
        << "01 04 14 02 58 00 EB 01 C2 00 00 00 00 00 00 00 00 00 00 00 00 01 F4 62 1C" << 8;
    QTest::newRow("correction at 9") << "01 03 00 09 00 01 54 08"
                                     << "01 03 02 01 F4 B8 53" << 8;

    // Exceptions
    QTest::newRow("start past the map") << "01 03 00 0A 00 01 A4 08"
                                        << "01 83 02 C0 F1" << 8;
    // Register 9 exists but 10 does not. The whole read is refused; there is no partial reply.
    QTest::newRow("runs past the map") << "01 03 00 09 00 02 14 09"
                                       << "01 83 02 C0 F1" << 8;
    QTest::newRow("no registers") << "01 03 00 00 00 00 45 CA"
                                  << "01 83 03 01 31" << 8;
    // 126 registers run past the map as well, but the reply has code 3 and not 2, so the count is
    // checked before the range.
    QTest::newRow("126 registers") << "01 03 00 00 00 7E C5 EA"
                                   << "01 83 03 01 31" << 8;
    QTest::newRow("function 0x10") << "01 10 00 00 00 01 01 C9"
                                   << "01 90 01 8D C0" << 8;
    // Here the seventh byte counts the data bytes: 7 bytes up to it, 2 of data and 2 of CRC make
    // 11. The whole frame has to be used up, or its data would be searched for requests.
    QTest::newRow("function 16, with its data") << "01 10 00 00 00 01 02 00 0A 26 57"
                                                << "01 90 01 8D C0" << 11;
    QTest::newRow("function 15, with its data") << "01 0F 00 00 00 08 01 FF BE D5"
                                                << "01 8F 01 85 F0" << 10;
    // The same frame without its CRC: nothing is consumed or answered, since the missing bytes may
    // still come.
    QTest::newRow("function 16, data still on its way") << "01 10 00 00 00 01 02 00 0A 26"
                                                        << "" << 0;
    QTest::newRow("function 0x41") << "01 41 00 00 00 01 FC 05"
                                   << "01 C1 01 B0 50" << 8;
    // The correction can be read at register 9 but is written at 0A 09; a write to 9 itself is
    // refused with code 2.
    QTest::newRow("write register 9") << "01 06 00 09 00 0A D9 CF"
                                      << "01 86 02 C3 A1" << 8;
    QTest::newRow("new address 0") << "01 06 0B 00 00 00 8B EE"
                                   << "01 86 03 02 61" << 8;
    // F8 is 248, one above the highest address; the row for 247 below is accepted.
    QTest::newRow("new address 248") << "01 06 0B 00 00 F8 8A 6C"
                                     << "01 86 03 02 61" << 8;

    // Address
    QTest::newRow("address read") << "FA 25 02 00 00 01 99 FE"
                                  << "01 25 01 01 D0 43" << 8;
    QTest::newRow("address read at own address") << "01 25 02 00 00 01 8C 75"
                                                 << "01 25 01 01 D0 43" << 8;
    // The change is confirmed from the new address and holds at once, within the same bytes: the
    // read at 1 gets no answer and the read at 2 does.
    QTest::newRow("change 1 to 2, then old and new address")
        << "01 06 0B 00 00 02 0A 2F 01 03 00 00 00 01 84 0A 02 03 00 00 00 01 84 39"
        << "02 25 01 02 90 06 | 02 03 02 02 58 FC DE" << 24;
    QTest::newRow("change 1 to 247, then address read")
        << "01 06 0B 00 00 F7 CA 68 FA 25 02 00 00 01 99 FE"
        << "F7 25 01 F7 63 8D | F7 25 01 F7 63 8D" << 16;

    // Correction value
    QTest::newRow("write 750, read it back")
        << "01 06 0A 09 02 EE DB 3C 01 03 00 09 00 01 54 08"
        << "01 06 0A 09 02 EE DB 3C | 01 03 02 02 EE 39 68" << 16;

    // Broadcast writes act without a reply
    QTest::newRow("broadcast correction 100, read it")
        << "00 06 0A 09 00 64 5A 2A 01 03 00 09 00 01 54 08"
        << "01 03 02 00 64 B9 AF" << 16;
    QTest::newRow("broadcast address 5, address read")
        << "00 06 0B 00 00 05 4A 3C FA 25 02 00 00 01 99 FE"
        << "05 25 01 05 D0 B0" << 16;
    // There is nothing to act on and nobody may answer, but the request is still consumed.
    QTest::newRow("broadcast read") << "00 03 00 00 00 01 85 DB"
                                    << "" << 8;

    // Not for this sensor
    QTest::newRow("other address") << "02 03 00 00 00 01 84 39"
                                   << "" << 8;
    // Address 250 is answered for the address read alone; an ordinary read sent there is for
    // nobody.
    QTest::newRow("address 250, function 3") << "FA 03 00 00 00 01 91 81"
                                             << "" << 8;

    // Framing
    QTest::newRow("wrong CRC: no request, waits for more") << "01 03 00 00 00 01 84 0B"
                                                           << "" << 1;
    // The bad frame is dropped a byte at a time until the good one lines up, so all 16 bytes are
    // used.
    QTest::newRow("wrong CRC, then a request") << "01 03 00 00 00 01 84 0B 01 03 00 00 00 01 84 0A"
                                               << "01 03 02 02 58 B8 DE" << 16;
    QTest::newRow("garbage before a request") << "FF 00 13 01 03 00 00 00 01 84 0A"
                                              << "01 03 02 02 58 B8 DE" << 11;
    // Other sensors' replies are on the line as well. These 7 bytes must be skipped without hiding
    // the request behind them: 7 and 8 make 15.
    QTest::newRow("a reply's bytes are no request")
        << "01 03 02 02 58 B8 DE 01 03 00 00 00 01 84 0A"
        << "01 03 02 02 58 B8 DE" << 15;
    QTest::newRow("two requests at once") << "01 03 00 00 00 01 84 0A 01 03 00 09 00 01 54 08"
                                          << "01 03 02 02 58 B8 DE | 01 03 02 01 F4 B8 53" << 16;
    // The three bytes of the next request are left to the caller, who has to pass them in again.
    QTest::newRow("request and a part of the next") << "01 03 00 00 00 01 84 0A 01 03 00"
                                                    << "01 03 02 02 58 B8 DE" << 8;
    QTest::newRow("seven bytes") << "01 03 00 00 00 01 84"
                                 << "" << 0;
    QTest::newRow("nothing") << ""
                             << "" << 0;
}

void TestSensorModel::answers()
{
    QFETCH(QString, received);
    QFETCH(QString, replies);
    QFETCH(int, consumed);

    SensorModel sensor;
    const auto exchange = sensor.receive(hexBytes(received));
    QCOMPARE(hexFrames(exchange.replies()), replies);
    // The count is as important as the replies: too low and a request would be answered twice, too
    // high and the start of the next one would be lost.
    QCOMPARE(int(exchange.consumed), consumed);
}

// A request that arrives in two pieces is answered once the second piece is there.
void TestSensorModel::splitRequest_data()
{
    QTest::addColumn<int>("split");
    // 1 to 7 covers each cut that leaves both pieces of the 8-byte request non-empty.
    for (int split = 1; split < 8; ++split)
        QTest::addRow("after byte %d", split) << split;
}

void TestSensorModel::splitRequest()
{
    QFETCH(int, split);
    const Bytes request = hexBytes("01 03 00 00 00 01 84 0A");
    SensorModel sensor;

    Bytes pending(request.begin(), request.begin() + split);
    auto exchange = sensor.receive(pending);
    QCOMPARE(int(exchange.consumed), 0);
    // No event at all, not even a discarded one: an unfinished request must not be traced as
    // garbage.
    QVERIFY(exchange.events.empty());

    // The second call gets the whole request, not just the new piece, because nothing was consumed
    // the first time.
    pending.insert(pending.end(), request.begin() + split, request.end());
    exchange = sensor.receive(pending);
    QCOMPARE(int(exchange.consumed), 8);
    QCOMPARE(hexFrames(exchange.replies()), QString("01 03 02 02 58 B8 DE"));
}

// What the operator sees: dropped bytes as one piece, then the request, then its reply.
void TestSensorModel::traceOfGarbageAndRequests()
{
    SensorModel sensor;
    const auto exchange = sensor.receive(hexBytes("FF 00 13 02 03 00 00 00 01 84 39 "
                                                  "01 03 00 00 00 01 84 0A"));
    // A failed QCOMPARE leaves the test function, so the indexing below runs with four events
    // there.
    QCOMPARE(exchange.events.size(), std::size_t(4));
    QCOMPARE(exchange.events[0].kind, WireEvent::Kind::Discarded);
    QCOMPARE(hexText(exchange.events[0].bytes), QString("FF 00 13"));
    // The request for address 2 is traced although this sensor does not answer it, so the next
    // event is a request again and not a reply.
    QCOMPARE(exchange.events[1].kind, WireEvent::Kind::Request);
    QCOMPARE(hexText(exchange.events[1].bytes), QString("02 03 00 00 00 01 84 39"));
    QCOMPARE(exchange.events[2].kind, WireEvent::Kind::Request);
    QCOMPARE(exchange.events[3].kind, WireEvent::Kind::Reply);
    QCOMPARE(hexText(exchange.events[3].bytes), QString("01 03 02 02 58 B8 DE"));
}

// Every nth frame sent, replies and uploads alike, has its CRC spoiled and nothing else.
void TestSensorModel::corruptEvery_data()
{
    QTest::addColumn<unsigned>("n");
    // The loop sends a reply and then an upload, three times, so odd letters are replies and even
    // ones uploads. With n at 3 the third frame, a reply, and the sixth, an upload, are hit: both
    // kinds share one count.
    QTest::addColumn<QString>("spoiled"); // one letter per frame sent: x spoiled, o good
    QTest::newRow("never") << 0u << "oooooo";
    QTest::newRow("every frame") << 1u << "xxxxxx";
    QTest::newRow("every second") << 2u << "oxoxox";
    QTest::newRow("every third") << 3u << "ooxoox";
}

void TestSensorModel::corruptEvery()
{
    QFETCH(unsigned, n);
    QFETCH(QString, spoiled);

    SensorModel sensor;
    sensor.setCorruptEvery(n);
    const Bytes request = hexBytes("01 03 00 00 00 01 84 0A");
    const Bytes good = hexBytes("01 03 02 02 58 B8 DE");
    QString seen;
    for (int i = 0; i < 3; ++i) {
        const auto replies = sensor.receive(request).replies();
        QCOMPARE(replies.size(), std::size_t(1));
        const Bytes &reply = replies.front();
        QCOMPARE(reply.size(), good.size());
        // The bytes before the CRC must be right even in a spoiled frame, so that a difference
        // below can only come from the CRC.
        QVERIFY(std::equal(good.begin(), good.end() - 2, reply.begin()));
        seen += reply == good ? 'o' : 'x';

        const Bytes upload = *sensor.uploadFrame();
        // An upload has 9 bytes and then its CRC, low byte at 9 and high byte at 10.
        seen += co2sim::crc16(std::span(upload).first(upload.size() - 2)) ==
                        (upload[9] | upload[10] << 8)
                    ? 'o'
                    : 'x';
    }
    QCOMPARE(seen, spoiled);
}

void TestSensorModel::muteActsButSendsNothing()
{
    SensorModel sensor;
    sensor.setMute(true);
    QVERIFY(sensor.receive(hexBytes("01 06 0A 09 02 EE DB 3C")).replies().empty());
    QVERIFY(!sensor.uploadFrame());
    // The write took effect although its confirmation was held back; 02 EE is 750.
    QCOMPARE(sensor.correction(), 750);

    sensor.setMute(false);
    QCOMPARE(hexFrames(sensor.receive(hexBytes("01 03 00 09 00 01 54 08")).replies()),
             QString("01 03 02 02 EE 39 68"));
}

void TestSensorModel::uploadFrame()
{
    SensorModel sensor;
    // An unasked upload has the same bytes as the reply to a read of the first three registers.
    QCOMPARE(hexText(*sensor.uploadFrame()), QString("01 03 06 02 58 00 EB 01 C2 F1 6F"));

    sensor.setConcentration(742);
    // The confirmation is ignored here; what counts is that the next upload starts with the new
    // address.
    sensor.receive(hexBytes("01 06 0B 00 00 02 0A 2F"));
    const Bytes frame = *sensor.uploadFrame();
    QCOMPARE(frame.size(), std::size_t(11));
    QCOMPARE(hexText(Bytes(frame.begin(), frame.begin() + 5)), QString("02 03 06 02 E6"));
    QCOMPARE(co2sim::crc16(std::span(frame).first(9)), frame[9] | frame[10] << 8);
}

// The faults a test can ask for: a chosen exception for every request, replies from an
// address that was not asked.
void TestSensorModel::exceptionAndReplyAddress_data()
{
    // 0 switches a fault off in both columns, so the first rows test one fault at a time and
    // "exception from address 9" tests both together.
    QTest::addColumn<int>("exceptionCode");
    QTest::addColumn<int>("replyAddress");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply"); // without its CRC

    QTest::newRow("exception 4 for a read") << 4 << 0 << "01 03 00 00 00 01 84 0A"
                                            << "01 83 04";
    QTest::newRow("exception 6 for a write") << 6 << 0 << "01 06 0A 09 02 EE DB 3C"
                                             << "01 86 06";
    QTest::newRow("reading from address 9") << 0 << 9 << "01 03 00 00 00 01 84 0A"
                                            << "09 03 02 02 58";
    QTest::newRow("exception from address 9") << 2 << 9 << "01 03 00 00 00 01 84 0A"
                                              << "09 83 02";
    // The faults change how a request is answered, not which one: a request for address 2 still
    // gets no reply.
    QTest::newRow("another address still not answered") << 2 << 9 << "02 03 00 00 00 01 84 39"
                                                        << "";
}

void TestSensorModel::exceptionAndReplyAddress()
{
    QFETCH(int, exceptionCode);
    QFETCH(int, replyAddress);
    QFETCH(QString, request);
    QFETCH(QString, reply);

    SensorModel sensor;
    sensor.setExceptionCode(std::uint8_t(exceptionCode));
    sensor.setReplyAddress(std::uint8_t(replyAddress));
    const auto exchange = sensor.receive(hexBytes(request));
    // An empty column means no frame at all. It is compared as it is, since withCrc() would make a
    // frame out of nothing.
    QCOMPARE(hexFrames(exchange.replies()),
             reply.isEmpty() ? QString() : hexText(co2sim::withCrc(hexBytes(reply))));
}

// This macro defines main(), so this file and the bus test have to be built as separate programs.
QTEST_APPLESS_MAIN(TestSensorModel)
#include "sensor_model_test.moc"
