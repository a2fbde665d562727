/*
 * Shows a message and waits in a nested event loop, so timers and signals still run until it is
 * closed.
 */
#include "message_boxes.h"

#include <QMessageBox>
#include <QWidget>

void QtMessageBoxes::show(const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? parent_->windowTitle() : title, text, QMessageBox::Ok,
                    parent_);
    box.exec();
}
