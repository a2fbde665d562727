// The calibration written over MQTT, step by step, against a line played by the test: what each
// command answers, what goes on the line, and what is never written.
#include "protocol/modbus.h"
#include "protocol/request_frames.h"
#include "remote_calibration.h"
#include "support/frames.h"

#include <QtTest>

#include <deque>

// Lets Qt store the type in a QVariant, which the script column of whatEndsItEarly needs for its
// QList<ExchangeOutcome>. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ExchangeOutcome)

namespace {

const QString kBase = QStringLiteral("site/box");

// For address 1 and step "set" this gives site/box/1/calibration/set.
QString command(int address, const char *step)
{
    return QStringLiteral("%1/%2/calibration/%3").arg(kBase).arg(address).arg(step);
}

// An empty reply is enough for the answer to a write, where the verdict alone decides; the
// read-back needs real register bytes.
ExchangeOutcome outcome(Verdict verdict, const QByteArray &reply = {}, std::uint8_t code = 0)
{
    ExchangeOutcome o;
    o.verdict = verdict;
    o.reply = reply;
    o.exceptionCode = code;
    o.attempts = 1;
    return o;
}

// The service around the calibration: the requests put on the line, answered from a script,
// and the states published.
struct Site
{
    // Addresses 1 and 2 are the polled ones, and 3 is the function code expected in the read-back
    // request. The callbacks hold this object's address, so a Site must not be copied or moved.
    explicit Site(int confirmWithinMs = RemoteCalibration::ConfirmWithinMs)
        : calibration(
              kBase, {1, 2}, 3,
              [this](const RequestFrame &request,
                     std::function<void(const ExchangeOutcome &)> done) {
                  asked.push_back(bytesOf(request));
                  const ExchangeOutcome o = script.empty() ? ExchangeOutcome{} : script.front();
                  if (!script.empty())
                      script.pop_front();
                  // The outcome is copied and taken off the script before this call, because done
                  // may put the next request on the line at once and must then find the next
                  // outcome in front. As nothing waits here, a confirm has run its whole course
                  // when take returns.
                  done(o);
              },
              [this](const QString &topic, const QByteArray &payload) {
                  states << topic + ' ' + QString::fromUtf8(payload);
              },
              [this](const QString &line) { logs << line; }, confirmWithinMs)
    {
    }

    std::deque<ExchangeOutcome> script;
    QList<QByteArray> asked;
    QStringList states;
    QStringList logs;
    // Declared last so that the lists its callbacks write to are built before it and destroyed
    // after it.
    RemoteCalibration calibration;
};

} // namespace

class TestServeCalibration : public QObject
{
    Q_OBJECT

  private slots:
    void commandValue_data();
    void commandValue();
    void writtenAndReadBack();
    void whatEndsItEarly_data();
    void whatEndsItEarly();
    void confirmTooLateWritesNothing();
    void otherTopicsAreNotTaken();
};

// Halves go to the even neighbour, so 450.5 gives 450 and not 451. A negative number is stored as
// 16-bit two's complement: -1 becomes 65536 - 1 = 65535. 65536 itself no longer fits and gives no
// value.
void TestServeCalibration::commandValue_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("value"); // -1: none
    QTest::newRow("whole") << QByteArray("450") << 450;
    QTest::newRow("blanks around") << QByteArray(" 450\n") << 450;
    QTest::newRow("rounded half to even") << QByteArray("450.5") << 450;
    QTest::newRow("negative: offset") << QByteArray("-1") << 65535;
    QTest::newRow("too large") << QByteArray("65536") << -1;
    QTest::newRow("no number") << QByteArray("four hundred") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

// -1 can mark "none" because a value that is taken lies between 0 and 65535.
void TestServeCalibration::commandValue()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, value);
    const auto taken = calibrationCommandValue(payload);
    QCOMPARE(taken.has_value(), value >= 0);
    if (taken)
        QCOMPARE(int(*taken), value);
}

// The script answers the write first and the read second. A set only arms the value; the confirm
// that repeats it causes both requests, and "written" is published only once the register reads
// back as 450.
void TestServeCalibration::writtenAndReadBack()
{
    Site site;
    site.script = {outcome(Verdict::Answer), outcome(Verdict::Answer, registerReply(1, 3, {450}))};
    QVERIFY(site.calibration.take(command(1, "set"), "450", false));
    QVERIFY(site.asked.isEmpty()); // armed only
    QVERIFY(site.calibration.take(command(1, "confirm"), "450", false));
    QCOMPARE(site.asked,
             QList<QByteArray>({bytesOf(parameterWriteRequest(1, modbus::CalibrationRow, 450)),
                                bytesOf(calibrationReadRequest(1, 3, 0))}));
    QCOMPARE(site.states, QStringList({kBase + "/1/calibration/state armed 450",
                                       kBase + "/1/calibration/state written 450"}));
    QCOMPARE(site.logs.size(), 2);
    QVERIFY(site.logs.last().contains(command(1, "confirm"))); // who asked
}

// Each script holds as many outcomes as requests are expected, from 0 when the confirm is refused
// to 2 when the read-back fails.
void TestServeCalibration::whatEndsItEarly_data()
{
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("confirm");
    QTest::addColumn<QList<ExchangeOutcome>>("script");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("state");

    const QList<ExchangeOutcome> none;
    // The set arms nothing, so the confirm fails for want of an armed value and not because of its
    // own text.
    QTest::newRow("a value that is none")
        << QByteArray("abc") << QByteArray("abc") << none << 0 << "refused: not armed";
    // The mismatch also uses up the armed value: the second confirm in the test body is answered
    // with "not armed".
    QTest::newRow("confirm names another value") << QByteArray("450") << QByteArray("460") << none
                                                 << 0 << "refused: confirm names another value";
    QTest::newRow("no answer to the write") << QByteArray("450") << QByteArray("450")
                                            << QList{outcome(Verdict::NoReply)} << 1 << "no answer";
    // A damaged echo is reported just like silence, and no read-back follows it.
    QTest::newRow("a spoiled echo") << QByteArray("450") << QByteArray("450")
                                    << QList{outcome(Verdict::Spoiled)} << 1 << "no answer";
    QTest::newRow("the sensor's exception")
        << QByteArray("450") << QByteArray("450") << QList{outcome(Verdict::Exception, {}, 2)} << 1
        << "exception 2";
    // The write was answered, yet the register holds 500, so the state names the value found
    // instead of claiming success.
    QTest::newRow("read back differs")
        << QByteArray("450") << QByteArray("450")
        << QList{outcome(Verdict::Answer), outcome(Verdict::Answer, registerReply(1, 3, {500}))}
        << 2 << "read-back differs: 500";
    QTest::newRow("no answer to the read")
        << QByteArray("450") << QByteArray("450")
        << QList{outcome(Verdict::Answer), outcome(Verdict::NoReply)} << 2 << "no answer";
}

// Every way short of "written" says why, and a second confirm never writes again.
void TestServeCalibration::whatEndsItEarly()
{
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, confirm);
    QFETCH(QList<ExchangeOutcome>, script);
    QFETCH(int, requests);
    QFETCH(QString, state);
    Site site;
    site.script.assign(script.begin(), script.end());
    site.calibration.take(command(1, "set"), set, false);
    site.calibration.take(command(1, "confirm"), confirm, false);
    QCOMPARE(site.asked.size(), requests);
    QCOMPARE(site.states.last(), kBase + "/1/calibration/state " + state);
    // The same confirm is sent again: the number of requests must not grow, whichever way the
    // first one ended.
    site.calibration.take(command(1, "confirm"), confirm, false);
    QCOMPARE(site.asked.size(), requests);
    QCOMPARE(site.states.last(), kBase + "/1/calibration/state refused: not armed");
}

// The value stays armed for 50 ms and the confirm comes after at least 80 ms. The reason given
// must be the timeout, not the "not armed" of a confirm that had no set before it.
void TestServeCalibration::confirmTooLateWritesNothing()
{
    Site site(50);
    site.calibration.take(command(2, "set"), "450", false);
    QTest::qWait(80);
    site.calibration.take(command(2, "confirm"), "450", false);
    QVERIFY(site.asked.isEmpty());
    QCOMPARE(site.states.last(), kBase + "/2/calibration/state timed out");
}

// The result of take says whether the topic belongs to the calibration, not whether the command
// was carried out: a set that is refused still returns true.
void TestServeCalibration::otherTopicsAreNotTaken()
{
    Site site;
    QVERIFY(!site.calibration.take(kBase + "/status", "online", false));
    QVERIFY(!site.calibration.take(kBase + "/1/co2_ppm", "612", false));
    QVERIFY(!site.calibration.take("other/1/calibration/set", "450", false));
    QVERIFY(!site.calibration.take(command(1, "get"), "450", false));
    // Taken, but nothing armed: retained, an address not polled, the address change.
    QVERIFY(site.calibration.take(command(1, "set"), "450", true));
    QVERIFY(site.calibration.take(command(9, "set"), "450", false));
    // "x" is no address, but the topic has the form of a calibration command, so it is taken and
    // arms nothing.
    QVERIFY(site.calibration.take(kBase + "/x/calibration/set", "450", false));
    QVERIFY(!site.calibration.take(kBase + "/1/address/set", "5", false));
    // Had the retained set armed address 1, this confirm with the same value would put a write on
    // the line.
    QVERIFY(site.calibration.take(command(1, "confirm"), "450", false));
    QCOMPARE(site.states.last(), kBase + "/1/calibration/state refused: not armed");
    QVERIFY(site.asked.isEmpty());
    // One line for each command taken: three sets and the confirm. The topics that were not taken
    // add none.
    QCOMPARE(site.logs.size(), 4);
}

// No widgets are used, so an application object without a GUI is enough; it still provides the
// event loop that qWait runs.
QTEST_GUILESS_MAIN(TestServeCalibration)
#include "serve_calibration_test.moc"
