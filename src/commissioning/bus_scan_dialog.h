#pragma once

#include "line/bus_scan.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class Line;
class SerialComm;

// "总线扫描": which addresses of the line answer a read of register 0, and how. The scan borrows
// the window's own serial line: while it runs the serial component sends nothing and hands the
// window none of what comes. The dialog is window-modal, so the fixed window takes no clicks
// while it is open. A row's address can be taken into the fixed window's address boxes.
class BusScanDialog : public QDialog
{
    Q_OBJECT

  public:
    BusScanDialog(SerialComm &comm, QWidget *parent = nullptr);
    ~BusScanDialog() override;

    // Asked before a scan starts: why the window cannot lend its line now, empty when it can.
    void setBusyCheck(std::function<QString()> check) { busyCheck_ = std::move(check); }

    BusScan &scan() { return *scan_; }

    // "开始扫描" with the range and time-out of the fields; false (and said in the dialog) when
    // the scan may not start: nothing is sent then.
    bool startScan();
    void stopScan();
    // "设为设备地址": the address of the selected row goes out as addressChosen.
    void useSelectedAddress();

  signals:
    void addressChosen(int address);
    // Every verdict of the scan's exchange, as BusScan::judged.
    void judged(const Judgement &judgement);

  public slots:
    void reject() override;

  private:
    void scanOnTheLine();
    void onScanned(const ScanResult &result);
    void onFinished(ScanEnd end);
    void addRow(const ScanResult &result);
    void setRunning(bool running);
    void showMessage(const QString &text);

    SerialComm &comm_;
    std::unique_ptr<BusScan> scan_; // on the line it was made for
    Line *scanLine_ = nullptr;
    std::function<QString()> busyCheck_;
    QSpinBox *from_;
    QSpinBox *to_;
    QSpinBox *timeout_;
    QPushButton *start_;
    QPushButton *stop_;
    QPushButton *use_;
    QProgressBar *progress_;
    QTableWidget *table_;
    QLabel *message_;
    int answering_ = 0; // addresses that answered in this scan
};
