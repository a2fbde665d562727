// co2sim --modbus-tcp against a Modbus TCP client we did not write, libmodbus's: its frames,
// its faults, and the headers that end a connection.
#include "support/frames.h"
#include "support/sim_server.h"
#include "support/tcp_client.h"

#include <QtTest>

#include <cerrno>
#include <memory>
#include <modbus.h>

namespace {

constexpr int kWaitMs = 10000;

// libmodbus does not close the connection when it frees a context, so closing comes first, while
// the context still exists. unique_ptr does not call this for a null context.
struct ContextFree
{
    void operator()(modbus_t *context) const
    {
        modbus_close(context);
        modbus_free(context);
    }
};
using Context = std::unique_ptr<modbus_t, ContextFree>;

// libmodbus's TCP client connected to the simulator, asking `unit`, giving up on a reply after
// `timeoutMs`; nothing when it cannot connect.
Context clientFor(const SimServer &sim, int unit, int timeoutMs)
{
    Context context(modbus_new_tcp(qPrintable(sim.host()), sim.port()));
    if (!context || modbus_set_slave(context.get(), unit) != 0)
        return nullptr;
    modbus_set_response_timeout(context.get(), 0, std::uint32_t(timeoutMs) * 1000);
    if (modbus_connect(context.get()) != 0)
        return nullptr;
    return context;
}

} // namespace

// One simulator serves the whole class: initTestCase() starts it, and each test then connects
// clients of its own. Qt Test runs the slots in the order declared and feeds each from the _data
// slot of the same name. What a test writes to a sensor stays there for the tests after it.
class TestCo2simModbusTcp : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void libmodbusReads_data();
    void libmodbusReads();
    void writeIsAnsweredAndKept();
    void headerNoServerTakesClosesTheConnection_data();
    void headerNoServerTakesClosesTheConnection();

  private:
    // Its destructor ends the simulator if it still runs, so no cleanup slot is needed.
    SimServer sim_;
};

// Four sensors at 742 ppm: 2 answers with exceptions, 3 is muted, 4 spoils every frame.
void TestCo2simModbusTcp::initTestCase()
{
    QVERIFY(
        sim_.start({"--modbus-tcp", "--address", "1-4", "--fixed-ppm", "742", "--exception-address",
                    "2", "--mute-address", "3", "--spoil-address", "4"}));
    QVERIFY(sim_.url().startsWith("tcp://127.0.0.1:"));
}

void TestCo2simModbusTcp::libmodbusReads_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("count");
    // Rows with an error leave `values` empty, since the test returns before comparing them.
    QTest::addColumn<int>("error"); // libmodbus's errno; 0: read
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("holding register") << 1 << 3 << 1 << 0 << QList<int>{742};
    QTest::newRow("input register") << 1 << 4 << 1 << 0 << QList<int>{742};
    QTest::newRow("the three readings") << 1 << 3 << 3 << 0 << QList<int>{742, 235, 450};
    // libmodbus turns an exception reply into an errno of its own, EMBXILADD for exception code 2.
    QTest::newRow("exception: illegal data address") << 2 << 3 << 1 << EMBXILADD << QList<int>{};
    QTest::newRow("muted: no reply in time") << 3 << 3 << 1 << ETIMEDOUT << QList<int>{};
    QTest::newRow("spoiled: another transaction id") << 4 << 3 << 1 << EMBBADDATA << QList<int>{};
    // Unit 9 lies outside the addresses 1-4 given at the start. To the client its silence looks
    // the same as the muted sensor's.
    QTest::newRow("no sensor at the unit id") << 9 << 3 << 1 << ETIMEDOUT << QList<int>{};
}

void TestCo2simModbusTcp::libmodbusReads()
{
    QFETCH(int, unit);
    QFETCH(int, function);
    QFETCH(int, count);
    QFETCH(int, error);
    QFETCH(QList<int>, values);
    // Rows that expect silence can only end by running out of time, so they get a short 300 ms.
    const Context client = clientFor(sim_, unit, error == ETIMEDOUT ? 300 : kWaitMs);
    QVERIFY(client);
    // Room for the largest `count` in the rows; a row asking for more needs a larger array.
    std::uint16_t registers[3] = {};
    // Cleared so that the code compared below comes from this read and not from connecting.
    errno = 0;
    const int read = function == 3 ? modbus_read_registers(client.get(), 0, count, registers)
                                   : modbus_read_input_registers(client.get(), 0, count, registers);
    if (error != 0) {
        QCOMPARE(read, -1);
        QVERIFY2(errno == error, modbus_strerror(errno));
        return;
    }
    QVERIFY2(read == count, modbus_strerror(errno));
    QList<int> got;
    for (int i = 0; i < count; ++i)
        got << registers[i];
    QCOMPARE(got, values);
}

// The write's echo passes libmodbus's check, and the sensor keeps what was written.
void TestCo2simModbusTcp::writeIsAnsweredAndKept()
{
    const Context client = clientFor(sim_, 1, kWaitMs);
    QVERIFY(client);
    // The value goes to register 0x0A09 and is expected back at register 9, so this also checks
    // that the two addresses lead to the same setting.
    QVERIFY2(modbus_write_register(client.get(), 0x0A09, 750) == 1, modbus_strerror(errno));
    std::uint16_t correction = 0;
    QVERIFY2(modbus_read_registers(client.get(), 9, 1, &correction) == 1, modbus_strerror(errno));
    QCOMPARE(correction, 750);
}

void TestCo2simModbusTcp::headerNoServerTakesClosesTheConnection_data()
{
    QTest::addColumn<QString>("frame");
    // Text the simulator has to print when it drops the client, matched as part of a trace line.
    QTest::addColumn<QString>("why");
    // The fields are transaction id, protocol id, length and unit id, then the request. Only the
    // protocol id is wrong here: the length 6 matches the six bytes after it.
    QTest::newRow("protocol id 1") << "00 01 00 01 00 06 01 03 00 00 00 01"
                                   << "MBAP 协议标识为 1，不是 0";
    QTest::newRow("length 0") << "00 01 00 00 00 00 01"
                              << "MBAP 长度为 0，不在 1 到 254 之间";
    // One above the range named in the message. Only six bytes follow the length, so the close
    // must come from the header alone, not after waiting for 255.
    QTest::newRow("length 255") << "00 01 00 00 00 FF 01 03 00 00 00 01"
                                << "MBAP 长度为 255，不在 1 到 254 之间";
}

// Closed at once, as Modbus TCP servers do, saying why; the next client is served.
void TestCo2simModbusTcp::headerNoServerTakesClosesTheConnection()
{
    QFETCH(QString, frame);
    QFETCH(QString, why);
    // A plain socket, because libmodbus builds its own headers and would not send these.
    TcpClient client;
    QVERIFY(client.connectTo(sim_.host(), sim_.port()));
    QVERIFY(client.write(hex(frame)));
    QVERIFY(client.waitForClose(kWaitMs));
    // waitForLine() searches all lines since the start, so the disconnect text may match an
    // earlier row's; `why` differs in each row and ties the trace to this one.
    QVERIFY2(sim_.waitForLine(QStringLiteral("断开客户端 127.0.0.1:")) && sim_.waitForLine(why),
             qPrintable(sim_.lines().join('\n')));

    // Unit 1 is also the sensor written to by writeIsAnsweredAndKept(); its first register is
    // still expected to read 742.
    const Context next = clientFor(sim_, 1, kWaitMs);
    QVERIFY(next);
    std::uint16_t ppm = 0;
    QVERIFY2(modbus_read_registers(next.get(), 0, 1, &ppm) == 1, modbus_strerror(errno));
    QCOMPARE(ppm, 742);
}

// Processes and sockets need no display, so the test runs on a QCoreApplication. The moc include
// below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestCo2simModbusTcp)
#include "co2sim_modbus_tcp_test.moc"
