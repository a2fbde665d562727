/*
 * Mounts a tmpfs sized in memory pages over a temporary folder and can then use up its space.
 * mount() must succeed before fill(), which would otherwise write to the disk beneath the folder.
 */
#include "support/small_disk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::~SmallDisk()
{
    // Runs before dir_ removes its folder. MNT_DETACH lets the unmount go ahead even while files
    // on it are open.
    if (mounted_)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

int SmallDisk::pageSize()
{
    return int(::sysconf(_SC_PAGESIZE));
}

bool SmallDisk::mount(int pages, int files)
{
    // With pages of 4096 bytes, mount(4) asks for size=16384.
    QByteArray options = "size=" + QByteArray::number(qint64(pages) * pageSize()) + ",mode=0755";
    if (files > 0)
        options += ",nr_inodes=" + QByteArray::number(files);
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder to mount on");
        return false;
    }
    if (::mount("co2test", QFile::encodeName(path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        error_ = QStringLiteral("a small tmpfs cannot be mounted here (%1): this case needs root")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    mounted_ = true;
    return true;
}

bool SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(filePath("filler")).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == ENOSPC; // not even an entry is left
    const QByteArray page(pageSize(), 'f');
    while (::write(fd, page.constData(), size_t(page.size())) > 0) {
    }
    // The failed write's errno tells a full disk from another error; it is read before close() can
    // change it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}
