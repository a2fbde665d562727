#pragma once

#include <QString>

class QWidget;

// Every message the operator sees goes through this: a modal box with one OK button.
class MessageBoxes
{
  public:
    enum class Icon { None, Warning };

    virtual ~MessageBoxes() = default;
    // An empty title means the box carries the program's title.
    virtual void show(const QString &text, Icon icon = Icon::None, const QString &title = {}) = 0;
};

// Holds polling ticks back while any box is open (sets `hold` for the box's lifetime).
class TickHoldingMessageBoxes : public MessageBoxes
{
  public:
    TickHoldingMessageBoxes(MessageBoxes &boxes, bool &hold) : boxes_(boxes), hold_(hold) {}
    void show(const QString &text, Icon icon, const QString &title) override;

  private:
    MessageBoxes &boxes_;
    bool &hold_;
};

// The real boxes: QMessageBox, modal to the given window.
class QtMessageBoxes : public MessageBoxes
{
  public:
    explicit QtMessageBoxes(QWidget *parent) : parent_(parent) {}
    void show(const QString &text, Icon icon, const QString &title) override;

  private:
    QWidget *parent_;
};
