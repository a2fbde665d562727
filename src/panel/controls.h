#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <map>

// Elements of a control array, addressed by index; only the listed elements exist.
template <typename T> class ControlArray
{
  public:
    void add(int index, T *control) { elements_[index] = control; }
    // The element, or nullptr when the array has no element at this index.
    T *operator()(int index) const
    {
        const auto it = elements_.find(index);
        return it == elements_.end() ? nullptr : it->second;
    }

  private:
    std::map<int, T *> elements_;
};

// Every control of the main window that a handler uses, by the name the operator's manual uses.
struct Controls
{
    // Modbus settings
    QLineEdit *txtStationID = nullptr;
    QLineEdit *txtFunID = nullptr;
    QLineEdit *txtStartID = nullptr;
    QLineEdit *txtDataLength = nullptr;

    // Port settings
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QPushButton *cmdCom = nullptr;

    // Value display
    QWidget *PictureShow = nullptr;
    ControlArray<QLineEdit> txtValue;

    // Status light and counters
    QLabel *imgNotConnected = nullptr;
    QLabel *ImgYellow = nullptr;
    QLabel *imgConnected = nullptr;
    QLabel *lblErrCounter = nullptr;
    QLabel *lblCounter = nullptr;

    // Calibration parameter rows
    ControlArray<QLineEdit> txtsetValue;
    ControlArray<QPushButton> cmdREAD;
    ControlArray<QPushButton> cmdSet;

    // Device address
    ControlArray<QLineEdit> txtSetID;
    QPushButton *cmdChangeID = nullptr;
    QPushButton *cmdReadAdd = nullptr;

    // Data query
    QLineEdit *txtTimerSet = nullptr;
    QPushButton *comDoOnce = nullptr;
    QPushButton *cmdOneM = nullptr;
    QPushButton *cmdStopOnce = nullptr;
    QPushButton *Command1 = nullptr;
    QTimer *Timer2 = nullptr;

    // Command echo
    QLineEdit *txtCommand = nullptr;
    QPlainTextEdit *txtState = nullptr;
};
