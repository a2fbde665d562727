#pragma once

#include "line/bus_scan.h"
#include "options.h"

#include <QObject>

class Line;

// `co2ctl scan` on an open line: a line on standard output for each address that answered (each
// one asked with --all) as soon as it is known, a progress line on standard error while that is
// a terminal, and how it went at the end.
class ScanCommand : public QObject
{
    Q_OBJECT

  public:
    // `device` names the port and the device it led to, for the messages about the line.
    ScanCommand(const Options &options, Line &line, const QString &device,
                QObject *parent = nullptr);

    void start();
    // SIGINT or SIGTERM: the scan ends with what was found so far.
    void stop();

    bool isDone() const { return done_; }
    int exitCode() const { return exitCode_; }

  signals:
    void finished(int exitCode);

  private:
    void onScanned(const ScanResult &result);
    void onFinished(ScanEnd end);
    void print(const ScanResult &result);
    void showProgress(int address);
    void clearProgress();

    Options options_;
    QString device_;
    BusScan scan_;
    ScanSettings settings_;
    bool progress_ = false; // standard error is a terminal
    bool headerDone_ = false;
    int scanned_ = 0;
    int answering_ = 0;
    bool done_ = false;
    int exitCode_ = 0;
};
