// comm.set: the line "port,rate" CR LF, read back field by field.

#include "protocol/comm_settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The parse and format tests work on bytes alone. The others call readCommSet and writeCommSet in
// a fresh temporary folder, where comm.set may beforehand be a plain file, a link, a pipe or a
// folder.
class CommSetFileTest : public QObject
{
    Q_OBJECT

  private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void writeReplacesWholeFile();
    void writeToFolderFails();
    void readsOnlyAPlainFile_data();
    void readsOnlyAPlainFile();
    void saveThatDoesNotReachTheDiskFails_data();
    void saveThatDoesNotReachTheDiskFails();
    void saveReplacesOnlyAPlainFile_data();
    void saveReplacesOnlyAPlainFile();
};

// In rows with valid false the port and rate are fillers, which parse() does not compare.
void CommSetFileTest::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");

    // clang-format off
    QTest::newRow("as written") << QByteArray("4,9600\r\n") << true << 4 << 9600;
    QTest::newRow("no line end") << QByteArray("4,9600") << true << 4 << 9600;
    QTest::newRow("LF only") << QByteArray("16,19200\n") << true << 16 << 19200;
    // CR LF together ends one field. Counted as two ends it would leave an empty second field, and
    // the row would be refused like "empty second field" below.
    QTest::newRow("one field a line") << QByteArray("4\r\n9600\r\n") << true << 4 << 9600;
    QTest::newRow("CR ends a field") << QByteArray("4\r9600") << true << 4 << 9600;
    QTest::newRow("rest ignored") << QByteArray("4,9600,1,2\r\nnext line") << true << 4 << 9600;
    // The length is eight bytes for the line and two of garbage.
    QTest::newRow("garbage after the second field") << QByteArray("4,9600\r\n\x01\xff", 10) << true << 4 << 9600;
    QTest::newRow("blanks around") << QByteArray(" 4 , 9600 \r\n") << true << 4 << 9600;
    QTest::newRow("rate 0") << QByteArray("3,0\r\n") << true << 3 << 0;
    // Both ends of a signed 16-bit number are still accepted; the row "port beyond 16 bits" goes
    // one past the upper end.
    QTest::newRow("16-bit limits") << QByteArray("-32768,32767") << true << -32768 << 32767;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    QTest::newRow("one number") << QByteArray("4\r\n") << false << 0 << 0;
    QTest::newRow("empty first field") << QByteArray(",9600\r\n") << false << 0 << 0;
    // The second field ends at the CR right after the comma, so the 9600 on the next line is not
    // fetched to fill it.
    QTest::newRow("empty second field") << QByteArray("4,\r\n9600") << false << 0 << 0;
    // Out of range is refused, not cut down: kept to its low 16 bits, 70000 would turn into a
    // plausible 4464.
    QTest::newRow("rate beyond 16 bits") << QByteArray("4,70000\r\n") << false << 0 << 0;
    QTest::newRow("port beyond 16 bits") << QByteArray("32768,9600\r\n") << false << 0 << 0;
    QTest::newRow("words") << QByteArray("COM4,9600\r\n") << false << 0 << 0;
    QTest::newRow("fraction") << QByteArray("4.5,9600\r\n") << false << 0 << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x4,9600\r\n") << false << 0 << 0;
    QTest::newRow("semicolon") << QByteArray("4;9600\r\n") << false << 0 << 0;
    // The length 7 is needed: without it the QByteArray would end at the zero byte and hold just
    // "4", and the row would be refused for having one number instead of for the zero byte.
    QTest::newRow("zero bytes") << QByteArray("4\0,9600", 7) << false << 0 << 0;
    // clang-format on
}

void CommSetFileTest::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(int, port);
    QFETCH(int, rate);

    const auto parsed = parseCommSet(content);
    // QCOMPARE leaves the function on a mismatch, so the fields below are read only when parsed
    // really holds a value.
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(int(parsed->port), port);
        QCOMPARE(int(parsed->rate), rate);
    }
}

void CommSetFileTest::format_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("4,9600") << 4 << 9600 << QByteArray("4,9600\r\n");
    QTest::newRow("16,19200") << 16 << 19200 << QByteArray("16,19200\r\n");
    QTest::newRow("1,4800") << 1 << 4800 << QByteArray("1,4800\r\n");
}

void CommSetFileTest::format()
{
    QFETCH(int, port);
    QFETCH(int, rate);
    QFETCH(QByteArray, line);

    const StoredPortSettings settings{std::int16_t(port), std::int16_t(rate)};
    QCOMPARE(formatCommSet(settings), line);
    // The same line goes back through the parser, so writer and reader cannot drift apart
    // unnoticed.
    const auto back = parseCommSet(line);
    QVERIFY(back);
    QCOMPARE(int(back->port), port);
    QCOMPARE(int(back->rate), rate);
}

void CommSetFileTest::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile old(commSetPath(dir.path()));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Longer than the new line on purpose: a write that did not cut the file would leave a tail
    // behind "2,4800".
    old.write("12,14400,a much longer line than the new one\r\nand another\r\n");
    // Closing flushes QFile's buffer, so the old content is on disk before writeCommSet replaces
    // it.
    old.close();

    QVERIFY(writeCommSet(dir.path(), {2, 4800}));

    QFile file(commSetPath(dir.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("2,4800\r\n"));
    const auto back = readCommSet(dir.path());
    QVERIFY(back);
    QCOMPARE(int(back->port), 2);
    QCOMPARE(int(back->rate), 4800);
    // Hidden files are listed too, so a temporary file left over from the save would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("comm.set"));
}

void CommSetFileTest::writeToFolderFails()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("comm.set"));

    QVERIFY(!writeCommSet(dir.path(), {4, 9600}));
    QVERIFY(!readCommSet(dir.path()));
    QVERIFY(QFileInfo(commSetPath(dir.path())).isDir());
    // The filter leaves folders out, so comm.set itself is not listed and an empty list means the
    // failed save left no file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void CommSetFileTest::readsOnlyAPlainFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("folder") << "folder";
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("link to a device") << "device";
}

// Something that is not a plain file reads as no settings, at once: a pipe nobody writes to
// must not hold up the start.
void CommSetFileTest::readsOnlyAPlainFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = commSetPath(dir.path());
    const QByteArray nativePath = QFile::encodeName(path);
    if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("comm.set"));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(nativePath.constData(), 0600), 0);
    else
        QVERIFY(QFile::link("/dev/zero", path));

    // The read runs in its own thread so that a hang ends in a timeout and not in a stuck test.
    // done is set after the result is stored, and being atomic it makes that result visible to
    // this thread once it is seen true.
    std::atomic<bool> done = false;
    std::optional<StoredPortSettings> read;
    std::thread reader([&] {
        read = readCommSet(dir.path());
        done = true;
    });
    // Should the read wait on the pipe, a writer that opens and goes away ends the wait.
    const auto release = qScopeGuard([&] {
        // With O_NONBLOCK the open fails at once when no reader is there, where a plain one would
        // hang this thread in turn.
        if (!done) {
            const int fd = ::open(nativePath.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        // A std::thread destroyed while still joinable ends the program, and the macro below
        // returns early on a timeout, so the join sits in the guard. The guard is declared last
        // and runs first, while dir, read and done, which the thread uses by reference, still
        // exist.
        reader.join();
    });

    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(!read);
}

void CommSetFileTest::saveThatDoesNotReachTheDiskFails_data()
{
    QTest::addColumn<int>("limit"); // bytes a file may grow to

    QTest::newRow("nothing fits") << 0;
    // The new line "12,19200" CR LF is ten bytes long, so a limit of 3 lets "12," through and
    // stops the rest.
    QTest::newRow("part of the line fits") << 3;
}

// A full disk, played by a file-size limit in a child process: the save says it failed and the
// previous comm.set stays byte for byte.
void CommSetFileTest::saveThatDoesNotReachTheDiskFails()
{
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QByteArray previous = "4,9600\r\n";
    QFile old(commSetPath(dir.path()));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(previous);
    old.close();

    // The limit holds for a whole process, so it is set in a child and the test's own output stays
    // unaffected. The child leaves through _exit, which keeps it from flushing buffers or running
    // exit handlers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        // Soft and hard limit are the same.
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(writeCommSet(dir.path(), {12, 19200}) ? 1 : 0);
    }
    // fork gives -1 on failure, and waitpid(-1) would then wait for any child.
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself; one killed by a signal
    // fails here.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // the save reported the failure

    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), previous);
    // The part that did fit must not stay behind as a second file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("comm.set"));
}

void CommSetFileTest::saveReplacesOnlyAPlainFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("link to a device") << "device";
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("folder") << "folder";
}

// What is not a plain file is never replaced by the save, nor written through.
void CommSetFileTest::saveReplacesOnlyAPlainFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = commSetPath(dir.path());
    // Never created by the test: if it exists after the save, something was written through the
    // dangling link.
    const QString target = dir.filePath("elsewhere");
    // The device is made here, never a system one: a save that went wrong would replace it.
    const QString node = dir.filePath("node");
    const QByteArray nativeNode = QFile::encodeName(node);
    if (kind == "device") {
        if (::mknod(nativeNode.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QCOMPARE(::mkfifo(nativeNode.constData(), 0600), 0); // not root: a pipe stands in
        // The link holds the full path of node, which is compared with symLinkTarget() afterwards.
        QVERIFY(QFile::link(node, path));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "dangling")
        QVERIFY(QFile::link(target, path));
    else
        QVERIFY(QDir(dir.path()).mkdir("comm.set"));

    QVERIFY(!writeCommSet(dir.path(), {4, 9600}));

    // Made only after the save, since QFileInfo keeps what it has once looked up. A pipe is
    // recognised as something that exists but is neither file nor folder.
    const QFileInfo after(path);
    if (kind == "device")
        QVERIFY(after.symLinkTarget() == node && !QFileInfo(node).isFile());
    else if (kind == "dangling")
        QVERIFY(after.isSymLink() && !QFileInfo::exists(target));
    else if (kind == "pipe")
        QVERIFY(!after.isFile() && !after.isDir() && after.exists());
    else
        QVERIFY(after.isDir());
    QVERIFY(!QFileInfo::exists(target));
}

QTEST_MAIN(CommSetFileTest)
#include "comm_set_file_test.moc"
