/*
 * Shows messages in modal boxes, whose exec() runs its own event loop until the operator closes
 * them. Timers still fire there, so TickHoldingMessageBoxes raises a shared flag around the call.
 */
#include "panel/message_boxes.h"

#include <QMessageBox>
#include <QScopedValueRollback>
#include <QWidget>

void QtMessageBoxes::show(const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? parent_->windowTitle() : title, text, QMessageBox::Ok,
                    parent_);
    box.exec();
}

void TickHoldingMessageBoxes::show(const QString &text, Icon icon, const QString &title)
{
    // Puts back the former value, not false, so a nested box does not end the outer one's hold.
    const QScopedValueRollback holding(hold_, true);
    boxes_.show(text, icon, title);
}
