/*
 * Presses the single-query button of a window on a fake serial port and checks what the four text
 * fields lead to. An accepted set of fields must give one frame, its echo, the reply length and an
 * armed receive threshold; a refused one gives one message box and sends nothing. The table rows
 * share one test body, which tells the two outcomes apart by the message column. The other tests
 * cover stale input, a port that closes between two requests, and the order of field and port
 * checks. Each run builds its own window, so no state passes between them.
 */
#include "support/window_on_fake_comm.h"

#include <QTest>

namespace {

const QString kStationMessage = "你输入的设备地址格式有误!";
const QString kFunctionMessage = "你输入的功能码格式有误!";
const QString kLengthMessage = "你输入的数据长度格式有误!";
const QString kStartMessage = "你输入的起始地址格式有误!";
const QString kLengthRangeMessage = "你输入的数据长度格式有误,正确的值应该为1-24!";
const QString kPortMessage = "打开串口出错，请确定串口是否已被占用";

// Fills the boxes in the order they are checked. The wire has another order: there the start comes
// before the length.
void setFields(Controls &ui, const QString &station, const QString &function, const QString &length,
               const QString &start)
{
    ui.txtStationID->setText(station);
    ui.txtFunID->setText(function);
    ui.txtDataLength->setText(length);
    ui.txtStartID->setText(start);
}

} // namespace

class MeasurementQueryTest : public QObject
{
    Q_OBJECT

  private slots:
    void fields_data();
    void fields();
    void startUpFieldsSendFirstRegister();
    void closedPort();
    void closedPortAfterRefusedFieldsStaysQuiet();
};

void MeasurementQueryTest::fields_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message"); // empty: the frame is sent
    QTest::addColumn<QString>("frame");
    // The reply length follows from the accepted length as 5 + 2 * registers: 1 gives 7, 3 gives
    // 11 and 24 gives 53. Refused rows put 0 here, which the test body does not compare.
    QTest::addColumn<int>("recvLen");

    // Accepted
    // clang-format off
    QTest::newRow("start-up values") << "1" << "3" << "1" << "0" << "" << "01 03 00 00 00 01 84 0A" << 7;
    QTest::newRow("station 2") << "2" << "3" << "1" << "0" << "" << "02 03 00 00 00 01 84 39" << 7;
    QTest::newRow("blanks around station") << " 12 " << "3" << "1" << "0" << "" << "0C 03 00 00 00 01 85 17" << 7;
    // The station's fraction is cut off, not rounded: 2.9 goes out as 02, and 255.9 further down
    // still fits as FF.
    QTest::newRow("station 2.9 is 02") << "2.9" << "3" << "1" << "0" << "" << "02 03 00 00 00 01 84 39" << 7;
    QTest::newRow("station 255") << "255" << "3" << "1" << "0" << "" << "FF 03 00 00 00 01 91 D4" << 7;
    QTest::newRow("station 255.9 is FF") << "255.9" << "3" << "1" << "0" << "" << "FF 03 00 00 00 01 91 D4" << 7;
    // Unlike the station, the function is rounded, with halves going to the even number: 3.5
    // becomes 4 and 2.5 becomes 2. Sharing one conversion between the two fields would break
    // either these rows or the station ones.
    QTest::newRow("function 3.5 is 04") << "1" << "3.5" << "1" << "0" << "" << "01 04 00 00 00 01 31 CA" << 7;
    QTest::newRow("function 2.5 is 02") << "1" << "2.5" << "1" << "0" << "" << "01 02 00 00 00 01 B9 CA" << 7;
    QTest::newRow("function 255.4 is FF") << "1" << "255.4" << "1" << "0" << "" << "01 FF 00 00 00 01 D4 1E" << 7;
    // The range applies to the rounded value: -0.5 becomes 0 and is sent, while -0.6 becomes -1
    // and is refused below.
    QTest::newRow("function -0.5 is 00") << "1" << "-0.5" << "1" << "0" << "" << "01 00 00 00 00 01 C0 0A" << 7;
    QTest::newRow("start 255") << "1" << "3" << "1" << "255" << "" << "01 03 00 FF 00 01 B4 3A" << 7;
    QTest::newRow("start 5e0") << "1" << "3" << "1" << "5e0" << "" << "01 03 00 05 00 01 94 0B" << 7;
    QTest::newRow("length 24") << "1" << "3" << "24" << "0" << "" << "01 03 00 00 00 18 45 C0" << 53;
    // The length is cut like the station, and its range of 1 to 24 applies to the result: 24.9
    // counts as 24, and 0.9 counts as 0 and is refused below.
    QTest::newRow("length 24.9 is 24") << "1" << "3" << "24.9" << "0" << "" << "01 03 00 00 00 18 45 C0" << 53;
    QTest::newRow("length 3") << "1" << "3" << "3" << "0" << "" << "01 03 00 00 00 03 05 CB" << 11;

    // Refused, in the order the fields are checked
    QTest::newRow("empty station before all else") << "" << "x" << "y" << "z" << kStationMessage << "" << 0;
    QTest::newRow("station not a number") << "abc" << "3" << "1" << "0" << kStationMessage << "" << 0;
    QTest::newRow("function before length and start") << "1" << "x" << "y" << "z" << kFunctionMessage << "" << 0;
    QTest::newRow("length before start") << "1" << "3" << "y" << "z" << kLengthMessage << "" << 0;
    // The length is checked twice. Whether it is a number comes before the start, but its range
    // comes after, so 25 with a bad start reports the start.
    QTest::newRow("start before length range") << "1" << "3" << "25" << "z" << kStartMessage << "" << 0;
    QTest::newRow("length 25") << "1" << "3" << "25" << "0" << kLengthRangeMessage << "" << 0;
    QTest::newRow("length 0") << "1" << "3" << "0" << "0" << kLengthRangeMessage << "" << 0;
    QTest::newRow("length 0.9") << "1" << "3" << "0.9" << "0" << kLengthRangeMessage << "" << 0;
    QTest::newRow("length -3") << "1" << "3" << "-3" << "0" << kLengthRangeMessage << "" << 0;
    // Text that reads as "nan" must get the format message, not the range message that 0 and 25
    // get.
    QTest::newRow("length nan") << "1" << "3" << "nan" << "0" << kLengthMessage << "" << 0;

    // A value that does not fit its byte is refused where its field is checked, not sent as 00.
    QTest::newRow("station 300") << "300" << "3" << "1" << "0" << kStationMessage << "" << 0;
    QTest::newRow("station 256") << "256" << "3" << "1" << "0" << kStationMessage << "" << 0;
    QTest::newRow("station -1") << "-1" << "3" << "1" << "0" << kStationMessage << "" << 0;
    // Cutting -0.1 would give a valid 0, so the lower limit has to be tested before the fraction
    // is dropped.
    QTest::newRow("station -0.1") << "-0.1" << "3" << "1" << "0" << kStationMessage << "" << 0;
    QTest::newRow("station 1e300") << "1e300" << "3" << "1" << "0" << kStationMessage << "" << 0;
    QTest::newRow("station 300 before function") << "300" << "x" << "1" << "0" << kStationMessage << "" << 0;
    // These Modbus function codes write to the device, and this button is only meant to read, so
    // they are refused although they fit a byte.
    QTest::newRow("function 5 would write") << "1" << "5" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 6 would write") << "1" << "6" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 15 would write") << "1" << "15" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 16 would write") << "1" << "16" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 22 would write") << "1" << "22" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 23 would write") << "1" << "23" << "1" << "0" << kFunctionMessage << "" << 0;
    // Rounds to 6, so the test for writing codes has to look at the rounded value; looking at the
    // typed 5.6 would let a write out.
    QTest::newRow("function 5.6 would write") << "1" << "5.6" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 256") << "1" << "256" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 255.5 rounds to 256") << "1" << "255.5" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function -0.6 rounds to -1") << "1" << "-0.6" << "1" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("function 300 before length") << "1" << "300" << "x" << "0" << kFunctionMessage << "" << 0;
    QTest::newRow("start 256") << "1" << "3" << "1" << "256" << kStartMessage << "" << 0;
    QTest::newRow("start -1") << "1" << "3" << "1" << "-1" << kStartMessage << "" << 0;
    QTest::newRow("length before start 300") << "1" << "3" << "x" << "300" << kLengthMessage << "" << 0;
    QTest::newRow("start 300 before length range") << "1" << "3" << "30" << "300" << kStartMessage << "" << 0;
    // clang-format on
}

void MeasurementQueryTest::fields()
{
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, length);
    QFETCH(QString, start);
    QFETCH(QString, message);
    QFETCH(QString, frame);
    QFETCH(int, recvLen);

    WindowOnFakeComm w;
    Controls &ui = w.ui();
    setFields(ui, station, function, length, start);
    // The boxes, the picture and CmdText start with values that a click should change or keep, so
    // a step that is skipped, or done too early, shows up in the comparisons.
    ui.txtCommand->setText("previous echo");
    ui.txtState->setPlainText("previous reply");
    ui.PictureShow->setVisible(false);
    w.state().CmdText = "stale";

    // click() runs the connected handler before it returns, so the results can be checked at once
    // without waiting for events.
    ui.comDoOnce->click();

    // Checked ahead of the branch because the picture must come back for refused fields too.
    // isVisibleTo asks about the picture relative to the window, so the window itself need not be
    // on screen.
    QVERIFY(ui.PictureShow->isVisibleTo(w.window.get()));
    if (!message.isEmpty()) {
        // Comparing the whole list also fails on a second box, as when checking goes on after the
        // first bad field.
        QCOMPARE(w.messages->texts(), QStringList{message});
        // Only the echo being built is emptied; start-up's RecvLen and CmdType stay.
        const RequestSent refused{
            .echo = "previous echo", .reply = "previous reply", .recvLen = 11, .light = Light::Red};
        QCOMPARE(w.requestSent(), refused);
        return;
    }

    QVERIFY(w.messages->boxes.isEmpty());
    // Receive events are off while the frame is built, then armed for the reply.
    const RequestSent expected{.sent = {frame},
                               .echo = frame + " ",
                               .cmdText = frame + " ",
                               .cmdType = 1,
                               .recvLen = recvLen,
                               .thresholds = {0, recvLen},
                               .receiveResets = 1,
                               .light = Light::Yellow};
    // The echo and CmdText put a blank after every byte, the last one included, hence the added "
    // "; the sent frame is compared without it.
    QCOMPARE(w.requestSent(), expected);
    QCOMPARE(w.comm->inputLen, 0);
    QCOMPARE(w.comm->inputMode, 1);
}

void MeasurementQueryTest::startUpFieldsSendFirstRegister()
{
    WindowOnFakeComm w;
    w.comm->input = hex("99 99"); // stale bytes from before the request

    w.ui().comDoOnce->click();

    QCOMPARE(w.sentHex(), QStringList{"01 03 00 00 00 01 84 0A"});
    // Left in the buffer, the two old bytes would count towards the 7 awaited and shift the reply.
    QVERIFY(w.comm->input.isEmpty());
    // HiByte holds the CRC byte that is sent first and LoByte the one sent last, matching the 84
    // 0A that ends the frame.
    QCOMPARE(w.state().HiByte, 0x84);
    QCOMPARE(int(w.state().LoByte), 0x0A);
}

void MeasurementQueryTest::closedPort()
{
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    ui.comDoOnce->click(); // a first request: echo, RecvLen 7, CmdType 1
    w.comm->open = false;
    // A different length makes an unwanted update visible: two registers would need a RecvLen of 5
    // + 2 * 2 = 9, so the 7 expected below shows that the failed request did not replace it.
    ui.txtDataLength->setText("2");
    ui.txtState->setPlainText("reply to the first request");

    ui.comDoOnce->click();

    QCOMPARE(w.messages->texts(), QStringList{kPortMessage});
    QCOMPARE(w.messages->boxes.first().icon, MessageBoxes::Icon::None);
    QVERIFY(w.messages->boxes.first().title.isEmpty());
    // The first request's frame, echo and reply length stay; the boxes are emptied.
    const RequestSent expected{.sent = {"01 03 00 00 00 01 84 0A"},
                               .echo = "01 03 00 00 00 01 84 0A ",
                               .cmdType = 1,
                               .recvLen = 7,
                               .thresholds = {0, 7},
                               .receiveResets = 1,
                               .light = Light::Red,
                               .commReady = false};
    // CommReady turns false here, which is what keeps later polling ticks from querying the port.
    QCOMPARE(w.requestSent(), expected);
}

void MeasurementQueryTest::closedPortAfterRefusedFieldsStaysQuiet()
{
    // The field checks come first: a wrong field is the only message, and CommReady stays.
    WindowOnFakeComm w;
    w.comm->open = false;
    w.ui().txtStationID->setText("300");

    w.ui().comDoOnce->click();

    QCOMPARE(w.messages->texts(), QStringList{kStationMessage});
    // The light is red after a closed port as well, so CommReady is what shows that the port was
    // not tried.
    QVERIFY(w.state().CommReady);
    QCOMPARE(w.light(), Light::Red);
}

// The tests build real widgets, so they need the full application object, unlike the frame builder
// tests.
QTEST_MAIN(MeasurementQueryTest)

#include "measurement_query_test.moc"
