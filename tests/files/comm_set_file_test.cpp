// comm.set as a file: read only when it is a plain file, replaced whole or not at all.

#include "files/comm_set_file.h"
#include "support/small_disk.h"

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

class CommSetFileTest : public QObject
{
    Q_OBJECT

  private slots:
    void writeReplacesWholeFile();
    void writeToFolderFails();
    void readsOnlyAPlainFile_data();
    void readsOnlyAPlainFile();
    void saveThatDoesNotReachTheDiskFails_data();
    void saveThatDoesNotReachTheDiskFails();
    void saveReplacesOnlyAPlainFile_data();
    void saveReplacesOnlyAPlainFile();
    void savesInPlaceWhereTheFolderTakesNoNewFile();
};

void CommSetFileTest::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile old(commSetPath(dir.path()));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("12,14400,a much longer line than the new one\r\nand another\r\n");
    old.close();

    QVERIFY(writeCommSet(dir.path(), {2, 4800}));

    QFile file(commSetPath(dir.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("2,4800\r\n"));
    const auto back = readCommSet(dir.path());
    QVERIFY(back);
    QCOMPARE(int(back->port), 2);
    QCOMPARE(int(back->rate), 4800);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("comm.set"));
}

void CommSetFileTest::writeToFolderFails()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("comm.set"));

    QVERIFY(!writeCommSet(dir.path(), {4, 9600}));
    QVERIFY(!readCommSet(dir.path()));
    QVERIFY(QFileInfo(commSetPath(dir.path())).isDir());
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

    std::atomic<bool> done = false;
    std::optional<StoredPortSettings> read;
    std::thread reader([&] {
        read = readCommSet(dir.path());
        done = true;
    });
    // Should the read wait on the pipe, a writer that opens and goes away ends the wait.
    const auto release = qScopeGuard([&] {
        if (!done) {
            const int fd = ::open(nativePath.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        reader.join();
    });

    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(!read);
}

void CommSetFileTest::saveThatDoesNotReachTheDiskFails_data()
{
    QTest::addColumn<int>("limit"); // bytes a file may grow to

    QTest::newRow("nothing fits") << 0;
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

    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(writeCommSet(dir.path(), {12, 19200}) ? 1 : 0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // the save reported the failure

    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("comm.set"));
}

void CommSetFileTest::saveReplacesOnlyAPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");

    QTest::newRow("link to a device") << "device"
                                      << "不是普通文件";
    QTest::newRow("pipe") << "pipe"
                          << "不是普通文件（是管道）";
    QTest::newRow("dangling link") << "dangling"
                                   << "链接指向的文件不存在";
    QTest::newRow("folder") << "folder"
                            << "不是普通文件（是文件夹）";
}

// What is not a plain file is never replaced by the save, nor written through.
void CommSetFileTest::saveReplacesOnlyAPlainFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = commSetPath(dir.path());
    const QString target = dir.filePath("elsewhere");
    // The device is made here, never a system one: a save that went wrong would replace it.
    const QString node = dir.filePath("node");
    const QByteArray nativeNode = QFile::encodeName(node);
    if (kind == "device") {
        if (::mknod(nativeNode.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QCOMPARE(::mkfifo(nativeNode.constData(), 0600), 0); // not root: a pipe stands in
        QVERIFY(QFile::link(node, path));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "dangling")
        QVERIFY(QFile::link(target, path));
    else
        QVERIFY(QDir(dir.path()).mkdir("comm.set"));

    QString error;
    QVERIFY(!writeCommSet(dir.path(), {4, 9600}, &error));
    QVERIFY2(error.contains(why), qPrintable(error));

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

// A folder that takes no new file (here: no free entry on its file system) still has its
// comm.set saved, in place.
void CommSetFileTest::savesInPlaceWhereTheFolderTakesNoNewFile()
{
    SmallDisk disk;
    MOUNT_OR_SKIP(disk, 4, 2); // the folder and comm.set
    QFile old(commSetPath(disk.path()));
    QVERIFY(old.open(QIODevice::WriteOnly));
    QCOMPARE(old.write("12,14400,and more than the new line\r\n"), 37);
    old.close();
    QFile other(disk.filePath("other"));
    QVERIFY(!other.open(QIODevice::WriteOnly)); // no new file fits

    QString error;
    QVERIFY2(writeCommSet(disk.path(), {2, 4800}, &error), qPrintable(error));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("2,4800\r\n"));
    QCOMPARE(QDir(disk.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList("comm.set"));
}

QTEST_MAIN(CommSetFileTest)
#include "comm_set_file_test.moc"
