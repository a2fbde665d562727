#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// co2sim (path in the CO2SIM environment variable) running for a test. start() returns once the
// simulator has published its COMn link; its trace lines are collected as they come.
class SimProcess
{
  public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts co2sim --dir dir --port port plus `args` and waits for its ready line.
    bool start(const QString &dir, int port, const QStringList &args = {});
    // Ends it with the signal and waits; true when it ended by itself with status 0.
    bool stop(int signal);
    // Kills it outright, as a crash would: the link stays behind, pointing nowhere.
    void kill();
    bool isRunning() const { return process_.state() == QProcess::Running; }

    QString readyLine() const { return readyLine_; }
    QString devicePath() const { return devicePath_; }
    qint64 pid() const { return process_.processId(); }
    QProcess &process() { return process_; }

    // Every line printed so far, the ready line not included.
    QStringList lines();
    QString errorOutput() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

  private:
    void collect();

    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
    QString readyLine_;
    QString devicePath_;
};
