/*
 * Runs one read of the sensor: checks the fields, confirms the port is open, resets the receive
 * side, then builds, sends and echoes the frame. The reply length, threshold and command kind are
 * set before sending, because the receive handler decodes by them. The result is false only for a
 * refused field, which makes pollTick stop polling; a closed port gives true.
 */
#include "measurement_query.h"

#include "field_checks.h"
#include "line/comm_control.h"
#include "panel/panel.h"
#include "panel/status_light.h"
#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "protocol/request_frames.h"
#include "request_steps.h"

#include <QCoreApplication>

namespace {

struct QueryFields
{
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::uint8_t start = 0;
    std::uint8_t length = 0;
};

// The four fields in the order the operator is told about them; nothing when one is refused.
std::optional<QueryFields> checkFields(Panel &p)
{
    const auto station = checkedStation(p);
    if (!station)
        return std::nullopt;
    const auto function = checkedFunction(p);
    if (!function)
        return std::nullopt;
    const auto length = parseNumber(p.ui.txtDataLength->text());
    if (!length) {
        p.messages.show(
            QCoreApplication::translate("MeasurementQuery", "你输入的数据长度格式有误!"));
        return std::nullopt;
    }
    // Checked between the length's two tests: a bad start is reported before a length out of
    // range, but after a length that is no number.
    const auto start = checkedStart(p);
    if (!start)
        return std::nullopt;
    // Cut to a whole number before the range test: 24.9 passes as 24, 0.9 becomes 0 and is
    // refused.
    const double registers = wholePart(*length);
    if (registers < 1 || registers > 24) {
        p.messages.show(QCoreApplication::translate(
            "MeasurementQuery", "你输入的数据长度格式有误,正确的值应该为1-24!"));
        return std::nullopt;
    }
    return QueryFields{*station, *function, *start, std::uint8_t(registers)};
}

} // namespace

bool measurementQuery(Panel &p)
{
    p.ui.PictureShow->setVisible(true);
    // buildEcho appends, so without this the echoes of successive queries would pile up.
    p.state.CmdText.clear();
    const auto fields = checkFields(p);
    if (!fields)
        return false;
    p.ui.txtState->clear();

    if (!portOpenOrRefuse(p))
        return true;
    bringToFront(p.ui, Light::Yellow);
    receiveReset(p, 0);

    RequestFrame frame =
        readRequest(fields->station, fields->function, fields->start, fields->length);
    // readRequest has already added the CRC; this call also records its two bytes in the window's
    // state.
    appendCrc(p, frame);
    // Byte 5 is the count's low byte, which holds all of it as the count is at most 24. Two
    // registers make a reply of 3 + 4 + 2 = 9 bytes.
    p.state.RecvLen = std::int16_t(modbus::readReplyLength(frame[5]));
    p.MSComm1.setRThreshold(p.state.RecvLen);
    p.state.setCmdType(CmdKind::Measurement);
    sendFrame(p, frame);
    buildEcho(p, frame);
    showEcho(p);
    return true;
}
