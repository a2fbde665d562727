// Modbus TCP framing: a request as its MBAP frame, a reply taken back into the frame the wire
// would carry, and a reply to another transaction judged by the one matcher as answering nothing.
#include "protocol/mbap.h"
#include "protocol/reply_matcher.h"
#include "protocol/request_frames.h"
#include "support/frames.h"

#include <QTest>

// QFETCH reads a cell back by its meta type, so RequestFrame needs one before it can be a column.
Q_DECLARE_METATYPE(RequestFrame)

class MbapTest : public QObject
{
    Q_OBJECT

  private slots:
    void requestFrame_data();
    void requestFrame();
    void frameLength_data();
    void frameLength();
    void replyTakenBack();
    void otherTransactionIsAMismatch();
};

void MbapTest::requestFrame_data()
{
    QTest::addColumn<RequestFrame>("request");
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QString>("bytes");

    QTest::newRow("read at 1") << readRequest(1, 3, 0, 1) << 1 << "0001 0000 0006 01 03 0000 0001";
    // The length field is 6 in these rows: unit, function and two 16-bit fields, 1 + 1 + 2 + 2,
    // with no CRC behind them. Here unit 247 is F7 and count 24 is 0018.
    QTest::newRow("function 4, unit 247, transaction high byte first")
        << readRequest(247, 4, 5, 24) << 0x1234 << "1234 0000 0006 F7 04 0005 0018";
    QTest::newRow("write, highest transaction")
        << writeRegisterRequest(2, 0x0A09, 1000) << 0xFFFF << "FFFF 0000 0006 02 06 0A09 03E8";
}

void MbapTest::requestFrame()
{
    QFETCH(RequestFrame, request);
    QFETCH(int, transaction);
    QFETCH(QString, bytes);

    QCOMPARE(mbap::requestFrame(request, std::uint16_t(transaction)).toHex(' '),
             hex(bytes).toHex(' '));
}

// The result has three meanings: 0 while the bytes cannot settle it, -1 when they cannot begin a
// frame, otherwise the whole frame's length. That is the 6 bytes up to the end of the length field
// plus the field's value, so 5 gives 11.
void MbapTest::frameLength_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<int>("length");

    QTest::newRow("header not whole") << "0001 0000 00" << 0;
    QTest::newRow("a reading's reply") << "0001 0000 0005 01 03 02 02E6" << 11;
    QTest::newRow("told by the header alone") << "0001 0000 0005" << 11;
    QTest::newRow("another protocol") << "0001 0001 0005 01 03 02 02E6" << -1;
    // The protocol field is already non-zero after four bytes, so the refusal does not wait for
    // the length field.
    QTest::newRow("another protocol, header not whole") << "0001 0100" << -1;
    QTest::newRow("length too short") << "0001 0000 0001 01" << -1;
    // 254 + 6 = 260 is still taken, while 255 in the next row would make 261.
    QTest::newRow("longest") << "0001 0000 00FE" << 260;
    QTest::newRow("length too long") << "0001 0000 00FF" << -1;
}

void MbapTest::frameLength()
{
    QFETCH(QString, bytes);
    QFETCH(int, length);

    QCOMPARE(mbap::frameLength(hex(bytes)), qsizetype(length));
}

void MbapTest::replyTakenBack()
{
    // The header announces 11 bytes and 10 are here, so no reply is taken yet.
    QVERIFY(!mbap::takeReply(hex("0007 0000 0005 01 03 02 02")));
    // The two bytes behind the announced 11 stay out of the frame, and the serial CRC, 38 AE, is
    // appended so that the matcher can judge it like a reply from a serial line.
    const auto reply = mbap::takeReply(hex("0007 0000 0005 01 03 02 02E6 FFFF"));
    QVERIFY(reply);
    QCOMPARE(reply->transaction, std::uint16_t(7));
    QCOMPARE(reply->frame.toHex(' '), hex("01 03 02 02 E6 38 AE").toHex(' '));

    ReplyMatcher matcher;
    const RequestFrame request = readRequest(1, 3, 0, 1);
    matcher.sent(request, 0, 100);
    const auto judged = matcher.received(reply->frame, 10);
    QCOMPARE(judged.size(), std::size_t(1));
    QCOMPARE(judged.front().verdict, Verdict::Answer);
}

// The same bytes that would answer the request, under another transaction id, answer nothing:
// the request ends as a mismatch, not as no reply.
void MbapTest::otherTransactionIsAMismatch()
{
    const auto reply = mbap::takeReply(hex("0002 0000 0005 01 03 02 02E6"));
    QVERIFY(reply);
    ReplyMatcher matcher;
    matcher.sent(readRequest(1, 3, 0, 1), 0, 100);
    const auto judged = matcher.receivedForOther(reply->frame, 10);
    QCOMPARE(judged.size(), std::size_t(1));
    QCOMPARE(judged.front().verdict, Verdict::Unasked);
    // The Unasked verdict left the request waiting, so it ends here, at its deadline of 0 + 100.
    const auto expired = matcher.expire(100);
    QCOMPARE(expired.size(), std::size_t(1));
    QCOMPARE(expired.front().verdict, Verdict::Mismatch);
}

QTEST_GUILESS_MAIN(MbapTest)
#include "mbap_test.moc"
