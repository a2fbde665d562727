#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM as a Qt signal on the event loop. The handler only writes one byte to a
// pipe; everything else happens on the loop, so a line being written is finished first.
class StopSignals : public QObject
{
    Q_OBJECT

  public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

  signals:
    void stopRequested();

  private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};
