#pragma once

#include <QProcess>
#include <QStringList>

// One co2sim process (the program named by $CO2SIM) with its COMn link in a directory.
class SimRunner
{
  public:
    SimRunner(const QString &dir, int port) : dir_(dir), port_(port) {}
    ~SimRunner();

    // Starts it with the extra options and waits until its link is in place.
    bool start(const QStringList &options = {});
    // Kills it outright, as a crash would: the link stays behind, pointing nowhere.
    void kill();
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString devicePath() const { return devicePath_; }

  private:
    QString dir_;
    int port_;
    QProcess process_;
    QString devicePath_;
};
