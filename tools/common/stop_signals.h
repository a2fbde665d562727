#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM, SIGHUP and SIGQUIT as a Qt signal on the event loop; SIGUSR1, SIGUSR2 and
// SIGALRM ignored. The handler only writes one byte to a
// pipe; everything else happens on the loop, so a line being written is finished first.
class StopSignals : public QObject
{
    Q_OBJECT

  public:
    // Catches the stop signals from now on; called first thing, so that one that comes while the
    // program starts waits for the loop instead of ending it. They are unblocked, should the
    // parent have left them blocked. The pipe's end that becomes readable with the first signal,
    // or -1 where there is none.
    static int catchNow();
    // Holds the stop signals back (blocked): one that comes stays pending until catchNow(), of this
    // program or of the one it is replaced by (exec keeps what is blocked and pending).
    static void hold();
    // A signal has come that the loop has not taken yet.
    static bool pending();

    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

  signals:
    void stopRequested();

  private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};
