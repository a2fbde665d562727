/*
 * Checks how reply bytes are judged against what a request expects, and how whole frames are cut
 * out of a byte stream. An expectation is derived from the request, then a reply is classified
 * with its status, length and exception code. The stream tests feed pieces in and call next()
 * until it gives nothing, since one piece can complete several frames. The tables build their
 * frames from hex text with the helper below.
 */
#include "protocol/reply_check.h"

#include <QElapsedTimer>
#include <QTest>

Q_DECLARE_METATYPE(ReplyStatus)

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the tables are only for
// reading.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Address 1, function 3, two data bytes, and no other address accepted.
const ExpectedReply kOneRegisterFrom1{1, 3, 2, false};

} // namespace

class ReplyCheckTest : public QObject
{
    Q_OBJECT

  private slots:
    void checkReply_data();
    void checkReply();
    void expectedReplyFor_data();
    void expectedReplyFor();
    void exceptionNames();
    void streamFindsFramesInPiecesAndNoise_data();
    void streamFindsFramesInPiecesAndNoise();
    void streamFindsAFrameAfterAFlood();
};

void ReplyCheckTest::checkReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ExpectedReply>("expected");
    QTest::addColumn<ReplyStatus>("status");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("exceptionCode");

    const ExpectedReply three{1, 3, 6, false};
    // With the last field true the address is not compared, so the 0 here still matches a reply
    // from address 7.
    const ExpectedReply address{0, 0x25, 1, true};
    // A write's echo has no byte count, which -1 stands for.
    const ExpectedReply write{1, 6, -1, false};
    using S = ReplyStatus;
    // The length is 3 bytes of head, 2 of data and 2 of CRC, and it leaves out whatever follows
    // the frame.
    QTest::newRow("good") << hex("010302 01A4 B86F") << kOneRegisterFrom1 << S::Good << 7 << 0;
    QTest::newRow("good, more behind")
        << hex("010302 01A4 B86F 0102") << kOneRegisterFrom1 << S::Good << 7 << 0;
    QTest::newRow("empty") << QByteArray() << kOneRegisterFrom1 << S::Incomplete << 0 << 0;
    // An incomplete reply reports length 0, while a spoiled or mismatched one still reports the
    // length of the frame.
    QTest::newRow("one byte short")
        << hex("010302 01A4 B8") << kOneRegisterFrom1 << S::Incomplete << 0 << 0;
    QTest::newRow("spoiled") << hex("010302 01A5 B86F") << kOneRegisterFrom1 << S::CrcError << 7
                             << 0;
    QTest::newRow("other address")
        << hex("020302 01A4 FC6F") << kOneRegisterFrom1 << S::Mismatch << 7 << 0;
    QTest::newRow("address 0") << hex("000302 01A4 85AF") << kOneRegisterFrom1 << S::Mismatch << 7
                               << 0;
    QTest::newRow("other function")
        << hex("010402 01A4 B91B") << kOneRegisterFrom1 << S::Mismatch << 7 << 0;
    // The frame is measured by its own form and not by the expected one: one data byte makes 3 + 1
    // + 2 = 6.
    QTest::newRow("address reply to a read")
        << hex("072501 07 50C9") << kOneRegisterFrom1 << S::Mismatch << 6 << 0;
    QTest::newRow("other byte count")
        << hex("010304 00010002 2A32") << kOneRegisterFrom1 << S::Mismatch << 9 << 0;
    // 0x83 is function 3 with the top bit set, and the byte behind it is the code. An exception is
    // 5 bytes long.
    QTest::newRow("exception") << hex("018302 C0F1") << kOneRegisterFrom1 << S::Exception << 5 << 2;
    QTest::newRow("exception, two bytes behind")
        << hex("018302 C0F1 0000") << kOneRegisterFrom1 << S::Exception << 5 << 2;
    // The code is reported even though the exception belongs to function 6 and so is a mismatch.
    QTest::newRow("exception to another function")
        << hex("018602 C3A1") << kOneRegisterFrom1 << S::Mismatch << 5 << 2;
    QTest::newRow("three registers")
        << hex("010306 01A4 0010 FFFF 5108") << three << S::Good << 11 << 0;
    QTest::newRow("address reply") << hex("072501 07 50C9") << address << S::Good << 6 << 0;
    QTest::newRow("address reply spoiled")
        << hex("072501 08 50C9") << address << S::CrcError << 6 << 0;
    QTest::newRow("write echo") << hex("01060A0901F4 5A07") << write << S::Good << 8 << 0;
    QTest::newRow("write echo to an address read")
        << hex("01060A0901F4 5A07") << address << S::Mismatch << 8 << 0;
}

void ReplyCheckTest::checkReply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ExpectedReply, expected);
    QFETCH(ReplyStatus, status);
    QFETCH(int, length);
    QFETCH(int, exceptionCode);
    // The slot has the same name and hides the free function, so the call needs the leading
    // colons.
    const ReplyCheck check = ::checkReply(bytes, expected);
    QCOMPARE(check.status, status);
    QCOMPARE(check.length, length);
    QCOMPARE(int(check.exceptionCode), exceptionCode);
}

void ReplyCheckTest::expectedReplyFor_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<ExpectedReply>("expected");

    QTest::newRow("one register") << hex("010300000001840A") << true << kOneRegisterFrom1;
    // 24 registers of two bytes make 48. The request ends in 0000: the expectation does not depend
    // on a valid CRC.
    QTest::newRow("24 input registers")
        << hex("0204000500180000") << true << ExpectedReply{2, 4, 48, false};
    QTest::newRow("write") << hex("01060A0901F45A07") << true << ExpectedReply{1, 6, -1, false};
    QTest::newRow("address read") << hex("FA25020000010000") << true
                                  << ExpectedReply{0, 0x25, 1, true};
    // No device answers address 0, so there is no expectation at all.
    QTest::newRow("broadcast") << hex("00060A0901F40000") << false << ExpectedReply{};
}

void ReplyCheckTest::expectedReplyFor()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, answered);
    QFETCH(ExpectedReply, expected);
    RequestFrame frame{};
    // The frame has a fixed size and std::copy does not check it, so a row must not be longer than
    // a request; these are 8 bytes each.
    std::copy(request.begin(), request.end(), frame.begin());
    const auto reply = ::expectedReplyFor(frame);
    QCOMPARE(reply.has_value(), answered);
    if (!reply)
        return;
    QCOMPARE(reply->address, expected.address);
    QCOMPARE(reply->function, expected.function);
    QCOMPARE(reply->byteCount, expected.byteCount);
    QCOMPARE(reply->anyAddress, expected.anyAddress);
}

void ReplyCheckTest::exceptionNames()
{
    QCOMPARE(exceptionName(2), QStringLiteral("非法数据地址"));
    QCOMPARE(exceptionName(11), QStringLiteral("网关目标设备响应失败"));
    QCOMPARE(exceptionName(0), QStringLiteral("未定义的异常"));
    // Every code in this range must give some text, with or without a name of its own; code 0
    // shows the fallback.
    for (int code = 1; code <= 11; ++code)
        QVERIFY(!exceptionName(std::uint8_t(code)).isEmpty());
}

void ReplyCheckTest::streamFindsFramesInPiecesAndNoise_data()
{
    // The pieces as they arrive, '|' between them, and the frames found, ',' between them.
    QTest::addColumn<QByteArray>("pieces");
    QTest::addColumn<QByteArray>("frames");

    const QByteArray upload = "010306 01A4 0010 FFFF 5108";
    QTest::newRow("one whole") << upload << upload;
    QTest::newRow("two in one piece") << upload + upload << upload + "," + upload;
    QTest::newRow("split 7 | 4 + 7 | 4")
        << QByteArray("010306 01A4 00|10 FFFF 5108 010306 01A4 00|10 FFFF 5108")
        << upload + "," + upload;
    QTest::newRow("byte by byte") << QByteArray("01|03|06|01|A4|00|10|FF|FF|51|08") << upload;
    QTest::newRow("noise before") << "A5 5A |" + upload << upload;
    // The first frame differs in its last CRC byte alone; it must be dropped without taking the
    // good one with it.
    QTest::newRow("spoiled then good") << "010306 01A4 0010 FFFF 5109 |" + upload << upload;
    // The noise announces 3 + 255 + 2 = 260 bytes, but 25 arrive in all. Both uploads must be
    // found inside what looks like one unfinished frame.
    QTest::newRow("noise announcing a long frame")
        << "01 03 FF |" + upload + "|" + upload << upload + "," + upload;
    QTest::newRow("half a frame only") << QByteArray("010306 01A4") << QByteArray();
}

void ReplyCheckTest::streamFindsFramesInPiecesAndNoise()
{
    QFETCH(QByteArray, pieces);
    QFETCH(QByteArray, frames);
    QList<QByteArray> found;
    ReplyStream stream;
    for (const QByteArray &piece : pieces.split('|')) {
        stream.append(hex(piece.constData()));
        // Draining after each piece matters where a piece ends one frame and starts the next.
        while (const auto frame = stream.next())
            found << frame->toHex().toUpper();
    }
    QList<QByteArray> wanted;
    // Splitting an empty array gives one empty element, which must not count as a wanted frame.
    for (const QByteArray &frame : frames.split(','))
        if (!frame.isEmpty())
            wanted << hex(frame.constData()).toHex().toUpper();
    QCOMPARE(found, wanted);
}

void ReplyCheckTest::streamFindsAFrameAfterAFlood()
{
    // 100 KB of noise that keeps announcing frames, then one upload: found, and quickly.
    QByteArray flood;
    // 37 is odd, so the low byte runs through all 256 values before it repeats.
    for (int i = 0; i < 100 * 1024; ++i)
        flood.append(char((i * 37 + 11) & 0xFF));
    const QByteArray upload = hex("010306 01A4 0010 FFFF 5108");
    ReplyStream stream;
    QElapsedTimer clock;
    clock.start();
    stream.append(flood);
    while (stream.next()) {
    }
    stream.append(upload);
    // Leftover noise may still form a frame ahead of the upload, so just the last one found is
    // compared.
    std::optional<QByteArray> last;
    while (const auto frame = stream.next())
        last = frame;
    QVERIFY(last.has_value());
    QCOMPARE(*last, upload);
    // The limit is there to catch a search that scans the backlog again for each byte.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed()) + " ms"));
    // At most 1040 of the 100 KB may remain buffered.
    QVERIFY(stream.pending().size() <= 4 * 260);
}

QTEST_APPLESS_MAIN(ReplyCheckTest)

#include "reply_check_test.moc"
