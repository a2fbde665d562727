#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of a test's own: a tmpfs mounted on a temporary folder, so that a disk is
// full for real. Mounting needs root; a test without it skips, saying why.
class SmallDisk
{
  public:
    SmallDisk() = default;
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Mounts `pages` memory pages of room, and at most `files` entries when that is given (the
    // folder itself counts as one). False and error() when it cannot.
    bool mount(int pages, int files = 0);
    QString error() const { return error_; }

    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    static int pageSize();

    // Takes every free page with a file of its own: what needs a new page no longer fits, while
    // the files there may still grow into the rest of their last page.
    bool fill();

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString error_;
};

// Skips the test when the disk cannot be mounted.
#define MOUNT_OR_SKIP(disk, ...)                                                                   \
    do {                                                                                           \
        if (!(disk).mount(__VA_ARGS__))                                                            \
            QSKIP(qPrintable((disk).error()));                                                     \
    } while (false)
