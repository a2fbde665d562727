/*
 * Writes blocks of bytes to a descriptor in one of two ways, chosen by what setDescriptor() finds
 * behind it. A regular file has a partial write undone; for anything else the writer waits in
 * poll(), where the stop descriptor can break in. write() clears error_ first, so the text there
 * belongs to the latest write. Outside Unix there is one plain loop, without cutting back or
 * waiting.
 */
#include "files/line_writer.h"

#include "files/file_error.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The last byte of the file, also when the descriptor was opened for writing only (as a shell's
// `>> file` opens it): the file is then read through a descriptor of its own.
int lastByte(int fd, off_t size)
{
    // `size` must be at least 1, which endHalfLine() checks. pread() leaves the file position
    // alone, and going through unsigned char keeps a byte 0xFF (255) apart from -1 for "could not
    // be read".
    char byte = 0;
    if (::pread(fd, &byte, 1, size - 1) == 1)
        return static_cast<unsigned char>(byte);
    // EBADF is what pread() gives for a descriptor not open for reading; another reader would not
    // help with other errors.
    if (errno != EBADF)
        return -1;
    // Opening this entry opens the same file again with its own access mode. Where there is no
    // /proc the open fails and the answer is -1.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const int reader = ::open(self.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (reader < 0)
        return -1;
    const bool read = ::pread(reader, &byte, 1, size - 1) == 1;
    ::close(reader);
    return read ? static_cast<unsigned char>(byte) : -1;
}

} // namespace

void LineWriter::setDescriptor(int fd)
{
    fd_ = fd;
    struct stat info = {};
    regular_ = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    appending_ = regular_ && (::fcntl(fd, F_GETFL) & O_APPEND) != 0;
}

bool LineWriter::endHalfLine()
{
    struct stat info = {};
    if (!regular_ || ::fstat(fd_, &info) != 0 || info.st_size == 0)
        return true;
    // Writing anywhere but at the end glues nothing.
    if (!appending_ && ::lseek(fd_, 0, SEEK_CUR) != info.st_size)
        return true;
    const int last = lastByte(fd_, info.st_size);
    // A last byte that cannot be read counts as nothing to mend. A file ending in "12,3" gets a
    // line end; one ending in "12,3\n" is left as it is.
    return last < 0 || last == '\n' || write("\n");
}

bool LineWriter::write(const QByteArray &lines)
{
    error_.clear();
    return regular_ ? writeToFile(lines) : writeToStream(lines);
}

bool LineWriter::writeToFile(const QByteArray &lines)
{
    // Where the lines will begin, kept for cutting back. A descriptor opened to append may have
    // its position elsewhere until it writes, so the file's size is taken instead.
    struct stat info = {};
    const off_t start =
        appending_ && ::fstat(fd_, &info) == 0 ? info.st_size : ::lseek(fd_, 0, SEEK_CUR);
    qint64 done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(fd_, lines.constData() + done, size_t(lines.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is told as a full disk.
            error_ = fileErrorText(n == 0 ? ENOSPC : errno);
            break;
        }
        done += n;
    }
    // With start 100 and 30 of 50 bytes gone, the file is cut back to 100 only if its size is 130.
    // ftruncate() does not move the position, so without the seek back the next write would leave
    // a gap.
    if (done == lines.size())
        return true;
    // Cut back what went, unless someone else has written after it meanwhile.
    if (done > 0 && start >= 0 && ::fstat(fd_, &info) == 0 && info.st_size == start + done &&
        ::ftruncate(fd_, start) == 0 && !appending_)
        ::lseek(fd_, start, SEEK_SET);
    return false;
}

bool LineWriter::writeToStream(const QByteArray &lines)
{
    qint64 done = 0;
    while (done < lines.size()) {
        // Asked before each part. Bytes that went before a stop stay with the reader, as a stream
        // cannot be cut back.
        if (!waitUntilWritable()) {
            error_ =
                QCoreApplication::translate("LineWriter", "停止时输出仍被阻塞（读取方没有读取）");
            return false;
        }
        const ssize_t n = ::write(fd_, lines.constData() + done, size_t(lines.size() - done));
        // EAGAIN comes from a non-blocking descriptor that is full again; the loop goes back to
        // waiting.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            error_ = fileErrorText(n == 0 ? EIO : errno);
            return false;
        }
        done += n;
    }
    return true;
}

// True once the output takes bytes (or has an error to tell); false when the stop descriptor
// has something to read first.
bool LineWriter::waitUntilWritable()
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, stopFd_ >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true; // the write tells what is wrong
        }
        // The output is looked at first, so a stop breaks in only while the output is blocked.
        if (fds[0].revents != 0)
            return true;
        if (fds[1].revents != 0)
            return false;
    }
}

void takeWriteFailuresAsErrors()
{
    // The writes then fail with EPIPE or EFBIG, which fileErrorText() has words for. This holds
    // for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void holdClosedStandardStreams()
{
    // Goes upwards because open() takes the lowest free number, normally `fd` itself. Must run
    // before other files are opened, or they may already sit on these numbers.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}
#else
#include <cerrno>
#include <io.h>

void LineWriter::setDescriptor(int fd)
{
    fd_ = fd;
}

bool LineWriter::endHalfLine()
{
    return true;
}

bool LineWriter::write(const QByteArray &lines)
{
    error_.clear();
    return writeToStream(lines);
}

bool LineWriter::writeToFile(const QByteArray &lines)
{
    return writeToStream(lines);
}

bool LineWriter::writeToStream(const QByteArray &lines)
{
    qint64 done = 0;
    while (done < lines.size()) {
        const int n = ::_write(fd_, lines.constData() + done, unsigned(lines.size() - done));
        if (n <= 0) {
            error_ = fileErrorText(n == 0 ? EIO : errno);
            return false;
        }
        done += n;
    }
    return true;
}

bool LineWriter::waitUntilWritable()
{
    return true;
}

void takeWriteFailuresAsErrors() {}

void holdClosedStandardStreams() {}
#endif
