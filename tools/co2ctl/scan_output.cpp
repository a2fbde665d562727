/*
 * Words the results of a scan as table lines, CSV lines and a closing summary. The table and the
 * summary are translated, and the table's columns are measured in terminal cells, since a
 * translated word may take more of them than it has characters. The CSV keeps fixed English words
 * in its header and details, so that a script reads the same in any language. The head and each
 * line work out the same widths through tableColumns(), which is what makes them line up.
 */
#include "scan_output.h"

#include "protocol/csv_line.h"
#include "protocol/frame_meaning.h"
#include "protocol/reply_decoding.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Columns a text takes on a terminal: two for each wide (CJK) character.
int displayWidth(const QString &text)
{
    int width = 0;
    // Code units from 0x2E80 up count as two cells, so "地址" takes 4 and "浓度(ppm)" takes 2 * 2 + 5
    // = 9.
    for (const QChar c : text)
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

QString padded(const QString &text, int columns)
{
    // The lower bound of 0 keeps a text wider than its column whole, without padding; it then
    // pushes the rest of the line to the right.
    return text + QString(qMax(columns - displayWidth(text), 0), ' ');
}

QString rightAligned(const QString &text, int columns)
{
    return QString(qMax(columns - displayWidth(text), 0), ' ') + text;
}

// The narrowest the columns are; a head or word of the language in use may widen them.
constexpr int kAddressColumns = 4;
constexpr int kResultColumns = 10;
constexpr int kPpmColumns = 9;

QString resultWords(ScanVerdict verdict)
{
    switch (verdict) {
    case ScanVerdict::Reading: return QCoreApplication::translate("ScanOutput", "读数");
    case ScanVerdict::Exception: return QCoreApplication::translate("ScanOutput", "异常应答");
    case ScanVerdict::Spoiled: return QCoreApplication::translate("ScanOutput", "应答损坏");
    case ScanVerdict::Silent: break;
    }
    // Reached for Silent, which leaves the switch without words of its own.
    return QCoreApplication::translate("ScanOutput", "无应答");
}

// The columns of the table as wide as its heads and words need, so that it lines up in every
// language.
struct Columns
{
    int address;
    int result;
    int ppm;
};

Columns tableColumns()
{
    int result = kResultColumns;
    // Measures the words of all four verdicts, not only those that turn up, because lines are
    // printed before the later results are known. The extra cell keeps a blank after the longest
    // word: "应答损坏" needs 8 + 1 = 9, so the minimum of 10 holds.
    for (ScanVerdict v :
         {ScanVerdict::Reading, ScanVerdict::Exception, ScanVerdict::Spoiled, ScanVerdict::Silent})
        result = qMax(result, displayWidth(resultWords(v)) + 1);
    return {
        qMax(kAddressColumns, displayWidth(QCoreApplication::translate("ScanOutput", "地址"))),
        qMax(result, displayWidth(QCoreApplication::translate("ScanOutput", "结果")) + 1),
        qMax(kPpmColumns, displayWidth(QCoreApplication::translate("ScanOutput", "浓度(ppm)")))};
}

QString detailWords(const ScanResult &r)
{
    switch (r.verdict) {
    case ScanVerdict::Reading:
        return QCoreApplication::translate("ScanOutput", "应答 %1 ms").arg(r.elapsedMs);
    case ScanVerdict::Exception: return exceptionText(r.exceptionCode);
    case ScanVerdict::Spoiled:
        // The brackets make the bytes fill the placeholder of whichever text was chosen.
        return (r.mismatch
                    ? QCoreApplication::translate("ScanOutput", "只收到回答其他请求的帧:%1")
                    : QCoreApplication::translate(
                          "ScanOutput", "CRC 错误或不完整（线路干扰，或两台设备同用此地址）:%1"))
            .arg(replyText(r.bytes));
    case ScanVerdict::Silent: break;
    }
    return {};
}

// The detail column for scripts: the bare exception code, or a fixed word and the bytes that came.
// Readings and silent addresses leave it empty.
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
    // Without a ppm value the field stays empty but keeps its place, so each line has four
    // columns.
    return csvLine({QString::number(r.address), scanVerdictWord(r.verdict),
                    r.ppm ? QString::number(*r.ppm) : QString(), csvDetail(r)});
}

QString scanTableHeader()
{
    const Columns c = tableColumns();
    return rightAligned(QCoreApplication::translate("ScanOutput", "地址"), c.address) + "  " +
           padded(QCoreApplication::translate("ScanOutput", "结果"), c.result) +
           rightAligned(QCoreApplication::translate("ScanOutput", "浓度(ppm)"), c.ppm) + "  " +
           QCoreApplication::translate("ScanOutput", "说明");
}

QString scanTableLine(const ScanResult &r)
{
    const Columns c = tableColumns();
    const QString ppm = r.ppm ? QString::number(*r.ppm) : QStringLiteral("-");
    QString line = rightAligned(QString::number(r.address), c.address) + "  " +
                   padded(resultWords(r.verdict), c.result) + rightAligned(ppm, c.ppm) + "  " +
                   detailWords(r);
    // Cuts the separator left hanging when the detail is empty.
    while (line.endsWith(' ')) // a silent address has no detail
        line.chop(1);
    return line;
}

// The counts are passed in because a scan that was stopped or lost its line covers fewer addresses
// than its settings name: 1-247 stopped after 40 gives 40 as the third argument.
QString scanSummary(const ScanSettings &s, int scanned, int answering, ScanEnd end)
{
    const QString found =
        answering == 0
            ? QCoreApplication::translate("ScanOutput", "没有地址应答")
            : QCoreApplication::translate("ScanOutput", "%1 个地址有应答").arg(answering);
    // The line lost unless it says otherwise.
    const char *text = QT_TRANSLATE_NOOP("ScanOutput", "扫描中止：扫描了地址 %1-%2 中的 %3 个，%4");
    switch (end) {
    case ScanEnd::Completed:
        text = QT_TRANSLATE_NOOP("ScanOutput", "扫描了地址 %1-%2（%3 个），%4");
        break;
    case ScanEnd::Stopped:
        text = QT_TRANSLATE_NOOP("ScanOutput", "扫描已中断：扫描了地址 %1-%2 中的 %3 个，%4");
        break;
    case ScanEnd::LineLost: break;
    }
    // QT_TRANSLATE_NOOP only marks the texts for extraction, so the chosen one is translated here.
    // The finished phrase goes in last, filling %4 after the numbers are in place.
    return QCoreApplication::translate("ScanOutput", text)
        .arg(s.from)
        .arg(s.to)
        .arg(scanned)
        .arg(found);
}
