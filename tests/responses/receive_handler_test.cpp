#include "support/window_on_fake_comm.h"

#include <QTest>

#include <limits>

namespace {

// What the boxes hold before a reply comes, so that any change shows.
const QString kValueBefore = "111";
const QString kParameterBefore = "222";
const QString kAddressBefore = "33";
const QString kReplyBefore = "old reply";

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

void setTextColour(QLineEdit *box, const QColor &colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

} // namespace

class ReceiveHandlerTest : public QObject
{
    Q_OBJECT

  private slots:
    void reply_data();
    void reply();
    void valueTurnsBlackOnlyWhenShown();
    void replySplitOverTwoEvents();
    void receiveCountSaturates();
};

void ReceiveHandlerTest::reply_data()
{
    QTest::addColumn<int>("cmdType");
    QTest::addColumn<int>("recvLen");
    QTest::addColumn<int>("paramIndex");
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("replyText");
    QTest::addColumn<QString>("value");     // txtValue(0)
    QTest::addColumn<QString>("parameter"); // txtsetValue(4)
    QTest::addColumn<QString>("address");   // txtSetID(0) and txtStationID
    QTest::addColumn<int>("counted");       // added to RecvCount
    QTest::addColumn<bool>("green");

    const QString v = kValueBefore, p = kParameterBefore, a = kAddressBefore;
    const QString r420 = "01 03 02 01 A4 B8 6F";
    const QString three = "01 03 06 01 A4 00 10 FF FF 51 08"; // 420, 16, 65535

    // clang-format off
    // Measurements: whole frames with a correct CRC
    QTest::newRow("420") << 1 << 7 << 4 << 2 << r420 << " " + r420 << "420" << p << a << 1 << true;
    QTest::newRow("420, 16, 65535") << 1 << 11 << 4 << 2 << three << " " + three << "420" << p << a << 2 << true;
    QTest::newRow("65535 first is shown") << 1 << 7 << 4 << 2 << "01 03 02 FF FF B9 F4" << " 01 03 02 FF FF B9 F4" << "65535" << p << a << 1 << true;
    QTest::newRow("65535 second not counted") << 1 << 9 << 4 << 2 << "01 03 04 01 A4 FF FF BB 9C" << " 01 03 04 01 A4 FF FF BB 9C" << "420" << p << a << 1 << true;
    QTest::newRow("RecvLen bounds registers") << 1 << 7 << 4 << 2 << three << " " + three << "420" << p << a << 1 << true;
    QTest::newRow("frame shorter than RecvLen") << 1 << 11 << 4 << 2 << r420 << " " + r420 << "420" << p << a << 1 << true;
    QTest::newRow("odd byte count: half register left") << 1 << 11 << 4 << 2 << "01 03 03 01 A4 00 6E 8E" << " 01 03 03 01 A4 00 6E 8E" << "420" << p << a << 1 << true;
    QTest::newRow("trailing bytes") << 1 << 11 << 4 << 2 << r420 + " 00 11" << " " + r420 + " 00 11" << "420" << p << a << 1 << true;
    QTest::newRow("two frames in one event") << 1 << 11 << 4 << 2 << three + " 01 03 06 01 F4 00 20 00 30 90 AF" << " " + three + " 01 03 06 01 F4 00 20 00 30 90 AF" << "420" << p << a << 2 << true;
    QTest::newRow("RecvLen 5") << 1 << 5 << 4 << 2 << r420 << " " + r420 << v << p << a << 1 << true;
    QTest::newRow("RecvLen 0") << 1 << 0 << 4 << 2 << three << " " + three << v << p << a << 1 << true;
    QTest::newRow("no registers") << 1 << 7 << 4 << 2 << "01 03 00 20 F0" << " 01 03 00 20 F0" << v << p << a << 1 << true;

    // Measurements that are not a whole, correct frame: shown and counted, never decoded
    QTest::newRow("header only") << 1 << 7 << 4 << 2 << "01 03 02 01" << " 01 03 02 01" << v << p << a << 1 << true;
    QTest::newRow("CRC missing") << 1 << 7 << 4 << 2 << "01 03 02 01 A4" << " 01 03 02 01 A4" << v << p << a << 1 << true;
    QTest::newRow("one CRC byte") << 1 << 7 << 4 << 2 << "01 03 02 01 A4 B8" << " 01 03 02 01 A4 B8" << v << p << a << 1 << true;
    QTest::newRow("byte count beyond reply") << 1 << 11 << 4 << 2 << "01 03 04 01 A4 B8 6F" << " 01 03 04 01 A4 B8 6F" << v << p << a << 1 << true;
    QTest::newRow("bad CRC") << 1 << 7 << 4 << 2 << "01 03 02 01 A4 B8 6E" << " 01 03 02 01 A4 B8 6E" << v << p << a << 1 << true;
    QTest::newRow("corrupted data") << 1 << 7 << 4 << 2 << "01 03 02 01 A5 B8 6F" << " 01 03 02 01 A5 B8 6F" << v << p << a << 1 << true;
    QTest::newRow("CRC high byte first") << 1 << 7 << 4 << 2 << "01 03 02 01 A4 6F B8" << " 01 03 02 01 A4 6F B8" << v << p << a << 1 << true;
    QTest::newRow("corrupted three registers") << 1 << 11 << 4 << 2 << "01 03 06 01 A4 00 10 FF FF 51 09" << " 01 03 06 01 A4 00 10 FF FF 51 09" << v << p << a << 1 << true;
    QTest::newRow("stray byte before the frame") << 1 << 7 << 4 << 2 << "00 " + r420 << " 00 " + r420 << v << p << a << 1 << true;
    QTest::newRow("exception reply") << 1 << 7 << 4 << 2 << "01 83 02 C0 F1" << " 01 83 02 C0 F1" << v << p << a << 1 << true;
    QTest::newRow("single byte 05") << 1 << 7 << 4 << 2 << "05" << " 05" << v << p << a << 1 << true;
    QTest::newRow("no bytes") << 1 << 7 << 4 << 2 << "" << "" << v << p << a << 1 << true;

    // Parameter replies
    QTest::newRow("parameter 65531") << 2 << 7 << 4 << 2 << "01 03 02 FF FB B8 37" << " 01 03 02 FF FB B8 37" << v << "65531" << a << 1 << true;
    QTest::newRow("parameter 500") << 2 << 7 << 4 << 2 << "01 03 02 01 F4 B8 53" << " 01 03 02 01 F4 B8 53" << v << "500" << a << 1 << true;
    QTest::newRow("parameter short") << 2 << 7 << 4 << 2 << "01 03 02 FF" << " 01 03 02 FF" << v << p << a << 1 << true;
    QTest::newRow("parameter bad CRC") << 2 << 7 << 4 << 2 << "01 03 02 FF FB B8 38" << " 01 03 02 FF FB B8 38" << v << p << a << 1 << true;
    QTest::newRow("parameter with one data byte") << 2 << 7 << 4 << 2 << "01 03 01 05 30 4B" << " 01 03 01 05 30 4B" << v << p << a << 1 << true;
    QTest::newRow("parameter row without a box") << 2 << 7 << 0 << 2 << "01 03 02 FF FB B8 37" << " 01 03 02 FF FB B8 37" << v << p << a << 1 << true;

    // Address replies: byte 3, as the reply stands
    QTest::newRow("address 10") << 5 << 7 << 4 << 2 << "01 25 01 0A 91 84" << " 01 25 01 0A 91 84" << v << p << "10" << 1 << true;
    QTest::newRow("address 250") << 5 << 7 << 4 << 2 << "FA 25 01 FA" << " FA 25 01 FA" << v << p << "250" << 1 << true;
    QTest::newRow("address short") << 5 << 7 << 4 << 2 << "01 25 01" << " 01 25 01" << v << p << a << 1 << true;

    // Nothing to decode
    QTest::newRow("CmdType 0") << 0 << 11 << 4 << 2 << r420 << " " + r420 << v << p << a << 1 << true;
    QTest::newRow("CmdType 3") << 3 << 6 << 4 << 2 << "02 06 0A 09 01 F4 5A 34" << " 02 06 0A 09 01 F4 5A 34" << v << p << a << 1 << true;
    QTest::newRow("every digit") << 0 << 11 << 4 << 2 << "0A FF 00 0F 10 9B" << " 0A FF 00 0F 10 9B" << v << p << a << 1 << true;

    // Other events: counted only
    QTest::newRow("device lost") << 1 << 7 << 4 << 1010 << r420 << kReplyBefore << v << p << a << 1 << false;
    QTest::newRow("event 1") << 1 << 7 << 4 << 1 << r420 << kReplyBefore << v << p << a << 1 << false;
    // clang-format on
}

void ReceiveHandlerTest::reply()
{
    QFETCH(int, cmdType);
    QFETCH(int, recvLen);
    QFETCH(int, paramIndex);
    QFETCH(int, event);
    QFETCH(QString, bytes);
    QFETCH(QString, replyText);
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
    w.state().RecvCount = 40;
    w.comm->inputLen = 5;
    w.comm->inputMode = 0;
    const QByteArray received = QByteArray::fromHex(bytes.toLatin1());
    w.comm->input = received;

    w.comm->raise(event);

    QCOMPARE(ui.txtState->toPlainText(), replyText);
    QCOMPARE(ui.txtValue(0)->text(), value);
    QCOMPARE(ui.txtsetValue(4)->text(), parameter);
    QCOMPARE(ui.txtSetID(0)->text(), address);
    QCOMPARE(ui.txtStationID->text(), address);
    QCOMPARE(w.state().RecvCount, 40 + counted);
    QCOMPARE(ui.lblErrCounter->text(), QString::number(40 + counted));
    QCOMPARE(w.light(), green ? Light::Green : Light::Red);
    QVERIFY(w.messages->boxes.isEmpty());
    if (event != CommControl::EvReceive) {
        QCOMPARE(w.comm->input, received); // left waiting
        return;
    }
    QVERIFY(w.comm->input.isEmpty());
    if (cmdType == 1) {
        QCOMPARE(w.comm->inputLen, 0);
        QCOMPARE(w.comm->inputMode, 1);
    }
}

void ReceiveHandlerTest::valueTurnsBlackOnlyWhenShown()
{
    WindowOnFakeComm w;
    QLineEdit *value = w.ui().txtValue(0);
    setTextColour(value, Qt::red);
    w.state().CmdType = 1;
    w.state().RecvLen = 7;

    w.comm->input = QByteArray::fromHex("01 03 02 01 A4 B8 6E");
    w.comm->raise(CommControl::EvReceive);
    QCOMPARE(textColour(value), QColor(Qt::red));

    w.comm->input = QByteArray::fromHex("01 03 02 01 A4 B8 6F");
    w.comm->raise(CommControl::EvReceive);
    QCOMPARE(textColour(value), QColor(Qt::black));
}

void ReceiveHandlerTest::replySplitOverTwoEvents()
{
    // A threshold below the reply's length splits it: neither half is a frame.
    WindowOnFakeComm w;
    Controls &ui = w.ui();
    ui.txtValue(0)->setText(kValueBefore);
    w.state().CmdType = 1;
    w.state().RecvLen = 7;
    w.comm->rThreshold = 3;

    w.comm->deliver(QByteArray::fromHex("01 03 02 01"));
    QCOMPARE(ui.txtState->toPlainText(), QString(" 01 03 02 01"));
    w.comm->deliver(QByteArray::fromHex("A4 B8 6F"));

    QCOMPARE(ui.txtState->toPlainText(), QString(" A4 B8 6F"));
    QCOMPARE(ui.txtValue(0)->text(), kValueBefore);
    QCOMPARE(w.state().RecvCount, 2);
}

void ReceiveHandlerTest::receiveCountSaturates()
{
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    WindowOnFakeComm w;
    w.state().CmdType = 1;
    w.state().RecvLen = 11;
    w.state().RecvCount = most - 1;

    // The event reaches the top; the second register's count would pass it.
    w.comm->input = QByteArray::fromHex("01 03 06 01 A4 00 10 FF FF 51 08");
    w.comm->raise(CommControl::EvReceive);
    QCOMPARE(w.state().RecvCount, most);
    QCOMPARE(w.ui().lblErrCounter->text(), QString("2147483647"));
    QCOMPARE(w.ui().txtValue(0)->text(), QString("420"));

    w.comm->raise(CommControl::EvDeviceLost);
    QCOMPARE(w.state().RecvCount, most);
    QCOMPARE(w.ui().lblErrCounter->text(), QString("2147483647"));
}

QTEST_MAIN(ReceiveHandlerTest)

#include "receive_handler_test.moc"
