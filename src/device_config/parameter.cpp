/*
 * Reads or writes one sensor parameter, chosen by its row. The input is checked first, so a
 * refused field ends the click before the command type, receive state or echo change. The two
 * directions are linked by ParamIndex: a read stores its row there, and a write to row 3 uses it
 * to find the box that holds its selector.
 */
#include "parameter.h"

#include "line/comm_control.h"
#include "panel/panel.h"
#include "panel/status_light.h"
#include "protocol/modbus.h"
#include "protocol/numeric_text.h"
#include "protocol/parameter_value.h"
#include "protocol/request_frames.h"
#include "requests/field_checks.h"
#include "requests/request_steps.h"

#include <QCoreApplication>

namespace {

struct ReadFields
{
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::uint8_t reg = 0;
};

// The checks run in order and stop at the first that fails. The register checked is the row plus
// ParameterRowOffset.
std::optional<ReadFields> checkReadFields(Panel &p, int row)
{
    const auto station = checkedStation(p);
    if (!station)
        return std::nullopt;
    const auto function = checkedFunction(p);
    if (!function)
        return std::nullopt;
    const auto reg = checkedStart(p, row + modbus::ParameterRowOffset);
    if (!reg)
        return std::nullopt;
    return ReadFields{*station, *function, *reg};
}

// A row without a box counts as unreadable input, so it ends in the same message as a bad number.
std::optional<std::uint16_t> checkWriteValue(Panel &p, int row)
{
    QLineEdit *box = p.ui.txtsetValue(row);
    const auto typed = box ? parseSingle(box->text()) : std::nullopt;
    std::optional<double> selector;
    // The selector comes from the box of the row read last, not from row 3 itself: after a read of
    // row 1 it is the number in box 1.
    if (row == 3)
        if (QLineEdit *selectorBox = p.ui.txtsetValue(p.state.ParamIndex))
            selector = parseNumber(selectorBox->text());
    const auto value = typed ? parameterWireValue(row, *typed, selector) : std::nullopt;
    if (!value)
        p.messages.show(QCoreApplication::translate("Parameter", "你输入的值有误!"));
    return value;
}

} // namespace

void readParameter(Panel &p, int row)
{
    const auto fields = checkReadFields(p, row);
    if (!fields)
        return;
    p.state.CmdText.clear();
    p.ui.txtState->clear();
    // Set before the port check, so a read refused for its port still counts as the row read last.
    p.state.ParamIndex = std::int16_t(row);

    if (!portOpenOrRefuse(p))
        return;
    bringToFront(p.ui, Light::Yellow);
    receiveReset(p, 0);

    RequestFrame frame = readRequest(fields->station, fields->function, fields->reg, 1);
    appendCrc(p, frame);
    p.state.RecvLen = modbus::ParameterReadReplyLength;
    // Threshold and command type are in place before the frame leaves, so its reply cannot meet
    // the previous request's settings.
    p.MSComm1.setRThreshold(p.state.RecvLen);
    p.state.setCmdType(CmdKind::ParameterRead);
    sendFrame(p, frame);
    buildEcho(p, frame);
    showEcho(p);
}

void writeParameter(Panel &p, int row)
{
    // The value is checked before the station: with a bad value the station is not looked at.
    const auto value = checkWriteValue(p, row);
    if (!value)
        return;
    const auto station = checkedStation(p);
    if (!station)
        return;

    p.state.setCmdType(CmdKind::ParameterWrite);
    p.state.CmdText.clear();
    p.ui.txtState->clear();
    receiveReset(p, 0);

    RequestFrame frame = parameterWriteRequest(*station, row, *value);
    appendCrc(p, frame);
    p.state.RecvLen = modbus::ParameterWriteReplyLength;
    buildEcho(p, frame);
    p.MSComm1.setRThreshold(modbus::ParameterWriteReplyLength);
    showEcho(p);
    sendOrShowRed(p, frame);
}
