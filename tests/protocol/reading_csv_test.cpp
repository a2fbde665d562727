/*
 * Checks the two text forms a reading's CSV line relies on: a time with its UTC offset, and fields
 * quoted so that they cannot split the line. Both tables hold the exact expected text, and each
 * row calls one function with no state kept between rows.
 */
#include "protocol/csv_line.h"
#include "protocol/reading_csv.h"

#include <QTest>
#include <QTimeZone>

class ReadingCsvTest : public QObject
{
    Q_OBJECT

  private slots:
    void isoTimes_data();
    void isoTimes();
    void fieldsThatCannotBreakALine_data();
    void fieldsThatCannotBreakALine();
};

void ReadingCsvTest::isoTimes_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("text");
    const QDate day(2026, 1, 5);
    const QTime time(9, 30, 0, 7);
    // The zone is given as seconds east of UTC: 8 * 3600 is +08:00.
    QTest::newRow("Beijing") << QDateTime(day, time, QTimeZone(8 * 3600))
                             << "2026-01-05T09:30:00.007+08:00";
    // Qt's own ISO format ends a UTC time in "Z", so the offset needs handling of its own here.
    QTest::newRow("UTC is written out, not Z")
        << QDateTime(day, time, QTimeZone::utc()) << "2026-01-05T09:30:00.007+00:00";
    // The sign covers the minutes too: -12600 seconds is -03:30.
    QTest::newRow("half an hour west")
        << QDateTime(day, time, QTimeZone(-(3 * 3600 + 1800))) << "2026-01-05T09:30:00.007-03:30";
    // The milliseconds are written even when zero.
    QTest::newRow("whole second") << QDateTime(day, QTime(9, 30), QTimeZone(5 * 3600 + 2700))
                                  << "2026-01-05T09:30:00.000+05:45";
}

void ReadingCsvTest::isoTimes()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, text);
    QCOMPARE(isoTimeWithOffset(at), text);
}

// Each field between two plain ones: the line keeps three columns whatever the middle one holds.
void ReadingCsvTest::fieldsThatCannotBreakALine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << "COM1"
                           << "a,COM1,b";
    QTest::newRow("a device path") << "/dev/serial/by-id/usb-x_y-if00"
                                   << "a,/dev/serial/by-id/usb-x_y-if00,b";
    QTest::newRow("empty") << ""
                           << "a,,b";
    // Blanks alone do not cause quoting, and they are not trimmed.
    QTest::newRow("blanks kept as they are") << " x "
                                             << "a, x ,b";
    QTest::newRow("a comma") << "COM1,2"
                             << "a,\"COM1,2\",b";
    QTest::newRow("a quote, doubled") << "say \"hi\""
                                      << "a,\"say \"\"hi\"\"\",b";
    QTest::newRow("a line feed") << "x\ny"
                                 << "a,\"x\ny\",b";
    QTest::newRow("a carriage return") << "x\ry"
                                       << "a,\"x\ry\",b";
    // One quote becomes four: it is doubled, then the field is wrapped in a pair.
    QTest::newRow("only a quote") << "\""
                                  << "a,\"\"\"\",b";
}

void ReadingCsvTest::fieldsThatCannotBreakALine()
{
    QFETCH(QString, field);
    QFETCH(QString, line);
    QCOMPARE(csvLine({"a", field, "b"}), line);
}

QTEST_APPLESS_MAIN(ReadingCsvTest)
#include "reading_csv_test.moc"
