/*
 * Gives a window test its surroundings. ProgramDir keeps a temporary folder with comm.set and the
 * links to virtual ports, RunningWindow starts the real window on such a folder, and PortHolder
 * has a second process keep a device open. The free functions act on the running window or read
 * its outcome back: the device name from the component, the rate from a settings text, the speed
 * from the terminal itself.
 */
#include "window_fixture.h"

#include "link/serial_comm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <asm/termbits.h> // termios2: the speed in baud, also for rates without a Bnnn constant
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

QString ProgramDir::commSetPath() const
{
    return QDir(path()).filePath("comm.set");
}

void ProgramDir::writeCommSet(const QByteArray &content)
{
    QFile file(commSetPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

bool ProgramDir::hasCommSet() const
{
    return QFileInfo::exists(commSetPath());
}

QByteArray ProgramDir::commSet() const
{
    QFile file(commSetPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

VirtualSerialPair &ProgramDir::linkPort(int n)
{
    auto pair = std::make_unique<VirtualSerialPair>();
    pair->linkAs(path(), n);
    // The reference is taken before the pointer moves into ports_, which keeps the pair alive
    // until port n is linked again or the ProgramDir goes.
    VirtualSerialPair &made = *pair;
    ports_[n] = std::move(pair);
    return made;
}

RunningWindow::RunningWindow(const QString &programDir)
{
    auto recorder = std::make_unique<MessageRecorder>();
    messages = recorder.get();
    window = std::make_unique<MainWindow>(programDir, std::make_unique<SerialComm>(programDir),
                                          std::move(recorder));
}

QString openedDevice(MainWindow &window)
{
    auto *serial = dynamic_cast<SerialComm *>(&window.comm());
    return serial ? serial->deviceName() : QString();
}

int settingsRate(const QString &settings)
{
    return settings.section(',', 0, 0).toInt();
}

int ttySpeed(const QString &devicePath)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the test's controlling terminal.
    const int fd = ::open(devicePath.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios2 settings{};
    const bool read = ::ioctl(fd, TCGETS2, &settings) == 0;
    ::close(fd);
    return read ? int(settings.c_ospeed) : -1;
}

void pickEntry(QComboBox *combo, int index)
{
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
}

PortHolder::~PortHolder()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    // The child has ten seconds to end once its input is closed, and is killed after that.
    if (!process_.waitForFinished(10000))
        process_.kill();
    process_.waitForFinished(10000);
}

bool PortHolder::hold(const QString &devicePath)
{
    process_.start(PORT_HOLDER, {devicePath});
    if (!process_.waitForStarted(10000))
        return false;
    // Output may come in pieces, so a whole line is awaited.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(10000))
            return false;
    }
    return process_.readLine().trimmed() == "holding";
}
