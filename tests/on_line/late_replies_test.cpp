// Replies before and after their time-out, and after a newer request of the same or another
// kind, from co2sim holding every reply back (--delay-ms), against the real window: the value
// boxes, the status line, the record and the CSV file must tell the same story.
#include "diagnostics/status_line.h"
#include "support/file_content.h"
#include "support/panel_on_sim.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kWait = 10000;
constexpr int kPpm = 612;

// The window's own clock shows in the texts: "(523 ms)" becomes "(X ms)".
QString withoutTime(QString text)
{
    static const QRegularExpression ms(QStringLiteral("\\d+ ms"));
    return text.replace(ms, QStringLiteral("X ms"));
}

enum class Script {
    InTime,          // "单次", answered in time
    Late,            // "单次", answered after its time-out, nothing newer
    LateSameKind,    // "单次", then "单次" again after the first one's time-out
    LateOtherKind,   // "读出", then "单次" after the first one's time-out
    InTimeOtherKind, // "读出", then "单次" before the first one is answered
};

} // namespace

class LateRepliesTest : public QObject
{
    Q_OBJECT

  private slots:
    void everyPlaceTellsTheSame_data();
    void everyPlaceTellsTheSame();

  private:
    bool learnTheSensorsTime(PanelOnSim &panel, int delayMs);
    QString outcome(PanelOnSim &panel);
};

void LateRepliesTest::everyPlaceTellsTheSame_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("delayMs");         // how late co2sim answers
    QTest::addColumn<int>("timeoutMs");       // the window's time-out
    QTest::addColumn<QString>("value");       // txtValue(0) at the end
    QTest::addColumn<QString>("calibration"); // txtsetValue(4) at the end
    QTest::addColumn<QString>("outcome");     // the status line's last outcome
    QTest::addColumn<QStringList>("record");  // the record's lines about replies, in order
    QTest::addColumn<int>("csvLines");        // readings written to the CSV file

    const QString ppm = QString::number(kPpm);
    QTest::newRow("in time") << Script::InTime << 100 << 1000 << ppm << "1"
                             << "应答 X ms" << QStringList{"浓度 612 ppm (X ms)"} << 1;
    QTest::newRow("after the time-out, nothing newer")
        << Script::Late << 1000 << 300 << ppm << "1"
        << "迟到应答 X ms" << QStringList{"无应答", "迟到应答 浓度 612 ppm (X ms)"} << 1;
    QTest::newRow("after a newer request of the same kind")
        << Script::LateSameKind << 1500 << 500 << ppm << "1"
        << "迟到应答 X ms"
        << QStringList{"无应答", "无应答", "较早请求的应答 浓度 612 ppm (X ms)，不显示",
                       "迟到应答 浓度 612 ppm (X ms)"}
        << 1;
    QTest::newRow("after a newer request of another kind")
        << Script::LateOtherKind << 1500 << 500 << ppm << "1"
        << "迟到应答 X ms"
        << QStringList{"无应答", "无应答", "较早请求的应答 校正值 500 (X ms)，不显示",
                       "迟到应答 浓度 612 ppm (X ms)"}
        << 1;
    QTest::newRow("in time, but a newer request of another kind went out")
        << Script::InTimeOtherKind << 300 << 2000 << ppm << "1"
        << "应答 X ms"
        << QStringList{"较早请求的应答 校正值 500 (X ms)，不显示", "浓度 612 ppm (X ms)"} << 1;
}

// The sensor's reply time as the window learns it from a reply that can only be one request's:
// one "单次" alone, answered late. Its record, value and CSV line are the test's to discount.
bool LateRepliesTest::learnTheSensorsTime(PanelOnSim &panel, int delayMs)
{
    panel.ui().comDoOnce->click();
    QTest::qWait(delayMs + 200);
    return outcome(panel).startsWith(QStringLiteral("迟到应答"));
}

QString LateRepliesTest::outcome(PanelOnSim &panel)
{
    return withoutTime(
        panel.window().diagnostics().statusLine().findChild<QLabel *>("statusOutcome")->text());
}

void LateRepliesTest::everyPlaceTellsTheSame()
{
    QFETCH(Script, script);
    QFETCH(int, delayMs);
    QFETCH(int, timeoutMs);
    QFETCH(QString, value);
    QFETCH(QString, calibration);
    QFETCH(QString, outcome);
    QFETCH(QStringList, record);
    QFETCH(int, csvLines);

    PanelOnSim panel;
    QVERIFY(panel.start(
        {"--delay-ms", QString::number(delayMs), "--fixed-ppm", QString::number(kPpm), "--quiet"}));
    panel.window().state().replyTimeoutMs = timeoutMs;
    const bool superseding = script == Script::LateSameKind || script == Script::LateOtherKind;
    int learned = 0;
    if (superseding) {
        QVERIFY(learnTheSensorsTime(panel, delayMs));
        learned = 1;
    }
    QTemporaryDir dir;
    const QString csv = dir.filePath("readings.csv");
    QVERIFY(panel.window().diagnostics().startCsv(csv));
    const int recordFrom = panel.window().diagnostics().log().size();
    Controls &ui = panel.ui();

    switch (script) {
    case Script::InTime:
    case Script::Late: ui.comDoOnce->click(); break;
    case Script::LateSameKind:
    case Script::LateOtherKind:
        (script == Script::LateSameKind ? ui.comDoOnce : ui.cmdREAD(4))->click();
        QTest::qWait(timeoutMs + 50); // past its time-out, before its reply
        ui.comDoOnce->click();
        break;
    case Script::InTimeOtherKind:
        ui.cmdREAD(4)->click();
        QTest::qWait(50);
        ui.comDoOnce->click();
        break;
    }
    // Every reply has come and been judged.
    QTRY_COMPARE_WITH_TIMEOUT(this->outcome(panel), outcome, kWait);
    QTest::qWait(delayMs + 300);

    QCOMPARE(ui.txtValue(0)->text(), value);
    QCOMPARE(ui.txtsetValue(4)->text(), calibration);
    QCOMPARE(this->outcome(panel), outcome);
    QStringList replies;
    const TrafficLog &log = panel.window().diagnostics().log();
    for (int i = recordFrom; i < log.size(); ++i) {
        const QString &line = log.lines()[std::size_t(i)];
        if (!line.contains(QStringLiteral(" 发 ")))
            replies << withoutTime(line.section(QStringLiteral("  "), 1));
    }
    QCOMPARE(replies, record);
    const QStringList readings = csvReadings(csv);
    QCOMPARE(readings.size(), csvLines);
    for (const QString &reading : readings)
        QCOMPARE(reading, QString::number(kPpm)); // never the calibration value
    const LineCounts &counts = panel.window().diagnostics().recorder().counts();
    QCOMPARE(counts.noReply, 0); // every request was answered in the end
    QCOMPARE(counts.good + counts.late, counts.requests);
    QVERIFY(learned + csvLines <= counts.requests);
    QCOMPARE(panel.messages->texts(), QStringList());
}

QTEST_MAIN(LateRepliesTest)
#include "late_replies_test.moc"
