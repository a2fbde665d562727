/*
 * Drives the dialog that ties a COM number to a serial adapter or a network address, and reads the
 * result back as symbolic links in a settings folder. A fresh folder tree is laid out before each
 * test or data row, and the dialog is destroyed before the tree is removed. Most tests build the
 * dialog directly on these folders, select rows, click, and compare the message, the link and the
 * table, and the mapping tests also ask portDeviceName() where the port leads. The last test goes
 * through the running window instead. The two virtual ports live as long as the test object and
 * are shared by its tests.
 */
#include "commissioning/port_mapping_dialog.h"
#include "ports/port_names.h"
#include "support/program_dir.h"
#include "support/virtual_serial_pair.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The port mapping dialog on two virtual serial ports named in a fake by-id folder: the links it
// makes and removes in the settings folder, the entries it leaves alone, and what it says when a
// link cannot be made.
class PortMappingTest : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the links of another.
    void init();
    void cleanup();
    void mapAndClear_data();
    void mapAndClear();
    void mapNetworkAddress_data();
    void mapNetworkAddress();
    void listsStableNames();
    void openedFromStatusLine();

  private:
    // Gives -1 when no row of the device table ends with the name.
    int deviceRow(const QString &stableName) const;
    QString cell(const char *table, int row, int column) const;
    void click(const char *button);

    // Declared before dialog_, so that it is also destroyed after it, even if cleanup() did not
    // run.
    std::unique_ptr<QTemporaryDir> temp_;
    VirtualSerialPair first_;
    VirtualSerialPair second_;
    // Paths inside temp_, set anew by init(). They are empty or out of date while a _data function
    // runs.
    QString byId_;
    QString settings_;
    std::unique_ptr<PortMappingDialog> dialog_;
};

void PortMappingTest::init()
{
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid() && first_.isValid() && second_.isValid());
    byId_ = temp_->filePath("by-id");
    settings_ = temp_->filePath("settings");
    QVERIFY(QDir().mkpath(byId_));
    // The first argument is the target, the second the link to be made. This mirrors the system's
    // by-id folder, where stable names point to device nodes.
    QVERIFY(QFile::link(first_.devicePath(), byId_ + "/usb-FTDI_FT232R_A1-if00-port0"));
    QVERIFY(QFile::link(second_.devicePath(), byId_ + "/usb-1a86_USB_Serial-if00-port0"));
    QVERIFY(QDir().mkpath(settings_));
    QFile commSet(settings_ + "/comm.set");
    // "5,9600" and CR LF are 6 + 2 = 8 bytes. mapAndClear() later checks that they are unchanged
    // and also uses this file as a parent that can hold no folder.
    QVERIFY(commSet.open(QIODevice::WriteOnly) && commSet.write("5,9600\r\n") == 8);
    commSet.close();
}

void PortMappingTest::cleanup()
{
    // The dialog goes first, because it works on the folders that temp_ deletes.
    dialog_.reset();
    temp_.reset();
}

int PortMappingTest::deviceRow(const QString &stableName) const
{
    auto *devices = dialog_->findChild<QTableWidget *>("deviceTable");
    for (int row = 0; row < devices->rowCount(); ++row) {
        // Compares the end only, so a folder in front of the name in the cell does not matter.
        if (devices->item(row, 1)->text().endsWith(stableName))
            return row;
    }
    return -1;
}

QString PortMappingTest::cell(const char *table, int row, int column) const
{
    // The cell must exist; neither the table nor the item is checked for null.
    return dialog_->findChild<QTableWidget *>(table)->item(row, column)->text();
}

void PortMappingTest::click(const char *button)
{
    dialog_->findChild<QPushButton *>(button)->click();
}

void PortMappingTest::mapAndClear_data()
{
    // "file" and "unwritable" are words the test acts on; other text, unless empty, is the target
    // of a link made beforehand.
    QTest::addColumn<QString>("before"); // what COM3 is in the settings folder beforehand
    QTest::addColumn<QString>("action"); // map or clear
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("after"); // COM3's link target afterwards; "" none, "file" kept

    // Rows write <by-id> in place of the folder, because Qt Test runs the _data function before
    // init() has made the folder for the first row. The test fills in the real path.
    const QString adapter = "usb-FTDI_FT232R_A1-if00-port0";
    QTest::newRow("map") << ""
                         << "map"
                         << "COM3 → <by-id>/" + adapter << "<by-id>/" + adapter;
    // An earlier link is replaced without the user having to clear it first.
    QTest::newRow("map over an earlier link")
        << "/dev/ttyS7"
        << "map"
        << "COM3 → <by-id>/" + adapter << "<by-id>/" + adapter;
    QTest::newRow("clear") << "<by-id>/" + adapter << "clear"
                           << "COM3 的映射已清除"
                           << "";
    // Clearing a port that has no link counts as done and gives the same message.
    QTest::newRow("clear with nothing mapped") << ""
                                               << "clear"
                                               << "COM3 的映射已清除"
                                               << "";
    // An entry that is not a link may be the user's own file, so neither mapping nor clearing may
    // touch it.
    QTest::newRow("a plain file is no link: map") << "file"
                                                  << "map"
                                                  << "不是链接，未改动"
                                                  << "file";
    QTest::newRow("a plain file is no link: clear") << "file"
                                                    << "clear"
                                                    << "不是链接，未改动"
                                                    << "file";
    QTest::newRow("settings folder cannot be made") << "unwritable"
                                                    << "map"
                                                    << "无法创建文件夹"
                                                    << "";
}

void PortMappingTest::mapAndClear()
{
    QFETCH(QString, before);
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    QFETCH(QString, after);
    before.replace("<by-id>", byId_);
    outcome.replace("<by-id>", byId_);
    after.replace("<by-id>", byId_);

    // A copy, because the unwritable case gives the dialog another folder while the checks below
    // still look into settings_.
    QString settings = settings_;
    if (before == "file") {
        QFile plain(settings + "/COM3");
        // Opening for writing is enough to create the file, which stays empty.
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (before == "unwritable") {
        // A folder that cannot be made, even by root: its parent is a plain file.
        settings = settings_ + "/comm.set/inside";
    } else if (!before.isEmpty()) {
        QVERIFY(QFile::link(before, settings + "/COM3"));
    }
    QVERIFY(QFile::link("/dev/null", settings_ + "/COM7")); // another port's link, untouched

    dialog_ = std::make_unique<PortMappingDialog>(settings, byId_);
    // Rows count from 0 and start with COM1, so row 2 is COM3.
    dialog_->findChild<QTableWidget *>("comTable")->selectRow(2);
    const int device = deviceRow("usb-FTDI_FT232R_A1-if00-port0");
    QVERIFY(device >= 0);
    dialog_->findChild<QTableWidget *>("deviceTable")->selectRow(device);
    click(action == "map" ? "cmdMapPort" : "cmdClearPort");

    const QString said = dialog_->findChild<QLabel *>("mappingOutcome")->text();
    QVERIFY2(said.contains(outcome), qPrintable(said));
    // Made after the click, because QFileInfo can keep what it has once read of a file.
    const QFileInfo com3(settings_ + "/COM3");
    if (after == "file") {
        // isFile() follows links, so a link to a file would pass it too; the second test rules
        // that out.
        QVERIFY(com3.isFile() && !com3.isSymLink());
    } else if (after.isEmpty()) {
        // exists() is false for a link whose target is gone, so isSymLink() is needed to show that
        // the link itself has been removed.
        QVERIFY(!com3.exists() && !com3.isSymLink());
    } else {
        QCOMPARE(com3.symLinkTarget(), after);
        // The table shows the new target, and the port leads to the adapter's device.
        QCOMPARE(cell("comTable", 2, 1), after);
        QCOMPARE(cell("comTable", 2, 2), "存在");
        // Two links are followed here: COM3 leads to the by-id name, and that to the device node
        // of first_.
        QCOMPARE(portDeviceName(3, settings_), QFileInfo(first_.devicePath()).canonicalFilePath());
    }
    // Nothing else in the folder changed.
    QCOMPARE(QFileInfo(settings_ + "/COM7").symLinkTarget(), "/dev/null");
    QFile commSet(settings_ + "/comm.set");
    QVERIFY(commSet.open(QIODevice::ReadOnly));
    QCOMPARE(commSet.readAll(), QByteArray("5,9600\r\n"));
}

void PortMappingTest::mapNetworkAddress_data()
{
    // Entry 0 gives an rtuovertcp address and entry 1 a tcp one, as the expected link texts show.
    QTest::addColumn<int>("scheme"); // the entry of the kind list
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("after"); // COM3's link text afterwards; "" none

    QTest::newRow("serial server") << 0 << "10.0.0.5"
                                   << "COM3 → rtuovertcp://10.0.0.5:502"
                                   << "rtuovertcp://10.0.0.5:502";
    // An IPv6 address needs brackets, or its colons could not be told from the one before the
    // port.
    QTest::newRow("gateway by IPv6 address") << 1 << "fd00::5"
                                             << "COM3 → tcp://[fd00::5]:502"
                                             << "tcp://[fd00::5]:502";
    // A refused host must leave no link behind, not even a broken one.
    QTest::newRow("no host") << 0 << ""
                             << "不是有效的网络地址"
                             << "";
    QTest::newRow("a host with a blank") << 1 << "bad host"
                                         << "不是有效的网络地址"
                                         << "";
}

void PortMappingTest::mapNetworkAddress()
{
    QFETCH(int, scheme);
    QFETCH(QString, host);
    QFETCH(QString, outcome);
    QFETCH(QString, after);
    dialog_ = std::make_unique<PortMappingDialog>(settings_, byId_);
    dialog_->findChild<QTableWidget *>("comTable")->selectRow(2);
    dialog_->findChild<QComboBox *>("networkScheme")->setCurrentIndex(scheme);
    dialog_->findChild<QLineEdit *>("networkHost")->setText(host);
    dialog_->findChild<QSpinBox *>("networkPort")->setValue(502);
    click("cmdMapNetwork");

    const QString said = dialog_->findChild<QLabel *>("mappingOutcome")->text();
    QVERIFY2(said.contains(outcome), qPrintable(said));
    const QFileInfo com3(settings_ + "/COM3");
    if (after.isEmpty()) {
        QVERIFY(!com3.exists() && !com3.isSymLink());
        // The checks below need a link to read.
        return;
    }
    // The link's own text is the address, and the port leads there.
    QCOMPARE(portDeviceName(3, settings_), after);
    QCOMPARE(cell("comTable", 2, 1), after);
    // A network address has its own state in the table, as there is no device file whose presence
    // could be shown.
    QCOMPARE(cell("comTable", 2, 2), "网络");
}

void PortMappingTest::listsStableNames()
{
    // Only character devices are serial devices: a pipe, a file or a folder among the stable
    // names is none.
    QCOMPARE(::mkfifo(QFile::encodeName(byId_ + "/usb-pipe-if00-port0").constData(), 0600), 0);
    // The odd entries are in place before the dialog is built, so that its list has met them.
    QFile plain(byId_ + "/usb-file-if00-port0");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(temp_->filePath("settings"), byId_ + "/usb-folder-if00-port0"));
    dialog_ = std::make_unique<PortMappingDialog>(settings_, byId_);
    for (const char *none : {"usb-pipe-if00-port0", "usb-file-if00-port0", "usb-folder-if00-port0"})
        QCOMPARE(deviceRow(none), -1);
    // Each device must fill exactly one row, found by its real path: it must not be listed twice
    // because it can be reached by two names.
    for (const auto *pair : {&first_, &second_}) {
        const QString device = QFileInfo(pair->devicePath()).canonicalFilePath();
        auto *devices = dialog_->findChild<QTableWidget *>("deviceTable");
        int found = 0;
        for (int row = 0; row < devices->rowCount(); ++row)
            found += cell("deviceTable", row, 0) == device ? 1 : 0;
        QCOMPARE(found, 1);
    }
    // Finds the second adapter by its stable name as well, so the -1 results above are not due to
    // a table without names.
    QVERIFY(deviceRow("usb-1a86_USB_Serial-if00-port0") >= 0);
    // COM1 without a link is the first serial port of the system.
    QCOMPARE(cell("comTable", 0, 0), "COM1");
    QCOMPARE(cell("comTable", 0, 1), "/dev/ttyS0");
    QVERIFY(cell("comTable", 0, 2).contains("默认"));
}

void PortMappingTest::openedFromStatusLine()
{
    // The window's own dialog works on the window's settings folder and the by-id folder set.
    RunningWindow running(settings_);
    // Set before the click that opens the dialog, so that it lists the test's adapters and not
    // those of the machine.
    running.window->setSerialByIdDir(byId_);
    running.window->findChild<QPushButton *>("cmdPortMapping")->click();
    // Looked up among the window's children by name; this is not dialog_, which stays empty in
    // this test.
    auto *dialog = running.window->findChild<PortMappingDialog *>("portMappingDialog");
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), "串口映射");
    dialog->findChild<QTableWidget *>("comTable")->selectRow(0);
    auto *devices = dialog->findChild<QTableWidget *>("deviceTable");
    // Searches by hand because deviceRow() looks only into dialog_.
    for (int row = 0; row < devices->rowCount(); ++row) {
        if (devices->item(row, 1)->text().endsWith("usb-1a86_USB_Serial-if00-port0"))
            devices->selectRow(row);
    }
    dialog->findChild<QPushButton *>("cmdMapPort")->click();
    QCOMPARE(QFileInfo(settings_ + "/COM1").symLinkTarget(),
             byId_ + "/usb-1a86_USB_Serial-if00-port0");

    // The port list reaches the adapter through the new link.
    running.window->selectPort(0);
    QVERIFY(running.portOpen());
    QVERIFY(second_.write("x"));
}

// Widgets need a QApplication, which this macro makes.
QTEST_MAIN(PortMappingTest)
#include "port_mapping_test.moc"
