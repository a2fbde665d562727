// Requests, replies and verdicts in words, and which verdicts carry a concentration reading.

#include "language/translations.h"
#include "protocol/frame_meaning.h"
#include "support/frames.h"

#include <QTest>

namespace {

// Builds a verdict by hand, so the wording is tested apart from the code that judges frames. The
// default of 23 ms is the time that appears in the expected texts.
Judgement judged(Verdict verdict, const RequestFrame &request, const QByteArray &bytes,
                 qint64 elapsedMs = 23)
{
    Judgement j;
    j.verdict = verdict;
    j.request = request;
    j.bytes = bytes;
    j.elapsedMs = elapsedMs;
    // Only an answer to an earlier request is not the newest; late and atTimeout keep their
    // defaults until the two helpers below set them.
    j.newest = verdict != Verdict::OlderAnswer;
    return j;
}

// Takes a copy and returns it, so that it can be wrapped around judged() within a table row.
Judgement late(Judgement j)
{
    j.late = true;
    return j;
}

// The flag changes the words: a Spoiled verdict reads as a CRC error without it and as an
// incomplete reply with it.
Judgement atTimeout(Judgement j)
{
    j.atTimeout = true;
    return j;
}

// Differs from the next request only in the register, 0 against 9, and that alone decides whether
// the value in the reply is a concentration.
const RequestFrame kReadPpm = request("01 03 00 00 00 01");
const RequestFrame kReadCalibration = request("01 03 00 09 00 01");

} // namespace

// Lets whole judgements travel through the test tables as a column.
Q_DECLARE_METATYPE(Judgement)

class FrameMeaningTest : public QObject
{
    Q_OBJECT

  private slots:
    void requestMeaning_data();
    void requestMeaning();
    void judgements_data();
    void judgements();
    void exceptionNames();
    void inEnglish_data();
    void inEnglish();
};

void FrameMeaningTest::requestMeaning_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("meaning");

    QTest::newRow("concentration") << hex("01 03 00 00 00 01") << "查询浓度 地址 1";
    // Function 4 is worded as a read just like function 3.
    QTest::newRow("calibration read") << hex("02 04 00 09 00 01") << "读校正值 地址 2";
    QTest::newRow("registers") << hex("01 03 00 01 00 02") << "读寄存器 1 起 2 个 地址 1";
    // The value is the last two bytes, high byte first: 01 F4 is 500.
    QTest::newRow("calibration write") << hex("01 06 0A 09 01 F4") << "写校正值 500 地址 1";
    // Address 0 is the broadcast, so the text names no single device.
    QTest::newRow("broadcast write") << hex("00 06 0A 09 01 F4") << "写校正值 500 广播";
    QTest::newRow("address change") << hex("01 06 0B 00 00 02") << "地址 1 改为 2";
    QTest::newRow("address read") << hex("FA 25 02 00 00 01") << "读地址";
    // A function without words of its own falls back to its number and the address.
    QTest::newRow("other function") << hex("01 08 00 00 00 00") << "功能码 8 地址 1";
}

void FrameMeaningTest::requestMeaning()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, meaning);
    // The leading colons are needed: inside this slot the plain names mean the slot itself and the
    // fetched byte array. The bytes go through hex text because request() builds its frame from
    // that.
    QCOMPARE(::requestMeaning(::request(request.toHex().constData())), meaning);
}

void FrameMeaningTest::judgements_data()
{
    QTest::addColumn<Judgement>("judgement");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("outcome"); // "-": none
    QTest::addColumn<int>("ppm");         // -1: no reading

    const QByteArray ppm = registerReply(1, 3, {420});
    // Has the same shape as the reply above. A Modbus read reply does not name its register, so
    // only the request tells a correction value from a concentration.
    const QByteArray calibration = registerReply(1, 3, {500});
    QTest::newRow("request") << judged(Verdict::Sent, kReadPpm, bytesOf(kReadPpm))
                             << "查询浓度 地址 1"
                             << "-" << -1;
    QTest::newRow("answer") << judged(Verdict::Answer, kReadPpm, ppm) << "浓度 420 ppm (23 ms)"
                            << "应答 23 ms" << 420;
    // Being late changes the words, but the reading still counts.
    QTest::newRow("late answer") << late(judged(Verdict::Answer, kReadPpm, ppm, 1300))
                                 << "迟到应答 浓度 420 ppm (1300 ms)"
                                 << "迟到应答 1300 ms" << 420;
    // The value is spelled out in the meaning, yet there is neither an outcome nor a reading: an
    // old answer must not pass for the current one.
    QTest::newRow("superseded answer: no value")
        << late(judged(Verdict::OlderAnswer, kReadPpm, ppm, 1200))
        << "较早请求的应答 浓度 420 ppm (1200 ms)，不显示"
        << "-" << -1;
    QTest::newRow("calibration value: not a concentration")
        << judged(Verdict::Answer, kReadCalibration, calibration) << "校正值 500 (23 ms)"
        << "应答 23 ms" << -1;
    QTest::newRow("exception") <<
        [] {
            // 83 is function 03 with the top bit set, which is how Modbus marks an exception; the
            // byte after it is the code. judged() does not take the code out of the bytes, so the
            // next line sets it.
            Judgement j = judged(Verdict::Exception, kReadPpm, withCrc(hex("01 83 02")));
            j.exceptionCode = 2;
            return j;
        }() << "异常应答 02 非法数据地址"
                               << "异常应答 02 非法数据地址" << -1;
    // The bytes 01 A4 would read as 420, but a spoiled frame must give no reading.
    QTest::newRow("spoiled") << judged(Verdict::Spoiled, kReadPpm, hex("01 03 02 01 A4 00 00"))
                             << "CRC错误"
                             << "CRC错误" << -1;
    // The meaning counts the bytes received, two here, while the shorter outcome leaves the count
    // out.
    QTest::newRow("part of a reply") << atTimeout(judged(Verdict::Spoiled, kReadPpm, hex("01 03")))
                                     << "应答不完整 (只收到 2 字节)"
                                     << "应答不完整" << -1;
    QTest::newRow("no reply") << atTimeout(judged(Verdict::NoReply, kReadPpm, {})) << "无应答"
                              << "无应答" << -1;
    // Meaning and outcome differ here: the first says that no reply came, the second that what
    // came belonged to no request of ours.
    QTest::newRow("only other frames")
        << atTimeout(judged(Verdict::Mismatch, kReadPpm, {})) << "无应答 (只收到非本请求的帧)"
        << "非本请求的应答" << -1;
    // With no request there is no telling which register the 500 came from, so it is not taken as
    // a reading.
    QTest::newRow("unasked frame") <<
        [] {
            Judgement j;
            j.verdict = Verdict::Unasked;
            j.bytes = registerReply(1, 3, {500});
            return j;
        }() << "未请求的帧"
                                   << "-" << -1;
    QTest::newRow("upload") <<
        [] {
            Judgement j;
            j.verdict = Verdict::Upload;
            // Sent by device 3 with three registers; the first of them, 612, is the concentration.
            j.bytes = registerReply(3, 3, {612, 16, 0xFFFF});
            return j;
        }() << "主动上传 浓度 612 ppm"
                            << "-" << 612;
}

void FrameMeaningTest::judgements()
{
    QFETCH(Judgement, judgement);
    QFETCH(QString, meaning);
    QFETCH(QString, outcome);
    QFETCH(int, ppm);
    QCOMPARE(judgementMeaning(judgement), meaning);
    // Turns a missing outcome into the "-" of the table; the reading below uses -1 in the same
    // way.
    QCOMPARE(outcomeText(judgement).value_or("-"), outcome);
    const auto reading = readingIn(judgement);
    QCOMPARE(reading ? reading->ppm : -1, ppm);
    // The address must be the first byte of the reply. It goes through an unsigned type because
    // char may be signed: 0xFA would otherwise come out as -6 instead of 250.
    if (reading)
        QCOMPARE(reading->address, int(std::uint8_t(judgement.bytes[0])));
}

void FrameMeaningTest::exceptionNames()
{
    QCOMPARE(exceptionName(2), QStringLiteral("非法数据地址"));
    QCOMPARE(exceptionName(11), QStringLiteral("网关目标设备响应失败"));
    // A code outside the list gets a general text, not an empty one.
    QCOMPARE(exceptionName(0), QStringLiteral("未定义的异常"));
    for (int code = 1; code <= 11; ++code)
        QVERIFY(!exceptionName(std::uint8_t(code)).isEmpty());
}

// In English, what a meaning is made of is English too: the device, the exception's name, the
// reply inside a late reply's words.
void FrameMeaningTest::inEnglish_data()
{
    QTest::addColumn<Judgement>("judgement");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("outcome"); // "-": none

    const QByteArray ppm = registerReply(1, 3, {420});
    QTest::newRow("request") << judged(Verdict::Sent, kReadPpm, bytesOf(kReadPpm))
                             << "Query CO2, address 1"
                             << "-";
    // The broadcast has its own word in place of an address, and that word has to be translated as
    // well.
    QTest::newRow("broadcast write")
        << judged(Verdict::Sent, request("00 06 0A 09 01 F4"), hex("00 06 0A 09 01 F4"))
        << "Write correction value 500, broadcast"
        << "-";
    QTest::newRow("late answer") << late(judged(Verdict::Answer, kReadPpm, ppm, 1300))
                                 << "Late reply: CO2 420 ppm (1300 ms)"
                                 << "Late reply 1300 ms";
    QTest::newRow("superseded answer")
        << late(judged(Verdict::OlderAnswer, kReadPpm, ppm, 1200))
        << "Reply to an earlier request: CO2 420 ppm (1200 ms), not shown"
        << "-";
    QTest::newRow("exception") <<
        [] {
            Judgement j = judged(Verdict::Exception, kReadPpm, withCrc(hex("01 83 02")));
            j.exceptionCode = 2;
            return j;
        }() << "Exception 02 illegal data address"
                               << "Exception 02 illegal data address";
    QTest::newRow("part of a reply") << atTimeout(judged(Verdict::Spoiled, kReadPpm, hex("01 03")))
                                     << "Incomplete reply (only 2 bytes)"
                                     << "Incomplete reply";
}

void FrameMeaningTest::inEnglish()
{
    QFETCH(Judgement, judgement);
    QFETCH(QString, meaning);
    QFETCH(QString, outcome);
    // Nothing here switches the language back, and Qt Test runs the slots in the order they are
    // declared. That is why this test comes last: the ones before it expect Chinese.
    useLanguage(Language::English);
    QCOMPARE(judgementMeaning(judgement), meaning);
    QCOMPARE(outcomeText(judgement).value_or("-"), outcome);
}

// Only texts are compared, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(FrameMeaningTest)

#include "frame_meaning_test.moc"
