// The line's timing at the usual baud rates: a character of ten bits, and the silence between
// frames, 3.5 characters but never below the 1.75 ms Modbus fixes above 19200 baud.
#include "protocol/line_timing.h"

#include <QTest>

class LineTimingTest : public QObject
{
    Q_OBJECT

  private slots:
    void atBaudRate_data();
    void atBaudRate();
};

void LineTimingTest::atBaudRate_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("characterUs");
    QTest::addColumn<int>("requestUs"); // eight characters
    QTest::addColumn<int>("silenceUs");

    // Rounded up to the microsecond: a frame never goes a moment too soon.
    QTest::newRow("1200") << 1200 << 8334 << 66667 << 29167;
    QTest::newRow("4800") << 4800 << 2084 << 16667 << 7292;
    QTest::newRow("9600") << 9600 << 1042 << 8334 << 3646;
    QTest::newRow("19200: still 3.5 characters") << 19200 << 521 << 4167 << 1823;
    QTest::newRow("38400: 1.75 ms") << 38400 << 261 << 2084 << 1750;
    QTest::newRow("115200: 1.75 ms") << 115200 << 87 << 695 << 1750;
}

void LineTimingTest::atBaudRate()
{
    QFETCH(int, baud);
    QFETCH(int, characterUs);
    QFETCH(int, requestUs);
    QFETCH(int, silenceUs);
    QCOMPARE(linetiming::charactersTime(baud, 1).count(), characterUs);
    QCOMPARE(linetiming::charactersTime(baud, 8).count(), requestUs);
    QCOMPARE(linetiming::frameSilence(baud).count(), silenceUs);
}

QTEST_GUILESS_MAIN(LineTimingTest)
#include "line_timing_test.moc"
