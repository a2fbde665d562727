#pragma once

#include <QWidget>

class CommControl;
class QLabel;
class QPushButton;
struct LineCounts;

// The line under the fixed window: the port as it is, how the last request went, the running
// counts since start, and the buttons that open the windows beside the main one.
class StatusLine : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int Height = 46;

    explicit StatusLine(QWidget *parent = nullptr);

    void showPort(const CommControl &comm);
    void showOutcome(const QString &outcome);
    void showCounts(const LineCounts &counts);
    // What the readings file is doing: its name while it is written, or why it cannot be.
    void showCsv(const QString &text);

    QPushButton *recordButton() const { return recordButton_; }
    // Further buttons go beside the record button.
    void addButton(QPushButton *button);

  private:
    QLabel *port_;
    QLabel *outcome_;
    QLabel *counts_;
    QLabel *csv_;
    QPushButton *recordButton_;
    class QHBoxLayout *buttons_;
};

// "COM4 → /dev/ttyUSB0 9600,N,8,1 已打开", or why the port did not open, or the port and "未打开".
QString portStateText(const CommControl &comm);
