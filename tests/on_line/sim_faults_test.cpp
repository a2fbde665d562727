// The sensor misbehaving, played by co2sim on a virtual serial pair against the real window and
// serial link: it dies while being polled, it spoils every third reply, it answers nothing.

#include "panel/status_light.h"
#include "support/frames.h"
#include "support/loop_watch.h"
#include "support/program_dir.h"
#include "support/sim_process.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPort = 3;
const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");

// The first register of a whole measurement frame with a correct CRC; -1 for anything else.
int checkedFirstRegister(const QByteArray &reply)
{
    if (reply.size() < 7)
        return -1;
    const qsizetype length = 5 + std::uint8_t(reply[2]);
    if (length < 7 || reply.size() < length)
        return -1;
    if (reply.left(length) != withCrc(reply.left(length - 2)))
        return -1;
    return std::uint8_t(reply[3]) * 256 + std::uint8_t(reply[4]);
}

} // namespace

class SimFaults : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void simulatorKilledWhilePolling();
    void corruptRepliesNeverShowAWrongValue();
    void muteSensorKeepsTheLightYellow();

  private:
    void openWindow();
    bool startSim(SimProcess &sim, const QStringList &options);
    void startPolling(int periodMs);
    int polls() const { return window_->controls().lblCounter->text().toInt() - 1; }

    std::unique_ptr<ProgramDir> dir_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<RunningWindow> running_;
    MainWindow *window_ = nullptr;        // owned by running_
    MessageRecorder *messages_ = nullptr; // owned by the window
};

void SimFaults::init()
{
    dir_ = std::make_unique<ProgramDir>();
    sim_ = std::make_unique<SimProcess>();
}

void SimFaults::cleanup()
{
    running_.reset();
    sim_.reset();
    dir_.reset();
}

void SimFaults::openWindow()
{
    QVERIFY(dir_->writeCommSet(QByteArray::number(kPort) + ",9600\r\n"));
    running_ = std::make_unique<RunningWindow>(dir_->path());
    window_ = running_->window.get();
    messages_ = running_->messages;
    QVERIFY(running_->portOpen());
}

// The simulator on COMn of the program folder, its trace left out.
bool SimFaults::startSim(SimProcess &sim, const QStringList &options)
{
    return sim.start(dir_->path(), kPort, QStringList{"--quiet"} + options);
}

void SimFaults::startPolling(int periodMs)
{
    window_->controls().txtTimerSet->setText(QString::number(periodMs));
    window_->controls().cmdOneM->click();
    QVERIFY(window_->controls().Timer2->isActive());
}

void SimFaults::simulatorKilledWhilePolling()
{
    QVERIFY(startSim(*sim_, {"--fixed-ppm", "777"}));
    openWindow();
    Controls &ui = window_->controls();
    startPolling(50);
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue(0)->text(), QString("777"), 10000);

    sim_->kill();
    QTRY_COMPARE_WITH_TIMEOUT(messages_->texts(), QStringList{kPortClosed}, 10000);
    QVERIFY(!window_->state().CommReady);
    QCOMPARE(frontLight(ui), Light::Red);

    // Idle polling: the ticks go on, but nothing is counted, sent or shown, and nothing spins.
    const QString counter = ui.lblCounter->text();
    const qint64 cpuBefore = processCpuNs();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(2000);
    const double cpuShare = double(processCpuNs() - cpuBefore) / double(wall.nsecsElapsed());
    qInfo("CPU use while polling idles: %.1f %%", cpuShare * 100);
    QVERIFY2(cpuShare < 0.05, qPrintable(QString("CPU use %1 %").arg(cpuShare * 100)));
    QCOMPARE(messages_->boxes.size(), 1);
    QCOMPARE(ui.lblCounter->text(), counter);
    QVERIFY(ui.Timer2->isActive());

    // The simulator comes back on the same COMn; selecting the port again resumes the readings.
    SimProcess again;
    QVERIFY(startSim(again, {"--fixed-ppm", "888"}));
    emit ui.Combo1->activated(kPort - 1);
    QVERIFY(window_->comm().PortOpen());
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue(0)->text(), QString("888"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(frontLight(ui), Light::Green, 10000);
    QCOMPARE(messages_->boxes.size(), 1);
}

void SimFaults::corruptRepliesNeverShowAWrongValue()
{
    // A wandering reading, so that a reply shown without its CRC checked would show up as a
    // change of the display.
    QVERIFY(startSim(*sim_, {"--ppm", "600", "--corrupt-every", "3"}));
    openWindow();
    Controls &ui = window_->controls();

    QStringList shown;
    QStringList wrong;
    connect(ui.txtValue(0), &QLineEdit::textChanged, this, [&](const QString &text) {
        shown << text;
        // The reply box already holds the reply being decoded.
        const int reading = checkedFirstRegister(hex(ui.txtState->toPlainText()));
        if (QString::number(reading) != text)
            wrong << text + " from" + ui.txtState->toPlainText();
    });
    int good = 0;
    int spoiled = 0;
    connect(ui.txtState, &QPlainTextEdit::textChanged, this, [&] {
        const QByteArray reply = hex(ui.txtState->toPlainText());
        if (!reply.isEmpty())
            ++(checkedFirstRegister(reply) >= 0 ? good : spoiled);
    });

    startPolling(50);
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= 300, 120000);
    ui.cmdStopOnce->click();

    qInfo("300 polls: %d good replies, %d spoiled, %lld values shown", good, spoiled,
          qint64(shown.size()));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    QVERIFY(spoiled >= 50); // the fault really happened
    QVERIFY(good >= 100);
    QVERIFY(shown.size() >= 2);
    for (const QString &text : shown)
        QVERIFY2(qAbs(text.toInt() - 600) <= 40, qPrintable(text));
    QVERIFY(messages_->boxes.isEmpty());
}

void SimFaults::muteSensorKeepsTheLightYellow()
{
    QVERIFY(startSim(*sim_, {"--mute"}));
    openWindow();
    Controls &ui = window_->controls();
    // Every tick asks again: an unanswered query stops waiting before the next tick.
    window_->state().replyTimeoutMs = 40;

    // Look at the light between every two turns of the event loop.
    QList<Light> seen;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { seen << frontLight(ui); });

    startPolling(50);
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= 20, 30000);
    sampler.start(5);
    const qint64 residentBefore = residentKiB();
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= 200, 60000);
    const qint64 residentAfter = residentKiB();
    sampler.stop();

    QVERIFY(!seen.isEmpty());
    QVERIFY(std::all_of(seen.begin(), seen.end(), [](Light l) { return l == Light::Yellow; }));
    QVERIFY(messages_->boxes.isEmpty());
    QCOMPARE(window_->state().RecvCount, 1);
    QCOMPARE(ui.lblErrCounter->text(), QString("1"));
    QVERIFY(ui.txtState->toPlainText().isEmpty());
    QCOMPARE(ui.txtValue(0)->text(), QString("0"));
    QCOMPARE(window_->comm().InBufferCount(), 0);
    qInfo("resident memory over 180 unanswered polls: %lld KiB -> %lld KiB", residentBefore,
          residentAfter);
    if (!sanitizedBuild())
        QVERIFY2(residentAfter - residentBefore < 1024, "resident memory grew");
}

QTEST_MAIN(SimFaults)
#include "sim_faults_test.moc"
