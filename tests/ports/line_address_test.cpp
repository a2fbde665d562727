// Port names that lead to a line on the network, good and malformed, taken apart in one place.
#include "ports/line_address.h"

#include <QTest>

// Two tables drive lineAddress and isNetworkName, one of names that can be taken apart and one of
// names that cannot. Together they fix the contract between the two functions: isNetworkName looks
// at the form of the name and holds even for a malformed address, while lineAddress then gives no
// result. Plain serial names do give a result, with an empty host and port 0.
Q_DECLARE_METATYPE(LineKind)

class LineAddressTest : public QObject
{
    Q_OBJECT

  private slots:
    void takenApart_data();
    void takenApart();
    void malformed_data();
    void malformed();
};

void LineAddressTest::takenApart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<LineKind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("device path") << "/dev/ttyUSB0" << LineKind::Serial << "" << 0;
    QTest::newRow("COM name") << "COM5" << LineKind::Serial << "" << 0;
    // A colon alone does not make a network name, so the 1 after it is not taken for a port.
    QTest::newRow("a path with a colon")
        << "/dev/serial/by-path/pci-0:1" << LineKind::Serial << "" << 0;
    QTest::newRow("RTU over TCP, IPv4")
        << "rtuovertcp://10.0.0.5:4001" << LineKind::RtuOverTcp << "10.0.0.5" << 4001;
    QTest::newRow("Modbus TCP, host name")
        << "tcp://gateway.example.org:502" << LineKind::ModbusTcp << "gateway.example.org" << 502;
    // The brackets separate the colons of the address from the one before the port, and are left
    // out of the host.
    QTest::newRow("IPv6 in brackets") << "tcp://[::1]:1" << LineKind::ModbusTcp << "::1" << 1;
    QTest::newRow("highest port") << "rtuovertcp://server-1:65535" << LineKind::RtuOverTcp
                                  << "server-1" << 65535;
    QTest::newRow("scheme in capitals") << "RTUOVERTCP://h:7" << LineKind::RtuOverTcp << "h" << 7;
}

void LineAddressTest::takenApart()
{
    QFETCH(QString, name);
    QFETCH(LineKind, kind);
    QFETCH(QString, host);
    QFETCH(int, port);

    const auto address = lineAddress(name);
    // Checked first, since the lines below dereference the result.
    QVERIFY(address);
    QCOMPARE(address->kind, kind);
    QCOMPARE(address->host, host);
    QCOMPARE(address->port, port);
    QCOMPARE(isNetworkName(name), kind != LineKind::Serial);
}

void LineAddressTest::malformed_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("no port") << "rtuovertcp://10.0.0.5";
    QTest::newRow("empty port") << "tcp://10.0.0.5:";
    QTest::newRow("port 0") << "tcp://10.0.0.5:0";
    // One above the highest port accepted in the other table.
    QTest::newRow("port above 65535") << "tcp://10.0.0.5:65536";
    QTest::newRow("port not a number") << "tcp://10.0.0.5:http";
    QTest::newRow("no host") << "rtuovertcp://:4001";
    QTest::newRow("IPv6 without brackets") << "tcp://::1:502";
    QTest::newRow("empty brackets") << "tcp://[]:502";
    QTest::newRow("brackets around a name") << "tcp://[gateway]:502";
    QTest::newRow("a path after the port") << "tcp://10.0.0.5:502/unit";
    QTest::newRow("a blank in the host") << "tcp://10.0.0 .5:502";
    QTest::newRow("host begins with a dash") << "tcp://-gw:502";
    // An unknown scheme still counts as a network name, so it is rejected here and not taken for a
    // serial device path.
    QTest::newRow("another scheme") << "udp://10.0.0.5:502";
    QTest::newRow("scheme alone") << "rtuovertcp://";
}

void LineAddressTest::malformed()
{
    QFETCH(QString, name);

    QVERIFY(isNetworkName(name));
    QVERIFY(!lineAddress(name));
}

QTEST_GUILESS_MAIN(LineAddressTest)
#include "line_address_test.moc"
