// Any bytes as a reply, under any CmdType, RecvLen and ParamIndex, through the window's receive
// handler: a real MainWindow, offscreen, with an in-memory serial component, after the request
// that CmdType stands for. Besides the sanitizers' reports, it stops on a value box that shows
// what no whole, correctly checked frame answering that request carried, and on a reply box,
// light or counter that does not follow the reply.

#include "panel/status_light.h"
#include "protocol/reply_decoding.h"
#include "reply_input.h"
#include "support/fake_comm.h"
#include "support/message_recorder.h"
#include "window/main_window.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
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
constexpr unsigned kAnyAddress = 0x100;

// Whether a whole frame with a correct CRC (checked by the second CRC) starts at some offset of
// the bytes, from `address` (0: any device address 1-247, kAnyAddress: any at all) with `function`
// and `byteCount`, whose data begins with `data` (one byte for an address, else one register).
bool carries(const QByteArray &bytes, unsigned address, unsigned function, unsigned byteCount,
             const QString &data)
{
    const auto length = qsizetype(5 + byteCount);
    for (qsizetype o = 0; o + length <= bytes.size(); ++o) {
        const QByteArray frame = bytes.mid(o, length);
        const unsigned sender = byteAt(frame, 0);
        const bool from = address == kAnyAddress ||
                          (address == 0 ? sender >= 1 && sender <= 247 : sender == address);
        if (!from || byteAt(frame, 1) != function || byteAt(frame, 2) != byteCount ||
            checkedFrameLength(frame) != length)
            continue;
        const unsigned value =
            byteCount == 1 ? byteAt(frame, 3) : byteAt(frame, 3) * 256 + byteAt(frame, 4);
        if (QString::number(value) == data)
            return true;
    }
    return false;
}

// The request that CmdType stands for, as its handler would have sent it: a query of as many
// registers as RecvLen asks (or active upload when bit 0 of the event selector is set), a
// parameter read or write, or an address read; all to device 1.
bool askFor(Panel &p, const Input &in, int *registers)
{
    p.pending.forget();
    p.pending.setUploading(false);
    window->comm->sent.clear();
    window->comm->thresholdHistory.clear();
    *registers = std::clamp((in.recvLen - 5) / 2, 1, 24);
    const bool upload = in.cmdType == 1 && (in.selector & 1);
    RequestFrame frame{};
    switch (in.cmdType) {
    case 1: frame = {1, 3, 0, 0, 0, std::uint8_t(*registers)}; break;
    case 2: frame = {1, 3, 0, 9, 0, 1}; break;
    case 3: frame = {1, 6, 0x0A, 9, 1, 0xF4}; break;
    case 5: frame = {0xFA, 0x25, 2, 0, 0, 1}; break;
    default: return false;
    }
    if (upload)
        p.pending.setUploading(true);
    else {
        const RequestFrame sent = withCrc(frame);
        window->comm->setOutput(
            QByteArray(reinterpret_cast<const char *>(sent.data()), qsizetype(sent.size())));
    }
    return upload;
}

void checkReceiveHandler(const Input &in)
{
    Panel &p = window->window->panel();
    p.state.CmdType = in.cmdType;
    p.state.RecvLen = in.recvLen;
    p.state.ParamIndex = in.paramIndex;
    int registers = 1;
    const bool upload = askFor(p, in, &registers);
    for (QLineEdit *box :
         {p.ui.txtValue(0), p.ui.txtsetValue(4), p.ui.txtSetID(0), p.ui.txtStationID})
        box->setText(kUntouched);
    p.ui.txtState->setPlainText(kUntouched);
    bringToFront(p.ui, Light::Yellow);
    const std::int32_t countBefore = p.state.RecvCount;

    window->comm->input.clear();
    window->comm->arrive(in.bytes);
    window->comm->raise(in.event);

    require(p.state.RecvCount >= countBefore &&
                p.ui.lblErrCounter->text().toLongLong() == p.state.RecvCount,
            "the counter only grows and is shown");
    if (in.event != CommControl::EvReceive) {
        require(p.ui.txtState->toPlainText() == kUntouched, "other events show nothing");
        require(frontLight(p.ui) ==
                    (in.event == CommControl::EvDeviceLost ? Light::Red : Light::Yellow),
                "a lost device shows red, other events leave the light");
        return;
    }
    require(p.ui.txtState->toPlainText() == replyText(in.bytes), "the reply box shows the bytes");
    require(frontLight(p.ui) == Light::Green, "every reply turns the light green");

    // A value box changes only for a whole, correct frame that answers the request made.
    const QString ppm = p.ui.txtValue(0)->text();
    if (ppm != kUntouched) {
        require(in.cmdType == 1, "only a measurement shows a reading");
        if (upload)
            require(in.recvLen >= 6 && (carries(in.bytes, kAnyAddress, 3, 6, ppm) ||
                                        carries(in.bytes, kAnyAddress, 4, 6, ppm)),
                    "an upload shows a reading of three registers");
        else
            require(carries(in.bytes, 1, 3, unsigned(registers) * 2, ppm),
                    "a reading answers the query: address, function, byte count, CRC");
    }
    const QString parameter = p.ui.txtsetValue(4)->text();
    if (parameter != kUntouched)
        require(in.cmdType == 2 && in.paramIndex == 4 && carries(in.bytes, 1, 3, 2, parameter),
                "a parameter answers the parameter read");
    const QString address = p.ui.txtStationID->text();
    require(p.ui.txtSetID(0)->text() == address, "both address boxes show the same");
    if (address != kUntouched)
        require(in.cmdType == 5 && carries(in.bytes, 0, 0x25, 1, address) && address.toInt() >= 1 &&
                    address.toInt() <= 247,
                "an address answers the address read and names one device");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *args[] = {(*argv)[0], nullptr};
    // Neither the application nor the window is torn down at exit: Qt's font engines, kept per
    // thread, would be let go after the application and never freed.
    static QApplication *app = new QApplication(argc, args);
    Q_UNUSED(app);
    window = new Window;
    window->comm->open = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderLength)
        return 0;
    checkReceiveHandler(readInput(data, size));
    return 0;
}
