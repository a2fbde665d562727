#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <functional>

// How one child process went: wall time from its start to its exit, CPU time (user + system,
// as wait4 tells it) and everything it wrote.
struct ChildRun
{
    bool started = false;
    bool exitedWithZero = false;
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
    qint64 wakeUps = 0; // the times it went to sleep waiting (voluntary context switches)
    QByteArray output;
};

// A pseudo-terminal that programs are run on, one at a time, as a user would run them: their
// standard output and error go to it, standard input is /dev/null.
class ChildTerminal
{
  public:
    ChildTerminal();
    ~ChildTerminal();
    ChildTerminal(const ChildTerminal &) = delete;
    ChildTerminal &operator=(const ChildTerminal &) = delete;

    bool isOpen() const { return slave_ >= 0; }

    // Runs the program (looked up on PATH) to its end. `onOutput` sees every chunk written;
    // once it returns true the child is sent SIGINT, as Ctrl-C would. After `deadlineMs` the
    // child is killed.
    ChildRun run(const QByteArrayList &argv, int deadlineMs,
                 const std::function<bool(const QByteArray &chunk)> &onOutput = {});

  private:
    bool readAvailable(ChildRun &run, const std::function<bool(const QByteArray &)> &onOutput);

    int master_ = -1;
    int slave_ = -1;
};
