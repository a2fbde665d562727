// The traffic recorder on the window's own path: bytes sent and received through the serial
// component, judged by the requests waiting, and turned into the record's lines, the counts, the
// newest request's outcome and the readings.
#include "diagnostics/traffic_recorder.h"
#include "panel/pending_requests.h"
#include "support/counts_text.h"
#include "support/fake_comm.h"
#include "support/frames.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// "浓度 420 ppm (23 ms)" -> "浓度 420 ppm (X ms)": how long a reply took is the clock's.
QString withoutTime(QString text)
{
    static const QRegularExpression ms(QStringLiteral("\\d+ ms"));
    return text.replace(ms, QStringLiteral("X ms"));
}

// The serial component, the requests waiting on it and the recorder listening, as the window
// has them.
struct Line
{
    explicit Line(int timeoutMs) : timeout(timeoutMs)
    {
        comm.open = true;
        recorder.listenTo(pending);
        QObject::connect(&recorder, &TrafficRecorder::recorded,
                         [this](const TrafficRecord &r) { meanings << withoutTime(r.meaning); });
    }
    void send(const RequestFrame &frame) { comm.setOutput(bytesOf(frame)); }

    int timeout;
    FakeComm comm;
    PendingRequests pending{comm, timeout};
    TrafficRecorder recorder;
    QStringList meanings;
};

const RequestFrame kReadPpm = request("01 03 00 00 00 01");

} // namespace

class TrafficRecorderTest : public QObject
{
    Q_OBJECT

  private slots:
    void outcomes_data();
    void outcomes();
    void lateReplyIsShownAndCountedLate();
    void readingsAnsweredAndUnasked();
    void takenOnceTheEventIsOverInLineOrder();
    void deviceLost();
    void recordLines();
};

void TrafficRecorderTest::outcomes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("pieces"); // what comes back
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("meanings"); // of the lines after the request's
    QTest::addColumn<QString>("counts");

    const QByteArray query = bytesOf(kReadPpm);
    const QByteArray reply = registerReply(1, 3, {420});
    QByteArray spoiled = reply;
    spoiled[5] = char(spoiled[5] ^ 0xFF);
    const QString one = "1 requests: ";

    QTest::newRow("concentration in two pieces")
        << query << QList<QByteArray>{reply.left(4), reply.mid(4)} << "应答 X ms"
        << QStringList{"浓度 420 ppm (X ms)"}
        << one + "1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    QTest::newRow("spoiled CRC")
        << query << QList<QByteArray>{spoiled} << "CRC错误" << QStringList{"CRC错误"}
        << one + "0 good, 0 late, 0 no reply, 1 spoiled, 0 exceptions, 0 mismatches";
    QTest::newRow("exception 0B")
        << query << QList<QByteArray>{withCrc(hex("01 83 0B"))}
        << "异常应答 0B 网关目标设备响应失败" << QStringList{"异常应答 0B 网关目标设备响应失败"}
        << one + "0 good, 0 late, 0 no reply, 0 spoiled, 1 exceptions, 0 mismatches";
    QTest::newRow("from another address")
        << query << QList<QByteArray>{registerReply(2, 3, {420})} << "非本请求的应答"
        << QStringList{"未请求的帧", "无应答 (只收到非本请求的帧)"}
        << one + "0 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 1 mismatches";
    QTest::newRow("nothing") << query << QList<QByteArray>{} << "无应答" << QStringList{"无应答"}
                             << one + "0 good, 0 late, 1 no reply, 0 spoiled, 0 exceptions, "
                                      "0 mismatches";
    QTest::newRow("part of a reply")
        << query << QList<QByteArray>{reply.left(3)} << "应答不完整"
        << QStringList{"应答不完整 (只收到 3 字节)"}
        << one + "0 good, 0 late, 0 no reply, 1 spoiled, 0 exceptions, 0 mismatches";
    QTest::newRow("calibration write")
        << bytesOf(request("01 06 0A 09 01 F4"))
        << QList<QByteArray>{bytesOf(request("01 06 0A 09 01 F4"))} << "应答 X ms"
        << QStringList{"已写入校正值 500 (X ms)"}
        << one + "1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    QTest::newRow("address change, answered from the new address")
        << bytesOf(request("01 06 0B 00 00 02")) << QList<QByteArray>{withCrc(hex("02 25 01 02"))}
        << "应答 X ms" << QStringList{"地址 2 (X ms)"}
        << one + "1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
}

void TrafficRecorderTest::outcomes()
{
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, outcome);
    QFETCH(QStringList, meanings);
    QFETCH(QString, counts);

    Line line(100);
    line.comm.setOutput(request);
    for (const QByteArray &piece : pieces)
        line.comm.deliver(piece);
    // Settled, by the reply or by the time-out.
    QTRY_COMPARE(withoutTime(line.recorder.lastOutcome()), outcome);
    QTest::qWait(150); // and nothing changes at the time-out of an answered request
    QCOMPARE(line.meanings.mid(1), meanings);
    QCOMPARE(countsText(line.recorder.counts()), counts);
}

// A reply after the time-out, before any newer request: shown as a late reply and moved from
// "no reply" to "late"; its concentration is a reading.
void TrafficRecorderTest::lateReplyIsShownAndCountedLate()
{
    Line line(50);
    QSignalSpy readings(&line.recorder, &TrafficRecorder::reading);
    line.send(kReadPpm);
    QTRY_COMPARE(line.recorder.lastOutcome(), QString("无应答"));
    QCOMPARE(line.recorder.counts().noReply, 1);

    line.comm.deliver(registerReply(1, 3, {420}));
    QTRY_COMPARE(withoutTime(line.recorder.lastOutcome()), QString("迟到应答 X ms"));
    QCOMPARE(line.recorder.counts().noReply, 0);
    QCOMPARE(line.recorder.counts().late, 1);
    QCOMPARE(readings.size(), 1);
    QCOMPARE(line.meanings.last(), QString("迟到应答 浓度 420 ppm (X ms)"));
    QCOMPARE(line.pending.takeAnswer(), std::optional(registerReply(1, 3, {420})));
}

// Readings: the answer to a read from register 0, and frames sent unasked in active upload;
// never the calibration value, nor a frame that only looks like an upload while none is asked.
void TrafficRecorderTest::readingsAnsweredAndUnasked()
{
    Line line(1000);
    QSignalSpy readings(&line.recorder, &TrafficRecorder::reading);
    line.send(request("03 03 00 00 00 03"));
    line.comm.deliver(registerReply(3, 3, {742, 235, 450}));
    line.send(request("03 03 00 09 00 01"));
    line.comm.deliver(registerReply(3, 3, {500}));
    line.comm.deliver(registerReply(3, 3, {420, 235, 450})); // nothing asked it
    line.pending.setUploading(true);
    line.comm.deliver(hex("00 FF") + registerReply(3, 3, {612, 235, 450}));

    QTRY_COMPARE(readings.size(), 2);
    QCOMPARE(readings.at(0).at(1).toInt(), 3);
    QCOMPARE(readings.at(0).at(2).toInt(), 742);
    QCOMPARE(readings.at(1).at(2).toInt(), 612);
    QVERIFY(line.meanings.contains("未请求的帧"));
    QCOMPARE(line.meanings.last(), QString("主动上传 浓度 612 ppm"));
}

// The record is written once the event that brought the bytes is over, in the order of the line.
void TrafficRecorderTest::takenOnceTheEventIsOverInLineOrder()
{
    Line line(1000);
    line.send(kReadPpm);
    line.comm.deliver(registerReply(1, 3, {420}));
    line.send(kReadPpm);
    QCOMPARE(line.recorder.counts().requests, 0); // not yet: the handlers go first
    QVERIFY(line.pending.newestWaiting());        // but the requests waiting know at once
    QTRY_COMPARE(line.recorder.counts().requests, 2);
    QCOMPARE(line.recorder.counts().good, 1);
    QCOMPARE(line.meanings.size(), 3);
    QCOMPARE(line.meanings[1], QString("浓度 420 ppm (X ms)"));
}

void TrafficRecorderTest::deviceLost()
{
    Line line(1000);
    line.send(kReadPpm);
    line.comm.raise(CommControl::EvDeviceLost);
    QVERIFY(!line.pending.newestWaiting());
    QTRY_COMPARE(line.recorder.lastOutcome(), QString("设备已断开"));
    QCOMPARE(line.meanings.last(), QString("设备已断开"));
}

void TrafficRecorderTest::recordLines()
{
    const QDateTime at(QDate(2026, 1, 5), QTime(9, 30, 0, 7));
    QCOMPARE(recordLine({at, TrafficRecord::Direction::Out, hex("01 03 00 00 00 01 84 0A"),
                         "查询浓度 地址 1"}),
             QString("09:30:00.007 发 01 03 00 00 00 01 84 0A  查询浓度 地址 1"));
    QCOMPARE(recordLine({at, TrafficRecord::Direction::Event, {}, "无应答"}),
             QString("09:30:00.007 --  无应答"));
}

QTEST_GUILESS_MAIN(TrafficRecorderTest)
#include "traffic_recorder_test.moc"
