#include "files/whole_file.h"

#include "files/entry_kind.h"
#include "files/file_error.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// An open descriptor, closed when it goes out of scope.
class Descriptor
{
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    // Closes it now; false (errno set) when the close reports a write that did not get there.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Writes all of `data` at `offset`, going on after partial writes. How much went; errno says
// why when that is short.
qint64 writeAt(int fd, const QByteArray &data, off_t offset)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

QByteArray readWhole(int fd, off_t size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

// A new file beside `target` that no one else has, with the old file's access rights and owner
// (or the usual rights for a new file); -1 and errno when the folder takes none.
int createBeside(const QByteArray &target, const struct stat *old, QByteArray *name)
{
    const QByteArray folder = target.left(target.lastIndexOf('/') + 1);
    const QByteArray base = target.mid(target.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        *name = folder + '.' + base + ".new-" +
                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd >= 0 && old) {
            ::fchmod(fd, old->st_mode & 07777);
            [[maybe_unused]] const int owned = ::fchown(fd, old->st_uid, old->st_gid);
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The rename is on the disk only once the folder is.
void syncFolder(const QByteArray &target)
{
    const QByteArray folder = target.left(std::max<qsizetype>(target.lastIndexOf('/'), 1));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool replaceInPlace(const QByteArray &target, const QByteArray &content, QString *error)
{
    Descriptor file(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info = {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0)
        return fail(error, fileErrorText(errno));
    if (!S_ISREG(info.st_mode))
        return fail(error, notRegularFileText(entryKindAt(QFile::decodeName(target))));
    const QByteArray previous = readWhole(file.get(), info.st_size);
    if (previous.size() != info.st_size)
        return fail(error, fileErrorText(errno));
    if (writeAt(file.get(), content, 0) == content.size() &&
        ::ftruncate(file.get(), off_t(content.size())) == 0 && ::fsync(file.get()) == 0 &&
        file.close())
        return true;
    const int why = errno;
    // Put back what was there: the bytes written over were on the disk before, so they fit.
    if (file.get() >= 0) {
        writeAt(file.get(), previous, 0);
        [[maybe_unused]] const int cut = ::ftruncate(file.get(), off_t(previous.size()));
        ::fsync(file.get());
    }
    return fail(error, fileErrorText(why));
}

} // namespace

bool replaceFile(const QString &path, const QByteArray &content, QString *error)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat old = {};
    const bool exists = ::stat(name.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return fail(error, fileErrorText(errno));
    if (exists && !S_ISREG(old.st_mode))
        return fail(error, notRegularFileText(entryKindAt(path)));
    if (!exists && entryKindOf(path) == EntryKind::Link)
        return fail(error, notRegularFileText(EntryKind::Missing)); // would make a file elsewhere

    // The file itself, also when `path` is a link to it.
    QByteArray target = name;
    if (exists) {
        char resolved[PATH_MAX];
        if (!::realpath(name.constData(), resolved))
            return fail(error, fileErrorText(errno));
        target = resolved;
    }
    QByteArray temporary;
    Descriptor file(createBeside(target, exists ? &old : nullptr, &temporary));
    if (file.get() < 0) {
        const int why = errno;
        return exists ? replaceInPlace(target, content, error) : fail(error, fileErrorText(why));
    }
    const bool written = writeAt(file.get(), content, 0) == content.size() &&
                         ::fsync(file.get()) == 0 && file.close() &&
                         ::rename(temporary.constData(), target.constData()) == 0;
    if (!written) {
        const int why = errno;
        ::unlink(temporary.constData());
        return fail(error, fileErrorText(why));
    }
    syncFolder(target);
    return true;
}
#else
#include <QSaveFile>

bool replaceFile(const QString &path, const QByteArray &content, QString *error)
{
    const QFileInfo existing(path);
    if ((existing.exists() || existing.isSymLink()) && !existing.isFile()) {
        if (error)
            *error = notRegularFileText(entryKindAt(path));
        return false;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}
#endif
