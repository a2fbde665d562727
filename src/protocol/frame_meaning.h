#pragma once

#include "protocol/frame.h"
#include "protocol/reply_matcher.h"

#include <QString>

#include <cstdint>
#include <optional>

// Requests, replies and verdicts in words, for the traffic record and the status line, in the
// language the programs speak (the translation's context "FrameMeaning"; Chinese, the source
// language, when no translation is installed).

// "查询浓度 地址 1", "读校正值 地址 1", "地址 1 改为 2", "读地址", ...
QString requestMeaning(const RequestFrame &request);

// What an answer to the request says: "浓度 420 ppm", "校正值 500", "地址 7", "已写入校正值 500".
QString replyMeaning(const QByteArray &frame, const RequestFrame &request);

// The standard name of a Modbus exception code 1-11 (the translation's context "ModbusException").
QString exceptionName(std::uint8_t code);
// "异常应答 02 非法数据地址"
QString exceptionText(std::uint8_t code);

// The meaning of a verdict as a line of the record says it: "浓度 420 ppm (23 ms)",
// "迟到应答 浓度 420 ppm (1300 ms)", "无应答", "CRC错误", "主动上传 浓度 612 ppm", ...
QString judgementMeaning(const Judgement &judgement);

// How the newest request went, for the status line: "应答 23 ms", "迟到应答 1300 ms", "无应答",
// "CRC错误", "异常应答 02 非法数据地址", "非本请求的应答"; nothing for a verdict that does not
// settle the newest request.
std::optional<QString> outcomeText(const Judgement &judgement);

// A concentration reading that a verdict carries: the answer to the newest request when it reads
// the concentration register, or a reading the sensor sent unasked. Nothing otherwise: an answer
// to a superseded request is shown nowhere as a value.
struct Reading
{
    int address = 0;
    int ppm = 0;
};
std::optional<Reading> readingIn(const Judgement &judgement);
