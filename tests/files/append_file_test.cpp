// Lines appended to a regular file: only such a file is opened, every line goes whole or not at
// all, a half line left by someone else is ended, and a file no longer where it was is noticed.

#include "files/append_file.h"
#include "support/file_content.h"
#include "support/small_disk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One whole line of 41 bytes with its line end; the rows with 20 bytes of room rely on its being
// longer than that.
const QByteArray reading = "2026-12-15T10:28:08.123+08:00,COM4,1,742\n";

} // namespace

class AppendFileTest : public QObject
{
    Q_OBJECT

  private slots:
    void opensOnlyARegularFile_data();
    void opensOnlyARegularFile();
    void endsAHalfLineFirst_data();
    void endsAHalfLineFirst();
    void aLineThatDoesNotFitIsCutBack_data();
    void aLineThatDoesNotFitIsCutBack();
    void noticesAFileNoLongerThere_data();
    void noticesAFileNoLongerThere();
};

void AppendFileTest::opensOnlyARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why"); // empty: opened

    QTest::newRow("new file") << "new"
                              << "";
    QTest::newRow("empty file") << "empty"
                                << "";
    QTest::newRow("link to a file") << "link to a file"
                                    << "";
    QTest::newRow("folder") << "folder"
                            << "不是普通文件（是文件夹）";
    QTest::newRow("pipe nobody reads") << "fifo"
                                       << "不是普通文件（是管道）";
    // With a reader at the other end a pipe opens for writing at once, so here a refusal cannot
    // come from the opening itself failing.
    QTest::newRow("pipe someone reads") << "fifo with a reader"
                                        << "不是普通文件（是管道）";
    QTest::newRow("link to a device") << "device"
                                      << "不是普通文件（是字符设备）";
    QTest::newRow("socket") << "socket"
                            << "不是普通文件（是套接字）";
    QTest::newRow("link that leads nowhere") << "dangling"
                                             << "链接指向的文件不存在";
}

// What is not a regular file is refused at once: a pipe is never waited on, a device never
// opened, and a link that leads nowhere makes no file where it points.
void AppendFileTest::opensOnlyARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    const QByteArray name = QFile::encodeName(path);
    int reader = -1;
    int socket = -1;
    // A failed QVERIFY or QCOMPARE returns from the test at once, so the descriptors are closed by
    // a guard and not at the end. -1 marks one that was not opened.
    const auto cleanUp = qScopeGuard([&] {
        if (reader >= 0)
            ::close(reader);
        if (socket >= 0)
            ::close(socket);
    });
    if (kind == "empty") {
        QVERIFY(writeFile(path, ""));
    } else if (kind == "link to a file") {
        QVERIFY(writeFile(dir.filePath("real.csv"), ""));
        QVERIFY(QFile::link("real.csv", path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("readings.csv"));
    } else if (kind.startsWith("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Without O_NONBLOCK this open would wait for a writer and the test would hang.
        if (kind == "fifo with a reader")
            reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    } else if (kind == "device") {
        QVERIFY(QFile::link("/dev/null", path));
    } else if (kind == "socket") {
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The path has to fit in sun_path, a short fixed array, as qstrncpy cuts what is longer.
        // The socket file itself is made by bind().
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(dir.filePath("elsewhere.csv"), path));
    }

    AppendFile file;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(file.open(path), why.isEmpty());
    // An open that waited for a while before it gave up would pass the other checks; the bound of
    // five seconds catches it.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(file.isOpen(), why.isEmpty());
    if (!why.isEmpty()) {
        QCOMPARE(file.error(), why);
        // This matters to the dangling link: opening one with leave to create would make the file
        // it points to.
        QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere.csv")));
        if (reader >= 0) {
            char byte = 0;
            // On a non-blocking pipe 0 means end of file: a written byte would give 1, and a
            // writer still holding the pipe open would give -1.
            QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // nothing came, and no writer stayed
        }
        return;
    }
    QVERIFY(file.startedEmpty());
    QVERIFY(file.append(reading));
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(contentOf(path), reading);
}

void AppendFileTest::endsAHalfLineFirst_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    const QByteArray header = "time,port,address,co2_ppm\n";
    QTest::newRow("whole lines") << header << header + reading;
    QTest::newRow("a half line at the end") << header + "2026-12" << header + "2026-12\n" + reading;
    QTest::newRow("only a half line") << QByteArray("x") << "x\n" + reading;
}

// Someone else's half line is ended, not cut: nothing of theirs is lost and no line is glued.
void AppendFileTest::endsAHalfLineFirst()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    QVERIFY(writeFile(path, before));

    AppendFile file;
    QVERIFY(file.open(path));
    QVERIFY(!file.startedEmpty());
    QVERIFY(file.append(reading));
    // The check is on the content after both calls, so it leaves open whether open() or append()
    // ends the half line.
    QCOMPARE(contentOf(path), after);
}

void AppendFileTest::aLineThatDoesNotFitIsCutBack_data()
{
    QTest::addColumn<int>("room");       // bytes left in the file's last page
    QTest::addColumn<bool>("sizeLimit"); // a file-size limit in place of the full disk
    QTest::addColumn<QString>("why");    // empty: the line fits

    QTest::newRow("the line fits") << int(reading.size()) << false << "";
    // 20 of the 41 bytes fit, so a part may reach the file before the failure and has to be taken
    // off again.
    QTest::newRow("disk full, part of the line fits") << 20 << false << "磁盘已满";
    QTest::newRow("disk full, nothing fits") << 0 << false << "磁盘已满";
    QTest::newRow("file-size limit, part fits") << 20 << true << "文件超过允许的大小";
}

// The file ends with its last whole line, and the failure is said; the file is closed.
void AppendFileTest::aLineThatDoesNotFitIsCutBack()
{
    QFETCH(int, room);
    QFETCH(bool, sizeLimit);
    QFETCH(QString, why);

    QTemporaryDir plain;
    SmallDisk disk;
    if (!sizeLimit)
        MOUNT_OR_SKIP(disk, 1);
    const QString path = (sizeLimit ? plain.path() : disk.path()) + "/readings.csv";
    // Leaves `room` bytes free in the last page: with pages of 4096 bytes and room 20 the file
    // gets 4076, the last of them a line end. That line end keeps the content from counting as a
    // half line, whose ending would use up a byte of the room.
    const int size = SmallDisk::pageSize() - room;
    QByteArray before = QByteArray(size - 1, 'x') + '\n';
    QVERIFY(writeFile(path, before));

    AppendFile file;
    QVERIFY(file.open(path));
    bool appended = false;
    QString error;
    if (sizeLimit) {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        // The limit holds for a whole process, and a hard limit cannot be raised again without
        // privilege, so a child takes it on. It inherits the file already opened.
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // SIGXFSZ would end the child; with the signal ignored, a write past the limit fails
            // with an error that can be reported. The limit, size + room, comes to one page.
            const rlimit limit{rlim_t(size + room), rlim_t(size + room)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool ok = file.append(reading);
            // The child's memory is its own, so the message goes back through the pipe and the
            // result through the exit status.
            const QByteArray said = file.error().toUtf8();
            [[maybe_unused]] const ssize_t n =
                ::write(ends[1], said.constData(), size_t(said.size()));
            ::_exit(ok ? 0 : 1);
        }
        ::close(ends[1]);
        // Waits until the child has written or gone. An empty message writes nothing, and read()
        // then returns 0 at the end of the pipe, as the parent has closed its own writing end.
        char buffer[256];
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        error = QString::fromUtf8(buffer, std::max<ssize_t>(n, 0));
        ::close(ends[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        appended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        appended = file.append(reading);
        error = file.error();
        // Not checked for the child, whose closing of its copy does not show in the parent's
        // object.
        QCOMPARE(file.isOpen(), appended);
    }

    QCOMPARE(appended, why.isEmpty());
    QCOMPARE(error, why);
    QCOMPARE(contentOf(path), appended ? before + reading : before);
}

void AppendFileTest::noticesAFileNoLongerThere_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("why");

    QTest::newRow("removed") << "removed"
                             << "文件已被删除";
    QTest::newRow("moved away") << "moved"
                                << "文件已被移走";
    QTest::newRow("another file in its place") << "replaced"
                                               << "文件已被换成另一个文件";
    QTest::newRow("its folder removed") << "folder"
                                        << "文件所在的文件夹已被删除";
}

// Lines that would go to a file nobody can find any more are not written, and that is said.
void AppendFileTest::noticesAFileNoLongerThere()
{
    QFETCH(QString, change);
    QFETCH(QString, why);
    QTemporaryDir dir;
    // A folder below the temporary one, so that it can be removed whole and kept.csv can lie
    // beside it.
    const QString folder = dir.filePath("log");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/readings.csv";

    AppendFile file;
    QVERIFY(file.open(path));
    // The first line has to succeed: the change then comes between two appends, so a look at the
    // path in open() alone would not be enough.
    QVERIFY(file.append(reading));
    if (change == "removed")
        QVERIFY(QFile::remove(path));
    else if (change == "moved")
        QVERIFY(QFile::rename(path, dir.filePath("kept.csv")));
    else if (change == "replaced")
        QVERIFY(QFile::remove(path) && writeFile(path, "someone else's\n"));
    else
        QVERIFY(QDir(folder).removeRecursively());

    QVERIFY(!file.append(reading));
    QCOMPARE(file.error(), why);
    QVERIFY(!file.isOpen());
    if (change == "moved")
        QCOMPARE(contentOf(dir.filePath("kept.csv")), reading);
    if (change == "replaced")
        QCOMPARE(contentOf(path), QByteArray("someone else's\n"));
}

QTEST_MAIN(AppendFileTest)
#include "append_file_test.moc"
