#pragma once

#include <QProcess>
#include <QStringList>

// Another program holding a serial port (see port_holder_main.cpp): given a device path it opens
// that device; given a program folder and a port number it opens COMn as co2panel does.
class PortHolder
{
  public:
    explicit PortHolder(const QStringList &args);
    ~PortHolder();
    PortHolder(const PortHolder &) = delete;
    PortHolder &operator=(const PortHolder &) = delete;

    // "opened" or "failed" once the holder has tried; empty when it never said.
    QString result();

  private:
    QProcess process_;
    QString result_;
};
