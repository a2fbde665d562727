#pragma once

#include "panel/status_light.h"
#include "support/fake_comm.h"
#include "support/message_recorder.h"
#include "window/main_window.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The real window on an in-memory serial port that start-up opens as COM1, with its message
// boxes recorded instead of shown.
struct WindowFixture
{
    WindowFixture()
    {
        QFile commSet(dir.filePath("comm.set"));
        if (commSet.open(QIODevice::WriteOnly))
            commSet.write("1,9600\r\n");
        commSet.close();

        auto fakeComm = std::make_unique<FakeComm>();
        auto recorder = std::make_unique<MessageRecorder>();
        comm = fakeComm.get();
        messages = recorder.get();
        window = std::make_unique<MainWindow>(dir.path(), std::move(fakeComm), std::move(recorder));
    }

    Controls &ui() { return window->controls(); }
    WindowState &state() { return window->state(); }
    Light light() { return frontLight(window->controls()); }

    // The frames sent so far, as upper-case hexadecimal text.
    QStringList sentHex() const
    {
        QStringList frames;
        for (const QByteArray &frame : comm->sent)
            frames << QString::fromLatin1(frame.toHex(' ').toUpper());
        return frames;
    }

    QTemporaryDir dir;
    FakeComm *comm = nullptr;
    MessageRecorder *messages = nullptr;
    std::unique_ptr<MainWindow> window;
};
