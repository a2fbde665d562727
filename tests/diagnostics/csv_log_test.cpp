// The window's CSV log in a real file: its header, and one whole line per reading whatever the
// port's name holds.
#include "diagnostics/csv_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

class CsvLogTest : public QObject
{
    Q_OBJECT

  private slots:
    void oneLinePerReading_data();
    void oneLinePerReading();
};

void CsvLogTest::oneLinePerReading_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("field"); // the port as written in the line
    QTest::newRow("COM1") << "COM1"
                          << "COM1";
    QTest::newRow("a comma and a quote in the name") << "COM1,\"north\""
                                                     << "\"COM1,\"\"north\"\"\"";
    QTest::newRow("a line end in the name") << "COM1\r\nx"
                                            << "\"COM1\r\nx\"";
}

void CsvLogTest::oneLinePerReading()
{
    QFETCH(QString, port);
    QFETCH(QString, field);
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    const QDateTime at(QDate(2026, 12, 15), QTime(10, 0, 0, 123), QTimeZone(8 * 3600));
    CsvLog log;
    QVERIFY2(log.start(path), qPrintable(log.error()));
    QVERIFY(log.append(at, port, 1, 612));
    log.stop();
    // Started again on the same file: no second header.
    QVERIFY(log.start(path));
    QVERIFY(log.append(at, port, 2, 700));
    log.stop();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString expected = "time,port,address,co2_ppm\n"
                             "2026-12-15T10:00:00.123+08:00," +
                             field +
                             ",1,612\n"
                             "2026-12-15T10:00:00.123+08:00," +
                             field + ",2,700\n";
    QCOMPARE(QString::fromUtf8(file.readAll()), expected);
}

QTEST_APPLESS_MAIN(CsvLogTest)
#include "csv_log_test.moc"
