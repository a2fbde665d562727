// Every request the programs send, from its builder, against the bytes on the wire (CRC low byte
// first) that the window, co2ctl, the scan and the service have always sent.
#include "protocol/modbus.h"
#include "protocol/request_frames.h"
#include "support/frames.h"

#include <QTest>

// addColumn and QFETCH hand each cell over through Qt's meta-type system, so the type is declared
// to it here, at global scope and before its first use as a column.
Q_DECLARE_METATYPE(RequestFrame)

class RequestFramesTest : public QObject
{
    Q_OBJECT

  private slots:
    void bytesOnTheWire_data();
    void bytesOnTheWire();
};

void RequestFramesTest::bytesOnTheWire_data()
{
    QTest::addColumn<RequestFrame>("frame");
    QTest::addColumn<QString>("bytes");

    QTest::newRow("read: one register") << readRequest(1, 3, 0, 1) << "01 03 00 00 00 01 84 0A";
    QTest::newRow("read: two registers") << readRequest(2, 3, 0, 2) << "02 03 00 00 00 02 C4 38";
    QTest::newRow("read: function 4, start 5, 24 registers")
        << readRequest(0x11, 4, 5, 24) << "11 04 00 05 00 18 E2 91";
    // The rows above have zero high bytes and would still pass if a builder dropped them; four
    // different bytes also show any swap.
    QTest::newRow("read: start and count high byte first")
        << readRequest(247, 3, 0x0102, 0x0304) << "F7 03 01 02 03 04 F0 53";
    // The start is counted from register 9: 0 goes out as 00 09 and, in the next row, 246 as 00
    // FF.
    QTest::newRow("calibration read: start 0 -> register 9")
        << calibrationReadRequest(1, 3, 0) << "01 03 00 09 00 01 54 08";
    QTest::newRow("calibration read: highest start -> register 255")
        << calibrationReadRequest(1, 4, 246) << "01 04 00 FF 00 01 01 FA";
    QTest::newRow("write: the calibration register")
        << writeRegisterRequest(1, modbus::CalibrationRegister, 1000) << "01 06 0A 09 03 E8 5A AE";
    // The builder turns a row number into a register. CalibrationRow must land on 0A 09, the
    // register the direct write above uses.
    QTest::newRow("parameter write: the calibration row is 0x0A09")
        << parameterWriteRequest(2, modbus::CalibrationRow, 0x1234) << "02 06 0A 09 12 34 57 54";
    QTest::newRow("parameter write: row 0 is 0x0A05")
        << parameterWriteRequest(3, 0, 5000) << "03 06 0A 05 13 88 96 A7";
    QTest::newRow("address change: new address in the low byte")
        << addressChangeRequest(1, 35) << "01 06 0B 00 00 23 CA 37";
    QTest::newRow("address change as the window sends it")
        << addressChangeRequest(7, 2) << "07 06 0B 00 00 02 0A 49";
    // Takes no arguments, so this one row covers it.
    QTest::newRow("address read: to 250, function 0x25")
        << addressReadRequest() << "FA 25 02 00 00 01 99 FE";
}

void RequestFramesTest::bytesOnTheWire()
{
    QFETCH(RequestFrame, frame);
    QFETCH(QString, bytes);
    // Compares the whole frame as hex text, CRC included, so a failure prints readable bytes.
    QCOMPARE(hexText(bytesOf(frame)), bytes);
}

QTEST_GUILESS_MAIN(RequestFramesTest)
#include "request_frames_test.moc"
