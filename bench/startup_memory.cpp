// Start-up: from starting the process to the window being shown (offscreen), measured from the
// outside. Memory: peak resident memory after 100 polls and after many more.

#include "bench_support.h"
#include "benchmarks.h"
#include "support/loop_watch.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

// The child's side of benchStartUp: shows the window on the settings in `dir`, reports one line on
// stdout and quits.
int startUpChild(int argc, char *argv[], const QString &dir)
{
    // As main() does; the message boxes are the only difference, and start-up shows none.
    QApplication app(argc, argv);
    MainWindow window(dir, nullptr, std::make_unique<MessageRecorder>());
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           window.screen()->availableGeometry()));
    window.show();
    // Queued before exec(), so it runs once the event loop is turning and not merely when show()
    // has returned.
    QTimer::singleShot(0, &app, [&] {
        std::printf(window.isVisible() ? "shown\n" : "not shown\n");
        // stdout is a pipe here and therefore buffered in full. Without the flush the line would
        // leave at exit, and the parent would time the shutdown as well.
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

// Starts `self` anew for each run and times it until its first line of output. Runs that print
// something else, or nothing within 30 s, are counted as failed and left out of the samples.
QString benchStartUp(const QString &self, int runs)
{
    WindowOnSim bench; // a simulator on the stored port, so that start-up opens a real line
    if (!bench.sim.start(bench.dir.path(), kBenchPort, {"--quiet", "--fixed-ppm", "777"}))
        return "Start-up: the simulator did not come up.\n";
    QFile commSet(bench.dir.filePath("comm.set"));
    commSet.open(QIODevice::WriteOnly);
    // Port number and baud rate in one line. The child is given the same directory, so its window
    // finds this file.
    commSet.write(QByteArray::number(kBenchPort) + ",9600\r\n");
    commSet.close();

    std::vector<qint64> samples;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(self, {"--startup-child", bench.dir.path()});
        const bool shown = child.waitForReadyRead(30000) && child.readLine().trimmed() == "shown";
        // Taken before waiting for the exit, so that closing down is not part of the figure.
        const qint64 elapsed = clock.nsecsElapsed();
        // The next child needs the same port, so this one has to end first.
        child.waitForFinished(30000);
        if (shown)
            samples.push_back(elapsed);
        else
            ++failed;
    }
    const Spread spread = spreadOf(samples);
    QString text;
    QTextStream out(&text);
    // Spread holds microseconds; dividing by 1000 gives the milliseconds of the table.
    out << "## Start-up\n\n"
        << "From starting the process to the window shown (offscreen, comm.set opening a "
           "simulator's port), "
        << runs << " runs.\n\n| median (ms) | p99 (ms) | failed |\n|---:|---:|---:|\n"
        << QString("| %1 | %2 | %3 |\n\n")
               .arg(spread.medianUs / 1000, 0, 'f', 1)
               .arg(spread.p99Us / 1000, 0, 'f', 1)
               .arg(failed);
    return text;
}

QString benchMemory(int polls)
{
    WindowOnSim bench;
    if (!bench.open({"--fixed-ppm", "777"}))
        return "Memory: the simulator or its port did not come up.\n";
    MainWindow &window = *bench.window;
    window.controls().txtTimerSet->setText("50");
    window.controls().cmdOneM->click(); // counters and state as polling has them
    window.controls().cmdStopOnce->click();

    ReplyWaiter waiter(window);
    int lost = 0;
    // For 10000 polls these are 100, 1000, 2500, 5000 and 10000. Marks that coincide still give
    // one row, since the loop asks whether `i` is among them.
    const QList<int> marks{100, 1000, polls / 4, polls / 2, polls};
    QString rows;
    qint64 peakAfter100 = 0;
    for (int i = 1; i <= polls; ++i) {
        // What a tick of the polling timer does, without waiting 50 ms between ticks.
        if (!pollTickRoundTrip(window, waiter))
            ++lost;
        if (!marks.contains(i))
            continue;
        // The baseline for the growth, so `polls` has to be at least 100. By then the memory of
        // starting up is part of the peak.
        if (i == 100)
            peakAfter100 = peakResidentKiB();
        rows += QString("| %1 | %2 | %3 |\n").arg(i).arg(peakResidentKiB()).arg(residentKiB());
    }
    // The peak is a high-water mark and does not fall, so the difference shows growth even if
    // memory was released again; up to 256 KiB passes as none.
    const qint64 peakAfter = peakResidentKiB();

    QString text;
    QTextStream out(&text);
    out << "## Memory\n\n"
        << "Resident memory of the whole benchmark process while the window polls co2sim "
           "(ticks run back to back).\n\n"
        << "| after polls | peak RSS (KiB) | RSS now (KiB) |\n|---:|---:|---:|\n"
        << rows
        << QString(
               "\nGrowth of the peak from 100 to %1 polls: %2 KiB (%3); replies missing: %4.\n\n")
               .arg(polls)
               .arg(peakAfter - peakAfter100)
               .arg(peakAfter - peakAfter100 <= 256 ? "no growth" : "GROWS")
               .arg(lost);
    return text;
}
