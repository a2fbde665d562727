// "通信记录" on the real window: opened from the status line and by Ctrl+L, the record of a
// request and its reply, the cap of the kept lines, pause, clear and save.
#include "diagnostics/traffic_window.h"
#include "diagnostics/trend_view.h"
#include "support/frames.h"
#include "support/small_disk.h"
#include "support/window_on_fake_comm.h"
#include "window/command_line.h"

#include <QAction>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QGuiApplication>
#include <QLineSeries>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>

#include <sys/stat.h>

namespace {

int viewRows(TrafficWindow &w)
{
    return w.view()->model()->rowCount();
}

QString viewRow(TrafficWindow &w, int row)
{
    return w.view()->model()->index(row, 0).data().toString();
}

// The rows of the record view, one a line.
QString viewText(TrafficWindow &w)
{
    QStringList rows;
    for (int row = 0; row < viewRows(w); ++row)
        rows << viewRow(w, row);
    return rows.join('\n');
}

// The row at the top of what the record view shows.
QString topRow(TrafficWindow &w)
{
    return w.view()->indexAt(QPoint(2, 2)).data().toString();
}

void appendLines(TrafficLog &log, int from, int to)
{
    for (int i = from; i <= to; ++i)
        log.append(QString("line %1").arg(i));
}

// The answer to a query, judged at `at`.
void readingAt(TrafficRecorder &recorder, const QDateTime &at, int ppm)
{
    Judgement answer;
    answer.verdict = Verdict::Answer;
    answer.request = request("01 03 00 00 00 01");
    answer.bytes = registerReply(1, 3, {std::uint16_t(ppm)});
    answer.newest = true;
    recorder.take(answer, at);
}

} // namespace

class TrafficWindowTest : public QObject
{
    Q_OBJECT

  private slots:
    void opens_data();
    void opens();
    void recordsARequestAndItsReply();
    void keepsTheLastLines();
    void pauseClearAndSave();
    void saveIsWholeOrNothing_data();
    void saveIsWholeOrNothing();
    void trendShowsTheLastTenMinutes();
    void hiddenRecordWaitsAndCatchesUp();
    void letsGoOfDroppedLinesUnlessPaused_data();
    void letsGoOfDroppedLinesUnlessPaused();
    void followsTheNewestUnlessScrolledUp();
    void copiesTheSelectedRows();
    void longLinesAreNotCut();
    void trendKeepsEveryExtremeOfManyPoints();
    void trendBreaksOffAtAGap();
    void trendAxesMoveOnlyWhenReadingsLeaveThem();
};

void TrafficWindowTest::opens_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::newRow("status line button") << false;
    QTest::newRow("Ctrl+L") << true;
}

void TrafficWindowTest::opens()
{
    QFETCH(bool, byShortcut);
    WindowOnFakeComm w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QVERIFY(!w.window->diagnostics().trafficWindow());
    if (byShortcut)
        QTest::keyClick(w.window.get(), Qt::Key_L, Qt::ControlModifier);
    else
        w.window->findChild<QPushButton *>("cmdTrafficRecord")->click();
    QVERIFY(w.window->diagnostics().trafficWindow());
    QVERIFY(w.window->diagnostics().trafficWindow()->isVisible());
    QCOMPARE(w.window->diagnostics().trafficWindow()->windowTitle(),
             QString("通信记录 — " + versionText()));
}

void TrafficWindowTest::recordsARequestAndItsReply()
{
    WindowOnFakeComm w;
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    w.ui().comDoOnce->click();
    w.comm->deliver(hex("01 03 02 01 A4 B8 6F"));
    QTRY_COMPARE(w.window->diagnostics().log().size(), 2);
    QTRY_COMPARE(viewRows(record), 2);
    const QStringList lines = viewText(record).split('\n');
    const QString time = "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d";
    QVERIFY2(QRegularExpression("^" + time + " 发 01 03 00 00 00 01 84 0A  查询浓度 地址 1$")
                 .match(lines.at(0))
                 .hasMatch(),
             qPrintable(lines.at(0)));
    QVERIFY2(
        QRegularExpression("^" + time + " 收 01 03 02 01 A4 B8 6F  浓度 420 ppm \\(\\d+ ms\\)$")
            .match(lines.at(1))
            .hasMatch(),
        qPrintable(lines.at(1)));
}

// Older lines drop off the record and its view beyond 10,000; the view takes them in batches.
void TrafficWindowTest::keepsTheLastLines()
{
    WindowOnFakeComm w;
    TrafficLog &log = w.window->diagnostics().log();
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    const int extra = 50;
    for (int i = 1; i <= TrafficLog::MaxLines + extra; ++i) {
        log.append(QString("line %1").arg(i));
        if (i == 5000)
            QTest::qWait(TrafficWindow::FlushMs * 2); // a batch lands in between
    }
    QCOMPARE(log.size(), TrafficLog::MaxLines);
    QCOMPARE(log.lines().front(), QString("line %1").arg(extra + 1));
    QTRY_COMPARE(viewRows(record), TrafficLog::MaxLines);
    QCOMPARE(viewRow(record, 0), QString("line %1").arg(extra + 1));
    QCOMPARE(viewRow(record, TrafficLog::MaxLines - 1),
             QString("line %1").arg(TrafficLog::MaxLines + extra));
}

void TrafficWindowTest::pauseClearAndSave()
{
    WindowOnFakeComm w;
    TrafficLog &log = w.window->diagnostics().log();
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    log.append("one");
    QTRY_COMPARE(viewText(record), QString("one"));

    record.findChild<QPushButton *>("cmdPause")->click();
    QVERIFY(record.paused());
    log.append("two");
    QTest::qWait(TrafficWindow::FlushMs * 2);
    QCOMPARE(viewText(record), QString("one"));
    record.findChild<QPushButton *>("cmdPause")->click();
    QCOMPARE(viewText(record), QString("one\ntwo"));

    const QString path = w.dir.filePath("record.txt");
    QVERIFY(record.saveRecord(path));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("one\ntwo\n"));
    QVERIFY(!record.saveRecord(w.dir.filePath("no/such/folder/record.txt")));
    QVERIFY(record.findChild<QLabel *>("trafficNote")->text().startsWith("无法保存"));

    record.findChild<QPushButton *>("cmdClear")->click();
    QCOMPARE(log.size(), 0);
    QCOMPARE(viewText(record), QString());
    log.append("three");
    QTRY_COMPARE(viewText(record), QString("three"));
}

void TrafficWindowTest::saveIsWholeOrNothing_data()
{
    QTest::addColumn<QString>("target"); // "new", "file" (one there before), "pipe"
    QTest::addColumn<int>("pages");      // on a small disk of that many pages; 0: the usual disk
    QTest::addColumn<bool>("full");      // every free page taken first
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("note"); // what the window says after the path

    // clang-format off
    QTest::newRow("364 lines") << "file" << 16 << false << 364 << ": 已保存 364 行";
    QTest::newRow("new file, disk full") << "new" << 2 << true << 10 << ": 磁盘已满";
    QTest::newRow("over a file, disk full") << "file" << 2 << true << 10 << ": 磁盘已满（原文件未改动）";
    QTest::newRow("over a file, 364 lines of which part fits")
        << "file" << 4 << false << 364 << ": 磁盘已满（原文件未改动）";
    QTest::newRow("a pipe") << "pipe" << 0 << false << 10 << ": 不是普通文件（是管道）";
    // clang-format on
}

// "保存…" reports a save only when every line is on the disk; otherwise it says why and the
// file there before stays as it was.
void TrafficWindowTest::saveIsWholeOrNothing()
{
    QFETCH(QString, target);
    QFETCH(int, pages);
    QFETCH(bool, full);
    QFETCH(int, lines);
    QFETCH(QString, note);

    WindowOnFakeComm w;
    SmallDisk disk;
    if (pages > 0)
        MOUNT_OR_SKIP(disk, pages);
    const QString path = (pages > 0 ? disk.path() : w.dir.path()) + "/record.txt";
    const QByteArray before = "an earlier record\n";
    if (target == "file") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(before) == before.size());
    } else if (target == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    if (full)
        QVERIFY(disk.fill());
    TrafficLog &log = w.window->diagnostics().log();
    QByteArray expected;
    for (int i = 1; i <= lines; ++i) {
        const QString line = QString("10:00:00.%1 收 01 03 02 02 64 B8 CF  浓度 612 ppm").arg(i);
        log.append(line);
        expected += line.toUtf8() + '\n';
    }

    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    const bool saved = note.startsWith(": 已保存");
    QCOMPARE(record.saveRecord(path), saved);
    const QString said = record.findChild<QLabel *>("trafficNote")->text();
    if (saved)
        QCOMPARE(said, QString("已保存 %1 行到 %2").arg(lines).arg(path));
    else
        QCOMPARE(said, "无法保存到 " + path + note);
    QFile file(path);
    if (target == "new")
        QVERIFY(saved || !file.exists());
    if (target == "file") {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved ? expected : before);
    }
    if (target == "pipe")
        QVERIFY(!QFileInfo(path).isFile());
}

void TrafficWindowTest::trendShowsTheLastTenMinutes()
{
    WindowOnFakeComm w;
    TrafficRecorder &recorder = w.window->diagnostics().recorder();
    const QDateTime now = QDateTime::currentDateTime();
    for (int minute = 0; minute < 15; ++minute) // 400 ppm 14 minutes ago ... 540 ppm now
        readingAt(recorder, now.addSecs(60 * qint64(minute - 14)), 400 + 10 * minute);

    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    QCOMPARE(record.tabs()->count(), 2);
    QCOMPARE(record.tabs()->tabText(1), QString("趋势"));
    QVERIFY(!w.window->diagnostics()
                 .trendView()); // made when first looked at, with what was kept before
    record.tabs()->setCurrentIndex(1);
    TrendView *trend = w.window->diagnostics().trendView();
    QVERIFY(trend && trend->isVisible());
    trend->flush();
    QCOMPARE(trend->series()->count(), 11); // the last ten minutes: 440 ... 540
    QCOMPARE(trend->series()->at(0).y(), 440.0);
    QCOMPARE(trend->findChild<QLabel *>("trendFigures")->text(),
             QString("当前 540 ppm   最小 440   最大 540   平均 490.0"));
    QVERIFY(trend->ppmAxis()->min() <= 440 && trend->ppmAxis()->max() >= 540);
    QVERIFY(trend->ppmAxis()->max() - trend->ppmAxis()->min() < 400);

    // A minute later: one point more, the two that left the span gone.
    readingAt(recorder, now.addSecs(61), 600);
    trend->flush();
    QCOMPARE(trend->series()->count(), 10);
    QCOMPARE(trend->series()->at(0).y(), 460.0);
    QCOMPARE(trend->series()->at(9).y(), 600.0);
}

// While the trend tab is in front the record view takes nothing in; back on the record tab it
// holds every line at once, without waiting for its timer.
void TrafficWindowTest::hiddenRecordWaitsAndCatchesUp()
{
    WindowOnFakeComm w;
    TrafficLog &log = w.window->diagnostics().log();
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    log.append("one");
    QTRY_COMPARE(viewText(record), QString("one"));

    record.tabs()->setCurrentIndex(1);
    log.append("two");
    log.append("three");
    QTest::qWait(TrafficWindow::FlushMs * 2);
    QCOMPARE(viewText(record), QString("one"));

    record.tabs()->setCurrentIndex(0);
    QCOMPARE(viewText(record), QString("one\ntwo\nthree"));
}

// Out of sight the view holds no more than a batch of the lines the log has dropped; paused it
// stays as it is. Either way it shows the log's lines once it can.
void TrafficWindowTest::letsGoOfDroppedLinesUnlessPaused_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("trend tab in front") << false;
    QTest::newRow("paused") << true;
}

void TrafficWindowTest::letsGoOfDroppedLinesUnlessPaused()
{
    QFETCH(bool, paused);
    WindowOnFakeComm w;
    TrafficLog &log = w.window->diagnostics().log();
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    appendLines(log, 1, 2000);
    QTRY_COMPARE(viewRows(record), 2000);
    if (paused)
        record.setPaused(true);
    else
        record.tabs()->setCurrentIndex(1);

    appendLines(log, 2001, TrafficLog::MaxLines + 2000); // the log drops the first 2000
    if (paused) {
        QCOMPARE(viewRows(record), 2000);
        QCOMPARE(viewRow(record, 0), QString("line 1"));
        record.setPaused(false);
    } else {
        QVERIFY(viewRows(record) < TrafficWindow::StaleRows);
        record.tabs()->setCurrentIndex(0);
    }
    QCOMPARE(viewRows(record), TrafficLog::MaxLines);
    QCOMPARE(viewRow(record, 0), QString("line 2001"));
    QCOMPARE(viewRow(record, TrafficLog::MaxLines - 1),
             QString("line %1").arg(TrafficLog::MaxLines + 2000));
}

// At the bottom the view follows each batch; scrolled up it keeps the same lines in sight, also
// while the oldest drop off beyond the cap.
void TrafficWindowTest::followsTheNewestUnlessScrolledUp()
{
    WindowOnFakeComm w;
    TrafficLog &log = w.window->diagnostics().log();
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&record));
    QScrollBar *bar = record.view()->verticalScrollBar();
    const auto last = [&] { return viewRow(record, viewRows(record) - 1); };
    appendLines(log, 1, 200);
    QTRY_COMPARE(viewRows(record), 200);
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    appendLines(log, 201, 300);
    QTRY_COMPARE(viewRows(record), 300);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(record.view()->visualRect(record.view()->model()->index(299, 0)).bottom() <=
            record.view()->viewport()->height());

    bar->setValue(100);
    QTRY_COMPARE(topRow(record), QString("line 101"));
    appendLines(log, 301, TrafficLog::MaxLines + 80); // 80 drop off the front
    QTRY_COMPARE(last(), QString("line %1").arg(TrafficLog::MaxLines + 80));
    QCOMPARE(viewRow(record, 0), QString("line 81"));
    QTRY_COMPARE(topRow(record), QString("line 101"));
    QVERIFY(bar->value() < bar->maximum());

    // Between redraws the view lets go of the lines the log has dropped, in batches; the lines
    // in sight stay.
    bar->setValue(2000);
    QTRY_COMPARE(topRow(record), QString("line 2081"));
    appendLines(log, TrafficLog::MaxLines + 81,
                TrafficLog::MaxLines + 80 + TrafficWindow::StaleRows);
    QCOMPARE(viewRow(record, 0), QString("line %1").arg(81 + TrafficWindow::StaleRows));
    QTRY_COMPARE(topRow(record), QString("line 2081"));

    bar->setValue(bar->maximum());
    const int newest = TrafficLog::MaxLines + 90 + TrafficWindow::StaleRows;
    appendLines(log, newest - 9, newest);
    QTRY_COMPARE(last(), QString("line %1").arg(newest));
    QTRY_COMPARE(bar->value(), bar->maximum());
}

// Ctrl+C and the context menu's "复制" copy the selected rows in their order, one a line.
void TrafficWindowTest::copiesTheSelectedRows()
{
    WindowOnFakeComm w;
    TrafficLog &log = w.window->diagnostics().log();
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    QVERIFY(QTest::qWaitForWindowActive(&record));
    appendLines(log, 1, 5);
    QTRY_COMPARE(viewRows(record), 5);
    QListView *view = record.view();
    QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(view->actions().size(), 1);
    QAction *copy = view->actions().first();
    QCOMPARE(copy->text(), QString("复制"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(3, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    view->setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("line 2\nline 4"));

    view->selectAll();
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString("line 1\nline 2\nline 3\nline 4\nline 5"));
}

// Every row is as wide as the longest line, whichever row holds it, and the view scrolls across
// to its end.
void TrafficWindowTest::longLinesAreNotCut()
{
    WindowOnFakeComm w;
    TrafficLog &log = w.window->diagnostics().log();
    TrafficWindow &record = w.window->diagnostics().openTrafficWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&record));
    const QString longLine =
        "01 03" + QString(" FF").repeated(200) + QString(" 查询浓度").repeated(20);
    log.append("short");
    log.append(longLine);
    log.append("short");
    QTRY_COMPARE(viewRows(record), 3);
    QListView *view = record.view();
    const int textWidth = view->fontMetrics().horizontalAdvance(longLine);
    QTRY_VERIFY(view->visualRect(view->model()->index(1, 0)).width() >= textWidth);
    QVERIFY(view->horizontalScrollBar()->maximum() > 0);
}

// Ten minutes of readings every 20 ms: fewer points are drawn than kept, but the lowest and the
// highest of them, the first and the last are all on the line, and the figures count them all.
void TrafficWindowTest::trendKeepsEveryExtremeOfManyPoints()
{
    TrendData data;
    TrendView view(data);
    view.resize(800, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    const int count = 30000;
    for (int i = 0; i < count; ++i) {
        int ppm = 600 + i % 7;
        if (i == 12345)
            ppm = 2500; // one spike up
        if (i == 23456)
            ppm = 380; // and one down
        data.add(start.addMSecs(qint64(i) * 20), ppm);
    }
    view.flush();

    QLineSeries *series = view.series();
    QVERIFY2(series->count() < 2000, qPrintable(QString::number(series->count())));
    QList<double> ys;
    for (const QPointF &p : series->points())
        ys << p.y();
    QCOMPARE(*std::max_element(ys.begin(), ys.end()), 2500.0);
    QCOMPARE(*std::min_element(ys.begin(), ys.end()), 380.0);
    QCOMPARE(series->at(0).x(), double(data.points().front().msecs));
    QCOMPARE(series->at(series->count() - 1).x(), double(data.points().back().msecs));
    for (int i = 1; i < series->count(); ++i)
        QVERIFY(series->at(i - 1).x() <= series->at(i).x());
    QVERIFY(view.findChild<QLabel *>("trendFigures")->text().contains("最小 380   最大 2500"));
}

// The ppm axis keeps its limits while new readings stay inside them, and takes in a reading
// beyond them at the next redraw; the time axis follows the clock in steps.
void TrafficWindowTest::trendAxesMoveOnlyWhenReadingsLeaveThem()
{
    TrendData data;
    TrendView view(data);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < 20; ++i)
        data.add(start.addSecs(i), 700 + 5 * (i % 10));
    view.flush();
    const double low = view.ppmAxis()->min();
    const double high = view.ppmAxis()->max();
    QVERIFY(low <= 700 && high >= 745);
    QVERIFY(view.timeAxis()->max() > start.addSecs(19));
    QVERIFY(view.timeAxis()->min() <= start.addSecs(19 - 600));

    QSignalSpy ppmChanged(view.ppmAxis(), &QValueAxis::rangeChanged);
    QSignalSpy timeChanged(view.timeAxis(), &QDateTimeAxis::rangeChanged);
    data.add(start.addSecs(20), 720);
    view.flush();
    QCOMPARE(ppmChanged.count(), 0);
    QVERIFY(timeChanged.count() <= 1); // at most the step the clock has crossed

    data.add(start.addSecs(21), 1300);
    view.flush();
    QCOMPARE(ppmChanged.count(), 1);
    QVERIFY(view.ppmAxis()->min() <= 700 && view.ppmAxis()->max() >= 1300);
}

// The device went away between readings: one line before the gap and one after, nothing drawn
// across it; a gap with no reading before it is none; lines left over from an older gap are
// emptied once it has gone by.
void TrafficWindowTest::trendBreaksOffAtAGap()
{
    TrendData data;
    TrendView view(data);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QDateTime start = QDateTime::currentDateTime().addSecs(-700);
    data.markGap();
    for (int i = 0; i < 3; ++i)
        data.add(start.addSecs(i), 700 + i);
    data.markGap();
    data.markGap(); // one gap however often it is said
    for (int i = 0; i < 2; ++i)
        data.add(start.addSecs(120 + i), 900 + i);
    view.flush();
    QCOMPARE(view.segments().size(), 2);
    QCOMPARE(view.segments().at(0)->count(), 3);
    QCOMPARE(view.segments().at(0)->at(2).y(), 702.0);
    QCOMPARE(view.segments().at(1)->count(), 2);
    QCOMPARE(view.segments().at(1)->at(0).y(), 900.0);
    QCOMPARE(view.segments().at(1)->pen().color(), view.segments().at(0)->pen().color());

    // Ten minutes on, the first run has left the span: one line again.
    data.add(start.addSecs(700), 950);
    view.flush();
    QCOMPARE(data.points().front().ppm, 900);
    QCOMPARE(view.segments().at(0)->count(), 3);
    QCOMPARE(view.segments().at(1)->count(), 0);
}

QTEST_MAIN(TrafficWindowTest)
#include "traffic_window_test.moc"
