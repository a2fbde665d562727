#include "scan_output.h"

#include "protocol/frame_meaning.h"
#include "protocol/reply_decoding.h"

#include <QStringList>

namespace {

// Columns a text takes on a terminal: two for each wide (CJK) character.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

QString padded(const QString &text, int columns)
{
    return text + QString(qMax(columns - displayWidth(text), 0), ' ');
}

QString rightAligned(const QString &text, int columns)
{
    return QString(qMax(columns - displayWidth(text), 0), ' ') + text;
}

constexpr int kAddressColumns = 4;
constexpr int kResultColumns = 10;
constexpr int kPpmColumns = 9;

QString resultWords(ScanVerdict verdict)
{
    switch (verdict) {
    case ScanVerdict::Reading: return QStringLiteral("读数");
    case ScanVerdict::Exception: return QStringLiteral("异常应答");
    case ScanVerdict::Spoiled: return QStringLiteral("应答损坏");
    case ScanVerdict::Silent: break;
    }
    return QStringLiteral("无应答");
}

QString detailWords(const ScanResult &r)
{
    switch (r.verdict) {
    case ScanVerdict::Reading: return QStringLiteral("应答 %1 ms").arg(r.elapsedMs);
    case ScanVerdict::Exception: return exceptionText(r.exceptionCode);
    case ScanVerdict::Spoiled:
        return (r.mismatch
                    ? QStringLiteral("只收到回答其他请求的帧:")
                    : QStringLiteral("CRC 错误或不完整（线路干扰，或两台设备同用此地址）:")) +
               replyText(r.bytes);
    case ScanVerdict::Silent: break;
    }
    return {};
}

QString csvDetail(const ScanResult &r)
{
    switch (r.verdict) {
    case ScanVerdict::Exception: return QString::number(r.exceptionCode);
    case ScanVerdict::Spoiled:
        return (r.mismatch ? QStringLiteral("mismatch:") : QStringLiteral("crc:")) +
               replyText(r.bytes);
    case ScanVerdict::Reading:
    case ScanVerdict::Silent: break;
    }
    return {};
}

} // namespace

QString scanCsvHeader()
{
    return QStringLiteral("address,result,co2_ppm,detail");
}

QString scanCsvLine(const ScanResult &r)
{
    return QStringList{QString::number(r.address), scanVerdictWord(r.verdict),
                       r.ppm ? QString::number(*r.ppm) : QString(), csvDetail(r)}
        .join(',');
}

QString scanTableHeader()
{
    return rightAligned(QStringLiteral("地址"), kAddressColumns) + "  " +
           padded(QStringLiteral("结果"), kResultColumns) +
           rightAligned(QStringLiteral("浓度(ppm)"), kPpmColumns) + "  " + QStringLiteral("说明");
}

QString scanTableLine(const ScanResult &r)
{
    const QString ppm = r.ppm ? QString::number(*r.ppm) : QStringLiteral("-");
    QString line = rightAligned(QString::number(r.address), kAddressColumns) + "  " +
                   padded(resultWords(r.verdict), kResultColumns) + rightAligned(ppm, kPpmColumns) +
                   "  " + detailWords(r);
    while (line.endsWith(' ')) // a silent address has no detail
        line.chop(1);
    return line;
}

QString scanSummary(const ScanSettings &s, int scanned, int answering, ScanEnd end)
{
    const QString found = answering == 0 ? QStringLiteral("没有地址应答")
                                         : QStringLiteral("%1 个地址有应答").arg(answering);
    switch (end) {
    case ScanEnd::Completed:
        return QStringLiteral("扫描了地址 %1-%2（%3 个），%4")
            .arg(s.from)
            .arg(s.to)
            .arg(scanned)
            .arg(found);
    case ScanEnd::Stopped:
        return QStringLiteral("扫描已中断：扫描了地址 %1-%2 中的 %3 个，%4")
            .arg(s.from)
            .arg(s.to)
            .arg(scanned)
            .arg(found);
    case ScanEnd::LineLost: break;
    }
    return QStringLiteral("扫描中止：扫描了地址 %1-%2 中的 %3 个，%4")
        .arg(s.from)
        .arg(s.to)
        .arg(scanned)
        .arg(found);
}
