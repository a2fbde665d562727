// The status line and the record window of the real window in English, and the status line's
// texts at the window's width in both languages.
#include "diagnostics/status_line.h"
#include "diagnostics/traffic_window.h"
#include "diagnostics/trend_view.h"
#include "language/translations.h"
#include "protocol/frame_meaning.h"
#include "support/frames.h"
#include "support/language_environment.h"
#include "support/window_on_fake_comm.h"
#include "window/command_line.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QTabWidget>
#include <QTest>

// Lets the test data table hold a Language in a column, for addColumn and QFETCH.
Q_DECLARE_METATYPE(Language)

namespace {

// A label is found by its object name. If there is none, the result is "(no statusPort)" or the
// like, so a comparison fails with the missing name in its message instead of crashing on a null
// pointer.
QString labelText(QWidget &window, const char *name)
{
    auto *label = window.findChild<QLabel *>(name);
    return label ? label->text() : QString("(no %1)").arg(name);
}

QString buttonText(QWidget &window, const char *name)
{
    // Searched as QAbstractButton, so the kind of button behind the name does not matter.
    auto *button = window.findChild<QAbstractButton *>(name);
    return button ? button->text() : QString("(no %1)").arg(name);
}

// Every text a window shows: its title, labels, buttons and tabs, with their tooltips.
QStringList shownTexts(QWidget &window)
{
    QStringList texts{window.windowTitle()};
    // findChildren goes down the whole tree and does not ask whether a widget is visible, so texts
    // on a tab that is not in front are collected too.
    for (const auto *label : window.findChildren<QLabel *>())
        texts << label->text() << label->toolTip();
    for (const auto *button : window.findChildren<QAbstractButton *>())
        texts << button->text() << button->toolTip();
    for (const auto *tabs : window.findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    return texts;
}

// A serial component whose port leads to a device, as an adapter's does.
class AdapterComm : public FakeComm
{
  public:
    QString deviceName() const override { return device; }
    QString device;
};

// A judgement of the newest request, always the same query to address 1; callers change further
// fields on the copy they get.
Judgement judged(Verdict verdict, qint64 elapsedMs = 23)
{
    Judgement j;
    j.verdict = verdict;
    j.request = request("01 03 00 00 00 01");
    j.newest = true;
    j.elapsedMs = elapsedMs;
    // An answer or an exception settles a request when it arrives; the other verdicts are given
    // here as settled at the time-out. So judged(Verdict::Spoiled) has atTimeout true,
    // judged(Verdict::Answer, 12345) false.
    j.atTimeout = verdict != Verdict::Answer && verdict != Verdict::Exception;
    return j;
}

} // namespace

// Each test chooses its language itself before it builds a window, so neither relies on what the
// other left set.
class InEnglishTest : public QObject
{
    Q_OBJECT

  private slots:
    void statusLineAndRecordSpeakEnglish();
    // Qt Test pairs this slot with statusLineTextsFit by the _data suffix and runs that test once
    // for each row.
    void statusLineTextsFit_data();
    void statusLineTextsFit();
};

// A query answered: the status line, the record's lines, its buttons, tabs and trend in English.
void InEnglishTest::statusLineAndRecordSpeakEnglish()
{
    useLanguage(Language::English);
    WindowOnFakeComm w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    QCOMPARE(labelText(*w.window, "statusOutcome"), QString("No request sent yet"));

    w.ui().comDoOnce->click();
    // Address 1, function 3, two data bytes: 01 A4 is 1 * 256 + 164 = 420 ppm, the figure expected
    // in the record and the trend below.
    w.comm->deliver(hex("01 03 02 01 A4 B8 6F"));
    // The outcome appears only after the event that brought the bytes, hence the wait; the time it
    // took varies, hence a pattern.
    QTRY_VERIFY(
        labelText(*w.window, "statusOutcome").contains(QRegularExpression("^Reply \\d+ ms$")));
    QCOMPARE(labelText(*w.window, "statusCounts"),
             QString("Sent 1  OK 1  Late 0  None 0  CRC 0  Exc. 0  Other 0"));
    QCOMPARE(labelText(*w.window, "statusPort"), QString("COM1 9600,N,8,1 open"));
    QCOMPARE(buttonText(*w.window, "cmdTrafficRecord"), QString("Traffic"));
    QCOMPARE(buttonText(*w.window, "cmdPortMapping"), QString("Ports"));
    QCOMPARE(buttonText(*w.window, "cmdBusScan"), QString("Bus scan"));

    // Opened only after the exchange, the record must still show both lines, the request first.
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    QCOMPARE(record.windowTitle(), "Traffic record — " + versionText());
    QTRY_COMPARE(record.view()->model()->rowCount(), 2);
    const auto row = [&record](int r) {
        return record.view()->model()->index(r, 0).data().toString();
    };
    const QString time = "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ";
    QVERIFY2(QRegularExpression(time + "TX 01 03 00 00 00 01 84 0A  Query CO2, address 1$")
                 .match(row(0))
                 .hasMatch(),
             qPrintable(row(0)));
    QVERIFY2(QRegularExpression(time + "RX 01 03 02 01 A4 B8 6F  CO2 420 ppm \\(\\d+ ms\\)$")
                 .match(row(1))
                 .hasMatch(),
             qPrintable(row(1)));
    QCOMPARE(buttonText(record, "cmdPause"), QString("Pause"));
    record.setPaused(true);
    QCOMPARE(buttonText(record, "cmdPause"), QString("Resume"));
    record.setPaused(false);
    QCOMPARE(buttonText(record, "cmdCsv"), QString("Readings to CSV…"));
    // The folder does not exist, so the save fails and leaves its reason in the note, which must
    // be in English too.
    QVERIFY(!record.saveRecord(w.dir.filePath("no/such/folder/record.txt")));
    QCOMPARE(labelText(record, "trafficNote"), "Cannot save to " +
                                                   w.dir.filePath("no/such/folder/record.txt") +
                                                   ": no such file or folder");
    record.tabs()->setCurrentIndex(1);
    // The trend view is made when its tab is first shown. It must include the reading taken before
    // that, and with a single reading all four figures are 420.
    QTRY_VERIFY(w.window->diagnostics().trendView());
    QTRY_COMPARE(labelText(record, "trendFigures"),
                 QString("Now 420 ppm   Min 420   Max 420   Mean 420.0"));

    // Done last, so that the failed save's note and the trend's figures are among the texts
    // checked.
    for (QWidget *window :
         {static_cast<QWidget *>(w.window.get()), static_cast<QWidget *>(&record)})
        for (const QString &text : shownTexts(*window))
            QVERIFY2(!hasChinese(text), qPrintable(text));
}

// The longest texts a working line brings, in each language, fit their labels; the counts stay
// whole beside a CSV file's long name. A name longer than its label (a device's by-id name, a
// file's) can be read whole in the label's tooltip.
void InEnglishTest::statusLineTextsFit_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("Chinese") << Language::Chinese;
    QTest::newRow("English") << Language::English;
}

void InEnglishTest::statusLineTextsFit()
{
    QFETCH(Language, language);
    useLanguage(language);
    WindowOnFakeComm w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    StatusLine &line = w.window->diagnostics().statusLine();
    // Compares the width the text needs in the label's font with the width the label has. The
    // layout is activated first, because a text just set may leave the geometry out of date.
    const auto fits = [&line](const char *name) {
        line.layout()->activate();
        auto *label = line.findChild<QLabel *>(name);
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        const bool fit = needed <= label->contentsRect().width();
        if (!fit)
            qWarning("%s \"%s\" needs %d pixels of %d", name, qPrintable(label->text()), needed,
                     label->contentsRect().width());
        return fit;
    };

    AdapterComm adapter;
    adapter.device = "/dev/ttyUSB0";
    adapter.setCommPort(12);
    adapter.setSettings("115200,N,8,1");
    adapter.setPortOpen(true);
    line.showPort(adapter);
    QVERIFY(fits("statusPort"));

    // A late reply with a five-digit time, for a long outcome text.
    Judgement late = judged(Verdict::Answer, 12345);
    late.late = true;
    Judgement exception = judged(Verdict::Exception);
    exception.exceptionCode = 4; // the longest name of those a sensor sends
    for (const Judgement &j :
         {late, exception, judged(Verdict::Mismatch), judged(Verdict::Spoiled)}) {
        line.showOutcome(outcomeText(j).value_or(QString()));
        QVERIFY(fits("statusOutcome"));
    }
    // These two texts come from events on the recorder, not from a judgement, so they are brought
    // up through it.
    TrafficRecorder &recorder = w.window->diagnostics().recorder();
    recorder.deviceLost(QDateTime::currentDateTime());
    QVERIFY(fits("statusOutcome"));
    recorder.portReopened(QDateTime::currentDateTime());
    QVERIFY(fits("statusOutcome"));

    // Chosen for their width, not to add up: the good replies alone equal the requests.
    LineCounts counts;
    counts.requests = 99999;
    counts.good = 99999;
    counts.late = 9999;
    counts.noReply = 9999;
    counts.crcErrors = 9999;
    counts.exceptions = 9999;
    counts.mismatches = 9999;
    line.showCounts(counts);
    QVERIFY(fits("statusCounts"));
    const QString csv = "CSV: /home/operator/measurements/building-7/co2-readings-2024.csv";
    // The counts are measured again with the CSV name beside them, since the two share the line's
    // width.
    line.showCsv(csv);
    QVERIFY(fits("statusCounts"));
    QCOMPARE(line.findChild<QLabel *>("statusCsv")->toolTip(), csv);
    // The CSV's state does not run on from the last count ("Other 0CSV: ...").
    const auto *countsLabel = line.findChild<QLabel *>("statusCounts");
    // QRect::right() is the last pixel inside the label, so one more is taken off: with the counts
    // ending at 299 and the CSV label starting at 310, the gap is 310 - 299 - 1 = 10 pixels.
    const int gap = line.findChild<QLabel *>("statusCsv")->geometry().left() -
                    countsLabel->geometry().right() - 1;
    // At least two spaces wide in the counts' own font, so the limit scales with the font.
    QVERIFY2(gap >= countsLabel->fontMetrics().horizontalAdvance(QStringLiteral("  ")),
             qPrintable(QString::number(gap)));
}

// Widgets need a QApplication, which this main creates before the tests run.
QTEST_MAIN(InEnglishTest)
#include "in_english_test.moc"
