/*
 * Finds the service executable and hands the command line over to it. The given directories are
 * searched in order, and the first one holding an executable regular file wins. On Unix a
 * successful start replaces the process image, so control comes back just for a failure; elsewhere
 * a child runs and the caller blocks until it ends.
 */
#include "service_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>
#else
#include <QProcess>
#include <QStringList>
#endif

namespace {

#ifdef Q_OS_WIN
const QString kProgramFile = QStringLiteral("co2serve.exe");
#else
const QString kProgramFile = QStringLiteral("co2serve");
#endif

} // namespace

QString serviceProgram(const QString &ownDir, const QString &installDir)
{
    for (const QString &dir : {ownDir, installDir}) {
        // QDir takes an empty path as the current directory, which would let the caller's working
        // directory choose the program.
        if (dir.isEmpty())
            continue;
        const QFileInfo file(QDir(dir).filePath(kProgramFile));
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return {};
}

std::optional<int> runServiceProgram(const QString &program, int argc, char *argv[], int first,
                                     QString *failure)
{
#ifdef Q_OS_UNIX
    // The arguments as they came, byte for byte.
    const QByteArray path = QFile::encodeName(program);
    std::vector<char *> arguments{const_cast<char *>(path.constData())};
    for (int i = first; i < argc; ++i)
        arguments.push_back(argv[i]);
    // execv() finds the end of the arguments by this null pointer.
    arguments.push_back(nullptr);
    ::execv(path.constData(), arguments.data());
    *failure = QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
#else
    QStringList arguments;
    for (int i = first; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start(program, arguments);
    if (!child.waitForStarted(-1)) {
        *failure = child.errorString();
        return std::nullopt;
    }
    child.waitForFinished(-1);
    // After a crash the exit code means nothing, so 255 stands in for it.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 255;
#endif
}
