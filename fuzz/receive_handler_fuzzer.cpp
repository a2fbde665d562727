// Any bytes as a reply, under any CmdType, RecvLen and ParamIndex, through the window's receive
// handler: a real MainWindow, offscreen, with an in-memory serial component. Besides the
// sanitizers' reports, it stops on a value box that shows what no whole, correctly checked
// frame carried, and on a reply box, light or counter that does not follow the reply.

#include "panel/status_light.h"
#include "protocol/reply_decoding.h"
#include "reply_input.h"
#include "support/fake_comm.h"
#include "support/message_recorder.h"
#include "window/main_window.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Window
{
    QTemporaryDir dir;
    FakeComm *comm = new FakeComm;
    std::unique_ptr<MainWindow> window;

    Window()
        : window(std::make_unique<MainWindow>(dir.path(), std::unique_ptr<CommControl>(comm),
                                              std::make_unique<MessageRecorder>()))
    {
    }
};

Window *window;

const QString kUntouched = QStringLiteral("untouched");

void checkReceiveHandler(const Input &in)
{
    Panel &p = window->window->panel();
    p.state.CmdType = in.cmdType;
    p.state.RecvLen = in.recvLen;
    p.state.ParamIndex = in.paramIndex;
    for (QLineEdit *box :
         {p.ui.txtValue(0), p.ui.txtsetValue(4), p.ui.txtSetID(0), p.ui.txtStationID})
        box->setText(kUntouched);
    p.ui.txtState->setPlainText(kUntouched);
    bringToFront(p.ui, Light::Red);
    const std::int32_t countBefore = p.state.RecvCount;

    window->comm->input = in.bytes;
    window->comm->raise(in.event);

    if (in.event != CommControl::EvReceive) {
        require(p.ui.txtState->toPlainText() == kUntouched, "other events show nothing");
        require(frontLight(p.ui) == Light::Red, "other events leave the light");
        return;
    }
    require(p.ui.txtState->toPlainText() == replyText(in.bytes), "the reply box shows the bytes");
    require(frontLight(p.ui) == Light::Green, "every reply turns the light green");

    const qsizetype length = checkedFrameLength(in.bytes);
    const QString ppm = p.ui.txtValue(0)->text();
    if (in.cmdType == 1 && length > 0 && in.recvLen >= 6 && length >= 7) {
        require(ppm == QString::number(byteAt(in.bytes, 3) * 256 + byteAt(in.bytes, 4)),
                "the ppm display shows the first register");
    } else {
        require(ppm == kUntouched, "no checked frame, no value");
    }

    const QString parameter = p.ui.txtsetValue(4)->text();
    if (in.cmdType == 2 && in.paramIndex == 4 && length >= 7)
        require(parameter == QString::number(byteAt(in.bytes, 3) * 256 + byteAt(in.bytes, 4)),
                "the parameter box shows the register");
    else
        require(parameter == kUntouched, "no checked parameter reply, no parameter");

    const QString address = p.ui.txtStationID->text();
    if (in.cmdType == 5 && in.bytes.size() > 3)
        require(address == QString::number(byteAt(in.bytes, 3)) &&
                    p.ui.txtSetID(0)->text() == address,
                "an address reply fills both address boxes");
    else
        require(address == kUntouched, "only an address reply changes the station");

    require(p.state.RecvCount >= countBefore &&
                p.ui.lblErrCounter->text().toLongLong() == p.state.RecvCount,
            "the counter only grows and is shown");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *args[] = {(*argv)[0], nullptr};
    static QApplication app(argc, args);
    window = new Window;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderLength)
        return 0;
    checkReceiveHandler(readInput(data, size));
    return 0;
}
