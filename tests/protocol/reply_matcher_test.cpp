// The one reply matcher: what answers a request, and the verdict of everything that comes back,
// played as scripts of requests sent, bytes received and time-outs, with the times given.

#include "protocol/reply_frames.h"
#include "protocol/reply_matcher.h"
#include "support/counts_text.h"
#include "support/frames.h"

#include <QTest>

namespace {

// One event of a script. Expire and Uploads leave the bytes empty, and Uploads ignores the time as
// well.
struct Step
{
    enum What { Send, Receive, Unseen, Expire, Uploads } what;
    QByteArray bytes;
    // Milliseconds on the script's own clock; no real time passes in these tests.
    qint64 at = 0;
};
using Script = QList<Step>;

// The frame is kept as bytes so that one Step type serves all events; verdicts() copies it back
// into a RequestFrame.
Step send(const RequestFrame &frame, qint64 at)
{
    return {Step::Send, bytesOf(frame), at};
}
Step receive(const QByteArray &bytes, qint64 at)
{
    return {Step::Receive, bytes, at};
}
// Bytes taken from the driver when the timer of a time-out went off at `at`.
Step unseen(const QByteArray &bytes, qint64 at)
{
    return {Step::Unseen, bytes, at};
}
Step expire(qint64 at)
{
    return {Step::Expire, {}, at};
}

// The text holds six bytes and request() adds the CRC, which is why a write's echo counts 8 bytes
// below.
const RequestFrame kReadPpm = request("01 03 00 00 00 01");
const RequestFrame kReadCalibration = request("01 03 00 09 00 01");
const RequestFrame kWriteCalibration = request("01 06 0A 09 01 F4");
const RequestFrame kReadAddress = request("FA 25 02 00 00 01");
const RequestFrame kChangeAddress = request("01 06 0B 00 00 02"); // 1 -> 2
// 612 is 0x0264, so the reply is 01 03 02 02 64 and its CRC, 7 bytes. It names no register: kPpm
// and kCalibration have the same form, and either could answer either read. The matcher has to
// decide by order and time, which is what many scripts below are about.
const QByteArray kPpm = registerReply(1, 3, {612});
const QByteArray kCalibration = registerReply(1, 3, {500});

// There is no default case, so a compiler that checks switches over enums can point out a new
// verdict left without a name.
QString verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Sent: return "Sent";
    case Verdict::Answer: return "Answer";
    case Verdict::OlderAnswer: return "OlderAnswer";
    case Verdict::Exception: return "Exception";
    case Verdict::Spoiled: return "Spoiled";
    case Verdict::Unasked: return "Unasked";
    case Verdict::Upload: return "Upload";
    case Verdict::NoReply: return "NoReply";
    case Verdict::Mismatch: return "Mismatch";
    }
    return "?";
}

// "Answer late 130": the verdict, whether late or at a time-out, and an answer's time.
QString describe(const Judgement &j)
{
    QString text = verdictName(j.verdict);
    if (j.late)
        text += " late";
    // Tells a reply cut off by the time-out from one that came whole with a bad CRC; both are
    // Spoiled.
    if (j.atTimeout && j.verdict == Verdict::Spoiled)
        text += " at time-out";
    // The time is written for answers alone, so the scripts do not check when an exception or a
    // mismatch came.
    if (j.verdict == Verdict::Answer || j.verdict == Verdict::OlderAnswer)
        text += ' ' + QString::number(j.elapsedMs);
    return text;
}

} // namespace

// Lets a whole script be a column of the verdict table.
Q_DECLARE_METATYPE(Script)

class ReplyMatcherTest : public QObject
{
    Q_OBJECT

  private slots:
    void answers_data();
    void answers();
    void refuses_data();
    void refuses();
    void replyLengths_data();
    void replyLengths();
    void bytesToAwaitStopsAtEveryWholeFrame_data();
    void bytesToAwaitStopsAtEveryWholeFrame();
    void verdicts_data();
    void verdicts();
    void newestWaitsUntilAnsweredOrTimedOut();
    void uploadsInPiecesAndNoise_data();
    void uploadsInPiecesAndNoise();
    void floodKeepsLittleAndFindsTheAnswer();
};

void ReplyMatcherTest::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("answers");

    const QByteArray ppm = bytesOf(kReadPpm);
    QTest::newRow("read: its reply") << ppm << kPpm << true;
    QTest::newRow("read: another address") << ppm << registerReply(2, 3, {612}) << false;
    QTest::newRow("read: function 4") << ppm << registerReply(1, 4, {612}) << false;
    // The byte count is 4 where one register asks for 2.
    QTest::newRow("read: two registers") << ppm << registerReply(1, 3, {612, 1}) << false;
    QTest::newRow("read: spoiled CRC") << ppm << hex("01 03 02 02 64 B9 AE") << false;
    QTest::newRow("read: cut short") << ppm << kPpm.left(6) << false;
    QTest::newRow("read: address reply") << ppm << withCrc(hex("01 25 01 01")) << false;
    QTest::newRow("24 input registers")
        << bytesOf(request("02 04 00 05 00 18"))
        << registerReply(2, 4, std::vector<std::uint16_t>(24, 7)) << true;
    // Nine coils need two data bytes, the second holding a single coil.
    QTest::newRow("coils: one byte per eight")
        << bytesOf(request("01 01 00 00 00 09")) << withCrc(hex("01 01 02 FF 01")) << true;

    const QByteArray write = bytesOf(kWriteCalibration);
    QTest::newRow("write: its echo") << write << write << true;
    QTest::newRow("write: echo of another value")
        << write << withCrc(hex("01 06 0A 09 01 F5")) << false;
    QTest::newRow("write: echo from another address")
        << write << withCrc(hex("02 06 0A 09 01 F4")) << false;

    const QByteArray change = bytesOf(kChangeAddress);
    // Address 1 is being changed to 2, so the device may answer under its new address with an
    // address reply. The echo from the old address is accepted too, but an address reply from the
    // old address is not.
    QTest::newRow("change: address reply from the new address")
        << change << withCrc(hex("02 25 01 02")) << true;
    QTest::newRow("change: its echo") << change << change << true;
    QTest::newRow("change: address reply from another address")
        << change << withCrc(hex("07 25 01 07")) << false;
    QTest::newRow("change: address reply from the old address")
        << change << withCrc(hex("01 25 01 01")) << false;

    const QByteArray read = bytesOf(kReadAddress);
    // The request goes to FA, yet the reply comes from the device's own address. A reply naming
    // device 0, or one from address 0 or 248 (F8), is turned down in the rows below.
    QTest::newRow("address read: any device") << read << withCrc(hex("07 25 01 07")) << true;
    QTest::newRow("address read: naming 0") << read << withCrc(hex("07 25 01 00")) << false;
    QTest::newRow("address read: from the broadcast address")
        << read << withCrc(hex("00 25 01 07")) << false;
    QTest::newRow("address read: from 248") << read << withCrc(hex("F8 25 01 07")) << false;
    QTest::newRow("address read: a write echo") << read << write << false;

    const QByteArray broadcast = bytesOf(request("00 06 0A 09 01 F4"));
    QTest::newRow("broadcast: never answered") << broadcast << broadcast << false;
}

void ReplyMatcherTest::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, frame);
    QFETCH(bool, answers);
    RequestFrame r{};
    std::copy(request.begin(), request.end(), r.begin());
    QCOMPARE(::answers(r, frame), answers);
    // No frame in this table may count as a refusal as well, so a new row must hold for both
    // functions.
    QVERIFY(!::refuses(r, frame));
}

void ReplyMatcherTest::refuses_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("refuses");

    const QByteArray ppm = bytesOf(kReadPpm);
    // 0x83 is function 3 with its top bit set; 0x86 in the next row refuses function 6 and so says
    // nothing about this read.
    QTest::newRow("read refused") << ppm << withCrc(hex("01 83 02")) << true;
    QTest::newRow("another function refused") << ppm << withCrc(hex("01 86 02")) << false;
    QTest::newRow("another device refuses") << ppm << withCrc(hex("02 83 02")) << false;
    QTest::newRow("spoiled") << ppm << hex("01 83 02 C0 F0") << false;
    // 0xA5 is 0x25 with the top bit set. As with the answer, the address of the device is not
    // known beforehand.
    QTest::newRow("address read refused by any device")
        << bytesOf(kReadAddress) << withCrc(hex("07 A5 01")) << true;
    // A device that refuses the change still has its old address, so the refusal comes from 1 and
    // not from 2.
    QTest::newRow("change refused by the old address")
        << bytesOf(kChangeAddress) << withCrc(hex("01 86 04")) << true;
}

void ReplyMatcherTest::refuses()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, frame);
    QFETCH(bool, refuses);
    RequestFrame r{};
    std::copy(request.begin(), request.end(), r.begin());
    QCOMPARE(::refuses(r, frame), refuses);
    QVERIFY(!::answers(r, frame));
}

// The length of the answer, which the line waits for: a frame of that length must be able to
// answer the request, and none shorter.
void ReplyMatcherTest::replyLengths_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer"); // empty: nothing answers
    QTest::addColumn<int>("length");

    // A read's answer is 5 bytes plus its data: one register gives 5 + 2 = 7, and 24 give 5 + 48 =
    // 53.
    QTest::newRow("one register") << bytesOf(kReadPpm) << kPpm << 7;
    QTest::newRow("24 input registers")
        << bytesOf(request("02 04 00 05 00 18"))
        << registerReply(2, 4, std::vector<std::uint16_t>(24, 7)) << 53;
    QTest::newRow("coils: one byte per eight")
        << bytesOf(request("01 01 00 00 00 09")) << withCrc(hex("01 01 02 FF 01")) << 7;
    QTest::newRow("write: its echo")
        << bytesOf(kWriteCalibration) << bytesOf(kWriteCalibration) << 8;
    // The answer repeats the start and the count but not the values: 6 bytes and the CRC.
    QTest::newRow("multiple write: start and count")
        << bytesOf(request("01 10 00 00 00 02")) << withCrc(hex("01 10 00 00 00 02")) << 8;
    QTest::newRow("address read") << bytesOf(kReadAddress) << withCrc(hex("07 25 01 07")) << 6;
    // Both the 6-byte address reply and the 8-byte echo are answers. Waiting for 8 would leave the
    // shorter one two bytes short.
    QTest::newRow("address change: the address reply, shorter than the echo")
        << bytesOf(kChangeAddress) << withCrc(hex("02 25 01 02")) << 6;
    QTest::newRow("broadcast") << bytesOf(request("00 06 0A 09 01 F4")) << QByteArray() << 0;
    // 0x80 is 128 registers or 256 data bytes, more than the one-byte count can say.
    QTest::newRow("more registers than a frame holds")
        << bytesOf(request("01 03 00 00 00 80")) << QByteArray() << 0;
    QTest::newRow("a write the matcher takes no answer for")
        << bytesOf(request("01 16 00 00 FF 00")) << QByteArray() << 0;
}

void ReplyMatcherTest::replyLengths()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(int, length);
    RequestFrame r{};
    std::copy(request.begin(), request.end(), r.begin());
    QCOMPARE(replyLength(r), length);
    // A length of 0 means that nothing is awaited, so such rows have no answer to check.
    if (!answer.isEmpty()) {
        QCOMPARE(answer.size(), length);
        QVERIFY(::answers(r, answer));
    }
}

// An exception is 5 bytes, so the wait is split: up to the fifth byte first, then up to the
// answer's length. Asking for all 7 at once would leave an exception waiting for two bytes that do
// not come.
void ReplyMatcherTest::bytesToAwaitStopsAtEveryWholeFrame_data()
{
    QTest::addColumn<int>("length"); // of the answer
    QTest::addColumn<int>("heard");
    QTest::addColumn<int>("await");

    QTest::newRow("nothing yet: an exception can be whole first") << 7 << 0 << 5;
    QTest::newRow("some of an exception") << 7 << 3 << 2;
    // With 5 bytes heard and no exception among them, 7 - 5 = 2 are left.
    QTest::newRow("an exception's length: the rest of the answer") << 7 << 5 << 2;
    QTest::newRow("one short") << 7 << 6 << 1;
    QTest::newRow("all of it") << 7 << 7 << 0;
    // Surplus bytes give 0 and not a negative count.
    QTest::newRow("more than it") << 7 << 9 << 0;
    QTest::newRow("a long answer") << 53 << 5 << 48;
    QTest::newRow("an answer no longer than an exception") << 5 << 0 << 5;
    // The first stop is the smaller of the two lengths, so 4 is not raised to 5.
    QTest::newRow("an answer shorter than an exception") << 4 << 0 << 4;
    QTest::newRow("no answer awaited") << 0 << 0 << 0;
}

void ReplyMatcherTest::bytesToAwaitStopsAtEveryWholeFrame()
{
    QFETCH(int, length);
    QFETCH(int, heard);
    QFETCH(int, await);
    QCOMPARE(bytesToAwait(length, heard), await);
}

// Each script lists the verdicts in the order they are given, then the totals. The totals after
// "requests" need not add up to it: a broadcast, or a request passed over for a newer one, ends up
// under none of them.
void ReplyMatcherTest::verdicts_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<QString>("counts");

    QTest::newRow("answer in time")
        << 100 << Script{send(kReadPpm, 0), receive(kPpm, 20)} << QStringList{"Sent", "Answer 20"}
        << "1 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The time of an answer is that of its last piece, 25, not of the first bytes at 10.
    QTest::newRow("answer in pieces, noise before it")
        << 100
        << Script{send(kReadPpm, 0), receive(hex("A5 5A") + kPpm.left(3), 10),
                  receive(kPpm.mid(3), 25)}
        << QStringList{"Sent", "Answer 25"}
        << "1 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The late answer replaces the earlier verdict in the totals: the request moves from no reply
    // to late and is not counted twice.
    QTest::newRow("late answer, nothing newer")
        << 100 << Script{send(kReadPpm, 0), expire(100), receive(kPpm, 130)}
        << QStringList{"Sent", "NoReply", "Answer late 130"}
        << "1 requests: 0 good, 1 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // No Expire step comes first: received() itself gives the overdue NoReply before it judges the
    // bytes.
    QTest::newRow("a reply after the time-out counts as late even before the timer")
        << 100 << Script{send(kReadCalibration, 0), receive(kCalibration, 130)}
        << QStringList{"Sent", "NoReply", "Answer late 130"}
        << "1 requests: 0 good, 1 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The first answer shows that the sensor takes 130 ms. At 330 the calibration read has waited
    // 130 ms and the newer read only 25, so the reply goes to the older one. The newer read, sent
    // at 305, passes its deadline at 405 and gets its own answer at 435, again after 130 ms.
    QTest::newRow("late answer after a newer request, the sensor known to be slow")
        << 100 << Script{send(kReadPpm, 0),           expire(100),       receive(kPpm, 130),
                         send(kReadCalibration, 200), expire(300),       send(kReadPpm, 305),
                         receive(kCalibration, 330),  receive(kPpm, 435)}
        << QStringList{"Sent",           "NoReply", "Answer late 130",      "Sent",
                       "NoReply",        "Sent",    "OlderAnswer late 130", "NoReply",
                       "Answer late 130"}
        << "3 requests: 0 good, 3 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The first request has already timed out and no reply time is known yet, so the newer request
    // takes the answer, after 20 ms and not 120. The first one stays counted as no reply.
    QTest::newRow("a lost request does not take the next one's answer")
        << 100 << Script{send(kReadPpm, 0), expire(100), send(kReadPpm, 100), receive(kPpm, 120)}
        << QStringList{"Sent", "NoReply", "Sent", "Answer 20"}
        << "2 requests: 1 good, 0 late, 1 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The same choice with a known time: 220 is 20 ms after the newest request and 120 after the
    // lost one, and 20 is what the sensor took before.
    QTest::newRow("a lost request, the sensor known to be quick")
        << 100 << Script{send(kReadPpm, 0), receive(kPpm, 20),   send(kReadPpm, 100),
                         expire(200),       send(kReadPpm, 200), receive(kPpm, 220)}
        << QStringList{"Sent", "Answer 20", "Sent", "NoReply", "Sent", "Answer 20"}
        << "3 requests: 2 good, 0 late, 1 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    QTest::newRow("two requests in time are answered in order")
        << 100
        << Script{send(kReadPpm, 0), send(kReadCalibration, 10), receive(kPpm, 30),
                  receive(kCalibration, 40)}
        << QStringList{"Sent", "Sent", "OlderAnswer 30", "Answer 30"}
        << "2 requests: 2 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // At 145 the older request has waited 45 ms and the newer 40, which is nearer to the known 41.
    // The older one still gets the reply, because neither has timed out and replies come back in
    // order.
    QTest::newRow("two requests close together, the sensor's time known: still in order")
        << 1000
        << Script{send(kReadPpm, 0),           receive(kPpm, 41),  send(kReadPpm, 100),
                  send(kReadCalibration, 105), receive(kPpm, 145), receive(kCalibration, 185)}
        << QStringList{"Sent", "Answer 41", "Sent", "Sent", "OlderAnswer 45", "Answer 80"}
        << "3 requests: 3 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The other device's reply at 20 used up the first request's turn, though it had not timed
    // out. Without that rule the answer would go to the older request as 320 ms.
    QTest::newRow("an older request that had its turn leaves the answer to the newer")
        << 1000
        << Script{send(kReadPpm, 0), receive(registerReply(2, 3, {612}), 20), send(kReadPpm, 300),
                  receive(kPpm, 320)}
        << QStringList{"Sent", "Unasked", "Sent", "Answer 20"}
        << "2 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The reply at 30 fits the read and not the write, so the matcher moves past the write. Its
    // echo at 40 then answers nothing, and the expiry at 200 has nothing left to report.
    QTest::newRow("an answer settles the requests before it")
        << 100
        << Script{send(kWriteCalibration, 0), send(kReadPpm, 10), receive(kPpm, 30),
                  receive(bytesOf(kWriteCalibration), 40), expire(200)}
        << QStringList{"Sent", "Sent", "Answer 20", "Unasked"}
        << "2 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // Seven bytes make the frame whole, so the bad CRC is reported at once and not at the
    // time-out.
    QTest::newRow("spoiled reply")
        << 100 << Script{send(kReadPpm, 0), receive(hex("01 03 02 02 64 B9 AE"), 20)}
        << QStringList{"Sent", "Spoiled"}
        << "1 requests: 0 good, 0 late, 0 no reply, 1 spoiled, 0 exceptions, 0 mismatches";
    // Two bytes are not enough to judge before the deadline, but they keep the request from ending
    // as NoReply.
    QTest::newRow("part of a reply, then the time-out")
        << 100 << Script{send(kReadPpm, 0), receive(hex("01 03"), 20), expire(100)}
        << QStringList{"Sent", "Spoiled at time-out"}
        << "1 requests: 0 good, 0 late, 0 no reply, 1 spoiled, 0 exceptions, 0 mismatches";
    // A sound frame from elsewhere leaves the request waiting, and the time-out then gives
    // Mismatch because something was heard.
    QTest::newRow("another device's reply, then the time-out")
        << 100 << Script{send(kReadPpm, 0), receive(registerReply(2, 3, {612}), 20), expire(100)}
        << QStringList{"Sent", "Unasked", "Mismatch"}
        << "1 requests: 0 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 1 mismatches";
    QTest::newRow("another device's reply, then the answer")
        << 100
        << Script{send(kReadPpm, 0), receive(registerReply(2, 3, {612}), 20), receive(kPpm, 30)}
        << QStringList{"Sent", "Unasked", "Answer 30"}
        << "1 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    QTest::newRow("exception")
        << 100 << Script{send(kReadPpm, 0), receive(withCrc(hex("01 83 02")), 20)}
        << QStringList{"Sent", "Exception"}
        << "1 requests: 0 good, 0 late, 0 no reply, 0 spoiled, 1 exceptions, 0 mismatches";
    // The deadline belongs to the time-out: nothing happens at 99, the request ends at 100, and
    // expiring again at 500 gives no second verdict.
    QTest::newRow("nothing at all")
        << 100 << Script{send(kReadPpm, 0), expire(99), expire(100), expire(500)}
        << QStringList{"Sent", "NoReply"}
        << "1 requests: 0 good, 0 late, 1 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The change is still within its 1000 ms, but it wants a reply from address 2. The one from 7
    // therefore goes to the address read, 20 ms after it was sent.
    QTest::newRow("address read after an unanswered change")
        << 1000
        << Script{send(kChangeAddress, 0), send(kReadAddress, 500),
                  receive(withCrc(hex("07 25 01 07")), 520)}
        << QStringList{"Sent", "Sent", "Answer 20"}
        << "2 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    QTest::newRow("change answered from its new address")
        << 100 << Script{send(kChangeAddress, 0), receive(withCrc(hex("02 25 01 02")), 20)}
        << QStringList{"Sent", "Answer 20"}
        << "1 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // A broadcast is counted as a request but opens no wait: a copy of it coming back is Unasked,
    // and no time-out follows.
    QTest::newRow("broadcast: nothing waits")
        << 100
        << Script{send(request("00 06 0A 09 01 F4"), 0),
                  receive(bytesOf(request("00 06 0A 09 01 F4")), 10), expire(500)}
        << QStringList{"Sent", "Unasked"}
        << "1 requests: 0 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // receivedUnseen() comes before expire(), so that bytes already waiting are taken into account
    // when the request ends.
    QTest::newRow("part of a reply, found waiting when the time-out's timer went off")
        << 100 << Script{send(kReadPpm, 0), unseen(hex("01 03 02"), 100), expire(100)}
        << QStringList{"Sent", "Spoiled at time-out"}
        << "1 requests: 0 good, 0 late, 0 no reply, 1 spoiled, 0 exceptions, 0 mismatches";
    // The bytes were already in the driver when the timer went off, so the delay in reading them
    // is not held against the device. The time is capped just under the deadline: 104 becomes 99.
    QTest::newRow("a whole answer found waiting then came in time")
        << 100 << Script{send(kReadPpm, 0), unseen(kPpm, 104), expire(104)}
        << QStringList{"Sent", "Answer 99"}
        << "1 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The cap only lowers a time: 98 is below 99 and stays.
    QTest::newRow("a timer a moment early takes the time it went off")
        << 100 << Script{send(kReadPpm, 0), unseen(kPpm, 98)} << QStringList{"Sent", "Answer 98"}
        << "1 requests: 1 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // The request had already ended at 100, so there is no deadline left to cap the time at, and
    // it stays 300.
    QTest::newRow("waiting after every time-out has passed: late")
        << 100 << Script{send(kReadPpm, 0), expire(100), unseen(kPpm, 300)}
        << QStringList{"Sent", "NoReply", "Answer late 300"}
        << "1 requests: 0 good, 1 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
    // Three registers under function 3 are taken as an upload, while a single register that nobody
    // asked for is Unasked. Neither adds to the totals.
    QTest::newRow("readings sent unasked")
        << 100
        << Script{{Step::Uploads, {}, 0},
                  receive(registerReply(1, 3, {612, 16, 0xFFFF}), 10),
                  receive(kPpm, 20)}
        << QStringList{"Upload", "Unasked"}
        << "0 requests: 0 good, 0 late, 0 no reply, 0 spoiled, 0 exceptions, 0 mismatches";
}

void ReplyMatcherTest::verdicts()
{
    QFETCH(int, timeoutMs);
    QFETCH(Script, script);
    QFETCH(QStringList, verdicts);
    QFETCH(QString, counts);

    // A fresh matcher for each row, because what it learns of the sensor's reply time affects
    // later choices within a script.
    ReplyMatcher matcher;
    QStringList got;
    LineCounts tally;
    for (const Step &step : script) {
        ReplyMatcher::Judgements judged;
        switch (step.what) {
        // The braces give the frame a scope of its own; without them the later cases would jump
        // past its initialisation, which C++ does not allow.
        case Step::Send: {
            RequestFrame frame{};
            std::copy(step.bytes.begin(), step.bytes.end(), frame.begin());
            judged = matcher.sent(frame, step.at, timeoutMs);
            break;
        }
        case Step::Receive: judged = matcher.received(step.bytes, step.at); break;
        case Step::Unseen: judged = matcher.receivedUnseen(step.bytes, step.at); break;
        case Step::Expire: judged = matcher.expire(step.at); break;
        // Changing the mode gives no verdicts, so judged stays empty for this step.
        case Step::Uploads: matcher.setUploading(true); break;
        }
        // One step can give several judgements, such as an overdue NoReply followed by the late
        // answer, and their order is part of what is compared.
        for (const Judgement &j : judged) {
            got << describe(j);
            tally.add(j);
        }
    }
    QCOMPARE(got, verdicts);
    QCOMPARE(countsText(tally), counts);
}

void ReplyMatcherTest::newestWaitsUntilAnsweredOrTimedOut()
{
    ReplyMatcher matcher;
    QVERIFY(!matcher.newestWaiting(0));
    matcher.sent(kReadPpm, 0, 100);
    // The wait covers 0 to 99 and has ended at 100, in line with expire().
    QVERIFY(matcher.newestWaiting(99));
    QVERIFY(!matcher.newestWaiting(100));
    // Asking about time 100 changed nothing: the deadline still stands, and the test goes on at
    // time 10.
    QCOMPARE(matcher.nextDeadline(), std::optional<qint64>(100));
    matcher.received(kPpm.left(4), 10);
    // Four of the 7 bytes are in. Being past the length of an exception, the count runs to the end
    // of the answer.
    QCOMPARE(matcher.bytesStillToCome(), 3);
    matcher.received(kPpm.mid(4), 20);
    QVERIFY(!matcher.newestWaiting(21));
    // The answer removes the deadline at once, so no timer is needed for a settled request.
    QCOMPARE(matcher.nextDeadline(), std::nullopt);

    matcher.sent(request("00 06 0A 09 01 F4"), 30, 100); // a broadcast awaits nothing
    QVERIFY(!matcher.newestWaiting(31));
}

void ReplyMatcherTest::uploadsInPiecesAndNoise_data()
{
    // The pieces as they arrive, '|' between them, and the readings found, ',' between them.
    QTest::addColumn<QByteArray>("pieces");
    QTest::addColumn<QByteArray>("frames");

    const QByteArray upload = "010306 01A4 0010 FFFF 5108";
    QTest::newRow("one whole") << upload << upload;
    QTest::newRow("two in one piece") << upload + upload << upload + "," + upload;
    QTest::newRow("split 7 | 4 + 7 | 4")
        << QByteArray("010306 01A4 00|10 FFFF 5108 010306 01A4 00|10 FFFF 5108")
        << upload + "," + upload;
    QTest::newRow("byte by byte") << QByteArray("01|03|06|01|A4|00|10|FF|FF|51|08") << upload;
    QTest::newRow("noise before") << "A5 5A |" + upload << upload;
    QTest::newRow("spoiled then good") << "010306 01A4 0010 FFFF 5109 |" + upload << upload;
    // FF announces a frame of 260 bytes, and only 25 bytes arrive. Both uploads must come out all
    // the same.
    QTest::newRow("noise announcing a long frame")
        << "01 03 FF |" + upload + "|" + upload << upload + "," + upload;
    QTest::newRow("half a frame only") << QByteArray("010306 01A4") << QByteArray();
}

void ReplyMatcherTest::uploadsInPiecesAndNoise()
{
    QFETCH(QByteArray, pieces);
    QFETCH(QByteArray, frames);
    ReplyMatcher matcher;
    // No request is sent in this test, so this mode is what lets the frames count as uploads.
    matcher.setUploading(true);
    QStringList found;
    for (const QByteArray &piece : pieces.split('|'))
        for (const Judgement &j : matcher.received(hex(piece.constData()), 0))
            if (j.verdict == Verdict::Upload)
                found << hexText(j.bytes);
    QStringList wanted;
    // An empty list splits into one empty element, which must not be expected as a reading.
    for (const QByteArray &frame : frames.split(','))
        if (!frame.isEmpty())
            wanted << hexText(hex(frame.constData()));
    QCOMPARE(found, wanted);
}

void ReplyMatcherTest::floodKeepsLittleAndFindsTheAnswer()
{
    // 100 KB of noise that keeps announcing frames, then a request and its answer: found, with
    // little kept of the noise.
    QByteArray flood;
    // The bytes go through all 256 values in a fixed order and then repeat, so the noise is the
    // same on every run.
    for (int i = 0; i < 100 * 1024; ++i)
        flood.append(char((i * 37 + 11) & 0xFF));
    ReplyMatcher matcher;
    matcher.received(flood, 0);
    // Checked before the request is sent: noise must be thrown away even while nothing is awaited.
    QVERIFY(matcher.bufferedBytes() <= LongestBacklog);
    matcher.sent(kReadPpm, 0, 1000);
    QStringList got;
    for (const Judgement &j : matcher.received(kPpm, 20))
        got << describe(j);
    // Remaining noise may add verdicts of its own, so the answer has to be among them and need not
    // be alone.
    QVERIFY2(got.contains("Answer 20"), qPrintable(got.join(", ")));
}

QTEST_APPLESS_MAIN(ReplyMatcherTest)

#include "reply_matcher_test.moc"
