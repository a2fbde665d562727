#pragma once

#include "panel/status_light.h"
#include "support/fake_comm.h"
#include "support/message_recorder.h"
#include "window/main_window.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The real window on an in-memory serial component that start-up opens as COM1 (comm.set
// "1,9600"), its message boxes recorded instead of shown. Whatever start-up showed or set as
// the receive threshold is forgotten, so a test sees only its own.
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
    }

    Controls &ui() { return window->controls(); }
    WindowState &state() { return window->state(); }
    Light light() { return frontLight(ui()); }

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

// Everything a request handler may change, as one text: a refused request must leave it as it was.
// The echo text being built (CmdText) is left out when asked.
inline QString requestState(WindowOnFakeComm &w, bool withEchoText = true)
{
    return QStringLiteral("CmdText=[%1] CmdType=%2 RecvLen=%3 ParamIndex=%4 txtCommand=[%5] "
                          "txtState=[%6] light=%7 RThreshold=%8 receiveResets=%9")
        .arg(withEchoText ? w.state().CmdText : QStringLiteral("-"))
        .arg(w.state().CmdType)
        .arg(w.state().RecvLen)
        .arg(w.state().ParamIndex)
        .arg(w.ui().txtCommand->text(), w.ui().txtState->toPlainText())
        .arg(int(w.light()))
        .arg(w.comm->rThreshold)
        .arg(w.comm->inBufferClears);
}

// "02 03 00 09" -> the four bytes.
inline QByteArray bytesOf(const char *hex)
{
    return QByteArray::fromHex(hex);
}
