/*
 * Checks what the main window does when its serial port raises an event: which boxes change, how
 * the counter and the light move, and what stays in the port's input. Each case builds a fresh
 * window on a fake port, sets the command type and reply length, notes the request if there is
 * one, queues the reply bytes and lets the event fire. That order matters, because a reply is
 * judged against the request outstanding when the event comes. One large table drives a shared
 * test body; smaller tests cover text colour, a reply that comes in two parts and the counter's
 * upper limit.
 */
#include "protocol/reply_decoding.h"
#include "support/frames.h"
#include "support/window_on_fake_comm.h"

#include <QTest>

#include <algorithm>
#include <limits>

namespace {

// What the boxes hold before a reply comes, so that any change shows.
const QString kValueBefore = "111";
const QString kParameterBefore = "222";
const QString kAddressBefore = "33";
const QString kReplyBefore = "old reply";

// None of these texts is an expected result in the rows below, so a box that was written to cannot
// pass for one left alone. Both address boxes get the same text because one expected column covers
// them both.
void fillBoxes(Controls &ui)
{
    ui.txtValue(0)->setText(kValueBefore);
    ui.txtsetValue(4)->setText(kParameterBefore);
    ui.txtSetID(0)->setText(kAddressBefore);
    ui.txtStationID->setText(kAddressBefore);
    ui.txtState->setPlainText(kReplyBefore);
}

QColor textColour(const QLineEdit *box)
{
    return box->palette().color(QPalette::Text);
}

// The box hands out its palette read-only, so a copy is changed and set back.
void setTextColour(QLineEdit *box, const QColor &colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot named like another with _data added
// supplies that test's rows. Rename the two together, or the test loses its rows.
class ReceiveHandlerTest : public QObject
{
    Q_OBJECT

  private slots:
    void reply_data();
    void reply();
    void valueTurnsBlackOnlyWhenShown();
    void replySplitOverTwoEvents_data();
    void replySplitOverTwoEvents();
    void receiveCountSaturates();
};

namespace {

// What was asked before the reply came: nothing (""), active-upload mode ("upload"), or the
// first six bytes of the request sent.
void askFor(WindowOnFakeComm &w, const QString &request)
{
    // Readings in this mode answer no request, so only the flag is set and nothing is put on the
    // port.
    if (request == "upload") {
        w.window->pending().setUploading(true);
        return;
    }
    if (request.isEmpty())
        return;
    // The leading :: is needed because the QString parameter hides the function of the same name.
    w.comm->setOutput(bytesOf(::request(request.toLatin1().constData())));
}

} // namespace

void ReceiveHandlerTest::reply_data()
{
    QTest::addColumn<int>("cmdType");
    QTest::addColumn<int>("recvLen");
    QTest::addColumn<int>("paramIndex");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("value");     // txtValue(0)
    QTest::addColumn<QString>("parameter"); // txtsetValue(4)
    QTest::addColumn<QString>("address");   // txtSetID(0) and txtStationID
    QTest::addColumn<int>("counted");       // added to RecvCount
    QTest::addColumn<bool>("green");

    // A result column that holds v, p or a expects that box to keep its old text.
    const QString v = kValueBefore, p = kParameterBefore, a = kAddressBefore;
    // Address 1, function 3, two data bytes, then 01 A4 = 1 * 256 + 164 = 420. The CRC follows low
    // byte first.
    const QString r420 = "01 03 02 01 A4 B8 6F";
    const QString three = "01 03 06 01 A4 00 10 FF FF 51 08"; // 420, 16, 65535
    const QString one = "01 03 00 00 00 01";                  // the start-up query
    const QString read3 = "01 03 00 00 00 03";
    const QString param = "01 03 00 09 00 01";
    const QString readAddr = "FA 25 02 00 00 01";
    const QString change = "07 06 0B 00 00 02";
    const int rx = CommControl::EvReceive;

    // clang-format off
    // Measurements that answer the query: whole frames with a correct CRC
    QTest::newRow("420") << 1 << 7 << 4 << one << rx << r420 << "420" << p << a << 1 << true;
    // RecvLen is 3 bytes of header, 2 for each register and 2 of CRC: 3 + 6 + 2 = 11. The event
    // adds 1 to the counter and the second register, 16, adds another; the third is FF FF, which
    // is not counted, so the total is 2.
    QTest::newRow("420, 16, 65535") << 1 << 11 << 4 << read3 << rx << three << "420" << p << a << 2 << true;
    // FF FF is passed over only when counting later registers; as the first register it is still
    // shown.
    QTest::newRow("65535 first is shown") << 1 << 7 << 4 << one << rx << "01 03 02 FF FF B9 F4" << "65535" << p << a << 1 << true;
    QTest::newRow("65535 second not counted") << 1 << 9 << 4 << "01 03 00 00 00 02" << rx << "01 03 04 01 A4 FF FF BB 9C" << "420" << p << a << 1 << true;
    QTest::newRow("trailing bytes") << 1 << 7 << 4 << one << rx << r420 + " 00 11" << "420" << p << a << 1 << true;
    // The frame has to be found at an offset: read from the first byte, 00 would be taken for the
    // address and 01 for the function.
    QTest::newRow("stray byte before the frame") << 1 << 7 << 4 << one << rx << "00 " + r420 << "420" << p << a << 1 << true;
    QTest::newRow("function 4 asked and answered") << 1 << 7 << 4 << "01 04 00 00 00 01" << rx << "01 04 02 01 A4 B9 1B" << "420" << p << a << 1 << true;

    // Frames that do not answer the query: shown and counted, never decoded
    QTest::newRow("from address 2") << 1 << 7 << 4 << one << rx << "02 03 02 01 A4 FC 6F" << v << p << a << 1 << true;
    QTest::newRow("from address 0") << 1 << 7 << 4 << one << rx << "00 03 02 01 A4 85 AF" << v << p << a << 1 << true;
    QTest::newRow("function 4 to a function 3 query") << 1 << 7 << 4 << one << rx << "01 04 02 01 A4 B9 1B" << v << p << a << 1 << true;
    // 0x25 is the function of the address replies further down. The data sits where a
    // measurement's would, so only the function code tells the two apart.
    QTest::newRow("function 0x25 to a query") << 1 << 7 << 4 << one << rx << "01 25 02 01 A4 B3 27" << v << p << a << 1 << true;
    // With the two extra bytes this is 7 long, like a one-register answer, so length alone must
    // not decide. Function 83 is 03 with the top bit set, which is how Modbus marks an exception.
    QTest::newRow("exception, then two bytes") << 1 << 7 << 4 << one << rx << "01 83 02 C0 F1 00 00" << v << p << a << 1 << true;
    QTest::newRow("exception reply") << 1 << 7 << 4 << one << rx << "01 83 02 C0 F1" << v << p << a << 1 << true;
    // The same frame that gives 420 above is refused here, because three registers need a byte
    // count of 6 and this one has 2.
    QTest::newRow("one register to a three-register query") << 1 << 11 << 4 << read3 << rx << r420 << v << p << a << 1 << true;
    QTest::newRow("odd byte count") << 1 << 11 << 4 << read3 << rx << "01 03 03 01 A4 00 6E 8E" << v << p << a << 1 << true;
    QTest::newRow("no registers") << 1 << 7 << 4 << one << rx << "01 03 00 20 F0" << v << p << a << 1 << true;
    // A good frame, but with no request on record there is nothing for it to answer.
    QTest::newRow("no request yet") << 1 << 7 << 4 << "" << rx << r420 << v << p << a << 1 << true;
    QTest::newRow("broadcast asks for no reply") << 1 << 7 << 4 << "00 03 00 00 00 01" << rx << "00 03 02 01 A4 85 AF" << v << p << a << 1 << true;
    QTest::newRow("header only") << 1 << 7 << 4 << one << rx << "01 03 02 01" << v << p << a << 1 << true;
    QTest::newRow("CRC missing") << 1 << 7 << 4 << one << rx << "01 03 02 01 A4" << v << p << a << 1 << true;
    QTest::newRow("one CRC byte") << 1 << 7 << 4 << one << rx << "01 03 02 01 A4 B8" << v << p << a << 1 << true;
    // A byte count of 4 needs 3 + 4 + 2 = 9 bytes and only 7 came, so the count must be checked
    // against the length received.
    QTest::newRow("byte count beyond reply") << 1 << 11 << 4 << read3 << rx << "01 03 04 01 A4 B8 6F" << v << p << a << 1 << true;
    QTest::newRow("bad CRC") << 1 << 7 << 4 << one << rx << "01 03 02 01 A4 B8 6E" << v << p << a << 1 << true;
    QTest::newRow("corrupted data") << 1 << 7 << 4 << one << rx << "01 03 02 01 A5 B8 6F" << v << p << a << 1 << true;
    QTest::newRow("CRC high byte first") << 1 << 7 << 4 << one << rx << "01 03 02 01 A4 6F B8" << v << p << a << 1 << true;
    QTest::newRow("corrupted three registers") << 1 << 11 << 4 << read3 << rx << "01 03 06 01 A4 00 10 FF FF 51 09" << v << p << a << 1 << true;
    QTest::newRow("single byte 05") << 1 << 7 << 4 << one << rx << "05" << v << p << a << 1 << true;
    // An event with nothing to read still counts and turns the light green.
    QTest::newRow("no bytes") << 1 << 7 << 4 << one << rx << "" << v << p << a << 1 << true;

    // Active upload: any reading of three registers, function 3 or 4; RecvLen bounds it
    QTest::newRow("upload") << 1 << 11 << 4 << "upload" << rx << three << "420" << p << a << 2 << true;
    // RecvLen 7 has room for (7 - 5) / 2 = 1 register, so 420 is shown, 16 is not reached and only
    // the event counts.
    QTest::newRow("upload, RecvLen 7 left by a read") << 1 << 7 << 4 << "upload" << rx << three << "420" << p << a << 1 << true;
    // Here (5 - 5) / 2 = 0 registers fit, so even a whole reading shows nothing.
    QTest::newRow("upload, RecvLen 5") << 1 << 5 << 4 << "upload" << rx << three << v << p << a << 1 << true;
    // The second frame carries 500, 32 and 48. The count is 1 for the event plus 1 each for 32 and
    // 48, which makes 3; if the older frame were counted as well, its 16 would make it 4.
    QTest::newRow("upload, two readings: the newest") << 1 << 11 << 4 << "upload" << rx << three + " 01 03 06 01 F4 00 20 00 30 90 AF" << "500" << p << a << 3 << true;
    QTest::newRow("upload, not three registers") << 1 << 11 << 4 << "upload" << rx << r420 << v << p << a << 1 << true;

    // Parameter replies
    QTest::newRow("parameter 65531") << 2 << 7 << 4 << param << rx << "01 03 02 FF FB B8 37" << v << "65531" << a << 1 << true;
    QTest::newRow("parameter 500") << 2 << 7 << 4 << param << rx << "01 03 02 01 F4 B8 53" << v << "500" << a << 1 << true;
    QTest::newRow("parameter short") << 2 << 7 << 4 << param << rx << "01 03 02 FF" << v << p << a << 1 << true;
    QTest::newRow("parameter bad CRC") << 2 << 7 << 4 << param << rx << "01 03 02 FF FB B8 38" << v << p << a << 1 << true;
    QTest::newRow("parameter with one data byte") << 2 << 7 << 4 << param << rx << "01 03 01 05 30 4B" << v << p << a << 1 << true;
    QTest::newRow("parameter from address 2") << 2 << 7 << 4 << param << rx << "02 03 02 01 A4 FC 6F" << v << p << a << 1 << true;
    // The reply is as good as in the first parameter row, but ParamIndex 0 has no box to fill, so
    // the one for row 4 must stay as it was.
    QTest::newRow("parameter row without a box") << 2 << 7 << 0 << param << rx << "01 03 02 FF FB B8 37" << v << p << a << 1 << true;

    // Address replies: a whole 0x25 frame from a device address, carrying a device address
    QTest::newRow("address 10") << 5 << 7 << 4 << readAddr << rx << "01 25 01 0A 91 84" << v << p << "10" << 1 << true;
    // The request told device 7 to become 2, so the answer comes from the new address and carries
    // it too.
    QTest::newRow("address 2 after a change to 2") << 5 << 6 << 4 << change << rx << "02 25 01 02 90 06" << v << p << "2" << 1 << true;
    // The frame is well formed, yet it comes from 7, the address being given up, so it does not
    // confirm the change.
    QTest::newRow("reply from the old address after a change") << 5 << 6 << 4 << change << rx << "07 25 01 07 50 C9" << v << p << a << 1 << true;
    QTest::newRow("address without CRC") << 5 << 7 << 4 << readAddr << rx << "FA 25 01 FA" << v << p << a << 1 << true;
    QTest::newRow("address short") << 5 << 7 << 4 << readAddr << rx << "01 25 01" << v << p << a << 1 << true;
    QTest::newRow("six bytes of noise") << 5 << 7 << 4 << readAddr << rx << "5A 77 31 77 0C 9E" << v << p << a << 1 << true;
    QTest::newRow("address bad CRC") << 5 << 7 << 4 << readAddr << rx << "01 25 01 09 91 84" << v << p << a << 1 << true;
    // 0 is the broadcast address, and 250 (FA) in the next row is the one the address query is
    // sent to. Neither counts as a device's own address, so neither may reach the boxes.
    QTest::newRow("address 0 carried") << 5 << 7 << 4 << readAddr << rx << "01 25 01 00 11 83" << v << p << a << 1 << true;
    QTest::newRow("address 250 carried") << 5 << 7 << 4 << readAddr << rx << "01 25 01 FA 91 C0" << v << p << a << 1 << true;
    QTest::newRow("from the broadcast address") << 5 << 7 << 4 << readAddr << rx << "00 25 01 05 D0 7C" << v << p << a << 1 << true;
    QTest::newRow("from address 250") << 5 << 7 << 4 << readAddr << rx << "FA 25 01 FA A0 E4" << v << p << a << 1 << true;
    QTest::newRow("address exception") << 5 << 7 << 4 << readAddr << rx << "01 A5 02 DA 91" << v << p << a << 1 << true;
    // The echo holds the new address, 2, but its function is 6, and an address is taken only from
    // a 0x25 frame.
    QTest::newRow("function-6 echo of a change") << 5 << 6 << 4 << change << rx << "07 06 0B 00 00 02 0A 49" << v << p << a << 1 << true;

    // Nothing to decode
    QTest::newRow("CmdType 0") << 0 << 11 << 4 << "" << rx << r420 << v << p << a << 1 << true;
    // This echoes a write of 01 F4 = 500. The reply text is shown, but the number goes into no
    // box.
    QTest::newRow("CmdType 3") << 3 << 6 << 4 << "02 06 0A 09 01 F4" << rx << "02 06 0A 09 01 F4 5A 34" << v << p << a << 1 << true;
    QTest::newRow("every digit") << 0 << 11 << 4 << "" << rx << "0A FF 00 0F 10 9B" << v << p << a << 1 << true;

    // Other events: counted only
    QTest::newRow("device lost") << 1 << 7 << 4 << one << 1010 << r420 << v << p << a << 1 << false;
    QTest::newRow("event 1") << 1 << 7 << 4 << one << 1 << r420 << v << p << a << 1 << false;
    // clang-format on
}

void ReceiveHandlerTest::reply()
{
    QFETCH(int, cmdType);
    QFETCH(int, recvLen);
    QFETCH(int, paramIndex);
    QFETCH(QString, request);
    QFETCH(int, event);
    QFETCH(QString, bytes);
    QFETCH(QString, value);
    QFETCH(QString, parameter);
    QFETCH(QString, address);
    QFETCH(int, counted);
    QFETCH(bool, green);

    WindowOnFakeComm w;
    Controls &ui = w.ui();
    fillBoxes(ui);
    w.state().CmdType = std::int16_t(cmdType);
    w.state().RecvLen = std::int16_t(recvLen);
    w.state().ParamIndex = std::int16_t(paramIndex);
    // Starting above 0 tells adding to the counter from setting it: a row with 2 must end at 42.
    w.state().RecvCount = 40;
    askFor(w, request);
    // Neither number is what a read should leave behind, so the checks at the end can tell that
    // the handler set both.
    w.comm->inputLen = 5;
    w.comm->inputMode = 0;
    const QByteArray received = hex(bytes);
    // This only queues the bytes. The event is raised separately, so a row can pair the same bytes
    // with another event number.
    w.comm->arrive(received);

    w.comm->raise(event);

    const QString shown = event == CommControl::EvReceive ? replyText(received) : kReplyBefore;
    QCOMPARE(ui.txtState->toPlainText(), shown);
    QCOMPARE(ui.txtValue(0)->text(), value);
    QCOMPARE(ui.txtsetValue(4)->text(), parameter);
    QCOMPARE(ui.txtSetID(0)->text(), address);
    QCOMPARE(ui.txtStationID->text(), address);
    QCOMPARE(w.state().RecvCount, 40 + counted);
    QCOMPARE(ui.lblErrCounter->text(), QString::number(40 + counted));
    QCOMPARE(w.light(), green ? Light::Green : Light::Red);
    // A refused reply is silent: it leaves its trace in the reply text and the counter, not in a
    // message box.
    QVERIFY(w.messages->boxes.isEmpty());
    if (event != CommControl::EvReceive) {
        QCOMPARE(w.comm->input, received); // left waiting
        return;
    }
    QVERIFY(w.comm->input.isEmpty());
    // This holds for refused and empty replies too, so the reset must not depend on the reply
    // being accepted.
    if (cmdType == 1) {
        QCOMPARE(w.comm->inputLen, 0);
        QCOMPARE(w.comm->inputMode, 1);
    }
}

// The first reply ends in 6E where the right CRC byte is 6F, so the red must stay; only the
// second, correct one turns the text black.
void ReceiveHandlerTest::valueTurnsBlackOnlyWhenShown()
{
    WindowOnFakeComm w;
    QLineEdit *value = w.ui().txtValue(0);
    setTextColour(value, Qt::red);
    w.state().CmdType = 1;
    w.state().RecvLen = 7;
    askFor(w, "01 03 00 00 00 01");

    w.comm->arrive(hex("01 03 02 01 A4 B8 6E"));
    w.comm->raise(CommControl::EvReceive);
    QCOMPARE(textColour(value), QColor(Qt::red));

    // Asked again so that the second reply has a request to answer, whatever became of the first
    // one.
    askFor(w, "01 03 00 00 00 01");
    w.comm->arrive(hex("01 03 02 01 A4 B8 6F"));
    w.comm->raise(CommControl::EvReceive);
    QCOMPARE(textColour(value), QColor(Qt::black));
}

void ReceiveHandlerTest::replySplitOverTwoEvents_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("value");

    // The answer begun in the first event is decoded when its last byte comes.
    QTest::newRow("answer to a query") << true << "420";
    // Nothing asked: neither half answers anything.
    QTest::newRow("nothing asked") << false << kValueBefore;
}

void ReceiveHandlerTest::replySplitOverTwoEvents()
{
    QFETCH(bool, asked);
    QFETCH(QString, value);
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    ui.txtValue(0)->setText(kValueBefore);
    w.state().CmdType = 1;
    w.state().RecvLen = 7;
    if (asked)
        askFor(w, "01 03 00 00 00 01");
    // The first four bytes meet this threshold, but the last three do not by themselves. With
    // nothing asked, one event is therefore counted; with a query outstanding, the expected count
    // of 2 means that the rest raises an event as well.
    w.comm->rThreshold = 4;

    w.comm->deliver(hex("01 03 02 01"));
    QCOMPARE(ui.txtState->toPlainText(), QString(" 01 03 02 01"));
    w.comm->deliver(hex("A4 B8 6F"));

    QCOMPARE(ui.txtValue(0)->text(), value);
    QCOMPARE(w.state().RecvCount, asked ? 2 : 1);
}

void ReceiveHandlerTest::receiveCountSaturates()
{
    // The counter starts at 2147483646, so the event alone brings it to the limit of 2147483647
    // and the register holding 16 finds no room.
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    WindowOnFakeComm w;
    w.state().CmdType = 1;
    w.state().RecvLen = 11;
    w.state().RecvCount = most - 1;
    askFor(w, "01 03 00 00 00 03");

    // The event reaches the top; the second register's count would pass it.
    w.comm->arrive(hex("01 03 06 01 A4 00 10 FF FF 51 08"));
    w.comm->raise(CommControl::EvReceive);
    QCOMPARE(w.state().RecvCount, most);
    QCOMPARE(w.ui().lblErrCounter->text(), QString("2147483647"));
    QCOMPARE(w.ui().txtValue(0)->text(), QString("420"));

    // Events that are only counted must stop at the limit as well, since one more addition would
    // overflow the signed 32-bit counter.
    w.comm->raise(CommControl::EvDeviceLost);
    QCOMPARE(w.state().RecvCount, most);
    QCOMPARE(w.ui().lblErrCounter->text(), QString("2147483647"));
}

// The window and its boxes are widgets, so this macro is used to create a full GUI application
// object first.
QTEST_MAIN(ReceiveHandlerTest)

#include "receive_handler_test.moc"
