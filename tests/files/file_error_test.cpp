// The reasons a file operation failed, in the operator's words.

#include "files/file_error.h"

#include <QTest>

#include <cerrno>

// Checks the text fileErrorText() gives for an errno value. Each row of words_data() pairs a
// number with the words its text must start with, and words() runs once per row.
class FileErrorTest : public QObject
{
    Q_OBJECT

  private slots:
    void words_data();
    void words();
};

void FileErrorTest::words_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("words");

    QTest::newRow("disk full") << ENOSPC << "磁盘已满";
    QTest::newRow("quota") << EDQUOT << "超出磁盘配额";
    QTest::newRow("file-size limit") << EFBIG << "文件超过允许的大小";
    QTest::newRow("no permission") << EACCES << "没有权限";
    QTest::newRow("not allowed") << EPERM << "没有权限";
    QTest::newRow("read-only") << EROFS << "文件系统只读";
    QTest::newRow("reader gone") << EPIPE << "读取方已关闭";
    QTest::newRow("no such folder") << ENOENT << "文件或文件夹不存在";
    // Numbers without words of their own still say which they are, never "Unknown error".
    QTest::newRow("another known number") << EXDEV << "系统错误 18（";
    // Chosen as a number with no errno name, so the text has to carry the number itself.
    QTest::newRow("a number the system does not know") << 4242 << "系统错误 4242";
}

void FileErrorTest::words()
{
    QFETCH(int, errorNumber);
    QFETCH(QString, words);
    const QString text = fileErrorText(errorNumber);
    // Only the start is compared, so more may follow: the EXDEV row stops after its opening
    // bracket and leaves the system's own wording open.
    QVERIFY2(text.startsWith(words), qPrintable(text));
    QVERIFY2(!text.contains("Unknown", Qt::CaseInsensitive), qPrintable(text));
}

QTEST_MAIN(FileErrorTest)
#include "file_error_test.moc"
