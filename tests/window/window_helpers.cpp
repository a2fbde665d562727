/*
 * Reads back what a running window did with its serial port, from the component for the device
 * name and from the terminal for the speed, and picks list entries by keyboard.
 */
#include "window_helpers.h"

#include "line/serial_comm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <asm/termbits.h> // termios2: the speed in baud, also for rates without a Bnnn constant
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

QString openedDevice(MainWindow &window)
{
    auto *serial = dynamic_cast<SerialComm *>(&window.comm());
    // Empty when the window runs on a comm other than SerialComm.
    return serial ? serial->deviceName() : QString();
}

int settingsRate(const QString &settings)
{
    return settings.section(',', 0, 0).toInt();
}

int ttySpeed(const QString &devicePath)
{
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
    // Moving to the entry in the view does not choose it yet; the Return key does.
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
}
