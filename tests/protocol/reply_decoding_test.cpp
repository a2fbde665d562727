/*
 * Checks the text shown for a register value: row 0 is divided by 10000 and keeps four decimals
 * with the given decimal mark, while row 4 is written as a plain whole number.
 */
#include "protocol/reply_decoding.h"

#include <QTest>

class ReplyDecodingTest : public QObject
{
    Q_OBJECT

  private slots:
    void parameterText_data();
    void parameterText();
};

void ReplyDecodingTest::parameterText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    QTest::addColumn<QChar>("decimalPoint");
    QTest::addColumn<QString>("text");

    QTest::newRow("row 4 whole") << 4 << 500 << QChar('.') << "500";
    // The value stays unsigned; read as a signed 16-bit number it would be -5.
    QTest::newRow("row 4 unsigned") << 4 << 65531 << QChar('.') << "65531";
    QTest::newRow("row 0 zero") << 0 << 0 << QChar('.') << "0.0000";
    // 5 / 10000 needs its leading zeros: 0.0005.
    QTest::newRow("row 0 smallest") << 0 << 5 << QChar('.') << "0.0005";
    QTest::newRow("row 0 one") << 0 << 10000 << QChar('.') << "1.0000";
    QTest::newRow("row 0 largest, comma") << 0 << 65535 << QChar(',') << "6,5535";
}

void ReplyDecodingTest::parameterText()
{
    QFETCH(int, row);
    QFETCH(int, value);
    QFETCH(QChar, decimalPoint);
    QFETCH(QString, text);
    QCOMPARE(::parameterText(row, std::uint16_t(value), decimalPoint), text);
}

QTEST_APPLESS_MAIN(ReplyDecodingTest)

#include "reply_decoding_test.moc"
