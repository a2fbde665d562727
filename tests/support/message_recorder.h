#pragma once

#include "panel/message_boxes.h"

#include <QList>

#include <functional>

// Takes the place of the real message boxes: records each box and returns at once, as if the
// operator had pressed OK. `whileOpen` runs while a box is "open", to play what happens then.
class MessageRecorder : public MessageBoxes
{
  public:
    struct Box
    {
        QString text;
        Icon icon;
        QString title;
    };

    void show(const QString &text, Icon icon, const QString &title) override
    {
        boxes.append({text, icon, title});
        if (whileOpen)
            whileOpen();
    }

    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : boxes)
            t << b.text;
        return t;
    }

    QList<Box> boxes;
    std::function<void()> whileOpen;
};
