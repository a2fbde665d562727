#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair made in-process: the program under test opens devicePath(); the test
// plays the device on the other end through write() and read().
// One descriptor of the device end is kept open for the pair's whole life, since a terminal whose
// device end is closed everywhere reports a hang-up to the other end.
class VirtualSerialPair
{
  public:
    VirtualSerialPair();
    ~VirtualSerialPair();
    VirtualSerialPair(const VirtualSerialPair &) = delete;
    VirtualSerialPair &operator=(const VirtualSerialPair &) = delete;

    bool isValid() const { return masterFd_ >= 0; }
    QString devicePath() const { return devicePath_; }

    // Links `dir`/COMn to the device, as an operator does for a USB adapter.
    bool linkAs(const QString &dir, int port) const;

    bool write(const QByteArray &bytes);
    // Writes the bytes one at a time with `gapMs` between them, the event loop running
    // meanwhile, as a line at the baud rate's pace brings them.
    bool trickle(const QByteArray &bytes, int gapMs = 3);
    // Reads what has arrived at the test's end within `timeoutMs`, up to `expected` bytes.
    QByteArray read(int expected, int timeoutMs = 2000);
    // The test's end goes away, as when a USB adapter is pulled.
    void closeTestEnd();

  private:
    int masterFd_ = -1;
    int slaveFd_ = -1;
    QString devicePath_;
};
