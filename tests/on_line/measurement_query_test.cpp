// "单次" over the real serial link: the window opens COM3 from comm.set, a link to one end of a
// pseudo-terminal pair, and the test plays the sensor on the other end.

#include "panel/status_light.h"
#include "support/frames.h"
#include "support/program_dir.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// What reaches the device end of the line, while the window's event loop runs.
QByteArray readFromLine(VirtualSerialPair &line, int expected)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < expected && timer.elapsed() < 10000) {
        QCoreApplication::processEvents();
        got += line.read(expected - int(got.size()), 20);
    }
    return got;
}

} // namespace

class MeasurementQueryOnLineTest : public QObject
{
    Q_OBJECT

  private slots:
    void bytesOnTheWire();
};

// The device end sees the exact eight bytes and its reply reaches the ppm display.
void MeasurementQueryOnLineTest::bytesOnTheWire()
{
    ProgramDir dir;
    VirtualSerialPair &line = dir.linkPort(3);
    QVERIFY(line.isValid());
    QVERIFY(dir.writeCommSet("3,9600\r\n"));

    RunningWindow running(dir.path());
    MainWindow &window = *running.window;
    MessageRecorder *messages = running.messages;
    Controls &ui = window.controls();
    QVERIFY(window.comm().PortOpen());

    // Bytes that wait before the request are not taken for its reply.
    QVERIFY(line.write(hex("77 77 77")));
    QTRY_COMPARE_WITH_TIMEOUT(window.comm().InBufferCount(), 3, 10000);

    ui.txtStationID->setText("2");
    ui.txtFunID->setText("3");
    ui.txtDataLength->setText("2");
    ui.txtStartID->setText("0");
    ui.comDoOnce->click();

    QCOMPARE(hexText(readFromLine(line, 8)), QString("02 03 00 00 00 02 C4 38"));
    QCOMPARE(ui.txtCommand->text(), QString("02 03 00 00 00 02 C4 38 "));
    QCOMPARE(frontLight(ui), Light::Yellow);
    QCOMPARE(window.comm().RThreshold(), 9);

    QVERIFY(line.write(hex("02 03 04 01 A4 00 10 88 E0")));
    QTRY_COMPARE_WITH_TIMEOUT(frontLight(ui), Light::Green, 10000);
    QCOMPARE(ui.txtState->toPlainText(), QString(" 02 03 04 01 A4 00 10 88 E0"));
    QCOMPARE(window.controls().txtValue(0)->text(), QString("420"));
    QVERIFY(messages->boxes.isEmpty());
}

QTEST_MAIN(MeasurementQueryOnLineTest)
#include "measurement_query_test.moc"
