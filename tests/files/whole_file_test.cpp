// Files replaced whole or not at all, on full disks, under a file-size limit and in folders that
// take no new file.

#include "files/whole_file.h"
#include "support/file_content.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// Lines as the traffic record has them, with characters of three bytes in UTF-8.
QByteArray recordLines(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("10:00:%1.123 收 01 03 02 02 64 B8 CF  浓度 612 ppm (23 ms)\n")
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    return text;
}

int modeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// replaceFile() in a child whose files may not grow past `limit` bytes; the error comes back
// through a pipe.
bool replaceUnderLimit(const QString &path, const QByteArray &content, int limit, QString *error)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        QString why;
        const bool replaced = replaceFile(path, content, &why);
        const QByteArray said = why.toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(ends[1], said.constData(), size_t(said.size()));
        ::_exit(replaced ? 0 : 1);
    }
    ::close(ends[1]);
    QByteArray said;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    *error = QString::fromUtf8(said);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class WholeFileTest : public QObject
{
    Q_OBJECT

  private slots:
    void allOrNothing_data();
    void allOrNothing();
    void aLinkLeadsToTheFileReplaced();
};

void WholeFileTest::allOrNothing_data()
{
    QTest::addColumn<QByteArray>("before"); // the file's content; null: no file
    QTest::addColumn<int>("pages");         // a small disk of that many pages; 0: the usual disk
    QTest::addColumn<int>("files");         // at most that many entries on it; 0: no limit
    QTest::addColumn<bool>("full");         // every free page taken first
    QTest::addColumn<int>("limit");         // a file-size limit in bytes; -1: none
    QTest::addColumn<int>("lines");         // the new content
    QTest::addColumn<QString>("why");       // the reason said; empty: replaced

    const QByteArray old = "the previous content\n";
    // clang-format off
    QTest::newRow("new file") << QByteArray() << 0 << 0 << false << -1 << 10 << "";
    QTest::newRow("over a file") << old << 0 << 0 << false << -1 << 10 << "";
    QTest::newRow("new file, disk full") << QByteArray() << 2 << 0 << true << -1 << 10 << "磁盘已满";
    QTest::newRow("over a file, disk full") << old << 2 << 0 << true << -1 << 10 << "磁盘已满";
    QTest::newRow("over a file, 364 lines of which part fits")
        << old << 4 << 0 << false << -1 << 364 << "磁盘已满";
    QTest::newRow("over a file, file-size limit") << old << 0 << 0 << false << 1000 << 364
                                                  << "文件超过允许的大小";
    QTest::newRow("no new file fits: in place") << old << 4 << 2 << false << -1 << 10 << "";
    QTest::newRow("no new file fits, nor the content in place")
        << old << 1 << 2 << false << -1 << 364 << "磁盘已满";
    // clang-format on
}

void WholeFileTest::allOrNothing()
{
    QFETCH(QByteArray, before);
    QFETCH(int, pages);
    QFETCH(int, files);
    QFETCH(bool, full);
    QFETCH(int, limit);
    QFETCH(int, lines);
    QFETCH(QString, why);

    QTemporaryDir plain;
    SmallDisk disk;
    if (pages > 0)
        MOUNT_OR_SKIP(disk, pages, files);
    const QString folder = pages > 0 ? disk.path() : plain.path();
    const QString path = QDir(folder).filePath("record.txt");
    if (!before.isNull()) {
        QVERIFY(writeFile(path, before));
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    if (full)
        QVERIFY(disk.fill());
    const QStringList entriesBefore = entriesOf(folder);

    const QByteArray content = recordLines(lines);
    QString error;
    const bool replaced = limit >= 0 ? replaceUnderLimit(path, content, limit, &error)
                                     : replaceFile(path, content, &error);
    QCOMPARE(replaced, why.isEmpty());
    if (replaced) {
        QCOMPARE(contentOf(path), content);
        if (!before.isNull())
            QCOMPARE(modeOf(path), 0640); // the old file's access rights
    } else {
        QVERIFY2(error.startsWith(why), qPrintable(error));
        QCOMPARE(QFileInfo::exists(path), !before.isNull());
        QCOMPARE(contentOf(path), before); // byte for byte
    }
    // Nothing is left beside it.
    QStringList expected = entriesBefore;
    if (!expected.contains("record.txt"))
        expected = QStringList(replaced ? "record.txt" : QString()) + expected;
    expected.removeAll(QString());
    expected.sort();
    QCOMPARE(entriesOf(folder), expected);
}

// A link to a regular file: the file it leads to gets the content, the link stays.
void WholeFileTest::aLinkLeadsToTheFileReplaced()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString file = dir.filePath("real/record.txt");
    QVERIFY(writeFile(file, "old\n"));
    const QString link = dir.filePath("record.txt");
    QVERIFY(QFile::link("real/record.txt", link));

    QString error;
    QVERIFY2(replaceFile(link, "new\n", &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(file), QByteArray("new\n"));
    QCOMPARE(entriesOf(dir.filePath("real")), QStringList("record.txt"));
}

QTEST_MAIN(WholeFileTest)
#include "whole_file_test.moc"
