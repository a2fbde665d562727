// "读出" and "设置" of the CO2 correction row, clicked on the real window.

#include "device_config/parameter.h"
#include "support/window_on_fake_comm.h"

#include <QtTest>

namespace {

// Drives the read and write buttons of row 4 on a real window with a fake port and compares
// RequestSent snapshots. Valid fields must give an exact Modbus frame and arm the reply. A field
// that cannot be encoded must give one message and leave the snapshot as it was, including a reply
// still being waited for. The two requests differ on a closed port: the read opens a message box,
// while the write shows its echo and a red light without one.
const QString kValueWrong = QStringLiteral("你输入的值有误!");
const QString kStationWrong = QStringLiteral("你输入的设备地址格式有误!");
const QString kFunctionWrong = QStringLiteral("你输入的功能码格式有误!");
const QString kStartWrong = QStringLiteral("你输入的起始地址格式有误!");
const QString kPortError = QStringLiteral("打开串口出错，请确定串口是否已被占用");

} // namespace

class ParameterRequestsTest : public QObject
{
    Q_OBJECT

  private slots:
    void readSendsFrame_data();
    void readSendsFrame();
    void readRefusesField_data();
    void readRefusesField();
    void readWithPortClosed();

    void writeSendsFrame_data();
    void writeSendsFrame();
    void writeRefuses_data();
    void writeRefuses();
    void writeRowWithoutValueBox_data();
    void writeRowWithoutValueBox();
    void writeWithPortClosed();
};

void ParameterRequestsTest::readSendsFrame_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("frame");

    // clang-format off
    QTest::newRow("station 2, function 3, start 0")
        << "2" << "3" << "0" << "02 03 00 09 00 01 54 3B";
    QTest::newRow("function 4") << "2" << "4" << "0" << "02 04 00 09 00 01 E1 FB";
    // The function code is rounded half to even, unlike the station, which is floored: 2.5 gives 2
    // and 3.5 gives 4.
    QTest::newRow("function 2.5 rounds to even 2")
        << "2" << "2.5" << "0" << "02 02 00 09 00 01 69 FB";
    QTest::newRow("function 3.5 rounds to even 4")
        << "2" << "3.5" << "0" << "02 04 00 09 00 01 E1 FB";
    QTest::newRow("function 255") << "2" << "255" << "0" << "02 FF 00 09 00 01 04 2F";
    QTest::newRow("station floored") << "2.9" << "3" << "0" << "02 03 00 09 00 01 54 3B";
    QTest::newRow("station 255 with blanks")
        << " 255 " << "3" << "0" << "FF 03 00 09 00 01 41 D6";
    // The sum is floored as a whole: 246.9 + 9 = 255.9 gives register 255 (FF), the highest one
    // accepted.
    QTest::newRow("sum floored to register 255")
        << "2" << "3" << "246.9" << "02 03 00 FF 00 01 B4 09";
    // Only the resulting register has to lie in 0 to 255, so a start of -9 is valid and gives -9 +
    // 9 = 0.
    QTest::newRow("negative start, register 0")
        << "2" << "3" << "-9" << "02 03 00 00 00 01 84 39";
    // clang-format on
}

void ParameterRequestsTest::readSendsFrame()
{
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, frame);

    WindowOnFakeComm w;
    w.ui().txtStationID->setText(station);
    w.ui().txtFunID->setText(function);
    w.ui().txtStartID->setText(start);
    // The box holds an older reply, so the request does not start from a blank window.
    w.ui().txtState->setPlainText(" 01 03 02 00 01 79 84");

    w.ui().cmdREAD(4)->click();

    QCOMPARE(w.messages->texts(), QStringList());
    // Receive events are off while the frame is built, then armed for the reply.
    const QString echo = frame + ' ';
    // A reply carrying one register has 7 bytes: station, function, byte count, two data bytes and
    // two checksum bytes. That is why recvLen and the armed threshold are both 7.
    const RequestSent expected{.sent = {frame},
                               .echo = echo,
                               .cmdText = echo,
                               .cmdType = 2,
                               .recvLen = 7,
                               .paramIndex = 4,
                               .thresholds = {0, 7},
                               .receiveResets = 1,
                               .light = Light::Yellow};
    QCOMPARE(w.requestSent(), expected);
}

void ParameterRequestsTest::readRefusesField_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("station not a number") << "abc" << "3" << "0" << kStationWrong;
    // Fields are checked in the order station, function, start, and only the first wrong one is
    // reported.
    QTest::newRow("station empty, later fields wrong too") << "" << "x" << "x" << kStationWrong;
    QTest::newRow("station 256") << "256" << "3" << "0" << kStationWrong;
    // Flooring comes before the range test, so -0.5 becomes -1 and is refused, where cutting off
    // the fraction would have let it through as 0.
    QTest::newRow("station -0.5 floors below 0") << "-0.5" << "3" << "0" << kStationWrong;
    QTest::newRow("function not a number, start wrong too") << "2" << "x" << "x" << kFunctionWrong;
    QTest::newRow("function 255.5 rounds to 256") << "2" << "255.5" << "0" << kFunctionWrong;
    QTest::newRow("function -0.6 rounds to -1") << "2" << "-0.6" << "0" << kFunctionWrong;
    // Function codes that write are refused although they fit a byte, because a read sent with
    // such a code would change the device. With 6, the register count 00 01 would be taken as the
    // value to store.
    QTest::newRow("function 6 would write register 9") << "2" << "6" << "0" << kFunctionWrong;
    QTest::newRow("function 5 would write a coil") << "2" << "5" << "0" << kFunctionWrong;
    QTest::newRow("function 16 would write") << "2" << "16" << "0" << kFunctionWrong;
    // The test for writing codes sees the rounded number: 22.5 is no such code as typed, but it
    // would go out as 22.
    QTest::newRow("function 22.5 rounds to 22, a write") << "2" << "22.5" << "0" << kFunctionWrong;
    QTest::newRow("function 23 would write") << "2" << "23" << "0" << kFunctionWrong;
    QTest::newRow("start empty") << "2" << "3" << "" << kStartWrong;
    QTest::newRow("start 251: 251 + 4 + 5 above 255") << "2" << "3" << "251" << kStartWrong;
    // The first start that is too high: 247 + 9 = 256, one above the last register accepted.
    QTest::newRow("start 247: register 256") << "2" << "3" << "247" << kStartWrong;
    // -9.5 + 9 = -0.5, which floors to -1. Together with the accepted -9 this fixes the lower end.
    QTest::newRow("start -9.5: register below 0") << "2" << "3" << "-9.5" << kStartWrong;
    // clang-format on
}

// A read that cannot be encoded says which field is wrong and leaves everything as it was;
// in particular the reply a previous request is waiting for stays armed.
void ParameterRequestsTest::readRefusesField()
{
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, message);

    WindowOnFakeComm w;
    w.ui().comDoOnce->click(); // a measurement query waiting for its reply
    w.ui().txtStationID->setText(station);
    w.ui().txtFunID->setText(function);
    w.ui().txtStartID->setText(start);
    // The snapshot is taken once the query is pending and the fields are filled, so it covers the
    // armed thresholds, the expected length and the frame already sent.
    const RequestSent before = w.requestSent();

    w.ui().cmdREAD(4)->click();

    QCOMPARE(w.messages->texts(), QStringList{message});
    QCOMPARE(w.requestSent(), before);
}

void ParameterRequestsTest::readWithPortClosed()
{
    WindowOnFakeComm w;
    w.ui().txtStationID->setText("2");
    w.ui().txtsetValue(4)->setText("500");
    // This write goes out while the port is still open, so the failed read below has earlier
    // request state that it could overwrite.
    w.ui().cmdSet(4)->click(); // leaves CmdType 3, RecvLen 6 and its echo
    w.comm->open = false;
    w.ui().txtState->setPlainText(" 02 06 0A 09 01 F4");

    w.ui().cmdREAD(4)->click();

    QCOMPARE(w.messages->texts(), QStringList{kPortError});
    // The read takes its row and empties the boxes, then finds the port closed: the write's
    // frame, echo and reply length stay.
    const RequestSent expected{.sent = {"02 06 0A 09 01 F4 5A 34"},
                               .echo = "02 06 0A 09 01 F4 5A 34 ",
                               .cmdType = 3,
                               .recvLen = 6,
                               .paramIndex = 4,
                               .thresholds = {0, 6},
                               .receiveResets = 1,
                               .light = Light::Red,
                               .commReady = false};
    QCOMPARE(w.requestSent(), expected);
}

void ParameterRequestsTest::writeSendsFrame_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("frame");

    // clang-format off
    QTest::newRow("500") << "2" << "500" << "02 06 0A 09 01 F4 5A 34";
    QTest::newRow("65535") << "2" << "65535" << "02 06 0A 09 FF FF 5B 93";
    // A negative value has 65536 added before it is rounded, so -1 goes out as 65535 (FF FF) and
    // -65535 as 1.
    QTest::newRow("-1 goes out as 65535") << "2" << "-1" << "02 06 0A 09 FF FF 5B 93";
    QTest::newRow("-65535") << "2" << "-65535" << "02 06 0A 09 00 01 9B E3";
    QTest::newRow("0") << "2" << "0" << "02 06 0A 09 00 00 5A 23";
    // Halves go to the even neighbour: 500.5 falls to 500, while 501.5 rises to 502 (01 F6).
    QTest::newRow("500.5 rounds to even 500")
        << "2" << "500.5" << "02 06 0A 09 01 F4 5A 34";
    QTest::newRow("501.5 rounds to even 502")
        << "2" << "501.5" << "02 06 0A 09 01 F6 DB F5";
    // The order matters here: -1.5 + 65536 = 65534.5, which rounds to the even 65534 (FF FE).
    QTest::newRow("-1.5 becomes 65534.5, rounds to 65534")
        << "2" << "-1.5" << "02 06 0A 09 FF FE 9A 53";
    // Single-precision numbers of this size lie 1/256 apart, so the .0001 is lost and the exact
    // half rounds to 65534. In double precision it would round to 65535 and give another frame.
    QTest::newRow("read in single precision: 65534.5001 is 65534.5")
        << "2" << "65534.5001" << "02 06 0A 09 FF FE 9A 53";
    QTest::newRow("exponent and blanks") << "2" << " 1e3 " << "02 06 0A 09 03 E8 5A 9D";
    // Too small for single precision, the number turns into 0 and is written as such, not refused
    // as malformed.
    QTest::newRow("1e-50 is a number as in every box: 0")
        << "2" << "1e-50" << "02 06 0A 09 00 00 5A 23";
    QTest::newRow("station floored") << "2.9" << "500" << "02 06 0A 09 01 F4 5A 34";
    // The station may be any byte, so both ends of the range are accepted, 0 here and 255 below.
    QTest::newRow("station 0") << "0" << "500" << "00 06 0A 09 01 F4 5B D6";
    QTest::newRow("station 255") << "255" << "500" << "FF 06 0A 09 01 F4 4F D9";
    // clang-format on
}

void ParameterRequestsTest::writeSendsFrame()
{
    QFETCH(QString, station);
    QFETCH(QString, value);
    QFETCH(QString, frame);

    WindowOnFakeComm w;
    w.ui().txtStationID->setText(station);
    w.ui().txtsetValue(4)->setText(value);
    w.ui().txtState->setPlainText(" 02 03 02 01 F4 FD 5B");

    w.ui().cmdSet(4)->click();

    QCOMPARE(w.messages->texts(), QStringList());
    const QString echo = frame + ' ';
    // Unlike the read, the write expects a green light and names no paramIndex, so that member
    // must still have its default: writing does not select the row.
    const RequestSent expected{.sent = {frame},
                               .echo = echo,
                               .cmdText = echo,
                               .cmdType = 3,
                               .recvLen = 6,
                               .thresholds = {0, 6},
                               .receiveResets = 1,
                               .light = Light::Green};
    QCOMPARE(w.requestSent(), expected);
}

void ParameterRequestsTest::writeRefuses_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("65536") << "2" << "65536" << kValueWrong;
    // The limit applies after rounding: 65535.5 goes to the even 65536, which no longer fits 16
    // bits.
    QTest::newRow("65535.5") << "2" << "65535.5" << kValueWrong;
    // Adding 65536 would give a valid 0, yet the value is refused: the lowest one accepted is
    // -65535.
    QTest::newRow("-65536") << "2" << "-65536" << kValueWrong;
    // Small negative values end up too high, not near 0: -0.3 + 65536 = 65535.7, which rounds to
    // 65536.
    QTest::newRow("-0.3 becomes 65535.7, rounds to 65536") << "2" << "-0.3" << kValueWrong;
    QTest::newRow("-0.5 becomes 65535.5, rounds to even 65536") << "2" << "-0.5" << kValueWrong;
    QTest::newRow("value not a number") << "2" << "abc" << kValueWrong;
    QTest::newRow("value empty") << "2" << "" << kValueWrong;
    // The largest single-precision number is about 3.4e38, so 1e39 cannot be held and counts as a
    // wrong value.
    QTest::newRow("value too large for single precision") << "2" << "1e39" << kValueWrong;
    QTest::newRow("station not a number") << "x" << "500" << kStationWrong;
    QTest::newRow("station empty") << "" << "500" << kStationWrong;
    QTest::newRow("station 256") << "256" << "500" << kStationWrong;
    QTest::newRow("station -0.5 floors below 0") << "-0.5" << "500" << kStationWrong;
    // The write checks the value before the station, so with both wrong only the value is named.
    QTest::newRow("value reported before station") << "x" << "abc" << kValueWrong;
    // clang-format on
}

// A write that cannot be encoded tells the operator, sends nothing and changes nothing.
void ParameterRequestsTest::writeRefuses()
{
    QFETCH(QString, station);
    QFETCH(QString, value);
    QFETCH(QString, message);

    WindowOnFakeComm w;
    // Without a pending query the snapshot would hold no armed reply, and a refusal that disarmed
    // one would go unnoticed.
    w.ui().comDoOnce->click(); // a measurement query waiting for its reply
    w.ui().txtStationID->setText(station);
    w.ui().txtsetValue(4)->setText(value);
    const RequestSent before = w.requestSent();

    w.ui().cmdSet(4)->click();

    QCOMPARE(w.messages->texts(), QStringList{message});
    QCOMPARE(w.requestSent(), before);
}

void ParameterRequestsTest::writeRowWithoutValueBox_data()
{
    QTest::addColumn<int>("row");
    // clang-format off
    QTest::newRow("row 0") << 0;
    QTest::newRow("row 3 (its code would come from the box of row 4)") << 3;
    // clang-format on
}

// The handlers serve any row, but the window has only row 4: another row has nothing to write.
void ParameterRequestsTest::writeRowWithoutValueBox()
{
    QFETCH(int, row);

    WindowOnFakeComm w;
    // Row 4 holds a valid value, so a handler that took it for the row asked for would send a
    // frame instead of refusing.
    w.ui().txtsetValue(4)->setText("1");
    w.ui().cmdREAD(4)->click(); // ParamIndex 4: row 3's selector box exists and holds 1
    const RequestSent before = w.requestSent();

    // These rows have no button to click, so the handler is called directly with the row number.
    writeParameter(w.window->panel(), row);

    QCOMPARE(w.messages->texts(), QStringList{kValueWrong});
    // The snapshot was taken after the read, so its frame and armed reply must still be there and
    // no second frame may follow.
    QCOMPARE(w.requestSent(), before);
}

void ParameterRequestsTest::writeWithPortClosed()
{
    WindowOnFakeComm w;
    // The port is closed before the first request, so nothing in the snapshot can come from an
    // earlier one.
    w.comm->open = false;
    w.ui().txtStationID->setText("2");
    w.ui().txtsetValue(4)->setText("500");

    w.ui().cmdSet(4)->click();

    QCOMPARE(w.messages->texts(), QStringList());
    // The write is encoded and armed before the closed port matters: echo, cmdType, recvLen and
    // thresholds match those of a sent write. Only the missing frame, the red light and commReady
    // tell the two apart.
    const RequestSent expected{.echo = "02 06 0A 09 01 F4 5A 34 ",
                               .cmdText = "02 06 0A 09 01 F4 5A 34 ",
                               .cmdType = 3,
                               .recvLen = 6,
                               .thresholds = {0, 6},
                               .receiveResets = 1,
                               .light = Light::Red,
                               .commReady = true};
    QCOMPARE(w.requestSent(), expected);
}

// Supplies a main function that creates the application object the window needs and then runs the
// private slots as tests.
QTEST_MAIN(ParameterRequestsTest)
#include "parameter_requests_test.moc"
