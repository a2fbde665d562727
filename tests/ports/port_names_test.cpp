#include "ports/port_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Port n is the entry COMn beside the program (followed to its target) when there is one,
// else /dev/ttyS{n-1}.
class PortNamesTest : public QObject
{
    Q_OBJECT

  private slots:
    void deviceName_data();
    void deviceName();
};

void PortNamesTest::deviceName_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("linkTarget"); // "" = no COMn entry; relative to the temp dir
    QTest::addColumn<QString>("expected");   // "<dir>" stands for the temp dir

    QTest::newRow("no link, port 1") << 1 << ""
                                     << "/dev/ttyS0";
    QTest::newRow("no link, port 16") << 16 << ""
                                      << "/dev/ttyS15";
    QTest::newRow("link to a device") << 5 << "<dir>/devices/ttyUSB0"
                                      << "<dir>/devices/ttyUSB0";
    QTest::newRow("relative link") << 5 << "devices/ttyUSB0"
                                   << "<dir>/devices/ttyUSB0";
    QTest::newRow("link to a link") << 2 << "<dir>/by-id/adapter"
                                    << "<dir>/devices/ttyUSB0";
    QTest::newRow("dangling link") << 7 << "<dir>/devices/gone"
                                   << "<dir>/COM7";
    QTest::newRow("link for another port") << 4 << ""
                                           << "/dev/ttyS3";
    // A serial server's address is the link's own text, not a path to resolve.
    QTest::newRow("link to an RTU over TCP address") << 5 << "rtuovertcp://10.0.0.5:4001"
                                                     << "rtuovertcp://10.0.0.5:4001";
    QTest::newRow("link to a Modbus TCP address") << 6 << "tcp://[fe80::1]:502"
                                                  << "tcp://[fe80::1]:502";
}

void PortNamesTest::deviceName()
{
    QFETCH(int, port);
    QFETCH(QString, linkTarget);
    QFETCH(QString, expected);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString dir = QDir(temp.path()).canonicalPath();
    QDir(dir).mkpath("devices");
    QDir(dir).mkpath("by-id");
    QFile device(dir + "/devices/ttyUSB0");
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    QVERIFY(QFile::link(dir + "/devices/ttyUSB0", dir + "/by-id/adapter"));
    QVERIFY(QFile::link(dir + "/devices/ttyUSB0", dir + "/COM9")); // never asked for below

    // The target text as it is: QFile::link would make a path of an address.
    const QString entry = QDir(dir).filePath(QStringLiteral("COM%1").arg(port));
    if (!linkTarget.isEmpty())
        QCOMPARE(::symlink(QFile::encodeName(linkTarget.replace("<dir>", dir)).constData(),
                           QFile::encodeName(entry).constData()),
                 0);

    QCOMPARE(portDeviceName(port, dir), expected.replace("<dir>", dir));
}

QTEST_GUILESS_MAIN(PortNamesTest)
#include "port_names_test.moc"
