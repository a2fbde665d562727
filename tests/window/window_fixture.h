#pragma once

#include "support/message_recorder.h"
#include "support/virtual_serial_pair.h"
#include "window/main_window.h"

#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

class QComboBox;

// A program folder in a temporary directory: comm.set and COMn links to virtual serial ports.
class ProgramDir
{
  public:
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString commSetPath() const;

    void writeCommSet(const QByteArray &content);
    bool hasCommSet() const;
    QByteArray commSet() const;

    // A fresh virtual port linked as COMn; a port linked before under that name is replaced.
    VirtualSerialPair &linkPort(int n);

  private:
    QTemporaryDir dir_;
    std::map<int, std::unique_ptr<VirtualSerialPair>> ports_;
};

// The real window with its real serial component, started on a program folder; its message
// boxes are recorded.
struct RunningWindow
{
    explicit RunningWindow(const QString &programDir);

    std::unique_ptr<MainWindow> window;
    MessageRecorder *messages = nullptr; // owned by the window
};

// The device the window's serial component opened (or last tried to).
QString openedDevice(MainWindow &window);

// The baud rate of a settings text such as "9600,N,8,1".
int settingsRate(const QString &settings);

// The output speed the terminal device is set to, in baud; -1 when it cannot be read.
int ttySpeed(const QString &devicePath);

// Picks entry `index` of a drop-down list as the operator does: opens the list and takes the
// entry with the Return key.
void pickEntry(QComboBox *combo, int index);

// Another program holding a serial device open.
class PortHolder
{
  public:
    ~PortHolder();
    // True once the device is held.
    bool hold(const QString &devicePath);

  private:
    QProcess process_;
};
