// The note a service leaves beside a serial device's lock file, saying where its gateway serves
// the line: read only when it can be trusted. Written in the real lock folder under a device name
// of the test's own.
#include "line/gateway_note.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The lock file's path for the device, beside the note.
QString lockPath(const QString &device)
{
    // Relies on the note's path being the lock file's path with ".gateway" added; chop removes
    // that many characters without looking at them.
    QString note = gatewayNotePath(device);
    note.chop(QStringLiteral(".gateway").size());
    return note;
}

// Replaces existing content. The file is closed on return, so the modification time set by age()
// afterwards is not overwritten by a late flush.
bool touch(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Sets the file's modification time `seconds` into the past.
bool age(const QString &path, int seconds)
{
    const qint64 then = QDateTime::currentSecsSinceEpoch() - seconds;
    const utimbuf times{then, then};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

} // namespace

class TestGatewayNote : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void writtenThenRead();
    void trustedOnlyWhenItCanBe_data();
    void trustedOnlyWhenItCanBe();

  private:
    QString device_;
};

void TestGatewayNote::init()
{
    // A random number keeps runs apart in the shared lock folder, where an earlier or parallel run
    // may have files.
    device_ = QStringLiteral("/dev/co2test%1").arg(QRandomGenerator::global()->generate());
}

void TestGatewayNote::cleanup()
{
    removeGatewayNote(device_);
    QFile::remove(lockPath(device_));
}

void TestGatewayNote::writtenThenRead()
{
    QVERIFY(touch(lockPath(device_), "12345\n"));
    // Makes the lock clearly older than the note written next, as when a service takes the lock
    // first.
    QVERIFY(age(lockPath(device_), 5));
    QString error;
    QVERIFY2(writeGatewayNote(device_, "tcp://127.0.0.1:1502", &error), qPrintable(error));
    QCOMPARE(QFileInfo(gatewayNotePath(device_)).permissions() & QFile::ReadOther,
             QFile::ReadOther);
    QCOMPARE(notedGateway(device_), QStringLiteral("tcp://127.0.0.1:1502"));
    removeGatewayNote(device_);
    QVERIFY(!QFile::exists(gatewayNotePath(device_)));
    // The lock file is still there, so the empty answer comes from the missing note alone.
    QCOMPARE(notedGateway(device_), QString());
}

// The first row is accepted, its note being 5 s newer than the lock. In the second the note is 60
// s old and the lock new, so it belongs to an earlier holder. The later rows keep the good ages
// and spoil the mode, the lock or the content.
void TestGatewayNote::trustedOnlyWhenItCanBe_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lockAge"); // seconds; -1: no lock file
    QTest::addColumn<int>("noteAge");
    QTest::addColumn<QString>("expected");

    const QByteArray gateway = "tcp://127.0.0.1:1502\n";
    QTest::newRow("written after the lock") << gateway << 0644 << 5 << 0 << "tcp://127.0.0.1:1502";
    QTest::newRow("left by an earlier holder") << gateway << 0644 << 0 << 60 << "";
    QTest::newRow("writable by others") << gateway << 0666 << 5 << 0 << "";
    QTest::newRow("writable by the group") << gateway << 0664 << 5 << 0 << "";
    QTest::newRow("no lock beside it") << gateway << 0644 << -1 << 0 << "";
    QTest::newRow("another kind of address")
        << QByteArray("rtuovertcp://127.0.0.1:1502\n") << 0644 << 5 << 0 << "";
    QTest::newRow("no address at all") << QByteArray("\x1b[2J run this\n") << 0644 << 5 << 0 << "";
}

void TestGatewayNote::trustedOnlyWhenItCanBe()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(int, lockAge);
    QFETCH(int, noteAge);
    QFETCH(QString, expected);

    if (lockAge >= 0) {
        QVERIFY(touch(lockPath(device_), "12345\n"));
        QVERIFY(age(lockPath(device_), lockAge));
    }
    const QString note = gatewayNotePath(device_);
    QVERIFY(touch(note, content));
    // Set explicitly because the umask limits the mode of a new file: with 022, a requested 0666
    // would become 0644 and the row would test nothing.
    QVERIFY(::chmod(QFile::encodeName(note).constData(), mode_t(mode)) == 0);
    // Comes after the writing, which sets the time to now; the chmod between them leaves the
    // modification time alone.
    QVERIFY(age(note, noteAge));
    QCOMPARE(notedGateway(device_), expected);
}

QTEST_GUILESS_MAIN(TestGatewayNote)
#include "gateway_note_test.moc"
