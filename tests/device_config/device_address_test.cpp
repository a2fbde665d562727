// "读地址" and "执行" of the device address frame, clicked on the real window.

#include "support/window_on_fake_comm.h"

#include <QtTest>

namespace {

// Clicks the two address buttons on a real window with a fake port and compares a RequestSent
// snapshot of the window and port with the expected one. Accepted addresses must give an exact
// frame, and refused ones a message and an otherwise unchanged snapshot. With the port closed, the
// request is prepared and shown but does not go out. The tests with a _data slot run once per row,
// each time on a fresh window.
const QString kOldWrong = QStringLiteral("你输入的原设备地址格式有误!");
const QString kNewWrong = QStringLiteral("你输入的目标设备地址格式有误!");
const QString kZero = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
// Differs from kZero only by the final exclamation mark, so comparing the texts also shows which
// of the two checks refused the address.
const QString kOutOfRange = QStringLiteral("请指定正确的设备地址，正确值范围为1-35!");

} // namespace

class DeviceAddressTest : public QObject
{
    Q_OBJECT

  private slots:
    void addressRequestSends_data();
    void addressRequestSends();
    void changeAddressRefuses_data();
    void changeAddressRefuses();
    void requestWithPortClosed_data();
    void requestWithPortClosed();
};

void DeviceAddressTest::addressRequestSends_data()
{
    QTest::addColumn<bool>("change"); // "执行", or else "读地址"
    QTest::addColumn<QString>("oldAddress");
    QTest::addColumn<QString>("newAddress");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("recvLen");

    // clang-format off
    QTest::newRow("read address, any device") << false << "1" << "1" << "FA 25 02 00 00 01 99 FE" << 7;
    // The old address is the first byte, the new one is the 16-bit value before the two checksum
    // bytes: 1 to 2 gives 01 ... 00 02.
    QTest::newRow("1 to 2") << true << "1" << "2" << "01 06 0B 00 00 02 0A 2F" << 6;
    QTest::newRow("1 to 35") << true << "1" << "35" << "01 06 0B 00 00 23 CA 37" << 6;
    QTest::newRow("35 to 1") << true << "35" << "1" << "23 06 0B 00 00 01 4C AC" << 6;
    // Fractions are floored, not rounded: 2.9 addresses device 2, and 35.9 below still passes as
    // 35 (hex 23).
    QTest::newRow("old 2.9 floored") << true << "2.9" << "1" << "02 06 0B 00 00 01 4A 1D" << 6;
    QTest::newRow("new 35.9 floored") << true << "1" << "35.9" << "01 06 0B 00 00 23 CA 37" << 6;
    QTest::newRow("the initial texts 1 and 1") << true << "1" << "1" << "01 06 0B 00 00 01 4A 2E" << 6;
    // The limit of 35 holds for the new address only. The old one just has to fit the frame's
    // single address byte.
    QTest::newRow("old 255, the largest byte") << true << "255" << "1" << "FF 06 0B 00 00 01 5F F0" << 6;
    // clang-format on
}

void DeviceAddressTest::addressRequestSends()
{
    QFETCH(bool, change);
    QFETCH(QString, oldAddress);
    QFETCH(QString, newAddress);
    QFETCH(QString, frame);
    QFETCH(int, recvLen);

    WindowOnFakeComm w;
    w.ui().txtSetID(0)->setText(oldAddress);
    w.ui().txtSetID(1)->setText(newAddress);
    // The click starts from a box that already holds text, as it would after an earlier reply.
    w.ui().txtState->setPlainText(" 01 03 02 01 A4 B8 6F");

    (change ? w.ui().cmdChangeID : w.ui().cmdReadAdd)->click();

    QCOMPARE(w.messages->texts(), QStringList());
    const QString echo = frame + ' ';
    // Both buttons expect the same cmdType and thresholds, so only the frame and recvLen vary by
    // row. The echo has a blank after each byte, hence one more at its end than in the sent frame.
    const RequestSent expected{.sent = {frame},
                               .echo = echo,
                               .cmdText = echo,
                               .cmdType = 5,
                               .recvLen = recvLen,
                               .thresholds = {0, 6},
                               .receiveResets = 1,
                               .light = Light::Green};
    QCOMPARE(w.requestSent(), expected);
}

void DeviceAddressTest::changeAddressRefuses_data()
{
    QTest::addColumn<QString>("oldAddress");
    QTest::addColumn<QString>("newAddress");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("old empty, new empty too") << "" << "" << kOldWrong;
    QTest::newRow("old not a number") << "x" << "2" << kOldWrong;
    QTest::newRow("new empty") << "1" << "" << kNewWrong;
    QTest::newRow("new not a number") << "1" << "abc" << kNewWrong;
    QTest::newRow("old 0") << "0" << "2" << kZero;
    QTest::newRow("new 0") << "1" << "0" << kZero;
    // The zero test works on the floored number: 0.5 becomes 0 and gets kZero, while -0.5 becomes
    // -1 and gets kOutOfRange.
    QTest::newRow("old 0.5 floors to 0") << "0.5" << "2" << kZero;
    QTest::newRow("new 0.5 floors to 0") << "1" << "0.5" << kZero;
    QTest::newRow("old 0 tested before new 36") << "0" << "36" << kZero;
    // A zero in either field is reported before an out-of-range number in the other, whichever of
    // the two is the old address.
    QTest::newRow("old 300 with new 0: zero tested first") << "300" << "0" << kZero;
    QTest::newRow("new 36") << "1" << "36" << kOutOfRange;
    QTest::newRow("old 256 does not fit a byte") << "256" << "2" << kOutOfRange;
    QTest::newRow("old -1") << "-1" << "2" << kOutOfRange;
    QTest::newRow("old -0.5 floors to -1") << "-0.5" << "2" << kOutOfRange;
    QTest::newRow("new -1") << "1" << "-1" << kOutOfRange;
    // clang-format on
}

// A change that is refused says why, sends nothing and leaves the reply being waited for armed.
void DeviceAddressTest::changeAddressRefuses()
{
    QFETCH(QString, oldAddress);
    QFETCH(QString, newAddress);
    QFETCH(QString, message);

    WindowOnFakeComm w;
    w.ui().comDoOnce->click(); // a measurement query waiting for its reply
    w.ui().txtSetID(0)->setText(oldAddress);
    w.ui().txtSetID(1)->setText(newAddress);
    // Taken after the fields are filled and before the click, so a difference can only come from
    // the refused change. It already holds the frame of the measurement query.
    const RequestSent before = w.requestSent();

    w.ui().cmdChangeID->click();

    QCOMPARE(w.messages->texts(), QStringList{message});
    RequestSent after = w.requestSent();
    after.cmdText = before.cmdText; // only the echo text being built may have been emptied
    QCOMPARE(after, before);
}

void DeviceAddressTest::requestWithPortClosed_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("echo");
    QTest::addColumn<int>("recvLen");

    // clang-format off
    QTest::newRow("read address") << false << "FA 25 02 00 00 01 99 FE " << 7;
    QTest::newRow("change 1 to 2") << true << "01 06 0B 00 00 02 0A 2F " << 6;
    // clang-format on
}

// With the port closed the request is still shown, the light turns red, and nothing is sent;
// there is no message and the polling state is left alone.
void DeviceAddressTest::requestWithPortClosed()
{
    QFETCH(bool, change);
    QFETCH(QString, echo);
    QFETCH(int, recvLen);

    WindowOnFakeComm w;
    w.comm->open = false;
    // The old address keeps its initial text 1, which gives the 1 to 2 frame. The read-address row
    // expects the same frame as with a new address of 1, so that request does not depend on this
    // field.
    w.ui().txtSetID(1)->setText("2");

    (change ? w.ui().cmdChangeID : w.ui().cmdReadAdd)->click();

    QCOMPARE(w.messages->texts(), QStringList());
    // No sent frame is named here, so the list must be empty, while cmdType, recvLen and
    // thresholds are set as if the request had gone out.
    const RequestSent expected{.echo = echo,
                               .cmdText = echo,
                               .cmdType = 5,
                               .recvLen = recvLen,
                               .thresholds = {0, 6},
                               .receiveResets = 1,
                               .light = Light::Red,
                               .commReady = true};
    QCOMPARE(w.requestSent(), expected);
}

QTEST_MAIN(DeviceAddressTest)
#include "device_address_test.moc"
