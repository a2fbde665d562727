// Our frames against a Modbus stack we did not write: libmodbus as the slave that answers the
// real window, and libmodbus as the master that reads co2sim.
#include "panel/status_light.h"
#include "support/modbus_slave.h"
#include "support/program_dir.h"
#include "support/sim_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <modbus.h>

namespace {

// Upper bound for each wait on the window. The QTRY macros return as soon as their condition
// holds, so a passing run rarely takes this long.
constexpr int kTimeoutMs = 15000;

// The window in a program folder whose COM1 is the given device.
struct PanelFolder
{
    // The settings and the device link must be in place before the window is built, since it looks
    // for its port there. After an early false, running is still null and ui() must not be called.
    bool start(const QString &device)
    {
        if (!dir.writeCommSet("1,9600\r\n") || !dir.linkDevice(device, 1))
            return false;
        running = std::make_unique<RunningWindow>(dir.path());
        messages = running->messages;
        return running->portOpen();
    }
    Controls &ui() { return running->ui(); }

    ProgramDir dir;
    // Declared after dir, so it is destroyed first: the window is gone before its program folder
    // is.
    std::unique_ptr<RunningWindow> running;
    MessageRecorder *messages = nullptr; // owned by the window
};

// libmodbus as the master on the simulator's line.
class ModbusMaster
{
  public:
    // Either step may fail without an exception: context_ stays null, or connected_ stays false.
    // Callers check isConnected() before using the pointer from operator*.
    explicit ModbusMaster(const QString &device)
    {
        context_ = modbus_new_rtu(QFile::encodeName(device).constData(), 9600, 'N', 8, 1);
        if (!context_)
            return;
        modbus_set_slave(context_, 1);
        modbus_set_response_timeout(context_, 5, 0); // a busy machine may be slow to answer
        connected_ = modbus_connect(context_) == 0;
    }
    ~ModbusMaster()
    {
        // A failed connect still leaves a context to free, so the test is on the pointer and not
        // on connected_.
        if (context_) {
            modbus_close(context_);
            modbus_free(context_);
        }
    }
    bool isConnected() const { return connected_; }
    modbus_t *operator*() const { return context_; }

  private:
    modbus_t *context_ = nullptr;
    bool connected_ = false;
};

} // namespace

class TestLibmodbus : public QObject
{
    Q_OBJECT

  private slots:
    void slaveAnswersTheMeasurementQuery_data();
    void slaveAnswersTheMeasurementQuery();
    void slaveTakesTheCalibrationWrite_data();
    void slaveTakesTheCalibrationWrite();
    void masterReadsAndWritesTheSimulator();
    void masterRejectsSpoiledReplies();
};

void TestLibmodbus::slaveAnswersTheMeasurementQuery_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("counter"); // one per reply, one per further register not 65535
    QTest::addColumn<QString>("echo");
    QTest::newRow("function 3") << "3"
                                << "1"
                                << "1234"
                                << "1"
                                << "01 03 00 00 00 01 84 0A ";
    // The trailing two bytes of each echo are the CRC, low byte first, as Modbus RTU sends it.
    QTest::newRow("function 4") << "4"
                                << "1"
                                << "4321"
                                << "1"
                                << "01 04 00 00 00 01 31 CA ";
    // The slave holds 1234, 16 and 65535: one for the reply, one for the 16, nothing for the
    // 65535, so the counter shows 2.
    QTest::newRow("three registers, the last 65535") << "3"
                                                     << "3"
                                                     << "1234"
                                                     << "2"
                                                     << "01 03 00 00 00 03 05 CB ";
    QTest::newRow("ten input registers") << "4"
                                         << "10"
                                         << "4321"
                                         << "10"
                                         << "01 04 00 00 00 0A 70 0D ";
}

void TestLibmodbus::slaveAnswersTheMeasurementQuery()
{
    QFETCH(QString, function);
    QFETCH(QString, length);
    QFETCH(QString, value);
    QFETCH(QString, counter);
    QFETCH(QString, echo);

    ModbusSlave slave;
    QVERIFY(slave.isServing());
    const std::uint16_t holding[] = {1234, 16, 65535};
    std::copy(std::begin(holding), std::end(holding), slave.map->tab_registers);
    // Registers 1 to 9 hold their own index, so none is 65535 and a read of ten counts 1 + 9 = 10.
    for (int i = 0; i < 10; ++i)
        slave.map->tab_input_registers[i] = std::uint16_t(i == 0 ? 4321 : i);

    PanelFolder panel;
    QVERIFY(panel.start(slave.devicePath));
    panel.ui().txtFunID->setText(function);
    panel.ui().txtDataLength->setText(length);
    panel.ui().comDoOnce->click();
    // Checked without waiting: the command text is filled in during the click, before any reply
    // can be handled.
    QCOMPARE(panel.ui().txtCommand->text(), echo);

    QTRY_COMPARE_WITH_TIMEOUT(panel.ui().txtValue(0)->text(), value, kTimeoutMs);
    // Only the value is waited for, so the counter and the light must already be up to date when
    // it appears.
    QCOMPARE(panel.ui().lblErrCounter->text(), counter);
    QCOMPARE(frontLight(panel.ui()), Light::Green);
    QVERIFY(panel.messages->boxes.isEmpty());
}

void TestLibmodbus::slaveTakesTheCalibrationWrite_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("750") << "750" << 750;
    // A register has 16 unsigned bits, so -1 wraps to 65536 - 1 = 65535.
    QTest::newRow("-1 goes out as 65535") << "-1" << 65535;
    // 500.5 lies halfway between 500 and 501, and the even neighbour is taken. Plain rounding up
    // would store 501.
    QTest::newRow("500.5 rounds to even") << "500.5" << 500;
}

// The write reaches register 0x0A09 of the slave, and the read of row 4 asks register 9.
void TestLibmodbus::slaveTakesTheCalibrationWrite()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);

    ModbusSlave slave;
    QVERIFY(slave.isServing());
    // Differs from every typed value, so 321 in the box can only come from the read and not from
    // what was typed there.
    slave.map->tab_registers[9] = 321;
    PanelFolder panel;
    QVERIFY(panel.start(slave.devicePath));

    panel.ui().txtsetValue(4)->setText(typed);
    panel.ui().cmdSet(4)->click();
    // Waits for the write's echo before the next request goes out. The prefix stops before the
    // value bytes, so it fits every row; the value itself is checked in the slave's map at the
    // end.
    QTRY_VERIFY_WITH_TIMEOUT(panel.ui().txtState->toPlainText().startsWith(" 01 06 0A 09"),
                             kTimeoutMs);

    panel.ui().cmdREAD(4)->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel.ui().txtsetValue(4)->text(), QString("321"), kTimeoutMs);
    QVERIFY(panel.messages->boxes.isEmpty());

    // The map is read once the slave has stopped serving. Here 0x0A09 (2569) and 9 are separate
    // registers, which is why the read above still found 321.
    slave.stop();
    QCOMPARE(int(slave.map->tab_registers[0x0A09]), stored);
}

void TestLibmodbus::masterReadsAndWritesTheSimulator()
{
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start(dir.path(), 1, {"--fixed-ppm", "742", "--quiet"}));
    ModbusMaster master(sim.devicePath());
    QVERIFY(master.isConnected());

    // Sized for the longest read below, ten registers; libmodbus writes as many values as were
    // asked for. A successful read returns that count, a failed one -1 with the reason in errno.
    std::uint16_t registers[10] = {};
    QCOMPARE(modbus_read_registers(*master, 0, 3, registers), 3);
    QCOMPARE(registers[0], 742);
    QCOMPARE(registers[1], 235);
    QCOMPARE(registers[2], 450);

    QCOMPARE(modbus_read_input_registers(*master, 0, 10, registers), 10);
    QCOMPARE(registers[0], 742);
    // Register 9 is 500 before the write, so the 750 read back later must come from that write.
    QCOMPARE(registers[9], 500);

    // Unlike the plain libmodbus slave, the simulator shows a value written to 0x0A09 when
    // register 9 is read.
    QCOMPARE(modbus_write_register(*master, 0x0A09, 750), 1);
    QCOMPARE(modbus_read_registers(*master, 9, 1, registers), 1);
    QCOMPARE(registers[0], 750);

    // Registers 0 to 9 were readable above; 10 is one past them and brings the illegal data
    // address exception.
    QCOMPARE(modbus_read_registers(*master, 10, 1, registers), -1);
    QCOMPARE(errno, int(EMBXILADD));
    // This call sends function 16 even for a single register, and the simulator answers that with
    // the illegal function exception; the write above used function 6.
    QCOMPARE(modbus_write_registers(*master, 0, 1, registers), -1);
    QCOMPARE(errno, int(EMBXILFUN));
}

void TestLibmodbus::masterRejectsSpoiledReplies()
{
    QTemporaryDir dir;
    SimProcess sim;
    // With every second reply spoiled, the first read must succeed and the second fail. An extra
    // request before or between them would shift which one is hit.
    QVERIFY(sim.start(dir.path(), 1, {"--corrupt-every", "2", "--quiet"}));
    ModbusMaster master(sim.devicePath());
    QVERIFY(master.isConnected());

    std::uint16_t value = 0;
    QCOMPARE(modbus_read_registers(*master, 9, 1, &value), 1);
    QCOMPARE(value, 500);
    QCOMPARE(modbus_read_registers(*master, 9, 1, &value), -1);
    // The error is a CRC mismatch, not a timeout: the reply did arrive, and libmodbus refused it.
    QCOMPARE(errno, int(EMBBADCRC));
}

QTEST_MAIN(TestLibmodbus)
#include "libmodbus_test.moc"
