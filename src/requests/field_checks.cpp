/*
 * Turns the text of the window's request fields into single bytes. Each check either returns the
 * byte or goes through refused, which shows the message and returns nothing. A caller therefore
 * only has to stop on an empty result, without telling the operator again.
 */
#include "field_checks.h"

#include "panel/panel.h"
#include "protocol/numeric_text.h"
#include "protocol/reply_frames.h"

#include <QCoreApplication>

namespace {

std::optional<std::uint8_t> refused(Panel &p, const QString &message)
{
    p.messages.show(message);
    return std::nullopt;
}

} // namespace

std::optional<std::uint8_t> checkedStation(Panel &p)
{
    const auto station = wholePartByte(p.ui.txtStationID->text());
    return station ? station
                   : refused(p, QCoreApplication::translate("FieldChecks",
                                                            "你输入的设备地址格式有误!"));
}

std::optional<std::uint8_t> checkedFunction(Panel &p)
{
    // The read requests ask; a function code that makes the device change something would write.
    const auto function = roundedByte(p.ui.txtFunID->text());
    if (!function || isWriteFunction(*function))
        return refused(p, QCoreApplication::translate("FieldChecks", "你输入的功能码格式有误!"));
    return function;
}

std::optional<std::uint8_t> checkedStart(Panel &p, int offset)
{
    const auto start = parseNumber(p.ui.txtStartID->text());
    // The offset is added before the byte check, so the sum has to fit: start 250 with offset 10
    // is refused as 260, not wrapped to 4.
    const auto byte = start ? toByte(wholePart(*start + offset)) : std::nullopt;
    return byte ? byte
                : refused(p,
                          QCoreApplication::translate("FieldChecks", "你输入的起始地址格式有误!"));
}
