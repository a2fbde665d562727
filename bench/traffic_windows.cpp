// The cost of the traffic record and the trend. CPU time per poll at 50 ms with the record
// window closed, with its record tab shown and with its trend tab shown, the three taken in turns
// in one run so that the machine's other load falls on each alike. Resident memory over many
// polls run back to back, each state in a process of its own.

#include "bench_support.h"
#include "benchmarks.h"
#include "diagnostics/traffic_log.h"
#include "diagnostics/traffic_window.h"
#include "support/loop_watch.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <array>
#include <cstdio>

namespace {

// Measures what the traffic window costs and returns each result as a Markdown section. For CPU
// time, one process sets the polling going and cycles through the window's states, adding each
// turn to that state's sample. For memory, the parent starts its own program once per state; the
// child drives the polls itself and prints its figures, which the parent reads back from standard
// output. Both paths put the window into a state through the same helper and keep their results in
// arrays indexed by the order of the states, closed first as the baseline.
constexpr int kPeriodMs = 50;
// The seconds asked for are split over these turns: 10 s in each state gives four stretches of
// 2500 ms.
constexpr int kTurns = 4;
constexpr qint64 kMemoryGoalKiB = 10 * 1024;
// Compared with the growth over the second half of the polls only, not with the growth from the
// start.
constexpr qint64 kFlatKiB = 1024; // what "flat" allows for the allocator's own variation

// The order matters: positions in kStates index the samples, the memory tables and the row names,
// and the sums below take index 0 as the baseline.
enum class Shown { Closed, Record, Trend };
constexpr std::array<Shown, 3> kStates{Shown::Closed, Shown::Record, Shown::Trend};

// Waits in a nested event loop instead of sleeping, so that timers, replies and repaints on this
// thread go on being handled meanwhile.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Closing is skipped while no traffic window exists, so Closed can be asked for first. The tabs
// are chosen by position, 0 for the record and 1 for the trend; reordering them would swap the two
// measurements unnoticed.
void show(MainWindow &window, Shown state)
{
    if (state == Shown::Closed) {
        if (window.diagnostics().trafficWindow())
            window.diagnostics().trafficWindow()->close();
        return;
    }
    TrafficWindow &record = window.diagnostics().openTrafficWindow();
    record.tabs()->setCurrentIndex(state == Shown::Record ? 0 : 1);
}

struct Sample
{
    // Both fields are sums over the turns, so the average weighs each poll alike, whichever turn
    // it fell in.
    qint64 cpuNs = 0;
    int polls = 0;

    // 2,000,000 ns over 20 polls gives 100 µs; with no polls counted it gives 0 rather than
    // dividing by zero.
    double usPerPoll() const { return polls > 0 ? double(cpuNs) / polls / 1000.0 : 0.0; }
};

// Adds `ms` of polling to the sample.
void measure(MainWindow &window, int ms, Sample &sample)
{
    Controls &ui = window.controls();
    // Polls are counted as the rise of the number in the window's counter label, so what was
    // counted before this stretch does not matter.
    const int before = ui.lblCounter->text().toInt();
    const qint64 cpuBefore = processCpuNs();
    wait(ms);
    sample.cpuNs += processCpuNs() - cpuBefore;
    sample.polls += ui.lblCounter->text().toInt() - before;
}

// These words are also the child's command-line argument: the parent sends them and the child
// compares them with its own, so both sides must use this function.
const char *stateName(Shown state)
{
    switch (state) {
    case Shown::Closed: return "closed";
    case Shown::Record: return "record";
    case Shown::Trend: return "trend";
    }
    return "";
}

} // namespace

QString benchTrafficWindows(int seconds)
{
    WindowOnSim bench;
    if (!bench.open({"--fixed-ppm", "777", "--quiet"}))
        return "Traffic record: the simulator or its port did not come up.\n";
    MainWindow &window = *bench.window;
    Controls &ui = window.controls();
    wait(500);

    ui.txtTimerSet->setText(QString::number(kPeriodMs));
    ui.cmdOneM->click();
    wait(1000);
    std::array<Sample, 3> samples;
    for (int turn = 0; turn < kTurns; ++turn)
        for (std::size_t i = 0; i < kStates.size(); ++i) {
            // The states change inside each turn, not after all turns of one state, so a slow
            // drift of the machine is spread over the three.
            show(window, kStates[i]);
            wait(1000); // the window comes up and catches up before the count starts
            measure(window, seconds * 1000 / kTurns, samples[i]);
        }
    ui.cmdStopOnce->click();

    const double closed = samples[0].usPerPoll();
    // The dearer of the two open states is held against the goal, so one cheap tab cannot hide a
    // costly one.
    const double worst = std::max(samples[1].usPerPoll(), samples[2].usPerPoll());
    const double ratio = closed > 0 ? worst / closed : 0.0;
    QString text;
    QTextStream out(&text);
    out << "## Traffic record and trend\n\n"
        << "\"循环\" at " << kPeriodMs << " ms against co2sim, " << seconds
        << " s in each state, in one run: the three states taken in turns, " << kTurns
        << " turns of " << seconds / double(kTurns)
        << " s each, so that other load on the machine falls on each alike. The main window is "
           "not shown, in every state. CPU time per poll (µs):\n\n"
        << "| record window closed | record tab shown | trend tab shown | ratio (worst / closed) "
           "|\n"
        << "|---:|---:|---:|---:|\n"
        << QString("| %1 | %2 | %3 | %4 |\n\n")
               .arg(closed, 0, 'f', 1)
               .arg(samples[1].usPerPoll(), 0, 'f', 1)
               .arg(samples[2].usPerPoll(), 0, 'f', 1)
               .arg(ratio, 0, 'f', 2)
        << "Goal: at most 1.25: " << (ratio <= 1.25 ? "met" : "NOT met") << ".\n\n";
    return text;
}

// Resident memory and its anonymous part (the heap; the rest is mapped files: libraries and
// fonts, shared and reclaimable), in KiB.
std::pair<qint64, qint64> residentAndAnonymousKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // The label is eight characters long: "RssAnon: 5120 kB" is cut to "5120 kB", and its first
    // word gives 5120. It stays 0 if the file cannot be opened or has no such line.
    qint64 anonymous = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("RssAnon:"))
                anonymous = line.mid(8).trimmed().split(' ').value(0).toLongLong();
    return {residentKiB(), anonymous};
}

// Runs in the child process. It prints "polls resident anonymous" at each mark and "lost n" at the
// end, which the parent tells apart by the number of fields. It returns 1 when the simulator does
// not open.
int trafficMemoryChild(const QString &state, int polls)
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // locals that outlast it.
    int argc = 1;
    char name[] = "co2bench";
    char *argv[] = {name, nullptr};
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowOnSim bench;
    if (!bench.open({"--fixed-ppm", "777"}))
        return 1;
    MainWindow &window = *bench.window;
    window.show(); // as a user has it, in every state: the fonts and the window's own surface
    window.controls().txtTimerSet->setText(QString::number(kPeriodMs));
    window.controls().cmdOneM->click(); // counters and state as polling has them
    // Stopped again at once, so that the loop below sets the number of polls.
    window.controls().cmdStopOnce->click();
    for (Shown shown : kStates)
        if (state == stateName(shown))
            show(window, shown);

    ReplyWaiter waiter(window);
    int lost = 0;
    for (int i = 1; i <= polls; ++i) {
        // What a tick of the polling timer does, without waiting between ticks.
        if (!pollTickRoundTrip(window, waiter))
            ++lost;
        // These must be the parent's marks, since it looks figures up by poll count. With 20,000
        // polls they are 1,000, 10,000 and 20,000.
        if (i == 1000 || i == polls / 2 || i == polls) {
            // Longer than the flush interval, so lines still waiting for the view are counted in
            // the figure.
            wait(TrafficWindow::FlushMs + 200); // the views take in what came last
            const auto [resident, anonymous] = residentAndAnonymousKiB();
            std::printf("%d %lld %lld\n", i, resident, anonymous);
        }
    }
    std::printf("lost %d\n", lost);
    std::fflush(stdout);
    return 0;
}

QString benchTrafficMemory(const QString &self, int polls)
{
    // Resident memory and its anonymous part (KiB) after 1,000, polls / 2 and polls polls.
    const std::array<int, 3> marks{1000, polls / 2, polls};
    // First index the state, second the mark, zeroed at the start.
    std::array<std::array<qint64, 3>, 3> rss{};
    std::array<std::array<qint64, 3>, 3> anon{};
    int lost = 0;
    bool failed = false;
    for (std::size_t s = 0; s < kStates.size(); ++s) {
        QProcess child;
        child.start(self,
                    {"--traffic-memory-child", stateName(kStates[s]), QString::number(polls)});
        // Ten minutes for each child. One that overruns is killed and waited for, so that it has
        // ended before its QProcess is destroyed.
        if (!child.waitForFinished(600000)) {
            child.kill();
            child.waitForFinished();
            failed = true;
            continue;
        }
        if (child.exitCode() != 0) {
            failed = true;
            continue;
        }
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2 && fields[0] == "lost")
                lost += fields[1].toInt();
            if (fields.size() != 3)
                continue;
            // Looked up by poll count, not by line order, and without stopping at the first match:
            // with 2,000 polls the first two marks are both 1,000 and one line fills both.
            for (std::size_t m = 0; m < marks.size(); ++m)
                if (fields[0].toInt() == marks[m]) {
                    rss[s][m] = fields[1].toLongLong();
                    anon[s][m] = fields[2].toLongLong();
                }
        }
    }
    // One failed state drops the whole table, since its zeros would spoil the differences below.
    if (failed)
        return "## Traffic record: memory\n\nA child run did not finish.\n\n";

    // Closed at 90,000 KiB, record at 95,000 and trend at 99,000 give 9,000 above closed. The
    // anonymous maximum is taken separately and may come from the other tab.
    const qint64 above = std::max(rss[1][2], rss[2][2]) - rss[0][2];
    const qint64 anonAbove = std::max(anon[1][2], anon[2][2]) - anon[0][2];
    // Both start at 0, so a state whose memory shrinks counts as no growth.
    qint64 growth = 0;     // 1,000 to the end, in the worst state
    qint64 lateGrowth = 0; // half-way to the end, in the worst state
    for (const auto &r : rss) {
        growth = std::max(growth, r[2] - r[0]);
        lateGrowth = std::max(lateGrowth, r[2] - r[1]);
    }
    QString text;
    QTextStream out(&text);
    out << "## Traffic record: memory\n\n"
        << "Resident memory of a process that polls co2sim " << polls
        << " times (ticks back to back), the main window shown and the record window closed, its "
           "record tab shown or its trend tab shown, one process each. Two lines of the record "
           "per poll: the record reaches its "
        << TrafficLog::MaxLines << " lines at " << TrafficLog::MaxLines / 2
        << " polls. In brackets the anonymous part (the heap); the rest is mapped files, "
           "libraries and fonts.\n\n"
        << QString("| state | after %1 polls (KiB) | after %2 (KiB) | after %3 (KiB) | growth "
                   "%1 to %3 (KiB) |\n|---|---:|---:|---:|---:|\n")
               .arg(marks[0])
               .arg(marks[1])
               .arg(marks[2]);
    // In the order of kStates, as the rows are indexed by state.
    const char *names[] = {"record window closed", "record tab shown", "trend tab shown"};
    for (std::size_t s = 0; s < rss.size(); ++s) {
        out << "| " << names[s];
        for (std::size_t m = 0; m < marks.size(); ++m)
            out << " | " << rss[s][m] << " (" << anon[s][m] << ")";
        out << " | " << rss[s][2] - rss[s][0] << " (" << anon[s][2] - anon[s][0] << ") |\n";
    }
    // The words "with the record full" need polls to be at least TrafficLog::MaxLines: at two
    // lines a poll, the middle mark has written as many lines as there are polls in all.
    out << "\nAbove closed after " << polls << " polls: " << above << " KiB, of it " << anonAbove
        << " KiB anonymous (goal at most " << kMemoryGoalKiB << ": "
        << (above <= kMemoryGoalKiB ? "met" : "NOT met") << "). Growth from " << marks[0] << " to "
        << polls << " polls: at most " << growth << " KiB; from " << marks[1]
        << " on, with the record full: at most " << lateGrowth << " KiB ("
        << (lateGrowth <= kFlatKiB ? "flat" : "NOT flat") << "); replies missing: " << lost
        << ".\n\n"
        << "The record tab shown (the chart not yet made): " << rss[1][2] - rss[0][2]
        << " KiB above closed, of it " << anon[1][2] - anon[0][2] << " KiB anonymous.\n\n"
        << "What the open window holds: the window's surface, the monospaced font and its Chinese "
           "fallback (mapped from their files, and FreeType's copy), and the record's list of "
           "up to "
        << TrafficLog::MaxLines
        << " rows, which shares its strings with the log and lays out only the rows in sight. "
           "The chart library and its fonts are touched only once the trend tab is first shown: "
           "they make most of the trend state's figure. Back to back, each redraw of the record "
           "takes in about a second of polls, a few thousand lines; the lines the log drops "
           "meanwhile are let go by the view in batches of "
        << TrafficWindow::StaleRows << ", so the record is not held twice.\n\n";
    return text;
}
