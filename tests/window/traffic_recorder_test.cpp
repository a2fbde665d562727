// The traffic recorder on its own, with the times given: how it cuts what comes back into
// replies, pairs each with the request waiting and names the outcome.
#include "protocol/frame.h"
#include "support/fake_comm.h"
#include "window/traffic_recorder.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QDateTime kStart(QDate(2026, 1, 5), QTime(9, 30, 0));

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The bytes followed by their CRC, low-order byte first.
QByteArray framed(const char *text)
{
    QByteArray bytes = hex(text);
    const auto crc =
        crc16(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

QStringList meaningsOf(const QSignalSpy &spy)
{
    QStringList meanings;
    for (const QList<QVariant> &args : spy)
        meanings << args.at(0).value<TrafficRecord>().meaning;
    return meanings;
}

} // namespace

Q_DECLARE_METATYPE(TrafficRecord)

class TrafficRecorderTest : public QObject
{
    Q_OBJECT

  private slots:
    void pairing_data();
    void pairing();
    void nextRequestBeforeTheReply();
    void readingsAskedAndUnasked();
    void linkBytesJudgedAfterTheHandlersInLineOrder();
    void recordLines();
};

void TrafficRecorderTest::pairing_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("pieces"); // what comes back, 20 ms after the request
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("meaning");   // of the record that ends the wait
    QTest::addColumn<QList<int>>("counts"); // good, no reply, CRC, exceptions, mismatches

    const QByteArray query = framed("01 03 00 00 00 01");
    const QByteArray reply = framed("01 03 02 01 A4");
    QByteArray spoiled = reply;
    spoiled[5] = char(spoiled[5] ^ 0xFF);

    QTest::newRow("concentration in two pieces")
        << query << QList<QByteArray>{reply.left(4), reply.mid(4)} << "应答 20 ms"
        << "浓度 420 ppm (20 ms)" << QList<int>{1, 0, 0, 0, 0};
    QTest::newRow("spoiled CRC") << query << QList<QByteArray>{spoiled} << "CRC错误"
                                 << "CRC错误" << QList<int>{0, 0, 1, 0, 0};
    QTest::newRow("exception 02") << framed("01 03 00 20 00 01")
                                  << QList<QByteArray>{framed("01 83 02")}
                                  << "异常应答 02 非法数据地址"
                                  << "异常应答 02 非法数据地址" << QList<int>{0, 0, 0, 1, 0};
    QTest::newRow("exception 0B") << query << QList<QByteArray>{framed("01 83 0B")}
                                  << "异常应答 0B 网关目标设备响应失败"
                                  << "异常应答 0B 网关目标设备响应失败"
                                  << QList<int>{0, 0, 0, 1, 0};
    QTest::newRow("from another address")
        << query << QList<QByteArray>{framed("02 03 02 01 A4")} << "非本请求的应答"
        << "非本请求的应答" << QList<int>{0, 0, 0, 0, 1};
    QTest::newRow("another byte count")
        << query << QList<QByteArray>{framed("01 03 04 01 A4 00 00")} << "非本请求的应答"
        << "非本请求的应答" << QList<int>{0, 0, 0, 0, 1};
    QTest::newRow("nothing") << query << QList<QByteArray>{} << "无应答"
                             << "无应答" << QList<int>{0, 1, 0, 0, 0};
    QTest::newRow("part of a reply") << query << QList<QByteArray>{reply.left(3)} << "无应答"
                                     << "无应答 (只收到 3 字节)" << QList<int>{0, 1, 0, 0, 0};
    QTest::newRow("calibration value")
        << framed("01 03 00 09 00 01") << QList<QByteArray>{framed("01 03 02 01 F4")}
        << "应答 20 ms"
        << "校正值 500 (20 ms)" << QList<int>{1, 0, 0, 0, 0};
    QTest::newRow("calibration write")
        << framed("01 06 0A 09 01 F4") << QList<QByteArray>{framed("01 06 0A 09 01 F4")}
        << "应答 20 ms"
        << "已写入校正值 500 (20 ms)" << QList<int>{1, 0, 0, 0, 0};
    QTest::newRow("address read") << framed("FA 25 02 00 00 01")
                                  << QList<QByteArray>{framed("07 25 01 07")} << "应答 20 ms"
                                  << "地址 7 (20 ms)" << QList<int>{1, 0, 0, 0, 0};
    QTest::newRow("address change, answered from the new address")
        << framed("01 06 0B 00 00 02") << QList<QByteArray>{framed("02 25 01 02")} << "应答 20 ms"
        << "地址 2 (20 ms)" << QList<int>{1, 0, 0, 0, 0};
}

void TrafficRecorderTest::pairing()
{
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, outcome);
    QFETCH(QString, meaning);
    QFETCH(QList<int>, counts);

    const int timeoutMs = 1000;
    TrafficRecorder recorder(timeoutMs);
    QSignalSpy records(&recorder, &TrafficRecorder::recorded);
    recorder.sent(request, kStart);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).at(0).value<TrafficRecord>().kind, TrafficRecord::Kind::Request);
    QVERIFY(recorder.waiting());

    for (const QByteArray &piece : pieces)
        recorder.received(piece, kStart.addMSecs(20));
    recorder.expire(kStart.addMSecs(timeoutMs)); // changes nothing once answered

    QVERIFY(!recorder.waiting());
    QCOMPARE(recorder.lastOutcome(), outcome);
    QCOMPARE(meaningsOf(records).mid(1), QStringList{meaning});
    const TrafficCounts &c = recorder.counts();
    QCOMPARE(c.requests, 1);
    QCOMPARE((QList<int>{c.good, c.noReply, c.crcErrors, c.exceptions, c.mismatches}), counts);
}

// A request sent before the one waiting is answered leaves that one unanswered; a reply that
// comes after its time-out answers nothing.
void TrafficRecorderTest::nextRequestBeforeTheReply()
{
    const int timeoutMs = 1000;
    TrafficRecorder recorder(timeoutMs);
    QSignalSpy records(&recorder, &TrafficRecorder::recorded);
    const QByteArray query = framed("01 03 00 00 00 01");
    recorder.sent(query, kStart);
    recorder.sent(query, kStart.addMSecs(50));
    QCOMPARE(recorder.counts().noReply, 1);
    QCOMPARE(recorder.counts().requests, 2);
    recorder.received(framed("01 03 02 01 A4"), kStart.addMSecs(70));
    QCOMPARE(recorder.lastOutcome(), QString("应答 20 ms"));

    recorder.sent(query, kStart.addMSecs(100));
    recorder.expire(kStart.addMSecs(1100));
    recorder.received(framed("01 03 02 01 A4"), kStart.addMSecs(1500));
    QCOMPARE(recorder.lastOutcome(), QString("无应答"));
    QCOMPARE(recorder.counts().good, 1);
    QCOMPARE(recorder.counts().noReply, 2);
    QCOMPARE(meaningsOf(records).last(), QString("主动上传 浓度 420 ppm"));
}

// Readings: the answer to a read from register 0, and a frame sent unasked, also after noise.
// What the link reports is judged once the event that brought it is over, in line order: a
// reply and the next request in the same turn leave no request unanswered.
void TrafficRecorderTest::linkBytesJudgedAfterTheHandlersInLineOrder()
{
    const int timeoutMs = 1000;
    FakeComm comm;
    comm.open = true;
    TrafficRecorder recorder(timeoutMs);
    recorder.listenTo(comm);
    QStringList meanings;
    connect(&recorder, &TrafficRecorder::recorded, this,
            [&](const TrafficRecord &r) { meanings << r.meaning; });
    const QByteArray query = framed("01 03 00 00 00 01");

    comm.setOutput(query);
    comm.deliver(framed("01 03 02 01 A4"));
    comm.setOutput(query);                   // the next request, before the loop turns
    QCOMPARE(recorder.counts().requests, 0); // not yet: the handlers go first
    QTRY_COMPARE(recorder.counts().requests, 2);
    QCOMPARE(recorder.counts().good, 1);
    QCOMPARE(recorder.counts().noReply, 0);
    QCOMPARE(meanings.size(), 3);
    QVERIFY(meanings[1].startsWith("浓度 420 ppm"));

    comm.deliver(framed("01 03 02 01 A5"));
    QTRY_COMPARE(recorder.counts().good, 2); // judged by the loop when nothing else comes
    QVERIFY(meanings.last().startsWith("浓度 421 ppm"));
}

void TrafficRecorderTest::readingsAskedAndUnasked()
{
    const int timeoutMs = 1000;
    TrafficRecorder recorder(timeoutMs);
    QSignalSpy readings(&recorder, &TrafficRecorder::reading);
    recorder.sent(framed("03 03 00 00 00 03"), kStart);
    recorder.received(framed("03 03 06 02 E6 00 EB 01 C2"), kStart.addMSecs(30));
    recorder.sent(framed("03 03 00 09 00 01"), kStart.addMSecs(100));
    recorder.received(framed("03 03 02 01 F4"), kStart.addMSecs(130)); // no reading
    recorder.received(hex("00 FF") + framed("03 03 06 01 A4 00 EB 01 C2"), kStart.addMSecs(900));

    QCOMPARE(readings.size(), 2);
    QCOMPARE(readings.at(0).at(0).toDateTime(), kStart.addMSecs(30));
    QCOMPARE(readings.at(0).at(1).toInt(), 3);
    QCOMPARE(readings.at(0).at(2).toInt(), 742);
    QCOMPARE(readings.at(1).at(2).toInt(), 420);
}

void TrafficRecorderTest::recordLines()
{
    const QDateTime at = kStart.addMSecs(7);
    QCOMPARE(recordLine({at, TrafficRecord::Kind::Request, hex("01 03 00 00 00 01 84 0A"),
                         "查询浓度 地址 1"}),
             QString("09:30:00.007 发 01 03 00 00 00 01 84 0A  查询浓度 地址 1"));
    QCOMPARE(recordLine({at, TrafficRecord::Kind::NoReply, {}, "无应答"}),
             QString("09:30:00.007 --  无应答"));
}

// The readings file's time: local time with milliseconds and its offset, whatever the zone.
QTEST_GUILESS_MAIN(TrafficRecorderTest)
#include "traffic_recorder_test.moc"
