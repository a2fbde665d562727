#pragma once

#include "panel/status_light.h"
#include "support/fake_comm.h"
#include "support/frames.h"
#include "support/message_recorder.h"
#include "support/request_sent.h"
#include "window/main_window.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The real window on an in-memory serial component that start-up opens as COM1 (comm.set
// "1,9600"), its message boxes recorded instead of shown. Whatever start-up showed, set as the
// receive threshold or discarded is forgotten, so a test sees only its own.
struct WindowOnFakeComm
{
    WindowOnFakeComm()
    {
        QFile commSet(dir.filePath("comm.set"));
        if (commSet.open(QIODevice::WriteOnly))
            commSet.write("1,9600\r\n");
        commSet.close();

        auto fake = std::make_unique<FakeComm>();
        auto recorder = std::make_unique<MessageRecorder>();
        comm = fake.get();
        messages = recorder.get();
        window = std::make_unique<MainWindow>(dir.path(), std::move(fake), std::move(recorder));
        messages->boxes.clear();
        comm->thresholdHistory.clear();
        comm->inBufferClears = 0;
    }

    Controls &ui() { return window->controls(); }
    WindowState &state() { return window->state(); }
    Light light() { return frontLight(ui()); }

    // The frames sent so far, as upper-case hexadecimal text.
    QStringList sentHex() const
    {
        QStringList frames;
        for (const QByteArray &frame : comm->sent)
            frames << hexText(frame);
        return frames;
    }

    // What the requests so far have left behind, to compare in one go.
    RequestSent requestSent()
    {
        return {sentHex(),
                ui().txtCommand->text(),
                state().CmdText,
                ui().txtState->toPlainText(),
                state().CmdType,
                state().RecvLen,
                state().ParamIndex,
                {comm->thresholdHistory.begin(), comm->thresholdHistory.end()},
                comm->inBufferClears,
                light(),
                state().CommReady};
    }

    QTemporaryDir dir;
    FakeComm *comm = nullptr;
    MessageRecorder *messages = nullptr;
    std::unique_ptr<MainWindow> window;
};
