#pragma once

#include "ports/port_survey.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// "串口映射": where COM1–COM16 lead, the serial devices on the machine, and the COMn links in
// the settings folder made or removed by choosing a device for a port, or a network address
// (the link's text is the address then).
class PortMappingDialog : public QDialog
{
    Q_OBJECT

  public:
    // The links go into `settingsDir`; stable device names are looked up in `byIdDir`.
    PortMappingDialog(const QString &settingsDir, const QString &byIdDir,
                      QWidget *parent = nullptr);

    // Both tables afresh.
    void refresh();
    // The chosen device for the chosen port; the outcome shows under the tables.
    void mapSelected();
    void clearSelected();
    // The network address of the fields for the chosen port, once the address checks out.
    void mapNetworkAddress();

  private:
    int selectedPort() const;
    void showOutcome(const QString &failure, const QString &success);

    QString settingsDir_;
    QString byIdDir_;
    QList<SerialDevice> devices_;
    QTableWidget *ports_;
    QTableWidget *deviceTable_;
    QLabel *outcome_;
    QComboBox *scheme_;
    QLineEdit *host_;
    QSpinBox *tcpPort_;
};
