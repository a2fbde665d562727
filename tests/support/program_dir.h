#pragma once

#include "panel/controls.h"
#include "support/message_recorder.h"
#include "support/virtual_serial_pair.h"
#include "window/main_window.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

// A program folder in a temporary directory: comm.set and COMn links to virtual serial ports
// or to any other device.
class ProgramDir
{
  public:
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    QString commSetPath() const { return filePath("comm.set"); }

    // True when all of `content` was written.
    bool writeCommSet(const QByteArray &content);
    bool hasCommSet() const;
    QByteArray commSet() const;

    // A fresh virtual port linked as COMn; a port linked before under that name is replaced.
    // The pair is invalid when it or its link could not be made.
    VirtualSerialPair &linkPort(int n);
    // Links COMn to a device the test does not own, such as a simulator's line.
    bool linkDevice(const QString &devicePath, int n);

  private:
    QTemporaryDir dir_;
    std::map<int, std::unique_ptr<VirtualSerialPair>> ports_;
};

// The real window with its real serial link, started on a program folder; its message boxes are
// recorded.
struct RunningWindow
{
    explicit RunningWindow(const QString &programDir);

    Controls &ui() { return window->controls(); }
    bool portOpen() { return window->comm().PortOpen(); }

    std::unique_ptr<MainWindow> window;
    MessageRecorder *messages = nullptr; // owned by the window
};
